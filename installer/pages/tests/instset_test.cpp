// The install settings dialog: group rules on the rows, the driver
// language, Cancel putting everything back, and the economy-print controls.
#include <gtest/gtest.h>

#include "drvini.h"
#include "pages_fixture.h"
#include "pagetable.h"

namespace {

using rx::ui::ClickDlgItem;

// Four components: a mandatory driver, two drivers of which one is chosen,
// and a program; names in Japanese for the second language. The media has
// the web update on: every driver names its date and package.
const char kGroupsIni[] = R"([Common]
PrinterName=VARSEL TORDANE RXA
DriverDate=2006-0715
DriverCodes=0409,0411
ComponentNum=4
CompMandatory=1
CompChoice=2,3
CompDefault=2,4
SearchSNMPID=1.3.6.1.4.1.98009.1.1.1

[DriverCodeNames]
0409=English
0411=Japanese

[Comp.1]
Type=INF
DriverName=RXA PCL Driver
Name=PCL Driver
InfPath=RXPCL
UninstInfo=RXPCL.UNF
CompDate=20060715-1
CompURL=http://127.0.0.1/rxpcl.zip

[Comp.1.ALL.0411]
Name=PCL Driver JA

[Comp.2]
Type=INF
DriverName=RXA PCL Driver B
Name=Driver B
InfPath=RXPCL
UninstInfo=RXPCL.UNF
CompDate=20060715-1
CompURL=http://127.0.0.1/rxpcl.zip

[Comp.3]
Type=INF
DriverName=RXA PCL Driver C
Name=Driver C
InfPath=RXPCL
UninstInfo=RXPCL.UNF
CompDate=20060715-1
CompURL=http://127.0.0.1/rxpcl.zip

[Comp.4]
Type=exe
Name=Utility
CommandLine=util.exe
)";

// Puts the four-component Driver.ini on the media before each test. The tests call LoadMedia
// themselves, so one can first write more files, as the test with many tool records does.
class InstSetTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Has to come after the base SetUp and before LoadMedia, since the expected rows and
        // selections below are those of this text.
        Write(u"D:\\Drivers\\Driver.ini", kGroupsIni);
    }
    // Fetches the driver data anew on each call, so no reference is held across a language change
    // that reloads it. The pointer is used unchecked: media must be loaded first.
    static DRVINI_DATA& Data() { return const_cast<DRVINI_DATA&>(*TheDrvMang().GetDriverIni()); }
    // Flattens the choices into one list: the driver components in ini order, then those of each
    // tool record along the next chain. An index here equals the row in the dialog's list, so with
    // this media index 4 is the status monitor.
    static std::vector<int> Selection() {
        std::vector<int> out;
        for (int k = 0; k < Data().componentCount; ++k) out.push_back(Data().IsCompSelected(k));
        for (const DRVINI_DATA* t = TheDrvMang().GetToolIni(); t; t = t->next)
            for (int k = 0; k < t->componentCount; ++k) out.push_back(t->IsCompSelected(k));
        return out;
    }
};

TEST_F(InstSetTest, GroupRulesShowOnTheRowsAndCancelPutsThemBack) {
    LoadMedia();
    const std::vector<int> before = Selection();
    // Component 1 is mandatory, 2 and 4 come from CompDefault, 3 is the unchosen half of the
    // choice 2,3, and the last 1 is the status monitor.
    ASSERT_EQ(before, (std::vector<int>{1, 1, 0, 1, 1}));
    rx::ui::ScriptedResponder r;
    bool ran = false;
    // The lambda works on the open dialog. Its checks count only if it is called, which is why ran
    // is tested afterwards.
    INT_PTR result = RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            ran = true;
            HWND view = GetDlgItem(dlg, 1068);
            // Four driver rows, then the status monitor of Tool.ini.
            EXPECT_EQ(RowChecks(view), (std::vector<bool>{true, true, false, true, true}));
            EXPECT_EQ(Cell(view, 4, 0), "Status Monitor");
            // The mandatory driver checks itself again at once.
            ListView_SetCheckState(view, 0, FALSE);
            EXPECT_TRUE(ListView_GetCheckState(view, 0));
            // Choosing the other driver of the choice clears the first.
            ListView_SetCheckState(view, 2, TRUE);
            EXPECT_EQ(RowChecks(view), (std::vector<bool>{true, false, true, true, true}));
            // A choice member cannot be cleared by itself.
            ListView_SetCheckState(view, 2, FALSE);
            EXPECT_TRUE(ListView_GetCheckState(view, 2));
            ListView_SetCheckState(view, 4, FALSE);
            // Read while the dialog is still open: each click has already changed the component
            // data itself. Cancel therefore has to write the old values back; closing the window
            // alone would not undo anything.
            EXPECT_EQ(Selection(), (std::vector<int>{1, 0, 1, 1, 0}));
            ClickDlgItem(dlg, 1076);
        },
        r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Selection(), before);
    // The noted tool selections are dropped once the dialog has closed.
    EXPECT_EQ(TheInstSet().ToolSnapshotCount(), 0u);
}

