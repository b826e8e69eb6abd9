// The setup menu page and its button bar.
#include "setupmenupages.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "drvini.h"
#include "drvmang.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "ieversion.h"
#include "pendingupdate.h"
#include "setupmang.h"
#include "uninstallpages.h"
#include "wupsession.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

const PAGETEXT kMenuTexts[] = {{1135, 15, kNoText, 0}, {1134, 16, kNoText, 0}, {1140, 17, kNoText, 0},
                               {1192, 18, kNoText, 0}, {1190, 20, kNoText, 0}, {1189, 19, kNoText, 0},
                               {1136, 21, kNoText, 0}, {1139, 22, kNoText, 0}, {1137, 23, kNoText, 0},
                               {1138, 24, kNoText, 0}, {1185, 25, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kMenuSTexts[] = {{1141, 32, kNoText, 0}, {1142, 30, kNoText, 0}, {1143, 29, kNoText, 0},
                                {1144, 31, kNoText, 0}, {0, 0, 0, 0}};

// The description ends before the newest-driver button (1185, from x 330)
// at the top right. Both protocols: the IP group between install and update.
const PAGELAYOUT kMenuLayoutBoth[] = {
    {1135, 1, 2, 1, 21.5, 0},    {1134, 1, 3, 3, 39, 0},   {1140, 0, 7, 4.5, 33, 3}, {1192, 0, 14, 7.5, 26, 2.5},
    {1190, 1, 16, 8.5, 10, 0}, {1189, 1, 28, 8.5, 10, 0}, {1136, 1, 3, 10, 39, 0},  {1139, 0, 7, 11.5, 33, 4},
    {1137, 1, 3, 16, 39, 0},   {1138, 0, 7, 17.5, 33, 4}, {0, -1, 0, 0, 0, 0}};
// One protocol: no IP group.
const PAGELAYOUT kMenuLayoutOne[] = {
    {1135, 1, 2, 1, 21.5, 0},    {1134, 1, 3, 3, 39, 0},   {1140, 0, 7, 4.5, 33, 4}, {1136, 1, 3, 9, 39, 0},
    {1139, 0, 7, 10.5, 33, 4}, {1137, 1, 3, 15, 39, 0},  {1138, 0, 7, 16.5, 33, 4}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kMenuSLayout[] = {
    {1141, 1, 2, 1, 7, 0}, {1142, 1, 18, 1, 7, 0}, {1143, 1, 25, 1, 7, 0}, {1144, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

int g_driverCount = 0;
unsigned char g_latestDownload = 0;
// The menu tells an update that did not finish once, after it first shows.
constexpr UINT kTellPendingMessage = WM_APP + 0x51;
bool g_pendingTold = false;
// Drivers the spooler could not tell are said once the menu shows (WPARAM:
// the error); one such word at a time.
constexpr UINT kTellUnreadableMessage = WM_APP + 0x52;
bool g_unreadableTelling = false;
bool g_firstShow = true;

bool BothProtocols() {
    DWORD m = TheSetupMang().GetIPMode();
    return m == 46 || m == 64;
}

bool WebCheckPossible() { return HasIE5OrNotNT4() != 0; }

}  // namespace

int& WizardDriverCount() { return g_driverCount; }
unsigned char& LatestDownloadFlag() { return g_latestDownload; }

int SetLatestUnfMode(int flag) {
    SetLatestDriverMode(flag);
    return flag;
}

int GetButtonCheck(HWND button) { return static_cast<int>(SendMessageW(button, BM_GETCHECK, 0, 0)); }

// ---- setup menu -------------------------------------------------------------

const PAGETEXT* PageInstMenu::GetTextTable() const { return kMenuTexts; }

BOOL PageInstMenu::CreateChild(HWND parent, const RECT& area) { return PageCore::CreateChild(parent, area); }

BOOL PageInstMenu::OnInitDialog() {
    updateDesc_.SubclassWindow(GetDlgItem(1139));
    uninstDesc_.SubclassWindow(GetDlgItem(1138));
    installDesc_.SubclassWindow(GetDlgItem(1140));
    if (!PageCore::OnInitDialog()) return FALSE;
    static const int kSubscribed[] = {1185, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(BothProtocols() ? kMenuLayoutBoth : kMenuLayoutOne);
    if (!TheSetupMang().WebUpdateAllowed())
        ShowWindow(GetDlgItem(1185), SW_HIDE);
    else if (!WebCheckPossible())
        EnableWindow(GetDlgItem(1185), FALSE);
    UpdateControlStates();
    return TRUE;
}

BOOL PageInstMenu::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg == WM_SHOWWINDOW && wp) OnShowWindow();
    if (msg == kTellPendingMessage) {
        TellPendingUpdate();
        *result = 0;
        return TRUE;
    }
    if (msg == kTellUnreadableMessage) {
        TellUnreadable(static_cast<DWORD>(wp));
        *result = 0;
        return TRUE;
    }
    return FALSE;
}

namespace {

// The update's printers as the messages name them; its drivers when it
// brings back none.
std::u16string UpdateSubject(const PendingUpdate& p) {
    std::u16string out = JoinedPrinters(p);
    for (size_t i = 0; out.empty() && i < p.drivers.size(); ++i) out += (i ? u", " : u"") + p.drivers[i];
    return out;
}

// Finishes it now: the staged installer runs once this Setup has ended
// (one Setup at a time: it waits for this one); rxinstall's update runs at
// once. Setup ends.
void FinishNow(const PendingUpdate& p) {
    PendingUpdate run = p;
    if (!run.byCommand) run.command += u" /Restart";
    if (!StartPendingUpdate(run)) return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) EndDialog(app->m_pMainWnd->m_hWnd, IDCANCEL);
}

// The update's staged Setup is lost and no whole copy of it is left: the
// update cannot be finished from here, and asking to would start what
// fails. Setup names what was lost and the ways on that work instead: the
// media it ran from put back and Setup started from there (which takes the
// programs again from it), or the printers installed from the staging.
// true when it was told.
bool TellLostStaging(const PendingUpdate& p) {
    if (p.byCommand) return false;
    const LostStaging lost = DescribeLostStaging(p.command);
    if (lost.programs.empty()) return false;
    const SetupMang& setup = TheSetupMang();
    std::u16string programs;
    for (const std::u16string& program : lost.programs)
        programs += (programs.empty() ? u"" : u"\n") +
                    LangMessage(setup, 328, u"- %WHAT%", {{u"WHAT", program}});
    std::u16string text = LangMessage(
        setup, 333,
        u"An update of the printer driver did not finish (%PRINTERS%), and it cannot go on by itself: the programs "
        u"that finish it are lost from the update's folder, and no whole copy of them is left:\n%LOST%\nTo go on, put "
        u"the media Setup ran from back in its place (%MEDIA%), start Setup from there and let it finish the update.",
        {{u"PRINTERS", UpdateSubject(p)}, {u"LOST", programs},
         {u"MEDIA", lost.media.empty() ? u"-" : rx::FromUtf8(lost.media)}});
    std::u16string ways;
    for (const LostStaging::Printer& printer : lost.printers) {
        const std::u16string name = rx::FromUtf8(printer.name);
        ways += (ways.empty() ? u"" : u"\n") +
                (printer.install.empty()
                     ? LangMessage(setup, 335,
                                   u"- %PRINTER%, which printed to %PORT% (no port of the spooler): rxprint makes its "
                                   u"own printer again when it prints without --printer.",
                                   {{u"PRINTER", name}, {u"PORT", rx::FromUtf8(printer.port)}})
                     : LangMessage(setup, 328, u"- %WHAT%",
                                   {{u"WHAT", name + u": " + rx::FromUtf8(printer.install)}}));
    }
    if (!ways.empty())
        text += u"\n\n" + LangMessage(setup, 334,
                                      u"Without that media, install the printers from the update's folder, which "
                                      u"holds the new driver and each printer's saved settings; the update ends once "
                                      u"they are back:\n%COMMANDS%",
                                      {{u"COMMANDS", ways}});
    MessageBoxLang(text.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return true;
}

void TellRunning() {
    MessageBoxLang(LangMessage(TheSetupMang(), 316,
                               u"An update of the printer driver is running now. Start Setup again when it has ended.")
                       .c_str(),
                   MB_OK | MB_ICONEXCLAMATION, 0);
}

}  // namespace

bool MeetUpdatesUnderWayInSetup(bool change) {
    const UpdateMeeting m = MeetUpdatesUnderWay(change ? UpdateDoor::Change : UpdateDoor::Uninstall, {}, false);
    if (!m.go && m.pending.empty()) {
        TellRunning();
        return false;
    }
    if (!change || m.pending.empty()) return true;
    const PendingUpdate& p = m.pending.front();
    if (TellLostStaging(p)) return false;
    const std::u16string text =
        LangMessage(TheSetupMang(), 317,
                    u"An update of the printer driver did not finish (%PRINTERS%). Setup installs or updates the "
                    u"printer driver only once that update is done.\nDo you want to finish it now? Setup then ends "
                    u"and finishes the update.",
                    {{u"PRINTERS", UpdateSubject(p)}});
    if (MessageBoxLang(text.c_str(), MB_YESNO | MB_ICONEXCLAMATION, 0) == IDYES) FinishNow(p);
    return false;
}

void PageInstMenu::TellPendingUpdate() {
    const UpdateMeeting m = MeetUpdatesUnderWay(UpdateDoor::Change, {}, false);
    if (!m.go && m.pending.empty()) {
        TellRunning();
        return;
    }
    if (m.pending.empty()) return;
    // The first of them (the wizard's before rxinstall's); the others are
    // told at the next start.
    const PendingUpdate& p = m.pending.front();
    if (TellLostStaging(p)) return;
    const SetupMang& setup = TheSetupMang();
    const std::u16string printers = JoinedPrinters(p);
    const std::u16string text =
        printers.empty()
            ? LangMessage(setup, 299,
                          u"An update of the printer driver did not finish. It goes on at the next logon.\nDo you want "
                          u"to finish it now? Setup then ends and finishes the update.")
            : LangMessage(setup, 298,
                          u"An update of the printer driver did not finish. When it is done, these printers use the "
                          u"new driver: %PRINTERS%. The update goes on at the next logon.\nDo you want to finish it "
                          u"now? Setup then ends and finishes the update.",
                          {{u"PRINTERS", printers}});
    if (MessageBoxLang(text.c_str(), MB_YESNO | MB_ICONEXCLAMATION, 0) != IDYES) return;
    FinishNow(p);
}

void PageInstMenu::TellUnreadable(DWORD error) {
    // The cause in the system's words ("There is not enough space on the
    // disk." for a full disk).
    WCHAR system[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system,
                             512, nullptr);
    std::u16string reason(system, n);
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u' '))
        reason.pop_back();
    if (reason.empty()) reason = u"Error " + rx::FromUtf8(std::to_string(error)) + u".";
    // A full disk met again by a Retry: the folder and the room left on
    // its disk are named, and Cancel (which installs nothing) is the answer
    // a plain Enter gives, so that Retry does not come round for ever.
    static int fullTold = 0;
    const bool full = error == ERROR_DISK_FULL;
    const std::string folder = rx::StateRoot();
    unsigned long long room = 0;
    if (struct statvfs sv {}; full && ::statvfs(folder.c_str(), &sv) == 0)
        room = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize / 1024;
    const bool stillFull = full && fullTold++ > 0;
    const std::u16string text =
        stillFull ? LangMessage(TheSetupMang(), 459,
                                u"Setup still cannot read which printer drivers and printers this computer has: the "
                                u"disk of the folder %FOLDER% is still full (%FREE% KB free).\nMake room on it, then "
                                u"click Retry. Click Cancel to quit Setup, which then installs nothing.",
                                {{u"FOLDER", rx::FromUtf8(folder)}, {u"FREE", rx::FromUtf8(std::to_string(room))}})
                  : LangMessage(TheSetupMang(), 310,
                                u"Setup cannot read which printer drivers and printers this computer has. "
                                u"%REASON%\nWhen this is corrected, click Retry. Click Cancel to quit Setup.",
                                {{u"REASON", reason}});
    const int answer =
        MessageBoxLang(text.c_str(), MB_RETRYCANCEL | (stillFull ? MB_DEFBUTTON2 : 0) | MB_ICONSTOP, 0);
    g_unreadableTelling = false;
    if (answer == IDRETRY) {
        UpdateChoices();
        return;
    }
    // Setup ends without having done anything: not with 0.
    CWinApp* app = AfxGetApp();
    if (auto* quillet = static_cast<CQuilletApp*>(app)) quillet->m_exitCode = 2;
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) EndDialog(app->m_pMainWnd->m_hWnd, IDCANCEL);
}

