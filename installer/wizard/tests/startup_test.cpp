// The main dialog's start-up checks: which messages a system, the user's
// rights and Setup.ini give, in their order, and whether the wizard shows.
#include <gtest/gtest.h>

#include "wizard_fixture.h"

namespace {

// Runs Setup's start against made-up systems and altered media, and compares the message boxes it
// shows with the expected ones. Each case first puts the media files back, then writes its profile
// and changes, starts the app under a scripted responder and reads the recorded requests. The
// first test varies the system, the user's rights and Setup.ini; the second breaks the
// configuration or moves the media. Expected texts mostly come from the media by number, so they
// follow its wording.
class StartupTest : public WizardTest {};

// The rows come in pairs that differ in little. A power user with NeedAdmin=0 and NeedPoweruser=0
// is refused on xp with text 266 but let in on 2000, and xp lets him in once NeedPoweruser is 1.
TEST_F(StartupTest, ChecksTable) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string profile;
        Keys setupIni;
        // The start-up messages in order, without the question that Cancel brings up.
        std::vector<std::string> boxes;
        // Kept apart from boxes because a message need not end the start: nt4 without the LPR
        // monitor shows text 265 and then the wizard.
        bool shown;
    } cases[] = {
        {"windows 7 passes", "Profile=win7", {}, {}, true},
        {"windows 7 passes without vista", "Profile=win7", {{"SupportOSWinVS", "0"}}, {}, true},
        {"64-bit windows 7 needs vista x64", "Profile=win7x64", {{"SupportOSWinVSx64", "0"}}, {MediaText(273)},
         false},
        {"xp refuses a power user", "Profile=xp\nAdministrator=0\nPowerUser=1",
         {{"NeedAdmin", "0"}, {"NeedPoweruser", "0"}}, {MediaText(266)}, false},
        {"2000 takes a power user", "Profile=2000\nAdministrator=0\nPowerUser=1",
         {{"NeedAdmin", "0"}, {"NeedPoweruser", "0"}}, {}, true},
        {"xp with NeedPoweruser takes a power user", "Profile=xp\nAdministrator=0\nPowerUser=1",
         {{"NeedAdmin", "0"}, {"NeedPoweruser", "1"}}, {}, true},
        {"2000 with NeedAdmin refuses a power user", "Profile=2000\nAdministrator=0\nPowerUser=1", {},
         {MediaText(268)}, false},
        {"2000 refuses a plain user", "Profile=2000\nAdministrator=0", {{"NeedAdmin", "0"}},
         {MediaText(267)}, false},
        {"nt4 sp5 with ie 4.70", "Profile=nt4\nServicePack=5\nIEVersion=4.70",
         {{"SupportOSWinNT", "1"}, {"SupportPrintProtocol", "RAW"}}, {MediaText(269), MediaText(270)}, false},
        {"nt4 without the LPR monitor goes on", "Profile=nt4\nServicePack=6\nIEVersion=6.0",
         {{"SupportOSWinNT", "1"}}, {MediaText(265)}, true},
        {"too little disk space", "Profile=xp\nFreeSpaceMB=0", {}, {MediaText(271)}, false},
        {"a stopped spooler", "Profile=xp\nSpoolerState=stopped", {}, {MediaText(272)}, false},
        {"several failures all show", "Profile=xp\nAdministrator=0\nFreeSpaceMB=0\nSpoolerState=stopped", {},
         {MediaText(266), MediaText(271), MediaText(272)}, false},
        {"an unsupported system", "Profile=xp", {{"SupportOSWinXP", "0"}}, {MediaText(273)}, false},
    };
    const std::string setupIni = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetupIni changes the file on the media, so the original goes back first; otherwise
        // SupportOSWinVS=0 from the second row would still hold in later ones.
        rxtest::WriteFile(Linux(u"D:\\Setup.ini"), setupIni);
        SetupIni(c.setupIni);
        Profile(c.profile);
        rx::ui::ScriptedResponder r;
        // A shown wizard is left with Cancel and Yes.
        r.Then(rx::ui::RequestKind::Dialog, [](const rx::ui::Request& q) {
            rx::ui::Click(Visible(q.window, 1007));
            return Answered();
        });
        r.AnswerMessageBox(IDYES);
        rx::ui::ScopedResponder scope(r.AsResponder());
        RunApp();
        std::vector<std::string> boxes = Boxes(r);
        if (c.shown) {
            // The extra box is the question asked on Cancel, text 256. The assertion also keeps
            // back() from being called on an empty vector.
            ASSERT_EQ(boxes.size(), c.boxes.size() + 1);
            EXPECT_EQ(boxes.back(), MediaText(256));
            boxes.pop_back();
        }
        // Comparing whole vectors checks the order too: the row with several failures must give
        // 266, 271 and 272, so the checks go on after the first failure.
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::Dialog) > 0, c.shown);
    }
}

