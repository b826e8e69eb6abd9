// The owner files of the installer's work folders in the temporary folder
// ("Quillet..." beside "Quillet....owner", locked by the process that holds
// the folder), and the sweep of the folders whose runs ended without
// removing them. The fewest dependencies (the registry, the spooler's
// printers and the base), so that every door of an update (Setup,
// rxinstall, rxlogon) runs the same sweep.
#pragma once

#include <string>
#include <vector>

// Beside an update's Restart.dat in its work folder: the command that
// continues the update (its run-once entry's), in UTF-8, so that an update
// whose entry went with a registry found damaged and replaced is still
// found and finished (pendingupdate.h).
inline constexpr char16_t kContinuationNoteName[] = u"Continuation.txt";

// Whether a command is rxinstall's update (the program rxinstall, then
// "update").
bool IsCommandUpdate(const std::u16string& command);
// Whether the settings index of Setup's staging (Linux path, its
// UPIINFO.DAT) names a printer that is not installed: one the update removed
// and has not brought back.
bool StagingKeepsLostPrinters(const std::string& folder);
// Whether Setup's staging (Linux path) lost its Restart.dat after its update
// removed printers: the file is gone, yet the staging's run-once entry
// names it and its settings index (UPIINFO.DAT) names printers that are not
// installed. Its continuation goes on as from a damaged record of which
// nothing can be read.
bool StagedRecordLost(const std::string& folder);
// The owner file of a work folder (Linux path).
std::string OwnerFileOf(const std::string& folder);
// Locks the owner file of a folder (making it when missing; with fresh, only
// a new one); the locked file's descriptor, or -1 when it cannot be made or
// another process holds it.
int LockOwner(const std::string& folder, bool fresh);
// What holds a work folder, as its holder wrote it in the owner file it
// locked (a lock taken empties the file first): an uninstall that drops
// the update notes itself (NoteHeldByUninstall), so that a continuation
// that finds the folder in use says what holds it.
void NoteHeldByUninstall(int lockedOwner);
void ClearHolderNote(int lockedOwner);
bool HeldByUninstall(const std::string& folder);
// Removes the work folders in the temporary folder (Linux path) whose owner
// file no process holds, but for a staging whose continuation is still to
// run: its Restart.dat is there and its run-once entry names it (or, for
// rxinstall's own "QuilletUpdate", the same command finishes it), or its
// Restart.dat is gone while its entry names it and printers whose settings
// it saved are not installed (the record lost after the update removed
// them: the continuation names them and how they come back).
void SweepAbandonedWorkDirs(const std::string& temp);
// The same in the system's temporary folder (GetTempPath).
void SweepTempWorkDirs();
// Removes, in the system's temporary folder, the work folders whose owner
// file no process holds and that hold no update's record (Restart.dat):
// those of runs stopped before their update began, and the staging of an
// update that was done when its run was stopped in its clean-up. A folder
// with a record stays, whatever its entry: its update is not done.
void SweepFinishedWorkDirs();
// For a run told to stop: removes the work folders in the system's
// temporary folder whose owner file this process holds and that hold no
// update's record (Restart.dat), with their owner files; rxinstall's
// "QuilletUpdate" stays for the same command to take over. The number
// removed.
int RemoveOwnWorkDirsWithoutRecord();
// Whether rxinstall's update folder ("QuilletUpdate") holds its record: an
// update that began removing and goes on from it.
bool OwnUpdateRecordWaits();
// A staging of Setup's driver update (a work folder that held the staged
// installer, Setup.ini, or the update's record or note) that a sweep of
// this process removed.
struct SweptStaging {
    std::u16string folder;  // Windows path
    bool record = false;    // it held the update's record (Restart.dat)
};
// The stagings the sweeps of this process removed since the last call, in
// the order they went: a door says which went, for the update staged there
// will not go on.
std::vector<SweptStaging> TakeSweptStagings();
// The words for one ("the staging C:\...\Quillet0000abcd of a driver
// update ... was removed"), as a door's note.
std::string DescribeSweptStaging(const SweptStaging& swept);
