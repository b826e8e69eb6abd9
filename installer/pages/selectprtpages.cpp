// The printer selection page and its button bar.
#include "selectprtpages.h"

#include <algorithm>
#include <vector>

#include "drvmang.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/commctrl.h"
#include "setupmang.h"

namespace {

const PAGETEXT kSelectTexts[] = {{1009, kNoText, 67, 0}, {1008, 36, kNoText, 0}, {1011, 39, kNoText, 0},
                                 {1016, 41, 71, 0},       {0, 0, 0, 0}};
const PAGETEXT kSelectSTexts[] = {{1025, 51, kNoText, 0}, {1026, 52, kNoText, 0}, {1024, 53, kNoText, 0},
                                  {1027, 54, kNoText, 0}, {0, 0, 0, 0}};
const PAGELAYOUT kSelectLayout[] = {
    {1008, 1, 2, 1, 40, 0}, {1009, 0, 3, 3, 37, 10}, {1011, 1, 32, 14, 8, 0}, {1016, 1, 3, 14, 8, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kSelectSLayout[] = {
    {1027, 1, 2, 1, 7, 0}, {1026, 1, 18, 1, 7, 0}, {1025, 1, 25, 1, 7, 0}, {1024, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

// wcscmp over UTF-16 texts; null counts as empty.
int Cmp(const WCHAR* a, const WCHAR* b) {
    a = a ? a : u"";
    b = b ? b : u"";
    while (*a && *a == *b) ++a, ++b;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

void SetCell(HWND view, int row, int col, const WCHAR* text) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<WCHAR*>(text ? text : u"");
    SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
}

}  // namespace

bool FoundPrinterBefore(const PRINTERENTRY& a, const PRINTERENTRY& b) {
    if ((a.installed != 0) != (b.installed != 0)) return !a.installed;
    if ((a.installedIPP != 0) != (b.installedIPP != 0)) return !a.installedIPP;
    if ((a.installedIPPS != 0) != (b.installedIPPS != 0)) return !a.installedIPPS;
    if (a.kind != b.kind && (a.kind == PRTKIND_USB || b.kind == PRTKIND_USB)) return a.kind == PRTKIND_USB;
    if (int c = Cmp(a.displayName, b.displayName)) return c < 0;
    return Cmp(a.address, b.address) < 0;
}

std::u16string MakeIppUrl(const WCHAR* address, bool secure) {
    std::u16string a = address ? address : u"";
    std::u16string out = secure ? u"https://" : u"http://";
    // A colon only appears in an IPv6 literal.
    if (a.find(u':') != std::u16string::npos && a.front() != u'[')
        out += u"[" + a + u"]";
    else
        out += a;
    return out + u"/ipp";
}

UINT SelectSetDataMessage() {
    static const UINT m = RegisterWindowMessageW(u"LTQUILLET-SELSMSG-SETDATA");
    return m;
}

// ---- selection page ---------------------------------------------------------

const PAGETEXT* PageSelectPrt::GetTextTable() const { return kSelectTexts; }

BOOL PageSelectPrt::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1011, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kSelectLayout);
    CheckRadioButton(hwnd_, 1008, 1008, 1008);
    HWND view = GetDlgItem(1009);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    static const struct {
        const WCHAR* text;
        int width;
    } kColumns[] = {{u"(Model)", 250}, {u"(Addr/Port)", 140}, {u"(Status)", 128}, {u"(Description)", 250},
                    {u"(Location)", 250}};
    int n = 0;
    for (const auto& c : kColumns) {
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = c.width;
        col.pszText = const_cast<WCHAR*>(c.text);
        SendMessageW(view, LVM_INSERTCOLUMNW, n++, reinterpret_cast<LPARAM>(&col));
    }
    found_.owner = &TheDrvMang();
    UpdateControlStates();
    return TRUE;
}

int PageSelectPrt::CheckedCount() const {
    HWND view = GetDlgItem(1009);
    int rows = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)), n = 0;
    for (int i = 0; i < rows; ++i) n += ListView_GetCheckState(view, i);
    return n;
}

void PageSelectPrt::UpdateControlStates() {
    if (!hwnd_ || !partner) return;
    if (HWND next = partner->GetDlgItem(1025)) EnableWindow(next, CheckedCount() > 0);
}

