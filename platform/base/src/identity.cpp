// The user: RX_USER_NAME, the state root's system.ini, section "System"
// ("UserName"), else the Linux account.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "internal.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/wstr.h"

namespace {

// Reads the file anew on each call, so edits take effect at once. A missing file, a missing key
// and an empty value all give an empty string.
std::u16string Setting(const char16_t* key) {
    std::ifstream in(rx::StateRoot() + "/system.ini", std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    rx::IniFile ini = rx::IniFile::Parse(ss.str(), 1252);
    const std::u16string* v = ini.Find(u"System", key);
    return v ? *v : std::u16string();
}

std::u16string AccountName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // getpwuid_r also returns 0 when the account has no entry, leaving found null, so both are
    // tested. The name points into buf and must be converted before returning.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return rx::FromUtf8(found->pw_name);
    if (const char* u = std::getenv("USER"); u && *u) return rx::FromUtf8(u);
    return u"user";
}

}  // namespace

namespace rx {

std::u16string UserName() {
    WCHAR name[257];
    DWORD n = 257;
    // On success n counts the terminator, hence n - 1. On a short buffer it holds the size needed,
    // which sizes the second try.
    if (GetUserNameW(name, &n)) return std::u16string(name, n - 1);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::u16string longer(n, u'\0');
    if (!GetUserNameW(longer.data(), &n)) return {};
    longer.resize(n - 1);
    return longer;
}

std::u16string LoginUserName() {
    std::u16string name = Setting(u"UserName");
    return name.empty() ? AccountName() : name;
}

// Starts from the account, not from the "UserName" setting, so changing that setting doesn't move
// the folder.
std::u16string AccountFolderName() {
    // Byte by byte, as the folder was named: a letter outside ASCII gave
    // one "_" for each byte of its UTF-8.
    std::u16string out;
    for (char c : rx::ToUtf8(AccountName())) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        out += ok ? static_cast<char16_t>(c) : u'_';
    }
    // "." and ".." pass the character test but would mean the current or parent directory.
    if (out.empty() || out == u"." || out == u"..") out = u"user";
    return out;
}

}  // namespace rx

BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    // A variable that is set but empty still wins over LoginUserName, and need is then 1.
    if (const char* env = std::getenv("RX_USER_NAME"); env != nullptr) {
        name = rx::FromUtf8(env);  // taken as it is, even empty
    } else {
        name = rx::LoginUserName();
    }
    // Counts UTF-16 units with the terminator. A null or short buffer is left unwritten and the
    // caller learns this size through pcbBuffer.
    DWORD need = static_cast<DWORD>(name.size() + 1);
    if (!lpBuffer || *pcbBuffer < need) {
        *pcbBuffer = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), need * sizeof(WCHAR));
    *pcbBuffer = need;
    return TRUE;
}
