/* Memory copy, move, fill and compare, and the length of a narrow text, for
   the NT 4.0 kernel images (nt4/kcrt.h).

   The renderers copy and clear whole bands and job buffers with these, so
   they move 16 bytes a step (unaligned loads and stores of the target's
   vector registers) and finish byte by byte. Built freestanding and, under
   gcc, without loop-to-call patterns: the compiler must not turn these loops
   back into calls of the functions they are. */
#include <stddef.h>
#include <stdint.h>

#include "nt4/kcrt.h"

typedef unsigned char BLOCK16 __attribute__((vector_size(16), aligned(1), may_alias));
typedef uint64_t WORD8 __attribute__((aligned(1), may_alias));

/* Forward: every step loads its bytes before it stores them, so a copy to a
   lower address that overlaps its source is right too (memmove). */
static void CopyUp(unsigned char* d, const unsigned char* s, size_t n) {
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        BLOCK16 a = *(const BLOCK16*)s, b = *(const BLOCK16*)(s + 16);
        BLOCK16 c = *(const BLOCK16*)(s + 32), e = *(const BLOCK16*)(s + 48);
        *(BLOCK16*)d = a;
        *(BLOCK16*)(d + 16) = b;
        *(BLOCK16*)(d + 32) = c;
        *(BLOCK16*)(d + 48) = e;
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) *(BLOCK16*)d = *(const BLOCK16*)s;
    for (; n >= 8; n -= 8, d += 8, s += 8) *(WORD8*)d = *(const WORD8*)s;
    for (; n; --n) *d++ = *s++;
}

/* Backward from the end, for a copy to a higher address over its source. */
static void CopyDown(unsigned char* d, const unsigned char* s, size_t n) {
    d += n;
    s += n;
    for (; n >= 64; n -= 64) {
        d -= 64;
        s -= 64;
        BLOCK16 a = *(const BLOCK16*)s, b = *(const BLOCK16*)(s + 16);
        BLOCK16 c = *(const BLOCK16*)(s + 32), e = *(const BLOCK16*)(s + 48);
        *(BLOCK16*)(d + 48) = e;
        *(BLOCK16*)(d + 32) = c;
        *(BLOCK16*)(d + 16) = b;
        *(BLOCK16*)d = a;
    }
    for (; n >= 16; n -= 16) {
        d -= 16;
        s -= 16;
        *(BLOCK16*)d = *(const BLOCK16*)s;
    }
    for (; n; --n) *--d = *--s;
}

void* rxk_memcpy(void* dst, const void* src, size_t n) {
    CopyUp((unsigned char*)dst, (const unsigned char*)src, n);
    return dst;
}

void* rxk_memmove(void* dst, const void* src, size_t n) {
    uintptr_t d = (uintptr_t)dst, s = (uintptr_t)src;
    if (d - s >= n)  /* below the source, or past its end: forward */
        CopyUp((unsigned char*)dst, (const unsigned char*)src, n);
    else if (d != s)
        CopyDown((unsigned char*)dst, (const unsigned char*)src, n);
    return dst;
}

void* rxk_memset(void* dst, int c, size_t n) {
    unsigned char* d = (unsigned char*)dst;
    unsigned char b = (unsigned char)c;
    BLOCK16 v = {b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b};
    for (; n >= 64; n -= 64, d += 64) {
        *(BLOCK16*)d = v;
        *(BLOCK16*)(d + 16) = v;
        *(BLOCK16*)(d + 32) = v;
        *(BLOCK16*)(d + 48) = v;
    }
    for (; n >= 16; n -= 16, d += 16) *(BLOCK16*)d = v;
    for (; n; --n) *d++ = b;
    return dst;
}

int rxk_memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; n >= 8 && *(const WORD8*)p == *(const WORD8*)q; n -= 8, p += 8, q += 8) {
    }
    for (; n; --n, ++p, ++q)
        if (*p != *q) return (int)*p - (int)*q;
    return 0;
}

size_t rxk_strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return (size_t)(p - s);
}
