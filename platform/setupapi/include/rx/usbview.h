// The USB device view: the USB printers of the machine, as the USB printer
// class driver and the USB port monitor of Windows see them.
//
// The walk reads the USB interfaces under "/sys/bus/usb/devices" (the state
// root's "devices.ini" [USB] SysRoot=<folder> names another tree, for
// fixtures): an interface of class 7 is a printer; its device's idVendor,
// idProduct and serial, its IEEE 1284 device id ("ieee1284_id" of the
// interface, as the printer class driver publishes it) and its device file
// (the name under "usbmisc" below "/dev/usb", or [USB] DevRoot=<folder>).
// Nothing of the kernel is changed.
//
// Each printer keeps one port name, USB001, USB002, ..., in the state root
// ("usb/ports.ini"), found again by vendor, product and serial (or bus path).
// The configuration manager's device nodes (CM_Locate_DevNodeA and
// CM_Reenumerate_DevNode) are records of the state root: a re-enumeration
// walks again, keeps the records in "usb/devices.ini" and gives each
// printer's port to the spooler ("Dynamic Print Monitor", its device file).
#pragma once

#include <string>
#include <vector>

#include "rx/wintypes.h"

namespace rx::usb {

struct Printer {
    std::string port;        // "USB001"
    std::string vendorId;    // four hex digits
    std::string productId;
    std::string serial;
    std::string deviceId;    // IEEE 1284 device id
    std::string deviceFile;  // the Linux device file
    std::string busPath;     // the interface's name in the tree ("1-1:1.0")
};

// The printers of the walk with their kept port names (new ones get the
// next free number).
RXAPI std::vector<Printer> Printers();

}  // namespace rx::usb

using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;
#define CR_SUCCESS 0x00000000
#define CR_INVALID_DEVNODE 0x00000005
#define CR_INVALID_FLAG 0x0000000B
#define CR_NO_SUCH_DEVNODE 0x0000000D
#define CR_FAILURE 0x00000013
#define CM_LOCATE_DEVNODE_NORMAL 0x00000000
#define CM_REENUMERATE_NORMAL 0x00000000

// A null or empty device id locates the root node; "USB\\<port>" a printer
// of the last enumeration.
RX_EXTERN_C RXAPI CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, const char* pDeviceID, ULONG ulFlags);
RX_EXTERN_C RXAPI CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
