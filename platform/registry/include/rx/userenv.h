// The people of a state root and their profiles (USERENV.DLL).
//
// Every person (the user GetUserNameW names) has their own
// HKEY_CURRENT_USER, kept as their key under HKEY_USERS, and their own
// profile folder under "C:\Documents and Settings" (the state root's
// users/<folder>/), which holds their My Documents, Application Data and
// Local Settings. The folder of a person is chosen at their first use and
// kept, as Windows keeps it, under HKEY_LOCAL_MACHINE, in the key
// SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\<person's key>, value
// "ProfileImagePath": two people never share one, whatever their names.
// What the machine keeps for all (HKEY_LOCAL_MACHINE, the spooler, a folder
// a person names) is every person's.
//
// A registry made before every person had their own kept one
// HKEY_CURRENT_USER for everybody: the first program that opens it gives
// that key to the person of the machine's login (rx::LoginUserName), with
// the profile folder the login's account had, in one transaction, and says
// so once on its standard error.
#pragma once

#include <string>
#include <string_view>

#include "rx/wintypes.h"

// The profile folder of the person the program runs for (hToken is not
// looked at: every token is that person's), chosen and kept at the first
// call. *lpcchSize counts characters with the terminator; a buffer too
// small (or none) gives FALSE, ERROR_INSUFFICIENT_BUFFER and the size
// needed.
RXAPI BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize);

namespace rx {

// The name of a person's key under HKEY_USERS: the person's name as it is,
// but for "%" (as "%25"), "\" (as "%5C") and control characters (as "%"
// and two hexadecimal digits), so that every name, "" (as "%") too, names
// a key of its own; a name too long for a key keeps its first 200
// characters and a digest of the whole ("%~" and 16 hexadecimal digits).
// Names that differ only in case are one person (as the spooler takes
// them) and name one key.
RXAPI std::u16string UserKeyName(std::u16string_view user);

// The profile folder name a person's name suggests: the name with every
// character a Windows file name cannot hold (control characters,
// \ / : * ? " < > |) and a final "." or blank made "_", a device name
// (CON, NUL, COM1, ...) given a final "_", at most 64 characters; "user"
// for an empty name. GetUserProfileDirectoryW adds ".000", ".001", ... where
// another person (or the system's "All Users", "Default User") has the
// folder already.
RXAPI std::u16string ProfileFolderName(std::u16string_view user);

// The profile folders the system keeps for itself ("All Users",
// "Default User", "LocalService", "NetworkService"), which no person is given.
inline constexpr const char16_t* kSystemsProfileFolders[] = {u"All Users", u"Default User", u"LocalService",
                                                             u"NetworkService"};

// The key of the profile list (below HKEY_LOCAL_MACHINE).
inline constexpr char16_t kProfileListKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

}  // namespace rx
