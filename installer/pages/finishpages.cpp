// The finish page, its button bar and the rename dialog.
#include "finishpages.h"

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "drvmang.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "osinfo.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "storenotes.h"
#include "uninstallpages.h"

namespace {

// Each row pairs a control id with a text id, and the zero row ends the table. OnShow writes text
// 193 into control 1016 again by hand, so a new id for that title has to be changed in both
// places.
const PAGETEXT kFinishTexts[] = {{1016, 193, kNoText, 0}, {1017, 194, kNoText, 0}, {1020, 195, kNoText, 0},
                                 {1021, 196, kNoText, 0}, {1023, 197, 207, 0},     {1024, 198, 208, 0},
                                 {1025, 200, 209, 0},     {1026, 201, 210, 0},     {1027, 202, kNoText, 0},
                                 {0, 0, 0, 0}};
const PAGETEXT kFinishSTexts[] = {{1033, 203, kNoText, 0}, {1032, 204, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kRenameTexts[] = {{101, 221, kNoText, 0},  {1077, 222, kNoText, 0}, {1078, 223, kNoText, 0},
                                 {1079, 224, kNoText, 0}, {1080, 225, kNoText, 0}, {0, 0, 0, 0}};
// The five action buttons stand one below the other at 10, 12, 14, 16 and 18. Button 1024 has the
// lowest place, so that no gap opens between the others when UpdateControlStates hides it. The row
// with -1 ends the table.
const PAGELAYOUT kFinishLayout[] = {
    {1016, 1, 2, 1, 23, 0},   {1017, 1, 28, 1, 7, 0},   {1020, 0, 2, 3, 38, 4},   {1019, 1, 4, 4.5, 23, 0},
    {1021, 0, 2, 8, 38, 13},  {1022, 1, 4, 10, 23, 0},  {1023, 1, 28, 10, 10, 0}, {1025, 1, 28, 12, 10, 0},
    {1026, 1, 28, 14, 10, 0}, {1027, 1, 28, 16, 10, 0}, {1024, 1, 28, 18, 10, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kFinishSLayout[] = {{1033, 1, 33, 1, 7, 0}, {1032, 1, 2, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

// A text that Lang.ini lacks comes back empty; callers test for that to take an English text or to
// show no message at all.
std::u16string Text(int id) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? std::u16string(buf) : std::u16string();
}

// A text of [UI.Finish] of Lang.ini that has no id of its own, or the
// English one.
std::u16string FinishText(const WCHAR* key, const WCHAR* fallback) {
    WCHAR buf[1024] = {};
    const WCHAR* lang = TheSetupMang().GetLangIniPath();
    // A key that is there but has no value counts as missing, so the caller's fallback is shown
    // rather than an empty message.
    if (lang && ReadIniString(u"UI.Finish", key, nullptr, buf, 1024, lang) && buf[0]) return buf;
    return fallback;
}

// The stores, opened again before an action of the page uses them: one
// found damaged or removed since Setup's start is told as at the start.
void TellStoresMetAgain() {
    for (const std::u16string& lost : StoreLossMessagesAgain(TheSetupMang()))
        MessageBoxLang(lost.c_str(), MB_OK | MB_ICONINFORMATION, 0);
}

// A null name equals an empty one. Case matters here, unlike in PrinterExists: a rename that
// changes only the case of a letter must still be seen by DetectRename.
bool Same(const WCHAR* a, const WCHAR* b) { return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u""); }

// Whether the system has a printer of that name.
bool PrinterExists(const std::u16string& name) {
    WCHAR** names = nullptr;
    bool found = false;
    // The array ends with a null pointer. A listing that fails or is empty gives false, which the
    // callers treat as a vanished printer.
    if (LTgetPrinterNamesW(&names) > 0 && names)
        for (WCHAR** n = names; *n; ++n)
            if (rx::WIEquals(name, *n)) found = true;  // the spooler's names ignore case
    if (names) LTreleasePrinterNamesW(names);
    return found;
}

}  // namespace

const WCHAR* InvalidPrinterNameChars(int oscode) { return LTis9x(oscode) ? u"=;\\," : u"!\\,"; }

std::u16string TrimBlanks(const std::u16string& text) {
    // The kept text is the half-open range from a to b. For a text of blanks alone the first loop
    // brings a up to b, the second loop does not run, and the result is empty.
    size_t a = 0, b = text.size();
    while (a < b && std::iswspace(text[a])) ++a;
    while (b > a && std::iswspace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

std::u16string VanishedPrinterText(const std::u16string& name) {
    std::u16string t = Text(249);
    if (t.empty()) t = u"* The Printer Not Found On This System *";
    const std::u16string key = u"%PRINTER%";
    // The search goes on behind the inserted name, not at its start: a printer whose own name
    // holds %PRINTER% would otherwise be replaced inside itself without end.
    for (size_t at = t.find(key); at != std::u16string::npos; at = t.find(key, at + name.size()))
        t.replace(at, key.size(), name);
    return t;
}

// ---- finish page ---------------------------------------------------------------

PageFinish::~PageFinish() {
    // WM_DESTROY frees the same things earlier when the window goes first. Both calls may run
    // twice: the snapshot pointer is set to null and the record vectors are simply empty.
    ReleaseSnapshot();
    FreeRecords();
}

const PAGETEXT* PageFinish::GetTextTable() const { return kFinishTexts; }

BOOL PageFinish::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    // The layout table spans 40 units from the frame's left edge, as the
    // printer selection page's does: the page starts at the frame's left
    // edge, so that the group boxes keep their right edges and the buttons
    // stand inside them.
    RECT r = area;
    r.left = 0;
    return PageCore::CreateChild(parent, r);  // laid out by OnInitDialog
}

BOOL PageFinish::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1017, 1023, 1024, 1025, 1026, 1027, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kFinishLayout);
    // A page made anew has lost no default printer (a wizard run again in
    // the same process starts from nothing of the last one's page).
    defaultLost_ = 0;
    return TRUE;
}

// The combo and list items hold plain pointers to these records as their item data, so the
// controls must be emptied before this is called while the window lives, as RebuildLists does.
void PageFinish::FreeRecords() {
    comboRecords_.clear();
    listRecords_.clear();
}

// Notes which printers exist now, for DetectRename to compare with. It must be called before the
// dialog or sheet in which the user may rename the printer.
void PageFinish::TakeSnapshot() {
    ReleaseSnapshot();
    LTgetPrinterNamesW(&snapshot_);
}

void PageFinish::ReleaseSnapshot() {
    if (snapshot_) LTreleasePrinterNamesW(snapshot_);
    snapshot_ = nullptr;
}

// Gives null for no selection, for an index out of range and for the no-change item, which is
// added without item data. Callers tell a real queue from the no-change item by this.
PageFinish::ItemRecord* PageFinish::ComboRecord(int item) const {
    if (item < 0) return nullptr;
    LRESULT d = SendMessageW(GetDlgItem(1019), CB_GETITEMDATA, item, 0);
    return d == CB_ERR ? nullptr : reinterpret_cast<ItemRecord*>(d);
}

PageFinish::ItemRecord* PageFinish::ListRecord(int item) const {
    if (item < 0) return nullptr;
    LRESULT d = SendMessageW(GetDlgItem(1022), LB_GETITEMDATA, item, 0);
    return d == LB_ERR ? nullptr : reinterpret_cast<ItemRecord*>(d);
}

// Fills both controls from the driver manager's list and makes all records anew. Every ItemRecord
// pointer obtained before the call is invalid after it, so callers fetch the record again by index
// or work with a copy of the name.
void PageFinish::RebuildLists() {
    HWND combo = GetDlgItem(1019), list = GetDlgItem(1022);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    FreeRecords();
    DrvMang& dm = TheDrvMang();
    const PRINTERLIST& printers = dm.GetPrinterList();
    // The record keeps the address of the entry's name pointer, not the name itself. DetectRename
    // writes a new name through it into the driver manager's entry, and the next rebuild then
    // shows that name.
    auto add = [&](PRINTERENTRY* e, WCHAR** slot) {
        const WCHAR* name = *slot ? *slot : u"";
        auto& c = comboRecords_.emplace_back(new ItemRecord{e, slot});
        int ci = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)));
        if (ci >= 0) SendMessageW(combo, CB_SETITEMDATA, ci, reinterpret_cast<LPARAM>(c.get()));
        std::u16string line = std::u16string(name) + u" (" + (e->address ? e->address : u"") + u")";
        auto& l = listRecords_.emplace_back(new ItemRecord{e, slot});
        int li = static_cast<int>(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
        if (li >= 0) SendMessageW(list, LB_SETITEMDATA, li, reinterpret_cast<LPARAM>(l.get()));
    };
    for (int i = 0; i < printers.GetCount(); ++i) {
        PRINTERENTRY* e = printers.GetAt(i);
        for (int k = 0; k < static_cast<int>(e->driverCount) && k < kMaxEntryDrivers; ++k) {
            if (e->added[k][0]) add(e, &e->printerName[k]);
            // The byte added[k][0] stands for the plain queue and added[k][1] to added[k][3] for
            // the variants, whose names start at index 0. Variant 2, for example, is flagged in
            // added[k][2] and named in economyName[k][1].
            if (!dm.Options().economy) continue;
            // 2-up, duplex, duplex 2-up.
            for (int v = 1; v <= 3; ++v)
                if (e->added[k][v] && e->economyName[k][v - 1]) add(e, &e->economyName[k][v - 1]);
        }
    }
    // The no-change item goes in last, because OnShow takes the item at count - 1 for it.
    std::u16string noChange = Text(205);
    if (!noChange.empty()) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(noChange.c_str()));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(choice_), 0);
    // Once the default printer has vanished the combo stays empty, while the list keeps its
    // entries. That is why UpdateControlStates counts the items of the list and not those of the
    // combo.
    if (defaultLost_) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
}

