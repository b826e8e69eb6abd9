// The commit of an apply: current values become the saved values the
// DEVMODE writer writes, with the few settings derived on the way and the
// output-method notice; the recall scope, the user lists (and the notice of
// stored lists left as they are), and the restricted-host flag.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/faxcover_page.h"
#include "pages/pagecalc.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/wstr.h"
#include "rx/winbase.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/regstore.h"
#include "settings/runtime.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "setlib/libfile.h"
#include "sheet.h"

namespace rxpi {

namespace {

constexpr size_t kNoticeBuffer = 32768;

void vCommitList(void* p)
{
    if (p == nullptr)
        return;
    auto* l = static_cast<OPTIONLIST*>(p);  // same head as VALUELIST
    l->sApplied = l->sCurrent;
}
template <class T>
void vCommitValue(T& v)
{
    v.sApplied = v.sCurrent;
}

// The output method falls back to storing when printing has no list; items
// the switch leaves on a disallowed value move to their first allowed one.
void vCheckOutputMethod(UIPARAMBLOCK* b)
{
    if (b->lpOutput == nullptr || b->lpOutput->sCurrent != 1 || b->FaxPrintList.cEntries != 0)
        return;
    // The notice's text buffer. Without it only the notice is skipped: the
    // switch and the rest of the commit still happen.
    HGLOBAL hText = GlobalAlloc(GPTR, kNoticeBuffer);
    b->lpOutput->sCurrent = 2;
    b->lpOutput->sApplied = 2;
    std::u16string* pText = hText != nullptr ? new (std::nothrow) std::u16string() : nullptr;
    static const WORD kItems[] = {174, 176, 139, 122, 120, 114};
    static const struct {
        WORD wItem;
        UINT uFormat;
    } kLines[] = {{114, 31621}, {120, 31622}, {122, 31623}, {139, 31625}, {174, 31636}, {176, 31637}};
    bool changed[1000] = {};
    bool any = false;
    vComputeControlEnableStates(nullptr, b);
    for (WORD item : kItems) {
        if (!IsControlEnabled(item))
            continue;
        auto* l = static_cast<OPTIONLIST*>(GetItemValuePtr(item));
        if (l == nullptr)
            continue;
        EvaluateAllOptions(b, item);
        const WORD i = OptionIndexOfValue(l, l->sCurrent);
        if (i != 0xFFFF && OptionState(item, i) == 1)
            continue;
        if (!bSelectFirstAllowedOption(b, item))
            continue;
        l->sApplied = l->sCurrent;
        vComputeControlEnableStates(nullptr, b);
        changed[item] = true;
        any = true;
    }
    if (pText != nullptr) {
        const bool restricted = b->dwRestrictedHost == 1;
        if (any) {
            *pText = GetResourceString(restricted ? 22307 : 22308);
            for (const auto& line : kLines) {
                if (!changed[line.wItem])
                    continue;
                WCHAR sz[512] = {};
                auto* l = static_cast<OPTIONLIST*>(GetItemValuePtr(line.wItem));
                LPCWSTR pszValue = l ? GetItemValueText(static_cast<SHORT>(line.wItem), l->sCurrent) : nullptr;
                RxFormatW(sz, 512, GetResourceString(line.uFormat), pszValue ? pszValue : u"");
                *pText += u"\n";
                *pText += sz;
            }
        } else {
            *pText = GetResourceString(restricted ? 22300 : 22301);
        }
        MessageBoxW(GetActiveWindow(), pText->c_str(), GetResourceString(22302), MB_OK | MB_ICONINFORMATION);
        delete pText;
    }
    if (hText != nullptr)
        GlobalFree(hText);
    vComputeControlEnableStates(nullptr, b);
}

// A fax cover image that is to be printed but whose file is gone: the
// person is told, and the image is switched off.
void vCheckFaxCoverImage(UIPARAMBLOCK* b)
{
    if (b->lpOutput == nullptr || b->lpOutput->sCurrent != 1 || b->CoverSheet.sCurrent != 1 ||
        b->FaxCover_Image.sCurrent != 1 || bFaxCoverFileExists(b))
        return;
    HGLOBAL hName = GlobalAlloc(GPTR, 520);
    HGLOBAL hText = GlobalAlloc(GPTR, kNoticeBuffer);
    if (hName != nullptr && hText != nullptr) {
        auto* pszName = static_cast<LPWSTR>(GlobalLock(hName));
        auto* pszText = static_cast<LPWSTR>(GlobalLock(hText));
        if (!bGetFaxCoverFileName(pszName, b, 259))
            pszName[0] = 0;
        RxFormatW(pszText, kNoticeBuffer / sizeof(WCHAR), u"\n'%s'\n", pszName);
        std::u16string text = pszText;
        for (UINT id : {22303u, 22304u, 22305u})
            text += GetResourceString(id);
        MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(22306), MB_OK | MB_ICONINFORMATION);
        GlobalUnlock(hName);
        GlobalUnlock(hText);
    }
    if (hName != nullptr)
        GlobalFree(hName);
    if (hText != nullptr)
        GlobalFree(hText);
    b->FaxCover_Image.sCurrent = 0;
    b->FaxCover_Image.sApplied = 0;
}

// Whether an apply stores a custom size other than the printer holds, that
// is, the person defined one in the custom-size dialog (a size of no extent
// is never stored). Sizes stored as they were, the driver's defaults after a
// registry lost among them, define nothing.
bool bStoresOtherCustomSizes(UIPARAMBLOCK* b)
{
    if (b->pUserLists == nullptr || b->pUserLists->pUserPapers == nullptr || b->hPrinter == nullptr ||
        !bCanSaveUserPapers(b))
        return false;
    USERPAPERLIST stored{};
    if (!bLoadUserPapers(b->hPrinter, &stored))
        return false;
    auto name = [](const USERPAPER& p) {
        size_t n = 0;
        while (n < USERPAPER_NAME_CCH && p.szName[n] != 0)
            ++n;
        return std::u16string_view(p.szName, n);
    };
    for (INT i = 0; i < USERPAPER_COUNT; ++i) {
        const USERPAPER& e = b->pUserLists->pUserPapers->aEntry[i];
        const USERPAPER& s = stored.aEntry[i];
        if (e.lWidth <= 0 || e.lLength <= 0)
            continue;
        if (e.lWidth != s.lWidth || e.lLength != s.lLength || e.sUnit != s.sUnit || e.sLongPaper != s.sLongPaper ||
            name(e) != name(s))
            return true;
    }
    return false;
}

// Whether two lists of a kind hold the same values as the store keeps them.
bool bSameWatermarks(const WATERMARKLIST* a, const WATERMARKLIST* b)
{
    if (a->wCount != b->wCount)
        return false;
    for (WORD i = 0; i < a->wCount && i < WATERMARK_ENTRIES; ++i) {
        const WATERMARKENTRY& x = a->pEntries[i];
        const WATERMARKENTRY& y = b->pEntries[i];
        if (std::u16string_view(x.szText) != std::u16string_view(y.szText) ||
            std::u16string_view(x.szFont) != std::u16string_view(y.szFont) || x.dwStyle != y.dwStyle ||
            x.dwSize != y.dwSize || x.lAngle != y.lAngle || x.dwSelectColor != y.dwSelectColor ||
            x.dwColor != y.dwColor || x.dwCenterX != y.dwCenterX || x.dwCenterY != y.dwCenterY)
            return false;
    }
    return true;
}

bool bSameForms(const FORMLIST* a, const FORMLIST* b)
{
    if (std::u16string_view(a->szCreateFile) != std::u16string_view(b->szCreateFile) ||
        std::u16string_view(a->szPrintFile) != std::u16string_view(b->szPrintFile) ||
        a->Files.wCount != b->Files.wCount)
        return false;
    for (WORD i = 0; i < a->Files.wCount && i < FORM_FILES; ++i)
        if (std::u16string_view(a->Files.pFiles[i]) != std::u16string_view(b->Files.pFiles[i]))
            return false;
    return true;
}

bool bSameFontSubstitutions(const FONTSUBSTLIST* a, const FONTSUBSTLIST* b)
{
    if (a->wCount != b->wCount)
        return false;
    for (WORD i = 0; i < a->wCount && i < FONTSUBST_PAIRS; ++i)
        if (std::u16string_view(a->pPairs[i].szTrueType) != std::u16string_view(b->pPairs[i].szTrueType) ||
            std::u16string_view(a->pPairs[i].szDevice) != std::u16string_view(b->pPairs[i].szDevice))
            return false;
    return true;
}

bool bSamePageLists(const INTERSHEETLIST* a, const INTERSHEETLIST* b)
{
    for (INT i = 0; i < INTERSHEET_ENTRIES; ++i) {
        const INTERSHEETENTRY& x = a->pEntries[i];
        const INTERSHEETENTRY& y = b->pEntries[i];
        if (std::u16string_view(x.szName) != std::u16string_view(y.szName) || x.sPageCount != y.sPageCount ||
            x.sMixplex != y.sMixplex)
            return false;
        const INT n = x.sPageCount < INTERSHEET_PAGES ? x.sPageCount : INTERSHEET_PAGES;
        if (n > 0 && (x.pPages == nullptr || y.pPages == nullptr ||
                      std::memcmp(x.pPages, y.pPages, static_cast<size_t>(n) * sizeof(PAGERECORD)) != 0))
            return false;
    }
    return true;
}

// Whether an apply stores lists other than the store holds, that is, the
// person made entries of their lists (or recalled a setting file that holds
// them): the lists the sheet shows are compared with those the store gives
// when it is read as the sheet read it. Lists stored as they were, the
// defaults a registry lost leaves among them, give nothing back.
bool bStoresOtherLists(UIPARAMBLOCK* b)
{
    const USERLISTS* mine = b->pUserLists;
    if (mine == nullptr || mine->pInterSheet == nullptr || mine->pForm == nullptr || mine->pWatermark == nullptr ||
        mine->pFontSubst == nullptr)
        return false;
    USERLISTS* stored = pCreateUserLists();
    if (stored == nullptr)
        return false;
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    bool other = false;
    if (bLoadAllUserLists(stored, &table, pUiBlockPrinterKeyName(b), nullptr) && stored->pInterSheet != nullptr &&
        stored->pForm != nullptr && stored->pWatermark != nullptr && stored->pFontSubst != nullptr)
        other = !bSamePageLists(mine->pInterSheet, stored->pInterSheet) || !bSameForms(mine->pForm, stored->pForm) ||
                !bSameWatermarks(mine->pWatermark, stored->pWatermark) ||
                !bSameFontSubstitutions(mine->pFontSubst, stored->pFontSubst);
    vFreeRegEntryTable(&table);
    vFreeUserLists(&stored);
    return other;
}

}  // namespace

