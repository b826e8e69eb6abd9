// The render layer of the device context: every drawing call ends here as
// one operation on a target surface. When the target is a printer's surface
// and its driver hooks the call (the hook flags of EngAssociateSurface), the
// driver's DDI function gets the engine objects (PATHOBJ, CLIPOBJ, BRUSHOBJ,
// LINEATTRS, XFORMOBJ, STROBJ, FONTOBJ, XLATEOBJ); otherwise the engine
// renders into the surface. On a banding surface the operations of a page
// are kept and played once per band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rx/rxshade.h"
#include "dcint.h"
#include "halftone.h"
#include "rx/winbase.h"

namespace rx::gdi::dc {

namespace {

using PFN_DrvDestroyFont = void (*)(FONTOBJ* pfo);

RECTL SurfaceRect(const SURFOBJ* so) { return RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy}; }

// Takes page coordinates to surface coordinates by subtracting the origin of the part being drawn:
// page row 1000 with a shift of 800 is surface row 200.
RECTL Shifted(const RECTL& r, POINTL s) { return RECTL{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y}; }

// Null for a target that is not a device, so callers must test the result before they read driver
// capabilities.
const Device* DeviceOf(const Target& t) { return t.device ? FindDevice(t.so->hdev) : nullptr; }

// Collects a shape's rows into a region.
class RegionSink : public SpanSink {
public:
    void row(LONG y, const std::vector<Span>& spans) override { rgn.appendRow(y, spans); }
    Region rgn;
};

// The engine's own dither of a solid colour on a two-colour target: one tile
// of the target device's halftone screen (halftone.h), white where the
// colour's luminance passes the threshold.
EngBitmapPtr MonoDither(const Target& t, COLORREF c) {
    const HalftoneSetup ht = HalftoneFor(t.so, nullptr);
    const HalftoneScreen& screen = *ht.screen;
    EngBitmap::Colors colors;
    // Index 0 is black and index 1 white, which is why the loop below writes 1 for a white pixel.
    colors.table = {RGB(0, 0, 0), RGB(255, 255, 255)};
    EngBitmapPtr bm = EngBitmap::Create(screen.period(), screen.period(), BMF_1BPP, true, &colors);
    if (!bm) return nullptr;
    // The halftone's colour adjustment comes before the luminance is taken, so it shifts how many
    // pixels of the tile pass the threshold.
    c = ht.adjust.apply(c);
    const int lum = Luminance(GetRValue(c), GetGValue(c), GetBValue(c));
    auto* base = static_cast<uint8_t*>(bm->so()->pvScan0);
    std::vector<uint32_t> row(static_cast<size_t>(screen.period()));
    for (int y = 0; y < screen.period(); ++y) {
        for (int x = 0; x < screen.period(); ++x) row[static_cast<size_t>(x)] = screen.white(x, y, lum) ? 1 : 0;
        WriteIndices(1, base + static_cast<ptrdiff_t>(y) * bm->so()->lDelta, 0, screen.period(), row.data());
    }
    return bm;
}

// The standard hatches as one-bit 8 x 8 bitmaps: 0 on the hatch lines, 1 elsewhere.
EngBitmapPtr HatchBitmap(int hatch) {
    // The bitmaps are made on first use and shared from then on. The lock covers both lookup and
    // filling, so two threads cannot build the same slot, and a finished bitmap must not be
    // written to.
    static std::mutex m;
    static std::array<EngBitmapPtr, HS_DDI_MAX>* cache = new std::array<EngBitmapPtr, HS_DDI_MAX>;
    std::lock_guard<std::mutex> lock(m);
    // An unknown hatch number is turned into a horizontal one before it is used as an index into
    // the cache.
    if (hatch < 0 || hatch >= HS_DDI_MAX) hatch = HS_HORIZONTAL;
    EngBitmapPtr& slot = (*cache)[static_cast<size_t>(hatch)];
    if (slot) return slot;
    slot = EngBitmap::Create(8, 8, BMF_1BPP, true, nullptr);
    // A failed creation leaves the slot empty, so the next request tries again.
    if (!slot) return nullptr;
    auto* base = static_cast<uint8_t*>(slot->so()->pvScan0);
    for (int y = 0; y < 8; ++y) {
        uint8_t row = 0xFF;
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
            case HS_HORIZONTAL: on = y == 3; break;
            case HS_VERTICAL: on = x == 3; break;
            case HS_FDIAGONAL: on = x == y; break;
            case HS_BDIAGONAL: on = x + y == 7; break;
            case HS_CROSS: on = x == 3 || y == 3; break;
            case HS_DIAGCROSS: on = x == y || x + y == 7; break;
            }
            // The leftmost pixel is the highest bit. A vertical hatch clears bit 0x80 >> 3 = 0x10
            // and so has 0xEF in its eight rows; a horizontal one has 0x00 in row 3 and 0xFF
            // elsewhere.
            if (on) row &= static_cast<uint8_t>(~(0x80 >> x));
        }
        base[static_cast<ptrdiff_t>(y) * slot->so()->lDelta] = row;
    }
    return slot;
}

// The brush belongs to r; the returned pointer is valid only as long as r.bo holds it and mainly
// tells the caller whether creation worked.
BRUSHOBJ* PatternBrush(RealizedBrush& r, const Target& t, SURFOBJ* pattern, HPALETTE pal, ULONG iHatch, int monoFg) {
    r.bo = rx::gdi::CreatePatternBrush(t.so, pattern, nullptr, pal, iHatch, monoFg);
    return r.bo.get();
}

// Largest dither the engine takes from a driver, in pixels a side.
constexpr LONG kMaxDither = 256;

