// The application side of GDI: GDI objects behind handles, device contexts
// and the render layer that turns a drawing call into the DDI call a driver
// hooks, or into the engine's own rendering.
//
// Coordinates. The drawing calls work in logical units; the DC maps them to
// page device coordinates (pixels, or 28.4 fixed point for paths). A render
// operation runs on a Target: the surface plus the origin of the part of the
// page it holds (0, 0 except while a banding driver renders a band).
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdiint.h"
#include "objects.h"
#include "region.h"
#include "rx/graphicsmode.h"
#include "rx/wingdi.h"

namespace rx::gdi::dc {

// ---- engine bitmaps -------------------------------------------------------------------------------
// An engine bitmap kept locked for its lifetime, with an optional palette of
// its own (indexed colours 0x00BBGGRR, or bit-field masks red, green, blue).
class EngBitmap {
public:
    struct Colors {
        std::vector<COLORREF> table;  // indexed formats
        std::array<DWORD, 3> masks{0, 0, 0};
        bool bitfields = false;
    };
    // bits null: zeroed memory of the engine (rows 32-bit aligned); else the
    // caller's memory with the given stride, which must outlive the bitmap.
    static std::shared_ptr<EngBitmap> Create(LONG cx, LONG cy, ULONG format, bool topDown, const Colors* colors,
                                             void* bits = nullptr, LONG stride = 0);
    ~EngBitmap();
    EngBitmap(const EngBitmap&) = delete;
    EngBitmap& operator=(const EngBitmap&) = delete;

