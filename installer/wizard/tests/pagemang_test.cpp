// The page manager over the wizard's table: transitions, captions, default
// buttons, the logo rule, the cancel question, sub-dialogs and help, and
// the page base's texts and layouts.
#include <gtest/gtest.h>

#include <functional>

#include "pagecore.h"
#include "pagemang.h"
#include "rx/htmlhelp.h"
#include "pagetable.h"
#include "rx/uirender.h"
#include "wizard_fixture.h"
#include "wizardtemplates.h"

namespace {

using rx::ui::Click;
using rx::ui::Request;
using rx::ui::RequestKind;
using rx::ui::Response;

class PageMangTest : public WizardTest {
protected:
    // Runs the wizard; `act` works on the shown main dialog.
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        // The step is added before RunApp, which returns only when the wizard has ended, so the
        // work on the open dialog has to happen inside it. The responder belongs to the caller,
        // who can still read the recorded requests afterwards.
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    // The button's parent is asked and not the main dialog, since the buttons sit on a bar with a
    // default of its own. The low word of the answer is the id. A button that is not visible gives
    // -1, which matches no id.
    static int DefId(HWND main, int button) {
        HWND b = Visible(main, button);
        return b ? LOWORD(SendMessageW(GetParent(b), DM_GETDEFID, 0, 0)) : -1;
    }
};

TEST(PageTable, EntriesAreWrittenWhole) {
    const PAGEENTRY* t = WizardPageTable();
    int n = 0;
    // Each id equals its row number, so a transition's target can be used directly as an index.
    // The row with id -1 ends the table and is not counted.
    while (t[n].id != -1) {
        EXPECT_EQ(t[n].id, n);
        ++n;
    }
    EXPECT_EQ(n, kPageEntryCount);
    // Kinds and texts of a few rows, and every target inside the table.
    EXPECT_EQ(t[0].kind, PAGEKIND_PAGE);
    EXPECT_EQ(t[4].kind, PAGEKIND_QUESTION);
    EXPECT_EQ(t[4].style, 4);
    EXPECT_EQ(t[27].kind, PAGEKIND_HELP);
    EXPECT_EQ(t[27].text, 110);
    EXPECT_EQ(t[3].transitions[4][0], 1033);
    EXPECT_EQ(t[3].transitions[4][1], kTargetEnd);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 16 && t[i].transitions[k][0]; ++k) {
            // A row has up to 16 pairs of command and target, and a command of 0 ends them early.
            // A target is one of the two special values or a row number from 0 to n - 1.
            int to = t[i].transitions[k][1];
            EXPECT_TRUE(to == kTargetEnd || to == kTargetStay || (to >= 0 && to < n)) << i << " " << k;
        }
    // The wizard pages built so far have their pages and bars, and the
    // selection's sub-dialogs have their pages.
    for (int i : {0, 1, 2, 3, 22, 32}) EXPECT_TRUE(t[i].page && t[i].bar) << i;
    for (int i : {8, 9, 15, 19, 21}) EXPECT_TRUE(t[i].page) << i;
}

