// The settings-library commands of a page: the Setup page hosted alone over
// a default block, a library of setting files saved beside it, and a person
// answering the library dialogs the commands open; the menu's entries recall
// straight into the page, and the page measures the menu's items.
#include <cstdlib>
#include <functional>
#include <string>

#include "page_host.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "sheet_fixture.h"
#include "pages/setup_page.h"
#include "rx/paths.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/wstr.h"
#include "settings/uiblock.h"
#include "setlib/library.h"

namespace {

using rx::ui::RequestKind;

// A Windows path as the library sees it; rx::MapPath turns it into the host directory that the
// shell command creates.
const std::u16string kDocs = u"C:\\Documents and Settings\\user\\My Documents";

// Replaces the base's fixed button answers with one handler per dialog, since the library dialogs
// need a selection or a name before their button is clicked.
class LibraryCommands : public pagefx::PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        // The commands open their dialogs from templates registered under this module; the base's
        // TearDown unregisters them again.
        rxpi::vRegisterPageDefTemplates(pagefx::kModule);
        // Ends the base's responder before the new one is built. Assigning straight away would
        // construct the new one first and destroy the old one after it, so their scopes would
        // overlap.
        responder.reset();
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            if (q.kind == RequestKind::Dialog && !q.propertySheet) {
                auto it = people.find(q.templateId);
                // A handler gets the rounds below 4. After that, and for a dialog without a
                // handler, Cancel is clicked, so a dialog that its handler fails to close does not
                // wait forever.
                if (it != people.end() && q.round < 4)
                    it->second(q.window);
                else
                    rx::ui::ClickDlgItem(q.window, IDCANCEL);
                return rx::ui::Response{1, {}, 0, {}};
            }
            return rx::ui::DefaultResponse(q);
        });
        // The folder must exist before a setting file can be written into it; mkdir -p also
        // succeeds when it is already there.
        ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(kDocs) + "'").c_str()), 0);
    }
    // Saves the block under the name with the given original size; answers
    // the entry's position.
    int Save(const char16_t* name, SHORT paper)
    {
        // The block is the page's own, so the paper is only lent to it while the entry is written
        // and is put back before returning.
        const SHORT original = pBlock->lpMediaSize->sCurrent;
        pBlock->lpMediaSize->sCurrent = paper;
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        EXPECT_NE(lib, nullptr);
        int at = -1;
        if (lib != nullptr) {
            // EXPECT rather than ASSERT, so that a failure still reaches the freeing of the
            // library and the restoring of the paper.
            EXPECT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), name, u""));
            setlib::bWriteLibraryIndex(lib);
            // The position is looked up by name in the library, not taken to be the last one. It
            // stays -1 when the entry is not found, which callers must check.
            for (DWORD i = 0; i < lib->dwCount; ++i)
                if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == name)
                    at = static_cast<int>(i);
            setlib::bFreeSettingsLibrary(lib);
        }
        pBlock->lpMediaSize->sCurrent = original;
        return at;
    }
    // A paper the page offers other than the current one.
    SHORT AnotherPaper()
    {
        // Reads the page's combo, so the page has to be open before this is called. The answer is
        // -1 when the current paper is the only one offered.
        HWND h = Item(111);
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            const SHORT v = static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            if (v != pBlock->lpMediaSize->sCurrent)
                return v;
        }
        return -1;
    }
    // Handlers by template id. The tests capture their locals by reference, so a handler is good
    // only while its test body runs.
    std::map<WORD, std::function<void(HWND)>> people;
};

TEST_F(LibraryCommands, RecallDialogAndMenuEntryBringTheSavedPaperIntoThePage)
{
    ASSERT_NE(Open(rxpi::SetupTemplate(), rxpi::SetupPageProc), nullptr);
    const SHORT before = pBlock->lpMediaSize->sCurrent;
    const SHORT other = AnotherPaper();
    ASSERT_GE(other, 0);
    // Save puts the original paper back, so the block still holds the value of before when the
    // recall starts.
    const int at = Save(u"Other paper", other);
    ASSERT_GE(at, 0);
    pBlock->p177.sCurrent = 1;  // the original size is recalled

    people[2520] = [&](HWND d) {
        // The library position is used as the list row, so this relies on the dialog listing the
        // entries in library order.
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2523), at);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    SendMessageW(page, WM_COMMAND, 2583, 0);
    rx::ui::PumpMessages();
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, other);
    // The combo must show the paper as well as the block holding it, or the page would display a
    // stale choice.
    EXPECT_EQ(Shown(111), other);

    // Back, then the menu's entry of the same file.
    pBlock->lpMediaSize->sCurrent = before;
    // The menu's entry commands count up from 2625 by library position: position 0 is 2625 and
    // position 2 is 2627.
    SendMessageW(page, WM_COMMAND, static_cast<WPARAM>(2625 + at), 0);
    rx::ui::PumpMessages();
    // Only the block was put back above, so the combo still shows the other paper and would prove
    // nothing here.
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, other);

    // Cancel in the recall dialog changes nothing.
    pBlock->lpMediaSize->sCurrent = before;
    people[2520] = [&](HWND d) {
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2523), at);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    SendMessageW(page, WM_COMMAND, 2583, 0);
    rx::ui::PumpMessages();
    // The entry was selected before Cancel, so this also shows that a selection alone recalls
    // nothing.
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, before);
}

