/*
 * Turns measured test times into the part of a program's tests that one shard runs. The times are
 * read into a map, a greedy pass hands the tests to the shards, and one shard's list becomes a
 * filter string. No state is kept between calls, so separate processes given the same list, costs
 * and shard count reach the same deal.
 */
#include "testshards.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>

rxtest::TestCosts rxtest::ReadTestCosts(const std::string& file, const std::string& program) {
    TestCosts costs;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string prog, test, seconds;
        if (!std::getline(fields, prog, '\t') || !std::getline(fields, test, '\t') || !std::getline(fields, seconds))
            continue;
        if (prog != program || test.empty()) continue;
        char* end = nullptr;
        const double s = std::strtod(seconds.c_str(), &end);
        // Text with no leading number leaves end at the start and is dropped, as are negatives and
        // NaN; a repeated test keeps its last value.
        if (end != seconds.c_str() && s >= 0) costs[test] = s;
    }
    return costs;
}

namespace {

// The least a test counts: the file gives tenths of a second, and a test
// written 0.0 took some time all the same. Counted as nothing, a file of
// zeros would deal every test to the first shard (the least loaded at
// every turn).
constexpr double kLeast = 0.05;

}  // namespace

std::vector<std::vector<std::string>> rxtest::DealByCost(const std::vector<std::string>& tests,
                                                         const TestCosts& costs, int shards) {
    // At least one shard, so min_element below has a load to point at.
    std::vector<std::vector<std::string>> dealt(static_cast<size_t>(std::max(shards, 1)));
    double median = 1.0;
    if (!costs.empty()) {
        std::vector<double> all;
        for (const auto& [name, seconds] : costs) all.push_back(seconds);
        std::nth_element(all.begin(), all.begin() + static_cast<long>(all.size() / 2), all.end());
        // With an even count this is the upper middle value: of four costs, the third smallest.
        median = all[all.size() / 2];
    }
    auto cost = [&](const std::string& test) {
        const auto it = costs.find(test);
        return std::max(it == costs.end() ? median : it->second, kLeast);
    };
    std::vector<size_t> order(tests.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so equal costs stay in list order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost(tests[a]) > cost(tests[b]); });
    std::vector<double> load(dealt.size(), 0.0);
    std::vector<size_t> shardOf(tests.size());
    for (const size_t t : order) {
        // Costs 100, 90, 6, 5, 4, 3, 2, 1 over three shards give loads 100, 90 and 21.
        const size_t least = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[least] += cost(tests[t]);
        shardOf[t] = least;
    }
    // Walking the tests by index, not by cost, restores the given order within each shard.
    for (size_t t = 0; t < tests.size(); ++t) dealt[shardOf[t]].push_back(tests[t]);
    return dealt;
}

std::string rxtest::ShardFilter(const std::vector<std::string>& tests) {
    if (tests.empty()) return "-*";
    std::string filter;
    for (const std::string& t : tests) filter += (filter.empty() ? "" : ":") + t;
    return filter;
}
