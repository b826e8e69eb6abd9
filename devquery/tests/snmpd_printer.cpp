/*
 * Runs a real snmpd on loopback as the device for the query tests, and a UDP relay that can drop,
 * delay or replace its answers. Building the printer writes the fixture, snmpd.conf and the access
 * library's port setting below the state root, forks snmpd and then queries it through that
 * library until something answers. The relay has one thread, which asks the test's rule about each
 * request and passes it to the device's port. Both depend on ruvaqsn.ini, which names a single
 * port, so a test that puts the relay in between must call UseSnmpPort after the printer is up.
 */
#include "snmpd_printer.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rx/paths.h"
#include "rxtest.h"
#include "snmpaccess.h"

namespace dqtest {
namespace {

const char kSnmpd[] = "/usr/sbin/snmpd";
const char kPython[] = "/usr/bin/python3";

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Worked out at each call and not kept, so the settings follow the state root in force at that
// moment.
std::string WindowsFolder() { return rx::StateRoot() + "/windows"; }

}  // namespace

int FreeUdpPort() { return rxtest::ReservedPort(); }

void UseSnmpPort(int port, int timeoutMs, int retries) {
    // The three keys are written together, so a call that is meant to change the port also sets
    // the time-out and retries, to 300 ms and 1 if they are not given.
    rxtest::WriteFile(WindowsFolder() + "/ruvaqsn.ini", "[SNMPAccess]\r\nPort=" + std::to_string(port) +
                                                           "\r\nTimeout=" + std::to_string(timeoutMs) +
                                                           "\r\nRetries=" + std::to_string(retries) + "\r\n");
}

void SetDeviceQuerySettings(const std::string& lines) {
    rxtest::WriteFile(WindowsFolder() + "/ruvaqbc.ini", "[DeviceQuery]\r\n" + lines);
}

std::string PrinterFixture() { return rxtest::ReadFile(std::string(RX_SOURCE_DIR) + "/devquery/tests/fixtures/printer.txt"); }

std::string FeedUnitsFixture() {
    const std::string base = PrinterFixture();
    std::string kept;
    for (size_t at = 0; at < base.size();) {
        const size_t end = base.find('\n', at);
        // Keeps the line's newline, so kept lines can be joined as they are. A last line without
        // one runs to the end of the text.
        const std::string line = base.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? base.size() : end + 1;
        // rfind from position 0 is a starts-with test. The closing dot and space matter: without
        // the dot, a name going on with 5.10 would match 5.1 as well.
        if (line.rfind(".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.", 0) == 0 || line.rfind(".1.3.6.1.2.1.1.1.0 ", 0) == 0)
            continue;
        kept += line;
    }
    // The last two numbers of each name are column and row, so .3.2 is the name of the second
    // unit. The old rows had to go first, or the same names would appear twice.
    return kept + ".1.3.6.1.2.1.1.1.0 string VARSEL TORDANE RXB\n"
                  ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.1.1 integer 1\n.1.3.6.1.4.1.32473.1.1.1.5.6.5.1.2.1 integer 3\n"
                  ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.3.1 string RW-310\n"
                  ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.1.2 integer 2\n.1.3.6.1.4.1.32473.1.1.1.5.6.5.1.2.2 integer 3\n"
                  ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.3.2 string RW-320\n";
}

DEVQUERYTARGET Device(const char* host, const char* community) {
    // The record starts as zeros and strncpy leaves the last octet alone, so both texts stay
    // terminated; a longer one is cut without notice.
    DEVQUERYTARGET d{};
    d.version = 1;
    d.kind = BDC_KIND_SNMP;
    std::strncpy(d.host, host, sizeof d.host - 1);
    d.port = 161;
    std::strncpy(d.community, community, sizeof d.community - 1);
    return d;
}

SnmpdPrinter::SnmpdPrinter(const std::string& fixture, const std::vector<std::string>& communities) {
    if (!Executable(kSnmpd) || !Executable(kPython)) {
        why_ = "net-snmp's snmpd (package snmpd) or python3 is not installed: SNMP tests skipped";
        return;
    }
    // Set before the start is tried: from here a failure makes REQUIRE_SNMPD fail the test, where
    // a missing program only skips it.
    available_ = true;
    const std::string dir = rx::StateRoot() + "/snmpd";
    ::mkdir(dir.c_str(), 0700);
    rxtest::WriteFile(dir + "/fixture.txt", fixture);
    // A port reserved for this process; should a program outside the tests
    // hold it all the same, snmpd says so and another is taken.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Only a taken port is worth another try. Any other failure would probably repeat, and
        // each try can last minutes.
        if (Start(dir, communities) || !rxtest::SaysPortTaken(why_)) return;
    }
}

