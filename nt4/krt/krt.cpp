// The run time of the NT 4.0 kernel images: strings, numbers and the two
// formatters over one state machine.
#include "nt4/krt.h"

#include <cstdint>
#include <type_traits>

#include "rx/winddi.h"

namespace rx::krt {

// Copies, compares, converts and prints text for images that have no C library. The printf-like
// functions all end in Format, one template for both character widths: it walks the format once,
// collects flags, width and precision, and hands each argument to PutNarrowText, PutWideText or
// PutInteger. These write through a shared Out, which refuses what does not fit and remembers it,
// so Format settles truncation once, at the end. Text of the other width passes through the Rtl
// conversions one character at a time. The plain string functions take no destination size: the
// caller provides non-null text and enough room.
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

// The two texts must not overlap: the copy starts on the terminator of dst, and a source sharing
// it would lose its own end.
WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && src[i] != 0; ++i) dst[i] = src[i];
    // Continues from where the copy stopped: "abc" with count 5 gets two zeros, with count 3 none.
    for (; i < count; ++i) dst[i] = 0;
    return dst;
}

// The count limits what is appended, not the total, so dst needs room for its old text, up to
// count more characters and the terminator.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, std::size_t count) {
    WCHAR* d = dst + wcslen(dst);
    for (std::size_t i = 0; i < count && src[i] != 0; ++i) *d++ = src[i];
    *d = 0;
    return dst;
}

std::size_t wcslen(const WCHAR* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Testing only a for the end is enough: while the units are equal, b cannot end earlier.
int wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

namespace {
unsigned Fold(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<unsigned>(c) + 32 : static_cast<unsigned>(c); }
}  // namespace

// Folding decides the order too: Z against _ gives 122 - 95 = 27, although Z (90) comes before _
// unfolded. A shorter text ends the loop with its 0 against a nonzero unit.
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    unsigned x = 0, y = 0;
    do {
        x = Fold(*a++);
        y = Fold(*b++);
    } while (x != 0 && x == y);
    return static_cast<int>(x) - static_cast<int>(y);
}

const char* strchr(const char* s, int c) {
    const char ch = static_cast<char>(c);
    for (;; ++s) {
        // The match is tested before the end, so a search for 0 finds the terminator.
        if (*s == ch) return s;
        if (*s == 0) return nullptr;
    }
}

// The cast selects the const overload; without it the function would call itself.
char* strchr(char* s, int c) { return const_cast<char*>(strchr(static_cast<const char*>(s), c)); }

int atoi(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    // Unsigned arithmetic makes too many digits wrap instead of overflowing a signed value:
    // "4294967297" gives 1.
    std::uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<std::uint32_t>(*s++ - '0');
    return static_cast<int>(negative ? 0u - v : v);
}

namespace {
// Division yields the lowest digit first, so 123 is stored as "321" and then reversed in place.
// The reversal begins after the sign, and the do loop gives zero its one digit.
char* ToText(std::uint32_t value, char* buffer, unsigned radix, bool negative) {
    char* p = buffer;
    if (negative) *p++ = '-';
    char* first = p;
    if (radix < 2) radix = 10;  // no radix below 2 gives digits
    do {
        unsigned digit = value % radix;
        value /= radix;
        *p++ = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    } while (value != 0);
    *p-- = 0;
    while (first < p) {
        char t = *first;
        *first++ = *p;
        *p-- = t;
    }
    return buffer;
}
}  // namespace

char* _ltoa(LONG value, char* buffer, int radix) {
    // Negating as unsigned also serves the smallest value: -2147483648 becomes the magnitude
    // 2147483648.
    if (radix == 10 && value < 0) return ToText(0u - static_cast<std::uint32_t>(value), buffer, 10, true);
    return ToText(static_cast<std::uint32_t>(value), buffer, static_cast<unsigned>(radix), false);
}

char* _itoa(int value, char* buffer, int radix) { return _ltoa(value, buffer, radix); }

char* _ultoa(ULONG value, char* buffer, int radix) { return ToText(value, buffer, static_cast<unsigned>(radix), false); }

