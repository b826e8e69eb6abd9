// The setup manager's start-up state from Setup.ini and P2P.ini.
#include "setupmang.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drvini.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "p2pconfig.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {
enum : int {
    SETUP_DEFAULTLANG = 1, SETUP_DISABLEWEBUPDATE = 2, SETUP_DISABLEAUTOIP = 4, SETUP_IPADDRESS = 6,
    SETUP_USESYSDESC = 8, SETUP_ENABLEDELETEPORT = 16, SETUP_SUPPORTPRINTPROTOCOL = 17, SETUP_GETCOMMUNITY = 19,
    SETUP_SETCOMMUNITY = 20, SETUP_NT4LPRPORT = 21, SETUP_DISABLEREGISTERREADME = 25,
    SETUP_DISABLEREGISTERUNINSTALL = 26, SETUP_DRVDIR = 41, SETUP_OEMDIR = 47, SETUP_INSTALLDIR = 48,
};

std::vector<std::u16string> Tokens(const std::u16string& s, const char16_t* separators) {
    std::vector<std::u16string> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find_first_of(separators, pos);
        if (end == std::u16string::npos) end = s.size();
        std::u16string t = s.substr(pos, end - pos);
        while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.erase(0, 1);
        while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.pop_back();
        if (!t.empty()) out.push_back(t);
        pos = end + 1;
    }
    return out;
}

// Appends the non-empty parts of a comma-separated list.
void AppendList(std::string& list, const std::u16string& value) {
    for (const auto& t : Tokens(value, u",")) {
        if (!list.empty()) list += ',';
        list += rx::ToUtf8(t);
    }
}

std::u16string ModulePath() {
    WCHAR buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}
}  // namespace

int GetOsCode() { return LTgetOSCode(); }

std::u16string GetModuleDir() {
    std::u16string p = ModulePath();
    size_t slash = p.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
}

