// The setup manager: what the setup INI (Setup.ini) and P2P.ini of the
// media say, the interface languages with the chosen one, the work folders
// of the run, and the start-menu shortcuts and uninstall entry the install
// and uninstall steps write. One program-wide object (TheSetupMang).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ltconfig.h"
#include "rx/filestamp.h"
#include "rx/wingdi.h"
#include "rx/wintypes.h"

// The switches that the product always ends with 0 (pre-print setting,
// automatic IP route, finish-page share and the 9x support flag). The test
// build of the program defines RX_SETUP_TEST_SWITCHES so that the pages
// these switches hide can be tested.
#ifdef RX_SETUP_TEST_SWITCHES
inline constexpr bool kAlwaysOffSwitches = false;
#else
inline constexpr bool kAlwaysOffSwitches = true;
#endif

// Protocol bits of SupportPrintProtocol.
enum : DWORD { PROTO_USB = 1, PROTO_RAW = 2, PROTO_LPR = 4, PROTO_IPP = 8, PROTO_IPPS = 0x10 };

// The install folder name taken when Setup.ini gives none, or one that
// would leave Program Files.
inline constexpr char16_t kDefaultInstallDir[] = u"ZT Drivers";

// Input of SetShortcutTarget.
struct SHORTCUTINFO {
    std::u16string target, arguments, description, iconFile;
    int iconIndex = 0;
    std::u16string workingFolder;
};

struct P2PLANGTEXT {
    WORD langId;
    const char* text;  // inside the pool
};

class SetupMang {
public:
    SetupMang();
    SetupMang(const SetupMang&) = delete;
    SetupMang& operator=(const SetupMang&) = delete;
    virtual ~SetupMang();

    // Reads the setup INI; null: the setup INI name in the program folder.
    // On success the Driver.ini loaders and the printer search get their
    // settings (ApplySettings).
    int Load(const WCHAR* path);
    // The monitor package's file lists for a driver's language (the
    // installed monitor's own lists when it is installed).
    // cp: the ANSI code page of the conversions (0: GetACP).
    void LoadP2PInstallInfo(WORD language, UINT cp = 0);
    // Gives the Driver.ini loaders and the printer search what they read of
    // the setup manager (after Load and after the destination changes).
    void ApplySettings() const;
    // The application's message loop is idle: drops the NT 4.0 INI cache.
    void OnIdle();
    int SelectLanguage(WORD language);
    int CreateTempDirs();

    void SetCmdLineLangId(WORD language) { cmdLineLang_ = language; }
    void SetSetupIniName(const WCHAR* name) { setupIniName_ = name ? name : u""; }

    // Accessors of the printer-install library and the wizard.
    const WCHAR* GetSetupIniName() const { return setupIniName_.empty() ? nullptr : setupIniName_.c_str(); }
    const std::u16string& GetSetupIniPath() const { return setupIniPath_; }
    const std::u16string& GetSetupDir() const { return setupDir_; }
    const std::u16string& GetSubDir() const { return mediaDir_; }
    const std::u16string& GetDrvDir() const { return drvDir_; }
    const std::u16string& GetLangDir() const { return langDir_; }
    const std::u16string& GetReadmeDir() const { return readmeDir_; }
    const std::u16string& GetToolDir() const { return toolDir_; }
    const std::u16string& GetPortMonDir() const { return p2pDir_; }
    const std::u16string& GetOEMDir() const { return oemDir_; }
    bool HasOEMDir() const { return hasOemDir_; }
    const std::u16string& GetDriverListURL() const { return driverListUrl_; }
    const std::u16string& GetInstallDir() const { return installDir_; }
    const std::u16string& GetDate() const { return date_; }
    const std::u16string& GetWorkDir() const { return workDir_; }
    const std::u16string& GetLatestDriverDir() const { return latestDriverDir_; }
    const std::u16string& GetLatestToolDir() const { return latestToolDir_; }
    const std::u16string& GetP2PWorkDir() const { return p2pWorkDir_; }
    const WCHAR* GetLangIniPath() const { return curLang_ ? curLang_->path : nullptr; }
    WORD GetCurLangId() const { return curLang_ ? curLang_->langId : 0; }
    WORD GetLangId() const { return cmdLineLang_ ? cmdLineLang_ : effectiveDefaultLang_; }
    WORD GetDefaultLangId() const { return defaultLang_; }
    WORD GetCmdLineLangId() const { return cmdLineLang_; }
    WORD GetUserLangId() const { return userLang_; }
    const LANGINFO* GetLangList() const { return langs_; }
    int GetLangCount() const { return langCount_; }
    int IsRTLLanguage() const { return curLang_ && IsRTLLangId(curLang_->langId) ? 1 : 0; }
    int IsProtocolSupported(DWORD bits) const { return (protocolMask_ & bits) ? 1 : 0; }
    DWORD GetProtocolMask() const { return protocolMask_; }

