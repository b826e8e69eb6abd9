// The printer selection page and its button bar.
#include "selectprtpages.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "addrpages.h"
#include "drvmang.h"
#include "drvnet.h"
#include "ltlib.h"
#include "manualpages.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/commctrl.h"
#include "rx/dbt.h"
#include "rx/winbase.h"
#include "searchpages.h"
#include "setupmang.h"

namespace {

const PAGETEXT kSelectTexts[] = {{1009, kNoText, 67, 0}, {1008, 36, kNoText, 0}, {1012, 37, 68, 0},
                                 {1010, 38, 69, 0},       {1011, 39, kNoText, 0}, {1015, 40, 70, 0},
                                 {1016, 41, 71, 0},       {1014, 50, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kSelectSTexts[] = {{1025, 51, kNoText, 0}, {1026, 52, kNoText, 0}, {1024, 53, kNoText, 0},
                                  {1027, 54, kNoText, 0}, {0, 0, 0, 0}};
// Controls 1009, 1017 and 1018 have identical rows and so lie on top of each other;
// UpdateControlStates disables or enables them together, and shows the view that is current.
const PAGELAYOUT kSelectLayout[] = {
    {1008, 1, 2, 1, 40, 0},  {1009, 0, 3, 3, 37, 10},  {1017, 0, 3, 3, 37, 10}, {1018, 0, 3, 3, 37, 10},
    {1010, 1, 23, 14, 8, 0}, {1011, 1, 32, 14, 8, 0},  {1015, 1, 32, 16, 8, 0}, {1016, 1, 3, 14, 8, 0},
    {1012, 1, 2, 17, 40, 0}, {1013, 1, 4, 19, 24, 0},  {1014, 1, 29, 19, 8, 0}, {1187, 1, 12, 14, 10, 0},
    {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kSelectSLayout[] = {
    {1027, 1, 2, 1, 7, 0}, {1026, 1, 18, 1, 7, 0}, {1025, 1, 25, 1, 7, 0}, {1024, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

// The order here matches ViewIndex, whose result indexes shown_ and sortDir_.
constexpr int kViews[3] = {kBasicView, kIppView, kIppsView};

// Anything that is neither the IPP nor the IPPS view counts as the basic one, index 0.
int ViewIndex(int view) { return view == kIppView ? 1 : view == kIppsView ? 2 : 0; }

// wcscmp over UTF-16 texts; null counts as empty.
int Cmp(const WCHAR* a, const WCHAR* b) {
    a = a ? a : u"";
    b = b ? b : u"";
    while (*a && *a == *b) ++a, ++b;
    // The order is by code unit, so it is case-sensitive and not numeric: "Z" (90) comes before
    // "a" (97), and "P10" before "P2" because '1' is less than '2'. A text that is a prefix of the
    // other comes first, as its terminator is 0.
    return static_cast<int>(*a) - static_cast<int>(*b);
}

std::u16string Text(int id, const char16_t* fallback) {
    WCHAR buf[1024];
    if (LangText(id, buf, 1024)) return buf;
    return fallback;
}

// Reports whether the control took the text, which lets FillView stop at the first refusal. The
// cast is needed because the structure's text pointer is not const; setting a cell does not write
// through it.
bool SetCell(HWND view, int row, int col, const WCHAR* text) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<WCHAR*>(text ? text : u"");
    return SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it)) != 0;
}

int RowCount(HWND view) { return static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)); }

// The item data is the printer's index in found_. Callers go through it because a row's position
// no longer matches that index once SortView has reordered the view.
LPARAM RowData(HWND view, int row) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
}

// One column of a view: its Lang.ini text, fallback and width.
struct Column {
    int textId;
    const char16_t* fallback;
    int width;
};

// The columns a view has under the protocol flags, in their order.
std::vector<Column> ColumnsOf(int view, bool basic, bool ipp, bool ipps) {
    // These five are columns 0 to 4 in each view; the protocol columns follow from 5. FillView
    // numbers its cells by the same rules, so a change here needs the same change there. With IPP
    // and IPPS supported, the basic view has IPP at 5 and IPPS at 6; with IPPS alone, IPPS is at
    // 5.
    std::vector<Column> c = {{42, u"(Model)", 250},
                             {43, u"(Addr/Port)", 140},
                             {44, u"(Status)", 128},
                             {47, u"(Description)", 250},
                             {48, u"(Location)", 250}};
    const Column kBasic{60, u"(Basic)", 128}, kIpp{61, u"(IPP)", 128}, kIpps{62, u"(IPPS)", 128};
    if (view == kBasicView) {
        if (ipp) c.push_back(kIpp);
        if (ipps) c.push_back(kIpps);
    } else if (view == kIppView) {
        if (basic) c.push_back(kBasic);
        if (ipps) c.push_back(kIpps);
    } else {
        if (basic) c.push_back(kBasic);
        if (ipp) c.push_back(kIpp);
    }
    return c;
}

// The address a chosen network printer is handed over with.
std::u16string AddressOf(const PRINTERENTRY& p) {
    if (p.ipv4) {
        const BYTE* b = reinterpret_cast<const BYTE*>(&p.ipv4);
        char text[20];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        return std::u16string(text, text + std::char_traits<char>::length(text));
    }
    return p.address ? p.address : u"";
}

// Holds a page's control states for a scope (see statesHeld_).
class HoldStates {
public:
    // The holder keeps a pointer to the page's counter, so the page must outlive it. Counting lets
    // holds nest: the states stay held until the last one is released.
    explicit HoldStates(int& held) : held_(&held) { ++*held_; }
    ~HoldStates() { Release(); }
    HoldStates(const HoldStates&) = delete;
    HoldStates& operator=(const HoldStates&) = delete;
    // Clearing held_ makes a second call harmless, so the destructor does not count down again
    // after an explicit release. Callers release early because UpdateControlStates does nothing
    // while the counter is above zero.
    void Release() {
        if (held_) --*held_;
        held_ = nullptr;
    }

private:
    int* held_;
};

// The registration of the device notices: kept for the process, and made
// again only for a new page window (a new wizard run in the same process).
HDEVNOTIFY g_deviceNotify = nullptr;
HWND g_deviceWindow = nullptr;

// The registration calls of "user32.dll", found by name once: the library
// stays loaded for the process (as it always is for a program with
// windows), so a new page window does not load and unload it again.
using RegisterFn = HDEVNOTIFY (*)(HANDLE, void*, DWORD);
using UnregisterFn = BOOL (*)(HDEVNOTIFY);
struct DeviceCalls {
    RegisterFn registerFn = nullptr;
    UnregisterFn unregisterFn = nullptr;
};

// The initialiser runs once, on the first call, and a failed lookup is remembered as well. Each
// pointer can be null on its own, so callers test the one they use.
const DeviceCalls& User32DeviceCalls() {
    static const DeviceCalls calls = [] {
        DeviceCalls c;
        HMODULE user32 = LoadLibraryA("user32.dll");
        if (!user32) return c;
        c.registerFn = reinterpret_cast<RegisterFn>(GetProcAddress(user32, "RegisterDeviceNotificationW"));
        c.unregisterFn = reinterpret_cast<UnregisterFn>(GetProcAddress(user32, "UnregisterDeviceNotification"));
        // The library is released when neither function was found; otherwise the stored pointers
        // need it to stay loaded.
        if (!c.registerFn && !c.unregisterFn) FreeLibrary(user32);
        return c;
    }();
    return calls;
}

// The device notices arrive at the page as WM_DEVICECHANGE, which its OnMessage turns into a new
// search. If registering fails, g_deviceNotify is null and the next call tries again, even for the
// same window.
void RegisterForDevices(HWND page) {
    if (g_deviceNotify && g_deviceWindow == page) return;
    const DeviceCalls& calls = User32DeviceCalls();
    if (!calls.registerFn) return;
    // The old registration belongs to the previous page window and is given up before its handle
    // is overwritten.
    if (g_deviceNotify && calls.unregisterFn) calls.unregisterFn(g_deviceNotify);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    // The structure's size: three DWORDs (12), a GUID (16) and one WCHAR (2) make 30, padded to
    // 32.
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    g_deviceNotify = calls.registerFn(page, &filter, 0);
    g_deviceWindow = page;
}

}  // namespace

