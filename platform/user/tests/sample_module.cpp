// A module with two texts that answers like every resource library.
#include <cstring>

#include "rx/rxres.h"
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

// Two raw resources in the module's table: "abc" of the named type "DIB"
// with id 5, and "hello!!" of type 10 (RT_RCDATA) with id 7.
namespace {
struct Table {
    unsigned char b[64];
};
constexpr Table BuildTable() {
    Table t{};
    int at = 0;
    auto u8 = [&](uint32_t v) { t.b[at++] = static_cast<unsigned char>(v); };
    auto u32 = [&](uint32_t v) { u8(v & 0xFF), u8((v >> 8) & 0xFF), u8((v >> 16) & 0xFF), u8(v >> 24); };
    for (char c : {'R', 'X', 'R', 'E', 'S', '0', '1', '\0'}) u8(static_cast<unsigned char>(c));
    u32(2), u32(64);
    u32(rx::ResourceTypeOfName(u"DIB")), u32(5), u32(48), u32(3);
    u32(10), u32(7), u32(56), u32(7);
    for (char c : {'a', 'b', 'c', '\0', '\0', '\0', '\0', '\0'}) u8(static_cast<unsigned char>(c));
    for (char c : {'h', 'e', 'l', 'l', 'o', '!', '!', '\0'}) u8(static_cast<unsigned char>(c));
    return t;
}
}  // namespace

extern "C" {
alignas(8) RX_RESOURCE_SECTION const Table rxuser_sample_resources = BuildTable();
}
