// Device notices: a window registered for USB devices gets WM_DEVICECHANGE
// when the USB view's sysfs tree gains or loses a device, through the
// registration that "user32.dll" exports by name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "rx/dbt.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// The next WM_DEVICECHANGE posted to w within the time, its wParam; 0 when none.
WPARAM NextNotice(HWND w, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
        if (PeekMessageW(&m, w, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE)) return m.wParam;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

TEST(DeviceNotices, UsbDevicesComingAndGoing) {
    rxtest::TempRoot root;
    const std::string devices = root.path() + "/sys/bus/usb/devices";
    fs::create_directories(devices + "/1-1");
    rxtest::WriteFile(root.path() + "/system.ini", "[USB]\nSysfsRoot=" + root.path() + "/sys\nNoticeInterval=20\n");
    HWND w = CreateWindowExW(0, u"STATIC", u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HMODULE user32 = LoadLibraryA("user32.dll");
    ASSERT_NE(user32, nullptr);
    using Fn = HDEVNOTIFY (*)(HANDLE, void*, DWORD);
    auto reg = reinterpret_cast<Fn>(GetProcAddress(user32, "RegisterDeviceNotificationW"));
    ASSERT_NE(reg, nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID{1, 2, 3, {4}};
    EXPECT_EQ(reg(w, &filter, 0), nullptr) << "another class";
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    HDEVNOTIFY h = reg(w, &filter, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(NextNotice(w, 100), 0u) << "nothing changed yet";
    fs::create_directories(devices + "/1-2");
    EXPECT_EQ(NextNotice(w, 30000), static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    // An interface of a device is no device.
    fs::create_directories(devices + "/1-2:1.0");
    EXPECT_EQ(NextNotice(w, 200), 0u);
    fs::remove_all(devices + "/1-2");
    EXPECT_EQ(NextNotice(w, 30000), static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_TRUE(UnregisterDeviceNotification(h));
    EXPECT_FALSE(UnregisterDeviceNotification(h));
    fs::create_directories(devices + "/1-3");
    EXPECT_EQ(NextNotice(w, 200), 0u) << "no notices after the registration ended";
    FreeLibrary(user32);
    DestroyWindow(w);
}

// A device plugged in the moment the registration returns is told: the
// devices it is compared with are those there when the registration was
// made, not those the watcher finds whenever it first runs (each round
// wakes the watcher from idle, as a page that registers again does).
TEST(DeviceNotices, ADevicePluggedRightAfterTheRegistrationIsTold) {
    rxtest::TempRoot root;
    const std::string devices = root.path() + "/sys/bus/usb/devices";
    fs::create_directories(devices + "/usb1");
    rxtest::WriteFile(root.path() + "/system.ini", "[USB]\nSysfsRoot=" + root.path() + "/sys\nNoticeInterval=10\n");
    HWND w = CreateWindowExW(0, u"STATIC", u"page", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HDEVNOTIFY h = RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        ASSERT_NE(h, nullptr);
        // A device of its own each round: one the watcher cannot have seen.
        fs::create_directories(devices + "/1-" + std::to_string(round + 1));
        EXPECT_EQ(NextNotice(w, 30000), static_cast<WPARAM>(DBT_DEVICEARRIVAL));
        ASSERT_TRUE(UnregisterDeviceNotification(h));
        // The watcher goes idle once it finds no registration (a round
        // that finds it still looking is told by its own looks).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    DestroyWindow(w);
}

}  // namespace
