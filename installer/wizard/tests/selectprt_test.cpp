// The printer selection page: the order of the found printers, the check
// marks, the search results as messages, Next and the reset.
#include <gtest/gtest.h>

#include "drvmang.h"
#include "pagetable.h"
#include "rx/commctrl.h"
#include "selectprtpages.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

// Checks the order of found printers, the building of IPP addresses, and how the selection page
// takes search results, ticks rows and hands the ticked ones on. The first two tests call plain
// functions; the page tests run the whole wizard and do their work inside the scripted answer to
// its dialog request. There ToSelection comes first, Report sends records filled by Fill to the
// page as messages, and Cell and Checked read the list control back. Each page test ends the
// dialog itself, so that RunApp returns.
void Fill(PRINTERENTRY& e, int kind, const char16_t* model, const char16_t* address, bool installed) {
    e.kind = kind;
    e.displayName = DupStrW(model);
    e.address = DupStrW(address);
    e.installed = installed ? 1 : 0;
}

// The rows rank the rules: installed state, then kind, then model, then address. In the first row
// a has the later kind and the later model (Z against A), yet goes first because only b is
// installed.
TEST(FoundPrinters, SortRule) {
    struct Case {
        const char* name;
        int kindA;
        const char16_t *modelA, *addrA;
        bool instA;
        int kindB;
        const char16_t *modelB, *addrB;
        bool instB;
        bool aFirst;
    } cases[] = {
        {"not installed first", 2, u"Z", u"1", false, 1, u"A", u"1", true, true},
        {"usb before network of the same model", 1, u"M", u"USB001", false, 2, u"M", u"10.0.0.1", false, true},
        {"usb before network whatever the model", 1, u"Z", u"USB001", false, 2, u"A", u"10.0.0.1", false, true},
        {"model names", 2, u"A", u"9", false, 2, u"B", u"1", false, true},
        {"addresses last", 2, u"A", u"10.0.0.2", false, 2, u"A", u"10.0.0.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PRINTERENTRY a, b;
        Fill(a, c.kindA, c.modelA, c.addrA, c.instA);
        Fill(b, c.kindB, c.modelB, c.addrB, c.instB);
        EXPECT_EQ(FoundPrinterBefore(a, b), c.aFirst);
        // A strict order must answer false for an entry against itself; sorting algorithms rely on
        // that.
        EXPECT_FALSE(FoundPrinterBefore(a, a));
    }
    // IPP installed flags come after the basic one.
    PRINTERENTRY a, b;
    Fill(a, 2, u"B", u"1", false);
    Fill(b, 2, u"A", u"1", false);
    // The models are B and A, so by model alone a would come second; the true result shows that
    // installedIPP is compared before the model.
    a.installedIPP = 0;
    b.installedIPP = 1;
    EXPECT_TRUE(FoundPrinterBefore(a, b));
}

TEST(FoundPrinters, IppUrls) {
    // The flag picks the scheme, false for http and true for https; the path is /ipp either way.
    EXPECT_EQ(MakeIppUrl(u"192.168.1.20", false), u"http://192.168.1.20/ipp");
    EXPECT_EQ(MakeIppUrl(u"printer.example", true), u"https://printer.example/ipp");
    // An IPv6 literal is bracketed; one already bracketed stays.
    EXPECT_EQ(MakeIppUrl(u"fe80::1", false), u"http://[fe80::1]/ipp");
    EXPECT_EQ(MakeIppUrl(u"[2001:db8::5]", true), u"https://[2001:db8::5]/ipp");
}

class SelectPrtTest : public WizardTest {
protected:
    // Queues act as the answer to one dialog request, so it runs while the main dialog is up. It
    // may capture the caller's locals by reference, because RunApp returns before Run does.
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    // Through the licence and the menu, without the search on show.
    static void ToSelection(HWND main) {
        rx::ui::Click(Visible(main, 1006));
        // The readme (page 32) does not have to come between licence and menu, so its Next is
        // clicked only when that page is current.
        if (ThePageMang().GetCurrent() == 32) rx::ui::Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
        // Must be cleared before page 1 is shown: with the flag set, the page queues a click on
        // its update-list button, and a search would run into the test's own reports.
        static_cast<CQuilletApp*>(AfxGetApp())->m_searchAgain = 0;
        ThePageMang().OnCommand(1170);
        ASSERT_EQ(ThePageMang().GetCurrent(), 1);
    }
    static HWND View() { return TheSelectPrt().GetDlgItem(1009); }
    // Next belongs to the page's button bar, not to the page window, so it is looked up through
    // the page table.
    static HWND NextButton() { return WizardPageTable()[1].bar->GetDlgItem(1025); }
    // The control copies the text into buf, at most 255 characters and the terminator. Column 0
    // holds the model and column 1 the address.
    static std::string Cell(int row, int col) {
        WCHAR buf[256]{};
        LVITEMW it{};
        it.iSubItem = col;
        it.pszText = buf;
        it.cchTextMax = 256;
        SendMessageW(View(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
        return rx::ToUtf8(buf);
    }
    // The state image index sits in bits 12 to 15 of the item state: 1 is an empty box, 2 a ticked
    // one. A ticked row gives 0x2000, and 0x2000 >> 12 is 2.
    static bool Checked(int row) {
        return ((SendMessageW(View(), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
    }
    // The count travels in wParam and the array in lParam. SendMessageW returns only after the
    // page has handled the report, so the list can be read straight away.
    static void Report(UINT msg, PRINTERENTRY* records, int n) {
        EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), msg, n, reinterpret_cast<LPARAM>(records)), 1);
    }
};

TEST_F(SelectPrtTest, ResultsAreSortedCheckedAndHandedOver) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            ToSelection(main);
            const DrvMangMessages& m = GetDrvMangMessages();
            PRINTERENTRY usb[1];
            Fill(usb[0], PRTKIND_USB, u"RXA 5000", u"USB001", false);
            PRINTERENTRY net[3];
            Fill(net[0], PRTKIND_SNMP, u"RXA 9000", u"10.0.0.9", true);
            Fill(net[1], PRTKIND_SNMP, u"RXA 5000", u"10.0.0.5", false);
            Fill(net[2], PRTKIND_SNMP, u"RXA 3000", u"10.0.0.3", false);
            // The network results go in first and in reverse of the expected order, so the page
            // has to sort them and then put the later USB result above them.
            Report(m.srchSNMP, net, 3);
            EXPECT_FALSE(TheSelectPrt().BothReported());
            Report(m.srchUSB, usb, 1);
            EXPECT_TRUE(TheSelectPrt().BothReported());
            ASSERT_EQ(SendMessageW(View(), LVM_GETITEMCOUNT, 0, 0), 4);
            // The USB printer leads although RXA 3000 has the lower model name, since kind is
            // compared before model.
            const char* order[][2] = {
                {"RXA 5000", "USB001"}, {"RXA 3000", "10.0.0.3"}, {"RXA 5000", "10.0.0.5"}, {"RXA 9000", "10.0.0.9"}};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(Cell(i, 0), order[i][0]) << i;
                EXPECT_EQ(Cell(i, 1), order[i][1]) << i;
            }
            // USB first, installed last.
            // Not-installed printers start checked, the installed one not.
            EXPECT_TRUE(Checked(0) && Checked(1) && Checked(2));
            EXPECT_FALSE(Checked(3));
            EXPECT_TRUE(IsWindowEnabled(NextButton()));
            // Clear all disables Next.
            SendMessageW(TheSelectPrt().GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(1016, BN_CLICKED), 0);
            EXPECT_FALSE(Checked(0));
            EXPECT_FALSE(IsWindowEnabled(NextButton()));
            // With no row ticked the page answers 0 and refuses to go on; with one ticked, further
            // down, it answers 1.
            EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 0);
            // Checking the USB printer; Next hands it to the driver manager.
            ListView_SetCheckState(View(), 0, TRUE);
            // Works out the state of Next again from the check marks, after row 0 was ticked by
            // code and not by a user's click.
            TheSelectPrt().UpdateControlStates();
            EXPECT_TRUE(IsWindowEnabled(NextButton()));
            EXPECT_EQ(SendMessageW(TheSelectPrt().GetSafeHwnd(), SelectSetDataMessage(), 0, 0), 1);
            const PRINTERLIST& chosen = TheDrvMang().GetPrinterList();
            // One entry, not four: only the ticked row is handed over, not the whole list.
            ASSERT_EQ(chosen.GetCount(), 1);
            EXPECT_EQ(chosen.GetAt(0)->kind, PRTKIND_USB);
            EXPECT_EQ(rx::ToUtf8(chosen.GetAt(0)->address), "USB001");
            // The reset empties the list.
            TheSelectPrt().ResetSelectSetting();
            EXPECT_EQ(SendMessageW(View(), LVM_GETITEMCOUNT, 0, 0), 0);
            EXPECT_EQ(TheSelectPrt().Found().GetCount(), 0);
            // The reset also forgets which searches have reported, so both must report again.
            EXPECT_FALSE(TheSelectPrt().BothReported());
            EXPECT_FALSE(IsWindowEnabled(NextButton()));
            TheDrvMang().SetPrinterEntry(nullptr);
            EndDialog(main, IDCANCEL);
        },
        r);
    // If the dialog never came up, none of the checks in the lambda would run and the test would
    // pass unnoticed.
    EXPECT_TRUE(ran);
}

TEST_F(SelectPrtTest, FirstInstalledChecksNone) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            ToSelection(main);
            PRINTERENTRY net[3];
            // Entries 1 and 2 are equal in kind, model and address, so the list also has to cope
            // with duplicates.
            for (int i = 0; i < 3; ++i) Fill(net[i], PRTKIND_SNMP, u"RXA", i == 0 ? u"10.0.0.1" : u"10.0.0.2", true);
            Report(GetDrvMangMessages().srchSNMP, net, 3);
            // A search that found nothing still reports, with a null array and a count of 0.
            Report(GetDrvMangMessages().srchUSB, nullptr, 0);
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(Checked(i)) << i;
            // Rows alone do not enable Next; at least one must be ticked.
            EXPECT_FALSE(IsWindowEnabled(NextButton()));
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
}

}  // namespace
