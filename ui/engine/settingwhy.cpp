// Why a control is not available now, or a value of its list not allowed:
// the gates of the control table that do not hold, and the settings whose
// rules refuse the value (noted by the evaluators while the value is judged
// again). Answered to the registered message of settingwhy.h by a hidden
// child window that the enable pass puts on each page and dialog.
#include "engine/settingwhy.h"

#include <cstring>
#include <string>

#include "engine/engine_state.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "settings/strcache.h"

namespace {

thread_local SETTINGWHY* g_noting = nullptr;

// What the form creation check box waits for, in words.
constexpr UINT kFormCreateNeeds = 29547;

void CopyText(WCHAR* out, LPCWSTR text)
{
    int i = 0;
    for (; text != nullptr && text[i] != 0 && i < SETTINGWHY_TEXT - 1; ++i)
        out[i] = text[i];
    out[i] = 0;
}

void ValueText(WORD wItem, SHORT sValue, WCHAR* out)
{
    LPCWSTR t = GetItemValueText(static_cast<SHORT>(wItem), sValue);
    if (t != nullptr && t[0] != 0) {
        CopyText(out, t);
        return;
    }
    const std::string number = std::to_string(sValue);
    WCHAR wide[16] = {};
    for (size_t i = 0; i < number.size() && i < 15; ++i)
        wide[i] = static_cast<WCHAR>(number[i]);
    CopyText(out, wide);
}

void AddCause(SETTINGWHY* w, WORD wItem, bool bNeeded, SHORT sNeeded, bool bOtherThan = false)
{
    for (int i = 0; i < w->cCauses; ++i)
        if (w->aCauses[i].wItem == wItem)
            return;
    if (w->cCauses >= SETTINGWHY_CAUSES) {
        w->bOther = TRUE;
        return;
    }
    SETTINGWHYCAUSE& c = w->aCauses[w->cCauses++];
    c = SETTINGWHYCAUSE{};
    c.wItem = wItem;
    c.sValue = ItemCurrentValue(static_cast<SHORT>(wItem));
    c.bNeeded = bNeeded ? TRUE : FALSE;
    c.sNeeded = sNeeded;
    c.bOtherThan = bOtherThan ? TRUE : FALSE;
    ItemDisplayName(wItem, c.szItem, SETTINGWHY_TEXT);
    ValueText(wItem, c.sValue, c.szValue);
    if (bNeeded)
        ValueText(wItem, sNeeded, c.szNeeded);
}

// The zoom (115 to 118) is no row of the control table: the setup page
// turns it on for a page fitted to another output size, and off while
// pages are laid out several to a sheet or as a booklet, or while the
// binding margin shrinks the page.
bool ExplainZoom(WORD wControl, const UIPARAMBLOCK* b, SETTINGWHY* w)
{
    if (wControl < 115 || wControl > 118 || b == nullptr)
        return false;
    const bool layout = b->Layout_Check2.sCurrent == 1;
    const bool marginMode2 = b->lpMarginMode != nullptr && b->lpMarginMode->sCurrent == 2;
    if (b->ZoomCheck.sCurrent == 0 && ItemCurrentValue(114) == 257)
        AddCause(w, 114, true, 257, true);
    if (layout && b->Nup_Check.sCurrent == 1)
        AddCause(w, 124, true, 0);
    if (layout && b->Booklet_Check.sCurrent == 1)
        AddCause(w, 176, true, ItemCurrentValue(176), true);
    if (marginMode2 && layout && b->BindMargin_Check.sCurrent == 1)
        AddCause(w, 155, true, 0);
    if ((b->POD_Check.sCurrent == 1 && (b->POD_Nup_Check.sCurrent == 1 || b->POD_BindMargin_Check.sCurrent == 1)) ||
        b->dwChangePermission == 0)
        w->bOther = TRUE;
    w->bRefused = w->cCauses > 0 || w->bOther;
    if (w->bRefused && w->cCauses == 0)
        w->bOther = TRUE;
    return true;
}

// The control rows of a control that keep it off: a gate item that does
// not hold its value, or a gate item whose own control is off; the gate
// tables' groups the control heads that hold none of their rows.
void ExplainControl(WORD wControl, SETTINGWHY* w)
{
    w->bRefused = IsControlEnabled(wControl) == 0;
    if (!w->bRefused)
        return;
    const UITABLES* t = engine::Tables();
    ENGINESTATE* s = engine::State();
    if (t == nullptr || s == nullptr)
        return;
    for (int k = 0; k < t->cControls; ++k) {
        if (t->pControls[k].wId != wControl)
            continue;
        // Its rows are alternatives unless they are all needed together.
        w->bAnyOf = t->pControls[k].wKind != CONTROLROW_AND ? TRUE : FALSE;
        for (int r = k; r < t->cControls && (r == k || t->pControls[r].wId == 0); ++r) {
            const UICONTROL& q = t->pControls[r];
            if (q.wKind == CONTROLROW_TEST) {
                // Forms are made in raster output or in PCL XL: the graphics
                // output is the application's, and the printer language the
                // device sheet's.
                if (q.pfnTest == bFormCreateEnabled && !bFormCreateEnabled(nullptr, pBoundUiBlock(), wControl, 0)) {
                    LPCWSTR needs = GetResourceString(kFormCreateNeeds);
                    int i = 0;
                    for (; needs != nullptr && needs[i] != 0 && i < SETTINGWHY_TEXT * 2 - 1; ++i)
                        w->szNeeds[i] = needs[i];
                    w->szNeeds[i] = 0;
                    continue;
                }
                w->bOther = TRUE;
                continue;
            }
            if (q.sGateItem == -1)
                continue;
            const WORD gate = static_cast<WORD>(q.sGateItem);
            if (ItemCurrentValue(q.sGateItem) != q.sGateValue)
                AddCause(w, gate, true, q.sGateValue);
            else if (q.wLevel >= 2 && IsControlEnabled(gate) == 0)
                AddCause(w, gate, false, 0);
        }
    }
    auto groups = [&](const CONTROLGATE* g, SHORT n, const LONG* res) {
        for (int k = 0; k < n; ++k) {
            if (static_cast<WORD>(g[k].sHead) != wControl || res[k] != 0)
                continue;
            for (int m = k; m < n && (m == k || g[m].sHead == 0); ++m)
                if (ItemCurrentValue(g[m].sItem) != g[m].sValue)
                    AddCause(w, static_cast<WORD>(g[m].sItem), true, g[m].sValue);
        }
    };
    groups(t->pGates, t->cGates, s->alGate);
    groups(t->pGates2, t->cGates2, s->alGate2);
    if (w->cCauses == 0 && w->szNeeds[0] == 0)
        w->bOther = TRUE;
}

// The value judged again as the fillers judge it, the evaluators noting
// what refuses it; the option's state is left as it was.
// Whether a caption reads as the text, regardless of case and '&' marks.
bool SameCaption(LPCWSTR caption, LPCWSTR text)
{
    auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; };
    int i = 0, k = 0;
    for (;; ++i, ++k) {
        while (caption[i] == u'&')
            ++i;
        if (fold(caption[i]) != fold(text[k]))
            return false;
        if (caption[i] == 0)
            return true;
    }
}

