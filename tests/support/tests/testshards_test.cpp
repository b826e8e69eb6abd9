// The deal of a program's tests to its shards by their measured time.
#include "testshards.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

double Sum(const std::vector<std::string>& shard, const rxtest::TestCosts& costs) {
    double s = 0;
    for (const std::string& t : shard) s += costs.at(t);
    return s;
}

// GoogleTest's own deal (every n-th test) puts the two long tests of this
// list in one shard; the deal by cost gives each its own, and every test
// lands in exactly one shard, in the program's order.
TEST(TestShards, TheLongTestsGoToShardsOfTheirOwnAndEveryTestRunsOnce) {
    const std::vector<std::string> tests = {"A.Long", "A.b", "A.c", "B.Long", "B.e", "B.f", "C.g", "C.h"};
    const rxtest::TestCosts costs = {{"A.Long", 100}, {"A.b", 2},  {"A.c", 3}, {"B.Long", 90},
                                     {"B.e", 4},      {"B.f", 1},  {"C.g", 5}, {"C.h", 6}};
    const auto dealt = rxtest::DealByCost(tests, costs, 3);
    ASSERT_EQ(dealt.size(), 3u);
    std::multiset<std::string> seen;
    for (const auto& shard : dealt) {
        seen.insert(shard.begin(), shard.end());
        EXPECT_TRUE(std::is_sorted(shard.begin(), shard.end(), [&](const std::string& a, const std::string& b) {
            return std::find(tests.begin(), tests.end(), a) < std::find(tests.begin(), tests.end(), b);
        }));
    }
    EXPECT_EQ(seen, std::multiset<std::string>(tests.begin(), tests.end()));
    EXPECT_EQ(dealt[0], std::vector<std::string>{"A.Long"});
    EXPECT_EQ(dealt[1], std::vector<std::string>{"B.Long"});
    EXPECT_DOUBLE_EQ(Sum(dealt[2], costs), 21);
    // The same list and costs give the same deal in every shard's process.
    EXPECT_EQ(rxtest::DealByCost(tests, costs, 3), dealt);
}

TEST(TestShards, ATestWithoutACostCountsAsTheMedianAndMoreShardsThanTestsRunNothing) {
    const std::vector<std::string> tests = {"N.New", "K.a", "K.b", "K.c"};
    const rxtest::TestCosts costs = {{"K.a", 1}, {"K.b", 10}, {"K.c", 30}};
    const auto dealt = rxtest::DealByCost(tests, costs, 2);
    // K.c (30) alone; K.b (10), the new test (the median, 10) and K.a (1).
    EXPECT_EQ(dealt[0], std::vector<std::string>{"K.c"});
    EXPECT_EQ(dealt[1], (std::vector<std::string>{"N.New", "K.a", "K.b"}));
    const auto many = rxtest::DealByCost({"K.a"}, costs, 3);
    EXPECT_EQ(rxtest::ShardFilter(many[0]), "K.a");
    EXPECT_EQ(rxtest::ShardFilter(many[1]), "-*");
    EXPECT_EQ(rxtest::ShardFilter({"Rows/P.Q/r1", "S.T"}), "Rows/P.Q/r1:S.T");
}

// Costs of zero (tests under the file's tenth of a second) still count:
// a file of zeros deals the tests evenly, not all to the first shard, and
// short tests spread over the shards the long ones leave least loaded.
TEST(TestShards, CostsOfZeroDealTheTestsEvenly) {
    const std::vector<std::string> tests = {"Z.a", "Z.b", "Z.c", "Z.d", "Z.e", "Z.f", "Z.g"};
    rxtest::TestCosts zeros;
    for (const std::string& t : tests) zeros[t] = 0;
    const auto dealt = rxtest::DealByCost(tests, zeros, 3);
    EXPECT_EQ(dealt[0], (std::vector<std::string>{"Z.a", "Z.d", "Z.g"}));
    EXPECT_EQ(dealt[1], (std::vector<std::string>{"Z.b", "Z.e"}));
    EXPECT_EQ(dealt[2], (std::vector<std::string>{"Z.c", "Z.f"}));
    // One long test and zeros: the long one alone, the zeros on the others.
    rxtest::TestCosts one = zeros;
    one["Z.a"] = 100;
    const auto apart = rxtest::DealByCost(tests, one, 3);
    EXPECT_EQ(apart[0], std::vector<std::string>{"Z.a"});
    EXPECT_EQ(apart[1].size() + apart[2].size(), 6u);
    EXPECT_EQ(apart[1].size(), apart[2].size());
}

TEST(TestShards, TheCostsFileGivesOneProgramsLinesAndSkipsWhatItCannotRead) {
    char path[] = "/tmp/testcostsXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << "# program\ttest\tseconds\n"
                           "e2e_tests\tA.b\t12.5\n"
                           "other_tests\tA.b\t99\n"
                           "e2e_tests\tRows/P.Q/r1\t3\n"
                           "e2e_tests\tBroken\n"
                           "e2e_tests\tC.d\tnot-a-number\n";
    const rxtest::TestCosts costs = rxtest::ReadTestCosts(path, "e2e_tests");
    EXPECT_EQ(costs, (rxtest::TestCosts{{"A.b", 12.5}, {"Rows/P.Q/r1", 3}}));
    EXPECT_TRUE(rxtest::ReadTestCosts(path, "unknown_tests").empty());
    EXPECT_TRUE(rxtest::ReadTestCosts("/nonexistent/test-costs.txt", "e2e_tests").empty());
    std::remove(path);
}

}  // namespace
