// Setup's "Check for Updates" against rxinstall's update, over every system
// the media serve (NT 4.0 with Service Pack 6, 2000, XP, Server 2003, Vista
// and Windows 7) and every kind of signed Driver.ini the update fixture
// publishes: both decide by one comparison, so they agree on every cell of
// the table. Each offer is run through (Setup's update list, Install, the
// next logon) and ends with the newer driver installed, as rxinstall's
// update of the same source does; each source that is not offered is said
// so, with why, by both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileserver.h"
#include "rxinstallrun.h"
#include "need.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::FileServer;
using rxinstalltest::Outcome;
using rxinstalltest::Shell;

std::string Q(const std::string& s) { return rxinstalltest::Quote(s); }

Outcome In(const std::string& root, const std::string& line, const std::string& folder = {}) {
    return Shell("cd " + Q(folder.empty() ? root : folder) + " && RX_ROOT=" + Q(root) + " " + line);
}

// What a kind of Driver.ini is told on a system, by Setup (its English
// message) and by rxinstall (its line; %URL% is the source's address).
struct Told {
    const char* setup;
    const char* command;
};

constexpr char kOffered[] = "A newer printer driver is available on the web.";
constexpr Told kMediaNewest = {"This media already holds the newest printer driver.", nullptr};
constexpr Told kNotOlder = {"The printer driver installed on this computer (RXA PCL Driver 2.57.0.1) is not older "
                            "than the one on the web, so there is nothing to update.",
                            "nothing to update: %URL% holds no driver newer than the installed one\n"};

constexpr Told kNt4Missing = {kMediaNewest.setup,
                              "nothing to update: %URL% holds no driver newer than the media's for this system\n"};

struct Kind {
    const char* name;  // the fixture's NAME.ini
    // Offered on every system but NT 4.0's (null: on NT 4.0 too), or on
    // none (offered false).
    bool offered;
    const Told* nt4;
    Told told;  // when not offered
};

// The fixture's kinds (updatefixture.py).
const Kind kKinds[] = {
    // A later DriverDate, newer components, each system's of its own.
    {"clients", true, nullptr, {}},
    // The same, but its NT 4.0 component is the media's.
    {"nont4", true, &kNotOlder, {}},
    // The same without NT 4.0 sections: NT 4.0 would read the 2000/XP
    // driver, which is no NT 4.0 driver.
    {"nt4missing", true, &kNt4Missing, {}},
    // An older DriverDate over newer components.
    {"backdated",
     false,
     nullptr,
     {kMediaNewest.setup, "nothing to update: the DriverDate 2006-0701 of %URL% is not later than the media's "
                          "(2006-0715): the media hold the newest driver\n"}},
    // An older DriverDate over older components.
    {"older",
     false,
     nullptr,
     {kMediaNewest.setup, "nothing to update: the DriverDate 2006-0101 of %URL% is not later than the media's "
                          "(2006-0715): the media hold the newest driver\n"}},
    // The media's own DriverDate and components.
    {"old",
     false,
     nullptr,
     {kMediaNewest.setup, "nothing to update: the DriverDate 2006-0715 of %URL% is not later than the media's "
                          "(2006-0715): the media hold the newest driver\n"}},
    // A later DriverDate over the media's components.
    {"stale", false, nullptr, kNotOlder},
    // Newer, without its signature.
    {"unsigned",
     false,
     nullptr,
     {"The driver information on the web (%URL%) does not carry a valid signature of this media's publisher, so "
      "Setup does not use it.",
      "the Driver.ini is not signed"}},
};

struct SystemProfile {
    const char* name;
    const char* lines;  // [System] of system.ini
    const char* listed; // the system rxinstall list names
    // The NT 4.0 client driver installed beside the driver (rxprint --nt4).
    bool nt4Client = false;
};

const SystemProfile kSystems[] = {
    {"nt4", "Profile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1\r\n", "NT4.0"},
    {"2000", "Profile=2000\r\n", "2000/XP/Server2003/Vista/Server2008"},
    {"xp", "Profile=xp\r\n", "2000/XP/Server2003/Vista/Server2008"},
    {"2003", "Profile=2003\r\n", "2000/XP/Server2003/Vista/Server2008"},
    {"vista", "Profile=vista\r\n", "2000/XP/Server2003/Vista/Server2008"},
    {"win7", "Profile=win7\r\n", "2000/XP/Server2003/Vista/Server2008"},
};

