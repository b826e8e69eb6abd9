// The install page and the finish page inside the running wizard: the
// review list, Install with its progress dialog, the default printer, the
// rename dialog, vanished printers, the review and Finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "drvini.h"
#include "fileutil.h"
#include "rx/paths.h"
#include "rx/uirender.h"
#include "rxtest.h"
#include "wizard_run.h"

namespace {

class FinishTest : public WizardRunTest {};

// The printer's jobs go to a file from now on; true when it was moved.
bool PortToFile(const char16_t* printer, const char* file) {
    if (LTaddPort_NET(file) != 1) return false;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all)) return false;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> record(need + 1);
    bool moved = false;
    if (GetPrinterW(h, 2, record.data(), need, &need)) {
        std::u16string port = rx::FromUtf8(file);
        auto* p = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
        p->pPortName = port.data();
        p->pSecurityDescriptor = nullptr;
        moved = SetPrinterW(h, 2, record.data(), 0);
    }
    ClosePrinter(h);
    return moved;
}

// The size of the last job the printer delivered to that file, 0 when none.
ULONGLONG DeliveredTo(const char16_t* printer, const char* file) {
    WCHAR target[300] = {};
    ULONGLONG bytes = 0;
    if (!RxGetLastDelivery(printer, target, 300, &bytes)) return 0;
    return rx::MapPath(std::u16string(target)) == rx::MapPath(rx::FromUtf8(file)) ? bytes : 0;
}

TEST_F(FinishTest, InstallThenDefaultRenameReviewAndFinish) {
    Profile("Profile=xp");
    bool ran = false;
    std::vector<std::string> review;
    int code = Run({
        {102,
         [&](HWND main) {
             ran = true;
             ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
             // The review list: two printers, the language, the components.
             EXPECT_EQ(Rows(WizardPageTable()[2].page->GetDlgItem(1014)),
                       (std::vector<std::string>{MediaText(119) + "|127.0.0.1", "|127.0.0.2",
                                                 MediaText(122) + "|English", MediaText(123) + "|PCL Driver",
                                                 "|Status Monitor"}));
             Click(Visible(main, 1030));
             ASSERT_EQ(ThePageMang().GetCurrent(), 3);
             EXPECT_EQ(WindowText(Finish(1016)), MediaText(193));
             EXPECT_EQ(WindowText(GetDlgItem(main, 1000)), MediaText(192));
             EXPECT_EQ(Items(Finish(1019), true),
                       (std::vector<std::string>{"Lab A", "Lab B", MediaText(205)}));
             EXPECT_EQ(Items(Finish(1022), false),
                       (std::vector<std::string>{"Lab A (127.0.0.1)", "Lab B (127.0.0.2)"}));
             EXPECT_EQ(DefaultPrinter(), "Lab A");
             EXPECT_EQ(TheFinishPage().DefaultChoice(), 0);
             // The default follows the combo; with no default before the
             // run the no-change item changes nothing.
             rx::ui::SelectComboItem(Finish(1019), 1);
             EXPECT_EQ(DefaultPrinter(), "Lab B");
             rx::ui::SelectComboItem(Finish(1019), 2);
             EXPECT_EQ(TheFinishPage().DefaultChoice(), 1);
             EXPECT_EQ(DefaultPrinter(), "Lab B");
             // Rename the second printer through the rename dialog.
             rx::ui::SelectListBoxItem(Finish(1022), 1);
             Click(Finish(1023));
             EXPECT_EQ(Items(Finish(1022), false),
                       (std::vector<std::string>{"Lab A (127.0.0.1)", "Lab Renamed (127.0.0.2)"}));
             EXPECT_EQ(SendMessageW(Finish(1022), LB_GETCURSEL, 0, 0), 1);
             Click(Finish(1017));
             Click(Visible(main, 1033));
         }},
        {140,
         [](HWND dlg) {
             EXPECT_EQ(WindowText(GetDlgItem(dlg, 1035)), "Lab B");
             rx::ui::ReplaceText(GetDlgItem(dlg, 1035), u"  Lab Renamed ");
             ClickDlgItem(dlg, 1079);
         }},
        {149,
         [&](HWND dlg) {
             review = Rows(GetDlgItem(dlg, 1096));
             rx::ui::PressKey(dlg, VK_ESCAPE);
         }},
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
    for (const std::string& b : boxes_) ADD_FAILURE() << b;
    // No default-printer or sharing row in the review.
    EXPECT_EQ(review, (std::vector<std::string>{MediaText(215) + "|127.0.0.1", "|127.0.0.2",
                                                MediaText(218) + "|English", MediaText(219) + "|PCL Driver",
                                                "|Status Monitor"}));
    char *names = nullptr, *ports = nullptr, *locations = nullptr;
    ASSERT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", &names, &ports, &locations), 2);
    std::vector<std::string> n;
    for (const char* p = names; *p; p += std::strlen(p) + 1) n.emplace_back(p);
    std::free(names), std::free(ports), std::free(locations);
    EXPECT_EQ(n, (std::vector<std::string>{"Lab A", "Lab Renamed"}));
    // The uninstaller is registered, with its install folder.
    HKEY key = nullptr;
    const std::u16string entry =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + rx::FromUtf8(MediaText(285));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    std::u16string pf;
    getProgramFilesDir(pf);
    EXPECT_TRUE(std::filesystem::is_directory(Linux(pf + u"\\VARSEL TORDANE\\Printer Setup")));
}

TEST_F(FinishTest, InstallButtonWithoutComponentsOrWithAFailedDownload) {
    Profile("Profile=xp");
    bool ran = false;
    Run({{102, [&](HWND main) {
              ran = true;
              ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}});
              auto* data = const_cast<DRVINI_DATA*>(TheDrvMang().GetDriverIni());
              // Nothing selected: 140, and the page stays.
              data->components[0]->selected = 0;
              Click(Visible(main, 1030));
              EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(140)}));
              EXPECT_EQ(ThePageMang().GetCurrent(), 2);
              // The newest driver was asked for and its download fails: the
              // media's files again, the review rebuilt, the flag cleared.
              boxes_.clear();
              data->components[0]->selected = 1;
              std::string ini = rxtest::ReadFile(Linux(u"D:\\Drivers\\Driver.ini"));
              ini.replace(ini.find("Name=PCL Driver"), 15, "Name=PCL Driver 2");
              Write(u"D:\\Drivers\\Driver.ini", ini);
              LatestDownloadFlag() = 1;
              static bool asked;
              asked = false;
              TheInstallServices().webDownload = [](HWND, UnfMang*) {
                  asked = true;
                  return 0;
              };
              Click(Visible(main, 1030));
              EXPECT_TRUE(asked);
              EXPECT_EQ(LatestDownloadFlag(), 0);
              EXPECT_EQ(ThePageMang().GetCurrent(), 2);
              EXPECT_EQ(Rows(WizardPageTable()[2].page->GetDlgItem(1014))[2], MediaText(123) + "|PCL Driver 2");
              EXPECT_EQ(boxes_, std::vector<std::string>{});
              EndDialog(main, IDCANCEL);
          }}});
    EXPECT_TRUE(ran);
}

