/*
 * Converts between UTF-16 and UTF-8 and gives the helpers for 16-bit strings and printable text.
 * ToUtf8 joins surrogate pairs and passes each code point to AppendUtf8, while FromUtf8 runs
 * DecodeUtf8 in its lenient mode, so broken input becomes U+FFFD in both directions. PrintableText
 * decodes for itself, because it copies the original bytes and marks what it rejects with a
 * question mark. No state is kept between calls.
 */
#include "rx/wstr.h"
#include "rx/printable.h"

#include <cstdint>

#include "internal.h"

namespace rx {

// U+20AC becomes E2 82 AC. The value is not checked, so callers must keep out surrogates and
// anything above U+10FFFF.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        AppendUtf8(c, out);
    }
    return out;
}

std::string ToUtf8(const WCHAR* s) { return s ? ToUtf8(std::u16string_view(s, WLen(s))) : std::string(); }

// Appends to out without clearing it. In strict mode the first bad sequence returns false, with
// the text before it already appended.
bool detail::DecodeUtf8(std::string_view s, bool strict, std::u16string& out) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t c = 0, min = 0;
        // C0, C1 and F5 upwards match no branch and leave len at 0: they could only begin overlong
        // forms or values beyond Unicode.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; min = 0x10000; }
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // min catches overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must
        // reach.
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            if (strict) return false;
            out += u'\xFFFD';
            // Skips one byte, not the claimed length, so good text after a broken sequence
            // survives: E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return true;
}

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    detail::DecodeUtf8(s, false, out);  // invalid bytes read as U+FFFD
    return out;
}

size_t WLen(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// cch counts the closing zero: "hello" into 4 units leaves "hel" and the zero. The cut is by unit
// and can split a surrogate pair.
void WCopy(WCHAR* dst, size_t cch, std::u16string_view src) {
    if (!dst || cch == 0) return;
    size_t n = src.size() < cch - 1 ? src.size() : cch - 1;
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    dst[n] = 0;
}

// Folds ASCII letters only, so WIEquals does not depend on the locale.
static char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool WIEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The length of the UTF-8 sequence and its code point.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool ok = n > 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode are no
        // text; control characters (C0, DEL, C1) and the marks that turn
        // the direction of what follows are not shown.
        ok = ok && !(n == 2 && cp < 0x80) && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
                             (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
        if (!ok) {
            out += '?';
            // Each bad byte gets its own mark: a cut-off E2 82 gives two.
            ++i;
            continue;
        }
        // A whole control sequence gives one mark, so the three bytes of U+202E become a single
        // "?", as does a line feed; a tab becomes a space.
        if (control) out += cp == '\t' ? ' ' : '?';
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace rx
