// Parvex.exe: the uninstaller program that the installer hands its
// uninstall mode to, and that the update's run-once entry starts.
//
//   Parvex.exe [/UinsOnly:N] [PROGRAM] ARGS...
//
// PROGRAM is the first argument that names an existing ".exe"; without one
// it is the Setup.exe of the InstallLocation of the installer's uninstall
// entry. Parvex starts PROGRAM in PROGRAM's folder with ARGS (adding
// "/Parvex" when ARGS hold "/UnInst") and waits for it to end. When the
// marker "UinsReboot" then lies in the temporary folder, it deletes the
// marker and asks for a restart. Every start is recorded in
// <root>/parvex.log (command line and working folder, tab-separated).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "rx/ipc.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

bool IsExe(const std::u16string& a) { return a.size() > 4 && rx::WIEquals(a.substr(a.size() - 4), u".exe"); }

std::u16string FromUninstallEntry() {
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ,
                      &root) != ERROR_SUCCESS)
        return std::u16string();
    std::u16string found;
    for (DWORD i = 0; found.empty(); ++i) {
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
            std::u16string setup = std::u16string(location) + u"\\Setup.exe";
            if (PathFileExistsW(setup.c_str())) found = setup;
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return found;
}

void Record(const std::u16string& line, const std::u16string& folder) {
    std::ofstream out(rx::StatePath("parvex.log"), std::ios::app | std::ios::binary);
    out << rx::ToUtf8(line) << '\t' << rx::ToUtf8(folder) << '\n';
}

}  // namespace

int main() {
    const std::u16string line = GetCommandLineW();
    WCHAR cur[1024];
    DWORD n = GetCurrentDirectoryW(1024, cur);
    Record(line, n > 0 && n < 1024 ? std::u16string(cur, n) : std::u16string());

    std::vector<std::u16string> args = rx::SplitCommandLine(line);
    if (!args.empty()) args.erase(args.begin());
    if (!args.empty() && args[0].size() > 10 && rx::WIEquals(args[0].substr(0, 10), u"/UinsOnly:")) args.erase(args.begin());
    std::u16string program;
    for (size_t i = 0; i < args.size(); ++i) {
        if (IsExe(args[i]) && PathFileExistsW(args[i].c_str())) {
            program = rx::FullWindowsPath(args[i]);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (program.empty()) program = FromUninstallEntry();
    if (program.empty()) {
        std::fputs("Parvex: no program to start (no .exe argument and no uninstall entry)\n", stderr);
        return 2;
    }
    bool uninstall = false;
    for (const auto& a : args)
        if (rx::WIEquals(a, u"/UnInst")) uninstall = true;
    if (uninstall) args.push_back(u"/Parvex");
    std::u16string child = rx::QuoteArgument(program);
    for (const auto& a : args) child += u" " + rx::QuoteArgument(a);
    std::u16string folder = program.substr(0, program.find_last_of(u"\\/"));
    if (folder.size() == 2 && folder[1] == u':') folder += u'\\';

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        std::fprintf(stderr, "Parvex: cannot start %s (error %u)\n", rx::ToUtf8(program).c_str(),
                     static_cast<unsigned>(GetLastError()));
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    WCHAR temp[1024];
    DWORD t = GetTempPathW(1024, temp);
    if (t > 0 && t < 1024) {
        std::u16string marker = std::u16string(temp) + u"UinsReboot";
        if (PathFileExistsW(marker.c_str())) {
            DeleteFileW(marker.c_str());
            ExitWindowsEx(EWX_REBOOT, 0);
        }
    }
    return static_cast<int>(code);
}
