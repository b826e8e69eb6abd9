// rxbrowse: the system's web browser, the program that the registry's
// App Paths entry "IEXPLORE.EXE" names (every state root gets it, as every
// Windows installation has its browser there).
//
//   rxbrowse [FILE]
//
// Opens FILE (a Windows path, or a Linux path; a page or a text file in
// UTF-16 with its byte-order mark, UTF-8 or the ANSI code page) in a window
// that shows its text, and ends when the window is closed. It is a program
// of the dialog layer: RX_UI_RESPONDER=terminal shows the window at the
// terminal, RX_UI_PNG_DIR keeps a picture of it, and without a person the
// window is closed at once. A file that cannot be read is told in a message
// box and on standard error (exit code 1).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rx/dlgtemplate.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/uirender.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

constexpr int kText = 100;

// The file's text: UTF-16 little-endian after its byte-order mark, UTF-8
// after its mark or when it is valid UTF-8, else the ANSI code page. Line
// ends become CR LF, as an edit control shows them.
std::u16string Decode(const std::string& bytes) {
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        std::string body = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
        UINT cp = CP_UTF8;
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(), static_cast<int>(body.size()), nullptr,
                                0) <= 0)
            cp = CP_ACP;
        const int n = MultiByteToWideChar(cp, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
        if (n > 0) {
            text.resize(static_cast<size_t>(n));
            MultiByteToWideChar(cp, 0, body.data(), static_cast<int>(body.size()), text.data(), n);
        }
    }
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') continue;
        if (text[i] == u'\n') out += u"\r\n";
        else out += text[i];
    }
    return out;
}

struct Page {
    std::u16string text;
};

INT_PTR CALLBACK PageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextW(dlg, kText, reinterpret_cast<const Page*>(lp)->text.c_str());
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK)) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int main() {
    rx::ui::UseEnvironmentResponder();
    const std::vector<std::u16string> args = rx::SplitCommandLine(GetCommandLineW());
    Page page;
    std::u16string title = u"Browser";
    if (args.size() >= 2 && !args[1].empty()) {
        const std::u16string& file = args[1];
        const std::string path = file[0] == u'/' ? rx::ToUtf8(file) : rx::MapPath(rx::FullWindowsPath(file));
        std::ifstream in(path, std::ios::binary);
        if (path.empty() || !in) {
            const std::u16string why = file + u" cannot be opened: there is no such file.";
            std::fprintf(stderr, "rxbrowse: %s\n", rx::ToUtf8(why).c_str());
            MessageBoxW(nullptr, why.c_str(), u"Browser", MB_OK | MB_ICONERROR);
            return 1;
        }
        page.text = Decode(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        const size_t slash = file.find_last_of(u"\\/");
        title = (slash == std::u16string::npos ? file : file.substr(slash + 1)) + u" - Browser";
    }
    static const rx::ui::DialogItem kItems[] = {
        {u"EDIT", nullptr, kText,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 4, 4,
         392, 252},
        {u"BUTTON", u"Close", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 346, 262, 50, 14},
    };
    const rx::ui::DialogTemplate t{title.c_str(), DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                   0, 0, 400, 280, nullptr, 0, kItems};
    return rx::ui::DialogBoxTemplate(t, nullptr, PageProc, reinterpret_cast<LPARAM>(&page)) < 0 ? 1 : 0;
}
