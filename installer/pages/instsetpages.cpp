// The install settings dialog. The choices live in the driver manager and
// its Driver.ini / Tool.ini records; the dialog notes them when it opens so
// that Cancel can put them back.
#include "instsetpages.h"

#include <algorithm>
#include <string>

#include "drvini.h"
#include "drvmang.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/commctrl.h"
#include "setupmang.h"

namespace {

// Runs a dialog that edits the component choices, driver language and economy printing flags held
// by the driver manager. OnInitDialog notes the component choices and the combo position and fills
// the controls. From then on a tick reaches the records at once through OnItemChanged, while the
// economy flags and the selected language index are written only by OnOKButton. OnCancelButton
// therefore has to undo component and language changes itself, and both buttons finish in EndWith,
// which drops the notes. Filling the list raises the same notifications as a user's click, so
// g_inserting mutes OnItemChanged meanwhile.
const PAGETEXT kInstSetTexts[] = {{101, 128, kNoText, 0},  {1065, 129, kNoText, 0}, {1067, 130, kNoText, 0},
                                  {1069, 131, 132, 0},     {1071, 133, kNoText, 0}, {1072, 134, kNoText, 0},
                                  {1073, 135, kNoText, 0}, {1077, 136, kNoText, 0}, {1075, 137, kNoText, 0},
                                  {1076, 138, kNoText, 0}, {0, 0, 0, 0}};

// Set while the page adds or resets rows itself: the list's change
// notifications are then not the user's.
bool g_inserting = false;
// A negative value means no override; 0 or more replaces the setup manager's answer in
// EconomyPrintOffered.
int g_forcedEconomy = -1;

// Restores the earlier value instead of false, so guards can nest: OnItemChanged holds one while
// SyncChecks takes another, and the flag stays set until the outer one ends. The member
// initializer reads the flag before the constructor body sets it.
struct InsertGuard {
    bool saved = g_inserting;
    InsertGuard() { g_inserting = true; }
    ~InsertGuard() { g_inserting = saved; }
};

// The const is cast away because the dialog writes choices straight into the manager's record.
// Callers test the result for null.
DRVINI_DATA* DriverData() { return const_cast<DRVINI_DATA*>(TheDrvMang().GetDriverIni()); }
DRVINI_DATA* FirstTool() { return const_cast<DRVINI_DATA*>(TheDrvMang().GetToolIni()); }

bool Present(const DRVINI_DATA& d, int k) { return k < kMaxComponents && d.components[k] && d.components[k]->valid; }

// Keeps loops inside the components array: a negative count gives no passes, and one above
// kMaxComponents is cut to it.
int Count(const DRVINI_DATA& d) { return std::clamp<int>(d.componentCount, 0, kMaxComponents); }

bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// BM_SETCHECK sends no BN_CLICKED, so ticking a box from code does not run OnEconomyClicked.
void Check(HWND w, bool on) { SendMessageW(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

const WCHAR* CompName(const DRVINI_DATA& d, int k) {
    return k < kMaxComponents && d.components[k] ? d.components[k]->name.c_str() : u"";
}

}  // namespace

// Hands out a reference to the manager's own flag, so assigning to the result changes the manager.
unsigned char& DriverLangChosenFlag() { return TheDrvMang().DriverLangChosen(); }

bool EconomyPrintOffered() {
    if (g_forcedEconomy >= 0) return g_forcedEconomy != 0;
    return TheSetupMang().PrePrintSettingAllowed();
}
void ForceEconomyPrintOffered(int state) { g_forcedEconomy = state; }

const PAGETEXT* PageInstSet::GetTextTable() const { return kInstSetTexts; }

// The templates must be registered before PageCore opens the dialog; repeated calls register
// nothing twice.
INT_PTR PageInstSet::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

// Appends at the end, because OnItemChanged and SyncChecks work out the component from the row
// number. The guard is needed since both the insertion and the tick send change notifications
// before they return.
void PageInstSet::AddRow(const WCHAR* text, bool checked) {
    HWND view = GetDlgItem(1068);
    InsertGuard guard;
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = const_cast<WCHAR*>(text ? text : u"");
    int row = static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    if (row >= 0) ListView_SetCheckState(view, row, checked);
}

BOOL PageInstSet::OnInitDialog() {
    PageCore::OnInitDialog();
    HWND view = GetDlgItem(1068);
    // The check box style has to be on before rows go in, because the ticks are state images that
    // this style supplies.
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    RECT client{};
    GetClientRect(view, &client);
    // A report list shows no rows without a column. The template hides the header, so the column
    // text is not seen, and the width fills the list.
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = LVCFMT_CENTER;
    col.cx = client.right - client.left;
    col.pszText = const_cast<WCHAR*>(u"Invisible");
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));

