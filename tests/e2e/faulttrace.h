// The trace the fault switch writes of a run (syscallfault --trace): one
// line a step of the platform or a file written, read back by the tests
// that choose their fault points from it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "rxtest.h"

namespace e2e {

// A line of the trace: "step" or "write", the steps and the writes counted
// up to and with it, and the step's name or the file.
struct Traced {
    std::string kind;
    int steps = 0, writes = 0;
    std::string what;
};

inline std::vector<Traced> ReadTrace(const std::string& file) {
    std::vector<Traced> lines;
    std::istringstream in(rxtest::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        for (size_t at = 0;;) {  // every field, an empty last one too
            const size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() >= 5) lines.push_back(Traced{f[0], std::stoi(f[1]), std::stoi(f[2]), f[4]});
    }
    return lines;
}

}  // namespace e2e
