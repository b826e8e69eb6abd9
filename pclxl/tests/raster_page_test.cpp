// Raster-mode pages through a printer DC: the sample document printed with
// the PCL XL renderer, its band images decoded from the job and played into
// pages, compared with the engine's own rendering of the same pages on a
// one-bit memory DC of the page's size.
#include <cstdio>
#include <string>

#include "printer_fixture.h"
#include "pxlplayer.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/winbase.h"
#include "sample_document.h"

namespace {

// The engine's rendering of a sample page (true = black).
std::vector<bool> EngineRendering(int page, SIZE size) {
    std::vector<bool> dots;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colors[0] = RGBQUAD{0, 0, 0, 0};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return dots;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    rx::sample::DrawSamplePage(dc, page, size);
    const size_t stride = (static_cast<size_t>(size.cx) + 31) / 32 * 4;
    dots.assign(static_cast<size_t>(size.cx) * size.cy, false);
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            dots[static_cast<size_t>(y) * size.cx + x] = !(p[y * stride + x / 8] & (0x80 >> (x % 8)));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return dots;
}

// The operators of each page (BeginPage to EndPage) as a stream of their own.
std::vector<pxltok::Result> Pages(const pxltok::Result& r) {
    std::vector<pxltok::Result> pages;
    for (const pxltok::Op& op : r.ops) {
        if (op.Name() == "BeginPage") pages.emplace_back();
        if (!pages.empty()) pages.back().ops.push_back(op);
    }
    return pages;
}

TEST_F(XlPrinter, RasterPagesAreTheEnginesRendering) {
    DRVDEVMODE dm = JobDevmode();
    dm.priv.lpGraphicsMode = 1;
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const SIZE size{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    ASSERT_TRUE(rx::sample::PrintSampleDocument(hdc, u"sample"));
    DeleteDC(hdc);
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(Port(), o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    ASSERT_FALSE(r.All("ReadImage").empty());
    const auto pages = Pages(r);
    ASSERT_EQ(pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount));
    for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
        SCOPED_TRACE(p);
        pxlplayer::Page got(size.cx, size.cy);
        const auto notes = pxlplayer::Play(pages[static_cast<size_t>(p)], got);
        EXPECT_TRUE(notes.empty()) << notes.front();
        const std::vector<bool> want = EngineRendering(p, size);
        ASSERT_EQ(want.size(), static_cast<size_t>(size.cx) * size.cy);
        // Parts drawn in black and white agree dot for dot; halftoned parts
        // (the gray ramp, the image, the gradient) in their tone, since the
        // device's screen and the memory DC's differ.
        const rx::sample::SampleLayout l = rx::sample::SamplePageLayout(p, size);
        struct Part {
            const char* name;
            RECT r;
            bool tone;
        };
        const Part parts[] = {{"title", l.title, false},         {"body", l.body, false},
                              {"filled rectangle", l.filledRect, false}, {"stroked rectangle", l.strokedRect, false},
                              {"hatched", l.hatched, false},     {"curve", l.curve, false},
                              {"gray ramp", l.grayRamp, true},   {"image", l.image, true},
                              {"rotated text", l.rotatedText, false}, {"star", l.star, false},
                              {"gradient", l.gradient, true},    {"clipped", l.clipped, false}};
        for (const Part& part : parts) {
            if (part.r.right <= part.r.left) continue;
            long diff = 0, inkWant = 0, inkGot = 0, n = 0;
            for (LONG y = part.r.top; y < part.r.bottom; ++y)
                for (LONG x = part.r.left; x < part.r.right; ++x) {
                    const bool a = want[static_cast<size_t>(y) * size.cx + x], b = got.Black(x, y);
                    diff += a != b;
                    inkWant += a;
                    inkGot += b;
                    ++n;
                }
            std::printf("page %d %-18s dots %8ld differ %8ld ink engine %8ld job %8ld\n", p + 1, part.name, n,
                        diff, inkWant, inkGot);
            EXPECT_GT(inkWant, 0) << part.name;
            if (part.tone)
                EXPECT_NEAR(static_cast<double>(inkGot) / n, static_cast<double>(inkWant) / n, 0.04) << part.name;
            else
                EXPECT_EQ(diff, 0) << part.name;
        }
    }
}

// The band flush of the watermark drawing (escape 0x7FFFFFE9) on a page of
// one band: what was drawn before it goes out with the page, ANDed under
// what is drawn after it (the page sent with the watermark's tint, here
// level 0: no screen).
TEST_F(XlPrinter, BandFlushKeepsWhatWasDrawnBeforeIt) {
    DRVDEVMODE dm = JobDevmode();
    dm.priv.lpGraphicsMode = 1;
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const SIZE size{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    DOCINFOW di{sizeof(DOCINFOW), u"flush", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    const RECT before{200, 200, 600, 600}, after{1000, 200, 1400, 600};
    FillRect(hdc, &before, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const BYTE tint = 0;
    EXPECT_EQ(ExtEscape(hdc, 0x7FFFFFE8, 1, reinterpret_cast<LPCSTR>(&tint), 0, nullptr), 1);
    EXPECT_EQ(ExtEscape(hdc, 0x7FFFFFE9, 0, nullptr, 0, nullptr), 1);
    FillRect(hdc, &after, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    pxltok::Options o;
    o.inJob = true;
    const std::string job = Port();
    const pxltok::Result r = pxltok::Tokenize(job, o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    // Two page images, the flushed one first, both ANDed onto the page.
    std::vector<double> rops;
    for (const pxltok::Op& op : r.ops) {
        if (op.Name() == "SetROP") rops.push_back(op.Num("ROP3"));
        if (op.Name() == "BeginImage") {
            ASSERT_FALSE(rops.empty());
            EXPECT_EQ(rops.back(), 0x88);
        }
    }
    EXPECT_EQ(r.All("BeginImage").size(), 2u);
    // As a printer prints it: both squares on the printable area (100 dots
    // in from the paper's edges), nothing else.
    RX_NEED_INTERPRETER();
    const std::string file = root_.path() + "/flush.prn";
    rxtest::WriteFile(file, job);
    const rxtest::PrintedJob printed = rxtest::PrintJob(file);
    ASSERT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 1u);
    const rxtest::GrayPage& page = printed.pages[0];
    const int ox = (page.width - size.cx) / 2, oy = (page.height - size.cy) / 2;
    EXPECT_LT(page.Mean(ox + before.left, oy + before.top, ox + before.right, oy + before.bottom), 8) << "before the flush";
    EXPECT_LT(page.Mean(ox + after.left, oy + after.top, ox + after.right, oy + after.bottom), 8) << "after the flush";
    EXPECT_EQ(page.Ink(0, 0, page.width, page.height), 2L * 400 * 400) << "nothing else";
}

// Vector mode: the job's operators played into pages agree with the
// engine's rendering by the amount of ink in each of the sample's figures
// (within a few percent of the part's area), the text included: the
// downloaded fonts drawn by the player from the stream alone.
TEST_F(XlPrinter, VectorPagesMatchTheEnginesRendering) {
    DRVDEVMODE dm = JobDevmode();
    dm.priv.lpGraphicsMode = 2;
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const SIZE size{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    ASSERT_TRUE(rx::sample::PrintSampleDocument(hdc, u"sample"));
    DeleteDC(hdc);
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(Port(), o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    const auto pages = Pages(r);
    ASSERT_EQ(pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount));
    EXPECT_FALSE(r.All("Text").empty());
    for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
        SCOPED_TRACE(p);
        pxlplayer::Page got(size.cx, size.cy);
        const auto notes = pxlplayer::PlayPage(r, p, got);
        EXPECT_TRUE(notes.empty()) << notes.front();
        const std::vector<bool> want = EngineRendering(p, size);
        const rx::sample::SampleLayout l = rx::sample::SamplePageLayout(p, size);
        struct Part {
            const char* name;
            RECT r;
        };
        const Part parts[] = {{"title", l.title}, {"body", l.body}, {"rotated text", l.rotatedText},
                              {"filled rectangle", l.filledRect}, {"stroked rectangle", l.strokedRect},
                              {"hatched", l.hatched},           {"curve", l.curve},
                              {"gray ramp", l.grayRamp},        {"image", l.image},
                              {"star", l.star},                 {"gradient", l.gradient},
                              {"clipped", l.clipped}};
        for (const Part& part : parts) {
            if (part.r.right <= part.r.left) continue;
            long inkWant = 0, n = 0;
            for (LONG y = part.r.top; y < part.r.bottom; ++y)
                for (LONG x = part.r.left; x < part.r.right; ++x) {
                    inkWant += want[static_cast<size_t>(y) * size.cx + x];
                    ++n;
                }
            const long inkGot = got.Count(RECTL{part.r.left, part.r.top, part.r.right, part.r.bottom});
            std::printf("page %d %-18s dots %8ld ink engine %8ld job %8ld\n", p + 1, part.name, n, inkWant, inkGot);
            EXPECT_NEAR(static_cast<double>(inkGot) / n, static_cast<double>(inkWant) / n, 0.05) << part.name;
        }
    }
}

}  // namespace

namespace {

// Vector mode: a gray 8-bit image and a colour 24-bit image drawn with the
// HALFTONE stretch mode come out as one-bit images (the halftoned bands),
// whose ink played into the page matches the source's tone.
TEST_F(XlPrinter, VectorHalftonedImagesKeepTheirTone) {
    DRVDEVMODE dm = JobDevmode();
    dm.priv.lpGraphicsMode = 2;
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    dm.priv.bSetting779 = 2;   // images halftoned by the renderer
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const SIZE size{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    struct Case {
        int bpp;
        BYTE r, g, b;   // the source colour
        RECT dest;      // on the page
    };
    const Case cases[] = {
        {8, 64, 64, 64, {100, 100, 700, 500}},
        {8, 191, 191, 191, {100, 600, 900, 1000}},
        {24, 200, 40, 90, {100, 1100, 800, 1500}},
        {24, 128, 128, 128, {100, 1600, 1100, 2400}},
    };
    const LONG cx = 150, cy = 100;
    DOCINFOW di{sizeof(DOCINFOW), u"halftone", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    SetStretchBltMode(hdc, HALFTONE);
    for (const Case& c : cases) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } info{};
        info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), cx, -cy, 1, static_cast<WORD>(c.bpp), BI_RGB, 0, 0, 0, 0, 0};
        const size_t stride = (static_cast<size_t>(cx) * c.bpp / 8 + 3) / 4 * 4;
        std::vector<BYTE> bits(stride * cy);
        if (c.bpp == 8) {
            info.h.biClrUsed = 256;
            for (int i = 0; i < 256; ++i)
                info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            for (LONG y = 0; y < cy; ++y) std::fill_n(bits.begin() + y * stride, cx, c.r);
        } else {
            for (LONG y = 0; y < cy; ++y)
                for (LONG x = 0; x < cx; ++x) {
                    BYTE* px = &bits[y * stride + x * 3];
                    px[0] = c.b;
                    px[1] = c.g;
                    px[2] = c.r;
                }
        }
        EXPECT_NE(StretchDIBits(hdc, c.dest.left, c.dest.top, c.dest.right - c.dest.left, c.dest.bottom - c.dest.top,
                                0, 0, cx, cy, bits.data(), reinterpret_cast<const BITMAPINFO*>(&info),
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);

    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(Port(), o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    const auto images = r.All("BeginImage");
    ASSERT_FALSE(images.empty());
    for (const pxltok::Op* op : images) EXPECT_EQ(op->Num("ColorDepth"), 0) << op->Text();  // e1Bit
    const auto pages = Pages(r);
    for (const auto& op : r.ops) if (op.Name() != "ReadImage") printf("DBG %s\n", op.Text().c_str());
    ASSERT_EQ(pages.size(), 1u);
    pxlplayer::Page got(size.cx, size.cy);
    const auto notes = pxlplayer::Play(pages[0], got);
    EXPECT_TRUE(notes.empty()) << notes.front();
    for (const Case& c : cases) {
        const double gray = (c.r * 30 + c.g * 59 + c.b * 11) / 100.0;
        const RECTL rc{c.dest.left, c.dest.top, c.dest.right, c.dest.bottom};
        const double n = static_cast<double>(rc.right - rc.left) * (rc.bottom - rc.top);
        const double ink = got.Count(rc) / n;
        std::printf("%d-bit gray %5.1f: ink %.3f, wanted %.3f\n", c.bpp, gray, ink, 1 - gray / 255);
        EXPECT_NEAR(ink, 1 - gray / 255, 0.05) << c.bpp << "-bit " << gray;
    }
}

}  // namespace
