// The updates that stopped before they finished, as every door finds them.
#include "pendingupdate.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "drvuninst.h"
#include "fileutil.h"
#include "ltlib.h"
#include "restartdat.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s) c = static_cast<char16_t>(std::towlower(c));
    return s;
}

bool EndsWithNoCase(const std::u16string& s, const std::u16string& end) {
    return s.size() >= end.size() && Lower(s.substr(s.size() - end.size())) == Lower(end);
}

// The run-once commands.
std::vector<std::u16string> RunOnceCommands() {
    std::vector<std::u16string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {}, value[2048] = {};
        DWORD nameLen = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) out.emplace_back(value);
    }
    RegCloseKey(key);
    return out;
}

// Whether a command is rxinstall's update (the program rxinstall, then
// "update").
bool IsCommandUpdate(const std::u16string& command) {
    const std::vector<std::u16string> args = rx::SplitCommandLine(command);
    return args.size() >= 2 && (EndsWithNoCase(args[0], u"rxinstall") || EndsWithNoCase(args[0], u"rxinstall.exe")) &&
           args[1] == u"update";
}

std::string Ansi(const std::u16string& s) { return LTansiText(s); }

}  // namespace

std::vector<PendingUpdate> FindPendingUpdates() {
    std::vector<PendingUpdate> found;
    WCHAR temp[1024] = {};
    const DWORD n = GetTempPathW(1024, temp);
    if (n == 0 || n >= 1024) return found;
    std::u16string base = temp;
    while (!base.empty() && base.back() == u'\\') base.pop_back();
    const std::string local = rx::MapPath(std::u16string_view(base));
    std::error_code ec;
    if (local.empty() || !fs::is_directory(local, ec)) return found;
    const std::vector<std::u16string> commands = RunOnceCommands();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(local, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec) && e.path().filename().string().rfind("Quillet", 0) == 0)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::u16string folder = base + u"\\" + rx::FromUtf8(name);
        std::string bytes;
        if (!ReadRestartBytes(folder + u"\\" + kRestartFileName, bytes)) continue;
        if (WorkDirInUse(folder.c_str())) continue;  // its run still runs
        PendingUpdate p;
        p.folder = folder;
        p.byCommand = name == "QuilletUpdate";
        const std::u16string want = Lower(folder + u"\\");
        for (const std::u16string& c : commands)
            if (p.byCommand ? IsCommandUpdate(c) : Lower(c).find(want) != std::u16string::npos) {
                p.command = c;
                break;
            }
        // A record that no entry finishes was left before its update removed
        // anything (the entry is written first): nothing waits for it.
        if (p.command.empty()) continue;
        const RestartFile file = SplitRestartFile(bytes);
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

std::u16string JoinedPrinters(const PendingUpdate& update) {
    std::u16string out;
    for (const std::u16string& p : update.printers) out += (out.empty() ? u"" : u", ") + p;
    return out;
}

int FinishPendingUpdate(const PendingUpdate& update, long* exitCode) {
    if (exitCode) *exitCode = -1;
    if (update.command.empty()) return 0;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::u16string line = update.command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0;
    RxWaitKernelObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    if (exitCode) *exitCode = static_cast<long>(code);
    if (code == 0) LTRemoveRunOnce(Ansi(update.command).c_str());
    return code == 0 && GetFileAttributesW((update.folder + u"\\" + kRestartFileName).c_str()) == INVALID_FILE_ATTRIBUTES
               ? 1
               : 0;
}

int StartPendingUpdate(const PendingUpdate& update) {
    if (update.command.empty()) return 0;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::u16string line = update.command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0;
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    return 1;
}
