// Printers named outside ASCII, with the printing preferences of two
// people, through the doors that take a printer away and bring it back: an
// update by rxinstall and by Setup's menu (continued at the next logon),
// and an uninstall keeping the settings with an install bringing them back.
// A third person runs the commands, so the preferences that come back are
// everyone's, not only the runner's. The printers are named as people name
// them: "Büro" by a device answering its sysName in Latin-1 and "Drücker"
// typed as a new name, on a Western system (code page 1252); "打印 Ω Net" by a
// device answering in UTF-8, on a Japanese one (932); "Принтер" answered in
// the system's code page and "Бухгалтерия" typed, on a Cyrillic one (1251);
// "彩色打印机" answered in GBK and "财务部 打印机" typed, on a simplified
// Chinese one (936). Each printer's name is handed to the settings library
// in the system's code page. A printer another program named outside that
// code page is found and removed by its own name (NamedElsewhere).
//
// And what a device says is shown escaped: a sysName holding a control
// character reaches the terminal of rxinstall search as "\x01", never raw;
// the print notification's record keeps a printer's name in UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileserver.h"
#include "ltlib.h"
#include "personsettings.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxinstallrun.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "usbdevice.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::FileServer;
using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

// The person the calls of this process and the commands it starts act for
// (GetUserNameW reads RX_USER_NAME at each call), until the scope ends.
class AsPerson {
public:
    explicit AsPerson(const char* who) {
        if (const char* now = std::getenv("RX_USER_NAME")) before_ = now;
        setenv("RX_USER_NAME", who, 1);
    }
    ~AsPerson() { setenv("RX_USER_NAME", before_.c_str(), 1); }

private:
    std::string before_;
};

