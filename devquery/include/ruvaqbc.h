// RUVAQBC.DLL: the device query library.
//
// Ztbdct asks a printer over SNMP for its name, communication data, memory,
// firmware, options, trays, media path, finishers, status, alerts and job
// history and writes the answers into the fixed records below. Every method
// returns 0 for success and -1 for failure; table methods use a count step
// (row count 0: returns the number of rows) and a fill step (row count =
// room of the output in rows). Cztbdprtntfyrcv receives print notifications
// from the mailslot "\\.\mailslot\qhvn\ptfyown" on a worker thread.
//
// Settings, in "ruvaqbc.ini" of the Windows folder of the state root,
// section [DeviceQuery]:
//   ProbeCommunity  community of the connection probe, default "mervok"
//   MaxRows         rows a table walk reads at most, default 2048
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "rx/wintypes.h"

#define ZTBD_API __attribute__((visibility("default")))

// ---- records -----------------------------------------------------------------
// Little-endian, byte-packed; texts are single-byte, NUL-terminated inside
// their field and zero after the terminator.
#pragma pack(push, 1)

struct BDCLIBVERSION {
    uint32_t libVersion[4];
};

#define BDC_KIND_SNMP 1
#define BDC_SNMP_PORT 161

struct BDCCOMMINFO {
    uint32_t version;
    uint32_t kind;
    char host[64];
    uint32_t port;
    uint32_t reserved;
    uint8_t reserved2[256];
};

// The device record of every query after BdcGetDevCommInfo: the
// BDCCOMMINFO of the device completed with the SNMP community.
struct DEVQUERYTARGET {
    uint32_t version;       // must not be 0
    uint32_t kind;          // must be 1
    char host[64];          // host name or dotted IPv4 address
    uint16_t port;          // not used: the SNMP access library chooses the port
    uint8_t callerData[322];
    char community[32];     // NUL-terminated
};

struct BDCDEVNAME {
    uint32_t version;
    char sysDescr[256];
    char deviceName[64];
};

struct BDCMEMORY {
    uint32_t version;
    uint32_t size;
    uint32_t kind;  // 1 unknown, 2 to 16 by the storage's description
};

struct BDCFIRMWARE {
    uint32_t version;
    char column2[64];
    char column3[64];
};

#define BDC_FUNCTION_CODE 1000

struct BDCOPTION {
    uint32_t version;
    uint32_t code;   // option code, or 1000 for a device function row
    char name[64];
};

struct BDCINPUTTRAY {
    uint32_t version;
    uint32_t column1;
    uint32_t column7;
    uint16_t column8;
    uint16_t zero;
    uint32_t column11;
    uint16_t paperLevel;  // 1 unknown, 2 empty, 3 low, 4 present; 0 none
    char column3[64];
    uint8_t zero2[2];
};

struct BDCOUTPUTTRAY {
    uint32_t version;
    uint32_t column1;
    uint32_t column5;
    uint32_t fillLevel;  // 1 unknown, 2 empty, 3 holding sheets, 5 full; 0 none
    char name[128];
};

struct BDCMEDIAPATH {
    uint32_t version;
    uint32_t multiplePaths;
};

struct BDCFINISHER {
    uint32_t version;
    uint32_t column1;
    char column2[128];
    uint32_t flags;
};

struct BDCSTATUS {
    uint32_t version;
    uint32_t state2;
    uint32_t state3;
};

#define BDC_ALERT_CAPACITY 256

struct BDCALERTS {
    uint32_t version;
    uint32_t count1;
    uint32_t codes1[BDC_ALERT_CAPACITY];  // codes below 0x10000000
    uint32_t count2;
    uint32_t codes2[BDC_ALERT_CAPACITY];  // codes 0x10000000 to 0x1FFFFFFF
};

struct BDCJOBHISTORY {
    uint32_t version;
    char column17[32];
    uint32_t column4;
    uint32_t column3;
    char column5[128];
    char column6[64];  // date and time text
    char column7[64];  // date and time text
    uint32_t column8;
    char column9[64];
    char column10[128];
    uint32_t column11;
    char column12[128];
    uint32_t column13;
    uint32_t column14;
    uint32_t column15;
    char column16[128];
};

#pragma pack(pop)

static_assert(sizeof(BDCLIBVERSION) == 16);
static_assert(sizeof(BDCCOMMINFO) == 336 && offsetof(BDCCOMMINFO, port) == 72);
static_assert(sizeof(DEVQUERYTARGET) == 428 && offsetof(DEVQUERYTARGET, port) == 72 &&
              offsetof(DEVQUERYTARGET, community) == 396);
