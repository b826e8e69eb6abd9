// The printer selection page with its sub-dialogs, run in the wizard from
// the media on D:: the protocol views and the combo box, the column sort and
// the check boxes, Next in the IPP view, the wait dialog's end, the search
// settings' fields and masks, the manual printer dialog, and device notices;
// the searches' own workers against snmpd and the USB helper stand-in, and a
// shared printer of a print server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "addrpages.h"
#include "drvmang.h"
#include "large_answer_peer.h"
#include "manualpages.h"
#include "pagemang.h"
#include "pagetable.h"
#include "rx/commctrl.h"
#include "rx/dbt.h"
#include "rx/paths.h"
#include "rx/winspool.h"
#include "searchpages.h"
#include "selectprtpages.h"
#include "rx/uirender.h"
#include "snmpagent.h"
#include "wizard_fixture.h"
#include "need.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;
using rx::ui::Response;

void Fill(PRINTERENTRY& e, int kind, const char16_t* model, const char16_t* address, int ippLevel = 0,
          const char* ipv4 = nullptr) {
    e.kind = kind;
    e.displayName = DupStrW(model);
    e.address = DupStrW(address);
    e.ippLevel = ippLevel;
    if (ipv4) inet_pton(AF_INET, ipv4, &e.ipv4);
}

HWND Page(int id) { return TheSelectPrt().GetDlgItem(id); }
int Rows(int view) { return static_cast<int>(SendMessageW(Page(view), LVM_GETITEMCOUNT, 0, 0)); }
std::string Cell(int view, int row, int col) {
    WCHAR buf[512]{};
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = buf;
    it.cchTextMax = 512;
    SendMessageW(Page(view), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
    return rx::ToUtf8(buf);
}
int Columns(int view) {
    int n = 0;
    for (;; ++n) {
        LVCOLUMNW c{};
        c.mask = LVCF_WIDTH;
        if (!SendMessageW(Page(view), LVM_GETCOLUMNW, n, reinterpret_cast<LPARAM>(&c))) break;
    }
    return n;
}
std::string LangTextUtf8(int id) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? rx::ToUtf8(buf) : "*Printer Not Found*";
}
// Draws the window as a person sees it: it has more than one colour; with
// RX_UI_PNG_DIR set it is kept there as <name>.png.
void Picture(HWND w, const std::string& name) {
    rx::ui::RenderedImage img;
    ASSERT_TRUE(rx::ui::RenderWindow(w, img)) << name;
    bool varied = false;
    for (uint32_t px : img.pixels) varied = varied || px != img.pixels.front();
    EXPECT_TRUE(varied) << name;
    if (const char* dir = std::getenv("RX_UI_PNG_DIR")) rx::ui::WritePng(img, std::string(dir) + "/" + name + ".png");
}
HWND NextButton() { return WizardPageTable()[1].bar->GetDlgItem(1025); }
void Report(UINT msg, PRINTERENTRY* records, int n) {
    EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), msg, n, reinterpret_cast<LPARAM>(records)), 1);
}

class SelectPagesTest : public WizardTest {
protected:
    // The main dialog's step; further steps follow it.
    static void Main(rx::ui::ScriptedResponder& r, std::function<void(HWND)> act) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
    }
    static int Go(rx::ui::ScriptedResponder& r) {
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        Main(r, std::move(act));
        return Go(r);
    }
    static void ToSelection(HWND main) {
        rx::ui::Click(Visible(main, 1006));
        if (ThePageMang().GetCurrent() == 32) rx::ui::Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
        static_cast<CQuilletApp*>(AfxGetApp())->m_searchAgain = 0;
        ThePageMang().OnCommand(1170);
        ASSERT_EQ(ThePageMang().GetCurrent(), 1);
    }
};

TEST_F(SelectPagesTest, ViewsFollowTheProtocolsAndIppHandsOverUrls) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDNO);
    bool ran = false;
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            const DrvMangMessages& m = GetDrvMangMessages();
            PRINTERENTRY net[3];
            Fill(net[0], PRTKIND_SNMP, u"RXA 1000", u"192.168.1.20", 1, "192.168.1.20");
            Fill(net[1], PRTKIND_SNMP, u"RXA 2000", u"fe80::5", 2);
            Fill(net[2], PRTKIND_SNMP, u"RXA 3000", u"10.0.0.3", 0, "10.0.0.3");
            Report(m.srchSNMP, net, 3);
            Report(m.srchUSB, nullptr, 0);
            // ipp but not ipps: six columns in the basic and the IPP view.
            EXPECT_EQ(Columns(kBasicView), 6);
            EXPECT_EQ(Columns(kIppView), 6);
            HWND combo = Page(1187);
            EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
            EXPECT_TRUE(IsWindowVisible(combo));
            EXPECT_EQ(Rows(kBasicView), 3);
            // The level-2 printer is in the IPP view too.
            ASSERT_EQ(Rows(kIppView), 2);
            EXPECT_EQ(Cell(kIppView, 0, 1), "http://192.168.1.20/ipp");
            EXPECT_EQ(Cell(kIppView, 1, 1), "http://[fe80::5]/ipp");
            EXPECT_TRUE(IsWindowVisible(Page(kBasicView)));
            Picture(main, "select-basic-view");
            ASSERT_TRUE(rx::ui::SelectComboItem(combo, 1));
            Picture(main, "select-ipp-view");
            EXPECT_EQ(TheSelectPrt().CurrentView(), kIppView);
            EXPECT_TRUE(IsWindowVisible(Page(kIppView)));
            EXPECT_FALSE(IsWindowVisible(Page(kBasicView)));
            EXPECT_EQ(TheSelectPrt().CheckedCount(), 2);
            // Cancel, then No: the view and its check marks stay.
            ListView_SetCheckState(Page(kIppView), 1, FALSE);
            ASSERT_TRUE(rx::ui::Click(WizardPageTable()[1].bar->GetDlgItem(1024)));
            EXPECT_EQ(TheSelectPrt().CurrentView(), kIppView);
            EXPECT_EQ(TheSelectPrt().CheckedCount(), 1);
            ListView_SetCheckState(Page(kIppView), 1, TRUE);
            EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 1);
            const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
            ASSERT_EQ(chosen.GetCount(), 2);
            EXPECT_EQ(chosen.GetAt(0)->kind, PRTKIND_IPP);
            EXPECT_EQ(rx::ToUtf8(chosen.GetAt(0)->address), "http://192.168.1.20/ipp");
            EXPECT_EQ(chosen.GetAt(1)->kind, PRTKIND_IPP);
            EXPECT_EQ(rx::ToUtf8(chosen.GetAt(1)->address), "http://[fe80::5]/ipp");
            TheSelectPrt().ResetSelectSetting();
            EXPECT_EQ(TheSelectPrt().CurrentView(), kBasicView);
        },
        r);
    EXPECT_TRUE(ran);
}