TEST_F(LibraryCommands, SaveFromThePageWritesTheFile)
{
    ASSERT_NE(Open(rxpi::SetupTemplate(), rxpi::SetupPageProc), nullptr);
    // Records the folder for this printer before the save dialog opens; the file is looked for
    // there afterwards.
    bWriteLibraryFolder(pBlock->szPrinterName, u"UsetSave SaveFile", kDocs.c_str());
    people[2500] = [&](HWND d) {
        rx::ui::ReplaceText(GetDlgItem(d, 2505), u"From the page");
        // Lets the dialog take in the new name before OK is clicked.
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    SendMessageW(page, WM_COMMAND, 2582, 0);
    rx::ui::PumpMessages();
    const std::u16string file = kDocs + u"\\From the page.qsf";
    EXPECT_TRUE(bSettingFileExists(file.c_str()));
}

TEST_F(LibraryCommands, ThePageMeasuresTheMenusItems)
{
    ASSERT_NE(Open(rxpi::SetupTemplate(), rxpi::SetupPageProc), nullptr);
    // Width and height start at 0, so the 24 by 20 expected below can only come from the page's
    // answer to the message.
    MEASUREITEMSTRUCT m{ODT_MENU, 0, 2583, 0, 0, reinterpret_cast<ULONG_PTR>(u"")};
    SendMessageW(page, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(m.itemWidth, 24u);
    EXPECT_EQ(m.itemHeight, 20u);
}

// In the document sheet: the menu's entry recalls into the page, and OK
// hands back a DEVMODE that holds the recalled value.
class LibrarySheet : public sheetfx::SheetFixture {};

// The entry is written from a block of its own, which is gone before the sheet opens. The recalled
// value can therefore reach the sheet only through the library.
TEST_F(LibrarySheet, AMenuRecallReachesTheDevmodeOfOk)
{
    ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(kDocs) + "'").c_str()), 0);
    OPTIONDB* pdb = pOpenOptionDB(1);
    ASSERT_NE(pdb, nullptr);
    DRVDEVMODE dm{};
    ASSERT_TRUE(bInitDefaultDevmode(pdb, &dm, printerfx::kPrinter, hPrinter));
    UIPARAMBLOCK* b = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, &dm, 0, hPrinter));
    // The opposite of the default, so that a sheet that recalled nothing would show, and hand
    // back, the wrong value.
    const SHORT saved = b->Sort_Check.sCurrent ? 0 : 1;
    b->Sort_Check.sCurrent = saved;
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, b);
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, b, kDocs.c_str(), u"Sorted", u""));
    setlib::bWriteLibraryIndex(lib);
    int at = -1;
    for (DWORD i = 0; i < lib->dwCount; ++i)
        if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"Sorted")
            at = static_cast<int>(i);
    setlib::bFreeSettingsLibrary(lib);
    vDestroyUiParamBlock(&b);
    ASSERT_GE(at, 0);

    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    // Neither 0 nor 1, so the comparison below fails if the callback never runs.
    SHORT shown = -1;
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, DM_PROMPT | DM_COPY, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        SendMessageW(page, WM_COMMAND, static_cast<WPARAM>(2625 + at), 0);
        rx::ui::PumpMessages();
        // Read inside the callback, while the page still exists; its window is not available once
        // the sheet has closed.
        shown = IsDlgButtonChecked(page, 142) == BST_CHECKED ? 1 : 0;
        return true;
    });
    EXPECT_EQ(shown, saved);
    auto* back = reinterpret_cast<DRVDEVMODE*>(out.data());
    ASSERT_TRUE(bIsValidDevmode(back));
    // A new block is built from the returned DEVMODE, so the check covers what was stored there
    // and not the sheet's own block.
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, back, 0, hPrinter));
    EXPECT_EQ(b->Sort_Check.sCurrent, saved);
    vDestroyUiParamBlock(&b);
    vCloseOptionDB(pdb);
}

}  // namespace
