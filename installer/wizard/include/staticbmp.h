// The header and logo pictures of the main dialog: a control of its own
// class that paints white, its bitmap centred, the step title centred at
// y = 28 in the title colour and, when one was sent, the lower text at
// (490, 28). The bitmap comes from a file (the OEM
// folder) or a "DIB" resource; without one the control takes its fallback
// rectangle.
#pragma once

#include <string>

#include "dib.h"
#include "rx/winuser.h"

inline constexpr char16_t kStaticBmpClass[] = u"QuilletBitmap";
// Registers the control's window class once for the process.
void RegisterStaticBmpClass();

class CStaticBmp {
public:
    explicit CStaticBmp(int resourceId) : resourceId(resourceId) {}
    // Binds the control window: loads the picture and moves the control to
    // (0, 0) at the picture's size, or to the fallback rectangle.
    void SubclassWindow(HWND control);
    bool LoadFromFile(const WCHAR* path);
    // The "DIB" resource of that id in the program's resources.
    bool LoadFromResource(int id);
    const CDib& GetDib() const { return dib_; }
    const std::u16string& GetTitle() const { return title_; }
    // The lower text, drawn at (490, 28) under the same rules in a smaller,
    // normal-weight font.
    const std::u16string& GetLowerText() const { return lower_; }
    // The header message's texts: 1 the step title, 2 the lower text.
    void SetHeaderText(int which, std::u16string text);
    bool IsBound() const { return hwnd_ != nullptr; }
    // The faces the title and the lower text are drawn in for the current
    // interface language and their characters.
    std::u16string TitleFace() const;
    std::u16string LowerFace() const;
    void Draw(HDC dc) const;
    // Realises the picture's palette (as a background palette when asked):
    // TRUE without a picture, FALSE for a picture without a palette or when
    // no colour changed. The platform's screen is true colour, where
    // realising a palette changes no colour, so nothing is redrawn.
    BOOL RealizePalette(bool background) const;

    int resourceId;
    std::u16string filePath;
    RECT fallback{};
    int mirror = 0;
    COLORREF titleColour = 0xFFFFFF;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    std::u16string DefaultFace() const;
    std::u16string ParentFace() const;
    HWND hwnd_ = nullptr;
    CDib dib_;
    std::u16string title_, lower_;
};
