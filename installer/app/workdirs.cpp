// The owner files of the installer's work folders and the sweep of those
// that killed or stopped runs left behind.
#include "workdirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Whether a run-once command meets the test. True as well when the
// commands cannot be read (a full disk, a damaged registry): what cannot be
// known to be unneeded stays.
template <class Test>
bool AnyRunOnceCommand(Test&& test) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                      0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS) return opened != ERROR_FILE_NOT_FOUND;
    bool found = false;
    for (DWORD i = 0; !found; ++i) {
        WCHAR name[256] = {}, value[2048] = {};
        DWORD nameLen = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
            found = true;  // unreadable: kept
            break;
        }
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        found = test(std::u16string(value));
    }
    RegCloseKey(key);
    return found;
}

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s) c = static_cast<char16_t>(std::towlower(c));
    return s;
}

// Whether a run-once command names the folder (Windows path, without its
// closing backslash): the continuation of the update staged in it.
bool RunOnceNames(const std::u16string& folder) {
    const std::u16string want = Lower(folder + u"\\");
    return AnyRunOnceCommand([&](const std::u16string& c) { return Lower(c).find(want) != std::u16string::npos; });
}

// Whether a run-once command is rxinstall's update: the continuation of the
// update in "QuilletUpdate".
bool CommandUpdateNamed() { return AnyRunOnceCommand(IsCommandUpdate); }

// Whether the settings index of a staging (Linux path of its "UPIINFO.DAT")
// names a printer whose settings the update saved that the spooler does
// not have: one the update removed and has not brought back.
bool SavedPrinterNotInstalled(const std::string& index) {
    std::ifstream in(index, std::ios::binary);
    if (!in) return false;
    const rx::IniFile ini =
        rx::IniFile::Parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    for (int n = 1;; ++n) {
        const std::u16string* name = ini.Find(u"INFO", u"PRTNAME" + rx::FromUtf8(std::to_string(n)));
        if (!name || name->empty()) return false;
        std::u16string printer = *name;
        HANDLE h = nullptr;
        if (!OpenPrinterW(printer.data(), &h, nullptr)) return true;
        ClosePrinter(h);
    }
}

}  // namespace

bool IsCommandUpdate(const std::u16string& command) {
    const std::vector<std::u16string> args = rx::SplitCommandLine(command);
    auto endsWith = [](const std::u16string& s, const std::u16string& end) {
        const std::u16string low = Lower(s);
        return low.size() >= end.size() && low.compare(low.size() - end.size(), end.size(), end) == 0;
    };
    return args.size() >= 2 && (endsWith(args[0], u"rxinstall") || endsWith(args[0], u"rxinstall.exe")) &&
           args[1] == u"update";
}

std::string OwnerFileOf(const std::string& folder) { return folder + ".owner"; }

bool StagingKeepsLostPrinters(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "/UPIINFO.DAT").c_str(), &st) == 0 && SavedPrinterNotInstalled(folder + "/UPIINFO.DAT");
}

bool StagedRecordLost(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "/Restart.dat").c_str(), &st) != 0 && errno == ENOENT &&
           ::stat((folder + "/UPIINFO.DAT").c_str(), &st) == 0 && RunOnceNames(rx::UnmapPath(folder)) &&
           StagingKeepsLostPrinters(folder);
}

int LockOwner(const std::string& folder, bool fresh) {
    const std::string owner = OwnerFileOf(folder);
    int fd = ::open(owner.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : 0), 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ClearHolderNote(fd);  // what an earlier holder noted is not this one's
    return fd;
}

namespace {
constexpr char kUninstallHolds[] = "uninstall\n";
}

void NoteHeldByUninstall(int lockedOwner) {
    if (lockedOwner >= 0 && ::ftruncate(lockedOwner, 0) == 0)
        (void)!::pwrite(lockedOwner, kUninstallHolds, sizeof kUninstallHolds - 1, 0);
}

void ClearHolderNote(int lockedOwner) {
    struct stat st {};
    if (lockedOwner >= 0 && ::fstat(lockedOwner, &st) == 0 && st.st_size != 0) (void)!::ftruncate(lockedOwner, 0);
}

