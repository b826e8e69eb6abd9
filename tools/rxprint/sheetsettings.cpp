// Settings the command changes as a person would: it opens the printer's
// document sheet through DocumentPropertiesW with DM_PROMPT, and its
// responder changes the sheet's controls and presses OK. The driver's rule
// engine sees each change as it would from a person, asks its questions and
// makes its own changes, which the command prints.
#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/uirender.h"
#include "rx/winbase.h"
#include "rx/uiresponder.h"
#include "rx/winddiui.h"
#include "rx/winspool.h"
#include "rx/printable.h"
#include "rx/wstr.h"
#include "engine/itemnames.h"
#include "engine/settingwhy.h"
#include "rxprint.h"
#include "settings/devmode.h"
#include "vqcmn/renderdm.h"
#include "settings/feature_data.h"
#include "settings/strcache.h"
#include "settings/userpaper.h"

namespace rxprint {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ToInt(const std::string& s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

std::u16string ClassOf(HWND h) {
    WCHAR name[64] = {};
    const int n = GetClassNameW(h, name, 64);
    std::u16string s(name, n > 0 ? static_cast<size_t>(n) : 0);
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

// The control of the setting on any page of the sheet; that page is brought
// to the front so that a person could reach the control.
HWND FindControl(HWND sheet, int id) { return rx::ui::SheetControl(sheet, id); }

std::string ComboText(HWND combo, int index) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    // A list's entries may be texts a person stored (a watermark's): told
    // without their control characters.
    return rx::PrintableText(rx::ToUtf8(std::u16string(text)));
}

// The combo entry of a value: its caption (case-insensitive) or its number.
int ComboIndex(HWND combo, const std::string& value) {
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    int number = 0;
    const bool numeric = ToInt(value, number);
    for (int i = 0; i < n; ++i) {
        if (Lower(ComboText(combo, i)) == Lower(value)) return i;
        if (numeric && static_cast<int>(static_cast<short>(SendMessageW(combo, CB_GETITEMDATA, i, 0))) == number)
            return i;
    }
    return -1;
}

bool OnValue(const std::string& v, bool& on) {
    const std::string l = Lower(v);
    if (l == "on" || l == "1" || l == "yes") on = true;
    else if (l == "off" || l == "0" || l == "no") on = false;
    else return false;
    return true;
}

// The text of a list view's row (its first column).
std::string RowText(HWND view, int row) {
    WCHAR text[260] = {};
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iSubItem = 0;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    return rx::ToUtf8(std::u16string(text));
}

int RowCount(HWND view) { return static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)); }

// What the control shows now, as the command prints it.
std::string Shown(HWND h) {
    const std::u16string cls = ClassOf(h);
    if (cls == u"SYSLISTVIEW32") {
        const int sel = static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        return sel < 0 ? std::string("(none)") : RowText(h, sel);
    }
    if (cls == u"COMBOBOX") {
        const int sel = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
        return sel < 0 ? std::string("(none)") : ComboText(h, sel);
    }
    if (cls == u"EDIT") {
        // Whole, however long: the page's own check at OK says what it
        // makes of a text longer than it takes.
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
        return rx::ToUtf8(text);
    }
    return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? "on" : "off";
}

bool Checked(HWND sheet, int id) {
    HWND h = FindControl(sheet, id);
    return h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The number of a list's chosen entry; -1 without one.
int SelectedData(HWND sheet, int id) {
    HWND h = FindControl(sheet, id);
    if (h == nullptr) return -1;
    const int sel = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    return sel < 0 ? -1 : static_cast<short>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

struct Run {
    explicit Run(const Options& options) : o(options) {}
    const Options& o;
    std::vector<std::string> notices;  // message boxes of the current change
    std::string refused;               // the text of a refused change
    std::string badSetting;            // a setting the sheet does not have
    std::vector<std::string> engineChanges;
    // What the sheet told the person on its own (an information box, not a
    // question nor a refusal), in order.
    std::vector<std::string> told;
    // A setting changed in a dialog that a page's button opens, while the
    // button is pressed: the setting, its control, and whether it was taken.
    const SheetSetting* dialogSetting = nullptr;
    int dialogControl = 0;
    bool dialogTaken = false;
    // The text fields to fill in the dialog that the change being made
    // opens (the output method's secure print and box dialogs), and what
    // that dialog said when it refused them.
    std::vector<const SheetSetting*> textFields;
    // The fields of the text dialog shown, each with the control its text
    // was typed into.
    std::vector<std::pair<HWND, const SheetSetting*>> typedInto;
    bool inTextDialog = false;
    std::string textRefusal;
    // The message a box showed, with its caption, while a text dialog was
    // in front.
    std::string dialogMessage;
    // A question of the driver answered no (--no-dependent-changes).
    std::string declined;
    // A question that would write over or delete a file, answered no.
    std::string fileQuestion;
    // A form file chosen by a button (the forms page's browse) refused for
    // what it holds.
    bool formContentsRefused = false;
    // The last warning the sheet gave as it opened (a list it could not
    // store or read), on one line with its caption.
    std::string openingWarning;
    // The refused change rests on what such a warning names (an entry of a
    // list that went), not on what the person typed.
    bool refusedForWarning = false;
    // The change that was refused (a field of a text dialog that did not
    // take its text, else the change being made), for the refusal to name;
    // none when the page shown would not be left, which is no fault of the
    // change that went to another page.
    const SheetSetting* refusedBy = nullptr;
    bool pageRefused = false;
    // A button that opens a file dialog (the forms page's browse button),
    // pressed with a file: the file the dialog is given, and whether a file
    // dialog asked for it.
    std::string browsedFile;
    bool fileAsked = false;
};

// A refusal of the forms page for what a form file holds (damaged, or
// more than drawing): a failure of the job, not of the person's words.
bool FormContentsRefused(const std::string& notice) {
    return notice.rfind("This form file holds ", 0) == 0 || notice.rfind("This form file is damaged", 0) == 0;
}

// The driver's questions whose yes writes over or deletes a file (a form
// file, a setting file): a command never answers them yes, since nobody
// sees the file it would replace; the person answers them in the sheet.
bool ReplacesOrDeletesFile(const std::string& question) {
    static const char* const kLeads[] = {"The form file already exists. Replace it?", "Delete the form file?",
                                         "A file of this name already exists in the folder. Replace it?"};
    for (const char* lead : kLeads)
        if (question.rfind(lead, 0) == 0) return true;
    return false;
}

// The way that answers such a question: the sheet on the terminal.
std::string FileQuestionRefusal(const std::string& question) {
    const bool deletes = question.rfind("Delete", 0) == 0;
    return "the driver asked \"" + OneLine(question) + "\", and a command answers no to a question that " +
           (deletes ? "deletes" : "replaces") + " a file: nothing was " + (deletes ? "deleted" : "replaced") +
           "; to " + (deletes ? "delete" : "replace") +
           " it, answer the question yourself in the sheet: rxprint --sheet-terminal (the form page is tab 2)";
}

// Settings of the dialogs that a button of a page opens: the control in the
// dialog and the page's button. The per-page settings page opens the staple
// and punch-hole dialogs of the finisher.
struct DialogSetting {
    int control;
    int button;
};
constexpr DialogSetting kDialogSettings[] = {
    {3362, 260},  // the staple position (lpStaple) of the staple dialog
    {3356, 259},  // the punch holes (lpPunchHoles) of the punch-hole dialog
};

// The dialogs that an entry of a page's list opens for texts a job needs:
// choosing Secure Print in the output method (172) opens the secure print
// dialog, choosing Store in Box or Store in Box and Print the box dialog.
// Their fields are filled as a person types them, then OK is pressed.
struct TextDialog {
    WORD dialog;
    int list;             // the list whose entries open it
    SHORT entry;          // the value of an entry that opens it
    const char* what;     // what the command calls it
};
constexpr TextDialog kTextDialogs[] = {
    {1800, 172, 2, "the secure print dialog"},
    {2001, 172, 3, "the box dialog"},
};
// One field of such a dialog: its edit control (the password has two, the
// masked one and the plain one, of which one is shown), the name of the
// block field it fills, and whether it is a secret.
struct TextField {
    WORD dialog;
    int control;
    int alternate;
    const char* name;
    bool secret;
};
constexpr TextField kTextFields[] = {
    {1800, 2931, 0, "szSecurePrintId", false},
    {1800, 1802, 1808, "szSecurePrintPassword", true},
    {2001, 2941, 0, "szBoxFileName", false},
    {2001, 2003, 0, "szBoxNumber", false},
};

const TextField* TextFieldOf(const std::string& name) {
    int id = 0;
    const bool numeric = ToInt(name, id);
    for (const TextField& f : kTextFields)
        if ((numeric && (id == f.control || (f.alternate != 0 && id == f.alternate))) || Lower(name) == Lower(f.name))
            return &f;
    return nullptr;
}

const TextDialog* TextDialogOf(WORD dialog) {
    for (const TextDialog& d : kTextDialogs)
        if (d.dialog == dialog) return &d;
    return nullptr;
}

// How a setting is named in the command's messages: a secret's value never
// shows, and a control character of a value shows as its code ("\x07"),
// not as what it does to the terminal.
std::string Echo(const SheetSetting& s) {
    const TextField* f = TextFieldOf(s.name);
    if (f != nullptr && f->secret) return s.name + "=(hidden)";
    std::string value;
    for (char c : s.value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", u);
            value += code;
        } else {
            value += c;
        }
    }
    return s.name + "=" + value;
}

// The option that asked for a change, as the person typed it (flag: --set
// or --device), quoted where a shell would split or read it.
std::string AsTyped(const SheetSetting& s, const char* flag) {
    if (!s.option.empty()) return s.option;
    // A secret's name is a number or a name of the command's own.
    if (IsSecretSetting(s.name)) return std::string(flag) + " " + Echo(s);
    const std::string echo = Echo(s);
    if (echo.find_first_of(" \t\"'\\$`;&|<>()*?![]{}#~") == std::string::npos) return std::string(flag) + " " + echo;
    // In double quotes a backslash escapes only what follows it there (a
    // Windows path keeps its backslashes, a control character shows as its
    // code).
    std::string quoted = "\"";
    for (size_t i = 0; i < echo.size(); ++i) {
        const char c = echo[i];
        const bool escapes = c == '\\' && (i + 1 == echo.size() || std::strchr("\"\\$`", echo[i + 1]) != nullptr);
        if (c == '"' || c == '$' || c == '`' || escapes) quoted += '\\';
        quoted += c;
    }
    return std::string(flag) + " " + quoted + "\"";
}

bool Checked(HWND sheet, int id);
int SelectedData(HWND sheet, int id);

// The binding position that binds a two-sided sheet at the asked edge, as
// the driver reads a DEVMODE's duplex setting: the pages' orientation, turned
// by a quarter with two or six pages a sheet (layout codes 8 and 5), binds
// at the top (4) for the long edge of landscape pages and the short edge of
// portrait pages, and at the side (2) otherwise. A position that already
// binds at that edge is kept.
std::string BindingForEdge(HWND sheet, char edge) {
    constexpr int kLandscape = 107, kNup = 124, kLayout = 125, kBinding = 174;
    bool landscape = Checked(sheet, kLandscape);
    const int layout = SelectedData(sheet, kLayout);
    if (Checked(sheet, kNup) && (layout == 5 || layout == 8)) landscape = !landscape;
    const bool top = (edge == 'L') == landscape;
    const int now = SelectedData(sheet, kBinding);
    if (top) return "4";
    return now == 2 || now == 3 ? std::to_string(now) : "2";
}

// What a person reads for a control: a button's own text, or the text of
// the label in front of it; without '&' marks and a closing colon.
std::string CaptionOf(HWND h) {
    HWND label = h;
    if (ClassOf(h) != u"BUTTON") {
        label = nullptr;
        for (HWND p = GetWindow(h, GW_HWNDPREV); p != nullptr; p = GetWindow(p, GW_HWNDPREV))
            if (ClassOf(p) == u"STATIC") {
                label = p;
                break;
            } else if (GetDlgCtrlID(p) > 0 && GetDlgCtrlID(p) < 0xFFFF) {
                break;  // another setting's control: no label of this one
            }
    }
    if (label == nullptr) return {};
    WCHAR text[256] = {};
    GetWindowTextW(label, text, 256);
    std::string r;
    for (char c : rx::ToUtf8(std::u16string(text)))
        if (c != '&') r += c;
    while (!r.empty() && (r.back() == ':' || r.back() == ' ')) r.pop_back();
    return r;
}

// The controls of the sheet that a name stands for: a control number, the
// setting's name (the key of its parameter; several radio buttons may share
// one), or the caption a person reads.
std::vector<int> ControlsOf(HWND sheet, const std::string& name) {
    int id = 0;
    if (ToInt(name, id)) return id > 0 && id <= 0xFFFF ? std::vector<int>{id} : std::vector<int>{};
    std::vector<int> ids;
    for (const ITEMSETTINGNAME* p = kItemSettingNames; p->wId != 0; ++p)
        if (Lower(p->pszName) == Lower(name) && FindControl(sheet, p->wId) != nullptr) ids.push_back(p->wId);
    if (!ids.empty()) return ids;
    const int pages = rx::ui::SheetPageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        rx::ui::SelectTab(sheet, i);
        rx::ui::PumpMessages();
        HWND page = rx::ui::SheetPage(sheet, i);
        for (HWND h = page != nullptr ? GetWindow(page, GW_CHILD) : nullptr; h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            const int cid = GetDlgCtrlID(h);
            if (cid > 0 && cid < 0xFFFF && ClassOf(h) != u"STATIC" && !CaptionOf(h).empty() &&
                Lower(CaptionOf(h)) == Lower(name))
                ids.push_back(cid);
        }
    }
    return ids;
}

