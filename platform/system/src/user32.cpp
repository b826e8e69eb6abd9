// user32.dll: the window functions the installer looks up by name.
#include "rx/dbt.h"
#include "windowsname.h"

// Declared apart from its definition because the asm label is allowed only on a declaration.
// Recipient, filter and flags pass through unchanged, and the returned handle is what
// UnregisterDeviceNotification takes back.
HDEVNOTIFY User32RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags)
    RX_WINDOWS_NAME(RegisterDeviceNotificationW);
HDEVNOTIFY User32RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags) {
    return RegisterDeviceNotificationW(recipient, filter, flags);
}

BOOL User32UnregisterDeviceNotification(HDEVNOTIFY handle) RX_WINDOWS_NAME(UnregisterDeviceNotification);
BOOL User32UnregisterDeviceNotification(HDEVNOTIFY handle) { return UnregisterDeviceNotification(handle); }
