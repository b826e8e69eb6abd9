// The page base: dialog procedure, texts, layout and small services.
#include "pagecore.h"

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "ltconfig.h"
#include "pagemang.h"
#include "rx/filestamp.h"
#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/dlgtemplate.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

constexpr DWORD kLangTextMax = 4096;  // longer than any text a caller takes
HWND g_mainWindow = nullptr;
bool g_filtering = false;  // one guard for the whole program

// The page's template from the program's registered templates, in the
// page font and, when asked, mirrored; false when it cannot be loaded.
bool PageFontTemplate(int id, CDialogTemplate& t, bool mirror) {
    if (!t.Load(static_cast<UINT>(id), AfxGetResourceHandle())) return false;
    const LOGFONTW& f = TheSetupMang().pageFont;
    t.SetFont(f.lfFaceName, static_cast<WORD>(f.lfHeight));
    if (mirror) t.SetExStyle(t.GetExStyle() | WS_EX_LAYOUTRTL);
    return true;
}

}  // namespace

// The page's window in the framework's handle map: the modal loop's
// pre-translation reaches the page through it.
class PageCoreWnd : public CWnd {
public:
    explicit PageCoreWnd(PageCore* page) : page_(page) {}
    BOOL PreTranslateMessage(MSG* msg) override { return page_->PreTranslateMessage(msg); }

private:
    PageCore* page_;
};

HWND WizardMainWindow() { return g_mainWindow; }
void SetWizardMainWindow(HWND hwnd) { g_mainWindow = hwnd; }

namespace {

// The Lang.ini texts already read, per file: a language change back and the
// pages' texts read again cost no file parse. When the language changes or
// a wizard starts the file is looked at again, and one that changed on disk
// (another file, size, modification or change time) is read afresh.
struct LangFile {
    std::string root, linuxPath;  // the path as mapped under that state root
    rx::FileStamp stamp;  // the file's identity, size and times
    bool stamped = false;
    // By text id: not read yet, or the text read (empty: missing).
    std::vector<std::optional<std::u16string>> texts = std::vector<std::optional<std::u16string>>(kLangIniKeyCount);
};
std::mutex g_langMu;
std::map<std::u16string, LangFile> g_langFiles;
std::u16string g_lastLangPath;
LangFile* g_lastLangFile = nullptr;  // the file of g_lastLangPath, once looked at

// The file's stamp; false when it is missing. mapped: the path as written,
// mapped under the current state root.
bool FileStamp(const WCHAR* path, const std::string& mapped, rx::FileStamp& stamp) {
    struct stat st {};
    // The name as written first (one look); another case of it only when
    // that names nothing.
    if (mapped.empty()) return false;
    if (rx::NoticedStat(mapped, st) != 0) {
        const std::string p = rx::MapExistingPath(path);
        if (p.empty() || ::stat(p.c_str(), &st) != 0) return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    stamp = rx::StampOf(st);
    return true;
}

}  // namespace

bool LangText(int id, WCHAR* out, DWORD size) {
    if (!out || !size) return false;
    out[0] = 0;
    if (id < 0 || id >= kLangIniKeyCount) return false;  // no such text (the reader does not check)
    const WCHAR* path = TheSetupMang().GetLangIniPath();
    if (!path) return false;
    std::lock_guard lock(g_langMu);
    if (!g_lastLangFile || g_lastLangPath != std::u16string_view(path)) {
        // A file is looked at again when the language (its path) changes.
        g_lastLangFile = nullptr;
        g_lastLangPath = path;
        LangFile& f = g_langFiles[path];
        // The path is mapped again only under another state root.
        std::string root = rx::StateRoot();
        if (f.root != root || f.linuxPath.empty()) {
            f.linuxPath = rx::MapPath(path);
            f.root = std::move(root);
        }
        rx::FileStamp stamp;
        if (!FileStamp(path, f.linuxPath, stamp)) {
            g_langFiles.erase(path);
            g_lastLangPath.clear();
            return false;
        }
        if (!f.stamped || f.stamp != stamp) {
            f.texts.assign(kLangIniKeyCount, std::nullopt);
            f.stamp = stamp;
            f.stamped = true;
        }
        g_lastLangFile = &f;
    }
    std::optional<std::u16string>& text = g_lastLangFile->texts[static_cast<size_t>(id)];
    if (!text) {
        std::vector<WCHAR> buf(kLangTextMax);
        text.emplace();
        if (ReadLangText(path, id, buf.data(), kLangTextMax, u"") > 0) *text = buf.data();
    }
    if (text->empty()) return false;
    const size_t n = std::min<size_t>(text->size(), size - 1);
    text->copy(out, n);
    out[n] = 0;
    return true;
}

void RecheckLangTexts() {
    std::lock_guard lock(g_langMu);
    g_lastLangPath.clear();
    g_lastLangFile = nullptr;
}

void ForgetLangTexts() {
    std::lock_guard lock(g_langMu);
    g_langFiles.clear();
    g_lastLangPath.clear();
    g_lastLangFile = nullptr;
}

PageCore::~PageCore() {
    if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    Detach();
}

void PageCore::Attach(HWND hwnd) {
    Detach();
    wnd_ = new PageCoreWnd(this);
    wnd_->Attach(hwnd);
}

void PageCore::Detach() {
    delete wnd_;  // its destructor leaves the handle map
    wnd_ = nullptr;
}

BOOL PageCore::PreTranslateMessage(MSG* msg) {
    if (!msg || !hwnd_) return FALSE;
    if (tooltip_ && (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP))
        SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    const bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                       (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
    return input && IsDialogMessageW(hwnd_, msg);
}

void PageCore::SetToolTip(int controlId, const WCHAR* text) { SetToolTipOf(GetDlgItem(controlId), text); }

void PageCore::SetToolTipOf(HWND c, const WCHAR* text) {
    if (!hwnd_ || !c || !text) return;
    // The page's tooltip control is made with its first tool: most pages
    // and every button bar have none.
    if (!tooltip_ || !IsWindow(tooltip_)) {
        tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, nullptr, nullptr);
        tools_.clear();
        if (!tooltip_) return;
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 200);
    }
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(c);
    ti.lpszText = const_cast<WCHAR*>(text);
    // Once per control: a language change replaces the text of its tool.
    if (std::find(tools_.begin(), tools_.end(), c) != tools_.end()) {
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    } else if (SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) {
        tools_.push_back(c);
    }
}

