// The INI calls of rx/profile.h over rx::IniFile.
//
// Reads parse the whole file each time (files are small and may be changed
// by another process). A write locks the file's folder against other
// writers (flock, also between threads), reads the file, changes it, writes
// the result to a temporary file beside it and renames that over the
// original: a crash leaves either the old or the new file, never half of
// one, and readers never see a partial file.
#include "rx/profile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "rx/faults.h"
#include "rx/folderlock.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

// The Linux path of a profile file name; a bare name lies in the Windows
// directory. Empty when the name is refused.
std::string ProfilePath(LPCWSTR fileName) {
    std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"win.ini");
    if (name.empty()) return std::string();
    bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
    if (bare) {
        std::string dir = rx::StateRoot() + "/windows";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return rx::MapExistingPath(u"C:\\WINDOWS\\" + name);
    }
    return rx::MapExistingPath(name);
}

// The [windows] section of win.ini lives in the user's registry, as the
// system maps it there: "Device" (the default printer) is the value the
// spooler keeps, so that both views agree.
constexpr char16_t kWindowsKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

bool MappedToRegistry(LPCWSTR fileName, LPCWSTR section) {
    if (!section || !rx::WIEquals(section, u"windows")) return false;
    if (!fileName) return true;
    std::u16string_view name(fileName);
    if (rx::WIEquals(name, u"win.ini")) return true;
    constexpr std::u16string_view kWinDir = u"C:\\WINDOWS\\win.ini";
    return rx::WIEquals(name, kWinDir);
}

// The mapped value as text; false when there is none.
bool MappedValue(LPCWSTR key, std::u16string& out) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    std::vector<WCHAR> buf(1024);
    DWORD type = 0, size = static_cast<DWORD>((buf.size() - 1) * sizeof(WCHAR));
    LONG rc = RegQueryValueExW(hKey, key, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    out.assign(buf.data(), size / sizeof(WCHAR));
    if (size_t z = out.find(u'\0'); z != std::u16string::npos) out.resize(z);
    return true;
}

