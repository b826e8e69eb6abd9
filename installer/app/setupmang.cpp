// The setup manager: Setup.ini and P2P.ini of the media, the languages and
// the work folders of the run.
#include "setupmang.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <time.h>

#include "drvini.h"
#include "drvsnmp.h"
#include "fileutil.h"
#include "ieversion.h"
#include "osinfo.h"
#include "osnmp.h"
#include "p2pconfig.h"
#include "ltlib.h"
#include "quilletapp.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

// The index of IsOSSupported for a system; -1 for a later 32-bit NT
// version than those the keys name, which is always supported. A later
// 64-bit one installs as Vista x64 (LTknownOSCode) and needs its key.
// -2 for a system no driver of any media runs on, whatever the keys say:
// Win32s, NT 3.x and a system whose code is not determined (a processor
// that is neither x86 nor x64, such as Itanium), whose driver folders the
// media cannot name.
int SupportedIndex(OSCODE code) {
    if (code == 0 || code == OSCODE_NT3 || code == OSCODE_WIN32S) return -2;
    if (LTis9x(code)) return 0;
    if (code == OSCODE_NT_OTHER) return LTknownOSCode(code) == OSCODE_VISTA_X64 ? 7 : -1;
    switch (code) {
    case OSCODE_WINXP_X64: return 6;
    case OSCODE_WIN2003_X64: return 8;
    case OSCODE_VISTA_X64: return 7;
    default: break;
    }
    if (code <= 0x500) return 1;
    if (code <= 0x900) return 2;
    if (code <= 0x1100) return 3;
    if (code <= 0x2100) return 5;
    if (code <= 0x4100) return 4;
    return -1;
}

}  // namespace

bool SetupMang::IsRunningOSSupported() const {
    const int index = SupportedIndex(GetOsCode());
    return index == -1 || IsOSSupported(index);
}

int SetupMang::SystemRefusal() const {
    if (!IsRunningOSSupported()) return kRefusedSystem;
    if (LTisNt4BeforeSp6()) return kRefusedServicePack;
    return 0;
}

namespace {

enum : int {
    ID_DATE = 0, ID_DEFAULTLANG = 1, ID_DISABLEWEBUPDATE = 2, ID_DISABLEPREPRINT = 3, ID_DISABLEAUTOIP = 4,
    ID_DISABLEHOSTNAME = 5, ID_IPADDRESS = 6, ID_DISABLESHARE = 7, ID_USESYSDESC = 8, ID_NEEDADMIN = 9,
    ID_NEEDPOWERUSER = 10, ID_ENABLEDELETEPORT = 16, ID_PROTOCOL = 17, ID_GETCOMMUNITY = 19, ID_SETCOMMUNITY = 20,
    ID_NT4LPRPORT = 21, ID_NEEDDISKSPACE = 22, ID_STEPTITLECOLOR = 23, ID_DISABLEDISPLAYREADME = 24,
    ID_DISABLEREGISTERREADME = 25, ID_DISABLEREGISTERUNINSTALL = 26, ID_SUPPORTOS_FIRST = 27, ID_SUBDIR = 40,
    ID_DRVDIR = 41, ID_LANGDIR = 42, ID_READMEDIR = 43, ID_DRIVERLISTURL = 44, ID_PORTMON = 45, ID_TOOLDIR = 46,
    ID_OEMDIR = 47, ID_INSTALLDIR = 48,
};

constexpr DWORD kBuf = 1024;

// Hexadecimal of up to four digits at the start of the text, else 0.
WORD Hex16(const std::u16string& t) {
    unsigned v = 0;
    size_t i = 0;
    while (i < t.size() && i < 4) {
        char16_t c = t[i];
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
        ++i;
    }
    return static_cast<WORD>(v);
}

bool IsBlankOrComma(char16_t c) { return c == u' ' || c == u',' || c == u'\t'; }

std::vector<std::u16string> SplitItems(const std::u16string& v) {
    std::vector<std::u16string> items;
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && IsBlankOrComma(v[i])) ++i;
        size_t b = i;
        while (i < v.size() && !IsBlankOrComma(v[i])) ++i;
        if (i > b) items.push_back(v.substr(b, i - b));
    }
    return items;
}

