// Wide-string helpers and bounded wsprintfW-style formatting.
#include <cstring>
#include <string>

#include "internal.h"
#include "rx/wstr.h"

namespace {

// Writes into a caller's buffer, never beyond cch - 1 characters.
class Out {
public:
    // One slot is held back for the terminator that Finish writes. Finish writes it even when the
    // capacity is zero, so cch must be at least 1 for a real buffer; RxVFormatW returns early on
    // cch == 0 for that reason.
    Out(LPWSTR buf, size_t cch) : buf_(buf), cap_(cch ? cch - 1 : 0) {}
    void Put(char16_t c) {
        if (n_ < cap_) buf_[n_++] = c;
    }
    void Put(std::u16string_view s) {
        for (char16_t c : s) Put(c);
    }
    void Repeat(char16_t c, size_t count) {
        // Testing the capacity here ends a wide padding run as soon as the buffer is full.
        for (size_t i = 0; i < count && n_ < cap_; ++i) Put(c);
    }
    // Returns the characters stored, without the terminator. Text cut off at the end is not
    // counted, unlike the result of snprintf.
    int Finish() {
        if (buf_) buf_[n_] = 0;
        return static_cast<int>(n_);
    }

private:
    LPWSTR buf_;
    size_t cap_;
    size_t n_ = 0;
};

// Reads at most maxLen bytes and stops earlier at a zero byte, so s needs no terminator within
// that bound. The first conversion call measures, the second fills.
std::u16string Narrow(const char* s, size_t maxLen) {
    size_t len = 0;
    while (len < maxLen && s[len]) ++len;
    if (len == 0) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(len), nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(len), w.data(), n);
    return w;
}

// The prefix is a sign or "0x" and must stand before zeros but after spaces. For body "5", prefix
// "-" and width 5, pad is 3: zero fill gives "-0005", space fill "   -5", left "-5   ". A width
// below the length never cuts the text.
void Pad(Out& out, std::u16string_view body, size_t width, bool left, char16_t fill, std::u16string_view prefix = {}) {
    size_t len = body.size() + prefix.size();
    size_t pad = width > len ? width - len : 0;
    if (left) {
        out.Put(prefix);
        out.Put(body);
        out.Repeat(u' ', pad);
    } else if (fill == u'0') {
        out.Put(prefix);
        out.Repeat(u'0', pad);
        out.Put(body);
    } else {
        out.Repeat(u' ', pad);
        out.Put(prefix);
        out.Put(body);
    }
}

std::u16string Digits(unsigned long long v, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are reversed below. The longest case, 64 bits in base 10,
    // needs 20 places. The do loop makes zero give "0" instead of an empty string.
    char16_t tmp[32];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char16_t>(digits[v % base]);
        v /= base;
    } while (v);
    std::u16string s;
    while (n) s += tmp[--n];
    return s;
}

}  // namespace

