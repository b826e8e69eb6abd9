// The continuation's walk over Restart.dat: lines done are dropped; a
// driver that fails to install stops the walk at its line, which stays for a
// later start with every line after it; a printer that cannot be added stays
// too, and the walk goes on; lines that cannot be read are named and not
// walked; the file goes when everything is done, and the first failure is
// kept with its cause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pages_fixture.h"
#include "quilletapp.h"
#include "rebootedpages.h"
#include "restartdat.h"
#include "rx/uirender.h"
#include "rx/winspool.h"

namespace {

class ContinueTest : public PagesTest {};

TEST_F(ContinueTest, KeepsOnlyWhatIsNotDone) {
    // A second driver whose files are missing from the media.
    std::string ini = rxtest::ReadFile(Linux(u"D:\\Drivers\\Driver.ini"));
    ini.replace(ini.find("ComponentNum=1"), 14, "ComponentNum=2");
    ini += "\n[Comp.2]\nType=INF\nDriverName=RXB Driver\nName=B\nInfPath=RXPCL\nUninstInfo=RXPCL.UNF\nSrcDir=Missing\n"
           "CompDate=20060715-1\nCompURL=http://127.0.0.1/rxb.zip\n";
    Write(u"D:\\Drivers\\Driver.ini", ini);
    LoadMedia();
    Write(u"C:\\Stage\\Restart.dat",
          "DRV:RXA PCL Driver!0409!4352\r\n"
          "PRT:RXA PCL Driver!0409!Lab X!LPT1:!DEFAULT\r\n"
          "PRT:Unknown Driver!0409!Lab Z!LPT1:\r\n"
          "XYZ:whatever\r\n"
          "DRV:RXB Driver!0409!4352\r\n"
          "PRT:RXB Driver!0409!Lab Y!LPT1:\r\n"
          "DRV:RXA PCL Driver!0409!13");
    RestartOutcome r = ContinueUpdate(u"C:\\Stage");
    EXPECT_EQ(r.installed, 1);
    EXPECT_EQ(r.done, 2);  // the RXA driver, its printer
    EXPECT_EQ(r.kept, 3);
    EXPECT_TRUE(r.unterminated);
    EXPECT_EQ(r.errors, 2);  // the printer without a driver, the RXB driver
    EXPECT_NE(r.why.find("the printer Lab Z was not added"), std::string::npos) << r.why;
    // The line of no known kind and the cut-off line are neither done nor
    // waiting: they are named, and stay after the seal of what waits.
    EXPECT_NE(r.damage.find("line 4 cannot be read: \"XYZ:whatever\""), std::string::npos) << r.damage;
    EXPECT_NE(r.damage.find("line 7 is cut short: \"DRV:RXA PCL Driver!0409!13\""), std::string::npos) << r.damage;
    const std::string waiting = "PRT:Unknown Driver!0409!Lab Z!LPT1:\r\n"
                                "DRV:RXB Driver!0409!4352\r\n"
                                "PRT:RXB Driver!0409!Lab Y!LPT1:\r\n";
    EXPECT_EQ(rxtest::ReadFile(Linux(u"C:\\Stage\\Restart.dat")),
              SealRestartLines(waiting) + "XYZ:whatever\r\nDRV:RXA PCL Driver!0409!13");
    const RestartRecord again = ReadRestartRecord(rxtest::ReadFile(Linux(u"C:\\Stage\\Restart.dat")));
    EXPECT_EQ(again.lines.size(), 3u);
    EXPECT_EQ(again.unreadable, (std::vector<std::string>{"XYZ:whatever", "DRV:RXA PCL Driver!0409!13"}));
    // A driver that fails first: nothing after its line runs, and the
    // cause is the driver's own.
    Write(u"C:\\Stage\\Restart.dat", "DRV:RXB Driver!0409!4352\r\nPRT:RXA PCL Driver!0409!Lab W!LPT1:\r\n");
    r = ContinueUpdate(u"C:\\Stage");
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.kept, 2);
    EXPECT_NE(r.why.find("the driver RXB Driver was not installed"), std::string::npos) << r.why;
    WCHAR w[] = u"Lab W";
    HANDLE none = nullptr;
    EXPECT_FALSE(OpenPrinterW(w, &none, nullptr)) << "a line after the failed driver ran";
    WCHAR def[256] = {};
    DWORD size = sizeof def;
    LTgetDefaultPrinterW(def, &size);
    EXPECT_EQ(rx::ToUtf8(def), "Lab X");
    // Once the cause is gone, a later start finishes the rest; a printer
    // already back counts as done.
    Write(u"C:\\Stage\\Restart.dat", "PRT:RXA PCL Driver!0409!Lab X!LPT1:\r\nDRV:RXA PCL Driver!0409!4352\r\n");
    r = ContinueUpdate(u"C:\\Stage");
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.kept, 0);
    EXPECT_FALSE(std::filesystem::exists(Linux(u"C:\\Stage\\Restart.dat")));
    // Without a file there is nothing to do but report it.
    EXPECT_EQ(ContinueUpdate(u"C:\\Stage").errors, 1);
}