// A device whose name the code page (1252) cannot hold: the printer is
// installed under the name with '_' for what the code page lacks (and for
// what no printer name may hold), and before the finish page a message in
// the wizard's language says which name it got and why, naming every
// character it could not keep.
TEST_F(FinishTest, APrinterNamedOtherwiseThanItsDeviceIsSaidSo) {
    Profile("Profile=xp");
    const struct {
        const char16_t* device;
        const char* printer;
        WORD lang;
        std::string box;
    } cases[] = {
        {u"Office 3F \u6771", "Office 3F _", 0x0409,
         "The printer for 127.0.0.1 is named \"Office 3F _\": the name \"Office 3F \u6771\" holds the character "
         "\"\u6771\" (U+6771), which the ANSI code page 1252 cannot hold.\r\n\r\n"},
        {u"Office 3F \u6771\u4EAC", "Office 3F __", 0x0409,
         "The printer for 127.0.0.1 is named \"Office 3F __\": the name \"Office 3F \u6771\u4EAC\" holds characters "
         "that it cannot keep, each now \"_\": \"\u6771\" (U+6771), \"\u4EAC\" (U+4EAC), which the ANSI code page "
         "1252 cannot hold.\r\n\r\n"},
        {u"Floor 2, \u6771", "Floor 2_ _", 0x0409,
         "The printer for 127.0.0.1 is named \"Floor 2_ _\": the name \"Floor 2, \u6771\" holds characters that it "
         "cannot keep, each now \"_\": \",\" (U+002C), which a printer name cannot hold; \"\u6771\" (U+6771), which "
         "the ANSI code page 1252 cannot hold.\r\n\r\n"},
        {u"Floor 2, \u6771", "Floor 2_ _", 0x0411,
         "127.0.0.1 のプリンターの名前は「Floor 2_ _」になりました。名前「Floor 2, \u6771」の次の文字は使えないため、"
         "それぞれ「_」に置き換えました: 「,」(U+002C) はプリンター名に使えません。「\u6771」(U+6771) は ANSI "
         "コードページ 1252 で扱えません。\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lang) + " " + c.printer);
        boxes_.clear();
        bool ran = false;
        Run({{102, [&](HWND main) {
                  ran = true;
                  ThePageMang().ChangeLanguage(c.lang);
                  ToInstallPage(main, {{c.device, PRTKIND_TYPED}});
                  Click(Visible(main, 1030));
                  ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                  EXPECT_EQ(Items(Finish(1022), false), std::vector<std::string>{std::string(c.printer) + " (127.0.0.1)"});
                  Click(Visible(main, 1033));
              }}});
        EXPECT_TRUE(ran);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
        ASSERT_EQ(LTDeletePrintersAndDriver("RXA PCL Driver"), 0);
    }
}

TEST_F(FinishTest, RenameRefusesWhatTheSystemWouldNot) {
    Profile("Profile=xp");
    struct Case {
        const char16_t* typed;
        INT_PTR result;
        std::vector<std::string> boxes;
    } cases[] = {
        {u"Lab B ", IDOK, {}},  // unchanged but for a blank: nothing renamed
        {u"Lab!B", 1080, {MediaText(226)}},
        {u"Lab,B", 1080, {MediaText(226)}},
        {u"Lab A", 1080, {MediaText(228)}},
        {u"lab a", 1080, {MediaText(228)}},  // another printer's name in other case: it exists
        {u"   ", 1080, {MediaText(229)}},
        {u"LAB b", IDOK, {}},  // the same name in other case: renamed
    };
    std::vector<INT_PTR> results;
    std::vector<std::vector<std::string>> seen;
    size_t at = 0;
    Run({
        {102,
         [&](HWND main) {
             ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
             Click(Visible(main, 1030));
             ASSERT_EQ(ThePageMang().GetCurrent(), 3);
             rx::ui::SelectListBoxItem(Finish(1022), 1);
             for (at = 0; at < std::size(cases); ++at) {
                 boxes_.clear();
                 TheFinishPage().confirmed = nullptr;
                 Click(Finish(1023));
                 results.push_back(TheFinishPage().confirmed ? IDOK : 1080);
                 seen.push_back(boxes_);
             }
             EXPECT_EQ(Items(Finish(1022), false),
                       (std::vector<std::string>{"Lab A (127.0.0.1)", "LAB b (127.0.0.2)"}));
             HANDLE h = nullptr;
             std::u16string renamed = u"LAB b";
             EXPECT_TRUE(OpenPrinterW(renamed.data(), &h, nullptr));
             if (h) {
                 DWORD need = 0;
                 GetPrinterW(h, 2, nullptr, 0, &need);
                 std::vector<BYTE> record(need ? need : 1);
                 ASSERT_TRUE(GetPrinterW(h, 2, record.data(), need, &need));
                 EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(record.data())->pPrinterName), renamed);
                 ClosePrinter(h);
             }
             EndDialog(main, IDCANCEL);
         }},
        {140,
         [&](HWND dlg) {
             rx::ui::ReplaceText(GetDlgItem(dlg, 1035), cases[at].typed);
             ClickDlgItem(dlg, 1079);
             if (IsWindow(dlg) && IsWindowVisible(dlg)) ClickDlgItem(dlg, 1080);
         }},
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(rx::ToUtf8(cases[i].typed));
        ASSERT_LT(i, results.size());
        EXPECT_EQ(results[i], cases[i].result);
        EXPECT_EQ(seen[i], cases[i].boxes);
    }
}

