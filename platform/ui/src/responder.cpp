// The responder and what goes through it: message boxes, beeps and help.
#include <algorithm>

#include "dialogfont.h"
#include "internal.h"
#include "question.h"
#include "rx/uirender.h"
#include "rx/userres.h"

namespace rx::ui::detail {

namespace {

// The responder in force for the whole process. Code here touches current only while holding mu,
// so it can be swapped on one thread while another asks.
struct ResponderSlot {
    std::mutex mu;
    Responder current;
};
ResponderSlot& Slot() {
    static ResponderSlot s;
    return s;
}

// Gives the button ids in left-to-right order, which is both the order Question lays them out in
// and the index order DefaultButton counts in. An unknown type falls back to a lone OK, so the
// list is never empty.
std::vector<int> Buttons(UINT style) {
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

int DefaultButton(UINT style) {
    std::vector<int> b = Buttons(style);
    // The default button's number sits in bits 8 to 11, counted from 0. MB_YESNO with
    // MB_DEFBUTTON2 (0x100) gives index 1, IDNO; with MB_DEFBUTTON3 it gives 2, which is cut to
    // the last index, 1, again IDNO.
    size_t i = (style & MB_DEFMASK) >> 8;
    return b[std::min(i, b.size() - 1)];
}

// Estimates the width of the widest line without a font: one base unit for a narrow character, two
// for a wide one. "abc" over one kanji gives three units, not five, since each newline starts the
// count again.
int TextWidthPx(std::u16string_view s) {
    int w = 0, best = 0;
    for (char16_t c : s) {
        if (c == u'\n') {
            best = std::max(best, w);
            w = 0;
            continue;
        }
        // The second range is the half-width katakana, which lie among the high codes but take one
        // cell.
        bool narrow = c < 0x1100 || (c >= 0xFF61 && c <= 0xFF9F);
        w += narrow ? DialogBaseUnitX : 2 * DialogBaseUnitX;
    }
    return std::max(best, w);
}

}  // namespace

// The system's own button texts, in the language of the system (as its
// message boxes and property sheets show them whatever the program's
// language): Japanese on a Japanese system, else English.
const char16_t* SystemButtonText(int id) {
    // The low ten bits of a language id are its primary language, so 0x0411 gives 0x11, Japanese.
    const bool japanese = (GetSystemDefaultLangID() & 0x3FF) == 0x11;
    switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return japanese ? u"キャンセル" : u"Cancel";
    case IDABORT: return japanese ? u"中止(&A)" : u"&Abort";
    case IDRETRY: return japanese ? u"再試行(&R)" : u"&Retry";
    case IDIGNORE: return japanese ? u"無視(&I)" : u"&Ignore";
    case IDYES: return japanese ? u"はい(&Y)" : u"&Yes";
    case IDNO: return japanese ? u"いいえ(&N)" : u"&No";
    case IDTRYAGAIN: return japanese ? u"再実行(&T)" : u"&Try Again";
    case IDCONTINUE: return japanese ? u"続行(&C)" : u"&Continue";
    case IDHELP: return japanese ? u"ヘルプ" : u"Help";
    case ID_APPLY_NOW: return japanese ? u"適用(&A)" : u"&Apply";
    default: return u"";
    }
}

Response Ask(const Request& q) {
    Responder r;
    {
        ResponderSlot& s = Slot();
        std::lock_guard lock(s.mu);
        // Copied under the lock but called after it is released: a responder may itself call
        // SetResponder or ask another question, which would deadlock on this mutex if it were
        // still held.
        r = s.current;
    }
    return r ? r(q) : DefaultResponse(q);
}

// ---- the window of a question ---------------------------------------------------------

Question::Question(HWND owner, std::u16string_view caption, std::u16string_view text, const std::vector<int>& buttons,
                   int defaultId, HICON icon) {
    // Read before the box takes the focus for its default button, so that the destructor can hand
    // it back.
    previousFocus_ = GetFocus();
    // A control passed as owner stands for its top-level window, which is the one to be disabled
    // and centred on.
    owner_ = owner ? RootOf(owner) : nullptr;
    int textW = std::clamp(TextWidthPx(text), 60, 480);
    // The lines the text takes: each paragraph wrapped in the text's width
    // as its static wraps it, in the font the box's texts are drawn in (the
    // default dialog font; without it, by the box's character widths), so
    // that a text of several long paragraphs is shown whole.
    HDC measureDc = CreateCompatibleDC(nullptr);
    HFONT font = measureDc ? CreateDialogFont(u"", 0, false) : nullptr;
    HGDIOBJ oldFont = font ? SelectObject(measureDc, font) : nullptr;
    // Falls back to the estimate when there is no font or the system call fails, so wrapping still
    // gets a width.
    auto measure = [&](const std::u16string& t) {
        SIZE size{};
        if (font && !t.empty() && GetTextExtentPoint32W(measureDc, t.c_str(), static_cast<int>(t.size()), &size))
            return static_cast<int>(size.cx);
        return TextWidthPx(t);
    };
    int lines = 0;
    // One pass per paragraph, the last one ending at npos. "a\n\nb" makes three passes and at
    // least three lines, because an empty paragraph still takes up one.
    for (size_t pos = 0;;) {
        const size_t nl = text.find(u'\n', pos);
        std::u16string para(text.substr(pos, nl == std::u16string_view::npos ? std::u16string_view::npos : nl - pos));
        if (!para.empty() && para.back() == u'\r') para.pop_back();
        lines += std::max<int>(1, static_cast<int>(WrapParagraph(para, textW, measure).size()));
        if (nl == std::u16string_view::npos) break;
        pos = nl + 1;
    }
    if (font) {
        // The font has to be selected out of the DC before it is deleted, since GDI does not free
        // an object still in use by a DC.
        SelectObject(measureDc, oldFont);
        DeleteObject(font);
    }
    if (measureDc) DeleteDC(measureDc);
    // Buttons are 75 wide with gaps of 6, hence a step of 81 less the gap after the last: three
    // buttons take 3 * 81 - 6 = 237.
    int buttonsW = static_cast<int>(buttons.size()) * 81 - 6;
    // An icon stands left of the text, which begins after it.
    const int iconSize = 32, textX = icon ? 12 + iconSize + 12 : 12;
    int cw = std::max(textW + textX + 12, buttonsW + 24);
    // Top margin, text or icon, gap, button row, bottom margin. One line without an icon gives 12
    // + 16 + 16 + 23 + 12 = 79; with an icon its 32 replaces the 16, giving 95.
    int ch = 12 + std::max(lines * 16, icon ? iconSize : 0) + 16 + 23 + 12;
    // Never becomes a window itself: it only carries the class and style to ComputeFrame, whose nc
    // margins turn the client size into the window size.
    rx::ui::detail::Window probe;
    probe.className = u"#32770";
    probe.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    ComputeFrame(probe);
    // The box is as wide as its title bar needs for the whole caption, as
    // the system makes its message boxes, while the screen has room; a
    // longer caption ends in "..." there.
    const int frameW = probe.nc.left + probe.nc.right;
    const int titleW = TitleTextWidth(caption) + kTitleBarChrome + 8 - frameW;
    cw = std::max(cw, std::min(titleW, GetSystemMetrics(SM_CXSCREEN) - frameW));
    int ww = cw + frameW, wh = ch + probe.nc.top + probe.nc.bottom;
    RECT base{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner_) GetWindowRect(owner_, &base);
    int x = base.left + ((base.right - base.left) - ww) / 2, y = base.top + ((base.bottom - base.top) - wh) / 2;
    std::u16string cap(caption);
    hwnd_ = CreateWindowExW(0, u"#32770", cap.c_str(), probe.style, x, y, ww, wh, owner_, nullptr, nullptr, nullptr);
    // Without a window the owner stays enabled and nothing joins the modal stack; MessageBoxW then
    // asks with its own hWnd.
    if (!hwnd_) return;
    std::u16string t(text);
    if (icon) {
        HWND picture = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, 12, 12, iconSize,
                                       iconSize, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(0x14)), nullptr,
                                       nullptr);
        SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    // One line of text is centred on the icon, as the system's boxes do.
    const int textY = icon && lines * 16 < iconSize ? 12 + (iconSize - lines * 16) / 2 : 12;
    CreateWindowExW(0, u"STATIC", t.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX, textY, cw - textX - 12,
                    lines * 16, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xFFFF)), nullptr, nullptr);
    int bx = (cw - buttonsW) / 2, by = ch - 12 - 23;
    HWND def = nullptr;
    for (int id : buttons) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND b = CreateWindowExW(0, u"BUTTON", SystemButtonText(id), style, bx, by, 75, 23, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        if (id == defaultId) def = b;
        bx += 81;
    }
    ShowWindow(hwnd_, SW_SHOW);
    if (def) SetFocus(def);
    // Only an owner that was enabled is disabled and remembered. One already disabled, say by an
    // outer box, must not be enabled when this box closes.
    if (owner_ && IsWindowEnabled(owner_)) {
        EnableWindow(owner_, FALSE);
        disabledOwner_ = true;
    }
    G().modalStack.push_back(hwnd_);
}

