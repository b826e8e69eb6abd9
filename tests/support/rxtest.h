// Helpers shared by the test programs.
#pragma once

#include <string>

namespace rxtest {

// A fresh, empty state root for one test: RX_ROOT points at a new folder
// under the system temporary directory until the object is destroyed. The
// folder is removed afterwards unless RX_KEEP_TEST_ROOT is set.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Folder the build wrote the deliverables and platform libraries to.
std::string BinDir();
// Copies a built deliverable (e.g. "RUVA6G2.DLL") into the driver directory
// of the current state root; returns its path there.
std::string InstallDeliverable(const std::string& fileName);
// Reads and writes whole files.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A port for a server a test starts (snmpd, a Python server, a listener),
// or for one nobody may answer on: reserved for this process to its end.
// It is drawn below the range the kernel hands out to sockets bound to no
// port (ip_local_port_range), so that no program's own socket takes it in
// passing, and held by a lock in the temporary folder, so that no other
// test process, of this build or another, draws it while this one runs;
// when drawn nothing holds it on any address, in UDP or TCP (trial binds on
// the wildcard address). 0 when none is left.
int ReservedPort();

// Waits until the log of a server the test started holds `text` (what it
// says once it listens: snmpd's "NET-SNMP version"), at most `seconds`.
// False when the process `pid` ended first (it is reaped then, and *ended
// set) or the time ran out.
bool WaitUntilSaid(const std::string& log, const std::string& text, int pid, int seconds, bool* ended = nullptr);

// Whether a server's own words say that it could not have its address (a
// program outside the tests took the reserved port): snmpd's "Error opening
// specified endpoint", "Address already in use".
bool SaysPortTaken(const std::string& said);

// The person the calls of this process act for (RX_USER_NAME; none, the
// login's, for nullptr) until the object is destroyed; the one before
// comes back after.
class AsPerson {
public:
    explicit AsPerson(const char* who);
    ~AsPerson();
    AsPerson(const AsPerson&) = delete;
    AsPerson& operator=(const AsPerson&) = delete;

private:
    std::string before_;
    bool had_ = false;
};

}  // namespace rxtest
