// The placeholder edit, the tagged static text and the white edit.
#include "textcontrols.h"

#include <string_view>

#include <cctype>

#include "rx/afxwin.h"
#include "rx/wingdi.h"

// ---- CCommentEdit -------------------------------------------------------------------

namespace {
// The buffer holds 1023 characters and the terminator, so longer window text comes back cut. A
// failed or empty read gives an empty string.
std::u16string TextOf(HWND h) {
    WCHAR buf[1024];
    int n = GetWindowTextW(h, buf, 1024);
    return std::u16string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}
}  // namespace

// The handle is stored before the text is set, because setting it can send EN_CHANGE straight back
// through OnParentCommand, which ignores controls it doesn't know.
void CCommentEdit::SubclassWindow(HWND edit) {
    hwnd_ = edit;
    SetWindowTextW(hwnd_, placeholder_.c_str());
}

// The member changes first, so that an EN_CHANGE raised by SetWindowTextW compares against the new
// placeholder and doesn't take it for typed text. Before SubclassWindow the text is only
// remembered.
void CCommentEdit::SetPlaceholder(const std::u16string& text) {
    placeholder_ = text;
    if (hwnd_) SetWindowTextW(hwnd_, placeholder_.c_str());
}

// Text equal to the placeholder counts as empty, even if it was typed.
bool CCommentEdit::OnChange() {
    std::u16string text = TextOf(hwnd_);
    if (!text.empty() && text != placeholder_) {
        empty_ = 0;
    } else if (empty_ != 1) {
        // Set before the window text, since that call can re-enter this method; the nested call
        // then finds empty_ already 1 and does nothing. While the edit has the focus the
        // placeholder stays away, so a user who deletes everything keeps a blank field.
        empty_ = 1;
        if (!focus_) SetWindowTextW(hwnd_, placeholder_.c_str());
    }
    return false;
}

// Clearing the field raises a change with empty text, which leaves empty_ at 1, so OnKillFocus
// knows to bring the placeholder back.
void CCommentEdit::OnSetFocus() {
    focus_ = 1;
    if (empty_) SetWindowTextW(hwnd_, u"");
}

void CCommentEdit::OnKillFocus() {
    focus_ = 0;
    if (empty_) SetWindowTextW(hwnd_, placeholder_.c_str());
}

// The control is matched by handle, not by id. Focus notifications are reported as handled, while
// a change returns false even though the state was updated.
bool CCommentEdit::OnParentCommand(WORD, WORD code, HWND control) {
    if (!hwnd_ || control != hwnd_) return false;
    if (code == EN_CHANGE) return OnChange();
    if (code == EN_SETFOCUS) OnSetFocus();
    if (code == EN_KILLFOCUS) OnKillFocus();
    return code == EN_SETFOCUS || code == EN_KILLFOCUS;
}

// ---- stcTextC -------------------------------------------------------------------------

namespace {

// Kana, kanji and the full-width forms.
bool IsJapanese(char16_t c) { return c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF); }
// Closing marks, small kana and the prolonged sound mark.
bool NoLineStart(char16_t c) {
    static constexpr std::u16string_view kClosing =
        u"、。，．・：；？！）」』】〕〉》］｝ー～々ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
    return kClosing.find(c) != std::u16string_view::npos;
}
// Opening marks.
bool NoLineEnd(char16_t c) {
    static constexpr std::u16string_view kOpening = u"（「『【〔〈《［｛";
    return kOpening.find(c) != std::u16string_view::npos;
}

}  // namespace

