/* The maths functions of the NT 4.0 kernel images (nt4/kcrt.h).

   floor, ceil, truncf, lround and llround are exact; sqrt is the processor's
   correctly rounded square root. pow, atan2, sin and cos compute in
   double-double arithmetic (a value as the unevaluated sum of two doubles,
   about 106 bits) and round once at the end, so that their error stays
   within a hair of half a unit in the last place: they round as the C
   library rounds but in rare cases a hair from a half-way point. That is
   what the kernel images need of them: the 2000/XP libraries call the C
   library, and the NT 4.0 job must come out the same (an angle rounded to
   whole degrees, glyph origins rounded to pixels, a tone table floored to
   whole levels).

   The tables hold exact values as a double and the rest of the value as a
   second double, computed once with 400-bit arithmetic (mpmath): atan(j/32),
   -log of the rounded 1/c, 2^(j/32), and the bits of 2/pi (1600-bit); the
   series coefficients are 1/n! and 1/n rounded to doubles.

   Built freestanding, without errno for sqrt (so that __builtin_sqrt is the
   instruction) and without contracting a * b + c into one rounding: the
   exact products and sums below rely on every operation being rounded on
   its own. */
#include <stdint.h>

#include "nt4/kcrt.h"

/* ---- bits of a double --------------------------------------------------------------------- */

static uint64_t Bits(double x) {
    union {
        double d;
        uint64_t u;
    } v = {x};
    return v.u;
}

static double FromBits(uint64_t u) {
    union {
        uint64_t u;
        double d;
    } v = {u};
    return v.d;
}

static double Infinity(void) { return FromBits(0x7FF0000000000000ull); }
static double NotANumber(void) { return FromBits(0x7FF8000000000000ull); }

