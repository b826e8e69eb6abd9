// The manual printer dialog.
#include "manualpages.h"

#include "drvmang.h"
#include "pagemang.h"
#include "drvnet.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "osinfo.h"
#include "quilletapp.h"
#include "rx/shlbrowse.h"
#include "rx/shlobj.h"
#include "rx/winbase.h"
#include "rx/userres.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

// Each row pairs a control id with a language text id, up to the row of zeros. OnInitDialog
// replaces text 101 of choice 1050 with text 102 on some systems.
const PAGETEXT kManuTexts[] = {{101, 93, kNoText, 0},   {1048, 94, kNoText, 0},  {1053, 95, kNoText, 0},
                               {1054, 96, kNoText, 0},  {1045, 98, kNoText, 0},  {1050, 101, kNoText, 0},
                               {1051, 103, kNoText, 0}, {1052, 104, kNoText, 0}, {1059, 106, kNoText, 0},
                               {1060, 107, kNoText, 0}, {1063, 108, kNoText, 0}, {1064, 112, kNoText, 0},
                               {1062, 113, kNoText, 0}, {0, 0, 0, 0}};

// The choices in the order the state update looks at them.
constexpr int kChoices[] = {1054, 1050, 1051, 1052, 1060};
// The longest share path, in UTF-16 units, that ChoiceText hands on; the rest is cut off.
constexpr int kShareCut = 200;

// The fallback stands in when the language has no such text, so a message box or title is not left
// without words.
std::u16string Text(int id, const char16_t* fallback) {
    WCHAR buf[1024];
    if (LangText(id, buf, 1024)) return buf;
    return fallback;
}

// The edit of a typed choice; 0 for the local port and none.
int EditOf(int choice) {
    switch (choice) {
    case 1050: return 1055;
    case 1051: return 1039;
    case 1052: return 1040;
    case 1054: return 1038;
    default: return 0;
    }
}

// The monitor is looked up last, and only when the three cheaper conditions hold. When the result
// is true, OnInitDialog disables choices 1050 and 1051.
bool Nt4WithoutLpr() {
    SetupMang& s = TheSetupMang();
    return GetOsCode() == 0x500 && !s.IsOSTRELMonitor() && s.IsProtocolSupported(PROTO_LPR) &&
           !LTfindMonitor("LPR Port");
}

}  // namespace

// The page owns result_, so whoever reads it must not delete it or keep it beyond the page.
PageSrchManu::~PageSrchManu() { delete result_; }

const PAGETEXT* PageSrchManu::GetTextTable() const { return kManuTexts; }

// Forgets the confirmed entry as well as the choice, so the next opening starts with the local
// port, 1060.
void PageSrchManu::ResetResult() {
    delete result_;
    result_ = nullptr;
    choice_ = lastChoice_ = -1;
}

// Fills the port list, disables the choices this system or setup does not allow, then brings back
// the last confirmed entry. The choice has to be settled before UpdateControlStates runs, since
// that reads the radio buttons.
BOOL PageSrchManu::OnInitDialog() {
    PageCore::OnInitDialog();
    share_.SubclassWindow(GetDlgItem(1038));
    HWND ports = GetDlgItem(1061);
    LTPORTNAMEW* list = nullptr;
    int n = LTgetPortNamesW(&list);
    // The list ends at the count or at the first entry without a name, whichever comes first. Each
    // item text is a copy, so the list can be released after the loop.
    for (int i = 0; i < n && list && list[i].portName; ++i) {
        std::u16string item = std::u16string(list[i].portName) + u"  " + (list[i].description ? list[i].description : u"");
        LRESULT at = SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        if (std::u16string_view(list[i].portName) == u"LPT1:") SendMessageW(ports, CB_SETCURSEL, at, 0);
    }
    if (list) LTreleasePortNamesW(list);
    const OSCODE os = GetOsCode();
    SetupMang& setup = TheSetupMang();
    if (Nt4WithoutLpr()) {
        EnableWindow(GetDlgItem(1050), FALSE);
        EnableWindow(GetDlgItem(1051), FALSE);
    }
    if (!setup.SharingAllowed())
        for (int id : {1054, 1038, 1045}) EnableWindow(GetDlgItem(id), FALSE);
    if (os < 0x2101 || os == 0x801100 || os == 0x802100) {
        WCHAR t[1024];
        if (LangText(102, t, 1024)) SetDlgItemTextW(hwnd_, 1050, t);
    }
    if (!setup.HostNameAllowed()) EnableWindow(GetDlgItem(1051), FALSE);
    if (os == 0x500 || (os & 1)) EnableWindow(GetDlgItem(1052), FALSE);
    // The last confirmed entry comes back.
    if (result_ && result_->address) {
        // EditOf gives 0 for the local port and for no choice, and those two cases are told apart
        // below.
        if (int edit = EditOf(lastChoice_)) {
            if (edit == 1038) share_.OnSetFocus();
            SetDlgItemTextW(hwnd_, edit, result_->address);
            if (edit == 1038) share_.OnKillFocus();
        } else if (lastChoice_ == 1060) {
            // CB_SELECTSTRING matches the start of an item, and items begin with the port name, so
            // "LPT1:" finds "LPT1:  " with any description behind it. The -1 makes it search the
            // whole list.
            SendMessageW(ports, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(result_->address));
        } else {
            lastChoice_ = 1060;
        }
    } else {
        lastChoice_ = 1060;
    }
    // All the buttons are set, not just the chosen one, so that exactly one is checked.
    for (int id : kChoices) CheckDlgButton(hwnd_, id, id == lastChoice_ ? BST_CHECKED : BST_UNCHECKED);
    SetFocus(GetDlgItem(lastChoice_));
    if (share_.IsEmpty()) share_.SetPlaceholder(Text(97, u"** Specify Server and Its Printer Here **"));
    UpdateControlStates();
    // The focus is set: the dialog manager must not move it to its first
    // control.
    return FALSE;
}

