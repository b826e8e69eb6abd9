// The update worker. It stages first and removes afterwards: until the
// uninstall starts nothing of the system has changed, so a failure removes
// only the staging; from the uninstall on the staging always stays, so the
// continuation (or a start of the staged copy by hand) can bring back what
// was removed.
#include "updateworker.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "drvini.h"
#include "drvmang.h"
#include "drvuninst.h"
#include "fileutil.h"
#include "installpages.h"
#include "instsetpages.h"
#include "ltlib.h"
#include "osinfo.h"
#include "pagemang.h"
#include "pendingupdate.h"
#include "quilletapp.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "uninstallpages.h"
#include "updatecheck.h"
#include "wizardtext.h"
#include "wupsession.h"

namespace {

std::string g_lastError;

std::u16string Text(int id, const WCHAR* fallback) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string(fallback);
}

std::u16string WithoutBold(std::u16string t) {
    for (size_t at = t.find(u"<B>"); at != std::u16string::npos; at = t.find(u"<B>")) t.erase(at, 3);
    return t;
}

std::u16string Quoted(const std::u16string& s) {
    return s.find(u' ') != std::u16string::npos ? u"\"" + s + u"\"" : s;
}

std::u16string Slash(std::u16string s) {
    if (!s.empty() && s.back() != u'\\') s += u'\\';
    return s;
}

