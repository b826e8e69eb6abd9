// One section of a setting file read with a single profile call, so that a
// file is parsed once per section and not once per key; the lookups answer
// as GetPrivateProfileStringW and GetPrivateProfileIntW would for the same
// file. A section too large for the read buffer falls back to those calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rx/ini.h"
#include "rx/wintypes.h"

struct LIBRARYIDENTITY;

namespace setlib {

// A setting file parsed once, for reading several of its sections; a file
// that cannot be read leaves the sections to the profile calls.
class LibFile {
public:
    explicit LibFile(LPCWSTR pPath);
    bool loaded() const { return loaded_; }
    const rx::IniFile& ini() const { return ini_; }
    LPCWSTR path() const { return path_.c_str(); }

private:
    std::u16string path_;
    rx::IniFile ini_;
    bool loaded_ = false;
};

class LibSection {
public:
    LibSection(LPCWSTR pPath, LPCWSTR pSection);
    LibSection(const LibFile& file, LPCWSTR pSection);
    // The value with one pair of matching quotes removed, or the default
    // without its trailing blanks; at most cch - 1 characters, terminated.
    void String(LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, DWORD cch) const;
    UINT Int(LPCWSTR pKey, INT nDefault) const;
    // Every integer read keeps the low 16 bits.
    WORD Word(LPCWSTR pKey, INT nDefault) const { return static_cast<WORD>(Int(pKey, nDefault) & 0xFFFFu); }

private:
    const std::u16string* Find(LPCWSTR pKey) const;
    std::u16string path_, section_;
    bool whole_ = false;  // entries_ holds the whole section
    std::vector<std::pair<std::u16string, std::u16string>> entries_;
};

// The readers of libfile.h over a section already read.
int ReadCommentFrom(const LibSection& comment, LPWSTR pOut, int cchOut, LPCWSTR pDefault);
int ReadStarredFrom(const LibSection& section, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, int cchOut);
BOOL ReadDriverInfoFrom(const LibSection& info, LIBRARYIDENTITY* pId, LPCWSTR pFolder, LPCWSTR pPath);

}  // namespace setlib
