// One section of a setting file. Read from a loaded file, a section answers
// as the settings reader does (the strict line syntax of the setting-file
// reader: keys compared exactly, lines ending with CR LF or LF), so that the
// name, comment, identity and settings of a file are all read the same way;
// read by path, a section is taken with a single profile call and answers as
// GetPrivateProfileStringW and GetPrivateProfileIntW would (a section too
// large for the read buffer falls back to those calls key by key).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rx/wintypes.h"

struct LIBRARYIDENTITY;
struct LOADEDSETTINGFILE;
struct UIPARAMBLOCK;

namespace setlib {

// A setting file loaded once, for reading several of its sections; with a
// block, the file's settings sections are indexed for the block's tables,
// so that its settings can be read from the same load.
class LibFile {
public:
    LibFile(LPCWSTR pPath, UIPARAMBLOCK* pBlock);
    ~LibFile();
    LibFile(const LibFile&) = delete;
    LibFile& operator=(const LibFile&) = delete;
    bool loaded() const { return file_ != nullptr; }
    const LOADEDSETTINGFILE* file() const { return file_; }
    LPCWSTR path() const { return path_.c_str(); }

private:
    std::u16string path_;
    LOADEDSETTINGFILE* file_ = nullptr;
};

class LibSection {
public:
    LibSection(LPCWSTR pPath, LPCWSTR pSection);
    LibSection(const LibFile& file, LPCWSTR pSection);
    // The section's header line is in the file (a loaded file only).
    bool present() const { return start_ != nullptr; }
    // The section holds a line of this key.
    bool Has(LPCWSTR pKey) const;
    // The value, or the default without its trailing blanks; at most
    // cch - 1 characters, terminated. Read by path, one pair of matching
    // quotes is removed, as the profile call does.
    void String(LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, DWORD cch) const;
    UINT Int(LPCWSTR pKey, INT nDefault) const;
    // Every integer read keeps the low 16 bits.
    WORD Word(LPCWSTR pKey, INT nDefault) const { return static_cast<WORD>(Int(pKey, nDefault) & 0xFFFFu); }

private:
    const std::u16string* Find(LPCWSTR pKey) const;
    std::u16string path_, section_;
    bool whole_ = false;  // read by path: entries_ holds the whole section
    std::vector<std::pair<std::u16string, std::u16string>> entries_;
    const LOADEDSETTINGFILE* file_ = nullptr;  // read from a loaded file
    const char* start_ = nullptr;
};

// The readers of libfile.h over a section already read.
int ReadCommentFrom(const LibSection& comment, LPWSTR pOut, int cchOut, LPCWSTR pDefault);
int ReadStarredFrom(const LibSection& section, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, int cchOut);
BOOL ReadDriverInfoFrom(const LibSection& info, LIBRARYIDENTITY* pId, LPCWSTR pFolder, LPCWSTR pPath);

}  // namespace setlib
