// A command told to stop (SIGTERM, SIGINT) ends as its own code says: the
// signal handler only writes the signal's number into a pipe, and a thread
// of the process's own reads it and runs the command's ending (which may
// lock, remove files and print, none of which a handler may do). A second
// signal ends the process as the signal does by default.
#pragma once

#include "rx/wintypes.h"

namespace rx {

// Watches for SIGTERM and SIGINT from now on: `onStop` runs on the
// watching thread with the signal's number and ends the process itself
// (conventionally with _exit(128 + signal)).
RXAPI void WatchStopSignals(void (*onStop)(int signal));
// "SIGTERM", "SIGINT", or "a signal".
RXAPI const char* StopSignalName(int signal);

}  // namespace rx
