// The responder: whoever answers what the dialog layer cannot decide alone.
//
// Tests install a scripted responder; a command-line front end installs the
// terminal responder, which asks a person on a terminal. Without one, every
// question gets the answer of a person who presses Escape or the default
// button: message boxes the default button, file dialogs and popup menus
// cancel, a modal dialog waiting for input is cancelled (IDCANCEL).
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "rx/winuser.h"

namespace rx::ui {

enum class RequestKind {
    MessageBox,   // title, text, style; answer an ID* value of the style's buttons
    Beep,         // style = the MessageBeep type; no answer
    Help,         // WinHelpW: path, command, data, contextId; answer nonzero = shown
    OpenFile,     // title, path (initial file), directory, filters, style = OFN flags;
    SaveFile,     //   answer 1 and path, or 0 to cancel
    PopupMenu,    // menu items; answer a command id, or 0 to dismiss the menu
    Dialog,       // a modal dialog (or property sheet) waits for the user: act on it
                  //   through rx/uiactions.h and answer 1, or answer 0 to give up
                  //   (the dialog is cancelled)
    BrowseFolder, // the shell's browse window (SHBrowseForFolderW): title, text (the
                  //   heading), choices (the items offered); answer 1 and path (one of
                  //   the choices or a typed path), or 0 to cancel
};

struct MenuItemInfo {
    UINT id = 0;
    UINT flags = 0;           // MF_ flags of the item
    std::u16string text;      // empty for separators; an owner-drawn item's is the text its owner drew
    ULONG_PTR itemData = 0;   // the application data of owner-drawn items
    std::vector<MenuItemInfo> submenu;
};

struct Request {
    RequestKind kind = RequestKind::MessageBox;
    HWND window = nullptr;          // the window that asks: the box or file dialog itself (its owner
                                    // is GetWindow(GW_OWNER)), the dialog that waits, the menu's owner
    std::u16string title;
    std::u16string text;
    UINT style = 0;
    // Help
    std::u16string path;
    UINT command = 0;
    ULONG_PTR data = 0;
    int controlId = 0;              // HELP_WM_HELP / HELP_CONTEXTMENU: the control asked about
    DWORD contextId = 0;            // its context id from the table, or the HELP_CONTEXT id
    // Files
    std::u16string directory;
    std::vector<std::pair<std::u16string, std::u16string>> filters;  // (description, pattern)
    DWORD filterIndex = 0;
    std::u16string defaultExtension;
    // Menus
    std::vector<MenuItemInfo> menu;
    POINT point{};
    // Dialogs
    WORD templateId = 0;            // 0 for a sheet or a dialog built without a template
    bool propertySheet = false;
    int round = 0;                  // how often this dialog has waited so far
    // Browse windows
    std::vector<std::u16string> choices;
};

struct Response {
    INT_PTR answer = 0;
    std::u16string path;            // files
    DWORD filterIndex = 0;          // files: 0 keeps the caller's
    std::optional<POINT> cursor;    // where the mouse is afterwards (screen)
};

using Responder = std::function<Response(const Request&)>;

// Installs the responder (an empty function restores the default) and
// answers the previous one.
RXAPI Responder SetResponder(Responder r);
// What the default responder answers.
RXAPI Response DefaultResponse(const Request& q);
// Whether a responder is installed: someone answers (a person at the
// terminal, a test's script); without one every question takes the default.
RXAPI bool HasResponder();
// Asks the installed responder (or answers the default), as the dialog layer does.
RXAPI Response AskResponder(const Request& q);

// Sets a responder for a scope and puts the previous one back afterwards.
class ScopedResponder {
public:
    explicit ScopedResponder(Responder r) : previous_(SetResponder(std::move(r))) {}
    ~ScopedResponder() { SetResponder(std::move(previous_)); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    Responder previous_;
};

// A responder for tests: every request is recorded; each request is offered
// to the steps in order, and the first step whose kind matches answers it
// and is consumed. Beeps and help requests are recorded and only consume a
// step written for them. Requests without a step get DefaultResponse.
class RXAPI ScriptedResponder {
public:
    using Step = std::function<Response(const Request&)>;
    ScriptedResponder& Then(RequestKind kind, Step step);
    // Shorthands: answer a message box / file dialog / popup menu.
    ScriptedResponder& AnswerMessageBox(int id);
    ScriptedResponder& AnswerFile(std::u16string path);
    ScriptedResponder& AnswerMenu(UINT id);
    Responder AsResponder();
    const std::vector<Request>& Seen() const { return seen_; }
    size_t Count(RequestKind kind) const;
    size_t Pending() const { return steps_.size(); }

private:
    Response Answer(const Request& q);
    std::deque<std::pair<RequestKind, Step>> steps_;
    std::vector<Request> seen_;
};

// A responder that asks on a terminal: it writes the question to `out` and
// reads the answer from `in` (end of input answers like Escape). A modal
// dialog prints its controls and takes commands; "help" lists them.
RXAPI Responder MakeTerminalResponder(std::istream& in, std::ostream& out);

}  // namespace rx::ui
