// Driver.ini and Tool.ini loaders.
#include "drvini.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ltconfig.h"
#include "ltlib.h"
#include "osnmp.h"
#include "ltunf.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

constexpr DWORD kValueChars = 32768;

// Read by the loads without a lock, so set the settings and the lookup before any load starts on
// another thread.
DrvIniSettings g_settings;
InstalledCodeLookup g_lookup = InstalledDriverCode;

// Why the last load of this thread failed.
thread_local std::string t_problem;

// Builds the "[section] key" text for failure reasons; a comp above 0 is appended to the section,
// so section "Comp" with comp 3 gives "[Comp.3]". The id is not checked here and must be a valid
// index into g_DriverIniKeys.
std::string KeyText(int id, int comp = 0) {
    const INIKEYDEF& k = g_DriverIniKeys[id];
    std::string section = rx::ToUtf8(k.section);
    if (comp > 0) section += "." + std::to_string(comp);
    return "[" + section + "] " + rx::ToUtf8(k.key);
}

// Notes the first missing value of a load (a later one does not replace it).
void Missing(int id, int comp = 0) {
    // The first reason holds until LoadDriverIni or LoadToolIni clears it. LoadComponents and
    // LoadOsComponents do not clear it, so when called directly they keep an older reason.
    if (id >= 0 && id < kDriverIniKeyCount && t_problem.empty()) t_problem = KeyText(id, comp) + " is missing";
}

// A value is read into one scratch buffer of the longest value's size and
// kept at its own length: a value read straight into its string would keep
// the whole buffer (64 KB) for as long as the package data lives.
std::u16string& Scratch() {
    // The next call on the same thread overwrites the buffer, so a caller must copy its value out
    // before reading another one. The fill with zeros keeps text of the previous value from
    // showing through.
    thread_local std::u16string buffer;
    buffer.assign(kValueChars, u'\0');
    return buffer;
}

// The result tells whether the reader found a value; out is replaced in either case, so what it
// held before is lost even on failure.
bool Read(const std::u16string& path, int id, const WCHAR* def, std::u16string& out) {
    std::u16string& buffer = Scratch();
    int r = ReadDriverIni(path.c_str(), id, buffer.data(), kValueChars, def);
    out.assign(buffer.c_str(), rx::WLen(buffer.c_str()));
    return r != 0;
}

bool ReadEx(const std::u16string& path, int id, int comp, int oscode, DWORD code, const WCHAR* def,
            std::u16string& out) {
    std::u16string& buffer = Scratch();
    int r = ReadDriverIniEx(path.c_str(), id, buffer.data(), kValueChars, def, comp, oscode, code);
    out.assign(buffer.c_str(), rx::WLen(buffer.c_str()));
    return r != 0;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers therefore see at least one element and must cope with an empty one.
std::vector<std::u16string> Split(const std::u16string& s, char16_t sep) {
    std::vector<std::u16string> out;
    size_t pos = 0;
    while (true) {
        size_t end = s.find(sep, pos);
        out.push_back(s.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos));
        if (end == std::u16string::npos) break;
        pos = end + 1;
    }
    return out;
}

std::u16string Trim(std::u16string s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
    return s;
}

// ok is true when the whole trimmed text is a number. "12x" returns 12 with ok false, and an empty
// text returns 0 with ok false, so a caller that passes no ok takes whatever leading number there
// is.
long Decimal(const std::u16string& s, bool* ok = nullptr) {
    std::string n = rx::ToUtf8(Trim(s));
    char* end = nullptr;
    long v = std::strtol(n.c_str(), &end, 10);
    if (ok) *ok = !n.empty() && end && *end == 0;
    return v;
}

bool ParseDate(const std::u16string& s, uint32_t& first, uint32_t& second) { return ReadDriverDate(s, first, second); }

// A non-zero OS code in the settings stands in for the detected one. The loaders and
// InstalledDriverCode both ask here, so they agree on which system counts as the running one.
int RunningOs() { return g_settings.oscode ? g_settings.oscode : LTgetOSCode(); }

// The closing separator stays, because the loaders append relative values directly:
// "C:\pkg\Driver.ini" gives "C:\pkg\". A bare file name gives an empty folder.
std::u16string PackageFolder(const std::u16string& iniPath) {
    size_t slash = iniPath.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : iniPath.substr(0, slash + 1);
}

DWORD Installed(int comp, const std::u16string& driverName, int oscode) {
    return g_lookup ? g_lookup(comp, driverName, oscode) : 0;
}

// Appends to driverCodes, so the record must have been cleared before. The high word of a code is
// its destination, and 0 there fits every destination: with destination 2, 0x00020409 and
// 0x00000409 are kept and 0x00030409 is dropped. A list of which nothing is kept still succeeds;
// ChooseCode then returns -1.
bool ReadCodes(const std::u16string& path, DRVINI_DATA& d) {
    std::u16string v;
    if (!Read(path, DRVINI_DRIVERCODES, nullptr, v)) {
        Missing(DRVINI_DRIVERCODES);
        return false;
    }
    for (const auto& t : Split(v, u',')) {
        if (d.driverCodeCount >= kMaxDriverCodes) break;
        std::u16string token = Trim(t);
        DWORD code = ParseDriverCode(token.c_str());
        if (!code) continue;
        if ((code >> 16) != 0 && (code >> 16) != g_settings.destination) continue;
        d.driverCodes[d.driverCodeCount++] = code;
    }
    return true;
}