// The served update source (the fixture's files, and check.ini: the kind a
// test asks about), a media copy whose Driver.ini names check.ini, and per
// system a state root with the media's driver (2.57.0.1) installed with its
// printer on LPT1:, made when first asked for. One per process: the tests of
// a process run one after another.
class Source {
public:
    static Source& Get() {
        static Source s;
        return s;
    }
    bool ok() const { return ok_; }
    const std::string& media() const { return media_; }
    const std::string& url() const { return url_; }
    // Serves NAME.ini (and its signature, when it has one) as check.ini.
    void Serve(const std::string& name) const {
        std::error_code ec;
        fs::copy_file(served_ + "/" + name + ".ini", served_ + "/check.ini", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::remove(served_ + "/check.ini.sig", ec);
        if (fs::exists(served_ + "/" + name + ".ini.sig"))
            fs::copy_file(served_ + "/" + name + ".ini.sig", served_ + "/check.ini.sig", ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // A fresh copy of the system's installed root.
    std::string Copy(const SystemProfile& s, const std::string& name) {
        const std::string& from = Installed(s);
        if (from.empty()) return {};
        const std::string to = folder_ + "/" + name;
        std::error_code ec;
        fs::remove_all(to, ec);
        EXPECT_EQ(Shell("cp -a " + Q(from) + " " + Q(to)).code, 0);
        return to;
    }
    ~Source() {
        server_.reset();
        std::error_code ec;
        if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(folder_, ec);
    }

private:
    Source() {
        folder_ = fs::temp_directory_path().string() + "/rxupdatedecision-" + std::to_string(getpid());
        fs::create_directories(folder_);
        served_ = folder_ + "/served";
        fs::create_directories(served_);
        server_ = std::make_unique<FileServer>(served_);
        if (server_->port() <= 0) return;
        const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
        const Outcome made = Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " " + Q(RX_MEDIA_ROOT) + " " +
                                   Q(served_) + " " + base + " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        if (made.code != 0) {
            ADD_FAILURE() << made.out;
            return;
        }
        url_ = base + "/check.ini";
        media_ = folder_ + "/media";
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        const std::string ini = media_ + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const size_t at = text.find("\nURL=");
        if (at == std::string::npos) return;
        const size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 5, end - at - 5, url_);
        rxtest::WriteFile(ini, text);
        ok_ = true;
    }
    const std::string& Installed(const SystemProfile& s) {
        std::string& root = installed_[s.name];
        if (!root.empty()) return root;
        const std::string made = folder_ + "/installed-" + s.name;
        fs::create_directories(made);
        rxtest::WriteFile(made + "/system.ini", std::string("[System]\r\n") + s.lines + "TimeScale=1000\r\n");
        rxtest::WriteFile(made + "/spooler.ini", "[Devices]\r\nLPT1:=/dev/null\r\n");
        const Outcome install = In(made, Q(RXINSTALL_PATH) + " install --media " + Q(media_) + " --printer LPT1:");
        if (install.code != 0) {
            ADD_FAILURE() << install.out;
            return root;
        }
        if (s.nt4Client) {
            const Outcome client = In(made, Q(RXPRINT_PATH) + " --nt4 --output /dev/null");
            if (client.code != 0) {
                ADD_FAILURE() << client.out;
                return root;
            }
        }
        root = made;
        return root;
    }
    bool ok_ = false;
    std::string folder_, served_, media_, url_;
    std::map<std::string, std::string> installed_;
    std::unique_ptr<FileServer> server_;
};

std::string WithUrl(std::string text, const std::string& url) {
    for (size_t at = text.find("%URL%"); at != std::string::npos; at = text.find("%URL%", at + url.size()))
        text.replace(at, 5, url);
    return text;
}

// The installed driver's version, as rxinstall lists it ("" when none).
std::string DriverListed(const std::string& root, const SystemProfile& s) {
    const Outcome listed = In(root, Q(RXINSTALL_PATH) + " list");
    const std::string tail = std::string("\t") + s.listed + "\n";
    for (const char* version : {"2.57.0.1", "2.58.0.1"})
        if (listed.out.find(std::string("driver\tRXA PCL Driver\t") + version + tail) != std::string::npos)
            return version;
    return listed.out;
}

// The last line of the setup menu's update choice (1136) the wizard printed.
std::string LastUpdateChoice(const std::string& out) {
    const size_t at = out.rfind("radio 1136 ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

struct Cell {
    const SystemProfile* system;
    const Kind* kind;
};

std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    for (const SystemProfile& s : kSystems)
        for (const Kind& k : kKinds) cells.push_back({&s, &k});
    return cells;
}

class UpdateDecision : public ::testing::TestWithParam<Cell> {
protected:
    void SetUp() override {
        if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
        ASSERT_TRUE(Source::Get().ok()) << "the update source or the media copy could not be made";
    }
};

}  // namespace

TEST_P(UpdateDecision, SetupAndRxinstallAgreeAndEachOfferUpdates) {
    const SystemProfile& s = *GetParam().system;
    const Kind& k = *GetParam().kind;
    Source& source = Source::Get();
    source.Serve(k.name);
    const bool nt4 = std::string(s.name) == "nt4";
    const Told* notOffered = !k.offered ? &k.told : nt4 && k.nt4 ? k.nt4 : nullptr;
    const bool offered = notOffered == nullptr;

    // Setup: the licence, the readme, Check for Updates; an offer taken
    // (Yes), the update chosen, its list as it is (Install), the warning
    // and the restart question; then the next logon finishes it.
    const std::string wizard = source.Copy(s, "wizard");
    ASSERT_FALSE(wizard.empty());
    rxtest::WriteFile(wizard + ".typed", std::string("click 1006\nclick 1143\nclick 1185\n") +
                                             (offered ? "yes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n" : "ok\n"));
    const Outcome setup =
        In(wizard, "RX_UI_RESPONDER=terminal ./Setup.exe < " + Q(wizard + ".typed"), source.media());
    const bool setupOffered = setup.out.find(std::string("] ") + kOffered) != std::string::npos;

    // rxinstall's update of the same source, on a root of its own.
    const std::string command = source.Copy(s, "command");
    ASSERT_FALSE(command.empty());
    const Outcome update = In(command, Q(RXINSTALL_PATH) + " update --media " + Q(source.media()) + " --url " +
                                           Q(source.url()));
    const bool commandUpdated = update.code == 0 && DriverListed(command, s) == "2.58.0.1";

    // One decision: Setup offers exactly what rxinstall updates.
    EXPECT_EQ(setupOffered, commandUpdated) << setup.out << "\n---\n" << update.out;
    EXPECT_EQ(setupOffered, offered) << setup.out;
    EXPECT_EQ(commandUpdated, offered) << update.out;

    if (offered) {
        // The offer enables the update, whose list ticks the driver of
        // this system, and the update is made: the wizard asks for the
        // restart, the logon puts the newer driver in place.
        EXPECT_NE(setup.out.find(std::string("[x] RXA PCL Driver | VARSEL TORDANE RXA | 2.57.0.1 | 2.58.0.1 | ") +
                                 s.listed + " |"),
                  std::string::npos)
            << setup.out;
        EXPECT_NE(setup.out.find("Windows must restart to finish the update."), std::string::npos) << setup.out;
        EXPECT_EQ(setup.out.find("No newer printer driver was found"), std::string::npos) << setup.out;
        const Outcome logon = In(wizard, "RX_UI_RESPONDER=terminal " + Q(RXLOGON_PATH) + " </dev/null");
        EXPECT_EQ(logon.code, 0) << logon.out;
        EXPECT_EQ(DriverListed(wizard, s), "2.58.0.1");
        EXPECT_NE(update.out.find("downloaded\n"), std::string::npos) << update.out;
        return;
    }
    // Not offered: both say why, and nothing changes.
    EXPECT_NE(setup.out.find("] " + WithUrl(notOffered->setup, source.url())), std::string::npos) << setup.out;
    const std::string choice = LastUpdateChoice(setup.out);
    EXPECT_NE(choice.find("disabled"), std::string::npos) << choice;
    EXPECT_EQ(DriverListed(wizard, s), "2.57.0.1");
    EXPECT_NE(update.out.find(WithUrl(notOffered->command, source.url())), std::string::npos) << update.out;
    EXPECT_EQ(update.code, std::string(k.name) == "unsigned" ? 1 : 0) << update.out;
    EXPECT_EQ(DriverListed(command, s), "2.57.0.1");
}

namespace {

// 2000/XP/Server 2003 with the NT 4.0 client driver beside the driver: each
// system's driver is updated only from the Driver.ini's own component for
// it, by both doors alike.
const SystemProfile kWithClient = {"2003nt4client", "Profile=2003\r\n", "2000/XP/Server2003/Vista/Server2008", true};
constexpr char kClientListed[] = "NT4.0";

struct ClientKind {
    const char* name;
    bool offered;
    // The versions afterwards, of the driver and of the NT 4.0 client driver.
    const char* driver;
    const char* client;
    // When not offered: what Setup and rxinstall say (%URL%), and
    // rxinstall's exit code.
    Told told;
    int code;
};

const ClientKind kClientKinds[] = {
    // No NT 4.0 sections: NT 4.0 reads the 2000/XP driver, which is no
    // NT 4.0 driver: only the driver is updated.
    {"nt4missing", true, "2.58.0.1", "2.57.0.1", {}, 0},
    // Only the NT 4.0 component newer: only the client driver is updated.
    {"nt4only", true, "2.57.0.1", "2.58.0.1", {}, 0},
    // A CompDate that is no date: named by both.
    {"dashed",
     false,
     "2.57.0.1",
     "2.57.0.1",
     {"The driver information %URL% gives the date \"2007-08-01\" (CompDate of [Comp.1]), which is not a date such "
      "as 20060715-1, so Setup cannot tell whether its printer driver is newer than the installed one.",
      "the CompDate \"2007-08-01\" of [Comp.1] of the update's Driver.ini (%URL%) is not a date such as 20060715-1, "
      "so whether its driver is newer than the installed one cannot be told\n"},
     1},
};

// The version rxinstall lists of the driver for a system ("" when none).
std::string VersionListed(const std::string& root, const std::string& system) {
    const Outcome listed = In(root, Q(RXINSTALL_PATH) + " list");
    for (const char* version : {"2.57.0.1", "2.58.0.1"})
        if (listed.out.find(std::string("driver\tRXA PCL Driver\t") + version + "\t" + system + "\n") !=
            std::string::npos)
            return version;
    return listed.out;
}

// What the driver folder of each system holds: the NT 4.0 client driver's
// (version 2) its kernel images, the driver's (version 3) its own.
void ExpectFilesPerSystem(const std::string& root) {
    const std::string nt4 = root + "/drivers/w32x86/2/", own = root + "/drivers/w32x86/3/";
    for (const char* file : {"RUVA6G1.DLL", "RUVA5G1.DLL", "RUVAXG1.DLL", "RUVA6U1.DLL", "RXPCL4.UNF"})
        EXPECT_TRUE(fs::exists(nt4 + file)) << nt4 << file;
    for (const char* file : {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6U2.DLL", "RXPCL.UNF"}) {
        EXPECT_FALSE(fs::exists(nt4 + file)) << nt4 << file;
        EXPECT_TRUE(fs::exists(own + file)) << own << file;
    }
    EXPECT_FALSE(fs::exists(own + "RUVA6G1.DLL")) << own;
}

class ClientUpdateDecision : public ::testing::TestWithParam<const ClientKind*> {
protected:
    void SetUp() override {
        if (access("/usr/bin/openssl", X_OK) != 0) RX_CANNOT_RUN() << "openssl is not installed (Debian package openssl)";
        ASSERT_TRUE(Source::Get().ok()) << "the update source or the media copy could not be made";
    }
};

}  // namespace

TEST_P(ClientUpdateDecision, EachSystemFromItsOwnComponentByBothDoors) {
    const SystemProfile& s = kWithClient;
    const ClientKind& k = *GetParam();
    Source& source = Source::Get();
    source.Serve(k.name);
    const std::string wizard = source.Copy(s, "wizard");
    ASSERT_FALSE(wizard.empty());
    ASSERT_EQ(VersionListed(wizard, kClientListed), "2.57.0.1");
    ExpectFilesPerSystem(wizard);
    rxtest::WriteFile(wizard + ".typed", std::string("click 1006\nclick 1143\nclick 1185\n") +
                                             (k.offered ? "yes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n" : "ok\n"));
    const Outcome setup =
        In(wizard, "RX_UI_RESPONDER=terminal ./Setup.exe < " + Q(wizard + ".typed"), source.media());
    const bool setupOffered = setup.out.find(std::string("] ") + kOffered) != std::string::npos;
    if (k.offered) {
        const Outcome logon = In(wizard, "RX_UI_RESPONDER=terminal " + Q(RXLOGON_PATH) + " </dev/null");
        EXPECT_EQ(logon.code, 0) << logon.out;
    }

    const std::string command = source.Copy(s, "command");
    ASSERT_FALSE(command.empty());
    // What it says on standard error apart: a reason of its failure is there.
    const Outcome said = In(command, "sh -c " + Q(Q(RXINSTALL_PATH) + " update --media " + Q(source.media()) +
                                                  " --url " + Q(source.url()) + " 2>" + Q(command + ".err")));
    const std::string errors = rxtest::ReadFile(command + ".err");
    const Outcome update{said.code, said.out + errors};

    // One decision: offered by Setup as by rxinstall, and each system's
    // driver as the other door leaves it, its own files in its own folder.
    EXPECT_EQ(setupOffered, k.offered) << setup.out;
    EXPECT_EQ(update.code, k.code) << update.out;
    for (const std::string& root : {wizard, command}) {
        EXPECT_EQ(VersionListed(root, s.listed), k.driver) << root << "\n" << setup.out << "\n---\n" << update.out;
        EXPECT_EQ(VersionListed(root, kClientListed), k.client) << root << "\n" << setup.out << "\n---\n"
                                                                 << update.out;
        ExpectFilesPerSystem(root);
    }
    // Setup's update list shows a row of each system it updates, and no
    // other; rxinstall names the client driver it updated, and replaces
    // the driver (its printers removed and added again) only when it is
    // updated.
    const bool driverNewer = std::string(k.driver) == "2.58.0.1", clientNewer = std::string(k.client) == "2.58.0.1";
    const std::string driverRow = std::string("RXA PCL Driver | VARSEL TORDANE RXA, RX PCL 5e Printer NT4 | 2.57.0.1 | "
                                              "2.58.0.1 | ") + s.listed + " |";
    const std::string clientRow = std::string("RXA PCL Driver | - | 2.57.0.1 | 2.58.0.1 | ") + kClientListed + " |";
    EXPECT_EQ(setup.out.find(driverRow) != std::string::npos, driverNewer) << setup.out;
    EXPECT_EQ(setup.out.find(clientRow) != std::string::npos, clientNewer) << setup.out;
    EXPECT_EQ(update.out.find("client driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n") != std::string::npos, clientNewer)
        << update.out;
    EXPECT_EQ(update.out.find("printer\tVARSEL TORDANE RXA\tLPT1:\n") != std::string::npos, driverNewer)
        << update.out;
    if (k.offered) {
        EXPECT_NE(setup.out.find("Windows must restart to finish the update."), std::string::npos) << setup.out;
        return;
    }
    EXPECT_NE(setup.out.find("] " + WithUrl(k.told.setup, source.url())), std::string::npos) << setup.out;
    EXPECT_NE(LastUpdateChoice(setup.out).find("disabled"), std::string::npos) << setup.out;
    EXPECT_NE((k.code == 0 ? update.out : errors).find(WithUrl(k.told.command, source.url())), std::string::npos)
        << update.out;
}

INSTANTIATE_TEST_SUITE_P(WithTheNt4ClientDriver, ClientUpdateDecision, ::testing::ValuesIn([] {
                             std::vector<const ClientKind*> kinds;
                             for (const ClientKind& k : kClientKinds) kinds.push_back(&k);
                             return kinds;
                         }()),
                         [](const ::testing::TestParamInfo<const ClientKind*>& i) {
                             return std::string("Windows2003WithNt4Client_") + i.param->name;
                         });

INSTANTIATE_TEST_SUITE_P(EverySystemEveryKind, UpdateDecision, ::testing::ValuesIn(Cells()),
                         [](const ::testing::TestParamInfo<Cell>& i) {
                             return std::string("Windows") + i.param.system->name + "_" + i.param.kind->name;
                         });