// Printers not yet installed come first, then those not installed over IPP, then over IPPS; after
// that USB goes before the rest, and names and addresses decide. An uninstalled network printer
// "Z" thus precedes an installed USB printer "A". FillView relies on this, as its first row
// decides the check marks. Flags are compared as zero or nonzero, so 1 and 2 are equal.
bool FoundPrinterBefore(const PRINTERENTRY& a, const PRINTERENTRY& b) {
    if ((a.installed != 0) != (b.installed != 0)) return !a.installed;
    if ((a.installedIPP != 0) != (b.installedIPP != 0)) return !a.installedIPP;
    if ((a.installedIPPS != 0) != (b.installedIPPS != 0)) return !a.installedIPPS;
    if (a.kind != b.kind && (a.kind == PRTKIND_USB || b.kind == PRTKIND_USB)) return a.kind == PRTKIND_USB;
    if (int c = Cmp(a.displayName, b.displayName)) return c < 0;
    return Cmp(a.address, b.address) < 0;
}

std::u16string MakeIppUrl(const WCHAR* address, bool secure) {
    const std::u16string_view a = address ? address : u"";
    // A colon only appears in an IPv6 literal.
    const bool bracket = a.find(u':') != std::u16string_view::npos && a.front() != u'[';
    std::u16string out;
    out.reserve(a.size() + 14);
    out += secure ? u"https://" : u"http://";
    if (bracket) out += u'[';
    out += a;
    if (bracket) out += u']';
    out += u"/ipp";
    return out;
}

// The button bar sends this message to the page to have the choice handed over; both sides get the
// number here, so they agree on it.
UINT SelectSetDataMessage() {
    static const UINT m = RegisterWindowMessageW(u"LTQUILLET-SELSMSG-SETDATA");
    return m;
}

// ---- selection page ---------------------------------------------------------

PageSelectPrt::PageSelectPrt() {
    // 1 sorts upwards and -1 downwards, so the first click on a column sorts it upwards.
    for (auto& v : sortDir_) std::fill(std::begin(v), std::end(v), 1);
}

PageSelectPrt::~PageSelectPrt() = default;

const PAGETEXT* PageSelectPrt::GetTextTable() const { return kSelectTexts; }

