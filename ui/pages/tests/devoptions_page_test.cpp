// The installed-options page hosted alone over a default block: apply and
// the "DsDriver" printer data, the address edit, the query's question and
// preconditions, the enabling, the hard-disk marker, the secure-print
// password, the query controls without the device query interface, and a
// query end to end against snmpd on loopback.
#include <cstring>
#include <filesystem>

#include "engine/resolve.h"
#include "page_host.h"
#include "pages/devoptions_page.h"
#include "rx/paths.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/uiblock.h"
#include "snmpd_printer.h"

namespace {

using rx::ui::RequestKind;

// Each test opens the page over the block pBlock, drives it with the same messages a property
// sheet or a person would cause, and reads the result back from the block, the controls or the
// printer data. A responder stands in for the person: it records every request in requests and
// answers message boxes itself, so a test can compare the exact boxes shown and their order. SetUp
// installs the query DLL and the responder before a test opens the page. The redraw and template
// tests need no window and call the page's functions directly.
class DeviceOptionsPage : public pagefx::PageHost {
protected:
    void SetUp() override
    {
        pagefx::PageHost::SetUp();
        rxtest::InstallDeliverable("RUVAQBD.DLL");
        // The responder captures this and appends to requests, so TearDown drops it before the
        // base fixture is taken down.
        boxes = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            if (q.kind == RequestKind::MessageBox) {
                rx::ui::Response r;
                // A question gets boxAnswer and a plain message gets IDOK, which lets one
                // responder serve both the query's question and the error boxes that may follow
                // it.
                r.answer = (q.style & MB_YESNO) == MB_YESNO ? boxAnswer : IDOK;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
    }
    void TearDown() override
    {
        // The window goes first, while the responder and the block are still there for whatever
        // its destruction sets off.
        if (page != nullptr)
            DestroyWindow(page);
        page = nullptr;
        boxes.reset();
        pagefx::PageHost::TearDown();
    }
    HWND OpenPage() { return Open(rxpi::DeviceOptionsTemplate(), rxpi::DeviceOptionsPageProc); }
    std::vector<std::u16string> Boxes() const
    {
        std::vector<std::u16string> t;
        for (const auto& q : requests)
            if (q.kind == RequestKind::MessageBox)
                t.push_back(q.text);
        return t;
    }
    static std::u16string Res(UINT id) { return GetResourceString(id); }
    void Command(WORD id, WORD code = BN_CLICKED)
    {
        // The control's handle goes in lParam, as in a real notification. The send is synchronous;
        // the pump afterwards delivers what the handler posted.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
        rx::ui::PumpMessages();
    }
    // Returns the stored bytes, or an empty vector when the value can't be read, so a test can
    // tell "not written" from a written 0. The buffer holds 8 bytes; a longer value fails the call
    // and also gives an empty vector.
    std::vector<BYTE> DsDriver(const char16_t* name)
    {
        BYTE data[8] = {};
        DWORD type = 0, needed = 0;
        if (GetPrinterDataExW(hPrinter, u"DsDriver", name, &type, data, sizeof data, &needed) != ERROR_SUCCESS)
            return {};
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        return std::vector<BYTE>(data, data + needed);
    }
    // Types into the address edit, then moves the focus to the control.
    void TypeAddress(std::u16string_view text, int focusTo)
    {
        SetFocus(Item(873));
        rx::ui::Type(Item(873), text);
        // The address is taken over when the edit loses the focus, so this step is what stores it.
        // A focusTo of 0 gives the focus to the page itself.
        SetFocus(focusTo != 0 ? GetDlgItem(page, focusTo) : page);
        rx::ui::PumpMessages();
    }
    // The option lists that a failed or declined query must leave alone; the test compares
    // sCurrent with sApplied over all of them.
    std::vector<OPTIONLIST*> Lists() const
    {
        return {pBlock->lpSourceUnit, pBlock->lpOutputUnit, pBlock->lpMailBinKit, pBlock->lpPunchKit,
                pBlock->lpSaddleUnit, pBlock->lpAutoDuplexUnit, pBlock->lpCopierHardDisk};
    }

    // The default accepts the query's question; a test that wants it declined sets IDNO before the
    // command.
    INT_PTR boxAnswer = IDYES;
    std::unique_ptr<rx::ui::ScopedResponder> boxes;
};

// ---- template ----

TEST(DeviceOptionsTemplate, LeavesOutWhatThePageServesWithoutAWindow)
{
    int n = 0;
    // The call writes the number of items through n, which bounds the loops below.
    const rx::ui::DialogItem* items = rxpi::pDeviceOptionsTemplateItems(&n);
    // The units of the family's option database without a control stay
    // out, the FAX unit (808, with its label 807) among them.
    for (int id : {807, 808, 806, 810, 812, 820, 822, 824, 826, 830, 832, 834, 836, 844, 845, 863, 865, 867, 874, 883, 815})
        for (int i = 0; i < n; ++i)
            EXPECT_NE(items[i].id, id);
    for (int i = 0; i < n; ++i) {
        if (items[i].id == 816) {
            EXPECT_EQ(items[i].cx, 175);
            EXPECT_EQ(items[i].cy, 80);
        }
        if (items[i].id == 848) {
            EXPECT_EQ(items[i].cx, 1);
            EXPECT_EQ(items[i].cy, 1);
        }
    }
}

// Joins the bits of ids 800 to 899 and expects exactly kDeviceOptionsRedrawAll. A bit added to the
// table but not to the constant, or the other way round, fails here. Ids 844 and 845 share one
// bit, and 814, which starts the query, has none.
TEST(DeviceOptionsRedraw, TheTableCoversTheWholePageWord)
{
    DWORD all = 0;
    for (WORD id = 800; id < 900; ++id)
        all |= rxpi::dwDeviceOptionRedrawBit(id);
    EXPECT_EQ(all, rxpi::kDeviceOptionsRedrawAll);
    EXPECT_EQ(rxpi::dwDeviceOptionRedrawBit(844), rxpi::dwDeviceOptionRedrawBit(845));
    EXPECT_EQ(rxpi::dwDeviceOptionRedrawBit(814), 0u);
}

// ---- apply ----

TEST_F(DeviceOptionsPage, ApplyPublishesStaplingAndDuplexEveryTime)
{
    struct Case {
        SHORT outputUnit, duplexUnit;
        BYTE staple, duplex;
    };
    ASSERT_NE(OpenPage(), nullptr);
    // Output unit 1 publishes staple 0, while 2 and 3 publish 1; of the duplex units 1, 2 and 3,
    // only 2 publishes 1. The order matters: the last case must bring staple back from 1 to 0, so
    // an apply that skipped zeros would leave the old byte and fail.
    for (const Case& c : {Case{1, 2, 0, 1}, Case{2, 1, 1, 0}, Case{3, 3, 1, 0}, Case{1, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.outputUnit << "/" << c.duplexUnit);
        pBlock->lpOutputUnit->sCurrent = c.outputUnit;
        pBlock->lpAutoDuplexUnit->sCurrent = c.duplexUnit;
        Notify(PSN_APPLY);
        EXPECT_EQ(Result(), PSNRET_NOERROR);
        EXPECT_EQ(DsDriver(u"printStaplingSupported"), std::vector<BYTE>{c.staple});
        EXPECT_EQ(DsDriver(u"printDuplexSupported"), std::vector<BYTE>{c.duplex});
        // Apply also copies the current choice to sApplied.
        EXPECT_EQ(pBlock->lpOutputUnit->sApplied, c.outputUnit);
        EXPECT_EQ(pBlock->lpAutoDuplexUnit->sApplied, c.duplexUnit);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DeviceOptionsPage, AWriteTheSpoolerRefusesIsReportedAndTheSettingsStayApplied)
{
    // A handle opened with PRINTER_ACCESS_USE may read the printer but not write its data, so the
    // page's write fails.
    PRINTER_DEFAULTSW d = {nullptr, nullptr, PRINTER_ACCESS_USE};
    std::u16string name(printerfx::kPrinter);
    HANDLE user = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &user, &d));
    ASSERT_NE(OpenPage(), nullptr);
    HANDLE admin = pBlock->hPrinter;
    // The handle is swapped for the apply alone and put back before the user handle is closed, so
    // the block never holds a closed handle.
    pBlock->hPrinter = user;
    pBlock->lpAutoDuplexUnit->sCurrent = 2;
    Notify(PSN_APPLY);
    pBlock->hPrinter = admin;
    ClosePrinter(user);
    // The failed write gives one message but doesn't hold the sheet open: apply still reports no
    // error and sApplied still becomes 2.
    EXPECT_EQ(Result(), PSNRET_NOERROR);
    EXPECT_EQ(pBlock->lpAutoDuplexUnit->sApplied, 2);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{Res(rxpi::kDevCapabilitiesNotStored)});
    EXPECT_TRUE(DsDriver(u"printDuplexSupported").empty());
}

// ---- the address edit ----

TEST_F(DeviceOptionsPage, TheAddressEditTakesOnlyNameCharacters)
{
    ASSERT_NE(OpenPage(), nullptr);
    // The underscore and the space are dropped with a beep each, hence two beeps; letters, digits,
    // hyphen and dot stay.
    TypeAddress(u"rx_b 3-x.y", 804);
    EXPECT_EQ(Count(RequestKind::Beep), 2);
    EXPECT_EQ(Text(873), u"rxb3-x.y");
    EXPECT_EQ(std::u16string(pBlock->szDeviceAddress), u"rxb3-x.y");
}

TEST_F(DeviceOptionsPage, TheAddressIsStoredWhenTheFocusMovesToAnotherControlButNotToCancel)
{
    ASSERT_NE(OpenPage(), nullptr);
    // The page hosted alone has no Cancel button of its own. This one is made a child of the page
    // so that TypeAddress finds it by its id.
    HWND cancel = CreateWindowExW(0, u"BUTTON", u"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 14, page,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDCANCEL)), nullptr, nullptr);
    ASSERT_NE(cancel, nullptr);
    TypeAddress(u"printer-3f", IDCANCEL);
    EXPECT_EQ(std::u16string(pBlock->szDeviceAddress), u"");
    // The text is still in the edit after the move to Cancel, so going back and leaving for an
    // ordinary control stores it.
    SetFocus(Item(873));
    SetFocus(Item(840));
    rx::ui::PumpMessages();
    EXPECT_EQ(std::u16string(pBlock->szDeviceAddress), u"printer-3f");
    // Pasted text passes the typing filter; leaving the edit refuses it.
    SetFocus(Item(873));
    SendMessageW(Item(873), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"printer_3f"));
    SetFocus(Item(840));
    rx::ui::PumpMessages();
    EXPECT_EQ(std::u16string(pBlock->szDeviceAddress), u"printer-3f");
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{Res(rxpi::kDevAddressRefused)});
    // An apply after the refusal must not bring the refused text into the block either.
    Notify(PSN_APPLY);
    EXPECT_EQ(std::u16string(pBlock->szDeviceAddress), u"printer-3f");
}

