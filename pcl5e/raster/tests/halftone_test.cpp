// Halftoning: state sizes, ordered dither, threshold and error diffusion
// rows, gray patterns, the halftone object, and the mean tone of a gray
// ramp.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "raster/halftone.h"

namespace {

using Bytes = std::vector<BYTE>;

struct State {
    std::vector<uint64_t> mem;  // 8-byte aligned storage
    VHSTATE* ps = nullptr;
    State(DWORD cx, BYTE mode) {
        DWORD size = VHInitialize(nullptr, cx, mode);
        EXPECT_NE(size, 0u);
        mem.assign((size + 7) / 8 + 1, 0xDEADBEEFDEADBEEFull);
        ps = reinterpret_cast<VHSTATE*>(mem.data());
        EXPECT_EQ(VHInitialize(ps, cx, mode), 1u);
    }
    const int16_t* Row(int slot) const {
        return reinterpret_cast<const int16_t*>(reinterpret_cast<const BYTE*>(ps) + ps->adwRow[slot]);
    }
};

int Bits(const Bytes& row, DWORD n) {
    int c = 0;
    for (DWORD i = 0; i < n; ++i) c += (row[i / 8] >> (7 - i % 8)) & 1;
    return c;
}

}  // namespace

TEST(VHInitialize, TellsTheStateSize) {
    EXPECT_EQ(VHInitialize(nullptr, 100, 1), 8u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 17), 16u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 33), 16u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 49), 712u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 52), 2656u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 51), 64u + 18 * 108);
    EXPECT_EQ(VHInitialize(nullptr, 100, 65), 712u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 80 | 1), 0u);
    EXPECT_EQ(VHInitialize(nullptr, 100, 48 | 2), 0u);  // two planes
    EXPECT_EQ(VHInitialize(nullptr, 0xFFFF, 49), 0u);   // an error row counts in 16 bits
    VHSTATE s{};
    EXPECT_EQ(VHInitialize(&s, 10, 80 | 1), 0u);
}

TEST(VHInitialize, FillsTheState) {
    State ed(100, 49 | VH_VARIANT);
    EXPECT_EQ(ed.ps->wPlanes, 1);
    EXPECT_EQ(ed.ps->wMethod, 48);
    EXPECT_EQ(ed.ps->dwVariant, 8u);
    EXPECT_EQ(ed.ps->u.ed.wDirection, 0);
    EXPECT_EQ(ed.ps->u.ed.wRotation, 0);
    for (int slot = 0; slot < 9; ++slot) EXPECT_EQ(ed.ps->adwRow[slot], 0u);  // a single plane uses black
    for (int slot = 9; slot < 12; ++slot)
        for (int i = 0; i < 108; ++i) ASSERT_EQ(ed.Row(slot)[i], 64);
    State m(100, 33);
    EXPECT_EQ(m.ps->u.dither.cxMatrix, 8);
    EXPECT_EQ(m.ps->u.dither.cyMatrix, 8);
}

TEST(OrderedDither, MatrixOneThresholds) {
    State s(64, 17);
    Bytes out(2, 0xAA);
    Bytes twos(8, 2);
    VHHalftone(s.ps, twos.data(), nullptr, nullptr, nullptr, out.data(), 8, 0, 3, 0);
    EXPECT_EQ(out[0], 0x01);  // only column 7 has the threshold 2
    VHHalftone(s.ps, twos.data(), nullptr, nullptr, nullptr, out.data(), 8, 1, 3, 0);
    EXPECT_EQ(out[0], 0x02);  // the phase follows x
    VHHalftone(s.ps, twos.data(), nullptr, nullptr, nullptr, out.data(), 8, 0, 3 + 16, 0);
    EXPECT_EQ(out[0], 0x01);  // and y mod 8

    Bytes zeros(16, 0), full(16, 255);
    for (LONG y = 0; y < 8; ++y) {
        VHHalftone(s.ps, zeros.data(), nullptr, nullptr, nullptr, out.data(), 16, 5, y, 0);
        EXPECT_EQ(out, (Bytes{0, 0}));
        VHHalftone(s.ps, full.data(), nullptr, nullptr, nullptr, out.data(), 16, 5, y, 0);
        EXPECT_EQ(out, (Bytes{0xFF, 0xFF}));
    }
    // A partial last byte keeps 0 in its unused bits; the inverted form 1.
    VHHalftone(s.ps, full.data(), nullptr, nullptr, nullptr, out.data(), 5, 0, 0, 0);
    EXPECT_EQ(out[0], 0xF8);
    VHPatternDitherK_Invert(s.ps, full.data(), out.data(), 5, 0, 0);
    EXPECT_EQ(out[0], 0x07);
}

