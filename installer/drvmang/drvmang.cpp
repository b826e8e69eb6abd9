// UnfMang loads and the configuration half of the driver manager.
#include "drvmang.h"
#include "drvcompare.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ltconfig.h"
#include "ltlib.h"
#include "rx/wstr.h"

namespace {

// The printers of an installed driver: the spooler's, through the install library.
PrintersOfDriverFn g_printers = LTgetPrintersOfDriverW;

// Texts to and from the install library, in the ANSI code page.
std::string Narrow(const std::u16string& s) { return LTansiText(s); }

// A driver name or path for the install library, which must arrive
// unchanged: false, with the failure detail naming it, when the ANSI code
// page cannot hold it.
bool Exact(const std::u16string& text, const char* what, std::string& out) {
    // Both the name and the reason go into the failure detail, so callers can simply return 0.
    std::string why;
    if (LTansiTextChecked(text, out, &why)) return true;
    LTsetFailureDetailUtf8("%s %s", what, why.c_str());
    return false;
}

// The texts of a list ended by an empty text.
std::vector<std::u16string> Texts(const WCHAR* list, int count) {
    // "A\0B\0\0" gives A and B; a null list gives none. The step uses the full length of a text,
    // even where the stored copy is cut to 259 characters, or the walk would land inside the same
    // text.
    std::vector<std::u16string> out;
    for (const WCHAR* p = list; p && *p && static_cast<int>(out.size()) < count; p += std::u16string_view(p).size() + 1)
        out.push_back(std::u16string(std::u16string_view(p).substr(0, 259)));
    return out;
}

// The per-OS list of a family's OS code; null when it has none.
const std::array<std::unique_ptr<DRVINI_COMP_INF>, kMaxComponents>* FamilyList(const DRVINI_DATA& d, int oscode,
                                                                             int* count) {
    // The order of the tests matters: an odd code takes list 0 whatever its size. Of the even ones
    // 0x500 takes list 2, 0x4100 list 3 and 0x800000 list 7. Codes between the last two have no
    // list, and count is then left as it was.
    int list;
    if (oscode & 1)
        list = 0;
    else if (oscode <= 0x500)
        list = 2;
    else if (oscode <= 0x4100)
        list = 3;
    else if (oscode >= 0x800000)
        list = 7;
    else
        return nullptr;
    *count = d.osComponentCount[list];
    return &d.osComponents[list];
}

}  // namespace

// A null function is allowed: Finish then skips the query and leaves the printer lists empty.
void SetPrintersOfDriver(PrintersOfDriverFn fn) { g_printers = fn; }

namespace {
std::atomic<int> g_latestMode{0};
}
void SetLatestDriverMode(int on) { g_latestMode = on ? 1 : 0; }
int IsLatestDriverMode() { return g_latestMode; }
// The leading :: is needed, as the bare name would find this member and call itself without end.
void DrvMang::SetLatestDriverMode(bool on) { ::SetLatestDriverMode(on ? 1 : 0); }
bool DrvMang::IsLatestDriverMode() const { return ::IsLatestDriverMode() != 0; }

// Finds the component by driver name in the main list, then uses the same index in the list of the
// given system. The two lists must therefore keep their components in the same order. Returns 0
// when that system has no such component or no uninstall descriptor.
int LoadComponentUnf(const DrvMang& manager, const char* driverName, int oscode, UNFINFO* info) {
    const DRVINI_DATA* d = manager.GetDriverIni();
    if (!d || !driverName || !info) return 0;
    int index = -1;
    for (int i = 0; i < d->componentCount; ++i) {
        const auto* c = d->components[i].get();
        // The kind must be tested before the cast, because only components of this kind are
        // DRVINI_COMP_INF.
        if (c && c->valid && c->kind == COMPKIND_INF &&
            Narrow(static_cast<const DRVINI_COMP_INF*>(c)->driverName) == driverName) {
            index = i;
            break;
        }
    }
    int count = 0;
    const auto* list = index >= 0 ? FamilyList(*d, oscode, &count) : nullptr;
    if (!list || index >= count || !(*list)[index] || (*list)[index]->uninstInfo.empty()) return 0;
    return LTloadUnf(driverName, Narrow((*list)[index]->uninstInfo).c_str(), info, oscode);
}