bool StartsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(s[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// path below base, without a leading backslash; empty when it is not below.
std::u16string RelativeTo(const std::u16string& path, const std::u16string& base) {
    std::u16string b = base;
    while (!b.empty() && b.back() == u'\\') b.pop_back();
    if (!StartsWithNoCase(path, b) || (path.size() > b.size() && path[b.size()] != u'\\')) return {};
    std::u16string rest = path.substr(b.size());
    while (!rest.empty() && rest.front() == u'\\') rest.erase(0, 1);
    return rest;
}

int ListOfCode(int code) {
    for (int l = 0; l < kOsListCount; ++l)
        if (kOsListCodes[l] == code) return l;
    return -1;
}

// The component list index of a client family of the Restart.dat lines.
int ListOfClient(int oscode) {
    switch (oscode) {
    case 13: return ListOfCode(OSCODE_WIN98);
    case 1280: return ListOfCode(OSCODE_NT4);
    case 2304: return ListOfCode(OSCODE_WIN2000);
    default: return -1;
    }
}

uint32_t SelectedCode(const DRVINI_DATA& d) {
    return d.selectedCode >= 0 && d.selectedCode < std::min<int>(d.driverCodeCount, kMaxDriverCodes)
               ? d.driverCodes[d.selectedCode]
               : 0;
}

const DRVINI_COMP_INF* Component(const DRVINI_DATA& d, int oscode, int k) {
    if (k < 0 || k >= kMaxComponents) return nullptr;
    if (oscode < 0) {
        const DRVINI_COMPBASE* c = k < d.componentCount ? d.components[k].get() : nullptr;
        return c && c->kind == COMPKIND_INF ? static_cast<const DRVINI_COMP_INF*>(c) : nullptr;
    }
    const int l = ListOfClient(oscode);
    return l >= 0 && k < d.osComponentCount[l] ? d.osComponents[l][k].get() : nullptr;
}

uint32_t CodeFor(const DRVINI_DATA& d, const DRVINI_COMP_INF* c) {
    if (!c || !c->driverCode || DriverLangChosenFlag()) return SelectedCode(d);
    return c->driverCode;
}

// Copies the source folders of the drivers written into Restart.dat.
bool CopySources(const std::vector<RestartDriver>& drivers, const std::u16string& work,
                 const std::u16string& programDir, const std::u16string& relDrivers) {
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    const bool latest = LatestDownloadFlag() != 0;
    const std::u16string latestDir = Slash(TheSetupMang().GetLatestDriverDir());
    for (size_t k = 0; k < drivers.size(); ++k) {
        const RestartDriver& d = drivers[k];
        if (!d.loaded) continue;
        std::vector<const DRVINI_COMP_INF*> comps;
        for (const RestartClient& c : d.clients)
            if (c.selected && c.mediaHas) comps.push_back(Component(*data, c.oscode, static_cast<int>(k)));
        if (d.selected && d.installed) comps.push_back(Component(*data, -1, static_cast<int>(k)));
        for (const DRVINI_COMP_INF* c : comps) {
            if (!c) return false;
            std::u16string rel;
            if (latest) {
                if (!StartsWithNoCase(c->srcDir, latestDir) || relDrivers.empty()) return false;
                rel = relDrivers + u"\\" + c->srcDir.substr(latestDir.size());
            } else {
                rel = RelativeTo(c->srcDir, programDir);
            }
            if (rel.empty()) return false;
            const std::u16string target = work + rel;
            if (!CreateDirChain(target.c_str()) || !CpyFilesInDir(c->srcDir.c_str(), target.c_str(), 0)) return false;
        }
    }
    return true;
}

// The system's text of an error ("There is not enough space on the disk
// (112)"); empty for none.
// In the wizard's language: a full disk, a denied access and a missing file
// in words, another by its number (the English is the system's own text).
std::string SystemCause(DWORD error) {
    if (!error) return {};
    LTclearFailure();
    LTsetLastError(static_cast<int>(error));
    const std::u16string text = rx::FromUtf8(LTdescribeFailure());
    LTclearFailure();
    LTsetLastError(0);
    const std::u16string code = rx::FromUtf8(std::to_string(error));
    switch (error) {
    case ERROR_DISK_FULL: return WizardText(379, u"%SYSTEM%", {{u"SYSTEM", text}});
    case ERROR_ACCESS_DENIED: return WizardText(380, u"%SYSTEM%", {{u"SYSTEM", text}});
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return WizardText(381, u"%SYSTEM%", {{u"SYSTEM", text}});
    default: return WizardText(382, u"%SYSTEM%", {{u"SYSTEM", text}, {u"CODE", code}});
    }
}

// A step of the staging that failed, in the wizard's language.
std::string StageText(int id, const char16_t* english, const std::string& staging, const std::string& file = {}) {
    return WizardText(id, english, {{u"FOLDER", rx::FromUtf8(staging)}, {u"FILE", rx::FromUtf8(file)}});
}

DWORD ErrorOfErrno(int e) {
    return e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL
           : e == ENOENT              ? ERROR_FILE_NOT_FOUND
           : e == EACCES || e == EPERM ? ERROR_ACCESS_DENIED
                                       : ERROR_WRITE_FAULT;
}

// Steps 10 to 16 of the staging; the label of the failing step, or empty.
// why: what failed, with the system's reason.
std::string Stage(const std::u16string& work, const std::u16string& defaultPrinter, std::string& why) {
    SetupMang& setup = TheSetupMang();
    const std::u16string programDir = GetModuleDir();
    const std::u16string relDrivers = RelativeTo(setup.GetDrvDir(), programDir);
    std::string staging = rx::ToUtf8(work);
    if (!staging.empty() && staging.back() == '\\') staging.pop_back();
    auto failed = [&](const char* label, const std::string& what, DWORD error) {
        const std::string cause = SystemCause(error);
        why = what + (cause.empty() ? std::string() : ": " + cause);
        return std::string(label);
    };
    SetLastError(0);
    if (!CpyDirsOnly(programDir.c_str(), work.c_str(), 0))
        return failed("#2-1", StageText(440, u"the folders of Setup cannot be copied into %FOLDER%", staging), GetLastError());
    const std::u16string driversCopy = work + relDrivers;
    SetLastError(0);
    if (LatestDownloadFlag() && !CpyDirsOnly(setup.GetLatestDriverDir().c_str(), driversCopy.c_str(), 0))
        return failed("#2-2", StageText(441, u"the folders of the downloaded driver cannot be copied into %FOLDER%", staging), GetLastError());
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    if (!data) return "#2-3";
    std::error_code ec;
    const std::u16string ini = data->iniPath;
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(driversCopy)), ec);
    std::filesystem::copy_file(rx::MapPath(std::u16string_view(ini)),
                               rx::MapPath(std::u16string_view(Slash(driversCopy) + GetFilePart(ini.c_str()))),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return failed("#2-3", StageText(442, u"%FILE% cannot be copied into %FOLDER%", staging, rx::ToUtf8(ini)), ErrorOfErrno(ec.value()));
    // A downloaded driver: the Driver.ini's signature and the packages as
    // they passed their digests go along, for the continuation to check the
    // staged driver files against them before it installs any.
    if (LatestDownloadFlag()) {
        const std::string kept = rx::MapPath(std::u16string_view(KeptPackagesDir(setup)));
        const std::string sig = rx::MapPath(std::u16string_view(ini + u".sig"));
        if (std::filesystem::exists(sig, ec))
            std::filesystem::copy_file(sig,
                                       rx::MapPath(std::u16string_view(Slash(driversCopy) + GetFilePart(ini.c_str()) +
                                                                       u".sig")),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec && !kept.empty() && std::filesystem::is_directory(kept, ec))
            std::filesystem::copy(kept, rx::MapPath(std::u16string_view(work + kStagedPackagesName)),
                                  std::filesystem::copy_options::overwrite_existing |
                                      std::filesystem::copy_options::recursive,
                                  ec);
        if (ec)
            return failed("#2-3", StageText(443, u"the checked download cannot be copied into %FOLDER%", staging), ErrorOfErrno(ec.value()));
        const DRVINI_DATA* media = TheDrvMang().GetLocalDriverIni();
        const std::string source = media ? rx::ToUtf8(media->url) + "\n" : std::string();
        errno = 0;
        std::FILE* note = std::fopen(rx::MapPath(std::u16string_view(work + kStagedSourceName)).c_str(), "wb");
        const bool noted = note && std::fwrite(source.data(), 1, source.size(), note) == source.size();
        if ((note && std::fclose(note) != 0) || !noted)
            return failed("#2-3", StageText(444, u"the address of the download cannot be noted in %FOLDER%", staging),
                          ErrorOfErrno(errno ? errno : ENOSPC));
        // The key the download passed with, kept where only the installer
        // writes: the logon checks the staged download with it.
        std::string keyWhy;
        if (!KeepUpdateKey(work, UpdateKeyFile(), &keyWhy)) return failed("#2-3", keyWhy, 0);
    } else {
        DropKeptUpdateKey(work);
    }
    SetLastError(0);
    if (!CpyFilesInDirExcept(programDir.c_str(), work.c_str(), relDrivers.c_str(), 0))
        return failed("#2-4", StageText(445, u"the files of Setup cannot be copied into %FOLDER%", staging), GetLastError());
    const std::vector<RestartDriver> drivers = CollectRestartDrivers();
    std::vector<std::u16string> refused;
    const std::string lines = ComposeRestartLines(drivers, GetOsCode(), defaultPrinter, &refused);
    if (!refused.empty()) {
        // A printer whose line would be too long: named, and nothing goes.
        std::u16string t = Text(257, u"*Failed*") + u"\r\n";
        for (const std::u16string& p : refused) t += u"\r\n" + p;
        g_lastError = "#6-8";
        return "#6-8 " + rx::ToUtf8(t);
    }
    SetLastError(0);
    if (!CopySources(drivers, work, programDir, relDrivers))
        return failed("#6-8", StageText(446, u"the new driver's files cannot be copied into %FOLDER%", staging), GetLastError());
    errno = 0;
    if (!ReplaceRestartFile(work + kRestartFileName, SealRestartLines(lines)))
        return failed("#7", StageText(447, u"the record of the printers to come back cannot be written into %FOLDER%", staging),
                      errno ? ErrorOfErrno(errno) : 0);
    return {};
}

// Whether every driver chosen for the update and every printer of a loaded
// driver is still installed.
bool NothingRemoved() {
    DrvMang& dm = TheDrvMang();
    const DRVINI_DATA* data = dm.GetDriverIni();
    const int count = data ? std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount) : 0;
    for (int k = 0; k < count; ++k) {
        UnfMang* u = dm.GetAt(k);
        if (!u || !u->IsLoaded()) continue;
        const std::string name = LTansiText(u->GetDriverName());
        if (u->IsSelected() && LTfindPrinterDriver(name.c_str(), GetOsCode()) <= 0) return false;
        for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode; ++o)
            if (u->IsOtherOsSelected(o->oscode) && LTfindPrinterDriver(name.c_str(), o->oscode) <= 0) return false;
        for (int i = 0; i < u->GetPrinterCount(); ++i) {
            std::u16string printer = u->GetPrinterName(i);
            HANDLE h = nullptr;
            if (!OpenPrinterW(printer.data(), &h, nullptr)) return false;
            ClosePrinter(h);
        }
    }
    return true;
}

}  // namespace

