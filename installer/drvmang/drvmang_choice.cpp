// The driver manager's chosen printers and other-subnet search setting.
#include <arpa/inet.h>

#include <cstdio>

#include "drvmang.h"

int DrvMang::SetPrinterEntry(const PRINTERENTRY* entry) {
    if (!entry) {
        chosen_.Clear();
        return 1;
    }
    int before = chosen_.GetCount();
    // The list reports where the entry went: only an index equal to the old count means it was
    // appended, so anything else fails here before an owner is set.
    if (chosen_.Add(entry) != before) return 0;
    // addPrinter reaches Driver.ini and the failure notes through this pointer.
    chosen_.GetAt(before)->owner = this;
    return 1;
}

namespace {

// A dotted IPv4 text in network byte order; false for anything else.
bool ParseDotted(const char* text, DWORD* out) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    *out = a.s_addr;
    return true;
}

void FormatDotted(DWORD addr, char* out) {
    in_addr a{};
    a.s_addr = addr;
    if (!inet_ntop(AF_INET, &a, out, 16)) out[0] = 0;
}

}  // namespace

int DrvMang::SetSNMPSearchUC(int enabled, const char* address, const char* mask) {
    if (!enabled) {
        subnetEnabled_ = 0;
        subnetAddr_ = 0;
        subnetMask_ = 0;
        return 1;
    }
    DWORD a = 0, m = 0;
    if (!ParseDotted(address, &a) || !ParseDotted(mask, &m)) return 0;
    // All zeros and all ones read the same in either byte order, so no ntohl is needed; a refusal
    // leaves the earlier setting untouched.
    if (a == 0 || a == 0xFFFFFFFFu || m == 0 || m == 0xFFFFFFFFu) return 0;
    subnetEnabled_ = 1;
    subnetAddr_ = a;
    subnetMask_ = m;
    return 1;
}

int DrvMang::GetSNMPSearchSetting(char* address, char* mask) const {
    if (!subnetEnabled_) return 0;
    if (address) FormatDotted(subnetAddr_, address);
    if (mask) FormatDotted(subnetMask_, mask);
    return 1;
}
