// Library menu items (see libmenu.h).
#include "setlib/libmenu.h"

#include <string>

#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "setlib/pictures.h"

namespace {

bool IsTitleItem(UINT id) { return id == 2580 || id == 2581; }

// Image and mask of a command or entry item; false when it has none.
bool PicturesOf(UINT id, UINT* pImage, UINT* pMask) {
    struct Row { UINT id, image, mask; };
    static const Row rows[] = {{2582, 12200, 12201}, {2583, 12202, 12203}, {2584, 12204, 12205},
                               {2585, 12208, 12209}, {2586, 12210, 12211}};
    for (const Row& r : rows)
        if (r.id == id) {
            *pImage = r.image;
            *pMask = r.mask;
            return true;
        }
    if (id >= 2600 && id <= 2624) {
        *pImage = 12220, *pMask = 12221;
        return true;
    }
    if (id >= 2625 && id <= 2649) {
        *pImage = 12222, *pMask = 12223;
        return true;
    }
    return false;
}

LPCWSTR TextOf(ULONG_PTR data) {
    LPCWSTR p = reinterpret_cast<LPCWSTR>(data);
    return p ? p : u"";
}

}  // namespace

BOOL IsLibraryMenuItem(UINT id) { return (id >= 2580 && id <= 2587) || (id >= 2600 && id <= 2649); }

BOOL MeasureLibraryMenuItem(HWND hWnd, MEASUREITEMSTRUCT* pItem) {
    if (!pItem || pItem->CtlType != ODT_MENU || !IsLibraryMenuItem(pItem->itemID)) return FALSE;
    HDC dc = GetDC(hWnd);
    const int height = -(GetDeviceCaps(dc, LOGPIXELSY) * 9 / 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | VARIABLE_PITCH, u"ＭＳ Ｐゴシック");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{0, 0};
    LPCWSTR text = TextOf(pItem->itemData);
    const int len = static_cast<int>(rx::WLen(text));
    if (len > 0) GetTextExtentPoint32W(dc, text, len, &size);
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    ReleaseDC(hWnd, dc);
    pItem->itemWidth = static_cast<UINT>(size.cx + 24);
    pItem->itemHeight = 20;
    return TRUE;
}

BOOL DrawLibraryMenuItem(const DRAWITEMSTRUCT* pItem) {
    if (!pItem || pItem->CtlType != ODT_MENU || !IsLibraryMenuItem(pItem->itemID)) return FALSE;
    HDC dc = pItem->hDC;
    const RECT& rc = pItem->rcItem;
    LPCWSTR text = TextOf(pItem->itemData);
    const int len = static_cast<int>(rx::WLen(text));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int itemHeight = rc.bottom - rc.top;
    const int textY = rc.top + (itemHeight - tm.tmHeight) / 2;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (IsTitleItem(pItem->itemID)) {
        TextOutW(dc, rc.left + 4, textY, text, len);
        SetBkMode(dc, oldMode);
        return TRUE;
    }
    const bool selected = (pItem->itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    const COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    HBRUSH brush = CreateSolidBrush(back);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, rc.left, rc.top, rc.right + 1, rc.bottom + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    const COLORREF oldText = SetTextColor(dc, fore);
    TextOutW(dc, rc.left + 24, textY, text, len);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    UINT image = 0, mask = 0;
    if (PicturesOf(pItem->itemID, &image, &mask)) {
        int w = 0, h = 0;
        HBITMAP bm = hLoadPictureBitmap(image);
        if (bm && bBitmapSize(bm, &w, &h)) vBlitMaskedBitmap(dc, rc.left + 4, rc.top + (itemHeight - h) / 2, mask, image);
        if (bm) DeleteObject(bm);
    }
    return TRUE;
}

void ShowLibraryFullMessage(HWND hWnd) {
    LPCWSTR fmt = GetResourceString(21010);
    std::u16string f = fmt && *fmt ? fmt : u"%d";
    WCHAR text[1100];
    wsprintfW(text, f.c_str(), 25);
    LPCWSTR caption = GetResourceString(21103);
    MessageBoxW(hWnd, text, caption ? caption : u"", MB_OK | MB_ICONWARNING);
}
