// Surfaces: engine bitmaps of 1 to 32 bits per pixel (top-down or
// bottom-up), device surfaces and device bitmaps, their association with a
// device and its hooks, locking, erasing and banding.
#include <new>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
// The registry is built on the first call, so it does not depend on the order in which static
// objects are constructed.
Registry<SURFOBJ, Surface>& Surfaces() {
    static Registry<SURFOBJ, Surface> r;
    return r;
}

// The handle is the address of the SURFOBJ base, not of the Surface. That makes a handle and a
// SURFOBJ pointer the same registry key, which both FindSurface overloads rely on. The raw pointer
// is taken first because s is empty once it has been moved into the registry.
HSURF Publish(std::unique_ptr<Surface> s) {
    Surface* raw = s.get();
    raw->hsurf = reinterpret_cast<HSURF>(static_cast<SURFOBJ*>(raw));
    raw->iUniq = NextUniq();
    Surfaces().add(std::move(s));
    return raw->hsurf;
}
}  // namespace

Surface* FindSurface(const SURFOBJ* pso) { return Surfaces().find(pso); }
Surface* FindSurface(HSURF hsurf) { return Surfaces().find(reinterpret_cast<const void*>(hsurf)); }

Device* DeviceOfSurface(const SURFOBJ* pso) { return pso ? FindDevice(pso->hdev) : nullptr; }

// Falls back in steps: the surface's own palette, then its device's default palette, then the
// default for the pixel format. A null pso is treated as 24 bits per pixel.
PalettePtr PaletteOfSurface(const SURFOBJ* pso) {
    if (!pso) return DefaultPaletteFor(BMF_24BPP);
    if (Surface* s = FindSurface(pso); s && s->palette) return s->palette;
    if (Device* d = DeviceOfSurface(pso)) {
        if (PalettePtr p = FindPalette(d->devinfo.hpalDefault)) return p;
    }
    return DefaultPaletteFor(pso->iBitmapFormat);
}

TempSurface::TempSurface(SIZEL size, ULONG format, PalettePtr palette, HDEV hdev) {
    hbm = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
    if (!hbm) return;
    Surface* s = FindSurface(reinterpret_cast<HSURF>(hbm));
    if (!s) return;
    s->palette = std::move(palette);
    // An unknown hdev is not an error; the surface then stays without a device. The fields are set
    // here rather than through EngAssociateSurface, so no hooks are installed.
    if (Device* d = FindDevice(hdev)) {
        s->hdev = hdev;
        s->dhpdev = d->dhpdev;
    }
    so = s;
}

