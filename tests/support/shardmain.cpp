// The main of every test program. CTest runs a large program as several
// entries, each with GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX. GoogleTest
// deals a program's tests out to its shards by their index, so a shard can
// draw several of the long tests and take many times the others' time.
// Here the tests are dealt by what each took in a measured run
// (tests/test-costs.txt, written by scripts/test-costs.py): the longest
// first, each to the shard with the least time so far. Every shard makes
// the same deal from the same list, so every test still runs in exactly
// one shard. A test the file does not know counts as the program's median
// test; a program the file does not know, or a run given its own filter,
// is sharded by GoogleTest as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testshards.h"

namespace {

std::string ProgramName(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (!total || !index) return RUN_ALL_TESTS();
    const std::string program = ProgramName(argv[0]);
    // A report asked for in a folder ("xml:/tmp/costs/") is named by the
    // program and its shard: the shards start at once, and GoogleTest's own
    // choice of a free name would give two of them the same file.
    if (const std::string out = GTEST_FLAG_GET(output); out.size() > 4 && out.compare(0, 4, "xml:") == 0 && out.back() == '/')
        GTEST_FLAG_SET(output, out + program + "_" + index + ".xml");
    const int shards = std::atoi(total), shard = std::atoi(index);
    if (GTEST_FLAG_GET(filter) != "*" || shards <= 1 || shard < 0 || shard >= shards) return RUN_ALL_TESTS();
    const rxtest::TestCosts costs = rxtest::ReadTestCosts(RX_TEST_COSTS, program);
    if (costs.empty()) return RUN_ALL_TESTS();
    std::vector<std::string> tests;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            tests.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
    }
    GTEST_FLAG_SET(filter, rxtest::ShardFilter(rxtest::DealByCost(tests, costs, shards)[static_cast<size_t>(shard)]));
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    return RUN_ALL_TESTS();
}