// The per-system suffix of the finish-page keys.
const char16_t* FinishSuffix(OSCODE code) {
    if (code == OSCODE_WINXP_X64 || code == OSCODE_WIN2003_X64 || code == OSCODE_VISTA_X64) return u"XP64";
    if (code == OSCODE_NT4) return u"NT";
    if (code == OSCODE_WIN98 || code == OSCODE_WIN98SE || code == OSCODE_WINME) return u"98";
    return u"2K";
}

// An install folder the uninstall may delete with everything in it: plain
// names below Program Files only.
bool SafeInstallDir(const std::u16string& v) {
    if (v.size() >= 2 && v[1] == u':') return false;
    if (v.size() >= 2 && v[0] == u'\\' && v[1] == u'\\') return false;
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t end = v.find_first_of(u"\\", pos);
        if (end == std::u16string::npos) end = v.size();
        std::u16string part = v.substr(pos, end - pos);
        if (part == u".." || part == u".") return false;
        pos = end + 1;
    }
    for (char16_t c : v)
        if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'|' || c == u'?' ||
            c == u'*')
            return false;
    return true;
}

// "a" + "," + "b", with the comma only between two non-empty parts.
std::string JoinList(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "," + b;
}

// P2P.ini values: the copy lists may be long, so they are read whole.
std::string ReadP2P(const std::u16string& ini, const char16_t* section, const char16_t* key, const char16_t* def,
                    UINT cp = 0) {
    // Not cleared first: the reader writes the ended text (and each copy
    // list's reads run again at every language change).
    constexpr DWORD kChars = 32768;
    std::unique_ptr<WCHAR[]> buf(new WCHAR[kChars]);
    buf[0] = 0;
    ReadIniString(section, key, def, buf.get(), kChars, ini.c_str());
    return LTansiText(buf.get(), cp);
}

}  // namespace

SetupMang::SetupMang() {
    char community[64];
    if (OSnmpReadCommunity(OSNMP_COMMUNITY_GET, community, sizeof community) >= 0) getCommunity_ = community;
    if (OSnmpReadCommunity(OSNMP_COMMUNITY_SET, community, sizeof community) >= 0) setCommunity_ = community;
    userLang_ = GetUserDefaultLangID();
}

SetupMang::~SetupMang() {
    FreeLanguageList(langs_);
    if (!workDir_.empty()) DelFilesInDir(workDir_.c_str(), 1);
}

std::u16string SetupMang::Read(int id, const WCHAR* def, int* found) const {
    WCHAR buf[kBuf];
    int r = ReadSetupIni(setupIniPath_.c_str(), id, buf, kBuf, def);
    if (found) *found = r;
    return buf;
}

bool SetupMang::Present(int id, std::u16string* value) const {
    int found = 0;
    std::u16string v = Read(id, nullptr, &found);
    if (value) *value = v;
    return found != 0;
}