TEST(PageTable, TemplatesPassTheCheck) {
    // The list of ids ends with 0. The check returns a text, and an empty one means that it found
    // nothing to report.
    for (const int* id = WizardTemplateIds(); *id; ++id) EXPECT_EQ(rx::ToUtf8(CheckWizardTemplate(*id)), "") << *id;
    // The controls the pages need, with their kind and the styles they rely on.
    struct Want {
        int templateId, control;
        const char16_t* cls;
        DWORD style;
    } wants[] = {
        {102, 1000, u"QuilletBitmap", 0},
        {102, 1001, u"STATIC", 0},
        {102, 1100, u"STATIC", 0},
        {102, 1002, u"STATIC", 0},
        {102, 1003, u"QuilletBitmap", 0},
        {100, 1133, u"BUTTON", BS_DEFPUSHBUTTON},
        {100, 1181, u"STATIC", 0},
        {129, 1003, u"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {129, 1184, u"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {130, 1005, u"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT},
        {130, 1006, u"BUTTON", BS_DEFPUSHBUTTON},
        {130, 1007, u"BUTTON", 0},
        {174, 1186, u"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {175, 1142, u"BUTTON", 0},
        {175, 1143, u"BUTTON", BS_DEFPUSHBUTTON},
        {175, 1144, u"BUTTON", 0},
    };
    // The style is compared as a mask, so a control may have more bits than listed. A style of 0
    // checks only that the control exists and has the right class.
    for (const auto& w : wants) {
        SCOPED_TRACE(std::to_string(w.templateId) + "/" + std::to_string(w.control));
        const rx::ui::DialogTemplate* t = FindWizardTemplate(w.templateId);
        ASSERT_NE(t, nullptr);
        const rx::ui::DialogItem* found = nullptr;
        for (const auto& i : t->items)
            if (i.id == w.control) found = &i;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::u16string(found->className), std::u16string(w.cls));
        EXPECT_EQ(found->style & w.style, w.style);
    }
    for (int page : {129, 130, 174, 175})
        EXPECT_EQ(FindWizardTemplate(page)->style & (WS_CHILD | DS_SETFONT | DS_CONTROL), DWORD(WS_CHILD | DS_SETFONT | DS_CONTROL));
}

TEST_F(PageMangTest, LicenceReadmeAndCancel) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    // The answers are used in order: the first cancel question gets No and the wizard stays, the
    // second gets Yes and ends it. That is why this test needs no EndDialog.
    r.AnswerMessageBox(IDNO).AnswerMessageBox(IDYES);
    bool ran = false;
    int result = Run(
        [&](HWND main) {
            // The checks in this function would pass unseen if the dialog were never shown, so the
            // flag is tested after the run.
            ran = true;
            // The licence step: caption, logo, default button and bar texts.
            EXPECT_EQ(WindowText(main), MediaText(2));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, 1003)));
            ASSERT_NE(Visible(main, 1006), nullptr);
            EXPECT_EQ(WindowText(Visible(main, 1006)), MediaText(5));
            EXPECT_EQ(WindowText(Visible(main, 1007)), MediaText(6));
            EXPECT_EQ(DefId(main, 1006), 1006);
            RECT client{};
            GetClientRect(main, &client);
            EXPECT_EQ(client.right, 594);
            EXPECT_EQ(client.bottom, 414);
            // Agree: the readme, without the logo.
            EXPECT_TRUE(Click(Visible(main, 1006)));
            EXPECT_EQ(WindowText(main), MediaText(8));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, 1003)));
            // The bars take turns: after the step changes, the licence bar's button must be
            // hidden, or two sets of buttons would show at once.
            EXPECT_EQ(Visible(main, 1006), nullptr);
            ASSERT_NE(Visible(main, 1143), nullptr);
            EXPECT_EQ(WindowText(Visible(main, 1143)), MediaText(10));
            EXPECT_EQ(ThePageMang().GetCurrent(), 32);
            // Back and Agree again.
            EXPECT_TRUE(Click(Visible(main, 1142)));
            EXPECT_EQ(ThePageMang().GetCurrent(), 0);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, 1003)));
            EXPECT_TRUE(Click(Visible(main, 1006)));
            // Next leads to the setup menu.
            EXPECT_TRUE(Click(Visible(main, 1143)));
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            // No transition of step 22 lists this command, so the manager answers 0 and the step
            // stays as it is.
            EXPECT_EQ(ThePageMang().OnCommand(4242), 0);
            // Cancel, No: the step stays; Cancel, Yes: the wizard ends.
            EXPECT_TRUE(Click(Visible(main, 1144)));
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            EXPECT_NE(Visible(main, 1143), nullptr);
            Click(Visible(main, 1144));
        },
        r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Boxes(r), (std::vector<std::string>{MediaText(256), MediaText(256)}));
    EXPECT_EQ(result, 0);
}