// A new name the system would not keep as typed is refused with the reason,
// and the dialog stays for it to be mended: a character the ANSI code page
// lacks (the printer would get "?") and a name longer than a printer name
// may be (pasted whole: the edit does not cut it). A name outside ASCII that
// the code page holds is the printer's new name, on a Western system (1252)
// and on a Japanese one (932).
TEST_F(FinishTest, RenameTellsWhyANameCannotBeKeptAsTyped) {
    Profile("Profile=xp");
    const std::u16string longName(300, u'N');
    struct Case {
        const char* codePage;
        std::u16string typed;
        INT_PTR result;
        std::string box;
    } cases[] = {
        {"1252", u"Dr\u00fccker", IDOK, ""},
        {"1252", u"B\u00fcro Drucker \u03a9", 1080,
         "The name \"B\u00fcro Drucker \u03a9\" holds the character \"\u03a9\" (U+03A9), which this computer's "
         "language for non-Unicode programs (code page 1252) cannot show: the printer would get \"?\" in its place. "
         "Enter a name without it."},
        {"1252", longName, 1080,
         "The name you entered has 300 characters; a printer name can have at most 219. Enter a shorter name."},
        {"1252", u"Lab A", IDOK, ""},  // (a name that code page 932 holds too)
        {"932", u"\u6253\u5370 \u03a9 Net", IDOK, ""},
        {"932", u"B\u00fcro", 1080,
         "The name \"B\u00fcro\" holds the character \"\u00fc\" (U+00FC), which this computer's language for "
         "non-Unicode programs (code page 932) cannot show: the printer would get \"?\" in its place. Enter a name "
         "without it."},
    };
    std::vector<INT_PTR> results;
    std::vector<std::vector<std::string>> seen;
    std::vector<std::string> names;
    size_t at = 0;
    const char* png = std::getenv("RX_UI_PNG_DIR");
    Run({
        {102,
         [&](HWND main) {
             ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}});
             Click(Visible(main, 1030));
             ASSERT_EQ(ThePageMang().GetCurrent(), 3);
             for (at = 0; at < std::size(cases); ++at) {
                 rxtest::WriteFile(rx::StateRoot() + "/locale.ini",
                                   std::string("[Locale]\r\nCodePage=") + cases[at].codePage + "\r\n");
                 rx::ui::SelectListBoxItem(Finish(1022), 0);
                 boxes_.clear();
                 TheFinishPage().confirmed = nullptr;
                 Click(Finish(1023));
                 results.push_back(TheFinishPage().confirmed ? IDOK : 1080);
                 seen.push_back(boxes_);
                 names.push_back(Items(Finish(1022), false).at(0));
             }
             if (png) rx::ui::RenderWindowToPng(main, std::string(png) + "/finish-renamed-932.png");
             EndDialog(main, IDCANCEL);
         }},
        {140,
         [&](HWND dlg) {
             rx::ui::ReplaceText(GetDlgItem(dlg, 1035), cases[at].typed);
             EXPECT_EQ(WindowText(GetDlgItem(dlg, 1035)), rx::ToUtf8(cases[at].typed)) << "the edit keeps it whole";
             if (png && at == 1) rx::ui::RenderWindowToPng(dlg, std::string(png) + "/rename-omega.png");
             boxPicture_ = png && (at == 1 || at == 2) ? std::string(png) + "/rename-refused-" + std::to_string(at) + ".png"
                                                       : std::string();
             if (png && at == 4) rx::ui::RenderWindowToPng(dlg, std::string(png) + "/rename-932.png");
             ClickDlgItem(dlg, 1079);
             if (IsWindow(dlg) && IsWindowVisible(dlg)) ClickDlgItem(dlg, 1080);
         }},
    });
    rxtest::WriteFile(rx::StateRoot() + "/locale.ini", "[Locale]\r\nCodePage=1252\r\n");
    const std::string renamed1252 = "Dr\xC3\xBC" "cker (127.0.0.1)", renamed932 = "\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9 Net (127.0.0.1)";
    const std::string shown[] = {renamed1252, renamed1252, renamed1252, "Lab A (127.0.0.1)", renamed932, renamed932};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].codePage) + " " + rx::ToUtf8(cases[i].typed).substr(0, 40));
        ASSERT_LT(i, results.size());
        EXPECT_EQ(results[i], cases[i].result);
        EXPECT_EQ(seen[i], cases[i].box.empty() ? std::vector<std::string>{} : std::vector<std::string>{cases[i].box});
        EXPECT_EQ(names[i], shown[i]);
    }
}

