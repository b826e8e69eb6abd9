// The port monitors of network printers on Windows 9x and NT 4.0 (the
// maker's peer-to-peer monitor and the "OSTREL Port+" package), and the
// watcher that hides the system's new-hardware wizard while a USB driver
// installs on Windows 9x. On the later systems of the platform's profiles
// the monitor step has nothing to do.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drvinstall.h"
#include "drvmang.h"
#include "ltlib.h"
#include "p2pconfig.h"
#include "rx/uiactions.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

constexpr char16_t kVxDServerClass[] = u"Windows 32-bit VxD Message Server";

}  // namespace

// ---- the monitors ----------------------------------------------------------------

int installMonitoP2P(DrvMang* m) {
    if (!LTis9x(LTgetOSCode())) return 1;
    const DrvMang::MonitorSetup& s = m->GetMonitorSetup();
    m->SetP2PMonitor(LTfindMonitor(s.monitorName.c_str()) ? 1 : 0);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const int newer = CheckP2PMonitorVersion(s.p2pDir.c_str(), system, nullptr);
    return installRiloP2PMonitor_OEM(s.p2pDir.c_str(), s.sysFiles.c_str(), s.winFiles.c_str(), s.monitorName.c_str(),
                                     s.monitorFile.c_str(), s.p2pWorkDir.c_str(), m->HasP2PMonitor(), newer);
}

int installMonitorOSTRELP2P(DrvMang* m) {
    const OSCODE os = LTgetOSCode();
    if (!LTis9x(os) && !LTisNT4(os)) return 1;
    if (LTfindMonitor("OSTREL Port+")) return 1;
    const DrvMang::MonitorSetup& s = m->GetMonitorSetup();
    WORD language = 0;
    if (std::shared_ptr<const DRVINI_DATA> ini = m->SnapshotDriverIni();
        ini && ini->selectedCode >= 0 && ini->selectedCode < ini->driverCodeCount)
        language = static_cast<WORD>(ini->driverCodes[static_cast<size_t>(ini->selectedCode)] & 0xFFFF);
    // The entry of that very language, else the last of its primary language.
    const std::string* text = nullptr;
    for (const auto& [id, t] : s.ostrelLangs)
        if (id == language) {
            text = &t;
            break;
        }
    if (!text)
        for (const auto& [id, t] : s.ostrelLangs)
            if ((id & 0x3FF) == (language & 0x3FF)) text = &t;
    return installOSTRELP2PMonitor(s.ostrelSetup.c_str(), s.ostrelSetupArgs.c_str(), s.tempDir.c_str(), language,
                                   text ? text->c_str() : nullptr);
}

int installMonitor(DrvMang* m, const PRINTERLIST& list) {
    if (!list.HasNetworkEntry()) return 1;
    switch (m->GetMonitorKind()) {
    case 0: return installMonitoP2P(m);
    case 1: return installMonitorOSTRELP2P(m);
    default: return 1;
    }
}

void DeleteDriverDatabase9x() {
    if (!LTis9x(LTgetOSCode())) return;
    char windows[MAX_PATH] = {};
    if (!GetWindowsDirectoryA(windows, MAX_PATH)) return;
    for (const char* name : {"drvdata.bin", "drvidx.bin"}) {
        char path[MAX_PATH + 32];
        std::snprintf(path, sizeof path, "%s\\Inf\\%s", windows, name);
        DeleteFileA(path);  // a database that is not there is fine
    }
}

// ---- the new-hardware wizard watcher -----------------------------------------------

struct WizardWatcher {
    std::mutex mu;
    std::condition_variable wake;
    bool stop = false;
    DWORD wizardProcess = 0;
    std::vector<HWND> hidden;
    std::atomic<bool> ended{false};
    std::thread thread;

    // Waits ms milliseconds or until told to stop; true when told.
    bool Sleep(DWORD ms) {
        std::unique_lock lock(mu);
        return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop; });
    }

    ~WizardWatcher() {
        {
            std::lock_guard lock(mu);
            stop = true;
        }
        wake.notify_all();
        // The watcher may be hiding a window of this thread: its messages
        // are handled while it ends.
        while (thread.joinable() && !ended) rx::ui::WaitForSentMessages(10);
        if (thread.joinable()) thread.join();
        // The wizards it hid are cancelled.
        for (HWND w : hidden)
            if (IsWindow(w)) SendMessageW(w, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
        hidden.clear();
    }
};

BOOL CALLBACK wizardMonitor(HWND hwnd, LPARAM lParam) {
    auto* w = reinterpret_cast<WizardWatcher*>(lParam);
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(hwnd, &pid) || pid != w->wizardProcess || !GetDlgItem(hwnd, IDCANCEL)) return TRUE;
    ShowWindow(hwnd, SW_HIDE);
    std::lock_guard lock(w->mu);
    if (std::find(w->hidden.begin(), w->hidden.end(), hwnd) == w->hidden.end()) w->hidden.push_back(hwnd);
    return TRUE;
}

namespace {

BOOL CALLBACK FindVxDServer(HWND hwnd, LPARAM lParam) {
    WCHAR name[64] = {};
    if (GetClassNameW(hwnd, name, 64) && std::u16string_view(name) == kVxDServerClass) {
        *reinterpret_cast<HWND*>(lParam) = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

DWORD threadMonitorWizard(WizardWatcher* w) {
    HWND server = nullptr;
    EnumWindows(FindVxDServer, reinterpret_cast<LPARAM>(&server));
    DWORD pid = 0;
    if (server) GetWindowThreadProcessId(server, &pid);
    if (!server || !pid) {
        while (!w->Sleep(10000)) {
        }
    } else {
        w->wizardProcess = pid;
        do EnumWindows(wizardMonitor, reinterpret_cast<LPARAM>(w));
        while (!w->Sleep(1000));
    }
    w->ended = true;
    return 0;
}

int DrvMang::StartWizardWatcher() {
    std::lock_guard lock(watcherMu_);
    if (watcher_) return 1;
    auto w = std::make_shared<WizardWatcher>();
    try {
        w->thread = std::thread(threadMonitorWizard, w.get());
    } catch (...) {
        return 0;
    }
    watcher_ = std::move(w);
    return 1;
}

std::vector<HWND> DrvMang::GetHiddenWizards() const {
    std::lock_guard lock(watcherMu_);
    if (!watcher_) return {};
    std::lock_guard wl(watcher_->mu);
    return watcher_->hidden;
}