bool HeldByUninstall(const std::string& folder) {
    const int fd = ::open(OwnerFileOf(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char text[sizeof kUninstallHolds] = {};
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof kUninstallHolds - 1) &&
           std::memcmp(text, kUninstallHolds, sizeof kUninstallHolds - 1) == 0;
}

namespace {

std::mutex g_sweptMu;
std::vector<SweptStaging> g_swept;

// The sweep; with onlyWithoutRecord every folder that holds an update's
// record (Restart.dat) stays, whatever its entry.
void Sweep(const std::string& temp, bool onlyWithoutRecord) {
    DIR* d = ::opendir(temp.c_str());
    if (!d) return;
    std::vector<std::string> owners;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (StartsWith(name, "Quillet") && name.size() > 6 && name.compare(name.size() - 6, 6, ".owner") == 0)
            owners.push_back(name.substr(0, name.size() - 6));
    }
    ::closedir(d);
    for (const std::string& name : owners) {
        const std::string folder = temp + "/" + name;
        const int fd = LockOwner(folder, false);
        if (fd < 0) continue;  // its run still runs
        // A continuation waits in it: the update's own folder
        // ("QuilletUpdate", which the same command finishes), or a staging
        // whose run-once entry will start it. A staging without one was
        // left before its update removed anything (the entry is written
        // first): it goes; but not when the entry may have gone with a
        // registry found damaged and replaced: then the staging's note of
        // its command (Continuation.txt) is how the logon or Setup finishes
        // it.
        struct stat st {};
        // rxinstall's update whose record was lost after it removed printers
        // (its entry waits, the printers' saved settings are there): the
        // same command, run by the entry, goes on from those settings.
        if (name == "QuilletUpdate" && ::stat((folder + "/Restart.dat").c_str(), &st) != 0 &&
            ::stat((folder + "/Settings/UPIINFO.DAT").c_str(), &st) == 0 && CommandUpdateNamed()) {
            ::close(fd);
            continue;
        }
        // The same for Setup's staging: its record lost after the update
        // removed printers (the entry still names the staging, and printers
        // whose settings it saved are not installed). Its continuation goes
        // on as from a damaged record of which nothing can be read, and
        // names each printer with the command that brings it back.
        if (name != "QuilletUpdate" && StagedRecordLost(folder)) {
            ::close(fd);
            continue;
        }
        if (::stat((folder + "/Restart.dat").c_str(), &st) == 0 &&
            (onlyWithoutRecord || name == "QuilletUpdate" || RunOnceNames(rx::UnmapPath(folder)) ||
             (::stat((folder + "/" + rx::ToUtf8(kContinuationNoteName)).c_str(), &st) == 0 &&
              !rx::sql::ReplacedCopy(rx::StatePath("registry.db")).empty()))) {
            ::close(fd);
            continue;
        }
        // A staging of Setup's update (its staged installer, record or
        // note) is told once it went; Setup's own work folders are not.
        const bool record = ::stat((folder + "/Restart.dat").c_str(), &st) == 0;
        const bool staging = record || ::stat((folder + "/Setup.ini").c_str(), &st) == 0 ||
                             ::stat((folder + "/" + rx::ToUtf8(kContinuationNoteName)).c_str(), &st) == 0;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ::unlink(OwnerFileOf(folder).c_str());
        ::close(fd);
        if (staging && !ec && !std::filesystem::exists(folder, ec)) {
            std::lock_guard<std::mutex> lock(g_sweptMu);
            g_swept.push_back({rx::UnmapPath(folder), record});
        }
    }
}

// The system's temporary folder (Linux path); empty when there is none.
std::string TempFolder() {
    WCHAR temp[1024] = {};
    const DWORD n = GetTempPathW(1024, temp);
    if (n == 0 || n >= 1024) return {};
    std::u16string base = temp;
    while (!base.empty() && base.back() == u'\\') base.pop_back();
    return rx::MapPath(std::u16string_view(base));
}

}  // namespace

void SweepAbandonedWorkDirs(const std::string& temp) { Sweep(temp, false); }

std::vector<SweptStaging> TakeSweptStagings() {
    std::lock_guard<std::mutex> lock(g_sweptMu);
    std::vector<SweptStaging> taken;
    taken.swap(g_swept);
    return taken;
}

std::string DescribeSweptStaging(const SweptStaging& swept) {
    return "the staging " + rx::ToUtf8(swept.folder) + " of a driver update was removed: " +
           (swept.record ? "its update had stopped before it removed anything (no run-once entry continues it), so "
                           "the driver and printers stay as they were"
                         : "it holds no record of an update to continue (its update had ended, or had stopped "
                           "before it was staged whole)");
}

void SweepTempWorkDirs() {
    if (const std::string local = TempFolder(); !local.empty()) Sweep(local, false);
}

void SweepFinishedWorkDirs() {
    if (const std::string local = TempFolder(); !local.empty()) Sweep(local, true);
}

int RemoveOwnWorkDirsWithoutRecord() {
    std::error_code canonical;
    // As the descriptors name it: the path without links.
    const std::string temp = TempFolder().empty() ? std::string()
                                                  : std::filesystem::weakly_canonical(TempFolder(), canonical).string();
    if (temp.empty()) return 0;
    // The owner files this process holds open (and so locked).
    std::vector<std::string> held;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string path(target, static_cast<size_t>(n));
            const std::string prefix = temp + "/Quillet";
            if (path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size() + 6 &&
                path.compare(path.size() - 6, 6, ".owner") == 0 && path.find('/', prefix.size()) == std::string::npos)
                held.push_back(path.substr(0, path.size() - 6));
        }
        ::closedir(d);
    }
    int removed = 0;
    for (const std::string& folder : held) {
        // rxinstall's update folder is the same command's to take over (its
        // record may be written while this runs); the others are a run's own.
        if (folder == temp + "/QuilletUpdate") continue;
        struct stat st {};
        if (::stat((folder + "/Restart.dat").c_str(), &st) == 0) continue;
        // The run may still add a file while the folder goes: tried again,
        // and its owner file goes only with it (a folder without one would
        // be swept by no later run).
        std::error_code ec;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ec.clear();
            std::filesystem::remove_all(folder, ec);
            if (!ec && !std::filesystem::exists(folder, ec)) break;
        }
        if (std::filesystem::exists(folder, ec)) continue;
        ::unlink(OwnerFileOf(folder).c_str());
        ++removed;
    }
    return removed;
}

bool OwnUpdateRecordWaits() {
    const std::string temp = TempFolder();
    struct stat st {};
    return !temp.empty() && ::stat((temp + "/QuilletUpdate/Restart.dat").c_str(), &st) == 0;
}
