// The Setup page's dialogs inside the document sheet: what they store
// reaches the printer data and the DEVMODE once the sheet applies, in the
// form the graphics library reads; Cancel in a snapshot dialog leaves the
// user papers alone.
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "entry/entry.h"
#include "rx/uirender.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/devmode.h"
#include "settings/uiblock.h"
#include "sheet_fixture.h"
#include "vqcmn/cipher.h"

namespace {

using sheetfx::SheetFixture;

// Drives the document property sheet with scripted people in place of a user. Open installs a
// responder, gives the sheet callback a property header that points into the caller's buffer, and
// returns when the sheet has closed; meanwhile the responder answers the requests by kind. A test
// fills people, keyed by dialog template ID, before it calls Open, because the sub-dialogs run
// inside that call. Afterwards the test examines the DEVMODE in the buffer, or reads the printer
// data back with PrinterData and searches it with Holds.
class SetupDialogsSheet : public SheetFixture {
protected:
    using SubPerson = std::function<void(HWND dlg, int round)>;
    // The sheet with a person for the sheet and one for each sub-dialog.
    void Open(std::vector<BYTE>& out, std::function<bool(HWND)> person)
    {
        // The buffer gets its full size before the header is built, because the header keeps a raw
        // pointer into it and states its length as DRVDEVMODE_SIZE.
        out.assign(DRVDEVMODE_SIZE, 0);
        std::u16string name(printerfx::kPrinter);
        DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, name.data(), nullptr,
                                 reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, DM_PROMPT | DM_COPY};
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::MessageBox)
                boxes.push_back(q.text);
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && person) {
                // The sheet's person acts once. It is moved out and cleared before the call,
                // because the dialogs it opens come back into this responder while it is still
                // running.
                auto p = std::move(person);
                person = nullptr;
                const bool ok = p(q.window);
                r.answer = rx::ui::ClickDlgItem(q.window, ok ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            if (q.kind == rx::ui::RequestKind::Dialog && !q.propertySheet) {
                // A dialog's person gets rounds 0 to 5. After that, or when there is no person for
                // the template, Cancel is pressed, so a dialog that keeps refusing OK cannot hold
                // the test for ever.
                auto it = people.find(q.templateId);
                if (it != people.end() && q.round < 6)
                    it->second(q.window, q.round);
                else
                    rx::ui::ClickDlgItem(q.window, IDCANCEL);
                r.answer = 1;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        DWORD result = 0;
        CommonPropertySheetUIW(nullptr, rxpi::DocumentSheetsCallback, reinterpret_cast<LPARAM>(&h), &result);
    }
    std::vector<BYTE> PrinterData(const char16_t* value)
    {
        std::u16string n(value);
        std::vector<BYTE> data(4096);
        DWORD type = 0, need = 0;
        // A value that is missing or longer than 4096 bytes gives an empty vector, in which Holds
        // finds nothing.
        if (GetPrinterDataW(hPrinter, n.data(), &type, data.data(), static_cast<DWORD>(data.size()), &need) !=
            ERROR_SUCCESS)
            return {};
        data.resize(need);
        return data;
    }
    // Compares the text's UTF-16 bytes without the terminator, so a name is found wherever it lies
    // inside a binary value.
    static bool Holds(const std::vector<BYTE>& bytes, const std::u16string& text)
    {
        const BYTE* t = reinterpret_cast<const BYTE*>(text.data());
        return std::search(bytes.begin(), bytes.end(), t, t + text.size() * 2) != bytes.end();
    }
    std::map<WORD, SubPerson> people;
};

TEST_F(SetupDialogsSheet, AnAcceptedCustomSizeReachesThePrinterData)
{
    bool offered = false;
    people[2200] = [&](HWND d, int) {
        SetDlgItemTextW(d, 2215, u"Sheet Size");
        SetDlgItemTextW(d, 2204, u"150.0");
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    std::vector<BYTE> out;
    Open(out, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        offered = Choose(page, 111, 512);
        rx::ui::PumpMessages();
        return true;
    });
    if (!offered)
        GTEST_SKIP() << "no custom size on this printer";
    bool found = false;
    for (int n = 1; n <= 10 && !found; ++n) {
        // One digit is appended, so n = 3 gives UDPaper3. For n = 10 the digit would be 0, which
        // is why the next line passes the literal UDPaper10 instead.
        const std::u16string value = u"UDPaper" + std::u16string(1, static_cast<char16_t>(u'0' + n % 10));
        found = Holds(PrinterData(n == 10 ? u"UDPaper10" : value.c_str()), u"Sheet Size");
    }
    EXPECT_TRUE(found);
}

TEST_F(SetupDialogsSheet, CancelInTheCustomSizeDialogKeepsTheEntries)
{
    bool offered = false;
    people[2200] = [&](HWND d, int) {
        SetDlgItemTextW(d, 2215, u"Dropped");
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    std::vector<BYTE> out;
    Open(out, [&](HWND s) {
        offered = Choose(rx::ui::SheetCurrentPage(s), 111, 512);
        rx::ui::PumpMessages();
        return true;
    });
    if (!offered)
        GTEST_SKIP() << "no custom size on this printer";
    for (const char16_t* v : {u"UDPaper1", u"UDPaper2", u"UDPaper10"})
        EXPECT_FALSE(Holds(PrinterData(v), u"Dropped")) << rx::ToUtf8(v);
}

TEST_F(SetupDialogsSheet, TheSecurePrintPasswordReachesTheDevmodeInItsStoredForm)
{
    bool offered = false;
    people[1800] = [&](HWND d, int) {
        SetDlgItemTextW(d, 2931, u"job7");
        // The password goes into both edits, so the result is the same whichever of the two the
        // dialog reads.
        SetDlgItemTextW(d, 1802, u"pw123456");
        SetDlgItemTextW(d, 1808, u"pw123456");
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    std::vector<BYTE> out;
    Open(out, [&](HWND s) {
        offered = Choose(rx::ui::SheetCurrentPage(s), 172, 2);
        rx::ui::PumpMessages();
        return true;
    });
    if (!offered)
        GTEST_SKIP() << "no secure print on this printer";
    auto* dm = reinterpret_cast<DRVDEVMODE*>(out.data());
    ASSERT_TRUE(bIsValidDevmode(dm));
    OPTIONDB* pdb = pOpenOptionDB(1);
    UIPARAMBLOCK* b = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, dm, 0, hPrinter));
    EXPECT_EQ(std::u16string(b->szSecurePrintId), u"job7");
    // The letter p is 0x70, so its stored complement is 0xFF8F. The zero after the eighth
    // character is not complemented and still ends the text.
    EXPECT_EQ(b->szSecurePrintPassword[0], static_cast<WCHAR>(u'p' ^ 0xFFFF));
    EXPECT_EQ(b->szSecurePrintPassword[8], 0);
    WCHAR plain[12] = {};
    UninvertText(b->szSecurePrintPassword, plain, SECRET_HOLDKEY);
    EXPECT_EQ(std::u16string(plain), u"pw123456");
    vDestroyUiParamBlock(&b);
    vCloseOptionDB(pdb);
}

TEST_F(SetupDialogsSheet, TheSetupButtonsOpenTheirDialogs)
{
    std::map<WORD, bool> drawn;
    for (WORD id : {2300, 2910, 2950})
        people[id] = [&drawn, id](HWND d, int) {
            rx::ui::RenderedImage img;
            drawn[id] = rx::ui::RenderWindow(d, img);
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
    std::vector<BYTE> out;
    std::map<WORD, bool> reachable;
    Open(out, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        for (WORD button : {179, 181, 182}) {
            // Reachability is taken before the click. A button out of reach is clicked as well,
            // but the loop over the pairs then does not demand its dialog.
            reachable[button] = rx::ui::CanUserReach(GetDlgItem(page, button));
            rx::ui::Click(GetDlgItem(page, button));
            rx::ui::PumpMessages();
        }
        // Returning false makes Open press Cancel on the sheet.
        return false;
    });
    const std::pair<WORD, WORD> pairs[] = {{179, 2300}, {181, 2950}, {182, 2910}};
    for (auto [button, dialog] : pairs)
        if (reachable[button])
            EXPECT_TRUE(drawn[dialog]) << "button " << button << " dialog " << dialog;
    EXPECT_TRUE(reachable[182]);
}

}  // namespace
