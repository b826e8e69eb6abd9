#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "rx/userres.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "printer_fixture.h"
#include "rxtest.h"
#include "settings/strcache.h"
#include "settings/toneramp.h"
#include "setlib/pictures.h"

namespace {

// A white 32-bit canvas that stands for the dialog: GetDC hands it out.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px_), nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bm_);
        Fill(0xFFFFFF);
        HDC dc = dc_;
        rx::ui::SetDcProvider([dc](HWND) { return dc; }, [](HWND, HDC) {});
    }
    ~Canvas() {
        rx::ui::SetDcProvider(nullptr, nullptr);
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bm_);
    }
    void Fill(uint32_t rgb) { std::fill(px_, px_ + w_ * h_, rgb); }
    uint32_t At(int x, int y) const { return px_[y * w_ + x] & 0xFFFFFF; }
    // Pixels of the area that differ from `rgb`.
    int CountNot(uint32_t rgb, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != rgb;
        return n;
    }
    int Dark(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (At(x, y) & 0xFF) < 128;
        return n;
    }
    HDC dc() const { return dc_; }

private:
    int w_, h_;
    HBITMAP bm_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* px_ = nullptr;
};

// The string library of a printer's driver directory, as a sheet has it.
class PictureServices : public printerfx::PrinterFixture {
protected:
    void SetUp() override {
        printerfx::PrinterFixture::SetUp();
        ASSERT_NE(LoadResourceLibrary(), nullptr);
        std::u16string path = rx::FromUtf8(rxtest::BinDir() + "/rxsetlib_pictures.so");
        test_ = LoadLibraryW(path.c_str());
        ASSERT_NE(test_, nullptr);
    }
    void TearDown() override {
        if (test_) FreeLibrary(test_);
        FreeResourceLibrary();
        printerfx::PrinterFixture::TearDown();
    }
    HMODULE Shipped() const {
        RESOURCECACHEINFO info{};
        vGetResourceCacheInfo(&info);
        return info.hModule;
    }
    rxtest::TempRoot root_;
    HMODULE test_ = nullptr;
};

// ---- grey planes ------------------------------------------------------------------

