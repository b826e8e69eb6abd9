// The main dialog: start-up checks, the frame, the subscription relay and
// the About box.
#include "quilletdlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "drvmang.h"
#include "ltconfig.h"
#include "osinfo.h"
#include "pagemang.h"
#include "pagetable.h"
#include "rx/afxwin.h"
#include "rx/security.h"
#include "rx/uirender.h"
#include "rx/userres.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "setupmang.h"
#include "wizardtemplates.h"

namespace {

constexpr UINT kIconError = 0x10, kIconInformation = 0x40;
constexpr UINT kAboutCommand = 16;
constexpr WORD kProgramIcon = 128;

// The print spooler's service state.
int SpoolerIsRunning() {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return 0;
    int running = 0;
    if (SC_HANDLE s = OpenServiceW(scm, u"Spooler", SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS st{};
        if (QueryServiceStatus(s, &st)) running = st.dwCurrentState == SERVICE_RUNNING;
        CloseServiceHandle(s);
    }
    CloseServiceHandle(scm);
    return running;
}

// Whether a port monitor of that name is installed.
int FindPortMonitor(const char* name) {
    DWORD needed = 0, count = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return 0;
    std::vector<BYTE> buf(needed);
    if (!EnumMonitorsA(nullptr, 1, buf.data(), needed, &needed, &count)) return 0;
    auto* m = reinterpret_cast<MONITOR_INFO_1A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (m[i].pName && std::string(m[i].pName) == name) return 1;
    return 0;
}

std::u16string Text(int id, const WCHAR* fallback) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string(fallback);
}

const PAGETEXT kAboutTexts[] = {
    {-1, 250, kNoText, 0}, {1133, 254, kNoText, 0}, {1182, 252, kNoText, 0}, {1183, 253, kNoText, 0}, {0, 0, 0, 0}};

}  // namespace

int IsUserInGroup(DWORD rid) {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    DWORD size = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<BYTE> buf(size ? size : 1);
    int found = 0;
    if (size && GetTokenInformation(token, TokenGroups, buf.data(), size, &size)) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID group = nullptr;
        if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &group)) {
            auto* g = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
            for (DWORD i = 0; i < g->GroupCount && !found; ++i)
                if (EqualSid(g->Groups[i].Sid, group)) found = 1;
            FreeSid(group);
        }
    }
    CloseHandle(token);
    return found;
}

int IsPowerUser() { return IsUserInGroup(DOMAIN_ALIAS_RID_POWER_USERS); }

// IsNT4SP6OrLater, IsIEVersionAtLeast and HasIE5OrNotNT4: ieversion.cpp.

// ---- main dialog -------------------------------------------------------------

CQuilletDlg::CQuilletDlg(CQuilletApp& app)
    : CDialog(102), app_(app), icon_(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIcon))) {}

BEGIN_MESSAGE_MAP(CQuilletDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

void CQuilletDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The three plain statics; the two pictures are controls of their own
    // class and bind themselves.
    DDX_Control(pDX, 1002, barArea_);
    DDX_Control(pDX, 1001, pageArea_);
    DDX_Control(pDX, 1100, separator_);
    if (!pDX->m_bSaveAndValidate) {
        if (!header_.IsBound()) header_.SubclassWindow(::GetDlgItem(m_hWnd, 1000));
        if (!logo_.IsBound()) logo_.SubclassWindow(::GetDlgItem(m_hWnd, 1003));
    }
}

INT_PTR CQuilletDlg::DoModalWithSystemFont() {
    HINSTANCE module = AfxGetResourceHandle();
    RegisterWizardTemplates(module);
    if (!FindWizardTemplate(102)) return -1;
    SetupMang& setup = TheSetupMang();
    OSCODE os = GetOsCode();
    if (os == OSCODE_VISTA || os == OSCODE_VISTA_X64) return DoModal();
    setup.pageFont = LOGFONTW{};
    NONCLIENTMETRICSW m{};
    m.cbSize = 500;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &m, 0)) return DoModal();
    CDialogTemplate t;
    if (!t.Load(102, module)) return -1;
    int dpi = ScreenCaps(LOGPIXELSY);
    if (dpi <= 0) dpi = 96;
    LOGFONTW font = m.lfMessageFont;
    font.lfHeight = font.lfHeight * -72 / dpi;
    setup.pageFont = font;
    t.SetFont(setup.pageFont.lfFaceName, static_cast<WORD>(font.lfHeight));
    InitModalIndirect(t);
    return DoModal();
}

