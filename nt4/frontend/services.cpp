// Printer data and debug output of the NT 4.0 graphics image, through the
// engine only.
#include <cstdarg>

#include "nt4/frontnt4.h"
#include "rx/winddi.h"

namespace rx::nt4 {

DWORD dwGetPrinterCountryCodeNt4(HANDLE hPrinter) {
    DWORD code = 1;
    if (!hPrinter) return code;
    DWORD type = 0, needed = 0;
    if (EngGetPrinterData(hPrinter, const_cast<LPWSTR>(u"CountryCode"), &type, reinterpret_cast<LPBYTE>(&code),
                          sizeof code, &needed) != 0)
        code = 1;  // a failed read leaves the default
    return code;
}

void vDebugPrintNt4(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char prefix[] = "";
    EngDebugPrint(prefix, const_cast<PCHAR>(format), args);
    va_end(args);
}

}  // namespace rx::nt4