    // Switches.
    bool WebUpdateAllowed() const { return webUpdate_; }
    bool PrePrintSettingAllowed() const { return prePrintSetting_; }
    bool AutoIPAllowed() const { return autoIP_; }
    bool HostNameAllowed() const { return hostName_; }
    DWORD GetIPMode() const { return ipMode_; }
    // The preference of the setup menu: 46 or 64 (only with both protocols).
    void SetIPMode(DWORD mode) { ipMode_ = mode; }
    bool SharingAllowed() const { return sharing_; }
    bool NeedAdmin() const { return needAdmin_; }
    bool NeedPowerUser() const { return needPowerUser_; }
    // Supported systems: 0 9x, 1 NT 4.0, 2 2000, 3 XP, 4 Vista, 5 2003,
    // 6 XP x64, 7 Vista x64, 8 2003 x64.
    bool IsOSSupported(int index) const { return index >= 0 && index < 9 && supportOS_[index]; }
    // Whether the running system (GetOsCode) is supported. A later NT
    // version than those the keys name always is on a 32-bit processor; on
    // a 64-bit one it needs Vista x64's key, as the installation library
    // installs it as Vista x64.
    bool IsRunningOSSupported() const;
    // Whether the media serve the running system, asked before anything is
    // written (Setup's start, rxinstall's every command): 0 when they do,
    // else the Lang.ini id of the refusal: kRefusedSystem for a system the
    // media carry no driver for (IsRunningOSSupported), kRefusedServicePack
    // for Windows NT 4.0 before its Service Pack 6. The media's driver for
    // the system is Driver.ini's to name (DriverIniRefusal, drvmang.h).
    static constexpr int kRefusedSystem = 273, kRefusedServicePack = 269;
    int SystemRefusal() const;
    // Finish page: 0 rename, 1 share, 2 property, 3 print setting, 4 test page.
    bool FinishPageAllowed(int index) const { return index >= 0 && index < 5 && finish_[index]; }
    bool DeletePortsOnUninstall() const { return enableDeletePort_; }
    bool UseSysDesc() const { return useSysDesc_; }
    bool IsOSTRELMonitor() const { return p2pOstrel_; }
    DWORD GetNeedDiskSpace() const { return needDiskSpace_; }
    DWORD GetStepTitleColor() const { return stepTitleColor_; }
    bool ShowReadme() const { return showReadme_; }
    bool RegisterReadme() const { return registerReadme_; }
    bool RegisterUninstall() const { return registerUninstall_; }
    const std::string& GetCommunity() const { return getCommunity_; }
    const std::string& SetCommunity() const { return setCommunity_; }
    const char* GetNT4LPRPort() const { return nt4LprPort_.empty() ? nullptr : nt4LprPort_.c_str(); }

    // The destination: the first of Setup.ini [Dest] DestCodes after Load,
    // then the one the network search or the continuation page sets, with
    // the flag that a device has supplied it.
    WORD GetDestination() const { return destination_; }
    bool IsDestinationDetermined() const { return destinationDetermined_; }
    void SetDestination(WORD code, bool determined);

