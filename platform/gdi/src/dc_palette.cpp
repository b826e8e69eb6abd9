// Logical palettes of device contexts: CreatePalette, SelectPalette,
// RealizePalette and GetPaletteEntries. The screen is a true-colour device,
// so a palette only holds its entries: realising one maps nothing and
// drawing uses the colours as given.
#include <algorithm>

#include "dcint.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

using namespace rx::gdi;
using namespace rx::gdi::dc;

namespace {

constexpr WORD kPaletteVersion = 0x300;

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palVersion != kPaletteVersion || plpal->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PalObj>();
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(AddObject(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    std::shared_ptr<GdiObj> o = FindObject(hPal);
    if (!o || o->type != OBJ_PAL) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = dc->st.palette ? dc->st.palette->handle : GetStockObject(DEFAULT_PALETTE);
    dc->st.palette = o->stock ? nullptr : std::static_pointer_cast<PalObj>(o);
    return static_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
    if (!GetDc(hdc)) return GDI_ERROR;
    return 0;  // a true-colour screen has no system palette to map entries into
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT nEntries, LPPALETTEENTRY pPalEntries) {
    std::shared_ptr<GdiObj> o = FindObject(hpal);
    if (!o || o->type != OBJ_PAL) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto& entries = std::static_pointer_cast<PalObj>(o)->entries;
    if (!pPalEntries) return static_cast<UINT>(entries.size());
    if (iStart >= entries.size()) return 0;
    const UINT n = std::min<UINT>(nEntries, static_cast<UINT>(entries.size()) - iStart);
    std::copy_n(entries.begin() + iStart, n, pPalEntries);
    return n;
}
