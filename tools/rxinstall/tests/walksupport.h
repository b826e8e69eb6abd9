// What the fault walks share (faultwalk_test.cpp at the installer's steps and
// writes, syscallwalk_test.cpp at the system calls): runs of the build's
// commands in a state root, the snapshot of a root and the difference of
// two, the state roots every walk starts from (made once for all walk
// programs and shards of a build, and copied for each point), the loopback
// update source and the wizard's media, and the points a walk visits.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fileserver.h"
#include "personsettings.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winspool.h"
#include "rxinstallrun.h"
#include "rxtest.h"

namespace walk {

namespace fs = std::filesystem;

// The end of a run: its exit code, the signal that ended it (0 when it
// exited), whether it outlived its time, what it printed.
struct RunEnd {
    int code = -1;
    bool killed = false;
    int signal = 0;
    bool hung = false;
    std::string out;
};

using rxinstalltest::Quote;

// One run of a program of the build in a state root: its arguments, the
// folder it starts in (the state root when empty) and what a person types
// (the terminal responder's script).
struct Run {
    std::string program;
    std::vector<std::string> args;
    std::string folder, typed;
    std::vector<std::string> vars;  // "NAME=value" each
};

// A run longer than this is taken for one that hangs (the slowest command,
// the wizard's update in the sanitizer build on a busy machine, takes well
// under a minute).
constexpr int kHangSeconds = 300;

// The processes and threads of a run that outlived its time, from the
// watcher's list: the first line is the run's own process, the rest the
// listing of every thread (pid tid ppid state wait seconds command); the
// run's own process and its descendants are kept.
inline std::string HungProcesses(const std::string& list) {
    std::ifstream in(list);
    std::string first, line;
    if (!std::getline(in, first)) return "[no list of the run's processes was made]\n";
    std::set<long> tree{std::atol(first.c_str())};
    std::vector<std::pair<std::pair<long, long>, std::string>> rows;  // (pid, ppid), line
    while (std::getline(in, line)) {
        std::istringstream f(line);
        long pid = 0, tid = 0, ppid = 0;
        f >> pid >> tid >> ppid;
        rows.push_back({{pid, ppid}, line});
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& r : rows)
            if (tree.count(r.first.second) && tree.insert(r.first.first).second) grew = true;
    }
    std::string out = "[the run's processes and threads: pid tid ppid state wait seconds command]\n";
    for (const auto& r : rows)
        if (tree.count(r.first.first)) out += "  " + r.second + "\n";
    return out;
}

// Runs one run in a state root, with extra variables, its command line
// behind `wrapper` (a fault injector and its options) when one is given.
inline RunEnd RunIn(const std::string& root, const std::vector<std::string>& vars, const Run& run,
                    const std::vector<std::string>& wrapper = {}) {
    // A watcher beside the run: should the run outlive its time, it lists
    // the run's processes and threads (their state and where they wait)
    // just before they are stopped, for the report of the hang.
    const std::string hangList = root + ".hang";
    std::error_code gone;
    fs::remove(hangList, gone);
    std::string cmd = "cd " + Quote(run.folder.empty() ? root : run.folder) + " || exit 125; ( timeout " +
                      std::to_string(kHangSeconds - 5) + " tail --pid=$$ -f /dev/null || { echo $$; ps -eL -o " +
                      "pid=,tid=,ppid=,stat=,wchan:32=,etimes=,args=; } >" + Quote(hangList) +
                      " ) >/dev/null 2>&1 </dev/null & exec timeout -k 10 " + std::to_string(kHangSeconds) +
                      " env RX_ROOT=" + Quote(root);
    for (const std::string& v : vars) cmd += " " + Quote(v);
    for (const std::string& v : run.vars) cmd += " " + Quote(v);
    for (const std::string& w : wrapper) cmd += " " + Quote(w);
    cmd += " " + Quote(run.program);
    for (const std::string& a : run.args) cmd += " " + Quote(a);
    // The typed input lies in the temporary folder, apart from the root and
    // its disk: a walk that fills the root's disk still types.
    std::string input = "/dev/null";
    if (!run.typed.empty()) {
        static int typed = 0;
        input = (fs::temp_directory_path() / ("rxwalk-typed-" + std::to_string(getpid()) + "-" + std::to_string(++typed)))
                    .string();
        rxtest::WriteFile(input, run.typed);
    }
    cmd += " 2>&1 <" + Quote(input);
    RunEnd r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    // timeout ends with 124 when it stopped the run; a run ended by a signal
    // ends timeout with the same signal.
    r.killed = WIFSIGNALED(status);
    r.signal = r.killed ? WTERMSIG(status) : 0;
    r.hung = WIFEXITED(status) && WEXITSTATUS(status) == 124;
    r.code = WIFEXITED(status) && !r.hung ? WEXITSTATUS(status) : -1;
    if (r.hung) r.out += "\n[the run did not end within " + std::to_string(kHangSeconds) + " s]\n" + HungProcesses(hangList);
    fs::remove(hangList, gone);
    if (!run.typed.empty()) fs::remove(input, gone);
    return r;
}

