// The install worker's tool runner and its calls into the driver-interface
// libraries of Driver.ini.
#include "drvinstall.h"

#include <cstdint>
#include <string>

#include "drvini.h"
#include "ltlib.h"
#include "rx/process.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

#ifndef STARTF_USESHOWWINDOW
#define STARTF_USESHOWWINDOW 0x00000001u
#endif

int silenExec(const char* commandLine, const char* folder) {
    if (!commandLine || !*commandLine) return -1;
    // The platform splits the line into program and arguments itself and
    // starts the program directly: nothing in it is read by a shell.
    std::u16string line = LTwideText(commandLine);
    std::u16string dir = folder && *folder ? LTwideText(folder) : std::u16string();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                        &si, &pi))
        return -1;
    RxWaitKernelObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    int result = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

namespace {

// The full path of a driver-interface library: the package folder (that of
// Driver.ini) followed by the path Driver.ini gives, which must stay inside
// it (no root, drive, ".." part or list). Empty when it does not.
std::u16string LibraryInPackage(const DRVINI_DATA& ini, const std::u16string& path) {
    const size_t slash = ini.iniPath.find_last_of(u"\\/");
    if (slash == std::u16string::npos || path.empty()) return {};
    if (path.front() == u'\\' || path.front() == u'/' || path.find_first_of(u":;") != std::u16string::npos) return {};
    for (size_t pos = 0; pos <= path.size();) {
        size_t end = path.find_first_of(u"\\/", pos);
        if (end == std::u16string::npos) end = path.size();
        if (path.compare(pos, end - pos, u"..") == 0 && end - pos == 2) return {};
        pos = end + 1;
    }
    return ini.iniPath.substr(0, slash + 1) + path;
}

using DeviceSettingFn = int (*)(const WCHAR* printer, const WCHAR* ipv4);
using PrintSettingFn = int (*)(const WCHAR* printer, const int32_t* values);
}  // namespace

int CallUpdateRequest(const DRVINI_DATA* ini, const WCHAR* printerName, const WCHAR* ipv4, bool twoInOne,
                      bool twoSided) {
    if (!ini || !printerName) return 1;
    for (int i = 0; i < ini->componentCount && i < static_cast<int>(ini->components.size()); ++i) {
        const DRVINI_COMPBASE* base = ini->components[static_cast<size_t>(i)].get();
        if (!base || base->kind != COMPKIND_INF) continue;
        const auto* comp = static_cast<const DRVINI_COMP_INF*>(base);
        if (comp->driverIFPath.empty()) continue;
        // Only a library of the package is loaded, by its full path: never
        // one the library search would find elsewhere.
        const std::u16string path = LibraryInPackage(*ini, comp->driverIFPath);
        if (path.empty()) {
            LTtrace(2, "CallUpdateRequest() skips the driver-interface library [%s]: not inside the package\n",
                    rx::ToUtf8(comp->driverIFPath).c_str());
            continue;
        }
        HMODULE lib = LoadLibraryW(path.c_str());
        if (!lib) continue;
        if (ipv4)
            if (auto fn = reinterpret_cast<DeviceSettingFn>(GetProcAddress(lib, "UpdateRequest_DeviceSetting")))
                fn(printerName, ipv4);
        if (auto fn = reinterpret_cast<PrintSettingFn>(GetProcAddress(lib, "UpdateRequest_PrintSetting"))) {
            const int32_t values[2] = {twoInOne ? 2 : 1, twoSided ? 2 : 1};
            fn(printerName, values);
        }
        FreeLibrary(lib);
    }
    return 1;
}