void CQuilletDlg::Fail(int textId, const WCHAR* fallback, UINT icon) { FailWith(Text(textId, fallback), icon); }

void CQuilletDlg::FailWith(const std::u16string& text, UINT icon) {
    MessageBoxLang(text.c_str(), MB_OK | icon, 0);
    ::EndDialog(m_hWnd, IDCANCEL);
}

BOOL CQuilletDlg::StartUp() {
    RecheckLangTexts();  // a Lang.ini changed since an earlier run in this process is read again
    SetupMang& setup = TheSetupMang();
    // 1.-2. The configuration.
    const int uninstall = app_.m_uninstallMode;
    if (!setup.Load(nullptr)) {
        MessageBoxLang(u"Load Setup.INI fail.", MB_OK, 0);
        ::EndDialog(m_hWnd, IDCANCEL);
        return FALSE;
    }
    // 3. Right to left.
    if (setup.IsRTLLanguage()) {
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
        header_.mirror = logo_.mirror = 1;
    }
    // 4. The application title.
    WCHAR title[256];
    if (LangText(255, title, 256)) SetApplicationTitle(app_, title);
    // A store of the state found damaged now, and what went with one that
    // is not given back yet, in the person's language; the start goes on.
    for (const std::u16string& lost : StoreLossMessages(setup))
        MessageBoxLang(lost.c_str(), MB_OK | kIconInformation, 0);
    // 5. A system the media serve (rxinstall asks the same).
    OSCODE os = GetOsCode();
    const int refusal = setup.SystemRefusal();
    if (refusal == SetupMang::kRefusedSystem) {
        Fail(refusal, u"Unsupported OS", kIconError);
        return FALSE;
    }
    // 6.-8. The drivers and tools.
    DrvMang& drv = TheDrvMang();
    // Driver.ini in the language of the installed driver, when one is.
    drv.ForgetDriverLangId();
    if (!drv.LoadDriverIni(setup.GetDrvDir().c_str(), DriverLangId(setup, drv))) {
        MessageBoxLang(u"Load Driver.INI fail.", MB_OK, 0);
        ::EndDialog(m_hWnd, IDCANCEL);
        return FALSE;
    }
    // 7. A driver of the media for this system, in folders the install
    // library can take.
    const DRVINI_DATA* data = drv.GetDriverIni();
    std::u16string why;
    if (DriverIniRefusal(setup, data, &why) || MediaFolderRefusal(setup, data, &why)) {
        FailWith(why, kIconError);
        return FALSE;
    }
    drv.LoadToolIni(setup.GetToolDir().c_str(), setup.GetLangId());
    HandSetupToDrvMang(setup, drv);
    // 9. LPR on NT 4.0 wants its port monitor.
    if (!uninstall && os == OSCODE_NT4 && !setup.IsOSTRELMonitor() && setup.IsProtocolSupported(PROTO_LPR) &&
        !FindPortMonitor("LPR Port"))
        MessageBoxLang(Text(265, u"Install LPR Port Monitor on ahead.").c_str(), MB_OK | kIconInformation, 0);
    // 10. Rights: from here on each failing check shows its message and the
    // later checks still run.
    if (LTisNTFamily(os)) {
        int admin = IsUserInGroup(DOMAIN_ALIAS_RID_ADMINS), power = IsPowerUser();
        int fail = 0;
        if (os <= OSCODE_WIN2000) {
            if (setup.NeedAdmin()) {
                if (!admin) fail = power ? 268 : 266;
            } else if (!admin && !power) {
                fail = 267;
            }
        } else if (!setup.NeedAdmin() && setup.NeedPowerUser()) {
            if (!admin && !power) fail = 267;
        } else if (!admin) {
            fail = 266;
        }
        if (fail) Fail(fail, u"Execute this program as Administrator.", kIconError);
    }
    // 11.-12. Service pack and Internet Explorer.
    if (refusal == SetupMang::kRefusedServicePack)
        Fail(refusal, u"Execute this program with Service Pack 6 or over on NT4.0.", kIconError);
    if (!IsIEVersionAtLeast(4)) Fail(270, u"Execute this program with Internet Explorer 4.0 or over.", kIconError);
    // 13. Pictures: from the OEM folder, the 256-colour forms on a screen
    // of 8 bits or fewer; a missing one leaves its control at the fallback
    // rectangle (white, with the title).
    {
        const bool few = ScreenCaps(BITSPIXEL) <= 8;
        header_.resourceId = few ? 155 : 154;
        logo_.resourceId = few ? 152 : 156;
        header_.fallback = RECT{0, 0, 594, 56};
        logo_.fallback = RECT{0, 0, 195, 293};
        if (!setup.GetOEMDir().empty()) {
            std::u16string dir = setup.GetOEMDir();
            if (dir.back() != u'\\') dir += u'\\';
            const std::u16string head = dir + (few ? u"HEAD256.bmp" : u"HEAD.bmp");
            const std::u16string logo = dir + (few ? u"LOGO256.bmp" : u"LOGO.bmp");
            if (GetFileAttributesW(head.c_str()) != INVALID_FILE_ATTRIBUTES)
                header_.filePath = head;
            else
                header_.resourceId = 0;
            if (GetFileAttributesW(logo.c_str()) != INVALID_FILE_ATTRIBUTES)
                logo_.filePath = logo;
            else
                logo_.resourceId = 0;
        }
    }
    // 14. Disk space of the Windows folder's volume.
    if (!uninstall && setup.GetNeedDiskSpace() > 0) {
        WCHAR win[260];
        GetWindowsDirectoryW(win, 260);
        ULARGE_INTEGER avail{}, total{}, freeAll{};
        if (GetDiskFreeSpaceExW(win, &avail, &total, &freeAll) && avail.QuadPart / 1024 < setup.GetNeedDiskSpace())
            Fail(271, u"*Oout of disk space*", kIconInformation);
    }
    // 15. The spooler.
    if (!SpoolerIsRunning()) Fail(272, u"(Spooler is not running)", kIconInformation);
    // 16.-17. The title colour, the picture controls, the main-window marker.
    header_.titleColour = setup.GetStepTitleColor();
    CDialog::OnInitDialog();  // binds the controls (DoDataExchange)
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, kMainWindowMarker);
    // 18. The frame: a client area of 594 x 414.
    RECT wr{}, cr{};
    ::GetWindowRect(m_hWnd, &wr);
    ::GetClientRect(m_hWnd, &cr);
    int w = (wr.right - wr.left) - cr.right + 594, h = (wr.bottom - wr.top) - cr.bottom + 414;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    ::MoveWindow(::GetDlgItem(m_hWnd, 1001), 42, 56, 518, 307, TRUE);
    ::MoveWindow(::GetDlgItem(m_hWnd, 1100), 14, 363, 560, 2, TRUE);
    // The bar area ends at the client area's bottom edge: its 105 pixels
    // from y 365 would reach 56 pixels below the 414-pixel client area,
    // where nothing of the bars shows.
    ::MoveWindow(::GetDlgItem(m_hWnd, 1002), 0, 365, 594, 414 - 365, TRUE);
    ::MoveWindow(::GetDlgItem(m_hWnd, 1003), 0, 56, 195, 293, TRUE);
    // 19. The About box in the system menu.
    WCHAR about[128];
    if (LoadStringW(AfxGetResourceHandle(), IDS_VERSION_INFORMATION, about, 128) > 0 && about[0]) {
        if (HMENU sys = ::GetSystemMenu(m_hWnd, FALSE)) {
            AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(sys, MF_STRING, kAboutCommand, about);
        }
    }
    // 20. The program icon, large and small.
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    // 21. The wizard.
    WizardRunFlags flags;
    flags.uninstallMode = uninstall;
    flags.rebooted = app_.m_rebooted;
    ThePageMang().Start(m_hWnd, ::GetDlgItem(m_hWnd, 1001), ::GetDlgItem(m_hWnd, 1002), flags);
    // 22. After a restart the continuation page has run.
    if (app_.m_rebooted) ::EndDialog(m_hWnd, IDOK);
    return TRUE;
}