// The density adjustment takes the Density preview's tone ramps: every grey
// value at every level is the table's (the identity at 0 and outside -5 to
// +1), and the picture's telling entries hold.
TEST(Density, TonesAreTheRampTable) {
    const int inputs[] = {0, 16, 32, 64, 96, 128, 160, 192, 224, 254};
    struct Case {
        int level;
        int outputs[10];   // the telling entries of the picture; -1: the identity
    } cases[] = {
        {1, {0, 5, 13, 37, 67, 102, 141, 183, 224, 254}},
        {-1, {45, 58, 72, 98, 125, 152, 177, 201, 224, 254}},
        {-2, {75, 87, 99, 123, 147, 168, 187, 204, 224, 254}},
        {-3, {34, 89, 113, 144, 165, 182, 197, 210, 224, 254}},
        {-4, {58, 116, 139, 165, 183, 197, 208, 218, 227, 254}},
        {-5, {110, 159, 174, 191, 202, 210, 216, 221, 226, 254}},
        {0, {-1}}, {2, {-1}}, {-6, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::vector<BYTE> plane(256);
        std::iota(plane.begin(), plane.end(), 0);
        DENSITYSETTINGS s{c.level, 0, 0, false};
        vApplyDensity(plane.data(), 16, 16, &s);
        for (int g = 0; g < 256; ++g) ASSERT_EQ(plane[static_cast<size_t>(g)], bDensityRampValue(c.level, static_cast<BYTE>(g))) << g;
        if (c.outputs[0] < 0) {
            EXPECT_EQ(pGetDensityRamp(c.level), nullptr);
            continue;
        }
        EXPECT_EQ(plane[255], 255);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(plane[static_cast<size_t>(inputs[i])], c.outputs[i]) << "at " << inputs[i];
    }
}

// One value through the whole adjustment on a small plane.
std::vector<BYTE> Adjusted(BYTE value, int w, int h, DENSITYSETTINGS s) {
    std::vector<BYTE> plane(static_cast<size_t>(w * h), value);
    vApplyDensity(plane.data(), w, h, &s);
    return plane;
}

TEST(Density, AdjustmentEdgeCases) {
    EXPECT_EQ(Adjusted(128, 1, 1, {1, 0, 0, false})[0], 102);
    EXPECT_EQ(Adjusted(0, 1, 1, {-5, 0, 0, false})[0], 110);
    // Level 0 and unknown levels change nothing.
    for (int level : {0, 7}) {
        std::vector<BYTE> ramp(256);
        std::iota(ramp.begin(), ramp.end(), 0);
        std::vector<BYTE> out = ramp;
        DENSITYSETTINGS s{level, 0, 0, false};
        vApplyDensity(out.data(), 16, 16, &s);
        EXPECT_EQ(out, ramp) << level;
    }
    // Error diffusion's light value of 200 is capped.
    EXPECT_EQ(Adjusted(200, 1, 1, {0, DENSITY_HALFTONE_DIFFUSION, 0, false})[0], 255);
    // Toner save: marked cells (row + column even) only.
    struct Case {
        BYTE in, marked;
    } toner[] = {{160, 255}, {100, 200}, {155, 255}, {0, 100}};
    for (const Case& c : toner) {
        std::vector<BYTE> p = Adjusted(c.in, 4, 4, {0, 0, 0, true});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(p[static_cast<size_t>(y * 4 + x)], (x + y) % 2 == 0 ? c.marked : c.in)
                    << int(c.in) << " at " << x << "," << y;
    }
}

TEST(Density, OrderedDitherThresholds) {
    // Grey 128: 4 x 4 gives t = 8, light where the matrix holds 8 or less;
    // 3 x 3 gives t = 5, light where it holds 5 or less.
    const int m4[4][4] = {{15, 11, 4, 2}, {5, 9, 8, 12}, {3, 10, 7, 14}, {16, 4, 13, 1}};
    const int m3[3][3] = {{8, 5, 2}, {3, 4, 6}, {1, 7, 9}};
    const BYTE light = 166, dark = 90;  // (128 x 13 + 5) / 10, (128 x 7 + 5) / 10
    std::vector<BYTE> p(64, 128);
    vOrderedDither(p.data(), 8, 8, DENSITY_DITHER_4X4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(p[static_cast<size_t>(y * 8 + x)], m4[y % 4][x % 4] <= 8 ? light : dark) << x << "," << y;
    std::vector<BYTE> q(36, 128);
    vOrderedDither(q.data(), 6, 6, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(q[static_cast<size_t>(y * 6 + x)], m3[y % 3][x % 3] <= 5 ? light : dark) << x << "," << y;
    // White stays white and black stays black under both matrices.
    for (int pattern : {DENSITY_DITHER_4X4, 0}) {
        std::vector<BYTE> w(16, 255), b(16, 0);
        vOrderedDither(w.data(), 4, 4, pattern);
        vOrderedDither(b.data(), 4, 4, pattern);
        EXPECT_EQ(w, std::vector<BYTE>(16, 255));
        EXPECT_EQ(b, std::vector<BYTE>(16, 0));
    }
}

TEST(Density, ErrorDiffusionKeepsTheMeanTone) {
    // A mid grey comes out as a mix of the two values with about the mean of the input.
    std::vector<BYTE> p(32 * 32, 100);
    vErrorDiffusion(p.data(), 32, 32);
    long sum = 0;
    int lights = 0;
    for (BYTE v : p) {
        EXPECT_TRUE(v == 70 || v == 130) << int(v);
        sum += v;
        lights += v == 130;
    }
    EXPECT_GT(lights, 0);
    EXPECT_NEAR(static_cast<double>(sum) / p.size(), 100.0, 3.0);
}

TEST(Density, WorkBufferHeadersAndGreyConversion) {
    LPBYTE buf = pCreateDibBuffer(3, 2);
    ASSERT_NE(buf, nullptr);
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    std::memcpy(&fh, buf, sizeof fh);
    std::memcpy(&ih, buf + sizeof fh, sizeof ih);
    WORD type = fh.bfType;  // fields of the packed header are read by value
    DWORD size = fh.bfSize, offset = fh.bfOffBits;
    EXPECT_EQ(type, 0x4D42);
    EXPECT_EQ(size, 3u * 2 * 4 + 54);
    EXPECT_EQ(offset, 54u);
    EXPECT_EQ(ih.biSize, 40u);
    EXPECT_EQ(ih.biWidth, 3);
    EXPECT_EQ(ih.biHeight, 2);
    EXPECT_EQ(ih.biBitCount, 32);
    // Blue, green, red: grey = (r x 30 + g x 59 + b x 11) / 100.
    BYTE* px = buf + 54;
    const BYTE pixels[6][4] = {{0, 0, 255, 7}, {0, 255, 0, 7}, {255, 0, 0, 7}, {255, 255, 255, 7}, {0, 0, 0, 7}, {10, 20, 30, 7}};
    std::memcpy(px, pixels, sizeof pixels);
    BYTE grey[6];
    GreyFromDib(px, grey, 3, 2);
    EXPECT_EQ(grey[0], 76);
    EXPECT_EQ(grey[1], 150);
    EXPECT_EQ(grey[2], 28);
    EXPECT_EQ(grey[3], 255);
    EXPECT_EQ(grey[4], 0);
    EXPECT_EQ(grey[5], (30 * 30 + 20 * 59 + 10 * 11) / 100);
    DibFromGrey(grey, px, 3, 2);
    EXPECT_EQ(px[0], 76);
    EXPECT_EQ(px[2], 76);
    EXPECT_EQ(px[3], 7);  // the fourth byte stays
    vFreeGlobalPtr(buf);
    vFreeGlobalPtr(nullptr);
    EXPECT_EQ(pCreateDibBuffer(0, 5), nullptr);
    EXPECT_EQ(pCreateGreyPlane(-1, 5), nullptr);
}

// ---- pictures in a dialog ---------------------------------------------------------------

TEST_F(PictureServices, DensityPictureDarkensAndLightensByLevel) {
    Canvas canvas(200, 160);
    HGLOBAL pc = hCreatePictureCtrl(Shipped(), nullptr, nullptr, 11202, 0, 0, 0, 10, 20);
    ASSERT_NE(pc, nullptr);
    auto darkAt = [&](int level) {
        canvas.Fill(0xFFFFFF);
        DENSITYSETTINGS s{level, DENSITY_HALFTONE_ORDERED, DENSITY_DITHER_4X4, false};
        vDrawDensityPicture(pc, &s, 11202);
        return canvas.Dark(10, 20, 170, 140);
    };
    int normal = darkAt(0), darker = darkAt(1), lighter = darkAt(-5);
    EXPECT_GT(normal, 1000);
    EXPECT_GT(darker, normal);
    EXPECT_LT(lighter, normal);
    // Drawn at the control's place only, whole.
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 200, 20), 0);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 170, 0, 200, 160), 0);
    // Grey pixels only.
    for (int y = 20; y < 140; y += 7)
        for (int x = 10; x < 170; x += 5) {
            uint32_t c = canvas.At(x, y);
            ASSERT_EQ(c & 0xFF, (c >> 8) & 0xFF);
            ASSERT_EQ(c & 0xFF, (c >> 16) & 0xFF);
        }
    FreePictureCtrl(pc);
}