    // P2P.ini (narrow texts).
    const std::string& GetP2PCopyToSys() const { return p2pCopyToSys_; }
    const std::string& GetP2PCopyToWin() const { return p2pCopyToWin_; }
    const std::string& GetP2PCopyHelp() const { return p2pCopyHelp_; }
    const std::string& GetP2PLangIDs() const { return p2pLangIds_; }
    const std::string& GetP2PMonitorName() const { return p2pMonitorName_; }
    const std::string& GetP2PMonitorFile() const { return p2pMonitorFile_; }
    const std::string& GetP2PPortInfo() const { return p2pPortInfo_; }
    const std::string& GetP2PPortPrefix() const { return p2pPortPrefix_; }
    const std::string& GetP2PSysFiles() const { return p2pSysList_; }
    const std::string& GetP2PWinFiles() const { return p2pWinList_; }
    const std::u16string& GetOSTRELSetupPath() const { return ostrelSetup_; }
    const std::u16string& GetOSTRELSetupArgs() const { return ostrelSetupArgs_; }
    int GetOSTRELLangCount() const { return ostrelLangCount_; }
    const P2PLANGTEXT* GetOSTRELLangs() const { return ostrelLangs_; }

    // Further state of the wizard.
    LOGFONTW pageFont{};
    DWORD setupMode = 0;

    // The language of the licence shown (the readme follows it).
    void SetEulaLangId(WORD lang) { eulaLang_ = lang; }
    WORD GetEulaLangId() const { return eulaLang_; }

private:
    WORD eulaLang_ = 0;
    std::u16string Read(int id, const WCHAR* def, int* found = nullptr) const;
    bool Present(int id, std::u16string* value = nullptr) const;
    void ClearWorkDirs();
    void ReadP2PIni();

    std::u16string setupIniName_ = u"Setup.ini", setupIniPath_, setupDir_, date_;
    std::u16string mediaDir_, drvDir_, langDir_, readmeDir_, toolDir_, p2pDir_, oemDir_, driverListUrl_, installDir_;
    bool hasOemDir_ = false;
    std::u16string workDir_, latestDriverDir_, latestToolDir_, p2pWorkDir_;
    bool tempDirsMade_ = false;
    WORD defaultLang_ = 0, effectiveDefaultLang_ = 0, cmdLineLang_ = 0, userLang_ = 0;
    LANGINFO* langs_ = nullptr;
    int langCount_ = 0;
    const LANGINFO* curLang_ = nullptr;

    bool webUpdate_ = true, prePrintSetting_ = true, autoIP_ = true, hostName_ = true;
    DWORD ipMode_ = 0;
    bool sharing_ = true, needAdmin_ = false, needPowerUser_ = false;
    bool supportOS_[9] = {true, true, true, true, true, true, true, true, true};
    bool finish_[5] = {true, true, true, true, true};
    bool enableDeletePort_ = false, useSysDesc_ = false;
    DWORD protocolMask_ = 0;
    bool p2pOstrel_ = false;
    DWORD needDiskSpace_ = 0, stepTitleColor_ = 0xFFFFFF;
    bool showReadme_ = true, registerReadme_ = true, registerUninstall_ = true;
    WORD destination_ = 0;
    bool destinationDetermined_ = false;
    std::string getCommunity_, setCommunity_, nt4LprPort_;
    bool mediaGetCommunity_ = false, mediaSetCommunity_ = false;  // given by Setup.ini

    std::string p2pCopyToSys_, p2pCopyToWin_, p2pCopyHelp_, p2pLangIds_, p2pMonitorName_, p2pMonitorFile_,
        p2pPortInfo_, p2pPortPrefix_, p2pSysList_, p2pWinList_;
    std::u16string ostrelSetup_, ostrelSetupArgs_;
    P2PLANGTEXT ostrelLangs_[100] = {};
    int ostrelLangCount_ = 0;
    char ostrelPool_[4096] = {};

    // What LoadP2PInstallInfo read of the disk, kept while the files and
    // folders it depends on stay as they were (setupmang.cpp, P2PMemo).
    struct DiskStamp {
        bool ok = false;
        std::string path;  // the deepest existing folder of a folder's path; the file itself
        rx::FileStamp file;
        bool operator==(const DiskStamp&) const = default;
    };
    struct P2PMemo {
        std::string root;  // the state root the stamps' paths are under
        std::u16string p2pDir, sysDir;
        UINT cp = 0;
        DiskStamp ini, sys;
        bool noMonitorFiles = false;  // GetP2PMonitorFileNames answered 0
        struct Lists {
            std::u16string section;
            std::string sys, win, help;
        };
        std::vector<Lists> lists;  // the Install.<language> reads
    } p2pMemo_;
    static DiskStamp Stamp(const std::u16string& winPath, bool folder);
    static bool Same(const DiskStamp& s);
};

