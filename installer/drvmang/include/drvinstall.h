// What the install worker runs besides the installation library: the tool
// programs and the driver-interface libraries that Driver.ini names.
#pragma once

#include "rx/wintypes.h"

struct DRVINI_DATA;

// Runs a program from its Windows command line, hidden, with no inherited
// handles, in folder (null: the current one), and waits for it. The command
// line is split into the program and its arguments as Windows splits it; it
// never goes through a shell. Its exit code, or -1 when it cannot start.
int silenExec(const char* commandLine, const char* folder);

// For every driver component of ini (chosen or not) that names a
// driver-interface library: loads it by the path Driver.ini gives and calls
// "UpdateRequest_DeviceSetting" (printer, IPv4 text) when an address is
// given, and "UpdateRequest_PrintSetting" (printer, 2in1, two-sided) with 1
// for off and 2 for on. A library or entry that is not there is skipped.
// Always 1.
int CallUpdateRequest(const DRVINI_DATA* ini, const WCHAR* printerName, const WCHAR* ipv4, bool twoInOne,
                      bool twoSided);

class DrvMang;
struct PRINTERENTRY;

// The install worker of DrvMang::StartInstall; returns 0.
DWORD threadInstallPrinters(DrvMang* manager);
// Adds the printer of driver slot r of entry: variant 0 the basic printer
// with name, 1 "2in1", 2 "DoubleSided", 3 "DoubleSided2in1" (name is then
// the economy base). The name used goes into the entry's slot and, when
// asked, into *nameOut (malloc'ed) and the running number appended for
// uniqueness into *numberOut (0 when none). 1 on success.
int addPrinter(HWND window, PRINTERENTRY* entry, int r, const WCHAR* name, const WCHAR* address, const WCHAR* location,
               int variant, WCHAR** nameOut, int* numberOut);
// Waits until every USB device of the Driver.ini SearchUSBID table reports
// itself configured, polling every 2 seconds; gives up after timeoutMs
// (0 when it did). 1 when all are configured or none matches.
int waitUSBinstallation(const DRVINI_DATA* ini, DWORD timeoutMs);