// Runs each time the page is shown. The old default is read into previous_ before the first new
// printer is made the default; read later, it would name the new printer and there would be
// nothing to go back to.
void PageFinish::OnShow() {
    TellStoresMetAgain();
    RebuildLists();
    DWORD size = sizeof previous_;
    previous_[0] = 0;
    if (!LTgetDefaultPrinterW(previous_, &size)) previous_[0] = 0;
    choice_ = -1;
    HWND combo = GetDlgItem(1019);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // The registration stays under way (for the next Setup to finish) while
    // the new printer could not be made the default.
    bool defaultGiven = true;
    // With text 205 present, one installed printer gives a count of 2, and a count of 1 means the
    // no-change item stands alone and there is no printer to make the default.
    if (count > 1) {
        ItemRecord* r = ComboRecord(0);
        // Both failure records are cleared first, so that a cause left by an earlier step is not
        // told as the cause of this one. A refusal that sets no error code is passed over without
        // a message and leaves choice_ at -1.
        LTclearFailure();
        LTsetLastError(0);
        if (r && *r->slot && LTSetDefaultPrinterW(*r->slot)) {
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            choice_ = 0;
        } else if (r && *r->slot && LTgetLastError() != 0) {
            defaultGiven = false;
            // Said with its cause (a full disk as such), not left unsaid.
            std::u16string t = FinishText(u"DefaultPrinterError", u"%PRINTER% could not be made the default printer.");
            const std::u16string key = u"%PRINTER%";
            if (const size_t at = t.find(key); at != std::u16string::npos) t.replace(at, key.size(), *r->slot);
            if (const std::string why = LTdescribeFailure(); !why.empty()) t += u"\r\n\r\n" + rx::FromUtf8(why);
            MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        }
    }
    // Also runs when no printer was added, as defaultGiven is then still true. After a failed
    // default it is not called at all.
    if (defaultGiven && !FinishInstallRegistration()) {
        // The system's error code is read before any other call can overwrite it, then handed to
        // the LT functions, from which LTdescribeFailure takes its wording.
        const DWORD e = GetLastError();
        LTclearFailure();
        LTsetLastError(static_cast<int>(e));
        std::u16string t = u"Setup's own files and its uninstall entry were not installed: the install folder cannot be "
                           u"written.";
        if (const std::string why = LTdescribeFailure(); !why.empty()) t += u"\r\n\r\n" + rx::FromUtf8(why);
        MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    }
    // No new default was set, so the earlier one is given again and the last item selected. With
    // three queues and the no-change item the count is 4 and choice_ becomes 3. With an empty
    // combo choice_ stays -1, which selects nothing.
    if (choice_ == -1) {
        if (previous_[0]) LTSetDefaultPrinterW(previous_);
        choice_ = count - 1;
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(choice_), 0);
    }
    SendMessageW(GetDlgItem(1022), LB_SETCURSEL, 0, 0);
    UpdateControlStates();
    // An installation that added no printer does not say it installed any.
    if (SendMessageW(GetDlgItem(1022), LB_GETCOUNT, 0, 0) > 0) {
        // The title and header are written in both branches, since an earlier showing of the same
        // page may have left the other branch's texts there.
        SetDlgItemTextW(hwnd_, 1016, Text(193).c_str());
        SetHeaderText(WizardMainWindow(), 192);
    } else {
        SetDlgItemTextW(hwnd_, 1016, FinishText(u"NotInstalled", u"Setup did not install any printer.").c_str());
        SetHeaderText(WizardMainWindow(), FinishText(u"NotInstalledStepTitle", u"Installation Failed").c_str());
        // Setup ends without a printer installed (a driver package refused,
        // a printer that could not be added): not with 0.
        if (auto* app = static_cast<CQuilletApp*>(AfxGetApp()); app && !app->m_exitCode) app->m_exitCode = 1;
    }
}