namespace {
// The error the installation library kept when the spooler's drivers or
// printers could not be read (a scan that failed for another reason keeps
// none).
DWORD SpoolerReadError() {
    const int error = LTgetLastError();
    // rfind with position 0 tests only the start of the text. Both values outlive the call that
    // set them, which is why callers use LTclearFailure before the step they ask about.
    if (error <= 0 || LTgetFailureDetail().rfind("the spooler's", 0) != 0) return 0;
    return static_cast<DWORD>(error);
}
}  // namespace

// The common end of Load and LoadFromComponents, run once the package and installed descriptors
// are in place. It derives the wide texts, reads the driver's printers and clears the selections
// made on an earlier load.
int UnfMang::Finish(const char* narrowName) {
    loaded = true;
    packageVersion = LTwideText(std::string(package.version).substr(0, 255).c_str());
    installedVersion =
        installedRunning ? LTwideText(std::string(installedRunning->version).substr(0, 255).c_str()) : u"";
    printerNames.clear();
    printerPorts.clear();
    printerLocations.clear();
    if (g_printers) {
        WCHAR *names = nullptr, *ports = nullptr, *locations = nullptr;
        LTclearFailure();
        int n = g_printers(LTwideText(narrowName).c_str(), &names, &ports, &locations);
        // A negative count means the query failed, while 0 is a driver that really has no
        // printers; only the first undoes the load.
        if (n < 0) {
            readError = SpoolerReadError();
            // The driver's printers are not known: nothing is loaded, so
            // that no step takes the driver for one without printers.
            std::free(names);
            std::free(ports);
            std::free(locations);
            loaded = false;
            return 0;
        }
        // The count limits how many texts are taken from the three lists; printers beyond
        // kMaxDriverPrinters are dropped.
        int keep = std::min(n, kMaxDriverPrinters);
        printerNames = Texts(names, keep);
        printerPorts = Texts(ports, keep);
        printerLocations = Texts(locations, keep);
        std::free(names);
        std::free(ports);
        std::free(locations);
    }
    selected = false;
    otherSelected = {};
    return 1;
}

// Reads the package's descriptor first, then the installed ones, then those the package has for
// other systems, and ends in Finish. On a 0 result loaded is false, but other fields may already
// hold new values. readError is nonzero only when the spooler could not be read.
int UnfMang::Load(const WCHAR* name, const WCHAR* packageUnfPath) {
    loaded = false;
    readError = 0;
    if (!name || !packageUnfPath) return 0;
    std::string narrowName, path;
    if (!Exact(name, "the driver name", narrowName) || !Exact(packageUnfPath, "the uninstall descriptor path", path))
        return 0;
    narrowName = narrowName.substr(0, 259);
    if (!LTloadUnf(narrowName.c_str(), path.c_str(), &package, 0)) return 0;
    installedRunning.reset();
    others.reset();
    UNFINFO *running = nullptr, *rest = nullptr;
    LTclearFailure();
    int ok = LTscanUnfs(narrowName.c_str(), &running, &rest, &descriptorFound, &driverInstalled);
    // The scan's results are taken over before ok is tested, so that they have an owner on the
    // failure path too.
    installedRunning.reset(running);
    others.reset(rest);
    if (!ok) {
        readError = SpoolerReadError();
        return 0;
    }
    // A leftover descriptor is looked for only when the driver is not installed; otherwise the
    // field is emptied, so that none stays from an earlier load.
    if (driverInstalled || !LTfindLeftoverUnf(narrowName.c_str(), &leftover)) leftover = UNFINFO{};
    int os = LTgetOSCode();
    if (LTisNTFamily(os)) {
        perOs = {};
        // The slot moves on only after a successful load, so perOs fills from the front without
        // gaps. If the first system has no descriptor, the next one found takes slot 0.
        int slot = 0;
        UNFINFO info;
        if (owner && LoadComponentUnf(*owner, narrowName.c_str(), OSCODE_WIN98SE, &info)) perOs[slot++] = info;
        if ((os & 0x80F800) && owner && LoadComponentUnf(*owner, narrowName.c_str(), OSCODE_NT4, &info))
            perOs[slot++] = info;
        if (os & 0x800000) {
            if (owner && LoadComponentUnf(*owner, narrowName.c_str(), OSCODE_WIN2000, &info)) perOs[slot++] = info;
        } else if (os & 0x7100) {
            if (owner && LoadComponentUnf(*owner, narrowName.c_str(), 0x800000, &info)) perOs[slot++] = info;
        }
    }
    driverName = name;
    return Finish(narrowName.c_str());
}