// Walks the format once, taking arguments from ap as conversions need them; the caller still owns
// va_end. Output that doesn't fit is dropped, but the walk goes on to the end. A null format gives
// an empty string.
int RxVFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, va_list ap) {
    if (!buf || cch == 0) return 0;
    Out out(buf, cch);
    if (!fmt) return out.Finish();
    for (const WCHAR* p = fmt; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        ++p;
        if (!*p) break;  // a lone "%" at the end
        bool left = false, zero = false, alt = false;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" sets zero
        // and leaves 5 for the width.
        for (;; ++p) {
            if (*p == u'-') left = true;
            else if (*p == u'0') zero = true;
            else if (*p == u'#') alt = true;
            else break;
        }
        size_t width = 0;
        while (*p >= u'0' && *p <= u'9') {
            width = width * 10 + static_cast<size_t>(*p - u'0');
            // Clamping after each digit keeps the sum from overflowing, however many digits the
            // format holds.
            if (width > 4096) width = 4096;
            ++p;
        }
        bool hasPrecision = false;
        size_t precision = 0;
        if (*p == u'.') {
            // A dot without digits counts as precision 0. For numbers that still prints "0" for
            // zero, since Digits gives at least one digit.
            hasPrecision = true;
            ++p;
            while (*p >= u'0' && *p <= u'9') {
                precision = precision * 10 + static_cast<size_t>(*p - u'0');
                if (precision > 4096) precision = 4096;
                ++p;
            }
        }
        enum { kDefault, kShort, kLong, kLongLong } size = kDefault;
        if (*p == u'h') { size = kShort; ++p; }
        else if (*p == u'l') {
            size = kLong;
            ++p;
            if (*p == u'l') { size = kLongLong; ++p; }
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') { size = kLongLong; p += 3; }
        // The format ended inside a conversion: nothing is printed for it, and stopping here keeps
        // ++p from stepping past the terminator.
        if (!*p) break;
        char16_t fill = (zero && !left) ? u'0' : u' ';
        switch (*p) {
            case u'd':
            case u'i': {
                // va_arg must name the type that was passed. A short arrives promoted to int, so
                // it is read as int and narrowed afterwards; a long is read whole even where it
                // has 64 bits.
                long long v = size == kLongLong ? va_arg(ap, long long) : size == kLong ? va_arg(ap, long) : va_arg(ap, int);
                if (size == kShort) v = static_cast<short>(v);
                // wsprintf's "l" is 32 bits as on Windows.
                if (size == kLong) v = static_cast<LONG>(v);
                // Negating as unsigned also works for the lowest long long, whose magnitude
                // doesn't fit the signed type.
                unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                std::u16string digits = Digits(mag, 10, false);
                if (hasPrecision && digits.size() < precision) digits.insert(0, precision - digits.size(), u'0');
                // A precision turns zero fill off: "%05.3d" with 7 makes the digits "007" and pads
                // with two spaces.
                Pad(out, digits, width, left, hasPrecision ? u' ' : fill, v < 0 ? u"-" : u"");
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                unsigned long long v = size == kLongLong ? va_arg(ap, unsigned long long)
                                       : size == kLong   ? va_arg(ap, unsigned long)
                                                         : va_arg(ap, unsigned int);
                if (size == kShort) v = static_cast<unsigned short>(v);
                if (size == kLong) v = static_cast<ULONG>(v);
                unsigned base = *p == u'u' ? 10 : 16;
                std::u16string digits = Digits(v, base, *p == u'X');
                if (hasPrecision && digits.size() < precision) digits.insert(0, precision - digits.size(), u'0');
                std::u16string_view prefix;
                // Zero gets no prefix. "%#06x" with 255 has body "ff" and prefix "0x", so two
                // zeros go between them: "0x00ff".
                if (alt && base == 16 && v != 0) prefix = *p == u'X' ? u"0X" : u"0x";
                Pad(out, digits, width, left, hasPrecision ? u' ' : fill, prefix);
                break;
            }
            case u'c':
            case u'C': {
                int v = va_arg(ap, int);
                char16_t c;
                // %c is wide unless marked h, %C is narrow unless marked l.
                bool narrow = (*p == u'c' && size == kShort) || (*p == u'C' && size != kLong);
                if (narrow) {
                    char ch = static_cast<char>(v);
                    std::u16string w = Narrow(&ch, 1);
                    // Narrow returns nothing for a zero byte or a failed conversion; both print as
                    // "?". Only the first unit of a result is kept.
                    c = w.empty() ? u'?' : w[0];
                } else {
                    c = static_cast<char16_t>(v);
                }
                Pad(out, std::u16string_view(&c, 1), width, left, u' ');
                break;
            }
            case u's':
            case u'S': {
                // %s and %ls are wide, %S and %hs narrow (ANSI code page).
                bool narrow = (*p == u's' && size == kShort) || (*p == u'S' && size != kLong);
                // The precision also bounds the reading, so "%.3s" may be given three characters
                // without a terminator.
                size_t maxLen = hasPrecision ? precision : static_cast<size_t>(-1);
                std::u16string text;
                if (narrow) {
                    const char* s = va_arg(ap, const char*);
                    text = s ? Narrow(s, maxLen) : u"(null)";
                } else {
                    const WCHAR* s = va_arg(ap, const WCHAR*);
                    if (!s) s = u"(null)";
                    size_t len = 0;
                    while (len < maxLen && s[len]) ++len;
                    text.assign(s, len);
                }
                // Wide text is already within the precision. The narrow path can exceed it, as
                // with a null pointer under "%.3S", where "(null)" becomes "(nu".
                if (hasPrecision && text.size() > precision) text.resize(precision);
                Pad(out, text, width, left, u' ');
                break;
            }
            case u'p': {
                void* v = va_arg(ap, void*);
                std::u16string digits = Digits(reinterpret_cast<uintptr_t>(v), 16, true);
                // Pointers get their full width, 16 digits where a pointer has 8 bytes.
                if (digits.size() < sizeof(void*) * 2) digits.insert(0, sizeof(void*) * 2 - digits.size(), u'0');
                Pad(out, digits, width, left, u' ');
                break;
            }
            default:
                out.Put(*p);  // "%%" and unknown conversions give the character itself
                break;
        }
    }
    return out.Finish();
}

int RxFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = RxVFormatW(buf, cch, fmt, ap);
    va_end(ap);
    return n;
}

// The caller passes no size, so the limit is fixed: at most 1023 characters and the terminator.
int wvsprintfW(LPWSTR buf, LPCWSTR fmt, va_list ap) { return RxVFormatW(buf, 1024, fmt, ap); }

int wsprintfW(LPWSTR buf, LPCWSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = RxVFormatW(buf, 1024, fmt, ap);
    va_end(ap);
    return n;
}

int lstrlenW(LPCWSTR s) { return static_cast<int>(rx::WLen(s)); }

// cch counts the terminator: with 4, "hello" is copied as "hel". A null source empties the
// destination.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int cch) {
    if (!dst || cch <= 0) return dst;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    int i = 0;
    for (; i < cch - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

namespace {
// Orders by code unit value, after folding if asked, not by language rules. A null sorts below any
// string, even an empty one, and two nulls are equal.
int Compare(LPCWSTR a, LPCWSTR b, bool fold) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        char16_t ca = fold ? rx::detail::FoldW(*a) : *a;
        char16_t cb = fold ? rx::detail::FoldW(*b) : *b;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}
}  // namespace

int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, true); }
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, false); }
