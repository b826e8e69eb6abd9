// The terminal responder: a person answers on a terminal.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>

#include "rx/uiactions.h"
#include <memory>
#include <vector>
#include "rx/wstr.h"

#include "internal.h"

namespace rx::ui {

namespace {

using detail::FromW;

std::string U8(const std::u16string& s) { return rx::ToUtf8(s); }

// Whether the dialog waiting for the person has ended (or is gone).
bool DialogEnded(HWND dialog) {
    detail::WindowPtr w = detail::Find(dialog);
    return !w || w->ended;
}

// While the person has not answered, the thread still serves its windows:
// the messages other threads send to them (a worker's reports), posted
// messages and painting; a worker is never held up by the prompt.
void Serve() {
    PumpMessages();
    WaitForSentMessages(0);
}

// The lines of the person. Standard input is read without blocking the
// thread (poll, then read), so that the windows are served meanwhile; any
// other stream (a script) is read as it stands.
class Lines {
public:
    explicit Lines(std::istream& in) : in_(in), fd_(&in == &std::cin ? STDIN_FILENO : -1) {}
    enum Got { Line, End, Ended };
    // A line; Ended when `dialog` (when given) ended while waiting.
    Got Read(std::string& line, HWND dialog = nullptr) {
        if (fd_ < 0) {
            if (!std::getline(in_, line)) return End;
            Trim(line);
            return Line;
        }
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                Trim(line);
                return Line;
            }
            if (eof_) {
                if (buffer_.empty()) return End;
                line.swap(buffer_);
                buffer_.clear();
                Trim(line);
                return Line;
            }
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready > 0) {
                char buf[4096];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) buffer_.append(buf, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) eof_ = true;
                continue;
            }
            if (ready < 0 && errno != EINTR) {
                eof_ = true;
                continue;
            }
            Serve();
            if (dialog && DialogEnded(dialog)) return Ended;
        }
    }

private:
    static void Trim(std::string& line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    std::istream& in_;
    int fd_;
    std::string buffer_;
    bool eof_ = false;
};

// The reader of a stream: standard input keeps one for the process, so
// that what was read ahead stays for the next question; any other stream
// keeps nothing of its own.
Lines& LinesOf(std::istream& in) {
    if (&in == &std::cin) {
        static Lines* const standardInput = new Lines(std::cin);  // lives to the end of the process
        return *standardInput;
    }
    thread_local std::unique_ptr<Lines> other;
    other = std::make_unique<Lines>(in);
    return *other;
}

bool ReadLine(std::istream& in, std::string& line) { return LinesOf(in).Read(line) == Lines::Line; }

// Whether a person can act on anything of the dialog: a visible, enabled
// control that takes input. A wait dialog (a text and a progress bar) has
// none: it closes by itself.
bool HasActionableControl(HWND dialog) {
    for (HWND c : detail::Descendants(dialog)) {
        if (!detail::EffectivelyVisible(c) || !detail::EffectivelyEnabled(c)) continue;
        const DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
        if (detail::IsClass(c, u"Static") || detail::IsClass(c, u"msctls_progress32")) continue;
        if (detail::IsClass(c, u"Button") && (style & 0xF) == BS_GROUPBOX) continue;
        if (detail::IsClass(c, u"Button") || detail::IsClass(c, u"Edit") || detail::IsClass(c, u"ComboBox") ||
            detail::IsClass(c, u"ListBox") || detail::IsClass(c, u"SysListView32") ||
            detail::IsClass(c, u"SysTreeView32") || detail::IsClass(c, u"msctls_trackbar32") ||
            detail::IsClass(c, u"msctls_updown32") || detail::IsClass(c, u"ScrollBar") ||
            detail::IsClass(c, u"SysTabControl32") || (style & WS_TABSTOP))
            return true;
    }
    return false;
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
        if ((it.flags & MF_OWNERDRAW) && it.text.empty()) out << "(owner-drawn item)";
        else out << U8(it.text);
        if (it.flags & (MF_GRAYED | MF_DISABLED)) out << " (disabled)";
        if (it.flags & MF_CHECKED) out << " (checked)";
        out << "\n";
    }
}

