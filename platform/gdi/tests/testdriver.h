// Test printer drivers of the device-context tests, built from
// testdriver.cpp into their own folder:
//   RXTPLAIN.DLL  hooks nothing: the engine renders into its bitmap surface
//                 (1 bit per pixel for dmColor DMCOLOR_MONOCHROME, else 24);
//   RXTHOOK.DLL   hooks paths, text, blits, lines, paint and gradients on a
//                 24-bit device surface without bits and records what it gets;
//                 it has the banding entries but never marks its surface;
//   RXTBAND.DLL   as RXTPLAIN, on a banding surface of 64 rows.
// And the printer-interface library RXTUI.DLL with DrvDocumentEvent.
//
// Every driver keeps the pages it printed and writes "RXT ..." lines to the
// job with EngWritePrinter. The tests read the state through the exported
// RxTestDriverState(). When RXT_LOG names a file, drivers and the interface
// library append one line per call to it (the order of events and DDI calls).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rx/winddi.h"

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

// Escapes the test driver answers.
#define RXT_ESC_ECHO 0x00001234       // copies the input to the output, result: input size + 1
#define RXT_ESC_PAGECOUNT 0x00001235  // result: pages sent so far

struct RxtPath {
    std::vector<FLONG> flags;                 // one per PATHDATA record
    std::vector<std::vector<POINTFIX>> runs;  // the points of each record
};

// (Packed records such as RECTL come before the small members, so that
// the tests may bind their fields to references.)
struct RxtClip {
    RECTL bounds{};
    std::vector<RECTL> rects;
    BYTE complexity = 0;
};

struct RxtCall {
    ULONG index = 0;  // INDEX_Drv...
    RxtPath path;
    RxtClip clip;
    ULONG color = 0;                   // iSolidColor of the (first) brush
    ULONG fillColor = 0;               // StrokeAndFill: the fill brush
    ULONG realizedHatch = 0xFFFFFFFF;  // iHatch given to DrvRealizeBrush for a pattern brush
    SIZEL patternSize{0, 0};
    FLONG lineFlags = 0;
    FLOAT_LONG width{};
    std::vector<LONG> style;
    MIX mix = 0;
    FLONG fillMode = 0;
    // Text.
    std::u16string text;
    std::vector<HGLYPH> glyphs;
    std::vector<POINTL> positions;
    std::u16string family;
    SIZE fontRes{0, 0};
    LONG emHeight = 0;  // pixels per em of the font
    XFORML fontXform{};  // the font's notional-to-device transform (XFORMOBJ)
    RECTL opaqueRect{};
    // Blits.
    RECTL dst{};
    RECTL src{};
    POINTL srcPt{};
    ROP4 rop4 = 0;
    ULONG stretchMode = 0;
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // DrvLineTo
    std::vector<ULONG> xlated;            // XLATEOBJ_iXlate of source indices 0 and 1
    bool opaque = false;
    // DrvCopyBits from a 24-bit bitmap under RXT_NO_GRADIENT_HOOK: the
    // source pixels of the destination rectangle, 3 bytes each, row by row.
    std::vector<uint8_t> pixels;
};

struct RxtPage {
    LONG cx = 0, cy = 0;
    ULONG format = 0;
    LONG stride = 0;
    std::vector<uint8_t> bits;  // top-down rows
};

struct RxtState {
    std::vector<RxtCall> calls;
    std::vector<RxtPage> pages;
    std::vector<std::string> escapes;  // "code:size" of each DrvEscape
    int enabledPdevs = 0;
    int resetPdevs = 0;
    int bands = 0;
    std::vector<std::string> docNames;
    std::vector<DWORD> jobIds;
    LONG dpi = 0;
    void clear() { *this = RxtState{}; }
};

using PFN_RxTestDriverState = RxtState* (*)();

// The pattern of the plain driver's dither (RXT_DITHER): ink at (x, y) of the tile.
inline bool RxtDitherInk(LONG x, LONG y) { return (x / 2 + y) % 3 == 0; }

// One line to the file named by RXT_LOG, when set.
inline void RxtLog(const char* fmt, ...) {
    const char* path = std::getenv("RXT_LOG");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
}