namespace {
void FromRecord(const UPDATEREC& r, UNFINFO& info) {
    std::string path = r.path ? LTansiText(r.path) : "", version = r.version ? LTansiText(r.version) : "";
    // The update type is not part of the record, so it is carried across the memset.
    int keepType = info.updateType;
    std::memset(&info, 0, sizeof info);
    info.oscode = r.oscode;
    // A path that does not fit becomes empty, since a shortened one would name another file. An
    // empty version becomes "-".
    std::snprintf(info.path, sizeof info.path, "%s", path.size() < sizeof info.path ? path.c_str() : "");
    std::snprintf(info.version, sizeof info.version, "%s", version.empty() ? "-" : version.c_str());
    info.date = r.date;
    info.driverCode = static_cast<uint32_t>(r.driverCode);
    info.updateType = keepType;
}
bool Counts(const UPDATEREC& r) { return r.oscode && r.path && r.version; }
}  // namespace

// Does the work of Load when the package is described by update records and not by a descriptor
// file. The running system's record is always taken; the others count only on the NT family and
// when they have a system code, a path and a version.
int UnfMang::LoadFromComponents(const WCHAR* name, const UPDATEREC& running, const UPDATEREC& win9x,
                                const UPDATEREC& nt4, const UPDATEREC& win2000) {
    loaded = false;
    readError = 0;
    if (!name) return 0;
    std::string narrowName;
    if (!Exact(name, "the driver name", narrowName)) return 0;
    narrowName = narrowName.substr(0, 259);
    FromRecord(running, package);
    UNFINFO *run = nullptr, *rest = nullptr;
    LTclearFailure();
    int ok = LTscanUnfs(narrowName.c_str(), &run, &rest, &descriptorFound, &driverInstalled);
    installedRunning.reset(run);
    others.reset(rest);
    if (!ok) {
        readError = SpoolerReadError();
        return 0;
    }
    int os = LTgetOSCode();
    perOs = {};
    if (LTisNTFamily(os)) {
        int slot = 0;
        if (Counts(win9x)) FromRecord(win9x, perOs[slot++]);
        if ((os & 0x80F800) && Counts(nt4)) FromRecord(nt4, perOs[slot++]);
        if ((os & 0x800000) && Counts(win2000)) FromRecord(win2000, perOs[slot++]);
    }
    driverName = name;
    return Finish(narrowName.c_str());
}

const WCHAR* UnfMang::GetPrinterName(int i) const {
    return i >= 0 && i < GetPrinterCount() ? printerNames[i].c_str() : nullptr;
}

// Checked against the port list's own size, because Texts may yield fewer ports than names. The
// pointer holds until the next load.
const WCHAR* UnfMang::GetPrinterPort(int i) const {
    return i >= 0 && i < static_cast<int>(printerPorts.size()) ? printerPorts[i].c_str() : nullptr;
}

// The array holds at most four entries and ends early at a system code of 0. Passing 0 as oscode
// asks whether any other system is selected.
int UnfMang::IsOtherOsSelected(int oscode) const {
    for (int i = 0; others && i < 4 && others[i].oscode; ++i)
        if (otherSelected[i] && (oscode == 0 || others[i].oscode == oscode)) return 1;
    return 0;
}

