// Pattern selection, the downloaded-pattern cache, halftoning of brush
// images, the ROP tables and the rectangle and clip helpers.
#include <array>
#include <cstring>

#include "brushfixture.h"
#include "pcltok.h"

using brushtest::Clear;
using brushtest::Device;
using brushtest::Out;

namespace {

std::string Esc(const std::string& s) { return "\x1b" + s; }

bool Eq(const RECTL& a, RECTL b) { return equal_rect(&a, &b) != 0; }

std::string PatternHeader(int cx, int cy, int res) {
    std::string h = {20, 0, 1, 0};
    h += static_cast<char>(cy >> 8);
    h += static_cast<char>(cy & 0xFF);
    h += static_cast<char>(cx >> 8);
    h += static_cast<char>(cx & 0xFF);
    h += static_cast<char>(res >> 8);
    h += static_cast<char>(res & 0xFF);
    h += static_cast<char>(res >> 8);
    h += static_cast<char>(res & 0xFF);
    return h;
}

}  // namespace

TEST(BrushSelectPattern, BlackAndWhiteNeedNoDownload) {
    const BYTE zeros[8] = {}, ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, some[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        INT kind;
        INT level;
        const BYTE* bits;
        const char* want;
    } cases[] = {
        {1, 0, some, "\x1b%1BFT"},        {2, 0, some, "\x1b*v0T"},       {3, 0, some, "\x1b%1BSV"},
        {1, 255, some, "\x1b%1BFT10,0"},  {2, 255, some, "\x1b*v1T"},     {3, 255, some, "\x1b%1BSV1,0"},
        // An 8 x 8 gray level whose bits are all white or all black.
        {1, 100, zeros, "\x1b%1BFT10,0"}, {2, 100, zeros, "\x1b*v1T"},    {3, 100, zeros, "\x1b%1BSV1,0"},
        {1, 100, ones, "\x1b%1BFT"},      {2, 7, ones, "\x1b*v0T"},       {9, 100, some, ""},
    };
    for (const Case& c : cases) {
        Device d;
        SIZEL sz{8, 8};
        EXPECT_EQ(SelectPattern(d.get(), c.kind, c.level, &sz, c.bits), 0);
        EXPECT_EQ(Out(), c.want) << "kind " << c.kind << " level " << c.level;
        EXPECT_EQ(d->gl2.aPattern[0].cx, 0) << "nothing cached";
    }
}

TEST(BrushSelectPattern, GrayLevelIsDownloadedOnceThenSelectedById) {
    Device d;
    const BYTE bits[8] = {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0};
    SIZEL sz{8, 8};
    SelectPattern(d.get(), PATUSE_PCL, 100, &sz, bits);
    const std::string want = Esc("*c1g20W") + PatternHeader(8, 8, 600) + std::string(reinterpret_cast<const char*>(bits), 8) +
                             Esc("*c1G") + Esc("*v4T");
    EXPECT_EQ(Out(), want);
    Clear();
    SelectPattern(d.get(), PATUSE_FT, 100, &sz, bits);
    EXPECT_EQ(Out(), "\x1b%1BFT22,1");
    Clear();
    SelectPattern(d.get(), PATUSE_SV, 100, &sz, bits);
    EXPECT_EQ(Out(), "SV22,1");
    // The same bits as a brush pattern are a different entry.
    Clear();
    SelectPattern(d.get(), PATUSE_SV, PATLEVEL_BRUSH, &sz, bits);
    EXPECT_NE(Out().find(Esc("*c2g20W")), std::string::npos);
    EXPECT_EQ(SearchDLPattern(&d->gl2, bits, &sz, PATLEVEL_BRUSH), 2u);
    EXPECT_EQ(SearchDLPattern(&d->gl2, bits, &sz, 0), 1u);
}