// The item of a menu (or of one of its submenus) with that command id.
const MenuItemInfo* FindMenuItem(const std::vector<MenuItemInfo>& items, UINT id) {
    for (const MenuItemInfo& it : items) {
        if (!it.submenu.empty()) {
            if (const MenuItemInfo* in = FindMenuItem(it.submenu, id)) return in;
            continue;
        }
        if (!(it.flags & MF_SEPARATOR) && it.id == id) return &it;
    }
    return nullptr;
}

Response AnswerMenu(const Request& q, std::istream& in, std::ostream& out) {
    out << "[menu]\n";
    PrintMenu(q.menu, out, 0);
    out << "command (empty to close the menu): " << std::flush;
    Response r;
    std::string line;
    if (!ReadLine(in, line) || line.empty()) return r;
    unsigned long id = 0;
    try {
        id = std::stoul(line);
    } catch (...) {
        out << "no command\n";
        return r;
    }
    // A person cannot choose an entry the menu does not have or shows
    // disabled: the menu closes with nothing chosen, and says so.
    const MenuItemInfo* it = id <= 0xFFFFFFFFul ? FindMenuItem(q.menu, static_cast<UINT>(id)) : nullptr;
    if (it == nullptr)
        out << "the menu has no entry " << id << ": nothing was chosen\n";
    else if (it->flags & (MF_GRAYED | MF_DISABLED))
        out << "entry " << id << " is disabled: nothing was chosen\n";
    else
        r.answer = static_cast<INT_PTR>(id);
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
    "  click ID N           click tab N (from 0) of a tab control\n"
    "  select ID N          choose entry N (from 0) of a combo box or list box,\n"
    "                       or tab N of a tab control\n"
    "  choose ID TEXT       choose the entry or the tab with that text\n"
    "  type ID TEXT         type into an edit box\n"
    "  set ID TEXT          replace the text of an edit box\n"
    "  key ID KEY           press return, escape, up, down, left, right, home, end,\n"
    "                       pageup, pagedown, delete, space, tab or f1 on a control\n"
    "                       (left, right, home, end: the tabs of a tab control)\n"
    "  row ID N [double]    click a row of a list view\n"
    "  column ID N          click a column header of a list view\n"
    "  spin ID STEPS        click an up-down control (negative: down)\n"
    "  slide ID POS         move a trackbar\n"
    "  scroll ID CODE [POS] scroll bar: lineup, linedown, pageup, pagedown, thumb POS;\n"
    "                       a list's columns: left, right, pageleft, pageright, thumb POS\n"
    "  tab N                show page N of a property sheet, or tab N of the\n"
    "                       dialog's tab control\n"
    "  sysmenu [ID]         list the window's system menu, or choose its item ID\n"
    "                       (\"Version Information\" of Setup, for example)\n"
    "  ok | cancel | apply  press that button of the dialog\n"
    "  show                 print the dialog again\n";

// A menu text as shown: "&&" is an ampersand, a single one marks the key.
std::u16string WithoutMnemonic(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The system menu of the dialog's window, as the window's icon opens it:
// without an id its items are listed, with one that item is chosen.
bool SystemMenu(HWND dlg, std::istream& args, std::ostream& out) {
    HWND top = GetAncestor(dlg, GA_ROOT);
    if (!top) top = dlg;
    UINT id = 0;
    if (args >> id) return ChooseSystemMenuItem(top, id);
    HMENU menu = GetSystemMenu(top, FALSE);
    out << "[system menu]\n";
    for (int i = 0, n = menu ? GetMenuItemCount(menu) : 0; i < n; ++i) {
        WCHAR text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        const UINT item = GetMenuItemID(menu, i);
        if (!text[0] && item == 0) out << "  ----\n";
        else out << "  " << item << ": " << U8(WithoutMnemonic(text)) << "\n";
    }
    return true;
}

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
        if (SelectTab(dlg, n)) return true;
        HWND tab = DialogTabControl(dlg);
        return tab && SelectTab(tab, n);
    }
    if (verb == "sysmenu") return SystemMenu(dlg, s, out);
    int id = 0;
    if (!(s >> id)) return false;
    HWND c = FindControl(dlg, id);
    if (!c) {
        out << "no control " << id << "\n";
        return false;
    }
    std::string rest;
    std::getline(s >> std::ws, rest);
    const bool tab = detail::IsClass(c, WC_TABCONTROLW);
    if (verb == "click") return tab ? !rest.empty() && SelectTab(c, std::atoi(rest.c_str())) : Click(c);
    if (verb == "select")
        return tab ? SelectTab(c, std::atoi(rest.c_str()))
                   : SelectComboItem(c, std::atoi(rest.c_str())) || SelectListBoxItem(c, std::atoi(rest.c_str()));
    if (verb == "choose")
        return tab ? SelectTabByText(c, rx::FromUtf8(rest))
                   : SelectComboString(c, rx::FromUtf8(rest)) || SelectListBoxString(c, rx::FromUtf8(rest));
    if ((verb == "type" || verb == "set") && detail::IsClass(c, u"EDIT")) {
        // An edit that takes no typing says so, as a disabled menu entry does.
        const char* why = !IsWindowEnabled(c) ? "disabled"
                          : (GetWindowLongW(c, GWL_STYLE) & ES_READONLY) != 0 ? "read-only"
                                                                             : nullptr;
        if (why) {
            out << "edit " << id << " is " << why << ": nothing was typed\n";
            return false;
        }
    }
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
        int sb = code == "lineup" || code == "left" ? SB_LINEUP : code == "linedown" || code == "right" ? SB_LINEDOWN
               : code == "pageup" || code == "pageleft" ? SB_PAGEUP : code == "pagedown" || code == "pageright" ? SB_PAGEDOWN
               : code == "thumb" ? SB_THUMBPOSITION : -1;
        return sb >= 0 && ScrollBarAction(c, sb, pos);
    }
    return false;
}

