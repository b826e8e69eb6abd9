// Stretched images through the raster kit: the kit stretches the source
// into an 8-bit gray surface; its bytes become ink, are halftoned row by row
// with the halftone object kept in the device record, and the 1-bit result
// goes to the target through the renderer's DrvCopyBits.
#include <algorithm>
#include <cstring>

#include "raster/kitadapt.h"
#include "rx/winbase.h"

static_assert(offsetof(KITIMAGE, so) == sizeof(void*), "the image follows the first pointer");

namespace {

constexpr ULONG kKitKind = 32;
constexpr ULONG kRowAlign = 4;

// Bytes of a 1-bit row of cx pixels: ((cx + 7) / 8 + 3) rounded down to a
// multiple of 4.
DWORD Stride1(LONG cx) { return ((static_cast<DWORD>(cx) + 7) / 8 + 3) & ~3u; }

// Kit grays (255 white) to ink (255 full ink), through the colour mapping
// when the device record asks for it.
void ToInk(const HVRASHOST* phost, BYTE* p, size_t n) {
    BYTE lut[256];
    const bool map = phost->bColorMap && phost->pfnGrayScaleEX;
    for (int g = 0; g < 256; ++g) {
        int v = map ? phost->pfnGrayScaleEX(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g),
                                            phost->pdev)
                    : g;
        v = std::clamp(v, 0, 255);
        lut[g] = static_cast<BYTE>(255 - v);
    }
    for (size_t i = 0; i < n; ++i) p[i] = lut[p[i]];
}

// The PCL XL generation keeps gray values (255 white), through the colour
// mapping when the device record asks for it.
void ToGray(const HVRASHOST* phost, BYTE* p, size_t n) {
    if (!phost->bColorMap || !phost->pfnGrayScaleEX) return;
    BYTE lut[256];
    for (int g = 0; g < 256; ++g) {
        const BYTE b = static_cast<BYTE>(g);
        lut[g] = static_cast<BYTE>(std::clamp(phost->pfnGrayScaleEX(b, b, b, phost->pdev), 0, 255));
    }
    for (size_t i = 0; i < n; ++i) p[i] = lut[p[i]];
}

bool IsXl(const HVRASHOST* phost) { return phost->bGeneration == HVRAS_GEN_PCLXL; }

// The kit's rows as the generation's halftoning takes them.
void PrepareRow(const HVRASHOST* phost, BYTE* p, size_t n) {
    if (IsXl(phost)) ToGray(phost, p, n);
    else ToInk(phost, p, n);
}

WORD KindOfBlit(ULONG iBlitType) {
    switch (iBlitType) {
    case 1: return HVHT_KIND_THRESHOLD;
    case 3:
    case 4: return HVHT_KIND_MATRIX2;
    case 6: return HVHT_KIND_DIFFUSION;
    default: return HVHT_KIND_MATRIX1;
    }
}

// The kept object when the image continues directly below its last
// rectangle with the same left and right, else a new one.
HTOBJ* HalftoneObjectFor(HVRASHOST* phost, const RECTL& rcl, LONG cx, DWORD stride, WORD kind) {
    const RECTL& last = phost->rclHT;
    if (phost->pHTObj && last.left == rcl.left && last.right == rcl.right && last.bottom == rcl.top &&
        phost->pHTObj->info.cx == cx && phost->pHTObj->info.cbPlaneRow >= (cx + 7) / 8)
        return phost->pHTObj;
    vFreeHalftone(phost->pHTObj);
    phost->pHTObj = nullptr;
    if (cx <= 0 || cx > 0xFFFF || stride > 0xFFFF) return nullptr;
    phost->pHTObj = HVHT_Enable(0, static_cast<WORD>(cx), static_cast<WORD>(stride), HVHT_PLANES1, kind, 1);
    return phost->pHTObj;
}

void Detach(HVDZ hvdz) {
    VdzAssociate(hvdz, nullptr, nullptr, 0, 0);
    VdzClose(hvdz);
}

// A kit context with a gray surface of cx x cy associated with the target.
HVDZ OpenKit(HDEV hdev, SURFOBJ* psoTrg, LONG cx, LONG cy) {
    HVDZ hvdz = VdzCreateContext(0, kKitKind);
    if (!hvdz) return nullptr;
    VdzCreateSurface(hvdz, VDZ_PLANES, VDZ_BITS_GRAY, VDZ_FORMAT_GRAY, kRowAlign, cx, cy);
    VdzAssociate(hvdz, hdev, psoTrg, 0, 0);
    if (!VdzGetSurface(hvdz)) {
        Detach(hvdz);
        return nullptr;
    }
    return hvdz;
}