TEST(BrushPatternCache, ReusesAndEvictsIds) {
    Device d;
    SIZEL sz{8, 8};
    EXPECT_EQ(SearchDLPattern(&d->gl2, reinterpret_cast<const BYTE*>("\0\0\0\0\0\0\0\0"), &sz, 0), DLPATTERN_NONE);
    auto bitsOf = [](int n) {
        std::array<BYTE, 8> b{};
        b[0] = static_cast<BYTE>(n & 0xFF);
        b[1] = static_cast<BYTE>(n >> 8);
        b[7] = 0x55;   // never all white or all black
        return b;
    };
    for (int n = 1; n <= 256; ++n) {
        auto b = bitsOf(n);
        Clear();
        SelectPattern(d.get(), PATUSE_PCL, 50, &sz, b.data());
        ASSERT_EQ(Out().substr(0, 4 + std::to_string(n).size()), Esc("*c" + std::to_string(n) + "g")) << n;
    }
    EXPECT_NE(Out().find(Esc("*c256G")), std::string::npos);
    // The 257th distinct pattern takes id 2 (id 1 is kept until a reset).
    auto b257 = bitsOf(257);
    Clear();
    SelectPattern(d.get(), PATUSE_PCL, 50, &sz, b257.data());
    EXPECT_EQ(Out().substr(0, 6), Esc("*c2g2"));
    EXPECT_NE(Out().find(Esc("*c2G")), std::string::npos);
    auto b2 = bitsOf(2), b1 = bitsOf(1);
    EXPECT_EQ(SearchDLPattern(&d->gl2, b257.data(), &sz, 0), 2u);
    EXPECT_EQ(SearchDLPattern(&d->gl2, b2.data(), &sz, 0), DLPATTERN_NONE);
    EXPECT_EQ(SearchDLPattern(&d->gl2, b1.data(), &sz, 0), 1u);
    // Pattern 1 is still selected without a download.
    Clear();
    SelectPattern(d.get(), PATUSE_PCL, 50, &sz, b1.data());
    EXPECT_EQ(Out(), Esc("*c1G") + Esc("*v4T"));
    // A reset starts again at 1 and forgets every pattern.
    InitPatternCache(&d->gl2);
    EXPECT_EQ(SearchDLPattern(&d->gl2, b1.data(), &sz, 0), DLPATTERN_NONE);
    EXPECT_EQ(d->gl2.sNextPatternId, 1);
}

TEST(BrushPatternCache, LargerPatternReplacesSmallerBufferAndWidthsAreCompared) {
    Device d;
    d->gl2.sNextPatternId = 5;
    std::vector<BYTE> big(4 * 32, 0x3C);
    SIZEL s32{32, 32};
    EXPECT_EQ(DownloadPattern(d.get(), big.data(), &s32, PATLEVEL_BRUSH), 5);
    // A pattern of 264 x 1 pixels is not confused with an 8 x 1 one.
    std::vector<BYTE> wide(33, 0xAA);
    SIZEL s264{264, 1}, s8{8, 1};
    EXPECT_EQ(DownloadPattern(d.get(), wide.data(), &s264, 7), 6);
    EXPECT_EQ(SearchDLPattern(&d->gl2, wide.data(), &s8, 0), DLPATTERN_NONE);
    EXPECT_EQ(SearchDLPattern(&d->gl2, wide.data(), &s264, 0), DLPATTERN_NONE) << "ids 1-4 unused end the search";
    // Sizes that cannot be downloaded send nothing.
    Clear();
    SIZEL bad{0, 8}, huge{70000, 1};
    EXPECT_EQ(DownloadPattern(d.get(), big.data(), &bad, 1), 0);
    EXPECT_EQ(DownloadPattern(d.get(), big.data(), &huge, 1), 0);
    EXPECT_EQ(Out(), "");
}

TEST(BrushHalftone, MakePatternRules) {
    Device d;
    // x1: 255 is white, values at or below the threshold black; the
    // unused bits of a partial last byte are set.
    const BYTE* t = d->pbHTTableB;
    std::vector<BYTE> gray(10 * 2);
    for (int c = 0; c < 10; ++c) {
        gray[c] = 0;
        gray[10 + c] = 255;
    }
    gray[3] = t[3];          // equal to the threshold: black
    gray[4] = t[4] + 1;      // above: white (t[4] < 255)
    BYTE out[4] = {};
    SIZEL sz{10, 2};
    MakePattern_x1_halftone(d.get(), out, gray.data(), &sz);
    EXPECT_EQ(out[0], 0xF7);   // pixel 4 white
    EXPECT_EQ(out[1], 0xFF);   // pixels 8, 9 black, 6 unused bits set
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 0x3F);
    // xN: only a ratio of 4 enlarges; each gray pixel becomes a 4 x 4 block.
    const BYTE img[2] = {0, 255};
    SIZEL in{2, 1}, o4{8, 4}, o3{6, 3};
    BYTE p4[4] = {}, p3[3] = {0x11, 0x22, 0x33};
    MakeDevicePattern(d.get(), img, &in, p4, &o4);
    EXPECT_EQ(std::vector<BYTE>(p4, p4 + 4), std::vector<BYTE>(4, 0xF0));
    MakeDevicePattern(d.get(), img, &in, p3, &o3);
    EXPECT_EQ(p3[0], 0x11);
    EXPECT_EQ(p3[2], 0x33);
}

