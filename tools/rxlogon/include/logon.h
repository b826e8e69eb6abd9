// What Windows does at the next logon after a restart, for the platform
// that never restarts: the recorded restart request (<root>/shutdown.log)
// is cleared, then the values of HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion\RunOnce" run in name order,
// each waited for before the next one starts.
//
// An update waiting for its continuation whose run-once entry went with a
// registry found damaged and replaced gets its entry again from its folder
// first, so that it runs too; the spooler's store is opened first, as the
// service starts before the logon (a damaged one is found and replaced
// then).
//
// A value is deleted before its command starts, so that a command that
// fails or restarts the machine does not run again; a value that cannot be
// deleted is not run (it would run at every logon). A value whose name
// begins with "!" stays until its command has run and ended with 0: a
// command that fails, or that is killed with the logon, runs again at the
// next logon, and so does an update's continuation that ended with 0 but
// left the update's record in its folder, or whose program is missing from
// a staging that still holds the record (its staging stays for it). A continuation stopped after its update was done leaves no
// work folder behind: what it left of its staging (and of any work folder
// of its own) goes once the commands have run, but a folder that holds an
// update's record, which stays.
#pragma once

#include <string>
#include <vector>

struct LogonRun {
    std::u16string name, command;
    long exitCode = -1;  // -1: the command did not start
    bool kept = false;   // the value stays for the next logon
    std::string problem;  // why the value was not run or not deleted; empty when it was
    bool gone = false;    // its program is no longer there: the value was removed
    // Its value was written again from the folder of the update it continues
    // (the entry had gone with a registry found damaged and replaced).
    bool restored = false;
    // It ended otherwise than with 0 (killed, say) after the update it
    // continues was done: the value was removed, nothing is left to run.
    bool finished = false;
    // It ended with 0, yet the record of the update it continues is still
    // in its folder: the update is not done, and the value stays.
    bool unfinished = false;
    std::u16string update;  // the folder of the update it continues; empty when none
    // What was done before it ran: the staged program files of Setup's
    // update taken again from its media, or named as lost.
    std::vector<std::string> notes;
};

// The commands met, in order. When the run-once values cannot be read (a
// full disk, a damaged registry) *failure says why and nothing runs; a key
// that does not exist is no failure.
std::vector<LogonRun> RunLogon(std::string* failure = nullptr);
