// What the end-to-end tests need to read a job of the print command as a
// printer does: the job printed once, read back by the independent
// interpreter (tests/support/printedpages.h), and the pages the application
// drew (the engine's own rendering of the sample pages) to compare them
// with, whole or laid out several to a sheet.
#pragma once

#include <string>
#include <vector>

#include "commandrun.h"
#include "printedpages.h"
#include "rx/wingdi.h"

namespace e2e {

// One run of the print command, read back.
struct PrintedRun {
    CommandResult run;
    PageGeometry geo;
    bool geometry = false;        // the command reported the page geometry
    std::string job;              // the job's bytes
    rxtest::PrintedJob printed;   // the interpreter's pages (when it is there)
};

// True when the interpreter is there. In CI (CI=true), where it must be,
// its absence is a failure of the calling test; elsewhere the test is
// reported skipped (the printer's reading left out) and its other checks
// go on. Call it in a test's body, not in its fixture's constructor or
// SetUp (a skip there leaves the body out).
bool InterpreterThere();

// A job with the PJL values that belong to one job masked, each with its
// cause: the job identifier (the time of the job) and the user name (when
// two runs' users differ). An NT 4.0 job equals the 2000/XP job of the same
// settings so masked; a difference anywhere else is one.
std::string MaskedJob(std::string job);

// Prints with the arguments into `file` (--output is added) and reads the
// job back with the interpreter when it is there.
PrintedRun PrintAndRead(const std::string& file, std::vector<std::string> args);

// The engine's rendering of a sample page of the printable area's size in
// gray (24-bit surface, luminance), or on a one-bit surface as raster
// output draws it (colours dithered or made black or white by the engine);
// kept for later calls of the same size.
const rxtest::GrayPage& EngineSamplePage(int page, SIZE size, bool oneBit = false);

// The engine's rendering of numbered page `number` (rx::sample::DrawNumberedPage),
// kept as EngineSamplePage keeps its pages.
const rxtest::GrayPage& EngineNumberedPage(int number, SIZE size, bool oneBit = false);

// ScaledPage of EngineNumberedPage (its sample page scaled once and kept).
rxtest::GrayPage ScaledNumberedPage(int number, SIZE size, double scale, bool oneBit = false);

// Where a sample page paints (whatever was under it gone): 0 where the
// page drawn on black paper is what it is on white paper, 255 where it
// leaves the paper as it was. What a page printed over a form covers.
const rxtest::GrayPage& EngineSampleCoverage(int page, SIZE size);

// The page shrunk (or enlarged) by scale, each dot the mean of what it
// covers; the result is ceil(size x scale).
rxtest::GrayPage ScaledPage(const rxtest::GrayPage& page, double scale);

// The ink of a watermark text as the page step draws it (the entry's face
// at its size, centred on the page: the bottom of the text half its height
// below the centre), on a page of the printable area's size: 0 where the
// text inks, 255 elsewhere.
rxtest::GrayPage WatermarkText(const char16_t* text, const char16_t* face, LONG points, int dpi, SIZE area);

// The gray of the default watermark entry of the user's list where the page
// is white (its colour, the density the renderers print it at: in raster
// output the renderer's 8 x 8 screen of it, in vector output the printer's).
constexpr int kWatermarkGray = 128;

// A white page of the size.
rxtest::GrayPage WhitePage(int width, int height);

// Lays `page` onto `sheet` with its top left corner at (x, y), the darker
// dot winning (ink over ink).
void LayPage(rxtest::GrayPage& sheet, const rxtest::GrayPage& page, int x, int y);

// The ink box of the dots darker than `threshold` inside [x0, x1) x [y0, y1).
rxtest::GrayPage::Box InkBoxIn(const rxtest::GrayPage& page, int x0, int y0, int x1, int y1, int threshold = 128);

// The page turned a quarter clockwise (a landscape sheet that the printer
// put on portrait paper turned back).
rxtest::GrayPage TurnedClockwise(const rxtest::GrayPage& page);

// Where the drawn page lies on the printed one: the place of its top left
// corner, found within `range` dots of `x`, `y` from the darkness of the
// columns and of the rows (halftones and dithers alike count by their tone).
struct Place {
    int x = 0, y = 0;
};
Place Locate(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, int x, int y, int range);

// The number of a numbered page (rx::sample::DrawNumberedPage) of the size
// `page`, printed at `scale` with its printable area's top left corner at
// `at` on the sheet: its mark squares read (dark 1, light 0); -1 when a
// square is neither.
int ReadPageNumber(const rxtest::GrayPage& sheet, Place at, double scale, SIZE page);

// The printed page (or sheet) against the pages the application drew: each
// drawn page is looked for within `range` dots of its place, must lie
// within `slack` dots of it, and agree in tone over cells of `cell` dots
// (at most `offShare` of the cells off by more than 48 gray levels).
// Failures are reported in the calling test, with `what`.
struct DrawnPage {
    const rxtest::GrayPage* page;
    int x, y;   // where the layout puts its top left corner on the printed page
};
void ExpectPrintedAsDrawn(const rxtest::GrayPage& printed, const std::vector<DrawnPage>& drawn, int cell,
                          const std::string& what, int range = 6, int slack = 2, double offShare = 0.005);

// The page of a job printed on paper as the interpreter gives it (paper
// upright; a landscape page turned onto it): turned back when the job's
// paper is landscape, so that it lies as the page the application drew.
rxtest::GrayPage AsPrintedPage(const rxtest::GrayPage& paper, const PageGeometry& g);

// The frame document (a one-dot frame on the edges of the printable area)
// as printed: the paper the command reports, and each edge of the frame on
// the edge of the printable area within a dot.
void ExpectFrameOnThePrintableArea(const rxtest::GrayPage& printed, const PageGeometry& g);

// The cells of an N-up sheet and the scale of its pages, as the renderers
// lay them out: the sheet's printable area cut into equal cells (PCL XL
// keeps a 1-dot frame and grid), each page scaled to fit its cell whole
// (the paper's size, not only its printable area) and centred in it. The
// sheet is the page's paper, or another output paper (`sheet`: its
// geometry in the page's orientation).
struct NupLayout {
    int cols = 1, rows = 1;   // of the sheet as it is printed (turned or not)
    bool turned = false;      // 2 and 6 pages turn the sheet (portrait pages on a
                              // landscape sheet, landscape pages on a portrait one)
    long scale = 10000;       // of the pages, 1/10000
    // The top left corner of page p's printable area on the sheet's
    // printable area.
    POINT Origin(int p, const PageGeometry& g, bool xl) const { return Origin(p, g, g, xl); }
    POINT Origin(int p, const PageGeometry& g, const PageGeometry& sheet, bool xl) const;
    // Cell p of the sheet's printable area (left, top, right, bottom).
    RECT Cell(int p, const PageGeometry& sheet, bool xl) const;
};
NupLayout LayoutOf(int pages, const PageGeometry& g, bool xl);
NupLayout LayoutOf(int pages, const PageGeometry& g, const PageGeometry& sheet, bool xl);

// The PJL lines of a job.
std::vector<std::string> PjlLines(const std::string& job);

}  // namespace e2e
