// The uninstall list, the printer confirmation and the removal.
#include "uninstallpages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "drvini.h"
#include "drvmang.h"
#include "fileutil.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "p2pconfig.h"
#include "pendingupdate.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "setupmenupages.h"

namespace {

// Posted by the uninstall list when it stands empty: an update that
// removed the driver may wait (OfferDroppingWaitingUpdates).
constexpr UINT kOfferWaitingUpdateMessage = WM_APP + 0x53;

const PAGETEXT kUinsableTexts[] = {{1155, 163, kNoText, 0}, {1157, 164, kNoText, 0}, {1156, 165, kNoText, 0},
                                   {0, 0, 0, 0}};
const PAGETEXT kUinsableSTexts[] = {{1163, 171, kNoText, 0}, {1164, 169, kNoText, 0}, {1162, 168, kNoText, 0},
                                    {1165, 170, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kConfirmTexts[] = {{1160, 174, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kConfirmSTexts[] = {{1167, 182, kNoText, 0}, {1168, 181, kNoText, 0}, {1169, 183, kNoText, 0},
                                   {0, 0, 0, 0}};
const PAGETEXT kUninstallingTexts[] = {{101, 157, kNoText, 0}, {1152, 158, kNoText, 0}, {1153, 159, kNoText, 0},
                                       {0, 0, 0, 0}};
// The note starts below the description's line, the list below the note.
const PAGELAYOUT kUinsableLayout[] = {{1155, 1, 2, 1, 37, 0},      {1157, 1, 3, 2.1, 5.5, 0}, {1156, 1, 8.5, 2.1, 31, 0},
                                      {1148, 0, 3, 5.5, 36, 13.5}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kUinsableSLayout[] = {
    {1163, 1, 2, 1, 7, 0}, {1164, 1, 18, 1, 7, 0}, {1162, 1, 25, 1, 7, 0}, {1165, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kConfirmLayout[] = {{1160, 1, 2, 1, 37, 0}, {1161, 0, 3, 5, 36, 14}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kConfirmSLayout[] = {
    {1167, 1, 18, 1, 7, 0}, {1168, 1, 25, 1, 7, 0}, {1169, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

std::u16string Text(int id, const WCHAR* fallback = u"") {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string(fallback);
}

bool HasText(int id) {
    WCHAR buf[8];
    return LangText(id, buf, 8);
}

int DriverCount() {
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    int n = WizardDriverCount();
    if (data) n = std::min<int>(n, data->componentCount);
    return std::clamp(n, 0, kUnfMangCount);
}

// The drivers of the list, in row order.
std::vector<int> ListedDrivers() {
    std::vector<int> out;
    for (int k = 0; k < DriverCount(); ++k) {
        UnfMang* u = TheDrvMang().GetAt(k);
        if (u && u->IsLoaded() && (u->GetCurUnf() || u->GetLeftoverUnf())) out.push_back(k);
    }
    return out;
}

void Choose(UnfMang& u, bool on) {
    u.SetSelected(on);
    for (const UNFINFO* o = u.GetOtherUnfs(); o && o->oscode; ++o) u.SelectOtherOs(o->oscode, on);
}

int ScrollBarWidth() {
    int w = GetSystemMetrics(SM_CXVSCROLL);
    return w > 0 ? w : 16;
}

void AddColumn(HWND view, int index, const std::u16string& title, int width) {
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = LVCFMT_CENTER;
    col.cx = width;
    col.pszText = const_cast<WCHAR*>(title.c_str());
    SendMessageW(view, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&col));
}

int AddRow(HWND view, const std::u16string& text) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = const_cast<WCHAR*>(text.c_str());
    return static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

CQuilletApp* App() { return static_cast<CQuilletApp*>(AfxGetApp()); }

std::u16string DefaultPrinter() {
    WCHAR name[1024] = {};
    DWORD size = sizeof name;
    if (!LTgetDefaultPrinterW(name, &size)) name[0] = 0;
    return name;
}

void ShowIcon(HWND page, int id, HICON icon) {
    if (icon) SendMessageW(GetDlgItem(page, id), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// Whether the removal of the driver may go on with the updates met: none
// runs now (else that is said), and the person agrees to drop each one that
// waits.
bool AgreedToDropUpdates(const UpdateMeeting& meeting) {
    if (!meeting.go) {
        MessageBoxLang(LangMessage(TheSetupMang(), 316,
                                   u"An update of the printer driver is running now. Start Setup again when it has "
                                   u"ended.")
                           .c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    for (const PendingUpdate& p : meeting.pending) {
        std::u16string subject = JoinedPrinters(p);
        for (size_t i = 0; subject.empty() && i < p.drivers.size(); ++i) subject += (i ? u", " : u"") + p.drivers[i];
        const std::u16string text =
            LangMessage(TheSetupMang(), 318,
                        u"An update of the printer driver did not finish (%PRINTERS%). When the printer driver is "
                        u"removed, that update is dropped: it does not go on at the next logon, and its printers do "
                        u"not come back.\nDo you want to remove the printer driver?",
                        {{u"PRINTERS", subject}});
        if (MessageBoxLang(text.c_str(), MB_YESNO | MB_ICONEXCLAMATION, 0) != IDYES) return false;
    }
    return true;
}

}  // namespace

// ---- uninstall list -----------------------------------------------------------------

const PAGETEXT* PageUinsable::GetTextTable() const { return kUinsableTexts; }

// The pages of the uninstall list and its confirmation stand at the left
// edge of their area (0), so that their lists take the width of their
// layout.
BOOL PageUinsable::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    RECT a = area;
    a.left = 0;
    return PageCore::CreateChild(parent, a);
}

BOOL PageUinsable::OnInitDialog() {
    head_.SubclassWindow(GetDlgItem(1157));
    body_.SubclassWindow(GetDlgItem(1156));
    PageCore::OnInitDialog();
    LayoutControls(kUinsableLayout);
    HWND view = GetDlgItem(1148);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                 LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(view, &client);
    int n = 0;
    if (HasText(166)) AddColumn(view, n++, Text(166), 260);
    if (HasText(167)) AddColumn(view, n++, Text(167), client.right - client.left - ScrollBarWidth() - 260);
    CQuilletApp* app = App();
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    if (app && app->m_uninstallMode && data) {
        for (int k = 0; k < std::min<int>(data->componentCount, kUnfMangCount); ++k) {
            const DRVINI_COMPBASE* c = data->components[k].get();
            if (!c || c->kind != COMPKIND_INF) continue;
            if (UnfMang* u = TheDrvMang().GetAt(k)) u->IsUpdatable(*data);
        }
        WizardDriverCount() = data->componentCount;
    }
    return TRUE;
}

void PageUinsable::FillList() {
    HWND view = GetDlgItem(1148);
    filling_ = true;
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    for (int k = 0; k < kUnfMangCount; ++k)
        if (UnfMang* u = TheDrvMang().GetAt(k)) Choose(*u, false);
    for (int k : ListedDrivers()) {
        UnfMang* u = TheDrvMang().GetAt(k);
        int row = AddRow(view, u->GetDriverName());
        if (row < 0) continue;
        LVITEMW sub{};
        sub.iSubItem = 1;
        // A driver whose removal was cut short: the version its files are of.
        const UNFINFO* left = u->GetCurUnf() ? nullptr : u->GetLeftoverUnf();
        std::u16string version = left ? rx::FromUtf8(left->version) : u->installedVersion;
        sub.pszText = version.data();
        SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
        ListView_SetCheckState(view, row, FALSE);
    }
    filling_ = false;
    if (partner && partner->GetSafeHwnd()) EnableWindow(partner->GetDlgItem(1162), FALSE);
}

void PageUinsable::OnItemChanged(int row, UINT newState) {
    if (filling_) return;
    const UINT image = (newState & LVIS_STATEIMAGEMASK) >> 12;
    if (image != 1 && image != 2) return;
    const std::vector<int> drivers = ListedDrivers();
    if (row < 0 || row >= static_cast<int>(drivers.size())) return;
    UnfMang* u = TheDrvMang().GetAt(drivers[row]);
    if (!u) return;
    Choose(*u, image == 2);
    HWND view = GetDlgItem(1148);
    int checked = 0;
    for (int i = 0; i < static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)); ++i)
        checked += ListView_GetCheckState(view, i) ? 1 : 0;
    if (partner && partner->GetSafeHwnd()) EnableWindow(partner->GetDlgItem(1162), image == 2 || checked > 0);
}

BOOL PageUinsable::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 162);
        FillList();
        TakeWizardFont({&head_, &body_});
        // Asked once the page stands, as the list it speaks of.
        if (SendMessageW(GetDlgItem(1148), LVM_GETITEMCOUNT, 0, 0) == 0)
            PostMessageW(hwnd_, kOfferWaitingUpdateMessage, 0, 0);
    } else if (msg == kOfferWaitingUpdateMessage) {
        OfferDroppingWaitingUpdates();
        if (result) *result = 0;
        return TRUE;
    } else if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<const NMHDR*>(lp);
        if (h && h->idFrom == 1148 && h->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
            auto* n = reinterpret_cast<const NMLISTVIEW*>(lp);
            if (n->uChanged & LVIF_STATE) OnItemChanged(n->iItem, n->uNewState);
        }
    }
    return FALSE;
}

// The list is empty, yet an update that removed the driver before it was cut
// short waits to bring it back (its old driver went, its new one comes at
// the next logon): removing the driver here means dropping that update, as
// the removal of a listed driver drops the updates that wait for it. Once
// they are dropped and no driver of the media is left, the registration
// goes as after a removal, so that the uninstall entry does not stay
// behind with nothing it can remove.
void PageUinsable::OfferDroppingWaitingUpdates() {
    if (SendMessageW(GetDlgItem(1148), LVM_GETITEMCOUNT, 0, 0) != 0) return;
    const UpdateMeeting meeting = MeetUpdatesUnderWay(UpdateDoor::Uninstall, {}, false);
    if ((meeting.go && meeting.pending.empty()) || !AgreedToDropUpdates(meeting)) return;
    UpdatesHeld held;
    if (std::string why; !held.Take(meeting.pending, &why)) {
        MessageBoxLang((MessageSentences({why + ": nothing was dropped"}) + Text(257, u"*Error Occured*")).c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    for (const PendingUpdate& p : meeting.pending) {
        std::string why;
        if (!DropPendingUpdate(p, &why, &held)) {
            MessageBoxLang((MessageSentences({DescribeUpdate(p) + " was not dropped: " + why}) +
                            Text(257, u"*Error Occured*"))
                               .c_str(),
                           MB_OK | MB_ICONEXCLAMATION, 0);
            return;
        }
    }
    // The closing text is read before the install folder goes: an uninstall
    // started from its entry runs with the Lang.ini of that folder.
    const std::u16string succeeded = Text(179, u"*Succeeded*");
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    if (!(data && MediaDriverInstalled(*data)) && FindPendingUpdates().empty() && FindRunningUpdates().empty()) {
        DWORD error = 0;
        if (!RemoveInstallerRegistration(&error)) {
            LTclearFailure();
            LTsetFailureDetail("the uninstall entry of Setup cannot be removed");
            LTsetLastError(static_cast<int>(error));
            const std::string why = LTdescribeFailure();
            LTclearFailure();
            MessageBoxLang((MessageSentences({why}) + Text(257, u"*Error Occured*")).c_str(),
                           MB_OK | MB_ICONEXCLAMATION, 0);
            SendCommand(1181);
            return;
        }
        CQuilletApp* app = App();
        if (app && app->m_uninstallMode) app->m_exitCode = 16;
        DeleteInstallFolder();
    }
    MessageBoxLang(succeeded.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    SendCommand(1181);
}

const PAGETEXT* PageUinsableS::GetTextTable() const { return kUinsableSTexts; }

BOOL PageUinsableS::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageUinsableS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1162, 1164, 1165, 1163, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kUinsableSLayout);
    CQuilletApp* app = App();
    if (app && app->m_uninstallMode) {
        EnableWindow(GetDlgItem(1164), FALSE);
        ShowWindow(GetDlgItem(1164), SW_HIDE);
    }
    return TRUE;
}

BOOL PageUinsableS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED || (id != 1162 && id != 1164 && id != 1165 && id != 1163)) return FALSE;
    SendCommand(id);
    return TRUE;
}

// ---- printer confirmation -----------------------------------------------------------

const PAGETEXT* PageUinsPrtCfm::GetTextTable() const { return kConfirmTexts; }

BOOL PageUinsPrtCfm::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    RECT a = area;
    a.left = 0;
    return PageCore::CreateChild(parent, a);
}

BOOL PageUinsPrtCfm::OnInitDialog() {
    PageCore::OnInitDialog();
    LayoutControls(kConfirmLayout);
    HWND view = GetDlgItem(1161);
    RECT client{};
    GetClientRect(view, &client);
    if (HasText(176)) AddColumn(view, 0, Text(176), client.right - client.left - ScrollBarWidth());
    return TRUE;
}

void PageUinsPrtCfm::FillList() {
    HWND view = GetDlgItem(1161);
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    for (int k = 0; k < DriverCount(); ++k) {
        UnfMang* u = TheDrvMang().GetAt(k);
        if (!u || !u->IsSelected()) continue;
        for (int i = 0; i < u->GetPrinterCount(); ++i) AddRow(view, u->GetPrinterName(i));
    }
    const bool any = SendMessageW(view, LVM_GETITEMCOUNT, 0, 0) > 0;
    const std::u16string t =
        any ? Text(174, u"The driver you are uninstalling is used by the following printers.")
            : Text(175, u"There are no printers which use this driver.");
    SetWindowTextW(GetDlgItem(1160), t.c_str());
}

BOOL PageUinsPrtCfm::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 173);
        FillList();
    }
    return FALSE;
}

const PAGETEXT* PageUinsPrtCfmS::GetTextTable() const { return kConfirmSTexts; }

BOOL PageUinsPrtCfmS::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageUinsPrtCfmS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1168, 1167, 1169, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kConfirmSLayout);
    return TRUE;
}

