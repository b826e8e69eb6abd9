// The run time of the NT 4.0 kernel images (RUVA6G1, RUVA5G1, RUVAXG1).
// A kernel image imports no C run-time library: it carries its own copies of
// the string, number and formatting functions it uses, and converts
// characters through the kernel's Rtl services in the ANSI code page.
//
// The formatters take the size of the destination (in characters): the text
// and its terminator never go past it. When they do not fit, the result is
// -1 and the destination holds the text cut at size - 1 and terminated. The
// sprintf and swprintf forms take an array and use its size.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "rx/wintypes.h"

namespace rx::krt {

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
// Copies at most count characters; a shorter source is padded with 0 up to
// count (no terminator when the source has count characters or more).
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, std::size_t count);
// Appends at most count characters and always terminates.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, std::size_t count);
std::size_t wcslen(const WCHAR* s);
// Compares 16-bit units as unsigned values: -1, 0 or 1.
int wcscmp(const WCHAR* a, const WCHAR* b);
// Folds only A to Z to lower case; the difference of the first differing
// folded units, 0 when equal.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
const char* strchr(const char* s, int c);
char* strchr(char* s, int c);
int atoi(const char* s);
// Number to text. A "-" only for radix 10 and a negative value; other radixes
// write the 32-bit pattern as unsigned. The buffer needs 33 characters.
char* _itoa(int value, char* buffer, int radix);
char* _ltoa(LONG value, char* buffer, int radix);
char* _ultoa(ULONG value, char* buffer, int radix);

// Formatters. Sizes: h (16-bit), l (32-bit; wide character or string), w
// (wide character or string), I64 (64-bit). Types c C s S Z d i u o x X p n;
// the floating-point types write nothing. A null string prints "(null)".
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);
int vsnwprintf(WCHAR* buffer, std::size_t size, const WCHAR* format, va_list args);
int snprintf(char* buffer, std::size_t size, const char* format, ...);
int snwprintf(WCHAR* buffer, std::size_t size, const WCHAR* format, ...);

template <std::size_t N>
int sprintf(char (&buffer)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, N, format, args);
    va_end(args);
    return n;
}

template <std::size_t N>
int swprintf(WCHAR (&buffer)[N], const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnwprintf(buffer, N, format, args);
    va_end(args);
    return n;
}

// A counted string record (the Z conversion): the length and maximum length
// in bytes, and the characters.
struct CountedString {
    USHORT Length;
    USHORT MaximumLength;
    void* Buffer;
};

}  // namespace rx::krt
