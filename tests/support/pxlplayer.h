// A page player for the PCL XL tests: draws the operators of a decoded
// stream (pxltok) with the graphics engine into a one-bit page, so that a
// test can compare what a printer would print with what the engine draws
// for the same drawing.
//
// It plays paths (SetCursor, LineRelPath, BezierRelPath, CloseSubPath,
// RectanglePath, NewPath), PaintPath and Rectangle, fill modes, clip
// rectangles and clip paths (SetClipRectangle, SetClipReplace, SetClipToPage,
// SetClipMode), solid and pattern brushes and pens (SetBrushSource,
// SetPenSource, raster patterns with the colour space's palette), pen
// widths, caps, joins, miter limits and dashes, and images (BeginImage at
// the cursor, the decoded ReadImage rows scaled to the destination size,
// inside the clip; images of 8-bit components screened by an ordered
// dither). Other colours become black where their gray level is below
// 128, white otherwise. ROPs and transparency modes are not played:
// everything is painted as a copy. Text is not played yet.
#pragma once

#include <string>
#include <vector>

#include "pxltok.h"
#include "rx/winddi.h"

namespace pxlplayer {

// A one-bit top-down page, white at the start.
class Page {
public:
    Page(LONG cx, LONG cy);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    SURFOBJ* Surface() const { return pso_; }
    LONG Width() const { return cx_; }
    LONG Height() const { return cy_; }
    bool Black(LONG x, LONG y) const;
    // Black pixels inside r (clipped to the page).
    long Count(const RECTL& r) const;

private:
    LONG cx_, cy_;
    HSURF hsurf_ = nullptr;
    SURFOBJ* pso_ = nullptr;
};

// Plays the operators onto the page. The result lists what could not be
// played (operators it does not know are ignored silently).
std::vector<std::string> Play(const pxltok::Result& r, Page& page);

}  // namespace pxlplayer
