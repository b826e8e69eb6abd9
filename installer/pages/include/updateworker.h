// The driver update's first half, behind Install on the update list: it
// stages a runnable copy of the installer with the new drivers and
// Restart.dat in a work folder, then removes the old drivers and printers
// (saving the printers' settings into the staging), registers the staged
// copy to run once after the next logon, and offers the restart.
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"
#include "restartdat.h"

// The staging's folder of the downloaded packages as they passed their
// digests (named by them), beside its copy of the signed Driver.ini.
inline constexpr char16_t kStagedPackagesName[] = u"Packages";
// The staging's note of the address Setup downloaded the signed Driver.ini
// from (one line), where the continuation downloads the driver again when
// what the staging kept of the download cannot be checked.
inline constexpr char16_t kStagedSourceName[] = u"Source.url";

// useCurrent: the use-current-driver check box of the install mode.
void RunUpdateWorker(PageCore& bar, bool useCurrent);

// What Restart.dat says of the drivers of the driver manager that are
// chosen for the update (clients and printers included).
std::vector<RestartDriver> CollectRestartDrivers();

// The run-once command: the uninstaller program and the staged installer,
// each quoted when it holds a blank, then " /LANG:xxxx" for a language and
// the setup INI name (quoted when it holds a blank).
std::u16string RunOnceCommand(const std::u16string& uninstaller, const std::u16string& program, WORD language,
                              const std::u16string& setupIniName);

// The run-once command of the staged installer in a work folder: its copy
// of the uninstaller program starts its copy of the program (Setup.ini
// RunOnceExec, the language, the setup INI name); in the ANSI code page,
// empty when longer than 1024 bytes or not to be written in it.
std::u16string ContinuationCommand(const std::u16string& workFolder);
std::string ContinuationCommandA(const std::u16string& command);

// The label of the first step that failed in the last run ("#2-1", ...),
// empty when none.
const std::string& LastUpdateError();
