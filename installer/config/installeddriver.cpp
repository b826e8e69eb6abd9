#include "installeddriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "ltunf.h"
#include "rx/faults.h"
#include "rx/losses.h"
#include "rx/ownprinters.h"
#include "rx/fulldisk.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

namespace fs = std::filesystem;

bool FileThere(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string RxinstallAsTyped() { return rx::ProgramAsTyped("rxinstall"); }

// The ports of the printers of the driver (rxprint's own printers aside,
// which its next run makes again), each once, in the spooler's order.
std::vector<std::string> PortsOfPrinters(const std::string& driver) {
    std::vector<std::string> ports;
    DWORD need = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    if (need == 0) return ports;
    std::vector<BYTE> buf(need);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), need, &need, &count)) return ports;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        const std::string printer = info[i].pPrinterName ? info[i].pPrinterName : "";
        if (!info[i].pDriverName || strcasecmp(info[i].pDriverName, driver.c_str()) != 0 || !info[i].pPortName ||
            !*info[i].pPortName || rx::IsOwnPrinterName(rx::FromUtf8(printer)))
            continue;
        if (std::find(ports.begin(), ports.end(), info[i].pPortName) == ports.end()) ports.push_back(info[i].pPortName);
    }
    return ports;
}

bool FolderThere(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Copies a file over another: written beside it under a name of its own,
// then renamed over it (a reader meets the old file or the new one, never
// half of one). 0, or the errno of what failed.
int CopyOver(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const size_t slash = to.find_last_of('/');
    const std::string temp = to.substr(0, slash + 1) + rx::OwnedTempPrefix() + to.substr(slash + 1);
    std::error_code ec;
    fs::create_directories(to.substr(0, slash), ec);
    // One file copy is one write of the fault switch's count: a disk full
    // there fails it as ENOSPC does.
    if (rx::FaultWrite(to)) {
        const int e = errno;
        ::close(in);
        return e;
    }
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int err = 0;
    std::vector<char> buf(1 << 16);
    for (ssize_t n; err == 0 && (n = ::read(in, buf.data(), buf.size())) != 0;) {
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        for (ssize_t off = 0; err == 0 && off < n;) {
            const ssize_t w = rx::FaultDiskFull() ? (errno = ENOSPC, -1)
                                                  : ::write(out, buf.data() + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : ENOSPC;
            else off += w;
        }
    }
    ::close(in);
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), to.c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
}

// The system's text of an error code.
std::string SystemText(DWORD error) {
    LTclearFailure();
    LTsetLastError(static_cast<int>(error));
    std::string text = LTdescribeFailure();
    LTclearFailure();
    return text;
}

const char* EnvironmentOf(const DRIVERFROMINF* r) {
    if (r->driverInfo.pEnvironment && *r->driverInfo.pEnvironment) return r->driverInfo.pEnvironment;
    return LTgetEnvironment(static_cast<OSINDEX>(r->targetIndex));
}

// The installed driver of the record's name, environment and driver
// version, in buf; null when there is none (or the spooler cannot list its
// drivers).
const DRIVER_INFO_6A* FindInstalled(const DRIVERFROMINF* r, std::vector<uint64_t>& buf) {
    const char* environment = EnvironmentOf(r);
    if (!environment || !r->driverInfo.pName) return nullptr;
    LPSTR env = const_cast<LPSTR>(environment);
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, env, 6, nullptr, 0, &need, &count);
    if (!need) return nullptr;
    buf.assign(need / sizeof(uint64_t) + 1, 0);
    if (!EnumPrinterDriversA(nullptr, env, 6, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count)) return nullptr;
    const auto* d = reinterpret_cast<const DRIVER_INFO_6A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && std::strcmp(d[i].pName, r->driverInfo.pName) == 0 && d[i].cVersion == r->driverInfo.cVersion)
            return &d[i];
    return nullptr;
}

uint64_t VersionOf(const DRIVER_INFO_6A& d, const char* environment) {
    if (d.dwlDriverVersion) return d.dwlDriverVersion;
    UNFINFO unf{};
    int notFound = 1;
    const int family = DriverFamilyOf(environment, d.cVersion);
    if (!family || !LTenumUnfs(d.pName, &unf, family, &notFound) || notFound != 0) return 0;
    return ParseDriverVersion(unf.version);
}

