// The front door's update end to end, against a file server on loopback:
// the newer driver is fetched, checked and installed, and the printer keeps
// its port and settings; hostile or failed downloads each stop with a clear
// message before anything of the installation changes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out;
};

// A command line of the test's own texts (RX_ROOT is inherited).
Outcome Shell(const std::string& line) {
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Outcome RxInstall(const std::vector<std::string>& args) {
    std::string cmd = RXINSTALL_PATH;
    for (const auto& a : args) cmd += " '" + a + "'";
    return Shell(cmd);
}

// fileserver.py (or, with ftp set, ftpserver.py under the system's Python,
// which has pyftpdlib) on loopback, serving a folder.
class FileServer {
public:
    struct Ftp {};
    FileServer(Ftp, const std::string& folder) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", RX_FTPSERVER_PY, folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
    }
    explicit FileServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            if (cert.empty())
                execlp("python3", "python3", RX_FILESERVER_PY, folder.c_str(), static_cast<char*>(nullptr));
            else
                execlp("python3", "python3", RX_FILESERVER_PY, folder.c_str(), cert.c_str(), key.c_str(),
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
    }
    ~FileServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A raw TCP printer port: takes one connection and keeps what it sends.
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
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0) {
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

std::vector<BYTE> PrinterValue(HANDLE h, const char16_t* key, const char16_t* name) {
    std::vector<BYTE> data(16384);
    DWORD type = 0, need = 0;
    DWORD rc = key ? GetPrinterDataExW(h, key, name, &type, data.data(), 16384, &need)
                   : GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, data.data(), 16384, &need);
    data.resize(rc == ERROR_SUCCESS ? need : 0);
    return data;
}

class RxUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        port_ = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port_) + "\n");
        ASSERT_EQ(Shell("python3 " RX_UPDATEFIXTURE_PY " media '" + media_ + "' " RX_SETTINGS_DLL).code, 0);
        served_ = root_.path() + "/served";
        fs::create_directories(served_);
        server_ = std::make_unique<FileServer>(served_);
        ASSERT_GT(server_->port(), 0);
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        Outcome made = Shell("python3 " RX_UPDATEFIXTURE_PY " serve '" + media_ + "' '" + served_ + "' " + base_);
        ASSERT_EQ(made.code, 0) << made.out;
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
        Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
        ASSERT_EQ(installed.code, 0) << installed.out;
    }
    std::string Snapshot() {
        Outcome s = Shell("python3 " RX_SNAPSHOT_PY " '" + root_.path() + "'");
        EXPECT_EQ(s.code, 0) << s.out;
        return s.out;
    }
    rxtest::TempRoot root_;
    std::string media_, served_, base_;
    int port_ = 0;
    std::unique_ptr<FileServer> server_;
    std::unique_ptr<Agent> agent_;
};

}  // namespace