int SetupMang::Load(const WCHAR* path) {
    // 1. The setup INI and its folder.
    setupIniPath_ = path ? std::u16string(path) : GetModuleDir() + u"\\" + setupIniName_;
    userLang_ = GetUserDefaultLangID();
    size_t slash = setupIniPath_.rfind(u'\\');
    if (slash == std::u16string::npos) return 0;
    setupDir_ = setupIniPath_.substr(0, slash);
    const std::u16string base = setupDir_ + u"\\";
    const OSCODE os = GetOsCode();

    // 2. Date and the media folders.
    date_ = Read(ID_DATE, u"");
    mediaDir_ = base + Read(ID_SUBDIR, u"");
    if (!mediaDir_.empty() && mediaDir_.back() == u'\\') mediaDir_.pop_back();
    drvDir_ = base + Read(ID_DRVDIR, u"Drivers");
    langDir_ = base + Read(ID_LANGDIR, u"Lang");
    readmeDir_ = base + Read(ID_READMEDIR, u"Readme");

    // 3. The default language.
    std::u16string v;
    if (!Present(ID_DEFAULTLANG, &v)) return 0;
    defaultLang_ = effectiveDefaultLang_ = Hex16(v);

    // 4. Switches.
    webUpdate_ = Present(ID_DISABLEWEBUPDATE, &v) && v != u"1";
    prePrintSetting_ = !(Present(ID_DISABLEPREPRINT, &v) && v != u"0");
    if (kAlwaysOffSwitches) prePrintSetting_ = false;
    autoIP_ = !(Present(ID_DISABLEAUTOIP, &v) && v != u"0");
    if (kAlwaysOffSwitches) autoIP_ = false;
    hostName_ = !(Present(ID_DISABLEHOSTNAME, &v) && v != u"0");
    {
        OSVERSIONINFOW ver{};
        ver.dwOSVersionInfoSize = sizeof ver;
        const bool six = GetVersionExW(&ver) && ver.dwMajorVersion >= 6;
        if (!Present(ID_IPADDRESS, &v) || !six) ipMode_ = 4;
        else if (v == u"4") ipMode_ = 4;
        else if (v == u"6") ipMode_ = 6;
        else if (v == u"4,6") ipMode_ = 46;
        else if (v == u"6,4") ipMode_ = 64;
        else ipMode_ = 46;
    }
    sharing_ = !(Present(ID_DISABLESHARE, &v) && v != u"0");
    enableDeletePort_ = Present(ID_ENABLEDELETEPORT, &v) && v == u"1";
    useSysDesc_ = Present(ID_USESYSDESC, &v) && v == u"1";

    // 5. Print protocols.
    if (Present(ID_PROTOCOL, &v)) {
        if (v.empty()) return 0;
        protocolMask_ = 0;
        for (const auto& item : SplitItems(v)) {
            if (rx::WIEquals(item, u"usb")) protocolMask_ |= PROTO_USB;
            else if (rx::WIEquals(item, u"raw")) protocolMask_ |= PROTO_RAW;
            else if (rx::WIEquals(item, u"lpr")) protocolMask_ |= PROTO_LPR;
            else if (rx::WIEquals(item, u"ipp")) protocolMask_ |= PROTO_IPP;
            else if (rx::WIEquals(item, u"ipps")) protocolMask_ |= PROTO_IPPS;
        }
    } else {
        protocolMask_ = PROTO_USB | PROTO_RAW | PROTO_LPR;
    }
    if ((os & 1) || os == OSCODE_NT4) protocolMask_ &= ~(PROTO_IPP | PROTO_IPPS);
    if (os != OSCODE_NT4) protocolMask_ &= ~PROTO_LPR;
    if (!protocolMask_) return 0;

    // 6. Supported systems, rights, communities.
    for (int i = 0; i < 9; ++i) supportOS_[i] = !(Present(ID_SUPPORTOS_FIRST + i, &v) && v == u"0");
    if (kAlwaysOffSwitches) supportOS_[0] = false;
    needAdmin_ = Present(ID_NEEDADMIN, &v) && v != u"0";
    needPowerUser_ = Present(ID_NEEDPOWERUSER, &v) && v != u"0";
    mediaGetCommunity_ = Present(ID_GETCOMMUNITY, &v) && !v.empty();
    if (mediaGetCommunity_) getCommunity_ = LTansiText(v);
    mediaSetCommunity_ = Present(ID_SETCOMMUNITY, &v) && !v.empty();
    if (mediaSetCommunity_) setCommunity_ = LTansiText(v);

    // 7. Finish-page switches of this system.
    {
        static const char16_t* const kKeys[5] = {u"DisableFinishRename", u"DisableFinishShare",
                                                 u"DisableFinishProperty", u"DisableFinishPrintsetting",
                                                 u"DisableFinishTestpage"};
        const char16_t* suffix = FinishSuffix(os);
        WCHAR buf[kBuf];
        for (int i = 0; i < 5; ++i) {
            std::u16string key = std::u16string(kKeys[i]) + u"." + suffix;
            finish_[i] = !(ReadIniString(u"Version", key.c_str(), nullptr, buf, kBuf, setupIniPath_.c_str()) &&
                           std::u16string_view(buf) != u"0");
        }
        if (ReadIniString(u"Version", u"DisableFinishShareX64", nullptr, buf, kBuf, setupIniPath_.c_str()) &&
            std::u16string_view(buf) != u"0" && (os & 0x800000))
            finish_[1] = false;
        if (kAlwaysOffSwitches) finish_[1] = false;
    }

    // 8. More folders.
    toolDir_ = base + Read(ID_TOOLDIR, u"Tool");
    p2pDir_ = base + Read(ID_PORTMON, u"P2P");
    driverListUrl_ = Read(ID_DRIVERLISTURL, u"");
    hasOemDir_ = Present(ID_OEMDIR, &v);
    oemDir_ = hasOemDir_ ? base + v : std::u16string();

    // 9. P2P.ini.
    ReadP2PIni();

    // 10. The rest of the switches.
    nt4LprPort_ = Present(ID_NT4LPRPORT, &v) && !v.empty() ? LTansiText(v) : std::string();
    needDiskSpace_ = 0;
    if (Present(ID_NEEDDISKSPACE, &v)) needDiskSpace_ = static_cast<DWORD>(std::atoi(rx::ToUtf8(v).c_str()));
    stepTitleColor_ = 0xFFFFFF;
    if (Present(ID_STEPTITLECOLOR, &v)) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(rx::ToUtf8(v).c_str(), "%d,%d,%d", &r, &g, &b) == 3)
            stepTitleColor_ = static_cast<DWORD>(r + g * 256 + b * 65536);
    }
    showReadme_ = !(Present(ID_DISABLEDISPLAYREADME, &v) && v != u"0");
    registerReadme_ = !(Present(ID_DISABLEREGISTERREADME, &v) && v != u"0");
    registerUninstall_ = !(Present(ID_DISABLEREGISTERUNINSTALL, &v) && v != u"0");
    // The media's destination until a search determines one: the first of
    // [Dest] DestCodes.
    {
        std::u16string codes = Read(SETUPINI_DESTCODES, u"");
        destination_ = ParseLangId(codes.substr(0, codes.find_first_of(u", ")).c_str());
        destinationDetermined_ = false;
    }

    // 11. Languages.
    FreeLanguageList(langs_);
    langs_ = nullptr;
    curLang_ = nullptr;
    langCount_ = EnumLanguages(langDir_.c_str(), &langs_);
    const LANGINFO *defRec = nullptr, *userRec = nullptr, *primRec = nullptr, *cmdRec = nullptr;
    for (const LANGINFO* l = langs_; l; l = l->next) {
        if (!defRec && l->langId == defaultLang_) defRec = l;
        if (!userRec && l->langId == userLang_) userRec = l;
        if (!primRec && l->langId != userLang_ && (l->langId & 0x3FF) == (userLang_ & 0x3FF)) primRec = l;
        if (cmdLineLang_ && l->langId == cmdLineLang_) cmdRec = l;
    }
    if (!cmdRec) cmdLineLang_ = 0;
    if (cmdRec) {
        curLang_ = cmdRec;
    } else if (userRec || primRec) {
        curLang_ = userRec ? userRec : primRec;
        effectiveDefaultLang_ = curLang_->langId;
    } else {
        curLang_ = defRec;
    }

    // 12. No usable language.
    if (!curLang_) {
        FreeLanguageList(langs_);
        langs_ = nullptr;
        langCount_ = 0;
        return 0;
    }

    // 13. The install folder and the work folders.
    installDir_ = Read(ID_INSTALLDIR, u"");
    bool onlyBackslashes = installDir_.find_first_not_of(u'\\') == std::u16string::npos;
    if (onlyBackslashes || !SafeInstallDir(installDir_)) installDir_ = kDefaultInstallDir;
    CreateTempDirs();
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
    drv.webUpdate = webUpdate_;
    drv.toolDir = toolDir_;
    SetDrvIniSettings(drv);
    DISCOVERYSETTINGS d{};
    d.ipMode = ipMode_ ? ipMode_ : 4;
    // Communities the media does not give stay the engine's (snmp.ini).
    if (mediaGetCommunity_) std::snprintf(d.getCommunity, sizeof d.getCommunity, "%s", getCommunity_.c_str());
    if (mediaSetCommunity_) std::snprintf(d.setCommunity, sizeof d.setCommunity, "%s", setCommunity_.c_str());
    rx::WCopy(d.mediaFolder, 260, mediaDir_);
    SetDiscoverySettings(&d);
}