// The files of an installed driver of the running system that are missing
// or not as its installation left them put back from the folder its
// installation copied them into before the spooler took them (named after
// its hardware id, below the driver directory; the installation of Windows
// XP and later keeps it, but for the driver store of Vista), when that copy
// is of the driver's version and holds each of them as the installation
// left it. kept gets the folder; false with why, naming the file the copy
// cannot give.
bool RestoreFromKeptCopy(const DRIVER_INFO_6A& installed, const char* environment, uint64_t version,
                         std::string& kept, std::string& why, int& writeError) {
    writeError = 0;
    const OSINDEX running = LTgetOSIndex(LTgetOSCode());
    const char* own = LTgetEnvironment(running);
    if (running < 4 || running == 6 || running == 9 || !own || std::strcmp(own, environment) != 0 ||
        installed.cVersion != 3) {
        why = "no copy of its files is kept on this system";
        return false;
    }
    char name[MAX_PATH] = "";
    if (!installed.pszHardwareID || !LTstagingNameOf(installed.pszHardwareID, name, sizeof name)) {
        why = "its installation kept no copy of its files (it has no hardware id to name one by)";
        return false;
    }
    char dir[MAX_PATH] = "";
    DWORD need = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof dir, &need)) {
        why = "the driver directory cannot be asked for: " + SystemText(GetLastError());
        return false;
    }
    kept = std::string(dir) + "\\" + name;
    const std::string shownKept = "the copy of its files that its installation keeps (" + LTshownText(kept.c_str()) + ")";
    if (!FolderThere(kept)) {
        why = shownKept + " is gone too";
        return false;
    }
    // The copy's version: its uninstall descriptor of the driver.
    uint64_t keptVersion = 0;
    const int family = DriverFamilyOf(environment, installed.cVersion);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((kept + "\\*.UNF").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            UNFINFO unf{};
            if (LTloadUnf(installed.pName, (kept + "\\" + fd.cFileName).c_str(), &unf, family)) {
                keptVersion = ParseDriverVersion(unf.version);
                break;
            }
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    if (keptVersion != version) {
        why = shownKept + (keptVersion ? " is of version " + DriverVersionText(keptVersion)
                                       : std::string(" does not say its version"));
        return false;
    }
    // Each file the spooler lists that is missing or not as its
    // installation left it comes back from where the copy keeps it (the
    // same sub-folder below the copy as below the version folder), when
    // the copy's file is the one the installation left; a file that is
    // whole stays as it is, whether the copy holds it or not.
    const std::string driver = installed.pDriverPath ? installed.pDriverPath : "";
    const size_t slash = driver.rfind('\\');
    if (slash == std::string::npos) {
        why = "its driver file " + LTshownText(driver.c_str()) + " has no folder";
        return false;
    }
    const std::string versionFolder = driver.substr(0, slash + 1);
    std::vector<const char*> listed{installed.pDriverPath, installed.pDataFile, installed.pConfigFile,
                                    installed.pHelpFile};
    for (const char* p = installed.pDependentFiles; p && *p; p += std::strlen(p) + 1) listed.push_back(p);
    std::vector<std::pair<std::string, std::string>> back;  // from the copy, over the installed file
    for (const char* listedFile : listed) {
        const std::string f = listedFile ? listedFile : "";
        if (f.empty()) continue;
        const int state = LTinstalledFileState(f.c_str());
        if (state == LTFILE_WHOLE || (state == LTFILE_UNNOTED && FileThere(f))) continue;
        if (f.size() <= versionFolder.size() || strncasecmp(f.c_str(), versionFolder.c_str(), versionFolder.size()) != 0) {
            why = "its file " + LTshownText(f.c_str()) + " does not lie in its folder";
            return false;
        }
        const std::string rel = f.substr(versionFolder.size()), source = kept + "\\" + rel;
        if (!FileThere(source)) {
            why = shownKept + " lacks " + LTshownText(rel.c_str()) + " too";
            return false;
        }
        if (LTholdsInstalledFile(f.c_str(), source.c_str()) == 0) {
            why = shownKept + " holds another " + LTshownText(rel.c_str()) + " than its installation left";
            return false;
        }
        back.emplace_back(source, f);
    }
    for (const auto& [from, to] : back) {
        const std::string target = rx::MapPath(std::u16string_view(LTwideText(to.c_str())));
        if (const int e = CopyOver(rx::MapPath(std::u16string_view(LTwideText(from.c_str()))), target)) {
            why = LTshownText(to.c_str()) + " cannot be written again from " + shownKept + ": " + std::strerror(e);
            writeError = e;
            return false;
        }
    }
    return true;
}

