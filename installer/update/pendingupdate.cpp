// The updates under way, as every door finds and meets them.
#include "pendingupdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "restartdat.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/winsvc.h"
#include "rx/wstr.h"
#include "wizardtext.h"
#include "workdirs.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kRunOnceKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kCommandFolder[] = "QuilletUpdate";

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s) c = static_cast<char16_t>(std::towlower(c));
    return s;
}

std::string U(const std::u16string& s) { return rx::ToUtf8(s); }

// A Windows folder without its closing backslashes.
std::u16string WithoutClosingBackslash(std::u16string folder) {
    while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    return folder;
}

// The run-once values: name and command.
std::vector<std::pair<std::u16string, std::u16string>> RunOnceValues() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {}, value[2048] = {};
        DWORD nameLen = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ))
            out.emplace_back(std::u16string(name, nameLen), value);
    }
    RegCloseKey(key);
    return out;
}

// The entry of a command that must finish what it continues: the first free
// "!1" to "!999" (one that holds the command already is kept), which the
// logon deletes once the command ended with 0.
bool SetUntilDoneEntry(const std::u16string& command) {
    for (const auto& [name, value] : RunOnceValues())
        if (value == command) return true;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool written = false;
    for (int n = 1; n <= 999 && !written; ++n) {
        const std::u16string name = u"!" + rx::FromUtf8(std::to_string(n));
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND) continue;
        written = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                 static_cast<DWORD>((command.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
        break;
    }
    RegCloseKey(key);
    return written;
}

// Removes every entry that holds the command; false when one stays.
bool RemoveEntries(const std::u16string& command) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ | KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    bool all = true;
    for (const auto& [name, value] : RunOnceValues())
        if (value == command) {
            const LONG rc = RegDeleteValueW(key, name.c_str());
            all = all && (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
        }
    RegCloseKey(key);
    return all;
}

// The system's temporary folder: Windows path without its closing
// backslash, and the same on this system.
bool TempFolder(std::u16string& windows, std::string& local) {
    WCHAR temp[1024] = {};
    const DWORD n = GetTempPathW(1024, temp);
    if (n == 0 || n >= 1024) return false;
    windows = WithoutClosingBackslash(temp);
    local = rx::MapPath(std::u16string_view(windows));
    std::error_code ec;
    return !local.empty() && fs::is_directory(local, ec);
}

// The work folders in it ("Quillet..."), by name.
std::vector<std::string> WorkFolderNames(const std::string& local) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(local, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec) && e.path().filename().string().rfind("Quillet", 0) == 0)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a run holds the folder (Linux path): its owner file is locked.
bool Held(const std::string& local) {
    const int fd = ::open(OwnerFileOf(local).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool RegistryReplaced() { return !rx::sql::ReplacedCopy(rx::StatePath("registry.db")).empty(); }

// The folder's note of its command, when it may be run: the folder is this
// user's and no one else's, and the command is the update's own (rxinstall's
// update; for the wizard's, programs inside the folder).
std::u16string TrustedNote(const std::string& local, const std::u16string& folder, bool byCommand) {
    struct stat st {};
    if (::lstat(local.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077))
        return {};
    std::ifstream in(local + "/" + U(kContinuationNoteName), std::ios::binary);
    std::string text;
    if (!in || !std::getline(in, text)) return {};
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    const std::u16string command = rx::FromUtf8(text);
    if (command.empty()) return {};
    if (byCommand) return IsCommandUpdate(command) ? command : std::u16string();
    const std::vector<std::u16string> args = rx::SplitCommandLine(command);
    const std::u16string inside = Lower(folder + u"\\");
    if (args.size() < 2) return {};
    for (size_t i = 0; i < 2; ++i)
        if (Lower(args[i]).rfind(inside, 0) != 0 || args[i].find(u"..") != std::u16string::npos) return {};
    return command;
}

bool RunAndWait(const std::u16string& command, DWORD& code) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::u16string line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    RxWaitKernelObject(pi.hProcess, INFINITE);
    code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    return true;
}

bool RecordThere(const std::u16string& folder) {
    return GetFileAttributesW((folder + u"\\" + kRestartFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string DescribeRunning(const RunningUpdate& r) {
    return std::string(r.byCommand ? "a driver update by rxinstall update" : "a driver update by Setup") +
           " is running now (its folder " + U(r.folder) + ")";
}

// A run-once command as a person types it in this system's shell: its
// program by the path it has here (the entry names it by its Windows path,
// as "Z:\...\rxinstall", which no shell runs), then its arguments as the
// program is given them, each a word of the shell.
std::string AsTyped(const std::u16string& command) {
    size_t end = std::u16string::npos;
    std::u16string program;
    if (!command.empty() && command[0] == u'"') {
        end = command.find(u'"', 1);
        if (end == std::u16string::npos) return U(command);
        program = command.substr(1, end - 1);
        ++end;
    } else {
        end = command.find(u' ');
        program = command.substr(0, end);
    }
    const std::string local = rx::MapPath(std::u16string_view(program));
    if (local.empty()) return U(command);
    std::string typed = rx::ShellWord(local);
    if (end != std::u16string::npos) {
        // Split by the rules the program's own command line is split by.
        const std::vector<std::u16string> args = rx::SplitCommandLine(u"p" + command.substr(end));
        for (size_t i = 1; i < args.size(); ++i) typed += " " + rx::ShellWord(U(args[i]));
    }
    return typed;
}

// How a person goes on with a waiting update.
std::string HowToGoOn(const PendingUpdate& p) { return HowToGoOnWith(p.command); }

// The size of a file and a check of its bytes (64-bit FNV-1a, in hex): what
// tells a staged program file cut or written over from the one staged.
// False when it cannot be read.
// The check a staging's note keeps of a program file's bytes: FNV-1a, 64
// bits, in 16 hex digits, fed in pieces.
struct Check {
    unsigned long long h = 1469598103934665603ull;
    void Add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    }
    std::string Hex() const {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", h);
        return hex;
    }
};

bool FileCheck(const std::string& path, unsigned long long& size, std::string& check) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Check c;
    size = 0;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        c.Add(buf, static_cast<size_t>(n));
        size += static_cast<unsigned long long>(n);
        if (!in) break;
    }
    if (in.bad()) return false;
    check = c.Hex();
    return true;
}

// Whether the file is shorter than the noted size and its bytes are the
// first of the media's copy (or, without one, whether it is shorter): the
// staged file cut short.
bool CutShortOf(const std::string& path, unsigned long long size, const std::string& media) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) >= size)
        return false;
    std::ifstream a(path, std::ios::binary), b(media, std::ios::binary);
    if (!a) return false;
    if (!b) return true;
    char x[65536], y[65536];
    while (a.read(x, sizeof x) || a.gcount() > 0) {
        const std::streamsize n = a.gcount();
        if (!b.read(y, n) || std::memcmp(x, y, static_cast<size_t>(n)) != 0) return false;
        if (!a) break;
    }
    return true;
}