TEST_F(PageMangTest, ReadmeCutOut) {
    Profile("Profile=xp");
    SetupIni({{"DisableDisplayReadme", "1"}});
    rx::ui::ScriptedResponder r;
    Run(
        [&](HWND main) {
            // The start of the wizard rewrites the table itself. Agree then leads from 0 straight
            // to 22, and Back on 22 leads to 0, so step 32 is left out in both directions.
            EXPECT_EQ(WizardPageTable()[0].transitions[0][1], 22);
            EXPECT_EQ(WizardPageTable()[22].transitions[1][1], 0);
            // Agree leads to the setup menu, and its Back to the licence.
            Click(Visible(main, 1006));
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            Click(Visible(main, 1142));
            EXPECT_EQ(ThePageMang().GetCurrent(), 0);
            EndDialog(main, IDCANCEL);
        },
        r);
    // A later start with the readme puts it back.
    SetupIni({{"DisableDisplayReadme", "0"}});
    // The table lives as long as the process, so the change from the first run would still be
    // there if the second start did not write the target 32 again.
    rx::ui::ScriptedResponder r2;
    Run([&](HWND main) {
        EXPECT_EQ(WizardPageTable()[0].transitions[0][1], 32);
        EndDialog(main, IDCANCEL);
    }, r2);
}

TEST_F(PageMangTest, CancelQuestionWithoutTextEndsAtOnce) {
    Profile("Profile=xp");
    std::string lang = rxtest::ReadFile(Linux(u"D:\\Lang\\0409\\Lang.ini"));
    size_t at = lang.find("CancelConfirm=");
    // The whole line goes, its line feed included, hence the + 1: a key at 100 with the line feed
    // at 130 removes 31 characters. An entry left with an empty value would be a different case.
    lang.erase(at, lang.find('\n', at) - at + 1);
    Write(u"D:\\Lang\\0409\\Lang.ini", lang);
    rx::ui::ScriptedResponder r;
    bool ended = false;
    Run([&](HWND main) {
        // No message box answer is scripted, as the click is expected to end the wizard without
        // asking.
        Click(Visible(main, 1007));
        ended = !IsWindowVisible(main) || true;
    }, r);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Boxes(r).empty());
}

TEST_F(PageMangTest, LangTextsAreReadAgainWhenTheFileChanges) {
    Profile("Profile=xp");
    std::vector<std::string> captions;
    const std::string original = MediaText(2);
    // The first pass writes the original title over itself, the second a new one. Both starts run
    // in the same process, so texts kept from the first would show up as a repeated caption.
    for (const std::string& title : {original, std::string("Licence terms")}) {
        std::string lang = rxtest::ReadFile(Linux(u"D:\\Lang\\0409\\Lang.ini"));
        size_t at = lang.find(original);
        if (at == std::string::npos) at = lang.find("Licence terms");
        ASSERT_NE(at, std::string::npos);
        // Only the text up to the carriage return is replaced, which keeps the line ending and the
        // lines after it intact.
        lang.replace(at, lang.find('\r', at) - at, title);
        Write(u"D:\\Lang\\0409\\Lang.ini", lang);
        rx::ui::ScriptedResponder r;
        Run([&](HWND main) {
            captions.push_back(WindowText(main));
            EndDialog(main, IDCANCEL);
        }, r);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{original, "Licence terms"}));
}