// The page starts at the parent's left edge whatever area says; the caller's rectangle is left
// unchanged.
BOOL PageSelectPrt::CreateChild(HWND parent, const RECT& area) {
    RECT a = area;
    a.left = 0;
    return PageCore::CreateChild(parent, a);
}

bool PageSelectPrt::HasProtocol(int view) const {
    return view == kBasicView ? protoBasic_ : view == kIppView ? protoIPP_ : protoIPPS_;
}

bool PageSelectPrt::ListMode() const { return IsDlgButtonChecked(hwnd_, 1008) == BST_CHECKED; }

// The columns are inserted with their headings when the dialog is set up;
// the text refresh that follows at once in its initialisation then leaves
// them (headingsFresh_), and every later one (a language change) sets the
// headings again. Each heading is read once for the three views.
void PageSelectPrt::InsertColumns(bool setTextsOnly) {
    std::vector<std::pair<int, std::u16string>> headings;
    // There are eight distinct heading ids: the five shared ones and one for each protocol.
    headings.reserve(8);
    auto heading = [&](const Column& c) -> std::u16string& {
        for (auto& h : headings)
            if (h.first == c.textId) return h.second;
        return headings.emplace_back(c.textId, Text(c.textId, c.fallback)).second;
    };
    for (int view : kViews) {
        HWND v = GetDlgItem(view);
        int n = 0;
        for (const Column& c : ColumnsOf(view, protoBasic_, protoIPP_, protoIPPS_)) {
            LVCOLUMNW col{};
            std::u16string& text = heading(c);
            col.pszText = text.data();
            // Setting the text alone leaves the column widths as they are, including those the
            // user has dragged.
            if (setTextsOnly) {
                col.mask = LVCF_TEXT;
                SendMessageW(v, LVM_SETCOLUMNW, n++, reinterpret_cast<LPARAM>(&col));
            } else {
                col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
                col.fmt = LVCFMT_CENTER;
                col.cx = c.width;
                SendMessageW(v, LVM_INSERTCOLUMNW, n++, reinterpret_cast<LPARAM>(&col));
            }
        }
    }
}

BOOL PageSelectPrt::OnInitDialog() {
    // The protocol flags and the columns come first: the base's text
    // refresh fills the views and the combo box by them.
    SetupMang& setup = TheSetupMang();
    // The base initialisation may reach UpdateControlStates through the text refresh, before the
    // mode is chosen. Holding the states until the end replaces those passes with one over the
    // finished dialog.
    HoldStates hold(statesHeld_);
    protoBasic_ = setup.IsProtocolSupported(PROTO_USB | PROTO_RAW | PROTO_LPR) != 0;
    // The IPP and IPPS views need an OS code of at least 0x900 as well as the setup's support.
    const bool w2k = GetOsCode() >= 0x900;
    protoIPP_ = w2k && setup.IsProtocolSupported(PROTO_IPP);
    protoIPPS_ = w2k && setup.IsProtocolSupported(PROTO_IPPS);
    for (int view : kViews)
        SendMessageW(GetDlgItem(view), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    InsertColumns(false);
    headingsFresh_ = true;
    comment_.SubclassWindow(GetDlgItem(1013));
    found_.owner = &TheDrvMang();
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1010, 1011, 1015, 1014, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kSelectLayout);
    // The page starts in list mode: 1008 is checked and the other radio buttons up to 1012 are
    // cleared.
    CheckRadioButton(hwnd_, 1008, 1012, 1008);
    RegisterForDevices(hwnd_);
    // Where automatic addresses are allowed, the button starts disabled and waits for
    // OnItemChanged to find a suitable printer; otherwise it is hidden.
    if (HWND b = GetDlgItem(1015)) {
        if (setup.AutoIPAllowed())
            EnableWindow(b, FALSE);
        else
            ShowWindow(b, SW_HIDE);
    }
    hold.Release();
    UpdateControlStates();
    return TRUE;
}

void PageSelectPrt::SetPlaceholder() {
    // Text the user has entered must survive a language change, so the placeholder goes only into
    // an empty field.
    if (comment_.IsEmpty()) comment_.SetPlaceholder(Text(49, u"** Specify Printer Here **"));
}

