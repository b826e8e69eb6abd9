// The settings export and import of the driver-interface library: a
// printer's device settings ("HOLVE NT"), its user paper sizes ("UDPaper1"
// to "UDPaper10"), its directory-service values ("DsDriver"), its default
// DEVMODE (level 8, "DevMode") and every person's printing preferences (each
// person's own DEVMODE, level 9) to and from a settings file. Both take the
// printer's name and the settings file's path in the system's ANSI code
// page, as every narrow entry does, and answer 0 for success.
//
// The file is a UTF-8 INI file. Section [Settings]: "<name>=<type>,<hex>"
// per value, the DsDriver values named "DsDriver\<value>"; "DevMode" and
// "UserDevMode" (the preferences of the person who exported) as "0,<hex>".
// Section [PrintingPreferences]: "Person<n>" (the person's user name) and
// "DevMode<n>" ("0,<hex>") for every person who had printing preferences,
// n from 1. A file without that section (written before it came) gives its
// "UserDevMode" to the person who imports.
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
// printer, 2 no file, 3 the file cannot be written, 4 the printer's
// settings (its people's printing preferences) cannot be read.
__attribute__((visibility("default"))) int SPRINST_SettingImport(const char* printer, const char* file);
}

// One value of a settings file: its printer-data key (empty for the
// printer's own values), name, registry type and bytes.
struct SettingValue {
    std::u16string key, name;
    DWORD type;
    std::vector<unsigned char> data;
};
// One person's printing preferences in a settings file.
struct PersonDevmode {
    std::u16string user;
    std::vector<unsigned char> devmode;
};
// Reads a settings file; false when a value is malformed or a DEVMODE is not
// one of this driver's. devmode gets the default DEVMODE when the file has
// one; userDevmode (when given) the preferences that go to the person who
// imports (a file without every person's), persons (when given) every
// person's.
bool ParseSettingsFile(std::string_view bytes, std::vector<SettingValue>& out, std::vector<unsigned char>& devmode,
                       std::vector<unsigned char>* userDevmode = nullptr, std::vector<PersonDevmode>* persons = nullptr);
