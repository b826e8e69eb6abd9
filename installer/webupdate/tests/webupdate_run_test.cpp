// The newest-driver run over the built media on D:\ with a signed, newer
// Driver.ini in the LatestDriver folder: which components are newer, the
// rebuilt driver folder, and packages over https, http and ftp, with the
// refusals that leave the driver folder as the media has it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drvini.h"
#include "drvmang.h"
#include "drvupdate.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "setupmang.h"
#include "updatecheck.h"
#include "updatefixtures.h"
#include "wizardtext.h"
#include "wupsession.h"

namespace fs = std::filesystem;
using wutest::Server;

namespace {

const char kCommon[] =
    "[Common]\nPrinterName=VARSEL TORDANE RXA\nURL=\nDriverCodes=0409\nComponentNum=1\nCompMandatory=1\n"
    "CompDefault=1\nSearchUSBID=1A2B,0C01\nSearchSNMPID=1.3.6.1.4.1.98009.1.1.1\n";
const char kComp[] = "[Comp.1]\nType=INF\nDriverName=RXA PCL Driver\nName=PCL Driver\nCompVer=2.57.0.1\n"
                     "InfPath=RXPCL\nUninstInfo=RXPCL.UNF\n";

class WebUpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys_ = root_.path() + "/keys";
        srv_ = root_.path() + "/srv";
        fs::create_directories(keys_);
        fs::create_directories(srv_);
        ASSERT_TRUE(wutest::MakeCert(keys_, "ca"));
        ASSERT_TRUE(wutest::MakeSigningKey(keys_, "publisher"));
        ASSERT_TRUE(wutest::MakeSigningKey(keys_, "stranger"));
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nProfile=xp\nInternetCAFile=" + keys_ +
                                                            "/ca.pem\nUpdateKey=" + keys_ +
                                                            "/publisher.pub\nInternetStallTimeout=2\n");
        LTforgetOSCode();
        SetIniReadMode(IniReadMode::Auto);
        ReleaseIdleIniCache();
        RxSetProgramPathW(u"D:\\Setup.exe");
        d_ = rx::MapPath(std::u16string(u"D:\\"));
        fs::create_directories(d_);
        fs::copy(RX_MEDIA_ROOT, d_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The media's Driver.ini as a web-updatable package has it.
        rxtest::WriteFile(d_ + "/Drivers/Driver.ini", std::string(kCommon) + "DriverDate=2006-0715\n\n" + kComp +
                                                          "CompDate=2006-0715\nCompURL=none\n");
        // The media has the web update on.
        ASSERT_NE(rxtest::ReadFile(d_ + "/Setup.ini").find("DisableWebupdate=0"), std::string::npos);
        SetInstalledCodeLookup([](int, const std::u16string&, int) -> DWORD { return 0; });
        LTinitLibrary();
        setup_ = std::make_unique<SetupMang>();
        ASSERT_EQ(setup_->Load(u"D:\\Setup.ini"), 1);
        manager_ = std::make_unique<DrvMang>();
        ASSERT_EQ(manager_->LoadDriverIni(u"D:\\Drivers", 0x0409), 1);
        latest_ = rx::MapPath(setup_->GetLatestDriverDir());
        ASSERT_FALSE(latest_.empty());
    }
    void TearDown() override {
        ::SetLatestDriverMode(0);
        manager_.reset();
        setup_.reset();
        SetInstalledCodeLookup(nullptr);
        SetDrvIniSettings(DrvIniSettings{});
        RxSetProgramPathW(nullptr);
        ReleaseIdleIniCache();
        LTforgetOSCode();
    }
    // Writes, signs and takes into use the downloaded Driver.ini; comp is
    // what follows the component's fixed keys.
    void Publish(const std::string& comp, const std::string& extraSections = {}, const char* key = "publisher") {
        const std::string ini = latest_ + "/Driver.ini";
        rxtest::WriteFile(ini, std::string(kCommon) + "DriverDate=2006-0801\n\n" + kComp + comp + "\n" + extraSections);
        ASSERT_TRUE(wutest::Sign(ini, keys_ + "/" + key + ".key"));
        ReleaseIdleIniCache();
        ASSERT_EQ(manager_->LoadLatestDriverIni((setup_->GetLatestDriverDir() + u"\\Driver.ini").c_str(), 0x0409), 1);
        manager_->SetLatestDriverMode(true);
    }
    // The program's setup manager over the media, as the driver manager's
    // download runs over it: it makes its work folders once a process, so
    // a test after another (whose state root went) makes them again.
    void LoadTheSetupMang() {
        ASSERT_EQ(TheSetupMang().Load(u"D:\\Setup.ini"), 1);
        for (const std::u16string& dir : {TheSetupMang().GetLatestDriverDir(), TheSetupMang().GetLatestToolDir()})
            fs::create_directories(rx::MapPath(dir));
    }
    int Newer() {
        UPDATEENTRY* list = nullptr;
        int n = CheckNewerComponent(&list, *setup_, *manager_, nullptr);
        urls_.clear();
        for (int i = 0; i < n; ++i) urls_.push_back(rx::ToUtf8(list[i].url));
        FreeUpdateList(list, n > 0 ? n : 0);
        return n;
    }

    rxtest::TempRoot root_;
    std::string keys_, srv_, d_, latest_;
    std::unique_ptr<SetupMang> setup_;
    std::unique_ptr<DrvMang> manager_;
    std::vector<std::string> urls_;
};

