// rxlogon: the next logon after a restart (the run-once commands). Each
// command is printed with its exit code; exit code 0 when every command ran
// and ended with 0, 1 when the commands cannot be read, a command could not
// start or ended otherwise, or a value could not be deleted.
#include <sys/statvfs.h>

#include <cstdio>

#include "logon.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

// Whether the disk of the state root has no room left: a command that
// failed there most likely failed for it, and the person is told so.
bool StateDiskFull() {
    struct statvfs fs {};
    if (::statvfs(rx::StatePath("").c_str(), &fs) != 0) return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 64 * 1024;
}

}  // namespace

int main() {
    // A state root that cannot be used is said as such before anything
    // fails in it.
    if (const std::string problem = rx::StateRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "rxlogon: %s; nothing was run\n", problem.c_str());
        return 1;
    }
    std::string failure;
    const std::vector<LogonRun> runs = RunLogon(&failure);
    if (!failure.empty()) {
        std::fprintf(stderr, "rxlogon: %s; nothing was run, the commands wait for the next logon\n", failure.c_str());
        return 1;
    }
    int failed = 0;
    for (const LogonRun& r : runs) {
        const std::string name = rx::ToUtf8(r.name), command = rx::ToUtf8(r.command);
        if (r.gone) {
            std::printf("%s: %s -> its program is no longer there; the command was removed\n", name.c_str(),
                        command.c_str());
            continue;
        }
        if (!r.problem.empty()) {
            std::fprintf(stderr, "rxlogon: %s: %s\n", name.c_str(), r.problem.c_str());
            failed = 1;
        }
        if (r.exitCode == -1 && r.problem.empty()) {
            std::fprintf(stderr, "rxlogon: %s: %s cannot be started\n", name.c_str(), command.c_str());
            failed = 1;
        }
        if (r.exitCode == -1 && !r.problem.empty()) continue;
        std::printf("%s: %s -> %ld%s\n", name.c_str(), command.c_str(), r.exitCode,
                    r.kept ? " (it runs again at the next logon)" : "");
        if (r.exitCode != 0) failed = 1;
    }
    if (failed && StateDiskFull())
        std::fprintf(stderr, "rxlogon: there is not enough space on the disk of the state root; the commands kept "
                             "run again at the next logon\n");
    return failed;
}