// Must run after ReadCodes: names are looked up by the formatted code and stored at the same index
// as the code they belong to.
void ReadCodeNames(const std::u16string& path, DRVINI_DATA& d) {
    for (int i = 0; i < d.driverCodeCount; ++i) {
        WCHAR key[16], name[512];
        FormatDriverCode(d.driverCodes[i], key);
        ReadIniString(u"DriverCodeNames", key, u"Unknown", name, 512, path.c_str());
        d.driverCodeNames[i] = name;
    }
}

// Parts that are not whole numbers are skipped, so "1, x,3" gives 1 and 3, and an absent key gives
// an empty list. The range is left to the caller to check.
std::vector<int> Numbers(const std::u16string& path, int id) {
    std::u16string v;
    std::vector<int> out;
    if (!Read(path, id, nullptr, v)) return out;
    for (const auto& t : Split(v, u',')) {
        bool ok = false;
        long n = Decimal(t, &ok);
        if (ok) out.push_back(static_cast<int>(n));
    }
    return out;
}

}  // namespace

// The position in this table is the index of the lists in osComponents and osComponentCount, so a
// changed order changes which system each list describes.
const int kOsListCodes[kOsListCount] = {OSCODE_WIN98,      OSCODE_WINME,   OSCODE_NT4,        OSCODE_WIN2000,
                                        OSCODE_WINXP,      OSCODE_VISTA,   OSCODE_WIN2003,    OSCODE_WINXP_X64,
                                        OSCODE_VISTA_X64,  OSCODE_WIN2003_X64};

void SetDrvIniSettings(const DrvIniSettings& settings) { g_settings = settings; }
const DrvIniSettings& GetDrvIniSettings() { return g_settings; }
// Null brings the default lookup back rather than switching the lookup off.
void SetInstalledCodeLookup(InstalledCodeLookup lookup) { g_lookup = lookup ? lookup : InstalledDriverCode; }

namespace {

// One slot per component number: what the descriptor scan found for the
// component's driver, kept for a short while because the loaders ask for
// every component of every target system in a row.
struct InstalledSlot {
    bool used = false;
    std::u16string driverName;
    // Tick count of the last request for this slot, not of the scan that filled it.
    DWORD stamp = 0;
    std::unique_ptr<UNFINFO> running;
    // Read up to six entries or to the first whose oscode is 0, whichever comes first.
    std::unique_ptr<UNFINFO[]> others;
};
constexpr DWORD kSlotLifeMs = 10000;
// Guards g_slots and is held during a scan too, so a second thread waits for the result instead of
// scanning again.
std::mutex g_slotLock;
std::array<InstalledSlot, kMaxComponents> g_slots;

// The family an OS code's installed drivers count under.
int ReducedFamily(int oscode) {
    // The results are the codes that the scan's entries for other systems are compared with. 0x400
    // becomes 0x500, 0x2000 becomes 0x900, and a code between the ranges, such as 0x600, stays as
    // it is.
    if (oscode & 0x800000) return OSCODE_WINXP_X64;
    if (oscode <= 0x500) return oscode <= 0xD ? 0xD : 0x500;
    if (oscode >= 0x900 && oscode <= 0x4100) return 0x900;
    return oscode;
}

}  // namespace

// Components count from 1, and 0 means that no installed code is known. One scan answers for all
// target systems: the running system from its own entry, the others by family from the array.
DWORD InstalledDriverCode(int component, const std::u16string& driverName, int oscode) {
    if (component < 1 || component > kMaxComponents || driverName.empty()) return 0;
    std::lock_guard<std::mutex> lock(g_slotLock);
    InstalledSlot& slot = g_slots[component - 1];
    DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: a stamp of 0xFFFFFF00 and a
    // now of 0x100 give 0x200, which is 512 ms. A changed driver name forces a scan at once, since
    // another package may use the same component number.
    if (!slot.used || slot.driverName != driverName || now - slot.stamp > kSlotLifeMs) {
        UNFINFO *running = nullptr, *others = nullptr;
        int found = 0, installed = 0;
        LTscanUnfs(LTansiText(driverName).c_str(), &running, &others, &found, &installed);
        // The slot takes ownership of both results and frees them with delete and delete[]; the
        // reset also drops what the previous scan left.
        slot.running.reset(running);
        slot.others.reset(others);
        slot.driverName = driverName;
        slot.used = true;
    }
    // Renewed on a hit as well, so requests less than ten seconds apart keep using one scan. After
    // drivers change, ResetInstalledCodeCache is what forces a fresh one.
    slot.stamp = now;
    if (oscode == RunningOs()) return slot.running ? slot.running->driverCode : 0;
    int family = ReducedFamily(oscode);
    for (int i = 0; slot.others && i < 6 && slot.others[i].oscode; ++i)
        if (slot.others[i].oscode == family) return slot.others[i].driverCode;
    return 0;
}

void ResetInstalledCodeCache() {
    std::lock_guard<std::mutex> lock(g_slotLock);
    for (auto& slot : g_slots) slot = InstalledSlot{};
}

