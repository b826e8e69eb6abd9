#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "lpdlistener.h"
#include "rx/profile.h"
#include "rxtest.h"
#include "smalldisk.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kDriver[] = u"RX Test Driver";

// A raw TCP printer on 127.0.0.1: takes connections until stopped and keeps
// what each sent.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Listener() { Stop(); }
    std::u16string Address() const { return rx::FromUtf8("127.0.0.1:" + std::to_string(port_)); }
    int Port() const { return port_; }
    // Stops taking connections; what was received stays readable.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    const std::vector<std::string>& Received() const { return received_; }

private:
    void Run() {
        for (int waited = 0; !stop_ && waited < 20000; waited += 50) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string data;
            char buf[65536];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10000) <= 0) break;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
            }
            ::close(c);
            received_.push_back(std::move(data));
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::string> received_;
};

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    for (size_t i = 0; i < 256 && i < n; ++i) s[i] = static_cast<char>(i);  // every byte value
    return s;
}

// A driver DEVMODE: the public part and a patterned private part.
std::vector<BYTE> MakeDevmode(WORD extra, BYTE seed) {
    std::vector<BYTE> b(sizeof(DEVMODEW) + extra);
    auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
    rx::WCopy(dm->dmDeviceName, CCHDEVICENAME, u"Office");
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = extra;
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    for (size_t i = sizeof(DEVMODEW); i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 7 + seed);
    return b;
}

const DEVMODEW* Dm(const std::vector<BYTE>& b) { return reinterpret_cast<const DEVMODEW*>(b.data()); }

class Spool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RxAddPrinterDriver(kDriver, u"RUVA6G2.DLL", u"RUVA6G2.DAT", u"RUVA6U2.DLL"));
        devmode_ = MakeDevmode(300, 1);
    }
    void TearDown() override {
        for (HANDLE h : open_) ClosePrinter(h);
    }
    void AddPrinter(const char16_t* name, std::u16string port) {
        ASSERT_TRUE(RxAddPrinter(name, kDriver, port.c_str(), Dm(devmode_))) << GetLastError();
    }
    HANDLE Open(const char16_t* name, DWORD access = PRINTER_ALL_ACCESS, const DEVMODEW* dm = nullptr) {
        PRINTER_DEFAULTSW d{nullptr, const_cast<DEVMODEW*>(dm), access};
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, &d)) << GetLastError();
        open_.push_back(h);
        return h;
    }
    DWORD Start(HANDLE h, const char16_t* doc = u"Test document", const char16_t* output = nullptr) {
        DOC_INFO_1W di{const_cast<LPWSTR>(doc), const_cast<LPWSTR>(output), nullptr};
        return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    }
    // Writes data as pages of at most 70,000 bytes, in uneven pieces.
    void WritePages(HANDLE h, const std::string& data) {
        size_t off = 0;
        while (off < data.size()) {
            ASSERT_TRUE(StartPagePrinter(h));
            size_t pageEnd = std::min(data.size(), off + 70000);
            while (off < pageEnd) {
                size_t n = std::min<size_t>(pageEnd - off, 1 + (off % 9973));
                DWORD written = 0;
                ASSERT_TRUE(WritePrinter(h, const_cast<char*>(data.data() + off), static_cast<DWORD>(n), &written));
                ASSERT_EQ(written, n);
                off += n;
            }
            ASSERT_TRUE(EndPagePrinter(h));
        }
    }
    std::vector<BYTE> Info(HANDLE h, DWORD level) {
        DWORD need = 0;
        EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &need));
        std::vector<BYTE> buf(need);
        EXPECT_TRUE(GetPrinterW(h, level, buf.data(), need, &need));
        return buf;
    }
    std::vector<BYTE> Job(HANDLE h, DWORD id, DWORD level) {
        DWORD need = 0;
        EXPECT_FALSE(GetJobW(h, id, level, nullptr, 0, &need));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buf(need);
        EXPECT_TRUE(GetJobW(h, id, level, buf.data(), need, &need)) << GetLastError();
        return buf;
    }
    bool SpoolFolderEmpty() {
        fs::path dir = fs::path(root_.path()) / "spooler" / "spool";
        std::error_code ec;
        return !fs::exists(dir, ec) || fs::is_empty(dir, ec);
    }

    rxtest::TempRoot root_;
    std::vector<BYTE> devmode_;
    std::vector<HANDLE> open_;
};

}  // namespace

TEST_F(Spool, JobArrivesByteExactAtAFilePort) {
    std::string out = root_.path() + "/out/job.prn";
    AddPrinter(u"Office", rx::FromUtf8(out));
    HANDLE h = Open(u"office");  // names are case-insensitive
    std::string data = RandomBytes(300000, 7);
    DWORD id = Start(h);
    ASSERT_NE(id, 0u) << GetLastError();
    WritePages(h, data);
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile(out), data);
    // Only the finished file is left: no temporary beside it, no spool file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_.path() + "/out"), fs::directory_iterator()), 1);
    EXPECT_TRUE(SpoolFolderEmpty());

    WCHAR target[512];
    ULONGLONG bytes = 0;
    ASSERT_TRUE(RxGetLastDelivery(u"Office", target, 512, &bytes));
    EXPECT_EQ(rx::ToUtf8(target), out);
    EXPECT_EQ(bytes, data.size());
    EXPECT_FALSE(RxGetLastDelivery(u"Office", target, 4, &bytes));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    auto j = Job(h, id, 1);
    auto* info = reinterpret_cast<JOB_INFO_1W*>(j.data());
    EXPECT_EQ(info->Status, static_cast<DWORD>(JOB_STATUS_PRINTED));
    EXPECT_EQ(info->TotalPages, 5u);
    EXPECT_EQ(info->PagesPrinted, 5u);

    // A second job replaces the file whole.
    ASSERT_NE(Start(h), 0u);
    WritePages(h, "short");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(rxtest::ReadFile(out), "short");
}

TEST_F(Spool, WindowsPortPathAndOutputFileOverride) {
    AddPrinter(u"Office", u"C:\\Out\\job.prn");
    HANDLE h = Open(u"Office");
    ASSERT_NE(Start(h), 0u);
    WritePages(h, "to the port");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/drive_c/Out/job.prn"), "to the port");

    std::string other = root_.path() + "/elsewhere.prn";
    std::u16string otherW = rx::FromUtf8(other);
    ASSERT_NE(Start(h, u"doc", otherW.c_str()), 0u);
    WritePages(h, "to the output file");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(rxtest::ReadFile(other), "to the output file");
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/drive_c/Out/job.prn"), "to the port");
}

TEST_F(Spool, APipePortTakesTheJobAsItComes) {
    std::string fifo = root_.path() + "/printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    AddPrinter(u"Pipe", rx::FromUtf8(fifo));
    HANDLE h = Open(u"Pipe");
    // Without a reader the delivery fails at once instead of hanging.
    ASSERT_NE(Start(h), 0u);
    WritePages(h, "nobody listens");
    EXPECT_FALSE(EndDocPrinter(h));

    std::string got;
    int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    std::thread reader([&] {
        char buf[4096];
        for (int idle = 0; idle < 200;) {
            ssize_t n = ::read(rfd, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                if (got.size() >= 100000) break;
            } else {
                ++idle;
                ::usleep(10000);
            }
        }
    });
    std::string data = RandomBytes(100000, 3);
    ASSERT_NE(Start(h), 0u);
    WritePages(h, data);
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    reader.join();
    ::close(rfd);
    EXPECT_TRUE(got == data) << got.size();
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
}

TEST_F(Spool, JobArrivesByteExactAtATcpListener) {
    Listener printer;
    AddPrinter(u"Net", printer.Address());
    HANDLE h = Open(u"Net");
    std::string data = RandomBytes(1 << 20, 11);
    ASSERT_NE(Start(h), 0u);
    WritePages(h, data);
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    printer.Stop();
    ASSERT_EQ(printer.Received().size(), 1u);
    EXPECT_TRUE(printer.Received()[0] == data) << "received " << printer.Received()[0].size() << " bytes";
    WCHAR target[64];
    ULONGLONG bytes = 0;
    ASSERT_TRUE(RxGetLastDelivery(u"Net", target, 64, &bytes));
    EXPECT_EQ(std::u16string(target), printer.Address());
    EXPECT_EQ(bytes, data.size());
    EXPECT_TRUE(SpoolFolderEmpty());
}

TEST_F(Spool, ATestListenerTakesThePortsAddress) {
    Listener printer;
    const std::string to = rx::ToUtf8(printer.Address());
    rxtest::WriteFile(root_.path() + "/system.ini",
                      "[System]\nTcpPortMap=10.9.9.9:9100=10.9.9.8:1;127.0.0.1:9100=" + to + "\n");
    AddPrinter(u"Mapped", u"127.0.0.1:9100");
    HANDLE h = Open(u"Mapped");
    ASSERT_NE(Start(h), 0u);
    WritePages(h, "to the listener");
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    printer.Stop();
    ASSERT_EQ(printer.Received().size(), 1u);
    EXPECT_EQ(printer.Received()[0], "to the listener");
}

TEST_F(Spool, FailedDeliveryFailsTheJobKeepsItsRowAndRemovesItsSpoolFile) {
    // A port nobody listens on, reserved for this process so that no other
    // test starts a server on it.
    const int gone = rxtest::ReservedPort();
    ASSERT_GT(gone, 0);
    AddPrinter(u"Gone", rx::FromUtf8("127.0.0.1:" + std::to_string(gone)));
    rxtest::WriteFile(root_.path() + "/blocker", "a file, not a folder");
    AddPrinter(u"BadPath", rx::FromUtf8(root_.path() + "/blocker/job.prn"));

    struct Case {
        const char16_t* printer;
        DWORD error;
    } cases[] = {{u"Gone", ERROR_CONNECTION_REFUSED}, {u"BadPath", ERROR_PATH_NOT_FOUND}};
    for (const auto& c : cases) {
        HANDLE h = Open(c.printer);
        DWORD id = Start(h);
        ASSERT_NE(id, 0u);
        WritePages(h, "lost?");
        SetLastError(0);
        EXPECT_FALSE(EndDocPrinter(h));
        EXPECT_EQ(GetLastError(), c.error) << rx::ToUtf8(c.printer);
        auto j = Job(h, id, 2);
        auto* info = reinterpret_cast<JOB_INFO_2W*>(j.data());
        EXPECT_TRUE(info->Status & JOB_STATUS_ERROR);
        EXPECT_EQ(info->Size, 5u);
        WCHAR target[8];
        EXPECT_FALSE(RxGetLastDelivery(c.printer, target, 8, nullptr));
        // The handle is free for the next document.
        EXPECT_NE(Start(h), 0u);
        EXPECT_TRUE(AbortPrinter(h));
    }
    EXPECT_TRUE(SpoolFolderEmpty());  // nothing sends them again
}

