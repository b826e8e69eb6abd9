// The share settings dialog.
#include "sharepages.h"

#include <algorithm>
#include <cstdio>

#include "drvini.h"
#include "drvmang.h"
#include "finishpages.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

const PAGETEXT kShareTexts[] = {{101, 230, kNoText, 0},  {1094, 231, kNoText, 0}, {1081, 232, kNoText, 0},
                                {1084, 233, kNoText, 0}, {1082, 243, kNoText, 0}, {1083, 244, kNoText, 0},
                                {0, 0, 0, 0}};

std::u16string Text(int id) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string();
}

std::u16string TextOr(int id, const WCHAR* fallback) {
    std::u16string t = Text(id);
    return t.empty() ? std::u16string(fallback) : t;
}

bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The share names of the system's printers.
bool ShareNameTaken(const std::u16string& name, void*) {
    LTPRINTERINFOW* list = nullptr;
    int ok = 0;
    bool taken = false;
    if (LTgetPrintersInfoW(&list, &ok) > 0 && list)
        for (LTPRINTERINFOW* p = list; p->printerName && !taken; ++p)
            taken = p->shareName && name == p->shareName;
    if (list) LTreleasePrintersInfoW(list);
    return taken;
}

std::u16string DriverOfPrinter(const std::u16string& printer) {
    LTPRINTERINFOW* list = nullptr;
    int ok = 0;
    std::u16string driver;
    if (LTgetPrintersInfoW(&list, &ok) > 0 && list)
        for (LTPRINTERINFOW* p = list; p->printerName; ++p)
            if (printer == p->printerName && p->driverName) {
                driver = p->driverName;
                break;
            }
    if (list) LTreleasePrintersInfoW(list);
    return driver;
}

int ListOfCode(int code) {
    for (int l = 0; l < kOsListCount; ++l)
        if (kOsListCodes[l] == code) return l;
    return -1;
}

// (A path for the install library's narrow calls: in the ANSI code page.)
std::string InfFolder(const std::u16string& infPath) {
    std::string p = LTansiText(infPath);
    if (p.find(';') != std::string::npos) {
        size_t slash = p.rfind('\\', p.find(';'));
        if (slash != std::string::npos) p.resize(slash);
    }
    return p;
}

}  // namespace

const int kShareOsCodes[kShareOsCount] = {OSCODE_WIN98,   OSCODE_WINME,     OSCODE_NT4,         OSCODE_WIN2000,
                                          OSCODE_WINXP,   OSCODE_WIN2003,   OSCODE_VISTA,       OSCODE_WINXP_X64,
                                          OSCODE_WIN2003_X64, OSCODE_VISTA_X64};

std::u16string ProposeShareName(const std::u16string& printer, bool vista,
                                bool (*taken)(const std::u16string&, void*), void* context) {
    std::u16string base;
    if (vista) {
        base = printer.substr(0, 80);
    } else {
        for (char16_t c : printer)
            if (c != u' ') base += c;
        base.resize(std::min<size_t>(base.size(), 8));
    }
    if (!taken(base, context)) return base;
    std::u16string candidate = base;
    for (int n = 1; n <= 100; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "(%d)", n);
        const std::u16string s = rx::FromUtf8(suffix);
        // Over the last characters; a name shorter than the suffix gets it appended.
        candidate = base.size() >= s.size() ? base.substr(0, base.size() - s.size()) + s : base + s;
        if (!taken(candidate, context)) return candidate;
    }
    return candidate;
}

PageShareSet::PageShareSet(PageFinish& finish) : finish_(finish) {
    os_.fill(3);
    os_[7] = os_[8] = os_[9] = 0;
}

const PAGETEXT* PageShareSet::GetTextTable() const { return kShareTexts; }

INT_PTR PageShareSet::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

void PageShareSet::FindOsStates(const std::u16string& printer) {
    DrvMang& dm = TheDrvMang();
    auto* data = const_cast<DRVINI_DATA*>(dm.GetDriverIni());
    component_ = -1;
    if (!data) return;
    const int sel = data->selectedCode;
    if (sel >= 0 && sel < kMaxDriverCodes) data->LoadOsComponents(data->driverCodes[sel], 0);
    const std::u16string driver = DriverOfPrinter(printer);
    const std::string narrowDriver = LTansiText(driver);
    const PRINTERLIST& printers = dm.GetPrinterList();
    for (int i = 0; i < 8; ++i) {
        const int code = kShareOsCodes[i];
        if (LTfindPrinterDriver(narrowDriver.c_str(), code) > 0) {
            os_[i] = 2;
            continue;
        }
        const int l = ListOfCode(code);
        const int count = l < 0 ? 0 : std::min<int>(data->osComponentCount[l], kMaxComponents);
        os_[i] = 0;
        for (int k = 0; k < count; ++k) {
            const DRVINI_COMP_INF* c = data->osComponents[l][k].get();
            if (!c || !c->valid || c->driverName != driver) continue;
            component_ = k;
            char inf[1024] = {};
            DRIVERFROMINF* record = nullptr;
            const int osIndex = LTgetOSIndex(code);
            const int type = printers.GetCount() > 0
                                 ? std::max(0, GetInstallType(printers.GetAt(0)->kind, osIndex, dm.GetMonitorKind()))
                                 : 0;
            if (LTGetInfFile(InfFolder(c->infPath).c_str(), "Printer", inf, nullptr) &&
                LTGetDriverData(inf, "", osIndex, type, &record) >= 0 && record) {
                const char* name = record->driverInfo.pName;
                os_[i] = name && LTfindPrinterDriver(name, code) > 0 ? 2 : 1;
            }
            if (record) LTFreeDriverData(record);
            break;
        }
    }
}

