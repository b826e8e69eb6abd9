// The install page, its button bar and the review of what was installed.
#include "installpages.h"

#include <algorithm>
#include <string>

#include "drvini.h"
#include "drvmang.h"
#include "drvuninst.h"
#include "instsetpages.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "osinfo.h"
#include "pagemang.h"
#include "progresspages.h"
#include "quilletapp.h"
#include "rx/losses.h"
#include "rx/commctrl.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "uninstallpages.h"

namespace {

const PAGETEXT kInstallTexts[] = {{1015, 116, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kInstallSTexts[] = {{1030, 124, kNoText, 0}, {1029, 125, kNoText, 0}, {1031, 126, kNoText, 0},
                                   {1028, 127, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kReviewTexts[] = {{101, 211, kNoText, 0}, {1095, 212, kNoText, 0}, {1097, 220, kNoText, 0},
                                 {0, 0, 0, 0}};
const PAGELAYOUT kInstallLayout[] = {{1015, 1, 2, 1, 38, 0}, {1014, 0, 3, 3, 37, 15}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kInstallSLayout[] = {
    {1030, 1, 25, 1, 7, 0}, {1029, 1, 18, 1, 7, 0}, {1031, 1, 33, 1, 7, 0}, {1028, 1, 2, 1, 12, 0}, {0, -1, 0, 0, 0, 0}};

// Whether the last registration of Setup's own files was stopped by a full
// disk: the advice after it is then to free some space.
bool g_registrationDiskFull = false;

// Whether this run's registration waits for the finish page's default
// printer before the install folder's marker says it is whole.
bool g_registrationAwaitsFinish = false;

// Setup's own files and its uninstall entry; what kept them out is noted
// as the installation's failure, to be said with it. The marker says the
// registration is whole only once the finish page gave the default printer
// (FinishInstallRegistration), so that a run cut short before that is
// finished by the next Setup.
int RegisterUninstaller() {
    std::string why;
    DWORD error = 0;
    g_registrationDiskFull = false;
    g_registrationAwaitsFinish = false;
    if (TheDrvMang().installUninstaller(&why, &error, false)) {
        g_registrationAwaitsFinish = true;
        // The installation's set-up is written again (after the printers'):
        // what went of it with a store lost is made good for everyone.
        rx::MadeGood("setup", rx::LossScope::OfMachine());
        rx::MadeGood("printers", rx::LossScope::OfMachine());
        return 1;
    }
    g_registrationDiskFull = error == ERROR_DISK_FULL;
    TheDrvMang().NoteFailure("Setup's own files and its uninstall entry were not installed" +
                             (why.empty() ? std::string() : ": " + why));
    return 0;
}
int DownloadNewest(HWND, UnfMang* records) { return TheDrvMang().WebDownload(records); }

InstallServices g_services;

std::u16string Text(int id) {
    WCHAR buf[500];
    return LangText(id, buf, 500) ? std::u16string(buf) : std::u16string();
}

std::u16string TextOr(int id, const WCHAR* fallback) {
    WCHAR buf[500];
    return LangText(id, buf, 500) ? std::u16string(buf) : std::u16string(fallback);
}

// The advice after Setup's own files could not be installed: to free some
// space after a full disk, else the general one.
std::u16string RegistrationAdvice(bool diskFull) {
    return diskFull ? TextOr(271, u"*Out of Disk Space*") : TextOr(257, u"*Error Occured*");
}

void AddRow(HWND view, const std::u16string& label, const std::u16string& value) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = const_cast<WCHAR*>(label.c_str());
    int row = static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    if (row < 0) return;
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<WCHAR*>(value.c_str());
    SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
}

void AddColumn(HWND view, int index, const std::u16string& title, int width) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = width;
    col.pszText = const_cast<WCHAR*>(title.c_str());
    SendMessageW(view, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&col));
}

void SetColumnTitle(HWND view, int index, const std::u16string& title) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = const_cast<WCHAR*>(title.c_str());
    SendMessageW(view, LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(&col));
}

bool AnySelected(const DRVINI_DATA& d) {
    for (int k = 0; k < std::min<int>(d.componentCount, kMaxComponents); ++k)
        if (d.IsCompSelected(k)) return true;
    return false;
}

}  // namespace

InstallServices::InstallServices() : installUninstaller(RegisterUninstaller), webDownload(DownloadNewest) {}

InstallServices& TheInstallServices() { return g_services; }

int FinishInstallRegistration() {
    if (!g_registrationAwaitsFinish) return 1;
    if (!MarkInstallerRegistrationWhole()) return 0;
    g_registrationAwaitsFinish = false;
    return 1;
}

namespace {

// The colour profiles of the media drivers' printers that an installation
// cut short before they were associated (a kill, a full disk as the
// printer was added): each printer of a driver whose INF names profiles
// gets those it lacks. 1 when all have them; else 0, with the printer in
// printer and the failure noted (LTdescribeFailure).
int FinishColourProfiles(DrvMang& dm, std::u16string& printer) {
    const DRVINI_DATA* data = dm.GetDriverIni();
    if (!data) return 1;
    const int osIndex = LTgetOSIndex(LTgetOSCode());
    const int count = std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount);
    for (int i = 0; i < count; ++i) {
        UnfMang* u = dm.GetAt(i);
        const DRVINI_COMPBASE* c = data->components[static_cast<size_t>(i)].get();
        if (!u || !u->IsDriverInstalled() || u->GetPrinterCount() <= 0 || !c || !c->valid ||
            c->kind != COMPKIND_INF)
            continue;
        std::string folder = LTansiText(static_cast<const DRVINI_COMP_INF*>(c)->infPath);
        if (const size_t semi = folder.find(';'); semi != std::string::npos)
            if (const size_t slash = folder.rfind('\\', semi); slash != std::string::npos) folder.resize(slash);
        char inf[1024] = {};
        DRIVERFROMINF* record = nullptr;
        if (!LTGetInfFile(folder.c_str(), "Printer", inf, nullptr) ||
            LTGetDriverData(inf, "", osIndex, 1, &record) <= 0 || !record) {
            if (record) LTFreeDriverData(record);
            continue;  // the media's INF unread: nothing is known of its profiles
        }
        int all = 1;
        for (int p = 0; p < u->GetPrinterCount() && all; ++p) {
            const WCHAR* name = u->GetPrinterName(p);
            if (!name || !*name) continue;
            const std::string narrow = LTansiText(name);
            if (LTcolorProfilesAssociated(narrow.c_str(), record)) continue;
            LTclearFailure();
            LTsetLastError(0);
            if (LTsetColorProfiles(narrow.c_str(), record)) continue;
            printer = name;
            all = 0;
        }
        LTFreeDriverData(record);
        if (!all) return 0;
    }
    return 1;
}

}  // namespace