// Where the updates' drivers came from: one value a driver, named
// "NAME,ENVIRONMENT,CVERSION", data "VERSION<tab>MEDIA<tab>URL".
constexpr char16_t kUpdateSourcesKey[] = u"SOFTWARE\\VARSEL TORDANE\\PCL\\Update sources";

std::u16string SourceValueName(const char* name, const char* environment, DWORD cVersion) {
    return rx::FromUtf8(std::string(name) + "," + environment + "," + std::to_string(cVersion));
}

// A text as a writer of the sources writes one: not empty, no control
// character in it.
bool PlainText(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// A value as NoteUpdateSource writes it: "NAME,ENVIRONMENT,CVERSION" and
// "VERSION<tab>MEDIA<tab>URL".
bool SourceLine(const std::string& name, const std::string& data) {
    const size_t last = name.rfind(','), middle = last == std::string::npos || last == 0 ? last : name.rfind(',', last - 1);
    if (!PlainText(name) || middle == std::string::npos || middle == 0 || last + 1 == name.size() ||
        name.find_first_not_of("0123456789", last + 1) != std::string::npos)
        return false;
    const size_t first = data.find('\t'), second = first == std::string::npos ? first : data.find('\t', first + 1);
    if (second == std::string::npos || data.find('\t', second + 1) != std::string::npos) return false;
    const std::string version = data.substr(0, first), media = data.substr(first + 1, second - first - 1),
                      url = data.substr(second + 1);
    return ParseDriverVersion(version.c_str()) != 0 && PlainText(media) && PlainText(url);
}

// Where the updates' drivers came from, kept again outside the registry:
// the update run again that a door names needs it after a registry lost.
const LTkeptKey kSourcesCopy = {
    kUpdateSourcesKey, "installer/update-sources", SourceLine, "update-sources"};


}  // namespace

void NoteUpdateSource(const DRIVERFROMINF* r, uint64_t version, const std::string& media, const std::string& url) {
    const char* environment = r ? EnvironmentOf(r) : nullptr;
    if (!environment || !r->driverInfo.pName || !version || media.empty() || url.empty()) return;
    for (const std::string* text : {&media, &url})
        if (text->find_first_of("\t\r\n") != std::string::npos) return;
    // What a registry made anew lacks comes back first, so that the copy
    // written after keeps the other drivers' sources too.
    LTkeyBackFromCopy(kSourcesCopy);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUpdateSourcesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::u16string data = rx::FromUtf8(DriverVersionText(version) + "\t" + media + "\t" + url);
    RegSetValueExW(key, SourceValueName(r->driverInfo.pName, environment, r->driverInfo.cVersion).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    LTkeepKeyCopy(kSourcesCopy);
    for (const rx::Loss& l : rx::OpenLosses())
        if (l.topic == kSourcesCopy.topic) {
            rx::MadeGood(kSourcesCopy.topic, rx::LossScope::OfMachine());
            break;
        }
}

namespace {

// Whether the spooler has a driver of this name, environment and driver
// version.
bool DriverInstalled(const std::u16string& name, const std::u16string& environment, DWORD cVersion) {
    std::u16string env = environment;
    DWORD need = 0, count = 0;
    EnumPrinterDriversW(nullptr, env.data(), 2, nullptr, 0, &need, &count);
    if (!need) return false;
    std::vector<BYTE> buffer(need);
    if (!EnumPrinterDriversW(nullptr, env.data(), 2, buffer.data(), need, &need, &count)) return true;  // keep it
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && info[i].cVersion == cVersion && name == info[i].pName) return true;
    return false;
}

}  // namespace