void PageFinish::UpdateControlStates() {
    if (!hwnd_) return;
    const OSCODE os = GetOsCode();
    bool commands = true;
    // On NT 4.0 the shell may lack the printer command function, so it is looked up at run time.
    // Without it the properties and test page buttons, 1025 and 1027, stay disabled; on other
    // systems they depend on the setup's permission alone.
    if (os == OSCODE_NT4) {
        HMODULE shell = LoadLibraryW(u"shell32.dll");
        commands = shell && GetProcAddress(shell, "SHInvokePrinterCommandA") != nullptr;
        if (shell) FreeLibrary(shell);
    }
    const SetupMang& setup = TheSetupMang();
    HWND share = GetDlgItem(1024);
    const bool shareOffered = !LTis9x(os) && setup.FinishPageAllowed(1);
    if (SendMessageW(GetDlgItem(1022), LB_GETCOUNT, 0, 0) > 0) {
        for (int id : {1017, 1020, 1021, 1022}) EnableWindow(GetDlgItem(id), TRUE);
        EnableWindow(GetDlgItem(1019), !defaultLost_);
        EnableWindow(GetDlgItem(1023), setup.FinishPageAllowed(0));
        EnableWindow(share, shareOffered);
        ShowWindow(share, shareOffered ? SW_SHOW : SW_HIDE);
        EnableWindow(GetDlgItem(1025), setup.FinishPageAllowed(2) && commands);
        EnableWindow(GetDlgItem(1026), setup.FinishPageAllowed(3));
        EnableWindow(GetDlgItem(1027), setup.FinishPageAllowed(4) && commands);
    } else {
        for (int id : {1017, 1020, 1019, 1021, 1022, 1023, 1024, 1025, 1026, 1027}) EnableWindow(GetDlgItem(id), FALSE);
        ShowWindow(share, SW_HIDE);
    }
}