TEST_F(InstSetTest, LanguageChangeKeepsTheChecksAndCancelRestoresTheLanguage) {
    LoadMedia();
    rx::ui::ScriptedResponder r;
    bool ran = false;
    INT_PTR result = RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            ran = true;
            HWND view = GetDlgItem(dlg, 1068), combo = GetDlgItem(dlg, 1070);
            // Combo entries follow DriverCodes, so index 0 is 0409 and index 1 is 0411.
            EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
            // Moves one row away from CompDefault before the language change. If the reload simply
            // took the defaults again, row 3 would come back checked and the comparison below
            // would fail.
            ListView_SetCheckState(view, 3, FALSE);  // the utility
            rx::ui::SelectComboItem(combo, 1);
            EXPECT_EQ(DriverLangChosenFlag(), 1);
            // The name comes from [Comp.1.ALL.0411], the only section with a text for the second
            // language.
            EXPECT_EQ(Cell(view, 0, 0), "PCL Driver JA");
            EXPECT_EQ(Data().driverCodes[Data().selectedCode], 0x0411u);
            // The noted check states came back on the reloaded rows.
            EXPECT_EQ(RowChecks(view), (std::vector<bool>{true, true, false, false, true}));
            EXPECT_EQ(Data().IsCompSelected(3), 0);
            // Escape acts as Cancel.
            rx::ui::PressKey(dlg, VK_ESCAPE);
        },
        r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Data().driverCodes[Data().selectedCode], 0x0409u);
    // The name is checked besides the code, because putting back selectedCode alone would leave
    // the Japanese texts loaded.
    EXPECT_EQ(rx::ToUtf8(Data().components[0]->name), "PCL Driver");
    EXPECT_EQ(Selection(), (std::vector<int>{1, 1, 0, 1, 1}));
}

TEST_F(InstSetTest, OkKeepsTheLanguageAndTheChoices) {
    LoadMedia();
    rx::ui::ScriptedResponder r;
    INT_PTR result = RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            rx::ui::SelectComboItem(GetDlgItem(dlg, 1070), 1);
            ListView_SetCheckState(GetDlgItem(dlg, 1068), 4, FALSE);
            ClickDlgItem(dlg, 1075);
        },
        r);
    EXPECT_EQ(result, IDOK);
    // selectedCode is an index into driverCodes, not the code itself: 1 stands for 0411.
    EXPECT_EQ(Data().selectedCode, 1);
    EXPECT_EQ(Selection(), (std::vector<int>{1, 1, 0, 1, 0}));
    // Economy print stays off when the dialog does not offer it.
    EXPECT_EQ(TheDrvMang().Options().economy, 0);
}

TEST_F(InstSetTest, ManyToolRecordsAllComeBackOnCancel) {
    // More tool records than any fixed table would hold.
    for (int i = 0; i < 105; ++i) {
        // Counting from 1000 gives folder names of equal length, T1000 to T1104, one for each
        // record.
        std::u16string dir = u"D:\\Tool\\T" + rx::FromUtf8(std::to_string(1000 + i));
        Write(dir + u"\\Tool.ini", "[Common]\nToolName=T" + std::to_string(i) +
                                       "\nDriverCodes=0409\nComponentNum=1\nCompDefault=1\n\n[Comp.1]\nType=exe\n"
                                       "Name=Tool " + std::to_string(i) + "\nCommandLine=t.exe\n");
    }
    LoadMedia();
    const std::vector<int> before = Selection();
    // Four driver components, then the 105 tools written above and the status monitor already on
    // the media.
    ASSERT_EQ(before.size(), 4u + 106u);
    rx::ui::ScriptedResponder r;
    size_t noted = 0;
    RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            // Has to be read while the dialog is open, as the count is back to 0 after it closes.
            noted = TheInstSet().ToolSnapshotCount();
            HWND view = GetDlgItem(dlg, 1068);
            // Clears rows 4 to 109, so every tool record differs from its noted state and Cancel
            // must restore the last as well as the first.
            for (int row = 4; row < static_cast<int>(before.size()); ++row) ListView_SetCheckState(view, row, FALSE);
            ClickDlgItem(dlg, 1076);
        },
        r);
    EXPECT_EQ(noted, 106u);
    EXPECT_EQ(Selection(), before);
}

