// The font a dialog template's face and point size make.
#pragma once

#include <string_view>

#include "rx/wingdi.h"

namespace rx::ui {

// An empty face is the default dialog face (MS Shell Dlg), 0 points are 8.
// The faces stand in for the templates' (MS Shell Dlg, ＭＳ Ｐゴシック), whose
// character cell is their point size: the font asks for that cell height (a
// positive lfHeight), so that a line of text takes the height the templates
// give it. A dialog made from a template with a font makes it once and gives
// it to every control with WM_SETFONT; the renderer draws the dialog's texts
// in the same font.
LOGFONTW DialogLogFont(std::u16string_view face, int points, bool bold = false);
// A new font of DialogLogFont's (a face the system cannot make falls back to
// DejaVu Sans); the caller deletes it. The renderer draws in these.
HFONT CreateDialogFont(std::u16string_view face, int points, bool bold);

// The title bar as the renderer draws it: the caption in the bold form of
// the window's dialog font, in the window's width less kTitleBarChrome
// pixels (the frame's 3 on each side, 4 before the text, 20 for the close
// box after it); a caption longer than that room ends in "...".
inline constexpr int kTitleBarChrome = 30;
// The width of a caption in the title bar of a window without a dialog font
// of its own (a message box).
int TitleTextWidth(std::u16string_view caption);

}  // namespace rx::ui