TEST_F(FinishTest, NoQueueCreatedLeavesOnlyTheButtonBar) {
    Profile("Profile=xp");
    bool ran = false;
    Run({{102, [&](HWND main) {
              ran = true;
              // A printer of a kind the worker cannot install.
              ToInstallPage(main, {{u"Lab A", 5}});
              Click(Visible(main, 1030));
              // Why it failed, as the worker noted it, then the advice.
              ASSERT_EQ(boxes_.size(), 1u);
              const std::string& box = boxes_[0];
              EXPECT_TRUE(box.size() > MediaText(257).size() &&
                          box.compare(box.size() - MediaText(257).size(), std::string::npos, MediaText(257)) == 0)
                  << box;
              ASSERT_EQ(ThePageMang().GetCurrent(), 3);
              // The page and its step title say that nothing was installed.
              EXPECT_EQ(WindowText(Finish(1016)), "Setup did not install any printer.");
              EXPECT_EQ(WindowText(GetDlgItem(main, 1000)), "Installation Failed");
              rx::ui::RenderedImage image;
              std::vector<rx::ui::FitProblem> problems;
              ASSERT_TRUE(rx::ui::RenderWindow(main, image, problems));
              EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
              if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
                  rx::ui::WritePng(image, std::string(dir) + "/finish-nothing-installed.png");
              EXPECT_EQ(Items(Finish(1019), true), (std::vector<std::string>{MediaText(205)}));
              EXPECT_EQ(TheFinishPage().DefaultChoice(), 0);
              for (int id : {1017, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027})
                  EXPECT_FALSE(IsWindowEnabled(Finish(id))) << id;
              EXPECT_FALSE(IsWindowVisible(Finish(1024)));
              EXPECT_TRUE(IsWindowEnabled(Visible(main, 1033)));
              Click(Visible(main, 1033));
          }}});
    EXPECT_TRUE(ran);
}

