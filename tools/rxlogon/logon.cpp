// The logon: the restart request cleared, the run-once commands run.
#include "logon.h"

#include <algorithm>
#include <filesystem>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return std::towlower(x) < std::towlower(y);
    });
}

}  // namespace

std::vector<LogonRun> RunLogon() {
    std::error_code ec;
    std::filesystem::remove(rx::StatePath("shutdown.log"), ec);
    std::vector<LogonRun> runs;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return runs;
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD len = 16384;
        if (RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    for (const std::u16string& name : names) {
        LogonRun run;
        run.name = name;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        std::u16string value(size / sizeof(WCHAR) + 1, u'\0');
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
        value.resize(rx::WLen(value.c_str()));
        run.command = value;
        // Gone before it starts: a command that fails or restarts the
        // machine does not run again at the next logon.
        RegDeleteValueW(key, name.c_str());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::u16string line = value;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            RxWaitKernelObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            run.exitCode = static_cast<long>(code);
            CloseHandle(pi.hProcess);
            if (pi.hThread) CloseHandle(pi.hThread);
        }
        runs.push_back(run);
    }
    RegCloseKey(key);
    return runs;
}
