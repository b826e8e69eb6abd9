// The install progress dialog with the install worker, and the download
// progress dialog's throttle and end.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "pages_fixture.h"
#include "progresspages.h"
#include "rx/winbase.h"
#include "rx/afxwin.h"

namespace {

// Drives the two progress dialogs through RunModal, whose callback runs each time the modal loop
// waits for input. The install tests share one driver manager with a worker thread, so the install
// pause decides whether the test or the worker gets its messages in first.
class ProgressTest : public PagesTest {
protected:
    void TearDown() override {
        // Joined first, because the base TearDown resets the printer entry and options of the same
        // driver manager.
        TheDrvMang().WaitForWorkers();
        // The pause outlives a test, so each one puts this value back for the next.
        TheDrvMang().SetInstallPause(3000);
        PagesTest::TearDown();
    }
    // The kind is the caller's choice because it decides the outcome: PRTKIND_TYPED installs,
    // while 5 makes the driver step fail.
    static void ChooseLoopback(int kind) {
        PRINTERENTRY e;
        e.kind = kind;
        e.address = DupStrW(u"127.0.0.1");
        e.ipv4 = htonl(INADDR_LOOPBACK);
        e.baseName = DupStrW(u"Lab RXA");
        e.shortName = DupStrW(u"Lab");
        ASSERT_EQ(TheDrvMang().SetPrinterEntry(&e), 1);
    }
    // Null as long as the control has been given no icon, which the tests use to tell a step that
    // has not begun.
    static HICON Icon(HWND dlg, int id) {
        return reinterpret_cast<HICON>(SendMessageW(GetDlgItem(dlg, id), STM_GETICON, 0, 0));
    }
    static int Position(HWND dlg) { return static_cast<int>(SendMessageW(GetDlgItem(dlg, 1086), PBM_GETPOS, 0, 0)); }
};

// The worker pauses before its printer step; meanwhile the page gets the
// rest of the protocol from here.
TEST_F(ProgressTest, StepIconsFollowTheProtocol) {
    LoadMedia();
    ChooseLoopback(PRTKIND_TYPED);
    // Two seconds in which the messages sent below arrive ahead of the worker's own printer step.
    TheDrvMang().SetInstallPause(2000);
    const DrvMangMessages& m = GetDrvMangMessages();
    rx::ui::ScriptedResponder r;
    bool checked = false;
    INT_PTR result = RunModal(
        TheInstalling(),
        [&](HWND dlg) {
            HICON busy = Icon(dlg, 1096);
            // The callback runs many times; only the first run that finds the driver step's icon
            // goes on to the checks.
            if (checked || !busy) return Wait(dlg);  // the driver step has not begun yet
            checked = true;
            EXPECT_EQ(Icon(dlg, 1097), nullptr);
            // Closes the first step and opens the second: 1096 turns from busy to done, 1097 takes
            // the busy icon and the bar moves to 40.
            SendMessageW(dlg, m.installing3, 40, 0);
            HICON done = Icon(dlg, 1096);
            ASSERT_NE(done, nullptr);
            EXPECT_NE(done, busy);
            EXPECT_EQ(Icon(dlg, 1097), busy);
            EXPECT_EQ(Position(dlg), 40);
            // With 100 the last icon shows done while 1097 is still busy; the 0 sent next marks
            // 1097 done and turns 1098 back to busy.
            SendMessageW(dlg, m.installing4, 100, 0);
            EXPECT_EQ(Icon(dlg, 1098), done);
            EXPECT_EQ(Icon(dlg, 1097), busy);
            SendMessageW(dlg, m.installing4, 0, 0);
            EXPECT_EQ(Icon(dlg, 1097), done);
            EXPECT_EQ(Icon(dlg, 1098), busy);
            // The tool step's closing -1 leaves the last icon in progress.
            SendMessageW(dlg, m.installing4, static_cast<WPARAM>(-1), 0);
            EXPECT_EQ(Icon(dlg, 1098), busy);
            EXPECT_EQ(Position(dlg), 0);
            // Escape does nothing; the first message also changes no icon.
            rx::ui::PressKey(dlg, VK_ESCAPE);
            SendMessageW(dlg, m.installing1, 90, 0);
            EXPECT_TRUE(IsWindow(dlg));
            EXPECT_EQ(Icon(dlg, 1098), busy);
            SendMessageW(dlg, m.installingF, 0, 0);
        },
        r);
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, IDOK);
}

