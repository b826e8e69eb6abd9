// Folder-tree copy, clear and delete for the installer, the work-folder
// name, the Program Files folder and a wide search. Paths are Windows paths
// without a trailing "\". Links to folders are never followed into: a
// deletion removes the link itself, and a copy takes a link's target only
// when it lies inside the tree being copied.
#pragma once

#include <string>

#include "rx/wintypes.h"

int RemoveReadonlyAttrInDir(const WCHAR* folder);
int CpyDirsOnly(const WCHAR* sourceFolder, const WCHAR* targetFolder, int flag);
int CpyFilesInDir(const WCHAR* sourceFolder, const WCHAR* targetFolder, int failIfExists);
int CpyFilesInDirExcept(const WCHAR* sourceFolder, const WCHAR* targetFolder, const WCHAR* exceptName,
                        int failIfExists);
int CpyFilesInDirOnlyExts(const WCHAR* sourceFolder, const WCHAR* targetFolder, const WCHAR* const* extensions,
                          int count, int failIfExists);
// The files of the folder itself (no sub-folders), but for those named in
// exceptNames (a list ending in nullptr) when given.
int CpyOnlyFilesInDir(const WCHAR* sourceFolder, const WCHAR* targetFolder, int failIfExists,
                      const WCHAR* const* exceptNames = nullptr);
void DelFilesInDir(const WCHAR* folder, int removeFolder);
// A fresh, owner-only folder "<temp>Quillet<tick>" (another suffix on a
// collision); out ends in "\". No folder: out empty and created 0. The
// folder is this process's while it runs (an owner file beside it,
// "<folder>.owner", locked); DelFilesInDir removing it lets it go. The work
// folders that runs which ended left behind are removed first, but for one
// that holds a continuation (Restart.dat) a run-once entry will start, or
// the journal of rxinstall's update ("QuilletUpdate").
std::u16string& MakeTempWorkDir(std::u16string& out, int* created);
// Lets go of a work folder this process holds, leaving it and its owner
// file for another run to take (a staging handed to its continuation).
void LetGoWorkDir(const WCHAR* folder);
// Whether a live run (this process or another) holds the work folder.
int WorkDirInUse(const WCHAR* folder);
// Takes a work folder another run made as this process's own while it runs
// (the continuation that runs in it); 0 when another process holds it.
int HoldWorkDir(const WCHAR* folder);
// Every folder along the path. 0 for a path longer than 263 characters,
// and when the folder is not there afterwards, with the error of the
// first folder that could not be made (ERROR_DISK_FULL on a full disk).
int CreateDirChain(const WCHAR* path);
std::u16string& getProgramFilesDir(std::u16string& out);
const WCHAR* FindLastCharW(const WCHAR* text, WCHAR character);