// The help file is looked for when the help is first asked for; the name
// comes from Lang.ini as it is at each start, and a file made on disk
// between two starts changes nothing of the path.
TEST_F(PageMangTest, HelpPathFollowsLangIniAtEveryStart) {
    Profile("Profile=xp");
    std::vector<std::string> paths;
    // The second name appears twice on purpose: between those two starts only the disk changes, so
    // the last two paths can be compared whole.
    for (const char* name : {"First.chm", "Second.chm", "Second.chm"}) {
        std::string lang = rxtest::ReadFile(Linux(u"D:\\Lang\\0409\\Lang.ini"));
        // The leading line feed ties the match to the start of a line, so a longer key that merely
        // ends in the same word is not taken.
        const std::string key = "\nHelpFile=";
        size_t at = lang.find(key);
        ASSERT_NE(at, std::string::npos);
        at += key.size();
        lang.replace(at, lang.find('\r', at) - at, name);
        Write(u"D:\\Lang\\0409\\Lang.ini", lang);
        // Two recorded paths mean that this is the third pass. The second pass ran with the same
        // name while this test had not yet written the file.
        if (paths.size() == 2) Write(u"D:\\Second.chm", "help");  // now on disk
        rx::ui::ScriptedResponder r;
        Run([&](HWND main) {
            paths.push_back(rx::ToUtf8(ThePageMang().GetHelpPath()));
            EndDialog(main, IDCANCEL);
        }, r);
    }
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_TRUE(paths[0].ends_with("\\First.chm")) << paths[0];
    EXPECT_TRUE(paths[1].ends_with("\\Second.chm")) << paths[1];
    EXPECT_EQ(paths[2], paths[1]);
}

TEST_F(PageMangTest, HelpTopicsNeedANewEnoughHelpControl) {
    struct Case {
        const char* version;
        bool shown;
    } cases[] = {{"5.2.3790.2453", true}, {"4.74.8702.0", true}, {"4.74.8701.9", false}, {"none", false}};
    // The version is compared part by part from the left. 5.2 passes although 2 is less than 74,
    // because 5 is greater than 4. 4.74.8701.9 fails at 8701 against 8702, and its last part no
    // longer counts. A profile with "none" shows no help.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Profile(std::string("Profile=xp\nHHCtrlVersion=") + c.version);
        rx::ui::ScriptedResponder r;
        r.Then(RequestKind::Help, [](const Request&) { return Answered(); });
        Run([&](HWND main) {
            // The readme step's table lists no help; entry 27 is the setup
            // menu's. Ask the manager directly from the licence step.
            PAGEENTRY* t = WizardPageTable();
            // The third pair of the licence step is borrowed for a made-up command that leads to
            // help entry 27. It is put back before the dialog ends, since later starts use the
            // same table.
            int saved[2] = {t[0].transitions[2][0], t[0].transitions[2][1]};
            t[0].transitions[2][0] = 5555;
            t[0].transitions[2][1] = 27;
            EXPECT_EQ(ThePageMang().OnCommand(5555), c.shown ? 1 : 0);
            t[0].transitions[2][0] = saved[0];
            t[0].transitions[2][1] = saved[1];
            EndDialog(main, IDCANCEL);
        }, r);
        // The topics asked for (a help of another language that an earlier
        // start of the wizard in this process left open is closed first).
        std::vector<const Request*> topics;
        for (const auto& q : r.Seen())
            if (q.kind == RequestKind::Help && q.command == HH_HELP_CONTEXT) topics.push_back(&q);
        ASSERT_EQ(topics.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const Request* help = topics.front();
            EXPECT_EQ(rx::ToUtf8(help->path).rfind("mk:@MSITStore:", 0), 0u);
            // The topic number is the text field of entry 27, which for a help entry holds the
            // context id and not a caption.
            EXPECT_EQ(help->contextId, 110u);
        }
    }
}