// A person's printing preferences of a printer (its level-9 DEVMODE):
// copies and orientation; 0 and 0 when the person has none.
struct Preferences {
    short copies = 0, orientation = 0;
    bool operator==(const Preferences&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Preferences& p) {
    return o << "{copies " << p.copies << ", orientation " << p.orientation << "}";
}

Preferences PreferencesOf(const char* who, const std::string& printer) {
    AsPerson as(who);
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    Preferences p;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return p;
    DWORD need = 0;
    GetPrinterW(h, 9, nullptr, 0, &need);
    std::vector<BYTE> record(need ? need : 1);
    if (need && GetPrinterW(h, 9, record.data(), need, &need))
        if (const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(record.data())->pDevMode) {
            p.copies = dm->dmCopies;
            p.orientation = dm->dmOrientation;
        }
    ClosePrinter(h);
    return p;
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

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct NamedSystem {
    const char* what;
    const char* codePage;
    std::string sysName;               // as the device answers it
    std::vector<std::string> printers;  // UTF-8: the device's, then a renamed one (or none)
    bool renamedElsewhere = false;      // renamed by another program, through the spooler's wide call
};

void PrintTo(const NamedSystem& s, std::ostream* o) { *o << s.what << " system (code page " << s.codePage << ")"; }

const NamedSystem kSystems[] = {
    {"Western", "1252", "B\xFC" "ro", {"B\xC3\xBCro", "Dr\xC3\xBC" "cker"}},
    {"Japanese", "932", "\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9 Net", {"\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9 Net"}},
    // "Принтер" answered in 1251; "Бухгалтерия" typed (its last letter is
    // the octet 0xFF in 1251).
    {"Cyrillic", "1251", "\xCF\xF0\xE8\xED\xF2\xE5\xF0",
     {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80",
      "\xD0\x91\xD1\x83\xD1\x85\xD0\xB3\xD0\xB0\xD0\xBB\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8\xD1\x8F"}},
    // "彩色打印机" answered in GBK (936); "财务部 打印机" typed.
    {"SimplifiedChinese", "936", "\xB2\xCA\xC9\xAB\xB4\xF2\xD3\xA1\xBB\xFA",
     {"\xE5\xBD\xA9\xE8\x89\xB2\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA",
      "\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8 \xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA"}},
};

class NamesAndPersons : public ::testing::TestWithParam<NamedSystem> {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        const NamedSystem& s = GetParam();
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        rxtest::WriteFile(root_.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + s.codePage + "\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        const int port = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        served_ = root_.path() + "/served";
        fs::create_directories(served_);
        server_ = std::make_unique<FileServer>(served_);
        ASSERT_GT(server_->port(), 0);
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        Outcome made = Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " '" + media_ + "' '" + served_ + "' " + base_ +
                             " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        ASSERT_EQ(made.code, 0) << made.out;
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port, s.sysName, "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
    }
    // Installs the device's printer (and, when a second name is asked for,
    // its 2-up printer renamed to it, as Setup's Rename renames); the
    // printers' names as the system has them.
    void Install(const std::vector<std::string>& args = {}) {
        const NamedSystem& s = GetParam();
        std::vector<std::string> line = {"install", "--media", media_, "--printer", "127.0.0.2"};
        if (s.printers.size() > 1) line.insert(line.end(), {"--economy", "2in1"});
        line.insert(line.end(), args.begin(), args.end());
        Outcome installed = RxInstall(line);
        ASSERT_EQ(installed.code, 0) << installed.out;
        EXPECT_EQ(installed.out.find("rxinstall: the printer for"), std::string::npos)
            << "the name is the device's own\n" << installed.out;
        printers_ = PrintersIn(installed.out);
        ASSERT_EQ(printers_.size(), s.printers.size()) << installed.out;
        EXPECT_EQ(printers_[0], s.printers[0]);
    }
    void Rename() {
        const NamedSystem& s = GetParam();
        if (s.printers.size() < 2) return;
        LTforgetOSCode();
        LTinitLibrary();
        if (s.renamedElsewhere) {
            std::u16string from = rx::FromUtf8(printers_[1]), to = rx::FromUtf8(s.printers[1]);
            HANDLE h = nullptr;
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            ASSERT_TRUE(OpenPrinterW(from.data(), &h, &all));
            DWORD need = 0;
            GetPrinterW(h, 2, nullptr, 0, &need);
            std::vector<BYTE> record(need ? need : 1);
            ASSERT_TRUE(need && GetPrinterW(h, 2, record.data(), need, &need));
            reinterpret_cast<PRINTER_INFO_2W*>(record.data())->pPrinterName = to.data();
            EXPECT_TRUE(SetPrinterW(h, 2, record.data(), 0)) << GetLastError();
            ClosePrinter(h);
            printers_[1] = s.printers[1];
            return;
        }
        ASSERT_EQ(LTRenamePrinterW(nullptr, rx::FromUtf8(printers_[1]).c_str(), rx::FromUtf8(s.printers[1]).c_str()),
                  1)
            << LTdescribeFailure();
        printers_[1] = s.printers[1];
    }
    // Two people's preferences on each printer: Ada prints nine copies,
    // Bo five in landscape.
    void SetPreferences() {
        for (const std::string& p : printers_) {
            {
                AsPerson ada("ada");
                rxinstalltest::SetOwnPreferences(p, [](DEVMODEW* dm) {
                    dm->dmCopies = 9;
                    dm->dmFields |= DM_COPIES;
                });
            }
            AsPerson bo("bo");
            rxinstalltest::SetOwnPreferences(p, [](DEVMODEW* dm) {
                dm->dmCopies = 5;
                dm->dmOrientation = DMORIENT_LANDSCAPE;
                dm->dmFields |= DM_COPIES | DM_ORIENTATION;
            });
        }
        ExpectPreferences("as set");
    }
    void ExpectPreferences(const char* when) {
        SCOPED_TRACE(when);
        for (const std::string& p : printers_) {
            EXPECT_EQ(PreferencesOf("ada", p), (Preferences{9, DMORIENT_PORTRAIT})) << p;
            EXPECT_EQ(PreferencesOf("bo", p), (Preferences{5, DMORIENT_LANDSCAPE})) << p;
            EXPECT_EQ(PreferencesOf("cy", p), Preferences{}) << p << ": the person who ran the commands has none";
        }
    }
    // Setup's menu runs the update (its newest-driver check, the update
    // list, Install, the restart question) and the next logon finishes it.
    void SetupUpdate() {
        const std::string ini = media_ + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const size_t at = text.find("URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 60, "URL=" + base_ + "/clients.ini");  // (its components are the newer ones)
        rxtest::WriteFile(ini, text);
        rxtest::WriteFile(root_.path() + "/wizard.in",
                          "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n");
        Outcome setup =
            Shell("cd '" + media_ + "' && RX_UI_RESPONDER=terminal ./Setup.exe < '" + root_.path() + "/wizard.in'");
        ASSERT_EQ(setup.code, 0) << setup.out;
        Outcome logon = Shell("RX_UI_RESPONDER=terminal " RXLOGON_PATH " </dev/null");
        ASSERT_EQ(logon.code, 0) << logon.out;
        EXPECT_NE(rxtest::ReadFile(root_.path() + "/drivers/w32x86/3/RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
                  std::string::npos)
            << setup.out << logon.out;
    }
    void ExpectListed() {
        const std::string listed = RxInstall({"list"}).out;
        for (const std::string& p : printers_)
            EXPECT_NE(listed.find("printer\t" + p + "\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed;
    }

    rxtest::TempRoot root_;
    AsPerson runner_{"cy"};
    std::string media_, served_, base_;
    std::unique_ptr<FileServer> server_;
    std::unique_ptr<Agent> agent_;
    std::vector<std::string> printers_;
};

}  // namespace

// rxinstall's update and its uninstall with --keep-settings then install
// with --settings.
TEST_P(NamesAndPersons, RxinstallBringsBackEveryonesPreferences) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Rename());
    ASSERT_NO_FATAL_FAILURE(SetPreferences());
    if (HasFatalFailure()) return;

    Outcome updated = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    EXPECT_EQ(updated.out.find("1801"), std::string::npos) << updated.out;
    for (const std::string& p : printers_)
        EXPECT_NE(updated.out.find("printer\t" + p + "\tIP_127.0.0.2\n"), std::string::npos) << updated.out;
    ExpectListed();
    ExpectPreferences("after rxinstall update");

    const std::string keep = root_.path() + "/keep";
    Outcome removed = RxInstall({"uninstall", "--media", media_, "--keep-settings", keep});
    ASSERT_EQ(removed.code, 0) << removed.out;
    EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);
    // Every person's preferences are in the settings file, each by name.
    const std::string index = rxtest::ReadFile(keep + "/UPIINFO.DAT");
    const size_t info = index.find("PRTINFO1=");
    ASSERT_NE(info, std::string::npos) << index;
    const std::string saved =
        rxtest::ReadFile(keep + "/" + index.substr(info + 9, index.find_first_of("\r\n", info) - info - 9));
    EXPECT_NE(saved.find("[PrintingPreferences]\r\nPerson1=ada\r\nDevMode1=0,"), std::string::npos);
    EXPECT_NE(saved.find("\r\nPerson2=bo\r\nDevMode2=0,"), std::string::npos);

    // The install makes the device's printers under the device's names;
    // the renamed one takes its name back, then its settings.
    std::vector<std::string> line = {"install", "--media", media_, "--printer", "127.0.0.2", "--settings", keep};
    if (printers_.size() > 1) line.insert(line.end(), {"--economy", "2in1"});
    Outcome installed = RxInstall(line);
    ASSERT_EQ(installed.code, 0) << installed.out;
    const std::vector<std::string> made = PrintersIn(installed.out);
    ASSERT_EQ(made.size(), printers_.size()) << installed.out;
    for (size_t i = 1; i < printers_.size(); ++i)
        EXPECT_NE(installed.out.find("renamed\t" + made[i] + "\t" + printers_[i] + "\n"), std::string::npos)
            << installed.out;
    for (const std::string& p : printers_)
        EXPECT_NE(installed.out.find("settings\t" + p + "\trestored\n"), std::string::npos) << installed.out;
    ExpectListed();
    EXPECT_EQ(CountOf(RxInstall({"list"}).out, "printer\t"), printers_.size());
    ExpectPreferences("after the keep-settings round trip");
}

// Setup's update, finished by the logon.
TEST_P(NamesAndPersons, SetupsUpdateBringsBackEveryonesPreferences) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Rename());
    ASSERT_NO_FATAL_FAILURE(SetPreferences());
    if (HasFatalFailure()) return;
    SetupUpdate();
    ExpectListed();
    ExpectPreferences("after Setup's update");
}

