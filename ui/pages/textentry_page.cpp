// The secure print dialog (1800) and the box save dialog (2001): two small
// text-entry dialogs that write their texts into the block only on a
// successful OK. Also the stored form of passwords, the character filters
// and the warnings that the authentication dialog shares.
#include <cstring>
#include <string>

#include "entry/entry.h"
#include "pages/inputcheck.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "settings/country.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

struct TEXTENTRYCTX {
    DIALOGCONTEXT dlg;
    WNDPROC pfnMasked;    // 1802 / 2003
    WNDPROC pfnPlain;     // 1808
    WNDPROC pfnFirst;     // 2931 / 2941
    WORD wMaskState;      // dialog 1800: 1 masked, 0 plain
};

TEXTENTRYCTX* Ctx(HWND h) { return pWindowContext<TEXTENTRYCTX>(h); }

bool IsEditControlChar(WCHAR ch) { return ch == 3 || ch == 8 || ch == 22 || ch == 24 || ch == 26; }

// A control character (C0, DEL or C1): no part of a name the printer
// stores, and the job's header line could not carry it (it would arrive as
// a blank).
bool IsControlChar(WCHAR ch) { return ch < 32 || (ch >= 0x7F && ch <= 0x9F); }

std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

void Warn(HWND hDlg, UINT idCaption, const std::u16string& text, bool bBeep = true)
{
    if (bBeep)
        MessageBeep(MB_ICONWARNING);
    const std::u16string caption = Str(idCaption);
    MessageBoxW(hDlg, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void EmptyAndFocus(HWND hDlg, std::initializer_list<int> empty, int focus)
{
    for (int id : empty)
        SetDlgItemTextW(hDlg, id, u"");
    if (HWND h = GetDlgItem(hDlg, focus))
        SetFocus(h);
}

WNDPROC Subclass(HWND hDlg, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hDlg, id);
    return h != nullptr ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)))
                        : nullptr;
}

void Unsubclass(HWND hDlg, int id, WNDPROC old)
{
    if (HWND h = GetDlgItem(hDlg, id); h != nullptr && old != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

LRESULT Pass(WNDPROC old, HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return old != nullptr ? CallWindowProcW(old, h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT Filtered(WNDPROC old, HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool allowed)
{
    if (msg == WM_CHAR && !allowed) {
        MessageBeep(10);
        return 1;
    }
    return Pass(old, h, msg, wParam, lParam);
}

bool AllPrintable(LPCWSTR p)
{
    for (; *p != 0; ++p)
        if (!bPrintableAsciiAllowed(*p) || *p < 32)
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

// ---- edit subclasses ----

LRESULT CALLBACK SecurePrintIdEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TEXTENTRYCTX* c = Ctx(GetParent(h));
    return Filtered(c != nullptr ? c->pfnFirst : nullptr, h, msg, wParam, lParam,
                    bPrintableAsciiAllowed(static_cast<WCHAR>(wParam)));
}
LRESULT CALLBACK SecurePasswordEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TEXTENTRYCTX* c = Ctx(GetParent(h));
    return Filtered(c != nullptr ? c->pfnMasked : nullptr, h, msg, wParam, lParam,
                    bPrintableAsciiAllowed(static_cast<WCHAR>(wParam)));
}
LRESULT CALLBACK SecurePasswordPlainEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TEXTENTRYCTX* c = Ctx(GetParent(h));
    return Filtered(c != nullptr ? c->pfnPlain : nullptr, h, msg, wParam, lParam,
                    bPrintableAsciiAllowed(static_cast<WCHAR>(wParam)));
}
LRESULT CALLBACK BoxNumberEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TEXTENTRYCTX* c = Ctx(GetParent(h));
    return Filtered(c != nullptr ? c->pfnMasked : nullptr, h, msg, wParam, lParam,
                    bBoxDigitAllowed(static_cast<WCHAR>(wParam)));
}
LRESULT CALLBACK BoxFileNameEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TEXTENTRYCTX* c = Ctx(GetParent(h));
    const WCHAR ch = static_cast<WCHAR>(wParam);
    return Filtered(c != nullptr ? c->pfnFirst : nullptr, h, msg, wParam, lParam,
                    msg != WM_CHAR || ((IsEditControlChar(ch) || !IsControlChar(ch)) && bByteLengthAllowed(h, ch, 30)));
}

// ---- secure print ----

void ShowMaskedEdit(HWND hDlg, WORD mask)
{
    ShowWindow(GetDlgItem(hDlg, 1802), mask == 1 ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hDlg, 1808), mask == 0 ? SW_SHOW : SW_HIDE);
}

void EnableItem(HWND hDlg, int id, BOOL on)
{
    if (HWND h = GetDlgItem(hDlg, id))
        EnableWindow(h, on);
}

