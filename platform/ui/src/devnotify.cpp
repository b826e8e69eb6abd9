// Device notices: windows registered for the USB device interface class get
// WM_DEVICECHANGE when a device node appears in or leaves the USB view's
// sysfs tree (<SysfsRoot>/bus/usb/devices, interfaces left out). One watcher
// thread looks at the tree while any registration exists.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rx/dbt.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/usbview.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

struct Registration {
    HWND window;
};

struct Watcher {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Registration*> registered;
    std::thread thread;
    bool stop = false;
    // The watcher waits for a first registration (and only then needs a
    // wake); while it looks at the tree it sees the list at its next look.
    bool idle = false;
    // The devices there when a registration woke the watcher (or started
    // it), taken by the registration itself: a device that comes after the
    // registration returned is told however late the watcher runs.
    std::set<std::string> atRegistration;

    ~Watcher() {
        {
            std::lock_guard lock(mu);
            stop = true;
        }
        cv.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Watcher& W() {
    static Watcher w;
    return w;
}

std::set<std::string> Nodes() {
    std::set<std::string> out;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::path(rx::UsbSysfsRoot()) / "bus/usb/devices";
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find(':') == std::string::npos) out.insert(name);
    }
    return out;
}

int IntervalMs() {
    std::string bytes;
    if (FILE* f = std::fopen((rx::StateRoot() + "/system.ini").c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    const rx::IniFile ini = rx::IniFile::Parse(bytes);
    const std::u16string* v = ini.Find(u"USB", u"NoticeInterval");
    int ms = v ? std::atoi(rx::ToUtf8(*v).c_str()) : 500;
    return ms >= 10 && ms <= 60000 ? ms : 500;
}

// One watcher for the process: it idles while nothing is registered and
// compares the tree with what it was when a registration came.
void Watch() {
    Watcher& w = W();
    std::unique_lock lock(w.mu);
    while (!w.stop) {
        if (w.registered.empty()) {
            w.idle = true;
            w.cv.wait(lock, [&] { return w.stop || !w.registered.empty(); });
            continue;
        }
        std::set<std::string> last = std::move(w.atRegistration);
        w.atRegistration.clear();
        while (!w.stop && !w.registered.empty()) {
            lock.unlock();
            const int interval = IntervalMs();
            std::set<std::string> now = Nodes();
            bool arrived = std::any_of(now.begin(), now.end(), [&](const std::string& n) { return !last.count(n); });
            bool removed = std::any_of(last.begin(), last.end(), [&](const std::string& n) { return !now.count(n); });
            last = std::move(now);
            lock.lock();
            for (Registration* r : w.registered) {
                if (arrived) PostMessageW(r->window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
                if (removed) PostMessageW(r->window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
            }
            w.cv.wait_for(lock, std::chrono::milliseconds(interval), [&] { return w.stop; });
        }
    }
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags) {
    auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    if (!recipient || !f || flags != DEVICE_NOTIFY_WINDOW_HANDLE || f->dbcc_size < 32 ||
        f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || !(f->dbcc_classguid == GUID_DEVINTERFACE_USB_DEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Watcher& w = W();
    auto* r = new Registration{static_cast<HWND>(recipient)};
    std::lock_guard lock(w.mu);
    // A watcher that looks at the tree already compares with an earlier
    // look; one that is to start (or wake) compares with the tree as it is
    // now, when the registration is made.
    const bool starts = !w.thread.joinable() || w.idle;
    if (starts) {
        w.atRegistration = Nodes();
        w.idle = false;
    }
    w.registered.push_back(r);
    if (!w.thread.joinable())
        w.thread = std::thread(Watch);
    else if (starts)
        w.cv.notify_all();
    return r;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    Watcher& w = W();
    std::lock_guard lock(w.mu);
    auto it = std::find(w.registered.begin(), w.registered.end(), static_cast<Registration*>(handle));
    if (it == w.registered.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete *it;
    // The watcher finds the list empty after its current wait and goes idle:
    // nothing to wake (a window that registers again at once, such as a new
    // page, costs no wake-up of the watcher either).
    w.registered.erase(it);
    return TRUE;
}