void PageInstMenu::OnShowWindow() {
    SetHeaderText(WizardMainWindow(), 14);
    UpdateChoices();
    if (g_firstShow) {
        SendMessageW(GetDlgItem(1134), BM_SETCHECK, BST_CHECKED, 0);
        g_firstShow = false;
    }
    if (!g_pendingTold) {
        g_pendingTold = true;
        PostMessageW(hwnd_, kTellPendingMessage, 0, 0);
    }
    if (TheSetupMang().WebUpdateAllowed()) EnableWindow(GetDlgItem(1185), WebCheckPossible() && g_latestDownload == 0);
    const unsigned os = static_cast<unsigned>(GetOsCode());
    if ((os & 0x7FFF00) >= 0x4100) {
        // The descriptions follow the wizard's dialog font of the language.
        TakeWizardFont({&updateDesc_, &uninstDesc_, &installDesc_});
        if (BothProtocols()) LayoutIpGroup();
    }
}

void TakeWizardFont(std::initializer_list<stcTextC*> texts) {
    if ((static_cast<unsigned>(GetOsCode()) & 0x7FFF00) < 0x4100) return;
    auto font = reinterpret_cast<HFONT>(SendMessageW(WizardMainWindow(), WM_GETFONT, 0, 0));
    if (!font) return;
    for (stcTextC* t : texts) t->SetBaseFont(font);
}