// The check of bytes in memory, as FileCheck gives it of a file.
std::string BytesCheck(const std::string& bytes) {
    Check c;
    c.Add(bytes.data(), bytes.size());
    return c.Hex();
}

// Whether a program file's size and check, as a staging's note gives them,
// are whole: a line cut short (the note cut) is no note of the file, or a
// whole file would be taken for one changed.
bool WholeProgramNote(const std::string& size, const std::string& check) {
    return !size.empty() && size.find_first_not_of("0123456789") == std::string::npos && check.size() == 16 &&
           check.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool SameAsNoted(const std::string& path, unsigned long long size, const std::string& check) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unsigned long long got = 0;
    std::string sum;
    return static_cast<unsigned long long>(st.st_size) == size && FileCheck(path, got, sum) && got == size &&
           sum == check;
}

// The small program files (Setup.ini, the update key) whose bytes the note
// keeps as well, in hex: a staging that lost one gets it back from there
// when no media nor installed Setup holds it any more.
constexpr unsigned long long kKeptInNote = 16 * 1024;

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2) return false;
    bytes.clear();
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The folders of the installed Setups (the InstallLocation of each
// uninstall entry), Windows path and path here: they hold Setup's program
// files as the installation registered them, which are the staged ones
// when that Setup and the update's are the same.
std::vector<std::pair<std::string, std::string>> InstalledSetupFolders() {
    std::vector<std::pair<std::string, std::string>> out;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ,
                      &root) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD n = 256;
        if (RegEnumKeyExW(root, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        WCHAR location[1024] = {};
        DWORD bytes = sizeof location - sizeof(WCHAR), type = 0;
        if (RegQueryValueExW(key, u"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(location), &bytes) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            const std::u16string folder = WithoutClosingBackslash(location);
            const std::string local = folder.empty() ? std::string() : rx::MapPath(std::u16string_view(folder));
            if (!local.empty()) out.emplace_back(U(folder), local);
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return out;
}

// A file written whole as the bytes of from (a file; or, with from empty,
// the bytes given) under a name of its own beside path, then renamed into
// place when it is the staged one (size and check as noted), with from's
// permissions (the owner's reading and writing too).
bool PutInPlace(const std::string& local, const std::string& name, const std::string& from, const std::string* bytes,
                unsigned long long size, const std::string& check) {
    const std::string temp = local + "/" + rx::OwnedTempPrefix() + name, path = local + "/" + name;
    std::error_code ec;
    if (bytes) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        out.close();
        if (!out) ec = std::make_error_code(std::errc::io_error);
    } else {
        fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) {
        const fs::perms perms = (bytes ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read
                                       : fs::status(from, ec).permissions()) |
                                fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(temp, perms, fs::perm_options::replace, ec);
    }
    const bool taken = !ec && SameAsNoted(temp, size, check) && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!taken) ::unlink(temp.c_str());
    return taken;
}

// The word of a command at index (as the program's command line is split).
std::u16string CommandWord(const std::u16string& command, size_t index) {
    const std::vector<std::u16string> args = rx::SplitCommandLine(command);
    return index < args.size() ? args[index] : std::u16string();
}

// A line of the staging's note after the command ("Media=", "Program=
// NAME\t..."): what follows the key; empty when the note has none.
std::string NoteValue(const std::string& local, const std::string& key) {
    std::ifstream in(local + "/" + U(kContinuationNoteName), std::ios::binary);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!first && line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return {};
}

// The value of a key of an INI file's lines ("CompVer=2.58.0.1"): the first
// one, whatever its section; empty when there is none.
std::string IniValue(const std::string& path, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

bool PrinterThere(const std::u16string& name) {
    std::u16string n = name;
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
}

}  // namespace

bool SpoolerHasPort(const std::u16string& port) {
    DWORD need = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need ? need : 1);
    if (!need || !EnumPortsW(nullptr, 1, buf.data(), need, &need, &count)) return false;
    const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (ports[i].pName && rx::WIEquals(ports[i].pName, port)) return true;
    return false;
}

std::vector<PendingUpdate> FindPendingUpdates() {
    std::vector<PendingUpdate> found;
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return found;
    const std::vector<std::pair<std::u16string, std::u16string>> values = RunOnceValues();
    bool replaced = false, askedReplaced = false;
    for (const std::string& name : WorkFolderNames(local)) {
        const std::u16string folder = base + u"\\" + rx::FromUtf8(name);
        std::string bytes;
        if (!ReadRestartBytes(folder + u"\\" + kRestartFileName, bytes)) continue;
        if (Held(local + "/" + name)) continue;  // its run still runs
        PendingUpdate p;
        p.folder = folder;
        p.byCommand = name == kCommandFolder;
        // rxinstall's update saves them in a folder of their own.
        p.settings = folder + (p.byCommand ? u"\\Settings\\UPIINFO.DAT" : u"\\UPIINFO.DAT");
        const std::u16string want = Lower(folder + u"\\");
        for (const auto& [valueName, c] : values)
            if (p.byCommand ? IsCommandUpdate(c) : Lower(c).find(want) != std::u16string::npos) {
                p.command = c;
                break;
            }
        if (p.command.empty()) {
            // A record that no entry finishes was left before its update
            // removed anything (the entry is written first), unless the
            // entry went with a registry found damaged: then the folder's
            // note says how it goes on.
            if (!askedReplaced) replaced = RegistryReplaced(), askedReplaced = true;
            if (replaced) p.command = TrustedNote(local + "/" + name, folder, p.byCommand);
            if (p.command.empty()) continue;
            p.registered = false;
        }
        // Only the lines that can be trusted name what comes back.
        const RestartRecord file = ReadRestartRecord(bytes);
        for (const std::string& text : file.lines) {
            const RestartLine line = ParseRestartLine(text);
            if (line.kind == RestartLine::Unknown) continue;
            if (std::find(p.drivers.begin(), p.drivers.end(), line.driver) == p.drivers.end())
                p.drivers.push_back(line.driver);
            if (line.kind == RestartLine::Printer) p.printers.push_back(line.printer);
        }
        found.push_back(std::move(p));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const PendingUpdate& a, const PendingUpdate& b) { return !a.byCommand && b.byCommand; });
    return found;
}