// Undoes the constructor. The owner is enabled before the box is destroyed, so that it can take
// over again. The handles are checked with IsWindow because the program may have destroyed these
// windows while the question was open.
Question::~Question() {
    Global& g = G();
    g.modalStack.erase(std::remove(g.modalStack.begin(), g.modalStack.end(), hwnd_), g.modalStack.end());
    if (disabledOwner_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (owner_ && IsWindow(owner_)) g.active = owner_;
    // The old focus returns only if no window holds it by now, so a focus set in the meantime is
    // kept.
    if (previousFocus_ && IsWindow(previousFocus_) && !g.focus) SetFocus(previousFocus_);
}

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

namespace rx::ui {

// Hands back the previous responder so that the caller can restore it later. An empty one brings
// back DefaultResponse.
Responder SetResponder(Responder r) {
    ResponderSlot& s = Slot();
    std::lock_guard lock(s.mu);
    Responder old = std::move(s.current);
    s.current = std::move(r);
    return old;
}

Response AskResponder(const Request& q) { return Ask(q); }

bool HasResponder() {
    ResponderSlot& s = Slot();
    std::lock_guard lock(s.mu);
    return static_cast<bool>(s.current);
}

// The answers given when nobody is there to respond: a message box gets its default button, beeps
// and help succeed, and other requests get 0, the same answer AnswerFile uses for a cancelled
// dialog.
Response DefaultResponse(const Request& q) {
    Response a;
    switch (q.kind) {
    case RequestKind::MessageBox: a.answer = DefaultButton(q.style); break;
    case RequestKind::Beep:
    case RequestKind::Help: a.answer = 1; break;
    default: a.answer = 0; break;
    }
    return a;
}

ScriptedResponder& ScriptedResponder::Then(RequestKind kind, Step step) {
    steps_.emplace_back(kind, std::move(step));
    return *this;
}

ScriptedResponder& ScriptedResponder::AnswerMessageBox(int id) {
    return Then(RequestKind::MessageBox, [id](const Request&) {
        Response r;
        r.answer = id;
        return r;
    });
}

ScriptedResponder& ScriptedResponder::AnswerFile(std::u16string path) {
    // Answers an open or a save dialog; an empty path cancels.
    return Then(RequestKind::OpenFile, [path](const Request&) {
        Response r;
        r.answer = path.empty() ? 0 : 1;
        r.path = path;
        return r;
    });
}

ScriptedResponder& ScriptedResponder::AnswerMenu(UINT id) {
    return Then(RequestKind::PopupMenu, [id](const Request&) {
        Response r;
        r.answer = id;
        return r;
    });
}

Responder ScriptedResponder::AsResponder() {
    // Captures this, not a copy, so the ScriptedResponder must outlive every use of the returned
    // function, including its time in the slot.
    return [this](const Request& q) { return Answer(q); };
}

size_t ScriptedResponder::Count(RequestKind kind) const {
    return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(), [kind](const Request& q) { return q.kind == kind; }));
}

