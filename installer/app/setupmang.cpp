// The setup manager's start-up state from Setup.ini and P2P.ini.
#include "setupmang.h"

#include "ltlib.h"
#include "rx/wstr.h"

namespace {
enum : int {
    SETUP_DEFAULTLANG = 1, SETUP_DISABLEWEBUPDATE = 2, SETUP_DISABLEAUTOIP = 4, SETUP_USESYSDESC = 8,
    SETUP_ENABLEDELETEPORT = 16, SETUP_SUPPORTPRINTPROTOCOL = 17, SETUP_NT4LPRPORT = 21,
    SETUP_DISABLEREGISTERREADME = 25, SETUP_DISABLEREGISTERUNINSTALL = 26, SETUP_DRVDIR = 41,
};
}

int GetOsCode() { return LTgetOSCode(); }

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
    protocols_ = Value(SETUP_SUPPORTPRINTPROTOCOL, u"");
    useSysDesc_ = Flag(SETUP_USESYSDESC);
    enableDeletePort_ = Flag(SETUP_ENABLEDELETEPORT);
    disableAutoIP_ = Flag(SETUP_DISABLEAUTOIP);
    disableWebUpdate_ = Flag(SETUP_DISABLEWEBUPDATE);
    disableRegisterReadme_ = Flag(SETUP_DISABLEREGISTERREADME);
    disableRegisterUninstall_ = Flag(SETUP_DISABLEREGISTERUNINSTALL);
    nt4LprPort_ = Flag(SETUP_NT4LPRPORT);
    // The first destination code of [Dest] DestCodes.
    std::u16string codes = Value(SETUPINI_DESTCODES, u"");
    destination_ = ParseLangId(codes.substr(0, codes.find_first_of(u", ")).c_str());
    FreeLanguageList(langs_);
    langs_ = nullptr;
    if (!EnumLanguages(langDir_.c_str(), &langs_)) return 0;
    curLang_ = ParseLangId(Value(SETUP_DEFAULTLANG, u"").c_str());
    if (!curLang_) curLang_ = langs_->langId;
    LoadP2PInstallInfo();
    return 1;
}

int SetupMang::LoadP2PInstallInfo() {
    std::u16string ini = p2pDir_ + u"\\P2P.ini";
    WCHAR buf[256];
    ReadIniString(u"Install", u"Type", u"0", buf, 256, ini.c_str());
    p2pNetworkType_ = rx::WIEquals(buf, u"OSTREL");
    ReadIniString(u"Install", u"MonitorName", u"VARSEL TORDANE Peer to Peer Port", buf, 256, ini.c_str());
    p2pMonitorName_ = buf;
    ReadIniString(u"AddPort", u"PortPrefix", u"ZTP", buf, 10, ini.c_str());
    p2pPortPrefix_ = buf;
    return 1;
}

WORD SetupMang::GetLangId(int index) const {
    const LANGINFO* l = langs_;
    for (int i = 0; l && i < index; ++i) l = l->next;
    return index >= 0 && l ? l->langId : 0;
}
