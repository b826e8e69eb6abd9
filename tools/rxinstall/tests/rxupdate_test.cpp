// The update end to end on the media as the build makes it, against a file
// server on loopback: the front door fetches, checks and installs the newer
// driver, and each printer keeps its port, its installed options and its
// document settings; hostile or failed downloads, and a settings export
// that fails, each stop with a clear message before anything of the
// installation changes. The wizard's update downloads the packages of the
// rows ticked in its list, and no other.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "ltlib.h"
#include "need.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "fileserver.h"
#include "personsettings.h"
#include "rxinstallrun.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;
using rxinstalltest::FileServer;
using rxinstalltest::PrinterValue;
using rxinstalltest::SetDocumentDefault;
using rxinstalltest::SetOwnPreferences;

// rxprint on an installed printer: its settings listed, after the given
// changes (--device, --set); exit code 2 when the driver refuses one.
Outcome RxPrintSettings(const std::string& printer, const std::vector<std::string>& changes) {
    std::string cmd = std::string(RXPRINT_PATH) + " --printer '" + printer + "' --list-settings";
    for (const auto& c : changes) cmd += " '" + c + "'";
    return Shell(cmd);
}

// The printers an installation reports ("printer\tNAME").
std::vector<std::string> PrintersIn(const std::string& out) {
    std::vector<std::string> names;
    for (size_t at = out.find("printer\t"); at != std::string::npos; at = out.find("printer\t", at + 1)) {
        if (at > 0 && out[at - 1] != '\n') continue;
        const size_t start = at + 8, end = out.find_first_of("\t\n", start);
        names.push_back(out.substr(start, end - start));
    }
    return names;
}

// A raw TCP printer port: takes one connection and keeps what it sends.
// Where another test of the program (another shard) listens on the same
// port, it waits for the port, up to two minutes.
class RawListener {
public:
    RawListener(const char* address, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        int bound = -1;
        for (int tries = 0; fd_ >= 0; ++tries) {
            bound = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            if (bound == 0 || errno != EADDRINUSE || tries >= 600) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (fd_ < 0 || bound != 0 || listen(fd_, 1) != 0) {
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[65536];
            for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) data_.append(buf, static_cast<size_t>(n));
            close(c);
        });
    }
    ~RawListener() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR), close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return fd_ >= 0; }
    std::string Take() {
        if (thread_.joinable()) thread_.join();
        return data_;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::string data_;
};


class RxUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        port_ = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port_) + "\n");
        served_ = root_.path() + "/served";
        fs::create_directories(served_);
        requests_ = root_.path() + "/requests.log";
        setenv("RX_FILESERVER_LOG", requests_.c_str(), 1);
        server_ = std::make_unique<FileServer>(served_);
        unsetenv("RX_FILESERVER_LOG");
        ASSERT_GT(server_->port(), 0);
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        Outcome made = Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " '" + media_ + "' '" + served_ + "' " + base_ +
                             " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        ASSERT_EQ(made.code, 0) << made.out;
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
        // The device's printer and its 2-up economy printer.
        Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2", "--economy", "2in1"});
        ASSERT_EQ(installed.code, 0) << installed.out;
        printers_ = PrintersIn(installed.out);
        ASSERT_EQ(printers_.size(), 2u) << installed.out;
    }
    std::string Snapshot() {
        Outcome s = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " '" + root_.path() + "'");
        EXPECT_EQ(s.code, 0) << s.out;
        return s.out;
    }
    rxtest::TempRoot root_;
    std::string media_, served_, base_, requests_;
    std::vector<std::string> printers_;
    int port_ = 0;
    std::unique_ptr<FileServer> server_;
    std::unique_ptr<Agent> agent_;
};

}  // namespace