TEST_F(WebUpdateRunTest, NewerComponentsByDateRevisionAndCode) {
    struct Case {
        const char* what;
        std::string comp, extra;
        int expect;
    } cases[] = {
        {"newer date", "CompDate=2006-0801\nCompURL=http://h/p.tar\n", "", 1},
        {"equal date, higher revision", "CompDate=2006-0716\nCompURL=http://h/p.tar\n", "", 1},
        {"older date", "CompDate=2006-0701\nCompURL=http://h/p.tar\n", "", 0},
        {"equal date, lower revision", "CompDate=2006-0714\nCompURL=http://h/p.tar\n", "", 0},
        {"no package URL", "CompDate=2006-0801\nCompURL=\n", "", 0},
        // Only the Vista lists are newer: not looked for when installing.
        {"Vista only", "CompDate=2006-0715\nCompURL=http://h/p.tar\n",
         "[Comp.1.VS]\nCompDate=2007-0101\n[Comp.1.VS64]\nCompDate=2007-0101\n", 0},
        // Two lists with their own package, the others one shared URL.
        {"URLs once each", "CompDate=2006-0801\nCompURL=http://h/p.tar\n",
         "[Comp.1.2K]\nCompURL=http://h/w2k.tar\n", 2},
    };
    for (const Case& c : cases) {
        Publish(c.comp, c.extra);
        EXPECT_EQ(Newer(), c.expect) << c.what;
    }
    EXPECT_EQ(urls_, (std::vector<std::string>{"http://h/p.tar", "http://h/w2k.tar"}));
}

// The components of an installed driver of another language are read in
// that language, unless the user chose the driver language on the install
// settings page (the driver manager's switch): then the chosen one holds.
TEST_F(WebUpdateRunTest, TheChosenDriverLanguageHoldsForTheComponentLists) {
    SetInstalledCodeLookup([](int, const std::u16string&, int) -> DWORD { return 0x0411; });
    Publish("CompDate=2006-0801\nCompURL=http://h/en.tar\n", "[Comp.1.ALL.0411]\nCompURL=http://h/ja.tar\n");
    EXPECT_EQ(Newer(), 1);
    EXPECT_EQ(urls_, (std::vector<std::string>{"http://h/ja.tar"}));
    manager_->DriverLangChosen() = 1;
    EXPECT_EQ(Newer(), 1);
    EXPECT_EQ(urls_, (std::vector<std::string>{"http://h/en.tar"}));
}

