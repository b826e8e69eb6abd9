// The setup menu: the newest-driver check against a loopback https server
// (a signed, newer Driver.ini is taken into use with Yes and the button goes
// grey; a missing one answers "not found"), and the IP group laid out by its
// measured texts from Vista on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "drvmang.h"
#include "pagemang.h"
#include "pagetable.h"
#include "setupmang.h"
#include "setupmenupages.h"
#include "updatefixtures.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

std::string LangOr(int id, const char* english) {
    WCHAR buf[1024];
    return LangText(id, buf, 1024) ? rx::ToUtf8(buf) : english;
}

class LatestDriverTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        keys_ = root_.path() + "/keys";
        srv_ = root_.path() + "/srv";
        std::filesystem::create_directories(keys_);
        std::filesystem::create_directories(srv_);
        ASSERT_TRUE(wutest::MakeCert(keys_, "ca"));
        // The media's own key (UpdateKey.pem beside Setup.ini), made with the build.
        Profile("Profile=xp\nInternetCAFile=" + keys_ + "/ca.pem");
        SetupIni({{"DisableWebupdate", "0"}});
        // The setup manager makes its work folders once per process: an
        // earlier test's folders are made again in this state root.
        for (const std::u16string& dir : {TheSetupMang().GetLatestDriverDir(), TheSetupMang().GetLatestToolDir()})
            if (!dir.empty()) std::filesystem::create_directories(Linux(dir));
    }
    void TearDown() override {
        LatestDownloadFlag() = 0;
        ::SetLatestDriverMode(0);
        WizardTest::TearDown();
    }
    // The media's Driver.ini names url; the server has a signed copy of it
    // with another date.
    void Publish(const std::string& url, const std::string& date) {
        std::string text = rxtest::ReadFile(Linux(u"D:\\Drivers\\Driver.ini"));
        for (size_t at = text.find("[Comp."); at != std::string::npos; at = text.find("[Comp.", at + 1)) {
            size_t end = text.find('\n', at);
            text.insert(end + 1, "CompDate=2006-0715\nCompURL=" + url + ".zip\n");
        }
        size_t u = text.find("\nURL=");
        ASSERT_NE(u, std::string::npos);
        text.replace(u + 1, text.find('\n', u + 1) - u - 1, "URL=" + url);
        Write(u"D:\\Drivers\\Driver.ini", text);
        std::string served = text;
        size_t d = served.find("\nDriverDate=");
        ASSERT_NE(d, std::string::npos);
        served.replace(d + 1, served.find('\n', d + 1) - d - 1, "DriverDate=" + date);
        rxtest::WriteFile(srv_ + "/Driver.ini", served);
        ASSERT_TRUE(wutest::Sign(srv_ + "/Driver.ini", RX_UPDATE_KEY_DIR "/UpdateKey.key"));
    }
    static HWND Item(int id) { return WizardPageTable()[22].page->GetDlgItem(id); }
    static void ToMenu(HWND main) {
        rx::ui::Click(Visible(main, 1006));
        if (ThePageMang().GetCurrent() == 32) rx::ui::Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
    }
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
    // The newest-driver check that cannot take what it fetched: the wizard
    // to the setup menu, a click on 1185 that leaves nothing taken and the
    // button usable; the message boxes shown.
    std::vector<std::string> CheckNothingTaken() {
        rx::ui::ScriptedResponder r;
        r.AnswerMessageBox(IDOK);
        bool ran = false;
        Run(
            [&](HWND main) {
                ToMenu(main);
                ran = true;
                ASSERT_TRUE(rx::ui::Click(Item(1185)));
                EXPECT_EQ(LatestDownloadFlag(), 0);
                EXPECT_FALSE(TheDrvMang().IsLatestDriverMode());
                EXPECT_TRUE(IsWindowEnabled(Item(1185)));
                EndDialog(main, IDCANCEL);
            },
            r);
        EXPECT_TRUE(ran);
        return Boxes(r);
    }
    std::string keys_, srv_;
};

