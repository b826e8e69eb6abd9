// The print-notification receiver: start and stop, one receiver per
// system, delivery on the worker thread, bounded splitting of messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ruvaqbc.h"
#include "rx/ipc.h"
#include "rxtest.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Delivery {
    std::string first, second;
    LONG value;
    std::thread::id thread;
    Clock::time_point at;
};

// What the callback saw; the callback is a plain function, so this is global.
struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Delivery> got;
    std::vector<int> results;  // what the callback returns, in turn (then 1)
    std::atomic<int> sleepMs{0};
    std::atomic<bool> entered{false}, finished{false};
    Cztbdprtntfyrcv* stopFromCallback = nullptr;
    std::atomic<int> stopResult{99};

    bool WaitFor(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, limit, [&] { return got.size() >= n; });
    }
};
Collector* g_collector = nullptr;

int Collect(const char* first, const char* second, LONG value) {
    Collector& c = *g_collector;
    c.entered = true;
    if (c.sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.sleepMs.load()));
    if (c.stopFromCallback) c.stopResult = c.stopFromCallback->EndNotifyPrint();
    std::lock_guard<std::mutex> g(c.m);
    c.got.push_back({first, second, value, std::this_thread::get_id(), Clock::now()});
    int result = c.results.size() >= c.got.size() ? c.results[c.got.size() - 1] : 1;
    c.finished = true;
    c.cv.notify_all();
    return result;
}

struct ReceiverTest : ::testing::Test {
    rxtest::TempRoot root;
    Collector collector;
    void SetUp() override { g_collector = &collector; }
    void TearDown() override { g_collector = nullptr; }
};

bool Send(const std::string& bytes) {
    HANDLE h = RxMailslotOpenA("\\\\.\\mailslot\\qhvn\\ptfyown");
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = RxMailslotWrite(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

int Probe(const std::vector<std::string>& args) {
    std::string probe = std::string(RX_BIN_DIR) + "/devquery_probe";
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{probe.data()};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(probe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST_F(ReceiverTest, StartAndStopResults) {
    Cztbdprtntfyrcv never;
    EXPECT_EQ(never.EndNotifyPrint(), -1);

    Cztbdprtntfyrcv r;
    EXPECT_EQ(r.BeginNotifyPrint(nullptr, 1), -3);
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 1), 0);
    EXPECT_EQ(r.BeginNotifyPrint(Collect, 1), -2);  // runs already
    EXPECT_EQ(r.EndNotifyPrint(), 0);
    EXPECT_EQ(r.EndNotifyPrint(), -1);
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 2), 0);  // and again
    EXPECT_EQ(r.EndNotifyPrint(), 0);
}

TEST_F(ReceiverTest, AMessageReachesTheCallbackOnTheWorkerThread) {
    Cztbdprtntfyrcv r;
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 4711), 0);
    auto sent = Clock::now();
    ASSERT_TRUE(Send(std::string("A\0B\0", 4)));
    ASSERT_TRUE(collector.WaitFor(1));
    {
        std::lock_guard<std::mutex> g(collector.m);
        const Delivery& d = collector.got[0];
        EXPECT_EQ(d.first, "A");
        EXPECT_EQ(d.second, "B");
        EXPECT_EQ(d.value, 4711);
        EXPECT_NE(d.thread, std::this_thread::get_id());
        // Within one poll of 200 ms (with room for a slow machine).
        EXPECT_LT(d.at - sent, std::chrono::milliseconds(1000));
    }
    // From another process, as a printing application sends it.
    EXPECT_EQ(Probe({"send", "J0001", "RXB 4510 on 3F"}), 0);
    ASSERT_TRUE(collector.WaitFor(2));
    std::lock_guard<std::mutex> g(collector.m);
    EXPECT_EQ(collector.got[1].first, "J0001");
    EXPECT_EQ(collector.got[1].second, "RXB 4510 on 3F");
}

