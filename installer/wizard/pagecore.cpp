// The page base: dialog procedure, texts, layout and small services.
#include "pagecore.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ltconfig.h"
#include "pagemang.h"
#include "rx/afxwin.h"
#include "rx/wingdi.h"
#include "setupmang.h"
#include "wizardtemplates.h"

namespace {

HWND g_mainWindow = nullptr;
bool g_filtering = false;  // one guard for the whole program

// A copy of a template with the page font and, when asked, mirrored.
struct TemplateCopy {
    rx::ui::DialogTemplate t{};
    std::u16string face;
};

bool PageFontTemplate(int id, TemplateCopy& out, bool mirror) {
    const rx::ui::DialogTemplate* t = FindWizardTemplate(id);
    if (!t) return false;
    out.t = *t;
    const LOGFONTW& f = TheSetupMang().pageFont;
    out.face = f.lfFaceName;
    out.t.fontName = out.face.c_str();
    out.t.pointSize = static_cast<WORD>(f.lfHeight);
    if (mirror) out.t.exStyle |= WS_EX_LAYOUTRTL;
    return true;
}

}  // namespace

HWND WizardMainWindow() { return g_mainWindow; }
void SetWizardMainWindow(HWND hwnd) { g_mainWindow = hwnd; }

bool LangText(int id, WCHAR* out, DWORD size) {
    out[0] = 0;
    const WCHAR* path = TheSetupMang().GetLangIniPath();
    if (!path) return false;
    return ReadLangText(path, id, out, size, u"") > 0 && out[0] != 0;
}

PageCore::~PageCore() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

INT_PTR CALLBACK PageCore::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    PageCore* self = reinterpret_cast<PageCore*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<PageCore*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        self->hwnd_ = hwnd;
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    if (msg == WM_COMMAND) {
        WORD id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDOK && code == BN_CLICKED) {
            self->OnOK();  // Enter closes no page
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            self->OnCancel();
            return TRUE;
        }
        return self->OnCommand(id, code, reinterpret_cast<HWND>(lp));
    }
    if (msg == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        return FALSE;
    }
    INT_PTR result = 0;
    if (self->OnMessage(msg, wp, lp, &result)) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

BOOL PageCore::OnCommand(WORD, WORD, HWND) { return FALSE; }
BOOL PageCore::OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return FALSE; }

int PageCore::SendCommand(int commandId) { return owner_ ? owner_->OnCommand(commandId) : 0; }

INT_PTR PageCore::DoModal() {
    int id = GetTemplateId();
    HWND parent = g_mainWindow && IsWindow(g_mainWindow) ? g_mainWindow : nullptr;
    if (TheSetupMang().pageFont.lfHeight != 0 && FindWizardTemplate(id)) {
        TemplateCopy copy;
        PageFontTemplate(id, copy, TheSetupMang().IsRTLLanguage() != 0);
        return rx::ui::DialogBoxTemplate(copy.t, parent, DialogProc, reinterpret_cast<LPARAM>(this),
                                         AfxGetResourceHandle());
    }
    return DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL PageCore::CreateChild(HWND parent, const RECT& area) {
    area_ = area;
    int id = GetTemplateId();
    HWND h = nullptr;
    if (TheSetupMang().pageFont.lfHeight != 0 && FindWizardTemplate(id)) {
        TemplateCopy copy;
        PageFontTemplate(id, copy, false);
        h = rx::ui::CreateDialogTemplate(copy.t, parent, DialogProc, reinterpret_cast<LPARAM>(this),
                                         AfxGetResourceHandle());
    } else {
        h = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), parent, DialogProc,
                               reinterpret_cast<LPARAM>(this));
    }
    return h != nullptr;
}

BOOL PageCore::OnInitDialog() {
    if (mode_ == 0) MoveToRect(hwnd_, area_, TRUE);
    RefreshTexts();
    return TRUE;
}