// Of the radio buttons of one setting, the one a value stands for: its value
// number or its caption.
int RadioOf(HWND sheet, const std::vector<int>& ids, const std::string& value) {
    int number = 0;
    const bool numeric = ToInt(value, number);
    for (int id : ids) {
        for (const RADIOVALUE* r = kRadioButtonValues; r->sControl != 0; ++r)
            if (r->sControl == id && numeric && r->sValue == number) return id;
        HWND h = FindControl(sheet, id);
        if (h != nullptr && !CaptionOf(h).empty() && Lower(CaptionOf(h)) == Lower(value)) return id;
    }
    return 0;
}

bool ChangeControl(Run& run, HWND h, const SheetSetting& s);
std::string WithDriveC(std::string message);
std::string WhyNot(HWND control, bool value, const std::string& asked, bool* unknown = nullptr);

// What the refusals of this run named (LastRefusalCauses).
RefusalCauses g_refusalCauses;

// A message box a sheet shows as it opens, before anything is changed in
// it (the person's stored lists found not whole, for one): said as the
// sheet says it, on every road that opens the sheet.
void TellOpeningNotice(const char* sheet, const rx::ui::Request& q) {
    const std::string text = rx::ToUtf8(q.text), title = rx::ToUtf8(q.title);
    std::printf("rxprint: the %s says: %s\n", sheet,
                OneLine(title.empty() || text.rfind(title + ":", 0) == 0 ? text : title + ": " + text).c_str());
}

// A refused change, with the option that asked for it in front: of five
// --set, the one to change.
std::string Refusal(const Run& run, const char* flag) {
    if (run.refusedBy == nullptr || run.pageRefused) return run.refused;
    return AsTyped(*run.refusedBy, flag) + " was refused: " + run.refused;
}

// Makes one change; false when the sheet did not take it.
bool Change(Run& run, HWND sheet, SheetSetting s) {
    if (s.edge != 0) s.value = BindingForEdge(sheet, s.edge);
    const std::vector<int> ids = ControlsOf(sheet, s.name);
    if (ids.empty()) {
        int number = 0;
        run.badSetting = ToInt(s.name, number) ? "the sheet has no setting " + s.name
                                               : "unknown setting '" + s.name +
                                                     "' (name it by its number, name or caption; see --list-settings)";
        return false;
    }
    int id = ids.front();
    if (ids.size() > 1) {
        // One setting's radio buttons: the value picks the button.
        id = RadioOf(sheet, ids, s.value);
        if (id == 0) {
            run.badSetting = "bad value '" + s.value + "' for setting " + s.name + ": expected one of its values";
            return false;
        }
        s.value = "on";
    }
    // What the sheet says while it shows the control's page is this
    // setting's: a page that refuses to be left tells why.
    run.notices.clear();
    HWND h = FindControl(sheet, id);
    if (h == nullptr) {
        // A setting of a dialog: its page's button is pressed, and the
        // dialog's responder makes the change there and presses OK.
        const DialogSetting* d = nullptr;
        for (const DialogSetting& k : kDialogSettings)
            if (k.control == id) d = &k;
        HWND button = d != nullptr ? FindControl(sheet, d->button) : nullptr;
        if (button == nullptr) {
            run.badSetting = "the sheet has no setting " + s.name;
            return false;
        }
        if (!rx::ui::CanUserReach(button)) {
            const std::string why = WhyNot(button, false, {});
            run.refused = "the driver does not offer setting " + s.name + " now (button " + std::to_string(d->button) +
                          " \"" + CaptionOf(button) + "\", which opens its dialog, is not available" +
                          (why.empty() ? " with the settings as they are" : "; it needs " + why) + ")";
            return false;
        }
        run.dialogSetting = &s;
        run.dialogControl = id;
        run.dialogTaken = false;
        rx::ui::Click(button);
        rx::ui::PumpMessages();
        run.dialogSetting = nullptr;
        if (!run.dialogTaken && run.refused.empty() && run.badSetting.empty())
            run.refused = run.notices.empty() ? "the driver refused " + Echo(s) : run.notices.back();
        return run.dialogTaken;
    }
    return ChangeControl(run, h, s);
}

// The dialog's part of a setting of a dialog: the change made in the
// dialog that waits, then OK; any other dialog, and the dialog again after
// a refused OK, is cancelled.
std::optional<rx::ui::Response> AnswerDialogSetting(Run& run, const rx::ui::Request& q) {
    if (run.dialogSetting == nullptr || q.kind != rx::ui::RequestKind::Dialog || q.propertySheet)
        return std::nullopt;
    rx::ui::Response r;
    HWND h = GetDlgItem(q.window, run.dialogControl);
    run.dialogTaken = q.round == 0 && h != nullptr && ChangeControl(run, h, *run.dialogSetting) &&
                      rx::ui::ClickDlgItem(q.window, IDOK);
    if (!run.dialogTaken) rx::ui::ClickDlgItem(q.window, IDCANCEL);
    r.answer = 1;
    return r;
}