// Halftones the kit surface into a 1-bit bitmap and copies it to the target.
BOOL HalftoneAndCopy(HVRASHOST* phost, SURFOBJ* ks, SURFOBJ* psoTrg, CLIPOBJ* pco, RECTL& dst, bool flip,
                     ULONG iBlitType) {
    const LONG cx = ks->sizlBitmap.cx, cy = ks->sizlBitmap.cy;
    const DWORD stride = Stride1(cx);
    if (cx > 0xFFFF) return FALSE;  // wider than a halftone object's row
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(cy);
    BYTE* bits = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, size));
    if (!bits) return FALSE;
    std::memset(bits, 0xFF, size);

    BYTE* kitBits = static_cast<BYTE*>(ks->pvScan0);
    for (LONG k = 0; k < cy; ++k)
        PrepareRow(phost, kitBits + static_cast<ptrdiff_t>(k) * ks->lDelta, static_cast<size_t>(cx));

    BOOL result = FALSE;
    HTOBJ* pht = HalftoneObjectFor(phost, dst, cx, stride, KindOfBlit(iBlitType));
    if (pht) {
        for (LONG k = 0; k < cy; ++k) {
            HTPLANEINFO* info = HVHT_Execute(pht, kitBits + static_cast<ptrdiff_t>(k) * ks->lDelta, dst.left,
                                             dst.top + k, phost->bGeneration);
            if (!info) break;
            BYTE* row = bits + static_cast<size_t>(flip ? cy - 1 - k : k) * stride;
            std::memcpy(row, info->apbPlane[3], std::min<DWORD>(stride, info->cbPlaneRow));
        }
        SURFOBJ so{};
        so.sizlBitmap = {cx, cy};
        so.cjBits = static_cast<ULONG>(size);
        so.pvBits = so.pvScan0 = bits;
        so.lDelta = static_cast<LONG>(stride);
        so.iBitmapFormat = BMF_1BPP;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
        // Ink is 1 in the PCL 5e generation's rows, 0 in the PCL XL one's.
        ULONG mono[2] = {0xFFFFFF, 0x000000};
        if (IsXl(phost)) std::swap(mono[0], mono[1]);
        XLATEOBJ xlo{};
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = 2;
        xlo.pulXlate = mono;
        POINTL org{0, 0};
        result = phost->pfnCopyBits(psoTrg, &so, pco, &xlo, &dst, &org);
    }
    GlobalFree(bits);
    return result;
}

}  // namespace

BOOL sub_isHTNeeded(ULONG iBlitType) {
    return iBlitType == 1 || iBlitType == 2 || iBlitType == 3 || iBlitType == 4 || iBlitType == 6;
}

void HVRasEndPage(HVRASHOST* phost) {
    if (!phost) return;
    vFreeHalftone(phost->pHTObj);
    phost->pHTObj = nullptr;
    phost->rclHT = RECTL{};
}

BOOL HVRasStretchBlt(HVRASHOST* phost, HDEV hdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode, ULONG iBlitType) {
    if (!phost || !phost->pfnCopyBits || !psoTrg || !prclDest || !prclSrc) return FALSE;
    if (prclDest->left > prclDest->right || psoTrg->iType == STYPE_BITMAP) {
        ULONG mode = iMode;
        if (iBlitType == 1) mode = COLORONCOLOR;
        else if (iBlitType == 2 || iBlitType == 5 || iBlitType == 6 || iBlitType == 8) mode = HALFTONE;
        return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, mode);
    }
    RECTL dst = *prclDest;
    bool flip = false;
    if (dst.top > dst.bottom) {
        std::swap(dst.top, dst.bottom);
        flip = true;
    }
    const LONG cx = dst.right - dst.left, cy = dst.bottom - dst.top;
    if (cx <= 0 || cy <= 0) return TRUE;  // nothing to draw

    // The kit's pixel fetches are this library's: those another renderer
    // left there go with it when it is unloaded.
    InstallKitConverters();
    HVDZ hvdz = OpenKit(hdev, psoTrg, cx, cy);
    if (!hvdz) return FALSE;
    SURFOBJ* ks = VdzGetSurface(hvdz);
    RECTL kitRect{0, 0, cx, cy};
    VdzStretchBlt(hvdz, ks, psoSrc, psoMask, nullptr, pxlo, pca, pptlHTOrg, &kitRect, prclSrc, pptlMask, iMode);

    BOOL result;
    if (iBlitType == HVRAS_BLIT_GRAY) {
        ULONG gray[256];
        for (ULONG i = 0; i < 256; ++i) gray[i] = i * 0x010101u;
        XLATEOBJ xlo{};
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = 256;
        xlo.pulXlate = gray;
        POINTL org{0, 0};
        result = phost->pfnCopyBits(psoTrg, ks, pco, &xlo, &dst, &org);
    } else {
        result = HalftoneAndCopy(phost, ks, psoTrg, pco, dst, flip, iBlitType);
    }
    Detach(hvdz);
    phost->rclHT = dst;
    return result;
}