TEST_F(RxUpdate, ReplacesTheDriverAndThePrinterKeepsItsPortAndSettings) {
    // The printer's settings: a long-edge duplex default, a user paper and a
    // directory-service value.
    std::u16string name = u"Lab Printer";
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> defaults(static_cast<size_t>(size)), duplex(static_cast<size_t>(size));
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(defaults.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    auto* in = reinterpret_cast<DEVMODEW*>(defaults.data());
    in->dmDuplex = DMDUP_VERTICAL;
    in->dmFields |= DM_DUPLEX;
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(duplex.data()), in,
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    ASSERT_EQ(reinterpret_cast<DEVMODEW*>(duplex.data())->dmDuplex, DMDUP_VERTICAL);
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, duplex.data(), static_cast<DWORD>(size)),
              static_cast<DWORD>(ERROR_SUCCESS));
    {
        // The printer's default, as the installer's "edit defaults" stores it.
        DWORD need = 0;
        GetPrinterW(h, 2, nullptr, 0, &need);
        std::vector<BYTE> record(need);
        ASSERT_TRUE(GetPrinterW(h, 2, record.data(), need, &need));
        auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
        pi->pDevMode = reinterpret_cast<DEVMODEW*>(duplex.data());
        ASSERT_TRUE(SetPrinterW(h, 2, record.data(), 0));
    }
    BYTE paper[] = {'p', 'a', 'p', 'e', 'r', 3};
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper3"), REG_BINARY, paper, sizeof paper),
              static_cast<DWORD>(ERROR_SUCCESS));
    BYTE one = 1;
    ASSERT_EQ(SetPrinterDataExW(h, u"DsDriver", u"printDuplexSupported", REG_BINARY, &one, 1),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<BYTE> stored = PrinterValue(h, nullptr, u"HOLVE NT");
    ClosePrinter(h);

    Outcome updated = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    EXPECT_NE(updated.out.find("downloaded\n"), std::string::npos) << updated.out;
    EXPECT_NE(updated.out.find("printer\tLab Printer\tIP_127.0.0.2\n"), std::string::npos) << updated.out;
    EXPECT_NE(rxtest::ReadFile(root_.path() + "/drivers/w32x86/3/RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
              std::string::npos);

    Outcome listed = RxInstall({"list"});
    EXPECT_NE(listed.out.find("printer\tLab Printer\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("port\tIP_127.0.0.2_"), std::string::npos) << listed.out;  // no second port
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    EXPECT_EQ(PrinterValue(h, nullptr, u"HOLVE NT"), stored);
    EXPECT_EQ(PrinterValue(h, nullptr, u"UDPaper3"), std::vector<BYTE>(paper, paper + sizeof paper));
    EXPECT_EQ(PrinterValue(h, u"DsDriver", u"printDuplexSupported"), std::vector<BYTE>{1});
    // The driver's own default is the stored long-edge duplex again.
    std::vector<BYTE> now(static_cast<size_t>(size));
    EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(now.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(now.data())->dmDuplex, DMDUP_VERTICAL);
    ClosePrinter(h);

    // A job with the printer's defaults is two-sided: read at the printer's
    // port (raw TCP to 127.0.0.2:9100) as a printer would.
    RawListener device("127.0.0.2", 9100);
    if (!device.ok()) GTEST_SKIP() << "127.0.0.2:9100 is taken: the printed job is not checked";
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"update check", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100, 400, 400);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const std::string job = device.Take();
    EXPECT_NE(job.find("@PJL SET DUPLEX = ON"), std::string::npos) << job.substr(0, 2000);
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
    const std::string cert = root_.path() + "/cert.pem", key = root_.path() + "/key.pem";
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                    "subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "'").code,
              0);
    FileServer secure(served_, cert, key);
    ASSERT_GT(secure.port(), 0);
    Outcome viaTls = Shell("RX_CA_FILE='" + cert + "' " RXINSTALL_PATH " update --media '" + media_ +
                           "' --url https://127.0.0.1:" + std::to_string(secure.port()) + "/old.ini");
    EXPECT_EQ(viaTls.code, 3) << viaTls.out;

    // And over FTP.
    if (Shell("/usr/bin/python3 -c 'import pyftpdlib'").code == 0) {
        FileServer ftp(FileServer::Ftp{}, served_);
        ASSERT_GT(ftp.port(), 0);
        Outcome viaFtp = RxInstall({"update", "--media", media_, "--url",
                                    "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/old.ini"});
        EXPECT_EQ(viaFtp.code, 3) << viaFtp.out;
        Outcome badFtp = RxInstall({"update", "--media", media_, "--url",
                                    "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/unsigned.ini"});
        EXPECT_EQ(badFtp.code, 1) << badFtp.out;
        EXPECT_EQ(Snapshot(), before);
    } else {
        std::printf("pyftpdlib is missing (Debian package python3-pyftpdlib): the FTP source is not tried\n");
    }

    // Nothing newer: the text of the language file, and a restart.
    Outcome old = RxInstall({"update", "--media", media_, "--url", base_ + "/old.ini"});
    EXPECT_EQ(old.code, 3) << old.out;
    EXPECT_NE(old.out.find("No newer printer driver was found. Setup starts again with the driver on this media.\nrestart needed\n"), std::string::npos) << old.out;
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