TEST_F(ProgressTest, TheWorkerEndsTheDialog) {
    struct Case {
        const char* name;
        int kind;
        INT_PTR result;
    } cases[] = {{"installed", PRTKIND_TYPED, IDOK}, {"driver step failed", 5, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadMedia();
        ChooseLoopback(c.kind);
        TheDrvMang().SetInstallPause(0);
        rx::ui::ScriptedResponder r;
        // Wait only passes time, so the result can come from nothing but the worker.
        EXPECT_EQ(RunModal(TheInstalling(), Wait, r), c.result);
        // The next round loads the media and sets the printer entry again, which must not overlap
        // a running worker.
        TheDrvMang().WaitForWorkers();
    }
    char *names = nullptr, *ports = nullptr, *locations = nullptr;
    EXPECT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", &names, &ports, &locations), 1);
    std::free(names), std::free(ports), std::free(locations);
}

TEST_F(ProgressTest, AWorkerThatCannotStartEndsTheDialog) {
    LoadMedia();
    ChooseLoopback(PRTKIND_TYPED);
    TheDrvMang().SetInstallPause(1500);
    // Occupies the worker for 1.5 seconds, so the page's own start is refused and the dialog ends
    // before its callback runs once.
    ASSERT_EQ(TheDrvMang().StartInstall(nullptr), 1);
    rx::ui::ScriptedResponder r;
    bool waited = false;
    EXPECT_EQ(RunModal(TheInstalling(), [&](HWND) { waited = true; }, r), IDCANCEL);
    EXPECT_FALSE(waited);
}

TEST_F(ProgressTest, DownloadProgressIsThrottledAndEndsOnce) {
    LoadMedia();
    PageDownloading page(nullptr);
    // No window yet: the value is dropped.
    EXPECT_EQ(page.SetProgress(10), 0);
    EXPECT_EQ(page.LastTick(), 0u);
    rx::ui::ScriptedResponder r;
    int rounds = 0;
    INT_PTR result = RunModal(
        page,
        [&](HWND dlg) {
            // The checks belong to the first round; later rounds just let the dialog finish.
            if (rounds++) return Wait(dlg);
            HWND bar = GetDlgItem(dlg, 1101);
            Sleep(20);
            EXPECT_EQ(page.SetProgress(30), 0);
            EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 30);
            const DWORD accepted = page.LastTick();
            // Well within 10 ms of the last accepted value: dropped.
            page.SetProgress(35);
            // The clock is read after the call, so a value accepted at 1000 and a reading of 1004
            // prove the call fell inside the window. On a slow machine the check is skipped.
            if (GetTickCount() < accepted + 10) {
                EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 30);
                EXPECT_EQ(page.LastTick(), accepted);
            }
            Sleep(20);
            page.SetProgress(60);
            EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 60);
            // The end value follows 60 at once and still gets through, so the throttle does not
            // apply to it.
            page.SetProgress(0xFFFFFFFF);
            EXPECT_EQ(page.LastTick(), 0xFFFFFFFFu);
            // A second end does nothing.
            SendMessageW(dlg, kDownloadProgressMessage, 0xFFFFFFFF, 0);
            EXPECT_EQ(page.LastTick(), 0xFFFFFFFFu);
        },
        r);
    EXPECT_EQ(result, IDOK);
}

}  // namespace