void ForgetUpdateSourcesOfRemovedDrivers() {
    LTkeyBackFromCopy(kSourcesCopy);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpdateSourcesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    std::vector<std::u16string> gone;
    DWORD total = 0;
    for (DWORD i = 0;; ++i) {
        WCHAR name[1024];
        DWORD cch = 1024;
        if (RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ++total;
        // "NAME,ENVIRONMENT,CVERSION": the name may hold commas, the rest not.
        const std::u16string value(name, cch);
        const size_t last = value.rfind(u','), middle = last == std::u16string::npos ? last : value.rfind(u',', last - 1);
        if (middle == std::u16string::npos || middle == 0) continue;
        const DWORD cVersion = static_cast<DWORD>(std::strtoul(rx::ToUtf8(value.substr(last + 1).c_str()).c_str(), nullptr, 10));
        if (!DriverInstalled(value.substr(0, middle), value.substr(middle + 1, last - middle - 1), cVersion))
            gone.push_back(value);
    }
    for (const std::u16string& n : gone) RegDeleteValueW(key, n.c_str());
    RegCloseKey(key);
    if (total && gone.size() == total) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUpdateSourcesKey);
    LTkeepKeyCopy(kSourcesCopy);
}

bool UpdateSourceOf(const char* name, const char* environment, DWORD cVersion, uint64_t version, std::string& media,
                    std::string& url) {
    media.clear();
    url.clear();
    if (!name || !environment || !version) return false;
    const std::u16string value = SourceValueName(name, environment, cVersion);
    auto read = [&value]() {
        std::u16string data;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpdateSourcesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return data;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
            size) {
            data.assign(size / sizeof(char16_t) + 1, u'\0');
            if (RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
                ERROR_SUCCESS)
                data.clear();
            data.resize(std::min<size_t>(data.size(), size / sizeof(char16_t)));
            while (!data.empty() && data.back() == u'\0') data.pop_back();
        }
        RegCloseKey(key);
        return data;
    };
    std::u16string data = read();
    // Not in the registry: the registry may have been made anew since the
    // source was noted.
    if (data.empty() && LTkeyBackFromCopy(kSourcesCopy)) data = read();
    // In the registry but with no copy beside it: the copy is made now.
    if (!data.empty()) LTkeepMissingKeyCopy(kSourcesCopy);
    const std::string text = rx::ToUtf8(data.c_str());
    const size_t first = text.find('\t'), second = first == std::string::npos ? first : text.find('\t', first + 1);
    if (second == std::string::npos || ParseDriverVersion(text.substr(0, first).c_str()) != version) return false;
    media = text.substr(first + 1, second - first - 1);
    url = text.substr(second + 1);
    if (media.empty() || url.empty()) {
        media.clear();
        url.clear();
        return false;
    }
    return true;
}

bool NewestUpdateSourceOf(const char* name, uint64_t& version, std::string& media, std::string& url) {
    version = 0;
    media.clear();
    url.clear();
    if (!name || !*name) return false;
    auto scan = [&] {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpdateSourcesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        bool any = false;
        for (DWORD i = 0;; ++i) {
            WCHAR value[1024];
            DWORD cch = 1024, type = 0, size = 0;
            BYTE data[8192];
            size = sizeof data - sizeof(char16_t);
            const LONG rc = RegEnumValueW(key, i, value, &cch, nullptr, &type, data, &size);
            if (rc == ERROR_MORE_DATA) continue;  // no value a writer of the sources writes
            if (rc != ERROR_SUCCESS) break;
            if (type != REG_SZ) continue;
            const std::string valueName = rx::ToUtf8(std::u16string(value, cch).c_str());
            data[size] = data[size + 1] = 0;
            const std::string text = rx::ToUtf8(reinterpret_cast<const char16_t*>(data));
            // "NAME,ENVIRONMENT,CVERSION" of this driver, as a writer of the
            // sources writes it.
            const size_t last = valueName.rfind(','),
                         middle = last == std::string::npos || last == 0 ? last : valueName.rfind(',', last - 1);
            if (!SourceLine(valueName, text) || middle == std::string::npos || valueName.substr(0, middle) != name)
                continue;
            const size_t first = text.find('\t'), second = text.find('\t', first + 1);
            const uint64_t v = ParseDriverVersion(text.substr(0, first).c_str());
            if (v <= version) continue;
            version = v;
            media = text.substr(first + 1, second - first - 1);
            url = text.substr(second + 1);
            any = true;
        }
        RegCloseKey(key);
        return any;
    };
    // Not in the registry: the registry may have been made anew since.
    return scan() || (LTkeyBackFromCopy(kSourcesCopy) && scan());
}

std::string DriverVersionText(uint64_t v) {
    return std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
           std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
}

