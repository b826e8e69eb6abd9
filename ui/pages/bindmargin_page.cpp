// The binding margin dialog (2300): front and back margins in millimetres,
// whether both sides take the same value and the shift mode. It changes the
// session's block as the user works; Cancel writes back the five values it
// found at opening. The ranges come from the binding-margin clamp, which
// also switches automatic reduction off when no margin fits beside a page
// reduced to the minimum zoom.
#include <string>

#include "engine/engine.h"
#include "pages/inputcheck.h"
#include "pages/margindiagram.h"
#include "pages/pagecalc.h"
#include "pages/setupdialogs.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

struct BINDMARGINCTX {
    DIALOGCONTEXT dlg;
    WORD* pwValueMap;     // lpBindMargin
    WORD awValueMap[16];
    SHORT sFrontMax, sFrontMin, sBackMax, sBackMin;
    DWORD dwFrontChanged, dwBackChanged, dwModeForced;
    BYTE bOpenMode;
    SHORT sOpenBindSide;
    BYTE bOpenEqual;
    SHORT sOpenFront, sOpenBack;
    WNDPROC pfnFront, pfnBack;
    BYTE bValidating;     // 2 while OK validates
};

BINDMARGINCTX* Ctx(HWND h) { return pWindowContext<BINDMARGINCTX>(h); }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }

std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

void EnableItem(HWND hDlg, int id, BOOL on)
{
    if (HWND h = GetDlgItem(hDlg, id))
        EnableWindow(h, on);
}

void ShowRanges(HWND hDlg, BINDMARGINCTX* c)
{
    WCHAR text[1025] = {};
    wsprintfW(text, u"(%d-%dmm)", c->sFrontMin, c->sFrontMax);
    SetDlgItemTextW(hDlg, 2308, text);
    wsprintfW(text, u"(%d-%dmm)", c->sBackMin, c->sBackMax);
    SetDlgItemTextW(hDlg, 2312, text);
    SendDlgItemMessageW(hDlg, 2307, UDM_SETRANGE, 0, MAKELPARAM(c->sFrontMax, c->sFrontMin));
    SendDlgItemMessageW(hDlg, 2311, UDM_SETRANGE, 0, MAKELPARAM(c->sBackMax, c->sBackMin));
}

// The lines of the notice the context's flags call for; the side named last.
WORD ComposeNotice(BINDMARGINCTX* c, LPWSTR text, int cch)
{
    DWORD bits = 0;
    if (c->dwModeForced)
        bits |= BINDMARGIN_FRONT_LIMIT;
    if (c->dwFrontChanged)
        bits |= BINDMARGIN_FRONT_VALUE;
    if (c->dwBackChanged)
        bits |= BINDMARGIN_BACK_VALUE;
    return AppendBindingMarginMessage(c->dlg.pBlock, bits, text, cch);
}

void ShowAdjustNotice(HWND hDlg, BINDMARGINCTX* c)
{
    WCHAR text[2048] = {};
    if (ComposeNotice(c, text, 2048) != 0) {
        const std::u16string caption = Str(21019);
        MessageBoxW(hDlg, text, caption.c_str(), MB_OK | MB_ICONINFORMATION);
    }
}