INSTANTIATE_TEST_SUITE_P(CodePages, NamesAndPersons, ::testing::ValuesIn(kSystems),
                         [](const ::testing::TestParamInfo<NamedSystem>& i) { return std::string(i.param.what); });

// A printer another program named through the spooler's wide call, with a
// name the system's code page (1252, 1251, 936) cannot hold: an update, which keeps
// every printer's settings through the driver-interface library (names in
// the ANSI code page), names it and removes nothing; the uninstall finds it
// by its own name and removes it with the driver.
class NamedElsewhere : public NamesAndPersons {};

TEST_P(NamedElsewhere, IsFoundByUpdateAndUninstall) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Rename());
    if (HasFatalFailure()) return;
    auto exists = [](const std::string& name) {
        std::u16string n = rx::FromUtf8(name);
        HANDLE h = nullptr;
        if (!OpenPrinterW(n.data(), &h, nullptr)) return false;
        ClosePrinter(h);
        return true;
    };
    ASSERT_TRUE(exists(printers_[1]));

    Outcome updated = RxInstall({"update", "--media", media_, "--url", base_ + "/good.ini"});
    EXPECT_NE(updated.code, 0) << updated.out;
    EXPECT_NE(updated.out.find("the settings of the printer " + printers_[1] + " cannot be saved"), std::string::npos)
        << updated.out;
    EXPECT_NE(updated.out.find("nothing was removed"), std::string::npos) << updated.out;
    for (const std::string& p : printers_) EXPECT_TRUE(exists(p)) << p << " went in a refused update";

    Outcome removed = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(removed.code, 0) << removed.out;
    for (const std::string& p : printers_) EXPECT_FALSE(exists(p)) << p << ":\n" << removed.out;
    const std::string listed = RxInstall({"list"}).out;
    EXPECT_EQ(listed.find("printer\t"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("driver\tRXA PCL Driver"), std::string::npos) << listed;
}

