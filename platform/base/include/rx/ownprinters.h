// rxprint's own printers, which its next run makes again on their file.
#pragma once

#include <string_view>

#include "rx/wstr.h"

namespace rx {

// Whether a printer is one of rxprint's own (its 2000/XP printer or its NT
// 4.0 one), by its name, as the spooler compares names (ASCII letters in
// either case).
inline bool IsOwnPrinterName(std::u16string_view name) {
    return WIEquals(name, u"RX PCL 5e Printer") || WIEquals(name, u"RX PCL 5e Printer NT4");
}

}  // namespace rx
