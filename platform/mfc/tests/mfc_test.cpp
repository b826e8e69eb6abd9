// The application framework: command-line splitting, the program entry and
// the application's message box.
#include <gtest/gtest.h>

#include <vector>

#include "rx/afxwin.h"
#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/uiresponder.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"

// The test program's own string table.
extern "C" __attribute__((visibility("default"))) int RxResourceString(UINT id, WCHAR* buf, int cch) {
    // Only the title and number 7 exist; any other id gives length 0.
    const char16_t* text = id == AFX_IDS_APP_TITLE ? u"Framework Test" : id == 7 ? u"Seven" : nullptr;
    if (!text) return 0;
    std::u16string t = text;
    // Without a buffer the full length is returned, so a caller can measure first.
    if (!buf || cch == 0) return static_cast<int>(t.size());
    rx::WCopy(buf, static_cast<size_t>(cch), t);
    // One place is kept for the terminator: "Seven" with cch 4 reports 3.
    return static_cast<int>(std::min<size_t>(t.size(), static_cast<size_t>(cch - 1)));
}

namespace {

struct Arg {
    std::u16string text;
    BOOL flag;
    BOOL last;
};

class Recorder : public CCommandLineInfo {
public:
    // The base class goes first so that it still records the file name; the override only adds a
    // log of what it was given.
    void ParseParam(const WCHAR* p, BOOL flag, BOOL last) override {
        CCommandLineInfo::ParseParam(p, flag, last);
        args.push_back({p, flag, last});
    }
    std::vector<Arg> args;
};

class TestApp : public CWinApp {
public:
    // Returning FALSE skips the message loop, so the program entry goes straight on to
    // ExitInstance.
    BOOL InitInstance() override {
        ++inits;
        caption = m_pszAppName ? m_pszAppName : u"";
        AfxMessageBox(7);
        return FALSE;
    }
    // The added 40 shows that this override ran and that the base result was passed through.
    int ExitInstance() override { return CWinApp::ExitInstance() + 40; }
    int inits = 0;
    std::u16string caption;
};

}  // namespace

TEST(Mfc, CommandLineSplitAsWindowsDoes) {
    // Backslashes count only before a quote: two and a quote give one backslash and switch
    // quoting, three and a quote give a backslash and a literal quote. The empty pair of quotes is
    // an argument of its own. The program name follows simpler rules, so a quote in the middle of
    // it stays, and blanks at either end add no arguments.
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"\"C:\\Program Files\\Setup.exe\" /UnInst -LANG:0409", {u"C:\\Program Files\\Setup.exe", u"/UnInst", u"-LANG:0409"}},
        {u"Setup.exe a\\\\\"b c\" d", {u"Setup.exe", u"a\\b c", u"d"}},
        {u"Setup.exe a\\\\\\\"b", {u"Setup.exe", u"a\\\"b"}},
        {u"Setup.exe a\\b \"\"", {u"Setup.exe", u"a\\b", u""}},
        {u"C:\\x\\p\"q.exe r", {u"C:\\x\\p\"q.exe", u"r"}},
        {u"  Setup.exe\t x  ", {u"Setup.exe", u"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.line));
        EXPECT_EQ(rx::SplitCommandLine(c.line), c.args);
        // Quoting gives every argument back.
        std::u16string joined = rx::QuoteArgument(u"prog");
        // Starts at 1 because the program name is split by other rules and cannot make the same
        // round trip; "prog" stands in its place.
        for (size_t i = 1; i < c.args.size(); ++i) joined += u" " + rx::QuoteArgument(c.args[i]);
        auto back = rx::SplitCommandLine(joined);
        EXPECT_EQ(std::vector<std::u16string>(back.begin() + 1, back.end()),
                  std::vector<std::u16string>(c.args.begin() + 1, c.args.end()));
    }
}

TEST(Mfc, ParseCommandLineRemovesSwitchMarks) {
    TestApp app;
    RxSetCommandLineW(u"\"D:\\my media\\Setup.exe\" /Fix -LANG:0411 other.ini //x");
    Recorder r;
    app.ParseCommandLine(r);
    RxSetCommandLineW(nullptr);
    // The quoted program path, space included, is not passed to ParseParam, which leaves four of
    // the five parts.
    ASSERT_EQ(r.args.size(), 4u);
    EXPECT_EQ(r.args[0].text, u"Fix");
    EXPECT_TRUE(r.args[0].flag);
    EXPECT_EQ(r.args[1].text, u"LANG:0411");
    EXPECT_EQ(r.args[2].text, u"other.ini");
    EXPECT_FALSE(r.args[2].flag);
    EXPECT_EQ(r.args[3].text, u"/x");  // only one mark is removed
    EXPECT_TRUE(r.args[3].last);
    EXPECT_FALSE(r.args[2].last);
    // The first parameter without a switch mark becomes the file name.
    EXPECT_EQ(r.m_strFileName, u"other.ini");
}