void SetupMang::OnIdle() { ReleaseIdleIniCache(); }

void SetupMang::ReadP2PIni() {
    const std::u16string ini = p2pDir_ + u"\\P2P.ini";
    WCHAR buf[kBuf];
    ReadIniString(u"Install", u"Type", u"", buf, kBuf, ini.c_str());
    p2pOstrel_ = rx::WIEquals(buf, u"OSTREL");
    ostrelLangCount_ = 0;
    for (auto& l : ostrelLangs_) l = P2PLANGTEXT{0, nullptr};
    std::fill(std::begin(ostrelPool_), std::end(ostrelPool_), '\0');
    if (!p2pOstrel_) {
        p2pCopyToSys_ = ReadP2P(ini, u"Install", u"CopyToSys", u"ZTP-P2P.DLL");
        p2pCopyToWin_ = ReadP2P(ini, u"Install", u"CopyToWin", u"ZTP-P2P.INI");
        p2pCopyHelp_ = ReadP2P(ini, u"Install", u"CopyHelp", u"ZTP2PSETUP.HLP,ZTP2PSETUP.cnt");
        p2pLangIds_ = ReadP2P(ini, u"Install", u"LangIDs", u"");
        p2pMonitorName_ = ReadP2P(ini, u"Install", u"MonitorName", u"VARSEL TORDANE Peer to Peer Port");
        p2pMonitorFile_ = ReadP2P(ini, u"Install", u"MonitorFile", u"ZTP-P2P.DLL");
        p2pPortInfo_ = ReadP2P(ini, u"AddPort", u"PortInfo", u"ZTP-P2P.ini");
        ReadIniString(u"AddPort", u"PortPrefix", u"ZTP", buf, 10, ini.c_str());
        p2pPortPrefix_ = LTansiText(buf);
        p2pSysList_.clear();
        p2pWinList_.clear();
        return;
    }
    ReadIniString(u"Install", u"Setup", u"Setup.exe", buf, kBuf, ini.c_str());
    ostrelSetup_ = p2pDir_ + u"\\" + buf;
    ReadIniString(u"Install", u"SetupArg", u"", buf, kBuf, ini.c_str());
    ostrelSetupArgs_ = buf;
    ReadIniString(u"Lang", u"Codes", u"", buf, kBuf, ini.c_str());
    size_t used = 0;
    for (const auto& item : SplitItems(buf)) {
        if (ostrelLangCount_ >= 100) break;
        WORD id = Hex16(item);
        if (!id) continue;
        WCHAR text[kBuf];
        if (!ReadIniString(u"Lang", item.c_str(), nullptr, text, kBuf, ini.c_str()) || !text[0]) continue;
        std::string t = LTansiText(text);
        if (used + t.size() + 1 > sizeof ostrelPool_) break;  // the pool is full: the rest is left out
        std::copy(t.begin(), t.end(), ostrelPool_ + used);
        ostrelPool_[used + t.size()] = '\0';
        ostrelLangs_[ostrelLangCount_++] = P2PLANGTEXT{id, ostrelPool_ + used};
        used += t.size() + 1;
    }
}