void CommitCurrentValues(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    // 1. Layout words.
    vDeriveLayoutMode(b);
    // 2. Orientation, original size and zoom.
    vCommitList(b->lpOrientation);
    vCommitList(b->lpMediaSize);
    vCommitValue(b->ZoomCheck);
    vCommitValue(b->Zoom);
    b->p232 = static_cast<BYTE>(b->ZoomCheck.sCurrent & 0xFF);
    if (b->lpOutputPaper != nullptr)
        b->RVOutputPaperSize = b->lpOutputPaper->sCurrent;
    // 3. Output size: the original size unless zooming to another paper.
    if (b->lpOutputPaper != nullptr && b->lpMediaSize != nullptr) {
        b->lpOutputPaper->sApplied = (b->ZoomCheck.sApplied == 0 || b->lpOutputPaper->sCurrent == 257)
                                         ? b->lpMediaSize->sCurrent
                                         : b->lpOutputPaper->sCurrent;
        if (b->lpMediaSize->sApplied & 0x1000)
            b->lpOutputPaper->sApplied = static_cast<SHORT>(b->lpOutputPaper->sApplied | 0x1000);
    }
    // 4. Every other document setting.
#define COMMIT_LIST(name) vCommitList(b->name);
#define COMMIT_VALUE(name) vCommitValue(b->name);
#include "commit_members.inc"
#undef COMMIT_LIST
#undef COMMIT_VALUE
    // 5. Output method.
    vCheckOutputMethod(b);
    // 6. The fax cover image's file.
    vCheckFaxCoverImage(b);
    // 7. The recorded user's checksum and length.
    b->p226 = b->p225;
    b->p228 = b->p227;
    // 8. The per-page list.
    vStoreCurrentPageList(nullptr, b);
    // 9. The copies kept to notice a change of the device's language or disk.
    if (b->lpPDLType != nullptr)
        b->p235 = b->lpPDLType->sApplied;
    if (b->lpCopierHardDisk != nullptr)
        b->p239 = b->lpCopierHardDisk->sApplied;
}