// Splits the text into runs of one weight on one line, each with its top left corner. Runs gather
// in pending and are emitted at a weight change, a line break or the end. With 10 pixels a
// character and a width of 30, "あいう。" gives "あい" on the first line and "う。" on the second, as the
// full stop may not start a line.
std::vector<TextPiece> LayoutTaggedText(const std::u16string& text, int width, int lineHeight,
                                        const TextMeasure& measure) {
    std::vector<TextPiece> out;
    int x = 0, y = 0;
    bool bold = false;
    std::u16string pending;
    // Must run before bold, x or y changes, because the pending run is placed and measured with
    // their current values.
    auto flush = [&] {
        if (pending.empty()) return;
        out.push_back({x, y, bold, pending});
        x += measure(pending, bold);
        pending.clear();
    };
    // Letters, digits and underscores stay together as a word; any other character, a space
    // included, is a word of its own and may be split from its neighbours.
    auto wordChar = [](char16_t c) { return c < 256 && (std::isalpha(c) || std::isdigit(c) || c == u'_'); };
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char16_t c = text[i];
        if (c == u'<') {
            if (i + 2 >= n) break;  // a tag at the very end ends the drawing
            if (text[i + 2] == u'>') {
                char16_t t = text[i + 1];
                if (t == u'B' || t == u'b') {
                    flush();
                    // The same tag switches bold on and off; there is no separate closing form.
                    bold = !bold;
                    i += 3;
                } else {
                    ++i;  // only the "<" is dropped
                }
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            flush();
            x = 0;
            y += lineHeight;
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (wordChar(c))
            while (end < n && wordChar(text[end])) ++end;
        std::u16string word = text.substr(i, end - i);
        // The pending run is measured together with the word, not as a sum of widths, so the
        // result matches the string that is drawn later.
        if (x + measure(pending + word, bold) > width) {
            // Japanese line breaking: a closing mark never begins a line and
            // an opening mark never ends one, so the character before the
            // break goes to the next line with the word.
            std::u16string carry;
            // At least two pending characters are required, so that taking one away still leaves
            // something on the old line.
            if (pending.size() > 1 && IsJapanese(pending.back()) &&
                (NoLineStart(word[0]) || NoLineEnd(pending.back()))) {
                carry = pending.substr(pending.size() - 1);
                pending.pop_back();
            }
            flush();
            x = 0;
            y += lineHeight;
            pending = carry;
        }
        pending += word;
        i = end;
    }
    flush();
    return out;
}

namespace {

// RGB colours have a zero high byte, so all ones can't collide with a real colour.
constexpr COLORREF kSystemColour = static_cast<COLORREF>(-1);

// Resolved at each paint, so a changed system colour shows at the next one.
COLORREF Or(COLORREF colour, int system) { return colour == kSystemColour ? GetSysColor(system) : colour; }

}  // namespace

stcTextC::~stcTextC() {
    if (normal_) DeleteObject(normal_);
    if (bold_) DeleteObject(bold_);
    if (backBrush_) DeleteObject(backBrush_);
}

// Takes over painting of the control. Fonts are derived from the control's own only if none were
// set before.
void stcTextC::SubclassWindow(HWND control) {
    hwnd_ = control;
    if (!normal_) {
        LOGFONTW lf{};
        HFONT current = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        if (!current || !GetObjectW(current, sizeof lf, &lf)) {
            lf.lfHeight = -12;
            // The structure is zeroed, so copying at most LF_FACESIZE - 1 characters leaves the
            // name terminated.
            std::u16string(u"MS UI Gothic").copy(lf.lfFaceName, LF_FACESIZE - 1);
        }
        lf.lfWeight = FW_NORMAL;
        normal_ = CreateFontIndirectW(&lf);
        lf.lfWeight = FW_BOLD;
        bold_ = CreateFontIndirectW(&lf);
        baseHeight_ = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        lineHeight_ = 0;
        if (backColour_ != kSystemColour && !backBrush_) backBrush_ = CreateSolidBrush(backColour_);
    }
    // The object pointer goes in before the window procedure, since Proc looks it up for each
    // message. The object must outlive the window's use of Proc.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    base_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
}

void stcTextC::SetBaseFont(HFONT font) {
    LOGFONTW lf{};
    // Read before the old fonts are deleted, so an unusable font leaves the present ones in place.
    // The caller's font is only copied from and stays the caller's.
    if (!font || !GetObjectW(font, sizeof lf, &lf)) return;
    if (normal_) DeleteObject(normal_);
    if (bold_) DeleteObject(bold_);
    lf.lfWeight = FW_NORMAL;
    normal_ = CreateFontIndirectW(&lf);
    lf.lfWeight = FW_BOLD;
    bold_ = CreateFontIndirectW(&lf);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void stcTextC::Repaint() const {
    if (hwnd_ && IsWindow(hwnd_)) InvalidateRect(hwnd_, nullptr, TRUE);
}

void stcTextC::SetTextColor(COLORREF colour) {
    textColour_ = colour;
    Repaint();
}

void stcTextC::SetBackColor(COLORREF colour) {
    backColour_ = colour;
    if (backBrush_) DeleteObject(backBrush_);
    // No brush is kept for the system colour; Paint then makes one for each call.
    backBrush_ = colour != kSystemColour ? CreateSolidBrush(colour) : nullptr;
    Repaint();
}

void stcTextC::SetBoldColor(COLORREF colour) {
    boldColour_ = colour;
    Repaint();
}

LRESULT CALLBACK stcTextC::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<stcTextC*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint also mark the area as painted; without them Windows would keep
        // sending WM_PAINT.
        HDC dc = BeginPaint(h, &ps);
        if (dc) self->Paint(dc, ps.rcPaint);
        EndPaint(h, &ps);
        return 0;
    }
    return CallWindowProcW(self->base_, h, m, w, l);
}