// A job that finds its disk full says which: the disk of its spool file
// (the state root's spool folder, here a small disk of its own) or that of
// the file it is delivered to (another). RxGetJobFailure gives the place,
// the error and the path, by the job's id; the file delivered to keeps what
// it had, and neither the spool file nor a temporary beside the target
// stays.
TEST_F(Spool, AJobThatFindsItsDiskFullSaysWhichDisk) {
    const std::string spoolDir = root_.path() + "/spooler/spool";
    rxtest::SmallDisk spoolDisk(spoolDir, "1m");
    SKIP_WITHOUT_SMALL_DISK(spoolDisk);
    rxtest::SmallDisk outDisk(root_.path() + "/out", "128k");
    SKIP_WITHOUT_SMALL_DISK(outDisk);
    const std::string smallOut = outDisk.path() + "/job.prn", roomyOut = root_.path() + "/roomy/job.prn";
    rxtest::WriteFile(smallOut, "the earlier job");
    rxtest::WriteFile(roomyOut, "the earlier job");
    AddPrinter(u"Full target", rx::FromUtf8(smallOut));
    AddPrinter(u"Full spool", rx::FromUtf8(roomyOut));
    struct Case {
        const char16_t* printer;
        size_t bytes;      // more than the full disk takes
        DWORD place;
        std::string file;  // delivered to
    } cases[] = {{u"Full target", 300000, RX_JOB_PLACE_TARGET, smallOut},
                 {u"Full spool", 1500000, RX_JOB_PLACE_SPOOL, roomyOut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.printer));
        HANDLE h = Open(c.printer);
        const DWORD id = Start(h);
        ASSERT_NE(id, 0u) << GetLastError();
        // Written until the spool's disk refuses (or all of it).
        const std::string data = RandomBytes(c.bytes, 5);
        bool refused = false;
        ASSERT_TRUE(StartPagePrinter(h));
        for (size_t off = 0; off < data.size() && !refused; off += 50000) {
            DWORD written = 0;
            refused = !WritePrinter(h, const_cast<char*>(data.data() + off), 50000, &written);
        }
        EXPECT_EQ(refused, c.place == RX_JOB_PLACE_SPOOL);
        if (refused) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        SetLastError(0);
        EXPECT_FALSE(EndDocPrinter(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));

        DWORD error = 0, place = 0, need = 0;
        ASSERT_TRUE(RxGetJobFailure(c.printer, id, &error, &place, nullptr, 0, &need)) << GetLastError();
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(place, c.place);
        std::u16string path(need, u'\0');
        WCHAR small[4];
        EXPECT_FALSE(RxGetJobFailure(c.printer, id, nullptr, nullptr, small, 4, &need));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_TRUE(RxGetJobFailure(c.printer, id, nullptr, nullptr, path.data(), need, &need));
        path.resize(need - 1);
        if (c.place == RX_JOB_PLACE_TARGET) EXPECT_EQ(rx::ToUtf8(path), c.file);
        else EXPECT_EQ(rx::ToUtf8(path).rfind(spoolDir + "/", 0), 0u) << rx::ToUtf8(path);
        // Nothing of the job stays; the target is as it was.
        EXPECT_EQ(rxtest::ReadFile(c.file), "the earlier job");
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(c.file).parent_path()), fs::directory_iterator()), 1);
        EXPECT_TRUE(SpoolFolderEmpty());
    }
    // A job that did not fail, another printer's, and a job of no printer:
    // nothing to tell.
    HANDLE h = Open(u"Full spool");
    const DWORD fine = Start(h);
    ASSERT_NE(fine, 0u);
    WritePages(h, "fits");
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    for (const auto& [printer, id] : {std::pair<const char16_t*, DWORD>{u"Full spool", fine}, {u"Full target", fine}}) {
        SetLastError(0);
        EXPECT_FALSE(RxGetJobFailure(printer, id, nullptr, nullptr, nullptr, 0, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    }
    EXPECT_FALSE(RxGetJobFailure(nullptr, fine, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Spool, CancelledJobDeliversNothing) {
    enum How { Abort, Cancel, Delete, CancelFromOtherHandle, CancelFromOtherProcess };
    for (How how : {Abort, Cancel, Delete, CancelFromOtherHandle, CancelFromOtherProcess}) {
        for (bool tcp : {false, true}) {
            SCOPED_TRACE(testing::Message() << "how " << how << (tcp ? " tcp" : " file"));
            Listener printer;
            std::string out = root_.path() + "/cancel.prn";
            std::u16string port = tcp ? printer.Address() : rx::FromUtf8(out);
            AddPrinter(u"P", port);
            HANDLE h = Open(u"P");
            HANDLE other = Open(u"P", PRINTER_ACCESS_USE);
            DWORD id = Start(h);
            ASSERT_NE(id, 0u);
            WritePages(h, "must not arrive");
            DWORD written = 0;
            switch (how) {
                case Abort:
                    ASSERT_TRUE(AbortPrinter(h));
                    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
                    EXPECT_FALSE(EndDocPrinter(h));
                    break;
                case Cancel:
                case Delete:
                case CancelFromOtherHandle:
                    ASSERT_TRUE(SetJobW(how == CancelFromOtherHandle ? other : h, id, 0, nullptr,
                                        how == Delete ? JOB_CONTROL_DELETE : JOB_CONTROL_CANCEL));
                    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
                    EXPECT_TRUE(EndDocPrinter(h));
                    break;
                case CancelFromOtherProcess: {
                    // The other process is a fork of this one, which has other
                    // threads (the listener, the test framework's): a child
                    // forked while one of them held a C library lock can
                    // stall on it. Such a child is ended after 20 s and the
                    // cancel asked again from a new one.
                    int status = -1;
                    bool exited = false;
                    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
                        pid_t pid = fork();
                        ASSERT_GE(pid, 0);
                        if (pid == 0) {
                            HANDLE mine = nullptr;
                            bool ok = OpenPrinterW(const_cast<LPWSTR>(u"P"), &mine, nullptr) &&
                                      SetJobW(mine, id, 0, nullptr, JOB_CONTROL_CANCEL) && ClosePrinter(mine);
                            _exit(ok ? 0 : 1);
                        }
                        for (int waited = 0; waited < 2000 && !exited; ++waited) {
                            pid_t r = waitpid(pid, &status, WNOHANG);
                            ASSERT_GE(r, 0);
                            exited = r == pid;
                            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                        if (!exited) {
                            kill(pid, SIGKILL);
                            waitpid(pid, &status, 0);
                        }
                    }
                    ASSERT_TRUE(exited);
                    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    // This process learns of it at the end of the document.
                    EXPECT_TRUE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
                    EXPECT_TRUE(EndDocPrinter(h));
                    break;
                }
            }
            printer.Stop();
            EXPECT_TRUE(printer.Received().empty());
            EXPECT_FALSE(fs::exists(out));
            EXPECT_TRUE(SpoolFolderEmpty());
            auto j = Job(h, id, 1);
            EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(j.data())->Status & JOB_STATUS_DELETED);
            ClosePrinter(h);
            ClosePrinter(other);
            open_.clear();
        }
    }
}

TEST_F(Spool, PauseAndResumeShowInTheJobAndStillDeliver) {
    std::string out = root_.path() + "/paused.prn";
    AddPrinter(u"Office", rx::FromUtf8(out));
    auto jobDevmode = MakeDevmode(40, 9);
    HANDLE h = Open(u"Office", PRINTER_ACCESS_USE, Dm(jobDevmode));
    DWORD id = Start(h, u"Manual duplex");
    ASSERT_NE(id, 0u);
    WritePages(h, std::string(100, 'a'));
    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));

    auto j1 = Job(h, id, 1);
    auto* info1 = reinterpret_cast<JOB_INFO_1W*>(j1.data());
    EXPECT_EQ(info1->JobId, id);
    EXPECT_EQ(info1->Status, static_cast<DWORD>(JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED));
    EXPECT_EQ(std::u16string(info1->pDocument), u"Manual duplex");
    EXPECT_EQ(std::u16string(info1->pPrinterName), u"Office");
    EXPECT_EQ(info1->TotalPages, 1u);
    EXPECT_EQ(info1->Position, 1u);

    auto j2 = Job(h, id, 2);
    auto* info2 = reinterpret_cast<JOB_INFO_2W*>(j2.data());
    EXPECT_TRUE(info2->Status & JOB_STATUS_PAUSED);
    EXPECT_EQ(info2->Size, 100u);
    EXPECT_EQ(std::u16string(info2->pDriverName), kDriver);
    ASSERT_NE(info2->pDevMode, nullptr);
    auto* dm = reinterpret_cast<BYTE*>(info2->pDevMode);
    EXPECT_TRUE(dm >= j2.data() && dm + jobDevmode.size() <= j2.data() + j2.size());
    EXPECT_EQ(std::memcmp(dm, jobDevmode.data(), jobDevmode.size()), 0);
    DWORD need = 0;
    EXPECT_FALSE(GetJobW(h, id, 2, j2.data(), static_cast<DWORD>(j2.size() - 1), &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need, j2.size());

    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_RESUME));
    j1 = Job(h, id, 1);
    EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(j1.data())->Status, static_cast<DWORD>(JOB_STATUS_SPOOLING));
    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));
    WritePages(h, std::string(50, 'b'));  // a paused job still takes data
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(rxtest::ReadFile(out), std::string(100, 'a') + std::string(50, 'b'));

    // Unknown ids, levels and commands.
    EXPECT_FALSE(GetJobW(h, id + 100, 1, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetJobW(h, id, 3, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(SetJobW(h, id + 100, 0, nullptr, JOB_CONTROL_PAUSE));
    EXPECT_FALSE(SetJobW(h, id, 0, nullptr, 77));
}

TEST_F(Spool, JobCallsInTheWrongOrder) {
    AddPrinter(u"Office", rx::FromUtf8(root_.path() + "/o.prn"));
    HANDLE h = Open(u"Office");
    DWORD written = 0;
    SetLastError(0);
    EXPECT_FALSE(StartPagePrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
    EXPECT_FALSE(EndPagePrinter(h));
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_FALSE(AbortPrinter(h));
    ASSERT_NE(Start(h), 0u);
    EXPECT_EQ(Start(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
    EXPECT_FALSE(WritePrinter(h, nullptr, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written));
    DOC_INFO_1W di{};
    EXPECT_EQ(StartDocPrinterW(h, 2, reinterpret_cast<LPBYTE>(&di)), 0u);
    EXPECT_TRUE(AbortPrinter(h));
    EXPECT_FALSE(StartPagePrinter(reinterpret_cast<HANDLE>(0x1234)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Closing a handle with a document in progress ends the document.
    ASSERT_NE(Start(h), 0u);
    WritePages(h, "closed");
    EXPECT_TRUE(ClosePrinter(h));
    open_.clear();
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/o.prn"), "closed");
    EXPECT_FALSE(ClosePrinter(h));
}

TEST_F(Spool, GetPrinterBufferRules) {
    AddPrinter(u"Office", u"C:\\out.prn");
    HANDLE h = Open(u"OFFICE");
    DWORD need = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GT(need, sizeof(PRINTER_INFO_2W) + devmode_.size());
    std::vector<BYTE> buf(need + 16, 0xCC);
    DWORD need2 = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), need - 1, &need2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need2, need);
    EXPECT_EQ(buf[0], 0xCC) << "a short buffer is left alone";
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need2));
    EXPECT_EQ(buf[need], 0xCC) << "nothing written past the needed size";
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Office");
    EXPECT_EQ(std::u16string(info->pPortName), u"C:\\out.prn");
    EXPECT_EQ(std::u16string(info->pDriverName), kDriver);
    ASSERT_NE(info->pDevMode, nullptr);
    auto* dm = reinterpret_cast<BYTE*>(info->pDevMode);
    EXPECT_TRUE(dm > buf.data() && dm + devmode_.size() <= buf.data() + need);
    EXPECT_EQ(info->pDevMode->dmDriverExtra, 300);
    EXPECT_EQ(std::memcmp(dm, devmode_.data(), devmode_.size()), 0);
    for (LPWSTR s : {info->pPrinterName, info->pPortName, info->pDriverName, info->pDatatype}) {
        auto* p = reinterpret_cast<BYTE*>(s);
        EXPECT_TRUE(p > buf.data() && p < buf.data() + need);
    }

    auto one = Info(h, 1);
    auto* info1 = reinterpret_cast<PRINTER_INFO_1W*>(one.data());
    EXPECT_EQ(std::u16string(info1->pName), u"Office");
    EXPECT_EQ(std::u16string(info1->pDescription), std::u16string(u"Office,") + kDriver + u",");

    EXPECT_FALSE(GetPrinterW(h, 7, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // SetPrinterW level 2 stores a new DEVMODE and port; a printer without
    // a DEVMODE reports null.
    auto newDm = MakeDevmode(12, 5);
    info->pDevMode = reinterpret_cast<DEVMODEW*>(newDm.data());
    info->pPortName = const_cast<LPWSTR>(u"D:\\new.prn");
    info->pComment = const_cast<LPWSTR>(u"second floor");
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
    auto again = Info(h, 2);
    info = reinterpret_cast<PRINTER_INFO_2W*>(again.data());
    EXPECT_EQ(std::u16string(info->pPortName), u"D:\\new.prn");
    EXPECT_EQ(std::u16string(info->pComment), u"second floor");
    EXPECT_EQ(std::memcmp(info->pDevMode, newDm.data(), newDm.size()), 0);
    HANDLE user = Open(u"Office", PRINTER_ACCESS_USE);
    EXPECT_FALSE(SetPrinterW(user, 2, again.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(RxAddPrinter(u"Bare", kDriver, u"/tmp/bare.prn", nullptr));
    HANDLE bare = Open(u"Bare");
    auto b = Info(bare, 2);
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(b.data())->pDevMode, nullptr);
}

TEST_F(Spool, GetPrinterDriverGivesDriverDirectoryPaths) {
    AddPrinter(u"Office", u"C:\\out.prn");
    HANDLE h = Open(u"Office");
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(need);
    DWORD need2 = 0;
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, buf.data(), need - 1, &need2));
    EXPECT_EQ(need2, need);
    ASSERT_TRUE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows NT x86"), 2, buf.data(), need, &need2));
    auto* d = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
    const std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
    EXPECT_EQ(d->cVersion, 3u);
    EXPECT_EQ(std::u16string(d->pName), kDriver);
    EXPECT_EQ(std::u16string(d->pEnvironment), u"Windows NT x86");
    EXPECT_EQ(std::u16string(d->pDriverPath), dir + u"RUVA6G2.DLL");
    EXPECT_EQ(std::u16string(d->pDataFile), dir + u"RUVA6G2.DAT");
    EXPECT_EQ(std::u16string(d->pConfigFile), dir + u"RUVA6U2.DLL");
    EXPECT_EQ(rx::MapPath(std::u16string_view(d->pDriverPath)), root_.path() + "/drivers/w32x86/3/RUVA6G2.DLL");

    EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows x64"), 2, buf.data(), need, &need2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 6, buf.data(), need, &need2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(Spool, OpenAndAddRules) {
    AddPrinter(u"Office", u"/tmp/x.prn");
    HANDLE h = reinterpret_cast<HANDLE>(0x1);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Nowhere"), &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(OpenPrinterW(nullptr, &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

    struct Case {
        const char16_t* name;
        const char16_t* driver;
        const char16_t* port;
        DWORD error;  // 0: added
    } cases[] = {
        {u"A", kDriver, u"printer.example:9100", 0},
        {u"B", kDriver, u"[::1]:9100", 0},
        {u"C", kDriver, u"E:\\spool\\c.prn", 0},
        {u"D", u"No Such Driver", u"/tmp/d.prn", ERROR_UNKNOWN_PRINTER_DRIVER},
        {u"E", kDriver, u"LPT9:", ERROR_UNKNOWN_PORT},  // no such port of the Local Port monitor
        {u"F", kDriver, u"relative.prn", ERROR_UNKNOWN_PORT},
        {u"K", kDriver, u"2:\\k.prn", ERROR_UNKNOWN_PORT},  // no drive letter: relative
        {u"G", kDriver, u"host:99999", ERROR_UNKNOWN_PORT},
        {u"H", kDriver, u"\\\\server\\share\\h.prn", ERROR_UNKNOWN_PORT},
        {u"I", kDriver, u"", ERROR_UNKNOWN_PORT},
        {u"Bad\\Name", kDriver, u"/tmp/x.prn", ERROR_INVALID_PRINTER_NAME},
        {u"", kDriver, u"/tmp/x.prn", ERROR_INVALID_PRINTER_NAME},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(RxAddPrinter(c.name, c.driver, c.port, nullptr), c.error == 0) << rx::ToUtf8(c.name);
        if (c.error) { EXPECT_EQ(GetLastError(), c.error) << rx::ToUtf8(c.name); }
    }
    auto shortDm = MakeDevmode(0, 0);
    reinterpret_cast<DEVMODEW*>(shortDm.data())->dmSize = 10;
    EXPECT_FALSE(RxAddPrinter(u"J", kDriver, u"/tmp/j.prn", Dm(shortDm)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Deleting a printer makes its handles stale and its name unknown.
    HANDLE a = Open(u"A");
    ASSERT_TRUE(RxDeletePrinter(u"a"));
    DWORD need = 0;
    EXPECT_FALSE(GetPrinterW(a, 2, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"A"), &h, nullptr));
    EXPECT_FALSE(RxDeletePrinter(u"A"));
}

TEST_F(Spool, PrinterDataRoundTrip) {
    AddPrinter(u"Office", u"/tmp/x.prn");
    HANDLE h = Open(u"Office");
    DWORD code = 81;
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"CountryCode"), REG_DWORD, reinterpret_cast<BYTE*>(&code), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<BYTE> big(3328);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i);
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, big.data(), 3328),
              static_cast<DWORD>(ERROR_SUCCESS));

    struct Case {
        const char16_t* name;
        DWORD size;
        DWORD rc;
        DWORD needed;
    } cases[] = {
        {u"CountryCode", 4, ERROR_SUCCESS, 4},
        {u"countrycode", 100, ERROR_SUCCESS, 4},
        {u"CountryCode", 3, ERROR_MORE_DATA, 4},
        {u"CountryCode", 0, ERROR_MORE_DATA, 4},
        {u"HOLVE NT", 3328, ERROR_SUCCESS, 3328},
        {u"HOLVE NT", 3327, ERROR_MORE_DATA, 3328},
        {u"UDPaper1", 76, ERROR_FILE_NOT_FOUND, 0xEEEE},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> buf(std::max<DWORD>(c.size, 1), 0xAB);
        DWORD type = 0, needed = 0xEEEE;
        DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(c.name), &type, c.size ? buf.data() : nullptr, c.size,
                                   &needed);
        EXPECT_EQ(rc, c.rc) << rx::ToUtf8(c.name) << " " << c.size;
        EXPECT_EQ(needed, c.needed) << rx::ToUtf8(c.name) << " " << c.size;
        if (rc == ERROR_SUCCESS && c.needed == 4) { EXPECT_EQ(std::memcmp(buf.data(), &code, 4), 0); }
        if (rc == ERROR_SUCCESS && c.needed == 3328) { EXPECT_EQ(std::memcmp(buf.data(), big.data(), 3328), 0); }
    }

    // The plain calls are the key "PrinterDriverData" of the Ex calls.
    DWORD v = 0, needed = 0, type = 0;
    EXPECT_EQ(GetPrinterDataExW(h, u"printerdriverdata", u"CountryCode", &type, reinterpret_cast<BYTE*>(&v), 4,
                                &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(v, 81u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    const char16_t text[] = u"RX";
    ASSERT_EQ(SetPrinterDataExW(h, u"DsDriver", u"printModel", REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(text)),
                                sizeof text),
              static_cast<DWORD>(ERROR_SUCCESS));
    WCHAR out[8];
    EXPECT_EQ(GetPrinterDataExW(h, u"DSDRIVER", u"PRINTMODEL", &type, reinterpret_cast<BYTE*>(out), sizeof out,
                                &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(out), u"RX");
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"printModel"), &type, reinterpret_cast<BYTE*>(out), sizeof out,
                              &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataExW(h, u"", u"x", &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Other handles and processes see the same store; a user handle may
    // read but not write (the write probe relies on it).
    HANDLE user = Open(u"Office", PRINTER_ACCESS_USE);
    EXPECT_EQ(GetPrinterDataW(user, const_cast<LPWSTR>(u"CountryCode"), &type, reinterpret_cast<BYTE*>(&v), 4,
                              &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD zero = 0;
    EXPECT_EQ(SetPrinterDataW(user, const_cast<LPWSTR>(u"DUMMY"), REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletePrinterDataW(user, const_cast<LPWSTR>(u"CountryCode")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletePrinterDataW(h, const_cast<LPWSTR>(u"countrycode")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeletePrinterDataW(h, const_cast<LPWSTR>(u"CountryCode")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"CountryCode"), &type, reinterpret_cast<BYTE*>(&v), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Spool, ThreadsPrintingAtOnceEachDeliverTheirJob) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        std::string out = root_.path() + "/t" + std::to_string(t) + ".prn";
        std::u16string name = rx::FromUtf8("P" + std::to_string(t));
        AddPrinter(name.c_str(), rx::FromUtf8(out));
    }
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::u16string name = rx::FromUtf8("P" + std::to_string(t));
            HANDLE h = nullptr;
            if (!OpenPrinterW(name.data(), &h, nullptr)) return;
            std::string data = RandomBytes(50000, static_cast<unsigned>(t));
            DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
            bool good = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)) != 0 && StartPagePrinter(h);
            for (size_t off = 0; good && off < data.size(); off += 1000) {
                DWORD w = 0;
                good = WritePrinter(h, data.data() + off, 1000, &w) && w == 1000;
            }
            good = good && EndPagePrinter(h) && EndDocPrinter(h) && ClosePrinter(h);
            if (good && rxtest::ReadFile(root_.path() + "/t" + std::to_string(t) + ".prn") == data) ++ok;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), 4);
}

// Printer data that an earlier version kept in the spooler's own table move
// into the registry the next time a process opens the store; a value the
// registry already holds stays.
TEST_F(Spool, PrinterDataOfEarlierVersionsMoveIntoTheRegistry) {
    AddPrinter(u"Old", u"/tmp/old.prn");
    HANDLE h = Open(u"Old");
    DWORD newer = 7;
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), REG_DWORD, reinterpret_cast<BYTE*>(&newer), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string path = rx::StatePath("spooler/spooler.db");
    {
        rx::sql::Db db(path, "");
        db.Write([&] {
            rx::sql::Stmt(db,
                          "INSERT INTO printer_data SELECT id, 'printerdriverdata', 'PrinterDriverData', "
                          "'countrycode', 'CountryCode', 4, x'51000000' FROM printers WHERE name = 'Old'")
                .Run();
            rx::sql::Stmt(db,
                          "INSERT INTO printer_data SELECT id, 'printerdriverdata', 'PrinterDriverData', "
                          "'kept', 'Kept', 4, x'01000000' FROM printers WHERE name = 'Old'")
                .Run();
            return 0;
        });
    }
    // A new process opens the store afresh.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE c = nullptr;
        PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
        DWORD code = 0, kept = 0, type = 0, needed = 0;
        bool ok = OpenPrinterW(const_cast<LPWSTR>(u"Old"), &c, &d) &&
                  GetPrinterDataW(c, const_cast<LPWSTR>(u"CountryCode"), &type, reinterpret_cast<BYTE*>(&code), 4,
                                  &needed) == ERROR_SUCCESS &&
                  GetPrinterDataW(c, const_cast<LPWSTR>(u"Kept"), &type, reinterpret_cast<BYTE*>(&kept), 4,
                                  &needed) == ERROR_SUCCESS;
        _exit(ok && code == 81 && kept == 7 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    rx::sql::Db db(path, "");
    rx::sql::Stmt st(db, "SELECT COUNT(*) FROM printer_data");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 0);
}

// The killed process of the test below: it reports its job id on
// descriptor 3 and is killed with the job half written.
TEST(SpoolChild, KilledInTheMiddleOfAJob) {
    if (!std::getenv("RX_KILLED_JOB_CHILD")) GTEST_SKIP() << "run by AJobOfAKilledProcessIsCleanedUpAtTheNextStart";
    HANDLE mine = nullptr;
    DOC_INFO_1W di{const_cast<LPWSTR>(u"Doomed"), nullptr, nullptr};
    DWORD id = 0, written = 0;
    if (OpenPrinterW(const_cast<LPWSTR>(u"Office"), &mine, nullptr) &&
        (id = StartDocPrinterW(mine, 1, reinterpret_cast<LPBYTE>(&di))) != 0 && StartPagePrinter(mine))
        WritePrinter(mine, const_cast<char*>("half a jo"), 9, &written);
    (void)!write(3, &id, sizeof id);
    raise(SIGKILL);
}

TEST_F(Spool, AJobOfAKilledProcessIsCleanedUpAtTheNextStart) {
    std::string out = root_.path() + "/alive.prn";
    AddPrinter(u"Office", rx::FromUtf8(out));
    // A job of this process in progress is owned by a living process.
    HANDLE live = Open(u"Office");
    DWORD liveId = Start(live);
    ASSERT_NE(liveId, 0u);
    WritePages(live, "alive");

    // Another process (this program again, running only the test below)
    // starts a job and is killed in the middle of it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SpoolChild.KilledInTheMiddleOfAJob";
    std::string env1 = "RX_ROOT=" + root_.path(), env2 = "RX_KILLED_JOB_CHILD=1";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    char* envp[] = {env1.data(), env2.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    DWORD deadId = 0;
    ASSERT_EQ(read(fds[0], &deadId, sizeof deadId), static_cast<ssize_t>(sizeof deadId));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(deadId, 0u);
    const fs::path spool = fs::path(root_.path()) / "spooler" / "spool";
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(deadId));
    ASSERT_TRUE(fs::exists(spool / name));
    // A spool file whose process died before its job row was kept.
    rxtest::WriteFile((spool / "99999.SPL").string(), "orphan");

    // The next start of the spooler (here: its store opened again, after a
    // call on another root).
    {
        rxtest::TempRoot elsewhere;
        EXPECT_FALSE(RxGetLastDelivery(u"Nobody", nullptr, 0, nullptr));
    }
    auto j = Job(live, deadId, 1);
    const DWORD deadStatus = reinterpret_cast<JOB_INFO_1W*>(j.data())->Status;
    EXPECT_TRUE(deadStatus & JOB_STATUS_DELETED) << deadStatus;
    EXPECT_TRUE(deadStatus & JOB_STATUS_ERROR) << deadStatus;
    EXPECT_FALSE(fs::exists(spool / name));
    EXPECT_FALSE(fs::exists(spool / "99999.SPL"));
    DWORD result = 0;
    ASSERT_TRUE(RxGetJobResult(u"Office", deadId, &result, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(result, deadStatus);

    // The living job goes on and is delivered.
    ASSERT_TRUE(EndDocPrinter(live)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile(out), "alive");
    EXPECT_TRUE(SpoolFolderEmpty());
}

// A job is delivered from the spool file it holds open from its start:
// a removal of the file by its name (the spool folder emptied by another
// hand, the state root cleaned around a job still to be delivered) takes
// nothing from the job, which arrives whole at a file port and at a TCP
// printer.
TEST_F(Spool, AJobIsDeliveredWholeWhenItsSpoolFileIsRemovedByName) {
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "file");
        Listener printer;
        const std::string out = root_.path() + "/held.prn";
        const char16_t* name = tcp ? u"Held TCP" : u"Held file";
        AddPrinter(name, tcp ? printer.Address() : rx::FromUtf8(out));
        HANDLE h = Open(name);
        const std::string data = RandomBytes(200000, 3);
        ASSERT_NE(Start(h), 0u) << GetLastError();
        WritePages(h, data);
        const fs::path spool = fs::path(root_.path()) / "spooler" / "spool";
        int removed = 0;
        for (const auto& e : fs::directory_iterator(spool)) removed += fs::remove(e.path()) ? 1 : 0;
        ASSERT_EQ(removed, 1);
        ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
        printer.Stop();
        if (tcp) {
            ASSERT_EQ(printer.Received().size(), 1u);
            EXPECT_TRUE(printer.Received()[0] == data);
        } else {
            EXPECT_TRUE(rxtest::ReadFile(out) == data);
        }
        EXPECT_TRUE(SpoolFolderEmpty());
    }
}

// The child of the test below: removes the printer named in
// RX_REMOVE_PRINTER_CHILD, as another process on the same state root.
TEST(SpoolChild, RemovesAPrinter) {
    const char* name = std::getenv("RX_REMOVE_PRINTER_CHILD");
    if (!name) GTEST_SKIP() << "run by APrinterRemovedByAnotherProcessLeavesALivingJobsSpoolFile";
    ASSERT_TRUE(RxDeletePrinter(rx::FromUtf8(name).c_str())) << GetLastError();
}

// A printer removed by another process while a job of this one is being
// spooled: the other process does not take the job's spool file away from
// under it; the job finds its printer gone at its end, delivers nothing
// and removes its file itself.
TEST_F(Spool, APrinterRemovedByAnotherProcessLeavesALivingJobsSpoolFile) {
    const std::string out = root_.path() + "/removed.prn";
    AddPrinter(u"Removed", rx::FromUtf8(out));
    HANDLE h = Open(u"Removed");
    const DWORD id = Start(h);
    ASSERT_NE(id, 0u) << GetLastError();
    WritePages(h, "spooled while the printer goes");
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(id));
    const fs::path spoolFile = fs::path(root_.path()) / "spooler" / "spool" / name;
    ASSERT_TRUE(fs::exists(spoolFile));

    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SpoolChild.RemovesAPrinter";
    std::string env1 = "RX_ROOT=" + root_.path(), env2 = "RX_REMOVE_PRINTER_CHILD=Removed";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    char* envp[] = {env1.data(), env2.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_TRUE(fs::exists(spoolFile)) << "another process removed the spool file of a living job";
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(SpoolFolderEmpty());
}

TEST_F(Spool, EachJobReportsItsOwnTargetOfAnyLength) {
    AddPrinter(u"Office", rx::FromUtf8(root_.path() + "/port.prn"));
    // Two jobs of one printer to two files, the second path longer than
    // 519 characters; each job's result is its own.
    std::string longDir = root_.path();
    while (longDir.size() < 560) longDir += "/" + std::string(60, 'd');
    const std::string first = root_.path() + "/first.prn", second = longDir + "/second.prn";
    HANDLE h = Open(u"Office");
    DWORD a = Start(h, u"A", rx::FromUtf8(first).c_str());
    ASSERT_NE(a, 0u);
    WritePages(h, "first job");
    ASSERT_TRUE(EndDocPrinter(h));
    DWORD b = Start(h, u"B", rx::FromUtf8(second).c_str());
    ASSERT_NE(b, 0u);
    WritePages(h, "the second job");
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(rxtest::ReadFile(second), "the second job");

    struct Case {
        DWORD id;
        std::string target;
        ULONGLONG size;
    } cases[] = {{a, first, 9}, {b, second, 14}};
    for (const auto& c : cases) {
        DWORD status = 0, need = 0;
        ULONGLONG bytes = 0;
        WCHAR small[8];
        EXPECT_FALSE(RxGetJobResult(u"Office", c.id, &status, &bytes, small, 8, &need));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_EQ(need, c.target.size() + 1);
        std::u16string target(need, u'\0');
        ASSERT_TRUE(RxGetJobResult(u"Office", c.id, &status, &bytes, target.data(), need, &need));
        EXPECT_EQ(rx::ToUtf8(target.c_str()), c.target);
        EXPECT_EQ(status, static_cast<DWORD>(JOB_STATUS_PRINTED));
        EXPECT_EQ(bytes, c.size);
    }
    EXPECT_FALSE(RxGetJobResult(u"Office", b + 100, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(fs::exists(root_.path() + "/port.prn"));
}

namespace {

// Sends one command on a data channel; the channel's status.
DWORD Xcv(const char* target, const char16_t* command, const void* in, DWORD cbIn, void* out = nullptr,
          DWORD cbOut = 0) {
    std::string name = target;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name.data(), &h, &access)) return 0xFFFFFFFF;
    DWORD need = 0, status = 0xFFFFFFFE;
    EXPECT_TRUE(XcvDataW(h, command, static_cast<PBYTE>(const_cast<void*>(in)), cbIn, static_cast<PBYTE>(out), cbOut,
                         &need, &status));
    ClosePrinter(h);
    return status;
}

void PutWide(WCHAR* f, size_t cch, const char* v) {
    std::u16string w = rx::FromUtf8(v);
    ASSERT_LT(w.size(), cch);
    std::memcpy(f, w.c_str(), (w.size() + 1) * 2);
}

}  // namespace

TEST_F(Spool, AStandardTcpPortMadeThroughItsMonitorTakesThePrinterJobs) {
    Listener printer;
    PORT_DATA_1 d{};
    d.dwVersion = 1;
    d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    d.cbSize = sizeof d;
    d.dwPortNumber = static_cast<DWORD>(printer.Port());
    PutWide(d.sztPortName, 64, "IP_127.0.0.1");
    PutWide(d.sztHostAddress, 49, "127.0.0.1");
    PutWide(d.sztIPAddress, 16, "127.0.0.1");
    const char* monitor = ",XcvMonitor Standard TCP/IP Port";
    EXPECT_EQ(Xcv(monitor, u"AddPort", &d, sizeof d), 0u);
    EXPECT_EQ(Xcv(monitor, u"AddPort", &d, sizeof d), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Xcv(monitor, u"AddPort", &d, sizeof d - 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Xcv(monitor, u"NoSuchCommand", &d, sizeof d), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // The Local Port monitor reads its input as a wide port name: this one
    // is the Standard TCP/IP port just made.
    EXPECT_EQ(Xcv(",XcvMonitor Local Port", u"AddPort", &d, sizeof d), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    {
        HANDLE h = nullptr;
        char name[] = ",XcvMonitor Standard TCP/IP Port";
        PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
        EXPECT_FALSE(OpenPrinterA(name, &h, &use));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    WCHAR address[32] = {};
    EXPECT_EQ(Xcv(",XcvPort IP_127.0.0.1", u"IPAddress", nullptr, 0, address, sizeof address), 0u);
    EXPECT_EQ(std::u16string(address), u"127.0.0.1");

    const std::string driver = rx::ToUtf8(kDriver);
    auto add = [&](const char* name, const char* port, const char* drv, const char* processor) {
        PRINTER_INFO_2A p{};
        p.pPrinterName = const_cast<LPSTR>(name);
        p.pPortName = const_cast<LPSTR>(port);
        p.pDriverName = const_cast<LPSTR>(drv);
        p.pPrintProcessor = const_cast<LPSTR>(processor);
        p.pLocation = const_cast<LPSTR>("Hall");
        p.Attributes = 0x240;
        SetLastError(0);
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        if (h) ClosePrinter(h);
        return h ? DWORD{0} : GetLastError();
    };
    struct Case {
        const char* what;
        const char* name;
        const char* port;
        const char* driver;
        const char* processor;
        DWORD error;
    };
    const Case cases[] = {
        {"a printer on the monitor's port", "Tcp", "IP_127.0.0.1", driver.c_str(), "WinPrint", 0},
        {"a name in use, in another case", "TCP", "IP_127.0.0.1", driver.c_str(), "WinPrint", ERROR_PRINTER_ALREADY_EXISTS},
        {"an unknown port", "Other", "IP_10.9.9.9", driver.c_str(), "WinPrint", ERROR_UNKNOWN_PORT},
        {"an unknown driver", "Other", "IP_127.0.0.1", "No Driver", "WinPrint", ERROR_UNKNOWN_PRINTER_DRIVER},
        {"an unknown print processor", "Other", "IP_127.0.0.1", driver.c_str(), "NoProc", ERROR_UNKNOWN_PRINTPROCESSOR},
        {"a port text of earlier stores", "Text", "127.0.0.1:9", driver.c_str(), nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(add(c.name, c.port, c.driver, c.processor), c.error) << c.what;

    HANDLE h = Open(u"Tcp");
    std::string data = RandomBytes(100000, 5);
    ASSERT_NE(Start(h), 0u);
    WritePages(h, data);
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    printer.Stop();
    ASSERT_EQ(printer.Received().size(), 1u);
    EXPECT_TRUE(printer.Received()[0] == data);

    const char16_t portName[] = u"IP_127.0.0.1";
    EXPECT_EQ(Xcv(monitor, u"DeletePort", portName, sizeof portName), static_cast<DWORD>(ERROR_BUSY));

    // Purge and delete through a handle that may administer the printer.
    EXPECT_TRUE(SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
    EXPECT_TRUE(DeletePrinter(h)) << GetLastError();
    HANDLE gone = nullptr;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Tcp"), &gone, nullptr));
    DWORD need = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), need, &need, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(buf.data())->pPrinterName, "Text");
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(buf.data())->pLocation, "Hall");
    EXPECT_EQ(Xcv(monitor, u"DeletePort", portName, sizeof portName), 0u);
    EXPECT_EQ(Xcv(monitor, u"DeletePort", portName, sizeof portName), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
}

namespace {

// The ports at level 2: name -> monitor.
std::map<std::string, std::string> Ports() {
    DWORD need = 0, count = 0;
    std::map<std::string, std::string> out;
    EXPECT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &need, &count));
    std::vector<BYTE> buf(need);
    if (!EnumPortsA(nullptr, 2, buf.data(), need, &need, &count)) return out;
    auto* p = reinterpret_cast<PORT_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) out[p[i].pPortName] = p[i].pMonitorName;
    return out;
}

template <class Info>
std::vector<BYTE> EnumW(DWORD flags, const char16_t* name, DWORD level, DWORD& count) {
    DWORD need = 0;
    EnumPrintersW(flags, const_cast<LPWSTR>(name), level, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need + sizeof(Info));
    if (!EnumPrintersW(flags, const_cast<LPWSTR>(name), level, buf.data(), need, &need, &count)) count = 0;
    return buf;
}

}  // namespace

TEST_F(Spool, PortsOfEveryMonitorAndTheirRemoval) {
    auto ports = Ports();
    for (const char* local : {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "FILE:"}) EXPECT_EQ(ports[local], "Local Port");
    PORT_DATA_1 d{};
    d.dwVersion = 1;
    d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    d.cbSize = sizeof d;
    PutWide(d.sztPortName, 64, "IP_127.0.0.5");
    PutWide(d.sztHostAddress, 49, "127.0.0.5");
    ASSERT_EQ(Xcv(",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d), 0u);
    EXPECT_EQ(Ports()["IP_127.0.0.5"], "Standard TCP/IP Port");
    PutWide(d.sztPortName, 64, "COM1:");  // a Local Port's name
    EXPECT_EQ(Xcv(",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d), static_cast<DWORD>(ERROR_DUP_NAME));
    PutWide(d.sztPortName, 64, "IP_127.0.0.5");

    // Level 1 in wide text has the same names.
    DWORD need = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumPortsW(nullptr, 1, buf.data(), need, &need, &count));
    EXPECT_EQ(count, 7u);

    AddPrinter(u"OnLpt", u"LPT1:");
    struct Case {
        const char* what;
        const char* port;
        DWORD error;
    };
    const Case cases[] = {
        {"a port a printer uses", "lpt1:", ERROR_BUSY},
        {"an unknown port", "LPT9:", ERROR_UNKNOWN_PORT},
        {"a free local port", "COM2:", 0},
        {"a free port of the Standard TCP/IP monitor", "IP_127.0.0.5", 0},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        BOOL ok = DeletePortA(nullptr, nullptr, const_cast<LPSTR>(c.port));
        EXPECT_EQ(ok ? DWORD{0} : GetLastError(), c.error) << c.what;
    }
    ports = Ports();
    EXPECT_EQ(ports.count("COM2:"), 0u);
    EXPECT_EQ(ports.count("IP_127.0.0.5"), 0u);
    EXPECT_EQ(ports.count("LPT1:"), 1u);

    // A monitor that asks in a dialog: without a person to answer, the
    // dialog is cancelled; the LPR Port monitor is not installed here; the
    // others make their ports through their data channel.
    EXPECT_FALSE(AddPortA(nullptr, nullptr, const_cast<LPSTR>("Local Port")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_FALSE(AddPortA(nullptr, nullptr, const_cast<LPSTR>("LPR Port")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
    EXPECT_FALSE(AddPortA(nullptr, nullptr, const_cast<LPSTR>("Standard TCP/IP Port")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(AddPortA(nullptr, nullptr, const_cast<LPSTR>("No Monitor")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
}

// A printer's DEVMODE at each level, for the user named RX_USER_NAME (or
// the state root's user when it is unset).
std::vector<BYTE> DevmodeAt(HANDLE h, DWORD level, const char* user) {
    const char* was = std::getenv("RX_USER_NAME");
    const std::string keep = was ? was : "";
    if (user) ::setenv("RX_USER_NAME", user, 1);
    DWORD need = 0;
    GetPrinterW(h, level, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    std::vector<BYTE> dm;
    if (need && GetPrinterW(h, level, buf.data(), need, &need)) {
        const DEVMODEW* p = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode
                                       : reinterpret_cast<PRINTER_INFO_8W*>(buf.data())->pDevMode;
        if (p) dm.assign(reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + p->dmSize + p->dmDriverExtra);
    }
    if (user) {
        if (was) ::setenv("RX_USER_NAME", keep.c_str(), 1);
        else ::unsetenv("RX_USER_NAME");
    }
    return dm;
}

bool SetDevmodeAt(HANDLE h, DWORD level, const std::vector<BYTE>* dm, const char* user) {
    const char* was = std::getenv("RX_USER_NAME");
    const std::string keep = was ? was : "";
    ::setenv("RX_USER_NAME", user, 1);
    PRINTER_INFO_9W info{dm ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(dm->data())) : nullptr};
    const BOOL ok = SetPrinterW(h, level, reinterpret_cast<LPBYTE>(&info), 0);
    const DWORD err = GetLastError();
    if (was) ::setenv("RX_USER_NAME", keep.c_str(), 1);
    else ::unsetenv("RX_USER_NAME");
    SetLastError(err);
    return ok;
}

// Each user keeps printing preferences of their own (level 9), which level
// 2, the printer lists and the jobs give that user in place of the
// printer's default (level 8); other users and other printers keep the
// default, and the preferences go with their printer.
TEST_F(Spool, EachUserKeepsPrintingPreferencesOfTheirOwn) {
    AddPrinter(u"Office", u"C:\\office.prn");
    AddPrinter(u"Lab", u"C:\\lab.prn");
    HANDLE office = Open(u"Office", PRINTER_ACCESS_USE);
    HANDLE lab = Open(u"Lab", PRINTER_ACCESS_USE);
    EXPECT_EQ(DevmodeAt(office, 8, "anna"), devmode_);
    EXPECT_TRUE(DevmodeAt(office, 9, "anna").empty());
    EXPECT_EQ(DevmodeAt(office, 2, "anna"), devmode_);

    // Using the printer is enough for one's own preferences, not for the
    // printer's default.
    const std::vector<BYTE> annas = MakeDevmode(300, 9);
    ASSERT_TRUE(SetDevmodeAt(office, 9, &annas, "Anna")) << GetLastError();
    EXPECT_FALSE(SetDevmodeAt(office, 8, &annas, "anna"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    struct Case {
        HANDLE printer;
        const char* user;
        const std::vector<BYTE>& level2;
    } cases[] = {{office, "anna", annas}, {office, "ANNA", annas}, {office, "bo", devmode_}, {lab, "anna", devmode_}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(DevmodeAt(c.printer, 2, c.user), c.level2);
        EXPECT_EQ(DevmodeAt(c.printer, 8, c.user), devmode_);
    }
    // The lists and a job started without a DEVMODE give the user's own.
    ::setenv("RX_USER_NAME", "anna", 1);
    DWORD count = 0;
    auto listed = EnumW<PRINTER_INFO_2W>(PRINTER_ENUM_LOCAL, nullptr, 2, count);
    ASSERT_EQ(count, 2u);
    const DEVMODEW* first = reinterpret_cast<PRINTER_INFO_2W*>(listed.data())[0].pDevMode;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, annas.data(), annas.size()), 0);
    const DWORD id = Start(office);
    ASSERT_NE(id, 0u);
    auto job = Job(office, id, 2);
    const DEVMODEW* jobDm = reinterpret_cast<JOB_INFO_2W*>(job.data())->pDevMode;
    ASSERT_NE(jobDm, nullptr);
    EXPECT_EQ(std::memcmp(jobDm, annas.data(), annas.size()), 0);
    EXPECT_TRUE(EndDocPrinter(office));
    ::unsetenv("RX_USER_NAME");

    // A null DEVMODE at level 9 gives the default back.
    ASSERT_TRUE(SetDevmodeAt(office, 9, nullptr, "anna")) << GetLastError();
    EXPECT_EQ(DevmodeAt(office, 2, "anna"), devmode_);

    // The preferences go with their printer.
    ASSERT_TRUE(SetDevmodeAt(lab, 9, &annas, "anna"));
    ASSERT_TRUE(RxDeletePrinter(u"Lab"));
    AddPrinter(u"Lab", u"C:\\lab.prn");
    EXPECT_EQ(DevmodeAt(Open(u"Lab"), 2, "anna"), devmode_);
}

// An administrator's handle reads every person's printing preferences and
// sets anyone's, as a settings export and import keep them all; a user's
// handle does neither.
TEST_F(Spool, AnAdministratorReadsAndSetsEveryPersonsPreferences) {
    AddPrinter(u"Office", u"C:\\office.prn");
    HANDLE user = Open(u"Office", PRINTER_ACCESS_USE);
    HANDLE admin = Open(u"Office", PRINTER_ALL_ACCESS);
    const std::vector<BYTE> annas = MakeDevmode(300, 9), bos = MakeDevmode(600, 2);
    ASSERT_TRUE(SetDevmodeAt(user, 9, &annas, "Anna"));
    ASSERT_TRUE(SetDevmodeAt(user, 9, &bos, "bo"));
    auto everyone = [](HANDLE h, DWORD& count) {
        DWORD need = 0;
        count = 0;
        std::vector<BYTE> buf;
        if (!RxEnumUserDevmodesW(h, nullptr, 0, &need, &count) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            buf.resize(need);
            if (!RxEnumUserDevmodesW(h, buf.data(), need, &need, &count)) buf.clear();
        }
        return buf;
    };
    DWORD count = 0;
    EXPECT_TRUE(everyone(user, count).empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    std::vector<BYTE> buf = everyone(admin, count);
    ASSERT_EQ(count, 2u);
    const auto* r = reinterpret_cast<const RXUSERDEVMODEW*>(buf.data());
    EXPECT_EQ(std::u16string(r[0].pUserName), u"anna");
    EXPECT_EQ(std::memcmp(r[0].pDevMode, annas.data(), annas.size()), 0);
    EXPECT_EQ(std::u16string(r[1].pUserName), u"bo");
    EXPECT_EQ(std::memcmp(r[1].pDevMode, bos.data(), bos.size()), 0);

    // Set for another person (any case of the name); removed with null.
    EXPECT_FALSE(RxSetUserDevmodeW(user, u"cy", reinterpret_cast<const DEVMODEW*>(bos.data())));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(RxSetUserDevmodeW(admin, u"Cy", reinterpret_cast<const DEVMODEW*>(bos.data()))) << GetLastError();
    EXPECT_EQ(DevmodeAt(user, 9, "cy"), bos);
    ASSERT_TRUE(RxSetUserDevmodeW(admin, u"ANNA", nullptr)) << GetLastError();
    EXPECT_TRUE(DevmodeAt(user, 9, "anna").empty());
    buf = everyone(admin, count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const RXUSERDEVMODEW*>(buf.data())[0].pUserName), u"bo");
}

// A DEVMODE row damaged in the store (cut short, or declaring more bytes
// than it holds) is not handed out: a user's own reads as none, so the
// printer's default is given; a damaged default reads as none. A whole row
// longer than it declares is given as it stands.
TEST_F(Spool, ADamagedDevmodeRowIsNotHandedOut) {
    AddPrinter(u"Office", u"C:\\office.prn");
    HANDLE office = Open(u"Office", PRINTER_ACCESS_USE);
    const std::vector<BYTE> annas = MakeDevmode(300, 9);
    ASSERT_TRUE(SetDevmodeAt(office, 9, &annas, "anna")) << GetLastError();
    std::vector<BYTE> declaresMore = annas;
    reinterpret_cast<DEVMODEW*>(declaresMore.data())->dmDriverExtra = 301;
    std::vector<BYTE> tooSmallHeader = annas;
    reinterpret_cast<DEVMODEW*>(tooSmallHeader.data())->dmSize = 40;
    std::vector<BYTE> longer = annas;
    longer.push_back(0x5A);
    struct Row {
        const char* what;
        std::vector<BYTE> bytes;
        bool given;
    } rows[] = {
        {"cut to 100 bytes", std::vector<BYTE>(annas.begin(), annas.begin() + 100), false},
        {"cut inside its header", std::vector<BYTE>(annas.begin(), annas.begin() + 50), false},
        {"letters only", std::vector<BYTE>(100, 0x41), false},
        {"declares one byte more", declaresMore, false},
        {"header smaller than dmFields", tooSmallHeader, false},
        {"one byte longer", longer, true},
    };
    const std::string path = rx::StatePath("spooler/spooler.db");
    auto put = [&](const char* table, const std::vector<BYTE>& bytes) {
        rx::sql::Db db(path, "");
        db.Write([&] {
            const std::string sql = std::string("UPDATE ") + table + " SET devmode = ?";
            rx::sql::Stmt st(db, sql.c_str());
            st.BindBlob(1, bytes.data(), bytes.size()).Run();
            return 0;
        });
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        put("user_devmodes", r.bytes);
        EXPECT_EQ(DevmodeAt(office, 9, "anna"), r.given ? annas : std::vector<BYTE>());
        EXPECT_EQ(DevmodeAt(office, 2, "anna"), r.given ? annas : devmode_);
        put("printers", r.bytes);
        EXPECT_EQ(DevmodeAt(office, 8, "bo"), r.given ? annas : std::vector<BYTE>());
        put("printers", devmode_);
    }
}

TEST_F(Spool, PrinterListsTheDefaultPrinterAndSharing) {
    AddPrinter(u"First", u"LPT1:");
    AddPrinter(u"Second", u"FILE:");
    DWORD count = 0;
    auto buf = EnumW<PRINTER_INFO_5W>(PRINTER_ENUM_LOCAL, nullptr, 5, count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_5W*>(buf.data())[1].pPortName), u"FILE:");
    EnumW<PRINTER_INFO_1W>(PRINTER_ENUM_CONNECTIONS, nullptr, 1, count);
    EXPECT_EQ(count, 0u);  // no connections in this store
    EnumW<PRINTER_INFO_1W>(PRINTER_ENUM_NETWORK, nullptr, 1, count);
    EXPECT_EQ(count, 0u);

    // No default yet; then one that every reader sees.
    DWORD cch = 0;
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetDefaultPrinterA("Nobody"));
    ASSERT_TRUE(SetDefaultPrinterA("second"));
    char name[7];
    cch = 6;
    EXPECT_FALSE(GetDefaultPrinterA(name, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cch, 7u);
    ASSERT_TRUE(GetDefaultPrinterA(name, &cch));
    EXPECT_STREQ(name, "Second");
    buf = EnumW<PRINTER_INFO_2W>(PRINTER_ENUM_DEFAULT, nullptr, 2, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPrinterName), u"Second");

    // Sharing needs a share name, and the shared ones are listed as such.
    HANDLE h = Open(u"First");
    DWORD need = 0;
    GetPrinterA(h, 2, nullptr, 0, &need);
    std::vector<BYTE> rec(need);
    ASSERT_TRUE(GetPrinterA(h, 2, rec.data(), need, &need));
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(rec.data());
    EXPECT_STREQ(p->pPortName, "LPT1:");
    p->Attributes |= PRINTER_ATTRIBUTE_SHARED;
    EXPECT_FALSE(SetPrinterA(h, 2, rec.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SHARENAME));
    p->pShareName = const_cast<LPSTR>("front");
    ASSERT_TRUE(SetPrinterA(h, 2, rec.data(), 0)) << GetLastError();
    buf = EnumW<PRINTER_INFO_2W>(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, count);
    ASSERT_EQ(count, 1u);
    auto* shared = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(std::u16string(shared->pShareName), u"front");
    EXPECT_EQ(std::u16string(shared->pPrinterName), u"First");

    // A deleted default printer leaves no default behind, in the profile's
    // view (win.ini's device, as NT 4.0 programs read it) either.
    ClosePrinter(h);
    ASSERT_TRUE(RxDeletePrinter(u"Second"));
    cch = 0;
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &cch));
    WCHAR device[64] = {};
    GetPrivateProfileStringW(u"windows", u"device", u",,,", device, 64, nullptr);
    EXPECT_EQ(std::u16string(device), u",,,");
}

namespace {

// Debian's ippeveprinter on the loopback address, keeping every job's
// document in its spool folder. It needs a reachable system bus even with
// its announcements off: a private bus of the test stands in.
class IppPrinter {
public:
    explicit IppPrinter(const std::string& dir) : dir_(dir) {
        fs::create_directories(dir + "/spool");
        const std::string bus = "unix:path=" + dir + "/bus";
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, {});
        for (int i = 0; i < 300 && !fs::exists(dir + "/bus"); ++i) usleep(100000);
        // A port reserved for this process: no other test's server takes it
        // before ippeveprinter listens (which would answer in its place).
        port_ = rxtest::ReservedPort();
        printer_ = Spawn({"ippeveprinter", "-p", std::to_string(port_), "-n", "localhost", "-r", "off", "-f",
                          "application/vnd.hp-pcl", "-d", dir + "/spool", "-k", "RX Test"},
                         "DBUS_SYSTEM_BUS_ADDRESS=" + bus);
        // Waited for until it listens, unless it ended (three minutes at
        // most: a loaded machine may be slow to start it).
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!ready_ && printer_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            ready_ = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(c);
            if (ready_) break;
            if (::waitpid(printer_, nullptr, WNOHANG) == printer_) {
                printer_ = -1;
                break;
            }
            usleep(100000);
        }
    }
    ~IppPrinter() {
        for (pid_t p : {printer_, bus_})
            if (p > 0) {
                ::kill(p, SIGTERM);
                ::waitpid(p, nullptr, 0);
            }
    }
    bool ready() const { return ready_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
    // The documents it kept.
    std::vector<std::string> Documents() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_ + "/spool"))
            if (e.is_regular_file()) out.push_back(rxtest::ReadFile(e.path().string()));
        return out;
    }

private:
    static pid_t Spawn(const std::vector<std::string>& argv, const std::string& env) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (!env.empty()) ::putenv(const_cast<char*>(env.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    }
    std::string dir_;
    int port_ = 0;
    pid_t bus_ = -1, printer_ = -1;
    bool ready_ = false;
};

// Runs fn with the state root switched to root.
template <class F>
void InRoot(const std::string& root, F&& fn) {
    const char* previous = std::getenv("RX_ROOT");
    std::string keep = previous ? previous : "";
    ::setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
    fn();
    ::setenv("RX_ROOT", keep.c_str(), 1);
    rx::ResetStateRoot();
}

BOOL AddOn(const char* name, const std::string& port, const char* share = nullptr) {
    PRINTER_INFO_2A p{};
    std::string driver = rx::ToUtf8(kDriver);
    p.pPrinterName = const_cast<LPSTR>(name);
    p.pPortName = const_cast<LPSTR>(port.c_str());
    p.pDriverName = driver.data();
    p.pShareName = const_cast<LPSTR>(share);
    p.Attributes = 0x240 | (share ? PRINTER_ATTRIBUTE_SHARED : 0);
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (h) ClosePrinter(h);
    return h != nullptr;
}

}  // namespace

TEST_F(Spool, EachKindOfPortTakesTheJob) {
    // A job in a printer language: the IPP printer is told it is PCL.
    const std::string data = "\x1b%-12345X@PJL\r\n" + RandomBytes(150000, 21);
    auto print = [&](const char16_t* printer) {
        HANDLE h = Open(printer);
        if (!Start(h)) return GetLastError();
        WritePages(h, data);
        BOOL ok = EndDocPrinter(h);
        return ok ? DWORD{0} : GetLastError();
    };
    const std::u16string localFile = rx::FromUtf8(root_.path() + "/local/out.prn");
    EXPECT_EQ(Xcv(",XcvMonitor Local Port", u"AddPort", localFile.c_str(), (localFile.size() + 1) * 2), 0u);
    EXPECT_EQ(Xcv(",XcvMonitor Local Port", u"AddPort", localFile.c_str(), (localFile.size() + 1) * 2),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(AddOn("Local", rx::ToUtf8(localFile)));
    EXPECT_EQ(print(u"Local"), 0u);
    EXPECT_TRUE(rxtest::ReadFile(root_.path() + "/local/out.prn") == data);

    // A device port leads where the state root's settings say (by default
    // to its device file: LocalPortsLeadToTheirDevicesAndFileAsksForAFile).
    ASSERT_TRUE(AddOn("Parallel", "LPT1:"));
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nLPT1:=" + root_.path() + "/lpt1.dev\r\n");
    EXPECT_EQ(print(u"Parallel"), 0u);
    EXPECT_TRUE(rxtest::ReadFile(root_.path() + "/lpt1.dev") == data);

    // A Standard TCP/IP port switched to LPR with queue "raw".
    {
        rxtest::LpdListener lpd;
        ASSERT_TRUE(lpd.ok());
        PORT_DATA_1 d{};
        d.dwVersion = 1;
        d.dwProtocol = PROTOCOL_LPR_TYPE;
        d.cbSize = sizeof d;
        d.dwPortNumber = static_cast<DWORD>(lpd.Port());
        PutWide(d.sztPortName, 64, "LPR_127.0.0.1");
        PutWide(d.sztHostAddress, 49, "127.0.0.1");
        PutWide(d.sztQueue, 33, "raw");
        ASSERT_EQ(Xcv(",XcvMonitor Standard TCP/IP Port", u"AddPort", &d, sizeof d), 0u);
        ASSERT_TRUE(AddOn("Lpr", "LPR_127.0.0.1"));
        EXPECT_EQ(print(u"Lpr"), 0u);
        lpd.Wait();
        EXPECT_EQ(lpd.queue, "raw");
        EXPECT_TRUE(lpd.data == data);
        EXPECT_EQ(lpd.dataName.rfind("dfA", 0), 0u);
        EXPECT_NE(lpd.control.find("\nl" + lpd.dataName + "\n"), std::string::npos) << lpd.control;
        EXPECT_EQ(lpd.control[0], 'H');

        // A queue that would add a command line is refused before anything is sent.
        PutWide(d.sztQueue, 33, "raw\n\x02other");
        ASSERT_EQ(Xcv(",XcvPort LPR_127.0.0.1", u"ConfigPort", &d, sizeof d), 0u);
        EXPECT_EQ(print(u"Lpr"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }

    // An Internet port is made with its printer and takes an IPP Print-Job.
    {
        IppPrinter ipp(root_.path() + "/ipp");
        ASSERT_TRUE(ipp.ready()) << "ippeveprinter (cups-ipp-utils) did not start";
        ASSERT_TRUE(AddOn("Web", ipp.Url())) << GetLastError();
        EXPECT_EQ(Ports()[ipp.Url()], "Internet Port");
        EXPECT_EQ(print(u"Web"), 0u);
        for (int i = 0; i < 300 && ipp.Documents().empty(); ++i) usleep(100000);
        auto docs = ipp.Documents();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_TRUE(docs[0] == data);
    }
    ASSERT_TRUE(AddOn("Gone", "http://127.0.0.1:1/ipp/print"));
    EXPECT_EQ(print(u"Gone"), static_cast<DWORD>(ERROR_CONNECTION_REFUSED));

    // A print server is another state root: its shared printer takes the
    // job into its own queue and delivers it to its own port.
    const std::string server = root_.path() + "/server";
    InRoot(server, [&] {
        ASSERT_TRUE(RxAddPrinterDriver(kDriver, u"RUVA6G2.DLL", u"RUVA6G2.DAT", u"RUVA6U2.DLL"));
        ASSERT_TRUE(AddOn("Queue", server + "/queue.prn", "queue"));
        ASSERT_TRUE(AddOn("Private", server + "/private.prn"));
    });
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Servers]\r\nsrv=" + server + "\r\n");
    DWORD count = 0;
    auto shared = EnumW<PRINTER_INFO_2W>(PRINTER_ENUM_SHARED | PRINTER_ENUM_NAME, u"\\\\srv", 2, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(shared.data())->pShareName), u"queue");
    HANDLE remote = nullptr;
    EXPECT_TRUE(OpenPrinterA(const_cast<LPSTR>("\\\\srv\\queue"), &remote, nullptr));
    ClosePrinter(remote);
    EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("\\\\srv\\private"), &remote, nullptr));
    EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("\\\\nosuch\\queue"), &remote, nullptr));
    const std::u16string unc = u"\\\\srv\\queue";
    ASSERT_EQ(Xcv(",XcvMonitor Local Port", u"AddPort", unc.c_str(), (unc.size() + 1) * 2), 0u);
    ASSERT_TRUE(AddOn("Remote", "\\\\srv\\queue"));
    EXPECT_EQ(print(u"Remote"), 0u);
    EXPECT_TRUE(rxtest::ReadFile(server + "/queue.prn") == data);
}

// A job of no bytes (one that made a form, or could make none) opens no
// port of any kind: a file there is left as it was and none is made, a
// device that is not there is no failure, a printer on the network gets
// no connection (one that refuses connections no failure); the job is
// printed, of no bytes, and its spool file goes.
TEST_F(Spool, AJobOfNoBytesOpensNoPortOfAnyKind) {
    auto printNothing = [&](const char16_t* printer) {
        HANDLE h = Open(printer);
        if (!Start(h)) return GetLastError();
        if (!StartPagePrinter(h) || !EndPagePrinter(h)) return GetLastError();
        return EndDocPrinter(h) ? DWORD{0} : GetLastError();
    };
    Listener network;
    rxtest::WriteFile(root_.path() + "/kept.prn", "the earlier job");
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nLPT1:=" + root_.path() + "/lpt1.dev\r\n");
    struct Case {
        const char16_t* printer;
        std::string port;
    };
    const Case cases[] = {
        {u"KeptFile", root_.path() + "/kept.prn"},
        {u"NoFile", root_.path() + "/none/made.prn"},
        {u"Parallel", "LPT1:"},
        {u"Network", rx::ToUtf8(network.Address())},
        {u"Refusing", "127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_TRUE(AddOn(rx::ToUtf8(c.printer).c_str(), c.port));
        EXPECT_EQ(printNothing(c.printer), 0u);
        WCHAR target[512];
        ULONGLONG bytes = 1;
        ASSERT_TRUE(RxGetLastDelivery(c.printer, target, 512, &bytes));
        EXPECT_EQ(bytes, 0u);
        EXPECT_TRUE(SpoolFolderEmpty());
    }
    network.Stop();
    EXPECT_TRUE(network.Received().empty()) << "a connection for a job of nothing";
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/kept.prn"), "the earlier job");
    EXPECT_FALSE(fs::exists(root_.path() + "/none"));
    EXPECT_FALSE(fs::exists(root_.path() + "/lpt1.dev"));
}

// The local ports: LPTn: and COMn: lead to their device files (the
// parallel port /dev/lp<n-1>, the serial port /dev/ttyS<n-1>) unless the
// state root's spooler.ini names another file; a device that is not there
// fails the job and nothing is made in its place. FILE: leads to the file
// each job names: without one the job does not start, and the Local Port
// monitor's "Print to File" dialog asks the person for it (nobody there:
// cancelled).
TEST_F(Spool, LocalPortsLeadToTheirDevicesAndFileAsksForAFile) {
    auto target = [&](const char16_t* printer, DWORD id) {
        WCHAR t[300] = {};
        DWORD need = 0;
        EXPECT_TRUE(RxGetJobResult(printer, id, nullptr, nullptr, t, 300, &need)) << GetLastError();
        return rx::ToUtf8(t);
    };
    const struct {
        const char* port;
        const char* device;
    } devices[] = {{"LPT1:", "/dev/lp0"}, {"lpt2:", "/dev/lp1"}, {"COM1:", "/dev/ttyS0"}, {"COM2:", "/dev/ttyS1"}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.port);
        const std::string name = std::string("On ") + d.port;
        ASSERT_TRUE(AddOn(name.c_str(), d.port)) << GetLastError();
        const std::u16string wide = rx::FromUtf8(name);
        HANDLE h = Open(wide.c_str());
        const DWORD id = Start(h);
        ASSERT_NE(id, 0u) << GetLastError();
        EXPECT_EQ(target(wide.c_str(), id), d.device);
        ASSERT_TRUE(AbortPrinter(h));  // nothing is written to the real device
    }
    // A device that is not there: the job fails, and no file is made.
    const std::string missing = "/dev/rx-no-such-device-" + std::to_string(getpid());
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nLPT3:=" + missing + "\r\n");
    ASSERT_TRUE(AddOn("Third", "LPT3:"));
    {
        HANDLE h = Open(u"Third");
        const DWORD id = Start(h);
        ASSERT_NE(id, 0u) << GetLastError();
        EXPECT_EQ(target(u"Third", id), missing);
        WritePages(h, "a job");
        EXPECT_FALSE(EndDocPrinter(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
        EXPECT_FALSE(fs::exists(missing));
        fs::remove(missing);
    }
    // A local port of another name, with nothing named for it, is unknown.
    const std::u16string other = u"AUX9:";
    ASSERT_EQ(Xcv(",XcvMonitor Local Port", u"AddPort", other.c_str(), (other.size() + 1) * 2), 0u);
    ASSERT_TRUE(AddOn("Other", "AUX9:"));
    EXPECT_EQ(Start(Open(u"Other")), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));

    // FILE: takes the file the job names; without one the job does not start.
    ASSERT_TRUE(AddOn("To File", "FILE:"));
    HANDLE h = Open(u"To File");
    EXPECT_EQ(Start(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    const std::string file = root_.path() + "/chosen.prn";
    const std::u16string fileW = rx::FromUtf8(file);
    const DWORD id = Start(h, u"doc", fileW.c_str());
    ASSERT_NE(id, 0u) << GetLastError();
    WritePages(h, "to the chosen file");
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile(file), "to the chosen file");
    EXPECT_EQ(target(u"To File", id), file);
    // The dialog asks only for FILE:; nobody answers here, so it is cancelled.
    WCHAR name[MAX_PATH + 1] = {u'x'};
    EXPECT_TRUE(RxStartDocDialog(Open(u"Third"), u"doc", name, MAX_PATH + 1));
    EXPECT_EQ(name[0], u'\0');
    EXPECT_FALSE(RxStartDocDialog(h, u"doc", name, MAX_PATH + 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(name[0], u'\0');
    // spooler.ini may lead FILE: to one file: then nobody is asked.
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nFILE:=" + root_.path() + "/fixed.prn\r\n");
    EXPECT_TRUE(RxStartDocDialog(h, u"doc", name, MAX_PATH + 1));
    EXPECT_EQ(name[0], u'\0');
}

// Windows' LPR Port monitor, where the system has TCP/IP printing: its data
// channel makes the port "<server>:<queue>" (AddPortA shows its dialog for
// that), it keeps the port's server and queue in the registry, a printer on
// it prints to the server's LPD, and the port goes with its key.
TEST_F(Spool, TheLprMonitorsPortTakesTheJobOverLpd) {
    const std::u16string good = std::u16string(u"127.0.0.3") + u'\0' + u"lp" + u'\0';
    EXPECT_EQ(Xcv(",XcvMonitor LPR Port", u"AddPort", good.data(), static_cast<DWORD>(good.size() * 2)), 0xFFFFFFFFu);
    EXPECT_EQ(Ports().count("127.0.0.3:lp"), 0u);
    rxtest::LpdListener lpd;
    ASSERT_TRUE(lpd.ok());
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nTcpIpPrinting=1\r\nUserName=ann.lee\r\n"
                                                    "TcpPortMap=127.0.0.3:515=127.0.0.1:" +
                                                        std::to_string(lpd.Port()) + "\r\n");
    EXPECT_EQ(Xcv(",XcvMonitor LPR Port", u"AddPort", good.data(), static_cast<DWORD>(good.size() * 2)), 0u);
    EXPECT_EQ(Xcv(",XcvMonitor LPR Port", u"AddPort", good.data(), static_cast<DWORD>(good.size() * 2)),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A server or queue that would add a line or a field is refused.
    for (const std::u16string& bad : {std::u16string(u"a b") + u'\0' + u"q" + u'\0',
                                      std::u16string(u"host") + u'\0' + u"q\n\x02x" + u'\0',
                                      std::u16string(u"host:1") + u'\0' + u"q" + u'\0', std::u16string(u"host")})
        EXPECT_EQ(Xcv(",XcvMonitor LPR Port", u"AddPort", bad.data(), static_cast<DWORD>(bad.size() * 2)),
                  static_cast<DWORD>(ERROR_INVALID_PARAMETER))
            << rx::ToUtf8(bad);
    EXPECT_EQ(Ports()["127.0.0.3:lp"], "LPR Port");
    HKEY key = nullptr;
    const char16_t* path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\127.0.0.3:lp";
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR server[64] = {};
    DWORD type = 0, size = sizeof server - 2;
    EXPECT_EQ(RegQueryValueExW(key, u"Server Name", nullptr, &type, reinterpret_cast<BYTE*>(server), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(server), u"127.0.0.3");

    const std::string data = "\x1b%-12345X@PJL\r\n" + RandomBytes(20000, 5);
    ASSERT_TRUE(AddOn("Over LPD", "127.0.0.3:lp"));
    HANDLE h = Open(u"Over LPD");
    // The control file names the document (J, the banner's job name) and the
    // person who printed it (P), each as the protocol takes it: no control
    // character (a new line would start another command), printable ASCII,
    // at most 99 and 31 octets.
    ASSERT_NE(Start(h, u"Quarterly report \u00e9t\u00e9\nP root\x01"), 0u);
    WritePages(h, data);
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    lpd.Wait();
    EXPECT_EQ(lpd.queue, "lp");
    EXPECT_TRUE(lpd.data == data);
    EXPECT_NE(lpd.control.find("\nPann.lee\n"), std::string::npos) << lpd.control;
    EXPECT_NE(lpd.control.find("\nJQuarterly report ?t?P root\n"), std::string::npos) << lpd.control;
    EXPECT_EQ(lpd.control.find("\nP root"), std::string::npos) << lpd.control;
    ClosePrinter(h);
    open_.pop_back();

    char port[] = "127.0.0.3:lp";
    EXPECT_FALSE(DeletePortA(nullptr, nullptr, port));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    ASSERT_TRUE(RxDeletePrinter(u"Over LPD"));
    EXPECT_TRUE(DeletePortA(nullptr, nullptr, port)) << GetLastError();
    EXPECT_EQ(Ports().count("127.0.0.3:lp"), 0u);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
}

// A USB printer on the state root's device tree (sysfs and /dev/usb stand-ins):
// from Windows 2000 on, the USB monitor has its port as soon as the printer
// is attached, and a printer on that port prints into the device file;
// Windows 98 and NT 4.0 have no such port until a driver installation makes
// one. A printer that left takes no job, and no file is made in its place.
TEST_F(Spool, AnAttachedUsbPrinterHasItsPortFromWindows2000On) {
    const std::string node = root_.path() + "/sys/bus/usb/devices/1-1";
    fs::create_directories(node + "/1-1:1.0/usbmisc/lp0");
    rxtest::WriteFile(node + "/idVendor", "1a2b\n");
    rxtest::WriteFile(node + "/idProduct", "0c01\n");
    rxtest::WriteFile(node + "/1-1:1.0/bInterfaceClass", "07\n");
    const std::string device = root_.path() + "/dev/lp0";
    rxtest::WriteFile(device, "");
    auto profile = [&](const char* name) {
        rxtest::WriteFile(root_.path() + "/system.ini", std::string("[System]\r\nProfile=") + name +
                                                            "\r\n[USB]\r\nSysfsRoot=" + root_.path() +
                                                            "/sys\r\nDevRoot=" + root_.path() + "/dev\r\n");
    };
    const struct Case {
        const char* profile;
        bool port;
    } cases[] = {{"98", false}, {"nt4", false}, {"2000", true}, {"xp", true}, {"vista", true}};
    for (const Case& c : cases) {
        profile(c.profile);
        auto ports = Ports();
        EXPECT_EQ(ports.count("USB001"), c.port ? 1u : 0u) << c.profile;
        if (c.port) EXPECT_EQ(ports["USB001"], "Dynamic Print Monitor") << c.profile;
        SetLastError(0);
        EXPECT_EQ(RxAddPrinter(u"On USB", kDriver, u"USB001", Dm(devmode_)) != 0, c.port) << c.profile;
        if (!c.port) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT)) << c.profile;
        if (c.port) ASSERT_TRUE(RxDeletePrinter(u"On USB")) << GetLastError();
    }

    profile("xp");
    AddPrinter(u"On USB", u"USB001");
    HANDLE h = Open(u"On USB");
    ASSERT_NE(Start(h), 0u) << GetLastError();
    WritePages(h, "to the printer");
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile(device), "to the printer");

    // The device file is gone: the job fails, nothing takes its place.
    fs::remove(device);
    ASSERT_NE(Start(h), 0u) << GetLastError();
    WritePages(h, "lost?");
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
    EXPECT_FALSE(fs::exists(device));
    // The printer is unplugged: its port is no more.
    fs::remove_all(node);
    SetLastError(0);
    EXPECT_EQ(Start(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
    EXPECT_EQ(Ports().count("USB001"), 0u);
}

namespace {

// The fault switch's full disk from the Nth write of this process on, for
// the length of a case.
class DiskFullFrom {
public:
    explicit DiskFullFrom(int n) {
        setenv("RX_FAULT_DISK_FULL_AT", std::to_string(n).c_str(), 1);
        rx::FaultSwitchReload();
    }
    ~DiskFullFrom() {
        unsetenv("RX_FAULT_DISK_FULL_AT");
        rx::FaultSwitchReload();
    }
};

}  // namespace

// The store made and set up on a disk that fills at any of its first
// writes: every call answers ERROR_DISK_FULL (or works), the second as the
// first, never a store whose set-up was cut short (a column missing).
TEST(SpoolerStore, ASetUpCutShortByAFullDiskAnswersDiskFullAtEveryCall) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("the disk full from write " + std::to_string(n));
        rxtest::TempRoot root;
        DiskFullFrom full(n);
        for (int call = 0; call < 2; ++call) {
            DWORD need = 0, count = 0;
            SetLastError(0);
            const BOOL ok = EnumPortsW(nullptr, 1, nullptr, 0, &need, &count);
            const DWORD e = GetLastError();
            if (!ok && e != ERROR_INSUFFICIENT_BUFFER) EXPECT_EQ(e, static_cast<DWORD>(ERROR_DISK_FULL)) << call;
        }
    }
}

// Calls that store what they make, on a disk that fills at their first,
// second or third write: each answers its Windows error, ERROR_DISK_FULL,
// and no exception leaves it; what failed is not there afterwards, but for
// a printer whose default DEVMODE found no room, which stays without it
// (the mark of a printer an installation makes again) when the disk has no
// room left to take it away either. Once there is room each call works.
TEST_F(Spool, ACallOnAFullDiskAnswersItsWindowsErrorAndLeavesNothingHalfMade) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nTcpIpPrinting=1\r\n");
    // A driver whose configuration file gives the default DEVMODE that
    // AddPrinter stores with the printer's row.
    rxtest::InstallDeliverable("RXCFGTEST.DLL");
    ASSERT_TRUE(RxAddPrinterDriver(u"Cfg Driver", u"RUVA6G2.DLL", u"RUVA6G2.DAT", u"RXCFGTEST.DLL"));
    auto addPrinter = [](const char* name) -> DWORD {
        PRINTER_INFO_2A p{};
        p.pPrinterName = const_cast<LPSTR>(name);
        p.pPortName = const_cast<LPSTR>("LPT1:");
        p.pDriverName = const_cast<LPSTR>("Cfg Driver");
        p.Attributes = 0x240;
        SetLastError(0);
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        if (!h) return GetLastError();
        ClosePrinter(h);
        return ERROR_SUCCESS;
    };
    // The printer's DEVMODE as the spooler gives it: its private size, or
    // -1 when the printer is not there.
    auto devmodeOf = [](const char16_t* name) -> long {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &d)) return -1;
        DWORD need = 0;
        GetPrinterW(h, 2, nullptr, 0, &need);
        std::vector<uint64_t> buf(need / 8 + 1);
        long extra = -1;
        if (need && GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
            extra = info->pDevMode ? info->pDevMode->dmDriverExtra : 0;
        }
        ClosePrinter(h);
        return extra;
    };
    PORT_DATA_1 tcp{};
    tcp.dwVersion = 1;
    tcp.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    tcp.cbSize = sizeof tcp;
    tcp.dwPortNumber = 9100;
    PutWide(tcp.sztPortName, 64, "IP_10.1.2.3");
    PutWide(tcp.sztHostAddress, 49, "10.1.2.3");
    const std::u16string lpr = std::u16string(u"10.1.2.4") + u'\0' + u"lp" + u'\0';
    struct Case {
        const char* what;
        std::function<DWORD()> make;     // ERROR_SUCCESS or the call's error
        std::function<bool()> made;      // what it made is there, whole
        std::function<bool()> halfMade;  // a half-made state is left (nothing: false)
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"a printer whose driver gives its DEVMODE", [&] { return addPrinter("Full"); },
         [&] { return devmodeOf(u"Full") == 40000; }, [&] { return devmodeOf(u"Full") == 0; },
         [&] { RxDeletePrinter(u"Full"); }},
        {"a Standard TCP/IP port", [&] { return Xcv(",XcvMonitor Standard TCP/IP Port", u"AddPort", &tcp, sizeof tcp); },
         [&] { return Ports()["IP_10.1.2.3"] == "Standard TCP/IP Port"; },
         [&] {
             HKEY k = nullptr;
             if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                               u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\"
                               u"IP_10.1.2.3",
                               0, KEY_READ, &k) != ERROR_SUCCESS)
                 return false;
             RegCloseKey(k);
             return true;
         },
         [&] { Xcv(",XcvMonitor Standard TCP/IP Port", u"DeletePort", u"IP_10.1.2.3", 24); }},
        {"a port of the LPR Port monitor",
         [&] { return Xcv(",XcvMonitor LPR Port", u"AddPort", lpr.data(), static_cast<DWORD>(lpr.size() * 2)); },
         [&] { return Ports()["10.1.2.4:lp"] == "LPR Port"; },
         [&] {
             HKEY k = nullptr;
             if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                               u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\10.1.2.4:lp", 0,
                               KEY_READ, &k) != ERROR_SUCCESS)
                 return false;
             RegCloseKey(k);
             return true;
         },
         [&] { Xcv(",XcvMonitor LPR Port", u"DeletePort", u"10.1.2.4:lp", 24); }},
        {"printer data", [&] {
             HANDLE h = Open(u"Office");
             DWORD v = 7;
             return SetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
         },
         [&] {
             HANDLE h = Open(u"Office");
             DWORD v = 0, type = 0, need = 0;
             return GetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), &type, reinterpret_cast<BYTE*>(&v), 4, &need) ==
                        ERROR_SUCCESS &&
                    v == 7;
         },
         [] { return false; },
         [&] { DeletePrinterDataW(Open(u"Office"), const_cast<LPWSTR>(u"Kept")); }},
    };
    AddPrinter(u"Office", u"LPT1:");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool failedAtFirst = false, failedAtSecond = false;
        for (int at = 1; at <= 3; ++at) {
            SCOPED_TRACE("the disk full from write " + std::to_string(at));
            DWORD e = ERROR_SUCCESS;
            {
                DiskFullFrom full(at);
                e = c.make();
            }
            if (e == ERROR_SUCCESS) {
                EXPECT_TRUE(c.made());
            } else {
                EXPECT_EQ(e, static_cast<DWORD>(ERROR_DISK_FULL));
                EXPECT_FALSE(c.made());
                failedAtFirst |= at == 1;
                failedAtSecond |= at == 2;
                if (c.halfMade()) EXPECT_STREQ(c.what, "a printer whose driver gives its DEVMODE");
            }
            c.undo();
            EXPECT_FALSE(c.made());
        }
        // The printer's row, what its driver initialises and its DEVMODE
        // are one write: met by the full disk, nothing of it is stored.
        if (std::string(c.what) == "a printer whose driver gives its DEVMODE")
            EXPECT_TRUE(failedAtFirst && !failedAtSecond) << "the printer is not stored as one write";
        // Room again: the call works.
        EXPECT_EQ(c.make(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(c.made());
        c.undo();
    }
}

