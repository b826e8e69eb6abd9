// One section of a setting file read with a single profile call, so that a
// file is parsed once per section and not once per key; the lookups answer
// as GetPrivateProfileStringW and GetPrivateProfileIntW would for the same
// file. A section too large for the read buffer falls back to those calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rx/wintypes.h"

namespace setlib {

class LibSection {
public:
    LibSection(LPCWSTR pPath, LPCWSTR pSection);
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

}  // namespace setlib
