// Saving and recalling library entries (see library.h).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/filename_check.h"
#include "pages/form_page.h"
#include "pages/pagecalc.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "engine/tables.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/paramtables.h"
#include "settings/paramvalues.h"
#include "settings/papercat.h"
#include "settings/setfile.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/userlists.h"
#include "settings/usertypes.h"
#include "setlib/library.h"

RECALLSCOPE* pCreateRecallScope() { return new (std::nothrow) RECALLSCOPE{{0, 1, 1, 1, 0, 1, 1}}; }

BOOL bSetRecallScopeFlag(RECALLSCOPE* pScope, int nFlag, BYTE bValue) {
    if (!pScope || nFlag < 0 || nFlag >= 7) return FALSE;
    pScope->abFlag[nFlag] = bValue;
    return TRUE;
}

BOOL bFreeRecallScope(RECALLSCOPE* pScope) {
    delete pScope;
    return pScope != nullptr;
}

namespace setlib {

namespace {

void CopyGroup(UIPARAMBLOCK* pTarget, UIPARAMBLOCK* pSource, WORD wGroup) {
    TransferListsWithSettingFile(pTarget, nullptr, pSource, wGroup, 3);
    bValidateRecalledValues(pTarget, wGroup);
}

void CopyMediaTypeList(UIPARAMBLOCK* pTarget, const UIPARAMBLOCK* pSource) {
    pTarget->MediaTypeList = pSource->MediaTypeList;
    vReloadTrayMedia(pTarget);
}

SHORT ValueIn(UIPARAMBLOCK* pBlock, SHORT sItem) {
    UIPARAMBLOCK* bound = pBoundUiBlock();
    BindItemsToState(pBlock);
    SHORT v = ItemCurrentValue(sItem);
    if (bound && bound != pBlock) BindItemsToState(bound);
    return v;
}

std::u16string Caption(UINT id) {
    LPCWSTR c = GetResourceString(id);
    return c ? c : u"";
}

void Warn(HWND hWnd, UINT caption, UINT text) {
    LPCWSTR c = GetResourceString(caption);
    LPCWSTR t = GetResourceString(text);
    MessageBoxW(hWnd, t ? t : u"", c ? c : u"", MB_OK | MB_ICONWARNING);
}

// A form path from a recalled file enters the block only when it is an
// absolute drive path of a ".ztf" file without ".." that the platform maps
// and Windows takes as the file it names.
bool IsAcceptableFormPath(LPCWSTR p) {
    std::u16string_view v(p);
    if (v.size() < 7 || !((v[0] >= u'A' && v[0] <= u'Z') || (v[0] >= u'a' && v[0] <= u'z')) || v[1] != u':' ||
        v[2] != u'\\')
        return false;
    if (!rx::WIEquals(v.substr(v.size() - 4), u".ztf")) return false;
    size_t start = 0;
    while (start <= v.size()) {
        size_t end = v.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = v.size();
        if (v.substr(start, end - start) == u"..") return false;
        start = end + 1;
    }
    return rxpi::iCheckWindowsPath(p, nullptr) == WINNAME_OK && !rx::MapPath(v).empty();
}

// Drops the form paths of a recalled list that may not be used; the
// dropped paths are named in a notice.
void vFilterRecalledFormPaths(HWND hWnd, UIPARAMBLOCK* pBlock) {
    if (!pBlock->pUserLists || !pBlock->pUserLists->pForm) return;
    FORMLIST* f = pBlock->pUserLists->pForm;
    std::u16string dropped;
    auto check = [&](WCHAR* path) {
        if (!path[0] || IsAcceptableFormPath(path)) return true;
        dropped += path;
        dropped += u"\n";
        path[0] = 0;
        return false;
    };
    check(f->szCreateFile);
    check(f->szPrintFile);
    if (f->Files.pFiles) {
        WORD kept = 0;
        const WORD n = f->Files.wCount <= 100 ? f->Files.wCount : 100;
        for (WORD i = 0; i < n; ++i) {
            if (!check(f->Files.pFiles[i])) continue;
            if (kept != i) std::memcpy(f->Files.pFiles[kept], f->Files.pFiles[i], sizeof(FORMFILENAME));
            ++kept;
        }
        for (WORD i = kept; i < n; ++i) f->Files.pFiles[i][0] = 0;
        f->Files.wCount = kept;
    }
    // A form to make that is there already (made by the job of whoever saved
    // the file, or another file of that name) is no file this person chose
    // to write over: it joins the list as a form to print with, and no job
    // makes it again. Settings that make a form say so.
    if (f->szCreateFile[0] && rxpi::bFormFileOpens(f->szCreateFile)) {
        const std::u16string made = f->szCreateFile;
        rxpi::bAddFormFile(pBlock, made.c_str());
        f->szCreateFile[0] = 0;
        if (pBlock->lpOverlay && pBlock->lpOverlay->sCurrent == 2) {
            WCHAR text[1024];
            RxFormatW(text, 1024, GetResourceString(29570), made.c_str());
            LPCWSTR caption = GetResourceString(21102);
            MessageBoxW(hWnd, text, caption ? caption : u"", MB_OK | MB_ICONINFORMATION);
        }
    }
    if (dropped.empty()) return;
    LPCWSTR head = GetResourceString(25791);
    std::u16string text = std::u16string(head ? head : u"") + dropped;
    LPCWSTR caption = GetResourceString(21102);
    MessageBoxW(hWnd, text.c_str(), caption ? caption : u"", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void vReloadTrayMedia(UIPARAMBLOCK* pBlock) {
    if (!pBlock) return;
    UIPARAMBLOCK* bound = pBoundUiBlock();
    BindItemsToState(pBlock);
    vLoadTrayMediaMain(pBlock, ItemCurrentValue(120));
    vLoadTrayMediaFrontCover(pBlock, ItemCurrentValue(212));
    vLoadTrayMediaBackCover(pBlock, ItemCurrentValue(214));
    if (bound && bound != pBlock) BindItemsToState(bound);
}

DWORD dwRecallMask(const RECALLSCOPE* pScope) {
    DWORD mask = 0;
    if (!pScope) return 0;
    for (int i = 0; i < 7; ++i)
        if (pScope->abFlag[i]) mask |= 1u << i;
    return mask;
}

BOOL bApplyRecallGroups(UIPARAMBLOCK* pTarget, UIPARAMBLOCK* pSource, DWORD dwMask) {
    if (!pTarget || !pSource) return FALSE;
    CopyGroup(pTarget, pSource, RECALL_GENERAL);
    if (dwMask & 0x01) CopyGroup(pTarget, pSource, RECALL_PAPER);
    if (dwMask & 0x02) CopyGroup(pTarget, pSource, RECALL_USERPAPERS);
    if (dwMask & 0x08) {
        CopyGroup(pTarget, pSource, RECALL_PAGELISTS);
        rxpi::bRecallPageLists(pTarget, pSource);
    }
    if (dwMask & 0x40) {
        rxpi::bResetFormFileList(pTarget);
        CopyGroup(pTarget, pSource, RECALL_FORMS);
    }
    if (dwMask & 0x04) CopyGroup(pTarget, pSource, RECALL_WATERMARKS);
    if (dwMask & 0x20) CopyGroup(pTarget, pSource, RECALL_FAXCOVER);
    if (dwMask & 0x10) CopyMediaTypeList(pTarget, pSource);
    return TRUE;
}

// A recalled output method obeys what the sheet's own dialogs demand of it:
// secure print its ID (dialog 1800), box storage its box number (dialog
// 2001; the Setup page's own check). A setting file keeps neither, so a
// recall whose settings lack them does not print held with an empty ID or
// store into no box: the output method becomes Normal Print, and the person
// is told which, and that choosing it again on the Setup page asks for them.
static void vFitRecalledOutputMethod(HWND hOwner, UIPARAMBLOCK* pBlock) {
    OPTIONLIST* l = pBlock->lpOutputMethod;
    if (!l) return;
    const SHORT m = l->sCurrent;
    const bool lacking = (m == 2 && pBlock->szSecurePrintId[0] == 0) || ((m == 3 || m == 4) && pBlock->szBoxNumber[0] == 0);
    if (!lacking) return;
    l->sCurrent = 1;
    pBlock->adwRefreshMask[REDRAW_SETUP] |= 0x80;
    MessageBoxW(hOwner, RecalledOutputMethodText(m, 1).c_str(), Caption(21104).c_str(), MB_OK | MB_ICONWARNING);
}

bool bRecallTakesGroup(DWORD dwMask, SHORT sRecall) {
    switch (sRecall) {
    case RECALL_GENERAL: return true;
    case RECALL_PAPER: return (dwMask & 0x01) != 0;
    case RECALL_USERPAPERS: return (dwMask & 0x02) != 0;
    case RECALL_WATERMARKS: return (dwMask & 0x04) != 0;
    case RECALL_PAGELISTS: return (dwMask & 0x08) != 0;
    case RECALL_FAXCOVER: return (dwMask & 0x20) != 0;
    case RECALL_FORMS: return (dwMask & 0x40) != 0;
    case SETFILE_UNREAD_MEDIATYPES: return (dwMask & 0x10) != 0;
    default: return false;  // the device options and fax transmission: never recalled
    }
}

namespace {

// A setting of the sheet a recall set from the file: its control, the value
// the recall gave it and its key.
struct RecalledItem {
    WORD wItem;
    SHORT sValue;
    WORD wParamId;
    std::u16string key;
};

// What a recall did not take as it stands, and what it set.
struct RecallReport {
    bool bRecalled = false;
    std::u16string path;
    SETFILEUNREAD values{};
    DWORD dwMask = 0;
    std::vector<RecalledItem> items;
};

RecallReport* g_pHeldReport = nullptr;

// The control of a parameter of the block bound: the item whose value is
// the parameter's current value (0 for none).
WORD ItemOfParam(UIPARAMBLOCK* pBlock, WORD wParamId) {
    if (!pBlock || !pBlock->pParams) return 0;
    for (SHORT r = 0; r < pBlock->cParams; ++r) {
        if (pBlock->pParams[r].wParamId != wParamId) continue;
        void* field = nullptr;
        DWORD cb = 0;
        WORD kind = 0;
        if (!bGetParamField(pBlock, r, PSLOT_CURRENT, &field, &cb, &kind) || !field) return 0;
        const UITABLES* t = pConstantUiTables();
        for (const UIITEM* it = t ? t->pItems : nullptr; it && it->wId != 0; ++it)
            if (GetItemValuePtr(it->wId) == field) return it->wId;
        return 0;
    }
    return 0;
}

// The settings of the general section the recall set: each option item of
// a taken recall group, with the value it has now (the block bound).
std::vector<RecalledItem> RecalledItems(UIPARAMBLOCK* pBlock, DWORD dwMask) {
    std::vector<RecalledItem> items;
    if (!pBlock->pSetFileEntries || !pBlock->pParams) return items;
    for (SHORT r = 0; r < pBlock->cSetFileEntries; ++r) {
        const SETFILEENTRY& e = pBlock->pSetFileEntries[r];
        if (e.wId == 0) break;
        if (e.szKey[0] == 0 || !bRecallTakesGroup(dwMask, e.sRecall) || e.sParamIndex < 0 ||
            e.sParamIndex >= pBlock->cParams || std::u16string_view(e.szKey).find(u'%') != std::u16string_view::npos)
            continue;
        const WORD param = pBlock->pParams[e.sParamIndex].wParamId;
        const WORD item = ItemOfParam(pBlock, param);
        if (item == 0) continue;
        items.push_back({item, ItemCurrentValue(static_cast<SHORT>(item)), param, e.szKey});
    }
    return items;
}

// The name of an option value of a parameter (empty when it has none).
std::u16string OptionName(UIPARAMBLOCK* pBlock, WORD wParamId, LPCWSTR pNumber) {
    const WORD item = ItemOfParam(pBlock, wParamId);
    if (item == 0 || !pNumber || !*pNumber) return {};
    SHORT value = 0;
    if (!bParseSignedNumber(&value, PKIND_I16, pNumber)) return {};
    LPCWSTR text = GetItemValueText(static_cast<SHORT>(item), value);
    return text ? text : u"";
}

// Shows the recall's message: what the file did not give as it stands and
// each recalled setting the sheet does not have as it was recalled.
void ShowRecallReport(HWND hOwner, UIPARAMBLOCK* pBlock, RecallReport& report) {
    if (!report.bRecalled) return;
    report.bRecalled = false;
    UIPARAMBLOCK* bound = pBoundUiBlock();
    BindItemsToState(pBlock);
    LoadResourceLibrary();
    SETFILEUNREAD values = report.values;
    for (const RecalledItem& i : report.items) {
        const SHORT now = ItemCurrentValue(static_cast<SHORT>(i.wItem));
        if (now == i.sValue) continue;
        WCHAR was[16], is[16];
        wsprintfW(was, u"%d", static_cast<int>(i.sValue));
        wsprintfW(is, u"%d", static_cast<int>(now));
        vNoteUnreadValue(&values, SETFILE_UNREAD_NOT_OFFERED, RECALL_GENERAL, i.wParamId, u"IP_SETTING LIBRARY UIPARAM",
                         i.key.c_str(), was, is);
    }
    const std::u16string text = UnreadValuesText(
        report.path.c_str(), &values, [&](SHORT g) { return bRecallTakesGroup(report.dwMask, g); },
        [&](WORD param, LPCWSTR number) { return OptionName(pBlock, param, number); });
    FreeResourceLibrary();
    if (bound && bound != pBlock) BindItemsToState(bound);
    if (!text.empty()) MessageBoxW(hOwner, text.c_str(), Caption(21104).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

// A hold within a hold leaves the outer one's report to it.
RecallReportHold::RecallReportHold() {
    if (!g_pHeldReport) {
        g_pHeldReport = new (std::nothrow) RecallReport();
        bOwner_ = g_pHeldReport != nullptr;
    }
}

RecallReportHold::~RecallReportHold() {
    if (!bOwner_) return;
    delete g_pHeldReport;
    g_pHeldReport = nullptr;
}

void RecallReportHold::Show(HWND hOwner, UIPARAMBLOCK* pBlock) {
    if (g_pHeldReport && pBlock) ShowRecallReport(hOwner, pBlock, *g_pHeldReport);
}

BOOL bRecallLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, UIPARAMBLOCK* pBlock, const RECALLSCOPE* pScope,
                         HWND hPage) {
    if (!pLib || !pBlock || !pScope) return FALSE;
    LIBRARYENTRY* e = pLibraryEntryAt(pLib, dwPosition);
    if (e && e->bDamaged) {
        // Nothing of a file that cannot be read is recalled; the person is
        // told why.
        WCHAR path[MAX_PATH];
        bBuildSettingFilePath(e->szFolder, e->szBaseName, e->szExtension, path, MAX_PATH);
        nRefuseDamagedFile(pLib->hwndOwner, path, &e->Fault, LIB_CHECK_KEPT, 0);
        return FALSE;
    }
    if (!e || !e->pSettings) return FALSE;
    DWORD mask = dwRecallMask(pScope);
    const SHORT entryOrig = ValueIn(e->pSettings, 111), entryOut = ValueIn(e->pSettings, 114);
    const SHORT orig = ValueIn(pBlock, 111), out = ValueIn(pBlock, 114);
    const bool paperChanged = orig != entryOrig || out != entryOut;
    bApplyRecallGroups(pBlock, e->pSettings, mask);
    // The recalled watermark is the one the entry shows selected. Its kept
    // twin in a file is what was applied before that file was saved (a
    // watermark chosen in the same sheet is applied after the save), and the
    // sheet's OK without the watermark page would put that older one into
    // the printing preferences: both take the recalled selection.
    if (mask & 0x04) pBlock->bWatermarkFixed = pBlock->bWatermarkCurrent;
    if (mask & 0x40) vFilterRecalledFormPaths(pLib->hwndOwner, pBlock);
    BindItemsToState(pBlock);
    vFitRecalledOutputMethod(pLib->hwndOwner, pBlock);
    {
        // The values the recall did not take as they stand are named, with
        // those the sheet does not keep once it resolved the recalled
        // settings (when the sheet holds the message until then).
        WCHAR path[MAX_PATH];
        bBuildSettingFilePath(e->szFolder, e->szBaseName, e->szExtension, path, MAX_PATH);
        RecallReport report;
        report.bRecalled = true;
        report.path = path;
        report.values = e->Unread;
        report.dwMask = mask;
        report.items = RecalledItems(pBlock, mask);
        if (g_pHeldReport)
            *g_pHeldReport = std::move(report);
        else
            ShowRecallReport(pLib->hwndOwner, pBlock, report);
    }
    if (pBlock->p100 != nullptr) pBlock->p100->sCurrent = 1;  // the paper view
    if (pBlock->pUserLists) vRefreshUserPapers(pBlock->pUserLists->pUserPapers);
    pBlock->adwRefreshMask[REDRAW_SETUP] |= 0x80;
    bool customPaper = false;
    const SHORT nowOrig = ItemCurrentValue(111), nowOut = ItemCurrentValue(114);
    if (bIsUserPaperCode(nowOrig)) {
        customPaper = true;
        ComputePaperMargins(pBlock, 111, nowOrig);
    }
    if (bIsUserPaperCode(nowOut)) {
        customPaper = true;
        ComputePaperMargins(pBlock, 114, nowOut);
    }
    bool zoom;
    switch (mask & 0x03) {
    case 0x00: zoom = paperChanged || customPaper; break;
    case 0x01: zoom = customPaper; break;
    case 0x02: zoom = paperChanged; break;
    default: zoom = false; break;
    }
    if (zoom) vRecomputeZoom(hPage, pBlock);
    return TRUE;
}

LIBRARYENTRY* pCreateLibraryEntry(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt,
                                  LPCWSTR pComment, UIPARAMBLOCK* pSource) {
    if (!pLib || !pSource || !pFolder || !pName || !pExt) return nullptr;
    auto* e = new (std::nothrow) LIBRARYENTRY{};
    if (!e) return nullptr;
    e->bState = LIB_ENTRY_NEW;
    e->dwKind = LIB_KIND_USER;
    rx::WCopy(e->szDisplayName, LIB_NAME_CCH, pName);
    rx::WCopy(e->szBaseName, LIB_NAME_CCH, pName);
    rx::WCopy(e->szFolder, MAX_PATH, pFolder);
    rx::WCopy(e->szExtension, LIB_EXT_CCH, pExt);
    rx::WCopy(e->szLastFolder, MAX_PATH, pFolder);
    rx::WCopy(e->szLastBaseName, LIB_NAME_CCH, pName);
    rx::WCopy(e->szLastExtension, LIB_EXT_CCH, pExt);
    rx::WCopy(e->szComment, LIB_COMMENT_CCH, pComment ? pComment : u"");
    e->id = pLib->id;
    std::memset(e->id.asReserved, 0, sizeof e->id.asReserved);
    e->pSettings = pSnapshotUiBlock(pSource);
    // The caller is told the system's reason (the disk full).
    auto fail = [e](DWORD error) {
        bFreeLibraryEntry(e);
        SetLastError(error);
        return nullptr;
    };
    if (!e->pSettings) return fail(ERROR_NOT_ENOUGH_MEMORY);
    // The working copy goes into the temporary folder: a failure there
    // names that folder.
    auto inTemporary = [&] {
        const DWORD error = GetLastError();
        pLib->failedFolder = LibraryTemporaryFolder();
        return fail(error);
    };
    if (!bMakeWorkingCopyFile(e->szWorkingFile)) return inTemporary();
    if (pSource->szWorkingFilePath[0] && !CopyFileW(pSource->szWorkingFilePath, e->szWorkingFile, FALSE))
        return inTemporary();
    rx::WCopy(e->pSettings->szWorkingFilePath, MAX_PATH, e->szWorkingFile);
    bApplyRecallGroups(e->pSettings, pSource, 0xFFFFFFFFu);
    return e;
}

BOOL bAddLibraryEntry(LIBRARYCONTEXT* pLib, UIPARAMBLOCK* pSource, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pComment) {
    if (!pLib || !pSource || !pComment || !pFolder || !*pFolder || !pName || !*pName) return FALSE;
    // A name no file can have (a device of Windows) makes no entry.
    if (const std::u16string refusal = EntryNameRefusal(pName); !refusal.empty()) {
        MessageBoxW(pLib->hwndOwner, refusal.c_str(), Caption(21103).c_str(), MB_OK | MB_ICONWARNING);
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    WCHAR target[MAX_PATH];
    if (!bBuildSettingFilePath(pFolder, pName, u"qsf", target, MAX_PATH)) return FALSE;
    if (!bProbeFolderWritable(pFolder)) {
        WarnFailure(pLib->hwndOwner, 21103, 25705, GetLastError(), pFolder);
        return FALSE;
    }
    if (bSettingFileExists(target) && !bSettingFileWritable(target)) {
        Warn(pLib->hwndOwner, 21103, 25705);
        return FALSE;
    }
    DWORD position = pLib->dwCount;
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* e = pLibraryEntryAt(pLib, i);
        if (e && rx::WIEquals(e->szFolder, pFolder) && rx::WIEquals(e->szBaseName, pName) &&
            rx::WIEquals(e->szExtension, u"qsf")) {
            position = i;
            break;
        }
    }
    if (position == pLib->dwCount && pLib->dwCount >= LIB_MAX_ENTRIES) return FALSE;
    pLib->failedFolder.clear();
    LIBRARYENTRY* e = pCreateLibraryEntry(pLib, pFolder, pName, u"qsf", pComment, pSource);
    if (!e) {
        WarnWriteFailure(pLib->hwndOwner, 21103, 25702, GetLastError(), pLib->failedFolder.c_str(), nullptr,
                         LIB_WRITE_SAVE);
        return FALSE;
    }
    if (position < pLib->dwCount) {
        SHORT slot = pLib->awTurn[position];
        bFreeLibraryEntry(pLib->apEntry[slot]);
        pLib->apEntry[slot] = e;
    } else {
        pLib->apEntry[position] = e;
        pLib->awTurn[position] = static_cast<SHORT>(position);
        ++pLib->dwCount;
    }
    return TRUE;
}

BOOL bRenameLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, LPCWSTR pNewName) {
    LIBRARYENTRY* e = pLibraryEntryAt(pLib, dwPosition);
    if (!e || !pNewName || !*pNewName) return FALSE;
    if (std::u16string_view(e->szDisplayName) == std::u16string_view(pNewName)) return TRUE;
    if (const std::u16string refusal = EntryNameRefusal(pNewName); !refusal.empty()) {
        MessageBoxW(pLib->hwndOwner, refusal.c_str(), Caption(21105).c_str(), MB_OK | MB_ICONWARNING);
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* o = pLibraryEntryAt(pLib, i);
        if (o && o != e && rx::WIEquals(o->szBaseName, pNewName)) {
            Warn(pLib->hwndOwner, 21105, 25704);
            return FALSE;
        }
    }
    WCHAR target[MAX_PATH];
    if (!bBuildSettingFilePath(e->szFolder, pNewName, e->szExtension, target, MAX_PATH)) return FALSE;
    // Another file of that name in the folder is never written over.
    if (!rx::WIEquals(e->szBaseName, pNewName) && bSettingFileExists(target)) {
        Warn(pLib->hwndOwner, 21105, 25704);
        return FALSE;
    }
    // The entry as it was, should the rename not go through whole.
    const LIBRARYENTRY before = *e;
    WCHAR lastPath[MAX_PATH] = {};
    bBuildSettingFilePath(e->szLastFolder, e->szLastBaseName, e->szLastExtension, lastPath, MAX_PATH);
    const std::u16string last = lastPath;
    auto restore = [&] {
        rx::WCopy(e->szDisplayName, LIB_NAME_CCH, before.szDisplayName);
        rx::WCopy(e->szBaseName, LIB_NAME_CCH, before.szBaseName);
        rx::WCopy(e->szLastFolder, MAX_PATH, before.szLastFolder);
        rx::WCopy(e->szLastBaseName, LIB_NAME_CCH, before.szLastBaseName);
        rx::WCopy(e->szLastExtension, LIB_EXT_CCH, before.szLastExtension);
        e->id = before.id;
        e->bState = before.bState;
    };
    rx::WCopy(e->szDisplayName, LIB_NAME_CCH, pNewName);
    rx::WCopy(e->szBaseName, LIB_NAME_CCH, pNewName);
    if (e->bState == LIB_ENTRY_CLEAN) e->bState = LIB_ENTRY_CHANGED;
    const bool moved = !last.empty() && !rx::WIEquals(last, target);
    if (!WriteSettingFile(pLib, e, target, TRUE)) {
        // The entry keeps its name and file; the person is told which folder
        // had no room.
        const DWORD error = GetLastError();
        restore();
        WarnWriteFailure(pLib->hwndOwner, 21105, 25704, error, pLib->failedFolder.c_str(), last.c_str(),
                         LIB_WRITE_CHANGE);
        return FALSE;
    }
    if (!moved) return TRUE;
    // The library is stored under the new name before the old file goes, so
    // that the entry is never without its file: should the library stay as
    // it was stored (the disk full), the new file goes and the old stays.
    if (!bWriteLibraryIndex(pLib)) {
        DeleteFileW(target);
        restore();
        const std::u16string text = LibraryNotStoredText(GetLastError());
        LPCWSTR caption = GetResourceString(21105);
        MessageBoxW(pLib->hwndOwner, text.c_str(), caption ? caption : u"", MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (bSettingFileExists(last.c_str())) DeleteFileW(last.c_str());
    return TRUE;
}

BOOL bImportSettingFile(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt) {
    if (!pLib || !pFolder || !*pFolder || !pName || !*pName || !pExt || !*pExt || pLib->dwCount > LIB_MAX_ENTRIES)
        return FALSE;
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* o = pLibraryEntryAt(pLib, i);
        if (o && rx::WIEquals(o->szBaseName, pName)) {
            Warn(pLib->hwndOwner, 21105, 25765);
            return FALSE;
        }
    }
    if (pLib->dwCount >= LIB_MAX_ENTRIES) return FALSE;
    int code = 0;
    LIBRARYENTRY* e = pLoadLibraryEntry(pLib, pFolder, pName, pExt, &code, FALSE);
    if (!e) {
        // Files that are damaged or of another driver, and those of which
        // no working copy could be made, have shown their message already.
        if ((code >= LIB_LOAD_NO_MEMORY && code <= LIB_LOAD_MISSING) || code == LIB_LOAD_SETTINGS_UNREADABLE)
            Warn(pLib->hwndOwner, 21106, 25706);
        return FALSE;
    }
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* o = pLibraryEntryAt(pLib, i);
        if (o && rx::WIEquals(o->szDisplayName, e->szDisplayName)) {
            bFreeLibraryEntry(e);
            Warn(pLib->hwndOwner, 21105, 25765);
            return FALSE;
        }
    }
    if (e->dwKind == LIB_KIND_PRESET) {
        bFreeLibraryEntry(e);
        Warn(pLib->hwndOwner, 21106, 25707);
        return FALSE;
    }
    vCompactLibraryEntries(pLib);
    pLib->apEntry[pLib->dwCount] = e;
    pLib->awTurn[pLib->dwCount] = static_cast<SHORT>(pLib->dwCount);
    ++pLib->dwCount;
    return TRUE;
}

BOOL bSetLibraryEntryComment(LIBRARYCONTEXT* pLib, DWORD dwPosition, LPCWSTR pComment) {
    LIBRARYENTRY* e = pLibraryEntryAt(pLib, dwPosition);
    if (!e || !pComment) return FALSE;
    if (std::u16string_view(e->szComment) != std::u16string_view(pComment)) {
        rx::WCopy(e->szComment, LIB_COMMENT_CCH, pComment);
        if (e->bState == LIB_ENTRY_CLEAN) e->bState = LIB_ENTRY_CHANGED;
    }
    return TRUE;
}

BOOL bMoveOrDeleteLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, int nOperation) {
    if (!pLib || dwPosition >= pLib->dwCount) return FALSE;
    switch (nOperation) {
    case LIB_MOVE_UP:
        if (dwPosition == 0) return FALSE;
        std::swap(pLib->awTurn[dwPosition], pLib->awTurn[dwPosition - 1]);
        return TRUE;
    case LIB_MOVE_DOWN:
        if (dwPosition + 1 >= pLib->dwCount) return FALSE;
        std::swap(pLib->awTurn[dwPosition], pLib->awTurn[dwPosition + 1]);
        return TRUE;
    case LIB_DELETE: {
        SHORT slot = pLib->awTurn[dwPosition];
        LIBRARYENTRY* e = pLib->apEntry[slot];
        if (!e) return FALSE;
        if (e->dwKind == LIB_KIND_PRESET) {
            Warn(pLib->hwndOwner, 21105, 25703);
            return FALSE;
        }
        // The working copy goes with the entry; the setting file stays.
        bFreeLibraryEntry(e);
        pLib->apEntry[slot] = nullptr;
        vCompactLibraryEntries(pLib);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- the save copy ----------------------------------------------------------------------

BOOL bHasUnsavableSettings(const UIPARAMBLOCK* pBlock) {
    if (!pBlock) return FALSE;
    const SHORT method = pBlock->lpOutputMethod ? pBlock->lpOutputMethod->sCurrent : 1;
    const SHORT overlay = pBlock->lpOverlay ? pBlock->lpOverlay->sCurrent : 1;
    return method != 1 || overlay != 1;
}

void vBuildUnsavableMessage(const UIPARAMBLOCK* pBlock, LPWSTR pText, int* pcch) {
    std::u16string text;
    auto add = [&](UINT id) {
        LPCWSTR p = GetResourceString(id);
        if (p) text += p;
    };
    add(25719);
    add(25720);
    if (pBlock && pBlock->lpOutputMethod && pBlock->lpOutputMethod->sCurrent != 1) add(25721);
    if (pBlock && pBlock->lpOverlay && pBlock->lpOverlay->sCurrent != 1) add(25723);
    if (text.size() > 16383) text.resize(16383);
    if (pText) rx::WCopy(pText, text.size() + 1, text);
    if (pcch) *pcch = static_cast<int>(text.size() + 1);
}

BOOL bPrepareSaveCopy(LIBRARYCONTEXT* pLib, UIPARAMBLOCK* pCopy) {
    if (!pCopy) return FALSE;
    if (bHasUnsavableSettings(pCopy)) {
        int cch = 0;
        vBuildUnsavableMessage(pCopy, nullptr, &cch);
        std::u16string text(static_cast<size_t>(cch), u'\0');
        vBuildUnsavableMessage(pCopy, text.data(), &cch);
        LPCWSTR caption = GetResourceString(21103);
        MessageBoxW(pLib ? pLib->hwndOwner : nullptr, text.c_str(), caption ? caption : u"", MB_OK | MB_ICONWARNING);
    }
    if (pCopy->lpOverlay) pCopy->lpOverlay->sCurrent = 1;
    if (pCopy->lpOutput) pCopy->lpOutput->sCurrent = 2;
    pCopy->SecMana_Check.sCurrent = 0;
    pCopy->UserAuth_Check.sCurrent = 0;
    if (pCopy->lpOutputMethod) pCopy->lpOutputMethod->sCurrent = 1;
    if (pCopy->lpFaxCover_ReceivePersonal && pCopy->lpFaxCover_ReceivePersonal->sCurrent == 2)
        pCopy->lpFaxCover_ReceivePersonal->sCurrent = 0;
    return TRUE;
}

UIPARAMBLOCK* pCreateSaveCopy(UIPARAMBLOCK* pCurrent, LIBRARYCONTEXT* pLib) {
    if (!pCurrent) return nullptr;
    UIPARAMBLOCK* copy = pSnapshotUiBlock(pCurrent);
    if (!copy) return nullptr;
    WCHAR work[MAX_PATH] = {};
    if (bMakeWorkingCopyFile(work)) {
        if (pCurrent->szWorkingFilePath[0]) CopyFileW(pCurrent->szWorkingFilePath, work, FALSE);
    }
    rx::WCopy(copy->szWorkingFilePath, MAX_PATH, work);
    bApplyRecallGroups(copy, pCurrent, 0xFFFFFFFFu);
    bPrepareSaveCopy(pLib, copy);
    return copy;
}

BOOL bDiscardSaveCopy(LIBRARYCONTEXT*, UIPARAMBLOCK* pCopy) {
    if (!pCopy) return FALSE;
    if (pCopy->szWorkingFilePath[0]) DeleteFileW(pCopy->szWorkingFilePath);
    vFreeUiBlockSnapshot(&pCopy);
    return TRUE;
}

// ---- preset fix-ups and the save checks -------------------------------------------------------

void vFixPresetEntry(LIBRARYCONTEXT* pLib, LIBRARYENTRY* pEntry) {
    if (!pLib || !pEntry || !pEntry->pSettings) return;
    UIPARAMBLOCK* b = pEntry->pSettings;
    if ((pEntry->dwKind == LIB_KIND_PRESET || pEntry->dwKind == LIB_KIND_DELETABLE_PRESET) && b->lpEngine &&
        b->lpEngine->sCurrent == 99 && pLib->pUiBlock && pLib->pUiBlock->lpEngine)
        b->lpEngine->sCurrent = pLib->pUiBlock->lpEngine->sCurrent;
    if (!b->pUserLists || !b->pUserLists->pInterSheet || !b->pUserLists->pInterSheet->pEntries) return;
    const SHORT printed = b->lpPRNType && b->lpPRNType->sCurrent == 2 ? 3 : 2;
    for (int l = 0; l < INTERSHEET_ENTRIES; ++l) {
        INTERSHEETENTRY& e = b->pUserLists->pInterSheet->pEntries[l];
        if (!e.pPages) continue;
        for (int p = 0; p < INTERSHEET_PAGES; ++p)
            if (e.pPages[p].sType == 4) e.pPages[p].sType = printed;
    }
}

BOOL bIsLibraryTargetTaken(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt) {
    if (!pLib || !pFolder || !pName || !pExt || pLib->dwCount > LIB_MAX_ENTRIES) return FALSE;
    WCHAR target[MAX_PATH];
    if (!bBuildSettingFilePath(pFolder, pName, pExt, target, MAX_PATH)) return FALSE;
    if (bSettingFileExists(target)) return TRUE;
    for (DWORD i = 0; i < pLib->dwCount; ++i) {
        LIBRARYENTRY* e = pLibraryEntryAt(pLib, i);
        if (e && rx::WIEquals(e->szFolder, pFolder) && rx::WIEquals(e->szBaseName, pName) &&
            rx::WIEquals(e->szExtension, pExt))
            return TRUE;
    }
    return FALSE;
}

BOOL bIsTargetLocked(LIBRARYCONTEXT*, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt) {
    if (!pFolder || !*pFolder || !pName || !*pName || !pExt || !*pExt) return FALSE;
    if (!bProbeFolderWritable(pFolder)) return TRUE;
    WCHAR target[MAX_PATH];
    if (!bBuildSettingFilePath(pFolder, pName, pExt, target, MAX_PATH)) return TRUE;
    return bSettingFileExists(target) && !bSettingFileWritable(target);
}

}  // namespace setlib
