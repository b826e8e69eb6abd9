// MultiByteToWideChar / WideCharToMultiByte over iconv.
//
// Each code page other than UTF-8 is turned into two tables on first use,
// both filled through iconv: bytes -> UTF-16 and UTF-16 -> bytes. Bytes
// that iconv leaves unmapped get the values Windows gives them (the holes
// of 1252 map to the C1 controls of the same value; 0x80, 0xA0 and
// 0xFD-0xFF of 932 to U+0080 and U+F8F0-U+F8F3), so every byte of a single
// byte code page round-trips as it does on Windows.
//
// 1252, the code page of nearly every job (the ANSI code page of the state
// root's default locale), is built from a table of its own instead: the
// same values, without loading the C library's converters (iconv opens
// modules of its own for each code page) into every process that prints.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <iconv.h>

#include "internal.h"
#include "rx/wstr.h"

namespace {

struct PageTables {
    UINT cp = 0;
    bool dbcs = false;
    std::array<bool, 256> lead{};
    std::array<char16_t, 256> single{};   // non-lead bytes
    std::vector<char16_t> dbl;             // (lead << 8 | trail) -> UTF-16, 0 = unmapped
    // UTF-16 unit -> byte (< 0x100) or lead<<8|trail, 0 = unmapped; in
    // blocks of 256 units made as units are mapped (a single-byte code page
    // maps units of a handful of blocks, not 128 KB of mostly zeros).
    std::array<std::unique_ptr<std::array<uint16_t, 256>>, 256> enc;
    uint16_t Enc(char16_t u) const {
        const auto& block = enc[u >> 8];
        return block ? (*block)[u & 0xFF] : 0;
    }
    uint16_t& EncSlot(char16_t u) {
        auto& block = enc[u >> 8];
        if (!block) block = std::make_unique<std::array<uint16_t, 256>>();
        return (*block)[u & 0xFF];
    }
};

struct Iconv {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // Converts the whole input; false when iconv refuses any of it.
    bool Run(const char* in, size_t inLen, char* out, size_t outCap, size_t* outLen) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in);
        char* op = out;
        size_t il = inLen, ol = outCap;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
        *outLen = outCap - ol;
        return true;
    }
};

