// Stand-in of the outside device query interface: flat entry points over
// Ztbdct. Results: 0 or more for success, -1 for failure (as Ztbdct).
#include <cstdint>

#include "ruvaqbc.h"
#include "rx/wintypes.h"

namespace {

// Ztbdct keeps no state of its own: one object serves every call.
Ztbdct& Query() {
    // Built on the first call, not at library load. The language makes this initialization safe
    // when several threads call at once.
    static Ztbdct q;
    return q;
}

}  // namespace

extern "C" {

// Like the other forwarders, this passes its arguments on unchecked and returns the class's result
// unchanged. C linkage keeps the exported name equal to the function name, so it can be looked up
// by name; it also means that the linker won't notice a parameter list that differs from the
// caller's.
RX_EXPORT int BdcGetLibVersion(uint32_t* count, unsigned char* out) { return Query().BdcGetLibVersion(count, out); }

// The callback and its text are only passed through: this layer neither calls nor keeps them.
RX_EXPORT int BdcGetDevIpAddress(uint32_t value, uint32_t* result, unsigned char* buffer,
                                 int (*callback)(const char*, uint32_t), const char* text) {
    return Query().BdcGetDevIpAddress(value, result, buffer, callback, text);
}

// Takes the device as host text, while the device queries below take an unsigned char pointer.
RX_EXPORT int BdcGetDevCommInfo(const char* host, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevCommInfo(host, count, out);
}

RX_EXPORT int BdcGetDevName(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevName(device, count, out);
}

// rows and count have the same type, so swapping them would compile without complaint; keep the
// order rows, count, out.
RX_EXPORT int BdcGetDevMemoryCapacity(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevMemoryCapacity(device, rows, count, out);
}

RX_EXPORT int BdcGetDevFirmwareVersion(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevFirmwareVersion(device, rows, count, out);
}

RX_EXPORT int BdcGetDevOptionInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevOptionInfo(device, rows, count, out);
}

RX_EXPORT int BdcGetDevInputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevInputTrayInfo(device, rows, count, out);
}

RX_EXPORT int BdcGetDevOutputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevOutputTrayInfo(device, rows, count, out);
}

// Has no rows argument, unlike the tray queries above.
RX_EXPORT int BdcGetDevMediaPathInfo(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevMediaPathInfo(device, count, out);
}

RX_EXPORT int BdcGetDevFinisherInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevFinisherInfo(device, rows, count, out);
}

RX_EXPORT int BdcGetDevStatus(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevStatus(device, count, out);
}

// The fixed-answer entries ignore their arguments and never reach Query(), so even null gets -1.
// They are exported so that a lookup by name finds them.
RX_EXPORT int BdcBeginDevEventNotify(void*, void*, void*, void*) { return -1; }
RX_EXPORT int BdcEndDevEventNotify(void*) { return -1; }
RX_EXPORT int BdcBeginNotifyPrint(void*, void*) { return -1; }

// Stands among the fixed-answer entries but does forward to the class.
RX_EXPORT int BdcGetDevJobHistoryList(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Query().BdcGetDevJobHistoryList(device, rows, count, out);
}

RX_EXPORT int BdcEndNotifyPrint(void*) { return -1; }
RX_EXPORT int BdcBeginNotifyJobCompletion(void*, void*) { return -1; }
// Nothing is written through either pointer, so a caller must not read an address from them after
// the -1.
RX_EXPORT int BdcGetReceiveAddress(void*, void*) { return -1; }
// A test build leaves this one out to show a library that lacks an entry.
#ifndef RUVAQBD_WITHOUT_LAST_ENTRY
RX_EXPORT int BdcEndNotifyJobCompletion(void*) { return -1; }
#endif

}  // extern "C"