void InitSecurePrint(HWND hDlg, UIPARAMBLOCK* b)
{
    TEXTENTRYCTX* c = pCreateWindowContext<TEXTENTRYCTX>(hDlg);
    if (c == nullptr || b == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    for (int id : {1802, 1808, 2931})
        SendDlgItemMessageW(hDlg, id, EM_LIMITTEXT, 8, 0);
    WCHAR id[17] = {};
    lstrcpynW(id, b->szSecurePrintId, 17);
    SetDlgItemTextW(hDlg, 2931, id);
    c->pfnMasked = Subclass(hDlg, 1802, SecurePasswordEditProc);
    c->pfnPlain = Subclass(hDlg, 1808, SecurePasswordPlainEditProc);
    c->pfnFirst = Subclass(hDlg, 2931, SecurePrintIdEditProc);
    c->wMaskState = b->wSecurePasswordMasked.sCurrent == 0 ? 0 : 1;
    ShowMaskedEdit(hDlg, c->wMaskState);
    const bool output1 = b->lpOutput != nullptr && b->lpOutput->sCurrent == 1;
    if (output1)
        for (int i : {1801, 1802, 1808, 1807})
            EnableItem(hDlg, i, FALSE);
    else
        EnableItem(hDlg, 1807, TRUE);
    if (b->bLogonUserNameLength > 32 || b->szLogonUserName[0] == 0) {
        c->wMaskState = 1;
        ShowMaskedEdit(hDlg, 1);
        EnableItem(hDlg, 1807, FALSE);
    }
    if (b->Secur_Check.sCurrent == 1)
        for (int i : {1801, 1802, 1808, 1807})
            EnableItem(hDlg, i, FALSE);
    CheckDlgButton(hDlg, 1807, c->wMaskState == 1 ? BST_CHECKED : BST_UNCHECKED);
    // The stored password goes back into the edit that is shown only: the
    // hidden one is never read, and a plain edit would give its text to
    // anyone who asks the window for it.
    WCHAR plain[21] = {};
    if (b->szSecurePrintPassword[0] != 0)
        CopyScrambledText(b->szSecurePrintPassword, plain, 1);
    SetDlgItemTextW(hDlg, c->wMaskState == 1 ? 1802 : 1808, plain);
    vWipeText(plain, 21);
}

void CloseTextEntry(HWND hDlg, std::initializer_list<int> ids)
{
    TEXTENTRYCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    const WNDPROC procs[] = {c->pfnMasked, c->pfnPlain, c->pfnFirst};
    int k = 0;
    for (int id : ids)
        Unsubclass(hDlg, id, procs[k++]);
    vFreeWindowContext(hDlg);
}

BOOL StoreSecurePrint(TEXTENTRYCTX* c)
{
    HWND hDlg = c->dlg.hDlg;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    WCHAR password[21] = {}, id[33] = {};
    GetDlgItemTextW(hDlg, c->wMaskState == 1 ? 1802 : 1808, password, 21);
    GetDlgItemTextW(hDlg, 2931, id, 33);
    BOOL ok = FALSE;
    if (id[0] == 0) {
        Warn(hDlg, 20025, Str(21701));
        EmptyAndFocus(hDlg, {}, 2931);
    } else if (!AllPrintable(id)) {
        vShowInvalidCharMessage(hDlg, 0, 2);
    } else if (password[0] != 0 && !AllPrintable(password)) {
        vShowInvalidCharMessage(hDlg, c->wMaskState, 1);
    } else {
        std::memset(b->szSecurePrintId, 0, sizeof b->szSecurePrintId);
        lstrcpynW(b->szSecurePrintId, id, 17);
        std::memset(b->szSecurePrintPassword, 0, sizeof b->szSecurePrintPassword);
        CopyScrambledText(password, b->szSecurePrintPassword, 1);
        ok = TRUE;
    }
    vWipeText(password, 21);
    return ok;
}

void MaskSwitch(HWND hDlg, TEXTENTRYCTX* c)
{
    const WORD now = IsDlgButtonChecked(hDlg, 1807) == BST_CHECKED ? 1 : 0;
    if (now == c->wMaskState)
        return;
    c->wMaskState = now;
    ShowMaskedEdit(hDlg, now);
    if (now == 1) {
        WCHAR text[21] = {};
        GetDlgItemTextW(hDlg, 1808, text, 21);
        SetDlgItemTextW(hDlg, 1802, text);
        vWipeText(text, 21);
        CheckDlgButton(hDlg, 1807, BST_CHECKED);
    } else {
        SetDlgItemTextW(hDlg, 1802, u"");
        SetDlgItemTextW(hDlg, 1808, u"");
        CheckDlgButton(hDlg, 1807, BST_UNCHECKED);
    }
}

void SecurePrintCommand(HWND hDlg, WPARAM wParam)
{
    TEXTENTRYCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    switch (LOWORD(wParam)) {
    case 1807: MaskSwitch(hDlg, c); return;
    case IDOK:
        if (!StoreSecurePrint(c))
            return;
        c->dlg.pBlock->wSecurePasswordMasked.sCurrent = static_cast<SHORT>(c->wMaskState);
        CloseTextEntry(hDlg, {1802, 1808, 2931});
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    case IDCANCEL:
        CloseTextEntry(hDlg, {1802, 1808, 2931});
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

// ---- box save ----

void InitBoxSave(HWND hDlg, UIPARAMBLOCK* b)
{
    TEXTENTRYCTX* c = pCreateWindowContext<TEXTENTRYCTX>(hDlg);
    if (c == nullptr || b == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    SendDlgItemMessageW(hDlg, 2003, EM_LIMITTEXT, 9, 0);
    SendDlgItemMessageW(hDlg, 2941, EM_LIMITTEXT, 30, 0);
    WCHAR number[10] = {}, name[31] = {};
    lstrcpynW(number, b->szBoxNumber, 10);
    lstrcpynW(name, b->szBoxFileName, 31);
    SetDlgItemTextW(hDlg, 2003, number);
    SetDlgItemTextW(hDlg, 2941, name);
    c->pfnMasked = Subclass(hDlg, 2003, BoxNumberEditProc);
    c->pfnFirst = Subclass(hDlg, 2941, BoxFileNameEditProc);
}

BOOL StoreBox(TEXTENTRYCTX* c)
{
    HWND hDlg = c->dlg.hDlg;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    WCHAR number[21] = {}, name[31] = {};
    GetDlgItemTextW(hDlg, 2003, number, 21);
    GetDlgItemTextW(hDlg, 2941, name, 31);
    for (const WCHAR* p = number; *p != 0; ++p)
        if (*p < u'0' || *p > u'9') {
            Warn(hDlg, 25301, Str(21013) + Str(21011));
            EmptyAndFocus(hDlg, {2003}, 2003);
            return FALSE;
        }
    if (number[0] != 0 && !bHasNonZeroDigit(number)) {
        WCHAR nines[16] = {};
        vFillWithNines(9, nines);
        const std::u16string caption = Str(25301);
        WCHAR text[1025] = {};
        wsprintfW(text, Str(21000).c_str(), caption.c_str(), u"1", nines);
        Warn(hDlg, 25301, text, false);
        EmptyAndFocus(hDlg, {2003}, 2003);
        return FALSE;
    }
    if (name[0] != 0) {
        if (iAnsiByteLength(name) > 30) {
            vShowNameTooLongMessage(hDlg, 2);
            return FALSE;
        }
        if (HasForbidden(name)) {
            Warn(hDlg, 21726, Str(21013));
            EmptyAndFocus(hDlg, {2941}, 2941);
            return FALSE;
        }
        // A line break, tab, escape or bell (pasted, or given by a program)
        // is refused as the other characters are, naming it: the printer
        // would store the name with a blank in its place.
        for (const WCHAR* p = name; *p != 0; ++p)
            if (IsControlChar(*p)) {
                WCHAR code[16] = {}, text[1025] = {};
                wsprintfW(code, u"U+%04X", static_cast<unsigned>(*p));
                wsprintfW(text, Str(21728).c_str(), code);
                Warn(hDlg, 21726, Str(21013) + text);
                EmptyAndFocus(hDlg, {2941}, 2941);
                return FALSE;
            }
        // The printer gets the name in the ANSI code page: a character the
        // code page lacks would arrive as "?". Refused, naming it; the
        // typed name stays to be mended.
        if (const int at = iFirstCharacterLacking(name); at >= 0) {
            const bool pair = name[at] >= 0xD800 && name[at] <= 0xDBFF && name[at + 1] >= 0xDC00 && name[at + 1] <= 0xDFFF;
            const WCHAR shown[3] = {name[at], pair ? name[at + 1] : WCHAR{0}, 0};
            const unsigned code = pair ? 0x10000u + ((name[at] - 0xD800u) << 10) + (name[at + 1] - 0xDC00u) : name[at];
            WCHAR number[16] = {}, page[16] = {};
            wsprintfW(number, u"U+%04X", code);
            wsprintfW(page, u"%u", GetACP());
            WCHAR text[1025] = {};
            wsprintfW(text, Str(21727).c_str(), shown, number, page);
            Warn(hDlg, 21726, text);
            EmptyAndFocus(hDlg, {}, 2941);
            return FALSE;
        }
    }
    std::memset(b->szBoxNumber, 0, sizeof b->szBoxNumber);
    lstrcpynW(b->szBoxNumber, number, 10);
    std::memset(b->szBoxFileName, 0, sizeof b->szBoxFileName);
    lstrcpynW(b->szBoxFileName, name, 31);
    return TRUE;
}

void BoxSaveCommand(HWND hDlg, WPARAM wParam)
{
    TEXTENTRYCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    const WORD id = LOWORD(wParam);
    if (id == IDOK && !StoreBox(c))
        return;
    if (id == IDOK || id == IDCANCEL) {
        CloseTextEntry(hDlg, {2003, 0, 2941});
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
    }
}

}  // namespace

// ---- shared pieces -----------------------------------------------------------------------------------

void vWipeText(LPWSTR p, size_t cch)
{
    volatile WCHAR* v = p;
    for (size_t i = 0; i < cch; ++i)
        v[i] = 0;
}

BOOL bPrintableAsciiAllowed(WCHAR ch)
{
    if (IsEditControlChar(ch))
        return TRUE;
    return ch >= 32 && ch <= 126 && ch != u'"' && ch != u'+' && ch != u'^';
}

BOOL bBoxDigitAllowed(WCHAR ch) { return IsEditControlChar(ch) || (ch >= u'0' && ch <= u'9'); }

int iFirstCharacterLacking(LPCWSTR pszText)
{
    if (pszText == nullptr)
        return -1;
    for (int i = 0; pszText[i] != 0; ++i) {
        const bool pair = pszText[i] >= 0xD800 && pszText[i] <= 0xDBFF && pszText[i + 1] >= 0xDC00 &&
                          pszText[i + 1] <= 0xDFFF;
        char probe[8];
        BOOL lacking = FALSE;
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszText + i, pair ? 2 : 1, probe, sizeof probe, nullptr,
                                &lacking) <= 0 ||
            lacking)
            return i;
        if (pair)
            ++i;
    }
    return -1;
}

int iAnsiByteLength(LPCWSTR pszText)
{
    if (pszText == nullptr || pszText[0] == 0)
        return 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    return n > 0 ? n - 1 : 0;
}

BOOL bByteLengthAllowed(HWND hEdit, WCHAR ch, int cbLimit)
{
    if (IsEditControlChar(ch))
        return TRUE;
    if (ch == u'"' || ch == u'+' || ch == u'^')
        return FALSE;
    DWORD start = 0, end = 0;
    SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != end || ch < 32)
        return TRUE;
    WCHAR text[80] = {};
    GetWindowTextW(hEdit, text, cbLimit + 1 < 80 ? cbLimit + 1 : 80);
    char bytes[200] = {};
    const int len = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    int d = 0, chars = 0;
    for (int i = 0; i < len - 1; ++i, ++chars)
        if (bIsDbcsLeadByte(static_cast<BYTE>(bytes[i]))) {
            ++d;
            ++i;
        }
    const int s = chars - d;
    const int u = d + (s + 1) / 2;
    const int full = cbLimit / 2;
    if (u > full)
        return FALSE;
    if (u == full) {
        char one[4] = {};
        const WCHAR w[2] = {ch, 0};
        WideCharToMultiByte(CP_ACP, 0, w, -1, one, sizeof one, nullptr, nullptr);
        if (bIsDbcsLeadByte(static_cast<BYTE>(one[0])) || s % 2 == 0)
            return FALSE;
    }
    return TRUE;
}

