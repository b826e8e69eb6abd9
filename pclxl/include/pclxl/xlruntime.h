// The run-time services that the renderer's NT 4.0 kernel build (RUVAXG1)
// takes where its 2000/XP build (RUVAXG2) calls the Win32 platform: a seam
// the renderer declares and nt4/pclxl supplies. The renderer's sources call
// them in their kernel build (RX_NT4_KERNEL); the 2000/XP counterparts stand
// beside each call. The kernel has no INI file to open and measure, no code
// page call, no memory device context and no floating-point conversion of
// its own, so these take the driver's INI file, a fixed lead-byte table,
// engine paths and bitmaps, and the engine's FLOATOBJ. (The 8 x 8 dither
// cell, Raster_DitherColor of pclxl/xlvector.h, is supplied the same way.)
#pragma once

#include "pclxl/xlpdev.h"
#include "rx/winddi.h"

// The overlay record of a document from the driver's INI file (the path kept
// in the XLPDEV), section "Overlays": the file name under the overlay number
// (settings byte 40, decimal), "OverlayMode" in the 8-bit mode field and
// "OverlaySize". With no INI path every value is its default (mode 0).
void XlOverlayFromIni(XLPDEV* pdev);

// 1 when the byte is a lead byte of code page 932 (0x81-0x9F, 0xE0-0xFC),
// whatever the system's code page.
BOOL HVIsAnsiLeadByte(BYTE b);

// A 1-bpp engine bitmap of width x scale / 10000 by height x scale / 10000
// pixels (top-down, zeroed engine bits, 4-byte rows) associated with hdev
// without hooks; null when the size is 0 or the engine refuses it.
HBITMAP CreateScalingSurface(HDEV hdev, ULONG width, ULONG height, ULONG scale);
// Fills the glyph outline (28.4, its bounds) at scale / 10000, each point
// taken relative to the bounds' left and top and truncated to whole pixels,
// into the bitmap: winding fill and a cosmetic one-pixel stroke, every
// covered pixel a 1 bit. The locked surface, or null (then nothing stays
// locked) for a missing point block, a Bezier record that is not a multiple
// of three points, or an engine failure.
SURFOBJ* RenderScalingChar(XLPDEV* pdev, HBITMAP hbm, PATHOBJ* ppo, const RECTFX* pBounds, ULONG scale);
// Unlocks the surface and deletes the bitmap (either may be null).
void DeleteScalingSurface(HBITMAP hbm, SURFOBJ* pso);

// The integer part of a float, through the engine's FLOATOBJ (toward zero).
LONG sub_FtoL(FLOATL f);
