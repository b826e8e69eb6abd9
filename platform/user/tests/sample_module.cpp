// A module with two texts that answers like every resource library.
#include <cstring>

#include "rx/wintypes.h"

namespace {
const WCHAR kHello[] = u"Hello";
const WCHAR kLong[] = u"0123456789";

const WCHAR* Find(UINT id) {
    switch (id) {
    case 100: return kHello;
    case 101: return kLong;
    default: return nullptr;
    }
}

int Len(const WCHAR* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}
}  // namespace

RX_EXPORT int RxResourceString(UINT id, WCHAR* buf, int cch) {
    const WCHAR* t = Find(id);
    if (!t) return 0;
    int len = Len(t);
    if (!buf || cch <= 0) return len;
    int n = len < cch - 1 ? len : cch - 1;
    std::memcpy(buf, t, static_cast<size_t>(n) * sizeof(WCHAR));
    buf[n] = 0;
    return n;
}

RX_EXPORT int RxResourceStringRef(UINT id, const WCHAR** text) {
    const WCHAR* t = Find(id);
    *text = t;
    return t ? Len(t) : 0;
}
