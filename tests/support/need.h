// What a test needs from the machine (a tool, a peer, a namespace): a test
// that cannot run says so. Elsewhere it is skipped (GoogleTest's SKIPPED,
// with the reason); in CI (CI=true or 1), where scripts/setup-deps.sh
// installs every tool and the tests run as root, it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace rxtest