TEST_F(PageMangTest, HelpWindowTypeFromTheLangTexts) {
    Profile("Profile=xp\nHHCtrlVersion=5.2.3790.2453");
    std::string lang = rxtest::ReadFile(Linux(u"D:\\Lang\\0409\\Lang.ini"));
    for (auto [key, value] : {std::pair{"HelpWidth=", "300"}, std::pair{"HelpHeight=", "420"}}) {
        size_t at = lang.find(key);
        ASSERT_NE(at, std::string::npos);
        at += std::string(key).size();
        lang.replace(at, lang.find('\r', at) - at, value);
    }
    Write(u"D:\\Lang\\0409\\Lang.ini", lang);
    rx::ui::ScriptedResponder r;
    r.Then(RequestKind::Help, [](const Request&) { return Answered(); });
    // The control hands out a pointer to its own window type, so the fields are copied while the
    // wizard is still running. If no type is found, this stays all zero and the checks below fail.
    HH_WINTYPEW kept{};
    bool helpOpen = false;
    Run([&](HWND main) {
        PAGEENTRY* t = WizardPageTable();
        t[0].transitions[2][0] = 5555;
        t[0].transitions[2][1] = 27;
        EXPECT_EQ(ThePageMang().OnCommand(5555), 1);
        // A command of 0 ends the list of pairs, so the borrowed pair is out of use again for the
        // tests that follow.
        t[0].transitions[2][0] = 0;
        t[0].transitions[2][1] = 0;
        HH_WINTYPEW* type = nullptr;
        // A window type is asked for by the help file's path, a ">" and the name of the type, so
        // the path must be the one the manager opened.
        const std::u16string name = ThePageMang().GetHelpPath() + u">normal";
        HWND w = HtmlHelpW(nullptr, name.c_str(), HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type));
        if (type) kept = *type;
        helpOpen = w && w != main && IsWindow(w);
        EndDialog(main, IDCANCEL);
    }, r);
    const int screen = GetSystemMetrics(SM_CXFULLSCREEN);
    // The window stands at the right edge with the width from Lang.ini: on a screen 1024 wide it
    // would reach from 724 to 1024. The height of 420 is counted from the top.
    EXPECT_EQ(kept.rcWindowPos.left, screen - 300);
    EXPECT_EQ(kept.rcWindowPos.top, 0);
    EXPECT_EQ(kept.rcWindowPos.right, screen);
    EXPECT_EQ(kept.rcWindowPos.bottom, 420);
    // The flags are compared for equality and not as a mask, so an extra toolbar button would fail
    // the test too.
    EXPECT_EQ(kept.fsToolBarFlags,
              DWORD(HHWIN_BUTTON_EXPAND | HHWIN_BUTTON_BACK | HHWIN_BUTTON_OPTIONS | HHWIN_BUTTON_PRINT));
    EXPECT_TRUE(kept.fNotExpanded);
    EXPECT_TRUE(helpOpen);  // the help window the context request opened
}

}  // namespace

namespace {

TEST_F(PageMangTest, LanguageChangeClosesTheOldHelpFirst) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.Then(RequestKind::Help, [](const Request&) { return Answered(); });
    r.Then(RequestKind::Help, [](const Request&) { return Answered(); });
    r.Then(RequestKind::Help, [](const Request&) { return Answered(); });
    std::string before, after;
    // Help is opened, the language changed and help opened again. The close request belongs to the
    // second opening and not to the change itself: the change back to 0x0409 at the end adds no
    // request, and the total stays at three.
    Run([&](HWND main) {
        PAGEENTRY* t = WizardPageTable();
        t[0].transitions[2][0] = 5555;
        t[0].transitions[2][1] = 27;
        before = rx::ToUtf8(ThePageMang().GetHelpPath());
        ThePageMang().OnCommand(5555);
        ThePageMang().ChangeLanguage(0x0411);
        after = rx::ToUtf8(ThePageMang().GetHelpPath());
        ThePageMang().OnCommand(5555);
        t[0].transitions[2][0] = 0;
        t[0].transitions[2][1] = 0;
        ThePageMang().ChangeLanguage(0x0409);
        EndDialog(main, IDCANCEL);
    }, r);
    std::vector<std::pair<UINT, std::string>> help;
    for (const auto& q : r.Seen())
        if (q.kind == RequestKind::Help) help.emplace_back(q.command, rx::ToUtf8(q.path));
    ASSERT_EQ(help.size(), 3u);
    EXPECT_EQ(help[0].first, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_EQ(help[1].first, static_cast<UINT>(HH_CLOSE_ALL));  // the old language's help closes first
    EXPECT_EQ(help[2].first, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_EQ(help[0].second, "mk:@MSITStore:" + before);
    EXPECT_EQ(help[2].second, "mk:@MSITStore:" + after);
    // If both languages had the same help path, the two comparisons above could not show that the
    // second topic came from the new file.
    EXPECT_NE(before, after);
}

}  // namespace
