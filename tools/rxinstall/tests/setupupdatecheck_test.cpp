// Setup's "Check for Updates" as a person meets it, in English and in
// Japanese: each answer names what it found (a file the server does not
// have, one over the size limit, a server's status, a certificate that
// fails the check, no connection), and a driver on the web is offered only
// when it is newer than the installed driver, not only than the media's. A
// driver the person takes enables the update; one that is installed already
// is said so, and the update stays off. rxinstall's update of a signed
// Driver.ini that is for another driver says which.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fileserver.h"
#include "ltlib.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxinstallrun.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::FileServer;
using rxinstalltest::Outcome;
using rxinstalltest::Shell;

std::string Q(const std::string& s) { return rxinstalltest::Quote(s); }

Outcome In(const std::string& root, const std::string& line, const std::string& folder = {}) {
    return Shell("cd " + Q(folder.empty() ? root : folder) + " && RX_ROOT=" + Q(root) + " " + line);
}

// The served update source (the signed newer driver, 2.58.0.1, and the
// update fixture's other files) over http and over https with a
// certificate of its own, a media copy, and two state roots: the media's
// driver (2.57.0.1) installed with its printer on LPT1:, and the same after
// `rxinstall update` to 2.58.0.1 (made when first asked for).
class Prepared {
public:
    static Prepared& Get() {
        static Prepared p;
        return p;
    }
    bool ok() const { return ok_; }
    const std::string& media() const { return media_; }
    std::string Url(const std::string& path) const {
        return path.rfind("https:", 0) == 0 ? "https://127.0.0.1:" + std::to_string(secure_->port()) + path.substr(6)
               : path.rfind("http:", 0) == 0 ? path
                                             : base_ + path;
    }
    const std::string& Installed() const { return installed_; }
    const std::string& Served() const { return served_; }
    const std::string& Updated() {
        if (updated_.empty()) {
            const std::string root = folder_ + "/updated";
            EXPECT_EQ(Shell("cp -a " + Q(installed_) + " " + Q(root)).code, 0);
            const Outcome r = In(root, Q(RXINSTALL_PATH) + " update --media " + Q(media_) + " --url " +
                                           Q(base_ + "/good.ini"));
            EXPECT_EQ(r.code, 0) << r.out;
            if (r.code == 0) updated_ = root;
        }
        return updated_;
    }
    // A fresh copy of a prepared root.
    std::string Copy(const std::string& from, const std::string& name) const {
        const std::string to = folder_ + "/" + name;
        std::error_code ec;
        fs::remove_all(to, ec);
        EXPECT_EQ(Shell("cp -a " + Q(from) + " " + Q(to)).code, 0);
        return to;
    }
    // The media's update source ([Common] URL of its Driver.ini).
    void SetSource(const std::string& url) const {
        const std::string ini = media_ + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const size_t at = text.find("\nURL=");
        ASSERT_NE(at, std::string::npos);
        const size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 5, end - at - 5, url);
        rxtest::WriteFile(ini, text);
    }
    ~Prepared() {
        server_.reset();
        secure_.reset();
        std::error_code ec;
        if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(folder_, ec);
    }

private:
    Prepared() {
        folder_ = fs::temp_directory_path().string() + "/rxupdatecheck-" + std::to_string(getpid());
        fs::create_directories(folder_);
        served_ = folder_ + "/served";
        const std::string& served = served_;
        fs::create_directories(served);
        server_ = std::make_unique<FileServer>(served);
        if (server_->port() <= 0) return;
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        if (Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " " + Q(RX_MEDIA_ROOT) + " " + Q(served) + " " + base_ +
                  " " RX_UPDATE_KEY_DIR "/UpdateKey.key")
                .code != 0)
            return;
        const std::string cert = folder_ + "/cert.pem", key = folder_ + "/key.pem";
        if (Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                  "subjectAltName=IP:127.0.0.1 -keyout " + Q(key) + " -out " + Q(cert))
                .code != 0)
            return;
        secure_ = std::make_unique<FileServer>(served, cert, key);
        if (secure_->port() <= 0) return;
        media_ = folder_ + "/media";
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        installed_ = folder_ + "/installed";
        fs::create_directories(installed_);
        rxtest::WriteFile(installed_ + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        const Outcome install = In(installed_, Q(RXINSTALL_PATH) + " install --media " + Q(media_) + " --printer LPT1:");
        if (install.code != 0) {
            ADD_FAILURE() << install.out;
            return;
        }
        ok_ = true;
    }
    bool ok_ = false;
    std::string folder_, served_, base_, media_, installed_, updated_;
    std::unique_ptr<FileServer> server_, secure_;
};

