// The engine's own C++ interface for the application side of GDI (the
// device context) and the tests: it creates the DDI objects a drawing call
// hands to a driver or to an Eng service, from application-side data.
//
// Objects come back as owning pointers to their public DDI records; the
// pointers are what the driver receives. Coordinates are device pixels
// (POINTL, RECTL) or 28.4 device units (POINTFIX, RECTFX).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "region.h"
#include "rx/winddi.h"

namespace rx::gdi {

// ---- modules -------------------------------------------------------------------------------------
// The resource (type, name) of a module image (see rx/rxres.h), or null;
// a plain data file is one resource of any name.
RXAPI const void* ResourceInImage(const unsigned char* data, size_t size, uint32_t type, uint32_t name,
                                  uint32_t* outSize);

// ---- devices ---------------------------------------------------------------------------------
// The engine's record of a driver's PDEV. Create it with the driver's
// DRVENABLEDATA before DrvEnablePDEV (its HDEV is the one the driver gets
// in DrvCompletePDEV), then give it the PDEV and the capabilities.
RXAPI HDEV CreateDevice(const DRVENABLEDATA& ded);
RXAPI BOOL SetDevicePdev(HDEV hdev, DHPDEV dhpdev, const GDIINFO* pgi, const DEVINFO* pdi);
RXAPI void DeleteDevice(HDEV hdev);
// Printer handles of NT 4.0 kernel-mode drivers: the output that a kernel
// renderer image writes on them with EngWritePrinter goes through the
// companion the driver names for that image (the spooler's companion route).
RXAPI void RememberKernelPrinter(HANDLE hPrinter);
RXAPI void ForgetKernelPrinter(HANDLE hPrinter);
// Routes the kernel printer's handle through the companion of the renderer
// image (a file name); false when the driver names none for it.
RXAPI bool RouteKernelPrinter(HANDLE hPrinter, const std::u16string& image);
// The file name of the image that holds the code at address (empty when
// none does).
RXAPI std::u16string ImageFileOf(const void* address);
// The file names of the kernel images that an image (by file name) loaded
// with EngLoadImage and that are still loaded.
RXAPI std::vector<std::u16string> ImagesLoadedBy(std::u16string_view loader);
// The driver and data file paths that EngGetDriverName and
// EngGetPrinterDataFileName answer for the device.
RXAPI BOOL SetDeviceDriverFiles(HDEV hdev, std::u16string_view driverPath, std::u16string_view dataFile);
RXAPI PFN DriverFunction(HDEV hdev, ULONG iFunc);   // null when the driver has none
RXAPI DHPDEV DevicePdev(HDEV hdev);

// ---- surfaces -----------------------------------------------------------------------------------
RXAPI FLONG SurfaceHooks(const SURFOBJ* pso);       // hooks of EngAssociateSurface
RXAPI BOOL IsBandingSurface(const SURFOBJ* pso);
// Palette for a bitmap of no device (a DIB of a memory DC); the surface
// keeps a reference, the caller may delete its handle.
RXAPI BOOL SetSurfacePalette(HSURF hsurf, HPALETTE hpal);
// The handle of the palette a surface uses (valid while whoever made it
// keeps it; the engine's defaults and device palettes always are).
RXAPI HPALETTE SurfacePalette(const SURFOBJ* pso);
// Colour of a palette index of a surface, and the nearest index of a colour.
RXAPI COLORREF SurfaceColor(const SURFOBJ* pso, ULONG index);
RXAPI ULONG SurfaceIndex(const SURFOBJ* pso, COLORREF rgb);

// ---- palettes and colour translation ------------------------------------------------------------------
// Engine-owned default palettes: 1 bpp black/white, 4 bpp the 16 VGA
// colours, 8 bpp a 6x6x6 cube with grays, 16 bpp 5-5-5 bit fields, 24 and
// 32 bpp blue in the low byte (PAL_BGR). Never delete them.
RXAPI HPALETTE DefaultPalette(ULONG iFormat);
RXAPI COLORREF PaletteColor(HPALETTE hpal, ULONG index);   // 0x00BBGGRR
RXAPI ULONG PaletteIndex(HPALETTE hpal, COLORREF rgb);     // nearest index

struct XlateDeleter {
    RXAPI void operator()(XLATEOBJ* p) const;
};
using XlatePtr = std::unique_ptr<XLATEOBJ, XlateDeleter>;
// Translation from the source palette's indices to the destination's.
// toMono: a colour source onto a two-colour destination; the source colour
// monoBackground becomes white, all others black (GDI's rule).
RXAPI XlatePtr CreateXlate(HPALETTE src, HPALETTE dst, bool toMono = false, COLORREF monoBackground = 0xFFFFFF);
// The same between the palettes two surfaces use.
RXAPI XlatePtr CreateXlate(const SURFOBJ* src, const SURFOBJ* dst, bool toMono = false,
                           COLORREF monoBackground = 0xFFFFFF);

// ---- clip objects -----------------------------------------------------------------------------------------
struct ClipDeleter {
    void operator()(CLIPOBJ* p) const { EngDeleteClip(p); }
};
using ClipPtr = std::unique_ptr<CLIPOBJ, ClipDeleter>;
// A clip object for the region: DC_TRIVIAL when the region covers the whole
// surface bounds (surfaceBounds given), DC_RECT for one rectangle,
// DC_COMPLEX otherwise. A new iUniq for every distinct region.
RXAPI ClipPtr CreateClip(const Region& rgn, const RECTL* surfaceBounds = nullptr);
RXAPI BOOL SetClipRegion(CLIPOBJ* pco, const Region& rgn, const RECTL* surfaceBounds = nullptr);
// The pixels of a clip object inside limit (DC_TRIVIAL: all of limit).
RXAPI Region ClipRegion(const CLIPOBJ* pco, const RECTL& limit);
// The pixels a path fills (FP_ALTERNATEMODE or FP_WINDINGMODE) inside limit.
RXAPI Region RegionFromPath(PATHOBJ* ppo, FLONG fillMode, const RECTL& limit);

// ---- paths ---------------------------------------------------------------------------------------------------
struct PathDeleter {
    void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using PathPtr = std::unique_ptr<PATHOBJ, PathDeleter>;
RXAPI PathPtr CreatePath();
// Points of a path as flattened polygons (Béziers subdivided), 28.4 units.
RXAPI std::vector<std::vector<POINTFIX>> FlattenPath(PATHOBJ* ppo);

// ---- transforms ---------------------------------------------------------------------------------------------
struct XformDeleter {
    RXAPI void operator()(XFORMOBJ* p) const;
};
using XformPtr = std::unique_ptr<XFORMOBJ, XformDeleter>;
RXAPI XformPtr CreateXform(const XFORML& m);

// ---- brushes -------------------------------------------------------------------------------------------------
struct BrushDeleter {
    RXAPI void operator()(BRUSHOBJ* p) const;
};
using BrushPtr = std::unique_ptr<BRUSHOBJ, BrushDeleter>;
// A solid brush: iSolidColor is an index of the target's palette.
RXAPI BrushPtr CreateSolidBrush(ULONG iSolidColor, FLONG flColorType = 0);
// A pattern brush (iSolidColor 0xFFFFFFFF). pattern and mask stay the
// caller's and must outlive the brush (for a hatch, the driver's hatch
// surface, with iHatch < HS_DDI_MAX); patternPalette gives the colours of
// the pattern's indices (null: the pattern surface's palette); target is
// the surface the brush draws on, whose driver realises the brush in
// BRUSHOBJ_pvGetRbrush. monoForeground: for a one-bit pattern, the index
// whose pixels are foreground (the others take the background mix), or -1.
RXAPI BrushPtr CreatePatternBrush(SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, HPALETTE patternPalette,
                                  ULONG iHatch, int monoForeground = -1);
// The surface whose driver realises the brush (before each call that
// hands the brush to a driver); forgets an earlier realisation when the
// target's device changes.
RXAPI void SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target);

// ---- fonts -------------------------------------------------------------------------------------------------
struct FontFile {
    std::string path;        // Linux path of the .ttf / .ttc
    int faceIndex = 0;       // member of a collection
    std::u16string family;   // the face's family name
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
};
// Installed TrueType fonts: a fixed table of the Debian fonts plus a scan of
// /usr/share/fonts/truetype (override the folder with RX_FONT_DIR).
RXAPI std::vector<FontFile> InstalledFonts();
struct FontMatch {
    FontFile file;
    bool simBold = false;     // the request is bolder than the face
    bool simItalic = false;   // the request is italic, the face is not
};
// Best installed face for a family (case-insensitive; aliases such as
// "Arial" or "Times New Roman" map to DejaVu faces), weight and slant; an
// unknown family falls back by pitch and family bits, then to DejaVu Sans.
RXAPI std::optional<FontMatch> MatchFont(std::u16string_view family, LONG weight, bool italic,
                                         BYTE charSet = ANSI_CHARSET, BYTE pitchAndFamily = 0);

struct FontSpec {
    std::string path;
    int faceIndex = 0;
    // Size as in LOGFONTW, device pixels: height < 0 is the em height,
    // height > 0 the cell height (ascender + descender), 0 a 12-point font at
    // the device resolution; width 0 keeps the aspect, else the average
    // character width; escapement in tenths of a degree, counter-clockwise.
    LONG height = 0;
    LONG width = 0;
    LONG escapement = 0;
    bool simBold = false;
    bool simItalic = false;
    bool gray = false;   // 8-bit glyph bitmaps (GLYPHBITS rows of one byte per pixel)
    BYTE charSet = DEFAULT_CHARSET;   // DEFAULT_CHARSET: the face's own
    SIZE logResPpi{600, 600};
    // When set, the notional-to-device transform (design units, y down)
    // replaces height, width and escapement.
    std::optional<XFORML> matrix;
    // The device's x or y axis turned over after the size and escapement:
    // a font mirrored left to right or top to bottom.
    bool mirrorX = false;
    bool mirrorY = false;
};
struct FontDeleter {
    RXAPI void operator()(FONTOBJ* p) const;
};
using FontPtr = std::unique_ptr<FONTOBJ, FontDeleter>;
// A realised font. The same file, face, transform and options give the same
// iUniq within the process; the same file and face give the same iTTUniq.
RXAPI FontPtr RealizeFont(const FontSpec& req);
// The notional-to-device transform of a realised font.
RXAPI XFORML FontTransform(FONTOBJ* pfo);
// Glyph index of a character (0 when the font has none).
RXAPI HGLYPH GlyphOfChar(FONTOBJ* pfo, char32_t ch);
// Advance of a glyph along the baseline, 28.4 device units.
RXAPI FIX GlyphAdvance(FONTOBJ* pfo, HGLYPH hg);
// Ascender and descender (positive), device pixels along the up vector.
RXAPI void FontVerticalMetrics(FONTOBJ* pfo, LONG* ascent, LONG* descent);

// ---- strings -----------------------------------------------------------------------------------------------
struct StrDeleter {
    RXAPI void operator()(STROBJ* p) const;
};
using StrPtr = std::unique_ptr<STROBJ, StrDeleter>;
struct StringSpec {
    FONTOBJ* font = nullptr;
    const WCHAR* text = nullptr;   // characters, or glyph indices with glyphIndices
    ULONG count = 0;
    bool glyphIndices = false;
    POINTL origin{0, 0};           // the first glyph's origin on the baseline
    const LONG* dx = nullptr;      // optional advances (device pixels along the baseline)
    bool positions = true;         // fill pgp; false: the driver enumerates
};
RXAPI StrPtr CreateString(const StringSpec& req);
// Total advance of a string along the baseline, in device pixels (rounded),
// and the advance vector in 28.4 units.
RXAPI LONG StringAdvance(FONTOBJ* pfo, const WCHAR* text, ULONG count, bool glyphIndices, POINTFIX* vec = nullptr);

// Test hook: EngStretchBlt takes its general per-pixel path everywhere (the
// reference the row-wise paths are checked against).
RXAPI void UsePlainStretch(bool on);

}  // namespace rx::gdi