// A record that cannot be read whole: the lines that can be trusted are
// walked, the others not (a line whose check fails reads as another
// printer, which is not made), and with nothing left waiting the record is
// set aside as Restart.damaged, its bytes as they were.
TEST_F(ContinueTest, ADamagedRecordIsWalkedOnlyWhereItCanBeTrustedAndSetAside) {
    LoadMedia();
    const std::string whole = SealRestartLines("PRT:RXA PCL Driver!0409!Lab V!LPT1:\r\n"
                                               "PRT:RXA PCL Driver!0409!Lab Q!LPT1:\r\n");
    std::string damaged = whole;
    damaged.replace(damaged.find("Lab Q"), 5, "Lab R");
    Write(u"C:\\Stage\\Restart.dat", damaged);
    const RestartOutcome r = ContinueUpdate(u"C:\\Stage");
    EXPECT_EQ(r.errors, 0) << r.why;
    EXPECT_EQ(r.kept, 0);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.back, std::vector<std::u16string>{u"Lab V"});
    EXPECT_NE(r.damage.find("line 2 cannot be read"), std::string::npos) << r.damage;
    EXPECT_NE(r.damage.find("it reads as the printer Lab R on LPT1:, which cannot be trusted"), std::string::npos)
        << r.damage;
    for (const char16_t* name : {u"Lab R", u"Lab Q"}) {
        std::u16string n = name;
        HANDLE h = nullptr;
        EXPECT_FALSE(OpenPrinterW(n.data(), &h, nullptr)) << rx::ToUtf8(name) << " was made from a damaged line";
    }
    EXPECT_FALSE(std::filesystem::exists(Linux(u"C:\\Stage\\Restart.dat")));
    EXPECT_EQ(rxtest::ReadFile(Linux(u"C:\\Stage\\Restart.damaged")), damaged);
}