TEST_F(FinishTest, VanishedPrintersLeaveTheLists) {
    Profile("Profile=xp");
    // The message names the printer.
    auto vanished = [](const std::string& name) {
        std::string text = MediaText(249);
        const size_t at = text.find("%PRINTER%");
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) text.replace(at, 9, name);
        return text;
    };
    bool ran = false;
    Run({{102, [&](HWND main) {
              ran = true;
              ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}, {u"Lab C", PRTKIND_TYPED}});
              Click(Visible(main, 1030));
              ASSERT_EQ(ThePageMang().GetCurrent(), 3);
              rx::ui::SelectComboItem(Finish(1019), 2);
              ASSERT_EQ(TheFinishPage().DefaultChoice(), 2);
              // A printer before the default choice vanishes: the choice moves up.
              ASSERT_EQ(LTDeletePrinter("Lab B"), 0);
              rx::ui::SelectListBoxItem(Finish(1022), 1);
              Click(Finish(1026));
              EXPECT_EQ(boxes_, (std::vector<std::string>{vanished("Lab B")}));
              EXPECT_EQ(Items(Finish(1022), false),
                        (std::vector<std::string>{"Lab A (127.0.0.1)", "Lab C (127.0.0.3)"}));
              EXPECT_EQ(Items(Finish(1019), true), (std::vector<std::string>{"Lab A", "Lab C", MediaText(205)}));
              EXPECT_EQ(TheFinishPage().DefaultChoice(), 1);
              EXPECT_FALSE(TheFinishPage().DefaultLost());
              // The default's own queue vanishes: the combo empties and is disabled.
              boxes_.clear();
              ASSERT_EQ(LTDeletePrinter("Lab C"), 0);
              rx::ui::SelectListBoxItem(Finish(1022), 1);
              Click(Finish(1027));
              EXPECT_EQ(boxes_, (std::vector<std::string>{vanished("Lab C")}));
              EXPECT_TRUE(TheFinishPage().DefaultLost());
              EXPECT_EQ(Items(Finish(1019), true), (std::vector<std::string>{}));
              EXPECT_FALSE(IsWindowEnabled(Finish(1019)));
              EXPECT_EQ(Items(Finish(1022), false), (std::vector<std::string>{"Lab A (127.0.0.1)"}));
              // Nothing selected: the no-selection text.
              boxes_.clear();
              SendMessageW(Finish(1022), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
              Click(Finish(1026));
              EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(206)}));
              EndDialog(main, IDCANCEL);
          }}});
    EXPECT_TRUE(ran);
}

