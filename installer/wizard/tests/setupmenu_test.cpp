// The setup menu: the choices the installed drivers allow, the IP group,
// Next and Back, and the newest-driver button.
#include <gtest/gtest.h>

#include "drvmang.h"
#include "pagetable.h"
#include "rx/uirender.h"
#include "setupmenupages.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Click;
using rx::ui::Request;
using rx::ui::RequestKind;

class SetupMenuTest : public WizardTest {
protected:
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    // From the licence through the readme to the menu.
    static void ToMenu(HWND main) {
        Click(Visible(main, 1006));
        if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
    }
    static HWND Item(int id) { return WizardPageTable()[22].page->GetDlgItem(id); }
    static bool Checked(int id) { return GetButtonCheck(Item(id)) == BST_CHECKED; }
    static void Press(int id) {
        SendMessageW(WizardPageTable()[22].page->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Item(id)));
    }
    static void Next() {
        PageCore* bar = WizardPageTable()[22].bar;
        SendMessageW(bar->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(1143, BN_CLICKED),
                     reinterpret_cast<LPARAM>(bar->GetDlgItem(1143)));
    }
};

TEST_F(SetupMenuTest, NothingInstalledOffersInstallOnly) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            ToMenu(main);
            EXPECT_TRUE(Checked(1134));
            EXPECT_TRUE(IsWindowEnabled(Item(1134)));
            EXPECT_FALSE(IsWindowEnabled(Item(1136)));
            EXPECT_FALSE(IsWindowEnabled(Item(1137)));
            EXPECT_GT(WizardDriverCount(), 0);
            // Before Vista one protocol: no IP group; the media offers the
            // web update.
            EXPECT_FALSE(IsWindowVisible(Item(1192)));
            EXPECT_FALSE(IsWindowVisible(Item(1190)));
            EXPECT_TRUE(IsWindowVisible(Item(1185)));
            // Next with install asks the selection page to search.
            static_cast<CQuilletApp*>(AfxGetApp())->m_searchAgain = 0;
            TheSetupMang().setupMode = 2;
            Next();
            EXPECT_EQ(TheSetupMang().setupMode, 0u);
            // The selection page took the request when shown: a click on
            // its update-list button waits in the queue (taken out here, so
            // that no search runs).
            EXPECT_EQ(ThePageMang().GetCurrent(), 1);
            EXPECT_EQ(static_cast<CQuilletApp*>(AfxGetApp())->m_searchAgain, 0);
            MSG msg;
            EXPECT_TRUE(PeekMessageW(&msg, WizardPageTable()[1].page->GetDlgItem(1011), BM_CLICK, BM_CLICK, PM_REMOVE));
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(SetupMenuTest, NextWithoutAnEnabledChoiceStays) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            ToMenu(main);
            // Nothing qualifies: every choice disabled, install still checked.
            for (int id : {1134, 1136, 1137}) EnableWindow(Item(id), FALSE);
            auto* app = static_cast<CQuilletApp*>(AfxGetApp());
            app->m_searchAgain = 0;
            TheSetupMang().setupMode = 7;
            Next();
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            EXPECT_EQ(app->m_searchAgain, 0);
            EXPECT_EQ(TheSetupMang().setupMode, 7u);
            // Unchecked and disabled: not taken for uninstall either.
            SendMessageW(Item(1134), BM_SETCHECK, BST_UNCHECKED, 0);
            Next();
            EXPECT_EQ(TheSetupMang().setupMode, 7u);
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
    bool beeped = false;
    for (const auto& q : r.Seen()) beeped |= q.kind == RequestKind::Beep;
    EXPECT_TRUE(beeped);
}

TEST_F(SetupMenuTest, IpGroupFollowsTheSetupAndTheChoice) {
    struct Case {
        const char* name;
        const char* ip;
        bool group;
        bool v6Checked;
    } cases[] = {
        {"IPv4 only", "4", false, false},
        {"IPv6 only", "6", false, false},
        {"both, IPv4 first", "4,6", true, false},
        {"both, IPv6 first", "6,4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile("Profile=vista");
        SetupIni({{"IPAddress", c.ip}});
        rx::ui::ScriptedResponder r;
        bool ran = false;
        Run(
            [&](HWND main) {
                ran = true;
                ToMenu(main);
                EXPECT_EQ(IsWindowVisible(Item(1192)) != 0, c.group);
                EXPECT_EQ(IsWindowVisible(Item(1190)) != 0, c.group);
                if (c.group) {
                    // The preference radios are laid out for their texts in
                    // the page's font: each is its box, its text and 20 more
                    // pixels wide, and the page fits.
                    for (int id : {1190, 1189}) {
                        RECT r{};
                        GetWindowRect(Item(id), &r);
                        EXPECT_GT(r.right - r.left, 60) << id;
                    }
                    const std::vector<rx::ui::FitProblem> fit =
                        rx::ui::CheckWindowFit(WizardPageTable()[22].page->GetSafeHwnd());
                    EXPECT_TRUE(fit.empty()) << rx::ui::DescribeFitProblems(fit);
                    EXPECT_EQ(Checked(1189), c.v6Checked);
                    EXPECT_EQ(Checked(1190), !c.v6Checked);
                    // Update and uninstall disable the group, install enables it.
                    Press(1136);
                    EXPECT_FALSE(IsWindowEnabled(Item(1190)));
                    EXPECT_FALSE(IsWindowEnabled(Item(1192)));
                    Press(1134);
                    EXPECT_TRUE(IsWindowEnabled(Item(1189)));
                    Press(1137);
                    EXPECT_FALSE(IsWindowEnabled(Item(1189)));
                    // Back to the licence resets the choice to install.
                    SendMessageW(Item(1137), BM_SETCHECK, BST_CHECKED, 0);
                    SendMessageW(Item(1134), BM_SETCHECK, BST_UNCHECKED, 0);
                    Click(Visible(main, 1142));
                    if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1142));
                    EXPECT_EQ(ThePageMang().GetCurrent(), 0);
                    EXPECT_TRUE(Checked(1134));
                    EXPECT_FALSE(Checked(1137));
                    EXPECT_TRUE(IsWindowEnabled(Item(1189)));
                    // The preference radios set the IP mode.
                    Press(1190);
                    EXPECT_EQ(TheSetupMang().GetIPMode(), 46u);
                    Press(1189);
                    EXPECT_EQ(TheSetupMang().GetIPMode(), 64u);
                }
                EndDialog(main, IDCANCEL);
            },
            r);
        EXPECT_TRUE(ran);
    }
}

TEST_F(SetupMenuTest, WebButtonShownWhenTheWebUpdateIsOn) {
    Profile("Profile=xp");
    SetupIni({{"DisableWebupdate", "0"}});
    // With the web update on every component names its date and address.
    for (const char16_t* ini : {u"D:\\Drivers\\Driver.ini"}) {
        std::string text = rxtest::ReadFile(Linux(ini));
        for (size_t at = text.find("[Comp."); at != std::string::npos; at = text.find("[Comp.", at + 1)) {
            size_t end = text.find('\n', at);
            text.insert(end + 1, "CompDate=2006-0715\nCompURL=http://127.0.0.1/c.zip\n");
        }
        Write(ini, text);
    }
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDOK);
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            ToMenu(main);
            EXPECT_TRUE(IsWindowVisible(Item(1185)));
            EXPECT_TRUE(IsWindowEnabled(Item(1185)));
            EndDialog(main, IDCANCEL);
        },
        r);
    for (auto& b : Boxes(r)) ADD_FAILURE() << b;
    EXPECT_TRUE(ran);
}

}  // namespace