void ApplyClamp(HWND hDlg, BINDMARGINCTX* c, int kind)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    c->dwFrontChanged = c->dwBackChanged = c->dwModeForced = 0;
    SHORT f = b->fMargin.sCurrent, bv = b->bMargin.sCurrent;
    const DWORD bits = dwClampBindingMargins(b, &c->sFrontMax, &c->sFrontMin, &c->sBackMax, &c->sBackMin, &f, &bv);
    if (bits & (BINDMARGIN_FRONT_LIMIT | BINDMARGIN_BACK_LIMIT)) {
        c->dwModeForced = 1;
        if (b->lpMarginMode != nullptr)
            b->lpMarginMode->sCurrent = 1;
        c->sFrontMax = b->fMargin.sMax;
        c->sFrontMin = b->fMargin.sMin;
        c->sBackMax = b->bMargin.sMax;
        c->sBackMin = b->bMargin.sMin;
        EnableItem(hDlg, 2302, FALSE);
        // The pair shows the forced mode.
        CheckRadioButton(hDlg, 2301, 2302, 2301);
    } else {
        if (bits & BINDMARGIN_FRONT_VALUE) {
            b->fMargin.sCurrent = f;
            c->dwFrontChanged = 1;
        }
        if (bits & (BINDMARGIN_BACK_VALUE | 0x400)) {
            b->bMargin.sCurrent = bv;
            c->dwBackChanged = 1;
        }
    }
    ShowRanges(hDlg, c);
    SetDlgItemInt(hDlg, 2306, static_cast<UINT>(static_cast<WORD>(b->fMargin.sCurrent)), FALSE);
    SetDlgItemInt(hDlg, 2310, static_cast<UINT>(static_cast<WORD>(b->bMargin.sCurrent)), FALSE);
    if (kind == 2)
        ShowAdjustNotice(hDlg, c);
}

void Update(HWND hDlg)
{
    BINDMARGINCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    DWORD* w = pRedrawWord(b, REDRAW_BINDMARGIN);
    bool diagram = false;
    if (*w & 1) {
        *w &= ~1u;
        const SHORT mode = Cur(b->lpMarginMode);
        if (mode == 1 || mode == 2)
            CheckRadioButton(hDlg, 2301, 2302, mode == 1 ? 2301 : 2302);
        diagram = true;
    }
    if (*w & 6) {
        *w &= ~6u;
        diagram = true;
    }
    if (*w & 8) {
        *w &= ~8u;
        const BOOL on = b->MarginEqual_Check.sCurrent != 1;
        for (int id : {2309, 2310, 2311, 2312})
            EnableItem(hDlg, id, on);
        CheckDlgButton(hDlg, 2315, on ? BST_UNCHECKED : BST_CHECKED);
    }
    *w &= ~16u;
    if (diagram)
        vDrawBindingMarginDiagram(hDlg, b);
}

BOOL StoreMargin(HWND hDlg, BINDMARGINCTX* c, bool front)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const int id = front ? 2306 : 2310;
    const SHORT max = front ? c->sFrontMax : c->sBackMax, min = front ? c->sFrontMin : c->sBackMin;
    WCHAR text[3] = {};
    const int n = GetDlgItemTextW(hDlg, id, text, 3);
    WORD value = 0;
    if (bParseMarginText(text, n, static_cast<WORD>(max), static_cast<WORD>(min), &value)) {
        (front ? b->fMargin : b->bMargin).sCurrent = static_cast<SHORT>(value);
        return TRUE;
    }
    MessageBeep(MB_ICONWARNING);
    const std::u16string what = Str(21480), caption = Str(21009);
    WCHAR message[1025] = {};
    wsprintfW(message, Str(21014).c_str(), what.c_str(), static_cast<int>(min), static_cast<int>(max));
    MessageBoxW(hDlg, message, caption.c_str(), MB_OK | MB_ICONWARNING);
    SetDlgItemInt(hDlg, id, value, FALSE);
    vRefocusInvalidField(hDlg, id);
    return FALSE;
}