// A configuration Setup cannot use ends the start with one message that
// names the cause: a missing Setup.ini, a Driver.ini with no driver for this
// system or one whose path leads out of the media, a media folder whose name
// the ANSI code page cannot hold (the install library takes narrow paths).
TEST_F(StartupTest, ConfigurationFailures) {
    struct Case {
        const char* name;
        // Empty in the row that moves the media, where no file is touched.
        std::u16string file;
        std::string infPath;  // empty: the file is removed, else the component's InfPath line
        int text;             // the Lang.ini text of the message, 0 for box
        std::string box;
        UINT icon;
        // Any other value makes the test copy the media there and start Setup from the copy.
        std::u16string folder = u"D:";  // the media folder
    } cases[] = {
        {"no Setup.ini", u"D:\\Setup.ini", "", 0, "Load Setup.INI fail.", 0},
        {"a driver path outside the media", u"D:\\Drivers\\Driver.ini", "InfPath=..\\..\\Outside", 289, "",
         MB_ICONERROR},
        {"no driver for this system", u"D:\\Drivers\\Driver.ini", "Name=PCL Driver", 264, "", MB_ICONERROR},
        {"a media folder the code page cannot hold", u"", "", 290, "", MB_ICONERROR, u"D:\\\u0414isk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in every round, since the cases delete Setup.ini or rewrite Driver.ini.
        MediaOnD();
        Profile("Profile=xp");
        if (c.folder != u"D:") {
            std::filesystem::copy(RX_MEDIA_ROOT, Linux(c.folder), std::filesystem::copy_options::recursive);
            RxSetProgramPathW((c.folder + u"\\Setup.exe").c_str());
        } else if (c.infPath.empty()) {
            std::filesystem::remove(Linux(c.file));
        } else {
            std::string text = rxtest::ReadFile(Linux(c.file));
            size_t at = text.find("InfPath=");
            ASSERT_NE(at, std::string::npos);
            // Replaces the first InfPath line up to its line break, which stays. In the third row
            // it becomes a Name line, leaving that component without a path.
            text.replace(at, text.find('\n', at) - at, c.infPath);
            Write(c.file, text);
        }
        std::string box = c.text ? MediaText(c.text) : c.box;
        // Fills the placeholders that the message text contains and passes over the others; only
        // the first occurrence of each is replaced.
        for (auto [field, value] : {std::pair<std::string, std::string>{"%KEY%", "[Comp.1] InfPath"},
                                    {"%PATH%", "..\\..\\Outside"},
                                    {"%FOLDER%", rx::ToUtf8(c.folder)},
                                    {"%CHAR%", "\u0414"},
                                    {"%CODEPAGE%", "1252"}})
            if (size_t at = box.find(field); at != std::string::npos) box.replace(at, field.size(), value);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        RunApp();
        // Puts the program path back, or the case after a moved media folder would start from the
        // copy.
        RxSetProgramPathW(u"D:\\Setup.exe");
        // Exactly one box is allowed, and the assertion makes sure that Seen()[0] exists below.
        ASSERT_EQ(Boxes(r), std::vector<std::string>{box});
        // A percent sign left over means that the text has a placeholder the table above does not
        // fill.
        EXPECT_EQ(box.find('%'), std::string::npos) << box;
        // The mask 0xF0 keeps the icon bits of the message box style; 0 means a box without an
        // icon.
        EXPECT_EQ(r.Seen()[0].style & 0xF0, c.icon);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::Dialog), 0u);
    }
}

}  // namespace
