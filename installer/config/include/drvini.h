// The record of one Driver.ini or Tool.ini: the package's texts, driver
// codes, components for the running system and for ten target systems, and
// the search ids of the printer discovery.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rx/wintypes.h"

inline constexpr int kMaxComponents = 20;
inline constexpr int kMaxDriverCodes = 100;
inline constexpr int kMaxUsbIds = 20;
inline constexpr int kMaxSnmpIds = 100;
inline constexpr int kOsListCount = 10;
inline constexpr size_t kMaxSnmpCommunity = 31;

// What the loaders need of the setup manager.
struct DrvIniSettings {
    WORD destination = 0;     // the current destination code
    bool webUpdate = false;   // CompDate and CompURL are required
    int oscode = 0;           // 0: the running system's
    std::u16string toolDir;   // the tool folder of the media
};
void SetDrvIniSettings(const DrvIniSettings& settings);
const DrvIniSettings& GetDrvIniSettings();

// The installed driver's code for (component number 1 to 20, driver name,
// OS code); 0 when none. The loaders ask it unless a load is forced. By
// default InstalledDriverCode; SetInstalledCodeLookup(nullptr) restores it.
using InstalledCodeLookup = DWORD (*)(int component, const std::u16string& driverName, int oscode);
void SetInstalledCodeLookup(InstalledCodeLookup lookup);
// The descriptor scan of the installed drivers (LTscanUnfs), one cache slot
// per component number, read again when unused for 10 seconds. For the
// running system's OS code: the driver code of the running family's
// descriptor; for another: that of the first other family the code reduces
// to (9x, NT 4.0, 2000 and later, x64).
DWORD InstalledDriverCode(int component, const std::u16string& driverName, int oscode);
// Empties every slot (after drivers were installed or removed).
void ResetInstalledCodeCache();

enum : uint32_t { COMPKIND_INF = 0, COMPKIND_TOOL = 1 };

struct DRVINI_COMPBASE {
    virtual ~DRVINI_COMPBASE() = default;
    virtual std::unique_ptr<DRVINI_COMPBASE> Clone() const = 0;

    BYTE valid = 0;
    std::u16string name;
    uint32_t kind = COMPKIND_INF;
    std::u16string url;
    uint32_t dateFirst = 0, dateSecond = 0;
    // CompDate as written and the section it was read from ("Comp.1.NT"),
    // and whether it reads as a date (ReadDriverDate); an absent one reads
    // as 0 and 0.
    std::u16string dateText, dateSection;
    bool dateReadable = true;
    std::u16string version;
    uint32_t driverCode = 0;
    uint32_t installedCode = 0;
    BYTE mandatory = 0, isDefault = 0, selected = 0;
    // Why a component is not valid when a path of it leaves the media's
    // driver folder: the key ("[Comp.1] InfPath") and its value.
    std::string outsideKey;
    std::u16string outsideValue;
};

struct DRVINI_COMP_INF : DRVINI_COMPBASE {
    std::unique_ptr<DRVINI_COMPBASE> Clone() const override { return std::make_unique<DRVINI_COMP_INF>(*this); }
    std::u16string infPath, srcDir, driverIFPath, uninstInfo, driverName, printerAddName, printerAddShortName,
        printerAddSuffixName;
    bool hasDriverIFPath = false, hasSuffixName = false;
    // A component of a system's list (LoadOsComponents) whose InfPath is
    // read from that system's own sections ([Comp.1.NT], [Comp.1.NT.0409]),
    // not from the ones every system shares.
    bool ownSection = false;
};

struct DRVINI_COMP_TOOL : DRVINI_COMPBASE {
    DRVINI_COMP_TOOL() { kind = COMPKIND_TOOL; }
    std::unique_ptr<DRVINI_COMPBASE> Clone() const override { return std::make_unique<DRVINI_COMP_TOOL>(*this); }
    std::u16string commandLine;
};

struct DRVINI_DATA {
    DRVINI_DATA() = default;
    DRVINI_DATA(const DRVINI_DATA&) = delete;
    DRVINI_DATA& operator=(const DRVINI_DATA&) = delete;
    ~DRVINI_DATA();

