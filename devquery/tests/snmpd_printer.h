// A printer on loopback for the device query tests: net-snmp's snmpd on
// 127.0.0.1 and a free port, answering from a fixture through the
// pass_persist script fixtures/printer_agent.py.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ruvaqbc.h"
#include "need.h"

namespace dqtest {

class SnmpdPrinter {
public:
    // fixture: the text of a fixture file (see printer_agent.py). The state
    // root must exist already: the SNMP access library's settings
    // ("ruvaqsn.ini") are written there to reach this port.
    explicit SnmpdPrinter(const std::string& fixture, const std::vector<std::string>& communities = {"devcom", "mervok"});
    ~SnmpdPrinter();
    SnmpdPrinter(const SnmpdPrinter&) = delete;
    SnmpdPrinter& operator=(const SnmpdPrinter&) = delete;

    // False with a reason when snmpd or python3 is not installed.
    bool available() const { return available_; }
    // False with a reason when it was installed but did not come up.
    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }

private:
    // Starts snmpd on a port of its own; false with the reason in why_.
    bool Start(const std::string& dir, const std::vector<std::string>& communities);

    bool available_ = false;
    bool running_ = false;
    std::string why_;
    int port_ = 0;
    int pid_ = -1;
};

// The fixture of a well-behaved printer (fixtures/printer.txt).
std::string PrinterFixture();
// The same printer answering as one of the driver's family ("VARSEL
// TORDANE RXB") with two paper feed units in its option table (RW-310,
// RW-320): what the installed-options page's query takes over.
std::string FeedUnitsFixture();
// Writes ruvaqsn.ini: the SNMP port, time-out and retries.
void UseSnmpPort(int port, int timeoutMs = 300, int retries = 1);
// Writes ruvaqbc.ini with the given [DeviceQuery] lines.
void SetDeviceQuerySettings(const std::string& lines);
// A UDP port on 127.0.0.1 that nobody listens on, reserved for the test's
// process (rxtest::ReservedPort): no other test starts a server on it.
int FreeUdpPort();
// A device record for the host and community.
DEVQUERYTARGET Device(const char* host = "127.0.0.1", const char* community = "devcom");

// What the link does with one request.
struct LinkStep {
    enum Kind { kForward, kDrop, kReplace } kind = kForward;
    std::vector<uint8_t> octets;  // kReplace: sent back instead of the device's answer
    int delayMs = 0;              // kForward: the answer waits this long
};

// A link between the SNMP access library and the printer on loopback that
// a test makes fail: a UDP port of its own (point ruvaqsn.ini at it) whose
// requests go one by one to the device's port. `rule` decides for each
// request, given its number (from 0, over the link's life) and the name of
// its first binding ("1.3.6.1..."): hand it on and pass the answer back
// (at once or later), say nothing (a device that stopped answering), or
// answer with other octets (a device whose answers are not BER).
class FaultyLink {
public:
    using Rule = std::function<LinkStep(int request, const std::string& firstName)>;
    FaultyLink(int devicePort, Rule rule);
    ~FaultyLink();
    FaultyLink(const FaultyLink&) = delete;
    FaultyLink& operator=(const FaultyLink&) = delete;
    bool ok() const { return listen_ >= 0; }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void Serve();
    int devicePort_;
    Rule rule_;
    int port_ = 0;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The request's first binding's name as dotted text, empty when the
// octets are no SNMP request.
std::string FirstBindingName(const uint8_t* octets, size_t size);

}  // namespace dqtest

// Skips a test when snmpd is not installed; fails it when it is and does
// not come up.
#define REQUIRE_SNMPD(printer)                                                  \
    do {                                                                        \
        if (!(printer).available()) RX_CANNOT_RUN() << (printer).why();         \
        ASSERT_TRUE((printer).running()) << (printer).why();                    \
    } while (0)