std::vector<RunningUpdate> FindRunningUpdates() {
    std::vector<RunningUpdate> found;
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return found;
    for (const std::string& name : WorkFolderNames(local)) {
        if (!Held(local + "/" + name)) continue;
        const std::u16string folder = base + u"\\" + rx::FromUtf8(name);
        const bool byCommand = name == kCommandFolder;
        // The wizard holds work folders of its own too: an update's is the
        // one with its record.
        if (!byCommand && !RecordThere(folder)) continue;
        found.push_back({folder, byCommand});
    }
    return found;
}

bool CommandUpdateWaits() {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) return true;
    if (key) RegCloseKey(key);
    for (const auto& [name, command] : RunOnceValues())
        if (IsCommandUpdate(command)) return true;
    if (!RegistryReplaced()) return false;
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return true;
    const std::u16string folder = base + u"\\" + rx::FromUtf8(kCommandFolder);
    return !TrustedNote(local + "/" + kCommandFolder, folder, true).empty();
}

void SweepStaleCommandRecord() {
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return;
    const std::string folder = local + "/" + kCommandFolder;
    struct stat st {};
    if (::stat((folder + "/" + U(kRestartFileName)).c_str(), &st) != 0) return;
    const int fd = LockOwner(folder, false);
    if (fd < 0) return;  // its run still runs
    if (!CommandUpdateWaits()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (!ec) ::unlink(OwnerFileOf(folder).c_str());
    }
    ::close(fd);
}

std::u16string JoinedPrinters(const PendingUpdate& update) {
    std::u16string out;
    for (const std::u16string& p : update.printers) out += (out.empty() ? u"" : u", ") + p;
    return out;
}

int FinishPendingUpdate(const PendingUpdate& update, long* exitCode) {
    if (exitCode) *exitCode = -1;
    if (update.command.empty()) return 0;
    // An update whose entry went with the registry gets it again first: a
    // run cut short goes on at the next logon.
    if (!update.registered) SetUntilDoneEntry(update.command);
    // Setup's staged program files that went or were cut come back from its
    // media first, as the logon takes them.
    if (!update.byCommand)
        for (const std::string& line : RestoreStagedPrograms(update.folder)) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // Without its staged Setup the continuation cannot run: it is not
    // started to fail (the caller names the ways on).
    if (!update.byCommand && !LostStagedSetup(update.command).empty()) return 0;
    DWORD code = 0;
    if (!RunAndWait(StartableContinuation(update.command), code)) return 0;
    if (exitCode) *exitCode = static_cast<long>(code);
    // Its entry goes once the update is done: a continuation that ended
    // with 0 and left its record (one that could not start its walk) keeps
    // it, or the staging, no longer named by an entry, would be swept with
    // the printers' record and settings.
    const bool done = code == 0 && !RecordThere(update.folder);
    if (done) RemoveEntries(update.command);
    return done ? 1 : 0;
}

int StartPendingUpdate(const PendingUpdate& update) {
    if (update.command.empty()) return 0;
    if (!update.registered) SetUntilDoneEntry(update.command);
    // Setup's staged program files that went, were cut or changed come back
    // first, and the staged Setup starts itself without the uninstaller
    // program that went, as the logon and FinishPendingUpdate start it.
    std::u16string line = update.command;
    if (!update.byCommand) {
        for (const std::string& said : RestoreStagedPrograms(update.folder)) std::printf("%s\n", said.c_str());
        std::fflush(stdout);
        line = StartableContinuation(update.command);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0;
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    return 1;
}

std::vector<PendingUpdate> FindLostPrinterStagings() {
    std::vector<PendingUpdate> found;
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(local, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory(ec) || name.rfind("Quillet", 0) != 0 || name == kCommandFolder) continue;
        const fs::path dir = e.path();
        if (!fs::exists(dir / rx::ToUtf8(kRestartDamagedName), ec) || fs::exists(dir / rx::ToUtf8(kRestartFileName), ec) ||
            Held(dir.string()))
            continue;
        PendingUpdate p;
        p.folder = base + u"\\" + rx::FromUtf8(name);
        p.settings = p.folder + u"\\UPIINFO.DAT";
        p.lostByRecord = true;
        // The printers whose settings it saved ("PRTNAME<n>" of its index,
        // from 1) that are not installed: those its record lost.
        for (int n = 1; n <= 1000; ++n) {
            std::u16string printer(256, u'\0');
            const std::u16string key = u"PRTNAME" + rx::FromUtf8(std::to_string(n));
            printer.resize(GetPrivateProfileStringW(u"INFO", key.c_str(), u"", printer.data(), 256, p.settings.c_str()));
            if (printer.empty()) break;
            std::u16string opened = printer;
            HANDLE h = nullptr;
            if (OpenPrinterW(opened.data(), &h, nullptr)) {
                ClosePrinter(h);
                continue;
            }
            p.printers.push_back(printer);
        }
        found.push_back(p);
    }
    return found;
}

