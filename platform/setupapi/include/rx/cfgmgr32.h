// The configuration manager's device nodes of the USB printers.
//
// The nodes are records of the state root: CM_Reenumerate_DevNode of the
// root node walks the USB device view (rx/usbview.h) again, keeps one node
// per printer in "usb/devices.ini" and gives each printer's port to the
// spooler ("Dynamic Print Monitor", its device file). Nothing of the kernel
// is changed.
#pragma once

#include "rx/wintypes.h"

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
