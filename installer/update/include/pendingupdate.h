// An update of the printer driver under way: one whose run is running now
// (its work folder held), or one that stopped before it finished: the
// wizard's staged installer whose continuation waits for the next logon (a
// "Quillet<tick>" work folder with Restart.dat and the run-once entry that
// starts it), or the update of rxinstall ("QuilletUpdate" with its journal).
// Every door that reads or changes the driver meets it through
// MeetUpdatesUnderWay before it does anything: it finishes the update first,
// an uninstall drops it once the driver is gone, or the door refuses and
// names it with how to go on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rx/wintypes.h"
#include "workdirs.h"

struct PendingUpdate {
    std::u16string folder;   // Windows path, without its closing backslash
    bool byCommand = false;  // rxinstall's update, not the wizard's
    std::u16string command;  // the run-once command that finishes it
    // False when no run-once entry holds the command any more (the registry
    // was found damaged and replaced): the command is the folder's note, and
    // it is registered again before it runs.
    bool registered = true;
    std::vector<std::u16string> drivers, printers;  // what Restart.dat brings back
    // A staging a damaged record left (FindLostPrinterStagings): `printers`
    // are those the record lost, whose settings it keeps.
    bool lostByRecord = false;
    std::u16string settings;  // the index of the printers' settings it saved ("UPIINFO.DAT")
};

// An update whose run is running now.
struct RunningUpdate {
    std::u16string folder;
    bool byCommand = false;
};

// The updates that wait, the wizard's first.
std::vector<PendingUpdate> FindPendingUpdates();
// The updates whose run is running now (rxinstall's update from its start,
// the wizard's once its staging holds Restart.dat, and a continuation).
std::vector<RunningUpdate> FindRunningUpdates();

// The printers as one text: "A, B"; empty when there are none.
std::u16string JoinedPrinters(const PendingUpdate& update);

// Finishes it now, as the next logon would: runs its command and waits (an
// update whose entry is gone gets it again first). Its exit code in
// *exitCode (-1 when it could not start); the run-once entry goes once the
// command ended with 0. 1 when the update is done (its record is gone).
int FinishPendingUpdate(const PendingUpdate& update, long* exitCode);

// Starts its command and does not wait (a program that must end first so
// that the continuation can run, as Setup). 1 when it started.
int StartPendingUpdate(const PendingUpdate& update);

// The stagings a damaged record of the wizard's update left for the
// printers it lost (Restart.damaged beside their saved settings, no record
// to walk): no run-once entry, kept until those printers are brought back
// from them. An uninstall drops them as it drops an update that waits.
// Each names the printers it keeps the settings of that are not installed.
std::vector<PendingUpdate> FindLostPrinterStagings();

// Drops it: its run-once entry goes, then its folder with the record and the
// settings it saved. false, with why, when its folder is in use or cannot
// be removed (the entry is then gone, the folder is swept later).
// held: the folders an uninstall took hold of when it decided to drop
// them (UpdatesHeld), whose locks it uses.
class UpdatesHeld;
bool DropPendingUpdate(const PendingUpdate& update, std::string* why, const UpdatesHeld* held = nullptr);

// The folders of the updates an uninstall drops, held from the moment it
// decides to drop them until they are gone: a continuation started
// meanwhile (the logon) finds them in use and leaves them, so that no
// update goes on while its driver is removed. Take fails, holding nothing,
// when one is in use already (its continuation runs now): the uninstall
// then removes nothing.
class UpdatesHeld {
public:
    UpdatesHeld() = default;
    UpdatesHeld(const UpdatesHeld&) = delete;
    UpdatesHeld& operator=(const UpdatesHeld&) = delete;
    ~UpdatesHeld() { Release(); }
    bool Take(const std::vector<PendingUpdate>& updates, std::string* why);
    // The lock of the update's folder, or -1 when it is not held here.
    int LockOf(const PendingUpdate& update) const;
    void Release();

private:
    std::vector<std::pair<std::string, int>> held_;  // (folder, its lock)
};