void vCommitRecallScope(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    vCommitValue(b->p177);
    vCommitValue(b->p178);
    vCommitValue(b->p179);
    vCommitValue(b->p180);
    vCommitValue(b->p181);
    vCommitValue(b->p182);
    vCommitValue(b->p183);
}

void vSaveUserListsOnApply(UIPARAMBLOCK* b, INT iMode)
{
    if (iMode != 2 || b == nullptr || b->szPrinterName[0] == 0)
        return;
    // The printer's per-user keys that are no current list go (entries
    // beyond a list's count with them), then every list is written anew,
    // all in one: a save that fails leaves the lists as they were stored.
    const bool bSizesDefined = bStoresOtherCustomSizes(b);
    const bool bListsGiven = bStoresOtherLists(b);
    if (::bSaveUserListsOnApply(b)) {
        b->bListSaveFailureTold = FALSE;
        // The person made their lists again: what went of theirs with a
        // registry lost is made good. An apply that stores the lists as
        // they were (the defaults a registry lost leaves) gives nothing back.
        if (bListsGiven)
            rx::MadeGood("lists", rx::LossScope::OfPerson(rx::UserName()));
        // So are the printer's custom sizes once a person defined them
        // again; the defaults stored by any apply are not the ones that went.
        if (bSizesDefined)
            rx::MadeGood("custom-sizes", rx::LossScope::OfMachine());
        return;
    }
    // The user is told once (every page applies), with the system's reason,
    // that the changes to the lists are not kept.
    const DWORD dwError = GetLastError();
    if (b->bListSaveFailureTold)
        return;
    b->bListSaveFailureTold = TRUE;
    LoadResourceLibrary();
    std::u16string text(2048, u'\0');
    RxFormatW(text.data(), text.size(), GetResourceString(25799), SystemErrorText(dwError).c_str());
    MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONWARNING);
    FreeResourceLibrary();
}

