// The update list and its button bar.
#include "updatepages.h"

#include <algorithm>

#include "drvini.h"
#include "drvmang.h"
#include "installtemplates.h"
#include "ltunf.h"
#include "pagemang.h"
#include "rx/commctrl.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "updateworker.h"

namespace {

// Rows begin with a control id, and the all-zero row ends the table. The list, 1159, has no row
// here because its texts are column titles, set in OnInitDialog and RefreshExtraTexts.
const PAGETEXT kUpdableTexts[] = {{1158, 143, kNoText, 0}, {1146, 144, kNoText, 0}, {1147, 145, kNoText, 0},
                                  {1149, 150, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kUpdableSTexts[] = {{1172, 154, kNoText, 0}, {1173, 152, kNoText, 0}, {1171, 151, kNoText, 0},
                                   {1174, 153, kNoText, 0}, {0, 0, 0, 0}};
// The note starts below the description's line, the list below the note.
const PAGELAYOUT kUpdableLayout[] = {{1158, 1, 2, 1, 37, 0},      {1146, 1, 3, 2.1, 5.5, 0}, {1147, 1, 8.5, 2.1, 31, 0},
                                     {1159, 0, 3, 5.5, 36, 13.5}, {1149, 1, 3, 20, 36, 0},   {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kUpdableSLayout[] = {
    {1172, 1, 2, 1, 7, 0}, {1173, 1, 18, 1, 7, 0}, {1171, 1, 25, 1, 7, 0}, {1174, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

struct Column {
    int text, width, fmt;
};
// The order must match the six-cell arrays built in FillList: driver name, printers, installed
// version, package version, system, code name. Cells are placed by index alone.
const Column kColumns[] = {{146, 180, LVCFMT_LEFT},  {147, 100, LVCFMT_LEFT},  {148, 60, LVCFMT_CENTER},
                           {149, 60, LVCFMT_CENTER}, {234, 80, LVCFMT_CENTER}, {122, 80, LVCFMT_CENTER}};

// An empty result means LangText returned zero; the column loops take that as "no such column".
std::u16string Text(int id) {
    WCHAR buf[500];
    return LangText(id, buf, 500) ? std::u16string(buf) : std::u16string();
}

// LVM_SETITEMTEXTW takes the row in wParam and reads only iSubItem and pszText. The cast is needed
// because LVITEMW has a non-const pointer, though the text is only read here.
void SetCell(HWND view, int row, int col, const std::u16string& text) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<WCHAR*>(text.c_str());
    SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
}

std::u16string CodeName(uint32_t code) {
    WCHAR buf[200] = {};
    GetDriverCodeName(code, TheSetupMang().GetLangList(), buf, 200);
    return buf;
}

// Widens byte by byte, and null gives an empty string. The step through unsigned char stops sign
// extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Narrow16(const char* s) {
    std::u16string out;
    for (; s && *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// Setup mode 0 limits the list to selected components, shows the 1149 box and decides which
// command button 1173 sends.
bool InstallMode() { return TheSetupMang().setupMode == 0; }

}  // namespace

const PAGETEXT* PageUpdable::GetTextTable() const { return kUpdableTexts; }

// The page stands at the left edge of its area (0), as the uninstall list
// does, so that its list takes the width of its layout.
BOOL PageUpdable::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    // Only the left edge moves, so the page widens by the old offset: an area from 150 to 600
    // becomes 0 to 600.
    RECT a = area;
    a.left = 0;
    return PageCore::CreateChild(parent, a);
}

BOOL PageUpdable::OnInitDialog() {
    head_.SubclassWindow(GetDlgItem(1146));
    body_.SubclassWindow(GetDlgItem(1147));
    PageCore::OnInitDialog();
    LayoutControls(kUpdableLayout);
    HWND view = GetDlgItem(1159);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                 LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Counts inserted columns, not table rows, so a skipped title leaves no gap in the indexes.
    int n = 0;
    for (const Column& c : kColumns) {
        std::u16string title = Text(c.text);
        if (title.empty()) continue;
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = c.fmt;
        col.cx = c.width;
        col.pszText = title.data();
        SendMessageW(view, LVM_INSERTCOLUMNW, n++, reinterpret_cast<LPARAM>(&col));
    }
    return TRUE;
}

// Replaces the titles in place; with LVCF_TEXT alone the widths and alignment stay. It skips empty
// titles just as OnInitDialog does, so that n reaches the same columns.
void PageUpdable::RefreshExtraTexts() {
    if (!hwnd_) return;
    HWND view = GetDlgItem(1159);
    int n = 0;
    for (const Column& c : kColumns) {
        std::u16string title = Text(c.text);
        if (title.empty()) continue;
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT;
        col.pszText = title.data();
        SendMessageW(view, LVM_SETCOLUMNW, n++, reinterpret_cast<LPARAM>(&col));
    }
}

void PageUpdable::FillList() {
    HWND view = GetDlgItem(1159);
    // Inserting and ticking rows sends LVN_ITEMCHANGED before each call returns. The flag makes
    // OnItemChanged ignore these, so the selection is set directly beside each add.
    filling_ = true;
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    DrvMang& dm = TheDrvMang();
    const DRVINI_DATA* data = dm.GetDriverIni();
    const bool install = InstallMode();
    // Without driver data the count is 0, so neither loop gets to dereference data.
    const int count = data ? std::min<int>(std::min<int>(data->componentCount, kMaxComponents), kUnfMangCount) : 0;
    // Runs over every component, selected or not, before any row is built; the result is not used.
    if (install)
        for (int k = 0; k < count; ++k)
            if (UnfMang* u = dm.GetAt(k)) u->IsUpdatable(*data);
    // Appends a row with its first cell, then fills the rest at the index the control returned. A
    // negative index means the insert failed, and nothing more is written.
    auto add = [&](uint32_t item, const std::u16string cells[6]) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        it.pszText = const_cast<WCHAR*>(cells[0].c_str());
        it.lParam = static_cast<LPARAM>(item);
        int row = static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        if (row < 0) return;
        for (int c = 1; c < 6; ++c) SetCell(view, row, c, cells[c]);
        ListView_SetCheckState(view, row, TRUE);
    };
    for (int k = 0; k < count; ++k) {
        if (install && !data->IsCompSelected(k)) continue;
        UnfMang* u = dm.GetAt(k);
        if (!u || !u->IsLoaded()) continue;
        const UNFINFO* cur = u->GetCurUnf();
        const UNFINFO* pkg = u->GetUnfInfo();
        // Lists the current system's driver when the codes differ or the package is newer. The
        // same code with equal dates gives no row; a different code gives one even if the package
        // is older.
        if (cur && (cur->driverCode != pkg->driverCode || cur->date < pkg->date)) {
            std::u16string printers;
            for (int i = 0; i < u->GetPrinterCount(); ++i) printers += (i ? u", " : u"") + std::u16string(u->GetPrinterName(i));
            const WCHAR* os = GetOSDisplayName(cur->oscode);
            const std::u16string cells[6] = {u->GetDriverName(), printers.empty() ? u"-" : printers,
                                             u->installedVersion, u->packageVersion, os ? os : u"",
                                             CodeName(cur->driverCode)};
            add(UpdateRowData(k, -1), cells);
            u->SetSelected(true);
        }
        // An entry with oscode 0 ends the array. Each entry is matched with the first package
        // entry for the same system.
        for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode != 0; ++o) {
            const UNFINFO* media = nullptr;
            for (const UNFINFO& m : u->perOs)
                if (m.oscode == o->oscode) {
                    media = &m;
                    break;
                }
            // The same test as for the current system, turned round: skip if the package has
            // nothing for that system, or has the same code and no newer date.
            if (!media || (media->driverCode == o->driverCode && o->date >= media->date)) continue;
            const WCHAR* os = GetOSDisplayName(o->oscode);
            const std::u16string cells[6] = {u->GetDriverName(), u"-", Narrow16(o->version), Narrow16(media->version),
                                             os ? os : u"", CodeName(o->driverCode)};
            add(UpdateRowData(k, o->oscode), cells);
            u->SelectOtherOs(o->oscode, true);
        }
    }
    // Cleared only after the last row, so from here on ticks by the user reach OnItemChanged. The
    // button state is then set once for the whole list.
    filling_ = false;
    EnableInstall(CheckedRows() > 0 || UseCurrentDriver());
}

int PageUpdable::CheckedRows() const {
    HWND view = GetDlgItem(1159);
    int n = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)), checked = 0;
    for (int i = 0; i < n; ++i) checked += ListView_GetCheckState(view, i) ? 1 : 0;
    return checked;
}

// The tick counts only while the box is visible, so one left on a hidden box has no effect.
bool PageUpdable::UseCurrentDriver() const {
    HWND box = GetDlgItem(1149);
    return box && IsWindowVisible(box) && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The install button belongs to the partner page, the button bar; without a partner window this
// does nothing.
void PageUpdable::EnableInstall(bool on) {
    if (partner && partner->GetSafeHwnd()) EnableWindow(partner->GetDlgItem(1171), on);
}

void PageUpdable::OnItemChanged(int row, UINT newState) {
    if (filling_) return;
    // The check box is kept as a state image in bits 12 to 15: 1 is unticked, 2 is ticked, so
    // 0x2000 gives 2. Focus and highlight changes give 0 and are dropped below.
    const UINT image = (newState & LVIS_STATEIMAGEMASK) >> 12;
    if (image != 1 && image != 2) return;
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    // The component comes from the row's stored value, since skipped components make row numbers
    // differ from component numbers.
    if (!SendMessageW(GetDlgItem(1159), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return;
    const auto item = static_cast<uint32_t>(it.lParam);
    // The low word is the component, the high word the system, with 0xFFFF for the current one. So
    // 0xFFFF0003 is component 3 on this system, and 0x00050003 is component 3 for oscode 5.
    UnfMang* u = TheDrvMang().GetAt(static_cast<int>(item & 0xFFFF));
    if (!u) return;
    const bool on = image == 2;
    if ((item >> 16) == 0xFFFF)
        u->SetSelected(on);
    else
        u->SelectOtherOs(static_cast<int>(item >> 16), on);
    // One ticked row is enough to enable the button, so rows are counted only after an untick.
    if (on)
        EnableInstall(true);
    else if (CheckedRows() == 0 && !UseCurrentDriver())
        EnableInstall(false);
}

// Using the current driver greys the list but leaves its ticks, so clearing the box brings back
// the state they imply.
void PageUpdable::OnUseCurrent() {
    const bool use = SendMessageW(GetDlgItem(1149), BM_GETCHECK, 0, 0) == BST_CHECKED;
    EnableWindow(GetDlgItem(1159), !use);
    EnableInstall(use || CheckedRows() > 0);
}

BOOL PageUpdable::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1149 && code == BN_CLICKED) {
        OnUseCurrent();
        return TRUE;
    }
    return FALSE;
}

BOOL PageUpdable::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR*) {
    // The list is rebuilt each time the page is shown, with every row ticked again, so earlier
    // unticks are not kept.
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 142);
        FillList();
        HWND box = GetDlgItem(1149);
        EnableWindow(box, LatestDownloadFlag() == 0);
        ShowWindow(box, InstallMode() ? SW_SHOW : SW_HIDE);
        TakeWizardFont({&head_, &body_});
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<const NMHDR*>(lp);
        if (h && h->idFrom == 1159 && h->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
            // The cast holds only after the code check, as other notifications carry other
            // structures.
            auto* n = reinterpret_cast<const NMLISTVIEW*>(lp);
            if (n->uChanged & LVIF_STATE) OnItemChanged(n->iItem, n->uNewState);
        }
    }
    return FALSE;
}

// ---- button bar -----------------------------------------------------------------

const PAGETEXT* PageUpdableS::GetTextTable() const { return kUpdableSTexts; }

BOOL PageUpdableS::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageUpdableS::OnInitDialog() {
    PageCore::OnInitDialog();
    // Zero ends the list; the ids are those handled in OnCommand below.
    static const int kSubscribed[] = {1171, 1173, 1174, 1172, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kUpdableSLayout);
    return TRUE;
}

// The cast is unchecked, so this bar may only be paired with a PageUpdable. Without a partner the
// worker is told not to use the current driver.
void PageUpdableS::OnInstall() {
    auto* page = static_cast<PageUpdable*>(partner);
    RunUpdateWorker(*this, page && page->UseCurrentDriver());
}

BOOL PageUpdableS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1171: OnInstall(); return TRUE;
    // This button's own id is not passed on: it becomes 1178 in install mode and 1179 otherwise,
    // while 1174 and 1172 are sent unchanged.
    case 1173: SendCommand(InstallMode() ? 1178 : 1179); return TRUE;
    case 1174:
    case 1172: SendCommand(id); return TRUE;
    default: return FALSE;
    }
}