void vShowInvalidCharMessage(HWND hDlg, WORD wMaskState, int iKind)
{
    static const struct { UINT caption; int masked, plain; } kKinds[] = {
        {25204, 1802, 1808}, {21700, 2931, 2931}, {21711, 2958, 2959}, {21712, 2966, 2967}};
    if (iKind < 1 || iKind > 4)
        return;
    const auto& k = kKinds[iKind - 1];
    Warn(hDlg, k.caption, Str(21013) + Str(25203));
    EmptyAndFocus(hDlg, {k.masked, k.plain}, wMaskState == 1 || iKind == 2 ? k.masked : k.plain);
}

void vShowNameTooLongMessage(HWND hDlg, int iKind)
{
    if (iKind == 1) {
        Warn(hDlg, 21723, Str(21722));
        EmptyAndFocus(hDlg, {2956}, 2956);
    } else {
        Warn(hDlg, 21726, Str(21725));
        EmptyAndFocus(hDlg, {2941}, 2941);
    }
}

// ---- procedures --------------------------------------------------------------------------------------

INT_PTR CALLBACK SecurePrintDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        InitSecurePrint(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    TEXTENTRYCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: SecurePrintCommand(hDlg, wParam); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

INT_PTR CALLBACK BoxSaveDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        InitBoxSave(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    TEXTENTRYCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: BoxSaveCommand(hDlg, wParam); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