// A rename made behind the page's back while the rename dialog is open
// (as the properties window can do): the first new name of the system's
// order is taken.
TEST_F(FinishTest, RenameDetectionAndTestPage) {
    Profile("Profile=xp");
    bool ran = false, renamed = false;
    Run({
        {102,
         [&](HWND main) {
             ran = true;
             ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
             Click(Visible(main, 1030));
             ASSERT_EQ(ThePageMang().GetCurrent(), 3);
             rx::ui::SelectListBoxItem(Finish(1022), 1);
             Click(Finish(1023));
             EXPECT_TRUE(renamed);
             std::string first;
             WCHAR** names = nullptr;
             LTgetPrinterNamesW(&names);
             for (WCHAR** n = names; n && *n && first.empty(); ++n)
                 if (rx::ToUtf8(*n) != "Lab A") first = rx::ToUtf8(*n);
             LTreleasePrinterNamesW(names);
             EXPECT_TRUE(first == "Lab Z" || first == "Lab Y") << first;
             EXPECT_EQ(Items(Finish(1022), false),
                       (std::vector<std::string>{"Lab A (127.0.0.1)", first + " (127.0.0.2)"}));
             EXPECT_EQ(SendMessageW(Finish(1022), LB_GETCURSEL, 0, 0), 1);
             // The test page goes out, and 2000 and later say so.
             ASSERT_TRUE(PortToFile(u"Lab A", "C:\\out\\test.prn"));
             rx::ui::SelectListBoxItem(Finish(1022), 0);
             Click(Finish(1027));
             EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(248)}));
             EXPECT_GT(DeliveredTo(u"Lab A", "C:\\out\\test.prn"), 0u);
             EndDialog(main, IDCANCEL);
         }},
        {140,
         [&](HWND dlg) {
             renamed = LTRenamePrinterW(nullptr, u"Lab B", u"Lab Z") == 1;
             char name[64] = "Lab Y";
             int suffix = 0;
             EXPECT_EQ(RPDaddLocalPrinter("RXA PCL Driver", "WinPrint", "RAW", "IP_127.0.0.1", "", name, &suffix), 1);
             // The typed name is the old one: nothing more to rename.
             ClickDlgItem(dlg, 1079);
         }},
    });
    EXPECT_TRUE(ran);
}

// The test page on NT 4.0 goes through the shell's printer command (the
// system has no PrintUI) and is said sent. A page that cannot go is said
// so with the reason, never said sent: a port that is a folder, a name the
// command line cannot carry.
TEST_F(FinishTest, TheTestPageGoesOutOnNt4OrTheReasonIsSaid) {
    const std::string notPrinted = "The test page could not be printed on ";
    const char* file = "C:\\out\\test.prn";
    struct Case {
        const char* profile;
        const char16_t* device;
        const char* port;  // where its jobs go
        std::string box;
    } cases[] = {
        {"Profile=nt4\nServicePack=6\nIEVersion=6.0\nTcpIpPrinting=1", u"Lab A", file, MediaText(248)},
        {"Profile=xp", u"Lab A", "C:\\WINDOWS",
         notPrinted + "Lab A.\r\n\r\nAccess is denied (5)"},
        {"Profile=xp", u"Lab \"Q\"", file, notPrinted + "Lab \"Q\".\r\n\r\nThe printer name is invalid (1801)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Profile(c.profile);
        bool ran = false, enabled = false;
        ULONGLONG bytes = 0;
        Run({{102, [&](HWND main) {
                  ran = true;
                  ToInstallPage(main, {{c.device, PRTKIND_TYPED}});
                  Click(Visible(main, 1030));
                  ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                  ASSERT_TRUE(PortToFile(c.device, c.port));
                  boxes_.clear();
                  if (const char* png = std::getenv("RX_UI_PNG_DIR"); png && c.box != MediaText(248))
                      boxPicture_ = std::string(png) + "/test-page-not-printed.png";
                  rx::ui::SelectListBoxItem(Finish(1022), 0);
                  enabled = IsWindowEnabled(Finish(1027));
                  Click(Finish(1027));
                  bytes = DeliveredTo(c.device, file);
                  EndDialog(main, IDCANCEL);
              }}});
        EXPECT_TRUE(ran);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
        EXPECT_EQ(bytes > 0, c.box == MediaText(248)) << bytes;
        ASSERT_EQ(LTDeletePrintersAndDriver("RXA PCL Driver"), 0);
    }
}

}  // namespace

