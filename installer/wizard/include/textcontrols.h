// Three small controls of the installer's pages: an edit field with a
// placeholder (CCommentEdit), word-wrapped static text with bold sections
// (stcTextC) and a read-only edit on white that selects nothing
// (CWhiteEdit).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rx/winuser.h"

// An edit field that shows a placeholder while it holds no text of the
// user's. The page passes the field's EN_CHANGE, EN_SETFOCUS and
// EN_KILLFOCUS notifications on.
class CCommentEdit {
public:
    void SubclassWindow(HWND edit);
    void SetPlaceholder(const std::u16string& text);
    int IsEmpty() const { return empty_; }
    // False: the parent handles EN_CHANGE too.
    bool OnChange();
    void OnSetFocus();
    void OnKillFocus();
    // Routes a WM_COMMAND of the parent; true when it was this field's.
    bool OnParentCommand(WORD id, WORD code, HWND control);

private:
    HWND hwnd_ = nullptr;
    int empty_ = 1, focus_ = 0;
    std::u16string placeholder_ = u"** Comment Not Set **";
};

// The laid-out pieces of a stcTextC text: where each run goes and whether
// it is bold. `measure` gives a run's width in the normal or bold font.
struct TextPiece {
    int x, y;
    bool bold;
    std::u16string text;
};
using TextMeasure = std::function<int(const std::u16string& text, bool bold)>;
std::vector<TextPiece> LayoutTaggedText(const std::u16string& text, int width, int lineHeight,
                                        const TextMeasure& measure);

// Word-wrapped static text: "<B>" or "<b>" toggles bold; CR and LF each
// break the line; words are never split. Its fonts are made from the font
// its dialog gave the control; its colours are the system's (text and bold
// text COLOR_BTNTEXT, background COLOR_BTNFACE) unless set.
class stcTextC {
public:
    stcTextC() = default;
    ~stcTextC();
    stcTextC(const stcTextC&) = delete;
    stcTextC& operator=(const stcTextC&) = delete;
    void SubclassWindow(HWND control);
    // Paints the text over the invalid rectangle filled with the background.
    void Paint(HDC dc, const RECT& invalid);
    int GetLineHeight() const { return lineHeight_; }
    // Makes the normal and bold fonts again from font (FW_NORMAL, FW_BOLD);
    // the base and line heights stay.
    void SetBaseFont(HFONT font);
    HFONT GetNormalFont() const { return normal_; }
    HFONT GetBoldFont() const { return bold_; }
    // The colours of the text, the background and the bold text; -1 is the
    // system colour. Each repaints the whole control.
    void SetTextColor(COLORREF colour);
    void SetBackColor(COLORREF colour);
    void SetBoldColor(COLORREF colour);

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    void Repaint() const;
    HWND hwnd_ = nullptr;
    WNDPROC base_ = nullptr;
    HFONT normal_ = nullptr, bold_ = nullptr;
    int baseHeight_ = 0, lineHeight_ = 0;
    COLORREF textColour_ = static_cast<COLORREF>(-1), backColour_ = static_cast<COLORREF>(-1),
             boldColour_ = static_cast<COLORREF>(-1);
    HBRUSH backBrush_ = nullptr;  // of the background colour when it is set
};

// A read-only edit shown on the window colour: EM_SETSEL with different
// ends is refused, so nothing can be selected.
class CWhiteEdit {
public:
    CWhiteEdit();
    ~CWhiteEdit();
    CWhiteEdit(const CWhiteEdit&) = delete;
    CWhiteEdit& operator=(const CWhiteEdit&) = delete;
    void SubclassWindow(HWND edit);
    // The background the edit paints on: the window colour, answered to the
    // colour question its page reflects to it (WM_CTLCOLORSTATIC of a
    // read-only edit).
    HBRUSH Background() const { return brush_; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
    WNDPROC base_ = nullptr;
    COLORREF colour_;
    HBRUSH brush_;
};
