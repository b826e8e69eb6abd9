// What a test needs from the machine (a tool, a peer, a namespace): a test
// that cannot run says so (RX_CANNOT_RUN, LeftOut). Elsewhere it is skipped
// (GoogleTest's SKIPPED, with the reason); in CI (CI=true or 1), where scripts/setup-deps.sh
// installs every tool and the tests run as root, it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace rxtest {

// True in CI: the environment variable CI is "true" or "1".
inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// A part of the calling test that cannot run for want of `what`: a failure
// in CI, else a skip of the test recorded with the reason; the test goes on
// with its other checks (a check that fails still fails it).
inline void LeftOut(const std::string& what, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (InCi())
        GTEST_MESSAGE_AT_(file, line, (what + ", which CI requires").c_str(),
                          ::testing::TestPartResult::kNonFatalFailure);
    else
        GTEST_MESSAGE_AT_(file, line, (what + ": left out").c_str(), ::testing::TestPartResult::kSkip);
}

// The start of a command line that runs a command in a network namespace of
// its own where it may make links and bridges: "unshare -rn" (in a user
// namespace of its own too), or where user namespaces are off and the test
// runs as root (as in CI), "unshare -n"; empty when neither can be made here,
// with what was tried in *why.
inline std::string NetNamespace(std::string* why = nullptr) {
    struct Found {
        std::string prefix, why;
    };
    static const Found found = [] {
        Found f;
        for (const char* prefix : {"unshare -rn", "unshare -n"}) {
            if (std::string(prefix) == "unshare -n" && geteuid() != 0) break;
            const std::string probe = std::string(prefix) + " ip link add rxprobe0 type bridge";
            if (std::system((probe + " >/dev/null 2>&1").c_str()) == 0) {
                f.prefix = prefix;
                return f;
            }
            f.why += (f.why.empty() ? "" : "; ") + probe + " fails";
        }
        if (geteuid() != 0) f.why += " (as root, unshare -n is tried too)";
        return f;
    }();
    if (why) *why = found.why;
    return found.prefix;
}

// The same as the words of a command line.
inline std::vector<std::string> NetNamespaceArgs() {
    std::vector<std::string> args;
    const std::string prefix = NetNamespace();
    for (size_t at = 0; at < prefix.size();) {
        const size_t end = prefix.find(' ', at);
        args.push_back(prefix.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? prefix.size() : end + 1;
    }
    return args;
}

}  // namespace rxtest

// In a test body or its SetUp, where the machine lacks what the test needs
// (a tool, a peer, root, a namespace): stops the test with the reason
// streamed after it, as GTEST_SKIP() does; in CI, which provides all of it,
// the test fails instead.
//     if (!HaveSnmpd()) RX_CANNOT_RUN() << "snmpd is not installed";
#define RX_CANNOT_RUN()                                                                                   \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                          \
                             ::rxtest::InCi() ? "this test cannot run here, and CI runs every test" : "", \
                             ::rxtest::InCi() ? ::testing::TestPartResult::kFatalFailure                  \
                                              : ::testing::TestPartResult::kSkip)
