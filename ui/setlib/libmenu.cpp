// Library menu items (see libmenu.h).
#include "setlib/libmenu.h"

#include <new>
#include <string>

#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "setlib/library.h"
#include "setlib/pictures.h"

namespace {

// The two headings, 2580 and 2581, are appended grayed, so they can't be chosen; drawing gives
// them neither highlight nor picture.
bool IsTitleItem(UINT id) { return id == 2580 || id == 2581; }

// Image and mask of a command or entry item; false when it has none.
bool PicturesOf(UINT id, UINT* pImage, UINT* pMask) {
    struct Row { UINT id, image, mask; };
    // Save has two ids with their own pictures: 2586 takes the place of 2582 once the library is
    // full. An id without a row here, such as 2587, is drawn without a picture.
    static const Row rows[] = {{2582, 12200, 12201}, {2583, 12202, 12203}, {2584, 12204, 12205},
                               {2585, 12208, 12209}, {2586, 12210, 12211}};
    for (const Row& r : rows)
        if (r.id == id) {
            *pImage = r.image;
            *pMask = r.mask;
            return true;
        }
    // Entry ids carry the library position: 2600 to 2624 are presets, 2625 to 2649 all other
    // kinds. Each range is 25 wide to match LIB_MAX_ENTRIES, so a larger library would make the
    // ranges overlap.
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

// The item data is the text pointer given to AppendMenuW; an owner-drawn item keeps only that
// pointer, not a copy. Null is taken as an empty text.
LPCWSTR TextOf(ULONG_PTR data) {
    LPCWSTR p = reinterpret_cast<LPCWSTR>(data);
    return p ? p : u"";
}

}  // namespace

BOOL IsLibraryMenuItem(UINT id) { return (id >= 2580 && id <= 2587) || (id >= 2600 && id <= 2649); }

// Answers WM_MEASUREITEM for the ids of this menu; FALSE leaves other controls and menus to the
// caller. The text is measured in a font created here, while drawing uses whatever font the item's
// DC already holds.
BOOL MeasureLibraryMenuItem(HWND hWnd, MEASUREITEMSTRUCT* pItem) {
    if (!pItem || pItem->CtlType != ODT_MENU || !IsLibraryMenuItem(pItem->itemID)) return FALSE;
    HDC dc = GetDC(hWnd);
    // Nine points in pixels, negative to ask for character height rather than cell height: at 96
    // dpi 96 * 9 / 72 = 12, so -12.
    const int height = -(GetDeviceCaps(dc, LOGPIXELSY) * 9 / 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | VARIABLE_PITCH, u"ＭＳ Ｐゴシック");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{0, 0};
    LPCWSTR text = TextOf(pItem->itemData);
    const int len = static_cast<int>(rx::WLen(text));
    if (len > 0) GetTextExtentPoint32W(dc, text, len, &size);
    // The font must be out of the DC before it is deleted. If it could not be created, the text
    // was measured in the DC's own font.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    ReleaseDC(hWnd, dc);
    // The 24 pixels are the picture column: drawing starts the text of a command or entry at the
    // same offset.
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
    // Headings return before the background fill and the colour change, so only the background
    // mode has to be restored.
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
    // With a null pen, Rectangle leaves out the right and bottom edges, so one pixel more on each
    // side is needed to fill the whole item.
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
        // This bitmap is loaded only to prove that the picture exists and to get its height for
        // vertical centring; the blit itself takes the resource ids.
        if (bm && bBitmapSize(bm, &w, &h)) vBlitMaskedBitmap(dc, rc.left + 4, rc.top + (itemHeight - h) / 2, mask, image);
        if (bm) DeleteObject(bm);
    }
    return TRUE;
}

namespace {

void ShowCountMessage(HWND hWnd, UINT id) {
    LPCWSTR fmt = GetResourceString(id);
    // The text is used as a format whose one number is the library's capacity, 25. A missing or
    // empty text falls back to the bare number.
    std::u16string f = fmt && *fmt ? fmt : u"%d";
    WCHAR text[1100];
    wsprintfW(text, f.c_str(), LIB_MAX_ENTRIES);
    LPCWSTR caption = GetResourceString(21103);
    MessageBoxW(hWnd, text, caption ? caption : u"", MB_OK | MB_ICONWARNING);
}

// Process-wide click tracking of the menu button.
BOOL g_bMenuClosedOverButton = FALSE;
// Set by vTrackLibraryMenuClick and used up by the next bShowLibraryMenu, which then shows
// nothing.
BOOL g_bSuppressNextMenu = FALSE;

}  // namespace

void ShowLibraryFullMessage(HWND hWnd) { ShowCountMessage(hWnd, 21010); }
void ShowLibraryLimitMessage(HWND hWnd) { ShowCountMessage(hWnd, 21020); }

// ---- the menu ----------------------------------------------------------------------------

BOOL bIsLibraryMenuCommand(WORD w) { return w >= 2600 && w <= 2649; }

BOOL bCanRecallCustomSizes(UIPARAMBLOCK* pBlock) {
    if (!pBlock || pBlock->dwRestrictedHost != 0) return FALSE;
    return rxpi::ProbePrinterWriteAccess(pBlock->hPrinter);
}