// The image quality page's picture in the tones of the ramp table: where
// the overlay marks text and graphics, drawn without a halftone, every
// pixel is the sample's grey through the Density level's ramp.
TEST_F(PictureServices, DensityPictureTakesTheRampTable) {
    // A picture of the string library in grey (the picture's conversion),
    // rows from the top.
    auto grey = [](UINT id, int& w, int& h) {
        std::vector<BYTE> g;
        HBITMAP bm = hLoadPictureBitmap(id);
        BITMAP b{};
        if (!bm || GetObjectW(bm, sizeof b, &b) == 0) return g;
        w = b.bmWidth;
        h = b.bmHeight;
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        HDC dc = CreateCompatibleDC(nullptr);
        const int rows = GetDIBits(dc, bm, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
        DeleteDC(dc);
        DeleteObject(bm);
        if (rows != h) return g;
        for (uint32_t p : px)
            g.push_back(static_cast<BYTE>((((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100));
        return g;
    };
    int w = 0, h = 0, ow = 0, oh = 0;
    const std::vector<BYTE> sample = grey(11202, w, h), overlay = grey(DENSITY_OVERLAY_ID, ow, oh);
    ASSERT_FALSE(sample.empty());
    ASSERT_FALSE(overlay.empty());
    Canvas canvas(200, 160);
    HGLOBAL pc = hCreatePictureCtrl(Shipped(), nullptr, nullptr, 11202, 0, 0, 0, 10, 20);
    ASSERT_NE(pc, nullptr);
    for (int level : {1, 0, -1, -2, -3, -4, -5}) {
        SCOPED_TRACE(level);
        canvas.Fill(0xFFFFFF);
        DENSITYSETTINGS s{level, 0, 0, false};
        vDrawDensityPicture(pc, &s, 11202);
        long compared = 0, differ = 0;
        std::vector<bool> seen(256);
        for (int y = 0; y < std::min(h, oh); ++y)
            for (int x = 0; x < std::min(w, ow); ++x) {
                if (overlay[static_cast<size_t>(y) * ow + x] != 0) continue;
                const BYTE g = sample[static_cast<size_t>(y) * w + x];
                differ += (canvas.At(10 + x, 20 + y) & 0xFF) != bDensityRampValue(level, g);
                seen[g] = true;
                ++compared;
            }
        EXPECT_GT(compared, 5000);
        EXPECT_GT(std::count(seen.begin(), seen.end(), true), 20) << "grey values compared";
        EXPECT_EQ(differ, 0) << "of " << compared;
    }
    FreePictureCtrl(pc);
}

TEST_F(PictureServices, DensityWalksOnlyTheAreaBothBitmapsCover) {
    // The overlay (48 x 36) is larger than the picture (40 x 30).
    Canvas canvas(64, 48);
    HGLOBAL pc = hCreatePictureCtrl(test_, nullptr, nullptr, 100, 0, 0, 0, 0, 0);
    ASSERT_NE(pc, nullptr);
    DENSITYSETTINGS s{0, 0, 0, false};  // no halftone for the overlay part
    vDrawDensityPicture(pc, &s, 100);
    // Left of the overlay's black part: the picture through the ordered
    // dither; under it: the picture's own greys, untouched.
    EXPECT_EQ(canvas.At(30, 5), 0x808080u);
    EXPECT_EQ(canvas.At(30, 25), 0x202020u);
    uint32_t dithered = canvas.At(5, 5);
    EXPECT_TRUE(dithered == 0x5A5A5Au || dithered == 0xA6A6A6u) << std::hex << dithered;
    // Nothing beyond the picture's 40 x 30.
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 40, 0, 64, 48), 0);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 30, 64, 48), 0);
    FreePictureCtrl(pc);
}

