// A printer on loopback for the device query tests: net-snmp's snmpd on
// 127.0.0.1 and a free port, answering from a fixture through the
// pass_persist script fixtures/printer_agent.py.
#pragma once

#include <string>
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

}  // namespace dqtest

// Skips a test when snmpd is not installed; fails it when it is and does
// not come up.
#define REQUIRE_SNMPD(printer)                                                  \
    do {                                                                        \
        if (!(printer).available()) RX_CANNOT_RUN() << (printer).why();         \
        ASSERT_TRUE((printer).running()) << (printer).why();                    \
    } while (0)