// Runs during initialisation and again on each language change, so it rebuilds the combo box from
// nothing. It needs the protocol flags to be set already.
void PageSelectPrt::RefreshExtraTexts() {
    if (!hwnd_) return;
    if (!headingsFresh_) InsertColumns(true);
    headingsFresh_ = false;
    FillViews();
    HWND combo = GetDlgItem(1187);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    struct Item {
        bool present;
        int textId;
        const char16_t* fallback;
        int view;
    } items[] = {{protoBasic_, 57, u"(Basic)", kBasicView},
                 {protoIPP_, 58, u"(IPP)", kIppView},
                 {protoIPPS_, 59, u"(IPPS)", kIppsView}};
    int added = 0;
    for (const Item& i : items) {
        if (!i.present) continue;
        std::u16string t = Text(i.textId, i.fallback);
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        // An entry's position depends on which protocols are present, so the view id travels as
        // item data and OnCommand reads it from there.
        SendMessageW(combo, CB_SETITEMDATA, at, i.view);
        // A defaultView_ of 0 means none has been chosen yet. The first protocol present then
        // becomes both default and current view; later refreshes leave them alone.
        if (added++ == 0 && defaultView_ == 0) defaultView_ = currentView_ = i.view;
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // With a single view there is nothing to choose, so the combo box is hidden.
    ShowWindow(combo, added > 1 ? SW_SHOW : SW_HIDE);
    UpdateControlStates();
    SetPlaceholder();
}

int PageSelectPrt::CheckedCount() const {
    HWND view = GetDlgItem(currentView_);
    int rows = RowCount(view), n = 0;
    for (int i = 0; i < rows; ++i) n += ListView_GetCheckState(view, i) ? 1 : 0;
    return n;
}

bool PageSelectPrt::AnyChecked() const {
    // Stops at the first checked row (after a fill, the first row whenever
    // any is checked).
    HWND view = GetDlgItem(currentView_);
    for (int i = 0, rows = RowCount(view); i < rows; ++i)
        if (ListView_GetCheckState(view, i)) return true;
    return false;
}

// Derives the states from the mode, the current view and the check marks, so callers change those
// first and then call this. Before the window exists, or while a HoldStates is active, it does
// nothing.
void PageSelectPrt::UpdateControlStates() {
    if (!hwnd_ || statesHeld_) return;
    const bool list = ListMode();
    for (int id : {1009, 1017, 1018, 1011, 1016, 1187}) EnableWindow(GetDlgItem(id), list);
    EnableWindow(GetDlgItem(1010), list && TheSetupMang().GetIPMode() != 6);
    EnableWindow(GetDlgItem(1015), list && addrSettable_);
    EnableWindow(GetDlgItem(1013), !list);
    EnableWindow(GetDlgItem(1014), !list);
    for (int view : kViews) ShowWindow(GetDlgItem(view), view == currentView_ ? SW_SHOW : SW_HIDE);
    // The button bar's 1025 opens when there is something to hand over: a checked row in list
    // mode, text in the field in manual mode. The bar may not be attached or created yet.
    if (partner)
        if (HWND next = partner->GetDlgItem(1025))
            EnableWindow(next, list ? AnyChecked() : !comment_.IsEmpty());
}

// Brings one view in line with found_ and returns 0 when the control refuses a row or a cell.
// shown_ holds the records by row for the next call; it is emptied on failure, which forces a
// complete rebuild then.
int PageSelectPrt::FillView(int view, const CellTexts& t) {
    HWND v = GetDlgItem(view);
    std::vector<const PRINTERENTRY*>& shown = shown_[ViewIndex(view)];
    auto avail = [&](bool on) { return on ? t.available.c_str() : t.unavailable.c_str(); };
    // A printer at ippLevel 1 appears in the basic and IPP views, one at level 2 in all three, and
    // any other level in the basic view alone.
    auto inView = [&](const PRINTERENTRY* p) {
        return view == kBasicView || (view == kIppView ? p->ippLevel == 1 || p->ippLevel == 2 : p->ippLevel == 2);
    };
    auto installedHere = [&](const PRINTERENTRY* p) {
        return (view == kBasicView ? p->installed : view == kIppView ? p->installedIPP : p->installedIPPS) != 0;
    };
    // The rows the view gets, in list order, with their list indexes.
    std::vector<std::pair<const PRINTERENTRY*, int>> rows;
    if (HasProtocol(view))  // a view of a protocol the setup lacks is never shown
        for (int i = 0; i < found_.GetCount(); ++i)
            if (inView(found_.GetAt(i))) rows.emplace_back(found_.GetAt(i), i);
    // The first row decides the initial check marks: when its printer is not
    // installed over the view's protocol, every such row is checked.
    const bool checkNew = !rows.empty() && !installedHere(rows.front().first);
    // The check mark is a state image number in bits 12 to 15: 2 << 12 is 0x2000, checked, and 1
    // << 12 is 0x1000, unchecked.
    auto stateOf = [&](const PRINTERENTRY* p) { return (checkNew && !installedHere(p) ? 2u : 1u) << 12; };
    // The rows already shown stay when they are still in list order among the
    // new ones (no column sort since): only the new rows are inserted.
    bool keep = !shown.empty() && static_cast<int>(shown.size()) == RowCount(v);
    if (keep) {
        // Tests whether shown is a subsequence of rows. With A, C shown and A, B, C wanted, k
        // reaches 2 and the rows stay; with C, A wanted, k stops at 1 and the view is rebuilt.
        // Comparing pointers works because AddPrinters moves the pointers and not the records.
        size_t k = 0;
        for (const auto& r : rows)
            if (k < shown.size() && shown[k] == r.first) ++k;
        keep = k == shown.size();
    }
    if (!keep) {
        SendMessageW(v, LVM_DELETEALLITEMS, 0, 0);
        shown.clear();
    }
    // Kept rows get their new list index and check mark where they are; new
    // rows are appended; one sort by list index then puts every row in place.
    std::vector<const PRINTERENTRY*> now;
    now.reserve(rows.size());
    // For A, C shown and A, B, C wanted, A and C keep rows 0 and 1 with data 0 and 2, while B is
    // appended as row 2 with data 1. The final sort by item data gives A, B, C.
    size_t k = 0;
    int next = static_cast<int>(shown.size());
    bool appended = false;
    for (const auto& [p, index] : rows) {
        now.push_back(p);
        if (k < shown.size() && shown[k] == p) {
            LVITEMW it{};
            it.mask = LVIF_PARAM | LVIF_STATE;
            it.iItem = static_cast<int>(k);
            it.lParam = index;
            it.stateMask = LVIS_STATEIMAGEMASK;
            // The mark is set afresh by the same rule as for new rows, whatever the user had
            // chosen before.
            it.state = stateOf(p);
            SendMessageW(v, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            ++k;
            continue;
        }
        const int row = next++;
        // A sort is needed if a kept row still has to follow this new one; rows added behind all
        // kept ones are in place already.
        appended = appended || k < shown.size();
        const bool inst = installedHere(p);
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        it.iItem = row;
        // What the device gave is shown with its control characters escaped.
        std::u16string name = LTshownDeviceText(p->displayName ? p->displayName : u"");
        it.pszText = name.data();
        it.lParam = index;
        it.stateMask = LVIS_STATEIMAGEMASK;
        it.state = stateOf(p);
        // The following cells are written by row number, so the control must have put the row
        // exactly where it was expected.
        if (SendMessageW(v, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)) != row) {
            shown.clear();
            return 0;
        }
        // The basic view shows the address itself, the others its URL.
        std::u16string url;
        // When a URL is shown, address points into url, which therefore has to live until the
        // cells are written.
        const WCHAR* address = p->address;
        if (view != kBasicView) {
            url = MakeIppUrl(p->address, view == kIppsView);
            address = url.c_str();
        }
        bool ok = SetCell(v, row, 1, address) &&
                  SetCell(v, row, 2, inst ? t.installed.c_str() : t.notInstalled.c_str()) &&
                  SetCell(v, row, 3, LTshownDeviceText(p->deviceDesc ? p->deviceDesc : u"").c_str()) &&
                  SetCell(v, row, 4, LTshownDeviceText(p->deviceLocation ? p->deviceLocation : u"").c_str());
        // The column number advances for supported protocols and not for missing ones, in step
        // with ColumnsOf.
        int col = 5;
        if (view == kBasicView) {
            if (ok && protoIPP_) ok = SetCell(v, row, col++, avail(p->ippLevel == 1 || p->ippLevel == 2));
            if (ok && protoIPPS_) ok = SetCell(v, row, col++, avail(p->ippLevel == 2));
        } else if (view == kIppView) {
            // Every printer counts as reachable over the basic protocols, and one in the IPPS view
            // has level 2, which includes IPP; those cells need no test.
            if (ok && protoBasic_) ok = SetCell(v, row, col++, t.available.c_str());
            if (ok && protoIPPS_) ok = SetCell(v, row, col++, avail(p->ippLevel == 2));
        } else {
            if (ok && protoBasic_) ok = SetCell(v, row, col++, t.available.c_str());
            if (ok && protoIPP_) ok = SetCell(v, row, col++, t.available.c_str());
        }
        if (!ok) {
            shown.clear();
            return 0;
        }
    }
    // A new row that belongs before a kept one: the rows go in list order.
    if (appended) {
        auto byIndex = [](LPARAM a, LPARAM b, LPARAM) -> int { return a < b ? -1 : a > b ? 1 : 0; };
        // The control passes the item data of two rows to the callback, not their row numbers. The
        // plus sign turns the lambda into a plain function pointer.
        SendMessageW(v, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+byIndex));
    }
    shown = std::move(now);
    return 1;
}

