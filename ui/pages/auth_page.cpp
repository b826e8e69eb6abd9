// The authentication and account track dialog (2950): user authentication
// on or off with its user name and password, account track on or off with
// its department name and password. The check boxes act on the snapshot at
// once; the texts and the mask states reach it only on a successful OK.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "entry/entry.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "setlib/pictures.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

constexpr int kEdits[6] = {2956, 2958, 2959, 2964, 2966, 2967};

struct AUTHCTX {
    DIALOGCONTEXT dlg;
    WNDPROC apfnEdit[6];
    WORD wAuthMask, wDeptMask;
    HGLOBAL hpicAuthOn, hpicAuthOff, hpicDeptOn, hpicDeptOff;
    HMODULE hResources;
};

AUTHCTX* Ctx(HWND h) { return pWindowContext<AUTHCTX>(h); }

std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

void Warn(HWND hDlg, UINT idCaption, const std::u16string& text, std::initializer_list<int> empty, int focus)
{
    MessageBeep(MB_ICONWARNING);
    const std::u16string caption = Str(idCaption);
    MessageBoxW(hDlg, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    for (int id : empty)
        SetDlgItemTextW(hDlg, id, u"");
    if (HWND h = GetDlgItem(hDlg, focus))
        SetFocus(h);
}

bool AllPrintable(LPCWSTR p)
{
    for (; *p != 0; ++p)
        if (*p < 32 || !bPrintableAsciiAllowed(*p))
            return false;
    return true;
}

bool HasForbidden(LPCWSTR p)
{
    for (; *p != 0; ++p)
        if (*p == u'"' || *p == u'+' || *p == u'^')
            return true;
    return false;
}

LRESULT EditFilter(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, int slot)
{
    AUTHCTX* c = Ctx(GetParent(h));
    WNDPROC old = c != nullptr ? c->apfnEdit[slot] : nullptr;
    if (msg == WM_CHAR) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        const BOOL ok = slot == 0 ? bByteLengthAllowed(h, ch, 64) : bPrintableAsciiAllowed(ch);
        if (!ok) {
            MessageBeep(10);
            return 1;
        }
    }
    return old != nullptr ? CallWindowProcW(old, h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK AuthUserNameEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 0); }
LRESULT CALLBACK AuthPasswordEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 1); }
LRESULT CALLBACK AuthPasswordPlainEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 2); }
LRESULT CALLBACK DeptNameEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 3); }
LRESULT CALLBACK DeptPasswordEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 4); }
LRESULT CALLBACK DeptPasswordPlainEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditFilter(h, m, w, l, 5); }
constexpr WNDPROC kEditProcs[6] = {AuthUserNameEditProc, AuthPasswordEditProc, AuthPasswordPlainEditProc,
                                   DeptNameEditProc,     DeptPasswordEditProc, DeptPasswordPlainEditProc};

void PaintPictures(HWND hDlg, AUTHCTX* c, int which)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    if (b == nullptr)
        return;
    auto one = [&](int place, bool on, HGLOBAL picOn, HGLOBAL picOff, UINT mergeId) {
        HWND h = GetDlgItem(hDlg, place);
        if (h == nullptr)
            return;
        RECT rc{};
        GetWindowRect(h, &rc);
        vScreenToClientRect(hDlg, &rc);
        if (HDC dc = GetDC(hDlg)) {
            HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            FillRect(dc, &rc, br);
            DeleteObject(br);
            ReleaseDC(hDlg, dc);
        }
        if (on) {
            if (picOn != nullptr)
                PaintPictureCtrl(picOn, nullptr);
        } else if (picOff != nullptr) {
            vDrawMergedPicture(picOff, mergeId);
        }
    };
    if (which & 1)
        one(2374, b->UserAuth_Check.sCurrent == 1, c->hpicAuthOn, c->hpicAuthOff, 10255);
    if (which & 2)
        one(2375, b->SecMana_Check.sCurrent == 1, c->hpicDeptOn, c->hpicDeptOff, 10257);
}