TempSurface::~TempSurface() {
    if (hbm) EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

FLONG SurfaceHooks(const SURFOBJ* pso) {
    Surface* s = FindSurface(pso);
    return s ? s->hooks : 0;
}

BOOL IsBandingSurface(const SURFOBJ* pso) {
    Surface* s = FindSurface(pso);
    return s && s->banding;
}

BOOL SetSurfacePalette(HSURF hsurf, HPALETTE hpal) {
    Surface* s = FindSurface(hsurf);
    PalettePtr p = FindPalette(hpal);
    // With a null hpal a failed lookup is accepted. Storing the empty pointer then makes
    // PaletteOfSurface fall back to the device or format default.
    if (!s || (hpal && !p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->palette = std::move(p);
    return TRUE;
}

COLORREF SurfaceColor(const SURFOBJ* pso, ULONG index) { return PaletteOfSurface(pso)->toRgb(index); }
ULONG SurfaceIndex(const SURFOBJ* pso, COLORREF rgb) { return PaletteOfSurface(pso)->fromRgb(rgb); }

HPALETTE SurfacePalette(const SURFOBJ* pso) {
    PalettePtr p = PaletteOfSurface(pso);
    return reinterpret_cast<HPALETTE>(const_cast<Palette*>(p.get()));
}

}  // namespace rx::gdi

using namespace rx::gdi;

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    int bpp = FormatBpp(iFormat);
    if (!bpp || sizl.cx <= 0 || sizl.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t stride;
    if (pvBits) {
        // The value is widened to 64 bits before it is negated, because -2147483648 has no
        // positive counterpart in a LONG. Only the magnitude counts here; the row direction comes
        // from BMF_TOPDOWN.
        size_t want = lWidth < 0 ? static_cast<size_t>(-static_cast<int64_t>(lWidth)) : static_cast<size_t>(lWidth);
        // A caller's stride must hold one row rounded up to whole bytes: 10 pixels at 1 bit per
        // pixel need (10 + 7) / 8 = 2 bytes.
        if (want < (static_cast<size_t>(sizl.cx) * bpp + 7) / 8) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        stride = want;
    } else {
        stride = AlignedStride(sizl.cx, bpp);
    }
    uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(sizl.cy);
    // These limits keep the later casts exact: lDelta holds the stride as a signed 32-bit value
    // and cjBits holds the total as an unsigned one.
    if (stride > 0x7FFFFFFF || total > 0xFFFFFFFFull) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    uint8_t* bits = static_cast<uint8_t*>(pvBits);
    if (!bits) {
        const size_t n = total ? static_cast<size_t>(total) : 1;
        // With BMF_NOZEROINIT the pixels start with indeterminate contents, so the creator has to
        // write them before reading.
        s->ownedBits.reset(static_cast<uint8_t*>((fl & BMF_NOZEROINIT) ? std::malloc(n) : std::calloc(n, 1)));
        if (!s->ownedBits) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        bits = s->ownedBits.get();
    }
    s->sizlBitmap = sizl;
    s->cjBits = static_cast<ULONG>(total);
    s->pvBits = bits;
    if (fl & BMF_TOPDOWN) {
        s->pvScan0 = bits;
        s->lDelta = static_cast<LONG>(stride);
    } else {
        // Bottom-up: scan 0 is the last row in memory and lDelta steps backwards. With a stride of
        // 8 and 3 rows, pvScan0 is bits + 16, lDelta is -8 and row 2 lies at bits.
        s->pvScan0 = bits + stride * static_cast<size_t>(sizl.cy - 1);
        s->lDelta = -static_cast<LONG>(stride);
    }
    s->iBitmapFormat = iFormat;
    s->iType = STYPE_BITMAP;
    s->fjBitmap = static_cast<USHORT>(fl & 0xFFFF);
    return reinterpret_cast<HBITMAP>(Publish(std::move(s)));
}

// Shared by device surfaces and device bitmaps, which differ only in iType. No pixel memory is
// allocated; the driver's dhsurf is stored instead.
static HSURF CreateDeviceKind(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat, USHORT type) {
    if (sizl.cx <= 0 || sizl.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    s->dhsurf = dhsurf;
    s->sizlBitmap = sizl;
    s->iBitmapFormat = iFormatCompat;
    s->iType = type;
    return Publish(std::move(s));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    return CreateDeviceKind(dhsurf, sizl, iFormatCompat, STYPE_DEVICE);
}

HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    return reinterpret_cast<HBITMAP>(CreateDeviceKind(dhsurf, sizl, iFormatCompat, STYPE_DEVBITMAP));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Surface* s = FindSurface(hsurf);
    Device* d = FindDevice(hdev);
    // Both handles are checked before anything is written, so a failed call leaves the earlier
    // association intact.
    if (!s || !d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->hdev = hdev;
    s->dhpdev = d->dhpdev;
    s->hooks = flHooks & HOOK_FLAGS;
    return TRUE;
}

BOOL EngDeleteSurface(HSURF hsurf) {
    if (!Surfaces().remove(reinterpret_cast<const void*>(hsurf))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
    Surface* s = FindSurface(hsurf);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A lock is only a count on the registered object, whose own address is returned; pair each
    // successful call with EngUnlockSurface.
    ++s->locks;
    return s;
}

void EngUnlockSurface(SURFOBJ* pso) {
    // Unknown pointers are ignored and the count stops at zero, so a surplus unlock has no effect.
    if (Surface* s = FindSurface(pso); s && s->locks > 0) --s->locks;
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    Raster r;
    if (!RasterOf(pso, r)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL area = prcl ? Ordered(*prcl) : r.bounds();
    RECTL rc;
    // A rectangle wholly outside the surface counts as success with nothing to fill.
    if (!Intersect(area, r.bounds(), rc)) return TRUE;
    uint32_t index = iColor & IndexMask(r.bpp);
    // FillIndex takes x relative to the raster's left edge, while row() takes y as it stands: with
    // x0 = 100 and rc.left = 120 the fill starts at pixel 20.
    for (LONG y = rc.top; y < rc.bottom; ++y) FillIndex(r.bpp, r.row(y), rc.left - r.x0, rc.right - rc.left, index);
    return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
    Surface* s = FindSurface(hsurf);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Sets the flag that IsBandingSurface reports.
    s->banding = true;
    return TRUE;
}