// Uses the earliest step of a matching kind and leaves the others queued. With a menu step and
// then a message box step, a message box request takes the second and the menu step keeps waiting.
// The request is recorded first, so Count includes those no step answered.
Response ScriptedResponder::Answer(const Request& q) {
    seen_.push_back(q);
    for (auto it = steps_.begin(); it != steps_.end(); ++it) {
        // A step for OpenFile also serves a save dialog, but a step for SaveFile does not serve an
        // open one.
        bool match = it->first == q.kind ||
                     (it->first == RequestKind::OpenFile && q.kind == RequestKind::SaveFile);
        if (!match) continue;
        // Taken out and erased before it runs, so it answers once, and may itself add steps or
        // cause further requests without upsetting this loop.
        Step step = std::move(it->second);
        steps_.erase(it);
        return step(q);
    }
    return DefaultResponse(q);
}

}  // namespace rx::ui

// ---- message boxes, beeps and help --------------------------------------------------------

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Request q;
    q.kind = RequestKind::MessageBox;
    q.window = hWnd;
    q.title = lpCaption ? FromW(lpCaption) : u"エラー";
    q.text = FromW(lpText);
    q.style = uType;
    std::vector<int> buttons = Buttons(uType);
    int def = DefaultButton(uType);
    Response a;
    {
        // The picture of the box's style: stop, question, exclamation or
        // information, from the system's icons.
        HICON icon = nullptr;
        switch (uType & MB_ICONMASK) {
        case MB_ICONHAND: icon = LoadIconW(nullptr, IDI_HAND); break;
        case MB_ICONQUESTION: icon = LoadIconW(nullptr, IDI_QUESTION); break;
        case MB_ICONEXCLAMATION: icon = LoadIconW(nullptr, IDI_EXCLAMATION); break;
        case MB_ICONASTERISK: icon = LoadIconW(nullptr, IDI_ASTERISK); break;
        default: break;
        }
        // The box lives until the end of this block, so the responder sees a real window while it
        // decides, and the owner is enabled again before the function returns.
        Question box(hWnd, q.title, q.text, buttons, def, icon);
        q.window = box.Window() ? box.Window() : hWnd;
        a = Ask(q);
    }
    int answer = static_cast<int>(a.answer);
    // The caller only ever gets a button the box has: an answer of 0 to an MB_YESNO box becomes
    // its default.
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) answer = def;
    return answer;
}

