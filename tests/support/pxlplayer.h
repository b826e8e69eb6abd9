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
// everything is painted as a copy. Text is played with the fonts the
// stream downloads: bitmap characters as they are, TrueType fonts rebuilt
// into an sfnt (the "GT" tables, glyf, loca, hmtx and hhea from the class 1
// characters, glyph ids from the character headers) and drawn with FreeType
// at CharSize, CharAngle (counterclockwise on the page), CharScale,
// CharShear and CharBoldValue, from the cursor by the X and Y spacing.
// ExecStream plays the operators of a user stream stored earlier in the
// job (an overlay) where it runs.
#pragma once

#include <cstdint>
#include <map>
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
// The same for one page (0-based) of the stream: font downloads before it
// count, drawing on other pages does not.
std::vector<std::string> PlayPage(const pxltok::Result& r, int pageIndex, Page& page);

// The data of a segment ("GT", "BR") of a downloaded font header, empty
// when absent.
std::string SegmentOf(const std::string& header, const char* tag);
// An sfnt rebuilt from a TrueType download: the tables of the "GT"
// directory ("gdir" left out) and glyf, loca (long offsets, "head" changed
// to say so), hmtx and hhea made from the class 1 characters (by the glyph
// ids of their headers). Empty when the header lacks "head" or "maxp".
std::string RebuildTrueType(const std::string& header, const std::map<uint32_t, std::string>& chars);

}  // namespace pxlplayer