    SURFOBJ* so() const { return so_; }
    LONG width() const { return so_->sizlBitmap.cx; }
    LONG height() const { return so_->sizlBitmap.cy; }
    ULONG format() const { return so_->iBitmapFormat; }
    int bpp() const;
    const Colors& colors() const { return colors_; }
    bool hasOwnPalette() const { return ownPalette_; }
    // A copy with its own memory (the same palette).
    std::shared_ptr<EngBitmap> Copy() const;
    // Sets the palette of the surface (the engine keeps a reference).
    void SetColors(const Colors& colors);

private:
    EngBitmap() = default;
    HBITMAP hbm_ = nullptr;
    SURFOBJ* so_ = nullptr;
    Colors colors_;
    bool ownPalette_ = false;
};
using EngBitmapPtr = std::shared_ptr<EngBitmap>;

// An engine palette handle that is deleted with the object (the engine's
// users keep their own references).
class TempPalette {
public:
    explicit TempPalette(const std::vector<COLORREF>& colors);
    ~TempPalette();
    TempPalette(const TempPalette&) = delete;
    TempPalette& operator=(const TempPalette&) = delete;
    HPALETTE get() const { return h_; }

private:
    HPALETTE h_ = nullptr;
};

ULONG FormatOfBpp(int bpp);  // 0 when the engine has no such format

// ---- GDI objects behind handles --------------------------------------------------------------
struct DcObj;

struct GdiObj {
    explicit GdiObj(DWORD t) : type(t) {}
    virtual ~GdiObj() = default;
    DWORD type;
    bool stock = false;
    HGDIOBJ handle = nullptr;
};

struct PalObj : GdiObj {
    PalObj() : GdiObj(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct BrushObj : GdiObj {
    BrushObj() : GdiObj(OBJ_BRUSH) {}
    UINT style = BS_SOLID;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN, BS_DIBPATTERN
    COLORREF color = 0;
    int hatch = 0;
    EngBitmapPtr pattern;      // a copy of the pattern bitmap
    bool monoPattern = false;  // one-bit pattern drawn in the text and background colours
    ULONG_PTR origHatch = 0;   // LOGBRUSH.lbHatch as given
};

struct PenObj : GdiObj {
    PenObj() : GdiObj(OBJ_PEN) {}
    DWORD style = PS_SOLID;  // style, end cap, join and type bits
    DWORD width = 0;         // logical units
    COLORREF color = 0;
    bool ext = false;                 // made by ExtCreatePen
    std::shared_ptr<BrushObj> brush;  // ExtCreatePen: the pen's brush
    std::vector<DWORD> user;          // PS_USERSTYLE entries
};

struct FontObj : GdiObj {
    FontObj() : GdiObj(OBJ_FONT) {}
    LOGFONTW lf{};
};

struct BitmapObj : GdiObj {
    BitmapObj() : GdiObj(OBJ_BITMAP) {}
    std::unique_ptr<uint8_t[]> dibMemory;  // a DIB section's pixel memory (outlives bm)
    EngBitmapPtr bm;
    bool dibSection = false;
    BITMAPINFOHEADER dib{};  // the DIB section's header (as given, height sign kept)
    std::array<DWORD, 3> masks{0, 0, 0};
    DcObj* selectedIn = nullptr;
};

struct RegionObj : GdiObj {
    RegionObj() : GdiObj(OBJ_REGION) {}
    Region rgn;
};

// The handle table. Handles are small numbers handed out once; a handle
// that was deleted is never valid again.
HGDIOBJ AddObject(std::shared_ptr<GdiObj> obj);
std::shared_ptr<GdiObj> FindObject(HGDIOBJ h);
bool RemoveObject(HGDIOBJ h);
template <typename T>
std::shared_ptr<T> Find(HGDIOBJ h, DWORD type) {
    std::shared_ptr<GdiObj> o = FindObject(h);
    if (!o || o->type != type) return nullptr;
    return std::static_pointer_cast<T>(o);
}
std::shared_ptr<GdiObj> StockObject(int i);
std::shared_ptr<BitmapObj> StockBitmap();  // the 1 x 1 monochrome bitmap of new memory DCs

// ---- paths in page device coordinates ----------------------------------------------------------
class DevPath {
public:
    enum Op : uint8_t { Move, Line, Bezier, Close };
    void moveTo(POINTFIX p);
    void lineTo(POINTFIX p);
    void bezierTo(POINTFIX a, POINTFIX b, POINTFIX c);
    void close();
    bool empty() const { return items_.empty(); }
    bool hasCurves() const;
    POINTFIX current() const { return cur_; }
    // The path as an engine PATHOBJ, moved by -shift (device pixels).
    PathPtr build(POINTL shift) const;
    // Béziers replaced by lines.
    DevPath flattened() const;
    // Bounding box in pixels (ceil), inflated.
    RECTL bounds(double inflate) const;
    void append(const DevPath& other);
    void offset(POINTFIX d);

private:
    // Points kept as plain integers: POINTFIX is a packed record.
    struct Item {
        FIX x, y;
        Op op;
        POINTFIX pt() const { return POINTFIX{x, y}; }
    };
    void push(Op op, POINTFIX p) { items_.push_back(Item{p.x, p.y, op}); }
    std::vector<Item> items_;
    POINTFIX cur_{0, 0};
    POINTFIX start_{0, 0};
    bool open_ = false;
};

// ---- what a render operation draws with -------------------------------------------------------
struct BrushSpec {
    enum Kind { None, Solid, Hatch, Pattern } kind = None;
    COLORREF color = 0;          // solid colour, hatch lines
    COLORREF bk = 0xFFFFFF;      // hatch background
    bool transparentBk = false;  // hatch: background left alone
    int hatch = 0;
    EngBitmapPtr pattern;
    bool monoPattern = false;  // pattern pixels 0 in fg, 1 in bk
    COLORREF monoFg = 0, monoBg = 0xFFFFFF;
    bool dither = true;  // a solid colour a two-colour target lacks is dithered
};

struct PenSpec {
    bool null = true;
    bool cosmetic = true;
    bool alternate = false;
    bool insideFrame = false;
    ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
    double width = 0;           // geometric: world (logical) units
    double deviceWidth = 1;     // width on the device, pixels
    std::vector<double> style;  // cosmetic: style units; geometric: world units
    FLOATL miterLimit = 10.0f;
    XFORML world{1, 0, 0, 1, 0, 0};  // world-to-device (scale only)
    BrushSpec brush;
};

// A realised font with the values the text calls need.
struct FontHolder {
    FontPtr pfo;
    LOGFONTW lf{};
    double sx = 1, sy = 1;  // logical-to-device scale it was realised for
    bool mirrorX = false, mirrorY = false;  // turned over with the mapping (advanced graphics mode)
    SIZE dpi{0, 0};
    LONG ascent = 0, descent = 0;  // device pixels
    bool cjkFace = false;          // its face has kana, kanji and the full-width forms
    PFN destroy = nullptr;         // DrvDestroyFont of a driver that was given the font
    FontHolder() = default;
    ~FontHolder();
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;
};
using FontRef = std::shared_ptr<FontHolder>;

// The surface an operation draws on and the page position of its origin.
struct Target {
    SURFOBJ* so = nullptr;
    POINTL shift{0, 0};
    bool device = false;  // a printer DC: the driver's hooks apply
    RECTL pageBounds() const {
        return RECTL{shift.x, shift.y, shift.x + so->sizlBitmap.cx, shift.y + so->sizlBitmap.cy};
    }
};
using RenderOp = std::function<BOOL(const Target&)>;

// ---- the printer behind a printer DC ------------------------------------------------------------
// The function of index in a driver's function table, or null.
PFN EnabledFunction(const DRVENABLEDATA& ded, ULONG index);

struct PrinterDevice {
    HANDLE hPrinter = nullptr;
    HMODULE gfx = nullptr;  // the graphics library
    HMODULE ui = nullptr;   // the printer-interface library
    PFN_DrvDocumentEvent docEvent = nullptr;
    DRVENABLEDATA ded{};
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* so = nullptr;
    GDIINFO gi{};
    DEVINFO di{};
    std::array<HSURF, HS_DDI_MAX> hatch{};  // the driver's hatch surfaces, when it gives them
    std::u16string printer, port;
    std::vector<uint8_t> devmode;  // the DEVMODE the PDEV was enabled with (may be empty)
    // The driver's files (full Windows paths) for EngGetDriverName and
    // EngGetPrinterDataFileName.
    std::u16string driverPath, dataFile;
    // An NT 4.0 kernel-mode driver (version 2): the graphics library is a
    // kernel image, its table holds only what NT 4.0 offered (kernelFns,
    // which ded points at), and its output goes through the companion of the
    // renderer image that writes it.
    bool kernel = false;
    std::vector<DRVFN> kernelFns;

    PFN fn(ULONG index) const;
};

// ---- device contexts ------------------------------------------------------------------------------
struct DcState {
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObj> brush;
    std::shared_ptr<FontObj> font;
    std::shared_ptr<BitmapObj> bitmap;  // memory DCs
    std::shared_ptr<PalObj> palette;    // null: the stock default palette
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int mapMode = MM_TEXT;
    int graphicsMode = GM_COMPATIBLE;
    POINT wOrg{0, 0}, vOrg{0, 0};
    SIZE wExt{1, 1}, vExt{1, 1};
    POINT brushOrg{0, 0};
    POINT cur{0, 0};
    FLOATL miterLimit = 10.0f;
    std::optional<Region> clip;  // device pixels; none: the whole surface
};

struct DcObj : GdiObj {
    explicit DcObj(bool printer) : GdiObj(printer ? OBJ_DC : OBJ_MEMDC), isPrinter(printer) {}
    ~DcObj() override;
    bool isPrinter;
    std::unique_ptr<PrinterDevice> dev;
    GDIINFO caps{};  // what GetDeviceCaps answers
    DcState st;
    std::vector<DcState> saved;
    // Path bracket.
    bool inPath = false, pathReady = false;
    DevPath path;
    // Document.
    bool inDoc = false, inPage = false, inEvent = false;
    int event = 0;  // the document event in progress (while inEvent)
    DWORD jobId = 0;
    std::u16string docName;
    ABORTPROC abortProc = nullptr;
    std::vector<RenderOp> journal;  // a banding page, played at EndPage
    // Font cache: the selected font, and the CJK face it links to on a
    // display DC.
    FontRef font, linkedFont;

    HDC hdc() const { return static_cast<HDC>(handle); }
    SURFOBJ* surface() const;
    bool banding() const;
};

std::shared_ptr<DcObj> FindDc(HDC hdc);
// The DC or null with ERROR_INVALID_HANDLE.
std::shared_ptr<DcObj> GetDc(HDC hdc);

// ---- coordinates -------------------------------------------------------------------------------
struct Mapping {
    double sx = 1, sy = 1, ox = 0, oy = 0;  // device = logical * s + o
    explicit Mapping(const DcState& st);
    double x(double lx) const { return lx * sx + ox; }
    double y(double ly) const { return ly * sy + oy; }
    POINTFIX fix(double lx, double ly) const;
    POINTL pt(double lx, double ly) const;
    // An ordered rectangle of device pixels.
    RECTL rect(LONG l, LONG t, LONG r, LONG b) const;
    double lx(double dx) const { return (dx - ox) / sx; }
    double ly(double dy) const { return (dy - oy) / sy; }
};
// Minimum and maximum by value (the members of the packed POINTL and RECTL
// records must not be bound to references).
inline LONG MinL(LONG a, LONG b) { return a < b ? a : b; }
inline LONG MaxL(LONG a, LONG b) { return a > b ? a : b; }
inline FIX ToFix(double v) {
    double r = v * 16.0;
    if (r > 2147483000.0) r = 2147483000.0;
    if (r < -2147483000.0) r = -2147483000.0;
    return static_cast<FIX>(std::lround(r));
}
// Logical coordinates far beyond any page are refused.
bool SaneCoord(LONG v);

// ---- the render layer -----------------------------------------------------------------------------
// The clip of a DC in page device pixels (the surface when it has none).
Region DcClip(const DcObj& dc);
RECTL PageRect(const DcObj& dc);
// Runs an operation at once, or records it for the bands of a banding page.
BOOL Submit(DcObj& dc, RenderOp op);
Target TargetOf(const DcObj& dc);
// The driver's function when the target is a device that hooks it.
PFN HookedFn(const Target& t, FLONG hook, ULONG index);

BrushSpec BrushSpecOf(const DcObj& dc, const BrushObj* brush);
PenSpec PenSpecOf(const DcObj& dc, const PenObj* pen);
MIX MixOf(const DcObj& dc, const BrushSpec& b);

// A brush object for a target, with what it needs kept alive.
struct RealizedBrush {
    BrushPtr bo;
    EngBitmapPtr keep;
    BRUSHOBJ* get() const { return bo.get(); }
};
RealizedBrush RealizeBrush(const BrushSpec& req, const Target& t);

// The visible part of the clip on the target, in surface coordinates;
// empty when nothing of bounds (page coordinates) can show.
struct ClipInfo {
    ClipPtr pco;
    Region rgn;  // surface coordinates
    bool empty() const { return rgn.empty(); }
};
ClipInfo MakeClip(const Target& t, const Region& clip, const RECTL& bounds);

// Operations, with everything in page device coordinates.
BOOL OpFillPath(const Target& t, const DevPath& path, const Region& clip, const BrushSpec& brush, POINTL brushOrg,
                MIX mix, FLONG fillMode);
BOOL OpStrokePath(const Target& t, const DevPath& path, const Region& clip, const PenSpec& pen, POINTL brushOrg,
                  MIX mix);
BOOL OpStrokeAndFillPath(const Target& t, const DevPath& path, const Region& clip, const PenSpec& pen,
                         const BrushSpec& fill, POINTL brushOrg, MIX mix, FLONG fillMode);
BOOL OpPaint(const Target& t, const Region& area, const BrushSpec& brush, POINTL brushOrg, MIX mix);
// A pattern or no-source blit of one rectangle (PatBlt and friends).
BOOL OpPatBlt(const Target& t, const RECTL& rc, const Region& clip, const BrushSpec& brush, POINTL brushOrg, ROP4 rop4);

// Source of a blit: a bitmap, the palette its pixels are read with, and the
// colour-to-mono rule.
struct BlitSource {
    EngBitmapPtr bm;                               // the source bitmap
    std::optional<std::vector<COLORREF>> palette;  // replaces the bitmap's own (mono sources)
    bool toMono = false;
    COLORREF monoBackground = 0xFFFFFF;
};
// rcDst in page coordinates (may be mirrored for stretches), rcSrc in source pixels.
BOOL OpBlt(const Target& t, const RECTL& rcDst, const BlitSource& src, const RECTL& rcSrc, const Region& clip,
           const BrushSpec* brush, POINTL brushOrg, DWORD rop3, int stretchMode);
BOOL OpGradientFill(const Target& t, std::vector<TRIVERTEX> vertices, const std::vector<ULONG>& mesh, ULONG mode,
                    const Region& clip);

// Text: glyph origins are computed from origin (page pixels) along the font's baseline.
struct TextSpec {
    FontRef font;
    std::u16string text;
    bool glyphIndices = false;
    std::vector<LONG> dx;  // device advances, or empty
    POINTL origin{0, 0};
    COLORREF color = 0;
    std::optional<RECTL> opaque;  // page pixels
    COLORREF bkColor = 0xFFFFFF;
    bool opaqueBackground = false;  // the string's background box in bkColor
    std::vector<RECTL> extra;       // underline and strike-out, page pixels
    POINTL brushOrg{0, 0};
};
BOOL OpTextOut(const Target& t, const TextSpec& req, const Region& clip);

// Events of the printer-interface library (DOCUMENTEVENT_SUCCESS when it has none).
int DocEvent(DcObj& dc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

// ---- the draw watcher (RxSetDrawWatcher) -----------------------------------------------------------
// Whether a watcher waits for the DC (cheap: one atomic read when none is set).
bool DrawWatched(HDC hdc);
// Reports a text's ink or a copy's destination (device pixels) with the clip it meets.
void NoteDrawn(HDC hdc, const WCHAR* text, UINT cch, const RECTL& extent, const Region& clip);

// ---- text helpers -----------------------------------------------------------------------------------
FontRef DcFont(DcObj& dc);  // the realised font of the DC (null on failure)
// The font a text is drawn and measured in: the DC's font, or on a display
// DC, for a text with kana, kanji or full-width forms that the font's face
// lacks, the same font in the CJK face, as Windows links its interface
// fonts to the East Asian ones. Printer DCs keep the selected font.
FontRef TextFont(DcObj& dc, const WCHAR* text, UINT count, bool glyphIndices);

// ---- bitmaps and DIBs ------------------------------------------------------------------------------
// A DIB described by a BITMAPINFO (or BITMAPCOREINFO): sizes, format and colours.
struct DibInfo {
    LONG width = 0, height = 0;  // height positive
    bool topDown = false;
    int bpp = 0;
    ULONG format = 0;
    size_t stride = 0;
    EngBitmap::Colors colors;
    size_t headerBytes = 0;  // header plus colour table
};
// false with ERROR_INVALID_PARAMETER for headers the engine cannot draw.
RXAPI bool ReadDibInfo(const BITMAPINFO* bmi, UINT usage, DibInfo& out);
// A read-only view of DIB bits as an engine bitmap.
EngBitmapPtr WrapDib(const DibInfo& info, const void* bits, LONG rows);

}  // namespace rx::gdi::dc