static int IsNan(double x) { return (Bits(x) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull; }
static int IsInf(double x) { return (Bits(x) & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull; }
static int SignBit(double x) { return (int)(Bits(x) >> 63); }
static double Abs(double x) { return FromBits(Bits(x) & 0x7FFFFFFFFFFFFFFFull); }

/* 2^k for k from -1022 to 1023. */
static double Pow2(int k) { return FromBits((uint64_t)(k + 1023) << 52); }

/* x * 2^k without an intermediate overflow or underflow (one rounding at the
   end when the result is subnormal). */
static double Scale(double x, int k) {
    while (k > 1023) {
        x *= Pow2(1023);
        k -= 1023;
    }
    if (k < -1022) {
        /* Down to the last normal exponent first (exact), then the rest in
           one step, which rounds once into the subnormal range. */
        while (k < -1022 - 1000) {
            x *= Pow2(-1000);
            k += 1000;
        }
        x *= Pow2(k + 1000);
        return x * Pow2(-1000);
    }
    return x * Pow2(k);
}

/* The binary exponent of a finite non-zero x: x = m * 2^e with 1 <= m < 2. */
static int Exponent(double x) {
    int e = (int)((Bits(x) >> 52) & 0x7FF);
    if (e) return e - 1023;
    uint64_t m = Bits(x) & 0x000FFFFFFFFFFFFFull;
    return -1022 - (__builtin_clzll(m) - 11);
}

/* ---- double-double arithmetic ------------------------------------------------------------- */

typedef struct {
    double hi, lo;
} DD;

/* a + b exactly. */
static DD TwoSum(double a, double b) {
    double s = a + b;
    double bb = s - a;
    DD r = {s, (a - (s - bb)) + (b - bb)};
    return r;
}

/* a + b exactly when |a| >= |b| (or a == 0). */
static DD FastTwoSum(double a, double b) {
    double s = a + b;
    DD r = {s, b - (s - a)};
    return r;
}

/* a * b exactly (Dekker): |a|, |b| below 2^995 and the product not
   subnormal. */
static DD TwoProd(double a, double b) {
    const double split = 134217729.0; /* 2^27 + 1 */
    double p = a * b;
    double ca = split * a, cb = split * b;
    double ah = ca - (ca - a), al = a - ah;
    double bh = cb - (cb - b), bl = b - bh;
    DD r = {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
    return r;
}

static const DD kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
static const DD kPiHalf = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
static const DD kPiQuarter = {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};
static const DD kPiThreeQuarters = {0x1.2d97c7f3321d2p+1, 0x1.a79394c9e8a0ap-54};
static const DD kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
static const DD kLn2By32 = {0x1.62e42fefa39efp-6, 0x1.abc9e3b39803fp-61};
static const double k32ByLn2 = 0x1.71547652b82fep+5;
static const DD kOneSixth = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
static const DD kOne24th = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
static const DD kOne120th = {0x1.1111111111111p-7, 0x1.1111111111111p-63};

/* a * b for double-doubles, to about 2^-104 of the product. */
static DD MulDD(DD a, DD b) {
    DD p = TwoProd(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return p;
}

/* ---- the exact functions ------------------------------------------------------------------ */

double rxk_sqrt(double x) { return __builtin_sqrt(x); }

/* Integral part toward -inf (down != 0) or +inf. */
static double RoundToward(double x, int down) {
    uint64_t u = Bits(x);
    int e = (int)((u >> 52) & 0x7FF) - 1023;
    if (e >= 52) return x; /* integral, infinite or NaN */
    if (e < 0) {
        if ((u << 1) == 0) return x; /* +0, -0 */
        if (down) return SignBit(x) ? -1.0 : 0.0;
        return SignBit(x) ? -0.0 : 1.0;
    }
    uint64_t frac = 0x000FFFFFFFFFFFFFull >> e;
    if ((u & frac) == 0) return x;
    if (SignBit(x) == (down != 0)) u += frac; /* away from zero */
    return FromBits(u & ~frac);
}

double rxk_floor(double x) { return RoundToward(x, 1); }
double rxk_ceil(double x) { return RoundToward(x, 0); }

float rxk_truncf(float x) {
    union {
        float f;
        uint32_t u;
    } v = {x};
    int e = (int)((v.u >> 23) & 0xFF) - 127;
    if (e >= 23) return x;    /* integral, infinite or NaN */
    if (e < 0) v.u &= 0x80000000u; /* a signed zero */
    else v.u &= ~(0x007FFFFFu >> e);
    return v.f;
}

long long rxk_llround(double x) {
    /* Outside (-2^63, 2^63), and NaN: the processor's "integer indefinite". */
    if (!(Abs(x) < 0x1p63)) return (long long)(-0x7FFFFFFFFFFFFFFFll - 1);
    double t = SignBit(x) ? rxk_ceil(x) : rxk_floor(x); /* toward zero */
    double d = x - t;                                  /* exact */
    if (d >= 0.5) t += 1.0;
    else if (d <= -0.5) t -= 1.0;
    if (!(Abs(t) < 0x1p63)) return (long long)(-0x7FFFFFFFFFFFFFFFll - 1);
    return (long long)t;
}

long rxk_lround(double x) {
    long long v = rxk_llround(x);
    if (sizeof(long) < sizeof(long long) && (v > (long long)(~0ul >> 1) || v < -(long long)(~0ul >> 1) - 1))
        return (long)(-(long)(~0ul >> 1) - 1);
    return (long)v;
}

/* ---- pow: exp(y log x) -------------------------------------------------------------------- */

/* Cells of the mantissa m in [sqrt(1/2), sqrt(2)): c = 1 + j/64 for j from
   -19 to 27, each with 1/c rounded to a double and -log of that rounded
   value as a double-double. */
static const struct {
    double invc;
    DD nlog;
} kLogCells[47] = {
    {0x1.6c16c16c16c17p+0, {-0x1.68ac83e9c6a15p-2, 0x1.acd8a9145ff44p-57}},   /* -19 */
    {0x1.642c8590b2164p+0, {-0x1.522ae0738a3d7p-2, -0x1.3840b263acb43p-56}},  /* -18 */
    {0x1.5c9882b931057p+0, {-0x1.3c25277333183p-2, -0x1.152d81af5713ap-56}},  /* -17 */
    {0x1.5555555555555p+0, {-0x1.269621134db91p-2, -0x1.e0efadd9db02ap-56}},  /* -16 */
    {0x1.4e5e0a72f0539p+0, {-0x1.1178e8227e47ap-2, -0x1.b8ce2d07f1cb7p-56}},  /* -15 */
    {0x1.47ae147ae147bp+0, {-0x1.f991c6cb3b37ap-3, -0x1.ecca0cdf30143p-58}},  /* -14 */
    {0x1.4141414141414p+0, {-0x1.d1037f2655e7bp-3, 0x1.3f3adb7b71cbcp-58}},   /* -13 */
    {0x1.3b13b13b13b14p+0, {-0x1.a93ed3c8ad9e5p-3, -0x1.bcafa9de97202p-57}},  /* -12 */
    {0x1.3521cfb2b78c1p+0, {-0x1.823c16551a3c0p-3, -0x1.6dcd318f4187ep-57}},  /* -11 */
    {0x1.2f684bda12f68p+0, {-0x1.5bf406b543db0p-3, 0x1.1f5b44c0df7f7p-61}},   /* -10 */
    {0x1.29e4129e4129ep+0, {-0x1.365fcb0159014p-3, -0x1.bea08d2dca256p-57}},  /* -9 */
    {0x1.2492492492492p+0, {-0x1.1178e8227e47ap-3, 0x1.0e63a5f01c693p-58}},   /* -8 */
    {0x1.1f7047dc11f70p+0, {-0x1.da7276384469ep-4, -0x1.401fa71733017p-58}},  /* -7 */
    {0x1.1a7b9611a7b96p+0, {-0x1.9335e5d594988p-4, 0x1.478a85704ccb7p-58}},   /* -6 */
    {0x1.15b1e5f75270dp+0, {-0x1.4d3115d207eacp-4, -0x1.da7d0b1e10b2fp-60}},  /* -5 */
    {0x1.1111111111111p+0, {-0x1.08598b59e3a06p-4, 0x1.dd7009902bf32p-58}},   /* -4 */
    {0x1.0c9714fbcda3bp+0, {-0x1.894aa149fb34bp-5, 0x1.2ba0b44cfaee5p-59}},   /* -3 */
    {0x1.0842108421084p+0, {-0x1.0415d89e74440p-5, -0x1.c05cf1d753621p-59}},  /* -2 */
    {0x1.0410410410410p+0, {-0x1.0205658935837p-6, -0x1.27c8e8416e717p-60}},  /* -1 */
    {0x1.0000000000000p+0, {0.0, 0.0}},                                       /* 0 */
    {0x1.f81f81f81f820p-1, {0x1.fc0a8b0fc03c4p-7, -0x1.83092c5964281p-62}},   /* 1 */
    {0x1.f07c1f07c1f08p-1, {0x1.f829b0e7832f8p-6, 0x1.33e3f04f1ef25p-60}},    /* 2 */
    {0x1.e9131abf0b767p-1, {0x1.77458f632dcffp-5, 0x1.8d3ca87b92968p-63}},    /* 3 */
    {0x1.e1e1e1e1e1e1ep-1, {0x1.f0a30c01162a8p-5, 0x1.85f325c5bbacdp-59}},    /* 4 */
    {0x1.dae6076b981dbp-1, {0x1.341d7961bd1d0p-4, -0x1.3599f227becbbp-58}},   /* 5 */
    {0x1.d41d41d41d41dp-1, {0x1.6f0d28ae56b4ep-4, -0x1.20db323097324p-59}},   /* 6 */
    {0x1.cd85689039b0bp-1, {0x1.a926d3a4ad562p-4, -0x1.d7a16eab1e2adp-59}},   /* 7 */
    {0x1.c71c71c71c71cp-1, {0x1.e27076e2af2eap-4, -0x1.61578001e015ap-60}},   /* 8 */
    {0x1.c0e070381c0e0p-1, {0x1.0d77e7cd08e5bp-3, 0x1.9a5dc5e9030adp-57}},    /* 9 */
    {0x1.bacf914c1bad0p-1, {0x1.29552f81ff521p-3, 0x1.301771c407dc0p-57}},    /* 10 */
    {0x1.b4e81b4e81b4fp-1, {0x1.44d2b6ccb7d1cp-3, 0x1.7d3d950f87e23p-59}},    /* 11 */
    {0x1.af286bca1af28p-1, {0x1.5ff3070a793d6p-3, -0x1.bc60efafc6f6cp-58}},   /* 12 */
    {0x1.a98ef606a63bep-1, {0x1.7ab890210d907p-3, -0x1.1072534a57e7dp-57}},   /* 13 */
    {0x1.a41a41a41a41ap-1, {0x1.9525a9cf456b6p-3, -0x1.26fb3e2b1d1dap-57}},   /* 14 */
    {0x1.9ec8e951033d9p-1, {0x1.af3c94e80bff3p-3, 0x1.a3398064df33ep-57}},    /* 15 */
    {0x1.999999999999ap-1, {0x1.c8ff7c79a9a20p-3, -0x1.4f689f8434011p-57}},   /* 16 */
    {0x1.948b0fcd6e9e0p-1, {0x1.e27076e2af2e8p-3, -0x1.61578001e015ep-59}},   /* 17 */
    {0x1.8f9c18f9c18fap-1, {0x1.fb9186d5e3e29p-3, 0x1.355519b0de535p-57}},    /* 18 */
    {0x1.8acb90f6bf3aap-1, {0x1.0a324e27390e2p-2, 0x1.bdcfde8061c03p-56}},    /* 19 */
    {0x1.8618618618618p-1, {0x1.1675cababa60fp-2, 0x1.ce63eab883727p-61}},    /* 20 */
    {0x1.8181818181818p-1, {0x1.22941fbcf7966p-2, -0x1.dbd7ac258a2bdp-58}},   /* 21 */
    {0x1.7d05f417d05f4p-1, {0x1.2e8e2bae11d31p-2, -0x1.1e99b72bd7bf2p-57}},   /* 22 */
    {0x1.78a4c8178a4c8p-1, {0x1.3a64c556945eap-2, 0x1.cbcd735d03424p-60}},    /* 23 */
    {0x1.745d1745d1746p-1, {0x1.4618bc21c5ec2p-2, -0x1.7a42642661c62p-61}},   /* 24 */
    {0x1.702e05c0b8170p-1, {0x1.51aad872df82ep-2, -0x1.d8db0a7cc1543p-56}},   /* 25 */
    {0x1.6c16c16c16c17p-1, {0x1.5d1bdbf5809cap-2, -0x1.7dc9c7c23801fp-56}},   /* 26 */
    {0x1.6816816816817p-1, {0x1.686c81e9b14adp-2, 0x1.710af840538e3p-56}},    /* 27 */
};

/* log x as a double-double, for a finite x > 0. */
static DD LogDD(double x) {
    int k = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        k = -54;
    }
    uint64_t u = Bits(x);
    k += (int)(u >> 52) - 1023;
    double m = FromBits((u & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); /* [1, 2) */
    if (m >= 0x1.6a09e667f3bcdp+0) {                                          /* sqrt(2) */
        m *= 0.5;
        ++k;
    }
    double jd = (m - 1.0) * 64.0;
    int j = (int)(jd < 0 ? jd - 0.5 : jd + 0.5);

    /* r = m / c - 1, exactly as a double-double: m * (1/c) is an exact
       product, and the difference from 1 of a value near 1 is exact. */
    DD p = TwoProd(m, kLogCells[j + 19].invc);
    DD r = TwoSum(p.hi - 1.0, p.lo);
    double rh = r.hi, rl = r.lo;

    /* log(1 + r) = r - r^2/2 + r^3/3 - ...  (|r| < 0.0112): the square in
       double-double, the rest in double. */
    DD sq = TwoProd(rh, rh);
    double tail = rh * sq.hi *
                  (1.0 / 3 + rh * (-1.0 / 4 + rh * (1.0 / 5 + rh * (-1.0 / 6 + rh * (1.0 / 7 + rh * (-1.0 / 8 + rh * (1.0 / 9 + rh * (-1.0 / 10 + rh * (1.0 / 11 + rh * (-1.0 / 12))))))))));
    DD s = TwoSum(rh, -0.5 * sq.hi);
    double lo = s.lo + rl - 0.5 * sq.lo - rh * rl + tail + sq.hi * rl;

    /* + k log 2 - log(1/c) */
    DD kl = TwoProd((double)k, kLn2.hi);
    const DD* cell = &kLogCells[j + 19].nlog;
    DD a = TwoSum(kl.hi, cell->hi);
    DD b = TwoSum(a.hi, s.hi);
    lo += a.lo + b.lo + kl.lo + (double)k * kLn2.lo + cell->lo;
    return FastTwoSum(b.hi, lo);
}

/* 2^(j/32) for j from 0 to 31, as double-doubles. */
static const DD kExp2Cells[32] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
};

/* exp(t) for a double-double t, rounded once; overflow gives +inf and
   underflow 0. */
static double ExpDD(DD t) {
    if (t.hi > 709.8) return Infinity();
    if (t.hi < -745.2) return 0.0;
    /* t = n ln2/32 + r, |r| <= ln2/64 */
    double nd = t.hi * k32ByLn2;
    int n = (int)(nd < 0 ? nd - 0.5 : nd + 0.5);
    DD p = TwoProd((double)n, kLn2By32.hi);
    double rh = t.hi - p.hi; /* exact: p.hi is within a factor of 2 of t.hi */
    double rl = t.lo - p.lo - (double)n * kLn2By32.lo;
    DD r = TwoSum(rh, rl);
    rh = r.hi;
    rl = r.lo;
    /* exp(r) - 1 = rh + e2: rh exact, the rest (below 2^-13) in double */
    double e2 = rl + rl * rh + rh * rh * (0.5 + rh * (0x1.5555555555555p-3 + rh * (0x1.5555555555555p-5 + rh * (0x1.1111111111111p-7 + rh * (0x1.6c16c16c16c17p-10 + rh * (0x1.a01a01a01a01ap-13 + rh * 0x1.a01a01a01a01ap-16))))));
    int j = n & 31;
    int m = (n - j) / 32;
    const DD* c = &kExp2Cells[j];
    /* 2^(j/32) (1 + rh + e2) */
    DD p1 = TwoProd(c->hi, rh);
    DD s = TwoSum(c->hi, p1.hi);
    double v = s.hi + (s.lo + p1.lo + c->lo + c->hi * e2 + c->lo * (rh + e2));
    return Scale(v, m);
}

static int IsInteger(double y) { return Abs(y) >= 0x1p52 || y == (double)(long long)y; }
static int IsOddInteger(double y) { return Abs(y) < 0x1p53 && y == (double)(long long)y && ((long long)y & 1); }

double rxk_pow(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (IsNan(x) || IsNan(y)) return x + y;
    double ax = Abs(x);
    if (IsInf(y)) {
        if (ax == 1.0) return 1.0;
        return (ax < 1.0) == (y < 0) ? Abs(y) : 0.0;
    }
    if (ax == 1.0 && IsInteger(y)) return IsOddInteger(y) ? x : 1.0; /* -1 to an integer */
    int negative = 0;
    if (SignBit(x)) {
        if (IsOddInteger(y)) negative = 1;
        else if (!IsInteger(y) && !IsInf(x) && x != 0.0) return NotANumber();
    }
    double r;
    if (ax == 0.0) r = y < 0 ? Infinity() : 0.0;
    else if (IsInf(ax)) r = y < 0 ? 0.0 : ax;
    else {
        DD l = LogDD(ax);
        double t = y * l.hi;
        if (t > 746.0) r = Infinity();
        else if (t < -746.0) r = 0.0;
        else {
            DD p = TwoProd(y, l.hi);
            r = ExpDD(FastTwoSum(p.hi, p.lo + y * l.lo));
        }
    }
    return negative ? -r : r;
}

/* ---- atan2 -------------------------------------------------------------------------------- */

/* atan(j/32) for j from 0 to 32, as double-doubles. */
static const DD kAtanCells[33] = {
    {0.0, 0.0},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

/* atan(a / b) as a double-double, for 0 < a <= b of moderate size (both
   within about 2^-70 to 2^2). */
static DD AtanRatio(double a, double b) {
    /* z = a / b as a double-double */
    double zh = a / b;
    DD q = TwoProd(zh, b);
    double zl = ((a - q.hi) - q.lo) / b;

    /* atan z = atan c + atan((z - c) / (1 + z c)), c = j/32 nearest z */
    int j = (int)(zh * 32.0 + 0.5);
    double c = j / 32.0;
    double th, tl;
    if (j == 0) {
        th = zh;
        tl = zl;
    } else {
        DD num = FastTwoSum(zh - c, zl); /* zh - c is exact */
        DD zc = TwoProd(zh, c);
        DD den = FastTwoSum(1.0, zc.hi);
        double denl = den.lo + zc.lo + zl * c;
        th = num.hi / den.hi;
        DD back = TwoProd(th, den.hi);
        tl = (((num.hi - back.hi) - back.lo) + num.lo - th * denl) / den.hi;
    }
    /* atan t = t - t^3/3 + t^5/5 - ...  (|t| <= 1/64) */
    double t2 = th * th;
    double tail = -th * t2 * (1.0 / 3 + t2 * (-1.0 / 5 + t2 * (1.0 / 7 + t2 * (-1.0 / 9 + t2 * (1.0 / 11 + t2 * (-1.0 / 13)))))) - t2 * tl;
    const DD* cell = &kAtanCells[j];
    DD s = TwoSum(cell->hi, th);
    return FastTwoSum(s.hi, s.lo + cell->lo + tl + tail);
}

double rxk_atan2(double y, double x) {
    if (IsNan(x) || IsNan(y)) return x + y;
    int sx = SignBit(x), sy = SignBit(y);
    double ax = Abs(x), ay = Abs(y);
    double r;
    if (ay == 0.0) {
        if (!sx) return y;
        r = kPi.hi;
    } else if (ax == 0.0 || (IsInf(ay) && !IsInf(ax))) {
        r = kPiHalf.hi;
    } else if (IsInf(ax)) {
        if (IsInf(ay)) r = sx ? kPiThreeQuarters.hi : kPiQuarter.hi;
        else r = sx ? kPi.hi : 0.0;
    } else {
        int ex = Exponent(ax), ey = Exponent(ay);
        if (ey - ex > 60) {
            r = kPiHalf.hi + (kPiHalf.lo + (sx ? ax / ay : -(ax / ay)));
        } else if (ex - ey > 60) {
            double z = ay / ax;
            r = sx ? kPi.hi + (kPi.lo - z) : z;
        } else {
            /* Both scaled near 1 (exact: neither becomes subnormal). */
            int e = ex > ey ? ex : ey;
            ax = Scale(ax, -e);
            ay = Scale(ay, -e);
            DD a = ay <= ax ? AtanRatio(ay, ax) : AtanRatio(ax, ay);
            DD base;
            int add;
            if (ay <= ax) {
                if (!sx) {
                    r = a.hi + a.lo;
                    return sy ? -r : r;
                }
                base = kPi;
                add = 0;
            } else {
                base = kPiHalf;
                add = sx;
            }
            if (!add) {
                a.hi = -a.hi;
                a.lo = -a.lo;
            }
            DD s = TwoSum(base.hi, a.hi);
            r = s.hi + (s.lo + base.lo + a.lo);
        }
    }
    return sy ? -r : r;
}

/* ---- sin and cos -------------------------------------------------------------------------- */

/* 2/pi to 1216 bits after the binary point. */
static const uint64_t kTwoByPi[19] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
    0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
    0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull, 0x1ff897ffde05980full,
    0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull, 0x7527bac7ebe5f17bull,
    0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull,
};

/* 64 bits of 2/pi starting at bit `bit` after the point (0 is the first). */
static uint64_t TwoByPiBits(int bit) {
    int w = bit / 64, s = bit % 64;
    if (s == 0) return kTwoByPi[w];
    return (kTwoByPi[w] << s) | (kTwoByPi[w + 1] >> (64 - s));
}

/* Reduces a finite x > pi/4 to r = x - q pi/2 with |r| <= pi/4 (r as a
   double-double) and returns q mod 4. The product of x's 53-bit integer
   mantissa with a 192-bit window of 2/pi is exact; the window starts where
   the bits before it only add multiples of 4 to x 2/pi, and it reaches far
   enough that even the x closest to a multiple of pi/2 keeps over 100 bits
   of its remainder. */
static int ReducePiHalf(double x, DD* r) {
    uint64_t u = Bits(x);
    uint64_t mant = (u & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    int e = (int)((u >> 52) & 0x7FF) - 1023 - 52; /* x = mant 2^e, e >= -53 */
    int first = e - 1 > 1 ? e - 1 : 1;           /* first bit of the window, counted from 1 */
    uint64_t w2 = TwoByPiBits(first - 1), w1 = TwoByPiBits(first + 63), w0 = TwoByPiBits(first + 127);

    /* P = mant * (w2:w1:w0), 256 bits in p[3]..p[0] */
    uint64_t p[4];
    unsigned __int128 t = (unsigned __int128)mant * w0;
    p[0] = (uint64_t)t;
    t = (t >> 64) + (unsigned __int128)mant * w1;
    p[1] = (uint64_t)t;
    t = (t >> 64) + (unsigned __int128)mant * w2;
    p[2] = (uint64_t)t;
    p[3] = (uint64_t)(t >> 64);

    /* x 2/pi = P 2^-point (mod 4), point between 190 and 245: shift the
       binary point to the top of the 256 bits. */
    int point = first + 191 - e;
    int shift = 256 - point; /* 11 to 66 */
    int q = 0;
    {
        /* the two bits above the point */
        int b = point;
        uint64_t lowBits = p[b / 64] >> (b % 64);
        if (b % 64 > 62 && b / 64 + 1 < 4) lowBits |= p[b / 64 + 1] << (64 - b % 64);
        q = (int)(lowBits & 3);
    }
    uint64_t f[4];
    for (int i = 3; i >= 0; --i) {
        int from = i * 64 - shift; /* bit of P that lands at bit i*64 */
        uint64_t v = 0;
        int w = from >= 0 ? from / 64 : -1 - (-from - 1) / 64;
        int s = from - w * 64;
        if (w >= 0 && w < 4) v = p[w] >> s;
        if (s && w + 1 >= 0 && w + 1 < 4) v |= p[w + 1] << (64 - s);
        f[i] = v;
    }

    /* Nearest quadrant: a fraction of one half or more counts up, and the
       remainder becomes negative. */
    int negative = 0;
    if (f[3] >> 63) {
        ++q;
        negative = 1;
        unsigned carry = 1;
        for (int i = 0; i < 4; ++i) {
            uint64_t v = ~f[i] + carry;
            carry = carry && v == 0;
            f[i] = v;
        }
    }
    /* Normalise: the leading 1 to the top. */
    int lead = 0;
    while (f[3] == 0 && lead < 192) {
        f[3] = f[2];
        f[2] = f[1];
        f[1] = f[0];
        f[0] = 0;
        lead += 64;
    }
    if (f[3] == 0) {
        r->hi = r->lo = 0.0;
        return q & 3;
    }
    int z = __builtin_clzll(f[3]);
    if (z) {
        f[3] = (f[3] << z) | (f[2] >> (64 - z));
        f[2] = (f[2] << z) | (f[1] >> (64 - z));
    }
    lead += z;
    double hi = (double)(f[3] >> 11) * Pow2(-53 - lead);
    double lo = (double)(((f[3] & 0x7FF) << 53) | (f[2] >> 11)) * Pow2(-117 - lead);
    if (negative) {
        hi = -hi;
        lo = -lo;
    }
    /* r = fraction * pi/2 */
    DD m = TwoProd(hi, kPiHalf.hi);
    *r = FastTwoSum(m.hi, m.lo + hi * kPiHalf.lo + lo * kPiHalf.hi);
    return q & 3;
}

/* sin r for |r| <= pi/4 (r = rh + rl): r - r^3/6 + r^5/120 in
   double-double, the terms from r^7 on (below 2^-14 of the result) in
   double, and rl cos rh for the low part (rl is up to half a unit of rh). */
static double SinKernel(double rh, double rl) {
    DD sq = TwoProd(rh, rh);
    DD cube = TwoProd(sq.hi, rh);
    cube.lo += sq.lo * rh;
    DD fifth = MulDD(cube, sq);
    DD t3 = MulDD(cube, kOneSixth), t5 = MulDD(fifth, kOne120th);
    double r2 = sq.hi;
    double rest = fifth.hi * r2 *
                  (-0x1.a01a01a01a01ap-13 +
                   r2 * (0x1.71de3a556c734p-19 +
                         r2 * (-0x1.ae64567f544e4p-26 +
                               r2 * (0x1.6124613a86d09p-33 + r2 * (-0x1.ae7f3e733b81fp-41 + r2 * 0x1.952c77030ad4ap-49)))));
    DD s = TwoSum(rh, -t3.hi);
    DD u = TwoSum(s.hi, t5.hi);
    return u.hi + (u.lo + s.lo - t3.lo + t5.lo + rest + rl * (1.0 - r2 * (0.5 - r2 * (1.0 / 24))));
}

/* cos r for |r| <= pi/4 (r = rh + rl): 1 - r^2/2 + r^4/24 in double-double,
   the terms from r^6 on (below 2^-11 of the result) in double, and
   -rl sin rh for the low part. */
static double CosKernel(double rh, double rl) {
    DD sq = TwoProd(rh, rh);
    DD fourth = MulDD(sq, sq);
    DD t4 = MulDD(fourth, kOne24th);
    double r2 = sq.hi;
    double rest = fourth.hi * r2 *
                  (-0x1.6c16c16c16c17p-10 +
                   r2 * (0x1.a01a01a01a01ap-16 +
                         r2 * (-0x1.27e4fb7789f5cp-22 +
                               r2 * (0x1.1eed8eff8d898p-29 +
                                     r2 * (-0x1.93974a8c07c9dp-37 + r2 * (0x1.ae7f3e733b81fp-45 + r2 * (-0x1.6827863b97d97p-53 + r2 * 0x1.e542ba4020225p-62)))))));
    DD s = TwoSum(1.0, -0.5 * sq.hi);
    DD u = TwoSum(s.hi, t4.hi);
    return u.hi + (u.lo + s.lo - 0.5 * sq.lo + t4.lo + rest - rl * rh * (1.0 - r2 * (1.0 / 6 - r2 * (1.0 / 120))));
}

void rxk_sincos(double x, double* ps, double* pc) {
    if (IsNan(x) || IsInf(x)) {
        *ps = *pc = x - x;
        return;
    }
    double ax = Abs(x);
    if (ax < 0x1p-27) {
        *ps = x; /* x - x^3/6 rounds to x */
        *pc = 1.0;
        return;
    }
    DD r = {ax, 0.0};
    int q = 0;
    if (ax > kPiQuarter.hi) q = ReducePiHalf(ax, &r);
    double s = SinKernel(r.hi, r.lo), c = CosKernel(r.hi, r.lo);
    double sn, cs;
    switch (q) {
    case 0: sn = s; cs = c; break;
    case 1: sn = c; cs = -s; break;
    case 2: sn = -s; cs = -c; break;
    default: sn = -c; cs = s; break;
    }
    *ps = SignBit(x) ? -sn : sn;
    *pc = cs;
}

double rxk_sin(double x) {
    double s, c;
    rxk_sincos(x, &s, &c);
    return s;
}

double rxk_cos(double x) {
    double s, c;
    rxk_sincos(x, &s, &c);
    return c;
}