INSTANTIATE_TEST_SUITE_P(CodePages, NamedElsewhere,
                         ::testing::Values(NamedSystem{"Western", "1252", "B\xFC" "ro",
                                                       {"B\xC3\xBCro", "\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9"},
                                                       true},
                                           // "打印 Ω" on a Cyrillic system, "프린터" (Hangul) on a
                                           // simplified Chinese one.
                                           NamedSystem{"Cyrillic", "1251", "\xCF\xF0\xE8\xED\xF2\xE5\xF0",
                                                       {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80",
                                                        "\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9"},
                                                       true},
                                           NamedSystem{"SimplifiedChinese", "936",
                                                       "\xB2\xCA\xC9\xAB\xB4\xF2\xD3\xA1\xBB\xFA",
                                                       {"\xE5\xBD\xA9\xE8\x89\xB2\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA",
                                                        "\xED\x94\x84\xEB\xA6\xB0\xED\x84\xB0"},
                                                       true}),
                         [](const ::testing::TestParamInfo<NamedSystem>& i) { return std::string(i.param.what); });

// A printer renamed at Setup's finish page, "Büro Drücker" typed in its
// Rename dialog, is the device's printer whatever its name: Setup's install
// and rxinstall's install of the same device again keep it (no second
// printer beside it), and an uninstall keeping the settings with an install
// bringing them back makes it again under that name, with its settings.
// On XP the printer Setup's search finds on USB; on NT 4.0 the network
// printer given by its address (an LPR port).
struct RenamedAtFinish {
    const char* what;
    bool nt4;
    const char* port;     // the printer's port
    const char* printer;  // rxinstall's --printer for the device
};

void PrintTo(const RenamedAtFinish& c, std::ostream* o) { *o << c.what; }

class RenamedAtSetupsFinish : public ::testing::TestWithParam<RenamedAtFinish> {};

