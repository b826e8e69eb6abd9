// What a state root holds, one line an item (files, registry values,
// spooler rows: leftovers.py), to check that an uninstall leaves only what
// the installer keeps on purpose.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commandrun.h"

namespace e2e {

// Everything the state root holds but the item named leaveOut (a file or
// folder the test itself changes as it goes).
inline std::set<std::string> Holdings(const std::string& root, const std::string& leaveOut) {
    const CommandResult r = RunShell("python3 " RX_SOURCE_DIR "/tests/e2e/leftovers.py " + ShellQuote(root) + " " +
                                     ShellQuote(leaveOut));
    std::set<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// Every line of after that before lacks is one the installer keeps.
inline void ExpectOnlyKept(const std::set<std::string>& before, const std::set<std::string>& after,
                           const std::regex& kept, const char* when) {
    for (const std::string& line : after)
        if (!before.count(line)) EXPECT_TRUE(std::regex_match(line, kept)) << when << ": left behind: " << line;
}

}  // namespace e2e