bool UpdatesHeld::Take(const std::vector<PendingUpdate>& updates, std::string* why) {
    for (const PendingUpdate& u : updates) {
        const std::string local = rx::MapPath(std::u16string_view(u.folder));
        if (local.empty() || LockOf(u) >= 0) continue;
        const int owner = LockOwner(local, false);
        if (owner < 0) {
            Release();
            if (why) *why = DescribeUpdate(u) + " goes on now (its folder " + U(u.folder) + " is in use)";
            return false;
        }
        NoteHeldByUninstall(owner);
        held_.emplace_back(local, owner);
    }
    return true;
}

int UpdatesHeld::LockOf(const PendingUpdate& update) const {
    const std::string local = rx::MapPath(std::u16string_view(update.folder));
    for (const auto& [folder, fd] : held_)
        if (folder == local) return fd;
    return -1;
}

void UpdatesHeld::Release() {
    for (const auto& h : held_) {
        ClearHolderNote(h.second);
        ::close(h.second);
    }
    held_.clear();
}

bool DropPendingUpdate(const PendingUpdate& update, std::string* why, const UpdatesHeld* held) {
    const std::string local = rx::MapPath(std::u16string_view(update.folder));
    if (local.empty()) {
        if (why) *why = "its folder " + U(update.folder) + " is not on this system";
        return false;
    }
    // Held while it goes, so that no continuation starts in it meanwhile
    // (by the uninstall that decided to drop it, from then on).
    const int heldLock = held ? held->LockOf(update) : -1;
    const int owner = heldLock >= 0 ? heldLock : LockOwner(local, false);
    if (owner < 0) {
        if (why) *why = "its folder " + U(update.folder) + " is in use";
        return false;
    }
    // The entry first: a folder left without one is swept by the next run.
    bool done = update.command.empty() || RemoveEntries(update.command);
    if (!done && why) *why = "its run-once entry cannot be removed";
    std::error_code ec;
    if (done) {
        fs::remove_all(local, ec);
        if (ec) {
            done = false;
            if (why) *why = "its folder " + U(update.folder) + " cannot be removed: " + ec.message();
        }
    }
    if (done) ::unlink(OwnerFileOf(local).c_str());
    if (heldLock < 0) ::close(owner);
    // The printers a damaged record of it lost are not wanted back any more:
    // their notices end with the folder that would have brought them back.
    if (done)
        for (const rx::Loss& l : rx::LossesOf(rx::UserName()))
            if (l.topic.rfind("update-printer\t", 0) == 0 && l.source.rfind(local + "/", 0) == 0)
                rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
    return done;
}

bool NoteContinuation(const std::u16string& folder, const std::u16string& command, const std::string& more) {
    const std::u16string f = WithoutClosingBackslash(folder);
    if (f.empty()) return false;
    // Written under a temporary name and renamed into place; a failure
    // leaves nothing and keeps the system's cause (a full disk) as the last
    // error for the caller to tell.
    const std::u16string path = f + u"\\" + kContinuationNoteName, temporary = path + u".new";
    const std::string text = U(command) + "\r\n" + more;
    const HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
    DWORD error = ok ? (written == text.size() ? 0 : ERROR_DISK_FULL) : GetLastError();
    if (!CloseHandle(h) && !error) error = GetLastError();
    if (!error && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
    if (!error) return true;
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return false;
}

std::string StagedProgramsNote(const std::u16string& media, const std::u16string& staging,
                               const std::u16string& installed) {
    const std::u16string from = WithoutClosingBackslash(media), to = WithoutClosingBackslash(staging);
    const std::string localMedia = rx::MapPath(std::u16string_view(from)), local = rx::MapPath(std::u16string_view(to));
    if (from.empty() || localMedia.empty() || local.empty()) return {};
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(local, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec) && fs::is_regular_file(localMedia + "/" + e.path().filename().string(), ec))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string note = "Media=" + U(from) + "\r\n";
    const std::u16string setupFolder = WithoutClosingBackslash(installed);
    if (!setupFolder.empty() && setupFolder.find_first_of(u"\r\n") == std::u16string::npos)
        note += "Installed=" + U(setupFolder) + "\r\n";
    for (const std::string& name : names) {
        unsigned long long size = 0;
        std::string check;
        if (name.find_first_of("\t\r\n") != std::string::npos || !FileCheck(local + "/" + name, size, check)) continue;
        note += "Program=" + name + "\t" + std::to_string(size) + "\t" + check + "\r\n";
        if (size <= kKeptInNote) {
            std::ifstream in(local + "/" + name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.size() == size) note += "Kept=" + name + "\t" + Hex(bytes) + "\r\n";
        }
    }
    return note;
}

