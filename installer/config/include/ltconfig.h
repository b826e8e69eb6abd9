// The installer's configuration files: the key tables of Setup.ini,
// Driver.ini/Tool.ini, Readme.ini and Lang.ini, and the readers that look a
// value up by its id, with the missing-key sentinel and the per-system and
// per-language variant sections.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "rx/wintypes.h"

// One row of a key table: section and key. A table ends with a row of two
// null pointers.
struct INIKEYDEF {
    const WCHAR* section;
    const WCHAR* key;
};

inline constexpr int kSetupIniKeyCount = 49;
inline constexpr int kDriverIniKeyCount = 31;
inline constexpr int kReadmeIniKeyCount = 3;
// The Lang.ini ids: 0 to 287, the no-text id 288, then the texts the
// installer gained later, from 289.
inline constexpr int kLangIniKeyCount = 460;
// The text id of "no text".
inline constexpr int LANGID_NOTEXT = 288;

extern const INIKEYDEF g_SetupIniKeys[kSetupIniKeyCount + 1];
extern const INIKEYDEF g_DriverIniKeys[kDriverIniKeyCount + 1];
extern const INIKEYDEF g_ReadmeIniKeys[kReadmeIniKeyCount + 1];
extern const INIKEYDEF g_LangIniKeys[kLangIniKeyCount + 1];

// Setup.ini ids the library reads.
enum : int {
    SETUPINI_DESTCODES = 36,
    SETUPINI_DESTCOND = 37,
    SETUPINI_LANGDIR = 42,
    SETUPINI_READMEDIR = 43,
    SETUPINI_PORTMON = 45,
    SETUPINI_TOOLDIR = 46,
};
// Driver.ini / Tool.ini ids.
enum : int {
    DRVINI_PRINTERNAME = 0, DRVINI_URL, DRVINI_DRIVERDATE, DRVINI_COMPONENTNUM, DRVINI_COMPMANDATORY,
    DRVINI_COMPCHOICE, DRVINI_COMPSELECT, DRVINI_COMPDEFAULT, DRVINI_DRIVERCODES, DRVINI_SEARCHUSBID,
    DRVINI_SEARCHSNMPID, DRVINI_SNMPSTATUS, DRVINI_SNMPCOMMUNITY, DRVINI_SNMPDEVICEINDEX, DRVINI_COMPDATE,
    DRVINI_COMPVER, DRVINI_COMPURL, DRVINI_PRINTERADDNAME, DRVINI_PRINTERADDSHORTNAME, DRVINI_UNINSTINFO,
    DRVINI_DRIVERNAME, DRVINI_NAME, DRVINI_TYPE, DRVINI_DEPEND, DRVINI_INFPATH, DRVINI_SRCDIR,
    DRVINI_DRIVERIFPATH, DRVINI_PRINTERADDSUFFIXNAME, DRVINI_TOOLNAME, DRVINI_TOOLDATE, DRVINI_COMMANDLINE,
};
enum : int { READMEINI_DATE = 0, READMEINI_CODES = 1, READMEINI_PATH = 2 };
enum : int { LANGINI_LANGCODE = 0, LANGINI_LANGNAME = 1 };

// The text a reader passes as default when its caller gave none; reading it
// back means the key is missing.
inline constexpr char kMissingKeySentinel[] = "#1Emp9#";

// The section suffix of an OS code ("98", "ME", "NT", "2K", "XP", "03", "VS",
// "XP64", "0364", "VS64"); a later NT version has the one of the system it
// installs as (LTknownOSCode); null for a code without one.
const WCHAR* OsCodeSuffix(int oscode);

// Wide INI read with the sentinel: 1 when found (or a default was given),
// 0 when missing or the path is empty (out then empty). Leading and trailing
// blanks and tabs are trimmed. *length (optional) gets the final length.
int ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
                  const WCHAR* iniPath, DWORD* length = nullptr);
// On NT 4.0 ReadIniString reads through a cache of whole INI files; the
// application releases it when idle (returns the number of files dropped).
size_t ReleaseIdleIniCache();
// Auto: the cache on NT 4.0; elsewhere each file parsed once with the
// profile calls' own rules, and parsed again when it changes on disk.
// Cache and Profile (the profile calls, the file parsed at every read)
// choose one whatever the system.
enum class IniReadMode { Auto, Cache, Profile };
void SetIniReadMode(IniReadMode mode);
size_t CachedIniFileCount();
// Several reads of one INI file from one look at it: the file is checked
// on disk (one stat) when the view is made, and every read answers from
// what was found then, exactly as ReadIniString would. For a caller that
// reads a run of keys in one go (a list of entries, the readme candidates);
// a view kept longer does not see later changes of the file.
class IniFileView {
public:
    explicit IniFileView(const WCHAR* iniPath);
    int Read(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
             DWORD* length = nullptr) const;
    const WCHAR* Path() const { return path_.c_str(); }
    // The parsed file, the same object for as long as the file stays as it
    // was; null where each read goes to the profile call or the NT 4.0 cache.
    const std::shared_ptr<const void>& Parsed() const { return file_; }

private:
    std::u16string path_;
    std::shared_ptr<const void> file_;
};
// Narrow twin; *size is the buffer size on entry and the length on return.
int LTgetProfileString(const char* section, const char* key, const char* def, char* out, DWORD* size,
                       const char* iniPath);

int ReadSetupIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def);
int ReadSetupIniSuffixed(const WCHAR* path, int id, const WCHAR* suffix, WCHAR* out, DWORD size,
                         const WCHAR* def);
int ReadLangText(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def);
// A Lang.ini text with each "%NAME%" of values filled in, in one pass over
// the text: a value that itself holds "%NAME%" stays as it is.
std::u16string FillLangFields(std::u16string_view form,
                              std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> values);
int ReadDriverIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def);
int ReadDriverIniEx(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def, int component,
                    int oscode, DWORD drivercode);
// The section that answers ReadDriverIniEx of the same arguments (the
// variant section it reads, "Comp.1.NT"); empty when none holds the key.
std::u16string DriverIniAnsweringSection(const WCHAR* path, int id, int component, int oscode, DWORD drivercode);
int ReadReadmeIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def);
int ReadReadmeIniEx(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def, int oscode,
                    DWORD code);
// The readme file of a driver code, relative to the readme folder. Only a
// relative path of plain names below that folder is accepted.
int GetReadmePath(const WCHAR* readmeIniPath, WCHAR* out, DWORD code, DWORD maxLength);
// The same from a view of Readme.ini (several codes looked up in one go);
// the answers for a parsed file are kept while the file stays as it was.
int GetReadmePath(const IniFileView& readmeIni, WCHAR* out, DWORD code, DWORD maxLength);

// The driver code's variant-section text: "%04x", or "%04x-%04x" with a
// destination.
void FormatCodeSuffix(DWORD code, WCHAR* out, size_t cch);
// Driver code text "0409" or "0409-0001" to its value; false when it does
// not parse.
bool ParseCodeText(const WCHAR* text, DWORD* code);

struct LANGINFO {
    WORD langId;
    const WCHAR* name;
    const WCHAR* path;
    LANGINFO* next;
};

int IsRTLLangId(WORD langid);
int EnumLanguages(const WCHAR* langFolder, LANGINFO** list);
void FreeLanguageList(LANGINFO* list);
WORD ParseLangId(const WCHAR* text);
WCHAR* FormatLangId(WORD langid, WCHAR* out);
