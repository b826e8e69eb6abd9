// The kernel images' own memory and maths functions (nt4/kcrt.h), compared
// with the C library that the 2000/XP libraries call: the NT 4.0 job must
// come out as the 2000/XP job does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "nt4/kcrt.h"

namespace {

uint64_t BitsOf(double x) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}

// Distance in units in the last place: 0 for two NaNs, and far apart for a
// NaN and a number, infinities or zeros of other signs, or an infinity and a
// finite value.
double UlpsApart(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : 1e30;
    if (BitsOf(a) == BitsOf(b)) return 0;
    if (std::isinf(a) || std::isinf(b) || (a == 0 && b == 0)) return 1e30;
    double ulp = std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

// Same bits, or both NaN.
#define EXPECT_SAME_DOUBLE(got, want, what)                                                          \
    EXPECT_TRUE((std::isnan(got) && std::isnan(want)) || BitsOf(got) == BitsOf(want))               \
        << what << ": " << std::hexfloat << (got) << " against the C library's " << (want)

// Doubles spread over the magnitudes of a run: random mantissas and
// exponents, both signs.
std::vector<double> SpreadDoubles(uint32_t seed, int count, int minExp, int maxExp) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> exp(minExp, maxExp);
    std::uniform_real_distribution<double> mant(1.0, 2.0);
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(std::ldexp(mant(rng), exp(rng)) * (rng() & 1 ? -1 : 1));
    return v;
}

// Units in the last place between a double and a more precise value (the
// 80-bit long double result of the C library, within about a
// two-thousandth of a unit of the exact one).
double UlpsFromPrecise(double got, long double precise) {
    double nearest = static_cast<double>(precise);
    double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) - std::fabs(nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - precise) / ulp);
}

}  // namespace

// ---- memory ------------------------------------------------------------------------------------

TEST(KernelMemory, CopyFillAndCompareAtEveryAlignmentAndLength) {
    std::vector<unsigned char> src(600), dst(600), want(600);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t so = 0; so < 16; ++so) {
        for (size_t d = 0; d < 16; ++d) {
            for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 127, 128, 200, 513}) {
                std::fill(dst.begin(), dst.end(), 0xEE);
                want = dst;
                std::memcpy(want.data() + d, src.data() + so, n);
                EXPECT_EQ(rxk_memcpy(dst.data() + d, src.data() + so, n), dst.data() + d);
                ASSERT_EQ(dst, want) << "memcpy of " << n << " bytes, offsets " << so << " and " << d;

                std::memset(want.data() + d, 0x5A + int(n), n);
                EXPECT_EQ(rxk_memset(dst.data() + d, 0x5A + int(n), n), dst.data() + d);
                ASSERT_EQ(dst, want) << "memset of " << n << " bytes at " << d;
            }
        }
    }
    // The fill value is taken as a byte.
    unsigned char b[3] = {};
    rxk_memset(b, 0x1FF, 3);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[2], 0xFF);
}

TEST(KernelMemory, MoveOverItsOwnSourceBothWays) {
    std::vector<unsigned char> buf(700), want(700);
    for (size_t n : {1, 8, 15, 16, 33, 64, 100, 257}) {
        for (int shift : {-65, -17, -16, -8, -1, 0, 1, 3, 8, 16, 31, 64, 130}) {
            for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 13 + n);
            want = buf;
            size_t from = 200, to = size_t(200 + shift);
            std::memmove(want.data() + to, want.data() + from, n);
            EXPECT_EQ(rxk_memmove(buf.data() + to, buf.data() + from, n), buf.data() + to);
            ASSERT_EQ(buf, want) << "memmove of " << n << " bytes by " << shift;
        }
    }
}

