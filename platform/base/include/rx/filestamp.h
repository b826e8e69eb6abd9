// The stamp of a file or folder on disk: its identity, size, modification
// and change times. What a program keeps of a file (its text, its parse, a
// folder's names) stays good while the stamp is the same: a file written,
// replaced or renamed over gets another one.
#pragma once

#include <string>
#include <vector>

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

// A record of what runs found of files (their stamps when last found as
// they should be), kept as lines of tab-separated fields; a record that is
// missing, damaged or cannot be written only costs the next run a reading.
// ReadStampRecord: the lines of `fields` fields (the last one holds the
// rest of its line); a line cut short is left out.
RXAPI std::vector<std::vector<std::string>> ReadStampRecord(const std::string& path, size_t fields);
// Written whole under a name of this process's own, then renamed over the
// record (what a killed run left beside it goes first); no lines: the
// record goes.
RXAPI void WriteStampRecord(const std::string& path, const std::vector<std::string>& lines);

// Looking at files once per operation (a wizard's start, a language
// change). Inside a FileLookScope on this thread, NoticedStat answers a
// file below the state root from what an earlier look found, for as long as
// the kernel sent no change notice (inotify) about the folders from the
// state root down to the file; the first NoticedStat of a scope takes in
// the notices that arrived since, in one system call where a stat of every
// file would cost one each. Within one scope a file is looked at once:
// what changes while the scope lasts is seen by the next scope. Outside a
// scope, for a file elsewhere, or where the kernel gives no notices, it is
// stat(2). Answers as stat does: 0, or -1 with errno.
RXAPI int NoticedStat(const std::string& linuxPath, struct stat& st);

class RXAPI FileLookScope {
public:
    FileLookScope();
    ~FileLookScope();
    FileLookScope(const FileLookScope&) = delete;
    FileLookScope& operator=(const FileLookScope&) = delete;
};

}  // namespace rx
