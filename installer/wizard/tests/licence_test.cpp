// The licence and readme pages: the EULA.ini list and its preselection,
// UTF-16 files, the readme candidates, Enter and Escape on the pages.
#include <gtest/gtest.h>

#include "licensepages.h"
#include "rx/wingdi.h"
#include "pagetable.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

std::string FontFace(HWND control) {
    LOGFONTW lf{};
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (!f || !GetObjectW(f, sizeof lf, &lf)) return "";
    return rx::ToUtf8(lf.lfFaceName);
}

class LicenceTest : public WizardTest {
protected:
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    void Eula(const std::string& common) { Write(u"D:\\Lang\\EULA\\EULA.ini", "[Common]\n" + common); }
};

TEST_F(LicenceTest, EulaListAndPreselection) {
    const std::string entries =
        "EULA1=Japanese\nFile1=ja.txt\nEULACode1=0411\n"
        "EULA2=English US\nFile2=us.txt\nEULACode2=0409\n"
        "EULA3=English UK\nFile3=uk.txt\nEULACode3=0809\n"
        "EULA4=German\nFile4=de.txt\nEULACode4=0407\n"
        "EULA5=Arabic\nFile5=ar.txt\nEULACode5=0401\n"
        "EULA6=No file\nEULACode6=0409\n";
    struct Case {
        const char* name;
        std::string num;
        bool rtl;
        WORD chosen, def;
        std::vector<std::string> files;
        int preselected;
    } cases[] = {
        {"uk chosen", "6", false, 0x0809, 0x0409, {"ja.txt", "us.txt", "uk.txt", "de.txt"}, 2},
        {"swiss german by primary language", "6", false, 0x0807, 0x0409, {"ja.txt", "us.txt", "uk.txt", "de.txt"}, 3},
        {"arabic interface lists arabic only", "6", true, 0x0401, 0x0409, {"ar.txt"}, 0},
        {"a negative count lists nothing", "-5", false, 0x0409, 0x0409, {}, -1},
        {"a huge count is cut", "99999999999", false, 0x0409, 0x0409, {"ja.txt", "us.txt", "uk.txt", "de.txt"}, 1},
        {"a count below the entries", "2", false, 0x0809, 0x0409, {"ja.txt", "us.txt"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Eula("Num=" + c.num + "\n" + entries);
        auto list = ReadEulaList(u"D:\\Lang\\EULA\\EULA.ini", c.rtl);
        std::vector<std::string> files;
        for (const auto& e : list) files.push_back(rx::ToUtf8(e.file));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(PreselectEula(list, c.chosen, c.def), c.preselected);
    }
    // Swiss German without a German entry: the default language's text.
    Eula("Num=2\nEULA1=Japanese\nFile1=ja.txt\nEULACode1=0411\nEULA2=US\nFile2=us.txt\nEULACode2=0409\n");
    EXPECT_EQ(PreselectEula(ReadEulaList(u"D:\\Lang\\EULA\\EULA.ini", false), 0x0807, 0x0409), 1);
    // Two entries with the same code: the later one.
    Eula("Num=2\nEULA1=A\nFile1=a.txt\nEULACode1=0409\nEULA2=B\nFile2=b.txt\nEULACode2=0409\n");
    EXPECT_EQ(PreselectEula(ReadEulaList(u"D:\\Lang\\EULA\\EULA.ini", false), 0x0409, 0x0409), 1);
    EXPECT_EQ(ParseEulaCode(u"0c0a"), 0x0C0A);
    EXPECT_EQ(ParseEulaCode(u"xyz"), 0);
}

TEST_F(LicenceTest, FilesWithAndWithoutByteOrderMark) {
    const std::u16string text = u"Licence\r\nSecond line \u00e9";
    Write(u"D:\\a.txt", Utf16File(text, true));
    Write(u"D:\\b.txt", Utf16File(text, false));
    std::u16string a, b;
    EXPECT_TRUE(ReadUtf16File(u"D:\\a.txt", a));
    EXPECT_TRUE(ReadUtf16File(u"D:\\b.txt", b));
    EXPECT_EQ(a, text);
    EXPECT_EQ(b, text);
    EXPECT_FALSE(ReadUtf16File(u"D:\\missing.txt", a));
}

TEST_F(LicenceTest, LicenceShownAndReadmeFollowsIt) {
    Profile("Profile=xp");
    Eula("Num=2\nEULA1=English\nFile1=en.txt\nEULACode1=0409\nEULA2=Russian\nFile2=ru.txt\nEULACode2=0419\n");
    Write(u"D:\\Lang\\EULA\\en.txt", Utf16File(u"English licence", true));
    Write(u"D:\\Lang\\EULA\\ru.txt", Utf16File(u"Russian licence", false));
    Write(u"D:\\Readme\\0409\\Readme.txt", Utf16File(u"English readme", true));
    Write(u"D:\\Readme\\0411\\Readme.txt", Utf16File(u"Japanese readme", true));
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDNO);
    Run(
        [&](HWND main) {
            EXPECT_EQ(WindowText(GetDlgItem(WizardPageTable()[0].page->GetSafeHwnd(), 1003)), "English licence");
            EXPECT_EQ(TheSetupMang().GetEulaLangId(), 0x0409);
            // Picking the Russian licence; the readme has no Russian text
            // and shows the first one Readme.ini lists.
            HWND combo = WizardPageTable()[0].page->GetDlgItem(1184);
            EXPECT_TRUE(rx::ui::SelectComboString(combo, u"Russian"));
            EXPECT_EQ(WindowText(WizardPageTable()[0].page->GetDlgItem(1003)), "Russian licence");
            EXPECT_EQ(TheSetupMang().GetEulaLangId(), 0x0419);
            EXPECT_EQ(FontFace(WizardPageTable()[0].page->GetDlgItem(1003)), "Arial");
            // Enter on the licence page presses Agree.
            SendMessageW(WizardPageTable()[0].page->GetSafeHwnd(), DM_GETDEFID, 0, 0);
            EXPECT_EQ(ThePageMang().GetCurrent(), 32);
            EXPECT_EQ(WindowText(WizardPageTable()[32].page->GetDlgItem(1186)), "English readme");
            // Shown for the Russian candidate: in Arial.
            EXPECT_EQ(FontFace(WizardPageTable()[32].page->GetDlgItem(1186)), "Arial");
            // Escape on the readme page ends in Cancel and its question (No).
            SendMessageW(WizardPageTable()[32].page->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
            EXPECT_EQ(ThePageMang().GetCurrent(), 32);
            // Enter on the readme page presses Next: the setup menu.
            SendMessageW(WizardPageTable()[32].page->GetSafeHwnd(), DM_GETDEFID, 0, 0);
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_EQ(Boxes(r), std::vector<std::string>{MediaText(256)});
}

TEST_F(LicenceTest, EscapeOnTheLicencePageAsksTheCancelQuestion) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    int result = Run([&](HWND main) { rx::ui::PressKey(WizardPageTable()[0].bar->GetDlgItem(1006), VK_ESCAPE); (void)main; }, r);
    EXPECT_EQ(Boxes(r), std::vector<std::string>{MediaText(256)});
    (void)result;
}

TEST_F(LicenceTest, KeysOnThePagesReachThePagesFirst) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDNO);
    std::vector<int> steps;
    Run(
        [&](HWND main) {
            // Enter in the licence page's language list: the page is asked
            // for its default button and presses the bar's Agree.
            HWND list = WizardPageTable()[0].page->GetDlgItem(1184);
            ASSERT_NE(list, nullptr);
            rx::ui::PressKey(list, VK_RETURN);
            steps.push_back(ThePageMang().GetCurrent());
            // Escape in the readme's text reaches the readme page, which
            // hands it to its bar: the cancel question, No stays.
            HWND text = WizardPageTable()[32].page->GetDlgItem(1186);
            ASSERT_NE(text, nullptr);
            rx::ui::PressKey(text, VK_ESCAPE);
            steps.push_back(ThePageMang().GetCurrent());
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_EQ(steps, (std::vector<int>{32, 32}));
    EXPECT_EQ(Boxes(r), std::vector<std::string>{MediaText(256)});
}

}  // namespace