void PageCore::RefreshTexts() {
    const PAGETEXT* t = GetTextTable();
    RefreshExtraTexts();
    if (!t || !hwnd_) return;
    WCHAR text[1024];
    if (mode_ == 1 && t->controlId != 0) {  // the caption entry's control id is not used
        if (t->textId != kNoText && LangText(t->textId, text, 1024)) {
            SetWindowTextW(hwnd_, text);
            ++t;  // only an existing caption takes the first entry
        }
    }
    for (; t->controlId != 0; ++t) {
        if (t->skip) continue;
        HWND c = GetDlgItem(t->controlId);
        if (!c) continue;
        if (t->textId != kNoText && LangText(t->textId, text, 1024)) SetWindowTextW(c, text);
    }
}

void PageCore::LayoutControls(const PAGELAYOUT* t) {
    for (; t && t->kind != -1; ++t) {
        if (t->kind != 0 && t->kind != 1) continue;
        HWND c = GetDlgItem(t->controlId);
        if (!c) continue;
        int x = static_cast<int>(t->x * 14), y = static_cast<int>(t->y * 14);
        int w = static_cast<int>(t->width * 14), h = static_cast<int>(t->height * 14);
        if (t->kind == 1) {
            RECT r{};
            GetWindowRect(c, &r);
            h = r.bottom - r.top;
        }
        MoveWindow(c, x, y, w, h, TRUE);
    }
}

int PageCore::SubscribeCommands(const int* ids) {
    int n = 0;
    HWND main = GetParent(hwnd_);
    for (; ids && ids[n]; ++n)
        SendMessageW(main, WizardSubscribeMessage(), reinterpret_cast<WPARAM>(hwnd_), ids[n]);
    return n;
}

void PageCore::FilterDigits(int controlId, int mode) {
    if (mode != 1 || g_filtering) return;
    HWND c = GetDlgItem(controlId);
    if (!c) return;
    WCHAR buf[512];
    int len = GetWindowTextW(c, buf, 512);
    DWORD start = 0, end = 0;
    SendMessageW(c, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::u16string kept;
    bool removed = false, dot = false;
    for (int i = 0; i < len; ++i) {
        if (buf[i] >= u'0' && buf[i] <= u'9') {
            kept += buf[i];
        } else {
            removed = true;
            if (buf[i] == u'.') dot = true;
        }
    }
    if (dot) SetFocus(GetNextDlgTabItem(hwnd_, c, FALSE));
    if (removed) {
        g_filtering = true;
        SetWindowTextW(c, kept.c_str());
        DWORD caret = start > kept.size() ? static_cast<DWORD>(kept.size()) : start;
        SendMessageW(c, EM_SETSEL, caret, caret);
        g_filtering = false;
    }
}

LRESULT SetDefaultButton(PageCore* page, int id) {
    if (!page || !page->GetSafeHwnd()) return 0;
    return SendMessageW(page->GetSafeHwnd(), DM_SETDEFID, static_cast<WPARAM>(id), 0);
}

void SetHeaderText(HWND mainWindow, int textId) {
    HWND header = GetDlgItem(mainWindow, 1000);
    if (!header) return;
    WCHAR text[101];
    if (LangText(textId, text, 101)) {
        text[kHeaderTextMax] = 0;  // never more than the receiver takes
        SendMessageW(header, WizardHeaderTextMessage(), 1, reinterpret_cast<LPARAM>(text));
        SetWindowTextW(header, text);  // the header draws its title as its text
    }
    InvalidateRect(header, nullptr, TRUE);
}

BOOL CALLBACK SetFontOnChildProc(HWND window, LPARAM font) {
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

void MoveToRect(HWND window, const RECT& r, BOOL repaint) {
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

int ScreenCaps(int index) {
    HDC dc = CreateCompatibleDC(nullptr);
    int v = dc ? GetDeviceCaps(dc, index) : 0;
    if (dc) DeleteDC(dc);
    return v;
}

// One number space with every other registered message of the process (the
// driver manager's worker messages reach the same windows).
UINT RegisterWizardMessage(const char16_t* name) { return RegisterWindowMessageW(name); }

UINT WizardHeaderTextMessage() { return RegisterWizardMessage(kSetHeaderTextMessage); }
UINT WizardSubscribeMessage() { return RegisterWizardMessage(u"LTQUILLET-SUBSCRIBE"); }