// What a device says is shown in the list with its control characters
// escaped, never raw: a sysName, a description and a location holding
// \x01, a tab and DEL. The record keeps the device's own text.
TEST_F(SelectPagesTest, ADevicesControlCharactersAreShownEscaped) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDNO);
    bool ran = false;
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            const DrvMangMessages& m = GetDrvMangMessages();
            PRINTERENTRY net[1];
            Fill(net[0], PRTKIND_SNMP, u"Lab\x01Printer", u"192.168.1.20", 0, "192.168.1.20");
            net[0].deviceDesc = DupStrW(u"RXA\tcolour");
            net[0].deviceLocation = DupStrW(u"Floor 2\x7f");
            Report(m.srchSNMP, net, 1);
            Report(m.srchUSB, nullptr, 0);
            ASSERT_EQ(Rows(kBasicView), 1);
            EXPECT_EQ(Cell(kBasicView, 0, 0), "Lab\\x01Printer");
            EXPECT_EQ(Cell(kBasicView, 0, 3), "RXA\\x09colour");
            EXPECT_EQ(Cell(kBasicView, 0, 4), "Floor 2\\x7F");
            Picture(main, "select-device-control-characters");
            EXPECT_EQ(rx::ToUtf8(TheSelectPrt().Found().GetAt(0)->displayName), "Lab\x01Printer");
        },
        r);
    EXPECT_TRUE(ran);
}