TEST_F(ReceiverTest, OnlyOneReceiverRunsOnTheSystem) {
    Cztbdprtntfyrcv first, second;
    ASSERT_EQ(first.BeginNotifyPrint(Collect, 0), 0);
    EXPECT_EQ(second.BeginNotifyPrint(Collect, 0), -2);
    EXPECT_EQ(Probe({"begin"}), 10 - 2);  // another process
    EXPECT_EQ(first.EndNotifyPrint(), 0);
    EXPECT_EQ(Probe({"begin"}), 10 + 0);
    ASSERT_EQ(second.BeginNotifyPrint(Collect, 0), 0);
    EXPECT_EQ(first.BeginNotifyPrint(Collect, 0), -2);
    EXPECT_EQ(second.EndNotifyPrint(), 0);
}

TEST_F(ReceiverTest, OneReceiverOnEverySystemVersion) {
    // The mutex name takes "Global\" from NT 5.1 on; a receiver in another
    // process (Windows XP, the state root's default) is refused all the same.
    for (const char16_t* profile : {u"2000", u"xp", u"vista", u"98"}) {
        ASSERT_TRUE(RxSetProcessOsProfile(reinterpret_cast<LPCWSTR>(profile), 0));
        Cztbdprtntfyrcv r;
        EXPECT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
        EXPECT_EQ(Probe({"begin"}), 10 - 2);
        EXPECT_EQ(r.EndNotifyPrint(), 0);
    }
    RxSetProcessOsProfile(nullptr, 0);
}

TEST_F(ReceiverTest, MessagesAreSplitWithinTheirBounds) {
    Cztbdprtntfyrcv r;
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
    const std::string big(100000, 'x');
    struct Case {
        std::string message, first, second;
    } cases[] = {
        {std::string("A\0B\0", 4), "A", "B"},
        {"ABC", "ABC", ""},                        // no terminator at all
        {std::string("A\0BC", 4), "A", "BC"},      // the second text unterminated
        {std::string("A\0B\0more", 8), "A", "B"},  // bytes after the second text
        {std::string("\0\0", 2), "", ""},
        {"", "", ""},
        {big + '\0' + "tail", big, "tail"},
    };
    for (const Case& c : cases) ASSERT_TRUE(Send(c.message));
    ASSERT_TRUE(collector.WaitFor(std::size(cases)));
    std::lock_guard<std::mutex> g(collector.m);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(collector.got[i].first, cases[i].first) << i;
        EXPECT_EQ(collector.got[i].second, cases[i].second) << i;
    }
}

TEST_F(ReceiverTest, ACallbackResultOfZeroLeavesTheRestForTheNextPoll) {
    collector.results = {0, 1, 1};
    Cztbdprtntfyrcv r;
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
    HANDLE h = RxMailslotOpenA("\\\\.\\mailslot\\qhvn\\ptfyown");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const char* m : {"one", "two", "three"})
        ASSERT_TRUE(RxMailslotWrite(h, m, static_cast<DWORD>(std::strlen(m) + 1), nullptr, nullptr));
    CloseHandle(h);
    ASSERT_TRUE(collector.WaitFor(3));
    std::lock_guard<std::mutex> g(collector.m);
    EXPECT_EQ(collector.got[0].first, "one");
    EXPECT_EQ(collector.got[1].first, "two");
    EXPECT_EQ(collector.got[2].first, "three");
    EXPECT_GE(collector.got[1].at - collector.got[0].at, std::chrono::milliseconds(190));
}

