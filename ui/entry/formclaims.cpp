// The form files a person's jobs may write over: the file this person's own
// job made at a path, or the one they said Yes to replacing. Each is kept
// in the person's own registry (HKEY_CURRENT_USER, below the driver's base
// key, "FormClaims") as the SHA-256 digest of the whole file as it was then;
// a file whose bytes differ now (another job made it since) is no longer
// theirs to write over.
#include "entry/formclaims.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "settings/regpath.h"
#include "settings/sha256.h"

namespace rxpi {

namespace {

constexpr WCHAR kClaimsKey[] = u"FormClaims";  // below the base key, which ends in a backslash
constexpr WCHAR kMade[] = u"made ";
constexpr WCHAR kConfirmed[] = u"confirmed ";
constexpr int kPrefixCch = 10;  // "confirmed "
constexpr int kDataCch = kPrefixCch + 64 + 1;

BOOL ClaimsKey(LPWSTR out, int cch)
{
    vBuildUserBaseKey(out, cch);
    return out[0] != 0 && pAppendBounded(out, kClaimsKey, cch) != nullptr;
}

// The value's name: the digest of the path, letter case aside (Windows
// names one file so in any case), so that no character of a path is a
// name the registry would take otherwise.
void ValueName(LPCWSTR path, WCHAR out[65])
{
    rxform::Sha256 sha;
    for (LPCWSTR p = path; p != nullptr && *p != 0; ++p) {
        char16_t c = *p;
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        const uint8_t two[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
        sha.Add(two, 2);
    }
    char hex[65];
    sha.FinishHex(hex);
    for (int i = 0; i < 65; ++i)
        out[i] = static_cast<WCHAR>(hex[i]);
}

bool Starts(LPCWSTR s, LPCWSTR lead, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] != lead[i])
            return false;
    return true;
}

}  // namespace

BOOL bFormFileDigest(LPCWSTR path, char hex[65])
{
    hex[0] = 0;
    if (path == nullptr || path[0] == 0)
        return FALSE;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    rxform::Sha256 sha;
    static constexpr DWORD kPiece = 64 * 1024;
    BYTE* piece = new (std::nothrow) BYTE[kPiece];
    BOOL ok = piece != nullptr;
    for (DWORD got = 0; ok;) {
        if (!ReadFile(h, piece, kPiece, &got, nullptr)) {
            ok = FALSE;
            break;
        }
        if (got == 0)
            break;
        sha.Add(piece, got);
    }
    delete[] piece;
    CloseHandle(h);
    if (!ok)
        return FALSE;
    sha.FinishHex(hex);
    return TRUE;
}

int iFormClaim(LPCWSTR path)
{
    WCHAR key[RV_REGISTRY_PATH_CCH] = {}, name[65] = {}, data[kDataCch + 1] = {};
    if (path == nullptr || path[0] == 0 || !ClaimsKey(key, RV_REGISTRY_PATH_CCH))
        return FORMCLAIM_NONE;
    ValueName(path, name);
    if (!bRegGetValue(hGetUserSettingsRoot(), key, REG_SZ, name, data, sizeof data - sizeof(WCHAR)))
        return FORMCLAIM_NONE;
    data[kDataCch] = 0;
    int kind = FORMCLAIM_NONE;
    LPCWSTR digest = nullptr;
    if (Starts(data, kMade, 5)) {
        kind = FORMCLAIM_MADE;
        digest = data + 5;
    } else if (Starts(data, kConfirmed, kPrefixCch)) {
        kind = FORMCLAIM_CONFIRMED;
        digest = data + kPrefixCch;
    } else {
        return FORMCLAIM_NONE;
    }
    char now[65];
    if (!bFormFileDigest(path, now))
        return FORMCLAIM_NONE;
    for (int i = 0; i < 64; ++i)
        if (digest[i] != static_cast<WCHAR>(now[i]))
            return FORMCLAIM_NONE;
    return digest[64] == 0 ? kind : FORMCLAIM_NONE;
}

BOOL bClaimForm(LPCWSTR path, int kind, const char* hex)
{
    WCHAR key[RV_REGISTRY_PATH_CCH] = {}, name[65] = {}, data[kDataCch] = {};
    if (path == nullptr || path[0] == 0 || hex == nullptr || !ClaimsKey(key, RV_REGISTRY_PATH_CCH))
        return FALSE;
    for (int i = 0; i < 64; ++i) {
        const char c = hex[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return FALSE;
    }
    pAppendBounded(data, kind == FORMCLAIM_MADE ? kMade : kConfirmed, kDataCch);
    int n = 0;
    while (data[n] != 0)
        ++n;
    for (int i = 0; i < 64; ++i)
        data[n + i] = static_cast<WCHAR>(hex[i]);
    data[n + 64] = 0;
    ValueName(path, name);
    HKEY h = nullptr;
    if (RegCreateKeyExW(hGetUserSettingsRoot(), key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    const LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                   static_cast<DWORD>((n + 65) * sizeof(WCHAR)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

void vForgetFormClaim(LPCWSTR path)
{
    WCHAR key[RV_REGISTRY_PATH_CCH] = {}, name[65] = {};
    if (path == nullptr || path[0] == 0 || !ClaimsKey(key, RV_REGISTRY_PATH_CCH))
        return;
    ValueName(path, name);
    HKEY h = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(h, name);
    RegCloseKey(h);
}

}  // namespace rxpi