// Runs the runs in turn, up to the first that fails or is killed.
inline RunEnd RunAll(const std::string& root, const std::vector<std::string>& vars, const std::vector<Run>& runs,
                     const std::vector<std::string>& wrapper = {}) {
    RunEnd all;
    all.code = 0;
    for (const Run& run : runs) {
        const RunEnd r = RunIn(root, vars, run, wrapper);
        all.out += r.out;
        all.code = r.code;
        all.killed = r.killed;
        all.signal = r.signal;
        all.hung = r.hung;
        if (r.killed || r.hung || r.code != 0) break;
    }
    return all;
}

using rxinstalltest::Python;

inline std::string Snapshot(const std::string& root, const std::string& cache) {
    rxinstalltest::Outcome s =
        rxinstalltest::Shell(Python() + " " RX_SNAPSHOT_PY " " + Quote(root) + " --driver-keys --pending-jobs --cache " + Quote(cache));
    EXPECT_EQ(s.code, 0) << s.out;
    return s.out;
}

// The lines of a that b lacks, and of b that a lacks, marked - and +.
inline std::string Difference(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& t) {
        std::multiset<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) out.insert(l);
        return out;
    };
    // Whole lines are compared; a long one is shown by its start and end.
    auto shown = [](const std::string& l) {
        return l.size() <= 400 ? l : l.substr(0, 300) + " ... " + l.substr(l.size() - 90);
    };
    const std::multiset<std::string> la = lines(a), lb = lines(b);
    std::string d;
    for (const auto& l : la)
        if (la.count(l) > lb.count(l)) d += "- " + shown(l) + "\n";
    for (const auto& l : lb)
        if (lb.count(l) > la.count(l)) d += "+ " + shown(l) + "\n";
    return d;
}

inline void CopyRoot(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    ASSERT_EQ(rxinstalltest::Shell("cp -a " + Quote(from) + " " + Quote(to)).code, 0);
}

using rxinstalltest::NamesTheFullDisk;

// ---- the points a walk visits ----

// The seed of the sampled points: RX_FAULTWALK_SEED=S, or a new one drawn
// from the clock with RX_FAULTWALK_SEED=random (to look for faults the usual
// sample misses); else the same every run, so that a walk that fails does so
// for a change, not for a draw. Printed once by the program so that a
// failing sample can be walked again.
inline uint64_t Seed() {
    static const uint64_t seed = [] {
        uint64_t s = 1215;
        const char* given = std::getenv("RX_FAULTWALK_SEED");
        if (given && std::string(given) == "random")
            s = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007u;
        else if (given)
            s = std::strtoull(given, nullptr, 10);
        std::printf("fault walk: RX_FAULTWALK_SEED=%llu\n", static_cast<unsigned long long>(s));
        return s;
    }();
    return seed;
}

// Whether the whole walk was asked for (RX_FAULTWALK_ALL=1).
inline bool WholeWalk() { return std::getenv("RX_FAULTWALK_ALL") != nullptr; }