TEST_F(ReceiverTest, StopWaitsForACallbackInProgress) {
    collector.sleepMs = 700;
    Cztbdprtntfyrcv r;
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
    ASSERT_TRUE(Send(std::string("slow\0x\0", 7)));
    for (int i = 0; i < 3000 && !collector.entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(collector.entered);
    EXPECT_EQ(r.EndNotifyPrint(), 0);
    EXPECT_TRUE(collector.finished);  // the thread ended before stop returned
    // The mailslot and the mutex are free again.
    EXPECT_FALSE(Send("late"));
    Cztbdprtntfyrcv next;
    EXPECT_EQ(next.BeginNotifyPrint(Collect, 0), 0);
}

TEST_F(ReceiverTest, StopFromTheCallbackAndCopiesAndTheDestructor) {
    {
        Cztbdprtntfyrcv r;
        collector.stopFromCallback = &r;
        ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
        ASSERT_TRUE(Send("stop me"));
        ASSERT_TRUE(collector.WaitFor(1));
        EXPECT_EQ(collector.stopResult.load(), 0);
        collector.stopFromCallback = nullptr;
        EXPECT_EQ(r.EndNotifyPrint(), 0);  // releases what the worker held
        EXPECT_EQ(r.EndNotifyPrint(), -1);
    }
    {
        Cztbdprtntfyrcv r;
        ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
        Cztbdprtntfyrcv copy(r);
        EXPECT_EQ(copy.EndNotifyPrint(), 0);  // ends the shared thread
        EXPECT_EQ(r.EndNotifyPrint(), 0);     // nothing left to release
    }
    {
        Cztbdprtntfyrcv r;
        ASSERT_EQ(r.BeginNotifyPrint(Collect, 0), 0);
    }  // the destructor stops it
    Cztbdprtntfyrcv again;
    EXPECT_EQ(again.BeginNotifyPrint(Collect, 0), 0);
    ASSERT_TRUE(Send("after"));
    EXPECT_TRUE(collector.WaitFor(2));
}

namespace {

// A writer on the mailslot's socket that frames a message as the platform
// does (a 32-bit length, then the octets) but sends only `sent` octets of
// the `declared` ones; the connection stays open until Close.
class RawWriter {
public:
    RawWriter(const std::string& root, uint32_t declared, const std::string& sent) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = root + "/ipc/mailslot/qhvn/ptfyown.sock";
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const unsigned char header[4] = {static_cast<unsigned char>(declared), static_cast<unsigned char>(declared >> 8),
                                         static_cast<unsigned char>(declared >> 16),
                                         static_cast<unsigned char>(declared >> 24)};
        ok_ = write(fd_, header, 4) == 4 &&
              write(fd_, sent.data(), sent.size()) == static_cast<ssize_t>(sent.size());
    }
    ~RawWriter() { Close(); }
    bool ok() const { return ok_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace

// Messages that are cut (the writer went after part of them), declared
// larger than a mailslot takes, or stalled half way by a writer that stays:
// none reaches the callback or holds up the messages of other writers, and
// the receiver goes on and stops as ever.
TEST_F(ReceiverTest, CutStalledAndOversizedMessagesAreDroppedAndTheRestArrive) {
    Cztbdprtntfyrcv r;
    ASSERT_EQ(r.BeginNotifyPrint(Collect, 7), 0);
    RawWriter stalled(root.path(), 64, std::string("JOB1\0Prin", 9));  // stays connected
    ASSERT_TRUE(stalled.ok());
    {
        RawWriter cut(root.path(), 1000, std::string("JOB2\0Printer", 12));
        ASSERT_TRUE(cut.ok());
    }
    {
        RawWriter oversized(root.path(), RX_MAILSLOT_SIZE_LIMIT + 1, std::string("JOB3\0Printer\0", 13));
        ASSERT_TRUE(oversized.ok());
    }
    ASSERT_TRUE(Send(std::string("JOB4\0Printer \xC3\xA9\0", 16)));
    ASSERT_TRUE(collector.WaitFor(1));
    stalled.Close();  // the rest of its message never comes
    ASSERT_TRUE(Send(std::string("JOB5\0Last\0", 10)));
    ASSERT_TRUE(collector.WaitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // two more polls: nothing else comes
    {
        std::lock_guard<std::mutex> g(collector.m);
        ASSERT_EQ(collector.got.size(), 2u);
        EXPECT_EQ(collector.got[0].first, "JOB4");
        EXPECT_EQ(collector.got[0].second, "Printer \xC3\xA9");
        EXPECT_EQ(collector.got[0].value, 7);
        EXPECT_EQ(collector.got[1].first, "JOB5");
    }
    EXPECT_EQ(r.EndNotifyPrint(), 0);
}