// The views' columns: their headings from Lang.ini (each view has the
// model, address, status, description and location columns and those of
// the other protocols), widths and alignment, and the headings again after
// a language change.
TEST_F(SelectPagesTest, ColumnHeadingsFollowTheLanguage) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDNO);
    bool ran = false;
    struct Expected {
        int textId, width;
    };
    const Expected basic[] = {{42, 250}, {43, 140}, {44, 128}, {47, 250}, {48, 250}, {61, 128}};
    const Expected ipp[] = {{42, 250}, {43, 140}, {44, 128}, {47, 250}, {48, 250}, {60, 128}};
    auto check = [&](int view, const Expected* cols, int n) {
        ASSERT_EQ(Columns(view), n) << view;
        for (int i = 0; i < n; ++i) {
            WCHAR text[256] = {};
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            c.pszText = text;
            c.cchTextMax = 256;
            ASSERT_TRUE(SendMessageW(Page(view), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&c)));
            WCHAR want[256];
            ASSERT_TRUE(LangText(cols[i].textId, want, 256)) << cols[i].textId;
            EXPECT_EQ(rx::ToUtf8(text), rx::ToUtf8(want)) << view << " " << i;
            EXPECT_EQ(c.cx, cols[i].width) << view << " " << i;
            EXPECT_EQ(c.fmt & 3, i == 0 ? LVCFMT_LEFT : LVCFMT_CENTER) << view << " " << i;
        }
    };
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            check(kBasicView, basic, 6);
            check(kIppView, ipp, 6);
            WCHAR english[256];
            ASSERT_TRUE(LangText(42, english, 256));
            ThePageMang().ChangeLanguage(0x0411);
            WCHAR japanese[256];
            ASSERT_TRUE(LangText(42, japanese, 256));
            EXPECT_NE(rx::ToUtf8(english), rx::ToUtf8(japanese));
            check(kBasicView, basic, 6);
            check(kIppView, ipp, 6);
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, OneProtocolGroupHidesTheCombo) {
    Profile("Profile=xp");
    SetupIni({{"SupportPrintProtocol", "RAW"}});
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            EXPECT_FALSE(IsWindowVisible(Page(1187)));
            EXPECT_EQ(Columns(kBasicView), 5);
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, ColumnSortKeepsTheFoundOrderAndChecksDriveNext) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            const DrvMangMessages& m = GetDrvMangMessages();
            PRINTERENTRY net[4];
            Fill(net[0], PRTKIND_SNMP, u"A", u"10.0.0.3");
            Fill(net[1], PRTKIND_SNMP, u"B", u"10.0.0.1");
            Fill(net[2], PRTKIND_SNMP, u"C", u"10.0.0.4");
            Fill(net[3], PRTKIND_SNMP, u"D", u"10.0.0.2");
            Report(m.srchSNMP, net, 4);
            auto order = [] {
                std::string s;
                for (int i = 0; i < Rows(kBasicView); ++i) s += Cell(kBasicView, i, 0);
                return s;
            };
            EXPECT_EQ(order(), "ABCD");
            ASSERT_TRUE(rx::ui::ClickListViewColumn(Page(kBasicView), 1));
            EXPECT_EQ(order(), "BDAC");
            ASSERT_TRUE(rx::ui::ClickListViewColumn(Page(kBasicView), 1));
            EXPECT_EQ(order(), "CADB");
            // Another column starts ascending.
            ASSERT_TRUE(rx::ui::ClickListViewColumn(Page(kBasicView), 0));
            EXPECT_EQ(order(), "ABCD");
            const PRINTERLIST& found = TheSelectPrt().Found();
            for (int i = 0; i < 4; ++i) EXPECT_EQ(rx::ToUtf8(found.GetAt(i)->displayName), std::string(1, 'A' + i));
            // Unchecking the last checked row disables Next; checking one enables it.
            EXPECT_TRUE(IsWindowEnabled(NextButton()));
            for (int i = 0; i < 4; ++i) ListView_SetCheckState(Page(kBasicView), i, FALSE);
            EXPECT_FALSE(IsWindowEnabled(NextButton()));
            ListView_SetCheckState(Page(kBasicView), 2, TRUE);
            EXPECT_TRUE(IsWindowEnabled(NextButton()));
            // A later report after a column sort: the view follows the list
            // again, each row's item data naming its record.
            ASSERT_TRUE(rx::ui::ClickListViewColumn(Page(kBasicView), 1));
            PRINTERENTRY more[1];
            Fill(more[0], PRTKIND_USB, u"C", u"USB001");
            Report(m.srchUSB, more, 1);
            EXPECT_EQ(order(), "CABCD");
            for (int i = 0; i < Rows(kBasicView); ++i) {
                LVITEMW it{};
                it.mask = LVIF_PARAM;
                it.iItem = i;
                SendMessageW(Page(kBasicView), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
                EXPECT_EQ(it.lParam, i);
                EXPECT_TRUE(ListView_GetCheckState(Page(kBasicView), i)) << i;
            }
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, ReportsInSeveralMessagesKeepTheOrderOfOneSortOfAll) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ToSelection(main);
            ran = true;
            const DrvMangMessages& m = GetDrvMangMessages();
            // Each record is tagged by its location; equal printers keep
            // their arrival order, the earlier report first.
            struct Rec {
                int kind;
                const char16_t *model, *address, *tag;
                bool installed;
            };
            const std::vector<std::vector<Rec>> reports = {
                {{PRTKIND_SNMP, u"B", u"10.0.0.2", u"1a", false}, {PRTKIND_SNMP, u"A", u"10.0.0.9", u"1b", true},
                 {PRTKIND_SNMP, u"A", u"10.0.0.1", u"1c", false}},
                {{PRTKIND_USB, u"B", u"USB001", u"2a", false}, {PRTKIND_USB, u"A", u"USB002", u"2b", true}},
                {{PRTKIND_SNMP, u"A", u"10.0.0.1", u"3a", false}, {PRTKIND_SNMP, u"C", u"10.0.0.3", u"3b", false},
                 {PRTKIND_SNMP, u"B", u"10.0.0.2", u"3c", false}},
            };
            std::vector<std::unique_ptr<PRINTERENTRY>> all;
            for (const auto& report : reports) {
                std::unique_ptr<PRINTERENTRY[]> records(new PRINTERENTRY[report.size()]);
                for (size_t i = 0; i < report.size(); ++i) {
                    Fill(records[i], report[i].kind, report[i].model, report[i].address);
                    records[i].deviceLocation = DupStrW(report[i].tag);
                    records[i].installed = report[i].installed;
                    all.push_back(std::make_unique<PRINTERENTRY>());
                    all.back()->CopyFrom(records[i]);
                }
                Report(report[0].kind == PRTKIND_USB ? m.srchUSB : m.srchSNMP, records.get(),
                       static_cast<int>(report.size()));
            }
            std::vector<const PRINTERENTRY*> expected;
            for (const auto& e : all) expected.push_back(e.get());
            std::stable_sort(expected.begin(), expected.end(),
                             [](const PRINTERENTRY* a, const PRINTERENTRY* b) { return FoundPrinterBefore(*a, *b); });
            const PRINTERLIST& found = TheSelectPrt().Found();
            ASSERT_EQ(found.GetCount(), static_cast<int>(expected.size()));
            ASSERT_EQ(Rows(kBasicView), found.GetCount());
            for (int i = 0; i < found.GetCount(); ++i) {
                EXPECT_EQ(rx::ToUtf8(found.GetAt(i)->deviceLocation), rx::ToUtf8(expected[i]->deviceLocation)) << i;
                EXPECT_EQ(Cell(kBasicView, i, 4), rx::ToUtf8(expected[i]->deviceLocation)) << i;
                LVITEMW it{};
                it.mask = LVIF_PARAM;
                it.iItem = i;
                SendMessageW(Page(kBasicView), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
                EXPECT_EQ(it.lParam, i);
            }
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, WaitDialogEndsOnlyByTheEndMessageOrAtOnceWhenAlreadyReported) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int opening = 0, escapes = 0, ends = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        const DrvMangMessages& m = GetDrvMangMessages();
        // Both searches report before the wait dialog exists: it ends at once.
        TheSearching().ForgetEnd();
        Report(m.srchUSB, nullptr, 0);
        Report(m.srchSNMP, nullptr, 0);
        opening = 1;
        TheSelectPrt().confirmed = nullptr;
        ThePageMang().OnCommand(103);
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSearching());
        EXPECT_FALSE(IsWindowEnabled(NextButton()));
        // Escape does nothing; the end message closes it.
        opening = 2;
        TheSelectPrt().confirmed = nullptr;
        ThePageMang().OnCommand(103);
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSearching());
    });
    for (int i = 0; i < 4; ++i)
        r.Then(RequestKind::Dialog, [&](const Request& q) {
            // The main dialog asked again: the run is over.
            if (q.window != TheSearching().GetSafeHwnd()) return Response{};
            if (opening == 2 && escapes == 0) {
                Picture(q.window, "search-wait");
                rx::ui::PressKey(q.window, VK_ESCAPE);
                ++escapes;
            } else if (opening == 2) {
                ++ends;
                SendMessageW(q.window, SearchEndMessage(), 0, 0);
            }
            return Answered();
        });
    Go(r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ends, 1) << "asked again after Escape";
}

TEST_F(SelectPagesTest, SearchSettingsFieldsMasksAndRefusedMask) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false, asked = false;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1010)));
        EXPECT_EQ(TheSelectPrt().confirmed, nullptr) << "cancelled";
        EXPECT_FALSE(TheDrvMang().IsSubnetSearchEnabled());
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        asked = true;
        EXPECT_EQ(q.window, TheSrchSet().GetSafeHwnd());
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        // Three digits move on; a full stop moves on and is dropped; letters go.
        EXPECT_TRUE(rx::ui::Type(f(1034), u"192"));
        EXPECT_EQ(GetFocus(), f(1035));
        EXPECT_TRUE(rx::ui::Type(f(1035), u"1."));
        EXPECT_EQ(WindowText(f(1035)), "1");
        EXPECT_EQ(GetFocus(), f(1036));
        EXPECT_TRUE(rx::ui::ReplaceText(f(1036), u"a7b"));
        EXPECT_EQ(WindowText(f(1036)), "7");
        struct Case {
            const char16_t* octets[4];
            const char* mask;
        } cases[] = {{{u"172", u"20", u"5", u"0"}, "255.255.0.0"},
                     {{u"192", u"168", u"10", u"0"}, "255.255.255.0"},
                     {{u"10", u"1", u"2", u"0"}, "255.0.0.0"}};
        for (const Case& c : cases) {
            for (int i = 0; i < 4; ++i) SetWindowTextW(f(1038 + i), u"");
            for (int i = 0; i < 4; ++i) SetWindowTextW(f(1034 + i), c.octets[i]);
            SetFocus(f(1034));
            rx::ui::UserFocus(f(1038));
            std::string mask = WindowText(f(1038)) + "." + WindowText(f(1039)) + "." + WindowText(f(1040)) + "." +
                               WindowText(f(1041));
            EXPECT_EQ(mask, c.mask) << rx::ToUtf8(c.octets[0]);
        }
        // Entering a mask field with an address field empty changes nothing.
        for (int i = 0; i < 4; ++i) SetWindowTextW(f(1038 + i), u"");
        SetWindowTextW(f(1037), u"");
        rx::ui::UserFocus(f(1039));
        EXPECT_EQ(WindowText(f(1038)), "");
        Picture(q.window, "search-settings");
        // A host mask is refused with message 77 and the dialog stays.
        SetWindowTextW(f(1037), u"0");
        for (int i = 0; i < 4; ++i) SetWindowTextW(f(1038 + i), u"255");
        EXPECT_TRUE(rx::ui::Click(f(1043)));
        EXPECT_TRUE(IsWindow(q.window));
        EXPECT_TRUE(rx::ui::Click(f(1044)));
        return Answered();
    });
    r.AnswerMessageBox(IDOK);
    Go(r);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(asked);
    ASSERT_FALSE(Boxes(r).empty());
    EXPECT_EQ(Boxes(r)[0], LangTextUtf8(77));
}

