// The form files a person's jobs may write over: the files this person's
// own jobs made at a path, and the ones they said Yes to replacing. Each is
// kept in the person's own registry (HKEY_CURRENT_USER, below the driver's
// base key, "FormClaims\<the path's digest>"), one value for each digest of
// the whole file (its name the 64 hexadecimal digits, its data "made" or
// "confirmed"). A file whose bytes are of no digest kept for its path
// (another job made it since) is not theirs to write over.
//
// A job that makes a form keeps the digest of the new file with its path
// before the file takes the path's place (pcl5e/spool/src/gsrd.cpp), beside
// the digests kept before: at every instant the file at the path is one
// the person holds, whatever stops the job between the two steps; the
// digests of files no longer there go once the new file is in place.
//
// Header-only: the spool-record interpreter that puts forms in place, and
// the printer-interface library that checks them (ui/entry/formclaims.h).
#pragma once

#include <cstdint>
#include <string>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "settings/sha256.h"

namespace rxform {

enum FormClaimKind { kFormClaimNone = 0, kFormClaimConfirmed = 1, kFormClaimMade = 2 };

// The key of the digests kept for a path: below the base key, the path's
// own digest (letter case aside, as Windows names one file so in any case),
// so that no character of a path is a key name the registry would take
// otherwise.
inline std::u16string FormClaimsKey(const char16_t* path) {
    if (path == nullptr || path[0] == 0) return {};
    Sha256 sha;
    for (const char16_t* p = path; *p != 0; ++p) {
        char16_t c = *p;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        const uint8_t two[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
        sha.Add(two, 2);
    }
    char hex[65];
    sha.FinishHex(hex);
    std::u16string key = u"Software\\VARSEL TORDANE\\PCL\\VARSEL TORDANE RXA/RXB/RXCJPNUS\\FormClaims\\";
    for (int i = 0; i < 64; ++i) key.push_back(static_cast<char16_t>(hex[i]));
    return key;
}

// The SHA-256 digest of the whole file, 64 lower-case hexadecimal digits;
// false (and an empty text) when it cannot be read.
inline bool FormFileDigest(const char16_t* path, char hex[65]) {
    hex[0] = 0;
    if (path == nullptr || path[0] == 0) return false;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    Sha256 sha;
    static constexpr DWORD kPiece = 64 * 1024;
    std::string piece(kPiece, '\0');
    bool ok = true;
    for (DWORD got = 0;;) {
        if (!ReadFile(h, piece.data(), kPiece, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        sha.Add(reinterpret_cast<const uint8_t*>(piece.data()), got);
    }
    CloseHandle(h);
    if (!ok) return false;
    sha.FinishHex(hex);
    return true;
}

// Only what this code writes is read: 64 lower-case hexadecimal digits.
inline bool IsFormDigest(const char* hex) {
    if (hex == nullptr) return false;
    for (int i = 0; i < 64; ++i)
        if (!((hex[i] >= '0' && hex[i] <= '9') || (hex[i] >= 'a' && hex[i] <= 'f'))) return false;
    return hex[64] == 0;
}

inline std::u16string FormDigestName(const char* hex) {
    std::u16string name;
    for (int i = 0; i < 64; ++i) name.push_back(static_cast<char16_t>(hex[i]));
    return name;
}

// How the bytes of digest `hex` are this person's at the path.
inline int FormClaimOf(const char16_t* path, const char* hex) {
    const std::u16string key = FormClaimsKey(path);
    if (key.empty() || !IsFormDigest(hex)) return kFormClaimNone;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return kFormClaimNone;
    char16_t data[16] = {};
    DWORD type = 0, cb = sizeof data - sizeof(char16_t);
    const LONG rc = RegQueryValueExW(h, FormDigestName(hex).c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &cb);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return kFormClaimNone;
    const std::u16string kind(data);
    return kind == u"made" ? kFormClaimMade : kind == u"confirmed" ? kFormClaimConfirmed : kFormClaimNone;
}

// How the file at the path, as it is now, is this person's.
inline int FormClaim(const char16_t* path) {
    char hex[65];
    return FormFileDigest(path, hex) ? FormClaimOf(path, hex) : kFormClaimNone;
}

// Whether a job of this person's made a form at the path (whatever is there
// now): a form made and then cut short or changed is still named in their
// list, as damaged.
inline bool FormMadeAt(const char16_t* path) {
    const std::u16string key = FormClaimsKey(path);
    HKEY h = nullptr;
    if (key.empty() || RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    bool made = false;
    for (DWORD i = 0; !made; ++i) {
        char16_t name[80] = {}, data[16] = {};
        DWORD cch = 80, type = 0, cb = sizeof data - sizeof(char16_t);
        const LONG rc = RegEnumValueW(h, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        made = type == REG_SZ && std::u16string(data) == u"made";
    }
    RegCloseKey(h);
    return made;
}

// Keeps the bytes of digest `hex` as this person's at the path, beside the
// digests kept before (a "made" one stays made). ERROR_SUCCESS once the
// registry holds it; else the registry's failure (ERROR_DISK_FULL when the
// disk is full).
inline LONG AddFormClaim(const char16_t* path, int kind, const char* hex) {
    const std::u16string key = FormClaimsKey(path);
    if (key.empty() || !IsFormDigest(hex) || (kind != kFormClaimMade && kind != kFormClaimConfirmed))
        return ERROR_INVALID_PARAMETER;
    if (kind == kFormClaimConfirmed && FormClaimOf(path, hex) == kFormClaimMade) return ERROR_SUCCESS;
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    const std::u16string data = kind == kFormClaimMade ? u"made" : u"confirmed";
    rc = RegSetValueExW(h, FormDigestName(hex).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
    RegCloseKey(h);
    return rc;
}

// Lets go of every digest of the path but `hex` (the file now there); with
// no digest, of all of them (the file deleted). What cannot be let go of
// now goes the next time.
inline void KeepOnlyFormClaim(const char16_t* path, const char* hex) {
    const std::u16string key = FormClaimsKey(path);
    if (key.empty()) return;
    if (hex == nullptr) {
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        return;
    }
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
    const std::u16string keep = FormDigestName(hex);
    std::u16string stale;
    for (DWORD i = 0;;) {
        char16_t name[80] = {};
        DWORD cch = 80;
        const LONG rc = RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS && std::u16string(name) != keep && RegDeleteValueW(h, name) == ERROR_SUCCESS)
            continue;  // the next value now has this index
        ++i;
    }
    RegCloseKey(h);
}

// Lets go of one digest of the path (a file that did not take its place).
inline void DropFormClaim(const char16_t* path, const char* hex) {
    const std::u16string key = FormClaimsKey(path);
    HKEY h = nullptr;
    if (key.empty() || !IsFormDigest(hex) ||
        RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(h, FormDigestName(hex).c_str());
    RegCloseKey(h);
}

}  // namespace rxform