    DRVINI_DATA* data = DriverData();
    // The driver rows are added under the same condition as the snapshot, so EndWith must have
    // cleared haveDrvSnap_ before the dialog opens again, or these rows would be missing.
    if (data && !haveDrvSnap_) {
        drvSnap_.assign(Count(*data), 0);
        haveDrvSnap_ = true;
        for (int k = 0; k < Count(*data); ++k) {
            if (!Present(*data, k)) continue;
            drvSnap_[k] = data->IsCompSelected(k);
            AddRow(CompName(*data, k), drvSnap_[k] != 0);
        }
    }
    toolSnaps_.clear();
    for (DRVINI_DATA* t = FirstTool(); t; t = t->next) {
        std::vector<int>& snap = toolSnaps_.emplace_back(Count(*t), 0);
        for (int k = 0; k < Count(*t); ++k) {
            snap[k] = t->IsCompSelected(k);
            AddRow(CompName(*t, k), snap[k] != 0);
        }
    }

    HWND combo = GetDlgItem(1070);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (data) {
        // The template's combo box does not sort, so an entry's position equals its index in
        // driverCodes. OnLanguageChange and OnOKButton rely on that.
        for (int i = 0; i < std::clamp<int>(data->driverCodeCount, 0, kMaxDriverCodes); ++i)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(data->driverCodeNames[i].c_str()));
        if (data->selectedCode >= 0 && data->selectedCode < kMaxDriverCodes)
            SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(data->driverCodeNames[data->selectedCode].c_str()));
    }
    // Holds -1 when no entry is selected.
    openIndex_ = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));

    dup0_ = dup1_ = dup2_ = false;
    const PRINTERLIST& printers = TheDrvMang().GetPrinterList();
    for (int i = 0; i < printers.GetCount(); ++i) {
        switch (printers.GetAt(i)->duplexCap) {
        case 0: dup0_ = true; break;
        case 1: dup1_ = true; break;
        case 2: dup2_ = true; break;
        default: break;
        }
    }

    const DrvMang::OptionFlags& o = TheDrvMang().Options();
    if (EconomyPrintOffered()) {
        Check(GetDlgItem(1069), o.economy != 0);
        Check(GetDlgItem(1073), o.economy2in1 != 0);
        Check(GetDlgItem(1071), DuplexPathPossible() && o.economyDuplex);
        Check(GetDlgItem(1072), DuplexPathPossible() && o.economyDuplex2in1);
        // The duplex boxes need both economy printing and a possible duplex path, while 1073 needs
        // economy printing alone.
        EnableWindow(GetDlgItem(1073), o.economy != 0);
        EnableWindow(GetDlgItem(1071), o.economy && DuplexPathPossible());
        EnableWindow(GetDlgItem(1072), o.economy && DuplexPathPossible());
    } else {
        // With the four boxes hidden, the dialog is made shorter and the separator and the three
        // buttons move up into the space left.
        for (int id : {1069, 1071, 1072, 1073}) ShowWindow(GetDlgItem(id), SW_HIDE);
        RECT dlg{};
        GetWindowRect(hwnd_, &dlg);
        SetWindowPos(hwnd_, nullptr, 0, 0, dlg.right - dlg.left, dlg.bottom - dlg.top - 75,
                     SWP_NOMOVE | SWP_NOZORDER);
        for (int id : {1132, 1077, 1075, 1076}) {
            HWND c = GetDlgItem(id);
            RECT r{};
            GetWindowRect(c, &r);
            MoveWindow(c, r.left - dlg.left, r.top - dlg.top - 100, r.right - r.left, r.bottom - r.top, TRUE);
        }
    }
    return TRUE;
}

