// The INI reader of the NT 4.0 kernel renderers, over the bytes of the file
// (read whole by the caller through the kernel's file services).
//
// Names and values are in code page 1252. Section and key names are compared
// byte for byte (letter case matters, no blanks removed); every line is read
// on its own: a "[" line is a section header named up to its "]", a line of
// the wanted section is a key line up to its first "=", and a line without
// "=" holds no key. Names of more than 255 characters are never found, and a
// value is cut at 255 bytes.
#pragma once

#include <string>
#include <string_view>

#include "rx/wintypes.h"

namespace rx::nt4 {

inline constexpr std::size_t kIniNameBytes = 256;

// The value of key in section; false when absent, or when a header without
// "]" ends the search first.
bool FindIniValue(std::string_view file, std::string_view section, std::string_view key, std::string& value);

// ZTAPI_GetPrivateProfileString over the file's bytes (null: the file could
// not be read): the number of characters stored in buffer (size in bytes)
// when the key is found, else 0 with the default copied (cut to fit).
DWORD IniReadString(const std::string* file, const WCHAR* section, const WCHAR* key, const WCHAR* defaultText,
                    WCHAR* buffer, DWORD bufferBytes);

// ZTAPI_GetPrivateProfileInt over the file's bytes: the default when the key
// is absent or the file unreadable, else the number at the start of the
// value (0 for an empty value).
INT IniReadInt(const std::string* file, const WCHAR* section, const WCHAR* key, INT defaultValue);

}  // namespace rx::nt4