TEST(BrushRop, Tables) {
    const BYTE want[17] = {240, 0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
    for (ULONG m = 0; m <= 16; ++m) EXPECT_EQ(mapbinaryrop(m), want[m]) << m;
    EXPECT_EQ(mapbinaryrop(99), 240);
    struct {
        ULONG rop4, flags;
    } rops[] = {{0xCCCC, 0x11}, {0xF0F0, 0x22}, {0xAAAA, 0}, {0x0000, 0}, {0xFFFF, 0}, {0x5A5A, 0x22},
                {0xB8B8, 0x33}, {0x6666, 0x11}, {0x3333, 0x11}, {0x0F0F, 0x22}, {0xAACC, 0x11}};
    for (auto& r : rops) EXPECT_EQ(CheckRop4(r.rop4), r.flags) << std::hex << r.rop4;
}

TEST(BrushRop, CommandsAndTransparency) {
    struct Case {
        ULONG value;
        INT form, src, pat;
        const char* want;
    } cases[] = {
        {0xCCCC, 4, 3, 1, "\x1b*l204O\x1b*v1N\x1b*v1O"},
        {0xAACC, 4, 2, 2, "\x1b*l204O\x1b*v0N\x1b*v0O"},
        {0xCC0020, 3, 3, 1, "\x1b*l204O\x1b*v1N\x1b*v1O"},
        {13, 2, 1, 3, "\x1b*l240O\x1b*v1N\x1b*v1O"},
        {17, 2, 1, 1, ""},
    };
    for (const Case& c : cases) {
        Device d;
        SetRopCode(d.get(), c.value, c.form, c.src, c.pat);
        EXPECT_EQ(Out(), c.want) << std::hex << c.value;
        // Cached: the same again sends nothing.
        Clear();
        SetRopCode(d.get(), c.value, c.form, c.src, c.pat);
        EXPECT_EQ(Out(), "");
    }
    Device d;
    d->lGL2Mode = 1;
    CallRopCommand(d.get(), 0x88, 3, 2);
    EXPECT_EQ(Out(), "MC1,136TR");
}

TEST(BrushRects, IntersectAndClipMerge) {
    RECTL out{9, 9, 9, 9};
    const RECTL a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{5, 5, 15, 15};
    EXPECT_FALSE(IntersectRectl(&out, &a, &b));   // touching edges
    EXPECT_TRUE(Eq(*&out, RECTL{9, 9, 9, 9}));
    EXPECT_TRUE(IntersectRectl(&out, &a, &c));
    EXPECT_TRUE(Eq(*&out, RECTL{5, 5, 10, 10}));
    RECTL e;
    set_rect_empty(&e);
    EXPECT_TRUE(is_rect_empty(&e));

    CLIPENUM ce{};
    ce.c = 5;
    ce.arcl[0] = {0, 0, 100, 10};
    ce.arcl[1] = {0, 10, 100, 20};     // same left/right, top touches: merged
    ce.arcl[2] = {0, 30, 100, 40};     // gap: kept
    ce.arcl[3] = {100, 30, 150, 40};   // same top/bottom, left touches: merged
    ce.arcl[4] = {0, 50, 10, 60};
    OptimizeClipRegion(&ce);
    ASSERT_EQ(ce.c, 3u);
    EXPECT_TRUE(Eq(*&ce.arcl[0], RECTL{0, 0, 100, 20}));
    EXPECT_TRUE(Eq(*&ce.arcl[1], RECTL{0, 30, 150, 40}));
    EXPECT_TRUE(Eq(*&ce.arcl[2], RECTL{0, 50, 10, 60}));
}

TEST(BrushGray, ColourMappingAndFlip) {
    Device d;
    const BYTE rgb[3] = {255, 0, 0}, bgr[3] = {0, 0, 255};
    EXPECT_EQ(GrayScale(rgb, d.get()), 76);
    EXPECT_EQ(SwapGrayScale(bgr, d.get()), 76);
    // With the density flag the front end's mapping runs first.
    static FRONTPDEV* seen;
    d->pFrontPdev = reinterpret_cast<FRONTPDEV*>(d.get());
    d->devext.pfnMapColors = [](FRONTPDEV* f, ULONG* c, ULONG n, ULONG_PTR) -> BOOL {
        seen = f;
        if (n == 1) *c = 0x0000FF00;   // everything becomes green
        return TRUE;
    };
    d->lDensity = 1;
    EXPECT_EQ(GrayScale(rgb, d.get()), 150);
    EXPECT_EQ(seen, d->pFrontPdev);
    EXPECT_EQ(GrayScaleEX(1, 2, 3, nullptr), (30 + 118 + 33) / 100);
    BYTE row[5] = {1, 2, 3, 4, 5};
    DoXflip8(row, 5);
    EXPECT_EQ(std::vector<BYTE>(row, row + 5), (std::vector<BYTE>{5, 4, 3, 2, 1}));
}