// Rows of any length and phase give, pixel for pixel, what each pixel
// dithered on its own gives (the one-pixel calls take the plain path).
TEST(OrderedDither, LongRowsMatchPixelByPixel) {
    State s(256, 17);
    Bytes src(200);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>((i * 37 + i / 7) & 0xFF);
    for (DWORD n : {8u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 200u}) {
        for (LONG x : {0, 3, 8, 13}) {
            for (LONG y : {0, 5}) {
                for (bool invert : {false, true}) {
                    Bytes row((n + 7) / 8, 0xAA), one(1);
                    auto dither = invert ? VHPatternDitherK_Invert : VHPatternDitherK;
                    dither(s.ps, src.data(), row.data(), n, x, y);
                    for (DWORD i = 0; i < n; ++i) {
                        dither(s.ps, src.data() + i, one.data(), 1, x + static_cast<LONG>(i), y);
                        ASSERT_EQ((row[i / 8] >> (7 - i % 8)) & 1, one[0] >> 7)
                            << "n " << n << " x " << x << " y " << y << " pixel " << i << " invert " << invert;
                    }
                }
            }
        }
    }
}

TEST(OrderedDither, PlaneFormsNeedMoreThanTheThreshold) {
    State s(8, 16 | 4);
    // Cyan 2 everywhere, black 3: at y = 3 column 7 has threshold 2.
    Bytes src;
    for (int i = 0; i < 8; ++i) src.insert(src.end(), {2, 0, 0, 3});
    Bytes c(2, 0xEE), m(2, 0xEE), y(2, 0xEE), k(2, 0xEE);
    VHHalftone(s.ps, src.data(), c.data(), m.data(), y.data(), k.data(), 8, 0, 3, 0);
    EXPECT_EQ(c[0], 0x00);  // 2 is not above 2
    EXPECT_EQ(k[0], 0x01);  // 3 is
    EXPECT_EQ(m[0], 0x00);
    // The plane forms place the first pixel at bit x mod 8.
    VHHalftone(s.ps, src.data(), c.data(), m.data(), y.data(), k.data(), 8, 2, 3, 0);
    EXPECT_EQ(k[0], 0x01);  // pixel 5 (column 7) at bit position 2 + 5
    EXPECT_EQ(k[1], 0x00);
}

TEST(Threshold, DotsFrom128AtTheBitOfX) {
    State s(16, 1);
    Bytes src = {127, 128, 255, 0, 200};
    Bytes out(2, 0xCC);
    VHHalftone(s.ps, src.data(), nullptr, nullptr, nullptr, out.data(), 5, 0, 0, 0);
    EXPECT_EQ(out[0], 0x68);
    VHHalftone(s.ps, src.data(), nullptr, nullptr, nullptr, out.data(), 5, 3, 0, 0);
    EXPECT_EQ(out[0], 0x0D);
    // The stretched form takes gray (255 white) and sets 1 for black.
    Bytes gray = {0, 127, 128, 255};
    VHHalftone2(s.ps, gray.data(), out.data(), 4, 0, 0);
    EXPECT_EQ(out[0], 0xCF);
}

TEST(ErrorDiffusion, FirstRowOf64) {
    State s(16, 49);
    Bytes src(16, 64), out(2, 0xAA);
    EXPECT_EQ(VHErrorDiffusionK(s.ps, src.data(), out.data(), 16, 0, 0), 1);
    EXPECT_EQ(out[0] & 0x80, 0x80);  // 64 + 64 + 1 = 129: a dot
    EXPECT_EQ(s.ps->u.ed.wRotation, 1);
    EXPECT_EQ(s.Row(10)[3], -127);   // stored 129 - 256
    EXPECT_EQ(VHErrorDiffusionK(s.ps, src.data(), out.data(), 16, 0, 1), 0);
}

TEST(ErrorDiffusion, ZerosLeave64) {
    State s(32, 49);
    Bytes src(32, 0), out(4, 0xAA);
    for (int r = 0; r < 4; ++r) {
        VHHalftone(s.ps, src.data(), nullptr, nullptr, nullptr, out.data(), 32, 0, r, 0);
        EXPECT_EQ(out, (Bytes{0, 0, 0, 0}));
    }
    for (int slot = 9; slot < 12; ++slot)
        for (int i = 0; i < 40; ++i) EXPECT_EQ(s.Row(slot)[i], 64);
}