TEST_P(RenamedAtSetupsFinish, StaysOnePrinterAndComesBackUnderItsName) {
    const RenamedAtFinish& c = GetParam();
    rxtest::TempRoot root;
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    std::unique_ptr<Agent> agent;
    std::string find;  // Setup's pages up to the found printer
    if (c.nt4) {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root.path() + "/system.ini",
                          "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1\r\nTimeScale=1000\r\n");
        const int port = FreeUdpPort();
        rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        agent = std::make_unique<Agent>(root.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent->ready()) << "snmpd did not answer";
        // The search finds nothing; the manual printer dialog takes the address.
        find = "click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nclick 1050\nset 1055 127.0.0.2\n"
               "click 1063\nclick 1025\n";
    } else {
        rxtest::AttachUsbPrinter(root.path() + "/usb");
        rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n[USB]\r\nSysfsRoot=" +
                                                          root.path() + "/usb/sys\r\nDevRoot=" + root.path() +
                                                          "/usb/dev\r\n");
        find = "click 1006\nclick 1143\nclick 1143\nclick 1025\n";
    }
    const std::string renamed = "B\xC3\xBCro Dr\xC3\xBC" "cker";
    // Setup's search shows the device's printer, renamed, as installed and
    // leaves it unchecked: installing it again, the person checks it.
    auto setup = [&](const std::string& finish, bool again = false) {
        std::string pages = find;
        if (again && !c.nt4)
            pages.replace(pages.rfind("click 1025\n"), std::string::npos, "row 1009 0\nkey 1009 space\nclick 1025\n");
        rxtest::WriteFile(root.path() + "/wizard.in", pages + "click 1030\n" + finish + "click 1033\n");
        return Shell("cd '" + media + "' && RX_UI_RESPONDER=terminal ./Setup.exe < '" + root.path() + "/wizard.in'");
    };
    auto expectOnlyTheRenamed = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::string listed = RxInstall({"list"}).out;
        EXPECT_EQ(CountOf(listed, "printer\t"), 1u) << listed;
        EXPECT_NE(listed.find("printer\t" + renamed + "\t" + c.port + "\tRXA PCL Driver\n"), std::string::npos)
            << listed;
    };

    Outcome first = setup("click 1023\nset 1035 " + renamed + "\nclick 1079\n");
    ASSERT_EQ(first.code, 0) << first.out;
    expectOnlyTheRenamed("after Setup's install and Rename");
    Outcome again = setup("", true);
    ASSERT_EQ(again.code, 0) << again.out;
    expectOnlyTheRenamed("after Setup's install again");
    Outcome byCommand = RxInstall({"install", "--media", media, "--printer", c.printer});
    ASSERT_EQ(byCommand.code, 0) << byCommand.out;
    EXPECT_EQ(PrintersIn(byCommand.out), std::vector<std::string>{renamed}) << byCommand.out;
    expectOnlyTheRenamed("after rxinstall's install again");

    {
        AsPerson ada("ada");
        rxinstalltest::SetOwnPreferences(renamed, [](DEVMODEW* dm) {
            dm->dmCopies = 9;
            dm->dmFields |= DM_COPIES;
        });
    }
    const std::string keep = root.path() + "/keep";
    Outcome removed = RxInstall({"uninstall", "--media", media, "--keep-settings", keep});
    ASSERT_EQ(removed.code, 0) << removed.out;
    EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);
    Outcome back = RxInstall({"install", "--media", media, "--printer", c.printer, "--settings", keep});
    ASSERT_EQ(back.code, 0) << back.out;
    const std::vector<std::string> made = PrintersIn(back.out);
    ASSERT_EQ(made.size(), 1u) << back.out;
    EXPECT_NE(back.out.find("renamed\t" + made[0] + "\t" + renamed + "\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("settings\t" + renamed + "\trestored\n"), std::string::npos) << back.out;
    expectOnlyTheRenamed("after the keep-settings round trip");
    EXPECT_EQ(PreferencesOf("ada", renamed).copies, 9);
}

const RenamedAtFinish kRenamedAtFinish[] = {
    {"XP_USB", false, "USB001", "USB001"},
    {"NT4_LPR", true, "127.0.0.2:print", "127.0.0.2"},
};

INSTANTIATE_TEST_SUITE_P(Systems, RenamedAtSetupsFinish, ::testing::ValuesIn(kRenamedAtFinish),
                         [](const ::testing::TestParamInfo<RenamedAtFinish>& i) { return std::string(i.param.what); });

// A settings folder saved before the settings file kept every person's
// preferences: its "UserDevMode" goes to the person who installs, and the
// rest of it comes back as before.
TEST(NamesAndPersonsOldFolder, AFolderOfTheEarlierFormComesBack) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    const int port = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    AsPerson ada("ada");
    ASSERT_EQ(RxInstall({"install", "--media", media, "--printer", "127.0.0.2"}).code, 0);
    rxinstalltest::SetOwnPreferences("Lab Printer", [](DEVMODEW* dm) {
        dm->dmCopies = 7;
        dm->dmFields |= DM_COPIES;
    });
    const std::string keep = root.path() + "/keep";
    Outcome removed = RxInstall({"uninstall", "--media", media, "--keep-settings", keep});
    ASSERT_EQ(removed.code, 0) << removed.out;
    // The file as the earlier version wrote it: without the section.
    const std::string index = rxtest::ReadFile(keep + "/UPIINFO.DAT");
    const size_t info = index.find("PRTINFO1=");
    ASSERT_NE(info, std::string::npos) << index;
    const std::string file = keep + "/" + index.substr(info + 9, index.find_first_of("\r\n", info) - info - 9);
    std::string text = rxtest::ReadFile(file);
    const size_t section = text.find("[PrintingPreferences]");
    ASSERT_NE(section, std::string::npos) << text;
    ASSERT_NE(text.find("\r\nUserDevMode=0,"), std::string::npos) << text;
    rxtest::WriteFile(file, text.substr(0, section));
    Outcome installed = RxInstall({"install", "--media", media, "--printer", "127.0.0.2", "--settings", keep});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_EQ(PreferencesOf("ada", "Lab Printer").copies, 7);
}