// The ith of every k points (all of them when k is 1 or less).
inline std::vector<int> PartOf(const std::vector<int>& points, int i, int k) {
    if (k <= 1) return points;
    std::vector<int> mine;
    for (size_t p = 0; p < points.size(); ++p)
        if (static_cast<int>(p % static_cast<size_t>(k)) == i) mine.push_back(points[p]);
    return mine;
}

// The points of 1..count a walk visits: RX_FAULTWALK_POINT=N the Nth alone
// (to look at one); RX_FAULTWALK_ALL=1 the candidates (every point when
// none are given); else (CI) `spread` points evenly over the run, its first
// and last among them when there are two or more, the points `always`
// names, and `sample` points drawn from the candidates with the seed and
// the walk's name. RX_FAULTWALK_PART=i/k keeps the ith of every k points
// (several processes sharing one whole walk).
inline std::vector<int> Points(const std::string& name, int count, int spread, int sample,
                               const std::vector<int>& always = {}, const std::vector<int>& candidates = {}) {
    std::set<int> chosen;
    if (const char* only = std::getenv("RX_FAULTWALK_POINT")) {
        const int n = std::atoi(only);
        if (n >= 1 && n <= count) chosen.insert(n);
        return {chosen.begin(), chosen.end()};
    }
    std::vector<int> pool = candidates;
    if (pool.empty())
        for (int n = 1; n <= count; ++n) pool.push_back(n);
    if (WholeWalk() || static_cast<int>(pool.size()) <= spread + sample) {
        chosen.insert(pool.begin(), pool.end());
    } else {
        if (spread == 1) chosen.insert(1 + (count - 1) / 2);
        for (int i = 0; spread > 1 && i < spread; ++i) chosen.insert(1 + i * (count - 1) / (spread - 1));
        for (int n : always)
            if (n >= 1 && n <= count) chosen.insert(n);
        std::mt19937_64 draw(Seed() ^ std::hash<std::string>()(name));
        for (int i = 0; i < sample; ++i) chosen.insert(pool[draw() % pool.size()]);
    }
    std::vector<int> points(chosen.begin(), chosen.end());
    if (const char* part = std::getenv("RX_FAULTWALK_PART")) {
        int i = 0, k = 1;
        if (std::sscanf(part, "%d/%d", &i, &k) == 2) points = PartOf(points, i, k);
    }
    return points;
}

// ---- the state roots the walks start from ----