bool SnmpdPrinter::Start(const std::string& dir, const std::vector<std::string>& communities) {
    port_ = FreeUdpPort();
    std::string conf = "agentAddress udp:127.0.0.1:" + std::to_string(port_) + "\n";
    // A request with a community not listed here gets no answer, which the tests for wrong
    // communities rely on.
    for (const std::string& c : communities) conf += "rocommunity " + c + " 127.0.0.1\n";
    conf += std::string("pass_persist .1.3.6.1 ") + kPython + " " + RX_SOURCE_DIR +
            "/devquery/tests/fixtures/printer_agent.py " + dir + "/fixture.txt\n";
    rxtest::WriteFile(dir + "/snmpd.conf", conf);
    // Has to come before the polling below, because the access library takes snmpd's port from
    // this file.
    UseSnmpPort(port_);

    const std::string log = dir + "/snmpd.log";
    const std::string persist = dir + "/persist";
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::string envPersist = "SNMP_PERSISTENT_DIR=" + persist;
        std::string confPath = dir + "/snmpd.conf";
        // -f keeps snmpd in the foreground, so the forked pid is the daemon itself. -Lo logs to
        // standard output, which now leads to the log file, and -C with -c limits the
        // configuration to the file just written.
        char* const argv[] = {const_cast<char*>(kSnmpd), const_cast<char*>("-f"),  const_cast<char*>("-Lo"),
                              const_cast<char*>("-C"),    const_cast<char*>("-c"),  confPath.data(),
                              const_cast<char*>("-M"),    const_cast<char*>("/dev/null"),
                              const_cast<char*>("-I"),    const_cast<char*>("pass_persist,vacm_conf"), nullptr};
        char* const envp[] = {envPersist.data(), const_cast<char*>("MIBS="), const_cast<char*>("PATH=/usr/bin:/bin"),
                              nullptr};
        ::execve(kSnmpd, argv, envp);
        ::_exit(127);
    }
    if (pid < 0) {
        why_ = "fork failed";
        return false;
    }
    pid_ = pid;
    // Up when it answers anything (an error answer counts).
    GENADDR addr{};
    addr.family = 2;
    addr.address = htonl(INADDR_LOOPBACK);
    // The first number counts those that follow: seven parts, 1.3.6.1.2.1.1.
    const uint16_t sysDescr[] = {7, 1, 3, 6, 1, 2, 1, 1};
    // A loaded machine may take long to start snmpd: up to three minutes,
    // unless it ends first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        SNMPAccess access;
        int32_t zero = 0;
        uint8_t buf[256];
        uint32_t len = sizeof buf;
        int rc = access.SNMPQuery(SNMP_OPCODE_GET, addr, communities.empty() ? "x" : communities[0].c_str(), 512,
                                  sysDescr, nullptr, 1, 2, &zero, 1, 4, &len, buf, 0);
        if (rc != SNMPACCESS_NOANSWER) {
            running_ = true;
            return true;
        }
        int status = 0;
        // Looks without waiting whether snmpd has already ended. Its pid is then used up and may
        // be given to another process, so it is forgotten here and the destructor sends it no
        // signal.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "snmpd did not answer on 127.0.0.1:" + std::to_string(port_) + "; its log:\n";
    // The log goes into the reason because the constructor searches that text for a taken port. If
    // it cannot be read, the reason stands without it.
    try {
        why_ += rxtest::ReadFile(log);
    } catch (...) {
    }
    return false;
}

