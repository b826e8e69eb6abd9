// The main of every test program. CTest runs a large program as several
// entries, each with GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX. GoogleTest
// deals a program's tests out to its shards by their index, so a shard can
// draw several of the long tests and take many times the others' time.
// Here the tests are dealt by what each took in a measured run
// (tests/test-costs.txt, written by scripts/test-costs.py; RX_TEST_COSTS
// names another file): the longest first, each to the shard with the least
// time so far. Every shard makes the same deal from the same list, so every
// test still runs in exactly one shard. A test the file does not know counts
// as the program's median test; a program the file does not know, or a run
// given its own filter, is sharded by GoogleTest as before.
//
// Each run CTest starts (RX_TESTS_RAN, set by rx_gtest) also writes what it
// ran, one file a program and shard in that folder ("<program>.<shard>"):
// "shard <index> <total>", a line "plan <test>" for each test it is to run,
// then "ran <test>" as each ends (a skipped one "skipped <test>" before
// it). scripts/tests-ran.py
// compares them with what the program lists (docs/testing.md).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testshards.h"

namespace {

std::string ProgramName(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FullName(const testing::TestInfo& t) { return std::string(t.test_suite_name()) + "." + t.name(); }

// Writes the tests a shard is to run and, as each ends, that it ran; each
// line written at once, so that a shard that crashes leaves what it ran.
class RanRecord : public testing::EmptyTestEventListener {
public:
    explicit RanRecord(int fd) : fd_(fd) {}
    ~RanRecord() override { ::close(fd_); }
    void OnTestProgramStart(const testing::UnitTest& unit) override {
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t)
                if (suite.GetTestInfo(t)->should_run()) Line("plan\t" + FullName(*suite.GetTestInfo(t)));
        }
    }
    void OnTestEnd(const testing::TestInfo& t) override {
        // A skipped test ended without running its checks: said so apart.
        if (t.result() != nullptr && t.result()->Skipped()) Line("skipped\t" + FullName(t));
        Line("ran\t" + FullName(t));
    }
    void Line(const std::string& text) {
        const std::string line = text + "\n";
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_;
};

// The record of this run, when CTest started it: the program as CTest runs
// it (no filter of its own: a test that starts its own program again names
// one, and is not the run CTest counts), not a death test's child. The
// folder is taken from the environment, so that no program this run starts
// writes there.
void RecordWhatRuns(const std::string& program, const char* total, const char* index) {
    const char* folder = std::getenv("RX_TESTS_RAN");
    const std::string dir = folder ? folder : "";
    ::unsetenv("RX_TESTS_RAN");
    if (dir.empty() || GTEST_FLAG_GET(filter) != "*" || !GTEST_FLAG_GET(internal_run_death_test).empty() ||
        GTEST_FLAG_GET(list_tests))
        return;
    const std::string shard = index ? index : "0";
    ::mkdir(dir.c_str(), 0755);
    const int fd = ::open((dir + "/" + program + "." + shard).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    auto* record = new RanRecord(fd);
    record->Line("shard\t" + shard + "\t" + (total ? total : "1"));
    testing::UnitTest::GetInstance()->listeners().Append(record);
}

}  // namespace

int main(int argc, char** argv) {
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    const std::string program = ProgramName(argv ? argv[0] : nullptr);
    // A report asked for in a folder (GTEST_OUTPUT=xml:/tmp/costs/) is named
    // by the program and its shard: the shards start at once, and
    // GoogleTest's own choice of a free name gives two of them the same
    // file. Named before InitGoogleTest, which sets the report up.
    if (const std::string out = GTEST_FLAG_GET(output);
        total && index && out.size() > 4 && out.compare(0, 4, "xml:") == 0 && out.back() == '/')
        GTEST_FLAG_SET(output, out + program + "_" + index + ".xml");
    testing::InitGoogleTest(&argc, argv);
    RecordWhatRuns(program, total, index);
    if (!total || !index) return RUN_ALL_TESTS();
    const int shards = std::atoi(total), shard = std::atoi(index);
    if (GTEST_FLAG_GET(filter) != "*" || shards <= 1 || shard < 0 || shard >= shards) return RUN_ALL_TESTS();
    const char* costsFile = std::getenv("RX_TEST_COSTS");
    const rxtest::TestCosts costs = rxtest::ReadTestCosts(costsFile && *costsFile ? costsFile : RX_TEST_COSTS, program);
    if (costs.empty()) return RUN_ALL_TESTS();
    std::vector<std::string> tests;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) tests.push_back(FullName(*suite.GetTestInfo(t)));
    }
    GTEST_FLAG_SET(filter, rxtest::ShardFilter(rxtest::DealByCost(tests, costs, shards)[static_cast<size_t>(shard)]));
    // The filter is this shard's share: GoogleTest must not shard it again.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    return RUN_ALL_TESTS();
}
