// A second process for the tests of rxipc (forking would share the parent's
// open mutexes). Usage:
//   ipc_probe mutex-new <name>    exit 0 when the name was new and is owned
//   ipc_probe mutex-busy <name>   exit 0 when the name existed and cannot be
//                                 owned within 30 ms
//   ipc_probe mutex-wait <name>   tries once (must be busy), writes "w" to
//                                 stdout, then waits up to 5 s; exit 0 when owned
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "rx/ipc.h"
#include "rx/wstr.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    std::u16string name = rx::FromUtf8(argv[2]);
    const WCHAR* n = reinterpret_cast<const WCHAR*>(name.c_str());
    std::string cmd = argv[1];
    if (cmd == "mutex-new") {
        HANDLE h = CreateMutexW(nullptr, TRUE, n);
        return h && GetLastError() == 0 && WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? 0 : 1;
    }
    if (cmd == "mutex-busy") {
        HANDLE h = CreateMutexW(nullptr, TRUE, n);
        if (!h || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
        return WaitForSingleObject(h, 30) == WAIT_TIMEOUT ? 0 : 2;
    }
    if (cmd == "mutex-wait") {
        HANDLE h = CreateMutexW(nullptr, FALSE, n);
        if (!h) return 1;
        bool busy = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
        if (write(1, "w", 1) != 1) return 3;
        DWORD r = WaitForSingleObject(h, 5000);
        return busy && r == WAIT_OBJECT_0 ? 0 : 2;
    }
    return 64;
}