const std::string& LastUpdateError() { return g_lastError; }

std::vector<RestartDriver> CollectRestartDrivers() {
    std::vector<RestartDriver> out;
    DrvMang& dm = TheDrvMang();
    const DRVINI_DATA* data = dm.GetDriverIni();
    if (!data) return out;
    const int count = std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount);
    for (int k = 0; k < count; ++k) {
        RestartDriver d;
        UnfMang* u = dm.GetAt(k);
        if (u && u->IsLoaded()) {
            d.name = u->GetDriverName();
            d.loaded = true;
            d.selected = u->IsSelected() != 0;
            d.installed = u->GetCurUnf() != nullptr;
            d.code = CodeFor(*data, Component(*data, -1, k));
            for (int family : {13, 1280, 2304}) {
                RestartClient c;
                c.oscode = family;
                c.selected = u->IsOtherOsSelected(family) != 0;
                c.mediaHas = FindOsUnf(*u, family) != nullptr;
                c.code = CodeFor(*data, Component(*data, family, k));
                d.clients.push_back(c);
            }
            for (int i = 0; i < u->GetPrinterCount(); ++i) {
                RestartPrinter p;
                p.name = u->GetPrinterName(i);
                p.port = u->GetPrinterPort(i) ? u->GetPrinterPort(i) : u"";
                p.location = i < static_cast<int>(u->printerLocations.size()) ? u->printerLocations[i] : u"";
                d.printers.push_back(p);
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::u16string RunOnceCommand(const std::u16string& uninstaller, const std::u16string& program, WORD language,
                              const std::u16string& setupIniName) {
    std::u16string cmd = Quoted(uninstaller) + u" " + Quoted(program);
    if (language) {
        std::u16string hex;
        for (int shift = 12; shift >= 0; shift -= 4) hex += u"0123456789abcdef"[(language >> shift) & 15];
        cmd += u" /LANG:" + hex;
    }
    if (!setupIniName.empty()) cmd += u" " + Quoted(setupIniName);
    return cmd;
}

std::u16string ContinuationCommand(const std::u16string& workFolder) {
    SetupMang& setup = TheSetupMang();
    const std::u16string work = Slash(workFolder);
    WCHAR runOnce[260] = {};
    ReadSetupIni(setup.GetSetupIniPath().c_str(), 18, runOnce, 260, u"Parvex.exe");
    const WCHAR* iniName = setup.GetSetupIniName();
    return RunOnceCommand(work + GetFilePart(runOnce), work + GetModuleName(), setup.GetCurLangId(),
                          iniName ? iniName : u"");
}

std::string ContinuationCommandA(const std::u16string& command) {
    std::string ansi(command.size() * 2 + 2, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, command.c_str(), static_cast<int>(command.size()), ansi.data(),
                                      static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0 && ansi.size() <= 1024 ? ansi : std::string();
}

void RunUpdateWorker(PageCore& bar, bool useCurrent) {
    DrvMang& dm = TheDrvMang();
    SetupMang& setup = TheSetupMang();
    g_lastError.clear();
    const DRVINI_DATA* data = dm.GetDriverIni();
    const int count = data ? std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount) : 0;
    // 1. A connection printer of any loaded driver blocks the update.
    for (int k = 0; k < count; ++k) {
        UnfMang* u = dm.GetAt(k);
        if (!u || !u->IsLoaded()) continue;
        for (int i = 0; i < u->GetPrinterCount(); ++i) {
            const std::u16string name = u->GetPrinterName(i);
            if (name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\') {
                MessageBoxLang(Text(156, u"*Drivers used by connection printers are not to be updated*").c_str(),
                               MB_OK | MB_ICONEXCLAMATION, 0);
                return;
            }
        }
    }
    const std::u16string warning = WithoutBold(Text(145, u"*Driver configurations will be all reset*"));
    // 3. The driver in use stays: install what the install page chose.
    if (setup.setupMode == 0 && useCurrent) {
        for (int k = 0; k < count; ++k)
            if (UnfMang* u = dm.GetAt(k)) {
                u->SetSelected(false);
                for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode; ++o) u->SelectOtherOs(o->oscode, false);
            }
        bar.SendCommand(1176);
        bar.SendCommand(102);
        return;
    }
    if (MessageBoxLang(warning.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION, 0) != IDOK) return;
    // The newer packages of the rows ticked in the list, and of no other.
    if (LatestDownloadFlag()) {
        InstallServices& s = TheInstallServices();
        if (!s.webDownload || !s.webDownload(bar.GetSafeHwnd(), dm.GetAt(0))) return;
    }
    WCHAR def[1024] = {};
    DWORD size = sizeof def;
    if (!LTgetDefaultPrinterW(def, &size)) def[0] = 0;
    const std::u16string defaultPrinter = def;
    const std::u16string failed = Text(257, u"*Failed*");
    // After a failure with a known cause: what follows, nothing else (the
    // general advice is for a failure without one).
    const std::u16string unchanged =
        Text(297, u"The printer driver was not updated: the installed driver and its printers are as they were.");
    const std::u16string goesOn =
        Text(296, u"The printer driver update is not finished yet. It goes on at the next logon.");
    auto told = [&](const std::string& why, const std::u16string& then) {
        return why.empty() ? failed : MessageSentences({why}) + then;
    };

    // The staging. Nothing is removed yet: a failure takes only the staging.
    std::u16string work;
    int created = 0;
    SetLastError(0);
    MakeTempWorkDir(work, &created);
    if (!created || work.empty()) {
        g_lastError = "#1";
        WCHAR temp[1024] = {};
        const DWORD error = GetLastError();
        GetTempPathW(1024, temp);
        const std::string cause = SystemCause(error);
        MessageBoxLang(told(StageText(448, u"the work folder of the update cannot be made in %FOLDER%",
                                      rx::ToUtf8(temp)) +
                                (cause.empty() ? std::string() : ": " + cause),
                            unchanged)
                           .c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        bar.SendCommand(1177);
        return;
    }
    work = Slash(work);
    std::string why;
    std::string step = Stage(work, defaultPrinter, why);
    if (!step.empty()) {
        if (g_lastError.empty()) g_lastError = step.substr(0, step.find(' '));
        const size_t space = step.find(' ');
        const std::u16string shown =
            space == std::string::npos ? told(why, unchanged) : rx::FromUtf8(step.substr(space + 1));
        DelFilesInDir(work.c_str(), 1);
        DropKeptUpdateKey(work);
        MessageBoxLang(shown.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        bar.SendCommand(1177);
        return;
    }

    // The run-once entry, before anything is removed: the uninstaller
    // program (copied into the owner-only staging) starts the staged
    // installer at the next logon, also after a run that stops half way.
    WCHAR runOnce[260] = {};
    ReadSetupIni(setup.GetSetupIniPath().c_str(), 18, runOnce, 260, u"Parvex.exe");
    const std::u16string parvexSource = Slash(setup.GetSubDir()) + runOnce;
    const std::u16string parvexCopy = work + GetFilePart(runOnce);
    const std::string command = ContinuationCommandA(ContinuationCommand(work));
    SetLastError(0);
    bool registered = CopyFileForce(parvexSource.c_str(), parvexCopy.c_str()) != 0;
    DWORD registerError = registered ? 0 : GetLastError();
    if (registered) {
        std::error_code ec;
        std::filesystem::permissions(rx::MapPath(std::u16string_view(parvexCopy)),
                                     std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
        // Kept by the logon until the continuation has run to its end, and
        // noted in the staging (a registry found damaged before the logon
        // loses the entry).
        SetLastError(0);
        // The note says too where Setup's program files came from and how
        // they were staged, and where the installed Setup's are: the logon
        // takes one that went or was cut again from there.
        registered = !command.empty() &&
                     NoteContinuation(work, LTwideText(command.c_str()),
                                      StagedProgramsNote(GetModuleDir(), work, InstallerFolder())) &&
                     LTSetRunOnceUntilDone(command.c_str()) != 0;
        if (!registered) registerError = GetLastError();
    }
    if (!registered) {
        // Nothing would continue the update after a restart: nothing is
        // removed; the staging goes.
        g_lastError = "#9";
        DelFilesInDir(work.c_str(), 1);
        DropKeptUpdateKey(work);
        const std::string cause = SystemCause(registerError);
        MessageBoxLang(told(WizardText(366, u"the update cannot be registered to go on at the next logon") +
                                (cause.empty() ? std::string() : ": " + cause),
                            unchanged)
                           .c_str(),
                       MB_OK | MB_ICONEXCLAMATION, 0);
        bar.SendCommand(1177);
        return;
    }
    rx::FaultStep("update.continuation-registered");

    // The uninstall saves the printers' settings into the staging.
    dm.ExportFolder() = work;
    dm.SetPrintersComeBack(true);
    if (bar.partner) bar.partner->confirmed = nullptr;
    bar.SendCommand(1171);
    dm.ExportFolder().clear();
    dm.SetPrintersComeBack(false);
    const bool removed = bar.partner && bar.partner->confirmed == &TheUninstalling();
    if (!removed) {
        g_lastError = "#8";
        // Why, as the uninstall worker noted it, then what follows: nothing
        // was removed (a printer's settings could not be saved), so the
        // installation is as it was and nothing needs to continue; or the
        // rest goes on at the next logon.
        const bool nothing = NothingRemoved();
        const std::u16string because = dm.FailureSentences();
        const std::u16string shown = because.empty() ? failed : because + (nothing ? unchanged : goesOn);
        MessageBoxLang(shown.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        if (nothing) {
            LTRemoveRunOnce(command.c_str());
            DelFilesInDir(work.c_str(), 1);
            DropKeptUpdateKey(work);
            bar.SendCommand(1177);
            return;
        }
    }
    // The package's peer-to-peer monitor for the staged installer's printers
    // (Windows 9x): added, its files replaced only by a newer monitor.
    if (removed) InstallPackageP2PMonitor();

    // The staging is its continuation's now: it runs at the next logon, or
    // when another Setup finishes the update.
    LetGoWorkDir(work.c_str());
    const std::u16string reboot = WithoutBold(Text(160, u"*Need reboot*"));
    if (MessageBoxLang(reboot.c_str(), MB_OKCANCEL | MB_ICONINFORMATION, 0) == IDOK) RebootSystem();
    bar.SendCommand(1177);
}
