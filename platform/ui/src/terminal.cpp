// The terminal responder: a person answers on a terminal.
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "rx/uiactions.h"
#include "rx/wstr.h"

#include "internal.h"

namespace rx::ui {

namespace {

using detail::FromW;

std::string U8(const std::u16string& s) { return rx::ToUtf8(s); }

bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct ButtonName {
    int id;
    const char* name;
};
const ButtonName kButtons[] = {{IDOK, "ok"},           {IDCANCEL, "cancel"}, {IDABORT, "abort"},
                               {IDRETRY, "retry"},     {IDIGNORE, "ignore"}, {IDYES, "yes"},
                               {IDNO, "no"},           {IDTRYAGAIN, "tryagain"}, {IDCONTINUE, "continue"}};

std::vector<int> BoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

const char* NameOf(int id) {
    for (const ButtonName& b : kButtons)
        if (b.id == id) return b.name;
    return "?";
}

// The answer of Escape: Cancel when there is one, OK for a lone OK, else
// the last button (No).
int EscapeAnswer(UINT style) {
    std::vector<int> b = BoxButtons(style);
    for (int id : b)
        if (id == IDCANCEL) return id;
    return b.size() == 1 ? b[0] : b.back();
}

Response AnswerBox(const Request& q, std::istream& in, std::ostream& out) {
    out << "[" << U8(q.title) << "] " << U8(q.text) << "\n";
    std::vector<int> buttons = BoxButtons(q.style);
    Response r;
    r.answer = DefaultResponse(q).answer;
    for (int tries = 0; tries < 5; ++tries) {
        out << "answer (";
        for (size_t i = 0; i < buttons.size(); ++i) out << (i ? ", " : "") << NameOf(buttons[i]);
        out << ", empty for " << NameOf(static_cast<int>(r.answer)) << "): " << std::flush;
        std::string line;
        if (!ReadLine(in, line)) {
            r.answer = EscapeAnswer(q.style);
            out << "\n";
            return r;
        }
        line = Lower(line);
        if (line.empty()) return r;
        for (int id : buttons) {
            if (line == NameOf(id) || line == std::to_string(id)) {
                r.answer = id;
                return r;
            }
        }
        out << "not one of the buttons\n";
    }
    r.answer = EscapeAnswer(q.style);
    return r;
}

// The browse window: a number picks a listed item, any other text is a path.
Response AnswerBrowse(const Request& q, std::istream& in, std::ostream& out) {
    out << "[" << U8(q.title) << "] " << U8(q.text);
    for (size_t i = 0; i < q.choices.size(); ++i) out << "\n  " << (i + 1) << " " << U8(q.choices[i]);
    out << "\nitem or path (empty to cancel): " << std::flush;
    Response r;
    std::string line;
    if (!ReadLine(in, line) || line.empty()) {
        out << (in ? "" : "\n");
        return r;
    }
    r.answer = 1;
    char* end = nullptr;
    unsigned long n = std::strtoul(line.c_str(), &end, 10);
    if (end && !*end && n >= 1 && n <= q.choices.size())
        r.path = q.choices[n - 1];
    else
        r.path = rx::FromUtf8(line);
    return r;
}

Response AnswerFile(const Request& q, std::istream& in, std::ostream& out) {
    out << "[" << U8(q.title) << "] " << (q.kind == RequestKind::SaveFile ? "save as" : "open");
    if (!q.directory.empty()) out << " in " << U8(q.directory);
    if (!q.path.empty()) out << " (now: " << U8(q.path) << ")";
    for (const auto& [desc, pattern] : q.filters) out << "\n  " << U8(desc) << " " << U8(pattern);
    out << "\nfile (empty to cancel): " << std::flush;
    Response r;
    std::string line;
    if (!ReadLine(in, line) || line.empty()) {
        out << (in ? "" : "\n");
        return r;
    }
    r.answer = 1;
    r.path = rx::FromUtf8(line);
    return r;
}

void PrintMenu(const std::vector<MenuItemInfo>& items, std::ostream& out, int depth) {
    for (const MenuItemInfo& it : items) {
        out << std::string(static_cast<size_t>(depth * 2 + 2), ' ');
        if (it.flags & MF_SEPARATOR) {
            out << "----\n";
            continue;
        }
        if (!it.submenu.empty()) {
            out << U8(it.text) << " >\n";
            PrintMenu(it.submenu, out, depth + 1);
            continue;
        }
        out << it.id << ": ";
        if (it.flags & MF_OWNERDRAW) out << "(owner-drawn item)";
        else out << U8(it.text);
        if (it.flags & (MF_GRAYED | MF_DISABLED)) out << " (disabled)";
        if (it.flags & MF_CHECKED) out << " (checked)";
        out << "\n";
    }
}

Response AnswerMenu(const Request& q, std::istream& in, std::ostream& out) {
    out << "[menu]\n";
    PrintMenu(q.menu, out, 0);
    out << "command (empty to close the menu): " << std::flush;
    Response r;
    std::string line;
    if (!ReadLine(in, line) || line.empty()) return r;
    try {
        r.answer = std::stoul(line);
    } catch (...) {
        out << "no command\n";
    }
    return r;
}

HWND FindControl(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    if (h) return h;
    HWND page = SheetCurrentPage(dlg);
    if (page && (h = GetDlgItem(page, id))) return h;
    for (HWND d : detail::Descendants(dlg))
        if (GetDlgCtrlID(d) == id && IsWindowVisible(d)) return d;
    return nullptr;
}

UINT KeyOf(const std::string& k) {
    static const std::pair<const char*, UINT> keys[] = {
        {"return", VK_RETURN}, {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"up", VK_UP},
        {"down", VK_DOWN},     {"left", VK_LEFT},    {"right", VK_RIGHT},   {"home", VK_HOME},  {"end", VK_END},
        {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"delete", VK_DELETE}, {"f1", VK_F1},     {"space", VK_SPACE},
        {"tab", VK_TAB}};
    for (const auto& [name, vk] : keys)
        if (k == name) return vk;
    return 0;
}

const char kCommands[] =
    "commands:\n"
    "  click ID             press a button, tick a check box or a radio button\n"
    "  select ID N          choose entry N (from 0) of a combo box or list box\n"
    "  choose ID TEXT       choose the entry with that text\n"
    "  type ID TEXT         type into an edit box\n"
    "  set ID TEXT          replace the text of an edit box\n"
    "  key ID KEY           press return, escape, up, down, left, right, home, end,\n"
    "                       pageup, pagedown, delete, space, tab or f1 on a control\n"
    "  row ID N [double]    click a row of a list view\n"
    "  column ID N          click a column header of a list view\n"
    "  spin ID STEPS        click an up-down control (negative: down)\n"
    "  slide ID POS         move a trackbar\n"
    "  scroll ID CODE [POS] scroll bar: lineup, linedown, pageup, pagedown, thumb POS\n"
    "  tab N                show page N of a property sheet\n"
    "  ok | cancel | apply  press that button of the dialog\n"
    "  show                 print the dialog again\n";

// One command; false when it was not understood.
bool Run(HWND dlg, const std::string& line, std::ostream& out) {
    std::istringstream s(line);
    std::string verb;
    s >> verb;
    verb = Lower(verb);
    if (verb == "ok") return ClickDlgItem(dlg, IDOK);
    if (verb == "cancel") return ClickDlgItem(dlg, IDCANCEL) || PressKey(dlg, VK_ESCAPE);
    if (verb == "apply") return ClickDlgItem(dlg, ID_APPLY_NOW);
    if (verb == "show") {
        out << DescribeWindowTree(dlg);
        return true;
    }
    if (verb == "tab") {
        int n = -1;
        s >> n;
        return SelectTab(dlg, n);
    }
    int id = 0;
    if (!(s >> id)) return false;
    HWND c = FindControl(dlg, id);
    if (!c) {
        out << "no control " << id << "\n";
        return false;
    }
    std::string rest;
    std::getline(s >> std::ws, rest);
    if (verb == "click") return Click(c);
    if (verb == "select") return SelectComboItem(c, std::atoi(rest.c_str())) || SelectListBoxItem(c, std::atoi(rest.c_str()));
    if (verb == "choose") return SelectComboString(c, rx::FromUtf8(rest));
    if (verb == "type") return Type(c, rx::FromUtf8(rest));
    if (verb == "set") return ReplaceText(c, rx::FromUtf8(rest));
    if (verb == "key") {
        UINT vk = KeyOf(Lower(rest));
        return vk && PressKey(c, vk);
    }
    if (verb == "row") {
        std::istringstream r(rest);
        int n = -1;
        std::string dbl;
        r >> n >> dbl;
        return ClickListViewItem(c, n, Lower(dbl) == "double");
    }
    if (verb == "column") return ClickListViewColumn(c, std::atoi(rest.c_str()));
    if (verb == "spin") return ClickUpDown(c, std::atoi(rest.c_str()));
    if (verb == "slide") return MoveTrackbar(c, std::atoi(rest.c_str()));
    if (verb == "scroll") {
        std::istringstream r(rest);
        std::string code;
        int pos = 0;
        r >> code >> pos;
        code = Lower(code);
        int sb = code == "lineup" ? SB_LINEUP : code == "linedown" ? SB_LINEDOWN : code == "pageup" ? SB_PAGEUP
               : code == "pagedown" ? SB_PAGEDOWN : code == "thumb" ? SB_THUMBPOSITION : -1;
        return sb >= 0 && ScrollBarAction(c, sb, pos);
    }
    return false;
}

Response AnswerDialog(const Request& q, std::istream& in, std::ostream& out) {
    Response r;
    if (q.round == 0) {
        out << "[" << U8(q.title) << "]";
        if (q.templateId) out << " dialog " << q.templateId;
        out << "\n" << DescribeWindowTree(q.window);
    }
    for (;;) {
        out << "> " << std::flush;
        std::string line;
        if (!ReadLine(in, line)) {
            out << "\n";
            return r;  // end of input gives up: the dialog is cancelled
        }
        if (line.empty()) continue;
        if (Lower(line) == "help" || line == "?") {
            out << kCommands;
            continue;
        }
        if (Run(q.window, line, out)) {
            r.answer = 1;
            return r;
        }
        out << "did nothing (help lists the commands)\n";
    }
}

}  // namespace

Responder MakeTerminalResponder(std::istream& in, std::ostream& out) {
    return [&in, &out](const Request& q) -> Response {
        switch (q.kind) {
        case RequestKind::MessageBox: return AnswerBox(q, in, out);
        case RequestKind::OpenFile:
        case RequestKind::SaveFile: return AnswerFile(q, in, out);
        case RequestKind::PopupMenu: return AnswerMenu(q, in, out);
        case RequestKind::Dialog: return AnswerDialog(q, in, out);
        case RequestKind::BrowseFolder: return AnswerBrowse(q, in, out);
        case RequestKind::Beep:
            out << "[beep]\n";
            return DefaultResponse(q);
        case RequestKind::Help:
            out << "[help] " << U8(q.path) << " command " << q.command << " context " << q.contextId << "\n";
            return DefaultResponse(q);
        }
        return DefaultResponse(q);
    };
}

}  // namespace rx::ui