// Clears memory that held a secret, in a way the compiler keeps.
void Wipe(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

std::u16string WindowText(HWND h) {
    WCHAR text[260] = {};
    const int n = GetWindowTextW(h, text, 260);
    std::u16string r(text, n > 0 ? static_cast<size_t>(n) : 0);
    Wipe(text, sizeof text);
    return r;
}

// Fills one field of a text dialog as a person types it; false (with the
// reason in run) when the dialog has no such field or cannot take the text.
bool FillTextField(Run& run, HWND dlg, const TextDialog& d, const SheetSetting& s) {
    const TextField* f = TextFieldOf(s.name);
    HWND h = nullptr;
    if (f != nullptr) {
        if (f->dialog != d.dialog) {
            const TextDialog* other = TextDialogOf(f->dialog);
            run.badSetting = "setting " + s.name + " is a field of " + (other ? other->what : "another dialog") +
                             ", not of " + d.what;
            return false;
        }
        h = GetDlgItem(dlg, f->control);
        // The password is typed into the one of its two fields that is shown.
        HWND alternate = f->alternate != 0 ? GetDlgItem(dlg, f->alternate) : nullptr;
        if ((h == nullptr || !IsWindowVisible(h)) && alternate != nullptr && IsWindowVisible(alternate)) h = alternate;
    } else {
        // The caption of the label in front of the field.
        for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr && h == nullptr; c = GetWindow(c, GW_HWNDNEXT))
            if (ClassOf(c) == u"EDIT" && IsWindowVisible(c) && !CaptionOf(c).empty() &&
                Lower(CaptionOf(c)) == Lower(s.name))
                h = c;
        if (h == nullptr) {
            std::string fields;
            for (const TextField& t : kTextFields)
                if (t.dialog == d.dialog)
                    fields += (fields.empty() ? "" : ", ") + std::to_string(t.control) + " (" + t.name + ")";
            run.badSetting = "unknown setting '" + s.name + "' for " + d.what + " (it has " + fields + ")";
            return false;
        }
    }
    if (h == nullptr || !rx::ui::CanUserReach(h)) {
        run.textRefusal = std::string(d.what) + " does not offer setting " + s.name + " now (its field is not available)";
        run.refusedBy = &s;
        return false;
    }
    run.typedInto.emplace_back(h, &s);
    std::u16string text = rx::FromUtf8(s.value);
    rx::ui::ReplaceText(h, text);
    rx::ui::PumpMessages();
    bool ok = true;
    if (WindowText(h) != text) {
        // The field takes fewer characters, or its typing refused some of
        // them (a beep): a text too long is refused here; any other text is
        // put in as a person pastes it, and the dialog's own check at OK
        // says what it makes of it.
        const size_t limit = static_cast<size_t>(SendMessageW(h, EM_GETLIMITTEXT, 0, 0));
        if (text.size() > limit) {
            run.textRefusal = std::string(d.what) + " takes at most " + std::to_string(limit) +
                              " characters for setting " + s.name;
            run.refusedBy = &s;
            ok = false;
        } else {
            SetWindowTextW(h, text.c_str());
        }
    }
    Wipe(text.data(), text.size() * sizeof(char16_t));
    return ok;
}

// The dialog that a change opens for its texts: the fields given after the
// change are filled, then OK. A dialog that refuses OK shows its message
// and waits again; then it is cancelled, and its message is the refusal.
std::optional<rx::ui::Response> AnswerTextDialog(Run& run, const rx::ui::Request& q) {
    if (q.kind != rx::ui::RequestKind::Dialog || q.propertySheet) return std::nullopt;
    const TextDialog* d = TextDialogOf(q.templateId);
    if (d == nullptr || run.dialogSetting != nullptr) return std::nullopt;
    rx::ui::Response r;
    r.answer = 1;
    if (q.round > 0) {
        // The dialog puts the caret in the field its message is about: the
        // text given for it is what was refused. A field not given (a text
        // it needs) is the change's that opened it.
        HWND focus = GetFocus();
        for (const auto& [field, s] : run.typedInto)
            if (focus != nullptr && (focus == field || IsChild(field, focus))) run.refusedBy = s;
        run.textRefusal =
            run.dialogMessage.empty() ? std::string(d->what) + " did not take the texts" : run.dialogMessage;
        rx::ui::ClickDlgItem(q.window, IDCANCEL);
        return r;
    }
    std::vector<const SheetSetting*> fields;
    fields.swap(run.textFields);
    run.typedInto.clear();
    for (const SheetSetting* s : fields)
        if (!FillTextField(run, q.window, *d, *s)) {
            rx::ui::ClickDlgItem(q.window, IDCANCEL);
            return r;
        }
    run.dialogMessage.clear();
    run.inTextDialog = true;
    rx::ui::ClickDlgItem(q.window, IDOK);
    run.inTextDialog = false;
    return r;
}

std::string Stripped(const WCHAR* text) {
    std::string r;
    for (char c : rx::ToUtf8(std::u16string(text)))
        if (c != '&') r += c;
    return r;
}

// What the sheet's rules say stands in the way of a change of the control
// (value: of its entry `asked`): the settings that decide, each with its
// value now ("804 \"Finisher\" = Not Installed (it needs Installed)");
// empty when the sheet says nothing. unknown: the setting has no such entry.
std::string WhyNot(HWND control, bool value, const std::string& asked, bool* unknown) {
    static const UINT message = RegisterWindowMessageW(kSettingWhyMessage);
    HWND owner = control != nullptr ? GetParent(control) : nullptr;
    HWND why = owner != nullptr ? GetDlgItem(owner, kSettingWhyWindowId) : nullptr;
    if (why == nullptr || message == 0) return {};
    SETTINGWHY w{};
    w.wControl = static_cast<WORD>(GetDlgCtrlID(control));
    w.bValue = value ? TRUE : FALSE;
    rx::WCopy(w.szValue, SETTINGWHY_TEXT, rx::FromUtf8(asked));
    if (SendMessageW(why, message, 0, reinterpret_cast<LPARAM>(&w)) != 1) return {};
    if (unknown != nullptr) *unknown = w.bUnknown != FALSE;
    if (!w.bRefused) return {};
    // Each setting that decides, with its value now; for a control, the
    // value it waits for. The installed options are the device sheet's.
    std::string causes;
    const char* join = w.bAnyOf ? " or " : " and ";
    for (int i = 0; i < w.cCauses && i < SETTINGWHY_CAUSES; ++i) {
        const SETTINGWHYCAUSE& c = w.aCauses[i];
        std::string one = std::to_string(c.wItem) + " \"" + Stripped(c.szItem) + "\"";
        one += c.bOtherThan ? " other than " + Stripped(c.szNeeded)
               : c.bNeeded  ? " = " + Stripped(c.szNeeded) + " (now " + Stripped(c.szValue) + ")"
                            : " = " + Stripped(c.szValue);
        if (c.wItem >= 800 && c.wItem < 900) {
            one += " (an installed option: --device)";
            g_refusalCauses.installedOption = true;
            if (c.bNeeded && !c.bOtherThan)
                g_refusalCauses.installedNeeded.push_back(std::to_string(c.wItem) + "=" + Stripped(c.szNeeded));
        }
        causes += (i == 0 ? "" : i + 1 == w.cCauses && !w.bOther ? join : ", ") + one;
    }
    // What the rules of the paper, layout and finishing decide is not
    // named; a control kept off by them alone is not available with the
    // settings as they are.
    const char* other = value ? "the checks of the paper, the layout or the finishing" : "other settings";
    if (w.bOther && !causes.empty()) causes += std::string(join) + other;
    else if (w.bOther) causes = value ? other : "";
    // What no setting of the sheets gives (the graphics output comes with
    // the application's DEVMODE: --mode).
    if (w.szNeeds[0] != 0) {
        const std::string needs = rx::ToUtf8(std::u16string(w.szNeeds)) + " (--mode raster, or --pdl pclxl)";
        causes = causes.empty() ? needs : causes + join + needs;
    }
    return causes;
}

// A setting whose control a person cannot reach now, and why.
std::string Unavailable(HWND h, const SheetSetting& s) {
    const std::string caption = CaptionOf(h), why = WhyNot(h, false, {});
    return "the driver does not offer setting " + s.name + (caption.empty() ? "" : " \"" + caption + "\"") +
           " now: its control is not available" + (why.empty() ? " with the settings as they are" : "; it needs " + why);
}