namespace {

// The destination of a formatter: the characters it may still take, and
// whether a character was refused.
template <class C>
struct Out {
    C* p;
    // Includes the place for the terminator, which Format also writes through Put.
    std::size_t left;
    bool failed = false;
    int written = 0;

    // Once the room is used up, each later character is refused too, and written stays at the
    // number actually stored.
    void Put(C c) {
        if (left == 0) {
            failed = true;
            return;
        }
        *p++ = c;
        --left;
        ++written;
    }
    // A zero or negative n writes nothing; the padding functions rely on this when the text is
    // wider than the field.
    void Repeat(C c, long n) {
        for (; n > 0; --n) Put(c);
    }
};

// The order matters: Format compares with <= Width to accept a width after the percent sign or a
// flag, and to refuse it once a dot or size has been seen.
enum class State { Normal, Percent, Flag, Width, Dot, Precision, Size, Type };

constexpr unsigned kLeft = 1, kPlus = 2, kSpace = 4, kAlternate = 8, kZero = 16;
constexpr unsigned kShort = 32, kLong = 64, kWide = 128, kInt64 = 256;

// One character of the other width, converted: -1 when it cannot be.
int NarrowOf(WCHAR w, char (&bytes)[4]) {
    ULONG n = 0;
    // A failure gives -1, which makes the loop in PutWide write nothing for this character.
    if (RtlUnicodeToMultiByteN(bytes, sizeof bytes, &n, &w, sizeof w) != STATUS_SUCCESS || n == 0) return -1;
    return static_cast<int>(n);
}

// The wide character of the narrow one at p; sets the bytes it took.
int WideOf(const char* p, WCHAR& w, int& used) {
    if (*p == 0) {
        w = 0;
        used = 1;
        return 0;
    }
    UCHAR* q = reinterpret_cast<UCHAR*>(const_cast<char*>(p));
    // Called for its side effect: it moves q past one character, and the distance tells whether
    // that was one byte or two.
    RtlAnsiCharToUnicodeChar(&q);
    used = static_cast<int>(q - reinterpret_cast<const UCHAR*>(p));
    ULONG n = 0;
    // The count n is in bytes, so 2 means exactly one wide character.
    if (RtlMultiByteToUnicodeN(&w, sizeof w, &n, p, static_cast<ULONG>(used)) != STATUS_SUCCESS || n != 2) return -1;
    return 1;
}

// Writes a narrow character into the destination of either width.
template <class C>
void PutNarrow(Out<C>& out, const char* p, int& used) {
    if constexpr (std::is_same_v<C, char>) {
        used = 1;
        out.Put(*p);
    } else {
        WCHAR w = 0;
        // A character that cannot be converted is dropped, but used still moves the caller past
        // it.
        if (WideOf(p, w, used) >= 0) out.Put(w);
    }
}

template <class C>
void PutWide(Out<C>& out, WCHAR w) {
    if constexpr (std::is_same_v<C, WCHAR>) {
        out.Put(w);
    } else {
        char bytes[4];
        int n = NarrowOf(w, bytes);
        for (int i = 0; i < n; ++i) out.Put(bytes[i]);
    }
}

// The characters a string conversion writes, limited by precision.
long NarrowCount(const char* s, long precision) {
    // The precision is tested before the character is read, so "%.3s" never looks beyond the third
    // character and the text needs no terminator there.
    long n = 0;
    while ((precision < 0 || n < precision) && s[n] != 0) ++n;
    return n;
}

long WideCount(const WCHAR* s, long precision) {
    long n = 0;
    while ((precision < 0 || n < precision) && s[n] != 0) ++n;
    return n;
}

// The output width of a string of the other width (for padding).
template <class C>
long WidthOfNarrow(const char* s, long count) {
    if constexpr (std::is_same_v<C, char>) {
        return count;
    } else {
        // Counts output characters, not bytes: one plain byte followed by a double-byte character
        // is a count of 3 but a width of 2.
        long n = 0;
        for (long i = 0; i < count;) {
            WCHAR w = 0;
            int used = 1;
            if (WideOf(s + i, w, used) > 0) ++n;
            i += used;
        }
        return n;
    }
}

template <class C>
long WidthOfWide(const WCHAR* s, long count) {
    if constexpr (std::is_same_v<C, WCHAR>) {
        return count;
    } else {
        long n = 0;
        char bytes[4];
        for (long i = 0; i < count; ++i) {
            int k = NarrowOf(s[i], bytes);
            if (k > 0) n += k;
        }
        return n;
    }
}

template <class C>
void PadBefore(Out<C>& out, unsigned flags, long width, long length) {
    if (!(flags & kLeft)) out.Repeat(C(' '), width - length);
}

template <class C>
void PadAfter(Out<C>& out, unsigned flags, long width, long length) {
    if (flags & kLeft) out.Repeat(C(' '), width - length);
}

template <class C>
void PutNarrowText(Out<C>& out, const char* s, long count, unsigned flags, long width) {
    // The width in output characters has to be known before the first blank is written, so text of
    // the other width is converted twice, once to measure and once to write.
    long length = WidthOfNarrow<C>(s, count);
    PadBefore(out, flags, width, length);
    for (long i = 0; i < count;) {
        int used = 1;
        PutNarrow(out, s + i, used);
        i += used;
    }
    PadAfter(out, flags, width, length);
}

template <class C>
void PutWideText(Out<C>& out, const WCHAR* s, long count, unsigned flags, long width) {
    long length = WidthOfWide<C>(s, count);
    PadBefore(out, flags, width, length);
    for (long i = 0; i < count; ++i) PutWide(out, s[i]);
    PadAfter(out, flags, width, length);
}

template <class C>
void PutInteger(Out<C>& out, C type, unsigned flags, long width, long precision, va_list& args) {
    bool isSigned = type == C('d') || type == C('i');
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (type == C('p')) {
        magnitude = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
        // Two digits for each byte of a pointer, filled with zeros; clearing the flags below keeps
        // prefixes and signs away.
        precision = 2 * sizeof(void*);
        flags &= ~(kAlternate | kPlus | kSpace);
    } else if (flags & kInt64) {
        std::int64_t v = va_arg(args, std::int64_t);
        negative = isSigned && v < 0;
        magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else {
        // An l size changes nothing here: it reads a 32-bit argument, just as no size does.
        int v = va_arg(args, int);
        // The caller's short arrives widened to int, so it is cut back: 65535 prints as -1 with
        // "%hd" and as 65535 with "%hu".
        if (flags & kShort) v = isSigned ? static_cast<short>(v) : static_cast<unsigned short>(v);
        negative = isSigned && v < 0;
        std::uint32_t u = static_cast<std::uint32_t>(v);
        magnitude = negative ? 0u - u : u;
    }
    unsigned radix = type == C('o') ? 8 : (type == C('x') || type == C('X') || type == C('p')) ? 16 : 10;
    const char* alphabet = (type == C('X') || type == C('p')) ? "0123456789ABCDEF" : "0123456789abcdef";

    char digits[24];  // 22 octal digits at most for 64 bits
    int count = 0;
    for (std::uint64_t v = magnitude; v != 0; v /= radix) digits[count++] = alphabet[v % radix];
    // Zero produces no digit in the loop and gets one here, unless the precision is 0: "%.0d" of 0
    // writes no digits.
    if (count == 0 && precision != 0) digits[count++] = '0';

    char prefix[2];
    int prefixLength = 0;
    if (isSigned) {
        if (negative) prefix[prefixLength++] = '-';
        else if (flags & kPlus) prefix[prefixLength++] = '+';
        else if (flags & kSpace) prefix[prefixLength++] = ' ';
    } else if ((flags & kAlternate) && radix == 16 && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = type == C('X') ? 'X' : 'x';
    }
    long zeros = precision > count ? precision - count : 0;
    // The alternate octal form needs one leading 0: 8 gives "10" and becomes "010", while a text
    // that already starts with 0 gets no second one.
    if ((flags & kAlternate) && radix == 8 && zeros == 0 && (count == 0 || digits[count - 1] != '0')) zeros = 1;
    long length = prefixLength + zeros + count;
    // Zero filling goes between sign and digits, and yields to left alignment or a given
    // precision. "%06d" of -42 has length 3, so 3 zeros are added: "-00042". Setting length to
    // width stops the blanks.
    if ((flags & kZero) && !(flags & kLeft) && precision < 0 && width > length) {
        zeros += width - length;
        length = width;
    }
    PadBefore(out, flags, width, length);
    for (int i = 0; i < prefixLength; ++i) out.Put(C(prefix[i]));
    out.Repeat(C('0'), zeros);
    while (count > 0) out.Put(C(digits[--count]));
    PadAfter(out, flags, width, length);
}

// Returns the number of characters without the terminator, or -1 when the text was cut or an
// argument was unusable. The argument list is advanced in place, so each conversion must take
// exactly the argument its caller passed.
template <class C>
int Format(C* buffer, std::size_t size, const C* format, va_list& args) {
    if (!buffer || size == 0) return -1;
    if (!format) {
        buffer[0] = 0;
        return -1;
    }
    constexpr bool kWideFormatter = std::is_same_v<C, WCHAR>;
    Out<C> out{buffer, size};
    State state = State::Normal;
    unsigned flags = 0;
    // A precision of -1 means none was given, which differs from 0: zero filling and the text
    // length depend on it.
    long width = 0, precision = -1;
    static const char kNull[] = "(null)";

    for (const C* f = format; *f != 0; ++f) {
        C ch = *f;
        if (state == State::Normal) {
            if (ch == C('%')) {
                state = State::Percent;
                flags = 0;
                width = 0;
                precision = -1;
                continue;
            }
            if constexpr (!kWideFormatter) {
                // A double-byte character is copied whole.
                UCHAR* q = reinterpret_cast<UCHAR*>(const_cast<char*>(f));
                RtlAnsiCharToUnicodeChar(&q);
                // Writes the first byte and steps to the second, which the line below writes, so a
                // second byte is not taken for format text.
                if (q - reinterpret_cast<const UCHAR*>(f) == 2) out.Put(*f++);
            }
            out.Put(*f);
            continue;
        }
        // Inside a conversion: the states move forward only.
        if ((state == State::Percent || state == State::Flag) &&
            (ch == C('-') || ch == C('+') || ch == C(' ') || ch == C('#') || ch == C('0'))) {
            flags |= ch == C('-') ? kLeft : ch == C('+') ? kPlus : ch == C(' ') ? kSpace : ch == C('#') ? kAlternate : kZero;
            state = State::Flag;
            continue;
        }
        // A 0 directly after the percent sign or a flag was taken as a flag above; it gets here
        // only inside a width, as in "%10d".
        if (state <= State::Width && (ch == C('*') || (ch >= C('0') && ch <= C('9')))) {
            if (ch == C('*')) {
                width = va_arg(args, int);
                if (width < 0) {
                    flags |= kLeft;
                    width = -width;
                }
            } else if (width < 100000) {
                // The limit tested above keeps the value at 999999 or less, so a long run of
                // digits cannot overflow it.
                width = width * 10 + (ch - C('0'));
            }
            state = State::Width;
            continue;
        }
        if (state <= State::Width && ch == C('.')) {
            precision = 0;
            state = State::Dot;
            continue;
        }
        if ((state == State::Dot || state == State::Precision) && (ch == C('*') || (ch >= C('0') && ch <= C('9')))) {
            if (ch == C('*')) {
                precision = va_arg(args, int);
                if (precision < 0) precision = -1;
            } else if (precision < 100000) {
                precision = precision * 10 + (ch - C('0'));
            }
            state = State::Precision;
            continue;
        }
        if (ch == C('h') || ch == C('l') || ch == C('w')) {
            flags |= ch == C('h') ? kShort : ch == C('l') ? kLong : kWide;
            state = State::Size;
            continue;
        }
        if (ch == C('I')) {
            // The second comparison runs only when the first matched, so nothing is read past the
            // end of the format.
            if (f[1] == C('6') && f[2] == C('4')) {
                flags |= kInt64;
                f += 2;
                state = State::Size;
                continue;
            }
            out.Put(ch);  // not a size: written as it stands
            state = State::Normal;
            continue;
        }
        state = State::Normal;
        switch (static_cast<int>(ch)) {
            case 'c':
            case 'C': {
                // Plain c takes a character of the formatter's own width and C one of the other.
                // An l or w asks for wide and h for narrow; the s and S case below follows the
                // same rule.
                bool wideArg = kWideFormatter ? !((ch == C('C') && !(flags & (kLong | kWide))) || (flags & kShort))
                                              : ((ch == C('C') && !(flags & kShort)) || (flags & (kLong | kWide)));
                int value = va_arg(args, int);
                if (wideArg) {
                    WCHAR w = static_cast<WCHAR>(value);
                    PutWideText(out, &w, 1, flags, width);
                } else {
                    char c = static_cast<char>(value);
                    PutNarrowText(out, &c, 1, flags, width);
                }
                break;
            }
            case 's':
            case 'S': {
                bool wideArg = kWideFormatter ? !((ch == C('S') && !(flags & (kLong | kWide))) || (flags & kShort))
                                              : ((ch == C('S') && !(flags & kShort)) || (flags & (kLong | kWide)));
                const void* p = va_arg(args, const void*);
                if (!p) {
                    // The precision cuts this text as well: "%.3s" of a null pointer gives "(nu".
                    PutNarrowText(out, kNull, NarrowCount(kNull, precision), flags, width);
                } else if (wideArg) {
                    const WCHAR* s = static_cast<const WCHAR*>(p);
                    PutWideText(out, s, WideCount(s, precision), flags, width);
                } else {
                    const char* s = static_cast<const char*>(p);
                    PutNarrowText(out, s, NarrowCount(s, precision), flags, width);
                }
                break;
            }
            case 'Z': {
                const CountedString* z = va_arg(args, const CountedString*);
                if (!z || !z->Buffer) {
                    PutNarrowText(out, kNull, NarrowCount(kNull, precision), flags, width);
                } else if (flags & kWide) {
                    // Length is in bytes, hence the halving. The record gives the end of the text,
                    // so no terminator is needed, and the precision is not used.
                    PutWideText(out, static_cast<const WCHAR*>(z->Buffer), z->Length / 2, flags, width);
                } else {
                    PutNarrowText(out, static_cast<const char*>(z->Buffer), z->Length, flags, width);
                }
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'p':
                PutInteger(out, ch, flags, width, precision, args);
                break;
            case 'n': {
                void* target = va_arg(args, void*);
                if (target) {
                    if (flags & kShort) *static_cast<short*>(target) = static_cast<short>(out.written);
                    else *static_cast<int*>(target) = out.written;
                }
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                // No floating point in kernel mode: the argument is taken,
                // nothing is written.
                (void)va_arg(args, double);
                break;
            default:
                // This also serves the doubled percent sign: the second one arrives here and is
                // written as itself.
                out.Put(ch);
                break;
        }
    }
    // The terminator goes through Put so that its refusal counts as a cut: "abc" in size 3 fills
    // the buffer, fails here, and ends as "ab" with the result -1.
    out.Put(C(0));
    if (out.failed) {
        buffer[size - 1] = 0;
        return -1;
    }
    return out.written - 1;
}

}  // namespace

int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
    va_list copy;
    // Format takes the list by reference and advances it; the copy leaves the caller's list where
    // it was.
    va_copy(copy, args);
    int n = Format(buffer, size, format, copy);
    va_end(copy);
    return n;
}

int vsnwprintf(WCHAR* buffer, std::size_t size, const WCHAR* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = Format(buffer, size, format, copy);
    va_end(copy);
    return n;
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int snwprintf(WCHAR* buffer, std::size_t size, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnwprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

}  // namespace rx::krt
