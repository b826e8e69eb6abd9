// snmpd agents on loopback addresses for the tests of the driver manager
// and its front door.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// snmpd on a loopback address at a port (named in the test's snmp.ini),
// answering with the given sysName and sysObjectID; stopped when destroyed.
// ready() once it answers a search. extraConf: more lines of snmpd.conf;
// extraArgs: more arguments of snmpd (a last one may name the endpoints).
class Agent {
public:
    Agent(const std::string& root, const char* address, int port, const std::string& name, const char* objectId,
          const std::string& extraConf = "", const std::vector<std::string>& extraArgs = {});
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A UDP port for the agents of a test, reserved for the test's process
// (rxtest::ReservedPort): no other test takes it between the choice and
// snmpd's start.
int FreeUdpPort();
