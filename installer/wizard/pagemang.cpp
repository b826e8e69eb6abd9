// The page manager: start, transitions, commands, help and language change.
#include "pagemang.h"

#include <cstdio>
#include <string>
#include <vector>

#include "drvmang.h"
#include "ltconfig.h"
#include "osinfo.h"
#include "rx/wingdi.h"
#include "pagecore.h"
#include "quilletapp.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/htmlhelp.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winver.h"
#include "setupmang.h"

DrvMang& TheDrvMang() {
    static DrvMang m;
    return m;
}

int DefaultButtonOf(int entry) {
    switch (entry) {
    case 0: return 1006;
    case 1: return 1025;
    case 2: return 1030;
    case 3: return 1033;
    case 22: return 1143;
    case 23: return 1171;
    case 24: return 1162;
    case 25: return 1168;
    default: return 0;
    }
}

namespace {

RECT AreaInClient(HWND main, HWND area) {
    RECT r{};
    if (!area) return r;
    GetWindowRect(area, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool IsVistaOrLater() {
    OSCODE os = GetOsCode();
    return os == OSCODE_VISTA || os == OSCODE_VISTA_X64 || os == OSCODE_NT_OTHER;
}

int ScreenDpi() {
    int dpi = ScreenCaps(LOGPIXELSY);
    return dpi > 0 ? dpi : 96;
}

// From Vista on the wizard's font follows the language: Arial 8.5 points
// for Russian, else MS UI Gothic 9 points. It goes to the main dialog and
// all its children and becomes the page font (its height in points).
void ApplyLanguageFont(HWND main, WORD language) {
    if (!IsVistaOrLater()) return;
    static HFONT current = nullptr;
    const bool russian = (language & 0x3FF) == 0x19;
    const int dpi = ScreenDpi();
    LOGFONTW lf{};
    const std::u16string face = russian ? u"Arial" : u"MS UI Gothic";
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    lf.lfHeight = -((russian ? 85 : 90) * dpi / 720);  // a point font in tenths of a point
    lf.lfWeight = 400;
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    if (main && font) {
        SendMessageW(main, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        EnumChildWindows(main, SetFontOnChildProc, reinterpret_cast<LPARAM>(font));
    }
    if (current) DeleteObject(current);
    current = font;
    LOGFONTW stored = lf;
    stored.lfHeight = lf.lfHeight * -72 / dpi;
    TheSetupMang().pageFont = stored;
}

void Show(PageCore* p, int cmd) {
    if (p && p->GetSafeHwnd()) ShowWindow(p->GetSafeHwnd(), cmd);
}

}  // namespace

int PageMang::Start(HWND mainWindow, HWND pageArea, HWND barArea, const WizardRunFlags& flags) {
    // The media's files (Lang.ini, EULA.ini, the readme) are looked at once
    // for the whole start, as they stand when it begins.
    rx::FileLookScope looks;
    RecheckLangTexts();  // a Lang.ini changed since the last start is read again
    main_ = mainWindow;
    pageArea_ = pageArea;
    barArea_ = barArea;
    SetWizardMainWindow(mainWindow);
    RECT pageRect = AreaInClient(mainWindow, pageArea), barRect = AreaInClient(mainWindow, barArea);
    for (PAGEENTRY* e = table_; e->id != -1; ++e) {
        if (e->page) e->page->SetOwner(this, e->kind);
        if (e->bar) e->bar->SetOwner(this, e->kind);
        if (e->kind == PAGEKIND_PAGE && e->page && e->bar) {
            e->page->CreateChild(mainWindow, pageRect);
            e->bar->CreateChild(mainWindow, barRect);
            e->page->partner = e->bar;
            e->bar->partner = e->page;
            Show(e->page, SW_HIDE);
            Show(e->bar, SW_HIDE);
        }
    }
    // The readme step is cut out when Setup.ini says so (and put back for
    // a later start of the wizard in the same process).
    int count = 0;
    while (table_[count].id != -1) ++count;
    if (count > 32 && table_[0].transitions[0][0] == 1006 && table_[22].transitions[1][0] == 1142) {
        const bool readme = TheSetupMang().ShowReadme();
        table_[0].transitions[0][1] = readme ? 32 : 22;
        table_[22].transitions[1][1] = readme ? 32 : 0;
    }
    current_ = 0;
    if (flags.uninstallMode) {
        current_ = uninstallStart_;
        if (HWND logo = GetDlgItem(mainWindow, 1003)) ShowWindow(logo, SW_HIDE);
    }
    if (flags.rebooted) {
        if (PageCore* p = table_[kRebootedEntry].page) p->DoModal();
    } else {
        GoTo(current_, -1);
    }
    // The help file is looked for on disk when the help is first asked for;
    // the start only needs to know that the language names one.
    WCHAR helpName[260];
    helpPath_.clear();
    helpPathStale_ = true;
    return LangText(258, helpName, 260) ? 1 : 0;
}

const std::u16string& PageMang::GetHelpPath() const {
    if (helpPathStale_) BuildHelpPath();
    return helpPath_;
}

void PageMang::BuildHelpPath() const {
    helpPathStale_ = false;
    WCHAR name[260];
    if (!LangText(258, name, 260)) return;
    std::u16string path = GetModuleDir();
    if (name[0] != u'\\') path += u'\\';
    path += name;
    WCHAR shortPath[520];
    DWORD n = GetShortPathNameW(path.c_str(), shortPath, 520);
    helpPath_ = (n > 0 && n < 520) ? std::u16string(shortPath) : path;
}

void PageMang::SetCaption(const PAGEENTRY& e) {
    WCHAR title[500];
    if (main_ && LangText(e.text, title, 500)) SetWindowTextW(main_, title);
}

int PageMang::GoTo(int fromEntry, int transitionIndex) {
    PAGEENTRY& from = table_[fromEntry];
    int target = fromEntry;
    if (transitionIndex >= 0) {
        target = from.transitions[transitionIndex][1];
        if (target == kTargetEnd) {
            EndDialog(main_, IDOK);
            return 1;
        }
    }
    if (transitionIndex == -1) ApplyLanguageFont(main_, TheSetupMang().GetCurLangId());
    if (from.kind != PAGEKIND_PAGE) return 1;
    PAGEENTRY& to = table_[target];
    switch (to.kind) {
    case PAGEKIND_PAGE: {
        if (!to.page || !to.bar) return 0;  // a page that is not built yet
        if (fromEntry != target) {
            Show(from.page, SW_HIDE);
            Show(from.bar, SW_HIDE);
            if (from.text == 2)
                if (HWND logo = GetDlgItem(main_, 1003)) ShowWindow(logo, SW_HIDE);
        }
        if (transitionIndex >= 0) {
            current_ = target;
            if (to.text == 2)
                if (HWND logo = GetDlgItem(main_, 1003)) ShowWindow(logo, SW_SHOW);
        }
        Show(to.page, SW_SHOW);
        Show(to.bar, SW_SHOW);
        if (to.page->GetSafeHwnd()) SetFocus(to.page->GetSafeHwnd());
        SetCaption(to);
        SetDefaultButton(to.bar, DefaultButtonOf(target));
        return 1;
    }
    case PAGEKIND_MODAL: {
        if (!to.page) return 0;
        INT_PTR r = to.page->DoModal();
        if (from.page) from.page->confirmed = r == IDOK ? to.page : nullptr;
        return 1;
    }
    case PAGEKIND_QUESTION: {
        WCHAR text[500];
        if (!LangText(to.text, text, 500)) {
            EndDialog(main_, IDCANCEL);
            return 1;
        }
        int answer = MessageBoxLang(text, static_cast<UINT>(to.style), 0);
        for (int i = 0; i < 16 && to.transitions[i][0]; ++i) {
            if (to.transitions[i][0] != answer) continue;
            if (to.transitions[i][1] == kTargetEnd) EndDialog(main_, IDCANCEL);
            break;
        }
        return 1;
    }
    case PAGEKIND_HELP: return ShowHelp(to);
    default: return 0;
    }
}

namespace {

// HTML Help's entry, bound by name from "hhctrl.ocx" once.
using HtmlHelpFn = HWND (*)(HWND, LPCWSTR, UINT, DWORD_PTR);
HtmlHelpFn HtmlHelpEntry() {
    static HtmlHelpFn fn = [] {
        HMODULE lib = LoadLibraryW(u"hhctrl.ocx");
        return lib ? reinterpret_cast<HtmlHelpFn>(GetProcAddress(lib, "HtmlHelpW")) : nullptr;
    }();
    return fn;
}

// A Lang.ini text that is a decimal number.
bool LangNumber(int id, int& value) {
    WCHAR text[64];
    if (!LangText(id, text, 64)) return false;
    long v = 0;
    int digits = 0;
    for (const WCHAR* c = text; *c; ++c) {
        if (*c == u' ' && digits == 0) continue;
        if (*c < u'0' || *c > u'9' || v > 100000) return false;
        v = v * 10 + (*c - u'0');
        ++digits;
    }
    value = static_cast<int>(v);
    return digits > 0;
}

}  // namespace

int PageMang::ShowHelp(const PAGEENTRY& e) {
    WCHAR sys[260];
    UINT n = GetSystemDirectoryW(sys, 260);
    std::u16string ocx = std::u16string(sys, n) + u"\\HHCtrl.ocx";
    WORD v[4] = {};
    if (!GetFileVersionWords(v, ocx.c_str())) return 0;
    const WORD need[4] = {4, 74, 8702, 0};
    for (int i = 0; i < 4; ++i) {
        if (v[i] > need[i]) break;
        if (v[i] < need[i]) return 0;
    }
    HtmlHelpFn htmlHelp = HtmlHelpEntry();
    if (!htmlHelp) return 0;
    if (closeHelp_) {
        htmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
        // The help of the old language has up to 10 s to go.
        for (int i = 0; i < 100 && helpWindow_ && IsWindow(helpWindow_); ++i) Sleep(100);
        if (helpWindow_ && IsWindow(helpWindow_)) DestroyWindow(helpWindow_);
        helpWindow_ = nullptr;
        closeHelp_ = 0;
    }
    const HWND failed = reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));
    HH_WINTYPEW* type = nullptr;
    const std::u16string& helpPath = GetHelpPath();
    const std::u16string typeName = helpPath + u">normal";
    int width = 0, height = 0;
    if (htmlHelp(nullptr, typeName.c_str(), HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type)) != failed && type &&
        LangNumber(262, width) && LangNumber(263, height)) {
        const int screen = GetSystemMetrics(SM_CXFULLSCREEN);
        HH_WINTYPEW t = *type;
        t.fsValidMembers |= HHWIN_PARAM_RECT | HHWIN_PARAM_TB_FLAGS | HHWIN_PARAM_EXPANSION;
        t.rcWindowPos = RECT{screen - width, 0, screen, height};
        t.fsToolBarFlags = HHWIN_BUTTON_EXPAND | HHWIN_BUTTON_BACK | HHWIN_BUTTON_OPTIONS | HHWIN_BUTTON_PRINT;
        t.fNotExpanded = TRUE;
        htmlHelp(nullptr, helpPath.c_str(), HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&t));
    }
    std::u16string topic = u"mk:@MSITStore:" + helpPath;
    if (HWND h = htmlHelp(main_, topic.c_str(), HH_HELP_CONTEXT, static_cast<DWORD_PTR>(e.text)); h && h != failed)
        helpWindow_ = h;
    return 1;
}

