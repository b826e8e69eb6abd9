// A small test program built with the main of every test program
// (shardmain.cpp), which testshards_tests runs as CTest runs a sharded
// program. Each test writes its name to the file RX_SHARDPROBE_LOG names as
// it runs; the test RX_SHARDPROBE_CRASH names ends the process instead, as
// a crash does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Ran(const std::string& name) {
    if (const char* crash = std::getenv("RX_SHARDPROBE_CRASH"); crash && name == crash) std::_Exit(71);
    const char* log = std::getenv("RX_SHARDPROBE_LOG");
    if (!log) return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << log;
    const std::string line = name + "\n";
    EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
}

#define PROBE(suite, name) \
    TEST(suite, name) { Ran(#suite "." #name); }

PROBE(Alpha, One)
PROBE(Alpha, Two)
PROBE(Alpha, Three)
PROBE(Alpha, Four)
PROBE(Beta, One)
PROBE(Beta, Two)
PROBE(Beta, Three)
PROBE(Beta, Four)
PROBE(Gamma, One)
PROBE(Gamma, Two)
PROBE(Gamma, Three)

// A skipped test: its shard records it as skipped.
TEST(Gamma, Skipped) {
    Ran("Gamma.Skipped");
    GTEST_SKIP() << "the probe's skipped test";
}

// Rows of a parameterized test, listed with their parameter beside them.
class Rows : public ::testing::TestWithParam<int> {};
TEST_P(Rows, Row) { Ran("Rows/Rows.Row/" + std::to_string(GetParam())); }
INSTANTIATE_TEST_SUITE_P(Rows, Rows, ::testing::Values(0, 1, 2));

}  // namespace