// Fills seven bytes, so pScope must have room for them. Each is the low byte of a setting's
// current value.
void vGetRecallScope(BYTE* pScope, UIPARAMBLOCK* b) {
    if (!pScope || !b) return;
    // The order is that of the scope flags, not of the block's members: p180 comes before p179,
    // and p183 before p181. Index 1 is p178, the flag cleared below when custom sizes can't be
    // recalled.
    const SCALARITEM* order[7] = {&b->p177, &b->p178, &b->p180, &b->p179, &b->p183, &b->p181, &b->p182};
    for (int i = 0; i < 7; ++i) pScope[i] = static_cast<BYTE>(order[i]->sCurrent & 0xFF);
    if (!bCanRecallCustomSizes(b)) pScope[1] = 0;
}

BOOL bShowLibraryMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wButton) {
    // The click that closed the menu over its own button would otherwise open it again at once.
    // The flag is dropped here, so the click after it works normally.
    if (g_bSuppressNextMenu) {
        g_bSuppressNextMenu = FALSE;
        return FALSE;
    }
    HMENU menu = CreatePopupMenu();
    // The library is opened only once a menu exists, so a failed CreatePopupMenu leaves nothing to
    // free.
    setlib::LIBRARYCONTEXT* lib = menu ? setlib::pOpenSettingsLibraryNoRewrite(hPage, pBlock) : nullptr;
    if (!menu || !lib) {
        if (menu) DestroyMenu(menu);
        return FALSE;
    }
    const DWORD n = lib->dwCount < LIB_MAX_ENTRIES ? lib->dwCount : LIB_MAX_ENTRIES;
    auto text = [](UINT id) {
        LPCWSTR p = GetResourceString(id);
        return std::u16string(p ? p : u"");
    };
    // The item texts must live while the menu is tracked.
    const std::u16string title = text(26300), save = text(26301), recall = text(26302), organize = text(21105),
                         scope = text(26304);
    WCHAR counter[300];
    wsprintfW(counter, u"%s  [%d/%d]", text(26303).c_str(), static_cast<int>(n), LIB_MAX_ENTRIES);
    auto item = [&](UINT flags, UINT id, LPCWSTR s) { AppendMenuW(menu, MF_OWNERDRAW | flags, id, s); };
    item(MF_GRAYED, 2580, title.c_str());
    // With all 25 places taken, save is still offered, but under id 2586, which lets the command
    // handler tell the full case apart.
    item(0, n == LIB_MAX_ENTRIES ? 2586 : 2582, save.c_str());
    item(0, 2583, recall.c_str());
    item(0, 2584, organize.c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(MF_GRAYED, 2581, counter);
    for (DWORD i = 0; i < n; ++i) {
        const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, i % LIB_MAX_ENTRIES);
        // A skipped position leaves its id unused, so later ids still match their positions.
        // Position 3 gives 2603 for a preset and 2628 for any other kind.
        if (!e) continue;
        // An entry whose file cannot be read is listed, not offered.
        item(e->bDamaged ? MF_GRAYED : 0, (e->dwKind == LIB_KIND_PRESET ? 2600 : 2625) + i, e->szDisplayName);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(0, 2585, scope.c_str());

    RECT rc = {};
    GetWindowRect(GetDlgItem(hPage, wButton), &rc);
    // Without TPM_RETURNCMD the choice reaches hPage as WM_COMMAND and is not returned here. The
    // menu is centred under the button, two pixels below it.
    TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_CENTERALIGN | TPM_TOPALIGN, (rc.left + rc.right) / 2, rc.bottom + 2, 0,
                   hPage, nullptr);
    // The entry items point at names inside the library, so it must outlive the tracking.
    setlib::bFreeSettingsLibrary(lib);
    DestroyMenu(menu);
    POINT pt = {};
    GetCursorPos(&pt);
    // Remembers whether the pointer was over the button as the menu closed; only then can the next
    // click be the one that closed it.
    g_bMenuClosedOverButton = WindowFromPoint(pt) == GetDlgItem(hPage, wButton) ? TRUE : FALSE;
    return TRUE;
}

// Judges just the first message passed in after such a close, then disarms itself. For
// WM_MOUSEACTIVATE the high word of lParam is the mouse message, so only a left press suppresses
// the next menu.
void vTrackLibraryMenuClick(INT iMessage, LONG lParam) {
    if (!g_bMenuClosedOverButton) return;
    g_bSuppressNextMenu =
        (iMessage == WM_MOUSEACTIVATE && HIWORD(static_cast<DWORD>(lParam)) == WM_LBUTTONDOWN) ? TRUE : FALSE;
    g_bMenuClosedOverButton = FALSE;
}

BOOL bRecallLibraryEntryFromMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wCommand) {
    if (!bIsLibraryMenuCommand(wCommand)) return FALSE;
    // The menu's library was freed when the menu closed, so the command's position is looked up in
    // a newly opened one.
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(hPage, pBlock);
    RECALLSCOPE* scope = pCreateRecallScope();
    BOOL ok = FALSE;
    if (lib && scope) {
        // The upper range is tested first, since its ids are above 2600 too: 2628 gives 3, and so
        // does 2603.
        const DWORD pos = wCommand >= 2625 ? wCommand - 2625 : wCommand - 2600;
        // The scope is taken from the block before the recall, which receives both.
        vGetRecallScope(scope->abFlag, pBlock);
        ok = setlib::bRecallLibraryEntry(lib, pos, pBlock, scope, hPage);
    }
    bFreeRecallScope(scope);
    setlib::bFreeSettingsLibrary(lib);
    return ok;
}