// The result tells whether the system was found, not whether it is now selected: switching one off
// also returns 1.
int UnfMang::SelectOtherOs(int oscode, bool on) {
    for (int i = 0; others && i < 4 && others[i].oscode; ++i)
        if (others[i].oscode == oscode) {
            otherSelected[i] = on;
            return 1;
        }
    return 0;
}

int UnfMang::LoadForComponent(const DRVINI_DATA& d, int n) {
    if (n < 0 || n >= d.componentCount || !d.components[n] || d.components[n]->kind != COMPKIND_INF) return 0;
    const auto* c = static_cast<const DRVINI_COMP_INF*>(d.components[n].get());
    return Load(c->driverName.c_str(), c->uninstInfo.c_str());
}

// Records of both modes get their owner here. Without one, Load skips the drivers of other systems
// and IsUpdatable returns 0.
DrvMang::DrvMang() {
    for (auto& list : unf_)
        for (auto& u : list) u.owner = this;
}

DrvMang::~DrvMang() { FreeToolIniList(tools_); }

int DrvMang::LoadDriverIni(const WCHAR* folder, WORD langid) {
    DRVINI_DATA* node = nullptr;
    if (!LoadDriverIniFile(folder, langid, &node)) return 0;
    // The record is read in, then swapped in under the lock the search workers' snapshots take;
    // the old one is freed after the lock is given up.
    std::unique_ptr<DRVINI_DATA> fresh(node);
    {
        std::lock_guard lock(iniMu_);
        // A load that fails never gets here, so the previous record stays in use. After a swap,
        // pointers taken earlier from GetDriverIni to the old record are no longer valid.
        local_.swap(fresh);
        driverFolder_ = folder ? folder : u"";
        driverLang_ = langid;
    }
    return 1;
}

int DrvMang::ReloadDriverIni() {
    std::u16string folder;
    WORD lang;
    {
        // Folder and language are copied out and the lock released, because LoadDriverIni takes
        // the same lock itself. Without an earlier load there is nothing to repeat, and the result
        // is 0.
        std::lock_guard lock(iniMu_);
        if (!local_) return 0;
        folder = driverFolder_;
        lang = driverLang_;
    }
    return LoadDriverIni(folder.c_str(), lang);
}

int DrvMang::LoadToolIni(const WCHAR* folder, WORD langid) {
    FreeToolIniList(tools_);
    // Cleared before the new load, so that if it fails the destructor does not free the old list
    // again.
    tools_ = nullptr;
    return LoadToolIniFiles(folder, langid, &tools_);
}

int DrvMang::LoadLatestDriverIni(const WCHAR* iniPath, WORD langid) {
    auto d = std::make_unique<DRVINI_DATA>();
    if (!d->LoadDriverIni(iniPath, langid)) return 0;
    {
        // Only the swap is locked, not the file reading. The old record leaves with d when the
        // function returns, after the lock is released.
        std::lock_guard lock(iniMu_);
        latestIni_.swap(d);
    }
    return 1;
}

// With the latest mode on but no latest file loaded yet, the local record still serves.
const DRVINI_DATA* DrvMang::GetDriverIni() const { return IsLatestDriverMode() && latestIni_ ? latestIni_.get() : local_.get(); }

WORD DrvMang::GetDriverLangId(const WCHAR* driverFolder, WORD chosenLang, WORD uiLang) {
    // Negative means not searched yet, 0 searched without result, and a positive value is the
    // language found. The search runs once, so later calls ignore the folder and chosenLang;
    // uiLang is not kept and applies afresh on each call.
    if (driverLangKept_ < 0) {
        driverLangKept_ = 0;
        DRVINI_DATA* node = nullptr;
        if (driverFolder && LoadDriverIniFile(driverFolder, chosenLang, &node)) {
            std::unique_ptr<DRVINI_DATA> data(node);
            // The first component whose driver is installed with a
            // descriptor gives the language; one not installed passes to
            // the next.
            for (int i = 0; i < data->componentCount && driverLangKept_ == 0; ++i) {
                UnfMang u;
                if (!u.LoadForComponent(*data, i) || !u.IsDriverInstalled() || !u.IsCurUnfValid()) continue;
                // The low 16 bits of the driver code are the language: 0x00010409 gives 0x0409. A
                // low word of 0 lets the search go on.
                if (const UNFINFO* cur = u.GetCurUnf()) driverLangKept_ = static_cast<int>(cur->driverCode & 0xFFFF);
            }
        }
    }
    return driverLangKept_ ? static_cast<WORD>(driverLangKept_) : uiLang;
}