// The failures of the walk are told in the wizard's language, each with
// what it is about (the printer, the driver) in it: the printer whose
// driver the setup copy lacks, and the driver whose files are missing.
// The Japanese box is drawn whole (with RX_UI_PNG_DIR set, kept there as
// continue-<language>.png).
TEST_F(ContinueTest, TheWalksFailuresAreToldInTheWizardsLanguage) {
    std::string ini = rxtest::ReadFile(Linux(u"D:\\Drivers\\Driver.ini"));
    ini.replace(ini.find("ComponentNum=1"), 14, "ComponentNum=2");
    ini += "\n[Comp.2]\nType=INF\nDriverName=RXB Driver\nName=B\nInfPath=RXPCL\nUninstInfo=RXPCL.UNF\nSrcDir=Missing\n"
           "CompDate=20060715-1\nCompURL=http://127.0.0.1/rxb.zip\n";
    Write(u"D:\\Drivers\\Driver.ini", ini);
    LoadMedia();
    // A text of the media's Lang.ini with its fields filled in.
    auto filled = [](int id, const char16_t* lang, const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string text = MediaText(id, lang);
        for (const auto& [name, value] : fields) {
            const std::string key = "%" + name + "%";
            EXPECT_NE(text.find(key), std::string::npos) << "text " << id << " has no field " << key;
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
                text.replace(at, key.size(), value);
        }
        return text;
    };
    const struct {
        WORD lang;
        const char16_t* folder;
        const char* japanese;  // "could not", as the Japanese texts say it
    } langs[] = {{0x0409, u"0409", nullptr}, {0x0411, u"0411", "\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F"}};
    const struct {
        const char* what;
        const char* record;
        int id;
        std::vector<std::pair<std::string, std::string>> fields;
    } failures[] = {
        {"a printer of a driver the setup copy lacks", "PRT:Unknown Driver!0409!Lab Z!LPT1:\r\n", 360,
         {{"PRINTER", "Lab Z"}, {"DRIVER", "Unknown Driver"}}},
        {"a driver whose files are missing", "DRV:RXB Driver!0409!4352\r\nPRT:RXA PCL Driver!0409!Lab W!LPT1:\r\n", 357,
         {{"DRIVER", "RXB Driver"}}},
    };
    const char* png = std::getenv("RX_UI_PNG_DIR");
    for (const auto& l : langs) {
        TheSetupMang().SelectLanguage(l.lang);
        ASSERT_NE(std::u16string(TheSetupMang().GetLangIniPath()).find(l.folder), std::u16string::npos);
        for (const auto& f : failures) {
            SCOPED_TRACE(rx::ToUtf8(l.folder) + ": " + f.what);
            Write(u"C:\\Stage\\Restart.dat", f.record);
            const RestartOutcome r = ContinueUpdate(u"C:\\Stage");
            EXPECT_GE(r.errors, 1);
            const std::string said = filled(f.id, l.folder, f.fields);
            EXPECT_EQ(r.why.substr(0, said.size()), said) << r.why;
            for (const auto& [name, value] : f.fields) EXPECT_NE(r.why.find(value), std::string::npos) << r.why;
            if (l.japanese) {
                EXPECT_NE(r.why.find(l.japanese), std::string::npos) << r.why;
                EXPECT_NE(said, filled(f.id, u"0409", f.fields));
            }
            // The box the continuation shows it in: the failure, then that
            // the update goes on at the next logon; nothing of it is cut.
            const std::u16string box = MessageSentences({r.why}) + rx::FromUtf8(MediaText(296, l.folder));
            std::vector<rx::ui::FitProblem> problems;
            bool drawn = false;
            {
                rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                    if (q.kind != rx::ui::RequestKind::MessageBox) return rx::ui::DefaultResponse(q);
                    rx::ui::RenderedImage image;
                    drawn = rx::ui::RenderWindow(q.window, image, problems);
                    if (png && drawn && f.id == 357)
                        rx::ui::WritePng(image, std::string(png) + "/continue-" + rx::ToUtf8(l.folder) + ".png");
                    rx::ui::Response a;
                    a.answer = IDOK;
                    return a;
                });
                MessageBoxLang(box.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
            }
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
            std::filesystem::remove(Linux(u"C:\\Stage\\Restart.dat"));
        }
    }
    TheSetupMang().SelectLanguage(0x0409);
}

TEST_F(ContinueTest, AnEmptyFileOrOneThatBeginsWithAnEmptyLineIsDone) {
    LoadMedia();
    for (const char* contents : {"", "\r\nDRV:RXA PCL Driver!0409!4352\r\n"}) {
        Write(u"C:\\Stage\\Restart.dat", contents);
        RestartOutcome r = ContinueUpdate(u"C:\\Stage");
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(r.installed, 0);
        EXPECT_FALSE(std::filesystem::exists(Linux(u"C:\\Stage\\Restart.dat")));
    }
}

}  // namespace
