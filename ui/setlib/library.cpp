// The settings library object (see library.h).
#include "setlib/library.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "libsection.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "settings/pagelist.h"
#include "settings/paramtables.h"
#include "settings/setfile.h"
#include "settings/driver_info.h"
#include "settings/setfiletext.h"
#include "settings/uiparam.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace setlib {

namespace {

std::u16string Message(UINT id) {
    LPCWSTR p = GetResourceString(id);
    return p ? std::u16string(p) : std::u16string();
}

LPCWSTR Caption(UINT id) {
    LPCWSTR p = GetResourceString(id);
    return p ? p : u"";
}

std::u16string PathOf(LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt) {
    WCHAR path[MAX_PATH];
    if (!bBuildSettingFilePath(pFolder, pName, pExt, path, MAX_PATH)) return std::u16string();
    return path;
}

std::u16string PathOf(const LIBRARYSLOT& s) { return PathOf(s.szFolder, s.szName, s.szExt); }

std::u16string DisplayNameOf(const std::u16string& path) {
    WCHAR name[LIB_NAME_CCH];
    ReadStarredValue(path.c_str(), kSectionName, u"name", u"", name, LIB_NAME_CCH);
    return name;
}

bool SameIdentity(const LIBRARYIDENTITY& a, const LIBRARYIDENTITY& b) {
    return rx::WIEquals(a.szManufacturer, b.szManufacturer) && rx::WIEquals(a.szProduct, b.szProduct) &&
           rx::WIEquals(a.szSystem, b.szSystem) && rx::WIEquals(a.szModel, b.szModel) &&
           rx::WIEquals(a.szLanguage, b.szLanguage) && rx::WIEquals(a.szDestination, b.szDestination) &&
           a.dwUsetVersion == b.dwUsetVersion;
}

bool IsPresetKind(DWORD k) { return k == LIB_KIND_PRESET || k == LIB_KIND_DELETABLE_PRESET; }
bool IsUserKind(DWORD k) { return k == LIB_KIND_USER || k == LIB_KIND_READONLY; }

void SetPresetSlot(const LIBRARYCONTEXT* pLib, LIBRARYSLOT& s, int n) {
    std::memset(&s, 0, sizeof s);
    rx::WCopy(s.szFolder, MAX_PATH, pLib->szDriverDirectory);
    vBuildPresetName(n, s.szName);
    rx::WCopy(s.szExt, LIB_EXT_CCH, u"qsf");
    s.dwKind = LIB_KIND_PRESET;
}

// One preset in the driver directory.
void vResetIndex(const LIBRARYCONTEXT* pLib, LIBRARYINDEX& ix) {
    ix.dwCount = 1;
    ix.adwTurn[0] = 0;
    SetPresetSlot(pLib, ix.aSlots[0], 0);
}

DWORD Positions(const LIBRARYINDEX& ix) { return ix.dwCount < LIB_MAX_ENTRIES ? ix.dwCount : LIB_MAX_ENTRIES; }

// Yes (IDYES) when the user keeps the user files of an older version.
int iAskKeepUserFiles(const LIBRARYCONTEXT* pLib, const LIBRARYINDEX& ix) {
    bool ask = false;
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < Positions(ix); ++i) {
        const LIBRARYSLOT& s = ix.aSlots[ix.adwTurn[i]];
        if (!IsUserKind(s.dwKind)) continue;
        ask = true;
        std::u16string path = PathOf(s);
        if (!path.empty() && bSettingFileExists(path.c_str())) names.push_back(DisplayNameOf(path));
    }
    if (!ask) return IDNO;
    WCHAR head[1100];
    std::u16string fmt = Message(25714);
    if (fmt.empty()) fmt = u"%d";
    wsprintfW(head, fmt.c_str(), static_cast<int>(names.size()));
    std::u16string text = head;
    int listed = 0;
    for (const auto& n : names) {
        if (listed == 22) {
            text += u" :\n :\n";
            break;
        }
        text += n;
        text += u"\n";
        ++listed;
    }
    text += Message(25717);
    text += Message(25718);
    return MessageBoxW(pLib->hwndOwner, text.c_str(), Caption(21102), MB_YESNO | MB_ICONINFORMATION);
}

bool PresetNameTaken(const LIBRARYINDEX& ix, const std::u16string& presetPath) {
    if (!bSettingFileExists(presetPath.c_str())) return false;
    std::u16string preset = DisplayNameOf(presetPath);
    for (DWORD i = 0; i < Positions(ix); ++i) {
        const LIBRARYSLOT& s = ix.aSlots[ix.adwTurn[i]];
        if (!IsUserKind(s.dwKind)) continue;
        std::u16string path = PathOf(s);
        if (path.empty() || !bSettingFileExists(path.c_str())) continue;
        if (rx::WIEquals(DisplayNameOf(path), preset)) return true;
    }
    return false;
}

// The same driver in another version: user entries keep their positions,
// the first preset becomes this version's preset, further presets vanish;
// a library without a preset gets one when there is room.
void vMigrateIndex(const LIBRARYCONTEXT* pLib, LIBRARYINDEX& ix) {
    DWORD n = Positions(ix);
    DWORD users = 0;
    for (DWORD i = 0; i < n; ++i) users += IsPresetKind(ix.aSlots[ix.adwTurn[i]].dwKind) ? 0 : 1;
    DWORD presets = users + 1 > LIB_MAX_ENTRIES ? LIB_MAX_ENTRIES - users : 1;
    DWORD k = 0;
    for (DWORD l = 0; l < n; ++l) {
        LIBRARYSLOT& s = ix.aSlots[ix.adwTurn[l]];
        if (!IsPresetKind(s.dwKind)) continue;
        if (k < presets) {
            LIBRARYSLOT p;
            SetPresetSlot(pLib, p, static_cast<int>(k));
            ++k;
            if (!PresetNameTaken(ix, PathOf(p))) {
                s = p;
                continue;
            }
        }
        s.szFolder[0] = 0;  // vanishes at the prune
    }
    if (k == 0 && presets > 0 && n < LIB_MAX_ENTRIES) {
        // The first free slot takes the preset.
        bool used[LIB_MAX_ENTRIES] = {};
        for (DWORD i = 0; i < n; ++i) used[ix.adwTurn[i]] = true;
        for (DWORD slot = 0; slot < LIB_MAX_ENTRIES; ++slot) {
            if (used[slot]) continue;
            LIBRARYSLOT p;
            SetPresetSlot(pLib, p, 0);
            if (PresetNameTaken(ix, PathOf(p))) break;
            ix.aSlots[slot] = p;
            ix.adwTurn[n] = slot;
            ix.dwCount = n + 1;
            break;
        }
    }
}

}  // namespace