TEST_F(SelectPagesTest, SearchSettingsWithAnEmptyFieldRunOrdinarySearch) {
    std::filesystem::create_directories(root_.path() + "/sys/bus/usb/devices");
    Profile("Profile=xp\n[USB]\nSysfsRoot=" + root_.path() + "/sys");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int waits = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        PRINTERENTRY old[1];
        Fill(old[0], PRTKIND_SNMP, u"OLD", u"10.9.9.9");
        Report(GetDrvMangMessages().srchSNMP, old, 1);
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1010)));
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSrchSet());
        EXPECT_EQ(waits, 1);
        // The dialog's (empty) result replaced the found list.
        EXPECT_EQ(TheSelectPrt().Found().GetCount(), 0);
        EXPECT_TRUE(TheSelectPrt().BothReported());
        EXPECT_FALSE(TheDrvMang().IsSubnetSearchEnabled());
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.window, TheSrchSet().GetSafeHwnd());
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1043)));
        return Answered();
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        if (q.window != TheSearching().GetSafeHwnd()) return Response{};
        ++waits;
        DrvMang& dm = TheDrvMang();
        for (int i = 0; i < 2000 && (dm.IsNetSearching() || dm.IsUSBSearching()); ++i) {
            rx::ui::WaitForSentMessages(10);
            rx::ui::PumpMessages(100);
        }
        return Answered();
    });
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, ManualPrinterFromALocalPortAndTheEmptyShareField) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int opened = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        ASSERT_TRUE(rx::ui::Click(Page(1012)));
        // Manual mode with nothing named: Next stays disabled.
        EXPECT_FALSE(IsWindowEnabled(NextButton()));
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSrchManu());
        EXPECT_EQ(WindowText(Page(1013)), "LPT1:");
        EXPECT_TRUE(IsWindowEnabled(NextButton()));
        EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 1);
        const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
        ASSERT_EQ(chosen.GetCount(), 1);
        EXPECT_EQ(rx::ToUtf8(chosen.GetAt(0)->address), "LPT1:");
        // Reopening shows the last entry; Cancel keeps it.
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        EXPECT_EQ(opened, 2);
        ASSERT_NE(TheSrchManu().Result(), nullptr);
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        ++opened;
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        EXPECT_EQ(IsDlgButtonChecked(q.window, 1060), BST_CHECKED);
        EXPECT_EQ(WindowText(f(1061)).rfind("LPT1:", 0), 0u) << WindowText(f(1061));
        Picture(q.window, "manual-printer");
        // The share field's placeholder is no path: message 109, nothing resolved.
        EXPECT_TRUE(rx::ui::Click(f(1054)));
        EXPECT_TRUE(IsWindowEnabled(f(1038)));
        EXPECT_FALSE(IsWindowEnabled(f(1061)));
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        EXPECT_EQ(TheSrchManu().Result(), nullptr);
        // Browse: a printer of a server is taken; a folder is not a printer.
        EXPECT_TRUE(rx::ui::Click(f(1045)));
        EXPECT_EQ(WindowText(f(1038)), "\\\\printsrv\\queue");
        EXPECT_TRUE(rx::ui::Click(f(1045)));
        EXPECT_EQ(WindowText(f(1038)), "\\\\printsrv\\queue");
        EXPECT_TRUE(rx::ui::Click(f(1060)));
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        return Answered();
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        ++opened;
        EXPECT_EQ(IsDlgButtonChecked(q.window, 1060), BST_CHECKED);
        EXPECT_EQ(WindowText(GetDlgItem(q.window, 1061)).rfind("LPT1:", 0), 0u);
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1064)));
        return Answered();
    });
    r.AnswerMessageBox(IDOK);
    std::vector<std::string> titles;
    for (const char16_t* answer : {u"\\\\printsrv\\queue", u"C:\\Shared"})
        r.Then(RequestKind::BrowseFolder, [&titles, answer](const Request& q) {
            titles.push_back(WindowText(q.window));
            Response a;
            a.answer = 1;
            a.path = answer;
            return a;
        });
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(titles, (std::vector<std::string>{LangTextUtf8(99), LangTextUtf8(99)}));
    ASSERT_FALSE(Boxes(r).empty());
    EXPECT_EQ(Boxes(r)[0], LangTextUtf8(109));
}

