// The stamp of a file or folder on disk: its identity, size, modification
// and change times. What a program keeps of a file (its text, its parse, a
// folder's names) stays good while the stamp is the same: a file written,
// replaced or renamed over gets another one.
#pragma once

#include "rx/wintypes.h"

struct stat;

namespace rx {

struct FileStamp {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtime = 0, ctime = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

RXAPI FileStamp StampOf(const struct stat& st);

// The wall clock in nanoseconds, taken before a file is looked at.
RXAPI long long StampClockNow();

// Whether the file had stayed unchanged for a while (100 ms) before the
// moment `before` (StampClockNow). Only then is a kept reading safe where
// the file system's clock is coarse: a change made within the same tick as
// the reading could leave the stamp as it was.
RXAPI bool Settled(const FileStamp& s, long long before);

}  // namespace rx
