// Every screen of the wizard, in every language its media offers, drawn by
// the dialog renderer with its fit check: no text cut by its control, no
// control outside its dialog, no picture beyond its window. The tour goes
// the roads a person takes (licence, readme, menu, printer selection with
// its sub-dialogs, install settings, installation, finish with its
// sub-dialogs, the About box, then update and uninstall), and opens the
// sub-dialogs the product offers no button for by their page-table
// commands. With RX_UI_PNG_DIR set, each screen is also written there as
// <language>-<screen>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "addrpages.h"
#include "osinfo.h"
#include "rx/uirender.h"
#include "uninstallpages.h"
#include "updatepages.h"
#include "wizard_run.h"

namespace {

// The lookup at a new address waits until its wait dialog has been looked
// at: a lookup that ended first closes the dialog before it is seen.
std::atomic<bool> g_lookupHeld{false};
PRINTERENTRY* HeldLookup(const WCHAR*) {
    while (g_lookupHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return nullptr;
}

class ScreensTest : public WizardRunTest {
protected:
    // Draws a screen once and notes what the fit check finds.
    void Check(HWND window, const std::string& screen) {
        if (!checked_.insert(screen).second) return;
        rx::ui::RenderedImage image;
        std::vector<rx::ui::FitProblem> problems;
        if (!rx::ui::RenderWindow(window, image, problems)) {
            problems_.push_back(lang_ + " " + screen + ": cannot be drawn");
            return;
        }
        if (!problems.empty())
            problems_.push_back(lang_ + " " + screen + ":\n" + rx::ui::DescribeFitProblems(problems));
        if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
            rx::ui::WritePng(image, std::string(dir) + "/" + lang_ + "-" + screen + ".png");
    }
    // Checks a modal sub-dialog when it first asks, then closes it with the
    // button given (0: the dialog ends itself).
    std::function<void(HWND)> Sub(const std::string& screen, int closeWith) {
        return [this, screen, closeWith](HWND dlg) {
            Check(dlg, screen);
            if (closeWith) ClickDlgItem(dlg, closeWith);
        };
    }
    // On Windows Vista and later a page's bold-marked texts are drawn in
    // the wizard's dialog font, as the controls around them are.
    void ExpectWizardFont(HWND main, const stcTextC& text, const std::string& screen) {
        if ((static_cast<unsigned>(GetOsCode()) & 0x7FFF00) < 0x4100) return;
        LOGFONTW want{}, got{};
        ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(main, WM_GETFONT, 0, 0)), sizeof want, &want));
        ASSERT_TRUE(GetObjectW(text.GetNormalFont(), sizeof got, &got));
        EXPECT_EQ(got.lfHeight, want.lfHeight) << lang_ << " " << screen;
        EXPECT_EQ(rx::ToUtf8(got.lfFaceName), rx::ToUtf8(want.lfFaceName)) << lang_ << " " << screen;
    }
    static void Choose(int entry, int radio, bool on) {
        SendMessageW(WizardPageTable()[entry].page->GetDlgItem(radio), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    // The install road, from the licence to the finish page and its dialogs.
    void InstallTour() {
        TheDrvMang().SetInstallPause(0);
        Run({
            {102,
             [&](HWND main) {
                 Check(main, "licence");
                 Click(Visible(main, 1006));
                 if (ThePageMang().GetCurrent() == 32) {
                     Check(main, "readme");
                     Click(Visible(main, 1143));
                 }
                 ASSERT_EQ(ThePageMang().GetCurrent(), 22);
                 Check(main, "setup-menu");
                 Click(Visible(main, 1143));
                 // A system the media's driver is not for offers no choice:
                 // the printer selection is opened by its command.
                 if (ThePageMang().GetCurrent() == 22) ThePageMang().OnCommand(1170);
                 ASSERT_EQ(ThePageMang().GetCurrent(), 1);
                 MSG msg;  // the search the page starts on show is run below instead
                 PeekMessageW(&msg, WizardPageTable()[1].page->GetDlgItem(1011), BM_CLICK, BM_CLICK, PM_REMOVE);
                 Check(main, "printer-selection");
                 ThePageMang().OnCommand(103);                  // the search wait
                 Click(WizardPageTable()[1].page->GetDlgItem(1010));  // search settings
                 Click(WizardPageTable()[1].page->GetDlgItem(1012));  // another printer
                 Check(main, "printer-selection-manual");
                 Click(WizardPageTable()[1].page->GetDlgItem(1014));  // its dialog
                 Click(WizardPageTable()[1].page->GetDlgItem(1008));
                 ThePageMang().OnCommand(1015);  // the address setting and its wait
                 ThePageMang().OnCommand(104);
                 // Two printers chosen, on to the install page.
                 TheDrvMang().SetPrinterEntry(nullptr);
                 for (int n = 1; n <= 2; ++n) {
                     PRINTERENTRY e;
                     e.kind = PRTKIND_TYPED;
                     const std::u16string address = u"127.0.0." + rx::FromUtf8(std::to_string(n));
                     e.address = DupStrW(address.c_str());
                     e.ipv4 = htonl(0x7F000000u + static_cast<uint32_t>(n));
                     e.baseName = DupStrW(n == 1 ? u"VARSEL TORDANE RXA" : u"VARSEL TORDANE RXB");
                     e.shortName = DupStrW(n == 1 ? u"RXA" : u"RXB");
                     ASSERT_EQ(TheDrvMang().SetPrinterEntry(&e), 1);
                 }
                 ThePageMang().OnCommand(1025);
                 ASSERT_EQ(ThePageMang().GetCurrent(), 2);
                 Check(main, "install");
                 Click(Visible(main, 1028));  // install settings
                 Click(Visible(main, 1030));  // install, with its progress
                 ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                 Check(main, "finish");
                 // Rename, sharing and the review are offered for installed printers.
                 installed_ = SendMessageW(Finish(1022), LB_GETCOUNT, 0, 0) > 0;
                 Click(Visible(main, 1017));  // review
                 rx::ui::SelectListBoxItem(Finish(1022), 0);
                 Click(Visible(main, 1023));   // rename
                 ThePageMang().OnCommand(1024);  // sharing
                 SendMessageW(main, WM_SYSCOMMAND, 16, 0);  // the About box
                 Click(Visible(main, 1033));
             }},
            {146, [&](HWND dlg) {
                 Check(dlg, "search-wait");
                 EndDialog(dlg, IDOK);
             }},
            {137, Sub("search-settings", 1044)},
            {138, Sub("specify-printer", 1064)},
            {159, Sub("set-address", 1127)},
            {161,
             [&](HWND dlg) {
                 Check(dlg, "set-address-wait");
                 g_lookupHeld = false;
                 ClickDlgItem(dlg, 1130);
             }},
            {139, Sub("install-settings", 1076)},
            {142, Sub("installing", 0)},
            {149, Sub("review", 1097)},
            {140, Sub("rename", 1080)},
            {141, Sub("share", 1083)},
            {100, Sub("about", 1133)},
        });
    }

    // The update list, then the uninstall road to its end.
    void UninstallTour() {
        TheDrvMang().SetUninstallPause(0);
        Run({
            {102,
             [&](HWND main) {
                 Click(Visible(main, 1006));
                 if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
                 ASSERT_EQ(ThePageMang().GetCurrent(), 22);
                 ThePageMang().OnCommand(1171);
                 ASSERT_EQ(ThePageMang().GetCurrent(), 23);
                 Check(main, "update");
                 for (const stcTextC* t : {&static_cast<PageUpdable*>(WizardPageTable()[23].page)->AttentionHead(),
                                           &static_cast<PageUpdable*>(WizardPageTable()[23].page)->AttentionBody()})
                     ExpectWizardFont(main, *t, "update");
                 ThePageMang().OnCommand(1179);  // back to the menu
                 ASSERT_EQ(ThePageMang().GetCurrent(), 22);
                 Choose(22, 1134, false);
                 Choose(22, 1137, true);
                 Click(Visible(main, 1143));
                 if (ThePageMang().GetCurrent() == 22) ThePageMang().OnCommand(1172);
                 ASSERT_EQ(ThePageMang().GetCurrent(), 24);
                 HWND list = WizardPageTable()[24].page->GetDlgItem(1148);
                 ListView_SetCheckState(list, 0, TRUE);
                 Check(main, "uninstall");
                 for (const stcTextC* t : {&static_cast<PageUinsable*>(WizardPageTable()[24].page)->AttentionHead(),
                                           &static_cast<PageUinsable*>(WizardPageTable()[24].page)->AttentionBody()})
                     ExpectWizardFont(main, *t, "uninstall");
                 Click(Visible(main, 1162));
                 if (ThePageMang().GetCurrent() == 24) ThePageMang().OnCommand(1162);
                 ASSERT_EQ(ThePageMang().GetCurrent(), 25);
                 Check(main, "uninstall-confirm");
                 Click(Visible(main, 1168));
             }},
            {168, Sub("uninstalling", 0)},
        });
    }

    // The whole tour in one language of the media on one system.
    void TourIn(const std::string& profile, const char* lang) {
        // NT 4.0 as Setup runs on it: service pack 6, Internet Explorer 5
        // or later, Windows' TCP/IP printing.
        Profile("Profile=" + profile +
                (profile == "nt4" ? "\nServicePack=6\nIEVersion=6.0\nTcpIpPrinting=1" : ""));
        LTforgetOSCode();
        lang_ = profile + "-" + lang;
        checked_.clear();
        problems_.clear();
        installed_ = false;
        RxSetCommandLineW((u"D:\\Setup.exe /LANG:" + rx::FromUtf8(lang)).c_str());
        g_lookupHeld = true;
        PageSetAddr::SetServices(nullptr, HeldLookup);
        InstallTour();
        g_lookupHeld = false;
        PageSetAddr::SetServices(nullptr, nullptr);
        UninstallTour();
        std::set<std::string> screens = {
            "licence", "readme", "setup-menu", "printer-selection", "search-wait", "search-settings",
            "printer-selection-manual", "specify-printer", "set-address", "set-address-wait", "install",
            "install-settings", "installing", "finish", "review", "rename", "share", "about", "update", "uninstall",
            "uninstall-confirm", "uninstalling"};
        if (!installed_)
            for (const char* s : {"review", "rename", "share"}) screens.erase(s);
        EXPECT_EQ(checked_, screens);
        std::string all;
        for (const std::string& p : problems_) all += p + "\n";
        EXPECT_TRUE(problems_.empty()) << all;
    }

    std::string lang_;
    bool installed_ = false;  // the installation of the tour added printers
    std::set<std::string> checked_;
    std::vector<std::string> problems_;
};

// The systems the media's Setup.ini offers (its SupportOS keys that are
// not "0"), as OS profiles; Windows 7 is a later system, which every
// media runs on.
std::vector<std::string> MediaSystems() {
    static const std::pair<const char*, const char*> kKeys[] = {
        {"SupportOSWinNT", "nt4"},      {"SupportOSWin2K", "2000"},      {"SupportOSWinXP", "xp"},
        {"SupportOSWin03", "2003"},     {"SupportOSWinVS", "vista"},     {"SupportOSWinXPx64", "xpx64"},
        {"SupportOSWin03x64", "2003x64"}, {"SupportOSWinVSx64", "vistax64"}};
    const std::string ini = rxtest::ReadFile(std::string(RX_MEDIA_ROOT) + "/Setup.ini");
    std::vector<std::string> systems;
    for (const auto& [key, profile] : kKeys) {
        const size_t at = ini.find(std::string("\n") + key + "=");
        if (at == std::string::npos || ini.compare(at + std::strlen(key) + 2, 1, "0") != 0) systems.push_back(profile);
    }
    systems.push_back("win7");
    return systems;
}

class ScreensOnSystem : public ScreensTest, public ::testing::WithParamInterface<std::string> {};

// Every screen in the languages of the media's language list.
TEST_P(ScreensOnSystem, EveryScreenFits) {
    for (const char* lang : {"0409", "0411"}) {
        SCOPED_TRACE(lang);
        TourIn(GetParam(), lang);
    }
}

INSTANTIATE_TEST_SUITE_P(MediaSystems, ScreensOnSystem, ::testing::ValuesIn(MediaSystems()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