TEST_F(SelectPagesTest, PluggedUsbPrinterIsFoundByANewSearchOnlyWhileThePageIsShown) {
    // The USB view's tree with a hub; the helper stand-in on the media.
    const std::string devices = root_.path() + "/sys/bus/usb/devices";
    std::filesystem::create_directories(devices + "/usb1");
    Profile("Profile=xp\nTimeScale=1000\n[USB]\nSysfsRoot=" + root_.path() + "/sys\nNoticeInterval=20");
    SetupIni({{"SupportPrintProtocol", "USB,RAW"}});  // the new search is a USB one
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int waits = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        // A printer of the media's model is plugged in: its device shows
        // whole, with its ids and interface, as the kernel shows one (made
        // beside the tree and moved in, so that the search the notice
        // starts never reads a device still being written).
        const std::string node = devices + "/1-1", made = root_.path() + "/plugged-1-1";
        std::filesystem::create_directories(made + "/1-1:1.0");
        rxtest::WriteFile(made + "/idVendor", "1a2b\n");
        rxtest::WriteFile(made + "/idProduct", "0c01\n");
        rxtest::WriteFile(made + "/1-1:1.0/bInterfaceClass", "07\n");
        std::filesystem::rename(made, node);
        for (int i = 0; i < 3000 && waits == 0; ++i) {  // up to 30 s on a busy machine
            rx::ui::WaitForSentMessages(10);
            rx::ui::PumpMessages(100);
        }
        EXPECT_EQ(waits, 1);
        const PRINTERLIST& found = TheSelectPrt().Found();
        ASSERT_GE(found.GetCount(), 1);
        EXPECT_EQ(found.GetAt(0)->kind, PRTKIND_USB);
        EXPECT_TRUE(IsWindowEnabled(NextButton()));
        // Other events, and any event while another page is shown, do nothing.
        HWND page = TheSelectPrt().GetSafeHwnd();
        SendMessageW(page, WM_DEVICECHANGE, 0x0007, 0);
        ThePageMang().OnCommand(1026);
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
        SendMessageW(page, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
        std::filesystem::remove_all(node);
        for (int i = 0; i < 20; ++i) {
            rx::ui::WaitForSentMessages(10);
            rx::ui::PumpMessages(100);
        }
        EXPECT_EQ(waits, 1);
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        if (q.window != TheSearching().GetSafeHwnd()) return Response{};
        ++waits;
        // The searches' own reports end the dialog; they are waited for here.
        DrvMang& dm = TheDrvMang();
        for (int i = 0; i < 2000 && (dm.IsNetSearching() || dm.IsUSBSearching()); ++i) {
            rx::ui::WaitForSentMessages(10);
            rx::ui::PumpMessages(100);
        }
        EXPECT_TRUE(TheSelectPrt().BothReported());
        return Answered();
    });
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, ManualAddressWithoutAnSnmpAnswerAsksFirst) {
    Profile("Profile=xp\nTimeScale=1000");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    HWND mainWindow = nullptr;
    Main(r, [&](HWND main) {
        mainWindow = main;
        ToSelection(main);
        ran = true;
        ASSERT_TRUE(rx::ui::Click(Page(1012)));
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSrchManu());
        EXPECT_EQ(WindowText(Page(1013)), "127.0.0.1");
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        EXPECT_TRUE(rx::ui::Click(f(1050)));
        EXPECT_TRUE(rx::ui::ReplaceText(f(1055), u"127.0.0.1"));
        // Warning 111: Cancel keeps the dialog open without a result.
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        EXPECT_EQ(TheSrchManu().Result(), nullptr);
        EXPECT_TRUE(IsWindow(q.window));
        // OK takes the printer.
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        EXPECT_NE(TheSrchManu().Result(), nullptr);
        return Answered();
    });
    r.AnswerMessageBox(IDCANCEL);
    r.AnswerMessageBox(IDOK);
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
    auto boxes = Boxes(r);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], LangTextUtf8(111));
    EXPECT_EQ(boxes[1], LangTextUtf8(111));
}

// The manual printer dialog puts the focus on the choice it shows ticked,
// the first time (the local port) and opened again (the last choice
// confirmed), not on the first control that takes the focus.
TEST_F(SelectPagesTest, ManualDialogFocusesTheTickedChoice) {
    Profile("Profile=xp\nTimeScale=1000");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    std::vector<std::pair<int, int>> focused;  // the ticked choice, the control with the focus
    auto seen = [&](HWND dialog) {
        int ticked = 0;
        for (int id : {1050, 1051, 1052, 1054, 1060})
            if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) ticked = id;
        focused.emplace_back(ticked, GetDlgCtrlID(GetFocus()));
    };
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        ASSERT_TRUE(rx::ui::Click(Page(1012)));
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        ASSERT_NE(TheSrchManu().Result(), nullptr);
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        seen(q.window);
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        EXPECT_TRUE(rx::ui::Click(f(1050)));
        EXPECT_TRUE(rx::ui::ReplaceText(f(1055), u"127.0.0.1"));
        EXPECT_TRUE(rx::ui::Click(f(1063)));  // no SNMP answer: OK takes it
        return Answered();
    });
    r.AnswerMessageBox(IDOK);
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        seen(q.window);
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1064)));
        return Answered();
    });
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
    EXPECT_EQ(focused, (std::vector<std::pair<int, int>>{{1060, 1060}, {1050, 1050}}));
}

// A typed address whose device answers with more than the search reads
// (5,050 octets and more) did answer: the warning says what came back, and
// OK still takes the address.
TEST_F(SelectPagesTest, ManualAddressWhoseAnswerIsTooLargeSaysWhatCameBack) {
    Profile("Profile=xp\nTimeScale=1000");
    const int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    snmptest::LargeAnswerPeer device("127.0.0.4", port, 5000);
    ASSERT_TRUE(device.ok());
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        ASSERT_TRUE(rx::ui::Click(Page(1012)));
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        EXPECT_EQ(WindowText(Page(1013)), "127.0.0.4");
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        EXPECT_TRUE(rx::ui::Click(f(1050)));
        EXPECT_TRUE(rx::ui::ReplaceText(f(1055), u"127.0.0.4"));
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        EXPECT_NE(TheSrchManu().Result(), nullptr);
        return Answered();
    });
    r.AnswerMessageBox(IDOK);
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
    const auto boxes = Boxes(r);
    ASSERT_GE(boxes.size(), 1u);
    const std::string said = "127.0.0.4 answered SNMP with " + std::to_string(device.lastAnswer()) +
                             " octets, more than the 4096 octets the search reads: its answer was not read.\r\n\r\n"
                             "Click OK to use the address anyway, or Cancel to change it.";
    EXPECT_EQ(boxes[0], said);
    for (const std::string& box : boxes) EXPECT_EQ(box.find("No printer answered"), std::string::npos) << box;
}

