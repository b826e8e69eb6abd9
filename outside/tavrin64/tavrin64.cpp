// Stand-in of the outside USB helper: its host-controller tree is the
// platform's USB device view, and its device operations are written to the
// view's log (they change nothing in the kernel).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rx/usbview.h"
#include "rx/wintypes.h"
#include "tavrin64.h"

namespace {

// Takes at most 24 octets, as the port field may lack a terminator; a null node gives an empty
// text.
std::string PortOf(const TAVRIN_NODE* node) {
    return node ? std::string(node->port, strnlen(node->port, sizeof node->port)) : std::string();
}

int Log(const char* call, const TAVRIN_NODE* node) {
    // A null node returns 0 and leaves no log entry.
    if (!node) return 0;
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", node->vendorId, node->productId);
    rx::UsbLogCall(call, PortOf(node) + " " + ids);
    return 1;
}

}  // namespace

RX_EXPORT int EnumerateHostControllers(TAVRIN_ROOT* root, uint32_t* count) {
    if (!root || !count) return 0;
    *count = 0;
    root->head = nullptr;
    // tail points at the link to fill next, first head and then the last node's next, so devices
    // keep their order and the first needs no special case.
    TAVRIN_NODE** tail = &root->head;
    for (const rx::UsbDevice& d : rx::UsbDevices()) {
        // calloc leaves next null, which ends the list, and idText null for a device without an
        // id. If it fails, the shorter list is still returned with 1.
        auto* node = static_cast<TAVRIN_NODE*>(std::calloc(1, sizeof(TAVRIN_NODE)));
        if (!node) break;
        node->vendorId = d.vendorId;
        node->productId = d.productId;
        // strdup allocates with malloc, matching the std::free in FreeUSBTREE.
        if (d.hasDeviceId) node->idText = strdup(d.deviceId.c_str());
#ifdef TAVRIN_UNTERMINATED_PORTS
        // A helper build that fills the whole port field without a terminator.
        std::memset(node->port, 'P', sizeof node->port);
        std::memcpy(node->port, d.port.data(), std::min(d.port.size(), sizeof node->port));
#else
        // Keeps at most 23 characters plus the terminator.
        std::snprintf(node->port, sizeof node->port, "%s", d.port.c_str());
#endif
        *tail = node;
        tail = &node->next;
        ++*count;
    }
    return 1;
}

RX_EXPORT void FreeUSBTREE(TAVRIN_ROOT* root) {
    if (!root) return;
    for (TAVRIN_NODE* n = root->head; n;) {
        // Read before the node is freed.
        TAVRIN_NODE* next = n->next;
        std::free(n->idText);
        std::free(n);
        n = next;
    }
    // Makes a second call on the same root harmless; the root itself stays the caller's.
    root->head = nullptr;
}

RX_EXPORT int ResetUSBPRINTconfig(TAVRIN_NODE* node) { return Log("ResetUSBPRINTconfig", node); }
// The second argument is ignored.
RX_EXPORT int InstallUSBPRINTdevice(TAVRIN_NODE* node, void*) { return Log("InstallUSBPRINTdevice", node); }
RX_EXPORT int RestartUSBPRINTdevice(TAVRIN_NODE* node) { return Log("RestartUSBPRINTdevice", node); }
RX_EXPORT int RemoveUSBPRINTdevice(TAVRIN_NODE* node) { return Log("RemoveUSBPRINTdevice", node); }
RX_EXPORT int SetflagUSBPRINTdevice(TAVRIN_NODE* node) { return Log("SetflagUSBPRINTdevice", node); }

RX_EXPORT int ResetLPTPRINTconfig(const char* text) {
    if (!text) return 0;
    // Reads at most 1024 characters of the text.
    rx::UsbLogCall("ResetLPTPRINTconfig", std::string(text, strnlen(text, 1024)));
    return 1;
}