TEST_F(WebUpdateRunTest, UpdateFlowFollowsTheInstalledFamilies) {
    // XP x86: the running system's list, then the 9x and NT 4.0 clients the
    // installed records chose and the media has; 2000 only on 64-bit systems.
    Publish("CompDate=2006-0801\nCompURL=http://h/xp.tar\n",
            "[Comp.1.98]\nCompURL=http://h/98.tar\n[Comp.1.NT]\nCompURL=http://h/nt.tar\n"
            "[Comp.1.2K]\nCompURL=http://h/2k.tar\n");
    struct Case {
        const char* what;
        bool running, selected, otherChosen, mediaHasOthers;
        std::vector<std::string> expect;
    } cases[] = {
        {"installed and chosen", true, true, false, false, {"http://h/xp.tar"}},
        {"installed, not chosen", true, false, false, false, {}},
        {"clients chosen, on the media", false, false, true, true, {"http://h/98.tar", "http://h/nt.tar"}},
        {"clients chosen, not on the media", false, false, true, false, {}},
        {"everything", true, true, true, true, {"http://h/98.tar", "http://h/nt.tar", "http://h/xp.tar"}},
    };
    for (const Case& c : cases) {
        std::vector<UnfMang> records(kUnfMangCount);
        UnfMang& u = records[0];
        if (c.running) u.installedRunning = std::make_unique<UNFINFO>();
        u.selected = c.selected;
        u.others = std::make_unique<UNFINFO[]>(4);
        const int codes[] = {13, 0x500, 0x900};
        for (int i = 0; i < 3; ++i) {
            u.others[i].oscode = codes[i];
            u.otherSelected[i] = c.otherChosen;
            if (c.mediaHasOthers) {
                u.perOs[i].oscode = codes[i];
                u.perOs[i].path[0] = 'x';
            }
        }
        UPDATEENTRY* list = nullptr;
        int n = CheckNewerComponent(&list, *setup_, *manager_, records.data());
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i) got.push_back(rx::ToUtf8(list[i].url));
        FreeUpdateList(list, n > 0 ? n : 0);
        EXPECT_EQ(got, c.expect) << c.what;
    }
}

TEST_F(WebUpdateRunTest, SignedPackagesUnpackOverTheMediaCopy) {
    const std::string package = srv_ + "/rxpcl.tar";
    ASSERT_TRUE(wutest::MakeArchive(package, {{"RXPCL/RUVA6G2.INI", "new settings"}, {"RXPCL/sub/extra.txt", "extra"}}));
    const std::string digest = wutest::Sha256(package);
    Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key"), http("http", srv_), ftp("ftp", srv_);
    const std::string media = rxtest::ReadFile(d_ + "/Drivers/RXPCL/RUVA6G2.INI");
    for (const Server* s : {&https, &http, &ftp}) {
        const std::string url = rx::ToUtf8(s->Url("files", "rxpcl.tar"));
        fs::remove_all(latest_ + "/RXPCL");
        Publish("CompDate=2006-0801\nCompURL=" + url + "\nCompSHA256=" + digest + "\n");
        std::vector<DWORD> progress;
        int shown = -1, count = -1;
        EXPECT_EQ(DownloadNewestDriver(
                      *setup_, *manager_, nullptr,
                      [](void* u, DWORD p) { static_cast<std::vector<DWORD>*>(u)->push_back(p); }, &progress, &shown,
                      &count),
                  1)
            << url;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(rxtest::ReadFile(latest_ + "/RXPCL/RUVA6G2.INI"), "new settings") << url;
        EXPECT_EQ(rxtest::ReadFile(latest_ + "/RXPCL/sub/extra.txt"), "extra") << url;
        EXPECT_EQ(rxtest::ReadFile(latest_ + "/RXPCL/RXPCL.INF"), rxtest::ReadFile(d_ + "/Drivers/RXPCL/RXPCL.INF"));
        ASSERT_FALSE(progress.empty()) << url;
        EXPECT_EQ(progress.back(), 100u) << url;
    }
    EXPECT_NE(media, "new settings");
    EXPECT_EQ(rxtest::ReadFile(d_ + "/Drivers/RXPCL/RUVA6G2.INI"), media) << "the media stays as it was";
}