KITIMAGE* HVRasCreateDC(HDEV hdev, SURFOBJ* psoTrg, RECTL* prcl, ULONG iBlitType) {
    if (!prcl) return nullptr;
    InstallKitConverters();
    const LONG cx = prcl->right > prcl->left ? prcl->right - prcl->left : prcl->left - prcl->right;
    const LONG cy = prcl->bottom > prcl->top ? prcl->bottom - prcl->top : prcl->top - prcl->bottom;
    if (cx <= 0 || cy <= 0) return nullptr;
    const bool ht = sub_isHTNeeded(iBlitType);
    if (ht && cx > 0xFFFF) return nullptr;  // wider than a halftone object's row

    HVDZ hvdz = OpenKit(hdev, psoTrg, cx, cy);
    if (!hvdz) return nullptr;
    const DWORD stride = Stride1(cx);
    const size_t head = (sizeof(KITIMAGE) + 15) & ~static_cast<size_t>(15);
    const size_t bitmap = ht ? static_cast<size_t>(stride) * static_cast<size_t>(cy) : 0;
    auto* pki = static_cast<KITIMAGE*>(GlobalAlloc(GPTR, head + bitmap));
    if (!pki) {
        Detach(hvdz);
        return nullptr;
    }
    pki->hvdz = hvdz;
    pki->iBlitType = iBlitType;
    if (ht) {
        BYTE* bits = reinterpret_cast<BYTE*>(pki) + head;
        SURFOBJ& so = pki->so;
        so.hdev = hdev;
        so.sizlBitmap = {cx, cy};
        so.cjBits = static_cast<ULONG>(bitmap);
        so.pvBits = so.pvScan0 = bits;
        so.lDelta = static_cast<LONG>(stride);
        so.iBitmapFormat = BMF_1BPP;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
    } else {
        pki->so = *VdzGetSurface(hvdz);
    }
    return pki;
}

BOOL HVRasStretchBlt2(HVRASHOST* phost, KITIMAGE* pki, SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclKit, RECTL* prclDevice,
                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
    if (!phost || !pki || !prclKit || !prclDevice || !prclSrc) return FALSE;
    RECTL kit = *prclKit;
    bool flipX = false;
    // The PCL XL generation uses the rectangles unchanged.
    if (!IsXl(phost) && kit.left > kit.right) {
        std::swap(kit.left, kit.right);
        flipX = true;
    }
    SURFOBJ* ks = VdzGetSurface(pki->hvdz);
    if (!ks) return FALSE;
    if (!VdzStretchBlt(pki->hvdz, ks, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, &kit, prclSrc, pptlMask, iMode))
        return FALSE;
    if (!sub_isHTNeeded(pki->iBlitType)) return TRUE;

    // The strip occupies the first rows of the kit surface and of the image.
    const RECTL& dev = *prclDevice;
    LONG rows = dev.bottom - dev.top;
    rows = std::clamp<LONG>(rows, 0, std::min(ks->sizlBitmap.cy, pki->so.sizlBitmap.cy));
    const LONG cx = pki->so.sizlBitmap.cx;
    BYTE* kitBits = static_cast<BYTE*>(ks->pvScan0);
    for (LONG r = 0; r < rows; ++r)
        PrepareRow(phost, kitBits + static_cast<ptrdiff_t>(r) * ks->lDelta, static_cast<size_t>(ks->sizlBitmap.cx));

    HTOBJ* pht = HalftoneObjectFor(phost, dev, cx, static_cast<DWORD>(pki->so.lDelta), KindOfBlit(pki->iBlitType));
    if (!pht) return FALSE;
    // The object writes straight into the image rows; its own plane row is
    // given back afterwards, so that no later call writes into this image.
    BYTE* const ownPlane = pht->info.apbPlane[3];
    BYTE* image = static_cast<BYTE*>(pki->so.pvScan0);
    for (LONG r = 0; r < rows; ++r) {
        BYTE* out = image + static_cast<ptrdiff_t>(r) * pki->so.lDelta;
        pht->info.apbPlane[3] = out;
        HVHT_Execute(pht, kitBits + static_cast<ptrdiff_t>(r) * ks->lDelta, dev.left, dev.top + r, phost->bGeneration);
        if (flipX) DoXflip1(out, static_cast<DWORD>(cx));
    }
    pht->info.apbPlane[3] = ownPlane;
    phost->rclHT = dev;
    return TRUE;
}

void vEndKitImageSession(KITIMAGE* pki) {
    if (!pki) return;
    Detach(pki->hvdz);
    GlobalFree(pki);
}

void DoXflip1(BYTE* pbRow, DWORD cPixels) {
    if (!pbRow || cPixels < 2) return;
    auto get = [&](DWORD i) { return (pbRow[i >> 3] >> (7 - (i & 7))) & 1; };
    auto put = [&](DWORD i, int v) {
        const BYTE m = static_cast<BYTE>(0x80 >> (i & 7));
        pbRow[i >> 3] = static_cast<BYTE>(v ? pbRow[i >> 3] | m : pbRow[i >> 3] & ~m);
    };
    for (DWORD i = 0, j = cPixels - 1; i < j; ++i, --j) {
        const int a = get(i), b = get(j);
        put(i, b);
        put(j, a);
    }
}