void Update(HWND hDlg)
{
    AUTHCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    DWORD* w = pRedrawWord(b, REDRAW_AUTH);
    if (*w & 4) {
        *w &= ~4u;
        CheckDlgButton(hDlg, 2952, b->UserAuth_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
        PaintPictures(hDlg, c, 1);
    }
    if (*w & 2) {
        *w &= ~2u;
        const SHORT mode = b->lpAuthUserMode != nullptr ? b->lpAuthUserMode->sCurrent : 0;
        if (mode == 1 || mode == 2) {
            CheckDlgButton(hDlg, 2953, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(hDlg, 2954, mode == 2 ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    if (*w & 8) {
        *w &= ~8u;
        CheckDlgButton(hDlg, 2962, b->SecMana_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
        PaintPictures(hDlg, c, 2);
    }
}

void ShowPair(HWND hDlg, int masked, int plain, WORD state)
{
    ShowWindow(GetDlgItem(hDlg, masked), state == 1 ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hDlg, plain), state == 0 ? SW_SHOW : SW_HIDE);
}

void Close(HWND hDlg)
{
    AUTHCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    for (HGLOBAL* p : {&c->hpicAuthOn, &c->hpicAuthOff, &c->hpicDeptOn, &c->hpicDeptOff})
        if (*p != nullptr) {
            FreePictureCtrl(*p);
            *p = nullptr;
        }
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    for (int k = 0; k < 6; ++k)
        if (HWND h = GetDlgItem(hDlg, kEdits[k]); h != nullptr && c->apfnEdit[k] != nullptr)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->apfnEdit[k]));
    vFreeWindowContext(hDlg);
}

void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    AUTHCTX* c = pCreateWindowContext<AUTHCTX>(hDlg);
    if (c == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    c->hResources = LoadResourceLibrary();
    if (HWND h = GetDlgItem(hDlg, 2374)) {
        c->hpicAuthOn = hCreatePictureCtrl(c->hResources, hDlg, h, 10254, 10255, 0, 0, 0, 0);
        c->hpicAuthOff = hCreatePictureCtrl(c->hResources, hDlg, h, 10254, 10255, 0, 0, 0, 0);
    }
    if (HWND h = GetDlgItem(hDlg, 2375)) {
        c->hpicDeptOn = hCreatePictureCtrl(c->hResources, hDlg, h, 10256, 10257, 0, 0, 0, 0);
        c->hpicDeptOff = hCreatePictureCtrl(c->hResources, hDlg, h, 10256, 10257, 10256, GetSysColor(COLOR_BTNFACE),
                                            0, 0);
    }
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_AUTH) = 14;
    Update(hDlg);
    WCHAR authPlain[33] = {}, deptPlain[9] = {};
    if (b->szAuthPassword[0] != 0)
        CopyScrambledText(b->szAuthPassword, authPlain, 3);
    if (b->szDeptPassword[0] != 0)
        CopyScrambledText(b->szDeptPassword, deptPlain, 4);
    static const int kLimits[6] = {64, 32, 32, 8, 8, 8};
    for (int k = 0; k < 6; ++k)
        SendDlgItemMessageW(hDlg, kEdits[k], EM_LIMITTEXT, static_cast<WPARAM>(kLimits[k]), 0);
    WCHAR user[65] = {}, dept[9] = {};
    lstrcpynW(user, b->szAuthUserName, 65);
    lstrcpynW(dept, b->szDeptName, 9);
    SetDlgItemTextW(hDlg, 2956, user);
    SetDlgItemTextW(hDlg, 2958, authPlain);
    SetDlgItemTextW(hDlg, 2959, authPlain);
    SetDlgItemTextW(hDlg, 2964, dept);
    SetDlgItemTextW(hDlg, 2966, deptPlain);
    SetDlgItemTextW(hDlg, 2967, deptPlain);
    vWipeText(authPlain, 33);
    vWipeText(deptPlain, 9);
    CheckDlgButton(hDlg, 2952, b->UserAuth_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hDlg, 2962, b->SecMana_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    for (int k = 0; k < 6; ++k)
        if (HWND h = GetDlgItem(hDlg, kEdits[k]))
            c->apfnEdit[k] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kEditProcs[k])));
    c->wAuthMask = b->wAuthPasswordMasked.sCurrent == 0 ? 0 : 1;
    c->wDeptMask = b->wDeptPasswordMasked.sCurrent == 0 ? 0 : 1;
    ShowPair(hDlg, 2958, 2959, c->wAuthMask);
    ShowPair(hDlg, 2966, 2967, c->wDeptMask);
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
    if (b->bLogonUserNameLength > 32 || b->szLogonUserName[0] == 0) {
        c->wAuthMask = c->wDeptMask = 1;
        ShowPair(hDlg, 2958, 2959, 1);
        ShowPair(hDlg, 2966, 2967, 1);
        for (int id : {2960, 2968})
            if (HWND h = GetDlgItem(hDlg, id))
                EnableWindow(h, FALSE);
    }
    CheckDlgButton(hDlg, 2960, c->wAuthMask == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hDlg, 2968, c->wDeptMask == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void MaskSwitch(HWND hDlg, WORD* state, int check, int masked, int plain, int cch)
{
    const WORD now = IsDlgButtonChecked(hDlg, check) == BST_CHECKED ? 1 : 0;
    if (now == *state)
        return;
    *state = now;
    ShowPair(hDlg, masked, plain, now);
    if (now == 1) {
        WCHAR text[33] = {};
        GetDlgItemTextW(hDlg, plain, text, cch + 1);
        SetDlgItemTextW(hDlg, masked, text);
        vWipeText(text, 33);
        CheckDlgButton(hDlg, check, BST_CHECKED);
    } else {
        SetDlgItemTextW(hDlg, masked, u"");
        SetDlgItemTextW(hDlg, plain, u"");
        CheckDlgButton(hDlg, check, BST_UNCHECKED);
    }
}

BOOL Store(AUTHCTX* c)
{
    HWND hDlg = c->dlg.hDlg;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    WCHAR user[65] = {}, dept[9] = {}, authPw[33] = {}, deptPw[9] = {};
    GetDlgItemTextW(hDlg, 2956, user, 65);
    GetDlgItemTextW(hDlg, 2964, dept, 9);
    GetDlgItemTextW(hDlg, c->wAuthMask == 1 ? 2958 : 2959, authPw, 33);
    GetDlgItemTextW(hDlg, c->wDeptMask == 1 ? 2966 : 2967, deptPw, 9);
    const SHORT mode = b->lpAuthUserMode != nullptr ? b->lpAuthUserMode->sCurrent : 0;
    BOOL ok = FALSE;
    if (!AllPrintable(authPw)) {
        vShowInvalidCharMessage(hDlg, c->wAuthMask, 3);
    } else if (mode == 2 && b->UserAuth_Check.sCurrent == 1 && user[0] == 0) {
        Warn(hDlg, 21719, Str(21715), {}, 2956);
    } else if (mode == 2 && b->UserAuth_Check.sCurrent == 1 && iAnsiByteLength(user) > 64) {
        vShowNameTooLongMessage(hDlg, 1);
    } else if (mode == 2 && b->UserAuth_Check.sCurrent == 1 && HasForbidden(user)) {
        Warn(hDlg, 21723, Str(21013), {2956}, 2956);
    } else if (!AllPrintable(deptPw)) {
        vShowInvalidCharMessage(hDlg, c->wDeptMask, 4);
    } else if (b->SecMana_Check.sCurrent == 1 && dept[0] == 0) {
        Warn(hDlg, 21717, Str(33012), {}, 2964);
    } else if (!AllPrintable(dept)) {
        const std::u16string what = Str(21710);
        WCHAR text[1025] = {};
        wsprintfW(text, Str(21013).c_str(), what.c_str());
        Warn(hDlg, 21710, std::u16string(text) + Str(25203), {2964}, 2964);
    } else {
        std::memset(b->szAuthUserName, 0, sizeof b->szAuthUserName);
        lstrcpynW(b->szAuthUserName, user, 65);
        std::memset(b->szDeptName, 0, sizeof b->szDeptName);
        lstrcpynW(b->szDeptName, dept, 9);
        std::memset(b->szAuthPassword, 0, sizeof b->szAuthPassword);
        CopyScrambledText(authPw, b->szAuthPassword, 3);
        std::memset(b->szDeptPassword, 0, sizeof b->szDeptPassword);
        CopyScrambledText(deptPw, b->szDeptPassword, 4);
        ok = TRUE;
    }
    vWipeText(authPw, 33);
    vWipeText(deptPw, 9);
    return ok;
}

void Command(HWND hDlg, WPARAM wParam)
{
    AUTHCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const WORD id = LOWORD(wParam);
    switch (id) {
    case 2952:
    case 2962: {
        SCALARITEM& item = id == 2952 ? b->UserAuth_Check : b->SecMana_Check;
        item.sCurrent = item.sCurrent == 1 ? 0 : 1;
        AuthenticationDialogRefreshItem(hDlg, id, static_cast<WORD>(item.sCurrent));
        vComputeControlEnableStates(hDlg, b);
        vApplyControlEnableStates(hDlg, b);
        return;
    }
    case 2953:
    case 2954: {
        const SHORT want = id == 2953 ? 1 : 2;
        if (b->lpAuthUserMode == nullptr || b->lpAuthUserMode->sCurrent == want)
            return;
        b->lpAuthUserMode->sCurrent = want;
        AuthenticationDialogRefreshItem(hDlg, id, static_cast<WORD>(want));
        vComputeControlEnableStates(hDlg, b);
        vApplyControlEnableStates(hDlg, b);
        return;
    }
    case 2960: MaskSwitch(hDlg, &c->wAuthMask, 2960, 2958, 2959, 32); return;
    case 2968: MaskSwitch(hDlg, &c->wDeptMask, 2968, 2966, 2967, 8); return;
    case IDOK:
        if (!Store(c))
            return;
        b->wAuthPasswordMasked.sCurrent = static_cast<SHORT>(c->wAuthMask);
        b->wDeptPasswordMasked.sCurrent = static_cast<SHORT>(c->wDeptMask);
        Close(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    case IDCANCEL:
        Close(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

}  // namespace

INT AuthenticationDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    AUTHCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_AUTH);
    switch (wControl) {
    case 2953:
    case 2954: *w |= 2; break;
    case 2952: *w |= 4; break;
    case 2962: *w |= 8; break;
    default: return 0;
    }
    Update(hDlg);
    return 1;
}

INT_PTR CALLBACK AuthenticationDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    AUTHCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: Command(hDlg, wParam); return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hDlg, &ps);
        EndPaint(hDlg, &ps);
        PaintPictures(hDlg, c, 3);
        return TRUE;
    }
    case WM_DRAWITEM: PaintPictures(hDlg, c, 3); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