// The address change and the lookup at the new address, played by the test.
// While g_hold is set, a lookup waits before it answers: the test decides
// when a late worker's answer comes, whatever the machine's load.
// g_found tells that a lookup answered "found": the worker's word to the
// wait dialog comes next.
std::atomic<int> g_changes{0}, g_finds{0}, g_foundAt{2};
std::atomic<bool> g_hold{false}, g_found{false};
int FakeChange(PRINTERENTRY&, const WCHAR*, const WCHAR*, const WCHAR*) { return ++g_changes, 1; }
PRINTERENTRY* FakeFind(const WCHAR* address) {
    const int n = ++g_finds;
    while (g_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (n < g_foundAt.load()) return nullptr;
    g_found = true;
    auto* p = new PRINTERENTRY;
    p->address = DupStrW(address);
    return p;
}

TEST_F(SelectPagesTest, AddressSettingFieldsRefusalAndTheSearchAtTheNewAddress) {
    // The test clock: the worker's 45, 5 and 10 seconds pass in milliseconds.
    Profile("Profile=xp\nTimeScale=1000");
    PageSetAddr::SetServices(FakeChange, FakeFind);
    g_changes = g_finds = 0;
    g_foundAt = 2;
    g_found = g_hold = false;
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int step = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        PRINTERENTRY net[1];
        Fill(net[0], PRTKIND_SNMP, u"RXA 1000", u"169.254.7.9", 0, "169.254.7.9");
        net[0].autoIP = 1;
        Report(GetDrvMangMessages().srchSNMP, net, 1);
        ASSERT_TRUE(rx::ui::ClickListViewItem(Page(kBasicView), 0));
        ASSERT_NE(TheSelectPrt().SelectedPrinter(), nullptr);
        // First opening: fields, masks, the refused octet, then OK; the
        // printer answers at the second attempt.
        TheSelectPrt().confirmed = nullptr;
        ThePageMang().OnCommand(1015);
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSetAddr());
        EXPECT_EQ(TheSelectPrt().Found().GetAt(0)->pageFlag2, 1);
        EXPECT_EQ(g_finds.load(), 2);
        // Second opening: the wait is closed at once: message 89, Cancel.
        // The worker's lookup (if it began before the close) answers
        // "found" only after the page has decided: the late worker decides
        // nothing and looks no more.
        g_finds = 0;
        g_foundAt = 1;
        g_hold = true;
        TheSelectPrt().confirmed = nullptr;
        ThePageMang().OnCommand(1015);
        EXPECT_EQ(TheSelectPrt().confirmed, nullptr);
        g_hold = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(g_finds.load(), 1) << "the worker of a closed wait looks no more";
        EXPECT_EQ(TheSelectPrt().confirmed, nullptr) << "a late worker decides nothing";
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        ++step;
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        HWND ok = f(1126);
        EXPECT_FALSE(IsWindowEnabled(ok));
        EXPECT_TRUE(rx::ui::Type(f(1113), u"10"));
        SetWindowTextW(f(1114), u"0");
        SetWindowTextW(f(1115), u"0");
        SetWindowTextW(f(1116), u"5");
        rx::ui::UserFocus(f(1117));
        EXPECT_EQ(WindowText(f(1117)) + "." + WindowText(f(1118)) + "." + WindowText(f(1119)) + "." +
                      WindowText(f(1120)),
                  "255.0.0.0");
        EXPECT_FALSE(IsWindowEnabled(ok)) << "the gateway is still empty";
        SetWindowTextW(f(1121), u"10");
        SetWindowTextW(f(1122), u"0");
        EXPECT_TRUE(rx::ui::Type(f(1123), u"254"));
        EXPECT_EQ(GetFocus(), f(1124));
        EXPECT_TRUE(rx::ui::Type(f(1124), u"256"));
        EXPECT_EQ(GetFocus(), f(1124)) << "the last field keeps the focus";
        EXPECT_TRUE(IsWindowEnabled(ok));
        Picture(q.window, "address-setting");
        // 256 is refused before anything is sent.
        EXPECT_TRUE(rx::ui::Click(ok));
        EXPECT_EQ(g_changes.load(), 0);
        EXPECT_EQ(GetFocus(), f(1124));
        SetWindowTextW(f(1124), u"1");
        // The lookups wait until the wait dialog is there: however slow
        // the machine, the worker cannot end it before it is seen.
        g_hold = true;
        EXPECT_TRUE(rx::ui::Click(ok));
        EXPECT_EQ(g_changes.load(), 1);
        return Answered();
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.window, TheFinding().GetSafeHwnd());
        Picture(q.window, "address-finding");
        g_hold = false;
        // The wait ends when the worker's word (sent once its lookup found
        // the printer) has been handled, not after a while.
        bool ended = false;
        for (int i = 0; i < 6000 && !ended; ++i) ended = rx::ui::WaitForSentMessages(10) > 0 && g_found.load();
        EXPECT_TRUE(ended) << "the worker never said it found the printer";
        rx::ui::PumpMessages(100);
        return Answered();
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        // The second opening keeps the fields; OK at once.
        EXPECT_EQ(WindowText(GetDlgItem(q.window, 1113)), "10");
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1126)));
        return Answered();
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.window, TheFinding().GetSafeHwnd());
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1130)));
        return Answered();
    });
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    PageSetAddr::SetServices(nullptr, nullptr);
    EXPECT_TRUE(ran);
    auto boxes = Boxes(r);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], MediaText(86));
    EXPECT_EQ(boxes[1], MediaText(89));
}

// ---- the searches' own workers, and a print server's share -------------------------

// snmpd answering as a printer on 127.0.0.255, the directed broadcast address
// of the loopback subnet 127.0.0.0/24, at a free port that snmp.ini names: a
// search of that subnet is sent there and answered from there.
constexpr char kSubnetBroadcast[] = "127.0.0.255";