BOOL bMakeWorkingCopyFile(LPWSTR pOut) {
    WCHAR dir[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, dir)) return FALSE;
    const std::string folder = rx::MapPath(std::u16string_view(dir));
    if (!folder.empty()) rx::RemoveAbandonedTemporaries(folder);
    std::u16string lead = dir;
    if (!lead.empty() && lead.back() != u'\\') lead += u'\\';
    lead += rx::FromUtf8(rx::OwnedTempPrefix()) + u"qsf";
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        WCHAR number[16];
        RxFormatW(number, 16, u"%X", ++counter);
        const std::u16string name = lead + number + u".TMP";
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_NAME);
            return FALSE;
        }
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            rx::WCopy(pOut, MAX_PATH, name);
            return TRUE;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
    }
    return FALSE;
}

UINT uStageNumber(LPCWSTR pTarget) {
    UINT h = 2166136261u;
    for (const WCHAR* p = pTarget; p && *p; ++p) {
        char16_t ch = *p;
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
        h = (h ^ ch) * 16777619u;
    }
    h = (h ^ (h >> 16)) & 0xFFFFu;
    return h == 0 ? 1 : h;
}

namespace {

// Earlier versions staged a target as "ppp<number>.TMP" (its number of
// uStageNumber), which only the next write of that file took over.
void vRemoveEarlierStage(LPCWSTR pFolder, LPCWSTR pTarget) {
    WCHAR legacy[32];
    RxFormatW(legacy, 32, u"ppp%X.TMP", uStageNumber(pTarget));
    const std::u16string path = std::u16string(pFolder) + u"\\" + legacy;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path.c_str());
}

}  // namespace

void vRemoveAbandonedStages(LPCWSTR pFolder, LPCWSTR pTarget) {
    if (!pFolder || !*pFolder) return;
    const std::string folder = rx::MapPath(std::u16string_view(pFolder));
    if (folder.empty()) return;
    rx::RemoveAbandonedTemporaries(folder);
    if (pTarget && *pTarget) vRemoveEarlierStage(pFolder, pTarget);
}