// A test of the text alone, without a look at the disk. Blank and semicolon separate parts like
// the slashes do, so lists and command lines are looked at part by part: "drv\..\x" and "a;..\x"
// fail, while "a..b" passes because no part is exactly "..". A colon anywhere fails, and so does a
// leading slash or backslash.
bool StaysInPackage(std::u16string_view v) {
    if (v.empty()) return true;
    if (v.front() == u'\\' || v.front() == u'/' || v.find(u':') != std::u16string_view::npos) return false;
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t end = v.find_first_of(u"\\/; ", pos);
        if (end == std::u16string_view::npos) end = v.size();
        std::u16string_view part = v.substr(pos, end - pos);
        if (part == u"..") return false;
        // A part after a separator that starts a root again ("a; \x").
        pos = end + 1;
    }
    return true;
}

// Whether every path of a component stays in its package folder; the
// first that leaves it is noted in the component, with its key.
static bool NoteOutside(DRVINI_COMPBASE& c, int comp, std::initializer_list<std::pair<int, const std::u16string*>> paths) {
    // A null value stands for a key the package does not have and is skipped. The order of the
    // list decides which offending key is noted.
    for (const auto& [id, value] : paths)
        if (value && !StaysInPackage(*value)) {
            c.outsideKey = KeyText(id, comp);
            c.outsideValue = *value;
            return false;
        }
    return true;
}

// The result lives in a buffer of this thread that the next call overwrites. "C:\a\b.exe" gives
// "C:\a"; a path without a backslash, or null, gives an empty text.
const WCHAR* GetDirPart(const WCHAR* path) {
    thread_local WCHAR buf[MAX_PATH];
    std::u16string_view p = path ? path : u"";
    size_t slash = p.rfind(u'\\');
    rx::WCopy(buf, MAX_PATH, slash == std::u16string_view::npos ? u"" : p.substr(0, slash));
    return buf;
}

// Has a buffer of its own, so its result can be used together with one of GetDirPart. A path that
// ends in a backslash gives an empty text, one without any backslash comes back whole.
const WCHAR* GetFilePart(const WCHAR* path) {
    thread_local WCHAR buf[MAX_PATH];
    std::u16string_view p = path ? path : u"";
    size_t slash = p.rfind(u'\\');
    rx::WCopy(buf, MAX_PATH, slash == std::u16string_view::npos ? p : p.substr(slash + 1));
    return buf;
}

// With the tool folder "D:\Tool", the path "D:\Tool\Scan\a.exe" gives "Scan". An empty result
// covers several cases: a non-zero flag, a path outside the tool folder and a file directly in it.
const WCHAR* GetToolSubDir(const WCHAR* path, int flag) {
    thread_local WCHAR buf[MAX_PATH];
    buf[0] = 0;
    if (flag || !path || !*path) return buf;
    std::u16string dir = GetDirPart(path), tool = g_settings.toolDir;
    while (!tool.empty() && tool.back() == u'\\') tool.pop_back();
    // The character after the prefix must be a backslash, or "D:\Tools\a.exe" would count as lying
    // in "D:\Tool".
    if (tool.empty() || dir.size() < tool.size() || !rx::WIEquals(dir.substr(0, tool.size()), tool) ||
        (dir.size() > tool.size() && dir[tool.size()] != u'\\'))
        return buf;
    std::u16string rest = dir.substr(tool.size());
    if (!rest.empty() && rest.front() == u'\\') rest.erase(0, 1);
    rx::WCopy(buf, MAX_PATH, rest);
    return buf;
}

// 0 stands for text that does not parse, which is why ReadCodes drops a code of 0.
DWORD ParseDriverCode(const WCHAR* text) {
    DWORD code = 0;
    return ParseCodeText(text, &code) ? code : 0;
}

// The caller's buffer must hold at least 10 characters, the limit passed on here.
WCHAR* FormatDriverCode(DWORD code, WCHAR* out) {
    FormatCodeSuffix(code, out, 10);
    return out;
}

namespace {
// A component's CompDate as read: its text, the section that gave it and
// whether it reads as a date (an absent one is no fault: it reads as 0).
void NoteCompDate(DRVINI_COMPBASE& c, const std::u16string& iniPath, const std::u16string& date, int comp, int os,
                  DWORD code) {
    c.dateText = date;
    // ParseDate runs first because it sets both numbers to 0 even when it fails; a blank date
    // therefore counts as readable with the date 0-0.
    c.dateReadable = ParseDate(date, c.dateFirst, c.dateSecond) || Trim(date).empty();
    c.dateSection = c.dateReadable ? std::u16string()
                                   : DriverIniAnsweringSection(iniPath.c_str(), DRVINI_COMPDATE, comp, os, code);
}
}  // namespace

DRVINI_DATA::~DRVINI_DATA() { Clear(); }

// The two group arrays are indexed like components, so they have to be emptied along with them.
void DRVINI_DATA::FreeComponents() {
    for (auto& c : components) c.reset();
    componentCount = 0;
    selectGroup.fill(0);
    choiceGroup.fill(0);
}

void DRVINI_DATA::FreeOsComponents() {
    for (auto& list : osComponents)
        for (auto& c : list) c.reset();
    osComponentCount.fill(0);
}