LRESULT MarginEdit(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam, bool front)
{
    HWND hDlg = GetParent(hEdit);
    BINDMARGINCTX* c = Ctx(hDlg);
    WNDPROC old = c != nullptr ? (front ? c->pfnFront : c->pfnBack) : nullptr;
    if (c != nullptr && msg == WM_KILLFOCUS) {
        HWND to = reinterpret_cast<HWND>(wParam);
        if ((to == nullptr || GetDlgCtrlID(to) != IDCANCEL) && c->bValidating == 0 && !StoreMargin(hDlg, c, front))
            return 1;
    }
    if (msg == WM_CHAR) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        bool refuse = false;
        if (ch == 3 || ch == 8 || ch == 22 || ch == 24 || ch == 26) {
            refuse = false;
        } else if (ch < u'0' || ch > u'9') {
            refuse = true;
        } else {
            DWORD start = 0, end = 0;
            SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            WCHAR text[4] = {};
            GetWindowTextW(hEdit, text, 4);
            if (ch == u'0' && start == end && start == 0 && text[0] != 0)
                refuse = true;
            else if (text[0] == u'0' && start == 1)
                refuse = true;
        }
        if (refuse) {
            MessageBeep(10);
            return 1;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

LRESULT CALLBACK FrontMarginEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MarginEdit(h, msg, wParam, lParam, true);
}
LRESULT CALLBACK BackMarginEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MarginEdit(h, msg, wParam, lParam, false);
}

WNDPROC Subclass(HWND hDlg, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hDlg, id);
    return h != nullptr ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)))
                        : nullptr;
}

void Close(HWND hDlg)
{
    BINDMARGINCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    if (HWND h = GetDlgItem(hDlg, 2306); h != nullptr && c->pfnFront != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnFront));
    if (HWND h = GetDlgItem(hDlg, 2310); h != nullptr && c->pfnBack != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnBack));
    vFreeWindowContext(hDlg);
}

void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    BINDMARGINCTX* c = pCreateWindowContext<BINDMARGINCTX>(hDlg);
    if (c == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    c->pwValueMap = c->awValueMap;
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_BINDMARGIN) = 0;
    c->sOpenFront = b->fMargin.sCurrent;
    c->sOpenBack = b->bMargin.sCurrent;
    c->sOpenBindSide = b->lpBindMargin != nullptr ? b->lpBindMargin->sCurrent : 0;
    c->bOpenMode = static_cast<BYTE>(Cur(b->lpMarginMode));
    c->bOpenEqual = static_cast<BYTE>(b->MarginEqual_Check.sCurrent);
    SendDlgItemMessageW(hDlg, 2307, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, 2306)), 0);
    SendDlgItemMessageW(hDlg, 2311, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, 2310)), 0);
    SendDlgItemMessageW(hDlg, 2306, EM_LIMITTEXT, 2, 0);
    SendDlgItemMessageW(hDlg, 2310, EM_LIMITTEXT, 2, 0);
    ApplyClamp(hDlg, c, 1);
    *pRedrawWord(b, REDRAW_BINDMARGIN) = 31;
    Update(hDlg);
    CheckDlgButton(hDlg, 2315, b->MarginEqual_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (b->MarginEqual_Check.sCurrent == 1)
        for (int id : {2309, 2310, 2311, 2312})
            EnableItem(hDlg, id, FALSE);
    c->pfnFront = Subclass(hDlg, 2306, FrontMarginEditProc);
    c->pfnBack = Subclass(hDlg, 2310, BackMarginEditProc);
    b->bOpeningNoticePending = 1;
    c->bValidating = 0;
}

void CopyFrontToBack(HWND hDlg, UIPARAMBLOCK* b)
{
    WCHAR text[3] = {};
    GetDlgItemTextW(hDlg, 2306, text, 3);
    SetDlgItemTextW(hDlg, 2310, text);
    b->bMargin.sCurrent = static_cast<SHORT>(uReadEditNumber(hDlg, 2306));
}

void MarginChanged(HWND hDlg, BINDMARGINCTX* c, int id, WORD code)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const bool front = id == 2306;
    if (front && b->MarginEqual_Check.sCurrent == 1)
        CopyFrontToBack(hDlg, b);
    if (code != EN_CHANGE)
        return;
    UINT v = uReadEditNumber(hDlg, id);
    if (v != 0) {
        const SHORT max = front ? c->sFrontMax : c->sBackMax;
        if (v > static_cast<UINT>(static_cast<WORD>(max))) {
            v = static_cast<WORD>(max);
            SetDlgItemInt(hDlg, id, v, FALSE);
            vRefocusInvalidField(hDlg, id);
        }
        (front ? b->fMargin : b->bMargin).sCurrent = static_cast<SHORT>(v);
    }
    BindingMarginDialogRefreshItem(hDlg, static_cast<WORD>(id), 0);
}