namespace {

// The stage of a target file: in its folder, named for this process
// (rx::OwnedTempPrefix) and the target ("ppp" and its stage number).
BOOL bStageName(const std::u16string& target, LPWSTR pOut) {
    const size_t cut = target.find_last_of(u'\\');
    if (cut == std::u16string::npos) return FALSE;
    WCHAR number[16];
    RxFormatW(number, 16, u"%X", uStageNumber(target.c_str()));
    const std::u16string stage =
        target.substr(0, cut + 1) + rx::FromUtf8(rx::OwnedTempPrefix()) + u"ppp" + number + u".TMP";
    if (stage.size() >= MAX_PATH) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    rx::WCopy(pOut, MAX_PATH, stage);
    return TRUE;
}

void vClearReadOnly(LPCWSTR pPath) {
    DWORD a = GetFileAttributesW(pPath);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(pPath, a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// The paper-type list of the block into section MEDIATYPELISTDATA (the
// section is rewritten whole, the file replaced once); every write must
// succeed.
BOOL bWriteMediaTypeList(const UIPARAMBLOCK* pBlock, LPCWSTR pPath) {
    const MEDIATYPELIST& l = pBlock->MediaTypeList;
    WritePrivateProfileStringW(kSectionMediaList, nullptr, nullptr, pPath);
    SETFILEWRITER* w = pOpenSettingFileWriter(pPath);
    if (!w) return FALSE;
    WCHAR v[16], key[64];
    BOOL ok = TRUE;
    wsprintfW(v, u"%d", static_cast<int>(l.Max_Cnt));
    ok &= bWriterPutValue(w, 0, kSectionMediaList, u"Max_Cnt", v);
    wsprintfW(v, u"%d", static_cast<int>(l.index));
    ok &= bWriterPutValue(w, 0, kSectionMediaList, u"index", v);
    for (int i = 0; i < MEDIATYPELIST_ROWS; ++i) {
        const MEDIATYPEROW& r = l.aRow[i];
        const std::pair<const char16_t*, int> values[] = {{u"MediaSource", r.MediaSource},
                                                          {u"MediaType", r.MediaType},
                                                          {u"Weight", r.Weight},
                                                          {u"PaperColor", r.PaperColor},
                                                          {u"PaperPunch_Check", r.PaperPunch_Check}};
        for (const auto& [name, value] : values) {
            wsprintfW(key, u"MEDIATYPEITEMDATA%02d_%s", i, name);
            wsprintfW(v, u"%d", value);
            ok &= bWriterPutValue(w, 0, kSectionMediaList, key, v);
        }
    }
    ok &= bCloseSettingFileWriter(&w);
    return ok;
}

// The block's page lists as one text, key "pagenumStr" of the settings
// section.
BOOL bWritePageListText(const UIPARAMBLOCK* pBlock, LPCWSTR pPath) {
    std::u16string text(static_cast<size_t>(cbPageListText()) / 2, u'\0');
    vFormatPageList(&pBlock->pagenumStr, text.data(), static_cast<int>(text.size()));
    return WritePrivateProfileStringW(kSectionUiParam, u"pagenumStr", text.c_str(), pPath);
}

// The names of the per-page lists just read into the block's user lists go
// into the block's table of list names (the options of the list choice),
// which the recall of the per-page lists and the per-page page show.
void vCopyPageListNames(UIPARAMBLOCK* pBlock) {
    if (!pBlock->lpInterSheetList || !pBlock->pUserLists || !pBlock->pUserLists->pInterSheet ||
        !pBlock->pUserLists->pInterSheet->pEntries)
        return;
    OPTIONRECORD* names = pOptionRecords(pBlock->lpInterSheetList);
    const INTERSHEETENTRY* lists = pBlock->pUserLists->pInterSheet->pEntries;
    const int n = pBlock->lpInterSheetList->sCount < INTERSHEET_ENTRIES ? pBlock->lpInterSheetList->sCount
                                                                         : INTERSHEET_ENTRIES;
    for (int i = 0; i < n; ++i) {
        WCHAR* to = names[i].szName;
        const WCHAR* from = lists[i].szName;
        std::memset(to, 0, sizeof names[i].szName);
        for (int k = 0; k < INTERSHEET_NAME_CCH && k < 63 && from[k]; ++k) to[k] = from[k];
    }
}

void vReadPageListText(UIPARAMBLOCK* pBlock, const LibFile& file) {
    std::u16string text(static_cast<size_t>(cbPageListText()) / 2, u'\0');
    LibSection(file, kSectionUiParam).String(u"pagenumStr", u"", text.data(), static_cast<DWORD>(text.size()));
    vParsePageList(&pBlock->pagenumStr, text.data());
}

// The paper-type list back from a file: a missing key takes the region
// default of its feature (paper type 39, weight 291, colour 292, punched
// paper 290), the paper source of a row is never read; then the media of
// the trays are loaded from the list. A value that is no number, or lies
// outside a byte, takes the default as well and is noted in pUnread.
void vReadMediaTypeList(UIPARAMBLOCK* pBlock, const LibFile& file, SETFILEUNREAD* pUnread) {
    const LibSection section(file, kSectionMediaList);
    MEDIATYPELIST& l = pBlock->MediaTypeList;
    OPTIONDB* db = pOpenOptionDB(dwGetUserCountryCode());
    l.Max_Cnt = static_cast<SHORT>(section.Word(u"Max_Cnt", 0));
    l.index = static_cast<SHORT>(section.Word(u"index", 0));
    const WORD features[4] = {39, 291, 292, 290};
    LONG defaults[4];
    for (int f = 0; f < 4; ++f) defaults[f] = db ? lGetOptionDefault(db, features[f]) : 0;
    WCHAR key[64];
    for (int i = 0; i < MEDIATYPELIST_ROWS; ++i) {
        MEDIATYPEROW& r = l.aRow[i];
        BYTE* fields[] = {&r.MediaType, &r.Weight, &r.PaperColor, &r.PaperPunch_Check};
        const char16_t* names[] = {u"MediaType", u"Weight", u"PaperColor", u"PaperPunch_Check"};
        for (int f = 0; f < 4; ++f) {
            wsprintfW(key, u"MEDIATYPEITEMDATA%02d_%s", i, names[f]);
            *fields[f] = static_cast<BYTE>(section.Int(key, static_cast<INT>(defaults[f])));
            if (!section.Has(key)) continue;
            WCHAR text[64] = {};
            section.String(key, u"", text, 64);
            LONG value = 0;
            const bool number = bParseSignedNumber(&value, PKIND_I32, text) != FALSE;
            if (number && value >= 0 && value <= 255) continue;
            *fields[f] = static_cast<BYTE>(defaults[f]);
            WCHAR now[16];
            wsprintfW(now, u"%ld", static_cast<long>(defaults[f]));
            vNoteUnreadValue(pUnread, number ? SETFILE_UNREAD_RANGE : SETFILE_UNREAD_NUMBER_DEFAULT,
                             SETFILE_UNREAD_MEDIATYPES, 0, kSectionMediaList, key, text, now);
        }
    }
    if (db) vCloseOptionDB(db);
    vReloadTrayMedia(pBlock);
}

// The working copy of a file saved with LF line ends takes CR LF ones, the
// line ends the writer writes, so that a file written back has them
// throughout. A file with CR LF keeps its byte copy. (pFile's bytes are
// those the reader scans: UTF-8 for a file in UTF-16.)
bool bUseCrLfInWorkingCopy(const LOADEDSETTINGFILE* pFile, LPCWSTR pWorkingCopy) {
    std::string bytes;
    bool bare = false;
    for (DWORD i = 0; i < pFile->cbBytes; ++i) {
        const char c = pFile->pBytes[i];
        if (c == '\n' && (i == 0 || pFile->pBytes[i - 1] != '\r')) {
            bytes += '\r';
            bare = true;
        }
        bytes += c;
    }
    if (!bare) return true;
    // The copy is written as the file is: with its byte order mark, in
    // UTF-16 when the file is.
    if (pFile->wEncoding == SETFILE_ENCODING_UTF8_BOM) {
        bytes.insert(0, "\xEF\xBB\xBF");
    } else if (pFile->wEncoding == SETFILE_ENCODING_UTF16) {
        const std::u16string text = rx::FromUtf8(bytes);
        bytes.assign("\xFF\xFE");
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    HANDLE h = CreateFileW(pWorkingCopy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    return CloseHandle(h) && ok;
}

// Whether a file was written whole. A file of this version ends with its
// end section, "complete" = "1": a file that does not was cut short (at a
// line end, where no line is broken; one broken inside its last line is
// caught by vNoteLoadedFileCut). A file of an earlier version, or one an
// earlier version wrote last, has no end section last: every version wrote
// the paper-type list last, so a file that holds settings holds that list
// with its last value (a value missing before it, as a person editing the
// file may leave it, takes its default). A file with no settings at all
// (its name, comment and driver information, as one made by hand) is
// taken as it is when its driver information is whole: every version wrote
// all of its keys, and wrote the settings after them, so that one without
// its last keys was cut short inside it, and is named rather than taken
// for a file of another system or language (which would drop it from the
// library) or recalled as if it held settings.
void vCheckFileWhole(const LibFile& file, SETFILEFAULT* pFault) {
    WCHAR last[64] = {};
    if (bLoadedLastSection(file.file(), last, 64) && lstrcmpW(last, kSectionEnd) == 0) {
        WCHAR value[8] = {};
        LibSection(file, kSectionEnd).String(kEndKey, u"", value, 8);
        if (lstrcmpW(value, u"1") != 0) vNoteSetFileFault(pFault, SETFILE_FAULT_MISSING, kSectionEnd, kEndKey);
        return;
    }
    if (!LibSection(file, kSectionUiParam).present()) {
        const LibSection info(file, kSectionDriverInfo);
        for (LPCWSTR key : {u"manufacture", u"product", u"system", u"model", u"version", u"versionnum", u"usetversion",
                            u"DrvLanguage", u"DrvMachineDestination", u"reserved0", u"reserved1", u"reserved2",
                            u"reserved3", u"reserved4"})
            if (!info.Has(key)) {
                vNoteSetFileFault(pFault, SETFILE_FAULT_MISSING, kSectionDriverInfo, key);
                return;
            }
        return;
    }
    const LibSection media(file, kSectionMediaList);
    if (!media.present()) {
        vNoteSetFileFault(pFault, SETFILE_FAULT_SECTION, kSectionMediaList, nullptr);
        return;
    }
    WCHAR key[64];
    wsprintfW(key, u"MEDIATYPEITEMDATA%02d_PaperPunch_Check", MEDIATYPELIST_ROWS - 1);
    if (!media.Has(key)) vNoteSetFileFault(pFault, SETFILE_FAULT_MISSING, kSectionMediaList, key);
}

// The paper-type list's section: a row count the list can hold. Keys the
// section lacks take their defaults when it is read (vReadMediaTypeList).
void vCheckMediaTypeList(const LibFile& file, SETFILEFAULT* pFault) {
    const LibSection section(file, kSectionMediaList);
    const LONG rows = static_cast<SHORT>(section.Word(u"Max_Cnt", 0));
    if (section.Has(u"Max_Cnt") && (rows < 0 || rows > MEDIATYPELIST_ROWS))
        vNoteSetFileFault(pFault, SETFILE_FAULT_COUNT, kSectionMediaList, u"Max_Cnt", rows, MEDIATYPELIST_ROWS);
}

// Makes the entry's working copy of its file (pPath, as pLoaded holds it
// read) in the temporary folder: FALSE with the system's cause, no part of
// the copy left and the entry without one.
BOOL bMakeEntryWorkingCopy(LIBRARYENTRY* pEntry, LPCWSTR pPath, const LOADEDSETTINGFILE* pLoaded) {
    WCHAR work[MAX_PATH] = {};
    if (!bMakeWorkingCopyFile(work)) return FALSE;
    auto fail = [&] {
        const DWORD error = GetLastError();
        DeleteFileW(work);
        SetLastError(error);
        return FALSE;
    };
    if (!CopyFileW(pPath, work, FALSE)) return fail();
    vClearReadOnly(work);
    if (!bUseCrLfInWorkingCopy(pLoaded, work)) return fail();
    rx::WCopy(pEntry->szWorkingFile, MAX_PATH, work);
    if (pEntry->pSettings) rx::WCopy(pEntry->pSettings->szWorkingFilePath, MAX_PATH, work);
    return TRUE;
}

}  // namespace

// ---- entries ------------------------------------------------------------------------

BOOL bFreeLibraryEntry(LIBRARYENTRY* pEntry) {
    if (!pEntry) return FALSE;
    if (pEntry->szWorkingFile[0]) DeleteFileW(pEntry->szWorkingFile);
    if (pEntry->pSettings) vFreeUiBlockSnapshot(&pEntry->pSettings);
    delete pEntry;
    return TRUE;
}

LIBRARYENTRY* pLoadLibraryEntry(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt, int* pnCode,
                                BOOL bOpening, SETFILEFAULT* pFault, BOOL bTell) {
    int dummy;
    int& code = pnCode ? *pnCode : dummy;
    if (!pLib || !pFolder || !*pFolder || !pName || !*pName || !pExt || !*pExt) {
        code = LIB_LOAD_BAD_ARGUMENT;
        return nullptr;
    }
    std::u16string path = PathOf(pFolder, pName, pExt);
    if (path.empty()) {
        code = LIB_LOAD_BAD_ARGUMENT;
        return nullptr;
    }
    if (!bSettingFileExists(path.c_str())) {
        code = LIB_LOAD_MISSING;
        return nullptr;
    }
    auto* e = new (std::nothrow) LIBRARYENTRY{};
    if (!e) {
        code = LIB_LOAD_NO_MEMORY;
        return nullptr;
    }
    const int why = bOpening ? LIB_CHECK_OPENING : LIB_CHECK_REGISTERING;
    // A damaged file of the library keeps its place (the opening makes a
    // damaged entry of it); one being registered is not taken.
    auto refuse = [&](const SETFILEFAULT& fault, int result) {
        bFreeLibraryEntry(e);  // its working copy, when made, goes with it
        if (pFault) *pFault = fault;
        code = bTell ? nRefuseDamagedFile(pLib->hwndOwner, path.c_str(), &fault,
                                          bOpening ? LIB_CHECK_KEPT : LIB_CHECK_REGISTERING, result)
                     : result;
        return nullptr;
    };
    rx::WCopy(e->szFolder, MAX_PATH, pFolder);
    rx::WCopy(e->szBaseName, LIB_NAME_CCH, pName);
    rx::WCopy(e->szExtension, LIB_EXT_CCH, pExt);
    rx::WCopy(e->szLastFolder, MAX_PATH, pFolder);
    rx::WCopy(e->szLastBaseName, LIB_NAME_CCH, pName);
    rx::WCopy(e->szLastExtension, LIB_EXT_CCH, pExt);
    // The file is read once, as the settings reader reads it, for its name,
    // comment, identity, settings, paper-type list and page lists.
    const LibFile file(path.c_str(), pLib->pUiBlock);
    SETFILEFAULT fault = {};
    if (!file.loaded()) {
        vNoteSetFileFault(&fault, SETFILE_FAULT_UNREADABLE, nullptr, nullptr);
        return refuse(fault, LIB_LOAD_NO_DRIVERINFO);
    }
    const LibSection nameSection(file, kSectionName), commentSection(file, kSectionComment),
        info(file, kSectionDriverInfo);
    if (!nameSection.present() && !commentSection.present() && !info.present()) {
        vNoteSetFileFault(&fault, SETFILE_FAULT_FOREIGN, nullptr, nullptr);
        return refuse(fault, LIB_LOAD_NO_DRIVERINFO);
    }
    // Keys and sections a file lacks take their defaults, as a file of an
    // earlier version or one edited by hand may lack them: the name is the
    // file's base name, the comment is empty, the driver information takes
    // the defaults of its keys. Only a file without the maker and product
    // of its driver cannot be taken.
    if (!info.present()) {
        vNoteSetFileFault(&fault, SETFILE_FAULT_SECTION, kSectionDriverInfo, nullptr);
        return refuse(fault, LIB_LOAD_NO_DRIVERINFO);
    }
    ReadCommentFrom(commentSection, e->szComment, LIB_COMMENT_CCH, u"");
    ReadStarredFrom(nameSection, u"name", e->szBaseName, e->szDisplayName, LIB_NAME_CCH);
    if (!ReadDriverInfoFrom(info, &e->id, pFolder, path.c_str())) {
        vNoteSetFileFault(&fault, SETFILE_FAULT_MISSING, kSectionDriverInfo,
                          e->id.szManufacturer[0] ? u"product" : u"manufacture");
        return refuse(fault, LIB_LOAD_NO_DRIVERINFO);
    }
    e->dwKind = e->id.wKind;
    e->bState = LIB_ENTRY_CLEAN;
    // What the file holds must be readable: whole (not cut short inside its
    // last line, which would recall the half of a key, nor at a line end,
    // which would recall defaults for what was cut off, or take a driver
    // information cut short for another system's) and the paper-type
    // list's row count within the list.
    vNoteLoadedFileCut(file.file(), &fault);
    if (pLib->pUiBlock) {
        // Every line is one a setting file holds: a section's name damaged
        // in place would leave its settings to no section, to be recalled
        // as defaults without a word.
        const LPCWSTR own[] = {kSectionName, kSectionComment, kSectionDriverInfo, kSectionUiParam,
                               kSectionMediaList, kSectionEnd};
        WCHAR line[64];
        DWORD number = 0;
        if (bLoadedFileStrangeLine(file.file(), own, sizeof own / sizeof own[0], line, 64, &number))
            vNoteSetFileFault(&fault, SETFILE_FAULT_LINE, nullptr, line, static_cast<LONG>(number));
    }
    vCheckFileWhole(file, &fault);
    if (pLib->pUiBlock) vCheckMediaTypeList(file, &fault);
    if (fault.wKind != SETFILE_FAULT_NONE) return refuse(fault, LIB_LOAD_DAMAGED);
    BOOL changed = FALSE;
    int accept = nAcceptSettingFile(pLib->hwndOwner, &pLib->id, &e->id, e->szDisplayName, why, &changed);
    if (accept != LIB_LOAD_OK) {
        delete e;
        code = accept;
        return nullptr;
    }
    if (changed) e->bState = LIB_ENTRY_CHANGED;
    // Memory short for the settings copy is no fault of the file: it is
    // named with the system's reason, and the file keeps its place in the
    // library as a damaged one does, back once there is memory.
    auto noCopy = [&](DWORD dwError, int result) {
        vNoteSetFileFault(&fault, SETFILE_FAULT_NO_COPY, nullptr, SystemErrorText(dwError).c_str());
        return refuse(fault, result);
    };
    // The working copy is needed only to write the file back. One that
    // cannot be made now (the temporary folder's disk full) is no fault of
    // the file, which reads and recalls as it is: the copy is made when the
    // file is written, and a write that then cannot make it names the
    // temporary folder.
    bMakeEntryWorkingCopy(e, path.c_str(), file.file());
    if (pLib->pUiBlock) {
        e->pSettings = pSnapshotUiBlock(pLib->pUiBlock);
        if (!e->pSettings) return noCopy(ERROR_NOT_ENOUGH_MEMORY, LIB_LOAD_NO_SETTINGS_COPY);
        // The settings are read whichever way the library was opened, so
        // that every opening takes and refuses the same files.
        if (!bReadLoadedSettingFile(e->pSettings, file.file(), &fault, &e->Unread)) {
            if (fault.wKind != SETFILE_FAULT_NONE) return refuse(fault, LIB_LOAD_DAMAGED);
            bFreeLibraryEntry(e);
            code = LIB_LOAD_SETTINGS_UNREADABLE;
            return nullptr;
        }
        vCopyPageListNames(e->pSettings);
        vReadMediaTypeList(e->pSettings, file, &e->Unread);
        vReadPageListText(e->pSettings, file);
        vFixPresetEntry(pLib, e);
        rx::WCopy(e->pSettings->szSettingFilePath, MAX_PATH, path);
        rx::WCopy(e->pSettings->szWorkingFilePath, MAX_PATH, e->szWorkingFile);
    }
    code = LIB_LOAD_OK;
    return e;
}

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A character drawn on the one before it: accents, the kana sound marks,
// variation selectors, the zero-width joiner.
bool JoinsThePrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0x3099 || c == 0x309A || c == 0x200D || (c >= 0xE0100 && c <= 0xE01EF);
}

// Takes the last character off s (a surrogate pair whole); answers it.
char32_t PopCharacter(std::u16string& s) {
    if (s.empty()) return 0;
    const char16_t last = s.back();
    s.pop_back();
    if (IsLowSurrogate(last) && !s.empty() && IsHighSurrogate(s.back())) {
        const char16_t high = s.back();
        s.pop_back();
        return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(last) - 0xDC00);
    }
    return last;
}

// The longest start of text for which make(start + "...") fits, that text;
// make(text) when it fits whole. Blanks before the "..." go with the cut.
std::u16string CutToFit(std::u16string_view text, const std::function<std::u16string(const std::u16string&)>& make,
                        const std::function<bool(const std::u16string&)>& fits) {
    std::u16string whole = make(std::u16string(text));
    if (fits(whole)) return whole;
    std::u16string cut(text);
    std::u16string tried;
    while (!cut.empty()) {
        // A letter goes with its accents.
        while (!cut.empty() && JoinsThePrevious(PopCharacter(cut))) {
        }
        std::u16string start = cut;
        while (!start.empty() && (start.back() == u' ' || start.back() == u'\u3000' || start.back() == u'\t'))
            start.pop_back();
        tried = make(start + u"...");
        if (fits(tried)) return tried;
    }
    return tried.empty() ? make(u"...") : tried;
}

}  // namespace

std::u16string ShortenedText(std::u16string_view text, const std::function<bool(const std::u16string&)>& fits) {
    return CutToFit(text, [](const std::u16string& s) { return s; }, fits);
}

std::u16string DamagedEntryName(std::u16string_view file, WORD wFaultKind,
                                const std::function<bool(const std::u16string&)>& fits) {
    const std::u16string format = Message(wFaultKind == SETFILE_FAULT_GONE ? 25865 : 25793);
    const size_t at = format.find(u"%s");
    if (at == std::u16string::npos) return ShortenedText(file, fits);
    const std::u16string before = format.substr(0, at), after = format.substr(at + 2);
    return CutToFit(file, [&](const std::u16string& s) { return before + s + after; }, fits);
}

LIBRARYENTRY* pCreateDamagedEntry(const LIBRARYCONTEXT* pLib, const LIBRARYSLOT& slot, const SETFILEFAULT& fault) {
    if (!pLib) return nullptr;
    auto* e = new (std::nothrow) LIBRARYENTRY{};
    if (!e) return nullptr;
    e->bState = LIB_ENTRY_CLEAN;
    e->dwKind = slot.dwKind;
    e->bDamaged = 1;
    e->Fault = fault;
    e->id = pLib->id;
    rx::WCopy(e->szFolder, MAX_PATH, slot.szFolder);
    rx::WCopy(e->szBaseName, LIB_NAME_CCH, slot.szName);
    rx::WCopy(e->szExtension, LIB_EXT_CCH, slot.szExt);
    rx::WCopy(e->szLastFolder, MAX_PATH, slot.szFolder);
    rx::WCopy(e->szLastBaseName, LIB_NAME_CCH, slot.szName);
    rx::WCopy(e->szLastExtension, LIB_EXT_CCH, slot.szExt);
    // Named by its file, as no name can be read from it (a file not there
    // any more is listed as missing); the comment says what is wrong with
    // the file. A long file name is cut so that the mark stays.
    const std::u16string file = std::u16string(slot.szName) + u"." + slot.szExt;
    const std::u16string name = DamagedEntryName(
        file, fault.wKind, [](const std::u16string& n) { return n.size() <= static_cast<size_t>(LIB_NAME_CCH - 1); });
    rx::WCopy(e->szDisplayName, LIB_NAME_CCH, std::u16string_view(name).substr(0, LIB_NAME_CCH - 1));
    std::u16string text;
    for (char16_t ch : DamagedFileText(PathOf(slot).c_str(), &fault, LIB_CHECK_KEPT)) {
        if (ch == u'\n') text += u'\r';
        text += ch;
    }
    rx::WCopy(e->szComment, LIB_COMMENT_CCH, std::u16string_view(text).substr(0, LIB_COMMENT_CCH - 1));
    return e;
}

BOOL WriteSettingFile(LIBRARYCONTEXT* pLib, LIBRARYENTRY* pEntry, LPCWSTR pTarget, BOOL bKeepLastFile) {
    if (!pLib || !pEntry || !pTarget || !*pTarget) return FALSE;
    pLib->failedFolder.clear();
    if (pEntry->bDamaged) return FALSE;
    if (pEntry->dwKind == LIB_KIND_READONLY) return FALSE;
    if (pEntry->bState == LIB_ENTRY_CLEAN) return TRUE;
    // A write into the temporary folder that fails names that folder.
    auto inTemporary = [&] {
        const DWORD error = GetLastError();
        pLib->failedFolder = LibraryTemporaryFolder();
        SetLastError(error);
        return FALSE;
    };
    if (!pEntry->szWorkingFile[0] && pEntry->bState != LIB_ENTRY_NEW) {
        // Loaded while no working copy could be made: made now from the file.
        const std::u16string last = PathOf(pEntry->szLastFolder, pEntry->szLastBaseName, pEntry->szLastExtension);
        DWORD error = ERROR_SUCCESS;
        {
            const LibFile file(last.c_str(), pLib->pUiBlock);
            if (!file.loaded()) return FALSE;
            if (!bMakeEntryWorkingCopy(pEntry, last.c_str(), file.file())) error = GetLastError();
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return inTemporary();
        }
    }
    LPCWSTR work = pEntry->szWorkingFile;
    if (!*work) return FALSE;
    // The sections go into the working copy; every write must succeed. The
    // end section goes first and comes back last, after all the others, so
    // that it is the file's last section.
    if (!WritePrivateProfileStringW(kSectionEnd, nullptr, nullptr, work)) return inTemporary();
    if (!WriteStarredValue(work, kSectionName, u"name", pEntry->szDisplayName)) return inTemporary();
    if (!WriteCommentSection(work, pEntry->szComment)) return inTemporary();
    LIBRARYIDENTITY id = pEntry->id;
    id.dwVersionNumber = LIB_VERSION_NUMBER;
    if (!WriteDriverInfoSection(&id, work)) return inTemporary();
    if (pEntry->pSettings && (pLib->bLoadSettings || pEntry->bState == LIB_ENTRY_NEW) &&
        (!bWriteSettingFile(pEntry->pSettings, work) || !bWritePageListText(pEntry->pSettings, work) ||
         !bWriteMediaTypeList(pEntry->pSettings, work)))
        return inTemporary();
    if (!WritePrivateProfileStringW(kSectionEnd, kEndKey, u"1", work)) return inTemporary();

    // Staged in the target folder under a name of this process's own, then
    // put in place by one rename that replaces the old file: the file is old
    // or new whole whenever the writer is stopped, and the stage a killed
    // writer left goes at the next opening of the library or write into the
    // folder (vRemoveAbandonedStages), while a running writer's stays.
    std::u16string target = pTarget;
    size_t cut = target.find_last_of(u'\\');
    if (cut == std::u16string::npos) return FALSE;
    std::u16string folder = target.substr(0, cut);
    vRemoveAbandonedStages(folder.c_str(), target.c_str());
    WCHAR stage[MAX_PATH];
    if (!bStageName(target, stage)) return FALSE;
    // A write into the target folder that fails names that folder.
    auto inFolder = [&] {
        const DWORD error = GetLastError();
        DeleteFileW(stage);
        pLib->failedFolder = folder;
        SetLastError(error);
        return FALSE;
    };
    if (!CopyFileW(work, stage, FALSE)) return inFolder();
    rx::FaultStep("setlib.file-staged");
    if (bSettingFileExists(target.c_str())) vClearReadOnly(target.c_str());
    if (!MoveFileExW(stage, target.c_str(), MOVEFILE_REPLACE_EXISTING)) return inFolder();
    // A renamed entry: its old file goes only now that the new one is there
    // (or, kept, once the caller has stored the library with the new name).
    std::u16string last = PathOf(pEntry->szLastFolder, pEntry->szLastBaseName, pEntry->szLastExtension);
    if (!bKeepLastFile && !last.empty() && !rx::WIEquals(last, target) && bSettingFileExists(last.c_str()))
        DeleteFileW(last.c_str());
    rx::WCopy(pEntry->szLastFolder, MAX_PATH, folder);
    std::u16string name = target.substr(cut + 1);
    size_t dot = name.find_last_of(u'.');
    rx::WCopy(pEntry->szLastBaseName, LIB_NAME_CCH, name.substr(0, dot));
    rx::WCopy(pEntry->szLastExtension, LIB_EXT_CCH, dot == std::u16string::npos ? u"" : name.substr(dot + 1));
    pEntry->id = id;
    pEntry->bState = LIB_ENTRY_CLEAN;
    return TRUE;
}

// ---- the library ----------------------------------------------------------------------

void vCompactLibraryEntries(LIBRARYCONTEXT* pLib) {
    if (!pLib) return;
    LIBRARYENTRY* kept[LIB_MAX_ENTRIES] = {};
    DWORD n = 0;
    DWORD count = pLib->dwCount < LIB_MAX_ENTRIES ? pLib->dwCount : LIB_MAX_ENTRIES;
    for (DWORD i = 0; i < count; ++i) {
        SHORT slot = pLib->awTurn[i];
        if (slot < 0 || slot >= LIB_MAX_ENTRIES || !pLib->apEntry[slot]) continue;
        kept[n++] = pLib->apEntry[slot];
        pLib->apEntry[slot] = nullptr;
    }
    for (DWORD i = 0; i < LIB_MAX_ENTRIES; ++i) {
        if (pLib->apEntry[i]) bFreeLibraryEntry(pLib->apEntry[i]);  // not named by any position
        pLib->apEntry[i] = kept[i];
        pLib->awTurn[i] = static_cast<SHORT>(i);
    }
    pLib->dwCount = n;
}

LIBRARYENTRY* pLibraryEntryAt(LIBRARYCONTEXT* pLib, DWORD dwPosition) {
    if (!pLib || dwPosition >= pLib->dwCount || dwPosition >= LIB_MAX_ENTRIES) return nullptr;
    SHORT slot = pLib->awTurn[dwPosition];
    return slot >= 0 && slot < LIB_MAX_ENTRIES ? pLib->apEntry[slot] : nullptr;
}

BOOL bWriteLibraryIndex(LIBRARYCONTEXT* pLib) {
    if (!pLib || pLib->dwCount > LIB_MAX_ENTRIES) return FALSE;
    LIBRARYINDEX ix;
    std::memset(&ix, 0, sizeof ix);
    ix.id = pLib->id;
    DWORD n = 0;
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        SHORT slot = pLib->awTurn[i];
        if (slot < 0 || slot >= LIB_MAX_ENTRIES) continue;
        LIBRARYENTRY* e = pLib->apEntry[slot];
        if (!e) continue;
        ix.adwTurn[n++] = static_cast<DWORD>(slot);
        LIBRARYSLOT& s = ix.aSlots[slot];
        rx::WCopy(s.szFolder, MAX_PATH, e->szFolder);
        rx::WCopy(s.szName, LIB_NAME_CCH, e->szBaseName);
        rx::WCopy(s.szExt, LIB_EXT_CCH, e->szExtension);
        s.dwKind = e->dwKind;
        s.dwDamaged = !e->bDamaged ? 0 : e->Fault.wKind == SETFILE_FAULT_GONE ? 2 : 1;
        // A new entry's file is written after the index: until it is, the
        // index says so, and a save stopped before its file was made (killed,
        // the disk full) leaves no entry that the next opening would take
        // for a file the person removed.
        s.dwUnwritten = e->dwKind == LIB_KIND_USER && e->bState == LIB_ENTRY_NEW ? 1 : 0;
    }
    // What another door of the same person and printer registered since
    // this library was opened (a save or a registration in another sheet)
    // stays registered: it is kept after this library's own entries.
    LIBRARYINDEX stored;
    if (pLib->bOpened && bReadLibraryIndex(pLib->szPrinterName, &stored) && stored.bHasIdentity &&
        SameIdentity(stored.id, pLib->id) &&
        rx::WIEquals(stored.id.szVersion, pLib->id.szVersion)) {
        for (DWORD i = 0; i < Positions(stored) && n < LIB_MAX_ENTRIES; ++i) {
            const LIBRARYSLOT& other = stored.aSlots[stored.adwTurn[i]];
            const std::u16string path = PathOf(other);
            if (!other.szFolder[0] || path.empty() || !IsUserKind(other.dwKind)) continue;
            bool known = false;
            for (const std::u16string& f : pLib->openedFiles) known = known || rx::WIEquals(f, path);
            for (DWORD j = 0; j < n && !known; ++j) known = rx::WIEquals(PathOf(ix.aSlots[ix.adwTurn[j]]), path);
            if (known) continue;
            DWORD free = 0;
            for (; free < LIB_MAX_ENTRIES; ++free) {
                bool used = pLib->apEntry[free] != nullptr;
                for (DWORD j = 0; j < n && !used; ++j) used = ix.adwTurn[j] == free;
                if (!used) break;
            }
            if (free == LIB_MAX_ENTRIES) break;
            ix.aSlots[free] = other;
            ix.adwTurn[n++] = free;
        }
    }
    ix.dwCount = n;
    // An index that stays as it was stored (the disk full) writes no file
    // either: the library stays as it was, whole.
    if (!bWriteLibraryIndex(pLib->szPrinterName, &ix)) return FALSE;
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* e = pLibraryEntryAt(pLib, i);
        if (!e || e->dwKind != LIB_KIND_USER || e->bState == LIB_ENTRY_CLEAN) continue;
        if (e->bState == LIB_ENTRY_CHANGED && !pLib->bLoadSettings) continue;  // an opening that only lists
        std::u16string path = PathOf(e->szFolder, e->szBaseName, e->szExtension);
        BYTE state = e->bState;
        if (!WriteSettingFile(pLib, e, path.c_str())) {
            // Told with the folder whose write failed (the temporary folder
            // or the file's own), as only room made there helps.
            const DWORD error = GetLastError();
            if (state == LIB_ENTRY_CHANGED)
                WarnWriteFailure(pLib->hwndOwner, 21102, 25701, error, pLib->failedFolder.c_str(), path.c_str(),
                                 LIB_WRITE_CHANGE);
            else
                WarnWriteFailure(pLib->hwndOwner, 21103, 25705, error,
                                 pLib->failedFolder.empty() ? e->szFolder : pLib->failedFolder.c_str(), nullptr,
                                 LIB_WRITE_SAVE);
        }
    }
    // The new files written: the index says so. Should this store fail (the
    // disk full), the files are there all the same and the next opening
    // takes them; the person is told.
    bool written = false;
    for (DWORD i = 0; i < n; ++i) {
        LIBRARYSLOT& s = ix.aSlots[ix.adwTurn[i]];
        const LIBRARYENTRY* e = pLib->apEntry[ix.adwTurn[i]];
        if (s.dwUnwritten && e && e->bState == LIB_ENTRY_CLEAN) {
            s.dwUnwritten = 0;
            written = true;
        }
    }
    if (written && !bWriteLibraryIndex(pLib->szPrinterName, &ix))
        MessageBoxW(pLib->hwndOwner, LibraryNotStoredAfterFileText(GetLastError()).c_str(), Caption(21102),
                    MB_OK | MB_ICONWARNING);
    return TRUE;
}