namespace {

// What a staging's note says of its program files: the media Setup ran
// from and the installed Setup's folder (Windows paths), each program
// file's size and check, and the bytes it keeps of the small ones.
struct StagingNote {
    std::string mediaWin, installedWin;
    struct Program {
        std::string name, check;
        unsigned long long size = 0;
    };
    std::vector<Program> programs;
    std::map<std::string, std::string> kept;  // name, bytes in hex
};

StagingNote ReadStagingNote(const std::string& local) {
    StagingNote note;
    std::ifstream in(local + "/" + U(kContinuationNoteName), std::ios::binary);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (first) continue;  // the command
        if (line.rfind("Media=", 0) == 0) {
            note.mediaWin = line.substr(6);
            continue;
        }
        if (line.rfind("Installed=", 0) == 0) {
            note.installedWin = line.substr(10);
            continue;
        }
        if (line.rfind("Kept=", 0) == 0) {
            const size_t tab = line.find('\t', 5);
            if (tab != std::string::npos) note.kept[line.substr(5, tab - 5)] = line.substr(tab + 1);
            continue;
        }
        if (line.rfind("Program=", 0) != 0) continue;
        const size_t tab = line.find('\t', 8), tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        if (tab2 == std::string::npos) continue;
        const std::string name = line.substr(8, tab - 8);
        // Only a plain name of the staging's top folder.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) continue;
        // A line cut short (the note cut) is no note of the file: its size
        // and check must be whole, or a whole file would be taken for one
        // changed.
        const std::string size = line.substr(tab + 1, tab2 - tab - 1), check = line.substr(tab2 + 1);
        if (!WholeProgramNote(size, check)) continue;
        note.programs.push_back({name, check, std::strtoull(size.c_str(), nullptr, 10)});
    }
    return note;
}

// A staged program file that is not as staged, and the whole copies of it,
// in the order they are taken: the media Setup ran from; else an installed
// Setup's folder that holds the very file staged (an update from the same
// Setup, or a media since removed); else, for a small file, the copy the
// note keeps. Each holds the staged bytes.
struct LostProgram {
    std::string name, check;
    unsigned long long size = 0;
    enum { Missing, Changed, Cut } how = Missing;
    struct Copy {
        std::string where;  // for a person: "the media Setup ran from (...)"
        std::string path;   // the copy's file here; empty for the note's bytes
        std::string bytes;
    };
    std::vector<Copy> copies;
};

// The program files of a staging (its Windows folder) that are missing,
// cut short or changed in place (of the staged size, other bytes), each
// with the whole copies of it that are left; only is, when given, the one
// file asked about. A file of another size put in a program's place on
// purpose (not the staged one cut short) is left as it is, and not named.
std::vector<LostProgram> LostStagedPrograms(const std::u16string& folder, const std::string& only = {}) {
    std::vector<LostProgram> lost;
    const std::u16string f = WithoutClosingBackslash(folder);
    const std::string local = f.empty() ? std::string() : rx::MapPath(std::u16string_view(f));
    if (local.empty()) return lost;
    const StagingNote note = ReadStagingNote(local);
    const std::string mediaHere =
        note.mediaWin.empty() ? std::string() : rx::MapPath(std::u16string_view(rx::FromUtf8(note.mediaWin)));
    std::optional<std::vector<std::pair<std::string, std::string>>> installed;
    for (const StagingNote::Program& n : note.programs) {
        if (!only.empty() && n.name != only) continue;
        const std::string path = local + "/" + n.name;
        if (SameAsNoted(path, n.size, n.check)) continue;
        struct stat st {};
        const bool missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        const std::string from = mediaHere.empty() ? std::string() : mediaHere + "/" + n.name;
        // A file of the staged size whose bytes are not the staged ones was
        // changed in place (bytes flipped, its time put back): it would fail
        // the same at every logon. A file that is there, of another size and
        // not the staged one cut short (a program put in its place on
        // purpose, say), is left as it is.
        const bool mediaWhole = !from.empty() && SameAsNoted(from, n.size, n.check);
        const bool changed = !missing && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) == n.size;
        if (!missing && !changed && !CutShortOf(path, n.size, mediaWhole ? from : std::string())) continue;
        LostProgram p{n.name, n.check, n.size, missing ? LostProgram::Missing : changed ? LostProgram::Changed
                                                                                       : LostProgram::Cut, {}};
        if (mediaWhole) p.copies.push_back({"the media Setup ran from (" + note.mediaWin + ")", from, {}});
        if (!installed) {
            // The install folder the note names first (the uninstall entry
            // goes with the old driver, the folder stays), then those of the
            // uninstall entries.
            installed = InstalledSetupFolders();
            const std::string here = note.installedWin.empty()
                                         ? std::string()
                                         : rx::MapPath(std::u16string_view(rx::FromUtf8(note.installedWin)));
            if (!here.empty()) installed->insert(installed->begin(), {note.installedWin, here});
        }
        for (const auto& [windows, here] : *installed) {
            const std::string copy = here + "/" + n.name;
            if (!here.empty() && SameAsNoted(copy, n.size, n.check))
                p.copies.push_back({"the installed Setup's folder (" + windows + ")", copy, {}});
        }
        std::string bytes;
        if (const auto k = note.kept.find(n.name);
            k != note.kept.end() && FromHex(k->second, bytes) && bytes.size() == n.size && BytesCheck(bytes) == n.check)
            p.copies.push_back({"the copy the staging's note " + U(f) + "\\" + U(kContinuationNoteName) + " keeps of it",
                                {}, bytes});
        lost.push_back(std::move(p));
    }
    return lost;
}

}  // namespace

std::string StagingMediaFolder(const std::u16string& folder) {
    const std::u16string f = WithoutClosingBackslash(folder);
    const std::string local = f.empty() ? std::string() : rx::MapPath(std::u16string_view(f));
    return local.empty() ? std::string() : ReadStagingNote(local).mediaWin;
}