TEST(ErrorDiffusion, SerpentineRowsMirrorEachOther) {
    // A row and its mirror image, diffused from fresh states, the second
    // after one row of zeros (so that it runs right to left): the dots
    // mirror each other.
    const DWORD n = 37;
    Bytes row(n);
    for (DWORD i = 0; i < n; ++i) row[i] = static_cast<BYTE>((i * 53 + 11) % 256);
    Bytes mirrored(row.rbegin(), row.rend());
    State a(n, 49), b(n, 49);
    Bytes zeros(n, 0), outA(5), outB(5);
    VHErrorDiffusionK(a.ps, row.data(), outA.data(), n, 0, 0);
    VHErrorDiffusionK(b.ps, zeros.data(), outB.data(), n, 0, 0);
    EXPECT_EQ(b.ps->u.ed.wDirection, 1);
    VHErrorDiffusionK(b.ps, mirrored.data(), outB.data(), n, 0, 1);
    for (DWORD i = 0; i < n; ++i)
        EXPECT_EQ((outA[i / 8] >> (7 - i % 8)) & 1, (outB[(n - 1 - i) / 8] >> (7 - (n - 1 - i) % 8)) & 1) << i;
    EXPECT_EQ(outB[4] & 0x07, 0);  // unused bits stay 0
}

TEST(ErrorDiffusion, PlaneFormsKeepTheirOwnRows) {
    State four(20, 52);
    Bytes src;
    for (int i = 0; i < 20; ++i) src.insert(src.end(), {0, 255, 64, 200});
    Bytes c(4), m(4), y(4), k(4);
    VHHalftone(four.ps, src.data(), c.data(), m.data(), y.data(), k.data(), 20, 0, 0, 0);
    EXPECT_EQ(Bits(c, 24), 0);
    EXPECT_EQ(Bits(m, 20), 20);
    // Yellow and black equal a one-plane run of the same values.
    State one(20, 49);
    Bytes yv(20, 64), kv(20, 200), y1(4), k1(4);
    VHErrorDiffusionK(one.ps, yv.data(), y1.data(), 20, 0, 0);
    EXPECT_EQ(y, y1);
    State one2(20, 49);
    VHErrorDiffusionK(one2.ps, kv.data(), k1.data(), 20, 0, 0);
    EXPECT_EQ(k, k1);
    // Three planes of a 3-byte pixel; x mod 8 shifts the first pixel.
    State three(8, 51);
    Bytes src3;
    for (int i = 0; i < 8; ++i) src3.insert(src3.end(), {255, 0, 255});
    Bytes c3(2), m3(2), y3(2);
    VHHalftone(three.ps, src3.data(), c3.data(), m3.data(), y3.data(), nullptr, 8, 4, 0, 0);
    EXPECT_EQ(c3, (Bytes{0x0F, 0xF0}));
    EXPECT_EQ(m3, (Bytes{0, 0}));
}

TEST(GrayPatterns, CountDotsByLevel) {
    BYTE pats[64][8];
    for (int mode : {1, 2, 3}) {
        HTGrayPatterns(mode, pats);
        for (int i = 0; i < 64; ++i) {
            int dots = 0;
            for (int r = 0; r < 8; ++r) dots += __builtin_popcount(pats[i][r]);
            EXPECT_EQ(dots, i == 63 ? 64 : i) << "mode " << mode << " entry " << i;
        }
    }
    HTGrayPatterns(0, pats);
    for (int i = 0; i < 64; ++i)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(pats[i][r], i < 32 ? 0x00 : 0xFF);
    EXPECT_EQ(HTMatrixForMode(3), g_abHTMatrix1);
    EXPECT_EQ(HTMatrixForMode(2), g_abHTMatrix2);
    EXPECT_EQ(HTStretchModeByte(3), 17);
    EXPECT_EQ(HTStretchModeByte(0), 1);
}