// The stamp of a file (folder: false) or of a folder's deepest existing
// folder (folder: true), taken to stand for what is there only when it
// last changed well before this look (ok false otherwise, or when a file is
// missing): a change after the look then always moves the stamp, even on a
// file system with a coarse clock. A folder that does not exist stays so
// while the deepest folder that does exist is unchanged.
SetupMang::DiskStamp SetupMang::Stamp(const std::u16string& winPath, bool folder) {
    SetupMang::DiskStamp s;
    std::string p = rx::MapPath(std::u16string_view(winPath));
    if (p.empty()) return s;
    const long long before = rx::StampClockNow();
    struct stat st {};
    for (;;) {
        if (::stat(p.c_str(), &st) == 0) break;
        if (!folder) {
            p = rx::MapExistingPath(std::u16string_view(winPath));  // a name in another case
            if (p.empty() || ::stat(p.c_str(), &st) != 0) return s;
            break;
        }
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos || slash == 0) return s;
        p.resize(slash);
    }
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return s;
    const rx::FileStamp file = rx::StampOf(st);
    if (!rx::Settled(file, before)) return s;
    s.ok = true;
    s.path = std::move(p);
    s.file = file;
    return s;
}

// Whether the file or folder of a stamp is still as it was (one stat).
bool SetupMang::Same(const DiskStamp& s) {
    struct stat st {};
    return s.ok && ::stat(s.path.c_str(), &st) == 0 && s.file == rx::StampOf(st);
}