// The state of the build a prepared root was made with: the programs and
// libraries of its bin folder (the walk programs among them) and the media.
inline std::string BuildKey() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    };
    auto add = [&mix](const fs::path& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return;
        mix(p.string() + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec));
    };
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(RX_BIN_DIR, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    for (const auto& e : fs::recursive_directory_iterator(RX_MEDIA_ROOT, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) add(p);
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The folder of the prepared roots of this build, shared by every walk
// program and shard. A process holds its folder in use (a shared lock) to
// its end; the folders of other builds that no process holds are removed.
inline const std::string& PreparedFolder() {
    static const std::string folder = [] {
        const fs::path top = fs::path(RX_BIN_DIR).parent_path() / "walkroots";
        const std::string key = BuildKey();
        std::error_code ec;
        fs::create_directories(top / key, ec);
        const int lock = ::open((top / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        const int inUse = ::open((top / key / ".inuse").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (inUse >= 0) ::flock(inUse, LOCK_SH);  // kept open to the process's end
        for (const auto& e : fs::directory_iterator(top, ec)) {
            if (!e.is_directory(ec) || e.path().filename() == key) continue;
            const int other = ::open((e.path() / ".inuse").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0) fs::remove_all(e.path(), ec);
            if (other >= 0) ::close(other);
        }
        if (lock >= 0) ::close(lock);
        return (top / key).string();
    }();
    return folder;
}

// The state root `name`, made by `prepare` (with RX_ROOT pointing at it) the
// first time any walk of the build asks for it; a walk copies it and never
// changes it. With shared false it is made once per process instead (a root
// that holds something of this process, as the update source's address).
inline std::string Prepared(const std::string& name, const std::function<void(const std::string& root)>& prepare,
                            bool shared = true) {
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const std::string folder = shared ? PreparedFolder()
                                      : (fs::temp_directory_path() / ("rxwalk-roots-" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string root = folder + "/" + name;
    const int lock = ::open((root + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!fs::exists(root + ".ready", ec)) {
        fs::remove_all(root, ec);
        fs::create_directories(root, ec);
        const char* previous = std::getenv("RX_ROOT");
        const std::string kept = previous ? previous : "";
        setenv("RX_ROOT", root.c_str(), 1);
        rx::ResetStateRoot();
        const auto started = std::chrono::steady_clock::now();
        prepare(root);
        if (previous) setenv("RX_ROOT", kept.c_str(), 1);
        else unsetenv("RX_ROOT");
        rx::ResetStateRoot();
        if (!::testing::Test::HasFailure()) rxtest::WriteFile(root + ".ready", "");
        std::printf("prepared %s: %.1f s\n", name.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (lock >= 0) ::close(lock);
    if (!fs::exists(root + ".ready", ec)) return {};
    made[name] = root;
    return root;
}

// ---- the commands' peers and the person's settings ----

constexpr char kMedia[] = RX_MEDIA_ROOT;
constexpr char kPrinter[] = "VARSEL TORDANE RXA";  // the printer the media's driver is installed for
// The second person of an installed printer (RX_USER_NAME of the runs made
// as that person).
constexpr char kSecondUser[] = "Walk Second";

// A walk's root runs on a clock 1000 times faster; an update's download keeps
// the product's own 60 s of real time (UpdateTransferTimeout), which the 2 s
// the fast clock leaves are too few for where every write of the run stops
// at the tracer and other tests share the cores.
inline void WriteProfile(const std::string& root, bool nt4, const std::string& more = {}) {
    rxtest::WriteFile(root + "/system.ini",
                      std::string(nt4 ? "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTimeScale=1000\r\n"
                                  : "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n") +
                          "UpdateTransferTimeout=60\r\n" + more);
}

// The printing preferences of another person of the printer, kept as that
// person keeps them.
inline void SetPreferencesOf(const std::string& user, const std::string& printer,
                             const std::function<void(DEVMODEW*)>& fn) {
    const char* previous = std::getenv("RX_USER_NAME");
    const std::string kept = previous ? previous : "";
    setenv("RX_USER_NAME", user.c_str(), 1);
    rxinstalltest::SetOwnPreferences(printer, fn);
    if (previous) setenv("RX_USER_NAME", kept.c_str(), 1);
    else unsetenv("RX_USER_NAME");
}

// The media's driver installed with its printer on LPT1: (whose jobs go to
// /dev/null), and the settings of two persons: printing preferences of
// their own (three copies; the second person two copies in landscape, with
// the lists the sheet makes for a person), the printer's default document
// settings (two-sided), an installed finisher and a stored value.
inline void InstallWithSettings(const std::string& root, bool nt4) {
    WriteProfile(root, nt4);
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=/dev/null\r\n");
    rxinstalltest::Outcome installed =
        rxinstalltest::RxInstall({"install", "--media", kMedia, "--printer", "LPT1:"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    ASSERT_NE(installed.out.find(std::string("printer\t") + kPrinter + "\n"), std::string::npos) << installed.out;
    rxinstalltest::SetDocumentDefault(kPrinter, [](DEVMODEW* dm) {
        dm->dmDuplex = DMDUP_VERTICAL;
        dm->dmFields |= DM_DUPLEX;
    });
    rxinstalltest::SetOwnPreferences(kPrinter, [](DEVMODEW* dm) {
        dm->dmCopies = 3;
        dm->dmFields |= DM_COPIES;
    });
    rxinstalltest::Outcome device = rxinstalltest::Shell(std::string(RXPRINT_PATH) + " --printer " + Quote(kPrinter) +
                                                         " --list-settings --device 804=Installed");
    ASSERT_EQ(device.code, 0) << device.out;
    rxinstalltest::Outcome second = rxinstalltest::Shell(std::string("RX_USER_NAME=") + Quote(kSecondUser) + " " +
                                                         RXPRINT_PATH + " --printer " + Quote(kPrinter) +
                                                         " --list-settings");
    ASSERT_EQ(second.code, 0) << second.out;
    SetPreferencesOf(kSecondUser, kPrinter, [](DEVMODEW* dm) {
        dm->dmCopies = 2;
        dm->dmOrientation = DMORIENT_LANDSCAPE;
        dm->dmFields |= DM_COPIES | DM_ORIENTATION;
    });
    rxinstalltest::SetPrinterValue(kPrinter, u"UDPaper3", {'p', 'a', 'p', 'e', 'r', 3});
}

// The persons whose printing preferences a snapshot holds for a printer, in
// lower case as the spooler keeps their names.
inline std::set<std::string> PreferencesKept(const std::string& snapshot, const std::string& printer) {
    std::set<std::string> users;
    std::istringstream in(snapshot);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("spooler user_devmodes ", 0) != 0 || l.find("('printer', '" + printer + "')") == std::string::npos)
            continue;
        const size_t at = l.find("('user', '");
        if (at == std::string::npos) continue;
        std::string user = l.substr(at + 10, l.find("')", at + 10) - at - 10);
        for (char& ch : user) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        users.insert(user);
    }
    return users;
}

// The signed Driver.ini and newer package, published once for the program
// and served on loopback.
class UpdateSource {
public:
    static UpdateSource& Get() {
        static UpdateSource s;
        return s;
    }
    // The signed Driver.ini of the newer driver: on NT 4.0 the one whose
    // NT 4.0 component has a package of its own.
    std::string url(bool nt4 = false) const {
        return server_ && server_->port() > 0 ? base_ + (nt4 ? "/clients.ini" : "/good.ini") : std::string();
    }
    const std::string& folder() const { return folder_; }

private:
    UpdateSource() {
        folder_ = fs::temp_directory_path().string() + "/rxfaultwalk-served-" + std::to_string(getpid());
        fs::create_directories(folder_);
        server_ = std::make_unique<rxinstalltest::FileServer>(folder_);
        if (server_->port() <= 0) return;
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        rxinstalltest::Outcome made = rxinstalltest::Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " " + Quote(kMedia) + " " +
                                                           Quote(folder_) + " " + base_ +
                                                           " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        if (made.code != 0) server_.reset();
    }
    ~UpdateSource() {
        server_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string folder_, base_;
    std::unique_ptr<rxinstalltest::FileServer> server_;
};

// The wizard's media: a copy of the build's, made once for the process,
// whose Driver.ini names the loopback update source.
inline const std::string& WizardMedia() {
    static const std::string media = [] {
        const std::string m = fs::temp_directory_path().string() + "/rxfaultwalk-media-" + std::to_string(getpid());
        std::error_code ec;
        fs::remove_all(m, ec);
        fs::copy(kMedia, m, fs::copy_options::recursive, ec);
        const std::string ini = m + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const std::string from = "URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini";
        const size_t at = text.find(from);
        if (at != std::string::npos && !UpdateSource::Get().url().empty()) {
            std::string url = UpdateSource::Get().url();
            url.replace(url.rfind('/') + 1, std::string::npos, "clients.ini");
            text.replace(at, from.size(), "URL=" + url);
            rxtest::WriteFile(ini, text);
        }
        return m;
    }();
    return media;
}

// The folders a process made for itself, removed at its end.
struct ProcessFolders {
    ~ProcessFolders() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path().string() + "/rxfaultwalk-media-" + std::to_string(getpid()), ec);
        if (!std::getenv("RX_KEEP_TEST_ROOT"))
            fs::remove_all(fs::temp_directory_path() / ("rxwalk-roots-" + std::to_string(getpid())), ec);
    }
};
inline ProcessFolders processFolders;

// A run of rxinstall with these arguments.
inline Run Rx(std::vector<std::string> args) { return {RXINSTALL_PATH, std::move(args), {}, {}, {}}; }

// The words of the command a message names right after `lead`, as the
// shell splits them (single quotes; double quotes, inside which a
// backslash before ", \\, $ or ` stands for that character; a backslash
// outside quotes), up to a ";" or the line's end outside quotes; empty when
// the message does not hold `lead`.
inline std::vector<std::string> NamedCommand(const std::string& out, const std::string& lead) {
    const size_t at = out.find(lead);
    if (at == std::string::npos) return {};
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    bool open = false;
    for (size_t i = at + lead.size(); i < out.size(); ++i) {
        const char c = out[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
            continue;
        }
        if (quote == '"') {
            if (c == '\\' && i + 1 < out.size() && out[i + 1] && std::strchr("\"\\$`", out[i + 1])) word += out[++i];
            else if (c == '"') quote = 0;
            else word += c;
            continue;
        }
        if (c == ';' || c == '\n' || c == '\r') break;
        if (c == '\'' || c == '"') {
            quote = c;
            open = true;
        } else if (c == '\\' && i + 1 < out.size()) {
            word += out[++i];
            open = true;
        } else if (c == ' ') {
            if (open) words.push_back(word);
            word.clear();
            open = false;
        } else {
            word += c;
            open = true;
        }
    }
    if (open) words.push_back(word);
    return words;
}

// The rxinstall command a message names after `lead`, run in a root as it
// stands (its first word must be rxinstall); a run that ends with code -1
// and says so when the message names none.
// A program of the build (its path) as the messages name it for a person
// to run: the shell word of its full path (its folder is on no PATH).
inline std::string Typed(const std::string& program) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(program, ec);
    return rx::ShellWord(ec ? program : full.string());
}
inline std::string RxinstallTyped() { return Typed(RXINSTALL_PATH); }
inline std::string RxprintTyped() { return Typed(RXPRINT_PATH); }
inline std::string RxlogonTyped() { return Typed(RXLOGON_PATH); }

// Whether a command's first word (as the shell gives it) names the build's
// program by its path, as a message names it for a person to run: a bare
// name is not found.
inline bool NamesBuilt(const std::string& word, const std::string& program) {
    std::error_code ec;
    return !word.empty() && word[0] == '/' && std::filesystem::equivalent(word, program, ec);
}
inline bool NamesBuiltRxinstall(const std::string& word) { return NamesBuilt(word, RXINSTALL_PATH); }

inline RunEnd RunNamedRxinstall(const std::string& root, const std::string& out, const std::string& lead) {
    const std::vector<std::string> words = NamedCommand(out, lead);
    if (words.empty() || !NamesBuiltRxinstall(words[0])) {
        RunEnd none;
        none.out = "[the message names no rxinstall command by its path after \"" + lead + "\"]\n" + out;
        return none;
    }
    return RunIn(root, {}, Rx(std::vector<std::string>(words.begin() + 1, words.end())));
}

// The wizard (Setup with the terminal responder, as a person types) from
// the wizard's media.
inline Run Wizard(const std::string& typed) {
    return {WizardMedia() + "/Setup.exe", {}, WizardMedia(), typed, {"RX_UI_RESPONDER=terminal"}};
}

// The next logon: it runs the run-once commands (the staged installer of an
// update, through the uninstaller program).
inline Run Logon() { return {RXLOGON_PATH, {}, {}, {}, {"RX_UI_RESPONDER=terminal"}}; }

// Licence, readme, setup menu (uninstall), the driver ticked, the printers
// confirmed.
constexpr char kWizardUninstall[] =
    "click 1006\nclick 1143\nclick 1137\nclick 1143\nrow 1148 0\nkey 1148 space\nclick 1162\nclick 1168\nok\nok\n";
// Licence, readme, the newest-driver check (yes), update, the list as it
// stands, Install, the warning, the restart question.
constexpr char kWizardUpdate[] =
    "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n";
// Licence, readme, setup menu (install), the printers the search found
// ticked, Next, Install, Finish.
constexpr char kWizardInstall[] = "click 1006\nclick 1143\nclick 1143\nclick 1025\nclick 1030\nclick 1033\n";

// On NT 4.0 without the LPR Port monitor the wizard first says so (OK).
inline std::string Typed(bool nt4, const char* script) {
    return (nt4 ? std::string("ok\n") : std::string()) + script;
}

}  // namespace walk