TEST(GrayRamp, DitheredMeanToneFollowsEachStep) {
    // Every level of a gray ramp, dithered to 1 bit in a 256 x 128 block,
    // keeps its share of black within 3 % of full scale.
    const DWORD w = 256, h = 128;
    struct Method {
        BYTE mode;
        bool gray;  // through VHHalftone2 (gray in, 1 = black)
    } methods[] = {{17, false}, {33, false}, {49, false}, {17, true}, {33, true}, {65, true}};
    for (const Method& m : methods) {
        for (int level = 0; level <= 255; level += 3) {
            State s(w, m.mode);
            Bytes src(w, static_cast<BYTE>(level)), out((w + 7) / 8);
            long black = 0;
            for (DWORD y = 0; y < h; ++y) {
                if (m.gray) VHHalftone2(s.ps, src.data(), out.data(), w, 0, static_cast<LONG>(y));
                else VHHalftone(s.ps, src.data(), nullptr, nullptr, nullptr, out.data(), w, 0, static_cast<LONG>(y), 0);
                black += Bits(out, w);
            }
            double share = static_cast<double>(black) / (w * h);
            double want = m.gray ? 1.0 - level / 255.0 : level / 255.0;
            EXPECT_NEAR(share, want, 0.03) << "mode " << int(m.mode) << (m.gray ? " gray" : " ink") << " level "
                                           << level;
        }
    }
}

TEST(HalftoneObject, EnableAndExecute) {
    HTOBJ* pht = HVHT_Enable(0, 20, 4, HVHT_PLANES1, HVHT_KIND_MATRIX1, 1);
    ASSERT_NE(pht, nullptr);
    EXPECT_EQ(HVHT_GetPlaneInfo(pht), &pht->info);
    EXPECT_EQ(pht->info.cx, 20);
    EXPECT_EQ(pht->info.cbPlaneRow, 4);
    EXPECT_EQ(pht->info.apbPlane[0], nullptr);
    ASSERT_NE(pht->info.apbPlane[3], nullptr);
    EXPECT_EQ(pht->pState->wMethod, 16);
    Bytes twos(20, 2);
    HTPLANEINFO* info = HVHT_Execute(pht, twos.data(), 0, 3, 0);
    ASSERT_EQ(info, &pht->info);
    EXPECT_EQ(info->apbPlane[3][0], 0x01);
    EXPECT_EQ(info->apbPlane[3][1], 0x01);
    // The caller may send the output elsewhere.
    Bytes own(4, 0x55);
    info->apbPlane[3] = own.data();
    HVHT_Execute(pht, twos.data(), 0, 3, 0);
    EXPECT_EQ(own[0], 0x01);
    vFreeHalftone(pht);

    // Kinds: 2 -> matrix 2, 4 and 5 -> diffusion, anything else -> threshold.
    struct {
        WORD kind, wantKind, method;
    } kinds[] = {{2, 2, 32}, {4, 4, 48}, {5, 5, 64}, {3, 3, 0}, {9, 3, 0}};
    for (auto k : kinds) {
        HTOBJ* o = HVHT_Enable(0, 16, 4, HVHT_PLANES1, k.kind, 2);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->info.wKind, k.wantKind);
        EXPECT_EQ(o->pState->wMethod, k.method);
        EXPECT_EQ(o->pState->dwVariant, 8u);
        Bytes v(16, 200);
        EXPECT_EQ(HVHT_Execute(o, v.data(), 0, 0, 0) != nullptr, k.wantKind != 5);
        vFreeHalftone(o);
    }
    // Several planes: made, but not executed.
    HTOBJ* cmyk = HVHT_Enable(0, 16, 3, HVHT_PLANES4, 1, 1);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_NE(cmyk->info.apbPlane[0], nullptr);
    EXPECT_EQ(cmyk->info.apbPlane[1], cmyk->info.apbPlane[0] + 3);
    Bytes v(64, 1);
    EXPECT_EQ(HVHT_Execute(cmyk, v.data(), 0, 0, 0), nullptr);
    vFreeHalftone(cmyk);
    vFreeHalftone(nullptr);
    // Plane rows too short for the width, or an unknown plane code: none.
    EXPECT_EQ(HVHT_Enable(0, 20, 2, HVHT_PLANES1, 1, 1), nullptr);
    EXPECT_EQ(HVHT_Enable(0, 20, 4, 7, 1, 1), nullptr);
    EXPECT_EQ(HVHT_Enable(0, 0, 4, HVHT_PLANES1, 1, 1), nullptr);
}

TEST(HalftoneObject, ThresholdRowsStayInTheirPlaneRow) {
    // A threshold object at x = 7 writes its row from bit 0x80 and no
    // further than its plane row.
    HTOBJ* pht = HVHT_Enable(0, 32, 4, HVHT_PLANES1, HVHT_KIND_THRESHOLD, 1);
    ASSERT_NE(pht, nullptr);
    Bytes row(5, 0x11);
    pht->info.apbPlane[3] = row.data();
    Bytes full(32, 255);
    HVHT_Execute(pht, full.data(), 7, 0, 0);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x11}));
    vFreeHalftone(pht);
}