// A solid colour on a two-colour target: the driver's dither when it offers
// one, else the engine's halftone. The driver writes its dither as a
// top-down bitmap of DEVINFO's cxDither x cyDither pixels in iDitherFormat,
// rows padded to 32 bits: colour indices of the device palette up to 8 bits
// per pixel, colours of the format beyond. The buffer holds the whole
// declared dither, whatever its format (and never less than 64 words).
bool DitherSolid(RealizedBrush& r, const Target& t, COLORREF c, const Palette& pal) {
    if (const Device* d = DeviceOf(t)) {
        auto dither = DrvFn<PFN_DrvDitherColor>(d->find(INDEX_DrvDitherColor));
        const int bpp = FormatBpp(d->devinfo.iDitherFormat);
        const LONG cx = d->devinfo.cxDither, cy = d->devinfo.cyDither;
        // A driver's dither is used only when the entry, a dither capability, a known format and a
        // size of 1 to 256 pixels a side are all present. The size limit also bounds the buffer
        // below.
        if (dither && (d->devinfo.flGraphicsCaps & (GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER)) && bpp && cx > 0 &&
            cy > 0 && cx <= kMaxDither && cy <= kMaxDither) {
            const size_t stride = AlignedStride(cx, bpp);
            // The size is counted in 32-bit words. An 8 x 8 dither at one bit per pixel takes 4 x
            // 8 / 4 = 8 words and is raised to 64.
            std::vector<ULONG> pul(std::max<size_t>(stride * static_cast<size_t>(cy) / 4, 64));
            ULONG mode = pal.isMono() ? DM_MONOCHROME : DM_DEFAULT;
            ULONG res = dither(d->dhpdev, mode, c, pul.data());
            // The driver found a single device colour good enough and left it in the first word,
            // so no pattern is needed.
            if (res == DCR_SOLID) {
                r.bo = rx::gdi::CreateSolidBrush(pul[0]);
                SetBrushTarget(r.bo.get(), t.so);
                return true;
            }
            if (res == DCR_DRIVER) {
                EngBitmapPtr bm = EngBitmap::Create(cx, cy, d->devinfo.iDitherFormat, true, nullptr);
                if (!bm) return false;
                const auto* src = reinterpret_cast<const uint8_t*>(pul.data());
                // Only the bytes that hold pixels are copied, since the bitmap's row distance may
                // differ from the buffer's. Twelve pixels at one bit take (12 + 7) / 8 = 2 bytes.
                const size_t rowBytes = (static_cast<size_t>(cx) * static_cast<size_t>(bpp) + 7) / 8;
                for (LONG y = 0; y < cy; ++y)
                    std::memcpy(static_cast<uint8_t*>(bm->so()->pvScan0) + static_cast<ptrdiff_t>(y) * bm->so()->lDelta,
                                src + static_cast<size_t>(y) * stride, rowBytes);
                // The brush's pattern is this bitmap's surface, so the realized brush holds on to
                // the bitmap for as long as it exists.
                r.keep = bm;
                // Up to 8 bits per pixel the values are indices of the device palette and need it
                // to be read as colours; deeper formats carry the colours themselves.
                HPALETTE indices = bpp <= 8 ? SurfacePalette(t.so) : nullptr;
                return PatternBrush(r, t, bm->so(), indices, HS_DDI_MAX, -1) != nullptr;
            }
        }
    }
    // Reached when the driver offers no usable dither or gives neither of the two answers above.
    // The engine's own tile has only black and white, so it suits just a two-colour target.
    if (!pal.isMono()) return false;
    EngBitmapPtr bm = MonoDither(t, c);
    if (!bm) return false;
    r.keep = bm;
    return PatternBrush(r, t, bm->so(), nullptr, HS_DDI_MAX, -1) != nullptr;
}

// la.pstyle points into the style vector here, so the holder must stay alive, and its style
// unchanged, until the drawing call that receives la has returned.
struct LineAttrsHolder {
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style;
    XformPtr xo;
};

void BuildLineAttrs(const PenSpec& p, LineAttrsHolder& h) {
    LINEATTRS& la = h.la;
    h.style.clear();
    // The two kinds of line use different members of the FLOAT_LONG unions: whole numbers for
    // cosmetic lines, floats for geometric ones. Filling the wrong member would make the reader
    // take the bits of one type for the other.
    if (p.cosmetic) {
        la.fl = p.alternate ? LA_ALTERNATE : 0;
        la.elWidth.l = 1;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        for (double s : p.style) {
            FLOAT_LONG v;
            v.l = static_cast<LONG>(std::lround(s));
            h.style.push_back(v);
        }
        la.elStyleState.l = 0;
    } else {
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = static_cast<FLOATL>(p.width);
        la.iJoin = p.join;
        la.iEndCap = p.cap;
        for (double s : p.style) {
            FLOAT_LONG v;
            v.e = static_cast<FLOATL>(s);
            h.style.push_back(v);
        }
        la.elStyleState.e = 0;
    }
    // The style flag and pointer are set only when there are dash lengths, so that a solid line
    // has no flag, a count of zero and a null pointer.
    if (!h.style.empty()) la.fl |= LA_STYLED;
    la.eMiterLimit = p.miterLimit;
    la.cstyle = static_cast<ULONG>(h.style.size());
    la.pstyle = h.style.empty() ? nullptr : h.style.data();
    // Width and dashes of a geometric pen are in world units; this transform carries the scale
    // that turns them into device pixels.
    h.xo = CreateXform(p.world);
}

// Paints an area (surface coordinates) with the driver's DrvPaint or the engine.
BOOL PaintArea(const Target& t, const Region& area, BRUSHOBJ* pbo, POINTL* org, MIX mix) {
    // Nothing to paint counts as success, as in the drawing operations below.
    if (area.empty()) return TRUE;
    RECTL surf = SurfaceRect(t.so);
    // The area itself becomes the clip, because DrvPaint and EngPaint fill whatever their clip
    // object describes.
    ClipPtr pco = CreateClip(area, &surf);
    if (!pco) return FALSE;
    if (PFN fn = HookedFn(t, HOOK_PAINT, INDEX_DrvPaint))
        return DrvFn<PFN_DrvPaint>(fn)(t.so, pco.get(), pbo, org, mix);
    return EngPaint(t.so, pco.get(), pbo, org, mix);
}

// The path as the driver may receive it: without curves when it has no
// GCAPS_BEZIERS.
const DevPath& ForDriver(const Target& t, const DevPath& path, DevPath& scratch) {
    // The result refers either to path or to scratch, so the caller must keep both alive while
    // using it. Targets without a device, and paths without curves, pass through uncopied.
    const Device* d = DeviceOf(t);
    if (d && !(d->devinfo.flGraphicsCaps & GCAPS_BEZIERS) && path.hasCurves()) {
        scratch = path.flattened();
        return scratch;
    }
    return path;
}

// Winding and alternate fill are separate capabilities, and only the one for the requested mode is
// tested. Without a device there is nothing to rule out.
bool DriverFills(const Target& t, FLONG opts) {
    const Device* d = DeviceOf(t);
    if (!d) return true;
    return (d->devinfo.flGraphicsCaps & (opts == FP_WINDINGMODE ? GCAPS_WINDINGFILL : GCAPS_ALTERNATEFILL)) != 0;
}

}  // namespace

// ---- paths ---------------------------------------------------------------------------------------
void DevPath::moveTo(POINTFIX p) {
    // The start of the figure is kept as well as the current point, because close() has to return
    // to it.
    push(Move, p);
    cur_ = start_ = p;
    open_ = true;
}

void DevPath::lineTo(POINTFIX p) {
    // After close() the current point is the start of the closed figure. A line added then opens a
    // new figure there, so the list gets a Move before the Line.
    if (!open_) moveTo(cur_);
    push(Line, p);
    cur_ = p;
}

void DevPath::bezierTo(POINTFIX a, POINTFIX b, POINTFIX c) {
    if (!open_) moveTo(cur_);
    // A curve is stored as three items in a row: two control points and the end point. build() and
    // flattened() rely on this grouping.
    push(Bezier, a);
    push(Bezier, b);
    push(Bezier, c);
    cur_ = c;
}

void DevPath::close() {
    // A second close, or one with no open figure, adds nothing. The Close item stores the start
    // point, so flattened() can go on from it as the current point.
    if (!open_) return;
    push(Close, start_);
    cur_ = start_;
    open_ = false;
}

bool DevPath::hasCurves() const {
    return std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.op == Bezier; });
}