// ---- the query's question and preconditions ----

TEST_F(DeviceOptionsPage, TheQueryAsksFirstAndChecksTheAddress)
{
    // Points the query at a free UDP port, where no printer answers; the last case depends on
    // that.
    dqtest::UseSnmpPort(dqtest::FreeUdpPort(), 200, 0);
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_TRUE(IsWindowEnabled(Item(814)));
    // Makes applied and current equal first, so a difference after the query can only come from
    // the query.
    for (OPTIONLIST* l : Lists())
        l->sApplied = l->sCurrent;
    struct Case {
        const char* what;
        INT_PTR answer;
        const char16_t* typed;
        std::vector<UINT> messages;
    };
    // The cases follow the order of the checks: the question, then an empty address, then its
    // characters, then the device. The trailing space in the third is enough for a refusal.
    const Case cases[] = {
        {"no", IDNO, u"127.0.0.1", {}},
        {"empty address", IDYES, u"", {rxpi::kDevQueryNoAddress}},
        {"pasted characters", IDYES, u"127.0.0.1 ", {rxpi::kDevAddressRefused}},
        {"unreachable printer", IDYES, u"127.0.0.1", {rxpi::kDevQueryNoDevice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests.clear();
        boxAnswer = c.answer;
        // Setting the text directly goes round the typing filter, and the block gets the same text
        // by hand because no focus change stores it here.
        SetWindowTextW(Item(873), c.typed);
        lstrcpynW(pBlock->szDeviceAddress, c.typed, 64);
        Command(814);
        // The question comes first in every case; answering no ends it there with no further box.
        std::vector<std::u16string> expected{Res(rxpi::kDevQueryQuestion)};
        for (UINT m : c.messages)
            expected.push_back(Res(m));
        EXPECT_EQ(Boxes(), expected);
        for (OPTIONLIST* l : Lists())
            EXPECT_EQ(l->sCurrent, l->sApplied);
    }
}

TEST_F(DeviceOptionsPage, TheQueryFillsThePageFromThePrinter)
{
    const std::string kept = dqtest::FeedUnitsFixture();
    dqtest::SnmpdPrinter printer(kept);
    REQUIRE_SNMPD(printer);
    dqtest::UseSnmpPort(printer.port());
    ASSERT_NE(OpenPage(), nullptr);
    // The focus goes to the query button, as with a mouse click, so the address is stored before
    // the command runs.
    TypeAddress(u"127.0.0.1", 814);
    Command(814);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{Res(rxpi::kDevQueryQuestion)});
    // The reply must reach both the block and the control that shows it.
    EXPECT_EQ(pBlock->lpSourceUnit->sCurrent, 3);
    EXPECT_EQ(Shown(802), 3);
    // No "Duplex" reply: no duplex unit.
    EXPECT_EQ(pBlock->lpAutoDuplexUnit->sCurrent, 1);
}

// ---- enabling, markers, password ----

TEST_F(DeviceOptionsPage, PunchSaddleAndMailBinNeedOutputUnitTwo)
{
    ASSERT_NE(OpenPage(), nullptr);
    for (SHORT unit : {SHORT(1), SHORT(2)}) {
        SCOPED_TRACE(unit);
        if (!Choose(804, unit))
            GTEST_SKIP() << "output unit " << unit << " is not offered";
        // All six controls must be off with output unit 1 and on with 2. IsWindowEnabled returns a
        // BOOL, so it is turned into a bool before the comparison.
        for (int id : {827, 828, 841, 842, 885, 886})
            EXPECT_EQ(IsWindowEnabled(Item(id)) != FALSE, unit == 2) << id;
    }
}

// A window procedure can't capture anything, so the marker's address, the values seen and the
// replaced procedure are kept in globals.
SHORT* g_marker = nullptr;
std::vector<SHORT> g_seen;
WNDPROC g_oldCombo = nullptr;
LRESULT CALLBACK MarkerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // The page empties the combo box when it refills it, which is a moment inside the refresh. The
    // marker is sampled there because it is back at 0 by the time the test regains control.
    if (m == CB_RESETCONTENT && g_marker != nullptr)
        g_seen.push_back(*g_marker);
    return CallWindowProcW(g_oldCombo, h, m, w, l);
}