int CQuilletDlg::Subscribe(HWND window, DWORD code, DWORD controlId) {
    subscriptions_.push_back({window, code, controlId});
    return static_cast<int>(subscriptions_.size());
}

BOOL CQuilletDlg::OnInitDialog() {
    SetWizardMainWindow(m_hWnd);
    StartUp();
    return TRUE;
}

LRESULT CQuilletDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The search workers' notices are taken here and go no further.
    static const UINT srchUsb = RegisterWindowMessageW(u"LTQUILLET-SRCHMSG-USB");
    static const UINT srchSnmp = RegisterWindowMessageW(u"LTQUILLET-SRCHMSG-SNMP");
    if (msg == srchUsb || msg == srchSnmp) return 1;
    if (msg == WizardSubscribeMessage()) return Subscribe(reinterpret_cast<HWND>(wp), 0, static_cast<DWORD>(lp));
    if (msg == WizardSubscribeListMessage()) {
        const int* ids = reinterpret_cast<const int*>(lp);
        int n = 0;
        for (; ids && ids[n]; ++n) Subscribe(reinterpret_cast<HWND>(wp), 0, static_cast<DWORD>(ids[n]));
        return n;
    }
    if (msg == WM_COMMAND) {
        WORD id = LOWORD(wp), code = HIWORD(wp);
        for (const _SUBSCRIPTION& s : subscriptions_) {
            if (s.controlId != id || s.code != code || !IsWindow(s.window)) continue;
            if (::GetDlgItem(s.window, static_cast<int>(id)) != reinterpret_cast<HWND>(lp)) continue;
            ::SendMessageW(s.window, WM_COMMAND, wp, lp);
            return 1;
        }
    }
    return CDialog::WindowProc(msg, wp, lp);
}