INT_PTR CALLBACK PageCore::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    PageCore* self = reinterpret_cast<PageCore*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<PageCore*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        self->hwnd_ = hwnd;
        self->Attach(hwnd);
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
    if (msg == WM_DESTROY && self->tooltip_) {
        if (IsWindow(self->tooltip_)) DestroyWindow(self->tooltip_);
        self->tooltip_ = nullptr;
    }
    if (msg == WM_NCDESTROY) {
        self->Detach();
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        return FALSE;
    }
    INT_PTR result = 0;
    if (self->OnMessage(msg, wp, lp, &result)) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    // A control's colour question is offered to the control itself, as the
    // framework reflects it (the white licence and readme texts answer it).
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC && lp)
        return static_cast<INT_PTR>(
            SendMessageW(reinterpret_cast<HWND>(lp), WM_REFLECT_BASE + WM_CTLCOLORSTATIC, wp, lp));
    return FALSE;
}

BOOL PageCore::OnCommand(WORD, WORD, HWND) { return FALSE; }
BOOL PageCore::OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return FALSE; }

int PageCore::SendCommand(int commandId) { return owner_ ? owner_->OnCommand(commandId) : 0; }

INT_PTR PageCore::DoModal() {
    int id = GetTemplateId();
    HWND parent = g_mainWindow && IsWindow(g_mainWindow) ? g_mainWindow : nullptr;
    if (TheSetupMang().pageFont.lfHeight != 0) {
        CDialogTemplate t;
        if (!PageFontTemplate(id, t, TheSetupMang().IsRTLLanguage() != 0)) return -1;
        return rx::ui::DialogBoxTemplate(*static_cast<const rx::ui::DialogTemplate*>(t.GetTemplate()), parent,
                                         DialogProc, reinterpret_cast<LPARAM>(this), AfxGetResourceHandle());
    }
    return DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL PageCore::CreateChild(HWND parent, const RECT& area) {
    area_ = area;
    int id = GetTemplateId();
    HWND h = nullptr;
    if (TheSetupMang().pageFont.lfHeight != 0) {
        // Child pages take their mirroring from the main dialog.
        CDialogTemplate t;
        if (!PageFontTemplate(id, t, false)) return FALSE;
        h = rx::ui::CreateDialogTemplate(*static_cast<const rx::ui::DialogTemplate*>(t.GetTemplate()), parent,
                                         DialogProc, reinterpret_cast<LPARAM>(this), AfxGetResourceHandle());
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
        if (t->tipId != kNoText && LangText(t->tipId, text, 1024)) SetToolTipOf(c, text);
    }
}

void PageCore::LayoutControls(const PAGELAYOUT* t) {
    // A control never reaches past the page's right edge: the tables are in
    // units of the main dialog's width, and a page placed in its area is
    // narrower (the setup menu's descriptions would be cut off at the edge
    // instead of wrapping within it).
    RECT page{};
    const bool bounded = hwnd_ && GetClientRect(hwnd_, &page) && page.right > 0;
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
        if (bounded && x < page.right && x + w > page.right) w = page.right - x;
        MoveWindow(c, x, y, w, h, TRUE);
    }
}

int PageCore::SubscribeCommands(const int* ids) {
    int n = 0;
    while (ids && ids[n]) ++n;
    if (n == 0) return 0;
    // The whole list in one message to the main dialog.
    SendMessageW(GetParent(hwnd_), WizardSubscribeListMessage(), reinterpret_cast<WPARAM>(hwnd_),
                 reinterpret_cast<LPARAM>(ids));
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
    WCHAR text[101];
    SetHeaderText(mainWindow, LangText(textId, text, 101) ? text : nullptr);
}

void SetHeaderText(HWND mainWindow, const WCHAR* title) {
    HWND header = GetDlgItem(mainWindow, 1000);
    if (!header) return;
    if (title) {
        WCHAR text[kHeaderTextMax + 1] = {};
        rx::WCopy(text, kHeaderTextMax + 1, title);  // never more than the receiver takes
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

// A registered number never changes in the process: each is asked for once
// (the header picture compares every message it gets with its own).
UINT WizardHeaderTextMessage() {
    static const UINT id = RegisterWizardMessage(kSetHeaderTextMessage);
    return id;
}
UINT WizardSubscribeMessage() {
    static const UINT id = RegisterWizardMessage(u"LTQUILLET-SUBSCRIBE");
    return id;
}
UINT WizardSubscribeListMessage() {
    static const UINT id = RegisterWizardMessage(u"LTQUILLET-SUBSCRIBE-LIST");
    return id;
}
