// lprmon.dll and localui.dll: the add-port dialogs of the LPR Port and the
// Local Port monitors, which the spooler shows for AddPortA (AddPortUI), and
// the Local Port monitor's "Print to File" dialog, which asks for the file
// a document printed to the port FILE: goes to (PrintToFileUI, for the
// spooler's RxStartDocDialog).
//
// On Windows the dialog runs in the spooler's process, owned by the window
// of the program that asked: it reports the spooler's process for
// GetWindowThreadProcessId. A program that fills such a dialog in as it
// appears (the installers of NT 4.0 do, from a thread that looks for it
// every 100 ms) finds it at once; a person is asked only when the dialog
// is still open 2 seconds after it appeared. OK makes the port through the
// monitor's data channel ("AddPort"); a name the monitor refuses is said in
// a message box and the dialog stays.
#include <chrono>
#include <string>

#include "rx/dlgtemplate.h"
#include "rx/winbase.h"
#include "rx/uiactions.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

// The spooler service's process as the dialogs report it: a number no
// Linux process has (above the kernel's largest process id, 2^22).
constexpr DWORD kSpoolerProcessId = 0x00400004;
constexpr auto kBeforeAPerson = std::chrono::seconds(2);

constexpr int kLprServer = 101, kLprQueue = 102, kLocalName = 202;

constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kDefButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// NT 4.0's "Add LPR compatible printer".
const rx::ui::DialogItem kLprItems[] = {
    {u"STATIC", u"Name or address of server providing lpd:", -1, kText, 7, 9, 172, 8},
    {u"EDIT", nullptr, kLprServer, kEdit, 182, 7, 110, 12},
    {u"STATIC", u"Name of printer or print queue on that server:", -1, kText, 7, 27, 172, 8},
    {u"EDIT", nullptr, kLprQueue, kEdit, 182, 25, 110, 12},
    {u"BUTTON", u"OK", IDOK, kDefButton, 300, 7, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, kButton, 300, 25, 50, 14},
};
const rx::ui::DialogTemplate kLprDialog{u"Add LPR compatible printer", kDialog, 0, 0, 357, 46, nullptr, 0,
                                        kLprItems};

// The Local Port monitor's "Port Name".
const rx::ui::DialogItem kLocalItems[] = {
    {u"STATIC", u"Enter a port name:", -1, kText, 7, 9, 140, 8},
    {u"EDIT", nullptr, kLocalName, kEdit, 7, 21, 166, 12},
    {u"BUTTON", u"OK", IDOK, kDefButton, 69, 41, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, kButton, 123, 41, 50, 14},
};
const rx::ui::DialogTemplate kLocalDialog{u"Port Name", kDialog, 0, 0, 180, 62, nullptr, 0, kLocalItems};

// "Print to File": the output file's name.
constexpr int kOutputFile = 301;
const rx::ui::DialogItem kFileItems[] = {
    {u"STATIC", u"Output File Name:", -1, kText, 7, 9, 166, 8},
    {u"EDIT", nullptr, kOutputFile, kEdit, 7, 21, 166, 12},
    {u"BUTTON", u"OK", IDOK, kDefButton, 69, 41, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, kButton, 123, 41, 50, 14},
};
const rx::ui::DialogTemplate kFileDialog{u"Print to File", kDialog, 0, 0, 180, 62, nullptr, 0, kFileItems};