TEST_F(WebUpdateRunTest, UncheckedPackagesChangeNothing) {
    const std::string good = srv_ + "/good.tar", hostile = srv_ + "/hostile.tar";
    ASSERT_TRUE(wutest::MakeArchive(good, {{"RXPCL/RUVA6G2.INI", "new settings"}}));
    ASSERT_TRUE(wutest::MakeArchive(hostile, {{"RXPCL/RUVA6G2.INI", "new settings"}, {"../../escaped.txt", "x"}}));
    Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    const std::string goodUrl = rx::ToUtf8(https.Url("files", "good.tar"));
    const std::string hostileUrl = rx::ToUtf8(https.Url("files", "hostile.tar"));
    struct Case {
        const char* what;
        std::string comp;
        const char* key;
    } cases[] = {
        {"wrong digest", "CompURL=" + goodUrl + "\nCompSHA256=" + std::string(64, '0') + "\n", "publisher"},
        {"no digest", "CompURL=" + goodUrl + "\n", "publisher"},
        {"signed by another key", "CompURL=" + goodUrl + "\nCompSHA256=" + wutest::Sha256(good) + "\n", "stranger"},
        {"entry leaving its folder", "CompURL=" + hostileUrl + "\nCompSHA256=" + wutest::Sha256(hostile) + "\n",
         "publisher"},
        {"404", "CompURL=" + rx::ToUtf8(https.Url("files", "gone.tar")) + "\nCompSHA256=" + wutest::Sha256(good) + "\n",
         "publisher"},
    };
    const std::string media = rxtest::ReadFile(d_ + "/Drivers/RXPCL/RUVA6G2.INI");
    for (const Case& c : cases) {
        fs::remove_all(latest_ + "/RXPCL");
        if (std::string(c.key) == "publisher") {
            Publish("CompDate=2006-0801\n" + c.comp);
        } else {
            // Loaded while trusted, then found re-signed by a stranger.
            Publish("CompDate=2006-0801\n" + c.comp);
            ASSERT_TRUE(wutest::Sign(latest_ + "/Driver.ini", keys_ + "/stranger.key"));
        }
        int shown = -1, count = -1;
        EXPECT_EQ(DownloadNewestDriver(*setup_, *manager_, nullptr, nullptr, nullptr, &shown, &count), 0) << c.what;
        EXPECT_EQ(count, 1) << c.what;
        EXPECT_EQ(rxtest::ReadFile(latest_ + "/RXPCL/RUVA6G2.INI"), media) << c.what;
        EXPECT_FALSE(fs::exists(rx::TempDirectory() + "/escaped.txt")) << c.what;
    }
    // The work folders of the runs are gone; LatestDriver's own folder stays,
    // with the owner file by which this process holds it.
    const fs::path own = fs::path(latest_).parent_path();
    for (const auto& e : fs::directory_iterator(rx::TempDirectory()))
        EXPECT_EQ(e.path().filename().string().rfind("Quillet", 0) == 0 && e.path() != own &&
                      e.path() != fs::path(own.string() + ".owner"),
                  false)
            << e.path();
}

TEST_F(WebUpdateRunTest, WebDownloadRunsTheNewestDriverRunAndTellsItsOutcome) {
    // The driver manager's download runs over the program's setup manager.
    ASSERT_EQ(TheSetupMang().Load(u"D:\\Setup.ini"), 1);
    const std::string latest = rx::MapPath(TheSetupMang().GetLatestDriverDir());
    const std::string package = srv_ + "/rxpcl.tar";
    ASSERT_TRUE(wutest::MakeArchive(package, {{"RXPCL/RUVA6G2.INI", "new settings"}}));
    rxtest::WriteFile(srv_ + "/notarchive.tar", "this is a text, no archive\n");
    Server http("http", srv_);
    const std::string url = rx::ToUtf8(http.Url("files", "rxpcl.tar"));
    const std::string text = rx::ToUtf8(http.Url("files", "notarchive.tar"));
    static int restarts = 0;
    SetRestartHandler([] { ++restarts; });
    std::vector<std::string> boxes;
    rx::ui::ScopedResponder say([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox) boxes.push_back(rx::ToUtf8(q.text));
        return rx::ui::DefaultResponse(q);
    });
    struct Case {
        const char* what;
        std::string comp;
        int result, restarts;
        const char* box;  // a part of the Lang.ini text of the one box shown (279, 280, 294, 295), or none
        const char* settings;
    } cases[] = {
        {"newer package", "CompDate=2006-0801\nCompURL=" + url + "\nCompSHA256=" + wutest::Sha256(package) + "\n", 1, 0,
         nullptr, "new settings"},
        {"nothing newer", "CompDate=2006-0701\nCompURL=" + url + "\n", 0, 1, "No newer printer driver was found", nullptr},
        // A package that is not the signed one, or one the signed Driver.ini
        // gives no digest for, is named as such; nothing starts again.
        {"wrong digest", "CompDate=2006-0801\nCompURL=" + url + "\nCompSHA256=" + std::string(64, '0') + "\n", 0, 0,
         "is not the one the signed driver information names", nullptr},
        {"no digest", "CompDate=2006-0801\nCompURL=" + url + "\n", 0, 0,
         "is not the one the signed driver information names", nullptr},
        // A package that is no archive is named as such; nothing starts
        // again, the wizard goes on with the media's driver.
        {"no archive", "CompDate=2006-0801\nCompURL=" + text + "\nCompSHA256=" + wutest::Sha256(srv_ + "/notarchive.tar") + "\n",
         0, 0, "is not an archive that Setup can unpack", nullptr},
    };
    for (const Case& c : cases) {
        restarts = 0;
        boxes.clear();
        fs::remove_all(latest + "/RXPCL");
        Publish(c.comp);
        EXPECT_EQ(manager_->WebDownload(nullptr), c.result) << c.what;
        EXPECT_EQ(restarts, c.restarts) << c.what;
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        if (c.settings) {
            EXPECT_EQ(rxtest::ReadFile(latest + "/RXPCL/RUVA6G2.INI"), c.settings) << c.what;
        }
    }
    SetRestartHandler(nullptr);
}

