// How a test program's tests are dealt out to the shards CTest runs it in:
// by the time each took in a measured run (see shardmain.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace rxtest {

// Seconds by test ("Suite.Test") for one program.
using TestCosts = std::map<std::string, double>;

// The costs of `program` in a file of lines "program<TAB>Suite.Test<TAB>seconds"
// ('#' begins a comment line); empty when the file or the program is not there.
TestCosts ReadTestCosts(const std::string& file, const std::string& program);

// The tests of each of `shards` shards: the longest first, each to the shard
// with the least time so far (the lowest such shard); a test without a cost
// counts as the median of the costs given, and no test counts less than
// 0.05 s (a file of zeros deals the tests evenly). Every test is in one
// shard, and each shard keeps its tests in the order given.
std::vector<std::vector<std::string>> DealByCost(const std::vector<std::string>& tests, const TestCosts& costs,
                                                 int shards);

// A GoogleTest filter that runs exactly these tests ("-*" runs none).
std::string ShardFilter(const std::vector<std::string>& tests);

}  // namespace rxtest