// The loaders append to the code, USB and SNMP lists, so they rely on the counts being 0 here. The
// link to the next record is left alone, as it belongs to the list and not to this record's data.
void DRVINI_DATA::Clear() {
    FreeComponents();
    FreeOsComponents();
    iniPath.clear();
    url.clear();
    driverCodeCount = 0;
    driverCodes.fill(0);
    for (auto& n : driverCodeNames) n.clear();
    selectedCode = 0;
    printerName.clear();
    dateFirst = dateSecond = 0;
    dateText.clear();
    dateReadable = true;
    usbVid.fill(0);
    usbPid.fill(0);
    for (auto& t : usbText) t.clear();
    usbHasText.fill(false);
    usbIdCount = 0;
    for (auto& s : snmpIds) s.clear();
    snmpIdCount = 0;
    snmpStatus = 1;
    snmpCommunity.clear();
    snmpDeviceIndex = 1;
}

void DRVINI_DATA::CopyFrom(const DRVINI_DATA& o) {
    // Without this test Clear would wipe the source before it is copied.
    if (&o == this) return;
    Clear();
    iniPath = o.iniPath;
    componentCount = o.componentCount;
    // Components are cloned, not shared, so either record can be cleared or destroyed without
    // touching the other. The list link is not copied.
    for (int i = 0; i < kMaxComponents; ++i)
        if (o.components[i]) components[i] = o.components[i]->Clone();
    selectGroup = o.selectGroup;
    choiceGroup = o.choiceGroup;
    url = o.url;
    driverCodeCount = o.driverCodeCount;
    driverCodes = o.driverCodes;
    driverCodeNames = o.driverCodeNames;
    selectedCode = o.selectedCode;
    printerName = o.printerName;
    dateFirst = o.dateFirst;
    dateSecond = o.dateSecond;
    dateText = o.dateText;
    dateReadable = o.dateReadable;
    usbVid = o.usbVid;
    usbPid = o.usbPid;
    usbText = o.usbText;
    usbHasText = o.usbHasText;
    usbIdCount = o.usbIdCount;
    snmpIds = o.snmpIds;
    snmpIdCount = o.snmpIdCount;
    snmpStatus = o.snmpStatus;
    snmpCommunity = o.snmpCommunity;
    snmpDeviceIndex = o.snmpDeviceIndex;
    // The lists hold DRVINI_COMP_INF objects while Clone returns the base type, hence the
    // unchecked cast below; a clone must have the same type as its source.
    osComponentCount = o.osComponentCount;
    for (int l = 0; l < kOsListCount; ++l)
        for (int i = 0; i < kMaxComponents; ++i)
            if (o.osComponents[l][i])
                osComponents[l][i].reset(static_cast<DRVINI_COMP_INF*>(o.osComponents[l][i]->Clone().release()));
}

// Tries the exact code, then the same language (low word) for any destination, then falls back to
// the first code. With 0x00020407 and 0x00000409 in the list, 0x00020409 finds no exact match and
// takes index 1. It returns -1 when the list is empty, and selectedCode is then 0.
int DRVINI_DATA::ChooseCode(DWORD code) {
    selectedCode = 0;
    if (code == 0 || driverCodeCount == 0) return driverCodeCount ? 0 : -1;
    for (int i = 0; i < driverCodeCount; ++i)
        if (driverCodes[i] == code) return selectedCode = i;
    for (int i = 0; i < driverCodeCount; ++i)
        if ((driverCodes[i] & 0xFFFF) == (code & 0xFFFF)) return selectedCode = i;
    return 0;
}

bool DRVINI_DATA::ReadCommon(const WCHAR* path, bool tool) {
    std::u16string p(path ? path : u""), v;
    if (!Read(p, tool ? DRVINI_TOOLNAME : DRVINI_PRINTERNAME, nullptr, printerName)) {
        Missing(tool ? DRVINI_TOOLNAME : DRVINI_PRINTERNAME);
        return false;
    }
    Read(p, DRVINI_URL, u"", url);
    if (!tool) {
        // An empty value would still split into one entry and fail for want of a comma; the
        // default has one, so a package without this key can load.
        Read(p, DRVINI_SEARCHUSBID, u"FFFF,FFFF", v);
        for (const auto& entry : Split(v, u':')) {
            if (usbIdCount >= kMaxUsbIds) break;
            size_t comma = entry.find(u',');
            if (comma == std::u16string::npos) {
                t_problem = KeyText(DRVINI_SEARCHUSBID) + " has the entry \"" + rx::ToUtf8(entry) +
                            "\" without a comma between its vendor and product ids";
                return false;
            }
            // An entry is vendor, product and an optional device text: "1234,00AB,Text, more"
            // gives 0x1234, 0x00AB and "Text, more". The text keeps later commas and its blanks,
            // but cannot hold a colon, which separates entries.
            std::u16string vid = Trim(entry.substr(0, comma)), pid = entry.substr(comma + 1);
            size_t second = pid.find(u',');
            int n = usbIdCount++;
            if (second != std::u16string::npos) {
                usbText[n] = pid.substr(second + 1);
                usbHasText[n] = true;
                pid.resize(second);
            }
            // Ids above 0x7FFF turn negative in the signed fields, so IsSearchUSBID casts them
            // back to WORD before it compares. Text that is not hexadecimal reads as 0.
            usbVid[n] = static_cast<int16_t>(std::strtoul(rx::ToUtf8(vid).c_str(), nullptr, 16));
            usbPid[n] = static_cast<int16_t>(std::strtoul(rx::ToUtf8(Trim(pid)).c_str(), nullptr, 16));
        }
        if (!Read(p, DRVINI_SEARCHSNMPID, nullptr, v)) {
            Missing(DRVINI_SEARCHSNMPID);
            return false;
        }
        for (const auto& id : Split(v, u':')) {
            if (snmpIdCount >= kMaxSnmpIds) break;
            snmpIds[snmpIdCount++] = Trim(id);
        }
        bool ok = false;
        // The status is 0 just when the value reads fully as the number 0; an absent key, other
        // text or another number gives 1. Decimal must be evaluated before ok is tested, which the
        // order of the && operands ensures.
        snmpStatus = Read(p, DRVINI_SNMPSTATUS, nullptr, v) && Decimal(v, &ok) == 0 && ok ? 0 : 1;
        // The community's default is the engine's read community.
        if (Read(p, DRVINI_SNMPCOMMUNITY, nullptr, v)) {
            snmpCommunity = v.substr(0, kMaxSnmpCommunity);
        } else {
            // One character more than the limit leaves room for the terminator, so this community
            // has the same greatest length as one from the file.
            char community[kMaxSnmpCommunity + 1] = {};
            OSnmpReadCommunity(OSNMP_COMMUNITY_GET, community, sizeof community);
            snmpCommunity = rx::FromUtf8(community);
        }
        // The default of 1 is for an absent key; a value that does not begin with a number reads
        // as 0.
        snmpDeviceIndex = Read(p, DRVINI_SNMPDEVICEINDEX, nullptr, v) ? static_cast<int32_t>(Decimal(v)) : 1;
    }
    if (!ReadCodes(p, *this)) return false;
    // The date is optional: without it dateReadable stays true from Clear and both numbers stay 0.
    if (Read(p, tool ? DRVINI_TOOLDATE : DRVINI_DRIVERDATE, nullptr, v)) {
        dateText = v;
        dateReadable = ReadDriverDate(v, dateFirst, dateSecond);
    }
    ReadCodeNames(p, *this);
    // Set last, so it is filled once all required common values were read. LoadComponents and
    // LoadOsComponents read from this path and depend on it.
    iniPath = p;
    return true;
}