UnfMang* DrvMang::GetAt(int i) {
    if (i < 0 || i >= kUnfMangCount) return nullptr;
    // The same index names a different record in each mode, so do not keep the pointer across a
    // mode change.
    return &unf_[IsLatestDriverMode() ? 1 : 0][i];
}

// Reloads this record and returns that load's result. In the local mode it reads the descriptor d
// names; in the latest mode it builds update records from d's components.
int UnfMang::IsUpdatable(const DRVINI_DATA& d) {
    if (!owner) return 0;
    int index = -1;
    // The record finds its component number by its own address. A record of the other mode's row
    // is not found and gives 0.
    for (int i = 0; i < kUnfMangCount; ++i)
        if (owner->GetAt(i) == this) index = i;
    if (index < 0 || index >= d.componentCount || !d.components[index] ||
        d.components[index]->kind != COMPKIND_INF)
        return 0;
    const auto* main = static_cast<const DRVINI_COMP_INF*>(d.components[index].get());
    if (!owner->IsLatestDriverMode()) return Load(main->driverName.c_str(), main->uninstInfo.c_str());
    UPDATEREC recs[4];
    // The record is cleared first, so a component that is absent or not valid leaves an empty one.
    // A component without a driver code of its own takes the code selected for the whole
    // Driver.ini.
    auto fill = [&](UPDATEREC& r, int oscode, const DRVINI_COMP_INF* c) {
        ClearUpdateRecord(&r);
        if (!c || !c->valid) return;
        DWORD code = c->driverCode ? c->driverCode : d.driverCodes[d.selectedCode];
        FillUpdateRecord(&r, oscode, c->uninstInfo.c_str(), c->version.c_str(), static_cast<int>(c->dateFirst),
                         static_cast<int>(code));
    };
    auto at = [&](int list) -> const DRVINI_COMP_INF* {
        return index < d.osComponentCount[list] ? d.osComponents[list][index].get() : nullptr;
    };
    // A client driver of another system is updated only from the package's
    // own component for that system: a Driver.ini without NT 4.0 sections
    // gives NT 4.0 the 2000/XP driver, which is none (IsOwnComponentOfSystem).
    const DRVINI_DATA* media = owner->GetLocalDriverIni();
    auto own = [&](int list) -> const DRVINI_COMP_INF* {
        const DRVINI_COMP_INF* c = at(list);
        // With no local Driver.ini, or when d is that very record, there is nothing to compare and
        // the component is taken as it is.
        if (!c || !media || media == &d) return c;
        const DRVINI_COMP_INF* m =
            index < media->osComponentCount[list] ? media->osComponents[list][index].get() : nullptr;
        return IsOwnComponentOfSystem(m, *c) ? c : nullptr;
    };
    int os = LTgetOSCode();
    fill(recs[0], os, main);
    fill(recs[1], OSCODE_WIN98SE, own(0));
    fill(recs[2], OSCODE_NT4, own(2));
    // LoadFromComponents tests the same bit before it uses this record.
    if (os & 0x800000)
        fill(recs[3], OSCODE_WIN2000, own(3));
    else
        ClearUpdateRecord(&recs[3]);
    return owner->GetAt(index)->LoadFromComponents(main->driverName.c_str(), recs[0], recs[1], recs[2], recs[3]);
}

// Call this right after the failing step, before another library call can replace the error read
// below. The full-disk mark stays until ClearFailures, whatever failures follow.
void DrvMang::NoteFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(failuresMu_);
    failures_.push_back(why);
    // The library's error of the step that failed: a full disk is told as
    // such, with its own advice.
    const int e = LTgetLastError();
    if (e == ERROR_DISK_FULL) failedForFullDisk_ = true;
}

