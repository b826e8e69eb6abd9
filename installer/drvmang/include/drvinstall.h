// What the install worker runs besides the installation library: the tool
// programs and the driver-interface libraries that Driver.ini names.
#pragma once

#include "rx/wintypes.h"

struct DRVINI_DATA;

// Runs a program from its Windows command line, hidden, with no inherited
// handles, in folder (null: the current one), and waits for it. The command
// line is split into the program and its arguments as Windows splits it; it
// never goes through a shell. Both texts are in the ANSI code page. Its exit
// code, or -1 when it cannot start.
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

// The monitor step of the install worker: with a network entry in list,
// the peer-to-peer monitor (monitor kind 0) or the OSTREL package (kind 1).
// 1 on success or when nothing is to be done.
int installMonitor(DrvMang* manager, const struct PRINTERLIST& list);
// The maker's peer-to-peer monitor (Windows 9x only; elsewhere 1): notes
// whether it is there, then copies the package (updating older files) and
// registers it.
int installMonitoP2P(DrvMang* manager);
// The "OSTREL Port+" setup program (Windows 9x and NT 4.0 only; elsewhere,
// or when the monitor is there, 1), in the language of the chosen driver
// code.
int installMonitorOSTRELP2P(DrvMang* manager);
// Windows 9x: deletes the driver database of the Inf folder (drvdata.bin,
// drvidx.bin) so the new driver is found; nothing elsewhere.
void DeleteDriverDatabase9x();
struct WizardWatcher;
// The watcher's thread: hides the new-hardware wizards (windows with a
// Cancel button of the process of the "Windows 32-bit VxD Message Server"
// window) every second until told to stop; idle when there is no such
// process.
DWORD threadMonitorWizard(WizardWatcher* watcher);
BOOL CALLBACK wizardMonitor(HWND hwnd, LPARAM lParam);
