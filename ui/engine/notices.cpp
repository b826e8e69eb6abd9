// The notices of a resolution: what moved with a change, the question
// whether to keep it, the settings that block it, and the notice that the
// resolution gave up. Texts come from the resource library by id; lines are
// built from the item and value captions.
#include <string>

#include "engine/engine_state.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/strcache.h"

namespace {

// Longest text of a notice, in characters (a buffer of 32,768 bytes with
// its terminator).
constexpr size_t kTextChars = 16383;

bool IsImageItem(WORD w) { return w == 605 || w == 606 || w == 607 || w == 608 || w == 701; }
bool IsDevice(WORD w) { return GetItemDialogId(w) == 800; }

std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// The model family and "PCL", built in 64 bytes (31 characters).
std::u16string ModelTitle()
{
    std::u16string s;
    if (LPCWSTR f = pGetModelFamilyName())
        s = f;
    s += u" PCL";
    if (s.size() > 31)
        s.resize(31);
    return s;
}

std::u16string DisplayName(WORD w)
{
    WCHAR buf[256] = {};
    ItemDisplayName(w, buf, 256);
    return buf;
}

int Box(HWND hPage, std::u16string text, std::u16string title, UINT style)
{
    if (text.size() > kTextChars)
        text.resize(kTextChars);
    if (title.size() > kTextChars)
        title.resize(kTextChars);
    return MessageBoxW(hPage, text.c_str(), title.c_str(), style | MB_ICONINFORMATION);
}

// K: the settings a printer's units no longer allow, kept for a job (the
// rule B of a change, without the image settings).
enum class Rule { A, B, C, K };

// The line of a setting of an entry of the per-page list: the list's
// caption and the entry's pages, then the setting.
std::u16string PageEntryCaption(UIPARAMBLOCK* b, const ADJUSTMENT& a)
{
    std::u16string s = Str(20156);
    if (b != nullptr && a.wSpare >= 1 && a.wSpare <= INTERSHEET_PAGES) {
        const PAGERECORD& p = b->InterSheetListData_Entries[a.wSpare - 1];
        std::u16string pages;
        for (int i = 0; i < 20 && p.szPage[i] != 0; ++i)
            pages += p.szPage[i] >= 0x20 ? p.szPage[i] : u'?';
        s += u" (" + pages + u")";
    }
    s += u": ";
    // The tray of an entry that prints pages (not one that inserts a
    // sheet) is the paper source of those pages.
    bool prints = false;
    if (b != nullptr && a.wItem == 2407 && a.wSpare >= 1 && a.wSpare <= INTERSHEET_PAGES) {
        const SHORT type = b->InterSheetListData_Entries[a.wSpare - 1].sType;
        prints = type == 2 || type == 3 || type == 4;
    }
    if (LPCWSTR cap = GetItemCaption(prints ? 120 : a.wItem))
        s += cap;
    return s;
}

// The lines of the adjustments, by rule. What a person kept and the
// printer no longer allows (ADJUST_CAUSE_KEPT, ADJUST_CAUSE_PAGE_ENTRY) is
// named whatever the state of its control.
std::u16string AdjustmentLines(UIPARAMBLOCK* b, const RESOLVECONTEXT* c, Rule rule)
{
    std::u16string out;
    for (WORD k = 0; k < c->cAdjustments; ++k) {
        const ADJUSTMENT& a = c->pAdjustments[k];
        const bool special = a.sCause == 10 || a.sCause == 11 || a.sCause == 12;
        bool listed;
        if ((rule == Rule::C || rule == Rule::K) && IsImageItem(a.wItem))
            continue;
        if (a.sCause == ADJUST_CAUSE_PAGE_ENTRY) {
            LPCWSTR v = GetItemValueText(static_cast<SHORT>(a.wItem), a.sTarget);
            out += PageEntryCaption(b, a) + u" => " + (v != nullptr ? std::u16string(v) : std::u16string()) + u" \n";
            continue;
        }
        if (a.sCause == ADJUST_CAUSE_KEPT)
            listed = bIsReportableTrayMedia(a.wItem, c, 1) != FALSE;
        else if (a.wItem == 103 && rule != Rule::C)
            listed = true;
        else {
            listed = bIsControlEnabledForRules(a.wItem) && bIsReportableTrayMedia(a.wItem, c, 1);
            if (rule == Rule::A)
                listed = listed || special;
            else if (rule == Rule::B || rule == Rule::K)
                listed = listed || IsDevice(a.wItem) || special;
            else
                listed = listed || IsDevice(a.wItem);
        }
        if (!listed)
            continue;
        WCHAR cap[256] = {};
        bFormatTrayMediaCaption(a.wItem, cap, 256, c, 1);
        WCHAR line[600] = {};
        if (a.wItem == 103) {
            wsprintfW(line, u"%s => %d \n", cap, a.sTarget);
        } else {
            LPCWSTR v = GetItemValueText(static_cast<SHORT>(a.wItem), a.sTarget);
            wsprintfW(line, u"%s => %s \n", cap, v != nullptr ? v : u"");
        }
        out += line;
    }
    return out;
}

std::u16string PageText(UIPARAMBLOCK* b, const RESOLVECONTEXT* c)
{
    WCHAR buf[1024] = {};
    bBuildPageListNotice(b, c, buf, 1024);
    return buf;
}

}  // namespace