bool DrvMang::FailedForFullDisk() const {
    std::lock_guard<std::mutex> lock(failuresMu_);
    return failedForFullDisk_;
}

void DrvMang::NoteFailureWithoutAdvice(const std::string& why) {
    std::lock_guard<std::mutex> lock(failuresMu_);
    failures_.push_back(why);
    ++failuresWithoutAdvice_;
}

bool DrvMang::FailuresWantAdvice() const {
    std::lock_guard<std::mutex> lock(failuresMu_);
    // True when at least one failure is of the kind with advice: three failures with two counted
    // give true, with three counted false. An empty list also gives true.
    return failures_.empty() || failuresWithoutAdvice_ < failures_.size();
}

std::vector<std::string> DrvMang::Failures() const {
    std::lock_guard<std::mutex> lock(failuresMu_);
    // A copy is returned, so the caller can walk it without the lock.
    return failures_;
}

std::u16string MessageSentences(std::vector<std::string> texts) {
    std::u16string shown;
    for (std::string text : texts) {
        if (text.empty()) continue;
        // "the disk is full" becomes "The disk is full." and a blank line. Only plain ASCII
        // letters are raised, so the first byte of a longer UTF-8 character is left whole.
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        // A sentence of the wizard's language may end in its own full stop.
        if (text.back() != '.' && !text.ends_with("\xE3\x80\x82")) text += '.';
        shown += rx::FromUtf8(text) + u"\r\n\r\n";
    }
    return shown;
}

std::u16string DrvMang::FailureSentences() const { return MessageSentences(Failures()); }

void DrvMang::ClearFailures() {
    std::lock_guard<std::mutex> lock(failuresMu_);
    failures_.clear();
    // The count must go back to 0 together with the list, or FailuresWantAdvice would compare it
    // with later failures. Unread answers are kept.
    failuresWithoutAdvice_ = 0;
    failedForFullDisk_ = false;
    addedMeanwhile_.clear();
    notices_.clear();
    noticesShown_.clear();
}

void DrvMang::NoteNotice(const std::string& what, const std::u16string& shown) {
    std::lock_guard<std::mutex> lock(failuresMu_);
    // Both lists grow under one lock, so that entry i of one belongs to entry i of the other.
    notices_.push_back(what);
    noticesShown_.push_back(shown);
}

std::vector<std::string> DrvMang::Notices() const {
    std::lock_guard<std::mutex> lock(failuresMu_);
    return notices_;
}

std::u16string DrvMang::NoticeSentences() const {
    std::vector<std::string> notices;
    std::vector<std::u16string> shown;
    {
        std::lock_guard<std::mutex> lock(failuresMu_);
        notices = notices_;
        shown = noticesShown_;
    }
    // The copies are formatted after the lock is released. A notice with an empty shown text falls
    // back to its plain one.
    std::u16string said;
    for (size_t i = 0; i < notices.size(); ++i)
        said += i < shown.size() && !shown[i].empty() ? MessageSentences({rx::ToUtf8(shown[i])})
                                                      : MessageSentences({notices[i]});
    return said;
}

// An empty result covers both a missing language file and a failed read, so callers need a text of
// their own to fall back on.
std::u16string DrvMang::LangString(const char16_t* section, const char16_t* key) const {
    if (langIni_.empty()) return std::u16string();
    WCHAR buf[1024] = {};
    if (!ReadIniString(section, key, nullptr, buf, 1024, langIni_.c_str())) return std::u16string();
    return buf;
}

void DrvMang::SetUnreadAnswers(std::vector<std::string> what) {
    // Replaces the whole list and does not add to it.
    std::lock_guard<std::mutex> lock(failuresMu_);
    unread_ = std::move(what);
}

std::vector<std::string> DrvMang::UnreadAnswers() const {
    std::lock_guard<std::mutex> lock(failuresMu_);
    return unread_;
}
