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

// ---- the device view of SetupAPI over the same records ----
// Each printer record is two device nodes: the USB device (the DevInst
// CM_Locate_DevNodeA gives, hardware ids "USB\VID_xxxx&PID_xxxx&REV_0100"
// and "USB\VID_xxxx&PID_xxxx") and its printer function, the child
// "USBPRINT\<maker><model>" (from the IEEE 1284 id; blanks made "_").
// SetupDiRemoveDevice removes a node's record (a USB device with its child);
// the kernel is never touched, and the next enumeration of a device that is
// still attached makes its records again.
using HDEVINFO = void*;
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    BYTE ClassGuid[16];
    DWORD DevInst;
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
#ifndef ERROR_NO_SUCH_DEVINST
#define ERROR_NO_SUCH_DEVINST 0xE000020BL
#endif
#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010
#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#ifndef REG_MULTI_SZ
#define REG_MULTI_SZ 7
#endif
// Every device node of the records (ClassGuid is not looked at: the records
// hold printers only); INVALID_HANDLE_VALUE without DIGCF_ALLCLASSES and
// without a class.
RX_EXTERN_C RXAPI HDEVINFO SetupDiGetClassDevsA(const void* ClassGuid, const char* Enumerator, HWND hwndParent,
                                                DWORD Flags);
RX_EXTERN_C RXAPI BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData);
// SPDRP_HARDWAREID (REG_MULTI_SZ) and SPDRP_DEVICEDESC (REG_SZ).
RX_EXTERN_C RXAPI BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                                         DWORD Property, PDWORD PropertyRegDataType,
                                                         PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                         PDWORD RequiredSize);
RX_EXTERN_C RXAPI BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData);
RX_EXTERN_C RXAPI BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
RX_EXTERN_C RXAPI CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
RX_EXTERN_C RXAPI CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
