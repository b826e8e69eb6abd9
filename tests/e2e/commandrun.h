// The built commands run from the end-to-end tests: each with the test's
// state root (RX_ROOT is inherited), its standard output and error kept.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace e2e {

struct CommandResult {
    int status = -1;     // exit code, or -1 when the command did not end normally
    std::string output;  // standard output and error
};

inline std::string ShellQuote(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Runs a shell command line of the test's own making (its words quoted
// with ShellQuote), standard error with standard output.
inline CommandResult RunShell(const std::string& line) {
    CommandResult r;
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs bin/<program> of the build with the arguments.
inline CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    return RunShell(cmd);
}

inline CommandResult RunPrint(const std::vector<std::string>& args) { return RunCommand("rxprint", args); }

// A background program with its first output line (a port) read from a pipe.
class Background {
public:
    explicit Background(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        char line[64] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) first_ = line;
        if (f) std::fclose(f);
    }
    ~Background() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& first() const { return first_; }

private:
    pid_t pid_ = -1;
    std::string first_;
};

// The page size and the printable area's place that the print command reports.
struct PageGeometry {
    int width = 0, height = 0;        // HORZRES, VERTRES
    int offsetX = -1, offsetY = -1;   // PHYSICALOFFSETX, PHYSICALOFFSETY
    int paperWidth = 0, paperHeight = 0;
};
inline bool ReadGeometry(const std::string& out, PageGeometry& g) {
    size_t at = out.find("dpi (page ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "dpi (page %d x %d pixels)", &g.width, &g.height) != 2)
        return false;
    at = out.find("printable area at ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "printable area at %d,%d of a paper of %d x %d pixels", &g.offsetX,
                       &g.offsetY, &g.paperWidth, &g.paperHeight) == 4;
}

// How many watermarks the document sheet offers (502) as --list-settings
// shows them, "(no name)" among them; -1 when it lists none.
inline int WatermarksOffered(const std::string& listing) {
    static const std::regex offered(R"(\n  502 [^\[]*\[([^\]]*)\])");
    std::smatch m;
    if (!std::regex_search(listing, m, offered)) return -1;
    int n = 1;
    for (char c : m[1].str()) n += c == ',';
    return n;
}

// The caption of the entry with the item value `value` in the list of
// control `id`, as --list-settings shows it ("  120 lpMediaSource ... =
// shown  [Auto (7), Tray 1 (1), ...]"); empty when the list has none.
inline std::string EntryOf(const std::string& listing, int id, int value) {
    const std::string head = "\n  " + std::to_string(id) + " ";
    const size_t at = listing.find(head);
    if (at == std::string::npos) return {};
    const std::string line = listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
    const size_t open = line.rfind("  ["), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    const std::string entries = line.substr(open + 3, close - open - 3);
    const std::string tail = " (" + std::to_string(value) + ")";
    for (size_t start = 0; start <= entries.size();) {
        size_t comma = entries.find(", ", start);
        if (comma == std::string::npos) comma = entries.size();
        const std::string e = entries.substr(start, comma - start);
        if (e.size() > tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
            return e.substr(0, e.size() - tail.size());
        start = comma + 2;
    }
    return {};
}

}  // namespace e2e