// The texts are read once for the three views. A view that fails ends the loop, and filling_ is
// cleared either way, since OnItemChanged ignores notices while it is set.
int PageSelectPrt::FillViews() {
    // The views' own change notices are not the user's while they are filled.
    filling_ = true;
    const CellTexts t{Text(45, u"*UI.PrinterSelect:PInstalled*"), Text(46, u"*UI.PrinterSelect:PUninstalled*"),
                      Text(65, u"*UI.PrinterSelect:PAvailable*"), Text(66, u"*UI.PrinterSelect:PUnavailable*")};
    int ok = 1;
    for (int view : kViews)
        if (!FillView(view, t)) {
            ok = 0;
            break;
        }
    filling_ = false;
    return ok;
}

// The records are copied, so the caller keeps its own. With no records, the list is still put in
// order and the views refilled. Returns 0 without a window, when the larger array cannot be had,
// or when a view cannot be filled.
int PageSelectPrt::AddPrinters(const PRINTERENTRY* records, int count) {
    if (!hwnd_) return 0;
    // The copies go in with one growth of the list.
    const int kept = found_.count;
    if (records && count > 0) {
        auto** grown = new (std::nothrow) PRINTERENTRY*[static_cast<size_t>(found_.count) + count];
        if (!grown) return 0;
        // The pointers move to the new array while the records stay where they are; shown_ depends
        // on that. If the array cannot be allocated, the old list is untouched.
        std::copy(found_.entries, found_.entries + found_.count, grown);
        int n = found_.count;
        for (int i = 0; i < count; ++i) {
            auto* e = new (std::nothrow) PRINTERENTRY;
            // When memory runs out midway, the copies made so far are kept, and n counts just
            // those.
            if (!e) break;
            e->CopyFrom(records[i]);
            grown[n++] = e;
        }
        delete[] found_.entries;
        found_.entries = grown;
        found_.count = n;
    }
    auto before = [](const PRINTERENTRY* a, const PRINTERENTRY* b) { return FoundPrinterBefore(*a, *b); };
    PRINTERENTRY** const first = found_.entries;
    PRINTERENTRY** const mid = first + kept;
    PRINTERENTRY** const last = first + found_.count;
    // The kept part is normally in order already: then only the new records
    // are sorted and merged in behind their equals, which gives the order a
    // stable sort of the whole list gives.
    if (std::is_sorted(first, mid, before)) {
        std::stable_sort(mid, last, before);
        std::inplace_merge(first, mid, last, before);
    } else {
        std::stable_sort(first, last, before);
    }
    selected_ = nullptr;
    addrSettable_ = false;
    int ok = FillViews();
    UpdateControlStates();
    return ok;
}