// A package refused while it is unpacked is named in the wizard's language,
// with its entry: English, and Japanese under /LANG:0411.
TEST_F(WebUpdateRunTest, APackageRefusalSpeaksTheWizardsLanguage) {
    LoadTheSetupMang();
    const std::string hostile = srv_ + "/hostile.tar";
    ASSERT_TRUE(wutest::MakeArchive(hostile, {{"RXPCL/RUVA6G2.INI", "new settings"}, {"../../escaped.txt", "x"}}));
    Server http("http", srv_);
    const std::string url = rx::ToUtf8(http.Url("files", "hostile.tar"));
    SetRestartHandler([] {});
    std::vector<std::string> boxes;
    rx::ui::ScopedResponder say([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox) boxes.push_back(rx::ToUtf8(q.text));
        return rx::ui::DefaultResponse(q);
    });
    struct Case {
        WORD language;
        const char* says;
    } const cases[] = {{0x0409, "holds the entry ../../escaped.txt, which leads out of its folder"},
                       {0x0411, "\u306E\u9805\u76EE ../../escaped.txt \u306F\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u306E"
                                "\u30D5\u30A9\u30EB\u30C0\u30FC\u306E\u5916"}};
    for (const Case& c : cases) {
        TheSetupMang().SelectLanguage(c.language);
        ASSERT_EQ(TheSetupMang().GetCurLangId(), c.language);
        boxes.clear();
        Publish("CompDate=2006-0801\nCompURL=" + url + "\nCompSHA256=" + wutest::Sha256(hostile) + "\n");
        EXPECT_EQ(manager_->WebDownload(nullptr), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(url), std::string::npos) << boxes[0];
        EXPECT_FALSE(fs::exists(rx::TempDirectory() + "/escaped.txt"));
    }
    TheSetupMang().SelectLanguage(0x0409);
    SetRestartHandler(nullptr);
}

// An entry that cannot be written is named in the wizard's language with
// its cause where the language has words for it (a full disk), and with no
// text of the system's in another language.
TEST_F(WebUpdateRunTest, AnEntryNotWrittenIsNamedInTheWizardsLanguage) {
    ASSERT_EQ(TheSetupMang().Load(u"D:\\Setup.ini"), 1);
    struct Case {
        WORD language;
        int error;
        std::string says;   // the message's own text
        std::string cause;  // the full disk's words, or "" for none
    } const cases[] = {
        {0x0409, EACCES, "cannot be written. The printer driver was not updated.", ""},
        {0x0409, ENOSPC, "cannot be written. The printer driver was not updated.",
         "\r\n\r\nThere is not enough free disk space to install the printer driver."},
        {0x0411, EACCES, "\u3092\u66F8\u304D\u8FBC\u3081\u307E\u305B\u3093\u3002", ""},
        {0x0411, ENOSPC, "\u3092\u66F8\u304D\u8FBC\u3081\u307E\u305B\u3093\u3002",
         "\r\n\r\n\u30D7\u30EA\u30F3\u30BF\u30FC\u30C9\u30E9\u30A4\u30D0\u30FC\u3092"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + std::strerror(c.error));
        TheSetupMang().SelectLanguage(c.language);
        ASSERT_EQ(TheSetupMang().GetCurLangId(), c.language);
        UnpackProblem problem;
        problem.rule = UnpackRule::NotWritten;
        problem.entry = "RXPCL/RXPCL.DLL";
        problem.error = c.error;
        const std::string text = rx::ToUtf8(UnpackProblemText(TheSetupMang(), u"http://example/p.tar", problem));
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("RXPCL/RXPCL.DLL"), std::string::npos) << text;
        EXPECT_EQ(text.find("%"), std::string::npos) << text;
        EXPECT_EQ(text.find(std::strerror(c.error)), std::string::npos) << text;
        if (c.cause.empty())
            EXPECT_EQ(text.find("\r\n"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    }
    TheSetupMang().SelectLanguage(0x0409);
}

}  // namespace