struct FileDialog {
    std::u16string file;
};

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        RxSetWindowProcessId(dlg, kSpoolerProcessId);
        return TRUE;
    case WM_COMMAND:
        if (!d) return FALSE;
        if (LOWORD(wp) == IDOK) {
            WCHAR buf[MAX_PATH + 1] = {};
            GetDlgItemTextW(dlg, kOutputFile, buf, MAX_PATH + 1);
            if (!buf[0]) {
                MessageBoxW(dlg, u"Enter the name of the file to print to.", u"Print to File",
                            MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            d->file = buf;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

struct PortDialog {
    bool lpr = false;
    bool ended = false;
    DWORD lastStatus = 0;  // the monitor's answer to the last OK
};

std::u16string ItemText(HWND dlg, int id) {
    WCHAR buf[300] = {};
    GetDlgItemTextW(dlg, id, buf, 300);
    return buf;
}

// The monitor's data channel: "AddPort" with the input; its status.
DWORD AddThroughChannel(const char* monitor, const std::u16string& input) {
    std::string channel = std::string(",XcvMonitor ") + monitor;
    HANDLE xcv = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(channel.data(), &xcv, &access)) return GetLastError();
    DWORD needed = 0, status = 0;
    const BOOL sent = XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(const_cast<char16_t*>(input.data())),
                               static_cast<DWORD>(input.size() * 2), nullptr, 0, &needed, &status);
    const DWORD err = sent ? status : GetLastError();
    ClosePrinter(xcv);
    return err;
}

void Ok(HWND dlg, PortDialog& d) {
    DWORD status = 0;
    std::u16string shown;
    if (d.lpr) {
        const std::u16string server = ItemText(dlg, kLprServer), queue = ItemText(dlg, kLprQueue);
        if (server.empty() || queue.empty()) {
            MessageBoxW(dlg, u"Enter the name or address of the server and the name of its print queue.",
                        u"Add LPR compatible printer", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        std::u16string input = server;
        input += u'\0';
        input += queue;
        input += u'\0';
        status = AddThroughChannel("LPR Port", input);
        shown = server + u":" + queue;
    } else {
        const std::u16string name = ItemText(dlg, kLocalName);
        if (name.empty()) return;
        status = AddThroughChannel("Local Port", name + u'\0');
        shown = name;
    }
    d.lastStatus = status;
    if (status != ERROR_SUCCESS) {
        const std::u16string text = u"The port " + shown +
                                    (status == ERROR_ALREADY_EXISTS ? u" exists already."
                                                                    : u" cannot be added: the name is not valid.");
        MessageBoxW(dlg, text.c_str(), d.lpr ? u"Add LPR compatible printer" : u"Port Name", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    d.ended = true;
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK PortDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = reinterpret_cast<PortDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<PortDialog*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        RxSetWindowProcessId(dlg, kSpoolerProcessId);
        // A program that fills the dialog in gets it first.
        const auto deadline = std::chrono::steady_clock::now() + kBeforeAPerson;
        while (!d->ended && std::chrono::steady_clock::now() < deadline) rx::ui::WaitForSentMessages(20);
        return TRUE;
    }
    case WM_COMMAND:
        if (!d) return FALSE;
        if (LOWORD(wp) == IDOK) {
            Ok(dlg, *d);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            d->ended = true;
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

// The monitor's dialog for a new port, owned by hWnd; TRUE when a port was
// made. The made port's name is not handed back (ppszPortNameOut stays as
// it is): the spooler's port list names it.
extern "C" __attribute__((visibility("default"))) BOOL AddPortUI(LPCWSTR, HWND hWnd, LPCWSTR pszMonitorNameIn,
                                                                 LPWSTR*) {
    const std::u16string monitor = pszMonitorNameIn ? pszMonitorNameIn : u"";
    PortDialog d;
    d.lpr = rx::WIEquals(monitor, u"LPR Port");
    if (!d.lpr && !rx::WIEquals(monitor, u"Local Port")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const INT_PTR r = rx::ui::DialogBoxTemplate(d.lpr ? kLprDialog : kLocalDialog, hWnd, PortDialogProc,
                                                reinterpret_cast<LPARAM>(&d));
    if (r == IDOK) return TRUE;
    SetLastError(r < 0 ? ERROR_INVALID_WINDOW_HANDLE : d.lastStatus ? d.lastStatus : ERROR_CANCELLED);
    return FALSE;
}

// The "Print to File" dialog of a document printed to the port FILE:, owned
// by hWnd: TRUE with the name typed (at most cchFile - 1 characters) in
// file; FALSE with ERROR_CANCELLED when the person cancelled (or nobody was
// there to ask).
extern "C" __attribute__((visibility("default"))) BOOL PrintToFileUI(HWND hWnd, LPCWSTR, LPCWSTR, LPWSTR file,
                                                                     DWORD cchFile) {
    if (!file || cchFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    file[0] = 0;
    FileDialog d;
    const INT_PTR r = rx::ui::DialogBoxTemplate(kFileDialog, hWnd, FileDialogProc, reinterpret_cast<LPARAM>(&d));
    if (r != IDOK) {
        SetLastError(r < 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_CANCELLED);
        return FALSE;
    }
    if (d.file.size() >= cchFile) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    rx::WCopy(file, cchFile, d.file);
    return TRUE;
}