// The row numbers of the driver's present components come first, then every
// component of each tool record in chain order.
void PageInstSet::OnItemChanged(int row, UINT newState) {
    if (g_inserting) return;
    InsertGuard guard;
    DRVINI_DATA* data = DriverData();
    std::vector<int> driverRows;
    if (data)
        for (int k = 0; k < Count(*data); ++k)
            if (Present(*data, k)) driverRows.push_back(k);
    // The state image index sits in bits 12 to 15: 1 is an empty box and 2 a ticked one. A mere
    // selection or focus change gives 0 and leaves the records alone.
    const UINT image = (newState & LVIS_STATEIMAGEMASK) >> 12;
    if (image == 1 || image == 2) {
        const int select = image == 2 ? 1 : 0;
        // Without a driver record driverRows is empty, so this branch cannot be reached with data
        // null.
        if (row >= 0 && row < static_cast<int>(driverRows.size())) {
            data->SelectComp(driverRows[row], select);
        } else if (row >= 0) {
            // With driver components 0, 2 and 3 present, row 1 is component 2 and row 4 leaves
            // rest = 1. If the first tool has one component, rest drops to 0 and the tick goes to
            // the first component of the second tool.
            int rest = row - static_cast<int>(driverRows.size());
            for (DRVINI_DATA* t = FirstTool(); t; t = t->next) {
                if (rest < Count(*t)) {
                    t->SelectComp(rest, select);
                    break;
                }
                rest -= Count(*t);
            }
        }
    }
    // Redraws the boxes from the records, so they show what SelectComp really left there.
    SyncChecks();
}

// Counts rows in the order OnInitDialog adds them; a change of that order has to be made here and
// in OnItemChanged too.
void PageInstSet::SyncChecks() {
    HWND view = GetDlgItem(1068);
    InsertGuard guard;
    int row = 0;
    if (DRVINI_DATA* data = DriverData())
        for (int k = 0; k < Count(*data); ++k)
            if (Present(*data, k)) ListView_SetCheckState(view, row++, data->IsCompSelected(k) != 0);
    for (DRVINI_DATA* t = FirstTool(); t; t = t->next)
        for (int k = 0; k < Count(*t); ++k) ListView_SetCheckState(view, row++, t->IsCompSelected(k) != 0);
}

void PageInstSet::OnLanguageChange() {
    HWND combo = GetDlgItem(1070), view = GetDlgItem(1068);
    DRVINI_DATA* data = DriverData();
    const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (!data || sel < 0 || sel >= std::min<int>(data->driverCodeCount, kMaxDriverCodes)) return;
    const int before = Count(*data);
    const DWORD code = data->driverCodes[sel];
    DriverLangChosenFlag() = 1;
    data->LoadComponents(code, 1);
    data->LoadOsComponents(code, 1);

    // The record is already reloaded, but the list still shows the old rows, so their ticks must
    // be read before the rows are deleted.
    const int noted = std::min(before, Count(*data));
    std::vector<int> states(noted);
    for (int r = 0; r < noted; ++r) states[r] = ListView_GetCheckState(view, r);
    {
        InsertGuard guard;
        SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    }
    int driverRows = 0;
    for (int k = 0; k < Count(*data); ++k) {
        if (!Present(*data, k)) continue;
        AddRow(CompName(*data, k), data->IsCompSelected(k) != 0);
        ++driverRows;
    }
    // Put the noted states back: each goes through the check-box handler.
    for (int r = 0; r < noted && r < driverRows; ++r) ListView_SetCheckState(view, r, states[r]);

    int first = driverRows;
    for (DRVINI_DATA* t = FirstTool(); t; t = t->next) {
        // The old tool rows are gone from the list by now, so the choices come from the record,
        // and they must be copied before LoadComponents reloads it.
        std::vector<int> kept(Count(*t));
        for (int k = 0; k < Count(*t); ++k) kept[k] = t->IsCompSelected(k);
        t->LoadComponents(code, 1);
        for (int k = 0; k < Count(*t); ++k) AddRow(CompName(*t, k), t->IsCompSelected(k) != 0);
        // No guard is held here, so each change of a tick reaches the record through
        // OnItemChanged. first is the tool's starting row: after 3 driver rows and a tool with 2
        // components, the next tool starts at 5.
        for (int k = 0; k < Count(*t) && k < static_cast<int>(kept.size()); ++k)
            ListView_SetCheckState(view, first + k, kept[k] != 0);
        first += Count(*t);
    }
}

void PageInstSet::OnEconomyClicked() {
    const bool on = Checked(GetDlgItem(1069));
    EnableWindow(GetDlgItem(1073), on);
    EnableWindow(GetDlgItem(1071), on && DuplexPathPossible());
    EnableWindow(GetDlgItem(1072), on && DuplexPathPossible());
    // Economy printing with no kind chosen would be switched off again by OnOKButton, so a default
    // is ticked. A kind that is already ticked is left as it is.
    if (on && !Checked(GetDlgItem(1071)) && !Checked(GetDlgItem(1072)) && !Checked(GetDlgItem(1073))) {
        Check(GetDlgItem(1073), true);
        Check(GetDlgItem(1071), dup0_);
        Check(GetDlgItem(1072), dup0_);
    }
}