std::unique_ptr<Agent> BroadcastPrinter(const std::string& root, const std::string& name, const std::string& extra) {
    const int port = FreeUdpPort();
    rxtest::WriteFile(root + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    return std::make_unique<Agent>(root, kSubnetBroadcast, port, name, "1.3.6.1.4.1.98009.1.1.1",
                                   "sysLocation Floor 5\n" + extra);
}

bool HaveSnmpd() { return access("/usr/sbin/snmpd", X_OK) == 0; }

// The wait dialog's step: the searches' own reports end it; they are waited for here.
void WaitForSearches(rx::ui::ScriptedResponder& r, int* waits) {
    r.Then(RequestKind::Dialog, [waits](const Request& q) {
        if (q.window != TheSearching().GetSafeHwnd()) return Response{};
        ++*waits;
        DrvMang& dm = TheDrvMang();
        for (int i = 0; i < 2000 && (dm.IsNetSearching() || dm.IsUSBSearching()); ++i) {
            rx::ui::WaitForSentMessages(10);
            rx::ui::PumpMessages(100);
        }
        return Answered();
    });
}

// A subnet search whose only answer is larger than the search reads lists
// nothing, and says who answered with how much before "not found", in the
// wizard's language (here Japanese).
TEST_F(SelectPagesTest, ASubnetSearchNamesAnAnswerTooLargeToRead) {
    std::filesystem::create_directories(root_.path() + "/sys/bus/usb/devices");
    Profile("Profile=xp\n[USB]\nSysfsRoot=" + root_.path() + "/sys");
    const int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    // On every loopback address: the subnet's broadcast reaches it, and it
    // answers from 127.0.0.1.
    snmptest::LargeAnswerPeer device("0.0.0.0", port, 5000);
    ASSERT_TRUE(device.ok());
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int waits = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        ThePageMang().ChangeLanguage(0x0411);
        ASSERT_TRUE(rx::ui::Click(Page(1010)));
        EXPECT_EQ(TheSelectPrt().Found().GetCount(), 0);
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.window, TheSrchSet().GetSafeHwnd());
        const char16_t* octets[8] = {u"127", u"0", u"0", u"0", u"255", u"255", u"255", u"0"};
        for (int i = 0; i < 8; ++i) SetWindowTextW(GetDlgItem(q.window, 1034 + i), octets[i]);
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1043)));
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1044)));
        return Answered();
    });
    WaitForSearches(r, &waits);
    r.AnswerMessageBox(IDOK);
    r.AnswerMessageBox(IDOK);
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
    const auto boxes = Boxes(r);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "127.0.0.1 は SNMP に " + std::to_string(device.lastAnswer()) +
                            " オクテットで応答しました。検索が読み取る 4096 オクテットを超えるため、応答は読み取られませんでした。"
                            "\r\n\r\n");
    EXPECT_EQ(boxes[1], LangTextUtf8(77));
    EXPECT_NE(boxes[1].find("\xE3"), std::string::npos) << boxes[1];  // Japanese too
}

TEST_F(SelectPagesTest, SubnetSearchGoesToTheDirectedBroadcastAndReplacesTheFoundList) {
    if (!HaveSnmpd()) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    std::filesystem::create_directories(root_.path() + "/sys/bus/usb/devices");
    Profile("Profile=xp\n[USB]\nSysfsRoot=" + root_.path() + "/sys");
    auto agent = BroadcastPrinter(root_.path(), "RXB-0255", "");
    ASSERT_TRUE(agent->ready()) << rxtest::ReadFile(root_.path() + "/snmpd-127.0.0.255/snmpd.log");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int waits = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        PRINTERENTRY old[1];
        Fill(old[0], PRTKIND_SNMP, u"OLD", u"10.9.9.9");
        Report(GetDrvMangMessages().srchSNMP, old, 1);
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1010)));
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSrchSet());
        EXPECT_EQ(waits, 1);
        // The printer that answered at the subnet's broadcast address is all
        // the list holds now.
        const PRINTERLIST& found = TheSelectPrt().Found();
        ASSERT_EQ(found.GetCount(), 1);
        EXPECT_EQ(found.GetAt(0)->kind, PRTKIND_SNMP);
        EXPECT_EQ(rx::ToUtf8(found.GetAt(0)->address), kSubnetBroadcast);
        ASSERT_EQ(Rows(kBasicView), 1);
        EXPECT_EQ(Cell(kBasicView, 0, 0), "RXB-0255");
        EXPECT_EQ(Cell(kBasicView, 0, 1), kSubnetBroadcast);
        EXPECT_EQ(Cell(kBasicView, 0, 3), "RX printer");
        EXPECT_EQ(Cell(kBasicView, 0, 4), "Floor 5");
        EXPECT_TRUE(TheSelectPrt().BothReported());
        EXPECT_TRUE(IsWindowEnabled(NextButton()));
        // The other-subnet setting stays as the Search left it.
        char address[16] = {}, mask[16] = {};
        ASSERT_TRUE(TheDrvMang().GetSNMPSearchSetting(address, mask));
        EXPECT_STREQ(address, "127.0.0.0");
        EXPECT_STREQ(mask, "255.255.255.0");
    });
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.window, TheSrchSet().GetSafeHwnd());
        const char16_t* octets[8] = {u"127", u"0", u"0", u"0", u"255", u"255", u"255", u"0"};
        for (int i = 0; i < 8; ++i) SetWindowTextW(GetDlgItem(q.window, 1034 + i), octets[i]);
        EXPECT_TRUE(rx::ui::Click(GetDlgItem(q.window, 1043)));
        return Answered();
    });
    WaitForSearches(r, &waits);
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, UsbHelperAndSnmpdAnswersFillTheViewsByTheSortRule) {
    if (!HaveSnmpd()) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    // A printer of the media's model on USB (the helper stand-in on the media
    // and a device tree), there before the page registers for device notices.
    const std::string node = root_.path() + "/sys/bus/usb/devices/1-1";
    std::filesystem::create_directories(node + "/1-1:1.0");
    rxtest::WriteFile(node + "/idVendor", "1a2b\n");
    rxtest::WriteFile(node + "/idProduct", "0c01\n");
    rxtest::WriteFile(node + "/1-1:1.0/bInterfaceClass", "07\n");
    Profile("Profile=xp\n[USB]\nSysfsRoot=" + root_.path() + "/sys");
    // The same model on the network, with IPP on: the USB one comes first.
    auto agent = BroadcastPrinter(root_.path(), "VARSEL TORDANE RXA",
                                  "override .1.3.6.1.4.1.32473.1.1.2.1.5.7.14.1.1.1.2.1 integer 1\n");
    ASSERT_TRUE(agent->ready()) << rxtest::ReadFile(root_.path() + "/snmpd-127.0.0.255/snmpd.log");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    int waits = 0;
    Main(r, [&](HWND main) {
        ToSelection(main);
        ran = true;
        // The page's own search (button 1011) takes the other-subnet setting.
        ASSERT_EQ(TheDrvMang().SetSNMPSearchUC(1, "127.0.0.0", "255.255.255.0"), 1);
        ASSERT_TRUE(rx::ui::Click(Page(1011)));
        EXPECT_EQ(waits, 1);
        EXPECT_TRUE(TheSelectPrt().BothReported());
        const PRINTERLIST& found = TheSelectPrt().Found();
        ASSERT_EQ(found.GetCount(), 2);
        EXPECT_EQ(found.GetAt(0)->kind, PRTKIND_USB);
        EXPECT_EQ(found.GetAt(1)->kind, PRTKIND_SNMP);
        EXPECT_EQ(found.GetAt(1)->ippLevel, 1);
        ASSERT_EQ(Rows(kBasicView), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(Cell(kBasicView, row, 0), "VARSEL TORDANE RXA") << row;
            EXPECT_TRUE(ListView_GetCheckState(Page(kBasicView), row)) << row;
        }
        EXPECT_EQ(Cell(kBasicView, 0, 1).rfind("USB", 0), 0u) << Cell(kBasicView, 0, 1);
        EXPECT_EQ(Cell(kBasicView, 1, 1), kSubnetBroadcast);
        EXPECT_EQ(Cell(kBasicView, 1, 3), "RX printer");
        EXPECT_EQ(Cell(kBasicView, 1, 4), "Floor 5");
        // Only the network printer speaks IPP.
        ASSERT_EQ(Rows(kIppView), 1);
        EXPECT_EQ(Cell(kIppView, 0, 1), "http://127.0.0.255/ipp");
        EXPECT_TRUE(IsWindowEnabled(NextButton()));
        // Next hands both over in the view's order.
        EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 1);
        const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
        ASSERT_EQ(chosen.GetCount(), 2);
        EXPECT_EQ(chosen.GetAt(0)->kind, PRTKIND_USB);
        EXPECT_EQ(chosen.GetAt(1)->kind, PRTKIND_SNMP);
        EXPECT_EQ(rx::ToUtf8(chosen.GetAt(1)->address), kSubnetBroadcast);
        TheDrvMang().SetPrinterEntry(nullptr);
    });
    WaitForSearches(r, &waits);
    r.Then(RequestKind::Dialog, [](const Request&) { return Response{}; });
    Go(r);
    EXPECT_TRUE(ran);
}