uint64_t ParseDriverVersion(const char* text) {
    if (!text) return 0;
    uint64_t v = 0;
    int parts = 0;
    const char* p = text;
    while (*p == ' ') ++p;
    while (*p) {
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p || errno || n > 0xFFFF || ++parts > 4) return 0;
        v = (v << 16) | n;
        p = end;
        while (*p == ' ') ++p;
        if (*p == '.') ++p;
        else if (*p) return 0;
        while (*p == ' ') ++p;
    }
    return parts == 4 ? v : 0;
}

int DriverFamilyOf(const char* environment, DWORD cVersion) {
    if (!environment) return 0;
    if (strcasecmp(environment, "Windows 4.0") == 0) return OSCODE_WIN98SE;
    if (strcasecmp(environment, "Windows NT x86") == 0) return cVersion == 2 ? OSCODE_NT4 : OSCODE_WIN2000;
    if (strcasecmp(environment, "Windows x64") == 0) return OSCODE_WINXP_X64;
    return 0;
}

uint64_t InstalledDriverVersion(const DRIVERFROMINF* r) {
    if (!r) return 0;
    std::vector<uint64_t> buf;
    const DRIVER_INFO_6A* d = FindInstalled(r, buf);
    return d ? VersionOf(*d, EnvironmentOf(r)) : 0;
}

KeptDriver KeepInstalledDriver(const DRIVERFROMINF* r, bool repair, std::string& what, std::string* lacking) {
    what.clear();
    if (lacking) lacking->clear();
    if (!r || !r->driverInfo.pName) return KeptDriver::Whole;
    std::vector<uint64_t> buf;
    const DRIVER_INFO_6A* installed = FindInstalled(r, buf);
    if (!installed) {
        what = "it is not installed";
        return KeptDriver::FromINF;
    }
    const char* environment = EnvironmentOf(r);
    const uint64_t version = VersionOf(*installed, environment), offered = r->driverVersion;
    // A driver of the INF's own version (or of none to tell) is held against
    // the files the INF names too; one of another version against its own.
    const bool same = !version || !offered || version == offered;
    const std::string incomplete = LTincompleteInstalledDriver(r, same);
    if (lacking) *lacking = incomplete;
    if (incomplete.empty()) return KeptDriver::Whole;
    if (same) {
        what = "it is not whole: " + incomplete;
        return KeptDriver::FromINF;
    }
    if (!repair) return KeptDriver::NotWhole;
    const std::string name = r->driverInfo.pName;
    std::string kept, why;
    int writeError = 0;
    if (RestoreFromKeptCopy(*installed, environment, version, kept, why, writeError)) {
        const std::string still = LTincompleteInstalledDriver(r, false);
        if (still.empty()) {
            what = "the installed driver " + name + " " + DriverVersionText(version) + " was not whole (" + incomplete +
                   "): its files came back from the copy its installation keeps (" + LTshownText(kept.c_str()) + ")";
            return KeptDriver::MadeWhole;
        }
        why = "its kept copy did not make it whole (" + still + ")";
    }
    // An older driver that cannot be made whole gives way to the INF's newer one.
    if (version < offered) {
        what = "it is not whole: " + incomplete + " (version " + DriverVersionText(version) + ", older than " +
               DriverVersionText(offered) + ", and " + why + ")";
        return KeptDriver::FromINF;
    }
    // A copy that holds the file as it was left, which a full disk kept
    // from being written back: room on the disk brings it back, at the
    // next run of the same command (the update would need room too).
    if (writeError == ENOSPC || writeError == EDQUOT) {
        what = "the installed driver " + name + " " + DriverVersionText(version) + " is not whole (" + incomplete +
               "), and " + why + ": " + rx::StateRootFullText() +
               ", which brings the file back from that copy";
        return KeptDriver::Refused;
    }
    // The update run again, as its own run noted it; else where its
    // address is found.
    std::string media, url, again;
    const std::string rxinstall = RxinstallAsTyped();
    if (UpdateSourceOf(installed->pName, environment, installed->cVersion, version, media, url))
        again = ": " + rxinstall + " update --media " + rx::ShellWord(media) + " --url " + rx::ShellWord(url);
    else
        again = ": " + rxinstall +
                " update --media DIR --url URL, with DIR the media folder and URL the address of the "
                "Driver.ini that update came from (for an update Setup made, the URL its media's Drivers\\Driver.ini "
                "gives)";
    // Going back removes the driver's printers and every person's printing
    // preferences of them: the uninstall named keeps their settings in a
    // folder of the state root first, and the installation of each
    // printer's port takes them back.
    const std::string from = media.empty() ? std::string("DIR") : rx::ShellWord(media);
    const std::string keptFolder = rx::ShellWord(rx::StatePath("installer/kept-settings"));
    std::string installs;
    const std::vector<std::string> ports = PortsOfPrinters(name);
    for (size_t i = 0; i < ports.size(); ++i)
        installs += std::string(i == 0 ? "" : ", ") + "`" + rxinstall + " install --media " + from + " --printer " +
                    rx::ShellWord(ports[i]) + " --settings " + keptFolder + "`";
    if (installs.empty())
        installs = "`" + rxinstall + " install --media " + from + " --printer PORT --settings " + keptFolder +
                   "` (PORT the printer's address or port)";
    what = "the installed driver " + name + " " + DriverVersionText(version) + " is not whole (" + incomplete + "), and " +
           why + "; the driver to install here is the older " + DriverVersionText(offered) +
           ", which does not replace it unasked. The update to " + DriverVersionText(version) +
           " run again brings the file back" + again + "; to go back to " + DriverVersionText(offered) +
           ", remove the driver and its printers with their settings kept (each person's printing preferences "
           "among them), then install it again with them: `" + rxinstall + " uninstall --media " + from +
           " --keep-settings " + keptFolder + "`, then " + installs;
    return KeptDriver::Refused;
}

