#pragma once
// Text read from files, as a terminal or a message box may show it.
#include <string>
#include <string_view>

#include "rx/wintypes.h"

namespace rx {

// The text as a terminal or a message box may show it: every control
// character (C0 but the tab, which becomes a blank; DEL; C1), every mark
// that turns the direction of what follows and every byte that is no part
// of UTF-8 text becomes "?". Texts read from a file are shown through it.
RXAPI std::string PrintableText(std::string_view text);

}  // namespace rx
