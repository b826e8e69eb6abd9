// The USB devices of this computer as the spooler's USB port monitor sees
// them: a walk of sysfs (<sysfs root>/bus/usb/devices), each device with its
// vendor and product id, the IEEE 1284 device id of its printer interface
// and the USB port name (USB001, ...) kept for it in the state root.
//
// The sysfs root is "/sys" unless the state root's system.ini names another
// ([USB] SysfsRoot, a Linux path: tests point it at a fixture tree). A
// printer's device file is the name the printer class driver lists under
// its interface's "usbmisc", in "/dev/usb" or [USB] DevRoot.
//
// Device operations that would reconfigure a printer (the outside USB
// helper's resets and installs) change nothing in the kernel: they are
// written to the view's log, <state root>/usb.log, one line per call.
#pragma once

#include <string>
#include <vector>

#include "rx/wintypes.h"

namespace rx {

struct UsbDevice {
    WORD vendorId = 0;
    WORD productId = 0;
    bool hasDeviceId = false;  // the printer interface reports an IEEE 1284 id
    std::string deviceId;      // that id ("MFG:...;MDL:...;"), empty when none
    std::string port;          // "USB001"...; empty when the device has no printer interface
    std::string node;          // the sysfs name of the device ("1-1.2")
    std::string serial;        // the device's serial number, empty when none
    std::string deviceFile;    // the printer's Linux device file, empty when none
};

RXAPI std::string UsbSysfsRoot();
RXAPI std::string UsbDeviceFolder();
// Every USB device, in the order of their sysfs names. Devices with a
// printer interface (class 7) get a port name; a device keeps its name
// (by vendor, product and serial number, else its sysfs name) in
// <state root>/windows/usbports.ini, and a new one gets the lowest free.
RXAPI std::vector<UsbDevice> UsbDevices();
// Appends "<call> <text>" to the view's log.
RXAPI void UsbLogCall(const std::string& call, const std::string& text);
// The lines of the log, oldest first.
RXAPI std::vector<std::string> UsbLogLines();

}  // namespace rx
