// ROP analysis, brushes and pens, pattern ids and downloads, the dither
// screen, the watermark brush and the hatch surfaces.
#include <bitset>
#include <cstring>

#include "vectorfixture.h"

using namespace vectest;

namespace {

// Checks how raster operations, brushes, pens and patterns turn into printer operators. A test
// calls a driver function on pdev, reads the written operators back with Ops() and compares names
// and attributes, often along with the state cached in pdev->cgs. Reading consumes the output, so
// a later Ops() shows only what was written since. Loops over device cases call Restart() first,
// because state cached by one case would suppress writes the next one expects. Dither and hatch
// cells are compared bit by bit.
class BrushTest : public Vector {};
using Names = std::vector<std::string>;

// The algebraic normal form of a ROP3 found by trying every set of terms:
// the set whose exclusive-or reproduces the truth table. Term bits: 1, D,
// S, P, SD, PD, PS, PSD.
BYTE SlowAnf(BYTE rop) {
    // Each function of three bits has exactly one such form, so the first match is the answer. For
    // 0xCC, bits 2, 3, 6 and 7 are set, which is S itself, and the search stops at terms = 0x04.
    for (int terms = 0; terms < 256; ++terms) {
        bool match = true;
        for (int p = 0; p < 2 && match; ++p)
            for (int s = 0; s < 2 && match; ++s)
                for (int d = 0; d < 2 && match; ++d) {
                    const int val[8] = {1, d, s, p, s & d, p & d, p & s, p & s & d};
                    int x = 0;
                    for (int t = 0; t < 8; ++t)
                        if (terms & (1 << t)) x ^= val[t];
                    // The truth table is indexed by P, S, D as a three-bit number: P = 1, S = 0, D
                    // = 1 reads bit 5 of the ROP.
                    int want = (rop >> (p * 4 + s * 2 + d)) & 1;
                    match = x == want;
                }
        if (match) return static_cast<BYTE>(terms);
    }
    return 0xFF;
}

TEST_F(BrushTest, OperandUseOfEveryRop3) {
    for (int r = 0; r < 256; ++r) EXPECT_EQ(XlRopUse(static_cast<BYTE>(r)), SlowAnf(static_cast<BYTE>(r))) << r;
    EXPECT_EQ(XlRopUse(0xCC), 0x04);
    // S or D equals D ^ S ^ SD, so the bits are 0x02 + 0x04 + 0x10 = 0x16. The 0x55 below is not
    // D, that is 1 ^ D, giving 0x01 + 0x02.
    EXPECT_EQ(XlRopUse(0xEE), 0x16);
    EXPECT_EQ(XlRopUse(0x55), 0x03);
}

TEST_F(BrushTest, MixTableCombinesPatternAndDestinationAsPenAndDestination) {
    // R2 code n is the function n - 1 of (pen, destination), bit pen x 2 +
    // destination; the ROP3 must do the same with the pattern for the pen.
    for (ULONG r2 = 1; r2 <= 16; ++r2) {
        // For r2 = 13 the function is 12, binary 1100: 1 wherever the pen is 1, so the ROP3 must
        // be 0xF0.
        BYTE rop = XlMixRop3(r2);
        for (int p = 0; p < 2; ++p)
            for (int d = 0; d < 2; ++d) {
                int want = static_cast<int>(((r2 - 1) >> (p * 2 + d)) & 1);
                // Both source values must give the same bit, since a mix has no source operand.
                for (int s = 0; s < 2; ++s) EXPECT_EQ((rop >> (p * 4 + s * 2 + d)) & 1, want) << r2;
            }
    }
    // Code 0 lies outside 1 to 16 and has to fall back to a plain pattern copy.
    EXPECT_EQ(XlMixRop3(0), 0xF0);
}

struct RopCase {
    const char* name;
    ULONG rop4;
    // Compared directly for the mix row and for refusals; the loop computes the expectation of the
    // other rows from the two ROP bytes.
    ULONG result;
    Names ops;
    // Expected ulRopUsesDest after the call, not checked for refused ROPs.
    ULONG exact;
};

TEST_F(BrushTest, Rop4Cases) {
    const RopCase cases[] = {
        {"copy pen on both bytes", 0x0D0D, 0x08, {"SetROP"}, 0},   // paint transparency already 1
        {"source copy where the mask is on", 0xAACC, 0x04 | 0x02, {"SetROP", "SetSourceTxMode"}, 0},
        {"pattern where the mask is on", 0xAAF0, 0x08 | 0x02, {"SetROP", "SetPaintTxMode"}, 0},
        {"source and pattern under a mask", 0xAAE2, XL_ROP_UNSUPPORTED, {}, 0},
        {"two different copies", 0xCCF0, XL_ROP_UNSUPPORTED, {}, 0},
        {"pattern xor destination reads the destination", 0x5A5A, 0x2A | 0x00, {"SetROP"}, 1},
        {"default ROP writes nothing", 0xFCFC, XlRopUse(0xFC), {}, 0},
    };
    for (const RopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ULONG rop4 = c.rop4;
        // 0x0D0D is a pair of R2 codes (13, copy pen) and not a ROP4, so this row goes through
        // xl_HandleMix.
        if (rop4 == 0x0D0D) {
            EXPECT_EQ(xl_HandleMix(pdev.get(), 0x0D0D), c.result);
            EXPECT_EQ(pdev->cgs.bRop3, 0xF0);
            EXPECT_EQ(pdev->cgs.usPaintTx, 1);
        } else {
            // The result joins the operands of both bytes: 0xAACC gives 0x04 for the source in
            // 0xCC and 0x02 for the destination in 0xAA, together 0x06.
            ULONG want = c.result == XL_ROP_UNSUPPORTED ? c.result : (XlRopUse(rop4 & 0xFF) | XlRopUse(rop4 >> 8));
            EXPECT_EQ(xl_HandleRop4(pdev.get(), rop4), want);
        }
        EXPECT_EQ(Ops().Names(), c.ops);
        if (c.result != XL_ROP_UNSUPPORTED) {
            EXPECT_EQ(pdev->ulRopUsesDest, c.exact);
        }
    }
    // The transparency of a masked copy: 2.
    Restart();
    // The high byte 0xAA keeps the destination where the mask is off, so only the low byte 0xCC is
    // sent as the ROP and the masking is left to the source transparency.
    xl_HandleRop4(pdev.get(), 0xAACC);
    EXPECT_EQ(pdev->cgs.usSourceTx, 2);
    EXPECT_EQ(pdev->cgs.bRop3, 0xCC);
    // Without the outline and host bytes every ROP draws exact rectangles.
    pdev->rdm.bHairLine = 0;
    pdev->rdm.ab178[1] = 0;
    // 0xF0 reads the pattern alone, so the 1 expected below can come only from the two bytes just
    // cleared.
    xl_HandleRop4(pdev.get(), 0xF0F0);
    EXPECT_EQ(pdev->ulRopUsesDest, 1u);
    // While a watermark is drawn: both transparencies by the watermark style.
    Restart();
    pdev->flStatus |= XLS_WATERMARK;
    pdev->rdm.bWatermarkOrder = 1;
    // The same ROP4 is refused in the table above; in watermark mode it is accepted and writes
    // three operators.
    xl_HandleRop4(pdev.get(), 0xAAE2);
    EXPECT_EQ(Ops().Names(), (Names{"SetROP", "SetSourceTxMode", "SetPaintTxMode"}));
}

// ---- patterns ---------------------------------------------------------------------------------

// A realised 8 x 8 one-bit pattern brush with a black-and-white palette.
struct Pattern {
    // The brush object points at rb, and rb points at palette and bits of the same object. A copy
    // would still point into the original, so the tests use named locals that outlive the calls.
    XLRBRUSH rb{};
    ULONG palette[2] = {0x000000, 0xFFFFFF};
    BYTE bits[32] = {};
    BRUSHOBJ bo{};
    Pattern() {
        // One byte of pixels at the start of each 4-byte row: 0x81, 0x40, 0x20, 0x10, then the
        // same four again.
        for (int r = 0; r < 8; ++r) bits[4 * r] = static_cast<BYTE>(0x81 >> (r % 4));
        rb.cs = {CSP_RGB, 1, 2, palette};
        rb.pulXlate = palette;
        rb.so.sizlBitmap = {8, 8};
        rb.so.pvBits = rb.so.pvScan0 = bits;
        rb.so.lDelta = 4;
        rb.so.iBitmapFormat = BMF_1BPP;
        rb.flBitmap = IMGF_RASTPATTERN | IMGC_NONE;
        rb.ulPixelOrder = PAL_RGB;
        // 0xFFFFFFFF marks a brush that has no solid colour, which sends the handler to the
        // realisation in pvRbrush.
        bo.iSolidColor = 0xFFFFFFFF;
        bo.pvRbrush = &rb;
    }
};

TEST_F(BrushTest, PatternIdsStartAt10OnEveryPageAndBrushesAreDownloadedAgain) {
    Pattern a, b;
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &a.bo, FALSE));
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &b.bo, FALSE));
    // Using a again must only select it: two definitions but three selections, the last with id
    // 10.
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &a.bo, FALSE));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok()) << r.Errors();
    auto defs = r.All("BeginRastPattern");
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0]->Num("PatternDefineID"), 10);
    EXPECT_EQ(defs[1]->Num("PatternDefineID"), 11);
    EXPECT_EQ(defs[0]->Num("PatternPersistence"), 1);   // ePagePattern
    auto sel = r.All("SetBrushSource");
    ASSERT_EQ(sel.size(), 3u);
    EXPECT_EQ(sel[2]->Num("PatternSelectID"), 10);
    auto rows = r.All("ReadRastPattern");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0]->rows.size(), 8u);
    EXPECT_EQ(static_cast<BYTE>(rows[0]->rows[1][0]), 0x40);
    EXPECT_EQ(xl_FindDownloadedPattern(pdev.get(), &a.bo), &a.rb);

    // Page 2: the first brush used gets id 10 again, downloaded anew.
    pdev->usPageSerial = 2;
    // The page change is made by hand: new serial, fresh cache, id counter back to 0. Take() drops
    // the output of page 1 so that it is not counted below.
    CGS_Initialize(pdev.get());
    pdev->usNextPatternId = 0;
    Take();
    EXPECT_EQ(xl_FindDownloadedPattern(pdev.get(), &a.bo), nullptr);
    // The order is reversed on purpose: b now gets 10 and a gets 11, so ids follow first use on
    // the page and are not kept with the brush. The pen draws from the same counter.
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &b.bo, FALSE));
    ASSERT_TRUE(xl_HandlePen(pdev.get(), &a.bo));
    r = Ops();
    defs = r.All("BeginRastPattern");
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0]->Num("PatternDefineID"), 10);
    EXPECT_EQ(b.rb.ulPatternId, 10u);
    EXPECT_EQ(a.rb.ulPatternId, 11u);
    EXPECT_EQ(r.All("SetPenSource").back()->Num("PatternSelectID"), 11);
}