PathPtr DevPath::build(POINTL shift) const {
    PathPtr p = CreatePath();
    if (!p) return p;
    // The shift comes in whole pixels and the path is in sixteenths: a shift of 100 rows takes
    // 1600 off y.
    FIX dx = shift.x * 16, dy = shift.y * 16;
    std::vector<POINTFIX> run;
    size_t i = 0;
    while (i < items_.size()) {
        Op op = items_[i].op;
        POINTFIX q{items_[i].x - dx, items_[i].y - dy};
        if (op == Move) {
            PATHOBJ_bMoveTo(p.get(), q);
            ++i;
        } else if (op == Close) {
            PATHOBJ_bCloseFigure(p.get());
            ++i;
        } else {
            // Neighbouring items of the same kind are gathered and handed over in one call, which
            // keeps a long polyline from being added point by point.
            run.clear();
            while (i < items_.size() && items_[i].op == op) {
                run.push_back(POINTFIX{items_[i].x - dx, items_[i].y - dy});
                ++i;
            }
            // For curves the count is cut to a multiple of three, so an incomplete group at the
            // end is dropped: 7 points would give 6.
            if (op == Line)
                PATHOBJ_bPolyLineTo(p.get(), run.data(), static_cast<ULONG>(run.size()));
            else
                PATHOBJ_bPolyBezierTo(p.get(), run.data(), static_cast<ULONG>(run.size() / 3 * 3));
        }
    }
    return p;
}

DevPath DevPath::flattened() const {
    DevPath out;
    // The current point is tracked by hand, because a Bezier item stores only its control points
    // and end; the curve starts wherever the previous item ended.
    double cx = 0, cy = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        switch (it.op) {
        case Move:
            out.moveTo(it.pt());
            cx = it.x, cy = it.y;
            break;
        case Line:
            out.lineTo(it.pt());
            cx = it.x, cy = it.y;
            break;
        case Close:
            out.close();
            cx = it.x, cy = it.y;
            break;
        case Bezier: {
            // A curve without its three points ends the work, and the part flattened so far is
            // returned.
            if (i + 2 >= items_.size()) return out;
            double x1 = it.x, y1 = it.y, x2 = items_[i + 1].x, y2 = items_[i + 1].y, x3 = items_[i + 2].x,
                   y3 = items_[i + 2].y;
            // The distance of the control points from even spacing on a straight line measures how
            // much the curve bends. It is divided by 16 into pixels and gives ceil(sqrt(3d))
            // lines: d = 12 gives 6, a straight curve the minimum of 1, and 256 is the limit.
            double ddx = std::abs(cx - 2.0 * x1 + x2) + std::abs(x1 - 2.0 * x2 + x3);
            double ddy = std::abs(cy - 2.0 * y1 + y2) + std::abs(y1 - 2.0 * y2 + y3);
            double d = std::sqrt(ddx * ddx + ddy * ddy) / 16.0;
            int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(d * 3.0))), 1, 256);
            for (int k = 1; k <= n; ++k) {
                double tt = static_cast<double>(k) / n, u = 1 - tt;
                // Evaluates the cubic at tt. At the last step tt is 1 and u is 0, so the final
                // point is exactly the curve's end and no gap opens before the next item.
                double x = u * u * u * cx + 3 * u * u * tt * x1 + 3 * u * tt * tt * x2 + tt * tt * tt * x3;
                double y = u * u * u * cy + 3 * u * u * tt * y1 + 3 * u * tt * tt * y2 + tt * tt * tt * y3;
                out.lineTo(POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))});
            }
            cx = x3, cy = y3;
            // Skips the other two points of the group; the loop's own increment passes the first.
            i += 2;
            break;
        }
        }
    }
    return out;
}

RECTL DevPath::bounds(double inflate) const {
    if (items_.empty()) return RECTL{0, 0, 0, 0};
    // Control points are counted like other points. A Bezier curve stays inside the hull of its
    // points, so the box can be too large for a curve but not too small.
    FIX l = items_[0].x, t = items_[0].y, r = l, b = t;
    for (const Item& it : items_) {
        l = it.x < l ? it.x : l;
        t = it.y < t ? it.y : t;
        r = it.x > r ? it.x : r;
        b = it.y > b ? it.y : b;
    }
    // Rounds outwards to pixels with a margin. With inflate 1, a left edge at 0 gives floor(-1) -
    // 1 = -2, and a right edge at 160, which is pixel 10, gives ceil(11) + 2 = 13.
    auto lo = [&](FIX v) { return static_cast<LONG>(std::floor(v / 16.0 - inflate)) - 1; };
    auto hi = [&](FIX v) { return static_cast<LONG>(std::ceil(v / 16.0 + inflate)) + 2; };
    return RECTL{lo(l), lo(t), hi(r), hi(b)};
}

void DevPath::append(const DevPath& other) {
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    // The drawing state is taken from the appended path, so a following lineTo or close continues
    // its last figure and not the one this path was in.
    cur_ = other.cur_;
    start_ = other.start_;
    open_ = other.open_;
}

void DevPath::offset(POINTFIX d) {
    for (Item& it : items_) {
        it.x += d.x;
        it.y += d.y;
    }
    // Current point and figure start must move with the items, or the next line or close would
    // join the old position. The distance is in sixteenths of a pixel.
    cur_ = POINTFIX{cur_.x + d.x, cur_.y + d.y};
    start_ = POINTFIX{start_.x + d.x, start_.y + d.y};
}

// ---- mapping ------------------------------------------------------------------------------------------
Mapping::Mapping(const DcState& st) {
    // A window extent of zero is read as 1 to avoid dividing by zero. A viewport of 600 over a
    // window of 300 gives a scale of 2.
    sx = static_cast<double>(st.vExt.cx) / (st.wExt.cx ? st.wExt.cx : 1);
    sy = static_cast<double>(st.vExt.cy) / (st.wExt.cy ? st.wExt.cy : 1);
    // Chosen so that the window origin lands on the viewport origin: with window origin 10,
    // viewport origin 50 and scale 2, ox is 50 - 20 = 30, and 10 * 2 + 30 = 50.
    ox = st.vOrg.x - st.wOrg.x * sx;
    oy = st.vOrg.y - st.wOrg.y * sy;
}

// Keeps the fraction of a pixel, which pt() rounds away; paths use this one so that scaled
// outlines stay smooth.
POINTFIX Mapping::fix(double lx, double ly) const { return POINTFIX{ToFix(x(lx)), ToFix(y(ly))}; }

