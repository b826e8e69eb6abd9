// The binding of the outside USB helper TAVRIN64.dll (in the media folder of
// the discovery settings): the USB devices of this computer and the resets
// and installs of USB printers. Every call loads the helper by path, looks
// its entry points up by name and frees it again. On Windows NT 4.0 and
// older and on Windows 95 nothing is done.
#pragma once

#include <cstdint>

#include "rx/wintypes.h"

struct DRVINI_DATA;

#pragma pack(push, 1)
struct USBDEVINFO {
    WORD vendorId;
    WORD productId;
    BYTE hasIdText;     // 1 when the helper gave an identification text
    char idText[255];   // IEEE 1284 device id, ANSI, terminated; empty when none
    char port[256];     // the USB port name, terminated; empty when none
};
#pragma pack(pop)
static_assert(sizeof(USBDEVINFO) == 516, "USBDEVINFO is 516 bytes");

// A new array of the devices (free it with FreeUSBDeviceList) and its
// length; -1 when the helper or one of its two tree entry points is
// missing; 0 with no array when there is no device or on the old systems.
int GetUSBDeviceList(USBDEVINFO** list);
void FreeUSBDeviceList(USBDEVINFO* list);
// Resets every connected device that matches a SearchUSBID entry of the
// record (vendor and product id, and the entry's text as the start of the
// device's identification text). 0 when the helper cannot be loaded.
int ResetUSBPrinterConfig(const DRVINI_DATA* ini);
// Hands the text (a device identifier) to the helper's LPT reset; an empty
// or missing text does nothing.
void ResetLPTPrinterConfig(const char* text);
// The same walk as ResetUSBPrinterConfig with the helper's entry point of
// that name, matching on vendor and product id alone.
int InstallUSBPRINTdevice(const DRVINI_DATA* ini, void* argument);
int RestartUSBPRINTdevice(const DRVINI_DATA* ini);
int RemoveUSBPRINTdevice(const DRVINI_DATA* ini);
int SetflagUSBPRINTdevice(const DRVINI_DATA* ini);