// What the person was shown of a dialog last (a wizard changes its page
// inside one dialog: the new page is shown again).
std::string& LastShown(HWND dialog) {
    thread_local std::vector<std::pair<HWND, std::string>> shown;
    for (auto& [h, text] : shown)
        if (h == dialog) return text;
    if (shown.size() > 64) shown.erase(shown.begin());
    shown.emplace_back(dialog, std::string());
    return shown.back().second;
}

Response AnswerDialog(const Request& q, std::istream& in, std::ostream& out) {
    Response r;
    const std::string tree = DescribeWindowTree(q.window);
    std::string& last = LastShown(q.window);
    if (q.round == 0 || tree != last) {
        out << "[" << U8(q.title) << "]";
        if (q.templateId) out << " dialog " << q.templateId;
        out << "\n" << tree;
        last = tree;
    }
    // Nothing to press: the dialog closes by itself (a wait dialog); the
    // person's lines stay for the next question.
    if (!HasActionableControl(q.window)) {
        if (q.round == 0) out << "(waiting: this dialog closes by itself)\n" << std::flush;
        while (!DialogEnded(q.window)) {
            PumpMessages();
            WaitForSentMessages(20);
        }
        r.answer = 1;
        return r;
    }
    for (;;) {
        out << "> " << std::flush;
        std::string line;
        const Lines::Got got = LinesOf(in).Read(line, q.window);
        if (got == Lines::Ended) {
            out << "\n";
            r.answer = 1;  // the dialog ended meanwhile (a worker's report)
            return r;
        }
        if (got == Lines::End) {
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