std::vector<std::string> RestoreStagedPrograms(const std::u16string& folder, bool* whole) {
    std::vector<std::string> said;
    if (whole) *whole = true;
    const std::u16string f = WithoutClosingBackslash(folder);
    const std::string local = rx::MapPath(std::u16string_view(f));
    if (local.empty()) return said;
    const std::string mediaWin = ReadStagingNote(local).mediaWin;
    const std::string media = "the media Setup ran from (" + (mediaWin.empty() ? std::string("not noted") : mediaWin) + ")";
    for (const LostProgram& p : LostStagedPrograms(f)) {
        const std::string shown = U(f) + "\\" + p.name;
        const std::string what = "the file " + shown + " of the driver update staged in " + U(f) +
                                 (p.how == LostProgram::Missing   ? " was missing"
                                  : p.how == LostProgram::Changed ? " was changed in place"
                                                                  : " was cut short");
        // The first copy that comes into place whole serves.
        const LostProgram::Copy* taken = nullptr;
        for (const LostProgram::Copy& c : p.copies)
            if (PutInPlace(local, p.name, c.path, c.path.empty() ? &c.bytes : nullptr, p.size, p.check)) {
                taken = &c;
                break;
            }
        if (taken) {
            const bool fromMedia = taken->where.rfind("the media ", 0) == 0;
            said.push_back(what + ": it was taken again from " + taken->where +
                           (fromMedia ? std::string() : " (" + media + " does not hold it as it was staged)"));
        } else {
            if (whole) *whole = false;
            said.push_back(what + ", and neither " + media +
                           " nor an installed Setup's folder holds it as it was staged");
        }
    }
    return said;
}