TEST(KernelMemory, CompareIsUnsignedAndFindsTheFirstDifference) {
    std::vector<unsigned char> a(80, 0x41), b(80, 0x41);
    EXPECT_EQ(rxk_memcmp(a.data(), b.data(), a.size()), 0);
    EXPECT_EQ(rxk_memcmp(a.data(), b.data(), 0), 0);
    for (size_t at : {0, 5, 7, 8, 15, 16, 40, 79}) {
        b = a;
        b[at] = 0xC1;  // above 0x7F: greater as an unsigned byte
        if (at + 1 < b.size()) a[at + 1] = 0xFF;  // a later difference the other way
        EXPECT_LT(rxk_memcmp(a.data(), b.data(), a.size()), 0) << at;
        EXPECT_GT(rxk_memcmp(b.data(), a.data(), a.size()), 0) << at;
        EXPECT_EQ(rxk_memcmp(a.data(), b.data(), at), 0) << at;  // before the difference
        a.assign(80, 0x41);
    }
    EXPECT_EQ(rxk_strlen(""), 0u);
    EXPECT_EQ(rxk_strlen("@PJL SET"), 8u);
    std::string longer(300, 'x');
    EXPECT_EQ(rxk_strlen(longer.c_str()), 300u);
}

// ---- the exact functions -----------------------------------------------------------------------

TEST(KernelMaths, ExactFunctionsGiveTheLibrarysBits) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                              4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0,
                              0x1p-1074, -0x1p-1074, 1e-300, -1e-300, 0.999999999999, -0.999999999999, 1e300,
                              -1e300, 0x1.fffffffffffffp62, -0x1p63, inf, -inf, 123456.5, -123456.5, 7.0, -7.0};
    for (double x : SpreadDoubles(7, 20000, -30, 70)) xs.push_back(x);
    for (double x : xs) {
        EXPECT_SAME_DOUBLE(rxk_floor(x), std::floor(x), "floor(" << x << ")");
        EXPECT_SAME_DOUBLE(rxk_ceil(x), std::ceil(x), "ceil(" << x << ")");
        EXPECT_SAME_DOUBLE(rxk_sqrt(std::fabs(x)), std::sqrt(std::fabs(x)), "sqrt(" << std::fabs(x) << ")");
        float f = static_cast<float>(x);
        EXPECT_EQ(BitsOf(rxk_truncf(f)), BitsOf(std::trunc(f))) << "truncf(" << f << ")";
        if (std::fabs(x) < 0x1p63) {
            EXPECT_EQ(rxk_llround(x), std::llround(x)) << std::hexfloat << x;
            EXPECT_EQ(rxk_lround(x), std::lround(x)) << std::hexfloat << x;
        }
    }
    // Out of range and NaN: the processor's conversion, the smallest value.
    EXPECT_EQ(rxk_llround(0x1p63), std::numeric_limits<long long>::min());
    EXPECT_EQ(rxk_llround(-1e300), std::numeric_limits<long long>::min());
    EXPECT_EQ(rxk_lround(std::nan("")), std::numeric_limits<long>::min());
    EXPECT_TRUE(std::isnan(rxk_floor(std::nan(""))));
    EXPECT_TRUE(std::isnan(rxk_sqrt(-1.0)));
}

// ---- pow, atan2, sin and cos -------------------------------------------------------------------