POINTL Mapping::pt(double lx, double ly) const {
    // Rounds halves upwards, 2.5 to 3 and -2.5 to -2, so that neighbouring rectangles round a
    // shared edge the same way. The clamp keeps the cast to LONG within range for extreme scales.
    auto r = [](double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
    return POINTL{r(x(lx)), r(y(ly))};
}

RECTL Mapping::rect(LONG l, LONG t, LONG r, LONG b) const {
    POINTL a = pt(l, t), c = pt(r, b);
    // A negative scale would put left to the right of right, so the corners are sorted after
    // mapping.
    return Ordered(RECTL{a.x, a.y, c.x, c.y});
}

// The limit of 2^27, not included, lets a coordinate be multiplied by 16 for fixed point and still
// fit a 32-bit value.
bool SaneCoord(LONG v) { return v > -(1 << 27) && v < (1 << 27); }

// ---- DCs and targets -------------------------------------------------------------------------------
PFN EnabledFunction(const DRVENABLEDATA& ded, ULONG index) {
    // Searches the driver's table from the start, so the first entry with the index counts. A
    // missing table gives null, just like a function the driver does not offer.
    for (ULONG i = 0; i < ded.c && ded.pdrvfn; ++i)
        if (ded.pdrvfn[i].iFunc == index) return ded.pdrvfn[i].pfn;
    return nullptr;
}

PFN PrinterDevice::fn(ULONG index) const { return EnabledFunction(ded, index); }

// May be null: a printer DC without a device or surface, or another DC with no bitmap selected.
// Callers have to check before drawing.
SURFOBJ* DcObj::surface() const {
    if (isPrinter) return dev ? dev->so : nullptr;
    return st.bitmap && st.bitmap->bm ? st.bitmap->bm->so() : nullptr;
}

bool DcObj::banding() const { return isPrinter && dev && dev->so && IsBandingSurface(dev->so); }

RECTL PageRect(const DcObj& dc) {
    SURFOBJ* so = dc.surface();
    // On a banding device the surface is only one strip of the page, so the page size comes from
    // the device capabilities. The same is done for a printer that has no surface yet.
    if (dc.isPrinter && (dc.banding() || !so)) {
        return RECTL{0, 0, static_cast<LONG>(dc.caps.ulHorzRes), static_cast<LONG>(dc.caps.ulVertRes)};
    }
    return so ? SurfaceRect(so) : RECTL{0, 0, 0, 0};
}

Region DcClip(const DcObj& dc) {
    Region page(PageRect(dc));
    if (!dc.st.clip) return page;
    // The stored clip may reach beyond the page, so it is cut here each time it is read.
    return dc.st.clip->intersect(PageRect(dc));
}

// The shift is zero because this target is the whole page; targets for a band carry the band's
// origin instead.
Target TargetOf(const DcObj& dc) { return Target{dc.surface(), POINTL{0, 0}, dc.isPrinter}; }

BOOL Submit(DcObj& dc, RenderOp op) {
    if (!dc.surface()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // On a banding surface the call is only recorded, and TRUE means recorded, not drawn. The
    // operation runs after the caller has returned, possibly several times, so it must own the
    // data it uses and leave it unchanged between runs.
    if (dc.banding()) {
        dc.journal.push_back(std::move(op));
        return TRUE;
    }
    return op(TargetOf(dc));
}

namespace {

// The clip of a call placed at page coordinates on a page of that rectangle.
ClipInfo MakePageClip(const RECTL& page, const Region& clip, const RECTL& bounds) {
    ClipInfo ci;
    RECTL b;
    // The bounds are only a quick test of whether the call touches the page at all. An untouched
    // ClipInfo tells the caller that there is nothing to draw.
    if (!Intersect(Ordered(bounds), page, b)) return ci;
    Region vis = clip.intersect(page);
    if (vis.empty() || vis.intersect(b).empty()) return ci;
    ci.pco = CreateClip(vis, &page);
    if (ci.pco) ci.rgn = std::move(vis);
    return ci;
}

}  // namespace

PFN HookedFn(const Target& t, FLONG hook, ULONG index) {
    // Both conditions are needed: the surface must have the hook flag set and the driver must
    // supply the function. Null sends the caller to the engine or to another entry.
    if (!t.device || !(SurfaceHooks(t.so) & hook)) return nullptr;
    return DriverFunction(t.so->hdev, index);
}

ClipInfo MakeClip(const Target& t, const Region& clip, const RECTL& bounds) {
    ClipInfo ci;
    RECTL pb = t.pageBounds(), b;
    // Up to the offset below everything is in page coordinates: the bounds, the clip and the part
    // of the page this target covers. Leaving here early spares the other bands the cost of a call
    // that does not reach them.
    if (!Intersect(Ordered(bounds), pb, b)) return ci;
    Region vis = clip.intersect(pb);
    if (vis.empty() || vis.intersect(b).empty()) return ci;
    // From here on the region is in surface coordinates, as the driver and the engine expect.
    vis.offset(-t.shift.x, -t.shift.y);
    RECTL surf = SurfaceRect(t.so);
    // On a banding surface the page comes in parts: an object that reaches
    // past this part is clipped to it, never trivially (DC_TRIVIAL only for
    // an object inside the surface).
    const RECTL ob = Ordered(bounds);
    // With a band of rows 800 to 1600, an object from 1500 to 1700 is not inside, so no surface
    // rectangle is passed and the clip cannot be taken as trivial.
    const bool inside = ob.left >= pb.left && ob.top >= pb.top && ob.right <= pb.right && ob.bottom <= pb.bottom;
    ci.pco = CreateClip(vis, inside || !IsBandingSurface(t.so) ? &surf : nullptr);
    if (ci.pco) ci.rgn = std::move(vis);
    return ci;
}

// ---- brushes and pens ------------------------------------------------------------------------------
BrushSpec BrushSpecOf(const DcObj& dc, const BrushObj* b) {
    BrushSpec s;
    // No brush object, or a style not handled below, leaves the spec at its defaults.
    if (!b) return s;
    switch (b->style) {
    case BS_SOLID:
        s.kind = BrushSpec::Solid;
        s.color = b->color;
        break;
    case BS_HATCHED:
        s.kind = BrushSpec::Hatch;
        s.color = b->color;
        s.hatch = b->hatch;
        // Colours and background mode are copied from the DC now. A recorded call then draws with
        // the values of the time it was made, even if the DC changes before the page is played.
        s.bk = dc.st.bkColor;
        s.transparentBk = dc.st.bkMode == TRANSPARENT;
        break;
    case BS_PATTERN:
    case BS_DIBPATTERN:
        if (!b->pattern) break;
        s.kind = BrushSpec::Pattern;
        s.pattern = b->pattern;
        s.monoPattern = b->monoPattern;
        // In a two-colour pattern, 0 bits take the text colour and 1 bits the background colour;
        // RealizeBrush builds the palette in that order.
        s.monoFg = dc.st.textColor;
        s.monoBg = dc.st.bkColor;
        break;
    default: break;
    }
    return s;
}

MIX MixOf(const DcObj& dc, const BrushSpec& b) {
    MIX r2 = static_cast<MIX>(dc.st.rop2);
    // The low byte is the mix for the foreground, the next one for the background. R2_COPYPEN
    // gives 0x0D0D; a hatch with transparent background gives 0x0B0D, where R2_NOP leaves the gaps
    // between the lines untouched.
    MIX bg = (b.kind == BrushSpec::Hatch && b.transparentBk) ? static_cast<MIX>(R2_NOP) : r2;
    return r2 | (bg << 8);
}

PenSpec PenSpecOf(const DcObj& dc, const PenObj* pen) {
    PenSpec p;
    // A spec starts out as a null pen, so a missing pen and PS_NULL can return at once; only past
    // these checks is null cleared.
    if (!pen) return p;
    DWORD style = pen->style & PS_STYLE_MASK;
    if (style == PS_NULL) return p;
    p.null = false;
    Mapping m(dc.st);
    // One factor for both axes, the geometric mean of the scales: 2 across and 8 down give 4. It
    // serves to judge the pen's width in pixels, while the stroke itself uses the exact world
    // transform.
    double scale = std::sqrt(std::abs(m.sx * m.sy));
    // Only the scale is passed on, without the origins, because path points are already in device
    // coordinates and the transform applies to width and dashes.
    p.world = XFORML{static_cast<FLOATL>(m.sx), 0, 0, static_cast<FLOATL>(m.sy), 0, 0};
    p.miterLimit = dc.st.miterLimit;
    p.insideFrame = style == PS_INSIDEFRAME;
    bool geometricType = pen->ext && (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    p.width = pen->width;
    p.deviceWidth = std::max(1.0, pen->width * scale);
    // Old-style pens no wider than a pixel on the device are cosmetic.
    p.cosmetic = pen->ext ? !geometricType : (pen->width == 0 || pen->width * scale <= 1.5);
    // A cosmetic line is one pixel wide whatever the scale, so the width used for bounds follows
    // suit.
    if (p.cosmetic) p.deviceWidth = 1;
    // Only extended geometric pens choose their caps and joins; other pens keep the defaults of
    // the spec.
    if (pen->ext && geometricType) {
        DWORD cap = pen->style & PS_ENDCAP_MASK, join = pen->style & PS_JOIN_MASK;
        p.cap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
        p.join = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
    }
    // Dash lengths are multiples of the pen width for wide pens: PS_DASH with width 5 gives 30 on
    // and 10 off, while a cosmetic pen gets 6 and 2. User lengths below are taken as they are.
    double unit = p.cosmetic ? 1.0 : std::max(1.0, p.width);
    switch (style) {
    case PS_DASH: p.style = {6 * unit, 2 * unit}; break;
    case PS_DOT: p.style = {1 * unit, 1 * unit}; break;
    case PS_DASHDOT: p.style = {6 * unit, 2 * unit, 1 * unit, 2 * unit}; break;
    case PS_DASHDOTDOT: p.style = {6 * unit, 2 * unit, 1 * unit, 2 * unit, 1 * unit, 2 * unit}; break;
    case PS_ALTERNATE: p.alternate = true; break;
    case PS_USERSTYLE:
        for (DWORD v : pen->user) p.style.push_back(static_cast<double>(v));
        break;
    default: break;
    }
    if (pen->brush) {
        p.brush = BrushSpecOf(dc, pen->brush.get());
        // A pen whose brush paints nothing is treated as a null pen, so the stroke is skipped
        // without an error.
        if (p.brush.kind == BrushSpec::None) p.null = true;
    } else {
        p.brush.kind = BrushSpec::Solid;
        p.brush.color = pen->color;
    }
    // Lines take the nearest device colour instead of a dither, whose white pixels would break up
    // a thin line.
    p.brush.dither = false;
    return p;
}

RealizedBrush RealizeBrush(const BrushSpec& req, const Target& t) {
    RealizedBrush r;
    PalettePtr pal = PaletteOfSurface(t.so);
    switch (req.kind) {
    case BrushSpec::None: break;
    case BrushSpec::Solid: {
        // Finds the nearest colour the target has. Dithering is tried only if a two-colour target
        // cannot show the colour itself: black stays solid, a mid grey does not. The mask drops
        // the top byte of the COLORREF, which is no colour.
        ULONG index = pal->fromRgb(req.color);
        if (req.dither && pal->isMono() && pal->toRgb(index) != (req.color & 0xFFFFFF) &&
            DitherSolid(r, t, req.color, *pal))
            break;
        // A dither that failed halfway may have left its bitmap in keep, and the solid brush has
        // no use for it.
        r.keep.reset();
        r.bo = rx::gdi::CreateSolidBrush(index);
        if (r.bo) SetBrushTarget(r.bo.get(), t.so);
        break;
    }
    case BrushSpec::Hatch: {
        EngBitmapPtr bm = HatchBitmap(req.hatch);
        if (!bm) break;
        r.keep = bm;
        SURFOBJ* pattern = bm->so();
        // Hatch lines are 0 bits in the bitmap, so entry 0 is the hatch colour and entry 1 the
        // background. The palette must live until the brush has been made.
        TempPalette tp({req.color, req.bk});
        PatternBrush(r, t, pattern, tp.get(), static_cast<ULONG>(req.hatch), 0);
        break;
    }
    case BrushSpec::Pattern: {
        // Leaving without a brush makes get() null, which the operations below report as a
        // failure.
        if (!req.pattern) break;
        r.keep = req.pattern;
        if (req.monoPattern) {
            TempPalette tp({req.monoFg, req.monoBg});
            // HS_DDI_MAX says that the pattern is not one of the standard hatches, so a driver
            // must read its bitmap.
            PatternBrush(r, t, req.pattern->so(), tp.get(), HS_DDI_MAX, -1);
        } else {
            PatternBrush(r, t, req.pattern->so(), nullptr, HS_DDI_MAX, -1);
        }
        break;
    }
    }
    return r;
}

// ---- operations ------------------------------------------------------------------------------------
BOOL OpFillPath(const Target& t, const DevPath& path, const Region& clip, const BrushSpec& brush, POINTL brushOrg,
                MIX mix, FLONG fillMode) {
    if (brush.kind == BrushSpec::None || path.empty()) return TRUE;
    ClipInfo ci = MakeClip(t, clip, path.bounds(1));
    if (ci.empty()) return TRUE;
    RealizedBrush rb = RealizeBrush(brush, t);
    if (!rb.get()) return FALSE;
    // The brush origin moves with the band, so a pattern runs on across band edges: an origin of 0
    // becomes -800 in the band that starts at row 800.
    POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
    FLONG opts = fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    PFN fn = HookedFn(t, HOOK_FILLPATH, INDEX_DrvFillPath);
    if (fn && DriverFills(t, opts)) {
        DevPath scratch;
        PathPtr p = ForDriver(t, path, scratch).build(t.shift);
        if (!p) return FALSE;
        // A FALSE from the driver means it declined the path, and the code goes on to the other
        // ways of filling.
        if (DrvFn<PFN_DrvFillPath>(fn)(t.so, p.get(), ci.pco.get(), rb.get(), &org, mix, opts)) return TRUE;
    }
    // Built again from the original path, since the object given to the driver may have been
    // flattened.
    PathPtr p = path.build(t.shift);
    if (!p) return FALSE;
    if (t.device && (fn || (SurfaceHooks(t.so) & HOOK_PAINT))) {
        // The driver declined the path (or cannot fill this way): its region
        // is painted instead.
        Region area = RegionFromPath(p.get(), opts, ci.rgn.bounds());
        return PaintArea(t, Region::Combine(area, ci.rgn, Region::Op::And), rb.get(), &org, mix);
    }
    // Used when no driver is involved in filling or painting on this surface; the engine then
    // draws directly into it.
    return EngFillPath(t.so, p.get(), ci.pco.get(), rb.get(), &org, mix, opts);
}

BOOL OpStrokePath(const Target& t, const DevPath& path, const Region& clip, const PenSpec& pen, POINTL brushOrg,
                  MIX mix) {
    if (pen.null || path.empty()) return TRUE;
    // A sharp join can reach out as far as the width times the miter limit. A pen 3 pixels wide
    // with limit 10 widens the bounds by 32; a box that is too small would make bands skip parts
    // of the line.
    double inflate = pen.cosmetic ? 2 : pen.deviceWidth * std::max(1.0, static_cast<double>(pen.miterLimit)) + 2;
    ClipInfo ci = MakeClip(t, clip, path.bounds(inflate));
    if (ci.empty()) return TRUE;
    RealizedBrush rb = RealizeBrush(pen.brush, t);
    if (!rb.get()) return FALSE;
    LineAttrsHolder la;
    BuildLineAttrs(pen, la);
    POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
    if (PFN fn = HookedFn(t, HOOK_STROKEPATH, INDEX_DrvStrokePath)) {
        DevPath scratch;
        PathPtr p = ForDriver(t, path, scratch).build(t.shift);
        if (!p) return FALSE;
        if (DrvFn<PFN_DrvStrokePath>(fn)(t.so, p.get(), ci.pco.get(), la.xo.get(), rb.get(), &org, &la.la, mix))
            return TRUE;
        // Declined: the stroke's pixels are painted as a region.
        PathPtr full = path.build(t.shift);
        StrokeStyle st;
        // Turns the same line attributes the driver was given into the engine's stroke style, so
        // the replacement has equal width, dashes and joins.
        if (!full || !StrokeStyleFrom(&la.la, la.xo.get(), DeviceOf(t), st)) return FALSE;
        RegionSink sink;
        // Rasterizing is limited to the box around the clip; the exact clip shape is applied by
        // the intersection that follows.
        RasterizeStroke(*FindPath(full.get()), st, ci.rgn.bounds(), sink);
        return PaintArea(t, Region::Combine(sink.rgn, ci.rgn, Region::Op::And), rb.get(), &org, mix);
    }
    PathPtr p = path.build(t.shift);
    if (!p) return FALSE;
    return EngStrokePath(t.so, p.get(), ci.pco.get(), la.xo.get(), rb.get(), &org, &la.la, mix);
}

BOOL OpStrokeAndFillPath(const Target& t, const DevPath& path, const Region& clip, const PenSpec& pen,
                         const BrushSpec& fill, POINTL brushOrg, MIX mix, FLONG fillMode) {
    // With only one half to draw, the call goes to the simpler operation, so the code below can
    // count on a pen and a brush both being present.
    if (pen.null) return OpFillPath(t, path, clip, fill, brushOrg, mix, fillMode);
    if (fill.kind == BrushSpec::None) return OpStrokePath(t, path, clip, pen, brushOrg, mix);
    if (path.empty()) return TRUE;
    FLONG opts = fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    if (PFN fn = HookedFn(t, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath); fn && DriverFills(t, opts)) {
        double inflate = pen.cosmetic ? 2 : pen.deviceWidth * std::max(1.0, static_cast<double>(pen.miterLimit)) + 2;
        ClipInfo ci = MakeClip(t, clip, path.bounds(inflate));
        if (ci.empty()) return TRUE;
        // Outline and interior need separate brushes, and a failure of either stops the call
        // before the driver has drawn anything.
        RealizedBrush stroke = RealizeBrush(pen.brush, t), body = RealizeBrush(fill, t);
        if (!stroke.get() || !body.get()) return FALSE;
        LineAttrsHolder la;
        BuildLineAttrs(pen, la);
        POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
        DevPath scratch;
        PathPtr p = ForDriver(t, path, scratch).build(t.shift);
        if (!p) return FALSE;
        if (DrvFn<PFN_DrvStrokeAndFillPath>(fn)(t.so, p.get(), ci.pco.get(), la.xo.get(), stroke.get(), &la.la,
                                                body.get(), &org, mix, opts))
            return TRUE;
    }
    // Fill first, then the outline, each through its own hook.
    BOOL a = OpFillPath(t, path, clip, fill, brushOrg, mix, fillMode);
    // The outline is drawn even if the fill failed, and it comes second so that the interior does
    // not cover its inner half. The result is TRUE only if both worked.
    BOOL b = OpStrokePath(t, path, clip, pen, brushOrg, mix);
    return a && b;
}

BOOL OpPaint(const Target& t, const Region& area, const BrushSpec& brush, POINTL brushOrg, MIX mix) {
    if (brush.kind == BrushSpec::None) return TRUE;
    // The area serves as both clip and bounds. ci.rgn is then already cut to this part of the page
    // and in surface coordinates, ready for PaintArea.
    ClipInfo ci = MakeClip(t, area, area.bounds());
    if (ci.empty()) return TRUE;
    RealizedBrush rb = RealizeBrush(brush, t);
    if (!rb.get()) return FALSE;
    POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
    return PaintArea(t, ci.rgn, rb.get(), &org, mix);
}

BOOL OpPatBlt(const Target& t, const RECTL& rc, const Region& clip, const BrushSpec& brush, POINTL brushOrg,
              ROP4 rop4) {
    ClipInfo ci = MakeClip(t, clip, rc);
    if (ci.empty()) return TRUE;
    // The low byte of the ROP4 is the foreground operation. A brush is realized only if that
    // operation reads one: PATCOPY, 0xF0, does, while inverting the destination, 0x55, does not
    // and passes a null brush.
    uint8_t rop3 = static_cast<uint8_t>(rop4 & 0xFF);
    RealizedBrush rb;
    if (RopUsesPattern(rop3)) {
        if (brush.kind == BrushSpec::None) return TRUE;  // a null brush paints nothing
        rb = RealizeBrush(brush, t);
        if (!rb.get()) return FALSE;
    }
    RECTL r = Shifted(Ordered(rc), t.shift);
    POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
    if (PFN fn = HookedFn(t, HOOK_BITBLT, INDEX_DrvBitBlt))
        return DrvFn<PFN_DrvBitBlt>(fn)(t.so, nullptr, nullptr, ci.pco.get(), nullptr, &r, nullptr, nullptr, rb.get(),
                                        &org, rop4);
    return EngBitBlt(t.so, nullptr, nullptr, ci.pco.get(), nullptr, &r, nullptr, nullptr, rb.get(), &org, rop4);
}

BOOL OpBlt(const Target& t, const RECTL& rcDst, const BlitSource& src, const RECTL& rcSrc, const Region& clip,
           const BrushSpec* brush, POINTL brushOrg, DWORD rop3, int stretchMode) {
    if (!src.bm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ClipInfo ci = MakeClip(t, clip, Ordered(rcDst));
    if (ci.empty()) return TRUE;
    // rop3 must hold the operation's index in its low byte, such as 0xCC for a source copy. A full
    // code like SRCCOPY, 0x00CC0020, would be cut to 0x20. The index is then doubled to 0xCCCC,
    // the same operation for foreground and background.
    uint8_t r3 = static_cast<uint8_t>(rop3);
    ROP4 rop4 = static_cast<ROP4>(r3) | (static_cast<ROP4>(r3) << 8);
    RealizedBrush rb;
    if (RopUsesPattern(r3)) {
        // Unlike OpPatBlt, a missing brush does not cancel the call, because the source still has
        // to be drawn; a solid brush of colour index 0 stands in.
        if (!brush || brush->kind == BrushSpec::None) {
            rb.bo = rx::gdi::CreateSolidBrush(0);
        } else {
            rb = RealizeBrush(*brush, t);
        }
        if (!rb.get()) return FALSE;
    }
    XlatePtr xlo;
    // A source with its own colour table is translated from that table; otherwise the palette of
    // the bitmap's surface applies. The temporary palette only has to last until the translation
    // has been created.
    if (src.palette) {
        TempPalette tp(*src.palette);
        xlo = CreateXlate(tp.get(), SurfacePalette(t.so), src.toMono, src.monoBackground);
    } else {
        xlo = CreateXlate(src.bm->so(), t.so, src.toMono, src.monoBackground);
    }
    // The destination is not put in order here. A mirrored rectangle keeps left greater than
    // right, fails the size test below and goes to the stretch calls.
    RECTL d = Shifted(rcDst, t.shift);
    RECTL s = rcSrc;
    POINTL org{brushOrg.x - t.shift.x, brushOrg.y - t.shift.y};
    SURFOBJ* so = src.bm->so();
    bool sameSize = d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top && d.right > d.left &&
                    d.bottom > d.top && s.right > s.left && s.bottom > s.top;
    if (sameSize) {
        POINTL sp{s.left, s.top};
        // A plain copy tries DrvCopyBits first, which needs no brush or raster operation. If it is
        // not hooked, DrvBitBlt and then the engine do the same work.
        if (r3 == 0xCC) {
            if (PFN fn = HookedFn(t, HOOK_COPYBITS, INDEX_DrvCopyBits))
                return DrvFn<PFN_DrvCopyBits>(fn)(t.so, so, ci.pco.get(), xlo.get(), &d, &sp);
        }
        if (PFN fn = HookedFn(t, HOOK_BITBLT, INDEX_DrvBitBlt))
            return DrvFn<PFN_DrvBitBlt>(fn)(t.so, so, nullptr, ci.pco.get(), xlo.get(), &d, &sp, nullptr, rb.get(),
                                            &org, rop4);
        return EngBitBlt(t.so, so, nullptr, ci.pco.get(), xlo.get(), &d, &sp, nullptr, rb.get(), &org, rop4);
    }
    COLORADJUSTMENT ca{sizeof(COLORADJUSTMENT),
                       0,
                       ILLUMINANT_DEVICE_DEFAULT,
                       10000,
                       10000,
                       10000,
                       REFERENCE_BLACK_MIN,
                       REFERENCE_WHITE_MAX,
                       0,
                       0,
                       0,
                       0};
    // Modes outside BLACKONWHITE to HALFTONE, 1 to 4, are replaced by COLORONCOLOR, so drivers see
    // only defined values.
    ULONG mode =
        static_cast<ULONG>(stretchMode >= BLACKONWHITE && stretchMode <= HALFTONE ? stretchMode : COLORONCOLOR);
    // DrvStretchBlt has no parameter for a raster operation, so only a plain copy may use it.
    // Other operations, and copies without that hook, go to DrvStretchBltROP and after that to the
    // engine.
    if (r3 == 0xCC) {
        if (PFN fn = HookedFn(t, HOOK_STRETCHBLT, INDEX_DrvStretchBlt))
            return DrvFn<PFN_DrvStretchBlt>(fn)(t.so, so, nullptr, ci.pco.get(), xlo.get(), &ca, &org, &d, &s, nullptr,
                                                mode);
    }
    if (PFN fn = HookedFn(t, HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP))
        return DrvFn<PFN_DrvStretchBltROP>(fn)(t.so, so, nullptr, ci.pco.get(), xlo.get(), &ca, &org, &d, &s, nullptr,
                                               mode, rb.get(), rop4);
    if (r3 == 0xCC) return EngStretchBlt(t.so, so, nullptr, ci.pco.get(), xlo.get(), &ca, &org, &d, &s, nullptr, mode);
    return EngStretchBltROP(t.so, so, nullptr, ci.pco.get(), xlo.get(), &ca, &org, &d, &s, nullptr, mode, rb.get(),
                            rop4);
}

BOOL OpGradientFill(const Target& t, std::vector<TRIVERTEX> vertices, const std::vector<ULONG>& mesh, ULONG mode,
                    const Region& clip) {
    if (vertices.empty() || mesh.empty()) return TRUE;
    RECTL b{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (const TRIVERTEX& v : vertices) {
        b.left = MinL(b.left, v.x);
        b.top = MinL(b.top, v.y);
        b.right = MaxL(b.right, v.x);
        b.bottom = MaxL(b.bottom, v.y);
    }
    // Right and bottom edges are exclusive, so one is added to take in the outermost vertices: a
    // single vertex at 10 gives the range 10 to 11.
    b.right += 1;
    b.bottom += 1;
    ClipInfo ci = MakeClip(t, clip, b);
    if (ci.empty()) return TRUE;
    // The vertices were passed by value, so moving them to the band does not disturb the caller's
    // copy, which is needed again for the next band.
    for (TRIVERTEX& v : vertices) {
        v.x -= t.shift.x;
        v.y -= t.shift.y;
    }
    RECTL ext = Shifted(b, t.shift);
    POINTL org{-t.shift.x, -t.shift.y};
    // Vertex colours are plain RGB, so the translation starts from the default 24-bit palette and
    // ends in that of the surface.
    XlatePtr xlo = CreateXlate(DefaultPalette(BMF_24BPP), SurfacePalette(t.so));
    std::vector<ULONG> meshCopy = mesh;
    // A triangle takes three indices and a rectangle two, so six values are two triangles or three
    // rectangles.
    ULONG nMesh = static_cast<ULONG>(mode == GRADIENT_FILL_TRIANGLE ? mesh.size() / 3 : mesh.size() / 2);
    if (PFN fn = HookedFn(t, HOOK_GRADIENTFILL, INDEX_DrvGradientFill))
        return DrvFn<PFN_DrvGradientFill>(fn)(t.so, ci.pco.get(), xlo.get(), vertices.data(),
                                              static_cast<ULONG>(vertices.size()), meshCopy.data(), nMesh, &ext, &org,
                                              mode);
    // A driver without the entry (NT 4.0's) is offered the shade as this
    // engine's draw escape first: its colours of drawing apply to it.
    if (t.device && !DriverFunction(t.so->hdev, INDEX_DrvGradientFill)) {
        if (PFN esc = DriverFunction(t.so->hdev, INDEX_DrvDrawEscape)) {
            // The escape record is one block of bytes: the header, then the vertices, then the
            // mesh. The header holds both counts and the mode, from which the reader can work out
            // where each part starts.
            const size_t meshBytes = nMesh * (mode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT));
            std::vector<uint8_t> record;
            record.reserve(sizeof(RXSHADEESCAPE) + vertices.size() * sizeof(TRIVERTEX) + meshBytes);
            auto append = [&record](const void* bytes, size_t n) {
                const auto* from = static_cast<const uint8_t*>(bytes);
                record.insert(record.end(), from, from + n);
            };
            const RXSHADEESCAPE head{static_cast<ULONG>(vertices.size()), nMesh, mode, org};
            append(&head, sizeof head);
            append(vertices.data(), vertices.size() * sizeof(TRIVERTEX));
            append(meshCopy.data(), meshBytes);
            // The size must fit the ULONG parameter. Only the answer 1 means the driver has drawn
            // the shade; with any other the engine draws it below.
            if (record.size() <= 0xFFFFFFFFu &&
                DrvFn<PFN_DrvDrawEscape>(esc)(t.so, DRAWESCAPE_RX_SHADE, ci.pco.get(), &ext,
                                              static_cast<ULONG>(record.size()), record.data()) == 1)
                return TRUE;
        }
    }
    return EngGradientFill(t.so, ci.pco.get(), xlo.get(), vertices.data(), static_cast<ULONG>(vertices.size()),
                           meshCopy.data(), nMesh, &ext, &org, mode);
}

namespace {

// Page text: a driver that writes the text of a banding page to its output
// itself, never into a band, says so with GCAPS2_RX_PAGETEXT in its DEVINFO.
// It gets each string once per page, while the band at the page's origin is
// drawn, at page coordinates and under the page's clip (not the band's), in
// the page's order among the other calls of that band; the other bands leave
// the call out. Other drivers get every band's part, moved by the band's
// origin and clipped to the band. Answers whether the call is page text, and
// then whether this band places it and the page's rectangle.
bool PageText(const Target& t, bool* place, RECTL* page) {
    // A driver must hook text output on a banding surface to qualify. On FALSE the two outputs are
    // left as the caller set them.
    if (!t.device || !IsBandingSurface(t.so) || !(SurfaceHooks(t.so) & HOOK_TEXTOUT)) return false;
    const Device* d = DeviceOf(t);
    if (!d || !(d->devinfo.flGraphicsCaps2 & GCAPS2_RX_PAGETEXT)) return false;
    *place = t.shift.x == 0 && t.shift.y == 0;
    *page = d->hasCaps ? RECTL{0, 0, static_cast<LONG>(d->gdiinfo.ulHorzRes), static_cast<LONG>(d->gdiinfo.ulVertRes)}
                       : SurfaceRect(t.so);
    return true;
}

}  // namespace

BOOL OpTextOut(const Target& band, const TextSpec& req, const Region& clip) {
    if (!req.font || !req.font->pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool place = true;
    RECTL page{};
    const bool pageText = PageText(band, &place, &page);
    // Another band places this string, so there is nothing to do here and the call still succeeds.
    if (pageText && !place) return TRUE;
    // Page text uses a target without a shift, so the subtractions below have no effect and the
    // coordinates stay those of the page.
    const Target t = pageText ? Target{band.so, POINTL{0, 0}, band.device} : band;
    FONTOBJ* pfo = req.font->pfo.get();
    StringSpec ss;
    ss.font = pfo;
    ss.text = req.text.data();
    ss.count = static_cast<ULONG>(req.text.size());
    ss.glyphIndices = req.glyphIndices;
    ss.origin = POINTL{req.origin.x - t.shift.x, req.origin.y - t.shift.y};
    ss.dx = req.dx.empty() ? nullptr : req.dx.data();
    StrPtr str = CreateString(ss);
    if (!str) return FALSE;
    // Everything the call may touch, page coordinates.
    RECTL bk = str->rclBkGround;
    // Glyphs can reach past the background box, so it is widened by the widest glyph, the font's
    // height and 2: cxMax 30, ascent 25 and descent 7 give 64. The limit on cxMax keeps the sum
    // from overflowing.
    LONG pad = static_cast<LONG>(std::min<ULONG>(pfo->cxMax, 1 << 20)) + req.font->ascent + req.font->descent + 2;
    // The string was built in surface coordinates, so the shift is added back: MakeClip compares
    // bounds on the page. The opaque and extra rectangles joined below are on the page already.
    RECTL bounds{bk.left - pad + t.shift.x, bk.top - pad + t.shift.y, bk.right + pad + t.shift.x,
                 bk.bottom + pad + t.shift.y};
    if (req.opaque) {
        bounds.left = MinL(bounds.left, req.opaque->left);
        bounds.top = MinL(bounds.top, req.opaque->top);
        bounds.right = MaxL(bounds.right, req.opaque->right);
        bounds.bottom = MaxL(bounds.bottom, req.opaque->bottom);
    }
    for (const RECTL& r : req.extra) {
        bounds.left = MinL(bounds.left, r.left);
        bounds.top = MinL(bounds.top, r.top);
        bounds.right = MaxL(bounds.right, r.right);
        bounds.bottom = MaxL(bounds.bottom, r.bottom);
    }
    ClipInfo ci = pageText ? MakePageClip(page, clip, bounds) : MakeClip(t, clip, bounds);
    if (ci.empty()) return TRUE;
    RealizedBrush fb;
    {
        PalettePtr pal = PaletteOfSurface(t.so);
        // Text is drawn in the nearest solid colour of the device and is not dithered.
        fb.bo = rx::gdi::CreateSolidBrush(pal->fromRgb(req.color));
        if (fb.bo) SetBrushTarget(fb.bo.get(), t.so);
    }
    RealizedBrush ob;
    RECTL opaque{};
    RECTL* prclOpaque = nullptr;
    if (req.opaque || req.opaqueBackground) {
        // A given rectangle is on the page and has to be shifted; the string's background box is
        // in surface coordinates already.
        opaque = req.opaque ? Shifted(*req.opaque, t.shift) : bk;
        prclOpaque = &opaque;
        PalettePtr pal = PaletteOfSurface(t.so);
        ob.bo = rx::gdi::CreateSolidBrush(pal->fromRgb(req.bkColor));
        if (ob.bo) SetBrushTarget(ob.bo.get(), t.so);
    }
    // The background brush may be missing only when there is no opaque rectangle to fill.
    if (!fb.get() || (prclOpaque && !ob.get())) return FALSE;
    std::vector<RECTL> extra;
    for (const RECTL& r : req.extra) extra.push_back(Shifted(r, t.shift));
    // The list of extra rectangles is passed without a count, so an empty rectangle marks its end.
    // Without extras a null pointer is passed.
    if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
    POINTL org{req.brushOrg.x - t.shift.x, req.brushOrg.y - t.shift.y};
    if (PFN fn = HookedFn(t, HOOK_TEXTOUT, INDEX_DrvTextOut)) {
        // Noted before the driver sees the font, because it may attach data of its own to the
        // FONTOBJ. The holder's destructor later calls this entry so that the data can be
        // released.
        req.font->destroy = DriverFunction(t.so->hdev, INDEX_DrvDestroyFont);
        return DrvFn<PFN_DrvTextOut>(fn)(t.so, str.get(), pfo, ci.pco.get(), extra.empty() ? nullptr : extra.data(),
                                         prclOpaque, fb.get(), ob.get(), &org, 0x0D0D);
    }
    return EngTextOut(t.so, str.get(), pfo, ci.pco.get(), extra.empty() ? nullptr : extra.data(), prclOpaque, fb.get(),
                      ob.get(), &org, 0x0D0D);
}

FontHolder::~FontHolder() {
    // Runs while the FONTOBJ still exists, since members are destroyed after the destructor's
    // body. A font that was not given to a driver has no entry here and needs no call.
    if (destroy && pfo) DrvFn<PFN_DrvDestroyFont>(destroy)(pfo.get());
}

int DocEvent(DcObj& dc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    // A device without an event handler counts as having agreed, so callers need no special case.
    if (!dc.dev || !dc.dev->docEvent) return DOCUMENTEVENT_SUCCESS;
    // The old values are put back afterwards instead of being cleared, so an event raised from
    // within another leaves the outer one's state intact.
    bool was = dc.inEvent;
    int wasEvent = dc.event;
    dc.inEvent = true;
    dc.event = event;
    // The event sent before a DC is created gets a null handle; the others get the DC they are
    // about.
    HDC hdc = event == DOCUMENTEVENT_CREATEDCPRE ? nullptr : dc.hdc();
    int r = dc.dev->docEvent(dc.dev->hPrinter, hdc, event, cbIn, pvIn, cbOut, pvOut);
    dc.inEvent = was;
    dc.event = wasEvent;
    return r;
}

}  // namespace rx::gdi::dc