// Runs at the start and after each click on a choice. It takes the checked button as choice_ and
// leaves only the fields of that choice usable. If no button is checked, choice_ keeps its value.
void PageSrchManu::UpdateControlStates() {
    if (!hwnd_) return;
    for (int id : kChoices)
        if (IsDlgButtonChecked(hwnd_, id) == BST_CHECKED) {
            choice_ = id;
            break;
        }
    // Everything is disabled first, so the switch needs to name only what belongs to the current
    // choice.
    for (int id : {1038, 1045, 1055, 1039, 1040, 1061}) EnableWindow(GetDlgItem(id), FALSE);
    switch (choice_) {
    case 1050: EnableWindow(GetDlgItem(1055), TRUE); break;
    case 1051: EnableWindow(GetDlgItem(1039), TRUE); break;
    case 1052: EnableWindow(GetDlgItem(1040), TRUE); break;
    case 1054:
        EnableWindow(GetDlgItem(1038), TRUE);
        EnableWindow(GetDlgItem(1045), TRUE);
        break;
    case 1060: EnableWindow(GetDlgItem(1061), TRUE); break;
    default: break;
    }
}

// Gives the port name or the typed text for the current choice, and an empty string when there is
// nothing to look up.
std::u16string PageSrchManu::ChoiceText() {
    if (choice_ == 1060) {
        LRESULT sel = SendDlgItemMessageW(hwnd_, 1061, CB_GETCURSEL, 0, 0);
        std::u16string name;
        LTPORTNAMEW* list = nullptr;
        int n = LTgetPortNamesW(&list);
        // The combo position is used as an index into a newly read port list, so the combo must
        // hold the ports in the order of that list. The bounds check covers a missing selection
        // and a list that has become shorter.
        if (sel >= 0 && sel < n && list && list[sel].portName) name = list[sel].portName;
        if (list) LTreleasePortNamesW(list);
        return name;
    }
    int edit = EditOf(choice_);
    if (!edit) return {};
    // The placeholder of the share field is no path.
    if (edit == 1038 && share_.IsEmpty()) return {};
    WCHAR buf[1024] = {};
    GetDlgItemTextW(hwnd_, edit, buf, 1024);
    std::u16string t = buf;
    if (edit == 1038 && t.size() > kShareCut) t.resize(kShareCut);
    return t;
}