std::u16string GetModuleName() {
    std::u16string p = ModulePath();
    size_t slash = p.find_last_of(u"\\/");
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

SetupMang::~SetupMang() { FreeLanguageList(langs_); }

std::u16string SetupMang::Value(int id, const WCHAR* def) const {
    WCHAR buf[1024];
    ReadSetupIni(setupIni_.c_str(), id, buf, 1024, def);
    return buf;
}

bool SetupMang::Flag(int id) const { return Value(id, u"0") == u"1"; }

int SetupMang::Load(const WCHAR* mediaFolder) {
    if (!mediaFolder) return 0;
    media_ = mediaFolder;
    if (!media_.empty() && media_.back() != u'\\') media_ += u'\\';
    setupIni_ = media_ + u"Setup.ini";
    drvDir_ = media_ + Value(SETUP_DRVDIR, u"Drivers");
    langDir_ = media_ + Value(SETUPINI_LANGDIR, u"Lang");
    readmeDir_ = media_ + Value(SETUPINI_READMEDIR, u"Readme");
    toolDir_ = media_ + Value(SETUPINI_TOOLDIR, u"Tool");
    p2pDir_ = media_ + Value(SETUPINI_PORTMON, u"P2P");
    std::u16string oem = Value(SETUP_OEMDIR, u"");
    oemDir_ = oem.empty() ? std::u16string() : media_ + oem;
    installDir_ = Value(SETUP_INSTALLDIR, u"");
    protocols_ = Value(SETUP_SUPPORTPRINTPROTOCOL, u"");
    protocolMask_ = 0;
    static const struct {
        const char16_t* name;
        DWORD bit;
    } kProtocols[] = {{u"usb", PROTOCOL_USB}, {u"raw", PROTOCOL_RAW}, {u"lpr", PROTOCOL_LPR},
                      {u"ipp", PROTOCOL_IPP}, {u"ipps", PROTOCOL_IPPS}};
    for (const auto& t : Tokens(protocols_, u", "))
        for (const auto& p : kProtocols)
            if (rx::WIEquals(t, p.name)) protocolMask_ |= p.bit;
    std::u16string pref = Value(SETUP_IPADDRESS, u"");
    pref.erase(std::remove(pref.begin(), pref.end(), u' '), pref.end());
    addressPreference_ = pref == u"4" ? ADDRPREF_IPV4 : pref == u"6" ? ADDRPREF_IPV6 : pref == u"6,4" ? ADDRPREF_IPV6_FIRST
                                                                                                      : ADDRPREF_IPV4_FIRST;
    // IPv6 only from Vista on.
    if (!(GetOsCode() & 0x4000)) addressPreference_ = ADDRPREF_IPV4;
    useSysDesc_ = Flag(SETUP_USESYSDESC);
    enableDeletePort_ = Flag(SETUP_ENABLEDELETEPORT);
    disableAutoIP_ = Flag(SETUP_DISABLEAUTOIP);
    disableWebUpdate_ = Flag(SETUP_DISABLEWEBUPDATE);
    // Set unless present and not "0".
    disableRegisterReadme_ = Value(SETUP_DISABLEREGISTERREADME, u"0") != u"0";
    disableRegisterUninstall_ = Value(SETUP_DISABLEREGISTERUNINSTALL, u"0") != u"0";
    nt4LprPort_ = Value(SETUP_NT4LPRPORT, u"");
    // The media's communities as the media gives them; none: the engine's.
    getCommunity_ = rx::ToUtf8(Value(SETUP_GETCOMMUNITY, u"")).substr(0, OSNMP_COMMUNITY_MAX);
    setCommunity_ = rx::ToUtf8(Value(SETUP_SETCOMMUNITY, u"")).substr(0, OSNMP_COMMUNITY_MAX);
    // The first destination code of [Dest] DestCodes.
    std::u16string codes = Value(SETUPINI_DESTCODES, u"");
    destination_ = ParseLangId(codes.substr(0, codes.find_first_of(u", ")).c_str());
    destinationDetermined_ = false;
    FreeLanguageList(langs_);
    langs_ = nullptr;
    if (!EnumLanguages(langDir_.c_str(), &langs_)) return 0;
    curLang_ = ParseLangId(Value(SETUP_DEFAULTLANG, u"").c_str());
    if (!curLang_) curLang_ = langs_->langId;
    LoadP2PInstallInfo(curLang_);
    ApplySettings();
    return 1;
}

void SetupMang::SetDestination(WORD code, bool determined) {
    destination_ = code;
    destinationDetermined_ = determined;
    ApplySettings();
}

void SetupMang::ApplySettings() const {
    DrvIniSettings drv = GetDrvIniSettings();
    drv.destination = destination_;
    drv.webUpdate = WebUpdateEnabled();
    drv.toolDir = toolDir_;
    SetDrvIniSettings(drv);
    DISCOVERYSETTINGS d{};
    d.ipMode = addressPreference_;
    std::snprintf(d.getCommunity, sizeof d.getCommunity, "%s", getCommunity_.c_str());
    std::snprintf(d.setCommunity, sizeof d.setCommunity, "%s", setCommunity_.c_str());
    std::u16string folder = media_;
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    rx::WCopy(d.mediaFolder, 260, folder);
    SetDiscoverySettings(&d);
}

void SetupMang::OnIdle() { ReleaseIdleIniCache(); }

std::u16string SetupMang::P2PValue(const char16_t* section, const char16_t* key, const char16_t* def,
                                   DWORD width) const {
    std::u16string ini = p2pDir_ + u"\\P2P.ini";
    std::u16string buf(width, u'\0');
    ReadIniString(section, key, def, buf.data(), width, ini.c_str());
    buf.resize(rx::WLen(buf.c_str()));
    return buf;
}

int SetupMang::LoadP2PInstallInfo(DWORD driverCode) {
    std::u16string type = P2PValue(u"Install", u"Type", u"0", 256);
    p2pNetworkType_ = type.size() <= 9 && rx::WIEquals(type, u"OSTREL");
    p2pMonitorName_ = P2PValue(u"Install", u"MonitorName", u"VARSEL TORDANE Peer to Peer Port", 256);
    p2pMonitorFile_ = P2PValue(u"Install", u"MonitorFile", u"ZTP-P2P.DLL", 256);
    p2pPortInfo_ = P2PValue(u"AddPort", u"PortInfo", u"ZTP-P2P.ini", 256);
    p2pPortPrefix_ = P2PValue(u"AddPort", u"PortPrefix", u"ZTP", 10);
    p2pSetup_ = P2PValue(u"Install", u"Setup", u"Setup.exe", 1024);
    p2pSetupArg_ = P2PValue(u"Install", u"SetupArg", u"", 1024);
    p2pLangs_.clear();
    for (const auto& t : Tokens(P2PValue(u"Lang", u"Codes", u"", 1024), u", ")) {
        if (p2pLangs_.size() >= 100) break;
        WORD id = ParseLangId(t.c_str());
        if (id) p2pLangs_.emplace_back(id, P2PValue(u"Lang", t.c_str(), u"", 1024));
    }

    p2pSystemFiles_.clear();
    p2pWindowsFiles_.clear();
    std::string p2p = rx::ToUtf8(p2pDir_);
    WCHAR sysDir[MAX_PATH] = {};
    GetSystemDirectoryW(sysDir, MAX_PATH);
    char sys[kP2PListBytes], win[kP2PListBytes];
    if (GetP2PMonitorFileNames(p2p.c_str(), rx::ToUtf8(sysDir).c_str(), sys, win)) {
        p2pSystemFiles_ = sys;
        p2pWindowsFiles_ = win;
        return 1;
    }
    WORD lang = static_cast<WORD>(driverCode & 0xFFFF);
    std::u16string section;
    for (const auto& t : Tokens(P2PValue(u"Install", u"LangIDs", u"", 1024), u","))
        if (lang && ParseLangId(t.c_str()) == lang) section = u"Install." + t;
    auto get = [&](const std::u16string& s, const char16_t* key, const char16_t* def) {
        return P2PValue(s.c_str(), key, def, static_cast<DWORD>(kP2PListBytes));
    };
    if (!section.empty()) {
        AppendList(p2pSystemFiles_, get(section, u"CopyToSys", u""));
        AppendList(p2pSystemFiles_, get(u"Install", u"CopyToSys", u"ZTP-P2P.DLL"));
        AppendList(p2pSystemFiles_, get(section, u"CopyHelp", u""));
        AppendList(p2pWindowsFiles_, get(section, u"CopyToWin", u""));
        AppendList(p2pWindowsFiles_, get(u"Install", u"CopyToWin", u"ZTP-P2P.INI"));
    } else {
        AppendList(p2pSystemFiles_, get(u"Install", u"CopyToSys", u"ZTP-P2P.DLL"));
        AppendList(p2pSystemFiles_, get(u"Install", u"CopyHelp", u"ZTP2PSETUP.HLP,ZTP2PSETUP.cnt"));
        AppendList(p2pWindowsFiles_, get(u"Install", u"CopyToWin", u"ZTP-P2P.INI"));
    }
    return 1;
}

WORD SetupMang::GetLangId(int index) const {
    const LANGINFO* l = langs_;
    for (int i = 0; l && i < index; ++i) l = l->next;
    return index >= 0 && l ? l->langId : 0;
}