// Belongs to the calling thread: read it on the thread that loaded and before that thread's next
// load, which clears it.
const std::string& DrvIniLastProblem() { return t_problem; }

// Takes one number or two joined by a dash: "20240315-2" gives 20240315 and 2, and "20240315"
// gives a second number of 0. "5-" and "1-2-3" fail, and a failure leaves both results at 0.
bool ReadDriverDate(std::u16string_view text, uint32_t& first, uint32_t& second) {
    first = second = 0;
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
    // A number of one to ten digits that fits in 32 bits.
    auto number = [](std::u16string_view digits, uint32_t& out) {
        // Ten digits cannot overflow the 64-bit sum, so one check after the loop is enough:
        // 4294967295 passes and 4294967296 does not.
        if (digits.empty() || digits.size() > 10) return false;
        uint64_t v = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + static_cast<uint64_t>(c - u'0');
        }
        if (v > 0xFFFFFFFFu) return false;
        out = static_cast<uint32_t>(v);
        return true;
    };
    const size_t dash = text.find(u'-');
    uint32_t a = 0, b = 0;
    const bool ok = dash == std::u16string_view::npos
                        ? number(text, a)
                        : number(text.substr(0, dash), a) && number(text.substr(dash + 1), b);
    if (!ok) return false;
    first = a;
    second = b;
    return true;
}

// The second number counts just when the first ones are equal: 20240315-2 is later than
// 20240315-1, and equal dates are not later.
bool IsLaterDriverDate(uint32_t first, uint32_t second, uint32_t thanFirst, uint32_t thanSecond) {
    return first > thanFirst || (first == thanFirst && second > thanSecond);
}

int DRVINI_DATA::LoadDriverIni(const WCHAR* path, WORD langid) {
    t_problem.clear();
    Clear();
    if (!ReadCommon(path, false)) return 0;
    // Destination in the high word, language in the low one, the layout of the codes in the file:
    // destination 2 and language 0x0409 give 0x00020409.
    DWORD code = (static_cast<DWORD>(g_settings.destination) << 16) | langid;
    // Both loads run even if the first fails, and success needs both. After a failure the record
    // may be partly filled.
    int a = LoadComponents(code, 0);
    int b = LoadOsComponents(code, 0);
    return a && b ? 1 : 0;
}

int DRVINI_DATA::LoadToolIni(const WCHAR* path, WORD langid) {
    t_problem.clear();
    Clear();
    if (!ReadCommon(path, true)) return 0;
    return LoadComponents((static_cast<DWORD>(g_settings.destination) << 16) | langid, 0);
}

