// File times of open files and their conversions: GetFileTime over fstat,
// FileTimeToLocalFileTime by the local time zone of the moment (as Windows
// does), FileTimeToSystemTime by the calendar.
#pragma once

#include "rx/winbase.h"

RXAPI BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                       FILETIME* lpLastWriteTime);
RXAPI BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
RXAPI BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);