TEST_F(PictureServices, MergedPictureWalksOnlyTheCommonArea) {
    // The given bitmap 200 (8 x 6) is smaller than the control's image 100 (40 x 30).
    Canvas canvas(48, 40);
    HGLOBAL pc = hCreatePictureCtrl(test_, nullptr, nullptr, 100, 0, 0, 0, 0, 0);
    ASSERT_NE(pc, nullptr);
    vDrawMergedPicture(pc, 200);
    EXPECT_EQ(canvas.At(1, 1), 0x969696u);        // black in the bitmap, not white in the image: 150
    EXPECT_EQ(canvas.At(6, 1), 0xD3CFC7u);        // not black: the button face (212, 208, 200) lowered by 1
    EXPECT_EQ(canvas.At(20, 10), 0x808080u);      // outside the bitmap: the image as it is
    EXPECT_EQ(canvas.At(20, 25), 0x202020u);
    FreePictureCtrl(pc);
}

TEST_F(PictureServices, PaintPictureCtrlClipsAndTints) {
    Canvas canvas(64, 32);
    HGLOBAL pc = hCreatePictureCtrl(test_, nullptr, nullptr, 301, 0, 0, 0, 8, 4);
    ASSERT_NE(pc, nullptr);
    // A clip rectangle that misses the picture draws nothing.
    RECT miss{40, 0, 64, 32};
    PaintPictureCtrl(pc, &miss);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 64, 32), 0);
    // A clip rectangle inside: only that part.
    RECT part{10, 6, 14, 9};
    PaintPictureCtrl(pc, &part);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 64, 32), 12);
    EXPECT_EQ(canvas.At(10, 6), 0x0000FFu);
    // Whole, then moved with another raster operation.
    PaintPictureCtrl(pc, nullptr);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 64, 32), 200);
    FreePictureCtrl(pc);

    // The tint paints the brush colour where the tint bitmap (300) is white
    // and keeps the picture where it is black.
    canvas.Fill(0xFFFFFF);
    HGLOBAL tinted = hCreatePictureCtrl(test_, nullptr, nullptr, 301, 0, 300, RGB(255, 0, 0), 0, 0);
    ASSERT_NE(tinted, nullptr);
    PaintPictureCtrl(tinted, nullptr);
    EXPECT_EQ(canvas.At(2, 2), 0xFF0000u);
    EXPECT_EQ(canvas.At(15, 2), 0x0000FFu);
    canvas.Fill(0xFFFFFF);
    PaintPictureCtrlAt(tinted, 30, 0, SRCCOPY);
    EXPECT_EQ(canvas.At(32, 2), 0x0000FFu);
    EXPECT_EQ(canvas.At(2, 2), 0xFFFFFFu);
    FreePictureCtrl(tinted);

    EXPECT_EQ(hCreatePictureCtrl(test_, nullptr, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    PaintPictureCtrl(nullptr, nullptr);
    FreePictureCtrl(nullptr);
}

TEST_F(PictureServices, BlitsByIdFromTheResourceLibrary) {
    Canvas canvas(400, 200);
    vBlitBitmap(canvas.dc(), 5, 7, 11202, SRCCOPY);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 5, 200), 0);
    EXPECT_GT(canvas.CountNot(0xFFFFFF, 5, 7, 165, 127), 1000);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 165, 0, 400, 200), 0);
    // Centred on a point through a memory DC.
    canvas.Fill(0xFFFFFF);
    HDC mem = CreateCompatibleDC(canvas.dc());
    vBlitCentred(canvas.dc(), mem, POINT{200, 100}, 11202, 0);
    DeleteDC(mem);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 120, 200), 0);
    EXPECT_GT(canvas.CountNot(0xFFFFFF, 120, 40, 280, 160), 1000);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 280, 0, 400, 200), 0);
    // An unknown id draws nothing.
    canvas.Fill(0xFFFFFF);
    vBlitBitmap(canvas.dc(), 0, 0, 4, SRCCOPY);
    vBlitMaskedBitmap(canvas.dc(), 0, 0, 4, 5);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF, 0, 0, 400, 200), 0);
}