// selected_ and shown_ point at the records freed here and must go with them. A stale entry in
// shown_ could match a new record that got the same memory, and FillView would then take an old
// row for the new printer.
void PageSelectPrt::ClearFound() {
    found_.Clear();
    selected_ = nullptr;
    addrSettable_ = false;
    if (hwnd_)
        for (int view : kViews) SendMessageW(GetDlgItem(view), LVM_DELETEALLITEMS, 0, 0);
    for (auto& rows : shown_) rows.clear();
    usbReported_ = netReported_ = false;
}

void PageSelectPrt::ResetSelectSetting() {
    SetupMang& setup = TheSetupMang();
    HoldStates hold(statesHeld_);
    if (hwnd_) {
        // With OS code 0x500, LPR supported, no own monitor and no "LPR Port" monitor installed,
        // the page falls back to manual entry, and the list choice is disabled.
        const bool nt4Manual = GetOsCode() == 0x500 && !setup.IsOSTRELMonitor() &&
                               setup.IsProtocolSupported(PROTO_LPR) && !LTfindMonitor("LPR Port");
        CheckDlgButton(hwnd_, 1012, nt4Manual ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hwnd_, 1008, nt4Manual ? BST_UNCHECKED : BST_CHECKED);
        if (nt4Manual) {
            EnableWindow(GetDlgItem(1008), FALSE);
            EnableWindow(GetDlgItem(1009), FALSE);
        }
        SetDlgItemTextW(hwnd_, 1013, u"");
    }
    ClearFound();
    manual_.Release();
    if (hwnd_) SetPlaceholder();
    // Drops an address set by the search settings dialog, so the next search is a general one
    // again.
    TheDrvMang().SetSNMPSearchUC(0, nullptr, nullptr);
    TheSrchManu().ResetResult();
    if (setAddr_) TheSetAddr().ClearFields();
    for (auto& v : sortDir_) std::fill(std::begin(v), std::end(v), 1);
    if (defaultView_) currentView_ = defaultView_;
    if (hwnd_) SendMessageW(GetDlgItem(1187), CB_SETCURSEL, 0, 0);
    // UpdateControlStates returns at once while the hold lasts, so it is released before the call.
    hold.Release();
    UpdateControlStates();
}

// The old results go first, as they reset the report flags. ForgetEnd comes before StartSearch so
// that an end reported before the wait dialog opens is not lost. Unread answers are shown if both
// searches have reported by the time the wait is over.
void PageSelectPrt::Search() {
    ClearFound();
    for (auto& v : sortDir_) std::fill(std::begin(v), std::end(v), 1);
    TheSearching().ForgetEnd();
    TheDrvMang().StartSearch(hwnd_);
    SendCommand(103);
    if (BothReported()) SayUnreadAnswers();
    UpdateControlStates();
}

void PageSelectPrt::SortView(int column) {
    HWND v = GetDlgItem(currentView_);
    // A view has at most seven columns, 0 to 6, so the clamp keeps the index inside the array.
    int& stored = sortDir_[ViewIndex(currentView_)][std::clamp(column, 0, 6)];
    const int dir = stored;
    // The stored direction is flipped for the next click, while this sort uses the old value: 1 on
    // the first click, -1 on the second.
    stored = -dir;
    // The texts of the clicked column, by item data, read once.
    struct Ctx {
        // The texts are kept by found_ index because the callback receives item data, and row
        // numbers change while the control sorts.
        std::vector<std::u16string> texts;
        int dir;
    } ctx{std::vector<std::u16string>(found_.GetCount()), dir};
    const int rows = RowCount(v);
    std::vector<WCHAR> buf(2048);
    for (int r = 0; r < rows; ++r) {
        // The row's item data and the clicked column's text in one request.
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = r;
        it.iSubItem = column;
        it.pszText = buf.data();
        it.cchTextMax = 2048;
        buf[0] = 0;
        if (!SendMessageW(v, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) continue;
        // Item data outside found_ has no slot in texts; the callback treats such a row as having
        // an empty text.
        if (it.lParam < 0 || it.lParam >= found_.GetCount()) continue;
        ctx.texts[it.lParam] = buf.data();
    }
    auto compare = [](LPARAM a, LPARAM b, LPARAM user) -> int {
        auto* c = reinterpret_cast<Ctx*>(user);
        auto text = [&](LPARAM i) { return i >= 0 && i < static_cast<LPARAM>(c->texts.size()) ? c->texts[i].c_str() : u""; };
        return Cmp(text(a), text(b)) * c->dir;
    };
    // The message is sent and the sort is finished on return, so ctx can live on the stack.
    SendMessageW(v, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&ctx), reinterpret_cast<LPARAM>(+compare));
    // The rows are in column order now: the next fill builds the view anew.
    shown_[ViewIndex(currentView_)].clear();
}

