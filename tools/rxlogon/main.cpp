// rxlogon: the next logon after a restart (the run-once commands). Each
// command is printed with its exit code; exit code 0 when every command ran
// and ended with 0, 1 when the commands cannot be read, a command could not
// start or ended otherwise, or a value could not be deleted, 2 for a bad
// argument. A store of the state root found damaged and replaced on the way
// is said at the end.
#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "logon.h"
#include "workdirs.h"
#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/uiview.h"
#include "rx/wstr.h"
#include "storenotes.h"

namespace {

constexpr char kUsage[] =
    "usage: rxlogon\n"
    "Plays the next logon after a restart on the state root (RX_ROOT): the recorded restart request is\n"
    "cleared and the run-once commands run in name order, each waited for. A command whose value is\n"
    "named \"!...\" stays until it has ended with 0 (the continuation of a driver update).\n";

// The free room of the state root's disk, in bytes; -1 when it cannot be
// asked.
long long StateDiskRoom() {
    struct statvfs fs {};
    if (::statvfs(rx::StatePath("").c_str(), &fs) != 0) return -1;
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

// Whether the disk of the state root has no room left: a command that
// failed there most likely failed for it, and the person is told so.
bool StateDiskFull() {
    const long long room = StateDiskRoom();
    return room >= 0 && room < 64 * 1024;
}

// What an update's continuation needs on the disk: at least the staged
// driver it installs (the folder "Drivers" of the wizard's staging,
// "LatestDriver" of rxinstall's update; else all the folder holds).
long long UpdateNeeds(const std::u16string& folder) {
    namespace fs = std::filesystem;
    fs::path local = rx::MapPath(std::u16string_view(folder));
    std::error_code ec;
    for (const char* staged : {"Drivers", "LatestDriver"})
        if (fs::is_directory(local / staged, ec)) {
            local /= staged;
            break;
        }
    long long size = 0;
    for (auto it = fs::recursive_directory_iterator(local, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) size += static_cast<long long>(it->file_size(ec));
    return size;
}

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Nothing is run for a command line that is not understood.
        std::fprintf(stderr, "rxlogon: unknown argument %s\n%s", argv[i], kUsage);
        return 2;
    }
    // A state root that cannot be used is said as such before anything
    // fails in it.
    if (const std::string problem = rx::StateRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "rxlogon: %s; nothing was run\n", problem.c_str());
        return 1;
    }
    std::string failure;
    const std::vector<LogonRun> runs = RunLogon(&failure);
    // The stagings of updates that will not go on, which the logon's sweeps
    // removed.
    for (const SweptStaging& swept : TakeSweptStagings())
        std::printf("rxlogon: %s\n", DescribeSweptStaging(swept).c_str());
    // A command killed while it showed its windows (the wizard stopped after
    // its update) left them published, and nothing of this logon shows a
    // window after it to clear them.
    rx::ui::ClearWindowsOfEndedProcesses();
    if (!failure.empty()) {
        std::fprintf(stderr, "rxlogon: %s; nothing was run, the commands wait for the next logon\n", failure.c_str());
        return 1;
    }
    int failed = 0;
    bool fullTold = false;
    for (const LogonRun& r : runs) {
        const std::string name = rx::ToUtf8(r.name), command = rx::ToUtf8(r.command);
        for (const std::string& note : r.notes) std::printf("%s: %s\n", name.c_str(), note.c_str());
        if (r.restored)
            std::printf("%s: the run-once entry of the driver update in %s had gone with the registry, which was "
                        "found %s and replaced; it was written again from the update's folder\n",
                        name.c_str(), rx::ToUtf8(r.update).c_str(),
                        rx::sql::FoundMissing(rx::sql::ReplacedCopy(rx::StatePath("registry.db"))) ? "missing (removed)"
                                                                                                    : "damaged");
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
        if (r.finished) {
            // Stopped after its work was done: nothing waits, nothing failed.
            std::printf("%s: %s -> %ld (stopped after its driver update was done: the update is finished, and "
                        "the command does not run again)\n",
                        name.c_str(), command.c_str(), r.exitCode);
            continue;
        }
        if (r.unfinished) {
            // Ended with 0 without doing its update: the update waits still.
            std::printf("%s: %s -> %ld (the driver update it continues is not done: its record %s\\Restart.dat is "
                        "still there; it runs again at the next logon)\n",
                        name.c_str(), command.c_str(), r.exitCode, rx::ToUtf8(r.update).c_str());
            failed = 1;
            continue;
        }
        std::printf("%s: %s -> %ld%s\n", name.c_str(), command.c_str(), r.exitCode,
                    r.kept ? " (it runs again at the next logon)" : "");
        if (r.exitCode == 0) continue;
        failed = 1;
        // An update's continuation that failed where its driver does not
        // fit on the disk: the cause, whoever saw its own message.
        if (r.kept && !r.update.empty()) {
            std::fflush(stdout);
            const long long room = StateDiskRoom(), needs = UpdateNeeds(r.update);
            if (room >= 0 && room < needs) {
                std::fprintf(stderr,
                             "rxlogon: %s: there is not enough space on the disk of the state root %s for the "
                             "driver update (it needs about %lld KB, %lld KB are free): make room; the update goes "
                             "on at the next logon\n",
                             name.c_str(), rx::StateRoot().c_str(), needs / 1024, room / 1024);
                fullTold = true;
            }
        }
    }
    std::fflush(stdout);
    if (failed && !fullTold && StateDiskFull())
        std::fprintf(stderr, "rxlogon: there is not enough space on the disk of the state root; the commands kept "
                             "run again at the next logon\n");
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    rxtools::StoreReport stores("rxlogon");
    return stores.Exit(Run(argc, argv));
}
