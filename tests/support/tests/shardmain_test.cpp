// The test programs' main (shardmain.cpp) as CTest runs a sharded program,
// and the check that every test a program lists ran exactly once across its
// shards (scripts/tests-ran.py): a small program with that main
// (shardprobe) run as four shards, each test writing its name as it runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rxtest.h"
#include "testshards.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShards = 4;

struct Said {
    int code = -1;
    std::string out;
};

Said Sh(const std::string& command) {
    Said s;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) s.out.append(buf, n);
    const int status = ::pclose(p);
    s.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return s;
}

std::string Q(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The probe's tests as it lists them, in its order.
std::vector<std::string> Listed() {
    const Said s = Sh(Q(SHARDPROBE_PATH) + " --gtest_list_tests");
    EXPECT_EQ(s.code, 0) << s.out;
    std::vector<std::string> tests;
    std::string suite;
    for (const std::string& l : Lines(s.out)) {
        const std::string name = l.substr(0, l.find('#'));
        const size_t a = name.find_first_not_of(' '), b = name.find_last_not_of(' ');
        if (a == std::string::npos) continue;
        if (l[0] != ' ') suite = name.substr(a, b - a + 1);
        else tests.push_back(suite + name.substr(a, b - a + 1));
    }
    return tests;
}

// The probe run as `kShards` shards, as CTest runs it (rx_gtest): what each
// shard's process ran, by its own tests' word, and by its record.
struct ShardsRun {
    std::vector<std::vector<std::string>> ran;     // each shard's tests, as they ran
    std::vector<std::vector<std::string>> record;  // each shard's "ran" lines in RX_TESTS_RAN
    std::vector<std::vector<std::string>> plan;    // and its "plan" lines
    std::string out;
};

class ShardMain : public ::testing::Test {
protected:
    std::string Dir() const { return root_.path(); }
    std::string RanDir() const { return Dir() + "/ran"; }

    std::string ReportDir() const { return Dir() + "/reports"; }

    ShardsRun RunShards(const std::string& costs, const std::string& crash = {}) {
        fs::remove_all(RanDir());
        fs::create_directories(RanDir());
        fs::remove_all(ReportDir());
        fs::create_directories(ReportDir());
        ShardsRun r;
        for (int i = 0; i < kShards; ++i) {
            const std::string log = Dir() + "/log." + std::to_string(i);
            fs::remove(log);
            const Said s = Sh("env GTEST_TOTAL_SHARDS=" + std::to_string(kShards) + " GTEST_SHARD_INDEX=" +
                              std::to_string(i) + " GTEST_OUTPUT=xml:" + Q(ReportDir() + "/") + " RX_TEST_COSTS=" +
                              Q(costs) + " RX_TESTS_RAN=" + Q(RanDir()) +
                              " RX_SHARDPROBE_LOG=" + Q(log) + (crash.empty() ? "" : " RX_SHARDPROBE_CRASH=" + Q(crash)) +
                              " " + Q(SHARDPROBE_PATH) + " --gtest_brief=1");
            r.out += "shard " + std::to_string(i) + ": exit " + std::to_string(s.code) + "\n" + s.out;
            r.ran.push_back(fs::exists(log) ? Lines(rxtest::ReadFile(log)) : std::vector<std::string>{});
            std::vector<std::string> ran, plan;
            const std::string file = RanDir() + "/shardprobe." + std::to_string(i);
            for (const std::string& l : fs::exists(file) ? Lines(rxtest::ReadFile(file)) : std::vector<std::string>{}) {
                if (l.rfind("ran\t", 0) == 0) ran.push_back(l.substr(4));
                if (l.rfind("plan\t", 0) == 0) plan.push_back(l.substr(5));
            }
            r.record.push_back(ran);
            r.plan.push_back(plan);
        }
        return r;
    }

    // scripts/tests-ran.py on the runs' records, outside CI or in it.
    Said Check(bool ci = false) const {
        return Sh(std::string(ci ? "env CI=true" : "env -u CI") + " python3 " + Q(RX_TESTS_RAN_PY) + " --ran " +
                  Q(RanDir()) + " --program " + Q(SHARDPROBE_PATH) + " " + std::to_string(kShards));
    }

    std::string CostsFile(const std::string& name, const std::string& lines) const {
        const std::string file = Dir() + "/" + name;
        rxtest::WriteFile(file, "# program\ttest\tseconds\n" + lines);
        return file;
    }

    rxtest::TempRoot root_;
};

// Each way a program's shards are dealt: by the costs measured, by costs
// all of zero, by GoogleTest for a program the file does not know or with
// no file. Every test the program lists runs in exactly one shard's
// process, as its record says, and the check finds nothing; the deal by
// cost is the one DealByCost makes, and a file of zeros deals the tests
// evenly. A report asked for in a folder is one file a shard.
TEST_F(ShardMain, EveryListedTestRunsInExactlyOneShard) {
    const std::vector<std::string> tests = Listed();
    ASSERT_EQ(tests.size(), 15u);
    std::string measured, zeros;
    for (size_t i = 0; i < tests.size(); ++i) {
        // Three long tests, the rest short and a few of no measured time.
        const double s = tests[i] == "Alpha.One" ? 40 : tests[i] == "Beta.Two" ? 30 : tests[i] == "Rows/Rows.Row/1" ? 20
                                                                                                                  : i % 3;
        measured += "shardprobe\t" + tests[i] + "\t" + std::to_string(s) + "\n";
        zeros += "shardprobe\t" + tests[i] + "\t0.0\n";
    }
    const struct {
        const char* name;
        std::string costs;
        bool byCost;  // dealt by DealByCost
        bool even;    // no shard runs more than its even share
    } cases[] = {
        {"measured", CostsFile("measured", measured), true, false},
        {"zeros", CostsFile("zeros", zeros), true, true},
        {"another program's", CostsFile("other", "other_tests\tAlpha.One\t5\n"), false, false},
        {"no file", Dir() + "/none.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("costs: ") + c.name);
        const ShardsRun r = RunShards(c.costs);
        std::map<std::string, int> times;
        for (const auto& shard : r.ran)
            for (const std::string& t : shard) ++times[t];
        for (const std::string& t : tests) EXPECT_EQ(times[t], 1) << t << "\n" << r.out;
        EXPECT_EQ(times.size(), tests.size()) << r.out;
        for (int i = 0; i < kShards; ++i) {
            EXPECT_EQ(r.record[static_cast<size_t>(i)], r.ran[static_cast<size_t>(i)]) << "shard " << i;
            EXPECT_EQ(r.plan[static_cast<size_t>(i)], r.ran[static_cast<size_t>(i)]) << "shard " << i;
        }
        if (c.byCost) {
            const auto dealt = rxtest::DealByCost(tests, rxtest::ReadTestCosts(c.costs, "shardprobe"), kShards);
            for (int i = 0; i < kShards; ++i) EXPECT_EQ(r.ran[static_cast<size_t>(i)], dealt[static_cast<size_t>(i)]) << "shard " << i;
        }
        // Each shard's report (the measured run's, scripts/test-costs.py)
        // is a file of its own, named by the shard, with the tests it ran.
        for (int i = 0; i < kShards; ++i) {
            const std::string report = ReportDir() + "/shardprobe_" + std::to_string(i) + ".xml";
            ASSERT_TRUE(fs::exists(report)) << report;
            const std::string xml = rxtest::ReadFile(report);
            for (const std::string& t : r.ran[static_cast<size_t>(i)])
                EXPECT_TRUE(Has(xml, "name=\"" + t.substr(t.find('.') + 1) + "\"")) << t << " in " << report;
        }
        if (c.even)
            for (int i = 0; i < kShards; ++i)
                EXPECT_LE(r.ran[static_cast<size_t>(i)].size(), (tests.size() + kShards - 1) / kShards) << "shard " << i << "\n" << r.out;
        const Said check = Check();
        EXPECT_EQ(check.code, 0) << check.out;
        EXPECT_TRUE(Has(check.out, "ran exactly once")) << check.out;
    }
}

// A shard that crashes shows its missing tests by name, with its shard: the
// one that crashed and those dealt to it after it. A shard that wrote no
// record fails the check too.
TEST_F(ShardMain, AShardThatCrashedShowsItsMissingTestsByName) {
    const std::vector<std::string> tests = Listed();
    std::string lines;
    for (const std::string& t : tests) lines += "shardprobe\t" + t + "\t" + (t == "Beta.Two" ? "1" : "9") + "\n";
    const std::string costs = CostsFile("costs", lines);
    const auto dealt = rxtest::DealByCost(tests, rxtest::ReadTestCosts(costs, "shardprobe"), kShards);
    size_t shard = 0;
    while (shard < dealt.size() && std::count(dealt[shard].begin(), dealt[shard].end(), "Beta.Two") == 0) ++shard;
    ASSERT_LT(shard, dealt.size());
    const auto at = std::find(dealt[shard].begin(), dealt[shard].end(), "Beta.Two");
    ASSERT_NE(at + 1, dealt[shard].end()) << "Beta.Two is its shard's last test: nothing after it to miss";
    const ShardsRun r = RunShards(costs, "Beta.Two");
    Said check = Check();
    EXPECT_EQ(check.code, 1) << check.out;
    for (auto t = at; t != dealt[shard].end(); ++t)
        EXPECT_TRUE(Has(check.out, "shardprobe shard " + std::to_string(shard) + ": " + *t + " did not run")) << check.out;
    for (auto t = dealt[shard].begin(); t != at; ++t) EXPECT_FALSE(Has(check.out, *t + " did not run")) << check.out;
    // A record gone: the shard is named.
    fs::remove(RanDir() + "/shardprobe.2");
    check = Check();
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_TRUE(Has(check.out, "shardprobe shard 2: wrote no record")) << check.out;
}

// A test that skipped did not run its checks: it is named with its shard,
// in CI and outside it (need.h fails a test in CI that cannot run).
TEST_F(ShardMain, ASkippedTestIsNamedWithItsShard) {
    const std::string costs = CostsFile("costs", "");
    RunShards(costs);
    const Said here = Check(false);
    EXPECT_EQ(here.code, 0) << here.out;
    EXPECT_TRUE(Has(here.out, "Gamma.Skipped skipped")) << here.out;
    EXPECT_TRUE(Has(here.out, "(1 of them skipped, named above)")) << here.out;
    const Said ci = Check(true);
    EXPECT_EQ(ci.code, 0) << ci.out;
    EXPECT_TRUE(Has(ci.out, ": Gamma.Skipped skipped")) << ci.out;
}

// The records of shards that each ran shard 0's share (as a main that dealt
// by the wrong index would): the tests run four times and those run by no
// shard are named, each with its shards. A run given its own filter (a
// test that starts its own program again) writes no record.
TEST_F(ShardMain, TestsRunTwiceOrByNoShardFailTheCheck) {
    const std::vector<std::string> tests = Listed();
    fs::create_directories(RanDir());
    for (int i = 0; i < kShards; ++i) {
        std::string record = "shard\t" + std::to_string(i) + "\t4\n";
        for (size_t t = 0; t < tests.size(); t += kShards) record += "plan\t" + tests[t] + "\n";
        for (size_t t = 0; t < tests.size(); t += kShards) record += "ran\t" + tests[t] + "\n";
        rxtest::WriteFile(RanDir() + "/shardprobe." + std::to_string(i), record);
    }
    const Said check = Check();
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_TRUE(Has(check.out, "shardprobe shards 0,1,2,3: " + tests[0] + " ran 4 times")) << check.out;
    EXPECT_TRUE(Has(check.out, "shardprobe: " + tests[1] + " was dealt to no shard and did not run")) << check.out;

    fs::remove_all(RanDir());
    fs::create_directories(RanDir());
    const Said own = Sh("env RX_TESTS_RAN=" + Q(RanDir()) + " " + Q(SHARDPROBE_PATH) + " --gtest_filter=Alpha.One");
    EXPECT_EQ(own.code, 0) << own.out;
    EXPECT_TRUE(fs::is_empty(RanDir()));
}

}  // namespace
