// The drawing entries on a vector-mode device with a started page: which
// calls the engine keeps, which are refused, which are written, and how a
// realised pattern brush is described.
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "gdiint.h"
#include "pclxl/xlvector.h"
#include "pxltok.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

class XlDraw : public XlDevice {
protected:
    void SetUp() override {
        XlDevice::SetUp();
        image_ = Image();
    }
    void TearDown() override {
        if (d_.pdev) {
            HV_SendPage(d_.pso);
            HV_EndDoc(d_.pso, 0);
            Disable(d_);
        }
        XlDevice::TearDown();
    }
    // Enables the device of image_ and starts a document and a page.
    void Start() {
        d_ = Enable(image_);
        ASSERT_NE(d_.pdev, nullptr);
        ASSERT_TRUE(HV_StartDoc(d_.pso, const_cast<LPWSTR>(u"doc"), 7));
        ASSERT_TRUE(HV_StartPage(d_.pso));
        mark_ = DataStream().size();
    }
    // The operators written since the last call.
    pxltok::Result Since() {
        const std::string all = DataStream();
        const std::string part = all.substr(mark_);
        mark_ = all.size();
        pxltok::Options o;
        o.fragment = true;
        return pxltok::Tokenize(part, o);
    }
    static size_t Count(const pxltok::Result& r, const std::string& name) { return r.All(name).size(); }

    std::vector<BYTE> image_;
    Device d_;
    size_t mark_ = 0;
};

// A closed square path.
rx::gdi::PathPtr Square() {
    auto path = rx::gdi::CreatePath();
    POINTFIX pts[3] = {{100 * 16, 10 * 16}, {100 * 16, 100 * 16}, {10 * 16, 100 * 16}};
    PATHOBJ_bMoveTo(path.get(), POINTFIX{10 * 16, 10 * 16});
    PATHOBJ_bPolyLineTo(path.get(), pts, 3);
    PATHOBJ_bCloseFigure(path.get());
    return path;
}

