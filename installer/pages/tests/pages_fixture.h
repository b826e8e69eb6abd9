// The install and finish pages run on their own from the media on drive D:
// of a fresh state root: the setup manager and the driver manager load the
// media's INI files, and each modal page is driven through the responder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drvmang.h"
#include "instsetpages.h"
#include "pagemang.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "ltlib.h"

class PagesTest : public SetupAppTest {
protected:
    void SetUp() override {
        SetupAppTest::SetUp();
        MediaOnD();
        Profile("Profile=xp");
    }
    void TearDown() override {
        TheDrvMang().SetPrinterEntry(nullptr);
        TheDrvMang().Options() = DrvMang::OptionFlags{};
        ForceEconomyPrintOffered(-1);
        DriverLangChosenFlag() = 0;
        LatestDownloadFlag() = 0;
        SetupAppTest::TearDown();
    }
    // The setup manager and the driver manager read the media.
    void LoadMedia() {
        LTinitLibrary();
        ASSERT_EQ(TheSetupMang().Load(u"D:\\Setup.ini"), 1);
        TheSetupMang().SelectLanguage(0x0409);
        DrvMang& dm = TheDrvMang();
        dm.SetPrinterEntry(nullptr);
        dm.Options() = DrvMang::OptionFlags{};
        ASSERT_EQ(dm.LoadDriverIni(TheSetupMang().GetDrvDir().c_str(), 0x0409), 1);
        dm.LoadToolIni(TheSetupMang().GetToolDir().c_str(), 0x0409);
    }
    // A chosen printer with a model name, an address and a duplex status.
    static void ChoosePrinter(const char16_t* model, const char16_t* address, DWORD duplex) {
        PRINTERENTRY e;
        e.kind = PRTKIND_TYPED;
        e.displayName = DupStrW(model);
        e.address = DupStrW(address);
        e.duplexCap = duplex;
        ASSERT_EQ(TheDrvMang().SetPrinterEntry(&e), 1);
    }
    // Runs a modal page; act gets its window each time it waits. The other
    // questions go to r.
    static INT_PTR RunModal(PageCore& page, std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        rx::ui::Responder rest = r.AsResponder();
        rx::ui::ScopedResponder scope([act, rest](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::Dialog) return rest(q);
            act(q.window);
            rx::ui::Response a;
            a.answer = 1;
            return a;
        });
        return page.DoModal();
    }
    // A person waiting for a worker: a moment passes, and the dialog is
    // looked at.
    static void Wait(HWND dlg) {
        Sleep(2);
        SendMessageW(dlg, WM_NULL, 0, 0);
    }
    static std::vector<std::string> Boxes(const rx::ui::ScriptedResponder& r) {
        std::vector<std::string> out;
        for (const auto& q : r.Seen())
            if (q.kind == rx::ui::RequestKind::MessageBox) out.push_back(rx::ToUtf8(q.text));
        return out;
    }
    static bool Checked(HWND dlg, int id) { return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    static std::vector<bool> RowChecks(HWND view) {
        std::vector<bool> out;
        int n = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) out.push_back(ListView_GetCheckState(view, i) != 0);
        return out;
    }
    static std::string Cell(HWND view, int row, int col) {
        WCHAR buf[512] = {};
        LVITEMW it{};
        it.iSubItem = col;
        it.pszText = buf;
        it.cchTextMax = 512;
        SendMessageW(view, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
        return rx::ToUtf8(buf);
    }
};