int FinishCutShortRegistration() {
    static bool tried = false;
    if (tried) return 0;
    DrvMang& dm = TheDrvMang();
    bool installed = false;
    for (int i = 0; i < kUnfMangCount && !installed; ++i)
        if (UnfMang* u = dm.GetAt(i)) installed = u->IsDriverInstalled() != 0;
    if (!installed || dm.IsRestartMode() || !InstallerRegistrationCutShort()) return 0;
    tried = true;
    std::string why;
    DWORD error = 0;
    auto tell = [](const std::string& what, const std::string& why, bool diskFull) {
        const std::u16string said = MessageSentences({what + (why.empty() ? std::string() : ": " + why)});
        MessageBoxLang((said + RegistrationAdvice(diskFull)).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        return 0;
    };
    // The printers the cut-short run added get the colour profiles it did
    // not come to associate.
    if (std::u16string printer; !FinishColourProfiles(dm, printer)) {
        const int e = LTgetLastError();
        return tell("the colour profiles of the printer " + rx::ToUtf8(printer) + " were not installed",
                    LTdescribeFailure(), e == ERROR_DISK_FULL);
    }
    if (!dm.installUninstaller(&why, &error, false))
        return tell("Setup's own files and its uninstall entry were not installed", why, error == ERROR_DISK_FULL);
    // The finish page never came to give the default printer: the first
    // printer of the media's drivers takes it where there is none. Until it
    // has one the registration stays under way, for the next Setup.
    WCHAR current[512] = {};
    DWORD size = 512;
    if (!LTgetDefaultPrinterW(current, &size) || !current[0]) {
        for (int i = 0; i < kUnfMangCount; ++i) {
            UnfMang* u = dm.GetAt(i);
            if (!u || !u->IsDriverInstalled() || u->GetPrinterCount() <= 0) continue;
            const WCHAR* first = u->GetPrinterName(0);
            if (!first || !*first) continue;
            LTclearFailure();
            LTsetLastError(0);
            if (LTSetDefaultPrinterW(first)) break;
            const int e = LTgetLastError();
            return tell("the printer " + rx::ToUtf8(first) + " could not be made the default printer", LTdescribeFailure(),
                        e == ERROR_DISK_FULL);
        }
    }
    if (!MarkInstallerRegistrationWhole())
        return tell("Setup's own files and its uninstall entry were not installed",
                    "the install folder cannot be written", GetLastError() == ERROR_DISK_FULL);
    return 1;
}

const UNFINFO* FindOsUnf(const UnfMang& unf, int oscode) {
    const UNFINFO* a = unf.GetOsUnfs();
    for (size_t i = 0; a && i < unf.perOs.size() && a[i].oscode != 0; ++i)
        if (a[i].oscode == oscode) return &a[i];
    return nullptr;
}

const UNFINFO* FindOtherUnf(const UnfMang& unf, int oscode) {
    for (const UNFINFO* i = unf.GetOtherUnfs(); i && i->oscode != 0; ++i)
        if (i->oscode == oscode) return i;
    return nullptr;
}

bool InstallNeedsUpdate(unsigned oscode) {
    DrvMang& dm = TheDrvMang();
    const DRVINI_DATA* data = dm.GetDriverIni();
    if (!data) return false;
    const int count = std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount);
    for (int k = 0; k < count; ++k) {
        if (!data->IsCompSelected(k)) continue;
        UnfMang* u = dm.GetAt(k);
        if (!u || !u->IsUpdatable(*data)) continue;
        auto newer = [&](int family) {
            const UNFINFO* media = FindOsUnf(*u, family);
            const UNFINFO* installed = FindOtherUnf(*u, family);
            return media && installed && (media->date > installed->date || media->driverCode != installed->driverCode);
        };
        if ((oscode & 0x100) && newer(OSCODE_WIN98SE)) return true;
        if ((oscode & 0x80F800) && newer(OSCODE_NT4)) return true;
        if ((oscode & 0x800000) && newer(OSCODE_WIN2000)) return true;
        const UNFINFO* cur = u->GetCurUnf();
        const UNFINFO* pkg = u->GetUnfInfo();
        if (cur && pkg && (cur->date < pkg->date || cur->driverCode != pkg->driverCode)) return true;
    }
    return false;
}

