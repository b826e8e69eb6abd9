// A test library that needs a platform library the base tests do not link
// (rxprofile): loading it from the driver directory shows that LoadLibraryW
// finds the platform libraries it depends on.
#include "rx/profile.h"

RX_EXPORT UINT RxTestDepRead(LPCWSTR file) { return GetPrivateProfileIntW(u"S", u"K", 7, file); }

#include <cstdio>
#include <cstdlib>

// The loader's calls of the entry routine, for the tests: the environment
// variable RX_TESTDEP_INIT holds "<reason>:<module handle>" of the last one.
RX_EXPORT BOOL DllInitialize(HMODULE hModule, DWORD dwReason, LPVOID) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu:%p", static_cast<unsigned long>(dwReason), static_cast<void*>(hModule));
    setenv("RX_TESTDEP_INIT", text, 1);
    return TRUE;
}