namespace {

// The package that cannot be downloaded, told once in the wizard's language
// with its address, and never by the internet layer's own text: a server
// that has no such file (the failed download's message names it first, and
// Setup starts again with the media's driver), a connection that ends
// before any answer (told as the connection; nothing starts again).
TEST_F(WebUpdateRunTest, APackageNotDownloadedIsNamedWithItsAddressInTheWizardsLanguage) {
    LoadTheSetupMang();
    const std::string package = srv_ + "/rxpcl.tar";
    ASSERT_TRUE(wutest::MakeArchive(package, {{"RXPCL/RUVA6G2.INI", "new settings"}}));
    Server http("http", srv_);
    static int restarts = 0;
    SetRestartHandler([] { ++restarts; });
    std::vector<std::string> boxes;
    rx::ui::ScopedResponder say([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox) boxes.push_back(rx::ToUtf8(q.text));
        return rx::ui::DefaultResponse(q);
    });
    struct Case {
        WORD language;
        std::string url;
        std::vector<std::string> says;  // each in the one box shown
        int restarts;
    } const cases[] = {
        {0x0409, rx::ToUtf8(http.Url("files", "gone.tar")),
         {"The printer driver package %URL% is not on its server (the server answered \"not found\", 404), so the "
          "printer driver was not updated.",
          "The newest printer driver could not be downloaded."},
         1},
        {0x0411, rx::ToUtf8(http.Url("files", "gone.tar")),
         {"\u30D7\u30EA\u30F3\u30BF\u30FC\u30C9\u30E9\u30A4\u30D0\u30FC\u306E\u30D1\u30C3\u30B1\u30FC\u30B8 %URL% "
          "\u306F\u30B5\u30FC\u30D0\u30FC\u4E0A\u306B\u3042\u308A\u307E\u305B\u3093",
          "404"},
         1},
        {0x0409, rx::ToUtf8(http.Url("closed", "rxpcl.tar")),
         {"Setup could not download the printer driver package %URL%: the connection failed, was cut short or got "
          "no answer, so the printer driver was not updated."},
         0},
        {0x0411, rx::ToUtf8(http.Url("closed", "rxpcl.tar")),
         {"\u30D7\u30EA\u30F3\u30BF\u30FC\u30C9\u30E9\u30A4\u30D0\u30FC\u306E\u30D1\u30C3\u30B1\u30FC\u30B8 %URL% "
          "\u3092\u30C0\u30A6\u30F3\u30ED\u30FC\u30C9\u3067\u304D\u307E\u305B\u3093\u3067\u3057\u305F"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.url);
        TheSetupMang().SelectLanguage(c.language);
        ASSERT_EQ(TheSetupMang().GetCurLangId(), c.language);
        boxes.clear();
        restarts = 0;
        Publish("CompDate=2006-0801\nCompURL=" + c.url + "\nCompSHA256=" + wutest::Sha256(package) + "\n");
        EXPECT_EQ(manager_->WebDownload(nullptr), 0);
        EXPECT_EQ(restarts, c.restarts);
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        for (std::string said : c.says) {
            if (const size_t at = said.find("%URL%"); at != std::string::npos) said.replace(at, 5, c.url);
            EXPECT_NE(boxes[0].find(said), std::string::npos) << boxes[0];
        }
        // Only the product's own words: no placeholder, nothing of the
        // internet layer's (which speaks English).
        EXPECT_EQ(boxes[0].find('%'), std::string::npos) << boxes[0];
        if (c.language == 0x0411)
            for (const char* english : {"server", "Server", "connection", "reply", "error"})
                EXPECT_EQ(boxes[0].find(english), std::string::npos) << boxes[0];
    }
    // The other causes, in both languages: another status of the server, a
    // certificate that failed the check, an ftp server without the file.
    struct Cause {
        WORD language;
        std::u16string text;
        const char* says;
    };
    const std::u16string url = u"https://example.test/p.zip";
    for (WORD language : {WORD{0x0409}, WORD{0x0411}}) {
        TheSetupMang().SelectLanguage(language);
        const bool en = language == 0x0409;
        const Cause causes[] = {
            {language, PackageStatusText(TheSetupMang(), url, 503),
             en ? "it answered with the status 503" : "(\u72B6\u614B\u30B3\u30FC\u30C9 503)"},
            {language, PackageFetchFailureText(TheSetupMang(), url, ERROR_INTERNET_SEC_CERT_ERRORS, u"SSL: bad cert"),
             en ? "failed the check of its certificate" : "\u8A3C\u660E\u66F8\u306E\u78BA\u8A8D\u306B\u5931\u6557"},
            {language,
             PackageFetchFailureText(TheSetupMang(), url, ERROR_INTERNET_EXTENDED_ERROR, u"550 No such file"),
             en ? "is not on its server (the server answered \"not found\", 550)"
                : "\u898B\u3064\u304B\u308A\u307E\u305B\u3093\u3001550"},
        };
        for (const Cause& c : causes) {
            const std::string text = rx::ToUtf8(c.text);
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find(rx::ToUtf8(url)), std::string::npos) << text;
            EXPECT_EQ(text.find("SSL"), std::string::npos) << text;
            EXPECT_EQ(text.find("No such"), std::string::npos) << text;
        }
    }
    TheSetupMang().SelectLanguage(0x0409);
    SetRestartHandler(nullptr);
}

}  // namespace