TEST_F(BrushTest, PatternWithoutRealisationFails) {
    auto brush = rx::gdi::CreateSolidBrush(0);
    brush->iSolidColor = 0xFFFFFFFF;   // a pattern brush no driver realises
    EXPECT_FALSE(xl_HandleBrush(pdev.get(), brush.get(), FALSE));
}

TEST_F(BrushTest, SolidAndNullBrushes) {
    BRUSHOBJ red{};
    // Red sits in the low byte of the colour, so 0x0000FF must come out as 255, 0, 0.
    red.iSolidColor = 0x0000FF;
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &red, FALSE));
    ASSERT_TRUE(xl_HandlePen(pdev.get(), nullptr));
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), nullptr, FALSE));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.Names(), (Names{"SetBrushSource", "SetPenSource", "SetBrushSource"}));
    EXPECT_EQ(r.ops[0].Get("RGBColor")->v, (std::vector<double>{255, 0, 0}));
    EXPECT_TRUE(r.ops[1].Has("NullPen"));
    EXPECT_TRUE(r.ops[2].Has("NullBrush"));
}

// ---- dither screen, watermark brush, hatches --------------------------------------------------

int Bits(const BYTE* cell) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += static_cast<int>(std::bitset<8>(cell[i]).count());
    return n;
}