// Handles a queue that the system no longer has: it corrects choice_, tells the user, clears the
// queue's mark in the driver list and rebuilds. The name must be the caller's own copy, because
// the rebuild frees the records.
void PageFinish::OnVanished(const std::u16string& name, int item, bool fromCombo) {
    const std::u16string message = VanishedPrinterText(name);
    // The no-change item (or no item) is never the current default's queue.
    const bool current = item >= 0 && item == choice_ && ComboRecord(choice_) != nullptr;
    // Both controls are filled in the same order, which lets an index of the list be compared with
    // choice_, an index of the combo. When the vanished queue is the chosen default, the combo is
    // given up until the page is made anew.
    if (current) {
        defaultLost_ = 1;
    } else if (!defaultLost_) {
        HWND control = GetDlgItem(fromCombo ? 1019 : 1022);
        const int count = static_cast<int>(SendMessageW(control, fromCombo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            ItemRecord* r = fromCombo ? ComboRecord(i) : ListRecord(i);
            if (r && Same(*r->slot, name.c_str())) {
                // Removing an item above the chosen one moves that one up. With choice_ at 2 and
                // the vanished queue at 0, choice_ becomes 1 and the rebuild selects the same
                // printer as before.
                if (i < choice_) --choice_;
                break;
            }
        }
    }
    const PRINTERLIST& printers = TheDrvMang().GetPrinterList();
    // Points to the mark of the first queue with that name. Clearing it is enough to leave the
    // queue out of the next rebuild; the entry itself and its other queues stay.
    BYTE* flag = nullptr;
    for (int i = 0; i < printers.GetCount() && !flag; ++i) {
        PRINTERENTRY* e = printers.GetAt(i);
        for (int k = 0; k < static_cast<int>(e->driverCount) && k < kMaxEntryDrivers && !flag; ++k) {
            if (e->added[k][0] && Same(e->printerName[k], name.c_str())) flag = &e->added[k][0];
            for (int v = 1; v <= 3 && !flag; ++v)
                if (e->added[k][v] && Same(e->economyName[k][v - 1], name.c_str())) flag = &e->added[k][v];
        }
    }
    MessageBoxLang(message.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    if (!flag) return;
    *flag = 0;
    RebuildLists();
    UpdateControlStates();
}

bool PageFinish::CheckPrinterExists(int comboItem) {
    ItemRecord* r = ComboRecord(comboItem);
    if (!r) return false;
    // The name is copied before OnVanished can rebuild the lists and free the record r.
    std::u16string name = *r->slot ? *r->slot : u"";
    if (PrinterExists(name)) return true;
    OnVanished(name, comboItem, true);
    return false;
}

// The status is 0 for a printer that exists, 1 for no selection and 2 for a printer that has
// vanished. The name is empty unless the status is 0.
std::u16string PageFinish::GetSelectedPrinter(int* status) {
    int item = static_cast<int>(SendMessageW(GetDlgItem(1022), LB_GETCURSEL, 0, 0));
    ItemRecord* r = ListRecord(item);
    if (!r) {
        if (status) *status = 1;
        return {};
    }
    std::u16string name = *r->slot ? *r->slot : u"";
    if (PrinterExists(name)) {
        if (status) *status = 0;
        return name;
    }
    OnVanished(name, item, false);
    if (status) *status = 2;
    return {};
}

int PageFinish::CheckSelectedPrinter(std::u16string* name) {
    int status = 0;
    std::u16string n = GetSelectedPrinter(&status);
    // Only the missing selection is told here; for status 2 OnVanished has already shown its
    // message.
    if (status == 1) {
        std::u16string t = Text(206);
        MessageBoxLang(t.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    }
    if (name) *name = n;
    return status;
}

// Looks for a name that the snapshot did not have and stores it in the slot. With A and B in the
// snapshot and A in the slot, a listing of C and B makes C the new name. If the listing fails it
// returns true with the slot unchanged, so the caller still rebuilds.
bool PageFinish::DetectRename(WCHAR** slot) {
    WCHAR** names = nullptr;
    if (LTgetPrinterNamesW(&names) <= 0 || !names) {
        if (names) LTreleasePrinterNamesW(names);
        return true;
    }
    const WCHAR* found = nullptr;
    for (WCHAR** n = names; *n && !found; ++n) {
        if (Same(*n, *slot)) break;
        bool known = false;
        for (WCHAR** s = snapshot_; s && *s && !known; ++s) known = Same(*s, *n);
        if (!known) found = *n;
    }
    bool renamed = false;
    if (found) {
        // The name found lies in the array released below, so the slot gets its own copy, and the
        // old string is freed before it is replaced.
        WCHAR* copy = DupStrW(found);
        FreeAndNull(*slot);
        *slot = copy;
        renamed = true;
    }
    LTreleasePrinterNamesW(names);
    return renamed;
}

void PageFinish::OnselchangeCmbDefprinter() {
    HWND combo = GetDlgItem(1019);
    const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    TellStoresMetAgain();
    if (ItemRecord* r = ComboRecord(sel)) {
        std::u16string name = *r->slot ? *r->slot : u"";
        if (CheckPrinterExists(sel) && LTSetDefaultPrinterW(name.c_str())) choice_ = sel;
    } else {
        if (!previous_[0]) return;
        if (PrinterExists(previous_) && LTSetDefaultPrinterW(previous_)) choice_ = sel;
    }
    // A choice that could not be carried out is put back to the last one that worked.
    // CheckPrinterExists may have rebuilt the combo and moved choice_ meanwhile, so the selection
    // is set from choice_ and not from sel.
    SendMessageW(GetDlgItem(1019), CB_SETCURSEL, static_cast<WPARAM>(choice_), 0);
}

void PageFinish::OnBtnRename() {
    if (CheckSelectedPrinter(nullptr) != 0) return;
    const int item = static_cast<int>(SendMessageW(GetDlgItem(1022), LB_GETCURSEL, 0, 0));
    if (item < 0) return;
    TakeSnapshot();
    // Emptied first, so that a confirmation left from an earlier dialog cannot pass for this one
    // in the test below.
    confirmed = nullptr;
    SendCommand(1023);
    // The record is fetched only after the command has returned, by its index, because the lists
    // may have been rebuilt during it.
    ItemRecord* r = ListRecord(item);
    if (confirmed == &TheRenPrt() && r && DetectRename(r->slot)) {
        RebuildLists();
        SendMessageW(GetDlgItem(1022), LB_SETCURSEL, item, 0);
    }
}

namespace {

// The installed options the printer's device sheet keeps in its data
// ("HOLVE NT"); empty when it has none (or cannot be opened).
std::vector<BYTE> InstalledOptionsData(const std::u16string& printer) {
    // OpenPrinterW and GetPrinterDataW take pointers to writable text, hence the local copies of
    // the names.
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    std::u16string value = u"HOLVE NT";
    DWORD type = 0, need = 0;
    std::vector<BYTE> data;
    // The first call has no buffer and only asks for the size, so ERROR_MORE_DATA is the expected
    // answer. If the second call fails, the half-filled buffer is dropped and the caller sees no
    // options.
    if (GetPrinterDataW(h, value.data(), &type, nullptr, 0, &need) == ERROR_MORE_DATA && need > 0) {
        data.resize(need);
        if (GetPrinterDataW(h, value.data(), &type, data.data(), need, &need) != ERROR_SUCCESS) data.clear();
    }
    ClosePrinter(h);
    return data;
}

}  // namespace

void PageFinish::OnProperties() {
    std::u16string name;
    if (CheckSelectedPrinter(&name) != 0 || name.empty()) return;
    const int item = static_cast<int>(SendMessageW(GetDlgItem(1022), LB_GETCURSEL, 0, 0));
    TakeSnapshot();
    // Read before the sheet opens, as the comparison afterwards is the only sign that the user
    // stored other options.
    const std::vector<BYTE> before = InstalledOptionsData(name);
    LTshowPrinterPropertiesW(hwnd_, name.c_str());
    // Options stored anew in the device sheet are given again: what a store
    // found damaged took of them is made good, as the start's message says.
    if (const std::vector<BYTE> after = InstalledOptionsData(name); !after.empty() && after != before)
        rxtools::InstalledOptionsGiven(name);
    ItemRecord* r = ListRecord(item);
    // The sheet can rename the printer too. There is no confirmation to ask for here, so the
    // comparison with the snapshot alone decides.
    if (r && DetectRename(r->slot)) {
        RebuildLists();
        SendMessageW(GetDlgItem(1022), LB_SETCURSEL, item, 0);
    }
}

void PageFinish::OnShare() {
    if (LTis9x(GetOsCode())) {
        std::u16string t = Text(199);
        if (!t.empty()) MessageBoxLang(t.c_str(), MB_OK | MB_ICONINFORMATION, 0);
        return;
    }
    if (CheckSelectedPrinter(nullptr) != 0) return;
    SendCommand(1024);
}

void PageFinish::OnPreferences() {
    std::u16string name;
    if (CheckSelectedPrinter(&name) != 0) return;
    // Settings kept here are the printer's defaults; a person whose own
    // preferences of it went with a damaged spooler's store keeps these as
    // theirs, as the start's message names this way back.
    if (LTeditPrinterDefaultsW(hwnd_, name.c_str()) == 1) rxtools::PreferencesKeptAsDefaults(name);
}

void PageFinish::OnTestPage() {
    std::u16string name;
    if (CheckSelectedPrinter(&name) != 0) return;
    // Cleared so that the cause added to the message below belongs to this test page.
    LTclearFailure();
    if (!LTprintTestPageW(hwnd_, name.c_str())) {
        // What went wrong, not a page said to have gone.
        std::u16string t = FinishText(u"TestPageError", u"The test page could not be printed on %PRINTER%.");
        const std::u16string key = u"%PRINTER%";
        if (const size_t at = t.find(key); at != std::u16string::npos) t.replace(at, key.size(), name);
        const std::string why = LTdescribeFailure();
        if (!why.empty()) t += u"\r\n\r\n" + rx::FromUtf8(why);
        MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    // NT 4.0's page goes through the shell's printer command, which says
    // nothing of it either.
    if (LTis2000OrLater(GetOsCode()) || LTisNT4(GetOsCode())) {
        std::u16string t = Text(248);
        if (t.empty()) t = u"* Sent Test Page Data to The Printer *";
        MessageBoxLang(t.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    }
}

BOOL PageFinish::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1019 && code == CBN_SELCHANGE) {
        OnselchangeCmbDefprinter();
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    // Every action below reads or changes the stores.
    if (id == 1023 || id == 1024 || id == 1025 || id == 1026 || id == 1027) TellStoresMetAgain();
    switch (id) {
    case 1017: SendCommand(1017); return TRUE;
    case 1023: OnBtnRename(); return TRUE;
    case 1024: OnShare(); return TRUE;
    case 1025: OnProperties(); return TRUE;
    case 1026: OnPreferences(); return TRUE;
    case 1027: OnTestPage(); return TRUE;
    default: return FALSE;
    }
}

// Only a showing fills the page; a hiding, with wp zero, does nothing. Snapshot and records go
// with the window, since the page object can outlive it.
BOOL PageFinish::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_SHOWWINDOW && wp) OnShow();
    if (msg == WM_DESTROY) {
        ReleaseSnapshot();
        FreeRecords();
    }
    return FALSE;
}

// ---- button bar -----------------------------------------------------------------

const PAGETEXT* PageFinishS::GetTextTable() const { return kFinishSTexts; }

BOOL PageFinishS::CreateChild(HWND parent, const RECT& area) {
    EnsureInstallTemplates();
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageFinishS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1033, 1032, 0};
    SubscribeCommands(kSubscribed);
    LayoutControls(kFinishSLayout);
    return TRUE;
}

// The bar does nothing itself: it passes its two buttons on as commands.
BOOL PageFinishS::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED || (id != 1033 && id != 1032)) return FALSE;
    SendCommand(id);
    return TRUE;
}

