// Locale of the system: the state root's locale.ini, section "Locale":
//   Country   telephone country code (LOCALE_ICOUNTRY), default 1
//   CodePage  the ANSI code page (GetACP), default 1252
//   LangID    the user's language id, default 0x0409
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "rx/filestamp.h"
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

// The file's stamp: whether it exists, and its identity, size and time.
struct Stamp {
    bool exists = false;
    rx::FileStamp file;
    bool operator==(const Stamp& o) const = default;
};

Stamp StampOf(const std::string& path) {
    Stamp s;
    struct stat st {};
    s.exists = ::stat(path.c_str(), &st) == 0;
    if (s.exists) s.file = rx::StampOf(st);
    return s;
}

// The settings are read again when the root or the file changes. A change
// of the file is seen through a watch on the root folder (inotify): while
// no event of the file is queued a call costs one read of the watch's
// queue, with no path built or looked up. An event of the file (written,
// made, removed, renamed to or from), the queue overflowing or the folder
// itself gone makes the next call read the file again, even when its size
// and time did not move. The watch is armed before the file is read, so a
// change made after the read is always queued. Without a watch (no inotify
// instance left) every call compares the file's stamp.
struct Cache {
    std::mutex mutex;
    unsigned rootGeneration = 0;  // rx::detail::StateRootGeneration() of path
    bool rootKnown = false;
    std::string path;
    int watch = -1;        // the inotify instance, or -1
    bool noWatch = false;  // none could be made for this root: the stamp every call
    unsigned long long changes = 0;  // events of the file taken, roots changed
    bool valid = false;
    Stamp stamp;  // without a watch
    LocaleSettings settings;
};

Cache& TheCache() {
    static Cache& cache = []() -> Cache& {
        Cache& c = rx::detail::Immortal<Cache>();
        // A child of fork shares the instance's queue with its parent: it
        // makes its own at its next call. The cache is held across the
        // fork, so the child never gets it locked or half written.
        ::pthread_atfork([] { rx::detail::Immortal<Cache>().mutex.lock(); },
                         [] { rx::detail::Immortal<Cache>().mutex.unlock(); },
                         [] {
                             Cache& k = rx::detail::Immortal<Cache>();
                             k.watch = -1;  // left open: the parent's, closed by exec
                             k.valid = false;
                             k.mutex.unlock();
                         });
        return c;
    }();
    return cache;
}

constexpr char kFileName[] = "locale.ini";

// True when an event of the file was queued (or the queue cannot be read,
// or the folder is gone), after taking every queued event. Called with the
// cache's lock held.
bool DrainEvents(Cache& c) {
    alignas(struct inotify_event) char buf[4096];
    bool file = false;
    for (;;) {
        ssize_t n = ::read(c.watch, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buf + off);
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The folder is gone or moved: its path is watched afresh.
                    ::close(c.watch);
                    c.watch = -1;
                    return true;
                }
                if ((e->mask & IN_Q_OVERFLOW) || (e->len > 0 && std::strcmp(e->name, kFileName) == 0)) file = true;
                off += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return file;
        ::close(c.watch);
        c.watch = -1;
        return true;
    }
}

// Watches the root folder; the file is read afresh after it.
void Arm(Cache& c, const std::string& root) {
    if (c.watch >= 0) ::close(c.watch);
    c.valid = false;
    ++c.changes;
    c.watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (c.watch < 0) {
        c.noWatch = true;
        return;
    }
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(c.watch, root.c_str(), mask) < 0) {
        ::close(c.watch);
        c.watch = -1;
        c.noWatch = true;
    }
}

LocaleSettings Current() {
    Cache& c = TheCache();
    std::unique_lock<std::mutex> lock(c.mutex);
    const unsigned gen = rx::detail::StateRootGeneration();
    if (!c.rootKnown || c.rootGeneration != gen) {
        lock.unlock();
        std::string root = rx::StateRoot();  // may create the folder
        lock.lock();
        c.rootGeneration = gen;
        c.rootKnown = true;
        c.path = root + "/" + kFileName;
        c.noWatch = false;
        Arm(c, root);
    } else if (c.watch < 0 && !c.noWatch) {
        Arm(c, c.path.substr(0, c.path.size() - sizeof kFileName));  // the folder was gone or moved
    }
    if (c.watch >= 0 && DrainEvents(c)) {
        c.valid = false;
        ++c.changes;
    }
    const std::string path = c.path;
    Stamp stamp;
    if (c.watch >= 0) {
        if (c.valid) return c.settings;
    } else {
        stamp = StampOf(path);
        if (c.valid && c.stamp == stamp) return c.settings;
    }
    const unsigned long long seen = c.changes;
    lock.unlock();
    // Read outside the lock: reading may convert code pages, which asks GetACP.
    LocaleSettings ls = Read(path);  // the defaults when it is missing
    lock.lock();
    // Kept only when nothing changed meanwhile.
    if (c.changes == seen && c.path == path) {
        c.stamp = stamp;
        c.settings = ls;
        c.valid = true;
    }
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
