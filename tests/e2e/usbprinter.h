// The media's USB printer on the state root's device tree, which stands for
// the computer's: a sysfs tree with the printer's USB device and its
// printer interface ([USB] SysfsRoot), and the printer's device file in a
// folder of its own ([USB] DevRoot).
#pragma once

#include <filesystem>
#include <string>

#include "rxtest.h"
#include "usbdevice.h"

namespace e2e {

inline constexpr char kPrinter[] = "VARSEL TORDANE RXA";  // Driver.ini's printer name

// The printer (the media's SearchUSBID 1A2B:0C01) attached as 1-1, with its
// IEEE 1284 id and the device file lp0.
inline void AttachPrinter(const std::string& root) {
    rxtest::AttachUsbPrinter(root);
    rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n[USB]\r\nSysfsRoot=" + root +
                                                "/sys\r\nDevRoot=" + root + "/dev\r\n");
}

}  // namespace e2e
