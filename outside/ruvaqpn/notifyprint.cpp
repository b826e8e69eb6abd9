// Stand-in of the print-notification library: records the registrations.
#include <cstring>
#include <fstream>
#include <string>

#include "rx/paths.h"
#include "rx/wintypes.h"

// Both texts ANSI: the job identifier (at most 31 characters) and the
// printer name (at most 440). Empty or missing texts are refused with 0.
RX_EXPORT int BdcSetNotifyPrint(const char* pJobId, const char* pPrinterName) {
    if (!pJobId || !*pJobId || !pPrinterName || !*pPrinterName) return 0;
    std::string id(pJobId, strnlen(pJobId, 31));
    std::string printer(pPrinterName, strnlen(pPrinterName, 440));
    for (std::string* s : {&id, &printer})
        for (char& c : *s)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::ofstream out(rx::StatePath("notify/registrations.txt"), std::ios::app | std::ios::binary);
    out << id << '\t' << printer << '\n';
    return out ? 1 : 0;
}