int PageMang::OnCommand(int commandId) {
    if (commandId == 0) return 0;
    const PAGEENTRY& e = table_[current_];
    for (int i = 0; i < 16 && e.transitions[i][0]; ++i)
        if (e.transitions[i][0] == commandId) return GoTo(current_, i);
    return 0;
}

void PageMang::OnMainCancel() {
    if (PageCore* bar = table_[current_].bar) bar->OnCancelRequest();
}

int PageMang::ChangeLanguage(WORD language) {
    rx::FileLookScope looks;  // every page's texts from the files as they stand now
    SetupMang& setup = TheSetupMang();
    ApplyLanguageFont(main_, language);
    if (!setup.SelectLanguage(language)) return 1;
    for (PAGEENTRY* e = table_; e->id != -1; ++e) {
        if (e->kind == PAGEKIND_PAGE && e->page) e->page->RefreshTexts();
        if (e->bar) e->bar->RefreshTexts();
    }
    SetCaption(table_[current_]);
    // The help file of the new language is looked for on disk when the help
    // is first asked for.
    helpPath_.clear();
    helpPathStale_ = true;
    closeHelp_ = 1;
    WCHAR title[256];
    if (LangText(255, title, 256))
        if (auto* app = static_cast<CQuilletApp*>(AfxGetApp())) SetApplicationTitle(*app, title);
    // The driver and tool descriptions of the new language.
    DrvMang& drv = TheDrvMang();
    const DWORD dest = static_cast<DWORD>(setup.GetDestination()) << 16;
    if (auto* data = const_cast<DRVINI_DATA*>(drv.GetDriverIni())) {
        const DWORD code = dest + drv.GetDriverLangId(setup.GetDrvDir().c_str(), setup.GetLangId(), language);
        data->LoadComponents(code, 1);
        data->LoadOsComponents(code, 1);
    }
    for (auto* tool = const_cast<DRVINI_DATA*>(drv.GetToolIni()); tool; tool = tool->next)
        tool->LoadComponents(dest + language, 1);
    HandSetupToDrvMang(setup, drv);  // the P2P copy lists and the Lang.ini of the new language
    return 1;
}

