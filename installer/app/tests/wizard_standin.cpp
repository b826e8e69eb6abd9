// Plays the running wizard for the start-up tests: holds the instance mutex
// and shows a window with the main-window marker, behind another window.
// Writes <root>/standin/ready when set up, and <root>/standin/result
// ("visible=V foreground=F") when it ends: after its window came to the
// front, after <root>/standin/quit appeared, or after 30 s.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "quilletapp.h"
#include "rx/ipc.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

int main() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
    HWND wizard = CreateWindowExW(0, u"STATIC", u"Wizard", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND other = CreateWindowExW(0, u"STATIC", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    if (!wizard || !other) return 1;
    SetWindowLongPtrW(wizard, GWLP_USERDATA, kMainWindowMarker);
    SetForegroundWindow(other);
    const std::string dir = rx::StatePath("standin/x");
    const std::string folder = dir.substr(0, dir.size() - 2);
    std::ofstream(folder + "/ready") << "ready\n";
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 30000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (GetForegroundWindow() == wizard) break;
        if (std::filesystem::exists(folder + "/quit")) break;
        Sleep(5);
    }
    std::ofstream(folder + "/result") << "visible=" << (IsWindowVisible(wizard) ? 1 : 0)
                                      << " foreground=" << (GetForegroundWindow() == wizard ? 1 : 0) << "\n";
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