// Looks up the address and closes the dialog only with a result. A result with status -1 must be
// confirmed by the user; no result means a message, and the dialog stays open. An empty text skips
// the lookup and ends in that same message.
void PageSrchManu::OnSearch() {
    delete result_;
    result_ = nullptr;
    const std::u16string text = ChoiceText();
    int status = -1;
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    result_ = text.empty() ? nullptr : ResolvePrinterAddress(&TheDrvMang(), text.c_str(), &status);
    SetCursor(old);
    if (result_) {
        if (status == -1) {
            std::u16string t = Text(111, u"*Printer Not Found*");
            // A device whose answer was too large to read did answer: the
            // message says what came back, then the choice the text offers.
            if (const std::vector<std::string> unread = DrvSNMP_UnreadAnswerTexts(
                    rx::ToUtf8(text), TheDrvMang().LangString(u"UI.PrinterSelect", u"UnreadAnswer"));
                !unread.empty()) {
                // The part after the last line break is the sentence that offers the choice, and
                // it is kept behind the new message. A text without a line break, such as the
                // fallback, gets the fixed English sentence.
                const size_t line = t.rfind(u'\n');
                t = MessageSentences(unread) +
                    (line == std::u16string::npos ? u"Click OK to use the address anyway, or Cancel to change it."
                                                  : t.substr(line + 1));
            }
            if (MessageBoxLang(t.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION, 0) == IDCANCEL) {
                // A refused address must not remain, or the next opening would bring it back as a
                // confirmed one.
                delete result_;
                result_ = nullptr;
                return;
            }
        }
        // Saved together with result_, so OnInitDialog knows which field the address belongs to.
        lastChoice_ = choice_;
        EndDialog(hwnd_, IDOK);
        return;
    }
    std::u16string t = status == -2 ? Text(110, u"*Printer Not Found*") : Text(109, u"*Printer Not Found*");
    MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

namespace {

// The browse window's title, and OK only for a "\\server\printer" item.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lp, LPARAM) {
    // The title can be set only once the browse window exists, which this message reports.
    if (msg == BFFM_INITIALIZED) {
        std::u16string t = Text(99, u"*Printer Lookup*");
        SetWindowTextW(hwnd, t.c_str());
    } else if (msg == BFFM_SELCHANGED) {
        if (HMODULE shell = LoadLibraryA("shell32.dll")) {
            using Fn = BOOL (*)(LPCITEMIDLIST, LPWSTR, DWORD, int);
            // For BFFM_SELCHANGED lp is the selected item's id list. The function is looked up at
            // run time, and where it is absent the OK button is left as it is.
            if (auto fn = reinterpret_cast<Fn>(GetProcAddress(shell, "SHGetPathFromIDListEx")); fn && lp) {
                WCHAR path[260];
                BOOL ok = fn(reinterpret_cast<LPCITEMIDLIST>(lp), path, 260, GPFIDL_UNCPRINTER);
                SendMessageW(hwnd, BFFM_ENABLEOK, 0, ok);
            }
            FreeLibrary(shell);
        }
    }
    return 0;
}

}  // namespace

// Lets the user pick a shared printer below the network folder and puts its path in the share
// field. Both id lists belong to the caller and are released with CoTaskMemFree.
void PageSrchManu::OnBrowse() {
    CoInitialize(nullptr);
    LPITEMIDLIST root = nullptr;
    if (SHGetSpecialFolderLocation(hwnd_, CSIDL_NETWORK, &root) != S_OK || !root) return;
    WCHAR display[MAX_PATH] = {};
    std::u16string heading = Text(100, u"");
    BROWSEINFOW bi{};
    bi.hwndOwner = hwnd_;
    bi.pidlRoot = root;
    bi.pszDisplayName = display;
    // Only the pointer is stored, so heading has to live until SHBrowseForFolderW returns.
    bi.lpszTitle = heading.c_str();
    bi.ulFlags = BIF_BROWSEFORPRINTER;
    bi.lpfn = BrowseCallback;
    if (LPITEMIDLIST chosen = SHBrowseForFolderW(&bi)) {
        WCHAR path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path)) {
            // The text is set between the focus handlers of share_, as in OnInitDialog, because
            // ChoiceText relies on share_.IsEmpty() to tell a path from the placeholder.
            share_.OnSetFocus();
            SetDlgItemTextW(hwnd_, 1038, path);
            share_.OnKillFocus();
        }
        CoTaskMemFree(chosen);
    }
    CoTaskMemFree(root);
}

BOOL PageSrchManu::OnCommand(WORD id, WORD code, HWND control) {
    // This comes before the test for BN_CLICKED because an edit field sends other codes, which
    // share_ needs to see.
    if (id == 1038) {
        share_.OnParentCommand(id, code, control);
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1050:
    case 1051:
    case 1052:
    case 1054:
    case 1060: UpdateControlStates(); return TRUE;
    case 1063: OnSearch(); return TRUE;
    case 1045: OnBrowse(); return TRUE;
    // The dialog ends with the button's own id, so the caller can tell this from the IDOK of a
    // finished search.
    case 1064: EndDialog(hwnd_, 1064); return TRUE;
    case 1062: SendCommand(1062); return TRUE;
    default: return FALSE;
    }
}
