// The shell's printer commands: the properties of a printer, its printing
// preferences and its test page.
#include <string>
#include <vector>

#include "rx/process.h"
#include "rx/shellapi.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

// Carries out printer commands that arrive through an ANSI call or a command line. Both entry
// points first obtain a wide printer name and refuse an empty one, which is also what this
// conversion gives for null. A test page goes through PrintTestPage, which collects its lines with
// Describe and then draws them on a device context of the printer. The sheets work on a printer
// handle that is opened for the call and closed once the sheet returns. SHInvokePrinterCommandA
// tells a failure by FALSE, PrintUIEntryW by the error code itself.
std::u16string Wide(LPCSTR s) {
    if (!s || !*s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// The printer's level-2 record and its driver's files; false when it cannot be opened.
bool Describe(const std::u16string& printer, std::vector<std::u16string>& lines) {
    HANDLE h = nullptr;
    // OpenPrinterW takes a pointer to writable text, so it gets a copy.
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    // The extra byte keeps the buffer from being empty when the sizing call left need at 0.
    std::vector<BYTE> info(need + 1);
    if (!GetPrinterW(h, 2, info.data(), need, &need)) {
        ClosePrinter(h);
        return false;
    }
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    lines.push_back(u"Printer test page");
    lines.push_back(u"Printer name: " + std::u16string(p->pPrinterName ? p->pPrinterName : u""));
    lines.push_back(u"Driver: " + std::u16string(p->pDriverName ? p->pDriverName : u""));
    lines.push_back(u"Port: " + std::u16string(p->pPortName ? p->pPortName : u""));
    need = 0;
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> driver(need + 1);
    // The driver's files are optional: if the driver cannot be read, the page is printed without
    // this section.
    if (GetPrinterDriverW(h, nullptr, 2, driver.data(), need, &need)) {
        const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
        lines.push_back(u"Driver files:");
        for (LPWSTR f : {d->pDriverPath, d->pDataFile, d->pConfigFile})
            if (f && *f) lines.push_back(u"  " + std::u16string(f));
    }
    ClosePrinter(h);
    return true;
}

// Draws the test page through the printer's driver; 0 or a Windows error.
DWORD PrintTestPage(const std::u16string& printer) {
    std::vector<std::u16string> lines;
    // A last error of 0 is replaced, because 0 returned from here would mean success.
    if (!Describe(printer, lines)) return GetLastError() ? GetLastError() : DWORD{ERROR_INVALID_PRINTER_NAME};
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    if (!dc) return GetLastError() ? GetLastError() : DWORD{ERROR_INVALID_PRINTER_NAME};
    DOCINFOW doc{sizeof(DOCINFOW), u"Test Page", nullptr, nullptr, 0};
    DWORD err = ERROR_SUCCESS;
    if (StartDocW(dc, &doc) <= 0) {
        err = GetLastError() ? GetLastError() : DWORD{ERROR_WRITE_FAULT};
    } else {
        StartPage(dc);
        // Dots per inch serve as the unit of the layout: at 600 the left margin is 600, the first
        // line is at y = 600 and each further line is 150 lower, four to the inch.
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        int y = dpi;  // an inch from the top
        for (const auto& line : lines) {
            TextOutW(dc, dpi, y, line.c_str(), static_cast<int>(line.size()));
            y += dpi / 4;
        }
        // Errors of the output may show only when the page or the document is finished, so both
        // results count.
        if (EndPage(dc) <= 0 || EndDoc(dc) <= 0) err = GetLastError() ? GetLastError() : DWORD{ERROR_WRITE_FAULT};
    }
    DeleteDC(dc);
    return err;
}

}  // namespace

BOOL SHInvokePrinterCommandA(HWND hwnd, UINT uAction, LPCSTR lpBuf1, LPCSTR, BOOL) {
    const std::u16string printer = Wide(lpBuf1);
    if (printer.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (uAction == PRINTACTION_TESTPAGE) {
        DWORD err = PrintTestPage(printer);
        // On success this sets the last error to 0.
        SetLastError(err);
        return err == ERROR_SUCCESS;
    }
    if (uAction != PRINTACTION_PROPERTIES && uAction != PRINTACTION_DOCUMENTDEFAULTS) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    HANDLE h = nullptr;
    std::u16string name = printer;
    // The properties need this full access and fail without it. The preferences try it first and
    // fall back to a plain open only when the reason was ERROR_ACCESS_DENIED.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (uAction == PRINTACTION_DOCUMENTDEFAULTS) {
        // The user's own preferences, with the access the user has: using
        // the printer is enough.
        if (!OpenPrinterW(name.data(), &h, &all) &&
            (GetLastError() != ERROR_ACCESS_DENIED || !OpenPrinterW(name.data(), &h, nullptr)))
            return FALSE;
        const LONG r = RxEditPrintingPreferencesW(hwnd, h, nullptr);
        ClosePrinter(h);
        // Only a negative result counts as failure.
        return r >= 0;
    }
    if (!OpenPrinterW(name.data(), &h, &all)) return FALSE;
    BOOL ok = PrinterProperties(hwnd, h);
    ClosePrinter(h);
    return ok;
}

DWORD PrintUIEntryW(HWND, HINSTANCE, LPCWSTR lpszCmdLine, int) {
    if (!lpszCmdLine) return ERROR_INVALID_PARAMETER;
    // The line has no program name: a stand-in one goes first.
    auto args = rx::SplitCommandLine(u"p " + std::u16string(lpszCmdLine));
    // For the line /n "My Printer" /k the arguments left are /n, My Printer and /k.
    if (!args.empty()) args.erase(args.begin());
    std::u16string printer;
    bool testPage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // /n takes the next argument as the name whatever it looks like, so "/n /k" names a
        // printer "/k" and asks for no page. A /n at the end of the line matches no branch and is
        // an error; of several names the last one counts.
        if (rx::WIEquals(args[i], u"/n") && i + 1 < args.size())
            printer = args[++i];
        else if (rx::WIEquals(args[i], u"/k"))
            testPage = true;
        else
            return ERROR_INVALID_PARAMETER;  // no other command is offered
    }
    if (!testPage || printer.empty()) return ERROR_INVALID_PARAMETER;
    return PrintTestPage(printer);
}