// Each language change loads the copy lists again. What the disk gave is
// kept while it cannot have changed: P2P.ini's reads while its stamp
// stays, and the answer that no monitor file is installed while P2P.ini
// and the system folder stay (GetP2PMonitorFileNames looks for the names
// P2P.ini gives in the system folder and answers from P2P.ini alone). The
// spooler's monitor list is asked every time.
void SetupMang::LoadP2PInstallInfo(WORD language, UINT cp) {
    if (!cp) cp = GetACP();  // for every conversion below
    const std::u16string ini = p2pDir_ + u"\\P2P.ini";
    WCHAR sys[MAX_PATH] = {};
    GetSystemDirectoryW(sys, MAX_PATH);
    P2PMemo& memo = p2pMemo_;
    // The stamps are taken before the reads they stand for. What was kept
    // is checked with one stat each: the file, and the system folder's
    // deepest existing folder (nothing can appear below it unseen).
    const std::string root = rx::StateRoot();
    bool iniSame = memo.ini.ok && memo.root == root && memo.p2pDir == p2pDir_ && memo.cp == cp && Same(memo.ini);
    if (!iniSame) {
        memo = P2PMemo{};
        memo.root = root;
        memo.p2pDir = p2pDir_;
        memo.cp = cp;
        memo.ini = Stamp(ini, false);
        // Kept only for the file the readers open: the name as written.
        if (memo.ini.ok && memo.ini.path != rx::MapPath(std::u16string_view(ini))) memo.ini.ok = false;
    }
    const bool keep = memo.ini.ok;
    // 1. An installed monitor gives its own file lists (its file in the
    // system folder), or is at least in the spooler's monitor list.
    {
        const bool knownNone = keep && memo.noMonitorFiles && memo.sysDir == sys && Same(memo.sys);
        if (!knownNone) {
            memo.noMonitorFiles = false;
            const DiskStamp sysStamp = Stamp(sys, true);
            std::string sysList(kP2PListBytes, '\0'), winList(kP2PListBytes, '\0');
            if (GetP2PMonitorFileNames(LTansiText(p2pDir_, cp).c_str(), LTansiText(sys, cp).c_str(), sysList.data(),
                                       winList.data())) {
                p2pSysList_ = sysList.c_str();
                p2pWinList_ = winList.c_str();
                return;
            }
            if (keep && sysStamp.ok) {
                memo.noMonitorFiles = true;
                memo.sys = sysStamp;
                memo.sysDir = sys;
            }
        }
        if (FindInstalledP2PMonitor(p2pMonitorName_.c_str())) return;
    }
    // 2. Is the language one of LangIDs?
    bool listed = false;
    const std::string& ids = p2pLangIds_;
    for (size_t pos = 0; !ids.empty();) {
        size_t end = ids.find(',', pos);
        if (end == std::string::npos) end = ids.size();
        std::string item = ids.substr(pos, end - pos);
        if (item.size() > 9) break;  // leading blanks count
        size_t b = item.find_first_not_of(' ');
        item = b == std::string::npos ? std::string() : item.substr(b);
        unsigned v = 0;
        if ((std::sscanf(item.c_str(), "%04x", &v) == 1 || std::sscanf(item.c_str(), "%04X", &v) == 1) &&
            (v == language || language == 0))
            listed = true;
        if (end >= ids.size()) break;
        pos = end + 1;
    }
    // 3./4. The joined lists; they grow as needed, so no file name is cut.
    if (listed) {
        WCHAR section[32];
        wsprintfW(section, u"Install.%04X", static_cast<unsigned>(language));
        const P2PMemo::Lists* read = nullptr;
        for (const auto& l : memo.lists)
            if (l.section == section) read = &l;
        P2PMemo::Lists fresh;
        if (!read) {
            fresh.section = section;
            fresh.sys = ReadP2P(ini, section, u"CopyToSys", u"", cp);
            fresh.win = ReadP2P(ini, section, u"CopyToWin", u"", cp);
            fresh.help = ReadP2P(ini, section, u"CopyHelp", u"", cp);
            read = &fresh;
        }
        p2pSysList_ = JoinList(JoinList(read->sys, p2pCopyToSys_), read->help);
        p2pWinList_ = JoinList(read->win, p2pCopyToWin_);
        if (read == &fresh && keep) memo.lists.push_back(std::move(fresh));
    } else {
        p2pSysList_ = JoinList(p2pCopyToSys_, p2pCopyHelp_);
        p2pWinList_ = p2pCopyToWin_;
    }
}