int PageInstMenu::MeasureText(HWND control, const WCHAR* text) const {
    if (!text || !*text) return 0;
    HDC dc = GetDC(hwnd_);
    if (!dc) return 0;
    HGDIOBJ old = nullptr;
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(rx::WLen(text)), &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return size.cx;
}

void PageInstMenu::LayoutIpGroup() {
    HWND group = GetDlgItem(1192), v4 = GetDlgItem(1190), v6 = GetDlgItem(1189);
    if (!group || !v4 || !v6) return;
    auto widthOf = [&](HWND w) {
        WCHAR t[512] = {};
        GetWindowTextW(w, t, 512);
        return MeasureText(w, t);
    };
    const int wG = widthOf(group), w4 = widthOf(v4), w6 = widthOf(v6);
    RECT page{}, rg{}, r4{}, r6{};
    GetWindowRect(hwnd_, &page);
    GetWindowRect(group, &rg);
    GetWindowRect(v4, &r4);
    GetWindowRect(v6, &r6);
    int x = page.left + (page.right - page.left) - (w4 + w6 + 120);
    if (rg.right - x < wG + 20) x = rg.right - (wG + 20);
    rg.left = x;
    r4.left = x + 30;
    r4.right = x + 30 + w4 + 20;
    r6.left = r4.right + 30;
    r6.right = r6.left + w6 + 20;
    for (auto [w, r] : {std::pair{group, rg}, std::pair{v4, r4}, std::pair{v6, r6}}) {
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
        MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

BOOL PageInstMenu::UpdateChoices() {
    // A spooler that an installation in another program restarts is back
    // a moment later: its drivers are read once it runs.
    SpoolerRuns(60000);
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    MenuChoices c;
    if (data) c = EvaluateMenuChoices(TheDrvMang(), *data, static_cast<unsigned>(GetOsCode()));
    // No driver of the media is installed or left over, yet the uninstall
    // entry or the install folder is there: an uninstall cut short after
    // its drivers went. What it left goes now.
    // Not when the spooler could not tell its drivers: then nothing is
    // known of them. Nor while a driver update waits or runs: its old driver
    // went and its new one comes at the logon, which registers it again;
    // the install folder holds the Setup its staging falls back on.
    if (data && !c.unreadable && !c.update && !c.uninstall && InstallerRegistrationLeft() &&
        FindPendingUpdates().empty() && FindRunningUpdates().empty() && RemoveInstallerRegistration())
        DeleteInstallFolder();
    if (c.unreadable && !g_unreadableTelling) {
        g_unreadableTelling = true;
        PostMessageW(hwnd_, kTellUnreadableMessage, c.unreadable, 0);
    }
    // A driver of the media is installed, but the install's registration
    // was cut short: it is finished now.
    if (data && c.uninstall) FinishCutShortRegistration();
    EnableWindow(GetDlgItem(1134), c.install);
    EnableWindow(GetDlgItem(1136), c.update);
    EnableWindow(GetDlgItem(1137), c.uninstall);
    DWORD mode = TheSetupMang().GetIPMode();
    if (mode == 4 || mode == 6) {
        for (int id : {1190, 1189, 1192}) ShowWindow(GetDlgItem(id), SW_HIDE);
    } else {
        int on = mode == 64 ? 1189 : 1190;
        SendMessageW(GetDlgItem(1190), BM_SETCHECK, on == 1190 ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(1189), BM_SETCHECK, on == 1189 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    g_driverCount = data ? data->componentCount : 0;
    return TRUE;
}

void PageInstMenu::EnableIpGroup(bool on) {
    if (!BothProtocols()) return;
    for (int id : {1190, 1189, 1192}) EnableWindow(GetDlgItem(id), on);
}

void PageInstMenu::ResetChoice() {
    if (!hwnd_) return;
    SendMessageW(GetDlgItem(1134), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(1136), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(1137), BM_SETCHECK, BST_UNCHECKED, 0);
    EnableIpGroup(true);
}

void PageInstMenu::OnLatestDriver() {
    SetupMang& setup = TheSetupMang();
    if (!setup.WebUpdateAllowed() || g_latestDownload) return;
    ClearLatestFolders(setup);
    const std::u16string folder = setup.GetLatestDriverDir() + u"\\";
    DrvMang& dm = TheDrvMang();
    if (!dm.IsLatestDriverMode() && !CreateDirectoryW(folder.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        MessageBoxLang(u"Can't Update", MB_OK, 0);
        return;
    }
    int notFound = 1;
    NewestDriverProblem problem;
    int newer = GetNewestDriverInfo(dm.GetLocalDriverIni(), folder.c_str(), &notFound, 1, &problem);
    auto text = [](int id, const char16_t* english) {
        WCHAR buf[1024];
        return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string(english);
    };
    // The driver on the web is offered by the update's one comparison
    // (DecideUpdate, drvcompare.h), which the update choice, the update
    // list and rxinstall's update read too: a later DriverDate than the
    // media's (GetNewestDriverInfo's answer) and, when a driver of its
    // components is installed here, a component of this system (or of an
    // installed client driver) that replaces it and that the update list
    // downloads. So every offer enables the update and leads to a download,
    // and a driver that an update put in place already is not offered again.
    UpdateVerdict installed;
    bool unread = false;
    const std::u16string webIni = folder + u"Driver.ini";
    if (!notFound) {
        DRVINI_DATA web;
        if (!web.LoadDriverIni(webIni.c_str(), DriverLangId(setup, dm)) || !dm.GetLocalDriverIni()) {
            unread = true;
        } else {
            installed = DecideUpdate(dm, *dm.GetLocalDriverIni(), web, static_cast<unsigned>(GetOsCode()));
            // The spooler that cannot tell its drivers is told by the menu
            // itself; the dates decide then.
            if (installed.offer == UpdateOffer::NotLater || installed.offer == UpdateOffer::NothingNewer ||
                installed.offer == UpdateOffer::MediaHoldsIt || installed.offer == UpdateOffer::BadCompDate)
                newer = 0;
            if (installed.offer == UpdateOffer::Offered) newer = 1;
        }
    }
    if (notFound) {
        MessageBoxLang(NewestDriverProblemText(problem).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    } else if (unread) {
        MessageBoxLang(LangMessage(setup, 329,
                                   u"Setup downloaded the driver information %FILE% but cannot read it, so it cannot "
                                   u"tell whether a newer printer driver exists. Click the button again to download "
                                   u"it again.",
                                   {{u"FILE", webIni}})
                           .c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
    } else if (installed.offer == UpdateOffer::BadCompDate) {
        // A component's date that does not read is named: which driver is
        // newer cannot be told.
        const DRVINI_DATA* media = dm.GetLocalDriverIni();
        MessageBoxLang(LangMessage(setup, 454,
                                   u"The driver information %FILE% gives the date \"%DATE%\" (CompDate of "
                                   u"[%SECTION%]), which is not a date such as 20060715-1, so Setup cannot tell "
                                   u"whether its printer driver is newer than the installed one.",
                                   {{u"FILE", media ? media->url : webIni},
                                    {u"DATE", installed.compDateText},
                                    {u"SECTION", installed.compDateSection}})
                           .c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
    } else if (!newer && installed.offer == UpdateOffer::NothingNewer) {
        MessageBoxLang(LangMessage(setup, 315,
                                   u"The printer driver installed on this computer (%DRIVER% %VERSION%) is not "
                                   u"older than the one on the web, so there is nothing to update.",
                                   {{u"DRIVER", installed.name}, {u"VERSION", installed.version}})
                           .c_str(),
                       MB_OK, 0);
    } else if (!newer) {
        MessageBoxLang(text(27, u"(Newer Driver NOT exists.)").c_str(), MB_OK, 0);
    } else if (MessageBoxLang(text(26, u"(Newer Driver exists.)").c_str(), MB_YESNO, 0) == IDYES) {
        if (dm.LoadLatestDriverIni(webIni.c_str(), DriverLangId(setup, dm))) {
            g_latestDownload = 1;
            SetLatestUnfMode(1);
            UpdateChoices();
        } else {
            MessageBoxLang(LangMessage(setup, 329,
                                       u"Setup downloaded the driver information %FILE% but cannot read it, so it "
                                       u"cannot tell whether a newer printer driver exists. Click the button again "
                                       u"to download it again.",
                                       {{u"FILE", webIni}})
                               .c_str(),
                           MB_OK | MB_ICONEXCLAMATION, 0);
        }
    }
    EnableWindow(GetDlgItem(1185), g_latestDownload == 0);
}

std::u16string NewestDriverProblemText(const NewestDriverProblem& p) {
    const SetupMang& setup = TheSetupMang();
    switch (p.fault) {
    case SignedIniFault::NotSigned:
    case SignedIniFault::Mismatch:
        return LangMessage(setup, 291,
                           u"The driver information on the web (%URL%) does not carry a valid signature of this "
                           u"media's publisher, so Setup does not use it.",
                           {{u"URL", p.url}});
    case SignedIniFault::Key:
    case SignedIniFault::Damaged:
        return LangMessage(setup, 292, u"The driver information on the web (%URL%) cannot be used: %REASON%.",
                           {{u"URL", p.url}, {u"REASON", rx::FromUtf8(p.reason)}});
    case SignedIniFault::DiskFull:
        return LangMessage(setup, 309,
                           u"Setup cannot download %URL%: there is not enough free disk space. Free some space and start "
                           u"Setup again.",
                           {{u"URL", p.url}});
    case SignedIniFault::NotFound:
        return LangMessage(setup, 311,
                           u"The driver information %URL% is not on its server (the server answered \"not found\", "
                           u"%CODE%), so Setup cannot tell whether a newer printer driver exists.",
                           {{u"URL", p.url}, {u"CODE", rx::FromUtf8(std::to_string(p.code))}});
    case SignedIniFault::TooLarge:
        return LangMessage(setup, 312,
                           u"The driver information %URL% is larger than the %LIMIT% bytes that Setup reads, so Setup "
                           u"did not use it.",
                           {{u"URL", p.url}, {u"LIMIT", rx::FromUtf8(std::to_string(kDriverIniLimit))}});
    case SignedIniFault::Refused:
        return LangMessage(setup, 313,
                           u"The server of %URL% did not send the driver information: it answered with the status "
                           u"%CODE%. Try again later.",
                           {{u"URL", p.url}, {u"CODE", rx::FromUtf8(std::to_string(p.code))}});
    case SignedIniFault::Certificate:
        return LangMessage(setup, 314,
                           u"The server of %URL% failed the check of its certificate, so Setup did not take the driver "
                           u"information from it.",
                           {{u"URL", p.url}});
    case SignedIniFault::BadDate:
        return LangMessage(setup, 293,
                           u"The driver information %FILE% gives the date \"%DATE%\" (DriverDate), which is not a "
                           u"date such as 2006-0715, so Setup cannot tell which printer driver is newer.",
                           {{u"FILE", p.file}, {u"DATE", p.date}});
    default:
        // No answer, no connection, a transfer cut short (or the work
        // folder failed).
        return LangMessage(setup, 28, u"(Newer Driver NOT found.)");
    }
}

BOOL PageInstMenu::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1185: OnLatestDriver(); return TRUE;
    case 1134: OnInstallChoice(); return TRUE;
    case 1136: OnUpdateChoice(); return TRUE;
    case 1137: OnUninstallChoice(); return TRUE;
    case 1190: OnIPv4Preferred(); return TRUE;
    case 1189: OnIPv6Preferred(); return TRUE;
    default: return FALSE;
    }
}

// Install, update and uninstall are one choice: the template's IP group lies
// between them, so the one clicked clears the others.
void PageInstMenu::CheckChoice(int id) {
    for (int other : {1134, 1136, 1137})
        SendMessageW(GetDlgItem(other), BM_SETCHECK, other == id ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The IP preference only matters for the search that follows an install.
void PageInstMenu::OnInstallChoice() {
    CheckChoice(1134);
    EnableIpGroup(true);
}

void PageInstMenu::OnUpdateChoice() {
    CheckChoice(1136);
    EnableIpGroup(false);
}

void PageInstMenu::OnUninstallChoice() {
    CheckChoice(1137);
    EnableIpGroup(false);
}

void PageInstMenu::OnIPv4Preferred() { TheSetupMang().SetIPMode(46); }

void PageInstMenu::OnIPv6Preferred() { TheSetupMang().SetIPMode(64); }

// ---- button bar -------------------------------------------------------------

const PAGETEXT* PageInstMenuS::GetTextTable() const { return kMenuSTexts; }

BOOL PageInstMenuS::CreateChild(HWND parent, const RECT& area) {
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageInstMenuS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1143, 1142, 1144, 1141, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kMenuSLayout);
    UpdateControlStates();
    return TRUE;
}

void PageInstMenuS::OnNext() {
    HWND page = TheInstMenu().GetSafeHwnd();
    // Only a checked choice that is also enabled counts.
    auto chosen = [page](int id) {
        HWND b = ::GetDlgItem(page, id);
        return b && IsWindowEnabled(b) && GetButtonCheck(b) == BST_CHECKED;
    };
    SetupMang& setup = TheSetupMang();
    // An update under way is met before anything is done.
    if ((chosen(1134) || chosen(1136) || chosen(1137)) && !MeetUpdatesUnderWayInSetup(!chosen(1137))) return;
    if (chosen(1134)) {
        if (auto* app = static_cast<CQuilletApp*>(AfxGetApp())) app->m_searchAgain = 1;
        setup.setupMode = 0;
        SendCommand(1170);
    } else if (chosen(1136)) {
        setup.setupMode = 1;
        SendCommand(1171);
    } else if (chosen(1137)) {
        setup.setupMode = 2;
        SendCommand(1172);
    } else {
        MessageBeep(MB_OK);
    }
}

BOOL PageInstMenuS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    if (id == 1143) {
        OnNext();
        return TRUE;
    }
    if (id == 1141 || id == 1142 || id == 1144) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}