BOOL SetMappedValue(LPCWSTR key, LPCWSTR value) {
    HKEY hKey = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (rc == ERROR_SUCCESS) {
        if (value) {
            const size_t n = std::u16string_view(value).size();
            rc = RegSetValueExW(hKey, key, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>((n + 1) * sizeof(WCHAR)));
        } else {
            rc = RegDeleteValueW(hKey, key);
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        }
        RegCloseKey(hKey);
    }
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadAll(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Parsed file, or an empty model when it is missing or unreadable.
bool Load(LPCWSTR fileName, rx::IniFile& ini) {
    std::string path = ProfilePath(fileName);
    std::string bytes;
    if (path.empty() || ReadAll(path, bytes) != ReadResult::Ok) {
        ini = rx::IniFile();
        return false;
    }
    ini = rx::IniFile::Parse(bytes);
    return true;
}

// A value as Windows hands it out: one pair of matching quotes removed.
std::u16string_view Unquote(std::u16string_view v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Copies a value: at most nSize - 1 characters, terminated.
DWORD CopyValue(std::u16string_view v, LPWSTR buf, DWORD nSize) {
    if (v.size() >= nSize) {
        rx::WCopy(buf, nSize, v.substr(0, nSize - 1));
        return nSize - 1;
    }
    rx::WCopy(buf, nSize, v);
    return static_cast<DWORD>(v.size());
}

// Copies a list of texts, each terminated, closed by a second zero. A list
// that does not fit is cut: the buffer ends in two zeros and the result is
// nSize - 2.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buf, DWORD nSize) {
    std::u16string all;
    for (const auto& s : items) {
        all += s;
        all += u'\0';
    }
    if (all.size() + 1 <= nSize) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = 0;
        if (all.empty() && nSize > 1) buf[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    if (nSize < 2) {
        buf[0] = 0;
        return 0;
    }
    std::copy(all.begin(), all.begin() + (nSize - 2), buf);
    buf[nSize - 2] = 0;
    buf[nSize - 1] = 0;
    return nSize - 2;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

// Names and values that the file could not give back as they were written.
bool Storable(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    if (section && HasLineBreak(section)) return false;
    if (key) {
        std::u16string_view k(key);
        if (HasLineBreak(k) || k.find(u'=') != std::u16string_view::npos) return false;
        size_t first = k.find_first_not_of(u" \t");
        if (first != std::u16string_view::npos && (k[first] == u';' || k[first] == u'[')) return false;
    }
    if (value && HasLineBreak(value)) return false;
    return true;
}

using rx::FolderLock;

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes bytes to a temporary file in dir and renames it to path. The
// temporary file carries this process's mark, so that the one a killed
// writer left is removed by the next write into the folder.
DWORD ReplaceFile(const std::string& dir, int dirFd, const std::string& path, const std::string& bytes,
                  const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    std::string base = path.substr(path.rfind('/') + 1);
    rx::RemoveAbandonedTemporaries(dir);
    std::string tmp = dir + "/" + rx::OwnedTempPrefix() + std::to_string(++counter) + "-" + base;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    if (old) (void)::fchmod(fd, old->st_mode & 07777);
    bool ok = !rx::FaultWrite(path) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        if (ok) saved = errno;
        ::unlink(tmp.c_str());
        return saved == ENOSPC || saved == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    }
    if (dirFd >= 0) (void)::fsync(dirFd);
    return NO_ERROR;
}

enum class Edit { Set, DeleteKey, DeleteSection };

BOOL Modify(LPCWSTR fileName, Edit edit, std::u16string_view section, std::u16string_view key,
            std::u16string_view value) {
    std::string path = ProfilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // Write through a symbolic link to the file it names.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) path = real;
    const std::string dir = rx::FolderOf(path);
    if (path.find('/') == std::string::npos) path = "./" + path;
    struct stat dst {};
    if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    FolderLock lock(dir);
    if (!lock.ok()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string bytes;
    ReadResult r = ReadAll(path, bytes);
    if (r == ReadResult::Failed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat old {};
    bool hadFile = r == ReadResult::Ok && ::stat(path.c_str(), &old) == 0;
    rx::IniFile ini = hadFile ? rx::IniFile::Parse(bytes) : rx::IniFile();
    bool changed = false;
    switch (edit) {
        case Edit::Set:
            if (!ini.Set(section, key, value)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);  // not storable in the file's code page
                return FALSE;
            }
            changed = true;
            break;
        case Edit::DeleteKey: changed = ini.DeleteKey(section, key); break;
        case Edit::DeleteSection: changed = ini.DeleteSection(section); break;
    }
    if (!changed) {
        SetLastError(NO_ERROR);
        return TRUE;
    }
    DWORD err = ReplaceFile(dir, lock.fd(), path, ini.Serialize(), hadFile ? &old : nullptr);
    SetLastError(err);
    return err == NO_ERROR ? TRUE : FALSE;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    rx::IniFile ini;
    std::u16string mapped;
    const bool fromRegistry = lpKeyName && MappedToRegistry(lpFileName, lpAppName);
    bool found = !fromRegistry && Load(lpFileName, ini);
    if (fromRegistry && MappedValue(lpKeyName, mapped)) ini.Set(lpAppName, lpKeyName, mapped);
    if (!lpAppName) {
        SetLastError(found ? NO_ERROR : ERROR_FILE_NOT_FOUND);
        return CopyList(ini.Sections(), lpReturnedString, nSize);
    }
    if (!lpKeyName) {
        SetLastError(found && ini.HasSection(lpAppName) ? NO_ERROR : ERROR_FILE_NOT_FOUND);
        return CopyList(ini.Keys(lpAppName), lpReturnedString, nSize);
    }
    const std::u16string* v = ini.Find(lpAppName, lpKeyName);
    std::u16string_view text;
    if (v) {
        text = Unquote(*v);
        SetLastError(NO_ERROR);
    } else {
        // The default loses its trailing blanks.
        text = lpDefault ? std::u16string_view(lpDefault) : std::u16string_view();
        while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    if (text.size() >= nSize) SetLastError(ERROR_MORE_DATA);
    return CopyValue(text, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    rx::IniFile ini;
    std::u16string mapped;
    if (!MappedToRegistry(lpFileName, lpAppName))
        Load(lpFileName, ini);
    else if (MappedValue(lpKeyName, mapped))
        ini.Set(lpAppName, lpKeyName, mapped);
    const std::u16string* v = ini.Find(lpAppName, lpKeyName);
    if (!v) return static_cast<UINT>(nDefault);
    std::u16string_view s = Unquote(*v);
    if (s.empty()) return static_cast<UINT>(nDefault);
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    UINT value = 0;  // wraps like the Windows conversion
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) value = value * 10u + static_cast<UINT>(s[i] - u'0');
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
    if (!lpAppName) {
        // All three null asks to flush a cache; nothing is cached here.
        if (!lpKeyName && !lpString) return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Storable(lpAppName, lpKeyName, lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!lpKeyName) return Modify(lpFileName, Edit::DeleteSection, lpAppName, {}, {});
    if (MappedToRegistry(lpFileName, lpAppName)) return SetMappedValue(lpKeyName, lpString);
    if (!lpString) return Modify(lpFileName, Edit::DeleteKey, lpAppName, lpKeyName, {});
    return Modify(lpFileName, Edit::Set, lpAppName, lpKeyName, lpString);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0 || !lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    rx::IniFile ini;
    Load(lpFileName, ini);
    std::vector<std::u16string> lines;
    for (const auto& [k, v] : ini.Entries(lpAppName)) lines.push_back(k + u"=" + v);
    return CopyList(lines, lpReturnedString, nSize);
}