    void Clear();
    void FreeComponents();
    void FreeOsComponents();
    void CopyFrom(const DRVINI_DATA& other);
    int LoadDriverIni(const WCHAR* path, WORD langid);
    int LoadToolIni(const WCHAR* path, WORD langid);
    int LoadComponents(DWORD code, int force);
    int LoadOsComponents(DWORD code, int force);
    int IsCompSelected(int n) const;
    int SelectComp(int n, int select);

    std::u16string iniPath;
    int32_t componentCount = 0;
    std::array<std::unique_ptr<DRVINI_COMPBASE>, kMaxComponents> components;
    std::array<BYTE, kMaxComponents> selectGroup{}, choiceGroup{};
    std::u16string url;
    int32_t driverCodeCount = 0;
    std::array<uint32_t, kMaxDriverCodes> driverCodes{};
    std::array<std::u16string, kMaxDriverCodes> driverCodeNames;
    int32_t selectedCode = 0;
    std::u16string printerName;
    uint32_t dateFirst = 0, dateSecond = 0;
    // [Common] DriverDate (ToolDate) as written, and whether it reads as a
    // date (ReadDriverDate); an absent one reads as 0 and 0.
    std::u16string dateText;
    bool dateReadable = true;
    std::array<int16_t, kMaxUsbIds> usbVid{}, usbPid{};
    std::array<std::u16string, kMaxUsbIds> usbText;
    std::array<bool, kMaxUsbIds> usbHasText{};
    int32_t usbIdCount = 0;
    std::array<std::u16string, kMaxSnmpIds> snmpIds;
    int32_t snmpIdCount = 0;
    int32_t snmpStatus = 1;
    std::u16string snmpCommunity;
    int32_t snmpDeviceIndex = 1;
    std::array<int32_t, kOsListCount> osComponentCount{};
    std::array<std::array<std::unique_ptr<DRVINI_COMP_INF>, kMaxComponents>, kOsListCount> osComponents;
    DRVINI_DATA* next = nullptr;

private:
    int ChooseCode(DWORD code);
    bool ReadCommon(const WCHAR* path, bool tool);
};

// The OS codes of the ten target-system lists, by list index.
extern const int kOsListCodes[kOsListCount];

int IsSearchSNMPID(const DRVINI_DATA* data, const WCHAR* sysObjectID);
int IsSearchUSBID(const DRVINI_DATA* data, WORD vid, WORD pid, const char* deviceText);
DWORD ParseDriverCode(const WCHAR* text);
WCHAR* FormatDriverCode(DWORD code, WCHAR* out);  // out: at least 10 characters

// The one reading of a DriverDate (ToolDate, CompDate) of Driver.ini: two
// decimal numbers joined by a dash ("2006-0715": 2006 and 715), or one
// number (the second is 0). False for any other text, which is no date
// (both 0 then). Of two dates the later has the larger first number, or the
// same first and the larger second (IsLaterDriverDate).
bool ReadDriverDate(std::u16string_view text, uint32_t& first, uint32_t& second);
bool IsLaterDriverDate(uint32_t first, uint32_t second, uint32_t thanFirst, uint32_t thanSecond);

// Why the last Driver.ini or Tool.ini load of this thread failed: the first
// required value that is missing ("[Common] SearchSNMPID is missing"), or
// the malformed one; empty when it loaded.
const std::string& DrvIniLastProblem();
int LoadDriverIniFile(const WCHAR* folder, WORD langid, DRVINI_DATA** out);
int LoadToolIniFiles(const WCHAR* folder, WORD langid, DRVINI_DATA** out);
void FreeDriverIniList(DRVINI_DATA* list);
void FreeToolIniList(DRVINI_DATA* list);

// Path parts, in a buffer of the calling thread that the next call of the
// same function overwrites. GetDirPart: the path up to, not including, its
// last backslash (empty without one). GetFilePart: the text after the last
// backslash, or the path itself. GetToolSubDir: empty when flag is set or
// the path is empty, else the folder of path below the tool folder of the
// settings, without a leading backslash (empty when it is not below it).
const WCHAR* GetDirPart(const WCHAR* path);
const WCHAR* GetFilePart(const WCHAR* path);
const WCHAR* GetToolSubDir(const WCHAR* path, int flag);

// A value of Driver.ini that names a file of the package: false when it
// leaves the package folder (a root, a drive, a ".." part).
bool StaysInPackage(std::u16string_view value);
