// The wizard run in this process from the media on drive D:, with a small
// helper that finds the visible page's controls and acts on them.
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"
#include "quilletapp.h"
#include "quilletdlg.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"

class WizardTest : public SetupAppTest {
protected:
    void SetUp() override {
        SetupAppTest::SetUp();
        ForgetLangTexts();  // every test has media of its own
        MediaOnD();
        TheSetupMang().SetCmdLineLangId(0);
        TheSetupMang().SetEulaLangId(0);
        RxSetCommandLineW(u"D:\\Setup.exe");
        CQuilletApp::SetMainDialog(RunMainDialog);
    }
    void TearDown() override {
        CQuilletApp::SetMainDialog(nullptr);
        SetupAppTest::TearDown();
    }
    // Replaces "key=..." lines of D:\Setup.ini.
    void SetupIni(const std::vector<std::pair<std::string, std::string>>& keys) {
        std::string text = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
        for (const auto& [k, v] : keys) {
            size_t at = text.find("\n" + k + "=");
            ASSERT_NE(at, std::string::npos) << k;
            size_t end = text.find('\n', at + 1);
            text.replace(at + 1, end - at - 1, k + "=" + v);
        }
        rxtest::WriteFile(Linux(u"D:\\Setup.ini"), text);
    }
    // The texts of the message boxes that were asked, in order.
    static std::vector<std::string> Boxes(const rx::ui::ScriptedResponder& r) {
        std::vector<std::string> out;
        for (const auto& q : r.Seen())
            if (q.kind == rx::ui::RequestKind::MessageBox) out.push_back(rx::ToUtf8(q.text));
        return out;
    }
    static int RunApp() {
        CQuilletApp app;
        return AfxWinMain();
    }
};

// The visible control with that id among the main dialog's pages and bars.
inline HWND Visible(HWND main, int id) {
    struct Find {
        int id;
        HWND found;
    } f{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Find*>(lp);
            if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w) && GetParent(w) != nullptr) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
}

inline rx::ui::Response Answered() {
    rx::ui::Response r;
    r.answer = 1;
    return r;
}

// The bytes of a UTF-16LE text file, with or without its byte-order mark.
inline std::string Utf16File(const std::u16string& text, bool bom) {
    std::string out;
    if (bom) out += "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

inline std::string WindowText(HWND w) {
    WCHAR buf[1024];
    int n = GetWindowTextW(w, buf, 1024);
    return rx::ToUtf8(std::u16string(buf, n > 0 ? n : 0));
}
