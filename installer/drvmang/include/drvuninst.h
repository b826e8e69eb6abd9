// The uninstall side of the driver manager: the printer settings saved and
// restored through the driver-interface library, the USB clean-up after a
// driver is gone, the uninstaller registration and the run-once command.
#pragma once

#include <string>
#include <vector>

#include "drvmang.h"
#include "rx/winreg.h"

// The settings index of an export folder and its [INFO] keys.
inline constexpr char16_t kSettingsIndexName[] = u"UPIINFO.DAT";

// Window enumeration callback of the uninstall worker: an Explorer window of
// the printer (title beginning with the printer's name) is closed. No
// process of the platform is "explorer.exe", so it never closes one.
BOOL CALLBACK EnumWindowsProc(HWND window, LPARAM printerName);

// Saves the printer's settings through the driver-interface library into a
// settings file beside the index (the path of "UPIINFO.DAT") and indexes
// it: "PRTNAME<n>" the printer, "PRTINFO<n>" the file, always of the form
// "UPI%08x%02x.ini". 1 when saved and indexed; 0 and nothing indexed when
// the library's export failed or wrote no settings file (a driver without a
// library saves nothing), with why noted (LTsetFailureDetail).
int exportPrinterInfo(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* printer);
// With a printer: imports that printer's indexed settings (the library's
// result; 0 when it is not indexed). Without one: every good entry, 0.
// An entry whose file name is not of the export's form, or whose file is
// missing, is named on the trace and passed over.
int importPrinterInfo(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* printer);
// The settings indexed for the printer `saved` imported into the installed
// printer `into` (one made for the saved printer's port under another name,
// the saved name being another printer's); -1 when it is not indexed.
int importPrinterInfoInto(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* saved, const WCHAR* into);
// The printers an index names ("PRTNAME<n>" from 1 until one is missing),
// in their order; with files, the settings file of each ("PRTINFO<n>",
// empty where an export was cut short before it was named).
std::vector<std::u16string> SavedPrinterNames(const std::u16string& indexPath,
                                              std::vector<std::u16string>* files = nullptr);
// Whether an update's settings index ("UPIINFO.DAT") reads whole as the
// export writes it: its bytes as this system writes them, one [INFO]
// section of "PRTNAME<n>" and "PRTINFO<n>" keys numbered from 1, each name
// without control characters and each file of the export's form. Empty
// when it does (or there is no index and no settings file beside it); else
// what is wrong, said of the index ("is missing, ...", "cannot be read
// whole: ..."), and in readable the printers' names that could be read.
std::string SettingsIndexDamage(const std::u16string& indexPath, std::vector<std::u16string>* readable = nullptr);
// One entry of a settings index as far as it can be read, the numbering's
// gaps passed over (an index damaged in place): its number, the printer's
// name ("PRTNAME<n>"; empty when that key cannot be read or names none
// this system writes) and its settings file ("PRTINFO<n>"; empty when that
// key cannot be read or is not of the export's form).
struct SavedEntry {
    int n = 0;
    std::u16string name, file;
};
std::vector<SavedEntry> ReadableSavedEntries(const std::u16string& indexPath);
// The settings file `file` (a name of the export's form beside the index
// `indexPath`) imported into the printer `printer` through the
// driver-interface library: its result (5 for a file that is not as the
// export writes it, 4 for one without a setting); -1, with why noted, for
// a file that is missing or no name of the export's form.
int importSavedSettingsFile(const DrvMang& manager, const std::u16string& indexPath, const std::u16string& file,
                            const std::u16string& printer);