TEST_F(BrushTest, DitherScreen) {
    EXPECT_EQ(Bits(GetDithPattern(pdev.get(), 0)), 0);
    EXPECT_EQ(Bits(GetDithPattern(pdev.get(), 1)), 2);
    EXPECT_EQ(Bits(GetDithPattern(pdev.get(), 63)), 64);
    // These two levels add no pixel and repeat the cell of the level below.
    for (ULONG level : {10u, 35u})
        EXPECT_EQ(0, std::memcmp(GetDithPattern(pdev.get(), level), GetDithPattern(pdev.get(), level - 1), 8)) << level;
    for (ULONG level = 1; level < 64; ++level) {
        const BYTE* a = GetDithPattern(pdev.get(), level - 1);
        const BYTE* b = GetDithPattern(pdev.get(), level);
        // A pixel set at one level must stay set at the next. Going from 0x81 to 0x80 would leave
        // 0x01 here and fail.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i] & ~b[i], 0) << "level " << level << " loses a pixel";
    }
    ULONG cell[32];
    // The filler shows whether the buffer was touched: black and white need no dither cell and
    // must leave it alone.
    std::memset(cell, 0xAB, sizeof(cell));
    EXPECT_EQ(Raster_DitherColor(pdev.get(), 0, 0xFFFFFF, cell), static_cast<ULONG>(DCR_HALFTONE));
    EXPECT_EQ(Raster_DitherColor(pdev.get(), 0, 0x000000, cell), static_cast<ULONG>(DCR_HALFTONE));
    EXPECT_EQ(cell[0], 0xABABABABu);
    ASSERT_EQ(Raster_DitherColor(pdev.get(), 0, 0x808080, cell), static_cast<ULONG>(DCR_DRIVER));
    const BYTE* pb = reinterpret_cast<const BYTE*>(cell);
    const BYTE* level32 = GetDithPattern(pdev.get(), 32);
    // The 128 bytes form a 32 x 32 one-bit bitmap, so the 8 x 8 cell repeats four times across and
    // four times down.
    for (int row = 0; row < 32; ++row)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(pb[4 * row + k], level32[row % 8]);
}