namespace {

// The clauses the download builds into the wizard's messages, in its
// language: a package the server does not have, one that cannot be
// written, and the system's causes by kind. The Japanese holds none of the
// English words; the English says the same.
TEST_F(WebUpdateRunTest, TheDownloadsClausesSpeakTheWizardsLanguage) {
    LoadTheSetupMang();
    Server http("http", srv_);
    const std::u16string gone = http.Url("files", "gone.tar");
    struct Case {
        WORD language;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } const cases[] = {
        {0x0409,
         {"the download of " + rx::ToUtf8(gone) + " failed: not found (404)", std::strerror(ENOSPC),
          std::strerror(EACCES)},
         {}},
        {0x0411,
         // のダウンロードに失敗しました: 見つかりません (404); ディスクの空き領域が足りません;
         // アクセスが拒否されました
         {rx::ToUtf8(gone) +
              " \xE3\x81\xAE\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\xAB"
              "\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F: \xE8\xA6\x8B\xE3\x81\xA4"
              "\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93 (404)",
          "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\xAE\xE7\xA9\xBA\xE3\x81\x8D\xE9\xA0\x98\xE5\x9F"
          "\x9F\xE3\x81\x8C\xE8\xB6\xB3\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93",
          "\xE3\x82\xA2\xE3\x82\xAF\xE3\x82\xBB\xE3\x82\xB9\xE3\x81\x8C\xE6\x8B\x92\xE5\x90\xA6\xE3\x81\x95\xE3\x82"
          "\x8C\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F"},
         {"download", "failed", "not found", "space", "denied", "Permission"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TheSetupMang().SelectLanguage(c.language);
        ASSERT_EQ(TheSetupMang().GetCurLangId(), c.language);
        const std::string file = srv_ + "/fetched.tmp";
        std::FILE* f = std::fopen(file.c_str(), "w+b");
        ASSERT_NE(f, nullptr);
        std::string why;
        EXPECT_EQ(FetchUrlToFile(gone, f, &why, 10000), 0);
        std::fclose(f);
        const std::string told = why + "; " + WizardSystemCause(ENOSPC) + "; " + WizardSystemCause(EACCES);
        for (const std::string& said : c.says) EXPECT_NE(told.find(said), std::string::npos) << said << "\n" << told;
        for (const std::string& english : c.never) EXPECT_EQ(told.find(english), std::string::npos) << told;
        EXPECT_EQ(told.find('%'), std::string::npos) << told;
    }
    TheSetupMang().SelectLanguage(0x0409);
}

}  // namespace