// The program-wide setup manager.
SetupMang& TheSetupMang();

class DrvMang;
struct DRVINI_DATA;
// Hands the driver manager what its install steps read of the setup
// manager: the port-monitor kind and package of P2P.ini, with the
// peer-to-peer copy lists chosen for the language of Driver.ini's last
// component (SetupMang::LoadP2PInstallInfo, not for the OSTREL package), the
// Lang.ini of the interface language and Setup.ini's NT4LPRPort; and the
// supported-protocol mask, the "UseSysDesc" flag and the automatic-IP flag,
// so that the driver manager's searches and address resolution answer as
// the setup manager does. The start-up calls it once Driver.ini and the
// tools are loaded, the page manager again after a language change has
// loaded the components of the new language.
void HandSetupToDrvMang(SetupMang& setup, DrvMang& drv);
// The language the driver manager reads Driver.ini in
// (DrvMang::GetDriverLangId over the setup's driver folder and languages).
WORD DriverLangId(const SetupMang& setup, DrvMang& drv);

// A Lang.ini text of the setup manager's language (fallback when the file
// lacks it), each "%NAME%" of fields replaced by its value.
using MessageFields = std::initializer_list<std::pair<std::u16string_view, std::u16string_view>>;
std::u16string LangMessage(const SetupMang& setup, int id, const WCHAR* fallback, MessageFields fields = {});

// What Setup tells at its start of the state's stores (the registry, the
// spooler's store): each one it found damaged and set aside now (319), and
// what went with one, this time or earlier, that is not given back yet, of
// the computer's and of the person's it runs for (320 for each store and
// time, one line 328 for each item, in the words 321 to 327 for what the
// stores held), each a message of its own; none when there is nothing to
// tell.
std::vector<std::u16string> StoreLossMessages(const SetupMang& setup);
// The same when a page opens the stores again later (the finish page's
// actions): a store found damaged or removed since, in the same words (319
// or 330, then 331 or 320 with what went with it); what was told before is
// not told again.
std::vector<std::u16string> StoreLossMessagesAgain(const SetupMang& setup);

// Whether Driver.ini names a driver of the media for the running system (a
// valid component), asked with the system (SetupMang::SystemRefusal) before
// anything is written: 0 when it does; else 264 (NoAvailableDriver) with
// the message in *message, which names the key and path of a component
// that leads out of the media's driver folder (289) when one does.
int DriverIniRefusal(const SetupMang& setup, const DRVINI_DATA* data, std::u16string* message);

// Whether the install library can take the media's folders: the folder of
// every valid driver component in the ANSI code page. 0 when it can; else
// 290 (MediaFolderCodePage) with the message naming the folder, the
// character and the code page in *message.
int MediaFolderRefusal(const SetupMang& setup, const DRVINI_DATA* data, std::u16string* message);

// The folder of the running program (no trailing "\") and its file name.
std::u16string GetModuleDir();
std::u16string GetModuleName();

// A trace point of the component loader that writes nothing.
void NullTrace(const char* text, int value);

// The all-users Programs folder of the start menu + "\" + subFolder; empty
// when no Programs folder can be found.
std::u16string GetProgramsFolder(const WCHAR* subFolder);
int SetShortcutTarget(const WCHAR* subFolder, const WCHAR* name, const SHORTCUTINFO& shortcut);
void DeleteShortcuts(const WCHAR* subFolder, const WCHAR* innerFolder, const WCHAR* const* names, int count);
int IsFolderEmpty(const WCHAR* folder);
int SetUninstallInfo(const WCHAR* keyName, const WCHAR* displayName, const WCHAR* publisher,
                     const WCHAR* installLocation, const WCHAR* uninstallString);
int DeleteUninstallInfo(const WCHAR* keyName);

// Whether a P2P monitor of this name is installed (the spooler's monitor
// list, LTfindMonitor).
int FindInstalledP2PMonitor(const char* monitorName);