void PageInstSet::OnOKButton() {
    DrvMang& dm = TheDrvMang();
    if (DRVINI_DATA* data = DriverData()) {
        int sel = static_cast<int>(SendMessageW(GetDlgItem(1070), CB_GETCURSEL, 0, 0));
        if (sel >= 0) data->selectedCode = sel;
    }
    DrvMang::OptionFlags& o = dm.Options();
    o.economyDuplex = Checked(GetDlgItem(1071)) ? 1 : 0;
    o.economyDuplex2in1 = Checked(GetDlgItem(1072)) ? 1 : 0;
    o.economy2in1 = Checked(GetDlgItem(1073)) ? 1 : 0;
    // Economy printing counts only with at least one kind: 1069 ticked and the other three clear
    // stores 0. The kinds themselves are stored even when economy printing is off.
    if (Checked(GetDlgItem(1069)) && (o.economyDuplex || o.economyDuplex2in1 || o.economy2in1)) {
        o.economy = 1;
    } else {
        o.economy = 0;
        Check(GetDlgItem(1069), false);
    }
    // Names the printers whose duplexCap is 1, one to a line, with text 139 below them. It is only
    // a notice: the flags are already stored and the dialog closes afterwards.
    if (o.economy && (o.economyDuplex || o.economyDuplex2in1) && DuplexPathPossible()) {
        std::u16string list;
        const PRINTERLIST& printers = dm.GetPrinterList();
        for (int i = 0; i < printers.GetCount(); ++i) {
            const PRINTERENTRY* p = printers.GetAt(i);
            if (p->duplexCap != 1) continue;
            list += LTshownDeviceText(p->displayName ? p->displayName : u"");
            list += u"\r\n";
        }
        WCHAR text[1024];
        if (!list.empty() && LangText(139, text, 1024)) {
            list += u"\r\n";
            list += text;
            MessageBoxLang(list.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        }
    }
    EndWith(IDOK);
}

void PageInstSet::OnCancelButton() {
    HWND combo = GetDlgItem(1070);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the reload is called by hand. It must come before
    // the snapshots are written back, because it reloads the components and sets their choices
    // itself.
    if (static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) != openIndex_) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(openIndex_), 0);
        OnLanguageChange();
    }
    if (DRVINI_DATA* data = DriverData())
        for (int k = 0; k < static_cast<int>(drvSnap_.size()); ++k) data->SelectComp(k, drvSnap_[k]);
    // Snapshots are matched to tool records by position in the chain, which relies on the chain
    // keeping its order while the dialog is open.
    size_t n = 0;
    for (DRVINI_DATA* t = FirstTool(); t && n < toolSnaps_.size(); t = t->next, ++n)
        for (int k = 0; k < static_cast<int>(toolSnaps_[n].size()); ++k) t->SelectComp(k, toolSnaps_[n][k]);
    EndWith(IDCANCEL);
}

// Clearing the notes here makes the next opening take fresh ones; ones left over would let Cancel
// restore outdated choices.
void PageInstSet::EndWith(INT_PTR result) {
    drvSnap_.clear();
    haveDrvSnap_ = false;
    toolSnaps_.clear();
    if (hwnd_) EndDialog(hwnd_, result);
}

BOOL PageInstSet::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1070 && code == CBN_SELCHANGE) {
        OnLanguageChange();
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1069: OnEconomyClicked(); return TRUE;
    case 1075: OnOKButton(); return TRUE;
    case 1076: OnCancelButton(); return TRUE;
    case 1077: SendCommand(1077); return TRUE;
    default: return FALSE;
    }
}

BOOL PageInstSet::OnMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR*) {
    if (msg != WM_NOTIFY) return FALSE;
    // Only the common header may be read until the sender and code are known; after that the
    // larger NMLISTVIEW is valid. The result is FALSE even when handled, as LVN_ITEMCHANGED takes
    // no answer.
    auto* h = reinterpret_cast<const NMHDR*>(lp);
    if (!h || h->idFrom != 1068 || h->code != static_cast<UINT>(LVN_ITEMCHANGED)) return FALSE;
    auto* n = reinterpret_cast<const NMLISTVIEW*>(lp);
    if (n->uChanged & LVIF_STATE) OnItemChanged(n->iItem, n->uNewState);
    return FALSE;
}
