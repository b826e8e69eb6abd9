// The continuation after the restart.
#include "rebootedpages.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>

#include "drvini.h"
#include "drvmang.h"
#include "drvuninst.h"
#include "fileutil.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "ltunf.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "restartdat.h"
#include "rx/paths.h"
#include "rx/shlobj.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "updateworker.h"

namespace {

// The first failure of the last continuation.
std::mutex g_failureMu;
std::string g_failure;

const PAGETEXT kRebootedTexts[] = {{101, kNoText, kNoText, 0}, {1170, 185, kNoText, 0}, {0, 0, 0, 0}};

int ListOfCode(int code) {
    for (int l = 0; l < kOsListCount; ++l)
        if (kOsListCodes[l] == code) return l;
    return -1;
}

int ListOfClient(int oscode) {
    switch (oscode) {
    case 13: return ListOfCode(OSCODE_WIN98);
    case 1280: return ListOfCode(OSCODE_NT4);
    case 2304: return ListOfCode(OSCODE_WIN2000);
    default: return -1;
    }
}

// Names and paths for the install library's narrow calls: in the ANSI
// code page, as the system's narrow calls read them (the messages stay in
// UTF-8).
std::string Ansi(const std::u16string& text) { return LTansiText(text); }

std::string InfFolder(const std::u16string& infPath) {
    std::string p = Ansi(infPath);
    if (p.find(';') != std::string::npos) {
        size_t slash = p.rfind('\\', p.find(';'));
        if (slash != std::string::npos) p.resize(slash);
    }
    return p;
}

// The Driver.ini data for the line's driver code.
void SelectDriverCode(uint32_t code) {
    DrvMang& dm = TheDrvMang();
    SetupMang& setup = TheSetupMang();
    const WORD destination = static_cast<WORD>(code >> 16);
    if (destination == setup.GetDestination()) {
        if (auto* data = const_cast<DRVINI_DATA*>(dm.GetDriverIni())) {
            data->LoadComponents(code, 1);
            data->LoadOsComponents(code, 1);
        }
        return;
    }
    setup.SetDestination(destination, true);
    setup.ApplySettings();
    dm.LoadDriverIni(setup.GetDrvDir().c_str(), static_cast<WORD>(code & 0xFFFF));
}

const DRVINI_COMP_INF* FindComponent(const std::u16string& driver, int oscode, bool running) {
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    if (!data) return nullptr;
    const int list = running ? -1 : ListOfClient(oscode);
    if (!running && list < 0) return nullptr;
    for (int k = 0; k < std::min<int>(data->componentCount, kMaxComponents); ++k) {
        const DRVINI_COMPBASE* c = data->components[k].get();
        if (!c || c->kind != COMPKIND_INF) continue;
        const DRVINI_COMP_INF* inf =
            running ? static_cast<const DRVINI_COMP_INF*>(c)
                    : (k < data->osComponentCount[list] ? data->osComponents[list][k].get() : nullptr);
        if (inf && inf->driverName == driver) return inf;
    }
    return nullptr;
}

// Whether the printer exists and uses the driver.
bool PrinterWithDriver(const std::u16string& printer, const std::u16string& driver) {
    LTPRINTERINFOW* list = nullptr;
    int ok = 0;
    bool found = false;
    if (LTgetPrintersInfoW(&list, &ok) > 0 && list)
        for (LTPRINTERINFOW* p = list; p->printerName && !found; ++p)
            found = printer == p->printerName && p->driverName && driver == p->driverName;
    if (list) LTreleasePrintersInfoW(list);
    return found;
}

// Marks the staging (base ends in "\\") as one whose drivers a start began
// to install.
void MarkInstalling(const std::u16string& base) {
    const std::u16string marker = base + kRestartInstallingName;
    if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace

RestartOutcome ContinueUpdate(const std::u16string& folder, bool removeWhenDone) {
    RestartOutcome r;
    std::u16string base = folder;
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    const std::u16string path = base + kRestartFileName;
    std::string bytes;
    if (!ReadRestartBytes(path, bytes)) {
        r.errors = 1;
        return r;
    }
    const RestartFile file = SplitRestartFile(bytes);
    r.resumed = GetFileAttributesW((base + kRestartInstallingName).c_str()) != INVALID_FILE_ATTRIBUTES;
    const int running = GetOsCode();
    // A driver that fails to install stops the walk at its line: that line
    // and every later one wait for a later start.
    bool stopped = false;
    std::string keep;
    auto why = [&](const std::string& what) {
        if (!r.why.empty()) return;
        const std::string detail = LTdescribeFailure();
        r.why = what + (detail.empty() ? std::string() : ": " + detail);
    };
    for (const std::string& text : file.lines) {
        auto later = [&] {
            keep += text + "\r\n";
            ++r.kept;
        };
        if (stopped) {
            later();
            continue;
        }
        const RestartLine line = ParseRestartLine(text);
        if (line.kind == RestartLine::Unknown) {
            ++r.done;
            continue;
        }
        const bool isRunning = line.kind == RestartLine::Printer || line.oscode == running;
        const int oscode = line.kind == RestartLine::Printer ? running : line.oscode;
        // A printer already back with its driver was added by an earlier
        // start: only what follows the adding (its colour profiles) is done
        // again.
        const bool back = line.kind == RestartLine::Printer && PrinterWithDriver(line.printer, line.driver);
        const int osIndex = LTgetOSIndex(oscode);
        SelectDriverCode(line.code);
        const DRVINI_COMP_INF* comp = FindComponent(line.driver, oscode, isRunning);
        DRIVERFROMINF* record = nullptr;
        LTclearFailure();
        if (comp) {
            char inf[1024] = {};
            const std::string narrow = Ansi(line.driver);
            if (LTfindPrinterDriver(narrow.c_str(), oscode) > 0) {
                if (LTGetInfFile(InfFolder(comp->infPath).c_str(), "Printer", inf, nullptr))
                    LTGetDriverData(inf, "", osIndex, 1, &record);
            } else if (LTGetInfFile(InfFolder(comp->infPath).c_str(), "Printer", inf, nullptr)) {
                // The old driver's removal before the restart was cut short
                // after the driver went: its files and INF copy go first.
                UNFINFO left{};
                int restart = 0;
                if (isRunning && LTfindLeftoverUnf(narrow.c_str(), &left)) LTuninstFromUnf(left.path, oscode, &restart);
                MarkInstalling(base);
                DWORD reboot = 0;
                const std::string src = Ansi(comp->srcDir);
                if (LTInstallPrinterDriver(src.c_str(), inf, "", osIndex, 1, &reboot, 0, &record, nullptr,
                                           GetDrvMangMessages().installing2, 0) != 0) {
                    if (record) LTFreeDriverData(record);
                    ++r.errors;
                    why("the driver " + rx::ToUtf8(line.driver) + " was not installed");
                    stopped = true;
                    later();
                    continue;
                }
                ++r.installed;
            }
        }
        bool ok = true;
        if (line.kind == RestartLine::Printer) {
            char finalName[1024] = {};
            int suffix = 0;
            const std::string name = Ansi(line.printer), port = Ansi(line.port), location = Ansi(line.location);
            const std::string shown = rx::ToUtf8(line.printer);
            if (back)
                ok = !record || LTsetColorProfiles(name.c_str(), record);
            else
                ok = record && LTAddPrinter(nullptr, record, name.c_str(), port.c_str(), 0, location.c_str(), 0, 0,
                                            nullptr, finalName, &suffix, nullptr, nullptr, nullptr, 1, nullptr) == 0;
            if (ok && line.isDefault) LTSetDefaultPrinterA(finalName[0] ? finalName : name.c_str());
            if (!ok) {
                ++r.errors;
                why(back     ? "the colour profiles of the printer " + shown + " were not installed"
                    : record ? "the printer " + shown + " was not added"
                           : "the printer " + shown + " was not added: the setup copy has no driver " +
                                 rx::ToUtf8(line.driver) + " for it");
            }
        }
        if (record) LTFreeDriverData(record);
        if (ok) {
            ++r.done;
        } else {
            later();
        }
    }
    if (!file.unterminated.empty()) {
        // A line without its end was cut short: it stays for a later start.
        r.unterminated = true;
        ++r.errors;
        keep += file.unterminated;
        ++r.kept;
    }
    std::error_code ec;
    if (keep.empty()) {
        if (removeWhenDone) {
            std::filesystem::remove(rx::MapPath(std::u16string_view(path)), ec);
            std::filesystem::remove(rx::MapPath(std::u16string_view(base + kRestartInstallingName)), ec);
        }
    } else if (!ReplaceRestartFile(path, keep)) {
        ++r.errors;
    }
    return r;
}

DWORD dorestprocessThread(HWND window) {
    // The shell's shortcuts of the registration need COM on this thread.
    CoInitialize(nullptr);
    DrvMang& dm = TheDrvMang();
    dm.SetRestartMode(true);
    const std::u16string folder = GetModuleDir();
    // The staging is this run's while it continues, and the run-once entry
    // that started it (consumed at the logon) stays until the update is
    // done: a continuation that fails or is killed runs again at the next
    // logon.
    const bool held = HoldWorkDir(folder.c_str()) != 0;
    const std::string command = ContinuationCommandA(ContinuationCommand(folder));
    const bool registered = !command.empty() && LTSetRunOnce(command.c_str()) != 0;
    RestartOutcome r = ContinueUpdate(folder, false);
    LTtrace(2, "continuation: %d lines done, %d kept, %d drivers installed, %s, %d errors\n", r.done, r.kept,
            r.installed, r.resumed ? "resumed" : "first start", r.errors);
    // The drivers are registered (the setup copied to the install folder,
    // the uninstall entry, the start-menu items) whether this start installed
    // them or an earlier one that ended before it registered them.
    if (r.installed > 0 || r.resumed) {
        const DRVINI_DATA* data = dm.GetDriverIni();
        for (int k = 0; data && k < std::min<int>(data->componentCount, kUnfMangCount); ++k) {
            const DRVINI_COMPBASE* c = data->components[k].get();
            if (!c || c->kind != COMPKIND_INF) continue;
            if (UnfMang* u = dm.GetAt(k)) u->IsUpdatable(*data);
        }
        if (data) WizardDriverCount() = data->componentCount;
        std::string why;
        if (!dm.installUninstaller(&why)) {
            ++r.errors;
            if (r.why.empty()) r.why = "the uninstaller was not registered" + (why.empty() ? std::string() : ": " + why);
        }
    }
    const std::u16string index = folder + u"\\" + kSettingsIndexName;
    importPrinterInfo(dm, index.c_str(), nullptr);
    CoUninitialize();
    // Nothing left to continue (every line done, the drivers registered, the
    // settings back): Restart.dat goes, then the entry. Until then a start
    // cut short leaves both, and the next logon walks the file again.
    const std::u16string restart = folder + u"\\" + kRestartFileName;
    if (r.errors == 0 && r.kept == 0) {
        std::error_code ec;
        std::filesystem::remove(rx::MapPath(std::u16string_view(restart)), ec);
        std::filesystem::remove(rx::MapPath(std::u16string_view(folder + u"\\" + kRestartInstallingName)), ec);
    }
    const bool pending = GetFileAttributesW(restart.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (registered && !pending) LTRemoveRunOnce(command.c_str());
    // A finished update leaves no staging behind: the folder goes with its
    // owner file (the program runs on from what it has already read).
    if (held && !pending) DelFilesInDir(folder.c_str(), 1);
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        g_failure = r.why;
    }
    const DWORD result = r.errors ? 2 : 1;
    PostMessageW(window, kRebootedDoneMessage, result, 0);
    return result;
}

const PAGETEXT* PageRebooted::GetTextTable() const { return kRebootedTexts; }

INT_PTR PageRebooted::DoModal() {
    EnsureInstallTemplates();
    result_ = 0;
    told_ = false;
    INT_PTR r = PageCore::DoModal();
    if (worker_.joinable()) worker_.join();
    if (result_ == 2 && !told_) ShowFailure();
    return result_ ? result_.load() : r;
}

BOOL PageRebooted::OnInitDialog() {
    PageCore::OnInitDialog();
    HWND self = hwnd_;
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, self] { result_ = static_cast<int>(dorestprocessThread(self)); });
    return TRUE;
}

void PageRebooted::ShowFailure() {
    told_ = true;
    WCHAR text[1024];
    if (!LangText(257, text, 1024)) std::char_traits<char16_t>::copy(text, u"*Failed to Upgrade*", 20);
    // What failed first, then the general advice (what is left runs again
    // at the next logon).
    std::string why;
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        why = g_failure;
    }
    const std::u16string shown = (why.empty() ? std::u16string() : rx::FromUtf8(why) + u".\r\n\r\n") + text;
    MessageBoxLang(shown.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

BOOL PageRebooted::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg != kRebootedDoneMessage) return FALSE;
    if (wp == 2) {
        // The failure is told on this thread, the dialog hidden first.
        ShowWindow(hwnd_, SW_HIDE);
        ShowFailure();
    }
    EndDialog(hwnd_, static_cast<INT_PTR>(wp));
    *result = 0;
    return TRUE;
}