void CQuilletDlg::OnCancel() { ThePageMang().OnMainCancel(); }

void CQuilletDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == kAboutCommand) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CQuilletDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) {
        CDialog::OnPaint();
        return;
    }
    // Minimised: the program icon centred on the client area.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if (dc && icon_) DrawIcon(dc, (r.right - r.left - cx + 1) / 2, (r.bottom - r.top - cy + 1) / 2, icon_);
    EndPaint(m_hWnd, &ps);
}

HICON CQuilletDlg::OnQueryDragIcon() { return icon_; }

// ---- About box ------------------------------------------------------------------

const PAGETEXT* CAboutDlg::GetTextTable() const { return kAboutTexts; }

BOOL CAboutDlg::OnInitDialog() {
    SetOwner(nullptr, 1);
    PageCore::OnInitDialog();
    // The program icon beside the version lines (loaded once for the process).
    static const HICON icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIcon));
    if (icon) SendDlgItemMessageW(hwnd_, 1180, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    UpdateControlStates();
    return TRUE;
}

void CAboutDlg::RefreshExtraTexts() {
    if (!hwnd_) return;
    std::u16string info = Text(251, u"*QUILLET Version*");
    std::u16string line = info + u" " + ProgramVersionText() + u" - " + TheSetupMang().GetDate();
    SetWindowTextW(GetDlgItem(1181), line.c_str());
}

BOOL CAboutDlg::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1133 && code == BN_CLICKED) {
        EndDialog(hwnd_, IDOK);
        return TRUE;
    }
    return FALSE;
}

std::u16string ProgramVersionText() {
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    if (n == 0 || n >= 1024) return u"";
    WORD v[4] = {};
    if (!GetFileVersionWords(v, path)) return u"";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", v[0], v[1]);
    return std::u16string(text, text + std::strlen(text));
}

void InstallEnvironmentResponder() { rx::ui::UseEnvironmentResponder(); }

void RunMainDialog(CQuilletApp& app) {
    CQuilletDlg dlg(app);
    // The main dialog is the application's main window while it runs, so
    // that a restart (RestartSelf) ends it.
    app.m_pMainWnd = &dlg;
    dlg.DoModalWithSystemFont();
    app.m_pMainWnd = nullptr;
    SetWizardMainWindow(nullptr);
}