void FillReviewList(HWND view, int printerLabel, int languageLabel, int componentsLabel, bool economy) {
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    DrvMang& dm = TheDrvMang();
    const PRINTERLIST& printers = dm.GetPrinterList();
    for (int i = 0; i < printers.GetCount(); ++i) {
        const PRINTERENTRY* p = printers.GetAt(i);
        AddRow(view, i == 0 ? Text(printerLabel) : std::u16string(), p->address ? p->address : u"");
    }
    const DRVINI_DATA* data = dm.GetDriverIni();
    if (data) {
        const int count = std::min<int>(data->componentCount, kMaxComponents);
        std::u16string language = u"-";
        for (int k = 0; k < count; ++k) {
            if (!data->IsCompSelected(k)) continue;
            for (int i = 0; i < std::min<int>(data->driverCodeCount, kMaxDriverCodes); ++i)
                if (data->driverCodes[i] == data->components[k]->driverCode) {
                    language = data->driverCodeNames[i];
                    break;
                }
            break;
        }
        AddRow(view, Text(languageLabel), language);
        bool first = true;
        auto addComponents = [&](const DRVINI_DATA& d) {
            for (int k = 0; k < std::min<int>(d.componentCount, kMaxComponents); ++k) {
                if (!d.IsCompSelected(k)) continue;
                AddRow(view, first ? Text(componentsLabel) : std::u16string(), d.components[k]->name);
                first = false;
            }
        };
        addComponents(*data);
        for (const DRVINI_DATA* t = dm.GetToolIni(); t; t = t->next) addComponents(*t);
    }
    if (economy) {
        const DrvMang::OptionFlags& o = dm.Options();
        std::u16string value;
        if (o.economy) {
            const std::pair<BYTE, int> presets[] = {
                {o.economyDuplex, 133}, {o.economyDuplex2in1, 134}, {o.economy2in1, 135}};
            for (const auto& [on, text] : presets) {
                if (!on) continue;
                if (!value.empty()) value += u", ";
                value += Text(text);
            }
        } else {
            value = Text(261);
        }
        AddRow(view, Text(131), value);
    }
}

// ---- install page -------------------------------------------------------------

const PAGETEXT* PageInstall::GetTextTable() const { return kInstallTexts; }

BOOL PageInstall::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageInstall::OnInitDialog() {
    PageCore::OnInitDialog();
    LayoutControls(kInstallLayout);
    HWND view = GetDlgItem(1014);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(view, 0, Text(117), 210);
    AddColumn(view, 1, Text(118), 304);
    return TRUE;
}

void PageInstall::RefreshExtraTexts() {
    if (!hwnd_) return;
    HWND view = GetDlgItem(1014);
    SetColumnTitle(view, 0, Text(117));
    SetColumnTitle(view, 1, Text(118));
}

void PageInstall::RebuildList() {
    FillReviewList(GetDlgItem(1014), 119, 122, 123, EconomyPrintOffered());
    SetHeaderText(WizardMainWindow(), 115);
}

BOOL PageInstall::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_SHOWWINDOW && wp) RebuildList();
    return FALSE;
}

// ---- button bar -----------------------------------------------------------------

const PAGETEXT* PageInstallS::GetTextTable() const { return kInstallSTexts; }

