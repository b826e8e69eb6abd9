// The printer records, the worker messages, the install-type table and the
// string helpers of the driver manager.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ltlib.h"
#include "printerentry.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

// ---- strings -------------------------------------------------------------------

WCHAR* DupStrW(const WCHAR* s) {
    // A null source gives an empty string, so a null result means only that memory ran out. The
    // copy comes from malloc and must be released with free, not delete.
    size_t n = s ? rx::WLen(s) : 0;
    auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    if (n) std::memcpy(out, s, n * sizeof(WCHAR));
    out[n] = 0;
    return out;
}

// Keeps null distinct from empty, so CopyFrom leaves an unset field unset.
WCHAR* DupStrOrNullW(const WCHAR* s) { return s ? DupStrW(s) : nullptr; }

// Resetting the pointer makes a second call harmless, which lets Release run more than once.
void FreeAndNull(WCHAR*& s) {
    std::free(s);
    s = nullptr;
}

// strchr and strrchr count the terminator as part of the string, so searching for 0 returns its
// position, not null.
const char* FindCharA(const char* s, int c) { return s ? std::strchr(s, c) : nullptr; }
const char* FindLastCharA(const char* s, int c) { return s ? std::strrchr(s, c) : nullptr; }
const char* FindStrA(const char* s, const char* sub) { return s && sub ? std::strstr(s, sub) : nullptr; }

// ---- PRINTERENTRY ----------------------------------------------------------------

PRINTERENTRY::PRINTERENTRY() {
    // Zeroing the whole object makes every pointer null, so Release can free them without checks.
    // This holds only while the members are plain data; one with its own constructor would be
    // overwritten.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    duplexCap = 2;
}

PRINTERENTRY::~PRINTERENTRY() { Release(); }

// Frees the strings and the drivers and empties the driver slots, but plain values such as kind
// and ipv4 keep their contents.
void PRINTERENTRY::Release() {
    FreeAndNull(displayName);
    FreeAndNull(baseName);
    FreeAndNull(shortName);
    for (int n = 0; n < kMaxEntryDrivers; ++n) {
        FreeAndNull(printerName[n]);
        for (auto& e : economyName[n]) FreeAndNull(e);
    }
    FreeAndNull(address);
    FreeAndNull(installedName);
    FreeAndNull(deviceName);
    FreeAndNull(deviceDesc);
    FreeAndNull(deviceLocation);
    for (auto& slot : drivers) {
        if (slot.driver) FreeDriverFromInfInst(slot.driver);
        slot.driver = nullptr;
        slot.component = nullptr;
    }
    std::memset(added, 0, sizeof(added));
    driverCount = 0;
}

// Strings are duplicated, so each entry frees its own. The driver slots, added and driverCount are
// not copied: a shared driver pointer would be freed by both entries' Release.
void PRINTERENTRY::CopyFrom(const PRINTERENTRY& o) {
    if (&o == this) return;
    // The new copy is made before the old string is freed, so a source that is the same string is
    // still readable. If memory runs out, the field becomes null.
    auto copy = [](WCHAR*& dst, const WCHAR* src) {
        WCHAR* d = DupStrOrNullW(src);
        std::free(dst);
        dst = d;
    };
    owner = o.owner;
    pageFlags[0] = o.pageFlags[0];
    pageFlags[1] = o.pageFlags[1];
    kind = o.kind;
    installed = o.installed;
    installedIPP = o.installedIPP;
    installedIPPS = o.installedIPPS;
    copy(displayName, o.displayName);
    copy(baseName, o.baseName);
    copy(shortName, o.shortName);
    for (int n = 0; n < kMaxEntryDrivers; ++n) {
        copy(printerName[n], o.printerName[n]);
        for (int e = 0; e < 3; ++e) copy(economyName[n][e], o.economyName[n][e]);
    }
    copy(address, o.address);
    copy(installedName, o.installedName);
    // Only the pointer is copied here, so both entries refer to the same printer information.
    serverPrinter = o.serverPrinter;
    duplexCap = o.duplexCap;
    useExistingPort = o.useExistingPort;
    copy(deviceName, o.deviceName);
    copy(deviceDesc, o.deviceDesc);
    copy(deviceLocation, o.deviceLocation);
    ippLevel = o.ippLevel;
    autoIP = o.autoIP;
    ipv4 = o.ipv4;
    std::memcpy(ipv6, o.ipv6, sizeof(ipv6));
    pageFlag2 = o.pageFlag2;
}

// ---- PRINTERLIST -----------------------------------------------------------------

int PRINTERLIST::Add(const PRINTERENTRY* entry) {
    // The return value is the count before the call whether or not the entry was added; on success
    // that is also its index. Only a grown count shows success: with two entries, Add returns 2
    // and count becomes 3.
    if (!entry) return count;
    // Both allocations come before any change to the list, so a failure leaves it as it was.
    auto** grown = new (std::nothrow) PRINTERENTRY*[static_cast<size_t>(count) + 1];
    if (!grown) return count;
    auto* fresh = new (std::nothrow) PRINTERENTRY;
    if (!fresh) {
        delete[] grown;
        return count;
    }
    // The list owns this copy, and the caller keeps its own entry.
    fresh->CopyFrom(*entry);
    for (int i = 0; i < count; ++i) grown[i] = entries[i];
    grown[count] = fresh;
    delete[] entries;
    entries = grown;
    return count++;
}

void PRINTERLIST::Clear() {
    for (int i = 0; i < count; ++i) delete entries[i];
    delete[] entries;
    entries = nullptr;
    count = 0;
}

bool PRINTERLIST::HasNetworkEntry() const {
    for (int i = 0; i < count; ++i)
        if (entries[i]->IsNetwork()) return true;
    return false;
}

// ---- messages and install types ------------------------------------------------

const DrvMangMessages& GetDrvMangMessages() {
    // The identifiers are registered once, at the first call. Windows gives the same number for
    // the same text throughout a session, so separate programs can agree on them. The texts must
    // stay in the order of the structure's fields.
    static const DrvMangMessages messages{
        RegisterWindowMessageW(u"LTQUILLET-SRCHMSG-USB"),     RegisterWindowMessageW(u"LTQUILLET-SRCHMSG-SNMP"),
        RegisterWindowMessageW(u"LTQUILLET-INSTALLINGMSG1"), RegisterWindowMessageW(u"LTQUILLET-INSTALLINGMSG2"),
        RegisterWindowMessageW(u"LTQUILLET-INSTALLINGMSG3"), RegisterWindowMessageW(u"LTQUILLET-INSTALLINGMSG4"),
        RegisterWindowMessageW(u"LTQUILLET-INSTALLINGMSGF"),
    };
    return messages;
}

// For the SNMP and typed kinds the order of the tests matters: osIndex 2 gives 3 with monitorKind
// 1, otherwise 5, and from 3 upwards the result is 2 whatever the monitor. A kind not listed gives
// -1.
int GetInstallType(int kind, int osIndex, int monitorKind) {
    switch (kind) {
        case PRTKIND_USB:
            return 0;
        case PRTKIND_SNMP:
        case PRTKIND_TYPED:
            if (osIndex <= 2 && monitorKind == 1) return 3;
            if (osIndex <= 1) return 4;
            if (osIndex == 2) return 5;
            return 2;
        case PRTKIND_SHARE:
            return osIndex == 2 ? 7 : 6;
        case PRTKIND_IPP:
            return 9;
        case PRTKIND_IPPS:
            return 10;
        case PRTKIND_LOCALPORT:
            return 1;
        default:
            return -1;
    }
}
