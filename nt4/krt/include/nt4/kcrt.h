/* The memory and maths functions of the NT 4.0 kernel images.

   A kernel image links no C library, yet its sources (and the compiler, which
   turns copy loops into memcpy and memset and a sine beside a cosine of the
   same angle into sincos) call memcpy, memmove, memset, memcmp, strlen, sqrt,
   floor, ceil, truncf, lround, llround, pow, atan2, sin, cos and sincos. These are the
   image's own copies; image_c.c defines the C names over them, inside each
   image. They give the results the C library gives: the exact functions
   exactly, the others rounded from an error far below a unit in the last
   place, so that the kernel images compute what the 2000/XP libraries
   compute. No errno is set: a kernel image has none. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* rxk_memcpy(void* dst, const void* src, size_t n);
void* rxk_memmove(void* dst, const void* src, size_t n);
void* rxk_memset(void* dst, int c, size_t n);
int rxk_memcmp(const void* a, const void* b, size_t n);
size_t rxk_strlen(const char* s);

double rxk_sqrt(double x);
double rxk_floor(double x);
double rxk_ceil(double x);
float rxk_truncf(float x);
/* Half-way cases away from zero; a NaN or a value outside the range of long
   gives the smallest long, as the processor's conversion does. */
long rxk_lround(double x);
long long rxk_llround(double x);
double rxk_pow(double x, double y);
double rxk_atan2(double y, double x);
double rxk_sin(double x);
double rxk_cos(double x);
void rxk_sincos(double x, double* s, double* c);

#ifdef __cplusplus
}
#endif