TEST_F(SelectPagesTest, ASharePathOf250CharactersIsResolvedByItsFirst200) {
    Profile("Profile=xp");
    // The print server "srv" (a state root of its own) shares a printer whose
    // path "\\srv\<share>" is 200 characters long.
    const std::string share = "Q" + std::string(193, 'q');
    const std::u16string path = u"\\\\srv\\" + rx::FromUtf8(share);
    ASSERT_EQ(path.size(), 200u);
    const std::string server = root_.path() + "/server";
    const std::string keep = root_.path();
    ::setenv("RX_ROOT", server.c_str(), 1);
    rx::ResetStateRoot();
    const std::filesystem::path stage = server + "/drivers/w32x86/stage";
    std::filesystem::create_directories(stage);
    for (const char* f : {"D.DLL", "D.PPD", "U.DLL"}) rxtest::WriteFile((stage / f).string(), f);
    std::string prefix = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\stage\\";
    std::string d = prefix + "D.DLL", data = prefix + "D.PPD", config = prefix + "U.DLL";
    DRIVER_INFO_6A di{};
    di.cVersion = 3;
    di.pName = const_cast<char*>("Share Test Driver");
    di.pEnvironment = const_cast<char*>("Windows NT x86");
    di.pDriverPath = d.data();
    di.pDataFile = data.data();
    di.pConfigFile = config.data();
    const bool driver = AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&di), APD_COPY_FROM_DIRECTORY) != 0;
    const std::string port = server + "/queue.prn";
    PRINTER_INFO_2A p{};
    p.pPrinterName = const_cast<char*>("Queue");
    p.pPortName = const_cast<char*>(port.c_str());
    p.pDriverName = di.pName;
    p.pShareName = const_cast<char*>(share.c_str());
    p.Attributes = 0x240 | PRINTER_ATTRIBUTE_SHARED;
    HANDLE printer = driver ? AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p)) : nullptr;
    if (printer) ClosePrinter(printer);
    ::setenv("RX_ROOT", keep.c_str(), 1);
    rx::ResetStateRoot();
    ASSERT_TRUE(driver && printer);
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Servers]\r\nsrv=" + server + "\r\n");

    rx::ui::ScriptedResponder r;
    bool ran = false;
    HWND mainWindow = nullptr;
    Main(r, [&](HWND main) {
        mainWindow = main;
        ToSelection(main);
        ran = true;
        ASSERT_TRUE(rx::ui::Click(Page(1012)));
        TheSelectPrt().confirmed = nullptr;
        ASSERT_TRUE(rx::ui::Click(Page(1014)));
        EXPECT_EQ(TheSelectPrt().confirmed, &TheSrchManu());
        ASSERT_NE(TheSrchManu().Result(), nullptr);
        EXPECT_EQ(TheSrchManu().Result()->kind, PRTKIND_SHARE);
        EXPECT_EQ(rx::ToUtf8(TheSrchManu().Result()->address), rx::ToUtf8(path));
        EXPECT_EQ(WindowText(Page(1013)), rx::ToUtf8(path));
        // Next hands the shared printer over by its 200 characters.
        EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 1);
        const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
        ASSERT_EQ(chosen.GetCount(), 1);
        EXPECT_EQ(rx::ToUtf8(chosen.GetAt(0)->address), rx::ToUtf8(path));
        TheDrvMang().SetPrinterEntry(nullptr);
    });
    // The browse dialog that 1014 opens; the search's wait dialog (nothing
    // to press) may come before it when the machine is busy: it is left to
    // close by itself. The main dialog's next round ends the wizard.
    bool browsed = false;
    auto dialogs = [&](const Request& q) {
        auto f = [&](int id) { return GetDlgItem(q.window, id); };
        if (q.window == mainWindow) return Response{};
        if (browsed || !f(1054)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return Answered();
        }
        browsed = true;
        EXPECT_TRUE(rx::ui::Click(f(1054)));
        // 50 characters past the share's path: the whole text names no printer.
        EXPECT_TRUE(rx::ui::ReplaceText(f(1038), path + std::u16string(50, u'z')));
        EXPECT_EQ(WindowText(f(1038)).size(), 250u);
        EXPECT_TRUE(rx::ui::Click(f(1063)));
        return Answered();
    };
    for (int i = 0; i < 10000; ++i) r.Then(RequestKind::Dialog, dialogs);
    Go(r);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(browsed);
}

}  // namespace