// A printer goes from the spooler's store first and from the registry after:
// a removal whose registry part found a full disk (or was killed) is
// finished by the next opening of the store, so that neither a printer
// without its data nor data of a printer that went stays; and a printer made
// again under the name starts without the old one's data.
TEST_F(Spool, APrinterRemovalCutShortIsFinishedByTheNextOpeningOfTheStore) {
    AddPrinter(u"Gone", u"LPT1:");
    DWORD v = 7;
    ASSERT_EQ(SetPrinterDataW(Open(u"Gone"), const_cast<LPWSTR>(u"Kept"), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    const char16_t* key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Gone";
    auto dataKept = [&] {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        RegCloseKey(k);
        return true;
    };
    HANDLE h = Open(u"Gone");
    {
        DiskFullFrom full(2);  // the spooler's store takes the removal, the registry finds no room
        EXPECT_TRUE(DeletePrinter(h)) << GetLastError();
    }
    auto printers = [] {
        DWORD count = 0;
        EnumW<PRINTER_INFO_2W>(PRINTER_ENUM_LOCAL, nullptr, 2, count);
        return count;
    };
    EXPECT_TRUE(dataKept()) << "the registry part of the removal was not met by the full disk";
    EXPECT_EQ(printers(), 0u);
    // The next process (here: the store opened again) finishes the removal.
    const std::string other = root_.path() + "/other";
    InRoot(other, [&] { printers(); });
    printers();
    EXPECT_FALSE(dataKept());
    AddPrinter(u"Gone", u"LPT1:");
    DWORD got = 0, type = 0, need = 0;
    EXPECT_EQ(GetPrinterDataW(Open(u"Gone"), const_cast<LPWSTR>(u"Kept"), &type, reinterpret_cast<BYTE*>(&got), 4,
                              &need),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
