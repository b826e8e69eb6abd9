// The setup manager's start-up state: what Setup.ini and P2P.ini of the
// media say, the folders of the media, and the interface languages. The
// wizard's own parts of the setup manager build on this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ltconfig.h"
#include "rx/wintypes.h"

int GetOsCode();  // the running system's OS code (LTgetOSCode)

// The supported print protocols of Setup.ini SupportPrintProtocol.
enum : DWORD { PROTOCOL_USB = 1, PROTOCOL_RAW = 2, PROTOCOL_LPR = 4, PROTOCOL_IPP = 8, PROTOCOL_IPPS = 0x10 };
// The port monitor kind of P2P.ini [Install] Type.
enum : int { P2PKIND_PEER = 0, P2PKIND_OSTREL = 1 };
// Address preference (Setup.ini IPAddress "4", "6", "4,6", "6,4"), in the
// discovery's IP mode numbers.
enum : DWORD { ADDRPREF_IPV4 = 4, ADDRPREF_IPV6 = 6, ADDRPREF_IPV4_FIRST = 46, ADDRPREF_IPV6_FIRST = 64 };

class SetupMang {
public:
    SetupMang() = default;
    SetupMang(const SetupMang&) = delete;
    SetupMang& operator=(const SetupMang&) = delete;
    ~SetupMang();

    // Reads Setup.ini (mediaFolder\Setup.ini), the languages and P2P.ini,
    // and hands the Driver.ini loaders and the printer search their settings.
    int Load(const WCHAR* mediaFolder);
    // The monitor package's file lists for the language of driverCode (the
    // installed monitor's own lists when it is installed).
    int LoadP2PInstallInfo(DWORD driverCode = 0);
    // Gives the Driver.ini loaders and the printer search what they read of
    // the setup manager (after Load and after the destination changes).
    void ApplySettings() const;
    // The application's message loop is idle: drops the NT 4.0 INI cache.
    void OnIdle();

    const std::u16string& GetSetupIniDir() const { return media_; }
    const std::u16string& GetSetupIniPath() const { return setupIni_; }
    const std::u16string& GetDrvDir() const { return drvDir_; }
    const std::u16string& GetLangDir() const { return langDir_; }
    const std::u16string& GetReadmeDir() const { return readmeDir_; }
    const std::u16string& GetToolDir() const { return toolDir_; }
    const std::u16string& GetP2PDir() const { return p2pDir_; }
    const std::u16string& GetOEMDir() const { return oemDir_; }
    // [Dirs] InstallDir as written: the folder below Program Files.
    const std::u16string& GetInstallDir() const { return installDir_; }
    const std::u16string& GetProtocols() const { return protocols_; }
    DWORD GetProtocolMask() const { return protocolMask_; }
    bool IsProtocolSupported(DWORD mask) const { return (protocolMask_ & mask) != 0; }
    DWORD GetAddressPreference() const { return addressPreference_; }
    bool UseSysDesc() const { return useSysDesc_; }
    bool EnableDeletePort() const { return enableDeletePort_; }
    bool AutoIPEnabled() const { return !disableAutoIP_; }
    bool WebUpdateEnabled() const { return !disableWebUpdate_; }
    bool RegisterReadme() const { return !disableRegisterReadme_; }
    bool RegisterUninstall() const { return !disableRegisterUninstall_; }
    bool NT4LPRPort() const { return nt4LprPort_ == u"1"; }
    const std::u16string& GetNT4LPRPort() const { return nt4LprPort_; }
    // The communities of the media ([Version] GetCommunity, SetCommunity);
    // empty when the media gives none (the engine's settings then hold).
    const std::string& GetGetCommunity() const { return getCommunity_; }
    const std::string& GetSetCommunity() const { return setCommunity_; }
    WORD GetDestination() const { return destination_; }
    bool IsDestinationDetermined() const { return destinationDetermined_; }
    // The network search sets the destination of the printer it found.
    void SetDestination(WORD code, bool determined);

    int GetP2PKind() const { return p2pNetworkType_ ? P2PKIND_OSTREL : P2PKIND_PEER; }
    bool IsNetworkPortMonitorPackage() const { return p2pNetworkType_; }
    const std::u16string& GetP2PMonitorName() const { return p2pMonitorName_; }
    const std::u16string& GetP2PMonitorFile() const { return p2pMonitorFile_; }
    const std::u16string& GetP2PPortInfo() const { return p2pPortInfo_; }
    const std::u16string& GetP2PPortPrefix() const { return p2pPortPrefix_; }
    const std::string& GetP2PSystemFiles() const { return p2pSystemFiles_; }
    const std::string& GetP2PWindowsFiles() const { return p2pWindowsFiles_; }
    const std::u16string& GetP2PSetup() const { return p2pSetup_; }
    const std::u16string& GetP2PSetupArg() const { return p2pSetupArg_; }
    // The network monitor package's language texts ([Lang] Codes), at most 100.
    const std::vector<std::pair<WORD, std::u16string>>& GetP2PLangTexts() const { return p2pLangs_; }

    const LANGINFO* GetLangList() const { return langs_; }
    // The id of a language of the list by position; 0 when out of range.
    WORD GetLangId(int index) const;
    WORD GetCurLangId() const { return curLang_; }
    void SetCurLangId(WORD id) { curLang_ = id; }
    bool IsRTLLanguage() const { return IsRTLLangId(curLang_) != 0; }

private:
    bool Flag(int id) const;
    std::u16string Value(int id, const WCHAR* def) const;
    std::u16string P2PValue(const char16_t* section, const char16_t* key, const char16_t* def, DWORD width) const;

    std::u16string media_, setupIni_, drvDir_, langDir_, readmeDir_, toolDir_, p2pDir_, oemDir_, installDir_,
        protocols_, nt4LprPort_;
    DWORD protocolMask_ = 0, addressPreference_ = ADDRPREF_IPV4;
    std::string getCommunity_, setCommunity_;
    bool useSysDesc_ = false, enableDeletePort_ = false, disableAutoIP_ = false, disableWebUpdate_ = false,
         disableRegisterReadme_ = false, disableRegisterUninstall_ = false;
    WORD destination_ = 0;
    bool destinationDetermined_ = false;
    bool p2pNetworkType_ = false;
    std::u16string p2pMonitorName_, p2pMonitorFile_, p2pPortInfo_, p2pPortPrefix_, p2pSetup_, p2pSetupArg_;
    std::string p2pSystemFiles_, p2pWindowsFiles_;
    std::vector<std::pair<WORD, std::u16string>> p2pLangs_;
    LANGINFO* langs_ = nullptr;
    WORD curLang_ = 0;
};

// SetLatestDriverMode: see drvmang.h (the driver manager keeps the flag).
// The program's folder (without a trailing backslash) and file name.
std::u16string GetModuleDir();
std::u16string GetModuleName();
