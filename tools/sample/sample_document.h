// The sample document: pages of text in two typefaces and sizes, lines,
// curves, filled and hatched shapes, a gray ramp and a photo-like colour
// image, drawn through GDI onto any device context. The print command
// prints it to try a printer; the GDI tests check where its parts land.
#pragma once

#include <cstdint>
#include <vector>

#include "rx/wingdi.h"

namespace rx::sample {

constexpr int kSamplePageCount = 2;

// Where a page puts its parts, in pixels of a page of the given size (MM_TEXT,
// origin at the top-left of the printable area). Parts a page does not draw
// are empty rectangles.
struct SampleLayout {
    // Both pages.
    RECT title{};  // large serif heading, top-left aligned
    // Page 1.
    RECT body{};         // three lines of sans-serif and fixed-pitch text
    RECT filledRect{};   // a black rectangle drawn without a pen (right and bottom edge left out)
    RECT strokedRect{};  // a rectangle outline of penWidth, hollow inside
    RECT ellipse{};      // a blue ellipse filling this box, no pen
    RECT hatched{};      // a rectangle with a red diagonal-cross hatch and a black outline
    RECT lines{};        // a fan of solid, dashed and wide lines
    RECT curve{};        // a wide green Bézier curve
    RECT grayRamp{};     // gray levels from black on the left to white on the right
    RECT image{};        // the photo-like colour image
    // Page 2.
    RECT rotatedText{};  // text at 45 degrees, inside this box
    RECT roundRect{};    // a gray rounded rectangle with a black outline
    RECT pie{};          // a yellow quarter-pie
    RECT star{};         // a five-pointed star, filled by the winding rule (centre included)
    RECT gradient{};     // red on the left to blue on the right
    RECT clipped{};      // a hatch clipped to the ellipse inscribed in this box
    RECT outlineText{};  // outlined text filled in cyan (a path of glyph outlines)
    int penWidth = 1;
};

SampleLayout SamplePageLayout(int page, SIZE pagePixels);

// Draws page `page` (0-based, below kSamplePageCount) between StartPage and
// EndPage; the DC's state is saved and restored around the drawing.
bool DrawSamplePage(HDC hdc, int page, SIZE pagePixels);

// A longer document of numbered pages (rxprint --pages N): page n (1-based)
// is sample page (n - 1) % kSamplePageCount with its number written large in
// the top right corner, where neither sample page draws, and as a row of
// kPageMarkBits squares in the bottom margin, the most significant bit
// first: a filled square for 1, an outline for 0, so that a reader of the
// printed page finds the number at any scale. The sample pages themselves
// carry no number.
constexpr int kPageMarkBits = 10;
constexpr int kMaxNumberedPage = (1 << kPageMarkBits) - 1;
// The box of the written number (right-aligned in it), on a page of the size.
RECT PageNumberBox(SIZE pagePixels);
// The square of mark bit `bit` (0 the most significant) on a page of the size.
RECT PageMarkSquare(int bit, SIZE pagePixels);
// Draws numbered page `number` (1 to kMaxNumberedPage) between StartPage and
// EndPage.
bool DrawNumberedPage(HDC hdc, int number, SIZE pagePixels);
// Draws the number and the mark of page `number` alone (what
// DrawNumberedPage adds to the sample page), in the DC's mapping as it is
// (MM_TEXT, its origin where the page's is): a part of the page can be
// drawn by moving the origin.
bool DrawPageNumber(HDC hdc, int number, SIZE pagePixels);

// StartDocW, every page (the page size from GetDeviceCaps HORZRES and
// VERTRES), EndDoc; AbortDoc when a step fails.
bool PrintSampleDocument(HDC hdc, LPCWSTR docName);

// The frame page (between StartPage and EndPage): a one-pixel black frame on the four
// edges of the printable area (pixel rows and columns 0 and HORZRES - 1,
// VERTRES - 1), to check where a printer puts the printable area.
bool DrawFramePage(HDC hdc, SIZE pagePixels);

// The photo-like image: a 24-bit bottom-up DIB (sky, sun, hills and a tree).
std::vector<uint8_t> SampleImage(int width, int height, BITMAPINFOHEADER* header);

}  // namespace rx::sample
