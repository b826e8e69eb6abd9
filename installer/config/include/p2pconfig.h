// The peer-to-peer port monitor package of the installer media (P2P.ini in
// the P2P folder) against the monitor installed in the system folder.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

// Field widths of the P2P.ini values, terminator included.
inline constexpr size_t kP2PListBytes = 1024;
inline constexpr size_t kP2PNameBytes = 256;
inline constexpr size_t kP2PPrefixBytes = 10;

// 1 when the package's monitor (P2P.ini [Install] MonitorFile in p2pFolder)
// is newer than the installed one ([Install] CopyToSys in systemFolder) or
// none is installed; 0 when the installed one is the same or newer or the
// package's version cannot be read. *installedLang: the language id under
// which the installed monitor was found, 0 when none.
int CheckP2PMonitorVersion(const char* p2pFolder, const char* systemFolder, WORD* installedLang);
// The file lists of the installed monitor (system files then help files
// after a comma; Windows files). 1 when it is installed, else 0 and both
// empty. Each output holds kP2PListBytes.
int GetP2PMonitorFileNames(const char* p2pFolder, const char* systemFolder, char* systemFiles, char* windowsFiles);
// The four parts (major, minor, build, revision) of a file's version.
int GetFileVersionParts(WORD parts[4], const char* path);
// Appends the value of key (nothing when empty or absent) to a comma
// separated list kept in capacity bytes. 0, with the list unchanged, when the
// value does not fit whole.
int AppendIniList(char* list, size_t capacity, const char* section, const char* key, const char* iniPath);
