// The continuation of a driver update in the staged installer after the
// restart: a small dialog while a worker installs the new drivers, brings
// the printers back on their ports with their locations, default and
// settings, and registers the uninstaller.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pagecore.h"

// Posted by the worker: wParam 1 done, 2 failed.
inline constexpr UINT kRebootedDoneMessage = WM_USER + 1;

class PageRebooted : public PageCore {
public:
    int GetTemplateId() const override { return 173; }
    const PAGETEXT* GetTextTable() const override;
    // Returns only after the worker has ended, even when the dialog was
    // closed before: the program never ends in the middle of the update.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override {}

private:
    void ShowFailure();
    std::thread worker_;
    std::atomic<int> result_{0};
    std::atomic<bool> finished_{false};
    bool told_ = false;
};

// The outcome of one walk over Restart.dat.
struct RestartOutcome {
    int errors = 0;
    int installed = 0;     // drivers installed
    bool resumed = false;  // an earlier start began to install the drivers (and ended before it registered them)
    int done = 0;          // lines done
    int kept = 0;          // lines left for a later start
    bool unterminated = false;
    std::string why;       // what failed first, with the system's reason
    // What of the record cannot be read (DescribeRestartDamage); empty when
    // it is whole.
    std::string damage;
    // The record is missing while printers whose settings the update saved
    // are not installed (damage, "is missing, ...", names them): nothing of
    // it could be read.
    bool missing = false;
    std::vector<std::u16string> back;  // the printers its lines brought back (or found back)
};

// The walk over the Restart.dat of folder (the staged program's folder): a
// driver that fails to install stops it at its line, which waits for a later
// start with every line after it; a printer that cannot be added waits too,
// and the walk goes on. The file then holds only the lines not done
// (written whole under a temporary name) and is deleted when none remain,
// unless removeWhenDone is false: then the caller deletes it once what
// follows the walk (the registration, the settings) is done too, and a start
// cut short before that walks the done lines again.
// Without a file: errors 1; but a file that is missing while printers
// whose settings the update saved (in the staging) are not installed was
// lost after the update removed them: a damaged record of which nothing
// could be read (missing, damage naming them), with no error of its own.
// Lines that cannot be read are not walked (RestartOutcome::damage names
// them); with nothing else left, a damaged record is set aside
// (SetAsideDamagedRecord) rather than deleted.
RestartOutcome ContinueUpdate(const std::u16string& folder, bool removeWhenDone = true);

// Renames the Restart.dat of folder to Restart.damaged: the update ends,
// and what the record held stays to be looked at. false when it cannot.
bool SetAsideDamagedRecord(const std::u16string& folder);

// The worker of PageRebooted: the walk, the uninstaller registration, the
// settings restore; posts kRebootedDoneMessage to window. Its result: 1
// done, 2 failed.
DWORD dorestprocessThread(HWND window);
