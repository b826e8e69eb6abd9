// The media's USB printer (SearchUSBID 1A2B:0C01) in a device tree that
// stands for the computer's: a sysfs tree with the printer's USB device and
// its printer interface (a system.ini's [USB] SysfsRoot = TREE/sys), and the
// printer's device file in a folder of its own ([USB] DevRoot = TREE/dev).
#pragma once

#include <filesystem>
#include <string>

#include "rxtest.h"

namespace rxtest {

// The printer attached as 1-1, with its IEEE 1284 id and the device file lp0.
inline void AttachUsbPrinter(const std::string& tree) {
    namespace fs = std::filesystem;
    const std::string node = tree + "/sys/bus/usb/devices/1-1";
    fs::create_directories(node + "/1-1:1.0/usbmisc/lp0");
    WriteFile(node + "/idVendor", "1a2b\n");
    WriteFile(node + "/idProduct", "0c01\n");
    WriteFile(node + "/serial", "RXA0001\n");
    WriteFile(node + "/1-1:1.0/bInterfaceClass", "07\n");
    WriteFile(node + "/1-1:1.0/ieee1284_id", "MFG:VARSEL TORDANE;MDL:RXA;CMD:PJL,PCL,PCLXL;\n");
    fs::create_directories(tree + "/dev");
    WriteFile(tree + "/dev/lp0", "");
}

}  // namespace rxtest
