// The rule every update download of the installer follows before anything
// downloaded is used:
// - a downloaded Driver.ini is taken only with a valid detached Ed25519
//   signature beside it ("Driver.ini.sig", the 64 raw signature bytes over
//   the file's bytes), checked against the publisher's public key (PEM)
//   that ships beside Setup.ini as "UpdateKey.pem", or the key file that the
//   OS profile's "UpdateKey" setting names;
// - a component package is used only when its SHA-256 equals the
//   "CompSHA256" value (64 hex digits) that the signed Driver.ini gives in
//   the same component section as the package's "CompURL";
// - a package is an archive, unpacked into a fresh owner-only folder; absolute
//   names, "..", links, devices and oversized contents are refused, and no
//   downloaded program is ever started.
#pragma once

#include <map>
#include <string>

#include "rx/wintypes.h"

// The public key file the signatures are checked against (Linux path).
std::string UpdateKeyFile();

// The copy of the update key a download staged for the next logon passed
// with, kept by the installer outside the staging (in the state root's
// installer/update-keys, named after the staging's folder): whoever can
// write the staging cannot change the key its download is checked with.
// Empty when the staging's folder name is none this installer makes.
std::string KeptUpdateKeyFile(const std::u16string& staging);
// Keeps keyFile as the key of the staging (written whole under a temporary
// name, then renamed); false with why (when given).
bool KeepUpdateKey(const std::u16string& staging, const std::string& keyFile, std::string* why = nullptr);
// The staging's kept key goes (its update is done, or it stages no download).
void DropKeptUpdateKey(const std::u16string& staging);
// The key a staged download is checked with at the logon: the OS profile's
// "UpdateKey" setting, else the copy kept when it was staged, else the
// installed Setup's (UpdateKey.pem in installedFolder, when given); never
// a file of the staging. The kept copy's name when there is none (its
// check then names it as the key that cannot be read).
std::string StagedUpdateKeyFile(const std::u16string& staging, const std::string& installedFolder);

// True when keyFile holds an Ed25519 public key; else why (when given).
bool UpdateKeyReads(const std::string& keyFile, std::string* why = nullptr);

// True when sig is a valid Ed25519 signature of data by the PEM public key
// in keyFile; otherwise why (when given) says what failed: the key "cannot
// be read", "is no Ed25519 public key", or the signature "does not match".
bool VerifyUpdateSignature(const std::string& data, const std::string& sig, const std::string& keyFile,
                           std::string* why = nullptr);

// Reads the Driver.ini at iniPath (Windows path) and its ".sig" beside it
// and checks the signature with keyFile (UpdateKeyFile() when null); true
// and the file's bytes when it holds, else why (when given).
bool ReadSignedDriverIni(const std::u16string& iniPath, std::string* bytes, const std::string* keyFile = nullptr,
                         std::string* why = nullptr);

// The package digests a Driver.ini names: for every "Comp.*" section with a
// CompURL, the CompSHA256 of that section or of its base section ("Comp.N"),
// lower-case. A URL named with two different digests maps to none.
std::map<std::u16string, std::string> ComponentDigests(const std::string& iniBytes);

// Lower-case hex SHA-256 of a file (Linux path); empty when unreadable.
std::string Sha256OfFile(const std::string& path);

// Result of UnpackPackage.
enum UnpackResult : int {
    UNPACK_OK = 0,
    UNPACK_NOT_ARCHIVE = -1,   // not readable as an archive
    UNPACK_REFUSED = -2,       // an entry that would leave the folder, a link, a device
    UNPACK_TOO_LARGE = -3,     // over the size or entry limit
    UNPACK_TIMEOUT = -4,       // over the time limit
    UNPACK_WRITE_FAILED = -5,  // the folder could not be written
};

// Unpacks the archive into folder (both Linux paths); folders are made
// owner-only, files never replace anything already there. Limits: the OS
// profile's "UpdateUnpackLimit" bytes (256 MiB), 20000 entries and
// "UpdateUnpackTimeout" seconds (600). On a failure why (when given) names
// the entry and the rule it broke ("leaves its folder", "is a link",
// "beyond the size limit", ...).
// problem (when given) gets the rule and the entry, for a text in the
// user's language.
enum class UnpackRule {
    None,
    NotArchive,
    Damaged,
    TooManyEntries,
    LeavesFolder,    // an entry's path leads out of the folder
    LinkOrDevice,    // an entry is a link or a device
    FolderRefused,   // an entry's folder passes a link or cannot be made
    TooLarge,
    WouldReplace,    // an entry would replace a file
    NotWritten,      // an entry cannot be written (error: its errno)
    TooSlow,
};
struct UnpackProblem {
    UnpackRule rule = UnpackRule::None;
    std::string entry;
    int error = 0;
};
int UnpackPackage(const std::string& archive, const std::string& folder, std::string* why = nullptr,
                  UnpackProblem* problem = nullptr);
