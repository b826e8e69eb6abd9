// Dialog helpers: combo positions of option values and the sheet notice.
#include "engine/engine_state.h"
#include "rx/prsht.h"
#include <string_view>

#include "rx/winuser.h"

// Converts between option lists and what a dialog's combo boxes show, sends the change notice to
// the property sheet, and puts new child controls over existing dialog items. An option can be
// addressed by its row in the list or by its place among the options whose state is 1, and the two
// differ once an option is ruled out. Index lookups answer 0xFFFF when nothing matches, except the
// tray lookup, which answers 0. The module handle must be set before controls are created, because
// window creation passes it on.
WORD ComboIndexOfValue(const OPTIONLIST* pList, SHORT sValue)
{
    if (pList == nullptr)
        return 0xFFFF;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    WORD allowed = 0;
    for (SHORT i = 0; i < pList->sCount; ++i) {
        // Skipped rows do not advance the position: values 5, 7, 9 with states 1, 0, 1 put 9 at
        // position 1 and give 0xFFFF for 7, while OptionIndexOfValue finds 9 at row 2.
        if (rec[i].sState != 1)
            continue;
        if (rec[i].sValue == sValue)
            return allowed;
        ++allowed;
    }
    return 0xFFFF;
}

WORD OptionIndexOfValue(const OPTIONLIST* pList, SHORT sValue)
{
    if (pList == nullptr)
        return 0xFFFF;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    for (SHORT i = 0; i < pList->sCount; ++i)
        if (rec[i].sValue == sValue)
            return static_cast<WORD>(i);
    return 0xFFFF;
}

LRESULT NotifySheetChanged(HWND hPage)
{
    return SendMessageW(GetParent(hPage), PSM_CHANGED, reinterpret_cast<WPARAM>(hPage), 0);
}

namespace {
HINSTANCE g_hLibraryModule = nullptr;
}  // namespace

void vSetHelperModule(HINSTANCE hModule) { g_hLibraryModule = hModule; }

WORD ComboSelectionOptionIndex(HWND hCombo, const OPTIONLIST* pList)
{
    if (hCombo == nullptr || pList == nullptr)
        return 0xFFFF;
    const LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    const LRESULT len = sel < 0 ? -1 : SendMessageW(hCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    // A length of 259 still leaves room for the terminator in the 260-character buffer; the test
    // also catches an empty selection, for which len was set to -1.
    if (len < 0 || len >= 260)
        return 0xFFFF;
    WCHAR text[260] = {};
    SendMessageW(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    for (SHORT i = 0; i < pList->sCount; ++i) {
        size_t n = 0;
        while (n < 64 && rec[i].szName[n] != 0)
            ++n;
        if (std::u16string_view(rec[i].szName, n) == std::u16string_view(text))
            return static_cast<WORD>(i);
    }
    return 0xFFFF;
}

WORD GetCurrentTrayListIndex(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->lpMediaSource == nullptr)
        return 0;
    // ItemValueOfCaption searches the tables of the block bound to this thread, so the binding
    // must come first; it stays in place after the return.
    BindItemsToState(pBlock);
    const OPTIONLIST* l = pBlock->lpMediaSource;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(l));
    for (SHORT i = 0; i < l->sCount; ++i)
        if (rec[i].sState == 1 && ItemValueOfCaption(120, rec[i].szName) == l->sCurrent)
            return static_cast<WORD>(i);
    return 0;
}

void vScreenToClientRect(HWND hWnd, RECT* pRect)
{
    if (pRect == nullptr)
        return;
    POINT a = {pRect->left, pRect->top}, b = {pRect->right, pRect->bottom};
    ScreenToClient(hWnd, &a);
    ScreenToClient(hWnd, &b);
    *pRect = {a.x, a.y, b.x, b.y};
}

HWND CreateChildWindow(LPCWSTR pszClass, LPCWSTR pszName, DWORD dwStyle, INT x, INT y, INT cx, INT cy, HWND hParent,
                       HMENU hMenu, HINSTANCE hInstance, LPVOID pParam)
{
    return CreateWindowExW(0, pszClass, pszName, dwStyle, x, y, cx, cy, hParent, hMenu, hInstance, pParam);
}

LRESULT SendItemMessage(HWND hDlg, INT iControl, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageW(hDlg, iControl, uMsg, wParam, lParam);
}

namespace {

HWND CreateOverItem(HWND hDlg, INT iControl, LPCWSTR cls, DWORD style, INT iNewId)
{
    HWND item = GetDlgItem(hDlg, iControl);
    if (item == nullptr)
        return nullptr;
    RECT rc = {};
    GetWindowRect(item, &rc);
    vScreenToClientRect(hDlg, &rc);
    // For a child window the menu argument carries the control id, widened to pointer size before
    // the cast.
    return CreateChildWindow(cls, u"", style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hDlg,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(iNewId)), g_hLibraryModule, nullptr);
}

}  // namespace

HWND CreateButtonOverItem(HWND hDlg, INT iControl, INT iNewId)
{
    return CreateOverItem(hDlg, iControl, u"BUTTON", 0x50010080, iNewId);
}

HWND CreateStaticOverItem(HWND hDlg, INT iControl)
{
    return CreateOverItem(hDlg, iControl, u"STATIC", 0x50000010, 0xFFFF);
}