TEST(KernelMaths, SpecialValuesAsTheLibraryGivesThem) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, 1.5, -2.5, inf, -inf, nan,
                              0x1p-1074, 1e308, -1e308};
    for (double x : special) {
        for (double y : special) {
            // NaN, infinity, zero and its sign as the library has them; a
            // finite result within a unit of the library's.
            EXPECT_LE(UlpsApart(rxk_pow(x, y), std::pow(x, y)), 1) << "pow(" << x << ", " << y << ")";
            EXPECT_LE(UlpsApart(rxk_atan2(y, x), std::atan2(y, x)), 1) << "atan2(" << y << ", " << x << ")";
        }
        double s, c;
        rxk_sincos(x, &s, &c);
        EXPECT_LE(UlpsApart(s, std::sin(x)), 1) << "sin(" << x << ")";
        EXPECT_LE(UlpsApart(c, std::cos(x)), 1) << "cos(" << x << ")";
    }
    // Exact results.
    EXPECT_SAME_DOUBLE(rxk_sin(-0.0), -0.0, "sin(-0)");
    EXPECT_SAME_DOUBLE(rxk_cos(1e-30), 1.0, "cos(1e-30)");
    EXPECT_SAME_DOUBLE(rxk_pow(-8.0, 1.0 / 3), std::pow(-8.0, 1.0 / 3), "pow(-8, 1/3)");  // NaN
    EXPECT_SAME_DOUBLE(rxk_pow(10.0, 400.0), inf, "pow(10, 400)");
    EXPECT_SAME_DOUBLE(rxk_pow(-10.0, -401.0), -0.0, "pow(-10, -401)");
    EXPECT_SAME_DOUBLE(rxk_pow(2.0, -1074.0), 0x1p-1074, "pow(2, -1074)");
    EXPECT_SAME_DOUBLE(rxk_pow(0x1p-1074, 0.5), 0x1p-537, "pow(2^-1074, 1/2)");
    EXPECT_SAME_DOUBLE(rxk_pow(-3.0, 3.0), -27.0, "pow(-3, 3)");
    EXPECT_SAME_DOUBLE(rxk_pow(255.0, 1.0), 255.0, "pow(255, 1)");
    EXPECT_SAME_DOUBLE(rxk_pow(1.0 + 0x1p-52, 0x1p52), std::pow(1.0 + 0x1p-52, 0x1p52), "pow(1 + 2^-52, 2^52)");
    EXPECT_SAME_DOUBLE(rxk_atan2(1.0, 1.0), 0x1.921fb54442d18p-1, "atan2(1, 1)");
    EXPECT_SAME_DOUBLE(rxk_atan2(-1.0, -1.0), -0x1.2d97c7f3321d2p+1, "atan2(-1, -1)");
    EXPECT_SAME_DOUBLE(rxk_atan2(1e-300, -1e300), std::atan2(1e-300, -1e300), "atan2(1e-300, -1e300)");
    EXPECT_SAME_DOUBLE(rxk_atan2(-1e300, 1e-300), std::atan2(-1e300, 1e-300), "atan2(-1e300, 1e-300)");
    EXPECT_SAME_DOUBLE(rxk_cos(0x1.921fb54442d18p+0), std::cos(0x1.921fb54442d18p+0), "cos of pi/2");
    EXPECT_SAME_DOUBLE(rxk_sin(0x1.921fb54442d18p+1), std::sin(0x1.921fb54442d18p+1), "sin of pi");
}

// Over whole ranges each result is the exact value rounded to nearest (the
// 80-bit result's neighbour at most a hair past the half-way point) and at
// most one unit from the C library's double (which itself rounds a little
// wider: that is where the two differ).
TEST(KernelMaths, RoundToNearestOverWholeRanges) {
    struct Range {
        const char* name;
        double worst = 0, worstLibrary = 0;
        int count = 0;
        void Add(double got, double library, long double precise) {
            ++count;
            worst = std::max(worst, UlpsFromPrecise(got, precise));
            worstLibrary = std::max(worstLibrary, UlpsApart(got, library));
        }
    } pw{"pow"}, at{"atan2"}, sn{"sin"}, cs{"cos"};
    std::mt19937_64 rng(70);
    std::uniform_real_distribution<double> base(0.0, 4096.0), expo(-4.0, 4.0);
    for (int i = 0; i < 20000; ++i) {
        double x = base(rng), y = expo(rng);
        pw.Add(rxk_pow(x, y), std::pow(x, y), std::pow(static_cast<long double>(x), static_cast<long double>(y)));
    }
    for (double x : SpreadDoubles(71, 10000, -1022, 1023)) {
        double ax = std::fabs(x), y = ax < 1 ? x : 1 / x;
        pw.Add(rxk_pow(ax, y), std::pow(ax, y), std::pow(static_cast<long double>(ax), static_cast<long double>(y)));
    }
    std::vector<double> a = SpreadDoubles(72, 20000, -40, 40), b = SpreadDoubles(73, 20000, -40, 40);
    for (size_t i = 0; i < a.size(); ++i)
        at.Add(rxk_atan2(a[i], b[i]), std::atan2(a[i], b[i]),
               std::atan2(static_cast<long double>(a[i]), static_cast<long double>(b[i])));
    std::vector<double> angles = SpreadDoubles(74, 20000, -30, 30);
    for (double x : SpreadDoubles(75, 2000, 30, 1023)) angles.push_back(x);  // far out: the whole of 2/pi used
    for (double x : {0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 1e22, 0x1p1023})
        angles.push_back(x);  // near multiples of pi/2, and the largest
    for (double x : angles) {
        double s, c;
        rxk_sincos(x, &s, &c);
        if (std::fabs(x) < 0x1p62) {  // the 80-bit functions reduce exactly only up to there
            sn.Add(s, std::sin(x), std::sin(static_cast<long double>(x)));
            cs.Add(c, std::cos(x), std::cos(static_cast<long double>(x)));
        } else {
            EXPECT_LE(UlpsApart(s, std::sin(x)), 1) << std::hexfloat << "sin(" << x << ")";
            EXPECT_LE(UlpsApart(c, std::cos(x)), 1) << std::hexfloat << "cos(" << x << ")";
        }
        EXPECT_SAME_DOUBLE(rxk_sin(x), s, "sin against sincos");
        EXPECT_SAME_DOUBLE(rxk_cos(x), c, "cos against sincos");
    }
    // The double closest to a multiple of pi/2 (2^-61 of pi/2 from it): the
    // exact result rounded, where the C library is 8 units off.
    EXPECT_SAME_DOUBLE(rxk_cos(0x1.6ac5b262ca1ffp+849), -0x1.14ae72e6ba22fp-61, "cos of the nearest to pi/2");
    EXPECT_SAME_DOUBLE(rxk_sin(0x1.6ac5b262ca1ffp+849), 1.0, "sin of the nearest to pi/2");
    EXPECT_SAME_DOUBLE(rxk_sin(1e22), -0x1.b453ab76bf397p-1, "sin(1e22)");
    EXPECT_SAME_DOUBLE(rxk_cos(0x1p1023), -0x1.a719f26c232bfp-1, "cos(2^1023)");
    for (const Range* r : {&pw, &at, &sn, &cs}) {
        EXPECT_LE(r->worst, 0.502) << r->name << ": not rounded to nearest";
        EXPECT_LE(r->worstLibrary, 1.0) << r->name << ": a result more than one unit from the library's";
    }
}

