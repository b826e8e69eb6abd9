// What Windows does at the next logon after a restart, for the platform
// that never restarts: the recorded restart request (<root>/shutdown.log)
// is cleared, then the values of HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion\RunOnce" run in name order.
// Each value is deleted before its command starts, and each command is
// waited for before the next one starts.
#pragma once

#include <string>
#include <vector>

struct LogonRun {
    std::u16string name, command;
    long exitCode = -1;  // -1: the command could not start
};

// The commands run, in order.
std::vector<LogonRun> RunLogon();