bool IsKnownDbcs(UINT cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

bool LeadByte(UINT cp, BYTE b) {
    switch (cp) {
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950: return b >= 0x81 && b <= 0xFE;
        default: return false;
    }
}

bool TrailByte(UINT cp, BYTE b) {
    if (cp == 932) return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Decodes one byte sequence with iconv; 0 when unmapped or not one unit.
char16_t DecodeUnit(Iconv& dec, const char* bytes, size_t n) {
    char out[8];
    size_t len = 0;
    if (!dec.Run(bytes, n, out, sizeof out, &len) || len != 2) return 0;
    return static_cast<char16_t>(static_cast<BYTE>(out[0]) | (static_cast<BYTE>(out[1]) << 8));
}

// Bytes 0x80-0x9F of 1252 (0xA0-0xFF are U+00A0-U+00FF); the holes keep
// their own value, as the C1 controls.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte decodes to a unit of its own, so encoding is the inverse.
std::unique_ptr<PageTables> Build1252() {
    auto page = std::make_unique<PageTables>();
    page->cp = 1252;
    for (int b = 0; b < 256; ++b) {
        char16_t u = b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : static_cast<char16_t>(b);
        page->single[b] = u;
        if (b != 0) page->EncSlot(u) = static_cast<uint16_t>(b);
    }
    return page;
}

std::unique_ptr<PageTables> Build(UINT cp) {
    if (cp == 1252) return Build1252();
    std::string name = "CP" + std::to_string(cp);
    Iconv dec("UTF-16LE", name.c_str());
    Iconv enc(name.c_str(), "UTF-16LE");
    if (!dec.ok() || !enc.ok()) return nullptr;
    auto page = std::make_unique<PageTables>();
    page->cp = cp;
    page->dbcs = IsKnownDbcs(cp);
    for (int b = 0; b < 256; ++b) {
        page->lead[b] = LeadByte(cp, static_cast<BYTE>(b));
        if (page->lead[b]) continue;
        char16_t u;
        if (b < 0x80) {
            u = static_cast<char16_t>(b);
        } else {
            char c = static_cast<char>(b);
            u = DecodeUnit(dec, &c, 1);
            if (u == 0) {
                if (cp == 932 && b == 0xA0) u = 0xF8F0;
                else if (cp == 932 && b >= 0xFD) u = static_cast<char16_t>(0xF8F1 + (b - 0xFD));
                else u = static_cast<char16_t>(b);
            }
        }
        page->single[b] = u;
    }
    if (page->dbcs) {
        page->dbl.assign(0x10000, 0);
        for (int l = 0x81; l < 0x100; ++l) {
            if (!page->lead[l]) continue;
            for (int t = 0x40; t < 0x100; ++t) {
                if (!TrailByte(cp, static_cast<BYTE>(t))) continue;
                char pair[2] = {static_cast<char>(l), static_cast<char>(t)};
                page->dbl[(l << 8) | t] = DecodeUnit(dec, pair, 2);
            }
        }
    }
    // The encoding table: ask iconv for every unit that some bytes decode
    // to, so that duplicates get the bytes Windows prefers; units iconv
    // cannot encode fall back to the first bytes that decode to them.
    auto addEnc = [&](char16_t u, uint16_t fallback) {
        if (u == 0 || page->Enc(u) != 0) return;
        char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        char out[8];
        size_t len = 0;
        uint16_t v = fallback;
        if (enc.Run(in, 2, out, sizeof out, &len)) {
            if (len == 1) v = static_cast<BYTE>(out[0]);
            else if (len == 2) v = static_cast<uint16_t>((static_cast<BYTE>(out[0]) << 8) | static_cast<BYTE>(out[1]));
        }
        page->EncSlot(u) = v;
    };
    for (int b = 1; b < 256; ++b)
        if (!page->lead[b]) addEnc(page->single[b], static_cast<uint16_t>(b));
    if (page->dbcs)
        for (int v = 0x8100; v < 0x10000; ++v)
            if (page->dbl[v]) addEnc(page->dbl[v], static_cast<uint16_t>(v));
    return page;
}

// nullptr for a code page this platform does not offer.
const PageTables* Page(UINT cp) {
    struct Cache {
        std::mutex mutex;
        std::map<UINT, std::unique_ptr<PageTables>> pages;
        std::map<UINT, bool> missing;
    };
    static Cache& cache = rx::detail::Immortal<Cache>();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.pages.find(cp); it != cache.pages.end()) return it->second.get();
    if (cache.missing.count(cp)) return nullptr;
    // Windows code pages only: the Windows, OEM and East Asian ones.
    bool offered = IsKnownDbcs(cp) || (cp >= 1250 && cp <= 1258) || cp == 437 || cp == 850 || cp == 874;
    std::unique_ptr<PageTables> page = offered ? Build(cp) : nullptr;
    if (!page) {
        cache.missing[cp] = true;
        return nullptr;
    }
    const PageTables* p = page.get();
    cache.pages[cp] = std::move(page);
    return p;
}

UINT Resolve(UINT cp) {
    if (cp == CP_ACP) return GetACP();
    if (cp == CP_OEMCP) return GetOEMCP();
    return cp;
}

bool DecodePage(const PageTables& p, const BYTE* s, size_t n, bool strict, std::u16string& out) {
    const char16_t defaultChar = p.cp == 932 ? u'\x30FB' : u'?';
    size_t i = 0;
    while (i < n) {
        BYTE b = s[i];
        if (!p.lead[b]) {
            out += p.single[b];
            ++i;
            continue;
        }
        char16_t u = 0;
        if (i + 1 < n) u = p.dbl[(b << 8) | s[i + 1]];
        if (u) {
            out += u;
            i += 2;
            continue;
        }
        if (strict) return false;
        out += defaultChar;
        // A lead byte with a valid trail byte is one unmapped character; a
        // lead byte before anything else stands alone.
        i += (i + 1 < n && TrailByte(p.cp, s[i + 1])) ? 2 : 1;
    }
    return true;
}

// Length of the character that starts at out[i] (for cutting whole characters).
size_t CharLen(UINT cp, const PageTables* p, const std::string& out, size_t i) {
    BYTE b = static_cast<BYTE>(out[i]);
    if (cp == CP_UTF8) {
        if (b >= 0xF0) return 4;
        if (b >= 0xE0) return 3;
        if (b >= 0xC0) return 2;
        return 1;
    }
    return (p && p->lead[b] && i + 1 < out.size()) ? 2 : 1;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    UINT cp = Resolve(CodePage);
    bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    const BYTE* s = reinterpret_cast<const BYTE*>(lpMultiByteStr);
    std::u16string out;
    out.reserve(n);
    bool ok;
    if (cp == CP_UTF8) {
        ok = rx::detail::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(s), n), strict, out);
    } else {
        const PageTables* p = Page(cp);
        if (!p) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        ok = DecodePage(*p, s, n, strict, out);
    }
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        // Fill the buffer with whole characters, then fail.
        size_t fit = static_cast<size_t>(cchWideChar);
        if (fit > 0 && out[fit - 1] >= 0xD800 && out[fit - 1] <= 0xDBFF) --fit;
        std::memcpy(lpWideCharStr, out.data(), fit * sizeof(WCHAR));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = Resolve(CodePage);
    if (cp == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // Windows refuses these for UTF-8
        return 0;
    }
    const PageTables* p = nullptr;
    if (cp != CP_UTF8) {
        p = Page(cp);
        if (!p) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    size_t n = cchWideChar == -1 ? rx::WLen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string def = "?";
    if (lpDefaultChar && *lpDefaultChar) {
        BYTE d = static_cast<BYTE>(lpDefaultChar[0]);
        def.assign(lpDefaultChar, (p && p->lead[d] && lpDefaultChar[1]) ? 2 : 1);
    }
    bool usedDefault = false;
    std::string out;
    out.reserve(n * 2);
    if (cp == CP_UTF8) out = rx::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(lpWideCharStr), n));
    for (size_t i = 0; cp != CP_UTF8 && i < n; ++i) {
        char16_t u = lpWideCharStr[i];
        bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                    lpWideCharStr[i + 1] <= 0xDFFF;
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        uint16_t v = pair ? 0 : p->Enc(u);
        if (pair) ++i;
        if (v == 0) {
            out += def;
            usedDefault = true;
        } else if (v < 0x100) {
            out += static_cast<char>(v);
        } else {
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v & 0xFF);
        }
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        // Fill the buffer with whole characters, then fail.
        size_t fit = 0;
        while (fit < out.size()) {
            size_t len = CharLen(cp, p, out, fit);
            if (fit + len > static_cast<size_t>(cbMultiByte)) break;
            fit += len;
        }
        std::memcpy(lpMultiByteStr, out.data(), fit);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) { return LeadByte(Resolve(CodePage), TestChar) ? TRUE : FALSE; }

BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }
