#include "writerfixture.h"

#include <cstring>

namespace xltest {

std::string H(const std::string& hex) {
    std::string out;
    int nib = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (nib < 0) {
            nib = v;
        } else {
            out.push_back(static_cast<char>(nib << 4 | v));
            nib = -1;
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += kDigits[c >> 4];
        s += kDigits[c & 15];
    }
    return s;
}

void Writer::SetUp() {
    pdev = std::make_unique<XLPDEV>();
    pdev->dwTag = pdev->dwTagEnd = XLPDEV_TAG;
    pdev->rdm.wProtocolClass = XL_PROTOCOL_2_0;
    pdev->rdm.sEmitFlags = 27;
    pdev->rdm.b480 = 1;
    pdev->rdm.dmPublic.dmCopies = 1;
    pdev->rdm.dmPublic.dmPrintQuality = 600;
    pdev->rdm.dmPublic.dmYResolution = 600;
    pdev->rdm.dmPublic.dmColor = 2;
    pdev->usResX = pdev->usResY = 600;
    pdev->pFrontPdev = reinterpret_cast<FRONTPDEV*>(this);
    pdev->core.cb.pfnWrite = Write;
}

std::string Writer::Take() {
    std::string s;
    s.swap(out);
    return s;
}

BOOL Writer::Write(FRONTPDEV* pfp, const void* pv, LONG cb) {
    auto* self = reinterpret_cast<Writer*>(pfp);
    self->calls.push_back(cb);
    if (self->failed_) {
        ++self->callsAfterFailure;
        return FALSE;
    }
    const char* pc = static_cast<const char*>(pv);
    if (self->failAt_ >= 0 && static_cast<long>(self->out.size()) + cb > self->failAt_) {
        self->out.append(pc, static_cast<size_t>(self->failAt_ - static_cast<long>(self->out.size())));
        self->failed_ = true;
        return FALSE;
    }
    self->out.append(pc, static_cast<size_t>(cb));
    return TRUE;
}

}  // namespace xltest
