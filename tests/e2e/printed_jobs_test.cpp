// Jobs of the print command read back by the independent interpreter: each
// page it prints is compared, tone over cells, with the page the
// application drew (the engine's own rendering at the same resolution).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printedpages.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "sample_document.h"

namespace fs = std::filesystem;

namespace {

using e2e::PageGeometry;
using e2e::ReadGeometry;
using e2e::RunPrint;

// The engine's rendering of a sample page in gray (24-bit surface, luminance).
rxtest::GrayPage EnginePage(int page, SIZE size) {
    rxtest::GrayPage g;
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return g;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    rx::sample::DrawSamplePage(dc, page, size);
    const size_t stride = (static_cast<size_t>(size.cx) * 3 + 3) / 4 * 4;
    g.width = size.cx;
    g.height = size.cy;
    g.gray.resize(static_cast<size_t>(size.cx) * size.cy);
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const uint8_t* px = p + y * stride + x * 3;  // blue, green, red
            g.gray[static_cast<size_t>(y) * size.cx + x] =
                static_cast<uint8_t>((px[2] * 299 + px[1] * 587 + px[0] * 114 + 500) / 1000);
        }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return g;
}

class PrintedJobs : public ::testing::Test {
protected:
    rxtest::TempRoot root_;
};

// The sample document in PCL 5e raster: every page prints and its tone
// lies where the application drew it.
TEST_F(PrintedJobs, Pcl5eSamplePagesPrintAsDrawn) {
    RX_NEED_INTERPRETER();
    for (const char* mode : {"raster"}) {
        SCOPED_TRACE(mode);
        const std::string file = root_.path() + "/jobs/" + mode + ".prn";
        const e2e::CommandResult r = RunPrint({"--mode", mode, "--output", file});
        ASSERT_EQ(r.status, 0) << r.output;
        PageGeometry geo;
        ASSERT_TRUE(ReadGeometry(r.output, geo)) << r.output;
        const rxtest::PrintedJob printed = rxtest::PrintJob(file);
        ASSERT_TRUE(printed.accepted) << printed.report;
        ASSERT_EQ(printed.pages.size(), 2u) << printed.report;
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            const rxtest::GrayPage drawn = EnginePage(page, SIZE{geo.width, geo.height});
            const rxtest::ToneComparison c =
                rxtest::CompareTone(printed.pages[page], drawn, geo.offsetX, geo.offsetY, 16);
            EXPECT_LT(c.meanDifference, 8) << c.Describe();
            EXPECT_LT(c.cellsOff, c.cells / 100) << c.Describe();
        }
    }
}

}  // namespace