SnmpdPrinter::~SnmpdPrinter() {
    // Nothing was started, or it has been reaped already. The check is vital: kill with -1 would
    // signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Up to 200 waits of 10 ms, about two seconds, for an orderly end. After that SIGKILL and a
    // blocking wait make sure that no process is left behind.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

namespace {

// One BER header at `at`: its tag and the length of its content, which must
// lie within the octets; `at` moves to the content.
bool Header(const uint8_t* p, size_t size, size_t& at, uint8_t& tag, size_t& length) {
    if (at + 2 > size) return false;
    tag = p[at++];
    size_t n = p[at++];
    // Long form: the low seven bits say how many length octets follow. 82 01 2C gives k = 2 and n
    // = 1 * 256 + 44 = 300. A count of 0, the indefinite form, is refused.
    if (n & 0x80) {
        size_t k = n & 0x7F;
        if (k == 0 || k > 4 || at + k > size) return false;
        for (n = 0; k > 0; --k) n = n << 8 | p[at++];
    }
    length = n;
    return at + length <= size;
}

}  // namespace

// Walks the message without building a tree. Header stops at an element's content, so going on
// from there enters the element, while adding its length skips it.
std::string FirstBindingName(const uint8_t* p, size_t size) {
    size_t at = 0, length = 0;
    uint8_t tag = 0;
    if (!Header(p, size, at, tag, length) || tag != 0x30) return {};
    for (int i = 0; i < 2; ++i) {  // version, community
        if (!Header(p, size, at, tag, length)) return {};
        at += length;
    }
    // Accepts any request type, as only the top three bits are compared: A0 (get) and A1
    // (get-next) both pass.
    if (!Header(p, size, at, tag, length) || (tag & 0xE0) != 0xA0) return {};
    for (int i = 0; i < 3; ++i) {  // request-id, error-status, error-index
        if (!Header(p, size, at, tag, length)) return {};
        at += length;
    }
    if (!Header(p, size, at, tag, length) || tag != 0x30 || !Header(p, size, at, tag, length) || tag != 0x30 ||
        !Header(p, size, at, tag, length) || tag != 0x06 || length == 0)
        return {};
    const size_t end = at + length;
    // The first octet holds two parts as 40 * x + y: 43 gives "1.3".
    std::string text = std::to_string(p[at] / 40) + "." + std::to_string(p[at] % 40);
    unsigned long long v = 0;
    for (++at; at < end; ++at) {
        // Seven bits per octet, and a set top bit means that more follow. 81 FD 59 gives 1, then
        // 253, then 253 * 128 + 89 = 32473.
        v = v << 7 | (p[at] & 0x7F);
        if (!(p[at] & 0x80)) {
            text += "." + std::to_string(v);
            v = 0;
        }
    }
    return text;
}

FaultyLink::FaultyLink(int devicePort, Rule rule) : devicePort_(devicePort), rule_(std::move(rule)) {
    for (int attempt = 0; attempt < 5 && listen_ < 0; ++attempt) {
        port_ = rxtest::ReservedPort();
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            listen_ = s;
        else if (s >= 0)
            ::close(s);
    }
    // Started once the socket is bound, so a request sent right after construction waits in its
    // queue. Without a socket there is no thread, and ok() is false.
    if (listen_ >= 0) thread_ = std::thread([this] { Serve(); });
}

FaultyLink::~FaultyLink() {
    stop_ = true;
    // The socket may be closed only after the thread has ended, since Serve polls it until then.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
}

// The system's own socket calls: in a unity build with the Windows Sockets
// layer their names are macros of that layer, which the parentheses keep out.
void FaultyLink::Serve() {
    std::vector<uint8_t> in(65536), answer(65536);
    while (!stop_) {
        pollfd wait{listen_, POLLIN, 0};
        // The short wait is what lets the loop notice stop_ within about 50 ms when no requests
        // come.
        if (::poll(&wait, 1, 50) != 1) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = (::recvfrom)(listen_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        // Every datagram gets a number, so a retry by the library counts as a new request. The
        // rule runs on this thread, and whatever it shares with the test needs its own protection.
        const LinkStep step = rule_(requests_++, FirstBindingName(in.data(), static_cast<size_t>(n)));
        if (step.kind == LinkStep::kDrop) continue;
        if (step.kind == LinkStep::kReplace) {
            (::sendto)(listen_, step.octets.data(), step.octets.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
            continue;
        }
        // A new connected socket for each request: it takes datagrams from the device's port
        // alone, and a late answer to an earlier request cannot be mistaken for this one's.
        const int up = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in device{};
        device.sin_family = AF_INET;
        device.sin_port = htons(static_cast<uint16_t>(devicePort_));
        device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ssize_t got = -1;
        if (up >= 0 && ::connect(up, reinterpret_cast<sockaddr*>(&device), sizeof device) == 0 &&
            ::send(up, in.data(), static_cast<size_t>(n), 0) == n) {
            pollfd answered{up, POLLIN, 0};
            if (::poll(&answered, 1, 5000) == 1) got = ::recv(up, answer.data(), answer.size(), 0);
        }
        if (up >= 0) ::close(up);
        // A device that gave no answer within five seconds looks the same to the client: nothing
        // is sent back.
        if (got <= 0) continue;
        // Sleeps in steps of 10 ms so that the destructor is not held up; a delay of 25 becomes
        // three steps, 30 ms. Later requests wait meanwhile, as one thread serves them all.
        for (int waited = 0; waited < step.delayMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (::sendto)(listen_, answer.data(), static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

}  // namespace dqtest