BOOL bBuildPageListNotice(UIPARAMBLOCK* b, const RESOLVECONTEXT* c, LPWSTR pszText, INT cchText)
{
    if (b == nullptr || c == nullptr || pszText == nullptr || cchText <= 0)
        return FALSE;
    if (b->pUserLists == nullptr || b->pUserLists->pInterSheet == nullptr || !IsControlEnabled(249) ||
        c->sPageConflicts <= 0)
        return FALSE;
    std::u16string s = pszText;
    if (CountReportableAdjustments(b, c) > 0)
        s += u"\n";
    s += Str(22227);
    const size_t n = s.size() < static_cast<size_t>(cchText - 1) ? s.size() : static_cast<size_t>(cchText - 1);
    std::char_traits<char16_t>::copy(pszText, s.data(), n);
    pszText[n] = 0;
    return TRUE;
}

void vShowIterationLimitNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    Box(hPage, Str(c->wOutcome == OUTCOME_LIMIT_CHANGE ? 22201 : 22202), ModelTitle(), MB_OK);
    RevertResolution(hPage, b, l);
}

void vShowConflictNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    std::u16string text = Str(22213);
    for (WORD k = 0; k < c->cConflicts; ++k) {
        CONFLICTENTRY e = c->pConflicts[k];
        if (!bIsReportableTrayMedia(e.wItem, c, 2))
            continue;
        if (e.wItem == 114) {
            // The output size the user chose, when it is a paper alias.
            SHORT out = ItemCurrentValue(114);
            for (int j = l->cEntries - 1; j >= 0; --j)
                if (l->pEntries[j].wItem == 114) {
                    out = l->pEntries[j].sAfter;
                    break;
                }
            if (bIsPaperAlias(out))
                e.sValue = out;
        }
        WCHAR cap[256] = {};
        bFormatTrayMediaCaption(e.wItem, cap, 256, c, 2);
        WCHAR line[600] = {};
        if (e.wItem == 103) {
            wsprintfW(line, u"   %s : %d\n", cap, e.sValue);
        } else {
            LPCWSTR v = GetItemValueText(static_cast<SHORT>(e.wItem), e.sValue);
            wsprintfW(line, u"   %s : %s\n", cap, v != nullptr ? v : u"");
        }
        text += line;
    }
    Box(hPage, text, DisplayName(static_cast<WORD>(l->sChangedItem)), MB_OK);
    RevertResolution(hPage, b, l);
}

void vShowNoAllowedValueNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT*)
{
    Box(hPage, Str(22210), Str(22211), MB_OK);
    RevertResolution(hPage, b, l);
}

void vShowNoAllowedValueAndClear(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT*)
{
    Box(hPage, Str(22210), Str(22211), MB_OK);
    const WORD item = static_cast<WORD>(l->sChangedItem);
    BindItemsToState(b);
    SetItemCurrentValue(item, 0);
    vComputeControlEnableStates(hPage, b);
    if (hPage != nullptr)
        vApplyControlEnableStates(hPage, b);
    vRefreshPageListAndPreviews(hPage, b);
    if (GetItemDialogId(item) == b->wCurrentDialog)
        RefreshItemOnOwnerDialog(hPage, static_cast<SHORT>(item), 0);
}

BOOL vShowChangeListNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    Box(hPage, Str(22212) + AdjustmentLines(b, c, Rule::A) + PageText(b, c),
        DisplayName(static_cast<WORD>(l->sChangedItem)), MB_OK);
    return TRUE;
}

BOOL bAskUserPaperChange(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    const WORD item = l->cEntries > 0 ? l->pEntries[0].wItem : static_cast<WORD>(l->sChangedItem);
    if (c->cAdjustments == 0 && l->cEntries > 0 && l->pEntries[0].sBefore == l->pEntries[0].sAfter)
        return TRUE;
    const std::u16string name = DisplayName(item);
    WCHAR head[1024] = {};
    std::u16string text;
    if (c->cAdjustments > 0) {
        wsprintfW(head, Str(22217).c_str(), name.c_str());
        text = head + AdjustmentLines(b, c, Rule::B) + PageText(b, c);
    } else {
        wsprintfW(head, Str(22215).c_str(), name.c_str());
        text = head;
    }
    if (Box(hPage, text, Str(21008), MB_YESNO) == IDYES)
        return TRUE;
    RevertResolution(hPage, b, l);
    return FALSE;
}

BOOL vShowBindingMarginChanges(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST*, const RESOLVECONTEXT* c)
{
    if (c->cAdjustments > 0)
        Box(hPage, Str(22218) + AdjustmentLines(b, c, Rule::B) + PageText(b, c), Str(21019), MB_OK);
    return TRUE;
}

BOOL vShowListNameChanges(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST*, const RESOLVECONTEXT* c)
{
    if (c->cAdjustments > 0)
        Box(hPage, Str(22220) + AdjustmentLines(b, c, Rule::B) + PageText(b, c), Str(22219), MB_OK);
    return TRUE;
}

BOOL bAskChangeListNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    const std::u16string text = Str(22212) + AdjustmentLines(b, c, Rule::B) + PageText(b, c) + Str(22214);
    if (Box(hPage, text, DisplayName(static_cast<WORD>(l->sChangedItem)), MB_YESNO) == IDYES)
        return TRUE;
    RevertResolution(hPage, b, l);
    return FALSE;
}

BOOL vShowSilentChangeNotice(HWND hPage, UIPARAMBLOCK* b, WORD wItem, const RESOLVECONTEXT* c)
{
    const std::u16string page = PageText(b, c);
    if (page.empty())
        return TRUE;
    Box(hPage, page, wItem == 0 ? ModelTitle() : DisplayName(wItem), MB_OK);
    return TRUE;
}

BOOL vShowPageEntryResolveNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST*, const RESOLVECONTEXT* c)
{
    std::u16string text;
    if (CountReportableAdjustments(b, c) > 0 && c->cAdjustments > 0)
        text = Str(22212) + AdjustmentLines(b, c, Rule::B) + PageText(b, c);
    else
        text = PageText(b, c);
    if (!text.empty())
        Box(hPage, text, Str(21021), MB_OK);
    return TRUE;
}

SHORT sConflictHookStub(HWND, UIPARAMBLOCK*) { return 1; }