TEST_F(PictureServices, LabelsGoOverThePicture) {
    Canvas canvas(160, 80);
    HBITMAP white = hLoadBitmap(test_, MAKEINTRESOURCEW(300));  // white left, black right
    ASSERT_NE(white, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    std::memcpy(lf.lfFaceName, u"DejaVu Sans", 12 * sizeof(WCHAR));
    // "Normal Print" split at its blank: two lines; not moved down.
    PICTURELABEL labels[] = {{20019, 99, RECT{40, 0, 160, 80}, DT_LEFT | DT_NOCLIP, TRUE}};
    vDrawPictureLabels(white, canvas.dc(), 1, labels, &lf, 0, 0, 20, 10);
    EXPECT_GT(canvas.Dark(40, 0, 160, 14), 0);
    EXPECT_GT(canvas.Dark(40, 14, 160, 30), 0);
    EXPECT_GT(canvas.Dark(10, 0, 20, 10), 90);  // the black half of the picture
    // Not split: moved down by half the font height plus 5.
    canvas.Fill(0xFFFFFF);
    labels[0].fSplit = FALSE;
    labels[0].cch = 6;  // "Normal"
    vDrawPictureLabels(white, canvas.dc(), 1, labels, &lf, 0, 0, 20, 10);
    EXPECT_EQ(canvas.Dark(40, 0, 160, 11), 0);
    EXPECT_GT(canvas.Dark(40, 11, 160, 30), 0);
    DeleteObject(white);
}

}  // namespace