BOOL MessageBeep(UINT uType) {
    Request q;
    q.kind = RequestKind::Beep;
    q.style = uType;
    q.window = GetFocus();
    Ask(q);
    return TRUE;
}

BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    if (!lpszHelp && uCommand != HELP_QUIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Request q;
    q.kind = RequestKind::Help;
    q.window = hWndMain;
    q.path = FromW(lpszHelp);
    q.command = uCommand;
    q.data = dwData;
    // For these commands dwData is the context id itself; for the two below it is the address of a
    // table.
    if (uCommand == HELP_CONTEXT || uCommand == HELP_CONTEXTPOPUP) {
        q.contextId = static_cast<DWORD>(dwData);
    } else if ((uCommand == HELP_WM_HELP || uCommand == HELP_CONTEXTMENU) && dwData) {
        HWND control = hWndMain;
        if (uCommand == HELP_CONTEXTMENU) {
            // The visible control under the mouse, labels included.
            POINT pt;
            GetCursorPos(&pt);
            // Goes down one level per pass to the innermost child under the mouse, and stops when
            // no child qualifies. If none does at all, hWndMain's own id is looked up.
            for (bool deeper = true; deeper;) {
                deeper = false;
                WindowPtr w = Find(control);
                if (!w) break;
                for (HWND c : w->children) {
                    RECT r;
                    if (!EffectivelyVisible(c) || !GetWindowRect(c, &r) || !PtInRect(&r, pt)) continue;
                    WindowPtr cw = Find(c);
                    // A group box is passed over because its rectangle covers the sibling controls
                    // it frames and would hide them from the search.
                    if (cw && EqualsNoCase(cw->className, u"BUTTON") && ButtonType(cw->style) == BS_GROUPBOX) continue;
                    control = c;
                    deeper = true;
                    break;
                }
            }
        }
        q.controlId = GetDlgCtrlID(control);
        // The table is pairs of {control id, context id} ending with {0, 0}.
        const DWORD* pairs = reinterpret_cast<const DWORD*>(dwData);
        // Only a pair with both halves zero ends the table. With {101, 7}, {102, 8}, {0, 0} and
        // control 102, the second pair matches and contextId becomes 8. The limit stops the scan
        // if no end is met.
        for (size_t i = 0; i < 100000 && (pairs[2 * i] || pairs[2 * i + 1]); ++i) {
            if (static_cast<int>(pairs[2 * i]) == q.controlId) {
                q.contextId = pairs[2 * i + 1];
                break;
            }
        }
    }
    Response a = Ask(q);
    return a.answer ? TRUE : FALSE;
}