void stcTextC::Paint(HDC dc, const RECT& invalid) {
    if (bold_ && lineHeight_ == 0) {
        HGDIOBJ old = SelectObject(dc, bold_);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        lineHeight_ = baseHeight_ + tm.tmInternalLeading;
        SelectObject(dc, old);
    }
    const COLORREF text = Or(textColour_, COLOR_BTNTEXT), back = Or(backColour_, COLOR_BTNFACE),
                   boldText = Or(boldColour_, COLOR_BTNTEXT);
    RECT client{};
    GetClientRect(hwnd_, &client);
    SetBkColor(dc, back);
    if (backBrush_) {
        FillRect(dc, &invalid, backBrush_);
    } else {
        HBRUSH face = CreateSolidBrush(back);
        FillRect(dc, &invalid, face);
        DeleteObject(face);
    }
    ::SetTextColor(dc, text);
    HGDIOBJ old = SelectObject(dc, normal_);
    // Leaves whichever font it measured last selected, so the drawing loop selects the font again
    // for each piece.
    auto measure = [&](const std::u16string& t, bool b) {
        SelectObject(dc, b ? bold_ : normal_);
        SIZE s{};
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
        return static_cast<int>(s.cx);
    };
    std::u16string content = TextOf(hwnd_);
    for (const TextPiece& p : LayoutTaggedText(content, client.right - client.left, lineHeight_, measure)) {
        SelectObject(dc, p.bold ? bold_ : normal_);
        ::SetTextColor(dc, p.bold ? boldText : text);
        TextOutW(dc, p.x, p.y, p.text.c_str(), static_cast<int>(p.text.size()));
    }
    // A font still selected into a device context can't be deleted, so the previous one goes back.
    SelectObject(dc, old);
}

// ---- CWhiteEdit -----------------------------------------------------------------------

CWhiteEdit::CWhiteEdit() : colour_(GetSysColor(COLOR_WINDOW)), brush_(CreateSolidBrush(colour_)) {}

CWhiteEdit::~CWhiteEdit() {
    if (brush_) DeleteObject(brush_);
}

// As with the tagged text, the pointer is stored before the procedure is swapped, and base_
// receives what Proc doesn't handle.
void CWhiteEdit::SubclassWindow(HWND edit) {
    hwnd_ = edit;
    SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    base_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
}

LRESULT CALLBACK CWhiteEdit::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<CWhiteEdit*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    // A dialog selects the whole text of an edit that gets the focus with 0 and -1; these differ,
    // so the message is dropped. Equal values only move the caret and pass through.
    if (m == EM_SETSEL && w != static_cast<WPARAM>(l)) return 1;  // nothing is selected
    if (m == WM_REFLECT_BASE + WM_CTLCOLORSTATIC) {  // the page's colour question, reflected
        SetBkColor(reinterpret_cast<HDC>(w), self->colour_);
        // The brush stays owned by this object; Windows only paints with it.
        return reinterpret_cast<LRESULT>(self->brush_);
    }
    return CallWindowProcW(self->base_, h, m, w, l);
}
