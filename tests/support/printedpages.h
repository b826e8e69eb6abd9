// Jobs read back as a printer reads them: the independent PJL / PCL 5e /
// PCL XL interpreter (a test tool outside the project, found at
// ../shared/tools/pcl-interpreter/ from the project's root or through
// RX_PCL_INTERPRETER) renders every page of a job, and the pages are
// compared with what the application drew, tone over cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rxtest {

// Asks the kernel to back the whole 2 MB pieces of a large buffer that is
// not yet touched with huge pages (a 600-dpi page is some 35 MB: in 4 KB
// pages its first touch was some 8,500 page faults, and under the
// sanitizers every such buffer is a fresh mapping). Smaller buffers are
// left as they are.
void AdviseHugePages(void* p, size_t bytes);

// `dots` made `n` dots of `value`, or a copy of `from`: a buffer too small
// is replaced by a new one advised as above before it is touched.
void PageDots(std::vector<uint8_t>& dots, size_t n, uint8_t value);
void PageDots(std::vector<uint8_t>& dots, const std::vector<uint8_t>& from);

// An 8-bit gray page: 0 is black, 255 white.
struct GrayPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> gray;

    GrayPage() = default;
    GrayPage(const GrayPage& o) : width(o.width), height(o.height) { PageDots(gray, o.gray); }
    GrayPage(GrayPage&&) noexcept = default;
    GrayPage& operator=(const GrayPage& o) {
        if (this != &o) width = o.width, height = o.height, PageDots(gray, o.gray);
        return *this;
    }
    GrayPage& operator=(GrayPage&&) noexcept = default;

    uint8_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? gray[static_cast<size_t>(y) * width + x] : 255;
    }
    // Mean gray of [x0, x1) x [y0, y1); outside the page counts as white.
    double Mean(int x0, int y0, int x1, int y1) const;
    // Dots darker than `threshold` in [x0, x1) x [y0, y1).
    long Ink(int x0, int y0, int x1, int y1, int threshold = 128) const;
    // The smallest rectangle holding every dot darker than `threshold`
    // (right and bottom exclusive); all zero on a blank page.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Empty() const { return right <= left || bottom <= top; }
    };
    Box InkBox(int threshold = 128) const;
    bool Blank(int threshold = 128) const { return InkBox(threshold).Empty(); }
    // The part [x0, x1) x [y0, y1) as a page of its own (outside the page: white).
    GrayPage Cut(int x0, int y0, int x1, int y1) const;
    GrayPage Cut(const Box& b) const { return Cut(b.left, b.top, b.right, b.bottom); }
    // The page turned over its vertical axis (left to right), its horizontal
    // one (top to bottom), or both.
    GrayPage Flipped(bool leftRight, bool topBottom) const;
    // Writes the page as an 8-bit gray PNG (for a person to look at).
    bool WritePng(const std::string& path) const;
};

// Reads an 8-bit gray (or any) PNG into a gray page; false when unreadable.
bool ReadPng(const std::string& path, GrayPage& page);

// The interpreter's render script, or "" when it is not there.
std::string InterpreterPath();

// What the interpreter made of a job.
struct PrintedJob {
    bool accepted = false;       // rendered every page without an error report
    std::string report;          // the interpreter's own words (errors, page count)
    std::vector<GrayPage> pages; // every rendered page, in order
};

// Renders the job file at `dpi` (600 unless the job is of another
// resolution: lower resolutions alias ordered dithers into false tones).
PrintedJob PrintJob(const std::string& jobFile, int dpi = 600);

// Tone of a printed page against the page the application drew, over
// square cells of `cell` dots. `drawn` is placed at (`dx`, `dy`) on the
// printed page (the printable area's offset on the paper); the cells cover
// the drawn page.
struct ToneComparison {
    int cells = 0;            // cells compared
    int cellsOff = 0;         // cells whose mean differs by more than the tolerance
    double meanDifference = 0;   // mean of |printed - drawn| over all cells, in gray levels
    double worstDifference = 0;  // the largest cell difference
    int worstX = 0, worstY = 0;  // its cell's top left corner, in drawn-page dots
    std::string Describe() const;
};
ToneComparison CompareTone(const GrayPage& printed, const GrayPage& drawn, int dx = 0, int dy = 0, int cell = 16,
                           double tolerance = 48);

}  // namespace rxtest

// In a test body: skips the test when the interpreter is missing, and
// fails it instead in CI (CI=true), where the interpreter must be present.
#define RX_NEED_INTERPRETER()                                                                      \
    do {                                                                                           \
        if (::rxtest::InterpreterPath().empty()) {                                                 \
            if (::rxtest::InterpreterRequired())                                                   \
                FAIL() << "the PCL interpreter is missing (../shared/tools/pcl-interpreter/render " \
                          "or RX_PCL_INTERPRETER) and CI requires it";                            \
            GTEST_SKIP() << "the PCL interpreter is missing: ../shared/tools/pcl-interpreter/"     \
                            "render (or RX_PCL_INTERPRETER); skipped";                             \
        }                                                                                          \
    } while (0)

namespace rxtest {
// True in CI (the environment variable CI is "true" or "1").
bool InterpreterRequired();
}  // namespace rxtest