TEST_F(InstSetTest, WithoutThePrePrintSettingTheDialogIsShorter) {
    LoadMedia();
    int heights[2] = {0, 0};
    for (int offered : {0, 1}) {
        // Set before the dialog opens, and the result is stored under the same index, so
        // heights[1] is the dialog with the economy controls.
        ForceEconomyPrintOffered(offered);
        rx::ui::ScriptedResponder r;
        RunModal(
            TheInstSet(),
            [&](HWND dlg) {
                RECT w{};
                GetWindowRect(dlg, &w);
                heights[offered] = w.bottom - w.top;
                for (int id : {1069, 1071, 1072, 1073})
                    EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg, id)) != 0, offered == 1) << id;
                // The buttons stay inside the dialog.
                RECT ok{}, client{};
                GetWindowRect(GetDlgItem(dlg, 1075), &ok);
                // GetWindowRect gives screen coordinates for both windows, so their edges compare
                // directly. Despite its name, client holds the dialog's outer rectangle.
                GetWindowRect(dlg, &client);
                EXPECT_LE(ok.bottom, client.bottom);
                EXPECT_GT(ok.top, client.top);
                ClickDlgItem(dlg, 1076);
            },
            r);
    }
    EXPECT_EQ(heights[1] - heights[0], 75);
}

// One printer with value 0 is enough to enable and check 1071 and 1072, even beside one with value
// 1. Value 2 enables them but leaves them unchecked, and value 1 alone leaves them disabled.
TEST_F(InstSetTest, EconomyControlsFollowTheChosenPrinters) {
    struct Case {
        const char* name;
        std::vector<DWORD> duplex;
        bool duplexEnabled, duplexChecked;
    } cases[] = {
        {"duplex path", {0}, true, true},
        {"only other paths", {1}, false, false},
        {"nothing reported", {2}, true, false},
        {"one of each", {1, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadMedia();
        ForceEconomyPrintOffered(1);
        for (DWORD d : c.duplex) ChoosePrinter(u"Model", u"10.0.0.1", d);
        rx::ui::ScriptedResponder r;
        RunModal(
            TheInstSet(),
            [&](HWND dlg) {
                // Until 1069 is clicked the three dependent boxes are disabled, whatever the
                // printers are.
                for (int id : {1071, 1072, 1073}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
                ClickDlgItem(dlg, 1069);
                EXPECT_TRUE(Checked(dlg, 1073));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1073)));
                for (int id : {1071, 1072}) {
                    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, id)) != 0, c.duplexEnabled) << id;
                    EXPECT_EQ(Checked(dlg, id), c.duplexChecked) << id;
                }
                ClickDlgItem(dlg, 1076);
            },
            r);
        // Resets the printer entry between cases. A printer with value 0 left from the first case
        // would turn the second, {1}, into the mix of the last one and enable the boxes.
        TheDrvMang().SetPrinterEntry(nullptr);
    }
}

TEST_F(InstSetTest, OkWithoutPresetLeavesEconomyOff) {
    LoadMedia();
    ForceEconomyPrintOffered(1);
    ChoosePrinter(u"Model", u"10.0.0.1", 0);
    rx::ui::ScriptedResponder r;
    bool unchecked = false;
    RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            ClickDlgItem(dlg, 1069);
            // BM_SETCHECK changes the box without sending a click notification, so the dialog
            // learns of the empty choice only when OK reads the boxes.
            for (int id : {1071, 1072, 1073}) SendMessageW(GetDlgItem(dlg, id), BM_SETCHECK, BST_UNCHECKED, 0);
            ClickDlgItem(dlg, 1075);
            // With none of the three boxes set, OK itself takes the check off 1069, and economy
            // stays 0.
            unchecked = !Checked(dlg, 1069);
        },
        r);
    EXPECT_TRUE(unchecked);
    EXPECT_EQ(TheDrvMang().Options().economy, 0);
}

TEST_F(InstSetTest, OkWarnsAboutPrintersWithoutDuplex) {
    LoadMedia();
    ForceEconomyPrintOffered(1);
    ChoosePrinter(u"Model A", u"10.0.0.1", 0);
    ChoosePrinter(u"Model B", u"10.0.0.2", 1);
    rx::ui::ScriptedResponder r;
    // OK brings up a message box here, which needs a scripted answer.
    r.AnswerMessageBox(IDOK);
    INT_PTR result = RunModal(
        TheInstSet(),
        [&](HWND dlg) {
            ClickDlgItem(dlg, 1069);
            // Model A, with value 0, is enough to have the duplex box checked, although Model B
            // has value 1.
            EXPECT_TRUE(Checked(dlg, 1071));
            ClickDlgItem(dlg, 1075);
        },
        r);
    EXPECT_EQ(result, IDOK);
    // Comparing the whole list proves that exactly one box appeared and that it names Model B
    // alone.
    EXPECT_EQ(Boxes(r), (std::vector<std::string>{"Model B\r\n\r\n" + MediaText(139)}));
    const DrvMang::OptionFlags& o = TheDrvMang().Options();
    // The warning does not hold the settings back: the boxes checked by the click on 1069 all
    // reach the options, duplex ones included.
    EXPECT_EQ(o.economy, 1);
    EXPECT_EQ(o.economyDuplex, 1);
    EXPECT_EQ(o.economyDuplex2in1, 1);
    EXPECT_EQ(o.economy2in1, 1);
}

}  // namespace