BOOL bFreeSettingsLibrary(LIBRARYCONTEXT* pLib) {
    if (!pLib) return FALSE;
    for (auto& e : pLib->apEntry) {
        if (e) bFreeLibraryEntry(e);
        e = nullptr;
    }
    delete pLib;
    return TRUE;
}

LIBRARYCONTEXT* OpenSettingsLibraryFor(HWND hwndOwner, UIPARAMBLOCK* pBlock, LPCWSTR pPrinterName,
                                       LPCWSTR pDriverDirectory, BOOL bLoadSettings) {
    if (!pPrinterName || !*pPrinterName) return nullptr;
    auto* lib = new (std::nothrow) LIBRARYCONTEXT{};
    if (!lib) return nullptr;
    lib->hwndOwner = hwndOwner;
    lib->pUiBlock = pBlock;
    lib->bLoadSettings = bLoadSettings ? 1 : 0;
    vInitLibraryIdentity(&lib->id);
    rx::WCopy(lib->szPrinterName, MAX_PATH, pPrinterName);
    rx::WCopy(lib->szDriverDirectory, MAX_PATH, pDriverDirectory ? pDriverDirectory : u"");
    if (!bBuildLibraryProfileKey(pPrinterName, lib->szProfileKey, LIB_KEY_CCH) ||
        !bBuildLibraryIndexKey(pPrinterName, lib->szIndexKey, LIB_KEY_CCH)) {
        delete lib;
        return nullptr;
    }
    LIBRARYINDEX ix;
    BOOL read = bReadLibraryIndex(pPrinterName, &ix);
    bool full = read && ix.bHasIdentity;
    // The stages that saves killed before they put their file in place left
    // in the library's folders go: the folders of the index (a killed save
    // names its file there) and the folders saving and registering use.
    if (read) {
        // Each folder is looked through once.
        std::vector<std::u16string> seen;
        auto once = [&](LPCWSTR folder) {
            for (const std::u16string& f : seen)
                if (rx::WIEquals(f, folder)) return;
            seen.emplace_back(folder);
            vRemoveAbandonedStages(folder, nullptr);
        };
        for (DWORD i = 0; i < Positions(ix); ++i) {
            const LIBRARYSLOT& slot = ix.aSlots[ix.adwTurn[i]];
            if (!slot.szFolder[0]) continue;
            once(slot.szFolder);
            vRemoveEarlierStage(slot.szFolder, PathOf(slot).c_str());
        }
        WCHAR folder[MAX_PATH] = {};
        for (LPCWSTR value : {u"UsetSave SaveFile", u"UsetEdit LoadFile"})
            if (bReadLibraryFolder(pPrinterName, value, folder, MAX_PATH) && folder[0]) once(folder);
    }
    if (!full || !SameIdentity(ix.id, lib->id)) {
        vResetIndex(lib, ix);
    } else if (!rx::WIEquals(ix.id.szVersion, lib->id.szVersion)) {
        if (iAskKeepUserFiles(lib, ix) == IDYES) {
            lib->bLoadSettings = 1;
            vMigrateIndex(lib, ix);
        } else {
            vResetIndex(lib, ix);
        }
    }
    // Prune: positions without a file drop out, as do presets whose files
    // are gone (the driver's, not the person's) and entries whose files were
    // never written (a save stopped before its file was made, and told then
    // when it failed); at most 25 are taken. A file of the person's own that
    // is gone keeps its place (below).
    DWORD n = 0;
    DWORD turn[LIB_MAX_ENTRIES];
    for (DWORD i = 0; i < Positions(ix); ++i) {
        DWORD slot = ix.adwTurn[i];
        std::u16string path = PathOf(ix.aSlots[slot]);
        if (!ix.aSlots[slot].szFolder[0] || path.empty()) continue;
        if ((!IsUserKind(ix.aSlots[slot].dwKind) || ix.aSlots[slot].dwUnwritten) &&
            !bSettingFileExists(path.c_str()))
            continue;
        bool dup = false;
        for (DWORD j = 0; j < n; ++j) dup = dup || turn[j] == slot;
        if (!dup) turn[n++] = slot;
    }
    // Load every remaining file into the slot of its position.
    lib->dwCount = n;
    for (DWORD i = 0; i < n; ++i) {
        const LIBRARYSLOT& s = ix.aSlots[turn[i]];
        int code = 0;
        SETFILEFAULT fault = {};
        // A file found damaged at an earlier opening was told of then.
        LIBRARYENTRY* e =
            pLoadLibraryEntry(lib, s.szFolder, s.szName, s.szExt, &code, TRUE, &fault, s.dwDamaged != 1);
        // A damaged file keeps its place, so that it comes back once it
        // reads again (the identity refusals leave the library, as always).
        if (!e &&
            (code == LIB_LOAD_DAMAGED || code == LIB_LOAD_NO_DRIVERINFO || code == LIB_LOAD_NO_WORKING_COPY ||
             code == LIB_LOAD_NO_SETTINGS_COPY) &&
            fault.wKind != SETFILE_FAULT_NONE)
            e = pCreateDamagedEntry(lib, s, fault);
        // So does a file of the person's own that is not there any more
        // (deleted, moved, its folder gone): the person whose library it is
        // is told which file, once (the index keeps that it was told), and
        // the entry comes back when the file is put back, or goes when
        // Organize Library deletes it.
        if (!e && code == LIB_LOAD_MISSING && IsUserKind(s.dwKind)) {
            vNoteSetFileFault(&fault, SETFILE_FAULT_GONE, nullptr, nullptr);
            if (s.dwDamaged != 2)
                nRefuseDamagedFile(lib->hwndOwner, PathOf(s).c_str(), &fault, LIB_CHECK_KEPT, code);
            e = pCreateDamagedEntry(lib, s, fault);
        }
        if (e && IsPresetKind(s.dwKind) && e->dwKind == LIB_KIND_USER) e->dwKind = s.dwKind;
        lib->apEntry[i] = e;
        lib->awTurn[i] = static_cast<SHORT>(i);
    }
    vCompactLibraryEntries(lib);
    bWriteLibraryIndex(lib);
    for (DWORD i = 0; i < lib->dwCount; ++i)
        if (const LIBRARYENTRY* e = pLibraryEntryAt(lib, i))
            lib->openedFiles.push_back(PathOf(e->szFolder, e->szBaseName, e->szExtension));
    lib->bOpened = true;
    return lib;
}

LIBRARYCONTEXT* OpenSettingsLibrary(HWND hwndOwner, UIPARAMBLOCK* pBlock, BOOL bLoadSettings) {
    if (!pBlock) return nullptr;
    return OpenSettingsLibraryFor(hwndOwner, pBlock, pBlock->szPrinterName, pBlock->szDriverDirectory,
                                  bLoadSettings);
}

LIBRARYCONTEXT* pOpenSettingsLibraryNoRewrite(HWND hwndOwner, UIPARAMBLOCK* pBlock) {
    return OpenSettingsLibrary(hwndOwner, pBlock, FALSE);
}

LIBRARYCONTEXT* pOpenSettingsLibraryRewrite(HWND hwndOwner, UIPARAMBLOCK* pBlock) {
    return OpenSettingsLibrary(hwndOwner, pBlock, TRUE);
}

}  // namespace setlib