// What the drivers compute with them comes out as the 2000/XP libraries
// compute it: the front end's tone curves (pow, floored), the PCL 5e text
// angle (atan2 of the text transform, rounded to whole degrees) and the
// stamp's glyph origin (the sine and cosine of tenths of a degree times the
// descent, rounded to a pixel).
TEST(KernelMaths, TheDriversUsesComeOutTheSame) {
    const double curves[][2] = {{0.095127, 1.43871}, {0.00451657, 2.0}, {5.4581, 0.68595}, {16.5534, 0.4785}};
    for (auto [k, p] : curves) {
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(rxk_floor(k * rxk_pow(i, p)), std::floor(k * std::pow(i, p))) << i << "^" << p;
    }
    const double pi = 3.14159265358979323846;
    for (int tenths = -3600; tenths <= 7200; ++tenths) {
        double theta = tenths * pi / 1800.0;
        double s, c;
        rxk_sincos(theta, &s, &c);
        if (tenths % 150 == 0) {  // the usual angles: the library's own bits
            EXPECT_SAME_DOUBLE(s, std::sin(theta), "sin of " << tenths << " tenths");
            EXPECT_SAME_DOUBLE(c, std::cos(theta), "cos of " << tenths << " tenths");
        }
        for (double descent : {3.0, 17.0, 41.0, 96.0, 250.0}) {
            for (double origin : {100.0, 1234.0 - 7.0 / 32}) {
                EXPECT_EQ(rxk_lround(origin - descent * s), std::lround(origin - descent * std::sin(theta)))
                    << tenths << " tenths, descent " << descent;
                EXPECT_EQ(rxk_lround(origin - descent * c), std::lround(origin - descent * std::cos(theta)))
                    << tenths << " tenths, descent " << descent;
            }
        }
        // A text transform of that angle, and a scaled one.
        for (double scale : {1.0, 0.73, 2.5}) {
            double x = 10000.0 * scale * std::cos(theta), y = 10000.0 * scale * std::sin(theta);
            EXPECT_EQ(rxk_lround(rxk_atan2(-y, x) * 180.0 / pi), std::lround(std::atan2(-y, x) * 180.0 / pi))
                << tenths << " tenths";
        }
    }
}