// Needs iniPath, printerName and the codes from ReadCommon. Each component's values are read for
// the running system, and the code of an installed driver goes before the wanted one unless force
// is set. On failure the components built so far stay in the record.
int DRVINI_DATA::LoadComponents(DWORD code, int force) {
    FreeComponents();
    std::u16string v;
    bool ok = false;
    long num = Read(iniPath, DRVINI_COMPONENTNUM, nullptr, v) ? Decimal(v, &ok) : 0;
    if (!ok || num <= 0) {
        if (t_problem.empty()) t_problem = KeyText(DRVINI_COMPONENTNUM) + " is missing or not a number above 0";
        return 0;
    }
    int chosenIndex = ChooseCode(code);
    DWORD chosen = chosenIndex >= 0 ? driverCodes[chosenIndex] : 0;
    int os = RunningOs();
    std::u16string folder = PackageFolder(iniPath);
    for (int i = 1; i <= num && componentCount < kMaxComponents; ++i) {
        std::u16string type;
        if (!ReadEx(iniPath, DRVINI_TYPE, i, os, chosen, nullptr, type)) {
            Missing(DRVINI_TYPE, i);
            return 0;
        }
        if (rx::WIEquals(type, u"inf")) {
            auto c = std::make_unique<DRVINI_COMP_INF>();
            // The first required value that is missing, for the reason.
            int missing = -1;
            // Turns "found" into an error flag and remembers the first id that failed, so reading
            // can go on and the reason still names the first gap.
            auto need = [&](bool found, int id) {
                if (!found && missing < 0) missing = id;
                return !found;
            };
            // The driver name is read under the chosen code because the lookup of the installed
            // driver needs it. The values after it use the resulting code: with 0x0409 chosen and
            // 0x0407 installed, they are read for 0x0407.
            bool error = need(ReadEx(iniPath, DRVINI_DRIVERNAME, i, os, chosen, nullptr, c->driverName), DRVINI_DRIVERNAME);
            DWORD installed = error ? 0 : Installed(i, c->driverName, os);
            c->installedCode = installed;
            c->driverCode = (!force && installed) ? installed : chosen;
            DWORD cc = c->driverCode;
            error |= need(ReadEx(iniPath, DRVINI_NAME, i, os, cc, nullptr, c->name), DRVINI_NAME);
            std::u16string date;
            if (g_settings.webUpdate) {
                error |= need(ReadEx(iniPath, DRVINI_COMPDATE, i, os, cc, nullptr, date), DRVINI_COMPDATE);
                error |= need(ReadEx(iniPath, DRVINI_COMPURL, i, os, cc, nullptr, c->url), DRVINI_COMPURL);
                NoteCompDate(*c, iniPath, date, i, os, cc);
            }
            ReadEx(iniPath, DRVINI_COMPVER, i, os, cc, u"", c->version);
            std::u16string inf, uninst, src, ifPath, suffix;
            bool hasInf = ReadEx(iniPath, DRVINI_INFPATH, i, os, cc, nullptr, inf);
            error |= need(ReadEx(iniPath, DRVINI_UNINSTINFO, i, os, cc, nullptr, uninst), DRVINI_UNINSTINFO);
            ReadEx(iniPath, DRVINI_PRINTERADDNAME, i, os, cc, printerName.c_str(), c->printerAddName);
            ReadEx(iniPath, DRVINI_PRINTERADDSHORTNAME, i, os, cc, printerName.c_str(), c->printerAddShortName);
            bool hasSrc = ReadEx(iniPath, DRVINI_SRCDIR, i, os, cc, nullptr, src);
            c->hasDriverIFPath = ReadEx(iniPath, DRVINI_DRIVERIFPATH, i, os, cc, nullptr, ifPath);
            c->hasSuffixName = ReadEx(iniPath, DRVINI_PRINTERADDSUFFIXNAME, i, os, cc, nullptr, suffix);
            // A missing required value fails the whole load when the component has an INF path.
            // Without one the component is kept but not valid, so the numbers of the components
            // after it do not shift.
            if (hasInf && error) {
                Missing(missing, i);
                return 0;
            }
            if (!suffix.empty() && suffix.front() == u'\\') suffix.erase(0, 1);
            c->printerAddSuffixName = suffix;
            c->driverIFPath = ifPath;
            c->infPath = folder + inf;
            c->uninstInfo = c->infPath + u"\\" + uninst;
            // Without a source folder of its own the component uses its INF path. If that is a
            // list, the part before its last backslash is taken: "C:\pkg\drv\x.inf;y.inf" gives
            // "C:\pkg\drv".
            if (hasSrc)
                c->srcDir = folder + src;
            else if (c->infPath.find(u';') != std::u16string::npos)
                c->srcDir = c->infPath.substr(0, c->infPath.find_last_of(u'\\'));
            else
                c->srcDir = c->infPath;
            // Tests the values as the file gives them, because the joined paths may begin with a
            // drive, whose colon StaysInPackage refuses. Absent optional keys are passed as null.
            bool inside = NoteOutside(*c, i, {{DRVINI_INFPATH, &inf}, {DRVINI_UNINSTINFO, &uninst},
                                              {DRVINI_SRCDIR, hasSrc ? &src : nullptr},
                                              {DRVINI_DRIVERIFPATH, c->hasDriverIFPath ? &ifPath : nullptr}});
            c->valid = hasInf && inside ? 1 : 0;
            components[componentCount++] = std::move(c);
        } else if (rx::WIEquals(type, u"exe") || rx::WIEquals(type, u"bat")) {
            // Tools have no installed code, so everything is read under the chosen one, and a
            // missing name or command line fails the load.
            auto c = std::make_unique<DRVINI_COMP_TOOL>();
            std::u16string cmd;
            if (!ReadEx(iniPath, DRVINI_NAME, i, os, chosen, nullptr, c->name)) {
                Missing(DRVINI_NAME, i);
                return 0;
            }
            if (!ReadEx(iniPath, DRVINI_COMMANDLINE, i, os, chosen, nullptr, cmd)) {
                Missing(DRVINI_COMMANDLINE, i);
                return 0;
            }
            c->driverCode = chosen;
            c->commandLine = folder + cmd;
            // The whole line is tested with its arguments, so a colon in an argument makes the
            // component invalid as well.
            c->valid = NoteOutside(*c, i, {{DRVINI_COMMANDLINE, &cmd}}) ? 1 : 0;
            components[componentCount++] = std::move(c);
        }
    }
    // The numbers in these keys count from 1, the arrays from 0. Numbers out of range and
    // components that are not valid are ignored, so an invalid one does not become selected here.
    auto apply = [&](int id, auto fn) {
        for (int n : Numbers(iniPath, id))
            if (n >= 1 && n <= componentCount && components[n - 1]->valid) fn(n - 1);
    };
    apply(DRVINI_COMPMANDATORY, [&](int k) { components[k]->mandatory = components[k]->selected = 1; });
    apply(DRVINI_COMPDEFAULT, [&](int k) { components[k]->isDefault = components[k]->selected = 1; });
    apply(DRVINI_COMPCHOICE, [&](int k) { choiceGroup[k] = 1; });
    apply(DRVINI_COMPSELECT, [&](int k) { selectGroup[k] = 1; });
    return 1;
}