BOOL PageUinsPrtCfmS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    if (id == 1168) {
        OnUninstall();
        return TRUE;
    }
    if (id == 1167 || id == 1169) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}

namespace {

std::string Narrow(const std::u16string& w) {
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string JoinFiles(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "," + b;
}

// The monitor's copy lists: the language's lists when they were made, else
// the general ones.
void P2PFileLists(const SetupMang& setup, std::string& toSystem, std::string& toWindows) {
    toSystem = setup.GetP2PSysFiles();
    toWindows = setup.GetP2PWinFiles();
    if (toSystem.empty()) toSystem = JoinFiles(setup.GetP2PCopyToSys(), setup.GetP2PCopyHelp());
    if (toWindows.empty()) toWindows = setup.GetP2PCopyToWin();
}

bool P2PMonitorPackage9x(const SetupMang& setup) { return !setup.IsOSTRELMonitor() && LTis9x(LTgetOSCode()); }

}  // namespace

int InstallPackageP2PMonitor() {
    const SetupMang& setup = TheSetupMang();
    if (!P2PMonitorPackage9x(setup)) return 0;
    const std::string source = Narrow(setup.GetPortMonDir()), temp = Narrow(setup.GetP2PWorkDir());
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const int newer = CheckP2PMonitorVersion(source.c_str(), system, nullptr);
    std::string toSystem, toWindows;
    P2PFileLists(setup, toSystem, toWindows);
    return installRiloP2PMonitor_OEM(source.c_str(), toSystem.c_str(), toWindows.c_str(),
                                     setup.GetP2PMonitorName().c_str(), setup.GetP2PMonitorFile().c_str(),
                                     temp.c_str(), 0, newer);
}

int DropUnusedP2PMonitor() {
    const SetupMang& setup = TheSetupMang();
    if (!P2PMonitorPackage9x(setup)) return 0;
    int remaining = -1;
    LTdelUnusedPort_P2P98(setup.GetP2PPortInfo().c_str(), &remaining);
    // A port file that could not be read or written keeps the monitor.
    if (remaining != 0) return 0;
    std::string toSystem, toWindows;
    P2PFileLists(setup, toSystem, toWindows);
    return deleteRiloP2PMonitor(toSystem.c_str(), toWindows.c_str(), setup.GetP2PMonitorName().c_str());
}

bool RemovalNeedsNoRestart(int oscode) { return (static_cast<unsigned>(oscode) & 0x80F800u) != 0; }

void PageUinsPrtCfmS::OnUninstall() {
    // An update that runs now keeps the driver; one that waits would bring
    // it back with its printers at the next logon: it is dropped with the
    // driver, once the person agrees.
    const UpdateMeeting meeting = MeetUpdatesUnderWay(UpdateDoor::Uninstall, {}, false);
    if (!AgreedToDropUpdates(meeting)) return;
    // The updates to drop are held from here: a logon meanwhile leaves them
    // rather than going on with the driver this removes.
    std::vector<PendingUpdate> drop = meeting.pending;
    for (const PendingUpdate& p : FindLostPrinterStagings()) drop.push_back(p);
    UpdatesHeld held;
    if (std::string why; !held.Take(drop, &why)) {
        MessageBoxLang((MessageSentences({why + ": nothing was removed"}) + Text(257, u"*Error Occured*")).c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    const std::u16string before = DefaultPrinter();
    if (partner) partner->confirmed = nullptr;
    SendCommand(1168);
    // Whatever the removal's outcome: the peer-to-peer ports left unused go,
    // and with the last of them the monitor (Windows 9x).
    DropUnusedP2PMonitor();
    PageUninstalling& progress = TheUninstalling();
    if (!partner || partner->confirmed != &progress) {
        MessageBoxLang((TheDrvMang().FailureSentences() + Text(257, u"*Error Occured*")).c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        SendCommand(1181);
        return;
    }
    // What the removal did otherwise than asked (an uninstall descriptor
    // that could not be trusted, set aside with the files it names), before
    // the closing messages.
    if (const std::u16string said = TheDrvMang().NoticeSentences(); !said.empty())
        MessageBoxLang(said.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    // The driver is gone: so go the updates that waited for it, and the
    // stagings a damaged update record kept for the printers it lost.
    for (const PendingUpdate& p : drop) {
        std::string why;
        if (!DropPendingUpdate(p, &why, &held))
            MessageBoxLang((MessageSentences({DescribeUpdate(p) + " was not dropped: " + why}) +
                            Text(257, u"*Error Occured*"))
                               .c_str(),
                           MB_OK | MB_ICONEXCLAMATION, 0);
    }
    std::u16string now = DefaultPrinter();
    if (now.empty()) {
        WCHAR** names = nullptr;
        if (LTgetPrinterNamesW(&names) > 0 && names && names[0] && LTSetDefaultPrinterW(names[0])) now = names[0];
        if (names) LTreleasePrinterNamesW(names);
    }
    if (!now.empty() && now != before) {
        std::u16string t = Text(177, u"*Error Occured*");
        const std::u16string key = u"%PRINTER%";
        for (size_t at = t.find(key); at != std::u16string::npos; at = t.find(key, at + now.size()))
            t.replace(at, key.size(), now);
        MessageBoxLang(t.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    } else if (now.empty()) {
        MessageBoxLang(Text(178, u"*Error Occured*").c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    }
    CQuilletApp* app = App();
    // The closing texts are read before the install folder goes: an
    // uninstall started from the start menu runs with the Lang.ini of that
    // folder.
    const std::u16string succeeded = Text(179, u"*Succeeded*"), needReboot = Text(180, u"*Need reboot*");
    if (progress.RegistrationRemoved()) {
        if (app && app->m_uninstallMode) app->m_exitCode = 16;
        DeleteInstallFolder();
    }
    if (!progress.RestartNeeded() && RemovalNeedsNoRestart(GetOsCode())) {
        MessageBoxLang(succeeded.c_str(), MB_OK | MB_ICONINFORMATION, 0);
        SendCommand(1181);
        return;
    }
    if (MessageBoxLang(needReboot.c_str(), MB_OKCANCEL | MB_ICONINFORMATION, 0) == IDOK) {
        if (app && app->m_startedByUninstaller)
            CreateRestartMarker();
        else
            RebootSystem();
    }
    SendCommand(1181);
}

// ---- removal progress ---------------------------------------------------------------

PageUninstalling::~PageUninstalling() { ReleaseIcons(); }

const PAGETEXT* PageUninstalling::GetTextTable() const { return kUninstallingTexts; }

INT_PTR PageUninstalling::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

void PageUninstalling::ReleaseIcons() {
    if (done_) DestroyIcon(done_);
    if (busy_) DestroyIcon(busy_);
    done_ = busy_ = nullptr;
}

BOOL PageUninstalling::OnInitDialog() {
    restart_ = registrationRemoved_ = false;
    registrationError_ = 0;
    PageCore::OnInitDialog();
    // The caption says which of the two runs this is; a plain uninstall
    // saves nothing, and its steps say so ([UI.Uninstalling] Printer and
    // Driver of Lang.ini, in place of the update's texts).
    if (TheDrvMang().ExportFolder().empty()) {
        std::u16string t = Text(184);
        if (!t.empty()) SetWindowTextW(hwnd_, t.c_str());
        const WCHAR* lang = TheSetupMang().GetLangIniPath();
        for (auto [id, key] : {std::pair{1152, u"Printer"}, std::pair{1153, u"Driver"}}) {
            WCHAR step[1024] = {};
            if (lang && ReadIniString(u"UI.Uninstalling", key, nullptr, step, 1024, lang) && step[0])
                SetWindowTextW(GetDlgItem(id), step);
        }
    }
    HWND bar = GetDlgItem(1154);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    // No worker: nothing would ever end the dialog.
    if (!TheDrvMang().StartUninstall(hwnd_)) EndDialog(hwnd_, IDCANCEL);
    return TRUE;
}

BOOL PageUninstalling::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_DESTROY) {
        ReleaseIcons();
        return FALSE;
    }
    const DrvMangMessages& m = GetDrvMangMessages();
    if (msg != m.installing1 && msg != m.installing2 && msg != m.installingF) return FALSE;
    HINSTANCE module = AfxGetResourceHandle();
    if (!done_) done_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(145), IMAGE_ICON, 16, 16, 0));
    if (!busy_) busy_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(146), IMAGE_ICON, 16, 16, 0));
    const int value = static_cast<int>(wp);
    if (msg == m.installing1) {
        ShowIcon(hwnd_, 1151, busy_);
        SendMessageW(GetDlgItem(1154), PBM_SETPOS, static_cast<WPARAM>(value), 0);
    } else if (msg == m.installing2) {
        if (value != 100) {
            ShowIcon(hwnd_, 1175, busy_);
            ShowIcon(hwnd_, 1151, done_);
        } else {
            ShowIcon(hwnd_, 1175, done_);
        }
        SendMessageW(GetDlgItem(1154), PBM_SETPOS, static_cast<WPARAM>(value), 0);
    } else if (value == 2) {
        EndDialog(hwnd_, IDCANCEL);
    } else {
        if (value == 1182) restart_ = true;
        const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
        if (data && MediaDriverInstalled(*data)) {
            EndDialog(hwnd_, IDOK);
        } else if (RemoveInstallerRegistration(&registrationError_)) {
            registrationRemoved_ = true;
            EndDialog(hwnd_, IDOK);
        } else {
            if (registrationError_) {
                // Said with the others; the next uninstall removes what is left.
                LTclearFailure();
                LTsetFailureDetail("the uninstall entry of Setup cannot be removed");
                LTsetLastError(static_cast<int>(registrationError_));
                TheDrvMang().NoteFailure(LTdescribeFailure());
                LTclearFailure();
            }
            EndDialog(hwnd_, IDCANCEL);
        }
    }
    return FALSE;
}

bool MediaDriverInstalled(const DRVINI_DATA& d) {
    const OSCODE os = GetOsCode();
    for (int k = 0; k < std::min<int>(d.componentCount, kMaxComponents); ++k) {
        const DRVINI_COMPBASE* c = d.components[static_cast<size_t>(k)].get();
        if (!c || c->kind != COMPKIND_INF) continue;
        const std::string name = LTansiText(static_cast<const DRVINI_COMP_INF*>(c)->driverName);
        if (!name.empty() && LTfindPrinterDriver(name.c_str(), os) > 0) return true;
    }
    return false;
}

int RemoveInstallerRegistration(DWORD* error) {
    int result = 1;
    if (error) *error = 0;
    // What was noted of the removed drivers' files goes first: an uninstall
    // cut short after its drivers went ends here when run again, and a note
    // that cannot go keeps the entry, so that the next run tries again.
    if (const LONG e = LTforgetRemovedDriverFiles(); e != ERROR_SUCCESS) {
        if (error) *error = static_cast<DWORD>(e);
        return 0;
    }
    const std::u16string regName = Text(285);
    if (!regName.empty()) {
        // No list of uninstall entries at all holds no entry of ours either.
        const int rc = DeleteUninstallInfo(regName.c_str());
        if (rc != 0 && rc != ERROR_FILE_NOT_FOUND) {
            result = 0;
            if (error) *error = static_cast<DWORD>(rc);
        }
    } else {
        result = 0;
    }
    const bool haveMajor = HasText(281);
    const std::u16string major = Text(281), minor = Text(282), uninstall = Text(283), readme = Text(284);
    const SetupMang& setup = TheSetupMang();
    if (!setup.RegisterUninstall() && !setup.RegisterReadme()) return result;
    if (!haveMajor) return 0;
    std::vector<const WCHAR*> names;
    if (setup.RegisterUninstall()) names.push_back(uninstall.c_str());
    if (setup.RegisterReadme()) names.push_back(readme.c_str());
    DeleteShortcuts(major.c_str(), minor.c_str(), names.data(), static_cast<int>(names.size()));
    return result;
}

namespace {

// Program Files and the install folder below it (Setup.ini InstallDir),
// without backslashes at their ends; false when either is empty.
bool InstallFolderParts(std::u16string& programFiles, std::u16string& dir) {
    getProgramFilesDir(programFiles);
    dir = TheSetupMang().GetInstallDir();
    while (!dir.empty() && dir.front() == u'\\') dir.erase(0, 1);
    while (!dir.empty() && dir.back() == u'\\') dir.pop_back();
    while (!programFiles.empty() && programFiles.back() == u'\\') programFiles.pop_back();
    return !programFiles.empty() && !dir.empty();
}

}  // namespace

bool InstallerRegistrationLeft() {
    const std::u16string regName = Text(285);
    HKEY key = nullptr;
    if (!regName.empty() &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      (u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + regName).c_str(), 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    std::u16string programFiles, dir;
    if (!InstallFolderParts(programFiles, dir)) return false;
    const DWORD a = GetFileAttributesW((programFiles + u"\\" + dir).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteInstallFolder() {
    std::u16string programFiles, dir;
    if (!InstallFolderParts(programFiles, dir)) return false;
    // Only plain names below Program Files: no drive, no "." or "..".
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = dir.find(u'\\', start);
        std::u16string part = dir.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string::npos) return false;
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    const std::u16string folder = programFiles + u"\\" + dir;
    // A link standing for the folder itself goes as a link.
    std::error_code ec;
    const std::string linux = rx::MapPath(std::u16string_view(folder));
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(linux, ec))) {
        std::filesystem::remove(linux, ec);
    } else {
        DelFilesInDir(folder.c_str(), 1);
    }
    SetCurrentDirectoryW(programFiles.substr(0, 3).c_str());
    for (int cut : {2, 1}) {
        size_t at = 0;
        for (int i = 0; i < cut && at != std::u16string::npos; ++i) at = dir.find(u'\\', at ? at + 1 : 0);
        if (at == std::u16string::npos) continue;
        const std::u16string parent = programFiles + u"\\" + dir.substr(0, at);
        if (IsFolderEmpty(parent.c_str())) RemoveDirectoryW(parent.c_str());
    }
    return true;
}

bool CreateRestartMarker() {
    WCHAR temp[1024] = {};
    if (!GetTempPathW(1024, temp)) return false;
    std::u16string path = temp;
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += u"UinsReboot";
    const std::string linux = rx::MapPath(std::u16string_view(path));
    // Exclusive, and not through a link someone placed there.
    int fd = ::open(linux.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