TEST_F(DeviceOptionsPage, TheHardDiskMarkerIsSetOnlyWhileTheEngineResolvesAChange)
{
    ASSERT_NE(OpenPage(), nullptr);
    HWND combo = Item(838);
    ASSERT_GE(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    g_marker = &pBlock->wHardDiskChanged.sCurrent;
    g_oldCombo = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MarkerProc)));
    const LRESULT now = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    g_seen.clear();
    // Choosing the entry already selected is no change, so any refill it causes must see the
    // marker at 0.
    rx::ui::SelectComboItem(combo, static_cast<int>(now));
    rx::ui::PumpMessages();
    for (SHORT s : g_seen)
        EXPECT_EQ(s, 0);
    g_seen.clear();
    // Takes entry 1 when 0 is selected and entry 0 otherwise, so the choice does change; this
    // needs the two entries asserted above.
    rx::ui::SelectComboItem(combo, now == 0 ? 1 : 0);
    rx::ui::PumpMessages();
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front(), 1);
    EXPECT_EQ(pBlock->wHardDiskChanged.sCurrent, 0);
    // The combo box gets its own procedure back, and the marker pointer is cleared, before the
    // window and the block go away.
    SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldCombo));
    g_marker = nullptr;
}

TEST_F(DeviceOptionsPage, WithoutTheHardDiskEveryFullRefreshEmptiesTheSecurePrintPassword)
{
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_NE(pBlock->lpHardDisk, nullptr);
    for (SHORT disk : {SHORT(2), SHORT(1)}) {
        SCOPED_TRACE(disk);
        pBlock->lpHardDisk->sCurrent = disk;
        // Four digits and the terminator make five characters. The password is written anew for
        // each value because the refresh may have emptied it.
        std::memcpy(pBlock->szSecurePrintPassword, u"1234", 5 * sizeof(WCHAR));
        Notify(PSN_SETACTIVE);
        if (pBlock->lpHardDisk->sCurrent != disk)
            continue;   // the value is not offered: corrected, nothing to judge
        // With hard disk value 1 the password must be gone after the refresh; with 2 it must
        // survive.
        EXPECT_EQ(std::u16string(pBlock->szSecurePrintPassword), disk == 1 ? u"" : u"1234");
    }
}

TEST_F(DeviceOptionsPage, WithoutTheQueryInterfaceTheQueryControlsStayDisabled)
{
    // SetUp has installed the DLL, so it must be removed before the page opens.
    std::filesystem::remove(std::filesystem::path(rx::DriverDirectory()) / "RUVAQBD.DLL");
    ASSERT_NE(OpenPage(), nullptr);
    for (int id : {870, 872, 873, 814})
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
    // A refresh must not switch the query controls on again, while an ordinary control such as 802
    // stays usable.
    Notify(PSN_SETACTIVE);
    for (int id : {870, 872, 873, 814})
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(Item(802)));
}

}  // namespace