// Fills one list for each system of kOsListCodes. It is more lenient than LoadComponents: a
// component with missing values is stored as not valid, and the load itself fails just for an
// unusable component count.
int DRVINI_DATA::LoadOsComponents(DWORD code, int force) {
    FreeOsComponents();
    std::u16string v;
    bool ok = false;
    long num = Read(iniPath, DRVINI_COMPONENTNUM, nullptr, v) ? Decimal(v, &ok) : 0;
    if (!ok || num <= 0) {
        if (t_problem.empty()) t_problem = KeyText(DRVINI_COMPONENTNUM) + " is missing or not a number above 0";
        return 0;
    }
    int chosenIndex = ChooseCode(code);
    DWORD chosen = chosenIndex >= 0 ? driverCodes[chosenIndex] : 0;
    std::u16string folder = PackageFolder(iniPath);
    for (int l = 0; l < kOsListCount; ++l) {
        int os = kOsListCodes[l];
        for (int i = 1; i <= num && osComponentCount[l] < kMaxComponents; ++i) {
            auto c = std::make_unique<DRVINI_COMP_INF>();
            bool error = !ReadEx(iniPath, DRVINI_DRIVERNAME, i, os, chosen, nullptr, c->driverName);
            // Asked for each target system; the lookup by default answers from the slot of this
            // component number, so the driver name is not scanned for again for every system.
            DWORD installed = error ? 0 : Installed(i, c->driverName, os);
            c->installedCode = installed;
            c->driverCode = (!force && installed) ? installed : chosen;
            DWORD cc = c->driverCode;
            error |= !ReadEx(iniPath, DRVINI_NAME, i, os, cc, nullptr, c->name);
            std::u16string date, type;
            if (g_settings.webUpdate) {
                error |= !ReadEx(iniPath, DRVINI_COMPDATE, i, os, cc, nullptr, date);
                error |= !ReadEx(iniPath, DRVINI_COMPURL, i, os, cc, nullptr, c->url);
                NoteCompDate(*c, iniPath, date, i, os, cc);
            }
            ReadEx(iniPath, DRVINI_COMPVER, i, os, cc, u"", c->version);
            // No type for this system ends its list, whereas a type other than "inf" skips just
            // this component.
            if (!ReadEx(iniPath, DRVINI_TYPE, i, os, cc, nullptr, type)) break;
            if (!rx::WIEquals(type, u"inf")) continue;
            std::u16string inf, uninst, src, ifPath;
            error |= !ReadEx(iniPath, DRVINI_INFPATH, i, os, cc, nullptr, inf);
            error |= !ReadEx(iniPath, DRVINI_UNINSTINFO, i, os, cc, nullptr, uninst);
            // Tells whether the INF path came from this system's own section or one below it. For
            // component 2 and a suffix "S", "Comp.2.S" and "Comp.2.S.0409" count, "Comp.2" and
            // "Comp.2.SX" do not; comparing with the closing dot keeps the last one out.
            if (const WCHAR* suffix = OsCodeSuffix(os)) {
                const std::u16string own = u"Comp." + rx::FromUtf8(std::to_string(i)) + u"." + suffix;
                const std::u16string from = DriverIniAnsweringSection(iniPath.c_str(), DRVINI_INFPATH, i, os, cc);
                c->ownSection = rx::WIEquals(from, own) ||
                                (from.size() > own.size() && rx::WIEquals(from.substr(0, own.size() + 1), own + u"."));
            }
            ReadEx(iniPath, DRVINI_PRINTERADDNAME, i, os, cc, printerName.c_str(), c->printerAddName);
            ReadEx(iniPath, DRVINI_PRINTERADDSHORTNAME, i, os, cc, printerName.c_str(), c->printerAddShortName);
            bool hasSrc = ReadEx(iniPath, DRVINI_SRCDIR, i, os, cc, nullptr, src);
            c->hasDriverIFPath = ReadEx(iniPath, DRVINI_DRIVERIFPATH, i, os, cc, nullptr, ifPath);
            c->driverIFPath = ifPath;
            c->infPath = folder + inf;
            c->uninstInfo = c->infPath + u"\\" + uninst;
            if (hasSrc)
                c->srcDir = folder + src;
            else if (c->infPath.find(u';') != std::u16string::npos)
                c->srcDir = c->infPath.substr(0, c->infPath.find_last_of(u'\\'));
            else
                c->srcDir = c->infPath;
            bool inside = NoteOutside(*c, i, {{DRVINI_INFPATH, &inf}, {DRVINI_UNINSTINFO, &uninst},
                                              {DRVINI_SRCDIR, hasSrc ? &src : nullptr},
                                              {DRVINI_DRIVERIFPATH, c->hasDriverIFPath ? &ifPath : nullptr}});
            // error covers the INF path here too, so hasInf has no counterpart in this load.
            c->valid = !error && inside ? 1 : 0;
            osComponents[l][osComponentCount[l]++] = std::move(c);
        }
    }
    return 1;
}

