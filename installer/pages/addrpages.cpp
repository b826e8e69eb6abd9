// The address setting dialog and its wait dialog.
#include "addrpages.h"

#include <atomic>
#include <string>

#include "drvmang.h"
#include "drvnet.h"
#include "octetfields.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/afxthread.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "selectprtpages.h"

namespace {

const PAGETEXT kSetAddrTexts[] = {{101, 80, kNoText, 0},  {1128, 81, kNoText, 0}, {1111, 82, kNoText, 0},
                                  {1112, 83, kNoText, 0}, {1048, 84, kNoText, 0}, {1126, 85, kNoText, 0},
                                  {1127, 87, kNoText, 0}, {1125, 88, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kFindingTexts[] = {{101, 90, kNoText, 0}, {1129, 91, kNoText, 0}, {1130, 92, kNoText, 0}, {0, 0, 0, 0}};

constexpr int kFirstField = 1113, kLastField = 1124, kFirstMask = 1117, kLastMask = 1120;

// Shows a Lang.ini message only when the key exists.
void ShowLang(int id) {
    WCHAR t[1024];
    if (LangText(id, t, 1024)) MessageBoxLang(t, MB_OK | MB_ICONEXCLAMATION, 0);
}

// The driver manager's address change of the printer record.
int DefaultChange(PRINTERENTRY& printer, const WCHAR* address, const WCHAR* mask, const WCHAR* gateway) {
    return printer.SetIPAddress(address, mask, gateway);
}

// Found only when the device answered at the address.
PRINTERENTRY* DefaultFind(const WCHAR* address) {
    int status = -1;
    PRINTERENTRY* p = ResolvePrinterAddress(&TheDrvMang(), address, &status);
    if (p && status != 0) {
        delete p;
        return nullptr;
    }
    return p;
}

PageSetAddr::ChangeFn g_change = DefaultChange;
PageSetAddr::FindFn g_find = DefaultFind;

// Each address change has its own number; only the worker of the latest
// change decides its outcome and ends its wait dialog.
std::atomic<unsigned> g_change_number{0};
std::atomic<unsigned> g_found_for{0};
// The change whose worker has ended: a wait dialog that opens only after
// its worker ended ends at once rather than waiting for a word that came.
// None has ended before the first change.
std::atomic<unsigned> g_ended_for{~0u};

struct FindJob {
    std::u16string address;
    unsigned number;
};

UINT FindAtNewAddress(LPVOID param) {
    FindJob* job = static_cast<FindJob*>(param);
    static const DWORD kWaits[] = {45000, 5000, 10000};
    bool found = false;
    for (DWORD wait : kWaits) {
        Sleep(wait);
        if (g_change_number.load() != job->number) break;  // a later change took over
        if (PRINTERENTRY* p = g_find(job->address.c_str())) {
            delete p;
            found = true;
            break;
        }
    }
    if (g_change_number.load() == job->number) {
        if (found) g_found_for = job->number;
        g_ended_for = job->number;
        HWND w = TheFinding().GetSafeHwnd();
        if (w && IsWindow(w)) SendMessageW(w, FindEndMessage(), 0, 0);
    }
    delete job;
    return found ? 1 : 0;
}

}  // namespace

UINT FindEndMessage() {
    static UINT m = 0;
    if (m == 0) m = RegisterWindowMessageW(u"LTQUILLET-FINDMSG-END");
    return m;
}

// ---- the wait dialog -------------------------------------------------------------

PageFinding::PageFinding() { FindEndMessage(); }

const PAGETEXT* PageFinding::GetTextTable() const { return kFindingTexts; }

BOOL PageFinding::OnInitDialog() {
    const BOOL r = PageCore::OnInitDialog();
    if (g_ended_for.load() == g_change_number.load()) PostMessageW(hwnd_, FindEndMessage(), 0, 0);
    return r;
}

BOOL PageFinding::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1130 && code == BN_CLICKED) {
        EndDialog(hwnd_, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

BOOL PageFinding::OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR* result) {
    if (msg != FindEndMessage()) return FALSE;
    EndDialog(hwnd_, IDOK);
    *result = 1;
    return TRUE;
}

// ---- the address setting dialog ------------------------------------------------------

void PageSetAddr::SetServices(ChangeFn change, FindFn find) {
    g_change = change ? change : DefaultChange;
    g_find = find ? find : DefaultFind;
}

const PAGETEXT* PageSetAddr::GetTextTable() const { return kSetAddrTexts; }

void PageSetAddr::ClearFields() {
    for (auto& f : fields_) f.clear();
    if (hwnd_) WriteFields();
}

void PageSetAddr::ReadFields() {
    for (int i = 0; i < 12; ++i) {
        WCHAR buf[8] = {};
        GetDlgItemTextW(hwnd_, kFirstField + i, buf, 8);
        fields_[i] = buf;
    }
}

void PageSetAddr::WriteFields() {
    std::u16string values[12];
    for (int i = 0; i < 12; ++i) values[i] = fields_[i];
    ++updating_;
    for (int i = 0; i < 12; ++i) SetDlgItemTextW(hwnd_, kFirstField + i, values[i].c_str());
    --updating_;
}

BOOL PageSetAddr::OnInitDialog() {
    PageCore::OnInitDialog();
    for (int id = kFirstField; id <= kLastField; ++id) SendDlgItemMessageW(hwnd_, id, EM_LIMITTEXT, 3, 0);
    // The fields keep what was typed at the last opening.
    WriteFields();
    OnFieldChange(0);
    TheSelectPrt().SetAddressDialog(this);
    return TRUE;
}

void PageSetAddr::OnFieldChange(int id) {
    ReadFields();
    bool all = true;
    for (const auto& f : fields_) all = all && !f.empty();
    EnableWindow(GetDlgItem(1126), all);
    if (id == 0) return;
    FilterDigits(id, 1);
    if (updating_) return;
    WCHAR buf[8] = {};
    int n = GetDlgItemTextW(hwnd_, id, buf, 8);
    if (id >= kFirstField && id < kLastField && n >= 3) SetFocus(GetDlgItem(id + 1));
}

void PageSetAddr::OnMaskFocus() {
    ReadFields();
    if (!FillDefaultMask(fields_)) return;
    ++updating_;
    WriteFields();
    OnFieldChange(0);
    --updating_;
}

void PageSetAddr::OnSet() {
    ReadFields();
    // An octet above 255 would reach the printer as 255.255.255.255.
    for (int i = 0; i < 12; ++i) {
        if (Octet(fields_[i]) < 0 || Octet(fields_[i]) > 255) {
            ShowLang(86);
            SetFocus(GetDlgItem(kFirstField + i));
            return;
        }
    }
    auto join = [&](int first) {
        return fields_[first] + u"." + fields_[first + 1] + u"." + fields_[first + 2] + u"." + fields_[first + 3];
    };
    const std::u16string address = join(0), mask = join(4), gateway = join(8);
    PRINTERENTRY* printer = TheSelectPrt().SelectedPrinter();
    if (!printer || !g_change(*printer, address.c_str(), mask.c_str(), gateway.c_str())) {
        ShowLang(86);
        return;
    }
    printer->pageFlag2 = 1;  // the address was changed
    const unsigned number = ++g_change_number;
    auto* job = new FindJob{address, number};
    if (!AfxBeginThread(FindAtNewAddress, job, THREAD_PRIORITY_NORMAL)) delete job;
    SendCommand(104);
    if (g_found_for.load() == number) {
        EndDialog(hwnd_, IDOK);
        return;
    }
    // Not found, or the wait was closed: a late worker decides nothing more.
    if (g_change_number.load() == number) ++g_change_number;
    ShowLang(89);
    EndDialog(hwnd_, IDCANCEL);
}

BOOL PageSetAddr::OnCommand(WORD id, WORD code, HWND) {
    if (id >= kFirstField && id <= kLastField) {
        if (code == EN_CHANGE) OnFieldChange(id);
        if (code == EN_SETFOCUS && id >= kFirstMask && id <= kLastMask) OnMaskFocus();
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1126: OnSet(); return TRUE;
    case 1127: EndDialog(hwnd_, IDCANCEL); return TRUE;
    case 1125: SendCommand(1125); return TRUE;
    default: return FALSE;
    }
}
