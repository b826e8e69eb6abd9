// rxlogon: the next logon after a restart (the run-once commands).
#include <cstdio>

#include "logon.h"
#include "rx/wstr.h"

int main() {
    int failed = 0;
    for (const LogonRun& r : RunLogon()) {
        std::printf("%s: %s -> %ld\n", rx::ToUtf8(r.name).c_str(), rx::ToUtf8(r.command).c_str(), r.exitCode);
        if (r.exitCode < 0) failed = 1;
    }
    return failed;
}