namespace {

// A text of the media's Lang.ini in that language with each "%NAME%" of
// fields replaced; the text up to the first field left (the part a test
// knows) when `upTo` names one.
std::string Filled(const std::string& text, const std::vector<std::pair<std::string, std::string>>& fields,
                   const char* upTo = nullptr) {
    std::string out = text;
    for (const auto& [name, value] : fields)
        for (size_t at = out.find("%" + name + "%"); at != std::string::npos; at = out.find("%" + name + "%", at))
            out.replace(at, name.size() + 2, value), at += value.size();
    if (upTo) out = out.substr(0, out.find(std::string("%") + upTo + "%"));
    return out;
}

// Cuts a language file of the media (8-bit, or UTF-16 with its byte-order
// mark) just before a section; false when it has no such section.
bool CutBefore(const std::string& path, const std::string& section) {
    std::string bytes = rxtest::ReadFile(path);
    size_t at = bytes.find(section);
    if (at == std::string::npos) {
        std::string wide;
        for (char c : section) wide += std::string{c, '\0'};
        at = bytes.find(wide);
    }
    if (at == std::string::npos) return false;
    bytes.resize(at);
    rxtest::WriteFile(path, bytes);
    return true;
}

// A store written over as a disk fault leaves it: every third byte.
void WriteOver(const std::string& file) {
    std::string bytes = rxtest::ReadFile(file);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
    rxtest::WriteFile(file, bytes);
}

}  // namespace

// A language file cut short before its uninstall entry's texts: the
// printer is installed, and Setup says that its own files and uninstall
// entry were not installed and why: which file, and what it lacks; in each
// language of the media.
TEST_F(FinishTest, ALanguageFileCutShortIsNamedWhenSetupsOwnFilesFail) {
    Profile("Profile=xp");
    const struct {
        WORD lang;
        const char16_t* folder;
    } cases[] = {{0x0409, u"0409"}, {0x0411, u"0411"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.folder));
        const std::u16string ini = u"D:\\Lang\\" + std::u16string(c.folder) + u"\\Lang.ini";
        const std::string whole = rxtest::ReadFile(Linux(ini));
        ASSERT_TRUE(CutBefore(Linux(ini), "[StartMenu]"));
        bool ran = false;
        Run({{102, [&](HWND main) {
                  ran = true;
                  ThePageMang().ChangeLanguage(c.lang);
                  ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}});
                  Click(Visible(main, 1030));
                  EndDialog(main, IDCANCEL);
              }}});
        EXPECT_TRUE(ran);
        ASSERT_EQ(boxes_.size(), 1u) << ::testing::PrintToString(boxes_);
        const std::string said = "Setup's own files and its uninstall entry were not installed: the language file " +
                                 rx::ToUtf8(ini) +
                                 " has no RegName (the uninstall entry's key) and DispName (the uninstall entry's "
                                 "name) in its [PrgMang] section.\r\n\r\n";
        EXPECT_EQ(boxes_[0].substr(0, said.size()), said) << boxes_[0];
        rxtest::WriteFile(Linux(ini), whole);
        EXPECT_NE(boxes_[0].find(MediaText(257, c.folder)), std::string::npos) << boxes_[0];
        ASSERT_EQ(LTDeletePrintersAndDriver("RXA PCL Driver"), 0);
    }
}

