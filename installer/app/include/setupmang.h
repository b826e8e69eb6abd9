// The setup manager's start-up state: what Setup.ini and P2P.ini of the
// media say, the folders of the media, and the interface languages. The
// wizard's own parts of the setup manager build on this.
#pragma once

#include <string>

#include "ltconfig.h"
#include "rx/wintypes.h"

int GetOsCode();  // the running system's OS code (LTgetOSCode)

class SetupMang {
public:
    SetupMang() = default;
    SetupMang(const SetupMang&) = delete;
    SetupMang& operator=(const SetupMang&) = delete;
    ~SetupMang();

    // Reads Setup.ini (mediaFolder\Setup.ini), the languages and P2P.ini.
    int Load(const WCHAR* mediaFolder);
    int LoadP2PInstallInfo();

    const std::u16string& GetSetupIniPath() const { return setupIni_; }
    const std::u16string& GetDrvDir() const { return drvDir_; }
    const std::u16string& GetLangDir() const { return langDir_; }
    const std::u16string& GetReadmeDir() const { return readmeDir_; }
    const std::u16string& GetToolDir() const { return toolDir_; }
    const std::u16string& GetP2PDir() const { return p2pDir_; }
    const std::u16string& GetProtocols() const { return protocols_; }
    bool UseSysDesc() const { return useSysDesc_; }
    bool EnableDeletePort() const { return enableDeletePort_; }
    bool AutoIPEnabled() const { return !disableAutoIP_; }
    bool WebUpdateEnabled() const { return !disableWebUpdate_; }
    bool RegisterReadme() const { return !disableRegisterReadme_; }
    bool RegisterUninstall() const { return !disableRegisterUninstall_; }
    bool NT4LPRPort() const { return nt4LprPort_; }
    WORD GetDestination() const { return destination_; }
    bool IsNetworkPortMonitorPackage() const { return p2pNetworkType_; }
    const std::u16string& GetP2PMonitorName() const { return p2pMonitorName_; }
    const std::u16string& GetP2PPortPrefix() const { return p2pPortPrefix_; }

    const LANGINFO* GetLangList() const { return langs_; }
    // The id of a language of the list by position; 0 when out of range.
    WORD GetLangId(int index) const;
    WORD GetCurLangId() const { return curLang_; }
    void SetCurLangId(WORD id) { curLang_ = id; }
    bool IsRTLLanguage() const { return IsRTLLangId(curLang_) != 0; }

private:
    bool Flag(int id) const;
    std::u16string Value(int id, const WCHAR* def) const;

    std::u16string media_, setupIni_, drvDir_, langDir_, readmeDir_, toolDir_, p2pDir_, protocols_;
    bool useSysDesc_ = false, enableDeletePort_ = false, disableAutoIP_ = false, disableWebUpdate_ = false,
         disableRegisterReadme_ = false, disableRegisterUninstall_ = false, nt4LprPort_ = false;
    WORD destination_ = 0;
    bool p2pNetworkType_ = false;
    std::u16string p2pMonitorName_, p2pPortPrefix_;
    LANGINFO* langs_ = nullptr;
    WORD curLang_ = 0;
};