bool IsPushButton(HWND h) {
    const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
    return ClassOf(h) == u"BUTTON" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Changes one control of a page or dialog as a person would.
bool ChangeControl(Run& run, HWND h, const SheetSetting& s) {
    const std::u16string cls = ClassOf(h);
    bool done = false, matches = false;
    // A control a person cannot reach now changes nothing: why is said (a
    // field that is only shown is said so below).
    const bool shownOnly = cls == u"EDIT" && (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0;
    if (!shownOnly && !rx::ui::CanUserReach(h)) {
        // The page shown refused to be left (the forms page with a damaged
        // form chosen): its message, not the control of a page not shown.
        HWND page = GetParent(h);
        run.pageRefused = !run.notices.empty() && page != nullptr && !IsWindowVisible(page);
        run.refused = run.pageRefused ? WithDriveC(OneLine(run.notices.back())) : Unavailable(h, s);
        return false;
    }
    if (cls == u"COMBOBOX") {
        const int index = ComboIndex(h, s.value);
        if (index < 0) {
            std::string offered;
            const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
            for (int k = 0; k < n; ++k) offered += (k ? ", " : "") + ComboText(h, k);
            // The settings whose rules took the entry away, as the sheet
            // sees them; an entry the setting never has is said so.
            bool unknown = false;
            const std::string why = WhyNot(h, true, s.value, &unknown);
            g_refusalCauses.listEntry = g_refusalCauses.listEntry || unknown;
            run.refused = unknown ? "setting " + s.name + " has no entry '" + s.value + "' (it offers " + offered + ")"
                                  : "the driver does not offer '" + s.value + "' for setting " + s.name + " now" +
                                        (why.empty() ? "" : ", because of " + why) + " (it offers " + offered + ")";
            // A list the sheet opened without (its stored entries could not
            // be kept or read, as it warned): the warning is the reason, and
            // the entry may well be one the list has once it is stored.
            if (unknown && !run.openingWarning.empty()) {
                run.refused += " now: the sheet opened with the warning \"" + run.openingWarning + "\"";
                run.refusedForWarning = true;
            }
            return false;
        }
        const std::string want = ComboText(h, index);
        done = rx::ui::SelectComboItem(h, index);
        rx::ui::PumpMessages();
        matches = Shown(h) == want;
    } else if (cls == u"SYSLISTVIEW32") {
        // A row of a list (the forms of the user's form list): the one whose
        // first column reads the value, clicked.
        int row = -1;
        const int n = RowCount(h);
        for (int k = 0; k < n && row < 0; ++k)
            if (Lower(RowText(h, k)) == Lower(s.value)) row = k;
        if (row < 0) {
            std::string offered;
            for (int k = 0; k < n; ++k) offered += (k ? ", " : "") + RowText(h, k);
            g_refusalCauses.listEntry = true;
            run.refused = "the list of setting " + s.name + " has no row '" + s.value + "' (it has " +
                          (offered.empty() ? std::string("none") : offered) + ")";
            return false;
        }
        done = rx::ui::ClickListViewItem(h, row);
        rx::ui::PumpMessages();
        matches = Shown(h) == RowText(h, row);
    } else if (cls == u"EDIT") {
        // A number edit takes a number; a text edit (the form page's file
        // name) the text as typed; a read-only one nothing.
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        if (style & ES_READONLY) {
            run.badSetting = "setting " + s.name + " is shown only; it cannot be typed into";
            return false;
        }
        const bool number = (style & ES_NUMBER) != 0;
        int n = 0;
        if (number && !ToInt(s.value, n)) {
            run.badSetting = "bad value '" + s.value + "' for setting " + s.name + ": expected a number";
            return false;
        }
        done = rx::ui::ReplaceText(h, rx::FromUtf8(s.value));
        rx::ui::PumpMessages();
        matches = Shown(h) == (number ? std::to_string(n) : s.value);
    } else if (cls == u"BUTTON" && IsPushButton(h)) {
        // A push button (the device sheet's query of the printer's options)
        // is pressed; it did what it does unless it told the person why not
        // (a question answered yes is no refusal). One that opens a file
        // dialog (the forms page's browse button) is pressed with the file
        // the dialog is to give: "--set 411=C:\Forms\form.ztf".
        bool on = true;
        const bool onValue = OnValue(s.value, on);
        if (onValue && !on) {
            run.badSetting = "bad value '" + s.value + "' for setting " + s.name + ": a button is pressed: on";
            return false;
        }
        const size_t before = run.notices.size();
        run.browsedFile = onValue ? std::string() : s.value;
        run.fileAsked = false;
        rx::ui::Click(h);
        rx::ui::PumpMessages();
        const bool browsed = !run.browsedFile.empty();
        run.browsedFile.clear();
        if (browsed && !run.fileAsked) {
            run.badSetting = "bad value '" + s.value + "' for setting " + s.name +
                             ": the button opens no file dialog; it is pressed: on";
            return false;
        }
        if (run.notices.size() > before) {
            run.formContentsRefused = FormContentsRefused(run.notices.back());
            run.refused = !run.fileQuestion.empty() && run.fileQuestion == run.notices.back()
                              ? FileQuestionRefusal(run.fileQuestion)
                              : "the driver did not do " + Echo(s) + ": " +
                                    (run.declined == run.notices.back()
                                         ? "it asked \"" + OneLine(run.declined) +
                                               "\", and --no-dependent-changes answered no"
                                         : OneLine(run.notices.back()));
            return false;
        }
        return true;
    } else if (cls == u"BUTTON") {
        const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
        bool on = true;
        if (!OnValue(s.value, on) || (type == BS_AUTORADIOBUTTON && !on)) {
            run.badSetting = "bad value '" + s.value + "' for setting " + s.name + ": expected " +
                             (type == BS_AUTORADIOBUTTON ? "on" : "on or off");
            return false;
        }
        const bool checked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
        done = checked == on || rx::ui::Click(h);
        rx::ui::PumpMessages();
        matches = (SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) == on;
    } else {
        run.badSetting = "setting " + s.name + " cannot be changed from the command";
        return false;
    }
    if (!done || !matches) {
        run.refused = !run.textRefusal.empty() ? run.textRefusal
                      : run.notices.empty()    ? "the driver refused " + Echo(s)
                                               : run.notices.back();
        return false;
    }
    return true;
}

// A message of the sheet that names a Windows path of drive C: where that
// drive is in the state root.
std::string WithDriveC(std::string message) {
    if (message.find("C:\\") != std::string::npos || message.find("c:\\") != std::string::npos)
        message += " (C:\\ is " + rx::MapPath(std::u16string_view(u"C:\\")) + ")";
    return message;
}

// The list's entry that opens a text dialog, as its caption reads.
std::string OpenerEntry(HWND sheet, const TextDialog& d) {
    HWND h = FindControl(sheet, d.list);
    const int n = h != nullptr ? static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0)) : 0;
    for (int k = 0; k < n; ++k)
        if (static_cast<short>(SendMessageW(h, CB_GETITEMDATA, k, 0)) == d.entry) return ComboText(h, k);
    return std::to_string(d.entry);
}

// A field of a text dialog given where no change opens its dialog.
std::string NotOpened(HWND sheet, const SheetSetting& s) {
    const TextField* f = TextFieldOf(s.name);
    const TextDialog* d = f != nullptr ? TextDialogOf(f->dialog) : nullptr;
    if (d == nullptr)
        return "unknown setting '" + s.name + "' (name it by its number, name or caption; see --list-settings)";
    const std::string entry = OpenerEntry(sheet, *d);
    return "setting " + s.name + " is a field of " + d->what + ", which choosing " + entry + " in " +
           std::to_string(d->list) + " opens: give it after --set \"" + std::to_string(d->list) + "=" + entry + "\"";
}

// Makes the changes in order; the fields of a text dialog go with the change
// before them that opens the dialog (a list whose entries open one), as far
// as they are fields of such a dialog or no control of the sheet.
std::map<int, std::string> ShownSettings(HWND sheet);

// The print type list (1-Sided, 2-Sided, Booklet).
constexpr int kPrintType = 176;

// A list of the sheet as it showed at OK: its value, its label and the
// captions of its entries by value.
struct ShownList {
    int value = -1;
    std::string label;
    std::map<int, std::string> captions;
    std::string Caption(int v) const {
        const auto it = captions.find(v);
        return it != captions.end() ? it->second : std::to_string(v);
    }
};
ShownList ListAtOk(HWND sheet, int id) {
    ShownList l;
    HWND h = FindControl(sheet, id);
    if (h == nullptr) return l;
    l.value = SelectedData(sheet, id);
    l.label = CaptionOf(h);
    const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        l.captions[static_cast<short>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0))] = ComboText(h, i);
    return l;
}

// What the sheet changed beyond a change the person made (a rule of the
// driver replacing an earlier choice, or following it), each setting by its
// number, name and caption with its value before and after: a radio button
// by the one that came on.
void NoteChangesBeyond(Run& run, HWND sheet, const std::map<int, std::string>& before, const SheetSetting& s) {
    const std::vector<int> own = ControlsOf(sheet, s.name);
    for (const auto& [id, now] : ShownSettings(sheet)) {
        const auto was = before.find(id);
        if (was == before.end() || was->second == now) continue;
        if (std::find(own.begin(), own.end(), id) != own.end()) continue;
        HWND h = FindControl(sheet, id);
        // A control not available shows what no job takes.
        if (h == nullptr || !IsWindowEnabled(h)) continue;
        const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
        const bool radio = ClassOf(h) == u"BUTTON" && type == BS_AUTORADIOBUTTON;
        if (radio && now != "on") continue;
        const char* setting = ItemSettingName(static_cast<WORD>(id));
        const std::string caption = CaptionOf(h);
        std::string line = std::to_string(id) + (setting != nullptr ? std::string(" ") + setting : "") +
                           (caption.empty() ? "" : " \"" + caption + "\"");
        line += radio ? " chosen" : " = " + now + " (was " + was->second + ")";
        const std::string cause = s.edge != 0 ? std::string("the binding of the ") + (s.edge == 'L' ? "long" : "short") +
                                                    " edge (--duplex)"
                                              : Echo(s);
        run.engineChanges.push_back(line + ", with " + cause);
    }
}

bool ChangeAll(Run& run, HWND sheet, const std::vector<SheetSetting>& settings) {
    for (size_t i = 0; i < settings.size(); ++i) {
        const SheetSetting& s = settings[i];
        if (TextFieldOf(s.name) != nullptr) {
            run.badSetting = NotOpened(sheet, s);
            return false;
        }
        run.textFields.clear();
        const std::vector<int> ids = ControlsOf(sheet, s.name);
        bool opens = false;
        for (const TextDialog& d : kTextDialogs) opens = opens || (ids.size() == 1 && ids.front() == d.list);
        while (opens && i + 1 < settings.size() &&
               (TextFieldOf(settings[i + 1].name) != nullptr || ControlsOf(sheet, settings[i + 1].name).empty()))
            run.textFields.push_back(&settings[++i]);
        const std::map<int, std::string> before = ShownSettings(sheet);
        run.refusedBy = nullptr;
        if (!Change(run, sheet, s)) {
            if (run.refusedBy == nullptr) run.refusedBy = &s;
            return false;
        }
        NoteChangesBeyond(run, sheet, before, s);
        if (!run.textFields.empty()) {
            // The change opened no dialog for them.
            run.badSetting = NotOpened(sheet, *run.textFields.front());
            return false;
        }
    }
    return true;
}