std::u16string StartableContinuation(const std::u16string& command) {
    const std::u16string folder = ContinuedUpdateFolder(command);
    if (folder.empty() || IsCommandUpdate(command)) return command;
    const std::u16string inside = Lower(folder + u"\\"), program = CommandWord(command, 0),
                         started = CommandWord(command, 1);
    auto staged = [&](const std::u16string& p) {
        return Lower(p).rfind(inside, 0) == 0 && p.find(u"..") == std::u16string::npos;
    };
    if (!staged(program) || GetFileAttributesW(program.c_str()) != INVALID_FILE_ATTRIBUTES) return command;
    // The uninstaller program only starts the program named after it, in
    // that program's folder, and waits for it: that program, staged beside
    // it, starts itself.
    if (!staged(started) || started.size() < 4 || Lower(started.substr(started.size() - 4)) != u".exe") return command;
    const DWORD a = GetFileAttributesW(started.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return command;
    size_t end = std::u16string::npos;
    if (!command.empty() && command[0] == u'"') {
        end = command.find(u'"', 1);
        if (end != std::u16string::npos) ++end;
    } else {
        end = command.find(u' ');
    }
    if (end == std::u16string::npos) return command;
    const size_t rest = command.find_first_not_of(u' ', end);
    return rest == std::u16string::npos ? command : command.substr(rest);
}

std::u16string ContinuedUpdateFolder(const std::u16string& command) {
    std::u16string base;
    std::string local;
    if (!TempFolder(base, local)) return {};
    if (IsCommandUpdate(command)) return base + u"\\" + rx::FromUtf8(kCommandFolder);
    // The wizard's continuation names its staging: "...\Quillet<tick>\".
    const std::u16string lower = Lower(command), lead = Lower(base + u"\\quillet");
    const size_t at = lower.find(lead);
    if (at == std::u16string::npos) return {};
    const size_t end = lower.find(u'\\', at + lead.size());
    if (end == std::u16string::npos) return {};
    return command.substr(at, end - at);
}

bool ContinuesFinishedUpdate(const std::u16string& command) {
    const std::u16string folder = ContinuedUpdateFolder(command);
    const std::string local = folder.empty() ? std::string() : rx::MapPath(std::u16string_view(folder));
    // A record set aside as damaged ended the update unfinished: what it
    // lost is named by the run that set it aside, not taken for done; so
    // does a record found missing while the staging keeps the saved
    // settings of printers that are not installed.
    return !local.empty() && !RecordThere(folder) && !Held(local) &&
           GetFileAttributesW((folder + u"\\" + kRestartDamagedName).c_str()) == INVALID_FILE_ATTRIBUTES &&
           (IsCommandUpdate(command) || !StagingKeepsLostPrinters(local));
}

bool ContinuesUnfinishedUpdate(const std::u16string& command) {
    const std::u16string folder = ContinuedUpdateFolder(command);
    return !folder.empty() && RecordThere(folder);
}

std::vector<PendingUpdate> RegisterLostContinuations() {
    std::vector<PendingUpdate> written;
    for (const PendingUpdate& p : FindPendingUpdates())
        if (!p.registered && SetUntilDoneEntry(p.command)) written.push_back(p);
    return written;
}

namespace {

// Whether the staged program file `name` of a staging (its Windows folder)
// is lost: not as staged, as RestoreStagedPrograms judges it, and with no
// whole copy left where RestoreStagedPrograms takes it from.
bool StagedProgramLost(const std::u16string& folder, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return false;
    const std::vector<LostProgram> lost = LostStagedPrograms(folder, name);
    return !lost.empty() && lost.front().copies.empty();
}

}  // namespace

std::u16string LostStagedSetup(const std::u16string& command) {
    const std::u16string folder = ContinuedUpdateFolder(command);
    if (folder.empty() || IsCommandUpdate(command)) return {};
    const std::string local = rx::MapPath(std::u16string_view(folder));
    if (local.empty()) return {};
    // The staged Setup is the program the uninstaller program starts (the
    // command's second word), else the command's program itself.
    const std::u16string inside = Lower(folder + u"\\");
    std::u16string program = CommandWord(command, 1);
    if (Lower(program).rfind(inside, 0) != 0 || program.size() < 4 ||
        Lower(program.substr(program.size() - 4)) != u".exe")
        program = CommandWord(command, 0);
    if (Lower(program).rfind(inside, 0) != 0 || program.find(u"..") != std::u16string::npos) return {};
    // Only a staged Setup the staging's note gives is told lost.
    return StagedProgramLost(folder, U(program.substr(inside.size()))) ? program : std::u16string();
}

LostStaging DescribeLostStaging(const std::u16string& command) {
    LostStaging d;
    const std::u16string lost = LostStagedSetup(command);
    if (lost.empty()) return d;
    const std::u16string folder = ContinuedUpdateFolder(command);
    const std::string local = rx::MapPath(std::u16string_view(folder));
    d.folder = folder;
    d.programs.push_back(lost);
    // The uninstaller program that starts it, when it is lost too (with a
    // whole copy left it comes back, and without the staged Setup it is of
    // no use anyway).
    const std::u16string inside = Lower(folder + u"\\"), first = CommandWord(command, 0);
    if (Lower(first) != Lower(lost) && Lower(first).rfind(inside, 0) == 0 &&
        first.find(u"..") == std::u16string::npos && StagedProgramLost(folder, U(first.substr(inside.size()))))
        d.programs.push_back(first);
    d.media = NoteValue(local, "Media=");
    d.dated = IniValue(local + "/Setup.ini", "Date");
    d.version = IniValue(local + "/Drivers/Driver.ini", "CompVer");
    std::string bytes;
    std::vector<std::u16string> named;
    if (ReadRestartBytes(folder + u"\\" + kRestartFileName, bytes))
        for (const std::string& t : ReadRestartRecord(bytes).lines) {
            const RestartLine line = ParseRestartLine(t);
            if (line.kind != RestartLine::Printer || PrinterThere(line.printer)) continue;
            if (!SpoolerHasPort(line.port)) {
                d.printers.push_back({U(line.printer), U(line.port), {}});
                continue;
            }
            if (std::find(named.begin(), named.end(), Lower(line.port)) != named.end()) continue;
            named.push_back(Lower(line.port));
            d.printers.push_back({U(line.printer), U(line.port),
                                  rx::ProgramAsTyped("rxinstall") + " install --media " + rx::ShellWord(local) +
                                      " --printer " +
                                      rx::ShellWord(U(line.port)) + " --settings " + rx::ShellWord(local)});
        }
    return d;
}

std::string HowToGoOnWith(const std::u16string& command) { return WayOnWith(command).text; }

WayOn WayOnWith(const std::u16string& command) {
    const LostStaging lost = DescribeLostStaging(command);
    if (lost.programs.empty()) {
        // A staged program file the continuation starts or reads that is not
        // as staged, while a whole copy is left: started as it is, the
        // continuation would fail. The logon takes the file again first (as
        // do the doors that finish the update); the uninstaller program that
        // only starts the staged Setup, gone, is not needed.
        const std::u16string folder = IsCommandUpdate(command) ? std::u16string() : ContinuedUpdateFolder(command);
        const std::u16string startable = StartableContinuation(command);
        const std::u16string skipped = startable == command ? std::u16string() : Lower(CommandWord(command, 0));
        std::string damaged;
        for (const LostProgram& p : folder.empty() ? std::vector<LostProgram>() : LostStagedPrograms(folder)) {
            const std::u16string path = WithoutClosingBackslash(folder) + u"\\" + rx::FromUtf8(p.name);
            // One the logon cannot take again either is not named for it.
            if ((p.how == LostProgram::Missing && Lower(path) == skipped) || p.copies.empty()) continue;
            const std::u16string where = rx::FromUtf8(p.copies.front().where);
            const WizardFields fields = {{u"FILE", path}, {u"WHERE", where}};
            damaged += (damaged.empty() ? "" : "; ") +
                       (p.how == LostProgram::Missing
                            ? WizardText(425, u"its staged %FILE% is missing (a whole copy is left in %WHERE%)", fields)
                        : p.how == LostProgram::Changed
                            ? WizardText(426, u"its staged %FILE% is changed in place (a whole copy is left in %WHERE%)",
                                         fields)
                            : WizardText(427, u"its staged %FILE% is cut short (a whole copy is left in %WHERE%)",
                                         fields));
        }
        if (!damaged.empty())
            return {WizardText(428,
                               u"%DAMAGE%: the next logon takes it again before the update goes on, so run %LOGON% to "
                               u"finish it now",
                               {{u"DAMAGE", rx::FromUtf8(damaged)},
                                {u"LOGON", rx::FromUtf8(rx::ProgramAsTyped("rxlogon"))}}),
                    {}};
        const std::string typed = AsTyped(startable);
        return {WizardText(429, u"it goes on at the next logon (rxlogon), or finish it now with: %COMMAND%",
                           {{u"COMMAND", rx::FromUtf8(typed)}}),
                typed};
    }
    // Its Setup is gone or cut and no whole copy is left: the continuation
    // cannot run, and naming it again would name a command that fails. Two
    // ways go on: the media Setup ran from put back (it holds the file, and
    // the logon takes it from there), or the printers installed from the
    // staging itself, which holds the driver it downloaded and the
    // printers' saved settings; the last of them ends the update.
    const std::u16string& setup = lost.programs.front();
    const std::string local = rx::MapPath(std::u16string_view(lost.folder));
    // What became of it: gone, shorter than staged, or of the staged size
    // with other bytes.
    struct stat st {};
    const std::string lostName = U(setup.substr(setup.find_last_of(u'\\') + 1));
    const std::string noted = NoteValue(local, "Program=" + lostName + "\t");
    const bool gone = ::stat(rx::MapPath(std::u16string_view(setup)).c_str(), &st) != 0;
    const bool changed = !gone && !noted.empty() &&
                         static_cast<unsigned long long>(st.st_size) == std::strtoull(noted.c_str(), nullptr, 10);
    const WizardFields setupField = {{u"FILE", setup}};
    const std::string what =
        gone      ? WizardText(430, u"its staged Setup %FILE% is missing", setupField)
        : changed ? WizardText(431, u"its staged Setup %FILE% is changed in place (not the bytes staged)", setupField)
                  : WizardText(432, u"its staged Setup %FILE% is cut short", setupField);
    const std::string media =
        lost.media.empty()   ? WizardText(434, u"not noted")
        : lost.dated.empty() ? lost.media
                             : WizardText(435, u"%MEDIA%, its Setup.ini dated %DATE%",
                                          {{u"MEDIA", rx::FromUtf8(lost.media)}, {u"DATE", rx::FromUtf8(lost.dated)}});
    std::string text = WizardText(
        433,
        u"%LOST%, and no whole copy of it is left, so the update cannot go on by itself. Put back the media Setup ran "
        u"from (%MEDIA%), which holds it, and run %LOGON% again; or, without that media, install its printers from "
        u"the update's staging (the driver it downloaded%VERSION%, and each printer's saved settings), which ends the "
        u"update once they are back:",
        {{u"LOST", rx::FromUtf8(what)},
         {u"MEDIA", rx::FromUtf8(media)},
         {u"LOGON", rx::FromUtf8(rx::ProgramAsTyped("rxlogon"))},
         {u"VERSION", lost.version.empty() ? std::u16string() : u", " + rx::FromUtf8(lost.version)}});
    for (const LostStaging::Printer& p : lost.printers) {
        const std::u16string name = rx::FromUtf8(p.name), port = rx::FromUtf8(p.port), install = rx::FromUtf8(p.install);
        const WizardFields fields = {{u"PRINTER", name}, {u"PORT", port}, {u"COMMAND", install}};
        text += " " +
                (p.install.empty()
                     ? WizardText(436,
                                  u"the printer %PRINTER% printed to %PORT%, which is no port of the spooler: rxprint "
                                  u"makes its own printer again when run without --printer, and the printer's saved "
                                  u"settings are kept in the temporary folder's KeptUpdateSettings once the update ends",
                                  fields)
                     : WizardText(437, u"%COMMAND% (the printer %PRINTER%)", fields)) +
                ";";
    }
    if (!text.empty() && text.back() == ';') text.back() = '.';
    return {text, {}};
}

std::string DescribeUpdate(const PendingUpdate& update) {
    const std::u16string printers = JoinedPrinters(update);
    const bool one = update.printers.size() == 1;
    const std::string named =
        printers.empty() ? std::string("no printers")
        : update.lostByRecord
            ? (one ? "the printer " : "the printers ") + U(printers) + ", which its damaged record lost"
            : "the printers " + U(printers);
    return std::string("the driver update that ") + (update.byCommand ? "rxinstall update" : "Setup") + " began (" +
           named + "; its folder " + U(update.folder) + ")";
}

bool SpoolerRuns(DWORD waitMs) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return true;  // nothing known of it: the calls that follow tell
    SC_HANDLE service = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS);
    bool runs = true;
    if (service) {
        for (DWORD waited = 0;; waited += 100) {
            SERVICE_STATUS s{};
            runs = !QueryServiceStatus(service, &s) || s.dwCurrentState == SERVICE_RUNNING;
            if (runs || waited >= waitMs) break;
            Sleep(100);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return runs;
}

UpdateMeeting MeetUpdatesUnderWay(UpdateDoor door, const std::function<void(const std::string&)>& say, bool finish,
                                  const std::u16string& endedHere) {
    UpdateMeeting m;
    const std::string then = door == UpdateDoor::Read ? "" : ": nothing was done; run this again when it has ended";
    // An installation restarts the spooler service: the moment it is stopped
    // is waited for, as a person waits for the service to come back.
    if (!SpoolerRuns(60000)) {
        m.go = false;
        m.refusal = "the Print Spooler service was stopped by a program that still runs (an installation or update "
                    "restarting it) and did not start again within 60 seconds" +
                    std::string(door == UpdateDoor::Read ? ": run this again when it has started"
                                                         : ": nothing was done; run this again when it has started");
        return m;
    }
    for (const RunningUpdate& r : FindRunningUpdates()) {
        if (door == UpdateDoor::Read) {
            m.notes.push_back(DescribeRunning(r) + ": what is listed changes as it goes on");
            continue;
        }
        m.go = false;
        m.refusal = DescribeRunning(r) + then;
        return m;
    }
    for (const PendingUpdate& p : FindPendingUpdates()) {
        if (door == UpdateDoor::Read) {
            m.notes.push_back(DescribeUpdate(p) + " did not finish: " + HowToGoOn(p));
            continue;
        }
        if (door == UpdateDoor::Uninstall || !finish) {
            m.pending.push_back(p);
            continue;
        }
        // The door that ends this update itself (an installation from its
        // staging) goes on beside it.
        if (!endedHere.empty() && Lower(WithoutClosingBackslash(endedHere)) == Lower(p.folder)) continue;
        if (!p.byCommand && !LostStagedSetup(p.command).empty()) {
            // Its program files that can come back do; its Setup cannot: the
            // door names the ways on rather than start what fails.
            if (say)
                for (const std::string& line : RestoreStagedPrograms(p.folder)) say(line);
            m.go = false;
            m.refusal = DescribeUpdate(p) + " did not finish: nothing was done; " + HowToGoOn(p);
            return m;
        }
        if (say) say("finishing " + DescribeUpdate(p) + " first");
        long code = -1;
        if (!FinishPendingUpdate(p, &code)) {
            m.go = false;
            m.refusal = DescribeUpdate(p) + " did not finish (" + U(p.command) + " " +
                        (code == -1 ? std::string("cannot be started") : "ended with " + std::to_string(code)) +
                        "): nothing was done; " + HowToGoOn(p);
            return m;
        }
        if (say) say(std::string("finished the driver update that ") + (p.byCommand ? "rxinstall update" : "Setup") +
                     " began");
    }
    if (!finish && !m.pending.empty() && door == UpdateDoor::Change) {
        m.go = false;
        const PendingUpdate& p = m.pending.front();
        m.refusal = DescribeUpdate(p) + " did not finish: nothing was done; " + HowToGoOn(p);
    }
    return m;
}
