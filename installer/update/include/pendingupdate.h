// An update of the printer driver that stopped before it finished: the
// wizard's staged installer whose continuation waits for the next logon (a
// "Quillet<tick>" work folder with Restart.dat and the run-once entry that
// starts it), or the update of rxinstall ("QuilletUpdate" with its
// journal). No live run holds either. Every door names it and can finish it.
#pragma once

#include <string>
#include <vector>

#include "rx/wintypes.h"

struct PendingUpdate {
    std::u16string folder;   // Windows path, without its closing backslash
    bool byCommand = false;  // rxinstall's update, not the wizard's
    std::u16string command;  // the run-once command that finishes it; empty when none is registered
    std::vector<std::u16string> drivers, printers;  // what Restart.dat brings back
};

// The updates that wait, the wizard's first.
std::vector<PendingUpdate> FindPendingUpdates();

// The printers as one text: "A, B"; empty when there are none.
std::u16string JoinedPrinters(const PendingUpdate& update);

// Finishes it now, as the next logon would: runs its command and waits.
// Its exit code in *exitCode (-1 when it could not start); the run-once
// entry goes once the command ended with 0. 1 when the update is done (its
// record is gone).
int FinishPendingUpdate(const PendingUpdate& update, long* exitCode);

// Starts its command and does not wait (a program that must end first so
// that the continuation can run, as Setup). 1 when it started.
int StartPendingUpdate(const PendingUpdate& update);