// ---- rename -------------------------------------------------------------------

const PAGETEXT* PageRenPrt::GetTextTable() const { return kRenameTexts; }

INT_PTR PageRenPrt::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

// The longest printer name the system takes (characters).
static int MaxPrinterNameLength(OSCODE os) { return os == OSCODE_VISTA || os == OSCODE_VISTA_X64 ? 128 : 219; }

BOOL PageRenPrt::OnInitDialog() {
    PageCore::OnInitDialog();
    // The result is empty when nothing is selected or the printer has vanished. The dialog is then
    // ended below, still within its initialisation, and so does not appear.
    oldName_ = finish_.GetSelectedPrinter(nullptr);
    newName_ = oldName_;
    HWND edit = GetDlgItem(1035);
    // The edit takes a longer name than the system does, so that a name
    // pasted whole is refused with the reason at OK, not cut without a
    // word.
    SendMessageW(edit, EM_LIMITTEXT, kRenameEditLimit, 0);
    SetWindowTextW(edit, newName_.c_str());
    if (oldName_.empty()) EndDialog(hwnd_, IDCANCEL);
    return TRUE;
}

// Why the system cannot take the typed name as it stands: too long, or a
// character that the ANSI code page, in which the installer names the
// printer to the system, cannot hold (it would become "?"); empty when it
// can.
std::u16string RenameRefusal(const std::u16string& typed, OSCODE os) {
    // Replaces every occurrence of the key and goes on behind the inserted value, so that a value
    // holding the key is not expanded again.
    auto put = [](std::u16string text, const char16_t* key, const std::u16string& value) {
        for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
            text.replace(at, std::u16string_view(key).size(), value);
        return text;
    };
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // A name of 130 units is refused on Vista, where 128 is the limit, and passes elsewhere, where
    // it is 219.
    const int max = MaxPrinterNameLength(os);
    if (typed.size() > static_cast<size_t>(max)) {
        std::u16string text = FinishText(u"RNameTooLong", u"The name you entered has %COUNT% characters; a printer "
                                                          u"name can have at most %MAX%. Enter a shorter name.");
        text = put(text, u"%COUNT%", rx::FromUtf8(std::to_string(typed.size())));
        return put(text, u"%MAX%", rx::FromUtf8(std::to_string(max)));
    }
    const char32_t lacking = LTcharacterLacking(typed);
    if (!lacking) return {};
    std::string shown;
    rx::AppendUtf8(lacking, shown);
    // The highest code point gives U+10FFFF, eight characters and the end mark, so 16 are enough.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lacking));
    std::u16string text = FinishText(
        u"RNameUnheld", u"The name %NAME% holds the character %CHAR%, which this computer's language for non-Unicode "
                        u"programs (code page %CODEPAGE%) cannot show: the printer would get \"?\" in its place. "
                        u"Enter a name without it.");
    text = put(text, u"%NAME%", u"\"" + typed + u"\"");
    text = put(text, u"%CHAR%", u"\"" + rx::FromUtf8(shown) + u"\" (" + rx::FromUtf8(code) + u")");
    return put(text, u"%CODEPAGE%", rx::FromUtf8(std::to_string(GetACP())));
}

