// Running rxinstall and shell lines from the tests: the exit code and what
// the command printed (standard output and error together). The state root
// (RX_ROOT) is inherited; arguments are quoted for the shell popen uses and
// come from the tests only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "systempython.h"

namespace rxinstalltest {

struct Outcome {
    int code;
    std::string out;
};

// A word for the shell, quoted whole: '...' with each ' in it closed,
// escaped and opened again.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline Outcome Shell(const std::string& line) {
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline Outcome RxInstall(const std::vector<std::string>& args) {
    std::string cmd = RXINSTALL_PATH;
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd);
}

// Whether a failed run said that the disk is full: the system's words, or
// ours, which name the disk with the room left on it ("... is full (0 KB
// free)").
inline bool NamesTheFullDisk(const std::string& out) {
    for (const char* text : {"There is not enough space on the disk", "database or disk is full", "No space left on device",
                             "The disk is full"})
        if (out.find(text) != std::string::npos) return true;
    const size_t full = out.find(" is full (");
    return full != std::string::npos && out.find(" KB free)", full) != std::string::npos;
}

}  // namespace rxinstalltest