int SetupMang::SelectLanguage(WORD language) {
    if (curLang_ && curLang_->langId == language) return 0;
    for (const LANGINFO* l = langs_; l; l = l->next) {
        if (l->langId == language) {
            curLang_ = l;
            return 1;
        }
    }
    return 0;
}

void SetupMang::ClearWorkDirs() {
    workDir_.clear();
    latestDriverDir_.clear();
    latestToolDir_.clear();
    p2pWorkDir_.clear();
}

namespace {

// "Can't Update" with why: the folder that could not be made and the
// system's reason (a full disk as such).
void TellWorkFolderRefused(const std::u16string& folder, DWORD error) {
    std::u16string text = u"Can't Update: the work folder " + folder + u" cannot be made";
    WCHAR system[512] = {};
    DWORD n = error ? FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                     system, 512, nullptr)
                    : 0;
    auto trailing = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u'.'; };
    while (n > 0 && trailing(system[n - 1])) --n;
    if (n) text += u": " + std::u16string(system, n) + u" (" + rx::FromUtf8(std::to_string(error)) + u")";
    MessageBoxLang((text + u".").c_str(), MB_OK, 0);
}

}  // namespace

int SetupMang::CreateTempDirs() {
    if (tempDirsMade_) return 1;
    if (!workDir_.empty()) DelFilesInDir(workDir_.c_str(), 1);  // our own folder of an earlier try
    ClearWorkDirs();
    // A fresh folder of this run only: a folder of the same name from
    // another run is never taken over (and so never deleted).
    std::u16string work;
    int created = 0;
    SetLastError(0);
    MakeTempWorkDir(work, &created);
    if (!created) {
        const DWORD error = GetLastError();
        WCHAR temp[1024] = {};
        GetTempPathW(1024, temp);
        TellWorkFolderRefused(temp, error);
        return 0;
    }
    work.pop_back();  // the trailing "\"
    const std::u16string subs[3] = {work + u"\\LatestDriver", work + u"\\LatestTool", work + u"\\P2P"};
    for (const auto& s : subs) {
        if (!CreateDirectoryW(s.c_str(), RxOwnerOnlySecurity())) {
            const DWORD error = GetLastError();
            DelFilesInDir(work.c_str(), 1);
            TellWorkFolderRefused(s, error);
            return 0;
        }
    }
    workDir_ = work;
    latestDriverDir_ = subs[0];
    latestToolDir_ = subs[1];
    p2pWorkDir_ = subs[2];
    tempDirsMade_ = true;
    return 1;
}

SetupMang& TheSetupMang() {
    static SetupMang m;
    return m;
}

std::u16string GetModuleDir() {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    std::u16string p(path, n);
    size_t slash = p.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
}

std::u16string GetModuleName() {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    std::u16string p(path, n);
    size_t slash = p.rfind(u'\\');
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

void NullTrace(const char*, int) {}

int FindInstalledP2PMonitor(const char* monitorName) { return LTfindMonitor(monitorName); }