TEST(Mfc, ProgramEntryRunsInitThenExitWithTheDefaultCaption) {
    rxtest::TempRoot root;
    rx::ui::ScriptedResponder script;
    // InitInstance shows one message box, so the script needs exactly one answer.
    script.AnswerMessageBox(IDOK);
    rx::ui::ScopedResponder scope(script.AsResponder());
    TestApp app;
    app.SetFrameworkResult(2);
    // The base ExitInstance returns the 2 set above and TestApp adds 40.
    EXPECT_EQ(AfxWinMain(), 42);
    EXPECT_EQ(app.inits, 1);
    // TestApp gives no name, so the caption comes from the AFX_IDS_APP_TITLE entry of the string
    // table at the top.
    EXPECT_EQ(app.caption, u"Framework Test");
    ASSERT_EQ(script.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_EQ(script.Seen()[0].title, u"Framework Test");
    EXPECT_EQ(script.Seen()[0].text, u"Seven");
}

TEST(Mfc, SocketStartUpFollowsTheProfile) {
    rxtest::TempRoot root;
    EXPECT_TRUE(AfxSocketInit());
    // The setting is read again on each call; before this the profile has no such entry and
    // start-up succeeds.
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\nWinsockReady=0\n");
    EXPECT_FALSE(AfxSocketInit());
}

TEST(Mfc, NonClientMetricsFollowTheProfile) {
    rxtest::TempRoot root;
    NONCLIENTMETRICSW m{};
    // The caller must state the record size, since the call uses it to tell which layout is meant.
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(rx::ToUtf8(m.lfMessageFont.lfFaceName), "Tahoma");
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\nMessageFont=MS UI Gothic\n");
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(rx::ToUtf8(m.lfMessageFont.lfFaceName), "MS UI Gothic");
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\nNonClientMetrics=0\n");
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    m.cbSize = 504;  // the Vista record is not offered
    // This takes the NonClientMetrics=0 line away again, so the failure that follows can only come
    // from the size.
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\n");
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &m, 0));
}

namespace {

// A window object that records the input messages offered to it.
class Recording : public CWnd {
public:
    // The flag is the answer to every message: TRUE would stop the walk at this object, FALSE lets
    // it go on.
    explicit Recording(BOOL take) : take_(take) {}
    BOOL PreTranslateMessage(MSG* m) override {
        seen.push_back(m->message);
        return take_;
    }
    std::vector<UINT> seen;

private:
    BOOL take_;
};

// Commands are logged only once a vector has been stored in DWLP_USER. They are reported as
// handled, so IDCANCEL does not close the dialog and the same windows can take Escape twice.
INT_PTR CALLBACK CountingDialog(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_COMMAND) {
        auto* log = reinterpret_cast<std::vector<int>*>(GetWindowLongPtrW(h, DWLP_USER));
        if (log) log->push_back(LOWORD(w));
        return TRUE;
    }
    return m == WM_INITDIALOG;
}

}  // namespace

TEST(Mfc, HandleMapAndThePreTranslationWalk) {
    const rx::ui::DialogItem items[] = {{u"EDIT", u"", 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 60, 12}};
    HWND top = rx::ui::CreateDialogTemplate({u"Top", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, {}},
                                            nullptr, CountingDialog, 0);
    HWND page = rx::ui::CreateDialogTemplate({nullptr, WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 100, 50, nullptr, 0, items},
                                             top, CountingDialog, 0);
    ASSERT_TRUE(top && page);
    std::vector<int> topCommands, pageCommands;
    // The windows keep plain pointers to these local vectors, so the vectors must live until the
    // windows are destroyed.
    SetWindowLongPtrW(top, DWLP_USER, reinterpret_cast<LONG_PTR>(&topCommands));
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&pageCommands));
    HWND edit = GetDlgItem(page, 10);

    // Temporary objects for windows nobody attached; one object per window.
    CWnd* temp = CWnd::FromHandle(edit);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, edit);
    EXPECT_EQ(CWnd::FromHandle(edit), temp);
    // A temporary object lives only in the temporary map, so the permanent lookup finds nothing.
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

    Recording outer(FALSE);
    CDialog dialog;
    EXPECT_TRUE(outer.Attach(top));
    EXPECT_FALSE(outer.Attach(page));  // one window per object
    Recording rival(FALSE);
    EXPECT_FALSE(rival.Attach(top));  // and one object per window
    EXPECT_TRUE(dialog.Attach(page));
    EXPECT_EQ(CWnd::FromHandlePermanent(page), &dialog);
    // The refused Attach calls changed nothing: outer still belongs to the top window.
    EXPECT_EQ(CWnd::FromHandle(top), &outer);

    // Escape in the page's edit: the page's dialog manager takes it, and the
    // top window's object never sees it.
    rx::ui::PressKey(edit, VK_ESCAPE);
    EXPECT_EQ(pageCommands, std::vector<int>{IDCANCEL});
    EXPECT_TRUE(topCommands.empty());
    EXPECT_TRUE(outer.seen.empty());
    // Without the page's object the walk reaches the top window's object,
    // which lets it pass to the top dialog's manager.
    EXPECT_EQ(dialog.Detach(), page);
    EXPECT_EQ(CWnd::FromHandlePermanent(page), nullptr);
    rx::ui::PressKey(edit, VK_ESCAPE);
    // outer answers FALSE, so it logs the key and the top dialog's manager still turns it into
    // IDCANCEL.
    EXPECT_EQ(outer.seen, std::vector<UINT>{WM_KEYDOWN});
    EXPECT_EQ(topCommands, std::vector<int>{IDCANCEL});

    // This frees the temporary objects, so temp must not be used from here on.
    CWnd::DeleteTempMap();
    DestroyWindow(top);
    // Attach does not hook the window procedure, so destroying the window leaves the handle in the
    // object; it has to be detached by hand.
    EXPECT_EQ(outer.Detach(), top);
}