namespace {

// The printer's own default (level 8), which other people's documents start from.
std::vector<BYTE> PrinterDefault(const std::string& printer) {
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD need = 0;
    GetPrinterW(h, 8, nullptr, 0, &need);
    std::vector<BYTE> record(need ? need : 1), dm;
    if (need && GetPrinterW(h, 8, record.data(), need, &need)) {
        const DEVMODEW* p = reinterpret_cast<const PRINTER_INFO_8W*>(record.data())->pDevMode;
        if (p) dm.assign(reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + p->dmSize + p->dmDriverExtra);
    }
    ClosePrinter(h);
    return dm;
}

// The driver's default for the printer now.
std::vector<BYTE> DocumentDefault(const std::string& printer) {
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    std::vector<BYTE> dm(size > 0 ? static_cast<size_t>(size) : 0);
    if (size <= 0 || DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                         DM_OUT_BUFFER) != IDOK)
        dm.clear();
    ClosePrinter(h);
    return dm;
}

const DEVMODEW* Dm(const std::vector<BYTE>& b) {
    return b.size() >= sizeof(DEVMODEW) ? reinterpret_cast<const DEVMODEW*>(b.data()) : nullptr;
}

}  // namespace

// Prints one page with a square on the printer with its default settings.
static ::testing::AssertionResult PrintSquare(const std::u16string& printer, const char16_t* document) {
    HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
    if (!dc) return ::testing::AssertionFailure() << "no DC for the printer";
    DOCINFOW doc{sizeof(DOCINFOW), document, nullptr, nullptr, 0};
    const bool printed = StartDocW(dc, &doc) > 0 && StartPage(dc) > 0 && Rectangle(dc, 100, 100, 400, 400) &&
                         EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    return printed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the page did not print";
}

