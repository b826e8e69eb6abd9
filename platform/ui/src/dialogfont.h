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

}  // namespace rx::ui