struct WtmCase {
    const char* name;
    short dmColor;
    ULONG color;
    std::string palette0;   // colour 0 as sent
    // Set bits expected in the whole cell; -1 skips the check.
    int whitePixels;
};

TEST_F(BrushTest, WatermarkBrush) {
    const WtmCase cases[] = {
        {"black on monochrome", 1, 0x000000, std::string("\0", 1), 0},
        {"gray on colour", 2, 0x808080, std::string("\0\0\0", 3), 33},
        {"pure red keeps its red", 2, 0x0000FF, std::string("\xFF\0\0", 3), -1},
    };
    for (const WtmCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->rdm.dmPublic.dmColor = c.dmColor;
        pdev->flStatus |= XLS_WATERMARK;
        pdev->rdm.bWatermarkOrder = 1;
        BRUSHOBJ bo{};
        bo.iSolidColor = c.color;
        ASSERT_TRUE(xl_HandleBrush(pdev.get(), &bo, FALSE));
        pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        auto cs = r.All("SetColorSpace");
        ASSERT_FALSE(cs.empty());
        std::string pal = cs.back()->Get("PaletteData")->Bytes();
        // Only colour 0 is compared, as a prefix: one byte in a gray palette, three in an RGB one.
        // The expected strings carry explicit lengths because they contain zero bytes.
        EXPECT_EQ(pal.substr(0, c.palette0.size()), c.palette0);
        auto rows = r.All("ReadRastPattern");
        ASSERT_EQ(rows.size(), 1u);
        if (c.whitePixels >= 0) {
            int white = 0;
            for (const std::string& row : rows[0]->rows) white += static_cast<int>(std::bitset<8>(static_cast<BYTE>(row[0])).count());
            EXPECT_EQ(white, c.whitePixels);
        }
        EXPECT_EQ(r.All("SetBrushSource").back()->Num("PatternSelectID"), 10);
    }
    // Text flag 0x04 clear: a plain solid brush.
    Restart();
    pdev->flStatus |= XLS_WATERMARK;
    pdev->rdm.bWatermarkOrder = 1;
    // 0x31 is binary 0011 0001, so bit 0x04 is off; the brush then needs neither a colour space
    // nor a pattern download.
    pdev->core.bTextFlags = 0x31;
    BRUSHOBJ bo{};
    bo.iSolidColor = 0x808080;
    ASSERT_TRUE(xl_HandleBrush(pdev.get(), &bo, FALSE));
    EXPECT_EQ(Ops().Names(), Names{"SetBrushSource"});
}

TEST_F(BrushTest, HatchSurfaces) {
    HSURF handles[8];
    // Eight handles are requested but six patterns exist. The filler proves that the last two are
    // really set to null and not just left as they were.
    std::memset(handles, 0xCD, sizeof(handles));
    ASSERT_TRUE(RegisterHatchPattern(pdev.get(), 8, handles));
    const BYTE rows[6][8] = {
        {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},
        {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81}, {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},
        {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}, {0xD8, 0x70, 0x70, 0xD8, 0x8D, 0x07, 0x07, 0x8D},
    };
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(handles[i], nullptr);
        SURFOBJ* pso = EngLockSurface(handles[i]);
        ASSERT_NE(pso, nullptr);
        EXPECT_EQ(pso->sizlBitmap.cx, 8);
        EXPECT_EQ(pso->iBitmapFormat, static_cast<ULONG>(BMF_1BPP));
        const BYTE* pb = static_cast<const BYTE*>(pso->pvScan0);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(pb[r * pso->lDelta], rows[i][r]) << i << " row " << r;
            // The pattern fills only the first byte of a row; the next one is padding and must be
            // zero.
            EXPECT_EQ(pb[r * pso->lDelta + 1], 0);
        }
        EngUnlockSurface(pso);
    }
    EXPECT_EQ(handles[6], nullptr);
    EXPECT_EQ(handles[7], nullptr);
    EXPECT_TRUE(RegisterHatchPattern(pdev.get(), 0, nullptr));
    UnregisterHatchPattern(pdev.get());
    EXPECT_EQ(pdev->cHatch, 0u);
}

}  // namespace