// Whether the record rxinstall's update left in its folder waits to be
// finished: a run-once entry holds rxinstall's update, or the registry was
// found damaged and replaced and the folder notes its command. A record no
// entry finishes was left before its update removed anything (the entry is
// written first): it finishes nothing, and a later update starts afresh.
// True as well when the run-once entries cannot be read.
bool CommandUpdateWaits();
// Removes the folder of rxinstall's update when no run holds it and its
// record waits for nothing (CommandUpdateWaits false): what the killed run
// downloaded and wrote down goes, as the sweep of the work folders removes
// a staging that nothing continues.
void SweepStaleCommandRecord();

// Notes the command that continues the update in its folder (before its
// run-once entry is written). false when it cannot be written, with the
// last error saying why (ERROR_DISK_FULL for a full disk).
// more: further lines of the note after the command (the note of Setup's
// program files, StagedProgramsNote).
bool NoteContinuation(const std::u16string& folder, const std::u16string& command, const std::string& more = {});
// The lines that note, in a staging of Setup's update, where its program
// files came from and how each was staged: "Media=" and the media's folder
// (Windows path), then "Program=" with each file of the staging's top
// folder that the media's top folder holds too, its size and a check of its
// bytes; for a small one (Setup.ini) "Kept=" with its bytes as well.
// installed: the install folder of the installed Setup, noted as
// "Installed=" (it stays while the update removes the old driver).
std::string StagedProgramsNote(const std::u16string& media, const std::u16string& staging,
                               const std::u16string& installed = {});
// A staging's program files (as its note gives them) that are missing, cut
// short or changed in place (of the staged size, other bytes), taken again
// from the media Setup ran from when the media holds them as they were
// staged, else from an installed Setup's folder that holds them so, else (a
// small file) from the copy the note keeps ("Kept=" and its bytes in hex):
// the lines that say what was taken again, and what could not be (empty
// when nothing was missing, cut or changed). A file of another size put in
// a program's place on purpose stays. *whole is false when a file is still
// missing, cut or changed.
std::vector<std::string> RestoreStagedPrograms(const std::u16string& folder, bool* whole = nullptr);
// The media Setup ran from, as the note of its staging (a Windows folder)
// gives it (a Windows path); empty when the note names none.
std::string StagingMediaFolder(const std::u16string& folder);
// The command to start for a run-once command that continues Setup's
// update: the command itself, or, when its first program (the uninstaller
// program that starts the staged Setup) is missing from the staging and the
// program it starts is there, the command from that program on.
std::u16string StartableContinuation(const std::u16string& command);
// Whether the spooler lists the port (without regard to case).
bool SpoolerHasPort(const std::u16string& port);
// The staged Setup (Windows path) of the update a run-once command
// continues when the staging's note gives it and it is missing, cut short
// or changed in place, and no whole copy of it is left where
// RestoreStagedPrograms takes it from (the one judgement serves both): the
// continuation cannot run. Empty otherwise.
std::u16string LostStagedSetup(const std::u16string& command);
// What a run-once command that continues Setup's update lost of the
// programs that finish it, once its staged Setup is lost (LostStagedSetup),
// and the ways on that work, for a door that words them itself (Setup, in
// its language). Empty programs when its staged Setup is not lost.
struct LostStaging {
    std::u16string folder;  // the staging (Windows path)
    // The staged programs lost with no whole copy left (Windows paths): the
    // staged Setup, then the uninstaller program that starts it when it is
    // lost too.
    std::vector<std::u16string> programs;
    std::string media;    // the media Setup ran from as the staging notes it; empty when not noted
    std::string dated;    // the date of the staging's Setup.ini
    std::string version;  // the version of the driver the staging holds
    // The printers the update removed and did not bring back, in the
    // record's order: each on a port the spooler has with the command that
    // installs it from the staging with its saved settings (one per port;
    // the last ends the update); one on a port the spooler lacks (rxprint's
    // own printer, which prints to a file) without a command: rxprint makes
    // its own printer again.
    struct Printer {
        std::string name, port, install;
    };
    std::vector<Printer> printers;
};
LostStaging DescribeLostStaging(const std::u16string& command);
// The folder of the update a run-once command continues (Windows path);
// empty when it continues none.
std::u16string ContinuedUpdateFolder(const std::u16string& command);
// Whether a run-once command continues an update whose record is gone:
// the update is done, and the entry has nothing left to run. Not so when
// the record was set aside as damaged, or when Setup's staging keeps the
// saved settings of printers that are not installed (its record lost).
bool ContinuesFinishedUpdate(const std::u16string& command);
// Whether a run-once command continues an update whose record (Restart.dat)
// is still in its folder: the update is not done, whatever its command's
// exit code said, and its entry stays.
bool ContinuesUnfinishedUpdate(const std::u16string& command);
// Writes the run-once entries of the waiting updates that lost theirs with
// a registry found damaged and replaced, so that the logon runs them; the
// updates written again.
std::vector<PendingUpdate> RegisterLostContinuations();

