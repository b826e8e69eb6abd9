// The renderer's number formatter. Every conversion reads a 32-bit int
// argument (or a char pointer for "%s"); the output is bounded by the
// caller's buffer size and always terminated.
#include <cstdint>
#include <cstring>

#include "pcl5e/pcl5api.h"

namespace {

// Formats text printf-style into a caller's buffer, using its own small set of conversions.
// psprintf gathers the variable arguments and hands them to VSPRINTF, which walks the format once
// and sends each literal or converted character through an Out. Numbers become digits in a local
// buffer first, mostly by way of Decimal. Out drops whatever does not fit, so the walk goes on
// after the buffer is full, and End must run last to write the terminator.
class Out {
public:
    Out(char* buf, size_t cb) : buf_(buf), cap_(cb ? cb - 1 : 0) {}
    void Put(char c) {
        // cap_ is one less than the buffer size, which keeps a byte free for the terminator. n_
        // stops at cap_, so Count gives the characters stored, not the length the full text would
        // have had.
        if (n_ < cap_) buf_[n_] = c;
        if (n_ < cap_) ++n_;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
    void End() {
        if (buf_ && cap_ + 1 > 0 && bHasBuffer()) buf_[n_] = '\0';
    }
    INT Count() const { return static_cast<INT>(n_); }

private:
    bool bHasBuffer() const { return buf_ != nullptr; }
    char* buf_;
    size_t cap_;
    size_t n_ = 0;
};

// Decimal text of v (signed), at most 11 characters plus terminator.
int Decimal(char* out, int64_t v) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    // Callers pass 32-bit values widened to 64 bits, so negating even the lowest int cannot
    // overflow.
    uint64_t u = neg ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    // Digits come out lowest first and are reversed below; the loop runs once even for 0, giving
    // "0".
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int k = 0;
    if (neg) out[k++] = '-';
    while (n) out[k++] = tmp[--n];
    out[k] = '\0';
    return k;
}

}  // namespace

INT VSPRINTF(char* buf, size_t cb, const char* fmt, va_list ap) {
    if (!buf || cb == 0) return 0;
    Out o(buf, cb);
    if (!fmt) {
        buf[0] = '\0';
        return 0;
    }
    char num[32];
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            o.Put(*p);
            continue;
        }
        const char c = *++p;
        if (c == '\0') break;  // a trailing "%" ends the output
        switch (c) {
        case 'l':
            if (p[1] == '\0') goto done;
            ++p;  // "%ld", "%lu", "%lx": signed decimal
            [[fallthrough]];
        case 'd':
            Decimal(num, va_arg(ap, int));
            o.Put(num);
            break;
        case 'u':
            // The cast makes the widened value non-negative: an argument of -1 prints as
            // 4294967295.
            Decimal(num, static_cast<unsigned int>(va_arg(ap, int)));
            o.Put(num);
            break;
        case 'x':
        case 'X': {
            unsigned int u = static_cast<unsigned int>(va_arg(ap, int));
            char tmp[16];
            int n = 0;
            do {
                tmp[n++] = "0123456789ABCDEF"[u & 0xF];
                u >>= 4;
            } while (u);
            // At least two digits are written: 5 gives "05", 0x1A3 gives "1A3".
            if (n < 2) tmp[n++] = '0';
            while (n) o.Put(tmp[--n]);
            break;
        }
        case '0': {
            const char d = p[1];
            if (d >= '0' && d <= '9') {
                const int width = d - '0';
                ++p;                     // the digit
                if (p[1] != '\0') ++p;   // the conversion letter, whatever it is
                // Zeros fill up to the one-digit width: "%05d" with 42 has n = 2, so three zeros
                // go first, giving "00042".
                const int n = Decimal(num, va_arg(ap, int));
                for (int i = n; i < width; ++i) o.Put('0');
                o.Put(num);
            } else {
                // it and the following character are skipped, nothing written
                if (d == '\0') goto done;
                ++p;
                if (p[1] == '\0') goto done;
                ++p;
            }
            break;
        }
        // The int is fixed point with 8 fraction bits: 384 is 1.5 and -64 is -0.25.
        case 'f': {
            int v = va_arg(ap, int);
            int64_t a = v;
            if (a < 0) {
                o.Put('-');
                a = -a;
            }
            Decimal(num, a >> 8);
            o.Put(num);
            const int64_t frac = a & 0xFF;
            if (frac) {
                // Rounded to thousandths: 128 gives 50000, then 500, printed as ".5" once trailing
                // zeros are dropped. The largest fraction, 255, gives 996, so no carry into the
                // whole part is needed.
                int64_t t = (((frac * 100000) >> 8) + 50) / 100;   // thousandths
                char digits[3] = {static_cast<char>('0' + (t / 100) % 10), static_cast<char>('0' + (t / 10) % 10),
                                  static_cast<char>('0' + t % 10)};
                int last = 2;
                while (last >= 0 && digits[last] == '0') --last;
                if (last >= 0) {
                    o.Put('.');
                    for (int i = 0; i <= last; ++i) o.Put(digits[i]);
                }
            }
            break;
        }
        case 'b':
            o.Put(va_arg(ap, int) ? "true" : "false");
            break;
        case 'c':
            o.Put(static_cast<char>(va_arg(ap, int) & 0xFF));
            break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            // A null string writes nothing, but its argument is still consumed, so later
            // conversions stay in step.
            if (s) o.Put(s);
            break;
        }
        default:
            // Other characters are copied without taking an argument, which is how "%%" prints
            // "%".
            o.Put(c);
            break;
        }
    }
done:
    o.End();
    return o.Count();
}

INT psprintf(char* buf, size_t cb, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    INT n = VSPRINTF(buf, cb, fmt, ap);
    va_end(ap);
    return n;
}
