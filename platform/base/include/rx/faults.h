// The fault switch: a test switch that makes a process meet the two faults
// a person's machine meets in the middle of an installation, at a chosen
// point and without any timing: the process is killed (power lost, the task
// ended), or the disk is full.
//
// Steps are named checkpoints the installer's code passes (rx::FaultStep:
// "install.driver-copied", "uninstall.printer-removed", ...), and rxprint
// while it makes its own printer ("rxprint.printer-added"); writes are
// counted wherever the platform writes a file (rx::FaultWrite: WriteFile,
// CopyFileW, the profile files, the SetupAPI file queues and OEM INF copies,
// the registry and spooler stores, spool and delivered files, the spooler's
// driver and package copies, shell links, the installer's own downloads and
// continuation file).
//
// The switch is read from the environment when the process first passes a
// step or counts a write, and child processes (Membrix.exe, Parvex.exe,
// rxlogon, the staged Setup, the UNC print child) inherit it:
//
//   RX_FAULT_STOP_AT=N        the Nth step ends the process as if killed
//                             (SIGKILL: no destructor, no clean-up, no flush)
//   RX_FAULT_DISK_FULL_AT=N   the Nth write and every later one fail as on a
//                             full disk: errno ENOSPC, ERROR_DISK_FULL for the
//                             platform's callers, SQLITE_FULL inside the
//                             SQLite stores (which roll the transaction back)
//   RX_FAULT_TRACE=FILE       each step and each counted write appends one
//                             line to FILE (created when missing):
//                               step  TAB <steps> TAB <writes> TAB <pid> TAB <name>
//                               write TAB <steps> TAB <writes> TAB <pid> TAB <path> [TAB full]
//                             where <steps> and <writes> count up to and with
//                             this line.
//   RX_FAULT_PAUSE_AT=TEXT    the first step named TEXT, or the first counted
//   RX_FAULT_PAUSE_FIFO=PATH  write to a path holding TEXT, waits there
//                             (before the write) in the thread that reached
//                             it: it opens the FIFO PATH to read, which waits
//                             for a writer, and goes on when the writer closes
//                             it. A test opening PATH to write is so released
//                             exactly when the process has got there, holds
//                             it there as long as it likes (to start another
//                             command, to send it a signal) and lets it go on
//                             by closing PATH, which the process then
//                             removes: the pause is met once in a run (a
//                             process finding no FIFO goes on at once).
//
// With a trace the counts are shared: every process writing the same trace
// (a run and the children it starts) counts on from its last line, so that
// N numbers the steps and writes of the whole run in the order they happen.
// Without one each process counts its own. A test records the step list of a
// run once (the trace of a run without faults) and then runs each point from
// a copy of the state root with the same numbers.
//
// A write counts once per file it makes or changes (the first WriteFile on a
// handle, one file copy, one profile write), once per store transaction (at
// its first page written), and once for the files of one operation that puts
// them in place together (a file queue's commit, a driver's files added to
// the spooler, a package uploaded to the driver store). The further writes
// of a file or an operation already counted fail too once the disk is full.
#pragma once

#include <string_view>

#include "rx/wintypes.h"

namespace rx {

// Passes the step `name` (a short text without tabs or line breaks): its
// line goes to the trace, and when it is the switch's stop step the process
// ends here as if killed.
RXAPI void FaultStep(std::string_view name);

// Counts a write about to be made to `path` (a Linux path, for the trace).
// True when the disk is full at this write: the caller fails it as it fails
// on ENOSPC (errno is set to ENOSPC). Nothing is counted and false is
// answered while no switch is set.
RXAPI bool FaultWrite(std::string_view path);

// Whether the switch's disk is full already in this process, without
// counting: for the further writes on a file whose first write counted.
RXAPI bool FaultDiskFull();

// Whether any fault switch is set for this process.
RXAPI bool FaultSwitchOn();

// Tests: reads the switch from the environment again and starts the counts
// of this process afresh (a shared trace keeps its own).
RXAPI void FaultSwitchReload();

}  // namespace rx