// Carries the saved printers of one settings index into another (each an
// "UPIINFO.DAT" path): each printer's settings file is copied beside the
// target index and indexed there, a printer the target names already
// getting these settings. The number carried; -1, with why, when one
// cannot be carried.
int CarrySavedSettings(const std::u16string& fromIndex, const std::u16string& toIndex, std::string* why);
// Calls an export (printer name, argument) of the driver-interface library
// of the printer's driver, in this process or, when the library does not
// load here, through Membrix.exe (its exit code is the export's result:
// kMembrixNoLibrary when the library does not load there either). 0 also
// when the driver has no library; -1 when the driver is not one of the
// current Driver.ini, the driver folder is unknown, the library path leaves
// it, the export is missing, or Membrix.exe does not start or end in time.
// A failure notes why (LTsetFailureDetail).
int CallDriverInterface(const DrvMang& manager, const char* printer, const char* argument, const char* exportName);
// The Membrix.exe command line: the program in double quotes when it holds a
// blank, then the four arguments quoted by the Windows rules; empty when an
// argument holds a control character.
std::u16string MembrixCommandLine(const std::u16string& program, const std::u16string& library,
                                  const std::u16string& exportName, const std::u16string& printer,
                                  const std::u16string& argument);
// How long Membrix.exe may run (60000 ms on the platform's clock).
inline constexpr DWORD kMembrixTimeout = 60000;
// Membrix.exe's exit code for a library that does not load or lacks the entry.
inline constexpr int kMembrixNoLibrary = 98;

// The USB clean-up of a driver's device: the device nodes of the id (or of
// "USB\VID_%04X&PID_%04X") and their USBPRINT children, and the "Enum\USB"
// keys of every control set.
void RemoveUSBDeviceNodes(const char* hardwareId, WORD vendor, WORD product);
void deletePnPreg(WORD vendor, WORD product);
// Deletes every subkey of the key below parent (the key is created when
// missing); stops at the first subkey that cannot be deleted.
void DeleteRegKeyTree(const WCHAR* keyName, HKEY parent);
// The registry stand-in keeps no access lists: success, nothing changes.
int GrantEveryoneFullAccess(const WCHAR* objectName);

// ---- the uninstaller registration ----
// The file that marks an install folder as this product's own.
inline constexpr char16_t kInstallMarkerName[] = u"Quillet.ins";
// What the marker holds once the whole registration is there (Setup's own
// files, the uninstall entry, the start-menu items); it is empty while the
// registration is under way.
inline constexpr char kInstallMarkerWhole[] = "whole\r\n";
// Whether an install's registration was begun and cut short (a kill, a full
// disk): the install folder's marker is there but does not say it is whole.
// Never for the folder Setup itself runs from.
int InstallerRegistrationCutShort();
// Before an installation changes anything: the install folder's marker
// says that an installation is under way (the folder made when missing), so
// that the next Setup finishes one cut short before its registration (a
// kill, a full disk while its printers are added). 1 when the marker is
// there, or when nothing is to be written (no install folder, or a folder
// that is not this product's: the registration says so later). made is set
// when the folder was not there: what of it was made goes again when the
// installation does not go on (DeleteInstallFolder). 0 when the folder or
// the marker cannot be written, with the system's error kept.
int BeginInstallerRegistration(bool* made);
// The install folder the setup is registered in (Program Files and
// Setup.ini's InstallDir), with its closing backslash; empty when there is
// none.
std::u16string InstallerFolder();
// Writes the install folder's marker as whole, once what an installation
// does after its registration is done too; 1 when written. The system's
// error is kept when it cannot be.
int MarkInstallerRegistrationWhole();
// Clears the read-only attribute of an existing target and copies over it;
// 1 when copied.
int CopyFileForce(const WCHAR* source, const WCHAR* target);
// Writes the command line as the first free value "1" to "999" of HKLM
// "Software\Microsoft\Windows\CurrentVersion\RunOnce"; 1 when written,
// 0 when all are taken (nothing is overwritten) or the key cannot be opened.
int LTSetRunOnce(const char* commandLine);
// The same for a command that must finish what it continues: the first
// free value "!1" to "!999", which the logon deletes only once the command
// has run and ended with 0 (a command that fails or is killed runs again at
// the next logon). A value that holds the command already is kept and no
// second one is written. 1 when one is there.
int LTSetRunOnceUntilDone(const char* commandLine);
// Whether a run-once value holds the command line (ANSI code page).
int LTHasRunOnce(const char* commandLine);
// Removes every run-once value whose command line is this one (ANSI code
// page); the number removed. One that cannot be removed (a full disk) sets
// the last error.
int LTRemoveRunOnce(const char* commandLine);