void Command(HWND hDlg, WPARAM wParam)
{
    BINDMARGINCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 2300;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 2301:
    case 2302: {
        const SHORT want = id == 2301 ? 1 : 2;
        if (b->lpMarginMode == nullptr || b->lpMarginMode->sCurrent == want)
            return;
        b->lpMarginMode->sCurrent = want;
        BindingMarginDialogRefreshItem(hDlg, id, static_cast<WORD>(want));
        ApplyClamp(hDlg, c, 2);
        return;
    }
    case 2306:
        MarginChanged(hDlg, c, 2306, code);
        return;
    case 2310:
        if (code == EN_CHANGE)
            MarginChanged(hDlg, c, 2310, code);
        return;
    case 2315:
        if (b->MarginEqual_Check.sCurrent == 1) {
            b->MarginEqual_Check.sCurrent = 0;
        } else {
            CopyFrontToBack(hDlg, b);
            b->MarginEqual_Check.sCurrent = 1;
        }
        BindingMarginDialogRefreshItem(hDlg, 2315, 0);
        return;
    case IDOK: {
        c->bValidating = 2;
        const BOOL front = StoreMargin(hDlg, c, true);
        c->bValidating = 0;
        if (!front)
            return;
        c->bValidating = 2;
        const BOOL back = StoreMargin(hDlg, c, false);
        c->bValidating = 0;
        if (!back)
            return;
        Close(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    }
    case IDCANCEL:
        if (b->lpBindMargin != nullptr)
            b->lpBindMargin->sCurrent = c->sOpenBindSide;
        if (b->lpMarginMode != nullptr)
            b->lpMarginMode->sCurrent = c->bOpenMode;
        b->MarginEqual_Check.sCurrent = c->bOpenEqual;
        b->fMargin.sCurrent = c->sOpenFront;
        b->bMargin.sCurrent = c->sOpenBack;
        Close(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

}  // namespace

BOOL bParseMarginText(LPCWSTR pszText, int cch, WORD wMaximum, WORD wMinimum, WORD* pwCorrected)
{
    if (pszText == nullptr || cch <= 0 || pszText[0] == 0) {
        *pwCorrected = wMinimum;
        return FALSE;
    }
    UINT v = 0;
    for (int i = 0; i < cch && pszText[i] != 0; ++i) {
        if (pszText[i] < u'0' || pszText[i] > u'9') {
            *pwCorrected = wMinimum;
            return FALSE;
        }
        v = v * 10 + static_cast<UINT>(pszText[i] - u'0');
    }
    if (v > wMaximum) {
        *pwCorrected = wMaximum;
        return FALSE;
    }
    *pwCorrected = static_cast<WORD>(v);
    return TRUE;
}

INT BindingMarginDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    BINDMARGINCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_BINDMARGIN);
    *w = 0;
    switch (wControl) {
    case 2301:
    case 2302: *w = 1; break;
    case 2306: *w = 2; break;
    case 2310: *w = 4; break;
    case 2315: *w = 8; break;
    default: return 0;
    }
    Update(hDlg);
    return 1;
}

INT_PTR CALLBACK BindingMarginDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    BINDMARGINCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    switch (uMsg) {
    case WM_COMMAND: Command(hDlg, wParam); return TRUE;
    case WM_PAINT: vPaintBindingMarginDiagram(hDlg, b); return TRUE;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis == nullptr || dis->CtlID != 2316)
            return FALSE;
        // The corrections made at opening, told once after the first paint.
        if (b != nullptr && b->bOpeningNoticePending) {
            b->bOpeningNoticePending = 0;
            ShowAdjustNotice(hDlg, c);
        }
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, b, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