// A store damaged or removed while the finish page shows is met when an
// action of the page opens it next (the default printer chosen), and told
// in the words Setup's start tells it with, in the wizard's language: the
// store, where its damaged copy went, and what went with it.
TEST_F(FinishTest, AStoreDamagedOrRemovedAtTheFinishIsToldThere) {
    Profile("Profile=xp");
    const struct {
        const char* store;
        bool removed;
        WORD lang;
        const char16_t* folder;
    } cases[] = {{"registry.db", false, 0x0409, u"0409"},
                 {"registry.db", true, 0x0411, u"0411"},
                 {"spooler/spooler.db", false, 0x0411, u"0411"},
                 {"spooler/spooler.db", true, 0x0409, u"0409"}};
    for (const auto& c : cases) {
        const std::string db = root_.path() + "/" + c.store;
        SCOPED_TRACE(db + (c.removed ? " removed, " : " damaged, ") + rx::ToUtf8(c.folder));
        bool ran = false;
        std::vector<std::string> told;
        Run({{102, [&](HWND main) {
                  ran = true;
                  ThePageMang().ChangeLanguage(c.lang);
                  ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
                  Click(Visible(main, 1030));
                  ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                  ASSERT_TRUE(std::filesystem::exists(db + "-wal"));
                  boxes_.clear();
                  if (c.removed)
                      ASSERT_TRUE(std::filesystem::remove(db));
                  else
                      WriteOver(db);
                  rx::ui::SelectComboItem(Finish(1019), 1);
                  told = boxes_;
                  // Told once: the page's next action says nothing more of it
                  // (the printers that went with the spooler's store are
                  // said gone, as the page says of any printer that went).
                  rx::ui::SelectComboItem(Finish(1019), 0);
                  for (size_t i = told.size(); i < boxes_.size(); ++i)
                      EXPECT_EQ(boxes_[i].find(db), std::string::npos) << boxes_[i];
                  EndDialog(main, IDCANCEL);
              }}});
        EXPECT_TRUE(ran);
        ASSERT_GE(told.size(), 2u) << ::testing::PrintToString(told);
        const std::string found =
            c.removed ? Filled(MediaText(330, c.folder), {{"FILE", db}})
                      : Filled(MediaText(319, c.folder), {{"FILE", db}}, "ASIDE");
        EXPECT_EQ(told[0].substr(0, found.size()), found) << told[0];
        if (!c.removed) EXPECT_NE(told[0].find(db + ".damaged-"), std::string::npos) << told[0];
        const std::string went = Filled(MediaText(c.removed ? 331 : 320, c.folder), {{"FILE", db}}, "SINCE");
        EXPECT_EQ(told[1].substr(0, went.size()), went) << told[1];
        // The printers and the driver went with the spooler's store.
        const int removed = LTDeletePrintersAndDriver("RXA PCL Driver");
        if (std::string(c.store) == "registry.db") ASSERT_EQ(removed, 0);
    }
}

// Setup started in Japanese after a store was removed: its start tells the
// store found missing (330) and what went with it (331) in Japanese, each
// message whole in its box (the fit check); with RX_UI_PNG_DIR set the
// boxes are kept there as removed-store-ja-<n>.png.
TEST_F(FinishTest, ARemovedStoreIsToldInJapaneseAtTheStart) {
    Profile("Profile=xp");
    const std::string db = root_.path() + "/registry.db";
    // The registry this process has open (the fixture wrote to it) is let
    // go, as at the end of a run, and removed: what it leaves stays.
    RxRegOpenStoreAgain();
    ASSERT_TRUE(std::filesystem::exists(db + "-wal"));
    ASSERT_TRUE(std::filesystem::remove(db));
    RxSetCommandLineW(u"D:\\Setup.exe /LANG:0411");
    checkBoxes_ = "removed-store-ja";
    bool ran = false;
    Run({{102, [&](HWND main) {
              ran = true;
              EndDialog(main, IDCANCEL);
          }}});
    EXPECT_TRUE(ran);
    ASSERT_EQ(boxes_.size(), 2u) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(boxes_[0], Filled(MediaText(330, u"0411"), {{"FILE", db}}));
    const std::string went = Filled(MediaText(331, u"0411"), {{"FILE", db}}, "SINCE");
    EXPECT_EQ(boxes_[1].substr(0, went.size()), went) << boxes_[1];
    // Each line of what went is one of the wizard's own texts for it, in
    // Japanese (none left in the English of the record).
    std::set<std::string> items;
    for (int id : {321, 322, 323, 324, 325, 326, 327, 332})
        items.insert(Filled(MediaText(328, u"0411"), {{"WHAT", MediaText(id, u"0411")}}));
    std::vector<std::string> lines;
    for (size_t at = boxes_[1].find('\n'); at != std::string::npos; at = boxes_[1].find('\n', at + 1))
        lines.push_back(boxes_[1].substr(at + 1, boxes_[1].find('\n', at + 1) - at - 1));
    EXPECT_FALSE(lines.empty()) << boxes_[1];
    for (const std::string& line : lines) EXPECT_EQ(items.count(line), 1u) << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        Filled(MediaText(328, u"0411"), {{"WHAT", MediaText(332, u"0411")}})),
              lines.end())
        << boxes_[1];
    std::string all;
    for (const std::string& p : boxProblems_) all += p + "\n";
    EXPECT_TRUE(boxProblems_.empty()) << all;
}
