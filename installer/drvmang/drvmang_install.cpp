// The install worker's tool runner and its calls into the driver-interface
// libraries of Driver.ini.
#include "drvinstall.h"

#include <cstdint>
#include <string>

#include "drvini.h"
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
    std::u16string line = rx::FromUtf8(commandLine);
    std::u16string dir = folder && *folder ? rx::FromUtf8(folder) : std::u16string();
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
        HMODULE lib = LoadLibraryW(comp->driverIFPath.c_str());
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
