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
#include "rx/wstr.h"

namespace {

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
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return rx::FromUtf8(found->pw_name);
    if (const char* u = std::getenv("USER"); u && *u) return rx::FromUtf8(u);
    return u"user";
}

}  // namespace

BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    if (const char* env = std::getenv("RX_USER_NAME"); env != nullptr) {
        name = rx::FromUtf8(env);  // taken as it is, even empty
    } else {
        name = Setting(u"UserName");
        if (name.empty()) name = AccountName();
    }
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