TEST_F(LatestDriverTest, NewerDriverTakenWithYes) {
    wutest::Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    Publish(rx::ToUtf8(https.Url("files", "Driver.ini")), "2006-0801");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    bool ran = false;
    Run(
        [&](HWND main) {
            ToMenu(main);
            ran = true;
            ASSERT_TRUE(IsWindowEnabled(Item(1185)));
            ASSERT_TRUE(rx::ui::Click(Item(1185)));
            EXPECT_EQ(LatestDownloadFlag(), 1);
            EXPECT_TRUE(TheDrvMang().IsLatestDriverMode());
            EXPECT_FALSE(IsWindowEnabled(Item(1185)));
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
    ASSERT_FALSE(Boxes(r).empty());
    EXPECT_EQ(Boxes(r)[0], LangOr(26, "(Newer Driver exists.)"));
}

TEST_F(LatestDriverTest, MissingFileAnswersNotFound) {
    wutest::Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    const std::string url = rx::ToUtf8(https.Url("files", "Gone.ini"));
    Publish(url, "2006-0801");
    const std::vector<std::string> boxes = CheckNothingTaken();
    ASSERT_FALSE(boxes.empty());
    // The server's answer, not the Internet connection.
    std::string box = LangOr(311, "");
    box.replace(box.find("%URL%"), 5, url);
    box.replace(box.find("%CODE%"), 6, "404");
    EXPECT_EQ(boxes[0], box);
}

// A check that cannot tell which driver is newer says why: a file the
// server does not have, a signature that is missing or not the
// publisher's, a Driver.ini that does not load, a DriverDate that is no
// date; nothing is taken into use.
TEST_F(LatestDriverTest, EachFailureNamesItsCause) {
    wutest::Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    ASSERT_TRUE(wutest::MakeSigningKey(keys_, "stranger"));
    const std::string url = rx::ToUtf8(https.Url("files", "Driver.ini"));
    auto with = [](std::string text, const std::string& field, const std::string& value) {
        const size_t at = text.find(field);
        if (at != std::string::npos) text.replace(at, field.size(), value);
        return text;
    };
    struct Case {
        const char* what;
        std::function<void()> serve;  // changes what the server has after Publish
        int text;
        std::vector<std::pair<std::string, std::string>> fields;
    } cases[] = {
        {"the server has no such file", [&] { std::filesystem::remove(srv_ + "/Driver.ini"); }, 311,
         {{"%URL%", url}, {"%CODE%", "404"}}},
        {"no signature", [&] { std::filesystem::remove(srv_ + "/Driver.ini.sig"); }, 291, {{"%URL%", url}}},
        {"signed by another key",
         [&] { ASSERT_TRUE(wutest::Sign(srv_ + "/Driver.ini", keys_ + "/stranger.key")); }, 291, {{"%URL%", url}}},
        {"a Driver.ini that does not load",
         [&] {
             std::string text = rxtest::ReadFile(srv_ + "/Driver.ini");
             const size_t at = text.find("SearchSNMPID=");
             text.erase(at, text.find('\n', at) + 1 - at);
             rxtest::WriteFile(srv_ + "/Driver.ini", text);
             ASSERT_TRUE(wutest::Sign(srv_ + "/Driver.ini", RX_UPDATE_KEY_DIR "/UpdateKey.key"));
         },
         292, {{"%URL%", url}, {"%REASON%", "[Common] SearchSNMPID is missing"}}},
        {"a DriverDate that is no date", [] {}, 293, {{"%FILE%", url}, {"%DATE%", "banana"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Publish(url, c.text == 293 ? "banana" : "2006-0801");
        c.serve();
        const std::vector<std::string> boxes = CheckNothingTaken();
        std::string box = LangOr(c.text, "");
        for (const auto& [field, value] : c.fields) box = with(box, field, value);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], box);
        EXPECT_EQ(box.find('%'), std::string::npos) << box;
    }
}

class InstMenuLayoutTest : public WizardTest {};

TEST_F(InstMenuLayoutTest, IpGroupSizedByItsTextsFromVistaOn) {
    for (const char* profile : {"vista", "xp"}) {
        SCOPED_TRACE(profile);
        Profile(std::string("Profile=") + profile);
        SetupIni({{"IPAddress", "4,6"}});
        rx::ui::ScriptedResponder r;
        bool ran = false;
        r.Then(RequestKind::Dialog, [&](const Request& q) {
            HWND main = q.window;
            rx::ui::Click(Visible(main, 1006));
            if (ThePageMang().GetCurrent() == 32) rx::ui::Click(Visible(main, 1143));
            EXPECT_EQ(ThePageMang().GetCurrent(), 22);
            ran = true;
            auto* menu = static_cast<PageInstMenu*>(WizardPageTable()[22].page);
            HWND v4 = menu->GetDlgItem(1190), v6 = menu->GetDlgItem(1189);
            RECT r4{}, r6{};
            GetWindowRect(v4, &r4);
            GetWindowRect(v6, &r6);
            WCHAR t4[256] = {}, t6[256] = {};
            GetWindowTextW(v4, t4, 256);
            GetWindowTextW(v6, t6, 256);
            const bool vista = std::string(profile) == "vista";
            EXPECT_EQ(r4.right - r4.left == menu->MeasureText(v4, t4) + 20, vista);
            if (vista) {
                EXPECT_EQ(r6.right - r6.left, menu->MeasureText(v6, t6) + 20);
                EXPECT_EQ(r6.left, r4.right + 30);
            }
            EndDialog(main, IDCANCEL);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        RunApp();
        EXPECT_TRUE(ran);
    }
}

}  // namespace