int PageSelectPrt::FillView() {
    HWND view = GetDlgItem(1009);
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < found_.GetCount(); ++i) {
        const PRINTERENTRY* p = found_.GetAt(i);
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        it.pszText = p->displayName ? p->displayName : const_cast<WCHAR*>(u"");
        it.lParam = i;
        if (SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)) != i) return 0;
        SetCell(view, i, 1, p->address);
        SetCell(view, i, 2, p->installed ? u"*UI.PrinterSelect:PInstalled*" : u"*UI.PrinterSelect:PUninstalled*");
        SetCell(view, i, 3, p->deviceDesc);
        SetCell(view, i, 4, p->deviceLocation);
    }
    // The first row decides: when it is not installed, every printer not
    // installed starts checked; otherwise none.
    const bool checkNew = found_.GetCount() > 0 && !found_.GetAt(0)->installed;
    for (int i = 0; i < found_.GetCount(); ++i) ListView_SetCheckState(view, i, checkNew && !found_.GetAt(i)->installed);
    return 1;
}

int PageSelectPrt::AddPrinters(const PRINTERENTRY* records, int count) {
    if (!hwnd_) return 0;
    for (int i = 0; i < count && records; ++i) found_.Add(&records[i]);
    std::stable_sort(found_.entries, found_.entries + found_.count,
                     [](const PRINTERENTRY* a, const PRINTERENTRY* b) { return FoundPrinterBefore(*a, *b); });
    int ok = FillView();
    UpdateControlStates();
    return ok;
}

void PageSelectPrt::ClearFound() {
    found_.Clear();
    if (hwnd_) SendMessageW(GetDlgItem(1009), LVM_DELETEALLITEMS, 0, 0);
    usbReported_ = netReported_ = false;
}

void PageSelectPrt::ResetSelectSetting() {
    ClearFound();
    if (hwnd_) CheckRadioButton(hwnd_, 1008, 1008, 1008);
    UpdateControlStates();
}

void PageSelectPrt::Search() {
    ClearFound();
    TheDrvMang().StartSearch(hwnd_);
    SendCommand(103);
    UpdateControlStates();
}

int PageSelectPrt::SetData() {
    HWND view = GetDlgItem(1009);
    int rows = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    std::vector<const PRINTERENTRY*> chosen;
    for (int i = 0; i < rows; ++i) {
        if (!ListView_GetCheckState(view, i)) continue;
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        if (const PRINTERENTRY* p = found_.GetAt(static_cast<int>(it.lParam))) chosen.push_back(p);
    }
    if (chosen.empty()) return 0;
    DrvMang& dm = TheDrvMang();
    dm.SetPrinterEntry(nullptr);
    for (const PRINTERENTRY* p : chosen)
        if (!dm.SetPrinterEntry(p)) return 0;
    return 1;
}

BOOL PageSelectPrt::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    const DrvMangMessages& m = GetDrvMangMessages();
    if (msg == m.srchUSB || msg == m.srchSNMP) {
        AddPrinters(reinterpret_cast<const PRINTERENTRY*>(lp), static_cast<int>(wp));
        (msg == m.srchUSB ? usbReported_ : netReported_) = true;
        *result = 1;
        return TRUE;
    }
    if (msg == SelectSetDataMessage()) {
        *result = SetData();
        return TRUE;
    }
    if (msg == WM_SHOWWINDOW && wp) {
        UpdateControlStates();
        SetHeaderText(WizardMainWindow(), 34);
        auto* app = static_cast<CQuilletApp*>(AfxGetApp());
        if (app && app->m_searchAgain) {
            app->m_searchAgain = 0;
            PostMessageW(GetDlgItem(1011), BM_CLICK, 0, 0);
        }
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<const NMHDR*>(lp);
        if (h && h->idFrom == 1009 && h->code == LVN_ITEMCHANGED) UpdateControlStates();
        return FALSE;
    }
    return FALSE;
}

BOOL PageSelectPrt::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    if (id == 1011) {
        Search();
        return TRUE;
    }
    if (id == 1016) {
        HWND view = GetDlgItem(1009);
        int rows = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < rows; ++i) ListView_SetCheckState(view, i, false);
        UpdateControlStates();
        return TRUE;
    }
    return FALSE;
}

// ---- button bar -------------------------------------------------------------

PageSelectPrtS::PageSelectPrtS() { SelectSetDataMessage(); }

const PAGETEXT* PageSelectPrtS::GetTextTable() const { return kSelectSTexts; }

BOOL PageSelectPrtS::CreateChild(HWND parent, const RECT& area) {
    if (!PageCore::CreateChild(parent, area)) return FALSE;
    LayoutControls(kSelectSLayout);
    return TRUE;
}

BOOL PageSelectPrtS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1027, 1026, 1025, 1024, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kSelectSLayout);
    return TRUE;
}

BOOL PageSelectPrtS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    if (id == 1025) {
        if (partner && SendMessageW(partner->GetSafeHwnd(), SelectSetDataMessage(), 0, 0)) SendCommand(1025);
        return TRUE;
    }
    if (id == 1027 || id == 1026 || id == 1024) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}