// Every setting control of every page: its number, what it shows, and what
// it allows.
std::string ListSettings(HWND sheet) {
    std::string text;
    const int pages = rx::ui::SheetPageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        rx::ui::SelectTab(sheet, i);
        rx::ui::PumpMessages();
        HWND page = rx::ui::SheetPage(sheet, i);
        if (page == nullptr) continue;
        WCHAR caption[128] = {};
        GetWindowTextW(page, caption, 128);
        text += "page " + std::to_string(i + 1) + " " + rx::ToUtf8(std::u16string(caption)) + "\n";
        for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            const std::u16string cls = ClassOf(h);
            const LONG style = GetWindowLongW(h, GWL_STYLE);
            std::string allowed;
            if (cls == u"COMBOBOX") {
                const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
                for (int k = 0; k < n; ++k) {
                    if (k) allowed += ", ";
                    allowed += ComboText(h, k) + " (" +
                               std::to_string(static_cast<short>(SendMessageW(h, CB_GETITEMDATA, k, 0))) + ")";
                }
            } else if (cls == u"SYSLISTVIEW32") {
                const int n = RowCount(h);
                for (int k = 0; k < n; ++k) allowed += (k ? ", " : "") + RowText(h, k);
                if (n == 0) allowed = "no rows";
            } else if (cls == u"EDIT") {
                allowed = (style & ES_READONLY) ? "shown only" : (style & ES_NUMBER) ? "a number" : "a text";
            } else if (cls == u"BUTTON" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                allowed = "on, off";
            } else if (cls == u"BUTTON" && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                allowed = "on";
                for (const RADIOVALUE* r = kRadioButtonValues; r->sControl != 0; ++r)
                    if (r->sControl == GetDlgCtrlID(h)) allowed += "; value " + std::to_string(r->sValue);
            } else {
                continue;
            }
            const char* setting = ItemSettingName(static_cast<WORD>(GetDlgCtrlID(h)));
            const std::string caption = CaptionOf(h);
            // A value recalled from a setting file may hold any character:
            // none reaches the terminal as a control.
            text += rx::PrintableText("  " + std::to_string(GetDlgCtrlID(h)) +
                                      (setting != nullptr ? std::string(" ") + setting : "") +
                                      (caption.empty() ? "" : " \"" + caption + "\"") + " = " + Shown(h) + "  [" +
                                      allowed + "]" + (IsWindowEnabled(h) ? "" : " (not available now)")) +
                    "\n";
        }
    }
    return text;
}

// What every setting control of every page of a sheet shows, by control.
std::map<int, std::string> ShownSettings(HWND sheet) {
    std::map<int, std::string> shown;
    const int pages = rx::ui::SheetPageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        HWND page = rx::ui::SheetPage(sheet, i);
        for (HWND h = page != nullptr ? GetWindow(page, GW_CHILD) : nullptr; h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(h);
            const std::u16string cls = ClassOf(h);
            const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
            const bool setting = cls == u"COMBOBOX" || cls == u"EDIT" ||
                                 (cls == u"BUTTON" && (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON));
            if (id > 0 && id < 0xFFFF && setting) shown[id] = Shown(h);
        }
    }
    return shown;
}

}  // namespace

// A message on one line, as the command prints it.
std::string OneLine(std::string t) {
    for (size_t p; (p = t.find('\n')) != std::string::npos;) {
        size_t e = p + 1;
        while (p > 0 && t[p - 1] == ' ') --p;
        t.replace(p, e - p, p == 0 || e == t.size() ? "" : " ");
    }
    return rx::PrintableText(t);
}

RefusalCauses LastRefusalCauses() { return g_refusalCauses; }

bool IsSecretSetting(const std::string& name) {
    const TextField* f = TextFieldOf(name);
    return f != nullptr && f->secret;
}

// The name the printer's driver gives a paper (DC_PAPERNAMES beside
// DC_PAPERS); empty when it offers no such paper.
std::string OfferedPaperName(short id, const std::u16string& printer) {
    const int n = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    if (n <= 0 || DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr) != n) return {};
    std::vector<WORD> ids(static_cast<size_t>(n));
    std::vector<WCHAR> names(static_cast<size_t>(n) * 64, 0);
    if (DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(ids.data()), nullptr) != n ||
        DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr) != n)
        return {};
    for (int i = 0; i < n; ++i)
        if (ids[static_cast<size_t>(i)] == static_cast<WORD>(id)) {
            // 64 characters each, the end of a name of 64 not marked.
            const WCHAR* name = names.data() + static_cast<size_t>(i) * 64;
            size_t length = 0;
            while (length < 64 && name[length] != 0) ++length;
            return rx::ToUtf8(std::u16string(name, length));
        }
    return {};
}

std::string PaperName(short id, const std::u16string& printer) {
    if (!bIsUserPaperCode(id)) {
        // A paper the command has no option for by the name its driver gives it.
        const std::string known = PaperName(id);
        if (known.rfind("paper ", 0) != 0) return known;
        const std::string offered = OfferedPaperName(id, printer);
        return offered.empty() ? known : offered;
    }
    std::u16string name = printer;
    HANDLE h = nullptr;
    USERPAPER up{};
    const bool opened = OpenPrinterW(name.data(), &h, nullptr) != FALSE;
    if (opened) bInitDriverDirectory(h);
    bGetPrinterUserPaper(opened ? h : nullptr, iUserPaperIndex(id), &up);
    if (opened) ClosePrinter(h);
    up.szName[USERPAPER_NAME_CCH - 1] = 0;
    // The size as the person gave it: millimetres to a tenth, else inches.
    char size[64];
    if (up.sUnit == 1)
        std::snprintf(size, sizeof size, "%.1f x %.1f mm", up.lWidth * 0.0254, up.lLength * 0.0254);
    else
        std::snprintf(size, sizeof size, "%.3f x %.3f inch", up.lWidth / 1000.0, up.lLength / 1000.0);
    const std::string shown = rx::ToUtf8(std::u16string(up.szName));
    return "custom size " + std::to_string(iUserPaperIndex(id)) + (shown.empty() ? "" : " \"" + shown + "\"") +
           " (" + size + ")";
}

namespace {

// The printer's stored default DEVMODE ("HOLVE NT"), where the device
// sheet's OK stores the installed options; empty when it cannot be read.
std::vector<BYTE> StoredDefault(HANDLE hPrinter) {
    DWORD type = 0, need = 0;
    GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, nullptr, 0, &need);
    std::vector<BYTE> bytes(need);
    if (need == 0 ||
        GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, bytes.data(), need, &need) != ERROR_SUCCESS)
        bytes.clear();
    return bytes;
}

}  // namespace

int ApplyDeviceSettings(const Options& o, const std::u16string& printer, std::string& error) {
    if (o.deviceSettings.empty()) return 0;
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &hPrinter, &access)) {
        error = "cannot open the printer: " + ErrorText(GetLastError());
        return 1;
    }
    Run run(o);
    const std::vector<BYTE> before = StoredDefault(hPrinter);
    bool acted = false, allTaken = false, okPressed = false;
    std::vector<std::string> applyNotices;  // message boxes after OK
    // What the sheet's OK is to store ("804 = Installed"): said as changed
    // only once the sheet stored it.
    std::vector<std::string> changes;
    BOOL opened = FALSE;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::MessageBox) {
                // The driver's questions are answered as the person would:
                // yes (the query of the printer's options asks before it
                // goes), no with --no-dependent-changes, which refuses.
                const std::string text = rx::ToUtf8(q.text);
                const UINT type = q.style & MB_TYPEMASK;
                if (type == MB_YESNO || type == MB_YESNOCANCEL) {
                    const bool yes = !o.noDependentChanges;
                    std::printf("rxprint: the device sheet asked: %s -> %s\n", OneLine(text).c_str(), yes ? "yes" : "no");
                    if (!yes) {
                        run.notices.push_back(text);
                        run.declined = text;
                    }
                    r.answer = yes ? IDYES : IDNO;
                    return r;
                }
                if (!acted) TellOpeningNotice("device sheet", q);
                run.notices.push_back(text);
                // What the sheet says at OK is what became of the settings.
                if (okPressed) applyNotices.push_back(text);
                return rx::ui::DefaultResponse(q);
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted) {
                acted = true;
                allTaken = true;
                const std::map<int, std::string> before = ShownSettings(q.window);
                for (const SheetSetting& s : o.deviceSettings)
                    if (!Change(run, q.window, s)) {
                        run.refusedBy = &s;
                        allTaken = false;
                        break;
                    }
                // The settings named, then what else changed with them (the
                // options a query got from the printer among them).
                std::set<int> named;
                if (allTaken)
                    for (const SheetSetting& s : o.deviceSettings)
                        for (int id : ControlsOf(q.window, s.name)) {
                            named.insert(id);
                            HWND h = FindControl(q.window, id);
                            if (!IsPushButton(h)) changes.push_back(s.name + " = " + Shown(h));
                        }
                if (allTaken)
                    for (const auto& [id, now] : ShownSettings(q.window)) {
                        const auto was = before.find(id);
                        if (named.count(id) || (was != before.end() && was->second == now)) continue;
                        const std::string caption = CaptionOf(FindControl(q.window, id));
                        changes.push_back(std::to_string(id) + (caption.empty() ? "" : " \"" + caption + "\"") +
                                          " = " + now);
                    }
                okPressed = allTaken;
                r.answer = rx::ui::ClickDlgItem(q.window, allTaken ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        opened = PrinterProperties(nullptr, hPrinter);
    }
    const std::vector<BYTE> after = StoredDefault(hPrinter);
    ClosePrinter(hPrinter);
    if (!run.badSetting.empty() || !run.refused.empty()) {
        error = !run.badSetting.empty() ? run.badSetting : Refusal(run, "--device");
        return 2;
    }
    if (!opened || !acted || !allTaken) {
        error = "cannot open the printer's device sheet: " + ErrorText(GetLastError());
        return 1;
    }
    // A warning at OK: the options were not all kept, as the sheet says.
    // The changes are said changed only when the sheet stored them: the
    // printer's stored settings are not what they were (or no warning came).
    if (!applyNotices.empty()) {
        const bool stored = after != before;
        for (size_t i = 0; i + 1 < applyNotices.size(); ++i)
            std::printf("rxprint: the device sheet said: %s\n", OneLine(applyNotices[i]).c_str());
        for (const std::string& c : changes)
            std::printf("rxprint: the device sheet %s: %s\n", stored ? "changed" : "did not store", c.c_str());
        error = "the device sheet said: " + OneLine(applyNotices.back());
        return 1;
    }
    for (const std::string& c : changes) std::printf("rxprint: the device sheet changed: %s\n", c.c_str());
    return 0;
}

