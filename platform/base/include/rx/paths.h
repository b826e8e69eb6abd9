// The state root and the one place where Windows-style paths become Linux
// paths.
//
// Everything a running system keeps lies under the state root: the
// environment variable RX_ROOT, or "$XDG_DATA_HOME/rxdriver" (default
// "~/.local/share/rxdriver"). Below it:
//   registry.db            the registry (HKLM, and each person's HKCU under HKEY_USERS)
//   spooler/spooler.db     printers, drivers, printer data, jobs
//   spooler/spool/         spool files of jobs in progress
//   drivers/               the driver tree (…\spool\drivers): w32x86/3 is the
//                          driver directory, w32x86/2, x64/3, win40/0 the
//                          other environments' version folders, color/ the
//                          colour profiles
//   windows/               the Windows and system directories
//   temp/                  the temporary folder
//   users/<folder>/        each person's profile folder (rx/userenv.h)
//   drive_<letter>/        any other drive-letter path
//   locale.ini             country, language and code page settings
//
// Mapping (MapPath):
//   "C:\WINDOWS\system32\spool\drivers\X"         -> <root>/drivers/X
//   "C:\WINDOWS\Temp\X"                            -> <root>/temp/X
//   "C:\WINDOWS\..."                               -> <root>/windows/...
//   "C:\Documents and Settings\<name>\X"          -> <root>/users/<name>/X
//   "X:\a\b"                                      -> <root>/drive_x/a/b
//   "\\?\..." and "\\server\share\..." are refused (empty result)
//   "/abs/linux/path"                             -> unchanged ("\" -> "/")
//   "relative\path"                               -> relative/path
// Backslashes become slashes; ".." components that would climb above the
// mapped base are refused.
#pragma once

#include <string>
#include <string_view>

#include "rx/wintypes.h"

namespace rx {

RXAPI std::string StateRoot();          // created on first use
// What keeps the state root from being used, said for a person (empty when
// it can be used): a root that is not a folder (a file of that name), one
// that cannot be made, or one this process cannot write in; it names the
// folder and where it comes from (RX_ROOT, else the default below
// XDG_DATA_HOME or HOME). Every command checks it at its start.
RXAPI std::string StateRootProblem();
RXAPI std::string StatePath(std::string_view rel);  // <root>/<rel>, parent folders created
// A value of the OS profile (<root>/system.ini, section [System]); empty
// when absent. Read at every call.
RXAPI std::u16string SystemSetting(std::u16string_view key);
RXAPI std::string DriverDirectory();    // <root>/drivers/w32x86/3
RXAPI std::u16string DriverDirectoryW();  // "C:\WINDOWS\system32\spool\drivers\w32x86\3"
RXAPI std::string TempDirectory();      // <root>/temp
// Forget cached paths and connections after RX_ROOT changed (tests).
RXAPI void ResetStateRoot();

RXAPI std::string MapPath(std::u16string_view winPath);
RXAPI std::string MapPath(std::string_view winPathUtf8);
// MapPath for a file that may exist: when the exact name does not, its last
// component is matched without regard to case (Windows names are
// case-insensitive). Empty when the path is refused.
RXAPI std::string MapExistingPath(std::u16string_view winPath);
// For a Linux path whose name was just found missing as written: what its
// folder holds under that name in another case (looked up in the folder's
// kept listing, as MapExistingPath does).
enum class OtherCase {
    Found,       // another case of the name is there
    None,        // the folder holds no such name
    NoFolder,    // the folder itself is not there (or is no folder)
    Unreadable,  // the folder could not be read
};
RXAPI OtherCase FindOtherCase(const std::string& linuxPath);
// The Windows form of a Linux path: the system folders and drives of the
// root, and any other absolute path on drive Z:, the host's file system
// (the inverse of MapPath); a relative path comes back with slashes turned
// into backslashes.
RXAPI std::u16string UnmapPath(std::string_view linuxPath);
// Whether Windows takes a file name as one of its devices: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (also with the
// superscript digits 1 to 3), in any case, alone or before an extension,
// with blanks before the extension ("con .txt" is the console).
RXAPI bool NamesWindowsDevice(std::u16string_view name);

}  // namespace rx