TEST_F(XlDraw, EntryCases) {
    Start();
    auto path = Square();
    BRUSHOBJ black{};
    black.iSolidColor = 0;
    RECTL rc = {10, 10, 50, 50};
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        BOOL result;
        size_t paints;     // PaintPath and Rectangle operators written
    };
    LINEATTRS cosmetic{};
    LINEATTRS wide{};
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 8.0f;
    const Case cases[] = {
        {"BitBlt 0xAAAA", [&] { return HV_BitBlt(d_.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xAAAA); }, TRUE, 0},
        {"BitBlt pattern copy", [&] { return HV_BitBlt(d_.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xF0F0); }, TRUE, 1},
        {"BitBlt source without source", [&] { return HV_BitBlt(d_.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xCCCC); }, FALSE, 0},
        {"FillPath invert", [&] { return HV_FillPath(d_.pso, path.get(), nullptr, &black, nullptr, 0x0606, FP_ALTERNATEMODE); }, FALSE, 0},
        {"FillPath no operation", [&] { return HV_FillPath(d_.pso, path.get(), nullptr, &black, nullptr, 0x0B0B, FP_ALTERNATEMODE); }, TRUE, 0},
        {"FillPath copy pen", [&] { return HV_FillPath(d_.pso, path.get(), nullptr, &black, nullptr, 0x0D0D, FP_WINDINGMODE); }, TRUE, 1},
        {"StrokePath geometric black", [&] { return HV_StrokePath(d_.pso, path.get(), nullptr, nullptr, &black, nullptr, &wide, 0x0101); }, FALSE, 0},
        {"StrokePath cosmetic black", [&] { return HV_StrokePath(d_.pso, path.get(), nullptr, nullptr, nullptr, nullptr, &cosmetic, 0x0101); }, TRUE, 1},
        {"StrokeAndFillPath", [&] { return HV_StrokeAndFillPath(d_.pso, path.get(), nullptr, nullptr, &black, &cosmetic, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE); }, TRUE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        const pxltok::Result r = Since();
        EXPECT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(Count(r, "PaintPath") + Count(r, "Rectangle"), c.paints);
        // Calls decided before the ROP analysis write nothing at all.
        const std::string n = c.name;
        if (n == "BitBlt 0xAAAA" || n == "FillPath no operation" || n == "FillPath invert" ||
            n == "StrokePath geometric black")
            EXPECT_TRUE(r.ops.empty());
    }
    // The cosmetic black line: a black pen, ROP of a pen copy.
    EXPECT_TRUE(HV_StrokePath(d_.pso, path.get(), nullptr, nullptr, nullptr, nullptr, &cosmetic, 0x1010));
    const pxltok::Result white = Since();
    ASSERT_EQ(Count(white, "SetPenSource"), 1u);
    EXPECT_EQ(white.All("SetPenSource")[0]->Num("GrayLevel"), 255);
    EXPECT_EQ(HV_GetGlyphMode(reinterpret_cast<DHPDEV>(d_.pdev), nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

TEST_F(XlDraw, FilledPathsGetTheirOutline) {
    struct Case {
        BYTE host;      // byte 178
        BYTE copyRule;  // byte 176
        MIX mix;
        size_t paints;
    } cases[] = {{0, 0, 0x0D0D, 1}, {1, 0, 0x0909, 2}, {0, 1, 0x0D0D, 2}, {0, 1, 0x0404, 2}, {0, 1, 0x0909, 1}};
    Start();
    auto path = Square();
    BRUSHOBJ black{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.host) << " " << int(c.copyRule) << " " << std::hex << c.mix);
        d_.pdev->rdm.ab178[0] = c.host;
        d_.pdev->rdm.bHairLine = c.copyRule;
        EXPECT_TRUE(HV_FillPath(d_.pso, path.get(), nullptr, &black, nullptr, c.mix, FP_ALTERNATEMODE));
        EXPECT_EQ(Count(Since(), "PaintPath"), c.paints);
    }
}

// Windows 2000 up to its fourth service pack hands DrvGradientFill the
// vertices with red and blue exchanged: the renderer fills with the two put
// back; later service packs and other systems fill the colours as given.
TEST_F(XlDraw, GradientColoursOfWindows2000UpToServicePack4) {
    HBITMAP hbm = EngCreateBitmap(SIZEL{8, 2}, 24, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bmp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(bmp, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Windows", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    struct Case {
        const char16_t* profile;
        DWORD csd;   // the registry's service-pack word
        bool swapped;
    };
    for (const Case& c : {Case{u"2000", 0x400, true}, Case{u"2000", 0x300, true}, Case{u"2000", 0x500, false},
                          Case{u"xp", 0x200, false}, Case{u"nt4", 0x600, false}}) {
        SCOPED_TRACE(testing::Message() << rx::ToUtf8(c.profile) << " " << c.csd);
        ASSERT_TRUE(RxSetProcessOsProfile(c.profile, static_cast<WORD>(c.csd >> 8)));
        ASSERT_EQ(RegSetValueExW(key, u"CSDVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.csd), 4),
                  ERROR_SUCCESS);
        // Pure red from the caller.
        TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {8, 2, 0xFF00, 0, 0, 0}};
        const TRIVERTEX given[2] = {v[0], v[1]};
        GRADIENT_RECT mesh{0, 1};
        RECTL ext{0, 0, 8, 2};
        std::memset(bmp->pvBits, 0, bmp->cjBits);
        ASSERT_TRUE(HV_GradientFill(bmp, nullptr, nullptr, v, 2, &mesh, 1, &ext, nullptr, GRADIENT_FILL_RECT_H));
        const auto* px = static_cast<const BYTE*>(bmp->pvScan0);   // blue, green, red
        EXPECT_EQ(px[0], c.swapped ? 0xFF : 0x00);
        EXPECT_EQ(px[2], c.swapped ? 0x00 : 0xFF);
        EXPECT_EQ(std::memcmp(v, given, sizeof v), 0) << "the caller's vertices stay as they were";
    }
    RxSetProcessOsProfile(nullptr, 0);
    RegCloseKey(key);
    EngUnlockSurface(bmp);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

TEST_F(XlDraw, CopiesAndStretches) {
    Start();
    // A copy from a device surface erases the target to white.
    HBITMAP hbm = EngCreateBitmap(SIZEL{16, 4}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bmp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(bmp, nullptr);
    std::memset(bmp->pvBits, 0, bmp->cjBits);
    RECTL all = {0, 0, 16, 4};
    POINTL zero{0, 0};
    EXPECT_EQ(d_.pso->iType, static_cast<ULONG>(STYPE_DEVICE));
    EXPECT_TRUE(HV_CopyBits(bmp, d_.pso, nullptr, nullptr, &all, &zero));
    for (LONG y = 0; y < 4; ++y)
        for (LONG i = 0; i < 2; ++i) ASSERT_EQ(static_cast<const BYTE*>(bmp->pvBits)[4 * y + i], 0xFF);
    // A copy to the page is an image.
    ULONG palette[2] = {0, 0xFFFFFF};
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 2;
    xlo.pulXlate = palette;
    RECTL at = {100, 100, 116, 104};
    EXPECT_TRUE(HV_CopyBits(d_.pso, bmp, nullptr, &xlo, &at, &zero));
    EXPECT_EQ(Count(Since(), "BeginImage"), 1u);
    // Stretches are written when images are sent without halftoning; a
    // reversed destination goes to the engine.
    d_.pdev->rdm.bColorMode = 5;
    RECTL big = {200, 200, 232, 208};
    EXPECT_TRUE(HV_StretchBlt(d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, nullptr, &big, &all, nullptr, COLORONCOLOR));
    EXPECT_EQ(Count(Since(), "BeginImage"), 1u);
    RECTL reversed = {232, 200, 200, 208};
    HV_StretchBlt(d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, nullptr, &reversed, &all, nullptr, COLORONCOLOR);
    EXPECT_EQ(Count(Since(), "BeginImage"), 0u);
    // A source rectangle reaching past the bitmap is the engine's too.
    RECTL past = {0, 0, 17, 4};
    HV_StretchBlt(d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, nullptr, &big, &past, nullptr, COLORONCOLOR);
    EXPECT_EQ(Count(Since(), "BeginImage"), 0u);
    EngUnlockSurface(bmp);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

TEST_F(XlDraw, RealizedBrushesAreDescribedByDepth) {
    struct Case {
        ULONG format;
        ULONG bpp;
        BYTE rop;       // the cached ROP: 0xCC uses the source
        ULONG flags;
    } cases[] = {
        {BMF_1BPP, 1, 0xF0, 0x101},    {BMF_1BPP, 1, 0xCC, 0x10101},   {BMF_4BPP, 4, 0xF0, 0x101},
        {BMF_8BPP, 8, 0xF0, 0x10101},  {BMF_16BPP, 16, 0xCC, 0x40101}, {BMF_24BPP, 24, 0xCC, 0x101},
        {BMF_32BPP, 32, 0xCC, 0x20101},
    };
    Start();   // a monochrome device: 8-bit patterns are expanded to gray
    for (const bool keep : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << (keep ? " kept" : " downloaded now"));
        ASSERT_TRUE(CGS_SetROP(d_.pdev, c.rop));
        // Feature flag 0x02: the pattern kept in the brush, or only downloaded.
        d_.pdev->core.bFeatures = keep ? 0xFF : 0xFD;
        HBITMAP hbm = EngCreateBitmap(SIZEL{8, 8}, static_cast<LONG>(((8 * c.bpp + 31) / 32) * 4), c.format,
                                      BMF_TOPDOWN, nullptr);
        SURFOBJ* pat = EngLockSurface(reinterpret_cast<HSURF>(hbm));
        ASSERT_NE(pat, nullptr);
        for (ULONG i = 0; i < pat->cjBits; ++i) static_cast<BYTE*>(pat->pvBits)[i] = static_cast<BYTE>(i * 37);
        HPALETTE hpal = c.bpp <= 8 ? rx::gdi::DefaultPalette(c.format) : nullptr;
        auto brush = rx::gdi::CreatePatternBrush(d_.pso, pat, nullptr, hpal, HS_DDI_MAX);
        ASSERT_TRUE(brush);
        auto* prb = static_cast<XLRBRUSH*>(BRUSHOBJ_pvGetRbrush(brush.get()));
        ASSERT_NE(prb, nullptr);
        if (keep) {
            EXPECT_EQ(prb->flBitmap, c.flags);
            EXPECT_NE(prb->so.pvBits, nullptr);
        } else {
            EXPECT_EQ(prb->so.pvBits, nullptr);
        }
        const pxltok::Result r = Since();
        std::string text;
        for (const auto& op : r.ops) text += op.Text() + "\n";
        EXPECT_TRUE(r.ok()) << r.Errors() << text;
        EXPECT_EQ(Count(r, "EndRastPattern"), 1u);
        ASSERT_EQ(Count(r, "BeginRastPattern"), 1u);
        EXPECT_EQ(r.All("BeginRastPattern")[0]->Num("PatternDefineID"), prb->ulPatternId);
        EngUnlockSurface(pat);
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
}

}  // namespace

namespace {

// The halftoned stretch of vector mode cuts the destination into bands of
// ((2,097,152 / width) / 24) x 24 rows, each sent as a one-bit image; a
// destination off the sheet draws nothing and succeeds.
TEST_F(XlDraw, HalftoneBltSendsBands) {
    Start();
    HBITMAP hbm = EngCreateBitmap(SIZEL{40, 30}, 120, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bmp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(bmp, nullptr);
    std::memset(bmp->pvBits, 0x80, bmp->cjBits);
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TRIVIAL;
    xlo.iSrcType = PAL_BGR;
    RECTL src = {0, 0, 40, 30};
    struct Case {
        RECTL dest;
        std::vector<double> heights;   // of the band images
    };
    const Case cases[] = {
        {{100, 100, 4900, 1100}, {432, 432, 136}},
        {{10, 10, 234, 110}, {100}},
        {{50, 50, 5042, 550}, {408, 92}},
        {{-500, -500, -100, -100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest.right);
        EXPECT_TRUE(Raster_HalftoneBlt(d_.pdev, d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, &c.dest, nullptr, &src,
                                       nullptr, nullptr, HALFTONE));
        const pxltok::Result r = Since();
        const auto images = r.All("BeginImage");
        ASSERT_EQ(images.size(), c.heights.size());
        long ink = 0, dots = 0;
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i]->Num("ColorDepth"), 0);
            EXPECT_EQ(images[i]->Num("SourceHeight"), c.heights[i]);
            EXPECT_EQ(images[i]->Num("SourceWidth"), c.dest.right - c.dest.left);
        }
        for (const pxltok::Op* op : r.All("ReadImage"))
            for (const std::string& row : op->rows)
                for (unsigned char b : row) {
                    ink += 8 - __builtin_popcount(b);
                    dots += 8;
                }
        // Gray 128 is about half ink.
        if (dots) EXPECT_NEAR(static_cast<double>(ink) / dots, 0.5, 0.05);
    }
    EngUnlockSurface(bmp);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

}  // namespace

namespace {

// The kit's own stretch modes are rendered by the raster kit and reach the
// page as one-bit images; mode 5 stays the engine's.
TEST_F(XlDraw, KitStretchModesGoThroughTheKit) {
    Start();
    HBITMAP hbm = EngCreateBitmap(SIZEL{40, 30}, 120, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bmp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(bmp, nullptr);
    std::memset(bmp->pvBits, 0x40, bmp->cjBits);
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TRIVIAL;
    xlo.iSrcType = PAL_BGR;
    RECTL src = {0, 0, 40, 30};
    RECTL dest = {100, 100, 260, 220};
    // Modes 6 and 7 are always the kit's; 1 to 4 only while feature flag
    // 0x04 is set (enabling clears it in raster mode); the rest is mode 5.
    struct Mode {
        BYTE features;
        ULONG mode, kit;
    } modes[] = {{0xFF, 1, 1}, {0xFF, 3, 3}, {0xFF, 4, 4}, {0xFF, 5, 5}, {0xFF, 6, 6}, {0xFF, 7, 7},
                 {0xFF, 0, 5}, {0xFF, 8, 5}, {0xFB, 1, 5}, {0xFB, 3, 5}, {0xFB, 6, 6}, {0xFB, 7, 7}};
    for (const Mode& m : modes) {
        d_.pdev->core.bFeatures = m.features;
        EXPECT_EQ(XlKitStretchMode(d_.pdev, m.mode), m.kit) << std::hex << int(m.features) << " " << m.mode;
    }
    d_.pdev->core.bFeatures = 0xFF;
    EXPECT_TRUE(Raster_StretchBlt(d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, nullptr, &dest, &src, nullptr, 6));
    const pxltok::Result r = Since();
    const auto images = r.All("BeginImage");
    ASSERT_FALSE(images.empty());
    for (const pxltok::Op* op : images) EXPECT_EQ(op->Num("ColorDepth"), 0) << op->Text();
    EngUnlockSurface(bmp);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

}  // namespace

namespace {

// One-bit pixels of the band images of a stream placed by their SetCursor
// on a canvas covering `area`: 1 black, 0 white, 2 not drawn.
std::vector<BYTE> BandPixels(const pxltok::Result& r, const RECTL& area) {
    const long aw = area.right - area.left, ah = area.bottom - area.top;
    std::vector<BYTE> px(static_cast<size_t>(aw) * ah, 2);
    long cx = 0, cy = 0, x0 = 0, y0 = 0, w = 0, line = 0;
    for (const pxltok::Op& op : r.ops) {
        const std::string n = op.Name();
        if (n == "SetCursor") {
            cx = static_cast<long>(op.Num("Point", 0));
            cy = static_cast<long>(op.Num("Point", 1));
        } else if (n == "BeginImage") {
            x0 = cx - area.left;
            y0 = cy - area.top;
            line = 0;
            w = static_cast<long>(op.Num("SourceWidth"));
        } else if (n == "ReadImage") {
            for (const std::string& row : op.rows) {
                for (long x = 0; x < w; ++x) {
                    const long px0 = x0 + x, py0 = y0 + line;
                    if (px0 < 0 || py0 < 0 || px0 >= aw || py0 >= ah) continue;
                    px[static_cast<size_t>(py0) * aw + px0] = !((static_cast<BYTE>(row[x / 8]) >> (7 - x % 8)) & 1);
                }
                ++line;
            }
        }
    }
    return px;
}

// The halftoned stretch cut into bands gives the image the kit renders in
// one piece: error diffusion runs on from band to band.
TEST_F(XlDraw, HalftoneBandsEqualTheWholeImage) {
    Start();
    constexpr LONG kSrcW = 60, kSrcH = 45;
    HBITMAP hbm = EngCreateBitmap(SIZEL{kSrcW, kSrcH}, 180, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bmp = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(bmp, nullptr);
    for (LONG y = 0; y < kSrcH; ++y)
        for (LONG x = 0; x < kSrcW; ++x) {
            BYTE* p = static_cast<BYTE*>(bmp->pvScan0) + bmp->lDelta * y + 3 * x;
            p[0] = static_cast<BYTE>(x * 4);
            p[1] = static_cast<BYTE>(y * 5);
            p[2] = static_cast<BYTE>((x + y) * 2);
        }
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TRIVIAL;
    xlo.iSrcType = PAL_BGR;
    RECTL src = {0, 0, kSrcW, kSrcH};
    const RECTL dest = {100, 100, 4900, 1000};   // bands of 432, 432 and 36 rows
    // A mode other than 1 to 4: the kit's error diffusion (blit type 6).
    ASSERT_TRUE(Raster_HalftoneBlt(d_.pdev, d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, &dest, nullptr, &src,
                                   nullptr, nullptr, 6));
    const pxltok::Result r = Since();
    ASSERT_EQ(r.All("BeginImage").size(), 3u);
    const std::vector<BYTE> px = BandPixels(r, dest);
    // The kit's one-piece rendering of the same destination.
    HVRASHOST host = d_.pdev->rashost;   // the same colour mapping, no kept object
    host.pHTObj = nullptr;
    host.rclHT = RECTL{};
    const LONG w = dest.right - dest.left, h = dest.bottom - dest.top;
    RECTL whole = {0, 0, w, h};
    KITIMAGE* pki = HVRasCreateDC(d_.pdev->hdev, d_.pso, &whole, 6);
    ASSERT_NE(pki, nullptr);
    RECTL kit = whole, dev = dest;
    ASSERT_TRUE(HVRasStretchBlt2(&host, pki, d_.pso, bmp, nullptr, nullptr, &xlo, nullptr, nullptr, &kit, &dev, &src,
                                 nullptr, 6));
    long differ = 0;
    for (LONG y = 0; y < h; ++y) {
        const BYTE* row = static_cast<const BYTE*>(pki->so.pvScan0) + static_cast<LONGLONG>(pki->so.lDelta) * y;
        for (LONG x = 0; x < w; ++x) {
            const BYTE got = px[static_cast<size_t>(y) * w + x];
            ASSERT_NE(got, 2) << x << "," << y;
            differ += got != !((row[x / 8] >> (7 - x % 8)) & 1);
        }
    }
    EXPECT_EQ(differ, 0);
    vEndKitImageSession(pki);
    HVRasEndPage(&host);
    EngUnlockSurface(bmp);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

// Raster mode's copy: a whole one-bit band goes through EngCopyBits bit for
// bit; a 24-bit source is halftoned (gray 128 is about half ink, where a
// plain copy would give one colour).
TEST(XlRasterOutput, CopyBitsOfBandsAndColourSources) {
    auto surface = [](ULONG format, LONG cx, LONG cy) {
        HBITMAP hbm = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
        return EngLockSurface(reinterpret_cast<HSURF>(hbm));
    };
    auto release = [](SURFOBJ* so) {
        HSURF h = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(h);
    };
    SURFOBJ* band = surface(BMF_1BPP, 96, 40);
    SURFOBJ* page = surface(BMF_1BPP, 96, 40);
    ASSERT_TRUE(band && page);
    for (ULONG i = 0; i < band->cjBits; ++i) static_cast<BYTE*>(band->pvBits)[i] = static_cast<BYTE>(i * 29 + 7);
    RECTL all = {0, 0, 96, 40};
    POINTL zero = {0, 0};
    ASSERT_TRUE(Raster_CopyBits(page, band, nullptr, nullptr, &all, &zero));
    EXPECT_EQ(std::memcmp(page->pvBits, band->pvBits, band->cjBits), 0);

    SURFOBJ* colour = surface(BMF_24BPP, 96, 40);
    ASSERT_NE(colour, nullptr);
    std::memset(colour->pvBits, 0x80, colour->cjBits);
    std::memset(page->pvBits, 0xFF, page->cjBits);
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TRIVIAL;
    xlo.iSrcType = PAL_BGR;
    ASSERT_TRUE(Raster_CopyBits(page, colour, nullptr, &xlo, &all, &zero));
    long ink = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 96; ++x)
            ink += !((static_cast<const BYTE*>(page->pvScan0)[page->lDelta * y + x / 8] >> (7 - x % 8)) & 1);
    EXPECT_NEAR(static_cast<double>(ink) / (96 * 40), 0.5, 0.1);
    release(colour);
    release(page);
    release(band);
}

}  // namespace
