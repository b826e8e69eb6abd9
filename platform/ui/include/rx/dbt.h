// Device notices (dbt.h): RegisterDeviceNotificationW of "user32.dll" and
// the WM_DEVICECHANGE events it brings. The platform watches the USB view
// (rx/usbview.h, the sysfs tree of [USB] SysfsRoot) and posts
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE to
// every registered window when a USB device appears or goes; lParam is 0.
// The view is looked at every [USB] NoticeInterval milliseconds (500).
#pragma once

#include "rx/winuser.h"

#ifndef RX_GUID_DEFINED
#define RX_GUID_DEFINED
struct GUID {
    DWORD Data1;
    WORD Data2, Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
#endif

typedef void* HDEVNOTIFY;

#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000

struct DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}: USB devices.
inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// A window (flags 0) registered for the USB device interface class; null
// for another recipient kind, filter or class.
RXAPI HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags);
RXAPI BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
