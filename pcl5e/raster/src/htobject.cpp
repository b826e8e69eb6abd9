// Halftone objects: a halftone state with its output plane rows in one
// allocation, kept by the device record between the strips of an image.
#include <cstddef>
#include <vector>

#include "raster/halftone.h"
#include "rx/winbase.h"

static_assert(offsetof(HTOBJ, info) == sizeof(void*), "the plane information follows the first pointer");

namespace {

DWORD AlignUp(DWORD n) { return (n + 15u) & ~15u; }

}  // namespace

HTOBJ* HVHT_Enable(WORD wReserved, WORD cx, WORD cbPlaneRow, WORD wPlanesCode, WORD wKind, WORD wVariant) {
    DWORD planes;
    switch (wPlanesCode) {
    case HVHT_PLANES1: planes = 1; break;
    case HVHT_PLANES3: planes = 3; break;
    case HVHT_PLANES4: planes = 4; break;
    default: return nullptr;
    }
    BYTE method;
    switch (wKind) {
    case HVHT_KIND_MATRIX1: method = VH_MATRIX1; break;
    case HVHT_KIND_MATRIX2: method = VH_MATRIX2; break;
    case HVHT_KIND_DIFFUSION: method = VH_DIFFUSION; break;
    case HVHT_KIND_DIFFUSION2: method = VH_DIFFUSION2; break;
    default:
        wKind = HVHT_KIND_THRESHOLD;
        method = VH_THRESHOLD;
        break;
    }
    // A plane row must hold the whole width; the one-plane forms write
    // (cx + 7) / 8 bytes, the plane forms one more when x is not a multiple of 8.
    const DWORD need = (static_cast<DWORD>(cx) + 7) / 8 + (planes > 1 ? 1 : 0);
    if (cx == 0 || cbPlaneRow < need) return nullptr;
    const BYTE mode = static_cast<BYTE>(planes | method | (wVariant == 2 ? VH_VARIANT : 0));
    const DWORD stateSize = VHInitialize(nullptr, cx, mode);
    if (stateSize == 0) return nullptr;

    const DWORD head = AlignUp(sizeof(HTOBJ));
    const DWORD total = head + AlignUp(stateSize) + planes * cbPlaneRow;
    auto* pht = static_cast<HTOBJ*>(GlobalAlloc(GPTR, total));
    if (!pht) return nullptr;
    BYTE* base = reinterpret_cast<BYTE*>(pht);
    pht->pState = reinterpret_cast<VHSTATE*>(base + head);
    pht->info.wPlanesCode = wPlanesCode;
    pht->info.wKind = wKind;
    pht->info.wVariant = wVariant == 2 ? 2 : 1;
    pht->info.wReserved = wReserved;
    pht->info.cx = cx;
    pht->info.cbPlaneRow = cbPlaneRow;
    BYTE* rows = base + head + AlignUp(stateSize);
    if (planes == 1) {
        pht->info.apbPlane[3] = rows;
    } else {
        for (DWORD p = 0; p < planes; ++p) pht->info.apbPlane[p] = rows + p * cbPlaneRow;
    }
    VHInitialize(pht->pState, cx, mode);
    return pht;
}

void vFreeHalftone(HTOBJ* pht) {
    if (pht) GlobalFree(pht);
}

PVOID HVHT_GetPlaneInfo(PVOID pv) {
    if (!pv) return nullptr;
    return static_cast<BYTE*>(pv) + sizeof(void*);
}

HTPLANEINFO* HVHT_Execute(HTOBJ* pht, const BYTE* pbSrc, LONG x, LONG y, DWORD) {
    if (!pht || !pbSrc || pht->info.wPlanesCode != HVHT_PLANES1) return nullptr;
    const WORD kind = pht->info.wKind;
    if (kind < HVHT_KIND_MATRIX1 || kind > HVHT_KIND_DIFFUSION) return nullptr;
    // The threshold form places its first pixel at bit x mod 8; a threshold
    // does not depend on the position, so the row starts at bit 0x80 as in
    // the other forms and stays inside its plane row.
    if (kind == HVHT_KIND_THRESHOLD) x &= ~7L;
    VHHalftone(pht->pState, pbSrc, nullptr, nullptr, nullptr, pht->info.apbPlane[3], pht->info.cx, x, y, 0);
    return &pht->info;
}

HTPLANEINFO* HVHT_Execute(HTOBJ* pht, const BYTE* pbSrc, LONG x, LONG y, HVRASGEN gen) {
    if (gen != HVRAS_GEN_PCLXL) return HVHT_Execute(pht, pbSrc, x, y, DWORD{0});
    if (!pht || !pbSrc || pht->info.wPlanesCode != HVHT_PLANES1) return nullptr;
    const WORD kind = pht->info.wKind;
    if (kind < HVHT_KIND_MATRIX1 || kind > HVHT_KIND_DIFFUSION) return nullptr;
    VHSTATE* ps = pht->pState;
    BYTE* out = pht->info.apbPlane[3];
    const DWORD cx = pht->info.cx;
    if (ps->wMethod == VH_MATRIX1 || ps->wMethod == VH_MATRIX2) {
        DAVazadarIdezadA2(ps, pbSrc, out, cx, x, y);
        return &pht->info;
    }
    // Threshold and error diffusion work on ink; their output is inverted.
    std::vector<BYTE> ink(pbSrc, pbSrc + cx);
    for (BYTE& b : ink) b = static_cast<BYTE>(255 - b);
    if (kind == HVHT_KIND_THRESHOLD) {
        VHNoDitherK(ps, ink.data(), out, cx, x & ~7L, y);
        for (DWORD i = 0; i < (cx + 7) / 8; ++i) out[i] = static_cast<BYTE>(~out[i]);
    } else {
        VHErrorDiffusionK_Invert(ps, ink.data(), out, cx, x, y);
    }
    return &pht->info;
}