// What a device says is shown with its control characters escaped: the
// sysName "Lab\x01Printer" in rxinstall search; the printer installed for
// it has '_' in its place and the notice says why, escaped too.
TEST(DeviceTextShown, AControlCharacterOfASysNameIsShownEscaped) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    const int port = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root.path(), "127.0.0.3", port, "Lab\x01Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const std::string subnet = "127.0.0.2/255.255.255.254";  // broadcast to 127.0.0.3
    Outcome found = RxInstall({"search", "--media", media, "--subnet", subnet});
    EXPECT_EQ(found.code, 0) << found.out;
    EXPECT_NE(found.out.find("1\tnetwork\t127.0.0.3\tLab\\x01Printer\tnew\t\n"), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find('\x01'), std::string::npos) << found.out;
    Outcome installed = RxInstall({"install", "--media", media, "--found", "1", "--subnet", subnet});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_EQ(installed.out.find('\x01'), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("printer\tLab_Printer\n"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("the name \"Lab\\x01Printer\" holds the control character U+0001, which a printer "
                                 "name cannot hold"),
              std::string::npos)
        << installed.out;
}

// The print notification's record of each registered job is a log: the
// printer's name comes in the ANSI code page (the library's narrow entry)
// and is kept in UTF-8, on a Western, a Japanese, a Cyrillic and a
// simplified Chinese system.
TEST(PrintNotificationRecord, KeepsTheNameInUtf8) {
    rxtest::TempRoot root;
    struct Case {
        const char* codePage;
        std::string ansi, utf8;
    } cases[] = {
        {"1252", "B\xFCro", "B\xC3\xBCro"},
        {"932", "\x91\xC5\x88\xF3 \x83\xB6 Net", "\xE6\x89\x93\xE5\x8D\xB0 \xCE\xA9 Net"},
        {"1251", "\xC1\xF3\xF5\xE3\xE0\xEB\xF2\xE5\xF0\xE8\xFF",
         "\xD0\x91\xD1\x83\xD1\x85\xD0\xB3\xD0\xB0\xD0\xBB\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8\xD1\x8F"},
        {"936", "\xB2\xC6\xCE\xF1\xB2\xBF \xB4\xF2\xD3\xA1\xBB\xFA",
         "\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8 \xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA"},
    };
    HMODULE lib = LoadLibraryW(rx::UnmapPath(std::string(RX_MEDIA_ROOT) + "/Drivers/RXPCL/RUVAQPN.DLL").c_str());
    ASSERT_NE(lib, nullptr);
    auto notify = reinterpret_cast<int (*)(const char*, const char*)>(GetProcAddress(lib, "BdcSetNotifyPrint"));
    ASSERT_NE(notify, nullptr);
    std::string expected;
    for (const Case& c : cases) {
        rxtest::WriteFile(root.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + c.codePage + "\r\n");
        EXPECT_EQ(notify("0123456789ABCDEF", c.ansi.c_str()), 1);
        expected += "0123456789ABCDEF\t" + c.utf8 + "\n";
    }
    FreeLibrary(lib);
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/notify/registrations.txt"), expected);
}