void PageSelectPrt::OnItemChanged(const NMHDR* h, LPARAM lp) {
    // Notices caused by filling or by clearing the marks are ignored, as are those from the views
    // that are not current.
    if (filling_ || static_cast<int>(h->idFrom) != currentView_) return;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lp);
    // The state image is 1 for a mark just cleared and 2 for one just set; 0 means the change was
    // something else, such as the selection.
    const UINT image = (nm->uNewState & LVIS_STATEIMAGEMASK) >> 12;
    if (partner)
        if (HWND next = partner->GetDlgItem(1025)) {
            // Setting a mark settles the button at once; clearing one needs a look at the other
            // rows, as another may still be checked.
            if (image == 1 && !AnyChecked()) EnableWindow(next, FALSE);
            if (image == 2) EnableWindow(next, TRUE);
        }
    addrSettable_ = false;
    selected_ = nullptr;
    HWND v = GetDlgItem(currentView_);
    int row = static_cast<int>(SendMessageW(v, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row >= 0) {
        PRINTERENTRY* p = found_.GetAt(static_cast<int>(RowData(v, row)));
        // The address button applies to a selected network printer flagged autoIP; any other
        // selection leaves selected_ null and the button disabled.
        if (p && p->kind == PRTKIND_SNMP && p->autoIP) {
            selected_ = p;
            addrSettable_ = true;
        }
    }
    EnableWindow(GetDlgItem(1015), addrSettable_);
}

// Hands the user's choice to the driver manager and returns 1 when at least one printer was
// accepted. The button bar goes on to the next step by this result.
int PageSelectPrt::SetData() {
    DrvMang& dm = TheDrvMang();
    dm.SetPrinterEntry(nullptr);
    if (ListMode()) {
        HWND view = GetDlgItem(currentView_);
        int rows = RowCount(view), handed = 0;
        for (int i = 0; i < rows; ++i) {
            if (!ListView_GetCheckState(view, i)) continue;
            const PRINTERENTRY* p = found_.GetAt(static_cast<int>(RowData(view, i)));
            if (!p) continue;
            // The kind and address are changed on a copy, so found_ keeps what the search
            // reported.
            PRINTERENTRY copy;
            copy.CopyFrom(*p);
            if (p->kind == PRTKIND_SNMP || p->kind == PRTKIND_IPP || p->kind == PRTKIND_IPPS) {
                std::u16string address = AddressOf(*p);
                if (currentView_ == kBasicView) {
                    copy.kind = PRTKIND_SNMP;
                } else {
                    copy.kind = currentView_ == kIppView ? PRTKIND_IPP : PRTKIND_IPPS;
                    address = MakeIppUrl(address.c_str(), currentView_ == kIppsView);
                }
                std::free(copy.address);
                copy.address = DupStrW(address.c_str());
            }
            // A refused entry ends the handover with 0, even if earlier ones were accepted.
            if (!dm.SetPrinterEntry(&copy)) return 0;
            ++handed;
        }
        return handed ? 1 : 0;
    }
    // Manual mode: the placeholder is no address.
    WCHAR text[1024] = {};
    if (!comment_.IsEmpty()) GetDlgItemTextW(hwnd_, 1013, text, 1024);
    // If the text is still the address of the printer found through the manual search, that record
    // is used and no new lookup is made. An edited text is resolved below.
    if (manual_.address && text[0] && Cmp(manual_.address, text) == 0) return dm.SetPrinterEntry(&manual_) ? 1 : 0;
    int status = -1;
    PRINTERENTRY* r = text[0] ? ResolvePrinterAddress(&dm, text, &status) : nullptr;
    if (r) {
        int ok = dm.SetPrinterEntry(r);
        // The record from ResolvePrinterAddress is owned here and is deleted whether or not it was
        // accepted.
        delete r;
        return ok ? 1 : 0;
    }
    // Text 109 covers an empty field and a status left at -1; text 110 covers the other failures.
    std::u16string msg = status == -1 || !text[0] ? Text(109, u"*Printer Not Found*") : Text(110, u"*Printer Not Found*");
    MessageBoxLang(msg.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    return 0;
}

BOOL PageSelectPrt::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    const DrvMangMessages& m = GetDrvMangMessages();
    // Both searches report the same way, with wp as the record count and lp as the records. An
    // empty report still counts, so the wait can end when nothing was found.
    if (msg == m.srchUSB || msg == m.srchSNMP) {
        AddPrinters(reinterpret_cast<const PRINTERENTRY*>(lp), static_cast<int>(wp));
        (msg == m.srchUSB ? usbReported_ : netReported_) = true;
        if (BothReported()) TheSearching().End();
        *result = 1;
        return TRUE;
    }
    if (msg == SelectSetDataMessage()) {
        *result = SetData();
        return TRUE;
    }
    if (msg == WM_DEVICECHANGE) {
        // A USB device coming or going makes the list out of date; while the page is hidden no
        // search is started.
        if ((wp == static_cast<WPARAM>(DBT_DEVICEARRIVAL) || wp == static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE)) &&
            IsWindowVisible(hwnd_))
            Search();
        *result = TRUE;
        return TRUE;
    }
    if (msg == WM_SHOWWINDOW && wp) {
        UpdateControlStates();
        SetHeaderText(WizardMainWindow(), 34);
        auto* app = static_cast<CQuilletApp*>(AfxGetApp());
        if (app && app->m_searchAgain) {
            // The request is cleared before it is carried out, so showing the page again does not
            // repeat it. The click is posted and reaches OnCommand after the show message has been
            // handled.
            app->m_searchAgain = 0;
            PostMessageW(GetDlgItem(1011), BM_CLICK, 0, 0);
        }
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<const NMHDR*>(lp);
        if (!h || (h->idFrom != kBasicView && h->idFrom != kIppView && h->idFrom != kIppsView)) return FALSE;
        if (h->code == static_cast<UINT>(LVN_ITEMCHANGED)) OnItemChanged(h, lp);
        // SortView works on currentView_, so clicks on another view's header are passed over.
        if (h->code == static_cast<UINT>(LVN_COLUMNCLICK) && static_cast<int>(h->idFrom) == currentView_)
            SortView(reinterpret_cast<const NMLISTVIEW*>(lp)->iSubItem);
        return FALSE;
    }
    return FALSE;
}

