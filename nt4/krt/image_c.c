/* The C functions that an NT 4.0 kernel image carries for itself (see
   image.cpp): malloc and its kin over the engine's blocks, the string,
   character and number functions the shared sources call, and the memory
   and maths functions that the sources and the compiler call (nt4/kcrt.h,
   in rxkrt). No header of the C library is included, and the file is built
   freestanding, so that these are the image's own definitions and nothing
   else; an image links no C library at all (rx_kernel_image). */
#include <stddef.h>
#include <stdint.h>

#include "nt4/kcrt.h"

#define RX_IMAGE_C __attribute__((visibility("hidden")))

void* rx_image_take(size_t size, unsigned zero);
void rx_image_give(void* p);

/* The size of a block before its bytes (16 bytes, so that the bytes keep the
   engine's alignment), for realloc. */
typedef struct {
    size_t size;
    size_t reserved;
} MALLOCHEAD;

RX_IMAGE_C void* malloc(size_t size) {
    if (size > 0xFFFFFFF0u - sizeof(MALLOCHEAD)) return NULL;
    MALLOCHEAD* h = (MALLOCHEAD*)rx_image_take(sizeof(MALLOCHEAD) + size, 0);
    if (!h) return NULL;
    h->size = size;
    return h + 1;
}

RX_IMAGE_C void* calloc(size_t count, size_t size) {
    if (size && count > (0xFFFFFFF0u - sizeof(MALLOCHEAD)) / size) return NULL;
    MALLOCHEAD* h = (MALLOCHEAD*)rx_image_take(sizeof(MALLOCHEAD) + count * size, 1);
    if (!h) return NULL;
    h->size = count * size;
    return h + 1;
}

RX_IMAGE_C void free(void* p) {
    if (p) rx_image_give((MALLOCHEAD*)p - 1);
}

RX_IMAGE_C void* realloc(void* p, size_t size) {
    if (!p) return malloc(size);
    if (size == 0) {
        free(p);
        return NULL;
    }
    unsigned char* q = (unsigned char*)malloc(size);
    if (!q) return NULL;
    size_t old = ((MALLOCHEAD*)p - 1)->size;
    const unsigned char* from = (const unsigned char*)p;
    for (size_t i = 0; i < old && i < size; ++i) q[i] = from[i];
    free(p);
    return q;
}

RX_IMAGE_C char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == (char)c) return (char*)s;
        if (!*s) return NULL;
    }
}

RX_IMAGE_C char* strrchr(const char* s, int c) {
    const char* found = NULL;
    for (;; ++s) {
        if (*s == (char)c) found = s;
        if (!*s) return (char*)found;
    }
}

RX_IMAGE_C void* memchr(const void* p, int c, size_t n) {
    const unsigned char* b = (const unsigned char*)p;
    for (size_t i = 0; i < n; ++i)
        if (b[i] == (unsigned char)c) return (void*)(b + i);
    return NULL;
}

RX_IMAGE_C int strncmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

RX_IMAGE_C int strcmp(const char* a, const char* b) { return strncmp(a, b, (size_t)-1); }

RX_IMAGE_C char* strncpy(char* dst, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

RX_IMAGE_C size_t strnlen(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && s[i]) ++i;
    return i;
}

RX_IMAGE_C int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

RX_IMAGE_C int toupper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

static int DigitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

RX_IMAGE_C long strtol(const char* s, char** end, int base) {
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitOf(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const char* digits = p;
    uint64_t v = 0;
    int overflow = 0;
    for (; DigitOf(*p) < base; ++p) {
        if (v > (UINT64_MAX - (uint64_t)DigitOf(*p)) / (uint64_t)base) overflow = 1;
        v = v * (uint64_t)base + (uint64_t)DigitOf(*p);
    }
    if (end) *end = (char*)(p == digits ? s : p);
    if (negative) {
        if (overflow || v > (uint64_t)INT64_MAX + 1) return INT64_MIN;
        return v == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(long)v;
    }
    if (overflow || v > (uint64_t)INT64_MAX) return INT64_MAX;
    return (long)v;
}

RX_IMAGE_C int abs(int v) { return v < 0 ? -v : v; }
RX_IMAGE_C long labs(long v) { return v < 0 ? -v : v; }
RX_IMAGE_C long long llabs(long long v) { return v < 0 ? -v : v; }

/* Memory: the sources' copies and fills, and the calls the compiler makes of
   its own for copy loops and structure assignments. */
RX_IMAGE_C void* memcpy(void* dst, const void* src, size_t n) { return rxk_memcpy(dst, src, n); }
RX_IMAGE_C void* memmove(void* dst, const void* src, size_t n) { return rxk_memmove(dst, src, n); }
RX_IMAGE_C void* memset(void* dst, int c, size_t n) { return rxk_memset(dst, c, n); }
RX_IMAGE_C int memcmp(const void* a, const void* b, size_t n) { return rxk_memcmp(a, b, n); }
/* clang's optimiser makes memcmp(...) == 0 into bcmp */
RX_IMAGE_C int bcmp(const void* a, const void* b, size_t n) { return rxk_memcmp(a, b, n); }
RX_IMAGE_C size_t strlen(const char* s) { return rxk_strlen(s); }

/* Maths: tone curves, text angles and glyph positions, path rounding, line
   lengths; sincos is what gcc makes of a sine and a cosine of one angle, and
   truncf what an unoptimised build leaves of std::trunc of a float. */
RX_IMAGE_C double sqrt(double x) { return rxk_sqrt(x); }
RX_IMAGE_C double floor(double x) { return rxk_floor(x); }
RX_IMAGE_C double ceil(double x) { return rxk_ceil(x); }
RX_IMAGE_C float truncf(float x) { return rxk_truncf(x); }
RX_IMAGE_C long lround(double x) { return rxk_lround(x); }
RX_IMAGE_C long long llround(double x) { return rxk_llround(x); }
RX_IMAGE_C double pow(double x, double y) { return rxk_pow(x, y); }
RX_IMAGE_C double atan2(double y, double x) { return rxk_atan2(y, x); }
RX_IMAGE_C double sin(double x) { return rxk_sin(x); }
RX_IMAGE_C double cos(double x) { return rxk_cos(x); }
RX_IMAGE_C void sincos(double x, double* s, double* c) { rxk_sincos(x, s, c); }
