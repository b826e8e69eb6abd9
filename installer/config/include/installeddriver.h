// Which driver a door keeps: the installed driver of a driver's name held
// against the INF record of the driver a door would install (the media's,
// or an update's download). An installed driver that is whole is kept as it
// is, of whatever version. One that is not whole is installed again from
// the door's INF only when it is of that INF's version or older; one of a
// later version (an update's) is made whole from the copy of its own files
// that its installation keeps, or else left as it is, with the file named
// and what brings it back: no door puts an older driver in place of a later
// one without the person's word. Not whole: a file the spooler lists for it
// is missing, or is not as its installation left it (its size or content
// digest not the noted ones, LTinstalledFileState).
#pragma once

#include <cstdint>
#include <string>

#include "ltlib.h"

// "2.57.0.1" of a driver version (four 16-bit parts, the highest first).
std::string DriverVersionText(uint64_t version);

// A DriverVer version text ("2.57.0.1", blanks allowed around the dots) as
// four 16-bit parts; 0 when it is not four numbers of 16 bits.
uint64_t ParseDriverVersion(const char* text);

// The family code of the uninstall descriptors (13, 0x500, 0x900 or
// 0x801100) of a driver environment and driver version (cVersion); 0 for
// none.
int DriverFamilyOf(const char* environment, DWORD cVersion);

// The installed driver of the record's name, environment and driver version
// (cVersion): its version as the spooler keeps it, else as its uninstall
// descriptor's DriverVer gives it (the spooler of Windows NT 4.0 keeps
// none); 0 when it has neither, or is not installed.
uint64_t InstalledDriverVersion(const DRIVERFROMINF* record);

enum class KeptDriver {
    Whole,      // whole, of whatever version: kept as installed
    NotWhole,   // not whole, of a later version (asked without repair): what follows needs the repair
    MadeWhole,  // not whole, of a later version, and its missing files came back from its own kept copy
    FromINF,    // not installed, or not whole and of the INF's version or older: installed from the INF
    Refused,    // not whole, of a later version, and cannot be made whole here: left as it is
};

// What a door does with the installed driver of the record's name (the
// record of the INF it would install, LTGetDriverData). `what` gets, for a
// person in UTF-8: MadeWhole, what came back from where; FromINF, why the
// driver is installed again ("it is not whole: its file ... is missing");
// Refused, what is not whole, why it cannot be made whole here and what
// brings the file back or the older version in its place. With repair
// false nothing is changed: a driver that needs its kept copy is NotWhole.
// incomplete, when given, gets what was not whole of it (empty when it was
// whole or is not installed).
KeptDriver KeepInstalledDriver(const DRIVERFROMINF* record, bool repair, std::string& what,
                               std::string* incomplete = nullptr);

// Where an update's driver came from: rxinstall update notes, for each
// driver it leaves installed at the version of its download, the media
// folder (a Linux path) and the address of the signed Driver.ini it ran
// with, under the driver's name, environment and driver version
// (cVersion). A door that finds that driver not whole names the command
// that runs the update again. Nothing is noted of a text that cannot be
// kept on one line.
void NoteUpdateSource(const DRIVERFROMINF* record, uint64_t version, const std::string& media,
                      const std::string& url);

// Removes the notes of drivers no longer installed (an uninstall's), and
// the notes' key once none is left.
void ForgetUpdateSourcesOfRemovedDrivers();

// The media folder and address noted for the installed driver of a name,
// environment and driver version, when they were noted for that version;
// false otherwise.
bool UpdateSourceOf(const char* name, const char* environment, DWORD cVersion, uint64_t version, std::string& media,
                    std::string& url);

// The newest version an update installed here of the driver of a name (of
// any environment), with the media folder and address it came from, as the
// update noted them; false when none is noted.
bool NewestUpdateSourceOf(const char* name, uint64_t& version, std::string& media, std::string& url);

// The files of the installed driver of the record's name that are not as
// its installation left them (with missingToo, and those that are
// missing), written again from a driver package's folder (a Windows path:
// the media's, an update's download) whose file holds what the
// installation left (each looked for at its place below the folder, then
// by its name). true when each came back (what names them, for a person);
// false with why when there is none, or a file has no such source
// (nothing is written then).
bool RestoreDriverFilesFrom(const DRIVERFROMINF* record, const std::string& folder, bool missingToo,
                            std::string& what, std::string& why);