// The last line of the setup menu's update choice (1136) the wizard printed.
std::string LastUpdateChoice(const std::string& out) {
    const size_t at = out.rfind("radio 1136 ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

struct Check {
    const char* what;
    const char* source;  // below the http server, "https:" + path, or a whole URL
    bool updated;        // the root with 2.58.0.1 installed
    const char* english;
    const char* japanese;
    bool offered;        // the newer driver is offered (and taken: Yes)
};

class SetupUpdateCheck : public ::testing::TestWithParam<Check> {
protected:
    void SetUp() override {
        if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
        ASSERT_TRUE(Prepared::Get().ok()) << "the installed root or the update source could not be made";
    }
};

}  // namespace

TEST_P(SetupUpdateCheck, TellsWhatItFound) {
    const Check& c = GetParam();
    Prepared& p = Prepared::Get();
    const std::string& from = c.updated ? p.Updated() : p.Installed();
    ASSERT_FALSE(from.empty());
    p.SetSource(p.Url(c.source));
    const std::string url = p.Url(c.source);
    for (const char* language : {"0409", "0411"}) {
        SCOPED_TRACE(language);
        const std::string root = p.Copy(from, std::string("run") + language);
        // Licence, readme, Check for Updates, and Yes when a driver is offered.
        rxtest::WriteFile(root + ".typed", std::string("click 1006\nclick 1143\nclick 1185\n") + (c.offered ? "yes\n" : ""));
        const Outcome r = In(root,
                             "RX_UI_RESPONDER=terminal ./Setup.exe /LANG:" + std::string(language) + " < " +
                                 Q(root + ".typed"),
                             p.media());
        fs::remove(root + ".typed");
        std::string said = std::string(language) == "0409" ? c.english : c.japanese;
        for (size_t at = said.find("%URL%"); at != std::string::npos; at = said.find("%URL%"))
            said.replace(at, 5, url);
        EXPECT_NE(r.out.find("] " + said), std::string::npos) << r.out;
        // No other cause in its place: the connection only when it failed.
        const char* connection = std::string(language) == "0409" ? "Check the Internet connection" : "インターネット接続";
        if (std::string(c.what) != "NoConnection") EXPECT_EQ(r.out.find(connection), std::string::npos) << r.out;
        // Update is on exactly when the newer driver was taken.
        const std::string choice = LastUpdateChoice(r.out);
        ASSERT_FALSE(choice.empty()) << r.out;
        EXPECT_EQ(choice.find("disabled") == std::string::npos, c.offered) << choice;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SetupUpdateCheck,
    ::testing::Values(
        Check{"NotOnTheServer", "/nothing.ini", false,
              "The driver information %URL% is not on its server (the server answered \"not found\", 404), so Setup "
              "cannot tell whether a newer printer driver exists.",
              "ドライバー情報 %URL% はサーバー上にありません (サーバーの応答: 見つかりません、404)。", false},
        Check{"OverTheLimitAnnounced", "/huge/2000000", false,
              "The driver information %URL% is larger than the 1048576 bytes that Setup reads, so Setup did not use "
              "it.",
              "ドライバー情報 %URL% は、セットアップが読み取る上限の 1048576 バイトを超えているため、使用しませんでした。",
              false},
        Check{"OverTheLimitUnannounced", "/endless/2000000", false,
              "The driver information %URL% is larger than the 1048576 bytes that Setup reads, so Setup did not use "
              "it.",
              "ドライバー情報 %URL% は、セットアップが読み取る上限の 1048576 バイトを超えているため、使用しませんでした。",
              false},
        Check{"AServerError", "/status/503/Driver.ini", false,
              "The server of %URL% did not send the driver information: it answered with the status 503. Try again "
              "later.",
              "%URL% のサーバーはドライバー情報を送信しませんでした (状態コード 503)。", false},
        Check{"ACertificateThatFailsTheCheck", "https:/clients.ini", false,
              "The server of %URL% failed the check of its certificate, so Setup did not take the driver information "
              "from it.",
              "%URL% のサーバーは証明書の確認に失敗したため、", false},
        Check{"NoConnection", "http://127.0.0.1:1/Driver.ini", false,
              "Setup could not get the driver information from the web. Check the Internet connection and try again.",
              "Web からドライバー情報を取得できませんでした。インターネット接続を確認して、もう一度お試しください。", false},
        Check{"AsOldAsTheMedia", "/old.ini", false, "This media already holds the newest printer driver.",
              "このメディアのプリンタードライバーが最新です。", false},
        Check{"AGoodIniIsOffered", "/good.ini", false, "A newer printer driver is available on the web.",
              "Web 上に新しいプリンタードライバーがあります。", true},
        // A later DriverDate over the media's own components: nothing the
        // update choice or rxinstall's update would update, so nothing is
        // offered, and the person is told why.
        Check{"ALaterDateOverTheSameComponents", "/stale.ini", false,
              "The printer driver installed on this computer (RXA PCL Driver 2.57.0.1) is not older than the one on "
              "the web, so there is nothing to update.",
              "このコンピューターにインストールされているプリンタードライバー (RXA PCL Driver 2.57.0.1) は Web "
              "上のものより古くないため、更新するものはありません。",
              false},
        Check{"TheInstalledDriverIsTheWebs", "/clients.ini", true,
              "The printer driver installed on this computer (RXA PCL Driver 2.58.0.1) is not older than the one on "
              "the web, so there is nothing to update.",
              "このコンピューターにインストールされているプリンタードライバー (RXA PCL Driver 2.58.0.1) は Web "
              "上のものより古くないため、更新するものはありません。",
              false},
        Check{"NewerThanTheInstalledDriver", "/clients.ini", false, "A newer printer driver is available on the web.",
              "Web 上に新しいプリンタードライバーがあります。", true}),
    [](const ::testing::TestParamInfo<Check>& i) { return std::string(i.param.what); });

// A signed Driver.ini whose driver is none that is installed here (its
// DriverName is another's): rxinstall's update names both drivers and
// changes nothing.
TEST(RxInstallUpdateSource, ADriverIniOfAnotherDriverIsNamed) {
    if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
    Prepared& p = Prepared::Get();
    ASSERT_TRUE(p.ok());
    std::string text = rxtest::ReadFile(p.Served() + "/good.ini");
    const size_t at = text.find("DriverName=RXA PCL Driver");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 25, "DriverName=RXZ Other Driver");
    rxtest::WriteFile(p.Served() + "/other.ini", text);
    ASSERT_EQ(Shell("openssl pkeyutl -sign -inkey " RX_UPDATE_KEY_DIR "/UpdateKey.key -rawin -in " +
                    Q(p.Served() + "/other.ini") + " -out " + Q(p.Served() + "/other.ini.sig"))
                  .code,
              0);
    const std::string root = p.Copy(p.Installed(), "other");
    const std::string url = p.Url("/other.ini");
    const Outcome r = In(root, Q(RXINSTALL_PATH) + " update --media " + Q(p.media()) + " --url " + Q(url));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("nothing to update: the Driver.ini of " + url +
                         " is for the driver \"RXZ Other Driver\", which is not installed here (the installed driver "
                         "is \"RXA PCL Driver\")\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("driver  is"), std::string::npos) << r.out;
    const Outcome listed = In(root, Q(RXINSTALL_PATH) + " list");
    EXPECT_NE(listed.out.find("driver\tRXA PCL Driver\t2.57.0.1\t"), std::string::npos) << listed.out;
}

// The update's offer and rxinstall's update read one comparison: a later
// DriverDate over the media's own components is nothing to update for
// either of them.
TEST(RxInstallUpdateSource, ALaterDateOverTheSameComponentsIsNothingToUpdate) {
    if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
    Prepared& p = Prepared::Get();
    ASSERT_TRUE(p.ok());
    const std::string root = p.Copy(p.Installed(), "stale");
    const std::string url = p.Url("/stale.ini");
    const Outcome r = In(root, Q(RXINSTALL_PATH) + " update --media " + Q(p.media()) + " --url " + Q(url));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("nothing to update: " + url + " holds no driver newer than the installed one\n"),
              std::string::npos)
        << r.out;
    const Outcome listed = In(root, Q(RXINSTALL_PATH) + " list");
    EXPECT_NE(listed.out.find("driver\tRXA PCL Driver\t2.57.0.1\t"), std::string::npos) << listed.out;
}

// A 2000/XP system whose driver is the web's (2.58.0.1) and whose NT 4.0
// client driver is the media's (2.57.0.1), offered the client driver's
// package of its own: Setup offers the newer driver, the update choice is
// on after Yes, the update list has the client driver's row, and the
// update puts the client driver of the web in place, as rxinstall's update
// of the same source does (the wizard's finished at the next logon).
TEST(RxInstallUpdateSource, AnOlderClientDriverIsOfferedAndUpdated) {
    if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
    Prepared& p = Prepared::Get();
    ASSERT_TRUE(p.ok());
    const std::string& updated = p.Updated();
    ASSERT_FALSE(updated.empty());
    p.SetSource(p.Url("/clients.ini"));
    // The NT 4.0 client driver beside the installed one, as the sharing
    // dialog adds it; then a root for the wizard and one for rxinstall.
    const std::string clients = p.Copy(updated, "client");
    {
        setenv("RX_ROOT", clients.c_str(), 1);
        LTforgetOSCode();
        LTinitLibrary();
        const std::string inf = rx::ToUtf8(rx::UnmapPath(p.media() + "/Drivers/RXPCL4/RXPCL4.INF"));
        const std::string source = rx::ToUtf8(rx::UnmapPath(p.media() + "/Drivers/RXPCL4"));
        DWORD reboot = 0;
        DRIVERFROMINF* record = nullptr;
        const int installed = LTInstallPrinterDriver(source.c_str(), inf.c_str(), "", 2, 2, &reboot, 0, &record,
                                                     nullptr, 0, 0);
        LTFreeDriverData(record);
        const int found = LTfindPrinterDriver("RXA PCL Driver", OSCODE_NT4);
        unsetenv("RX_ROOT");
        ASSERT_EQ(installed, 0);
        ASSERT_EQ(found, 1);
    }
    const std::string wizard = p.Copy(clients, "client-wizard"), command = p.Copy(clients, "client-command");
    // Licence, readme, Check for Updates (Yes), update, the list as it is
    // (Install), the warning and the restart question.
    rxtest::WriteFile(wizard + ".typed", "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\n"
                                         "click 1171\nok\nok\n");
    const Outcome r = In(wizard, "RX_UI_RESPONDER=terminal ./Setup.exe < " + Q(wizard + ".typed"), p.media());
    fs::remove(wizard + ".typed");
    EXPECT_NE(r.out.find("] A newer printer driver is available on the web."), std::string::npos) << r.out;
    const std::string choice = LastUpdateChoice(r.out);
    EXPECT_EQ(choice.find("disabled"), std::string::npos) << choice;
    EXPECT_NE(r.out.find("[x] RXA PCL Driver | - | 2.57.0.1 | 2.58.0.1 | NT4.0 |"), std::string::npos)
        << "the client driver's row\n" << r.out;
    // The update finishes at the next logon.
    const Outcome logon = In(wizard, "RX_UI_RESPONDER=terminal " + Q(RXLOGON_PATH) + " </dev/null");
    EXPECT_EQ(logon.code, 0) << logon.out;
    // rxinstall's update of the same source updates the client driver too.
    const Outcome c = In(command, Q(RXINSTALL_PATH) + " update --media " + Q(p.media()) + " --url " +
                                      Q(p.Url("/clients.ini")));
    EXPECT_EQ(c.code, 0) << c.out;
    EXPECT_NE(c.out.find("client driver\tRXA PCL Driver\t2.58.0.1\t"), std::string::npos) << c.out;
    // Both roots: the client driver of the web, the driver as it was.
    for (const std::string& root : {wizard, command}) {
        SCOPED_TRACE(root);
        const std::string unf = root + "/drivers/w32x86/2/RXPCL4.UNF";
        ASSERT_TRUE(fs::exists(unf));
        EXPECT_NE(rxtest::ReadFile(unf).find("DriverVer=08/01/2007,2.58.0.1"), std::string::npos);
        const Outcome listed = In(root, Q(RXINSTALL_PATH) + " list");
        EXPECT_NE(listed.out.find("driver\tRXA PCL Driver\t2.58.0.1\t"), std::string::npos) << listed.out;
    }
}