// The update in words: "the driver update that Setup began (the printers
// A, B; its folder C:\...\Quillet0000abcd)".
std::string DescribeUpdate(const PendingUpdate& update);
// How a person goes on with the update a run-once command continues: "it
// goes on at the next logon (rxlogon), or finish it now with: " and the
// command as this system's shell takes it. When a staged program file the
// continuation needs is not as staged but a whole copy is left, the files
// and where each is, and rxlogon, which takes them again before it goes on
// (the continuation itself would fail). When its staged Setup is lost
// (LostStagedSetup), the two ways that work instead: the media Setup ran
// from put back and the logon run again, or each printer installed from the
// staging with its saved settings (rxinstall install --media STAGING
// --printer PORT --settings STAGING), which ends the update.
std::string HowToGoOnWith(const std::u16string& command);
// The same, with the command apart where the way on is that command alone
// ("it goes on at the next logon (rxlogon), or finish it now with: "
// COMMAND), for a door that shows the command on a line of its own; empty
// where the way on is another (rxlogon, or the media put back).
struct WayOn {
    std::string text;
    std::string command;
};
WayOn WayOnWith(const std::u16string& command);

// How a door meets an update under way.
enum class UpdateDoor {
    Read,       // lists what is installed: names the update and goes on
    Change,     // installs or prints through the driver: finishes it first
    Uninstall,  // removes the driver: the waiting updates are dropped once it is gone
};

struct UpdateMeeting {
    bool go = true;             // the door goes on
    std::string refusal;        // when not: why, naming the update and how to go on
    std::vector<std::string> notes;  // what the door says as it goes on (Read)
    // The updates that wait: for an uninstall those it drops once the
    // driver is gone; for a door that did not finish them (finish false)
    // those that keep it from going on.
    std::vector<PendingUpdate> pending;
};

// The check of every door, before it reads or changes the driver. A spooler
// that another run stopped for a moment (an installation's restart of the
// service) is waited for. An update that runs now keeps a door that changes
// the driver from going on. A waiting update is finished first by a door
// that changes the driver (with finish false, it is only named: the caller
// asks the person), kept for the caller to drop by an uninstall, and named
// by a door that reads. `say` is told each step as it begins (the
// finishing of an update, which prints on its own).
// endedHere: the folder of an update the door ends itself (an installation
// from the staging of one whose staged Setup is lost), which it goes on
// beside. A waiting update of Setup whose staged Setup is lost is not
// started: a door that changes the driver refuses, naming the ways on.
UpdateMeeting MeetUpdatesUnderWay(UpdateDoor door, const std::function<void(const std::string&)>& say = {},
                                  bool finish = true, const std::u16string& endedHere = {});

// Whether the print spooler runs; a spooler stopped by a run that still
// runs is waited for up to waitMs on the platform's clock.
bool SpoolerRuns(DWORD waitMs);
