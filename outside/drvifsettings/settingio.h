// The settings export and import of the driver-interface library: a
// printer's device settings ("HOLVE NT"), its user paper sizes ("UDPaper1"
// to "UDPaper10"), its directory-service values ("DsDriver"), its default
// DEVMODE (level 8, "DevMode") and the printing preferences of the user who
// runs them (the user's own DEVMODE, level 9, "UserDevMode") to and from a
// settings file. Both take the printer's name and the settings
// file's path (ANSI, UTF-8 here) and answer 0 for success.
//
// The file is an INI file with one section [Settings]: "<name>=<type>,<hex>"
// per value, the DsDriver values named "DsDriver\<value>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rx/wintypes.h"

extern "C" {
__attribute__((visibility("default"))) int SPRINST_SettingExport(const char* printer, const char* file);
// Refuses (and changes nothing) when the file's DEVMODE is not one of this
// driver's or a value is malformed; values the file does not hold stay.
// Answers: 0 restored, 1 no such printer, 2 the file cannot be read, 4 the
// file holds no setting, 5 a value is malformed or not this driver's, 6 the
// printer's settings cannot be written. The export answers 1 no such
// printer, 2 no file, 3 the file cannot be written.
__attribute__((visibility("default"))) int SPRINST_SettingImport(const char* printer, const char* file);
}

// One value of a settings file: its printer-data key (empty for the
// printer's own values), name, registry type and bytes.
struct SettingValue {
    std::u16string key, name;
    DWORD type;
    std::vector<unsigned char> data;
};
// Reads a settings file; false when a value is malformed or a DEVMODE is not
// one of this driver's. devmode gets the default DEVMODE when the file has
// one, userDevmode (when given) the user's own.
bool ParseSettingsFile(std::string_view bytes, std::vector<SettingValue>& out, std::vector<unsigned char>& devmode,
                       std::vector<unsigned char>* userDevmode = nullptr);