BOOL bIsWindows2000()
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v))
        return FALSE;
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 5 && v.dwMinorVersion == 0;
}

BOOL bIsOtherHostProcess()
{
    return !(bIsHostProcess(u"Explorer.EXE") || bIsHostProcess(u"QUILLET.EXE"));
}

namespace {

// A kept watermark whose entry is there while the lists kept for the
// printer went with a registry lost (the list made again from the driver's
// own entries, whose text at that place may be another than the person
// kept): the sheet shows the entry as it is now, and names which text that
// is and why (25897), as a job does.
void vReportKeptWatermarkOfLostList(HWND hPage, UIPARAMBLOCK* b)
{
    const WATERMARKLIST* l = b->pUserLists != nullptr ? b->pUserLists->pWatermark : nullptr;
    const BYTE index = b->bWatermarkCurrent;
    if (b->Watermark_Use.sCurrent == 0 || index == 0 || l == nullptr || l->pEntries == nullptr ||
        index >= l->wCount || index >= WATERMARK_ENTRIES)
        return;
    for (const rx::Loss& loss : rx::LossesOf(rx::UserName())) {
        if (loss.topic != "lists")
            continue;
        b->bLostWatermarkTold = TRUE;
        LoadResourceLibrary();
        std::u16string why(1024, u'\0');
        RxFormatW(why.data(), why.size(), GetResourceString(rx::sql::FoundMissing(loss.aside) ? 25848 : 25846),
                  rx::FromUtf8(loss.source).c_str(), rx::FromUtf8(loss.since).c_str());
        WCHAR number[16];
        RxFormatW(number, 16, u"%d", static_cast<int>(index) + 1);
        WCHAR text33[34] = {};
        for (int i = 0; i < 33 && l->pEntries[index].szText[i] != 0; ++i)
            text33[i] = l->pEntries[index].szText[i] >= 0x20 ? l->pEntries[index].szText[i] : u'?';
        std::u16string text(4096, u'\0');
        RxFormatW(text.data(), text.size(), GetResourceString(25897), number, why.c_str(), text33);
        MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
        FreeResourceLibrary();
        return;
    }
}

}  // namespace

void vReportLostWatermark(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || b->bLostWatermarkTold)
        return;
    if (b->sLostWatermarkEntry == 0) {
        vReportKeptWatermarkOfLostList(hPage, b);
        return;
    }
    b->bLostWatermarkTold = TRUE;
    LoadResourceLibrary();
    WCHAR number[16];
    RxFormatW(number, 16, u"%d", static_cast<int>(b->sLostWatermarkEntry));
    std::u16string text(2048, u'\0');
    RxFormatW(text.data(), text.size(), GetResourceString(25843), number);
    MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
    FreeResourceLibrary();
}