bool RestoreDriverFilesFrom(const DRIVERFROMINF* r, const std::string& folder, bool missingToo, std::string& what,
                            std::string& why) {
    what.clear();
    why.clear();
    std::vector<uint64_t> buf;
    const DRIVER_INFO_6A* installed = r ? FindInstalled(r, buf) : nullptr;
    if (!installed || !installed->pDriverPath) {
        why = "it is not installed";
        return false;
    }
    const std::string driver = installed->pDriverPath;
    const std::string versionFolder = driver.substr(0, driver.rfind('\\') + 1);
    std::vector<const char*> listed{installed->pDriverPath, installed->pDataFile, installed->pConfigFile,
                                    installed->pHelpFile};
    for (const char* p = installed->pDependentFiles; p && *p; p += std::strlen(p) + 1) listed.push_back(p);
    std::vector<std::pair<std::string, std::string>> back;
    for (const char* listedFile : listed) {
        const std::string f = listedFile ? listedFile : "";
        if (f.empty()) continue;
        const int state = LTinstalledFileState(f.c_str());
        if (state == LTFILE_WHOLE || (state == LTFILE_UNNOTED && FileThere(f))) continue;
        if (!missingToo && state != LTFILE_CHANGED) continue;
        if (state == LTFILE_UNNOTED) {
            why = "its file " + LTshownText(f.c_str()) + " is missing, and what it held was not noted";
            return false;
        }
        const bool inside = f.size() > versionFolder.size() &&
                            strncasecmp(f.c_str(), versionFolder.c_str(), versionFolder.size()) == 0;
        const std::string rel = inside ? f.substr(versionFolder.size()) : f.substr(f.rfind('\\') + 1);
        std::string from;
        for (const std::string& c : {folder + "\\" + rel, folder + "\\" + f.substr(f.rfind('\\') + 1)})
            if (from.empty() && FileThere(c) && LTholdsInstalledFile(f.c_str(), c.c_str()) == 1) from = c;
        if (from.empty()) {
            why = LTshownText(folder.c_str()) + " holds no " + LTshownText(rel.c_str()) + " as its installation left it";
            return false;
        }
        back.emplace_back(from, f);
    }
    if (back.empty()) {
        why = missingToo ? "it is whole" : "none of its files was changed";
        return false;
    }
    for (const auto& [from, to] : back) {
        if (const int e = CopyOver(rx::MapPath(std::u16string_view(LTwideText(from.c_str()))),
                                   rx::MapPath(std::u16string_view(LTwideText(to.c_str()))))) {
            why = LTshownText(to.c_str()) + " cannot be written again from " + LTshownText(from.c_str()) + ": " +
                  std::strerror(e);
            return false;
        }
        what += (what.empty() ? "" : ", ") + LTshownText(to.c_str());
    }
    return true;
}