int PageShareSet::RowState(int row) const {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    if (!SendMessageW(GetDlgItem(1085), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return 0;
    return static_cast<int>(it.lParam);
}

void PageShareSet::AddRows() {
    HWND view = GetDlgItem(1085);
    const std::u16string status[3] = {TextOr(238, u"*SUPPORT STATUS NOT STATUS*"),
                                      TextOr(237, u"*SUPPORT STATUS NOT STATUS*"),
                                      TextOr(236, u"*SUPPORT STATUS NOT STATUS*")};
    struct Row {
        std::u16string name;
        std::vector<int> members;
    };
    std::vector<Row> rows;
    if (vista_) {
        rows = {{u"x86", {3, 4, 5, 6}}, {u"x64", {7, 8, 9}}};
    } else {
        const WCHAR* fallback = u"*OS GROUP NOT SPECIFIED*";
        rows = {{TextOr(239, fallback), {0, 1}},
                {TextOr(240, fallback), {2}},
                {TextOr(241, fallback), {3, 4, 5}},
                {TextOr(242, fallback), {7, 8}}};
    }
    guard_ = true;
    for (size_t r = 0; r < rows.size(); ++r) {
        int state = 0;
        for (int m : rows[r].members) state = std::max(state, os_[m] == 2 ? 2 : os_[m] == 1 ? 1 : 0);
        // The row states are kept where the OK handler reads them.
        const bool x64Row = vista_ ? r == 1 : r == 3;
        const bool x86Row = vista_ ? r == 0 : r == 2;
        if (x64Row) os_[7] = os_[8] = state;
        if (x86Row) group2kXP03_ = state;
        if (!vista_ && r == 0) group98Me_ = state;
        if (!vista_ && r == 1) os_[2] = state;
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = static_cast<int>(r);
        it.pszText = const_cast<WCHAR*>(rows[r].name.c_str());
        it.lParam = state;
        int row = static_cast<int>(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        if (row < 0) continue;
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<WCHAR*>(status[state].c_str());
        SendMessageW(view, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
        ListView_SetCheckState(view, row, state == 2);
    }
    guard_ = false;
}

BOOL PageShareSet::OnInitDialog() {
    PageCore::OnInitDialog();
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    vista_ = GetVersionExW(&v) && v.dwMajorVersion > 5;
    HWND view = GetDlgItem(1085);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    RECT client{};
    GetClientRect(view, &client);
    const int width = client.right - client.left;
    const std::u16string titles[2] = {Text(234), Text(235)};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH | LVCF_TEXT;
        col.cx = width / 2 + (c == 0 ? width % 2 : 0);
        col.pszText = const_cast<WCHAR*>(titles[c].c_str());
        SendMessageW(view, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    os_.fill(3);
    os_[7] = os_[8] = os_[9] = 0;
    group98Me_ = group2kXP03_ = 3;
    component_ = -1;
    const OSCODE os = GetOsCode();
    SendMessageW(GetDlgItem(1034), EM_LIMITTEXT, LTis9x(os) ? 12 : 80, 0);
    if (LTisNTFamily(os)) {
        FindOsStates(finish_.GetSelectedPrinter(nullptr));
        AddRows();
    }
    printer_ = finish_.GetSelectedPrinter(nullptr);
    if (printer_.empty()) {
        EndDialog(hwnd_, IDCANCEL);
        return TRUE;
    }
    WCHAR share[512] = {};
    int shared = 0;
    if (!LTgetShareInfoW(printer_.c_str(), share, 512, &shared)) {
        std::u16string t = Text(246);
        if (!t.empty()) MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        EndDialog(hwnd_, IDCANCEL);
        return TRUE;
    }
    shareName_ = share[0] ? std::u16string(share) : ProposeShareName(printer_, vista_, ShareNameTaken, nullptr);
    SendMessageW(GetDlgItem(1094), BM_SETCHECK, shared ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(GetDlgItem(1034), shareName_.c_str());
    UpdateControlStates();
    return TRUE;
}

void PageShareSet::UpdateControlStates() {
    if (!hwnd_) return;
    const OSCODE os = GetOsCode();
    const bool share = Checked(GetDlgItem(1094));
    EnableWindow(GetDlgItem(1034), share);
    if (os == OSCODE_NT4) {
        EnableWindow(GetDlgItem(1084), FALSE);
        EnableWindow(GetDlgItem(1085), FALSE);
    } else {
        EnableWindow(GetDlgItem(1084), share);
        EnableWindow(GetDlgItem(1085), share && Checked(GetDlgItem(1084)) && LTisNTFamily(os));
    }
}

void PageShareSet::OnItemChanged(int row, UINT newState, UINT oldState) {
    if (guard_ || row < 0 || !((newState ^ oldState) & LVIS_STATEIMAGEMASK)) return;
    guard_ = true;
    HWND view = GetDlgItem(1085);
    const bool checked = ((newState & LVIS_STATEIMAGEMASK) >> 12) == 2;
    const int state = RowState(row);
    if (!checked && state == 2) ListView_SetCheckState(view, row, TRUE);
    if (checked && state != 1 && state != 2) ListView_SetCheckState(view, row, FALSE);
    guard_ = false;
}

void PageShareSet::AddClientDrivers() {
    HWND view = GetDlgItem(1085);
    DrvMang& dm = TheDrvMang();
    auto wanted = [&](int row) { return ListView_GetCheckState(view, row) && RowState(row) == 1; };
    auto firstOf = [&](std::initializer_list<int> members, int otherwise) {
        for (int m : members)
            if (os_[m] == 1) return m;
        return otherwise;
    };
    std::vector<int> families;
    if (vista_) {
        // Two rows: each stands for the first of its families with a driver to add.
        if (wanted(0)) families.push_back(firstOf({3, 4, 5, 6}, -1));
        if (wanted(1)) families.push_back(firstOf({7, 8, 9}, -1));
    } else {
        const OSCODE os = GetOsCode();
        bool rows[4] = {false, false, false, false};
        if (os == OSCODE_NT4) rows[0] = rows[2] = rows[3] = true;
        if (os & 0x80F800) rows[0] = rows[1] = rows[3] = true;
        if (os & 0x800000) rows[0] = rows[1] = rows[2] = true;
        if (rows[0] && wanted(0)) families.push_back(os_[0] == 1 ? 0 : 1);
        if (rows[1] && wanted(1)) families.push_back(2);
        if (rows[2] && wanted(2)) families.push_back(firstOf({3, 4, 5}, 6));
        if (rows[3] && wanted(3)) families.push_back(os_[7] == 1 ? 7 : os_[8] == 1 ? 8 : 9);
    }
    // No progress window: the installation runs on this thread, which could
    // not take the progress messages of the library's own thread meanwhile.
    for (int f : families)
        if (f >= 0) DrvMang::installShareDrivers(nullptr, &dm, static_cast<DWORD>(kShareOsCodes[f]), component_);
}

void PageShareSet::OnOKButton() {
    WCHAR buf[256];
    int n = GetWindowTextW(GetDlgItem(1034), buf, 256);
    shareName_.assign(buf, n > 0 ? n : 0);
    if (Checked(GetDlgItem(1084))) AddClientDrivers();
    const std::u16string trimmed = TrimBlanks(shareName_);
    const bool bad = trimmed.find_first_of(u"/\\,") != std::u16string::npos;
    const std::u16string store = !trimmed.empty() && !bad ? trimmed : std::u16string();
    if (LTsetShareInfoW(printer_.c_str(), store.c_str(), Checked(GetDlgItem(1094)) ? 1 : 0)) {
        EndDialog(hwnd_, IDOK);
        return;
    }
    std::u16string t = Text(shareName_.find_first_of(u"/\\,") != std::u16string::npos ? 245 : 247);
    if (!t.empty()) MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

BOOL PageShareSet::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1082: OnOKButton(); return TRUE;
    case 1083: EndDialog(hwnd_, 1083); return TRUE;
    case 1084:
    case 1094: UpdateControlStates(); return TRUE;
    default: return FALSE;
    }
}

void PageShareSet::OnCancelRequest() {
    if (hwnd_) EndDialog(hwnd_, 1083);
}

BOOL PageShareSet::OnMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR*) {
    if (msg != WM_NOTIFY) return FALSE;
    auto* h = reinterpret_cast<const NMHDR*>(lp);
    if (!h || h->idFrom != 1085 || h->code != static_cast<UINT>(LVN_ITEMCHANGED)) return FALSE;
    auto* n = reinterpret_cast<const NMLISTVIEW*>(lp);
    if (n->uChanged & LVIF_STATE) OnItemChanged(n->iItem, n->uNewState, n->uOldState);
    return FALSE;
}