void vReportChangedCustomSize(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || b->bChangedCustomSizeTold || b->hPrinter == nullptr || b->lpMediaSize == nullptr)
        return;
    b->bChangedCustomSizeTold = TRUE;
    std::u16string text(2048, u'\0');
    if (!bChangedCustomSizeText(b->hPrinter, b->lpMediaSize->sCurrent, 25850, text.data(),
                                static_cast<int>(text.size())))
        return;
    LoadResourceLibrary();
    MessageBoxW(hPage, text.c_str(), GetResourceString(21008), MB_OK | MB_ICONINFORMATION);
    FreeResourceLibrary();
}

void vReportDefaultListsError(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || b->dwDefaultListsError == ERROR_SUCCESS || b->bDefaultListsErrorTold)
        return;
    b->bDefaultListsErrorTold = TRUE;
    LoadResourceLibrary();
    std::u16string text(2048, u'\0');
    RxFormatW(text.data(), text.size(), GetResourceString(25840), SystemErrorText(b->dwDefaultListsError).c_str());
    MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_OK | MB_ICONWARNING);
    FreeResourceLibrary();
}

namespace {

void vReportListFaults(HWND hPage, UIPARAMBLOCK* b, BOOL bAppliesLists)
{
    if (b == nullptr || b->dwStoredListFaults == 0 || b->bStoredListFaultsReported)
        return;
    b->bStoredListFaultsReported = TRUE;
    LoadResourceLibrary();
    const UINT auListName[] = {25781, 25782, 25783, 25784};
    std::u16string text;
    DWORD dwOutOfRange = 0;
    for (INT iType = REGLIST_INTERSHEET; iType <= REGLIST_FONTSUBST; ++iType) {
        if ((b->dwStoredListFaults & (1u << iType)) == 0)
            continue;
        const REGLISTFAULT& f = b->aStoredListFault[iType];
        const std::u16string what = StoredListFaultText(f);
        // A list found only incomplete (a save cut short) is stored whole
        // again at the next apply of the printing preferences; one out of
        // range is left as it is, unless the person chooses to store it
        // anew (below).
        const bool outOfRange = f.wKind != REGLIST_FAULT_MISSING;
        if (outOfRange)
            dwOutOfRange |= 1u << iType;
        const UINT uText = outOfRange ? (bAppliesLists ? 25802 : 25780) : bAppliesLists ? 25795 : 25800;
        std::u16string one(2048, u'\0');
        RxFormatW(one.data(), one.size(), GetResourceString(uText), GetResourceString(auListName[iType]),
                  what.c_str());
        if (!text.empty())
            text += u"\n\n";
        text += one.c_str();
    }
    if (dwOutOfRange == 0) {
        MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_OK | MB_ICONWARNING);
        FreeResourceLibrary();
        return;
    }
    // A list out of range would otherwise be named at every opening with
    // no way to mend it: the printing preferences ask whether to store it
    // anew, as they show it, at their apply (No, the default, keeps its
    // stored values); a sheet that stores no list says who does.
    text += u"\n\n";
    text += GetResourceString(bAppliesLists ? 25803 : 25804);
    if (!bAppliesLists) {
        MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_OK | MB_ICONWARNING);
        FreeResourceLibrary();
        return;
    }
    const int answer =
        MessageBoxW(hPage, text.c_str(), GetResourceString(25790), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer == IDYES)
        b->dwStoredListsReplaced |= dwOutOfRange;
    FreeResourceLibrary();
}

}  // namespace

void vReportStoredListFaults(HWND hPage, UIPARAMBLOCK* b, BOOL bAppliesLists)
{
    // The printer's default lists that its first use could not store come
    // first, what is wrong with the lists stored next, then the kept
    // watermark the sheet shows replaced.
    vReportDefaultListsError(hPage, b);
    vReportListFaults(hPage, b, bAppliesLists);
    vReportLostWatermark(hPage, b);
}

void vSetRestrictedHostFlag(HWND hPage, UIPARAMBLOCK* b)
{
    // Every page passes here when it is made: the first one to come up
    // tells of stored lists that are left as they are, then of a kept
    // custom size the printer stores otherwise now.
    vReportStoredListFaults(hPage, b);
    vReportChangedCustomSize(hPage, b);
    if (b == nullptr || !bIsWindows2000())
        return;
    b->dwRestrictedHost = bIsOtherHostProcess() ? 1 : 0;
}

}  // namespace rxpi