BOOL PageInstallS::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageInstallS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1030, 1029, 1031, 1028, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kInstallSLayout);
    return TRUE;
}

void PageInstallS::OnBtnInstall() {
    DrvMang& dm = TheDrvMang();
    const DRVINI_DATA* data = dm.GetDriverIni();
    if (!data || !AnySelected(*data)) {
        MessageBoxLang(TextOr(140, u"*No Driver to be Installed*").c_str(), MB_OK, 0);
        return;
    }
    if (InstallNeedsUpdate(static_cast<unsigned>(GetOsCode()))) {
        SendCommand(1150);
        return;
    }
    if (LatestDownloadFlag()) {
        int done = g_services.webDownload ? g_services.webDownload(hwnd_, nullptr) : 0;
        if (done == 0) {
            LatestDownloadFlag() = 0;
            SetupMang& setup = TheSetupMang();
            dm.LoadDriverIni(setup.GetDrvDir().c_str(), DriverLangId(setup, dm));
            dm.LoadToolIni(setup.GetToolDir().c_str(), setup.GetLangId());
            if (partner && partner->GetSafeHwnd()) SendMessageW(partner->GetSafeHwnd(), WM_SHOWWINDOW, TRUE, 0);
            return;
        }
    }
    // Before anything is changed, the install folder's marker says that an
    // installation is under way: one cut short before its registration is
    // then finished by the next Setup. A disk too full for the marker takes
    // nothing of the installation either.
    bool madeFolder = false;
    if (!BeginInstallerRegistration(&madeFolder)) {
        const DWORD e = GetLastError();
        if (madeFolder) DeleteInstallFolder();
        LTclearFailure();
        LTsetLastError(static_cast<int>(e));
        const std::u16string said = MessageSentences(
            {"The installation was not begun: the install folder cannot be written" +
             (LTdescribeFailure().empty() ? std::string() : ": " + LTdescribeFailure())});
        MessageBoxLang((said + RegistrationAdvice(e == ERROR_DISK_FULL)).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        SendCommand(102);
        return;
    }
    if (partner) partner->confirmed = nullptr;
    SendCommand(1030);
    bool ok = partner && partner->confirmed == &TheInstalling();
    // An installation that failed with nothing of the media's drivers
    // installed leaves no install folder it made behind.
    if (!ok && madeFolder && !MediaDriverInstalled(*data)) DeleteInstallFolder();
    if (ok && g_services.installUninstaller) ok = g_services.installUninstaller() != 0;
    // Why the installation failed, as its worker or the uninstaller's
    // registration noted it, before the general advice.
    const std::u16string why = ok ? std::u16string() : dm.FailureSentences();
    if (!ok) {
        // A full disk is named as such, not as a stopped spooler; a failure
        // that tells all there is (the installed driver kept as it is)
        // stands alone.
        std::u16string said = why;
        if (dm.FailuresWantAdvice())
            said += RegistrationAdvice(g_registrationDiskFull || dm.FailedForFullDisk());
        else
            while (!said.empty() && (said.back() == u'\n' || said.back() == u'\r')) said.pop_back();
        MessageBoxLang(said.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    } else if (const std::u16string said = dm.NoticeSentences(); !said.empty()) {
        // What the installation did otherwise than asked (a printer that
        // could not have its device's name), before the finish page.
        MessageBoxLang(said.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    }
    SendCommand(102);
}

void PageInstallS::OnBtnSettings() {
    if (partner) partner->confirmed = nullptr;
    SendCommand(1028);
    if (partner && partner->confirmed && partner->GetSafeHwnd())
        SendMessageW(partner->GetSafeHwnd(), WM_SHOWWINDOW, TRUE, 0);
}

BOOL PageInstallS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1030: OnBtnInstall(); return TRUE;
    case 1028: OnBtnSettings(); return TRUE;
    case 1029:
    case 1031: SendCommand(id); return TRUE;
    default: return FALSE;
    }
}

// ---- review -------------------------------------------------------------------

const PAGETEXT* PageReview::GetTextTable() const { return kReviewTexts; }

INT_PTR PageReview::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

BOOL PageReview::OnInitDialog() {
    PageCore::OnInitDialog();
    HWND view = GetDlgItem(1096);
    RECT client{};
    GetClientRect(view, &client);
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    if (bar <= 0) bar = 16;
    AddColumn(view, 0, Text(213), 170);
    AddColumn(view, 1, Text(214), client.right - client.left - bar - 1 - 170);
    FillReviewList(view, 215, 218, 219, false);
    return TRUE;
}

BOOL PageReview::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1097 && code == BN_CLICKED) {
        EndDialog(hwnd_, 1079);
        return TRUE;
    }
    return FALSE;
}

void PageReview::OnCancelRequest() {
    if (hwnd_) EndDialog(hwnd_, 1079);
}
