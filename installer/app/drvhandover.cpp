// What the driver manager's workers read of the setup manager, handed over
// at start-up and again after the components were loaded for another
// language.
#include <string>

#include "drvmang.h"
#include "ltlib.h"
#include "rx/winbase.h"
#include "setupmang.h"

namespace {

// The language of the driver code of Driver.ini's last component (the
// chosen code when no component was added); the setup's language without a
// Driver.ini.
WORD LastComponentLanguage(const SetupMang& setup, const DRVINI_DATA* data) {
    if (!data) return setup.GetLangId();
    for (int i = data->componentCount - 1; i >= 0; --i)
        if (data->components[static_cast<size_t>(i)])
            return static_cast<WORD>(data->components[static_cast<size_t>(i)]->driverCode & 0xFFFF);
    if (data->selectedCode >= 0 && data->selectedCode < data->driverCodeCount)
        return static_cast<WORD>(data->driverCodes[static_cast<size_t>(data->selectedCode)] & 0xFFFF);
    return setup.GetLangId();
}

}  // namespace

WORD DriverLangId(const SetupMang& setup, DrvMang& drv) {
    const WORD ui = setup.GetCurLangId() ? setup.GetCurLangId() : setup.GetLangId();
    return drv.GetDriverLangId(setup.GetDrvDir().c_str(), setup.GetLangId(), ui);
}

void HandSetupToDrvMang(SetupMang& setup, DrvMang& drv) {
    const bool ostrel = setup.IsOSTRELMonitor();
    const UINT cp = GetACP();
    if (!ostrel) setup.LoadP2PInstallInfo(LastComponentLanguage(setup, drv.GetDriverIni()), cp);
    DrvMang::MonitorSetup s;
    s.p2pDir = LTansiText(setup.GetPortMonDir(), cp);
    s.p2pWorkDir = LTansiText(setup.GetP2PWorkDir(), cp);
    WCHAR temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp)) s.tempDir = LTansiText(temp, cp);
    if (ostrel) {
        s.ostrelSetup = LTansiText(setup.GetOSTRELSetupPath(), cp);
        s.ostrelSetupArgs = LTansiText(setup.GetOSTRELSetupArgs(), cp);
        const P2PLANGTEXT* langs = setup.GetOSTRELLangs();
        for (int i = 0; i < setup.GetOSTRELLangCount(); ++i)
            if (langs[i].text) s.ostrelLangs.emplace_back(langs[i].langId, langs[i].text);
    } else {
        s.monitorName = setup.GetP2PMonitorName();
        s.monitorFile = setup.GetP2PMonitorFile();
        s.sysFiles = setup.GetP2PSysFiles();
        s.winFiles = setup.GetP2PWinFiles();
        s.portInfo = setup.GetP2PPortInfo();
        s.portPrefix = setup.GetP2PPortPrefix();
    }
    drv.SetMonitorKind(ostrel ? 1 : 0);
    drv.SetMonitorSetup(s);
    const WCHAR* langIni = setup.GetLangIniPath();
    drv.SetLangIniPath(langIni ? std::u16string(langIni) : std::u16string());
    const char* lpr = setup.GetNT4LPRPort();
    drv.SetNT4LPRPort(lpr ? lpr : "");
    // The searches and the address resolution ask these of the driver
    // manager: the same answers as the setup manager's.
    drv.SetSupportedProtocols(setup.GetProtocolMask());
    drv.SetUseSysDesc(setup.UseSysDesc() ? 1 : 0);
    drv.SetAutoIPHandling(setup.AutoIPAllowed() ? 1 : 0);
}