BOOL bInitialResolveNoticeText(UIPARAMBLOCK* b, const RESOLVECONTEXT* c, BOOL bKeptUnits, LPWSTR pszText,
                                INT cchText, LPWSTR pszTitle, INT cchTitle)
{
    if (pszText != nullptr && cchText > 0)
        pszText[0] = 0;
    if (pszTitle != nullptr && cchTitle > 0)
        pszTitle[0] = 0;
    if (b == nullptr || c == nullptr || c->wOutcome == OUTCOME_LIMIT_OTHER || pszText == nullptr || cchText <= 0 ||
        pszTitle == nullptr || cchTitle <= 0)
        return FALSE;
    BindItemsToState(b);
    b->wResolveMode = RESOLVE_MODE_INITIAL;
    // What changed, under its heading; else only the per-page text (the
    // silent change notice). Settings kept with units the printer no longer
    // has, which no sheet shows, name every setting that went with a unit
    // (a staple whose finisher is gone is kept off by its unit alone).
    std::u16string text;
    const std::u16string kept = bKeptUnits ? AdjustmentLines(b, c, Rule::K) : std::u16string();
    if (!kept.empty())
        text = Str(22221) + kept + PageText(b, c);
    else if (!bKeptUnits && CountReportableAdjustments(b, c) > 0)
        text = Str(22221) + AdjustmentLines(b, c, Rule::C) + PageText(b, c);
    else
        text = PageText(b, c);
    b->wResolveMode = 0;
    lstrcpynW(pszText, text.c_str(), cchText);
    lstrcpynW(pszTitle, ModelTitle().c_str(), cchTitle);
    return pszText[0] != 0;
}

void vShowInitialResolveNotice(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST*, const RESOLVECONTEXT* c)
{
    std::u16string text(kTextChars + 1, u'\0');
    WCHAR title[64] = {};
    if (bInitialResolveNoticeText(b, c, FALSE, text.data(), static_cast<INT>(text.size()), title, 64))
        Box(hPage, text.c_str(), title, MB_OK);
}

void vShowPageEntryChangeNotice(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || !b->bSubDialogNoticePending)
        return;
    b->bSubDialogNoticePending = FALSE;
    // Only an entry that was edited (not one just added) is reported, and
    // only with the per-page lists at hand.
    if (b->pUserLists == nullptr || b->pUserLists->pInterSheet == nullptr || b->PageEntryEdit.bMode != 2)
        return;
    BindItemsToState(b);
    // What preparing the entry replaced, each with the value it has now:
    // print type, tray, staple, staple stop, punch, tab printing. The
    // preparation's results are kept as tray, print type, staple, ...
    static const struct {
        WORD wItem;
        int iResult;
    } kLines[] = {{2405, 1}, {2407, 0}, {2413, 2}, {2435, 3}, {2415, 4}, {2425, 5}};
    std::u16string lines;
    for (const auto& l : kLines) {
        if (b->PageEntryEdit.alPrepareResults[l.iResult] != 1)
            continue;
        LPCWSTR value = GetItemValueText(static_cast<SHORT>(l.wItem), ItemCurrentValue(static_cast<SHORT>(l.wItem)));
        lines += DisplayName(l.wItem) + u" => " + (value != nullptr ? std::u16string(value) : std::u16string()) + u" \n";
    }
    if (lines.empty())
        return;
    Box(hPage, Str(22226) + lines, Str(20157), MB_OK);
}

void vShowMarginNotice(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || !b->bSubDialogNoticePending)
        return;
    b->bSubDialogNoticePending = FALSE;
    SHORT f = b->fMargin.sCurrent, bm = b->bMargin.sCurrent;
    const DWORD bits = dwClampBindingMargins(b, nullptr, nullptr, nullptr, nullptr, &f, &bm);
    WCHAR text[1024] = {};
    if (AppendBindingMarginMessage(b, bits, text, 1024) && text[0] != 0)
        Box(hPage, text, Str(21019), MB_OK);
}