namespace {

// A picture of --sheet-png that could not be written: the file, its folder
// and the cause; on a full disk the room left there and the ways on (room
// made, or another folder), as a person reads it. The pictures written
// before it stay; none of it is left.
std::string PictureNotWritten(const std::string& file, unsigned long error) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (error != ERROR_DISK_FULL)
        return "the picture " + file + " could not be written in the folder " + folder + ": " + ErrorText(error) +
               "; the pictures listed above were written";
    struct statvfs st {};
    const std::string room = ::statvfs(folder.c_str(), &st) == 0
                                 ? " (" + std::to_string(static_cast<unsigned long long>(st.f_bavail) * st.f_frsize / 1024) +
                                       " KB free)"
                                 : std::string();
    return "the picture " + file + " could not be written: the disk of the folder " + folder + " is full" + room +
           "; the pictures listed above were written. Make room there, or give --sheet-png a folder on another "
           "disk, and run the command again";
}

std::string Stripped(HWND h) {
    WCHAR text[256] = {};
    GetWindowTextW(h, text, 256);
    std::string r;
    for (char c : rx::ToUtf8(std::u16string(text)))
        if (c != '&') r += c;
    return r;
}

// What a person meets in the sheets, drawn and looked at: every page, and
// with dialogs every dialog a person opens from a page (a push button whose
// caption ends in "...", an entry of a list that opens one, a command of the
// library menu), and the dialogs those open in turn. Each picture is checked
// for texts that do not fit and controls outside their window.
class SheetWalk {
public:
    SheetWalk(std::string dir, bool dialogs) : dir_(std::move(dir)), dialogs_(dialogs) {}

    // Draws a window into dir/name.png; its misfits are noted under `what`.
    // After a picture that could not be written no more are drawn: the
    // first is said, with its cause.
    void Draw(HWND w, const std::string& name, const std::string& what, const std::string& line) {
        if (!failed_.empty()) return;
        rx::ui::RenderedImage image;
        std::vector<rx::ui::FitProblem> problems;
        const std::string file = dir_ + "/" + name + ".png";
        if (!rx::ui::RenderWindow(w, image, problems)) {
            failed_ = what + " cannot be drawn: " + ErrorText(GetLastError());
            return;
        }
        if (!rx::ui::WritePng(image, file)) {
            failed_ = PictureNotWritten(file, GetLastError());
            return;
        }
        text_ += line + " written to " + file + "\n";
        for (const rx::ui::FitProblem& p : problems) {
            std::string m = "rxprint: does not fit: " + what + ": control " + std::to_string(p.id);
            if (!p.text.empty()) m += " \"" + rx::ToUtf8(p.text) + "\"";
            misfits_.push_back(m + ": " + p.what);
        }
    }

    // The walk's answer to a question of the dialog layer, if it has one.
    std::optional<rx::ui::Response> Answer(const rx::ui::Request& q) {
        if (!dialogs_ || !walking_) return std::nullopt;
        rx::ui::Response r;
        if (q.kind == rx::ui::RequestKind::PopupMenu) {
            // The mouse leaves the menu away from the button that opened it,
            // so that the next press on the button opens it again.
            r.cursor = POINT{0, 0};
            // The first time a menu shows, its commands are noted; each is
            // then chosen on a press of its own.
            if (menuChoice_ != 0) {
                r.answer = menuChoice_;
                menuChoice_ = 0;
                return r;
            }
            menuSeen_.clear();
            for (const rx::ui::MenuItemInfo& m : q.menu)
                if (m.id >= kLibraryDialogFirst && m.id <= kLibraryDialogLast && !(m.flags & (MF_GRAYED | MF_DISABLED)))
                    menuSeen_.push_back(m.id);
            return r;  // dismissed
        }
        if (q.kind != rx::ui::RequestKind::Dialog || q.propertySheet) return std::nullopt;
        if (accept_.dialog != 0 && q.templateId == accept_.dialog && q.round == 0) {
            HWND list = GetDlgItem(q.window, accept_.list);
            if (list != nullptr && accept_.entry < static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0))) {
                rx::ui::SelectComboItem(list, accept_.entry);
                accept_.taken = rx::ui::ClickDlgItem(q.window, IDOK);
                r.answer = accept_.taken ? 1 : 0;
                return r;
            }
        }
        if (q.round == 0 && drawn_.insert(q.templateId).second && depth_ < 4) {
            const std::string where = "dialog " + std::to_string(q.templateId);
            Draw(q.window, "dialog" + std::to_string(q.templateId), where,
                 "dialog " + std::to_string(q.templateId) + " (" + via_ + ")");
            ++depth_;
            const std::string outer = via_;
            Walk(q.window, where, false);
            via_ = outer;
            --depth_;
        }
        r.answer = 0;  // cancelled, as a person who only looks
        return r;
    }

    // Opens what a page or dialog offers: its "..." buttons (and for the
    // library button each dialog command of its menu), and on pages the
    // entries of its lists.
    void Walk(HWND window, const std::string& where, bool lists) {
        if (!dialogs_) return;
        walking_ = true;
        Prepare(window, where);
        std::vector<HWND> kids;
        for (HWND h = GetWindow(window, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) kids.push_back(h);
        for (HWND h : kids) {
            if (!IsWindow(h) || !rx::ui::CanUserReach(h)) continue;
            const std::u16string cls = ClassOf(h);
            const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
            const int id = GetDlgCtrlID(h);
            if (cls == u"BUTTON" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && id != IDOK &&
                id != IDCANCEL) {
                const std::string caption = Stripped(h);
                if (caption.size() < 3 || caption.compare(caption.size() - 3, 3, "...") != 0) continue;
                via_ = "button " + std::to_string(id) + " of " + where;
                menuSeen_.clear();
                rx::ui::Click(h);
                rx::ui::PumpMessages();
                // A menu in place of a dialog: each of its dialog commands.
                const std::vector<UINT> commands = menuSeen_;
                for (UINT c : commands) {
                    via_ = "menu command " + std::to_string(c) + " of button " + std::to_string(id) + " of " + where;
                    menuChoice_ = c;
                    rx::ui::Click(h);
                    rx::ui::PumpMessages();
                    menuChoice_ = 0;
                }
            } else if (lists && cls == u"COMBOBOX") {
                // Entries that open a dialog do so when chosen; the entry
                // shown before is chosen again afterwards.
                const int before = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
                const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
                for (int i = 0; i < n; ++i) {
                    if (i == before || !rx::ui::CanUserReach(h)) continue;
                    via_ = "entry " + std::to_string(i) + " of list " + std::to_string(id) + " of " + where;
                    const size_t drawnBefore = drawn_.size();
                    rx::ui::SelectComboItem(h, i);
                    rx::ui::PumpMessages();
                    if (drawn_.size() == drawnBefore && before >= 0 &&
                        static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)) != before) {
                        rx::ui::SelectComboItem(h, before);
                        rx::ui::PumpMessages();
                    }
                }
            }
        }
        walking_ = depth_ > 0;
    }

    std::string& text() { return text_; }
    const std::string& failed() const { return failed_; }
    const std::vector<std::string>& misfits() const { return misfits_; }

private:
    // The library menu's commands that open a dialog: save, recall, organize
    // and recall details (2582 to 2585).
    static constexpr UINT kLibraryDialogFirst = 2582, kLibraryDialogLast = 2585;

    // What a person does first so that a dialog's further dialogs can open:
    // in the paper types dialog (2910) the OHP interleave settings (2914)
    // need a tray holding transparencies and interleaving on (2913), so a
    // tray's paper type is changed in the paper type edit dialog (2920)
    // until the interleave check can be reached, and the check is set.
    void Prepare(HWND window, const std::string& where) {
        HWND list = GetDlgItem(window, 2911), edit = GetDlgItem(window, 2912), ohp = GetDlgItem(window, 2913);
        if (list == nullptr || edit == nullptr || ohp == nullptr) return;
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < rows && !rx::ui::CanUserReach(ohp); ++r)
            for (int e = 0; e < 16 && !rx::ui::CanUserReach(ohp); ++e) {
                rx::ui::ClickListViewItem(list, r);
                accept_ = {2920, 2921, e, false};
                if (rx::ui::CanUserReach(edit)) rx::ui::Click(edit);
                rx::ui::PumpMessages();
                const bool taken = accept_.taken;
                accept_ = {};
                if (!taken) break;  // no entry e in the list
            }
        via_ = "check box 2913 of " + where;
        if (rx::ui::CanUserReach(ohp) && SendMessageW(ohp, BM_GETCHECK, 0, 0) != BST_CHECKED) rx::ui::Click(ohp);
        rx::ui::PumpMessages();
    }

    // A dialog that Prepare has a person fill in: the entry to choose in
    // its list, then OK.
    struct Accept {
        WORD dialog = 0;
        int list = 0;
        int entry = 0;
        bool taken = false;
    };
    Accept accept_;

    std::string dir_;
    bool dialogs_;
    bool walking_ = false;
    int depth_ = 0;
    std::string via_;
    std::set<WORD> drawn_;
    std::vector<UINT> menuSeen_;
    UINT menuChoice_ = 0;
    std::string text_, failed_;
    std::vector<std::string> misfits_;
};