// Ends the dialog with IDOK for an unchanged or a successfully renamed printer. In the other cases
// the dialog stays open, so that the user can correct the name.
void PageRenPrt::OnOKButton() {
    WCHAR buf[kRenameEditLimit + 1];
    int n = GetWindowTextW(GetDlgItem(1035), buf, kRenameEditLimit + 1);
    const std::u16string typed = TrimBlanks(std::u16string(buf, n > 0 ? n : 0));
    const OSCODE os = GetOsCode();
    const bool bad = typed.find_first_of(InvalidPrinterNameChars(os)) != std::u16string::npos;
    // A name that is blank or has a forbidden character becomes empty here, but still goes to
    // LTRenamePrinterW below; the message after the failure is then chosen by bad.
    newName_ = !typed.empty() && !bad ? typed.substr(0, 511) : std::u16string();
    // An unchanged name must be accepted before the rename is tried, as PrinterExists would find
    // the printer itself and report its own name as taken.
    if (typed == oldName_) {
        EndDialog(hwnd_, IDOK);
        return;
    }
    if (!bad && !typed.empty()) {
        if (const std::u16string why = RenameRefusal(typed, os); !why.empty()) {
            MessageBoxLang(why.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
            return;
        }
    }
    LTclearFailure();
    LTsetLastError(0);
    if (LTRenamePrinterW(hwnd_, oldName_.c_str(), newName_.c_str())) {
        EndDialog(hwnd_, IDOK);
        return;
    }
    std::u16string text;
    if (bad) {
        text = Text(LTis9x(os) ? 227 : 226);
        if (text.empty() && LTis9x(os)) text = Text(229);
    } else {
        // Another printer of that name, in any case; else the system's cause.
        const int error = LTgetLastError();
        // The name is also looked up in the system's list, since the error code alone may not say
        // that it is taken. The cause is added only when the name is free and an error code was
        // set.
        const bool exists = error == ERROR_PRINTER_ALREADY_EXISTS || PrinterExists(newName_);
        text = Text(exists ? 228 : 229);
        if (!exists && error && !text.empty()) {
            const std::string cause = LTdescribeFailure();
            if (!cause.empty()) text += u" " + rx::FromUtf8(cause) + u".";
        }
    }
    // The failure has been put into the text by now; clearing it keeps a later step from telling
    // it as its own.
    LTclearFailure();
    LTsetLastError(0);
    if (!text.empty()) MessageBoxLang(text.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

BOOL PageRenPrt::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) return FALSE;
    if (id == 1079) {
        OnOKButton();
        return TRUE;
    }
    if (id == 1080) {
        // Ends with 1080, as OnCancelRequest does, so that both ways of cancelling give DoModal's
        // caller the same result.
        EndDialog(hwnd_, 1080);
        return TRUE;
    }
    return FALSE;
}

void PageRenPrt::OnCancelRequest() {
    if (hwnd_) EndDialog(hwnd_, 1080);
}