int DRVINI_DATA::IsCompSelected(int n) const {
    if (n < 0 || n >= componentCount || !components[n] || !components[n]->valid) return 0;
    return components[n]->selected;
}

// Returns the state after the call, which may differ from the one asked for, so a caller should
// show the result and not its request. A component that does not exist or is not valid gives 0.
int DRVINI_DATA::SelectComp(int n, int select) {
    if (n < 0 || n >= componentCount || !components[n] || !components[n]->valid) return 0;
    DRVINI_COMPBASE& c = *components[n];
    if (c.mandatory) return c.selected;
    // At least one of this group stays selected: with two selected the first can be switched off,
    // and switching off the second is then refused. A component in both groups follows this rule,
    // as it is tested first.
    if (selectGroup[n]) {
        if (c.selected && !select) {
            bool other = false;
            for (int k = 0; k < componentCount; ++k)
                if (k != n && selectGroup[k] && components[k] && components[k]->selected) other = true;
            if (!other) return c.selected;
        }
        c.selected = select ? 1 : 0;
        return c.selected;
    }
    // Works like radio buttons: choosing one clears the others of the group, and a request to
    // switch one off changes nothing.
    if (choiceGroup[n]) {
        if (!select) return c.selected;
        for (int k = 0; k < componentCount; ++k)
            if (k != n && choiceGroup[k] && components[k]) components[k]->selected = 0;
        c.selected = 1;
        return 1;
    }
    c.selected = select ? 1 : 0;
    return c.selected;
}

int IsSearchSNMPID(const DRVINI_DATA* d, const WCHAR* id) {
    if (!d || !id) return 0;
    for (int i = 0; i < d->snmpIdCount; ++i)
        if (d->snmpIds[i] == id) return 1;
    return 0;
}

// An entry without a device text fits any device with its ids, one with a text needs exactly that
// text. "1234,00AB," has an empty text and so fits just a device whose text is empty.
int IsSearchUSBID(const DRVINI_DATA* d, WORD vid, WORD pid, const char* deviceText) {
    if (!d) return 0;
    std::u16string text = rx::FromUtf8(deviceText ? deviceText : "");
    for (int i = 0; i < d->usbIdCount; ++i) {
        WORD v = static_cast<WORD>(d->usbVid[i]), p = static_cast<WORD>(d->usbPid[i]);
        // A vendor of 0, which also results from an unreadable id, matches no device.
        if (v == 0 || v != vid || p != pid) continue;
        if (!d->usbHasText[i] || d->usbText[i] == text) return 1;
    }
    return 0;
}

// On success the caller owns the record and frees it with FreeDriverIniList; on failure *out is
// null whenever out was given.
int LoadDriverIniFile(const WCHAR* folder, WORD langid, DRVINI_DATA** out) {
    if (out) *out = nullptr;
    if (!folder || !out) return 0;
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += u"Driver.ini";
    // Loading into a local record first means that a failed load has nothing to free.
    DRVINI_DATA temp;
    if (!temp.LoadDriverIni(path.c_str(), langid)) return 0;
    auto* node = new DRVINI_DATA;
    node->CopyFrom(temp);
    *out = node;
    return 1;
}

// Looks for Tool.ini in each direct subfolder whose name does not begin with a dot, and returns
// how many loaded. One that fails is skipped, and the next load clears its reason. A folder that
// cannot be read gives 0 and an empty list.
int LoadToolIniFiles(const WCHAR* folder, WORD langid, DRVINI_DATA** out) {
    namespace fs = std::filesystem;
    if (out) *out = nullptr;
    if (!folder || !out) return 0;
    std::u16string base(folder);
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(rx::MapPath(std::u16string_view(folder)), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
        names.push_back(name);
    }
    // The order of a directory iteration is unspecified; sorting gives the list the same order on
    // every run.
    std::sort(names.begin(), names.end());
    DRVINI_DATA** tail = out;
    int count = 0;
    for (const auto& name : names) {
        std::u16string path = base + rx::FromUtf8(name) + u"\\Tool.ini";
        auto record = std::make_unique<DRVINI_DATA>();
        if (!record->LoadToolIni(path.c_str(), langid)) continue;
        *tail = record.release();
        // tail points to the link that the next record goes into, so records are appended in
        // sorted order without a special case for the first.
        tail = &(*tail)->next;
        ++count;
    }
    return count;
}

void FreeDriverIniList(DRVINI_DATA* list) {
    while (list) {
        // The link is read before its record is deleted. The destructor does not follow it, so
        // each record of a list has to be freed here.
        DRVINI_DATA* next = list->next;
        delete list;
        list = next;
    }
}

void FreeToolIniList(DRVINI_DATA* list) { FreeDriverIniList(list); }