// Opens the printer with the access the person has: administering where the
// spooler grants it, so that the sheets may change what the printer keeps
// for everyone (its custom paper sizes), else using it.
bool OpenPrinterAsPerson(WCHAR* name, HANDLE* hPrinter) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name, hPrinter, &all)) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    return OpenPrinterW(name, hPrinter, nullptr) != FALSE;
}

// The document sheet a person opens for the printer, as its printing
// preferences open it (RxEditPrintingPreferencesW): the person's own
// defaults (DM_USER_DEFAULT), starting from dm when given, else from what
// the person kept; OK keeps what the sheet gives back as the person's
// printing preferences of the printer, cancel keeps nothing. Where the
// person may administer the printer, what it keeps for everyone, its custom
// paper sizes, may be changed too.
LONG OpenPrintingPreferences(HANDLE hPrinter, const DRVDEVMODE* dm) {
    return RxEditPrintingPreferencesW(nullptr, hPrinter, dm != nullptr ? &dm->dm : nullptr);
}

}  // namespace

int ListSheetSettings(const std::u16string& printer, const DRVDEVMODE* dm, const std::string& pngDir, bool dialogs,
                      std::string& text, std::string& error) {
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterAsPerson(name, &hPrinter)) {
        error = "cannot open the printer: " + ErrorText(GetLastError());
        return 1;
    }
    bool acted = false, actedDevice = false, device = false;
    SheetWalk walk(pngDir, dialogs && !pngDir.empty());
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            if (std::optional<rx::ui::Response> a = walk.Answer(q)) return *a;
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::MessageBox && (device ? !actedDevice : !acted))
                TellOpeningNotice(device ? "device sheet" : "document sheet", q);
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && device && !actedDevice) {
                actedDevice = true;
                for (int i = 0; i < rx::ui::SheetPageCount(q.window); ++i) {
                    rx::ui::SelectTab(q.window, i);
                    rx::ui::PumpMessages();
                    const std::string page = "device" + std::to_string(i + 1);
                    walk.Draw(q.window, page, "device sheet page " + std::to_string(i + 1),
                              "device sheet page " + std::to_string(i + 1));
                    walk.Walk(rx::ui::SheetPage(q.window, i), "device sheet page " + std::to_string(i + 1), false);
                }
                r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
                return r;
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !device && !acted) {
                acted = true;
                text = ListSettings(q.window);
                // Every page in front in turn, drawn as a person would see the sheet.
                for (int i = 0; !pngDir.empty() && i < rx::ui::SheetPageCount(q.window); ++i) {
                    rx::ui::SelectTab(q.window, i);
                    rx::ui::PumpMessages();
                    const std::string where = "sheet page " + std::to_string(i + 1);
                    walk.Draw(q.window, "page" + std::to_string(i + 1), where, where);
                    walk.Walk(rx::ui::SheetPage(q.window, i), where, true);
                }
                r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        OpenPrintingPreferences(hPrinter, dm);
        if (acted && !pngDir.empty()) {
            device = true;
            PrinterProperties(nullptr, hPrinter);
        }
    }
    ClosePrinter(hPrinter);
    text += walk.text();
    if (!acted) {
        error = "cannot open the printer's document sheet: " + ErrorText(GetLastError());
        return 1;
    }
    if (!pngDir.empty() && !actedDevice) {
        error = "cannot open the printer's device sheet: " + ErrorText(GetLastError());
        return 1;
    }
    if (!walk.failed().empty()) {
        error = walk.failed();
        return 1;
    }
    if (!walk.misfits().empty()) {
        for (const std::string& m : walk.misfits()) text += m + "\n";
        error = std::to_string(walk.misfits().size()) + " place(s) of the sheets do not fit (listed above)";
        return 1;
    }
    return 0;
}

int WorkSheetOnTerminal(const std::u16string& printer, const DRVDEVMODE* dm, std::string& text, std::string& error) {
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterAsPerson(name, &hPrinter)) {
        error = "cannot open the printer: " + ErrorText(GetLastError());
        return 1;
    }
    LONG result = 0;
    bool opened = false, picturesKept = true;
    std::vector<std::string> deleteAnswered;  // form files whose deletion was answered yes, as shown
    {
        // As for Setup, RX_UI_PNG_DIR keeps a picture of each screen the
        // person answers (NNN-dialog.png, NNN-messagebox.png), in a folder
        // made when it does not exist.
        const char* dir = std::getenv("RX_UI_PNG_DIR");
        rx::ui::ScreenPictures pictures(dir ? dir : "");
        rx::ui::Responder terminal = rx::ui::MakeTerminalResponder(std::cin, std::cout);
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            opened = opened || (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet);
            pictures.Keep(q);
            rx::ui::Response r = terminal(q);
            // A form file the person said yes to deleting: the forms page
            // deletes it at once, whatever becomes of the sheet.
            if (q.kind == rx::ui::RequestKind::MessageBox && r.answer == IDYES) {
                const std::string question = rx::ToUtf8(q.text);
                static const std::string kDelete = "Delete the form file?\n";
                if (question.rfind(kDelete, 0) == 0) deleteAnswered.push_back(question.substr(kDelete.size()));
            }
            return r;
        });
        result = OpenPrintingPreferences(hPrinter, dm);
        picturesKept = pictures.ok();
    }
    const DWORD failure = GetLastError();
    ClosePrinter(hPrinter);
    if (result < 0 && opened && failure == ERROR_INVALID_PRINTER_NAME) {
        // Another command removed the printer while its sheet was open (an
        // uninstall; an update removes and adds it back): nothing was kept,
        // and there are no earlier preferences of that printer left to keep.
        HANDLE again = nullptr;
        const bool back = OpenPrinterAsPerson(name, &again);
        if (back) ClosePrinter(again);
        error = "the sheet's changes were not kept: the printer " + rx::ToUtf8(printer) +
                " was removed while its sheet was open (by another command, such as an uninstall or an update)" +
                (back ? "; it is installed again now: open its sheet again to make the changes"
                      : " and is not installed now");
        return 1;
    }
    if (result < 0) {
        // A sheet that was shown and closed with OK whose settings could not
        // be stored (the disk full) is no sheet that did not open.
        error = opened ? "the printing preferences could not be kept (the printer keeps those it had): " +
                             ErrorText(failure)
                       : "cannot open the printer's document sheet: " + ErrorText(failure);
        return 1;
    }
    // IDOK: closed with OK (or after an Apply that went through); IDCANCEL:
    // cancelled, with nothing applied.
    // Form files deleted on the forms page are gone whether the sheet was
    // closed with OK or cancelled: said so, not "nothing was changed".
    std::vector<std::string> deleted;
    for (const std::string& shown : deleteAnswered) {
        const std::string there = rx::MapPath(rx::FromUtf8(shown));
        std::error_code ec;
        if (shown.find("...") != std::string::npos || (!there.empty() && !std::filesystem::exists(there, ec)))
            deleted.push_back(shown);
    }
    std::string files;
    for (const std::string& f : deleted) files += (files.empty() ? "" : ", ") + f;
    if (result == IDOK)
        text = "the sheet was closed with OK or after Apply: the printing preferences are kept\n";
    else if (deleted.empty())
        text = "the sheet was cancelled: nothing was changed\n";
    else
        text = "the sheet was cancelled: its settings were not changed, but the form file" +
               std::string(deleted.size() > 1 ? "s " : " ") + files +
               (deleted.size() > 1 ? " were" : " was") +
               " deleted when the deletion was answered yes (a form is deleted at once; Cancel does not bring it "
               "back)\n";
    if (result == IDOK && !deleted.empty())
        text += "the form file" + std::string(deleted.size() > 1 ? "s " : " ") + files +
                (deleted.size() > 1 ? " were" : " was") + " deleted\n";
    // Pictures asked for and not kept (said above, with why) fail the run.
    if (!picturesKept) {
        error = "not every picture of the screens was kept in the folder RX_UI_PNG_DIR names (" +
                std::string(std::getenv("RX_UI_PNG_DIR") ? std::getenv("RX_UI_PNG_DIR") : "") + "): see above";
        return 1;
    }
    return 0;
}

namespace {

// A refusal of the forms page for a form that is not in the person's form
// list: the form's path, as the page named it (else empty).
std::string FormNotListed(const std::string& notice) {
    static const std::string kNotListed = "The form file was not found in the form list:\n";
    if (notice.rfind(kNotListed, 0) != 0) return {};
    std::string path = notice.substr(kNotListed.size());
    if (const size_t end = path.find('\n'); end != std::string::npos) path.resize(end);
    return path;
}

}  // namespace

