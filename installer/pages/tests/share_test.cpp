// The share settings dialog (hidden by the product's switches, opened here
// directly from the finish page): the share-name proposal, the rows of the
// other systems, the check guard, the client drivers and the stored share.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <map>

#include "drvmang.h"
#include "finishpages.h"
#include "ltlib.h"
#include "pagetable.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "sharepages.h"
#include "wizard_fixture.h"
#include "wizard_run.h"

namespace {

using rx::ui::Click;
using rx::ui::ClickDlgItem;
using rx::ui::Request;
using rx::ui::RequestKind;

// Runs ProposeShareName over a table of names, then once more with a check that reports every name
// as taken. No dialog or fixture is needed, since the function learns which names are in use only
// through the callback and its context pointer.
TEST(ShareName, Proposal) {
    struct Case {
        const char* name;
        std::u16string printer;
        bool vista;
        std::vector<std::u16string> taken;
        // Before Vista a proposal holds at most eight characters, suffix included. "LabPrint" is
        // taken, so its last three characters give way to the three of "(1)", which makes
        // "LabPr(1)". A name of two characters is shorter than the suffix and is extended instead,
        // while "ABC" is exactly as long and is replaced entirely.
        std::u16string proposal;
    } cases[] = {
        {"blanks removed, cut to eight", u"Lab Printer One", false, {}, u"LabPrint"},
        {"first collision", u"Lab Printer One", false, {u"LabPrint"}, u"LabPr(1)"},
        {"second collision", u"Lab Printer One", false, {u"LabPrint", u"LabPr(1)"}, u"LabPr(2)"},
        {"two characters get the suffix appended", u"AB", false, {u"AB"}, u"AB(1)"},
        {"as long as the suffix", u"ABC", false, {u"ABC"}, u"(1)"},
        {"Vista keeps the blanks", u"Lab Printer One", true, {}, u"Lab Printer One"},
        {"Vista cuts at 80", std::u16string(90, u'x'), true, {}, std::u16string(80, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda must stay free of captures to convert to a plain function pointer, so the
        // list of taken names travels through ctx. The const_cast in the call only satisfies the
        // void* parameter; the list is read as const here.
        auto taken = [](const std::u16string& n, void* ctx) {
            auto* t = static_cast<const std::vector<std::u16string>*>(ctx);
            return std::find(t->begin(), t->end(), n) != t->end();
        };
        EXPECT_EQ(rx::ToUtf8(ProposeShareName(c.printer, c.vista, taken, const_cast<std::vector<std::u16string>*>(&c.taken))),
                  rx::ToUtf8(c.proposal));
    }
    // Every candidate taken: the last one.
    auto all = [](const std::u16string&, void*) { return true; };
    // The search ends at suffix 100 even though that name is taken too. "(100)" has five
    // characters, which leaves three of "LabPrint".
    EXPECT_EQ(rx::ToUtf8(ProposeShareName(u"Lab Printer One", false, all, nullptr)), "Lab(100)");
}

class ShareTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // The system's list of uninstall entries, as every Windows has it.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // TheDrvMang() outlives a single test, so its state is put back here. Workers are waited for
    // first, before the entries and the pause that Run changed are touched.
    void TearDown() override {
        TheDrvMang().WaitForWorkers();
        TheDrvMang().SetPrinterEntry(nullptr);
        TheDrvMang().SetInstallPause(3000);
        WizardTest::TearDown();
    }
    // Installs the printers, then runs check on the finish page; the share
    // dialog goes to share.
    void Run(std::vector<const char16_t*> printers, std::function<void(HWND)> check,
             std::function<void(HWND)> share) {
        // Boxes collected by an earlier Run in the same test must not be counted in this one.
        boxes_.clear();
        // Runs inside the main window's first dialog round. An ASSERT that fails in here returns
        // from this lambda only, so EndDialog is skipped and the round limit in the responder has
        // to end the loop.
        auto main = [&](HWND main) {
            rx::ui::Click(Visible(main, 1006));
            // Page 32 does not have to appear; when it does, it takes one extra click to reach
            // page 1.
            if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
            Click(Visible(main, 1143));
            ASSERT_EQ(ThePageMang().GetCurrent(), 1);
            MSG msg;
            // Takes a pending click for button 1011 out of the queue, so that it cannot be
            // dispatched later, after the entries below have been set by hand.
            PeekMessageW(&msg, WizardPageTable()[1].page->GetDlgItem(1011), BM_CLICK, BM_CLICK, PM_REMOVE);
            TheDrvMang().SetPrinterEntry(nullptr);
            int n = 0;
            for (const char16_t* name : printers) {
                PRINTERENTRY e;
                e.kind = PRTKIND_TYPED;
                std::u16string address = u"127.0.0." + rx::FromUtf8(std::to_string(++n));
                e.address = DupStrW(address.c_str());
                e.ipv4 = htonl(0x7F000000u + static_cast<uint32_t>(n));
                e.baseName = DupStrW(name);
                ASSERT_EQ(TheDrvMang().SetPrinterEntry(&e), 1);
            }
            TheDrvMang().SetInstallPause(0);
            ThePageMang().OnCommand(1025);
            Click(Visible(main, 1030));
            ASSERT_EQ(ThePageMang().GetCurrent(), 3);
            // The check runs while the main dialog is still open, because the share dialog is
            // started from the finish page.
            check(main);
            EndDialog(main, IDCANCEL);
        };
        // Answers every request while RunApp blocks. The share dialog is modal and opens from
        // within check, so this responder is entered again for it while the call for the main
        // window is still active.
        rx::ui::ScopedResponder scope([&](const Request& q) {
            rx::ui::Response a;
            a.answer = 1;
            if (q.kind == RequestKind::MessageBox) {
                boxes_.push_back(rx::ToUtf8(q.text));
                a.answer = IDOK;
                return a;
            }
            if (q.kind != RequestKind::Dialog) return rx::ui::DefaultResponse(q);
            // Upper limit for a dialog that never closes: 20000 rounds of at least 2 ms each,
            // about 40 seconds, then the answer changes from 1 to 0.
            if (q.round > 20000) {
                a.answer = 0;
            } else if (q.round == 0 && q.window == WizardMainWindow()) {
                main(q.window);
            } else if (q.round == 0 && TemplateOf(q) == 141) {
                share(q.window);
            } else {
                Sleep(2);
                SendMessageW(q.window, WM_NULL, 0, 0);
            }
            return a;
        });
        RunApp();
    }
    static HWND Finish(int id) { return WizardPageTable()[3].page->GetDlgItem(id); }
    // The list selection decides which printer the dialog is about, so it is set before DoModal.
    // The index starts at zero, and the call returns only after the share callback has closed the
    // dialog.
    static INT_PTR Share(int listItem) {
        rx::ui::SelectListBoxItem(Finish(1022), listItem);
        return TheShareSet().DoModal();
    }
    // Gives each row as "first|second [x]" or "first|second [ ]". The mark is always the last
    // three characters, which lets a test compare it alone.
    static std::vector<std::string> RowTexts(HWND dlg) {
        HWND view = GetDlgItem(dlg, 1085);
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::string row;
            for (int c = 0; c < 2; ++c) {
                WCHAR buf[256] = {};
                LVITEMW it{};
                it.iSubItem = c;
                it.pszText = buf;
                it.cchTextMax = 256;
                SendMessageW(view, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
                row += (c ? "|" : "") + rx::ToUtf8(buf);
            }
            row += ListView_GetCheckState(view, i) ? " [x]" : " [ ]";
            out.push_back(row);
        }
        return out;
    }
    // On failure shared stays -1, so an error cannot pass for a state of 0 or 1.
    static std::string ShareOf(const char16_t* printer, int* shared) {
        WCHAR share[512] = {};
        *shared = -1;
        if (!LTgetShareInfoW(printer, share, 512, shared)) return "(error)";
        return rx::ToUtf8(share);
    }
    std::vector<std::string> boxes_;
};

TEST_F(ShareTest, RowsGuardClientDriversAndStore) {
    Profile("Profile=xp");
    // The media has no x64 driver of this name.
    std::string ini = rxtest::ReadFile(Linux(u"D:\\Drivers\\Driver.ini"));
    Write(u"D:\\Drivers\\Driver.ini", ini + "\n[Comp.1.XP64]\nDriverName=Other Driver\n");
    std::vector<std::string> rows, boxesAtComma;
    INT_PTR first = 0, second = 0;
    // The share callback is called for both openings of the dialog; step tells it which one it is
    // in.
    int step = 0;
    Run({u"Lab Printer One", u"Lab Printer Two"},
        [&](HWND) {
            // Both printer names shorten to "LabPrint". Sharing the first under that name forces
            // the second to be offered "LabPr(1)".
            ASSERT_EQ(LTsetShareInfoW(u"Lab Printer One", u"LabPrint", 1), 1);
            first = Share(1);
            step = 1;
            second = Share(1);
        },
        [&](HWND dlg) {
            HWND view = GetDlgItem(dlg, 1085);
            if (step == 0) {
                rows = RowTexts(dlg);
                EXPECT_EQ(WindowText(GetDlgItem(dlg, 1034)), "LabPr(1)");
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1034)));
                ClickDlgItem(dlg, 1094);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1034)));
                EXPECT_FALSE(IsWindowEnabled(view));
                ClickDlgItem(dlg, 1084);
                EXPECT_TRUE(IsWindowEnabled(view));
                // Installed rows stay checked; rows without a driver stay clear.
                ListView_SetCheckState(view, 2, FALSE);
                ListView_SetCheckState(view, 3, TRUE);
                ListView_SetCheckState(view, 0, TRUE);
                ListView_SetCheckState(view, 1, TRUE);
                EXPECT_EQ(RowTexts(dlg)[2].substr(RowTexts(dlg)[2].size() - 3), "[x]");
                EXPECT_EQ(RowTexts(dlg)[3].substr(RowTexts(dlg)[3].size() - 3), "[ ]");
                ClickDlgItem(dlg, 1082);
            } else {
                // A share name is kept; a comma is refused and nothing is stored.
                EXPECT_EQ(WindowText(GetDlgItem(dlg, 1034)), "LabPr(1)");
                rx::ui::ReplaceText(GetDlgItem(dlg, 1034), u"Lab,Two");
                ClickDlgItem(dlg, 1082);
                // Copied before Escape, so the list shows what the comma alone brought up. The
                // refusal leaves the dialog open, and without the key press Share would not
                // return.
                boxesAtComma = boxes_;
                rx::ui::PressKey(dlg, VK_ESCAPE);
            }
        });
    // The second column tells the rows apart: text 236 stands on the checked, installed row, 237
    // on rows that can be added, and 238 on the row without a driver.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        MediaText(239) + "|" + MediaText(237) + " [ ]", MediaText(240) + "|" + MediaText(237) + " [ ]",
                        MediaText(241) + "|" + MediaText(236) + " [x]", MediaText(242) + "|" + MediaText(238) + " [ ]"}));
    EXPECT_EQ(first, IDOK);
    EXPECT_EQ(second, 1083);
    EXPECT_EQ(boxesAtComma, (std::vector<std::string>{MediaText(245)}));
    int shared = 0;
    // Read after both openings: the name from the first OK is still stored, not "Lab,Two".
    EXPECT_EQ(ShareOf(u"Lab Printer Two", &shared), "LabPr(1)");
    EXPECT_EQ(shared, 1);
    // The client drivers of 98 and NT 4.0 were added for their environments.
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WIN98), 1);
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_NT4), 1);
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP_X64), 0);
}

TEST_F(ShareTest, VistaRowsAddTheFirstFamilyOfTheirGroup) {
    Profile("Profile=vista");
    std::vector<std::string> rows;
    INT_PTR result = 0;
    Run({u"Lab Printer One"}, [&](HWND) { result = Share(0); },
        [&](HWND dlg) {
            rows = RowTexts(dlg);
            // The name stays whole from Vista on.
            EXPECT_EQ(WindowText(GetDlgItem(dlg, 1034)), "Lab Printer One");
            ClickDlgItem(dlg, 1094);
            ClickDlgItem(dlg, 1084);
            // Row 1 is x64. Ticking it and confirming must add the driver for OSCODE_WINXP_X64,
            // while Windows 98, which has no row here, gets none.
            ListView_SetCheckState(GetDlgItem(dlg, 1085), 1, TRUE);
            ClickDlgItem(dlg, 1082);
        });
    EXPECT_EQ(rows, (std::vector<std::string>{"x86|" + MediaText(236) + " [x]", "x64|" + MediaText(237) + " [ ]"}));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP_X64), 1);
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WIN98), 0);
}

}  // namespace
