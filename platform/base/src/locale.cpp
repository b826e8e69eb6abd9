// Locale of the system: the state root's locale.ini, section "Locale":
//   Country   telephone country code (LOCALE_ICOUNTRY), default 1
//   CodePage  the ANSI code page (GetACP), default 1252
//   LangID    the user's language id, default 0x0409
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "internal.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

struct LocaleSettings {
    DWORD country = 1;
    UINT codePage = 1252;
    LANGID langId = 0x0409;
};

// Leading number of a setting: decimal, or hexadecimal after "0x".
bool ParseNumber(const std::u16string* v, unsigned long& out) {
    if (!v || v->empty()) return false;
    std::string s = rx::ToUtf8(*v);
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(s.c_str(), &end, 0);
    if (end == s.c_str() || errno != 0) return false;
    out = n;
    return true;
}

LocaleSettings Read(const std::string& path) {
    LocaleSettings ls;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ls;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Decoded as 1252 when not UTF-8: the ANSI code page is what this file sets.
    rx::IniFile ini = rx::IniFile::Parse(ss.str(), 1252);
    unsigned long n;
    if (ParseNumber(ini.Find(u"Locale", u"Country"), n) && n <= 0xFFFFFFFFul) ls.country = static_cast<DWORD>(n);
    if (ParseNumber(ini.Find(u"Locale", u"CodePage"), n) && n <= 0xFFFF && n != CP_ACP && n != CP_OEMCP &&
        n != CP_UTF8) {
        // Only code pages that the conversions offer.
        char probe = 'A';
        WCHAR w;
        if (MultiByteToWideChar(static_cast<UINT>(n), 0, &probe, 1, &w, 1) == 1) ls.codePage = static_cast<UINT>(n);
    }
    if (ParseNumber(ini.Find(u"Locale", u"LangID"), n) && n > 0 && n <= 0xFFFF) ls.langId = static_cast<LANGID>(n);
    return ls;
}

// Read again when the root or the file changes.
LocaleSettings Current() {
    struct Cache {
        std::mutex mutex;
        std::string path;
        bool exists = false;
        struct timespec mtime {};
        off_t size = 0;
        ino_t ino = 0;
        bool valid = false;
        LocaleSettings settings;
    };
    static Cache& cache = rx::detail::Immortal<Cache>();
    std::string path = rx::StateRoot() + "/locale.ini";
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.valid && cache.path == path && cache.exists == exists &&
            (!exists || (cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec &&
                         cache.size == st.st_size && cache.ino == st.st_ino)))
            return cache.settings;
    }
    // Read outside the lock: reading may convert code pages, which asks GetACP.
    LocaleSettings ls = exists ? Read(path) : LocaleSettings{};
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.path = path;
    cache.exists = exists;
    cache.mtime = st.st_mtim;
    cache.size = st.st_size;
    cache.ino = st.st_ino;
    cache.settings = ls;
    cache.valid = true;
    return ls;
}

const char16_t* LanguageName(LANGID id) {
    switch (id & 0x3FF) {
        case 0x04: return u"Chinese";
        case 0x07: return u"German";
        case 0x09: return u"English";
        case 0x0A: return u"Spanish";
        case 0x0C: return u"French";
        case 0x10: return u"Italian";
        case 0x11: return u"Japanese";
        case 0x12: return u"Korean";
        case 0x13: return u"Dutch";
        default: return u"English";
    }
}

}  // namespace

UINT GetACP() { return Current().codePage; }

UINT GetOEMCP() { return GetACP() == 932 ? 932 : 437; }

LANGID GetUserDefaultLangID() { return Current().langId; }
LANGID GetSystemDefaultLangID() { return Current().langId; }
LCID GetUserDefaultLCID() { return Current().langId; }

int GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && !lpLCData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LocaleSettings ls = Current();
    std::u16string value;
    switch (LCType & 0xFFFF) {  // the high bits are modifier flags
        case LOCALE_ICOUNTRY:
        case LOCALE_IDEFAULTCOUNTRY: value = rx::FromUtf8(std::to_string(ls.country)); break;
        case LOCALE_IMEASURE: value = ls.country == 1 ? u"1" : u"0"; break;  // 1 = U.S. units
        case LOCALE_SENGLANGUAGE: value = LanguageName(ls.langId); break;
        case LOCALE_ILANGUAGE: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(ls.langId));
            value = rx::FromUtf8(buf);
            break;
        }
        case LOCALE_IDEFAULTANSICODEPAGE: value = rx::FromUtf8(std::to_string(ls.codePage)); break;
        case LOCALE_IDEFAULTCODEPAGE: value = rx::FromUtf8(std::to_string(ls.codePage == 932 ? 932 : 437)); break;
        default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    int need = static_cast<int>(value.size()) + 1;
    if (cchData == 0) return need;
    if (cchData < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    rx::WCopy(lpLCData, static_cast<size_t>(cchData), value);
    return need;
}