int ApplySheetSettings(const Options& o, const std::u16string& printer, DRVDEVMODE& dm, std::string& error) {
    if (o.sheetSettings.empty()) return 0;
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &hPrinter, &access)) {
        error = "cannot open the printer: " + ErrorText(GetLastError());
        return 1;
    }
    Run run(o);
    bool acted = false, allTaken = false, pressedOk = false;
    std::vector<std::string> okNotices;
    ShownList printTypeAtOk;
    LONG result = 0;
    DRVDEVMODE out{};
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            if (std::optional<rx::ui::Response> d = AnswerTextDialog(run, q)) return *d;
            if (std::optional<rx::ui::Response> d = AnswerDialogSetting(run, q)) return *d;
            rx::ui::Response r;
            // The file dialog of a button pressed with a file: that file.
            if ((q.kind == rx::ui::RequestKind::OpenFile || q.kind == rx::ui::RequestKind::SaveFile) &&
                !run.browsedFile.empty() && !run.fileAsked) {
                run.fileAsked = true;
                r.answer = 1;
                r.path = rx::FromUtf8(run.browsedFile);
                return r;
            }
            if (q.kind == rx::ui::RequestKind::MessageBox) {
                const std::string text = rx::ToUtf8(q.text);
                // The box's caption in front, unless its text already names it.
                const std::string title = rx::ToUtf8(q.title);
                if (run.inTextDialog)
                    run.dialogMessage = OneLine(title.empty() || text.rfind(title + ":", 0) == 0 ? text : title + ": " + text);
                const UINT type = q.style & MB_TYPEMASK;
                if (type == MB_YESNO || type == MB_YESNOCANCEL) {
                    // A question that would replace or delete a file is
                    // answered no; a dependent change yes (no with
                    // --no-dependent-changes). A yes is no refusal.
                    const bool fileQuestion = ReplacesOrDeletesFile(text);
                    const bool yes = !o.noDependentChanges && !fileQuestion;
                    if (fileQuestion)
                        run.fileQuestion = text;
                    else
                        run.engineChanges.push_back(text + " -> " + (yes ? "yes" : "no"));
                    if (!yes) {
                        run.notices.push_back(text);
                        run.declined = text;
                    }
                    r.answer = yes ? IDYES : IDNO;
                    return r;
                }
                run.notices.push_back(text);
                if (!acted && (q.style & MB_ICONMASK) == MB_ICONWARNING)
                    run.openingWarning =
                        OneLine(title.empty() || text.rfind(title + ":", 0) == 0 ? text : title + ": " + text);
                if (!acted)
                    TellOpeningNotice("document sheet", q);
                else if ((q.style & MB_ICONMASK) == MB_ICONINFORMATION)
                    run.told.push_back(OneLine(title.empty() ? text : title + ": " + text));
                return rx::ui::DefaultResponse(q);
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted) {
                acted = true;
                allTaken = ChangeAll(run, q.window, o.sheetSettings);
                // What the sheet says when OK does not close it (a page
                // refuses to be left) is what it was last told.
                run.notices.clear();
                pressedOk = allTaken;
                if (allTaken) printTypeAtOk = ListAtOk(q.window, kPrintType);
                r.answer = rx::ui::ClickDlgItem(q.window, allTaken ? IDOK : IDCANCEL) ? 1 : 0;
                okNotices = run.notices;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        result = DocumentPropertiesW(nullptr, hPrinter, name, &out.dm, &dm.dm, DM_PROMPT | DM_COPY | DM_IN_BUFFER);
    }
    ClosePrinter(hPrinter);
    if (!run.badSetting.empty()) {
        error = run.badSetting;
        return 2;
    }
    // What the forms page refused (the page's last notice): a form whose
    // file holds what no form holds fails the job; one not in the list is
    // named, for the way to add it.
    std::string pageNotice;
    if (run.pageRefused && !run.notices.empty())
        pageNotice = run.notices.back();
    else if ((!allTaken || result != IDOK) && pressedOk && !okNotices.empty())
        pageNotice = okNotices.back();
    g_refusalCauses.formNotListed = FormNotListed(pageNotice);
    // A path the page showed cut ("...") is the one typed into the file
    // name (410), when that names its folder.
    if (g_refusalCauses.formNotListed.find("...") != std::string::npos) {
        g_refusalCauses.formNotListed.clear();
        for (const SheetSetting& s : o.sheetSettings)
            if (s.name == "410" && s.value.find('\\') != std::string::npos) g_refusalCauses.formNotListed = s.value;
    }
    if (!run.refused.empty()) {
        error = Refusal(run, "--set");
        // Not the person's words but a store the sheet could not use, a
        // form file that holds what no form holds, or a file the command
        // does not replace or delete.
        return run.refusedForWarning || !run.fileQuestion.empty() || run.formContentsRefused ||
                       (run.pageRefused && FormContentsRefused(pageNotice))
                   ? 1
                   : 2;
    }
    if (result < 0 || !acted) {
        error = "cannot open the printer's document sheet: " + ErrorText(GetLastError());
        return 1;
    }
    if (pressedOk && !run.fileQuestion.empty() && !okNotices.empty() && okNotices.back() == run.fileQuestion &&
        (!allTaken || result != IDOK || out.dm.dmSize == 0)) {
        // OK asked to write over a file (a form file there already): the
        // command answered no, so the settings were not taken.
        error = "the settings were not taken: " + WithDriveC(FileQuestionRefusal(run.fileQuestion));
        return 1;
    }
    if (!allTaken || result != IDOK) {
        // The sheet refused OK with a message of its own: that message.
        error = pressedOk && !okNotices.empty() ? WithDriveC(OneLine(okNotices.back())) : "the document sheet was cancelled";
        return FormContentsRefused(pageNotice) ? 1 : 2;
    }
    // The sheet kept itself open at OK (a page refused to apply its
    // settings) and so gave no DEVMODE back: its last notice says why.
    if (out.dm.dmSize == 0) {
        error = run.notices.empty() ? "the document sheet did not take the settings"
                                    : "the document sheet did not take the settings: " + run.notices.back();
        return 2;
    }
    // What the job's paper, orientation, copies, two-sided printing and
    // pages per sheet became, in words.
    auto change = [&](const char* what, const std::string& was, const std::string& now) {
        if (was != now) run.engineChanges.push_back(std::string(what) + " " + was + " -> " + now);
    };
    auto orientation = [](const DRVDEVMODE& d) {
        return std::string(d.dm.dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait");
    };
    auto sides = [](const DRVDEVMODE& d) {
        return std::string(d.priv.env.lpPRNType == 3             ? "none (a booklet, laid out by the printer)"
                           : d.dm.dmDuplex == DMDUP_HORIZONTAL ? "short edge"
                           : d.dm.dmDuplex == DMDUP_VERTICAL   ? "long edge"
                                                               : "none");
    };
    auto perSheet = [](const DRVDEVMODE& d) {
        const int pages = d.priv.Layout_Check == 1 ? sLayoutPagesPerSheet(d.priv.lpLayout) : 1;
        return std::to_string(pages > 1 ? pages : 1);
    };
    change("paper", PaperName(dm.dm.dmPaperSize, printer), PaperName(out.dm.dmPaperSize, printer));
    // The print type by the sheet's own names of its entries.
    if (dm.priv.env.lpPRNType != out.priv.env.lpPRNType && printTypeAtOk.value > 0)
        change(("print type (" + std::to_string(kPrintType) + " lpPRNType" +
                (printTypeAtOk.label.empty() ? "" : " \"" + printTypeAtOk.label + "\"") + ")")
                   .c_str(),
               printTypeAtOk.Caption(dm.priv.env.lpPRNType), printTypeAtOk.Caption(out.priv.env.lpPRNType));
    change("orientation", orientation(dm), orientation(out));
    change("copies", std::to_string(dm.dm.dmCopies), std::to_string(out.dm.dmCopies));
    if ((dm.priv.env.lpPRNType == 3) == (out.priv.env.lpPRNType == 3)) change("duplex", sides(dm), sides(out));
    change("pages per sheet", perSheet(dm), perSheet(out));
    // A print type the sheet showed that the settings it handed back do not
    // print (pages per sheet take the place of a booklet): named as the
    // sheet names it.
    const int printType = out.priv.env.lpPRNType;
    if (printTypeAtOk.value > 0 && printType != printTypeAtOk.value) {
        const std::string was = printTypeAtOk.Caption(printTypeAtOk.value), now = printTypeAtOk.Caption(printType);
        run.engineChanges.push_back(std::to_string(kPrintType) + " lpPRNType" +
                                    (printTypeAtOk.label.empty() ? "" : " \"" + printTypeAtOk.label + "\"") + " = " +
                                    now + " (the sheet showed " + was + ")" +
                                    (perSheet(out) != "1" ? ", with " + perSheet(out) + " pages per sheet" : ""));
    }
    if ((out.priv.lpOverlay == 3 || out.priv.lpOverlay == 4) && std::u16string(out.priv.szOverlayFile) !=
                                                                        std::u16string(dm.priv.szOverlayFile))
        // A job that had no form names its empty value as the sheet's
        // lists do.
        run.engineChanges.push_back("form " +
                                    (dm.priv.szOverlayFile[0] ? rx::ToUtf8(dm.priv.szOverlayFile) : std::string("(none)")) +
                                    " -> " + rx::ToUtf8(out.priv.szOverlayFile));
    for (const std::string& t : run.told) std::printf("rxprint: the document sheet says: %s\n", t.c_str());
    for (const std::string& c : run.engineChanges) std::printf("rxprint: the document sheet changed: %s\n", c.c_str());
    // The command's own choices that are no settings of the sheet. The
    // graphics mode is the one the sheet handed back: the sheet showed and
    // resolved its settings for it.
    const DRVDEVMODE asked = dm;
    dm = out;
    dm.priv.lpPDLType = asked.priv.lpPDLType;
    dm.dm.dmPrintQuality = asked.dm.dmPrintQuality;
    dm.dm.dmYResolution = asked.dm.dmYResolution;
    return 0;
}

}  // namespace rxprint