static_assert(sizeof(BDCDEVNAME) == 324 && offsetof(BDCDEVNAME, deviceName) == 260);
static_assert(sizeof(BDCMEMORY) == 12);
static_assert(sizeof(BDCFIRMWARE) == 132 && offsetof(BDCFIRMWARE, column3) == 68);
static_assert(sizeof(BDCOPTION) == 72);
static_assert(sizeof(BDCINPUTTRAY) == 88 && offsetof(BDCINPUTTRAY, column11) == 16 &&
              offsetof(BDCINPUTTRAY, paperLevel) == 20 && offsetof(BDCINPUTTRAY, column3) == 22);
static_assert(sizeof(BDCOUTPUTTRAY) == 144 && offsetof(BDCOUTPUTTRAY, name) == 16);
static_assert(sizeof(BDCMEDIAPATH) == 8);
static_assert(sizeof(BDCFINISHER) == 140 && offsetof(BDCFINISHER, flags) == 136);
static_assert(sizeof(BDCSTATUS) == 12);
static_assert(offsetof(BDCALERTS, count2) == 1032 && offsetof(BDCALERTS, codes2) == 1036 &&
              sizeof(BDCALERTS) == 2060);
static_assert(sizeof(BDCJOBHISTORY) == 768 && offsetof(BDCJOBHISTORY, column6) == 172 &&
              offsetof(BDCJOBHISTORY, column8) == 300 && offsetof(BDCJOBHISTORY, column11) == 496 &&
              offsetof(BDCJOBHISTORY, column13) == 628 && offsetof(BDCJOBHISTORY, column16) == 640);

// ---- the query class -----------------------------------------------------------
// count: the caller sets it to at least 1; the method sets it to 1.
// rows: row count of the table methods (0: count step; n: fill step with
// room for n rows). device: a DEVQUERYTARGET. out: the result buffer.
class ZTBD_API Ztbdct {
public:
    Ztbdct();
    Ztbdct& operator=(const Ztbdct&);

    int BdcGetLibVersion(uint32_t* count, unsigned char* out);
    int BdcGetDevCommInfo(const char* host, uint32_t* count, unsigned char* out);
    // Not offered: always -1.
    int BdcGetDevIpAddress(uint32_t value, uint32_t* result, unsigned char* buffer,
                           int (*callback)(const char*, uint32_t), const char* text);
    int BdcGetDevName(unsigned char* device, uint32_t* count, unsigned char* out);
    int BdcGetDevMemoryCapacity(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevFirmwareVersion(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevOptionInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevInputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevOutputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevMediaPathInfo(unsigned char* device, uint32_t* count, unsigned char* out);
    int BdcGetDevFinisherInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
    int BdcGetDevStatus(unsigned char* device, uint32_t* count, unsigned char* out);
    int BdcGetDevAlert(unsigned char* device, uint32_t* count, unsigned char* out);
    int BdcGetDevJobHistoryList(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out);
};

// ---- print-notification receiver -------------------------------------------------

// A thread owned by an object: run() starts entry(this), which calls the
// object's entry_() on the new thread.
class ZTBD_API thread_mng {
public:
    thread_mng();
    thread_mng(const thread_mng& other);
    thread_mng& operator=(const thread_mng& other);
    virtual void stop() = 0;
    bool run();
    static unsigned entry(void* object);

protected:
    ~thread_mng() = default;
    virtual unsigned entry_() = 0;

    HANDLE thread;  // INVALID_HANDLE_VALUE while no thread has been started
};

// callback(first text, second text, user value): called on the receiver's
// worker thread for every message; after a result of 0 the waiting messages
// are read at the next poll.
using ZTBDNOTIFYPROC = int (*)(const char* first, const char* second, LONG userValue);

class ZTBD_API Cztbdprtntfyrcv : public thread_mng {
public:
    Cztbdprtntfyrcv();
    Cztbdprtntfyrcv(const Cztbdprtntfyrcv& other);
    Cztbdprtntfyrcv& operator=(const Cztbdprtntfyrcv& other);
    ~Cztbdprtntfyrcv();

    // 0 running; -1 the mailslot or the thread could not be made; -2 running
    // already, or another receiver holds the mutex; -3 no callback.
    int BeginNotifyPrint(ZTBDNOTIFYPROC callback, LONG userValue);
    // -1 when no thread was started; else stops and returns 0.
    int EndNotifyPrint();
    // Ends the receiver: waits for the worker thread to end, then releases
    // the mailslot and the mutex. Called on the worker thread itself (from
    // the callback) it only asks the thread to end; the next stop from
    // another thread, or the destructor, releases.
    void stop() override;

protected:
    bool OpenMailSlot();
    void CloseMailSlot();
    bool CreateServerMutex();
    // Splits a message of size bytes into its two texts (each ends at a NUL
    // or at the end of the message) and calls the callback; true when it
    // returned non-zero.
    bool NotifyPrintStartData(const char* message, DWORD size, LONG userValue);
    unsigned entry_() override;

    ZTBDNOTIFYPROC callback;
    std::atomic<bool> stopFlag;
    HANDLE mailslot;
    LONG userValue;
    HANDLE mutex;
};