int GetFileVersionWords(WORD words[4], const WCHAR* path) {
    if (!words || !path) return 0;
    // The system's own help control: its version is the OS profile's.
    std::u16string lower;
    for (const WCHAR* c = path; *c; ++c) lower += (*c >= u'A' && *c <= u'Z') ? static_cast<char16_t>(*c + 32) : *c;
    if (lower.size() >= 10 && lower.compare(lower.size() - 10, 10, u"hhctrl.ocx") == 0) {
        std::u16string v = rx::SystemSetting(u"HHCtrlVersion");
        if (v.empty()) v = u"5.2.3790.2453";
        if (v == u"none") return 0;
        unsigned part[4] = {};
        int n = 0;
        for (char16_t c : v) {
            if (c == u'.') {
                if (++n == 4) break;
            } else if (c >= u'0' && c <= u'9') {
                part[n] = part[n] * 10 + (c - u'0');
            }
        }
        for (int i = 0; i < 4; ++i) words[i] = static_cast<WORD>(part[i]);
        return 1;
    }
    // Any other file: its version resource.
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return 0;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data())) return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &len) || !info || len < sizeof(*info))
        return 0;
    words[0] = HIWORD(info->dwFileVersionMS);
    words[1] = LOWORD(info->dwFileVersionMS);
    words[2] = HIWORD(info->dwFileVersionLS);
    words[3] = LOWORD(info->dwFileVersionLS);
    return 1;
}