// The option a person names: its caption, or its number.
int OptionNamed(WORD wItem, LPCWSTR text)
{
    int kind = 0;
    OPTIONLIST* l = engine::ListOf(wItem, &kind);
    if (l == nullptr || text == nullptr || text[0] == 0)
        return -1;
    if (kind == ITEMKIND_COMBO)
        for (SHORT i = 0; i < l->sCount; ++i)
            if (SameCaption(pOptionRecords(l)[i].szName, text))
                return i;
    long number = 0;
    int k = text[0] == u'-' ? 1 : 0;
    for (; text[k] >= u'0' && text[k] <= u'9' && number < 100000; ++k)
        number = number * 10 + (text[k] - u'0');
    if (text[k] != 0 || k == (text[0] == u'-' ? 1 : 0))
        return -1;
    if (text[0] == u'-')
        number = -number;
    for (SHORT i = 0; i < l->sCount; ++i)
        if (OptionValue(wItem, static_cast<WORD>(i)) == number)
            return i;
    return -1;
}

void ExplainValue(UIPARAMBLOCK* b, WORD wItem, SETTINGWHY* w)
{
    w->szValue[SETTINGWHY_TEXT - 1] = 0;
    const int index = OptionNamed(wItem, w->szValue);
    if (index < 0) {
        w->bUnknown = TRUE;
        return;
    }
    w->sValue = OptionValue(wItem, static_cast<WORD>(index));
    const WORD idx = static_cast<WORD>(index);
    const SHORT state = OptionState(wItem, idx);
    SetOptionState(wItem, idx, 1);
    g_noting = w;
    EvaluateOption(b, wItem, idx);
    g_noting = nullptr;
    w->bRefused = OptionState(wItem, idx) == 4;
    SetOptionState(wItem, idx, state);
    if (!w->bRefused) {
        w->cCauses = 0;
        w->bOther = FALSE;
    } else if (w->cCauses == 0) {
        w->bOther = TRUE;
    }
}

LRESULT CALLBACK SettingWhyProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    static const UINT kMessage = RegisterWindowMessageW(kSettingWhyMessage);
    if (uMsg != kMessage || kMessage == 0)
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    auto* w = reinterpret_cast<SETTINGWHY*>(lParam);
    auto* b = reinterpret_cast<UIPARAMBLOCK*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (w == nullptr || b == nullptr)
        return 0;
    w->bRefused = w->bUnknown = w->bOther = w->bAnyOf = FALSE;
    w->cCauses = 0;
    w->szNeeds[0] = 0;
    BindItemsToState(b);
    if (w->bValue)
        ExplainValue(b, w->wControl, w);
    else if (!ExplainZoom(w->wControl, b, w))
        ExplainControl(w->wControl, w);
    return 1;
}

}  // namespace

namespace engine {

void NoteCause(WORD wItem)
{
    if (g_noting != nullptr)
        AddCause(g_noting, wItem, false, 0);
}

void NoteOtherCause()
{
    if (g_noting != nullptr)
        g_noting->bOther = TRUE;
}

}  // namespace engine

void vPlaceSettingWhyWindow(HWND hPage, UIPARAMBLOCK* pBlock)
{
    if (hPage == nullptr || pBlock == nullptr)
        return;
    HWND h = GetDlgItem(hPage, kSettingWhyWindowId);
    if (h == nullptr) {
        h = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_DISABLED, 0, 0, 0, 0, hPage,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSettingWhyWindowId)), nullptr, nullptr);
        if (h == nullptr)
            return;
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SettingWhyProc));
    }
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pBlock));
}