BOOL PageSelectPrt::OnCommand(WORD id, WORD code, HWND control) {
    if (id == 1013) {
        // The field sees the notice first, because UpdateControlStates then asks it whether it is
        // empty.
        comment_.OnParentCommand(id, code, control);
        if (code == EN_CHANGE) UpdateControlStates();
        return TRUE;
    }
    if (id == 1187) {
        if (code == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(1187);
            LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            // With no selection the index is -1; data then becomes 0 and the current view stays.
            LRESULT data = sel >= 0 ? SendMessageW(combo, CB_GETITEMDATA, sel, 0) : 0;
            if (data > 0) currentView_ = static_cast<int>(data);
            UpdateControlStates();
        }
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1008:
    case 1012: UpdateControlStates(); return TRUE;
    case 1011: Search(); return TRUE;
    case 1016: {
        HWND view = GetDlgItem(currentView_);
        // Without this, each cleared mark would run OnItemChanged and its scan of the rows; one
        // update at the end does the work instead.
        filling_ = true;
        for (int i = 0, rows = RowCount(view); i < rows; ++i) ListView_SetCheckState(view, i, false);
        filling_ = false;
        UpdateControlStates();
        return TRUE;
    }
    case 1010: {
        // Cleared beforehand so that a value left by an earlier dialog is not taken for a
        // confirmation of this one.
        confirmed = nullptr;
        SendCommand(1010);
        if (confirmed == &TheSrchSet()) {
            ClearFound();
            const PRINTERLIST& r = TheSrchSet().Results();
            // AddPrinters copies each record, so the dialog keeps its results.
            for (int i = 0; i < r.GetCount(); ++i) AddPrinters(r.GetAt(i), 1);
            // The settings dialog has run the search itself, so the page counts both reports as
            // received.
            usbReported_ = netReported_ = true;
        }
        UpdateControlStates();
        return TRUE;
    }
    case 1014: {
        confirmed = nullptr;
        SendCommand(1014);
        if (confirmed == &TheSrchManu() && TheSrchManu().Result()) {
            manual_.Release();
            // A copy is kept so that SetData can compare its address with the field and reuse the
            // record.
            manual_.CopyFrom(*TheSrchManu().Result());
            comment_.OnSetFocus();
            SetDlgItemTextW(hwnd_, 1013, manual_.address ? manual_.address : u"");
            comment_.OnKillFocus();
        }
        UpdateControlStates();
        return TRUE;
    }
    case 1015: {
        if (!TheSetupMang().AutoIPAllowed()) return TRUE;
        confirmed = nullptr;
        SendCommand(1015);
        // Any confirmed dialog here may have changed printer addresses, so the list is searched
        // again.
        if (confirmed) Search();
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---- button bar -------------------------------------------------------------

PageSelectPrtS::PageSelectPrtS() { SelectSetDataMessage(); }

const PAGETEXT* PageSelectPrtS::GetTextTable() const { return kSelectSTexts; }

BOOL PageSelectPrtS::CreateChild(HWND parent, const RECT& area) {
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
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
        // The message is sent, so SetData has finished and its result is the return value. Without
        // a partner or an accepted printer, the wizard stays on this page.
        if (!partner || !SendMessageW(partner->GetSafeHwnd(), SelectSetDataMessage(), 0, 0)) return TRUE;
        if (TheSetupMang().AutoIPAllowed()) {
            const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
            for (int i = 0; i < chosen.GetCount(); ++i) {
                const PRINTERENTRY* p = chosen.GetAt(i);
                // The question is for a printer with autoIP set and pageFlag2 clear. It is asked
                // at most once: Yes stays on the page, while any other answer leaves the loop and
                // goes on, even if more such printers follow.
                if (!p->autoIP || p->pageFlag2) continue;
                std::u16string t = Text(56, u"** Auto IP Not Changed, You Can't Work The Device. Change Before Proceed. **");
                if (MessageBoxLang(t.c_str(), MB_YESNO | MB_ICONEXCLAMATION, 0) == IDYES) return TRUE;
                break;
            }
        }
        SendCommand(1025);
        return TRUE;
    }
    if (id == 1027 || id == 1026 || id == 1024) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}
