// What rxprint and rxinstall say about a store of the state root (the
// registry, the spooler's store) that was found damaged, moved aside and
// replaced by an empty one: which store, where its damaged copy is, what
// was lost with it and what brings it back. The platform notes each
// replacement beside its store (rx/sqlitedb.h) until an installation runs
// again, so that later runs can say why a printer, a port or a driver is
// gone. What an installation does not bring back (a printer's installed
// options, each person's printing preferences and lists) stays noted beside
// the store ("<store>.lost") after it, and is told where a run meets it
// until it is made good.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "rx/losses.h"

namespace rxtools {

// One paragraph for each store this process found damaged and replaced.
std::vector<std::string> ReplacedThisRun();

// One paragraph for each store replaced before this run and not set up
// again since (no installation ran after it): what a failing run may miss.
std::vector<std::string> ReplacedEarlier();

// Whether the spooler's store or the registry was replaced and not set up
// again since.
bool SpoolerStoreReplaced();
bool RegistryReplaced();
// How such a store went, for a sentence: "found damaged and replaced by an
// empty one", or "found missing (removed) ..." for one that was removed.
// `file` below the state root ("registry.db", "spooler/spooler.db").
std::string HowReplaced(const char* file);

// After an installation went through: what its set-up writes is back (the
// printers it installed with their ports and drivers, the cipher's key
// table, the ports' settings, the uninstall registration), and the stores'
// notes go. What it does not bring back stays noted, told where it is met.
void SetUpAgain();

// The run met something that went with a store replaced earlier (a setting
// refused for an installed option the registry held, a secret refused for
// want of the cipher's settings): the stores replaced earlier are said at
// its end, whatever its exit code.
void MetLoss();

// What a refused setting rested on, as the run says it after the refusal
// when it may have gone with a store (empty otherwise): the printer's
// installed options, which went with the registry that kept them or with
// the spooler's store (the printer made again has the driver's defaults);
// the person's lists, which went with the registry. `door` is the command
// that opens the printer's sheets ("rxprint", "rxprint --printer
// \"NAME\""); `needed` the installed options the refusal named, as
// --device takes them ("804=Installed"). A printer whose installed options
// were given again since (InstalledOptionsGiven) has lost nothing. Marks
// the run as one that met a loss when the store was not set up again since.
std::string LostInstalledOptions(const std::u16string& printer, const std::string& door,
                                 const std::vector<std::string>& needed);
std::string LostUserLists();

// The printer's installed options were given again in its device sheet:
// what the registry's replacement took of them is made good.
void InstalledOptionsGiven(const std::u16string& printer);
// The printer's settings came back from a save made at `savedAt` (a
// driver update's): what a store found damaged after that time took of its
// installed options is made good, as InstalledOptionsGiven makes it.
void InstalledOptionsRestored(const std::u16string& printer, std::time_t savedAt);

// For a job of the person on the printer: the printing preferences the
// person kept for it went with the spooler's store, which was replaced, and
// the person has kept none since (the job prints with the printer's default
// settings); what brings them back. Empty when the spooler's store was not
// replaced, the printer came after it, or the person kept them again.
std::string LostPreferences(const std::u16string& printer, const std::string& door);

// The person kept the printer's settings in a sheet that stores them as the
// printer's defaults (Setup's finish page, Preferences): where the spooler's
// store took what the person had kept for the printer and they kept none
// since, those settings become the person's own printing preferences, and
// what went of theirs is made good.
void PreferencesKeptAsDefaults(const std::u16string& printer);

// For a job on the printer whose kept settings were made with installed
// units the printer no longer has: when the registry, which kept the
// printer's installed options, was replaced since and they were not given
// again, that is why, and what brings them back. Empty otherwise.
std::string LostUnitsOfKeptSettings(const std::u16string& printer, const std::string& door);

// What went of the person's the command runs for (rx/losses.h) and is not
// made good yet, one paragraph each: what, with which store and since when,
// and the command that brings it back, as it applies now (for each printer
// there is). What no longer concerns anyone (the installed options given
// again for every printer of the time, a set-up of no printer rxinstall
// installed) is made good on the way. Said at the start of every run.
std::vector<std::string> WhatWentOfTheirs();

// An uninstall removed these printers (their data with them): what went of
// the printers with a replaced store (their installed options, custom paper
// sizes, each person's lists, printing preferences and default printer, the
// set-up of the printers and the printers themselves) ends for everyone
// when the uninstall removed one of the printers it concerns and none of
// them is left: nothing of them is there to make good. What concerns a
// printer still installed stays. Called in the step that removes them.
void PrintersUninstalled(const std::vector<std::u16string>& removed);

// The command that opens the sheets of a printer: rxprint's own printers
// by their options, every other one with --printer.
std::string DoorOf(const std::u16string& printer);

// The command that installs again a printer that went with the spooler's
// store, as a person runs it here (the rxinstall of this build by its path,
// the media it was built with, the printer's port and name, each a word
// of the shell); empty for a printer of a driver the media does not hold.
std::string LostPrinterCommand(const rx::LostPrinter& printer);
// The command that sets a printer's port up again from the media (its
// settings, such as a TCP/IP port's address, gone with the registry).
std::string PortSetUpCommand(const std::string& port);

// The items of what went that the door which started this run told already
// (a logon's commands, a wizard's installation), as it handed them on: a
// loss is told once per door.
std::vector<std::string> ToldByTheDoor();

// Whether a printer there now (not rxprint's own) prints to the port: a
// printer that went with the spooler's store on it is back.
bool PrinterOnPort(const std::string& port);

// Whether a printer that went with the spooler's store is back: the printer
// of its name prints to its port again, or, with no printer of its name, a
// printer prints to its port; and with the driver an update had given it,
// where the media's is older.
bool LostPrinterBack(const rx::LostPrinter& printer);

// Says the paragraphs on standard error, each after "program: ": at the
// start of a run what went of the person's; at the end of a run: the stores this run replaced, every time; those replaced
// earlier when the run failed (exit code 1) or met a loss (MetLoss). Made
// first thing in main(), which returns Exit(its code).
class StoreReport {
public:
    // Says what went of the person's (WhatWentOfTheirs).
    explicit StoreReport(const char* program);
    StoreReport(const StoreReport&) = delete;
    StoreReport& operator=(const StoreReport&) = delete;
    ~StoreReport();
    // The run's exit code: what the run wrote to standard output is written
    // out now, and a run whose output could not be written (a full disk, a
    // closed pipe, /dev/full) says so and fails (code 1), whatever its own
    // code said.
    int Exit(int code);

private:
    const char* program_;
    int code_ = 0;
};

}  // namespace rxtools