TEST_F(RxUpdate, ReplacesTheDriverAndEachPrinterKeepsItsPortAndSettings) {
    // Each printer's settings: a document setting of its printing
    // preferences (long-edge duplex; landscape), the finisher installed in
    // its device sheet, so that stapling is accepted; the first printer's
    // user paper and directory-service value too.
    SetDocumentDefault(printers_[0], [](DEVMODEW* dm) {
        dm->dmDuplex = DMDUP_VERTICAL;
        dm->dmFields |= DM_DUPLEX;
    });
    SetDocumentDefault(printers_[1], [](DEVMODEW* dm) {
        dm->dmOrientation = DMORIENT_LANDSCAPE;
        dm->dmFields |= DM_ORIENTATION;
    });
    // The person's own printing preferences of the second printer: three
    // copies, on top of its landscape default.
    SetOwnPreferences(printers_[1], [](DEVMODEW* dm) {
        dm->dmCopies = 3;
        dm->dmFields |= DM_COPIES;
    });
    for (const std::string& p : printers_) {
        EXPECT_EQ(RxPrintSettings(p, {"--set", "130=on"}).code, 2) << p << ": stapling without the finisher";
        Outcome device = RxPrintSettings(p, {"--device", "804=Installed"});
        ASSERT_EQ(device.code, 0) << device.out;
        Outcome staple = RxPrintSettings(p, {"--set", "130=on"});
        ASSERT_EQ(staple.code, 0) << staple.out;
    }
    ASSERT_EQ(Dm(DocumentDefault(printers_[0]))->dmDuplex, DMDUP_VERTICAL);
    ASSERT_EQ(Dm(DocumentDefault(printers_[1]))->dmOrientation, DMORIENT_LANDSCAPE);
    std::u16string name = rx::FromUtf8(printers_[0]);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    BYTE paper[] = {'p', 'a', 'p', 'e', 'r', 3};
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper3"), REG_BINARY, paper, sizeof paper),
              static_cast<DWORD>(ERROR_SUCCESS));
    BYTE one = 1;
    ASSERT_EQ(SetPrinterDataExW(h, u"DsDriver", u"printDuplexSupported", REG_BINARY, &one, 1),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<std::vector<BYTE>> stored;
    ClosePrinter(h);
    for (const std::string& p : printers_) {
        std::u16string n = rx::FromUtf8(p);
        ASSERT_TRUE(OpenPrinterW(n.data(), &h, &pd));
        stored.push_back(PrinterValue(h, nullptr, u"HOLVE NT"));
        ClosePrinter(h);
    }

    Outcome updated = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    EXPECT_NE(updated.out.find("downloaded\n"), std::string::npos) << updated.out;
    EXPECT_EQ(updated.out.find("Membrix"), std::string::npos) << updated.out;
    for (const std::string& p : printers_)
        EXPECT_NE(updated.out.find("printer\t" + p + "\tIP_127.0.0.2\n"), std::string::npos) << updated.out;
    EXPECT_NE(rxtest::ReadFile(root_.path() + "/drivers/w32x86/3/RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
              std::string::npos);

    Outcome listed = RxInstall({"list"});
    for (const std::string& p : printers_)
        EXPECT_NE(listed.out.find("printer\t" + p + "\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("port\tIP_127.0.0.2_"), std::string::npos) << listed.out;  // no second port
    // Each printer's stored values, installed options and document settings
    // came back (the values first: a sheet's OK writes the user papers anew).
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    EXPECT_EQ(PrinterValue(h, nullptr, u"UDPaper3"), std::vector<BYTE>(paper, paper + sizeof paper));
    EXPECT_EQ(PrinterValue(h, u"DsDriver", u"printDuplexSupported"), std::vector<BYTE>{1});
    ClosePrinter(h);
    for (size_t i = 0; i < printers_.size(); ++i) {
        std::u16string n = rx::FromUtf8(printers_[i]);
        ASSERT_TRUE(OpenPrinterW(n.data(), &h, &pd));
        EXPECT_EQ(PrinterValue(h, nullptr, u"HOLVE NT"), stored[i]) << printers_[i];
        ClosePrinter(h);
    }
    EXPECT_EQ(Dm(DocumentDefault(printers_[0]))->dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(Dm(DocumentDefault(printers_[1]))->dmOrientation, DMORIENT_LANDSCAPE);
    // The person's preferences came back as the person's, not as everyone's.
    EXPECT_EQ(Dm(DocumentDefault(printers_[1]))->dmCopies, 3);
    ASSERT_NE(Dm(PrinterDefault(printers_[1])), nullptr);
    EXPECT_EQ(Dm(PrinterDefault(printers_[1]))->dmCopies, 1);
    EXPECT_EQ(Dm(PrinterDefault(printers_[1]))->dmOrientation, DMORIENT_LANDSCAPE);
    for (const std::string& p : printers_) {
        Outcome staple = RxPrintSettings(p, {"--set", "130=on"});
        EXPECT_EQ(staple.code, 0) << p << ": " << staple.out;
    }

    // A job with the printer's defaults is two-sided: read at the
    // printer's port (raw TCP to 127.0.0.2:9100) as a printer would.
    RawListener device("127.0.0.2", 9100);
    if (!device.ok()) RX_CANNOT_RUN() << "127.0.0.2:9100 stays taken (two minutes): the printed job is not checked";
    ASSERT_TRUE(PrintSquare(name, u"update check"));
    const std::string job = device.Take();
    EXPECT_NE(job.find("@PJL SET DUPLEX = ON"), std::string::npos) << job.substr(0, 2000);
}

// A printer whose settings cannot be saved for the new driver stops the
// update before anything is removed.
TEST_F(RxUpdate, ASettingsExportThatFailsStopsTheUpdateFirst) {
    fs::remove(root_.path() + "/drivers/w32x86/3/RXPCL/RXDRVIF.DLL");
    // Membrix.exe gets time to start (its 60 s on a clock 30 times faster).
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=30\r\n");
    const std::string before = Snapshot();
    Outcome r = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("the settings of the printer " + printers_[0] + " cannot be saved"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("RXDRVIF.DLL does not load"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no update was made"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(), before);
    for (const auto& e : fs::directory_iterator(root_.path() + "/temp"))
        EXPECT_NE(e.path().filename().string().rfind("QuilletUpdate", 0), 0u) << e.path();
}

// A server that answers after 3 s: on the test root's fast clock the
// download has 2 s and fails for the time limit; with UpdateTransferTimeout
// (seconds of real time) it is taken, and the update goes on to the
// Driver.ini's own fault (its DriverDate "banana").
TEST_F(RxUpdate, ASlowAnswerIsTakenWithinTheRealTimeLimitGiven) {
    const std::vector<std::string> update = {"update", "--media", media_, "--url", base_ + "/slow/3000/nodate.ini"};
    const Outcome fast = RxInstall(update);
    EXPECT_EQ(fast.code, 1) << fast.out;
    EXPECT_NE(fast.out.find("/slow/3000/nodate.ini failed: no answer within the time limit"), std::string::npos)
        << fast.out;
    rxtest::WriteFile(root_.path() + "/system.ini",
                      "[System]\r\nProfile=xp\r\nTimeScale=1000\r\nUpdateTransferTimeout=60\r\n");
    const Outcome given = RxInstall(update);
    EXPECT_EQ(given.code, 1) << given.out;
    EXPECT_EQ(given.out.find("no answer within the time limit"), std::string::npos) << given.out;
    EXPECT_NE(given.out.find("the DriverDate \"banana\" of the update's Driver.ini"), std::string::npos) << given.out;
}

TEST_F(RxUpdate, FailedOrHostileDownloadsChangeNothing) {
    const std::string before = Snapshot();
    struct Case {
        const char* url;  // below the server's base
        const char* message;
    };
    const Case cases[] = {
        {"/unsigned.ini", "is not signed"},
        {"/badsig.ini", "signature of the downloaded Driver.ini does not match"},
        {"/baddigest.ini", "does not match its digest"},
        {"/short.ini", "cut short"},
        {"/missing.ini", "not found (404)"},
        {"/nothing.ini", "not found (404)"},
        {"/hang/Driver.ini", "no answer within the time limit"},
        {"/dotdot.ini", "leaves its folder"},
        {"/absolute.ini", "leaves its folder"},
        {"/link.ini", "is a link"},
        {"/big.ini", "beyond the size limit"},
        {"/nodate.ini", "the DriverDate \"banana\" of the update's Driver.ini"},
        {"/notzip.ini", "the package is no zip or cabinet archive"},
    };
    for (const Case& c : cases) {
        Outcome r = RxInstall({"update", "--media", media_, "--url", base_ + c.url});
        EXPECT_EQ(r.code, 1) << c.url << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.url << ": " << r.out;
        EXPECT_EQ(r.out.find("(404) (404)"), std::string::npos) << c.url << ": " << r.out;
        EXPECT_EQ(Snapshot(), before) << c.url;
    }
    EXPECT_FALSE(fs::exists("/tmp/rx-update-evil.txt"));
    EXPECT_FALSE(fs::exists(root_.path() + "/evil.txt"));
    EXPECT_FALSE(fs::exists(root_.path() + "/temp/evil.txt"));
    // A certificate that fails the check is no update source either.
    Outcome tls = RxInstall({"update", "--media", media_, "--url", "https://127.0.0.1:" +
                                                                      std::to_string(server_->port()) + "/good.ini"});
    EXPECT_EQ(tls.code, 1) << tls.out;

    // Over https with a certificate of a test CA the update source is taken.
    // (Kept beside the state root, not in it: the snapshots compare every
    // file of the root.)
    const std::string certs = root_.path() + ".certs";
    fs::create_directories(certs);
    struct Gone {
        std::string folder;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } gone{certs};
    const std::string cert = certs + "/cert.pem", key = certs + "/key.pem";
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                    "subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "'").code,
              0);
    FileServer secure(served_, cert, key);
    ASSERT_GT(secure.port(), 0);
    Outcome viaTls = Shell("RX_CA_FILE='" + cert + "' " RXINSTALL_PATH " update --media '" + media_ +
                           "' --url https://127.0.0.1:" + std::to_string(secure.port()) + "/old.ini");
    EXPECT_EQ(viaTls.code, 0) << viaTls.out;
    EXPECT_NE(viaTls.out.find("nothing to update"), std::string::npos) << viaTls.out;

    // And over FTP.
    if (Shell("/usr/bin/python3 -c 'import pyftpdlib'").code == 0) {
        FileServer ftp(FileServer::Ftp{}, served_);
        ASSERT_GT(ftp.port(), 0);
        Outcome viaFtp = RxInstall({"update", "--media", media_, "--url",
                                    "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/old.ini"});
        EXPECT_EQ(viaFtp.code, 0) << viaFtp.out;
        EXPECT_NE(viaFtp.out.find("nothing to update"), std::string::npos) << viaFtp.out;
        Outcome badFtp = RxInstall({"update", "--media", media_, "--url",
                                    "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/unsigned.ini"});
        EXPECT_EQ(badFtp.code, 1) << badFtp.out;
        EXPECT_EQ(Snapshot(), before);
    } else {
        rxtest::LeftOut("pyftpdlib is missing (Debian package python3-pyftpdlib): the FTP source is not tried");
    }

    // Nothing newer (the media's own DriverDate): said so, with why, done;
    // nothing starts again, nothing changed.
    Outcome old = RxInstall({"update", "--media", media_, "--url", base_ + "/old.ini"});
    EXPECT_EQ(old.code, 0) << old.out;
    EXPECT_NE(old.out.find("nothing to update: the DriverDate 2006-0715 of " + base_ +
                           "/old.ini is not later than the media's (2006-0715): the media hold the newest driver\n"),
              std::string::npos)
        << old.out;
    EXPECT_EQ(old.out.find("Setup starts again"), std::string::npos) << old.out;
    EXPECT_EQ(old.out.find("restart"), std::string::npos) << old.out;
    EXPECT_EQ(Snapshot(), before);

    // With no driver of the media installed there is nothing to update: the
    // run says so before it downloads or removes anything, and leaves no
    // work folder behind.
    Outcome removed = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(removed.code, 0) << removed.out;
    Outcome none = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    EXPECT_EQ(none.code, 1) << none.out;
    EXPECT_NE(none.out.find("no driver of the media is installed"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("downloaded"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("MSG"), std::string::npos) << none.out;
    for (const auto& e : fs::directory_iterator(root_.path() + "/temp"))
        EXPECT_NE(e.path().filename().string().rfind("QuilletUpdate", 0), 0u) << e.path();
}

// The wizard's update, as a person types it in the terminal: the setup
// menu's newest-driver check takes the signed newer Driver.ini, whose driver
// and NT 4.0 client driver come from packages of their own; in the update
// list the driver's row is unticked and the client driver's row stays
// ticked: only the client driver's package is downloaded and only the
// client driver goes, the driver and its printers stay.
TEST_F(RxUpdate, TheWizardDownloadsThePackagesOfTheTickedRowsOnly) {
    // The NT 4.0 client driver beside the installed one, as the sharing
    // dialog adds it.
    LTforgetOSCode();
    LTinitLibrary();
    const std::string inf = rx::ToUtf8(rx::UnmapPath(media_ + "/Drivers/RXPCL4/RXPCL4.INF"));
    const std::string source = rx::ToUtf8(rx::UnmapPath(media_ + "/Drivers/RXPCL4"));
    DWORD reboot = 0;
    DRIVERFROMINF* record = nullptr;
    ASSERT_EQ(LTInstallPrinterDriver(source.c_str(), inf.c_str(), "", 2, 2, &reboot, 0, &record, nullptr, 0, 0), 0);
    LTFreeDriverData(record);
    ASSERT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_NT4), 1);
    // The media's update source is the loopback server.
    const std::string ini = media_ + "/Drivers/Driver.ini";
    std::string text = rxtest::ReadFile(ini);
    const size_t at = text.find("URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 60, "URL=" + base_ + "/clients.ini");
    rxtest::WriteFile(ini, text);

    // Licence, readme, the newest-driver check (yes), update, the list: the
    // first row (the driver) unticked, Install, the warning, the restart
    // question.
    rxtest::WriteFile(root_.path() + "/wizard.in", "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\n"
                                                   "row 1159 0\nkey 1159 space\nclick 1171\nok\nok\n");
    Outcome r = Shell("cd '" + media_ + "' && RX_UI_RESPONDER=terminal ./Setup.exe < '" + root_.path() + "/wizard.in'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[ ] RXA PCL Driver | " + printers_[0] + ", " + printers_[1] + " | 2.57.0.1 | 2.58.0.1 |"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[x] RXA PCL Driver | - | 2.57.0.1 | 2.58.0.1 | NT4.0 |"), std::string::npos)
        << "the client driver's row\n" << r.out;
    const std::string asked = fs::exists(requests_) ? rxtest::ReadFile(requests_) : std::string();
    EXPECT_NE(asked.find("/clients.ini\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("/nt4.zip\n"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("/rxpcl.zip"), std::string::npos) << asked;
    // The ticked client driver went for the update; the driver and its
    // printers stay.
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_NT4), 0) << r.out;
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP), 1) << r.out;
    const std::string listed = RxInstall({"list"}).out;
    for (const std::string& p : printers_)
        EXPECT_NE(listed.find("printer\t" + p + "\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed;
}

// The settings an uninstall kept come back with an install: the printer's
// installed options (the finisher: stapling is accepted) and its document
// settings (two-sided in a job read at its port). A folder without saved
// settings installs nothing.
TEST_F(RxUpdate, SettingsKeptByAnUninstallComeBackWithAnInstall) {
    const std::string& printer = printers_[0];
    SetDocumentDefault(printer, [](DEVMODEW* dm) {
        dm->dmDuplex = DMDUP_VERTICAL;
        dm->dmFields |= DM_DUPLEX;
    });
    Outcome device = RxPrintSettings(printer, {"--device", "804=Installed"});
    ASSERT_EQ(device.code, 0) << device.out;
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    const std::vector<BYTE> stored = PrinterValue(h, nullptr, u"HOLVE NT");
    ClosePrinter(h);

    const std::string keep = root_.path() + "/keep";
    Outcome removed = RxInstall({"uninstall", "--media", media_, "--keep-settings", keep});
    ASSERT_EQ(removed.code, 0) << removed.out;
    ASSERT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);

    // A folder that holds no saved settings: nothing is installed.
    const std::string empty = root_.path() + "/empty";
    fs::create_directories(empty);
    for (const std::string& folder : {empty, root_.path() + "/nothing"}) {
        Outcome refused = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2", "--settings", folder});
        EXPECT_EQ(refused.code, 2) << refused.out;
        EXPECT_NE(refused.out.find("--settings: the settings folder " + folder), std::string::npos) << refused.out;
        EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);
    }

    Outcome installed =
        RxInstall({"install", "--media", media_, "--printer", "127.0.0.2", "--economy", "2in1", "--settings", keep});
    ASSERT_EQ(installed.code, 0) << installed.out;
    for (const std::string& p : printers_)
        EXPECT_NE(installed.out.find("settings\t" + p + "\trestored\n"), std::string::npos) << installed.out;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    EXPECT_EQ(PrinterValue(h, nullptr, u"HOLVE NT"), stored);
    ClosePrinter(h);
    EXPECT_EQ(Dm(DocumentDefault(printer))->dmDuplex, DMDUP_VERTICAL);
    Outcome staple = RxPrintSettings(printer, {"--set", "130=on"});
    EXPECT_EQ(staple.code, 0) << "the finisher is installed again: " << staple.out;

    // A job with the printer's defaults is two-sided, read at its port.
    RawListener port("127.0.0.2", 9100);
    if (!port.ok()) RX_CANNOT_RUN() << "127.0.0.2:9100 stays taken (two minutes): the printed job is not checked";
    ASSERT_TRUE(PrintSquare(name, u"settings check"));
    const std::string job = port.Take();
    EXPECT_NE(job.find("@PJL SET DUPLEX = ON"), std::string::npos) << job.substr(0, 2000);
}

// Saved settings that cannot come back are named with their reason, the
// settings file and what is wrong with it, not a bare answer code: a value
// that is damaged, a file that holds no setting, a file that is gone. The
// printers are installed all the same, and the command ends with 1.
TEST_F(RxUpdate, SettingsThatCannotComeBackAreNamedWithTheirReason) {
    const std::string keep = root_.path() + "/keep";
    ASSERT_EQ(RxInstall({"uninstall", "--media", media_, "--keep-settings", keep}).code, 0);
    const std::string index = rxtest::ReadFile(keep + "/UPIINFO.DAT");
    // The settings file of the device's printer, as the index names it.
    const size_t name = index.find("PRTNAME1=" + printers_[0]);
    ASSERT_NE(name, std::string::npos) << index;
    const size_t info = index.find("PRTINFO1=");
    ASSERT_NE(info, std::string::npos) << index;
    const std::string file = index.substr(info + 9, index.find_first_of("\r\n", info) - info - 9);
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> spoil;
        const char* reason;
    } cases[] = {
        {"a damaged value",
         [](const std::string& p) {
             std::string text = rxtest::ReadFile(p);
             const size_t at = text.find("HOLVE NT=3,");
             ASSERT_NE(at, std::string::npos);
             text.replace(at + 11, 2, "zz");
             rxtest::WriteFile(p, text);
         },
         "holds a value that is damaged or not one of this driver's settings"},
        {"no setting at all", [](const std::string& p) { rxtest::WriteFile(p, "[Other]\r\nKey=1\r\n"); },
         "holds no setting of a printer"},
        {"the file is gone", [](const std::string& p) { fs::remove(p); }, "cannot be read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root_.path() + "/spoiled" + std::to_string(++n);
        fs::copy(keep, folder);
        c.spoil(folder + "/" + file);
        Outcome r = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2", "--settings", folder});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("the settings of the printer " + printers_[0] + " were not restored: the settings file "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(file + " " + c.reason), std::string::npos) << r.out;
        EXPECT_NE(RxInstall({"list"}).out.find("printer\t" + printers_[0] + "\t"), std::string::npos);
    }
}

// The printers of an updated driver that went with the spooler's store
// come back under their own names, and never on the media's older driver
// without a word: each door names the installation, then the update run
// again that gives them the driver they had; both, run as written, bring
// back the printers on the update's driver, and no door names them after.
TEST_F(RxUpdate, PrintersThatWentWithTheSpoolersStoreComeBackOnTheUpdatesDriver) {
    const Outcome updated = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    ASSERT_NE(RxInstall({"list"}).out.find("driver\tRXA PCL Driver\t2.58.0.1"), std::string::npos);
    const std::string spooler = root_.path() + "/spooler/spooler.db";
    for (const char* f : {"", "-wal", "-shm"}) fs::remove(spooler + f);
    auto backquoted = [](const std::string& out, const std::string& has) {
        std::vector<std::string> found;
        for (size_t open = out.find('`'); open != std::string::npos;) {
            const size_t close = out.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string command = out.substr(open + 1, close - open - 1);
            if (command.find(has) != std::string::npos && std::find(found.begin(), found.end(), command) == found.end())
                found.push_back(command);
            open = out.find('`', close + 1);
        }
        return found;
    };
    const std::string update = std::string(RXINSTALL_PATH) + " update --media " + rx::ShellWord(media_) + " --url " +
                               rx::ShellWord(base_ + "/good.ini");
    const Outcome met = RxInstall({"list"});
    for (const std::string& p : printers_)
        EXPECT_NE(met.out.find("Install the printer \"" + p + "\" on the port IP_127.0.0.2 again"), std::string::npos)
            << met.out;
    EXPECT_NE(met.out.find("Its driver was RXA PCL Driver 2.58.0.1, which an update installed"), std::string::npos)
        << met.out;
    EXPECT_NE(met.out.find("`" + update + "`"), std::string::npos) << met.out;
    const std::vector<std::string> installs = backquoted(met.out, " install --media ");
    ASSERT_EQ(installs.size(), printers_.size()) << met.out;
    for (auto c = installs.rbegin(); c != installs.rend(); ++c) {
        const Outcome back = Shell(*c + " < /dev/null");
        EXPECT_EQ(back.code, 0) << *c << "\n" << back.out;
    }
    // Back on the media's driver: said, with the update run again.
    const Outcome between = RxInstall({"list"});
    for (const std::string& p : printers_)
        EXPECT_NE(between.out.find("printer\t" + p + "\tIP_127.0.0.2\t"), std::string::npos) << between.out;
    EXPECT_NE(between.out.find("is back on the port IP_127.0.0.2, with the driver RXA PCL Driver 2.57"),
              std::string::npos)
        << between.out;
    EXPECT_NE(between.out.find("`" + update + "`"), std::string::npos) << between.out;
    const Outcome again = Shell(update + " < /dev/null");
    EXPECT_EQ(again.code, 0) << again.out;
    const Outcome after = RxInstall({"list"});
    EXPECT_NE(after.out.find("driver\tRXA PCL Driver\t2.58.0.1"), std::string::npos) << after.out;
    for (const std::string& p : printers_)
        EXPECT_NE(after.out.find("printer\t" + p + "\tIP_127.0.0.2\tRXA PCL Driver"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find(" install --media "), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find(" update --media "), std::string::npos) << after.out;
}
