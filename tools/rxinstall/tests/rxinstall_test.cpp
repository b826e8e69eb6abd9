// The front door end to end: the built rxinstall installs the media's driver
// and the printer of an SNMP agent on loopback, named after its sysName, on
// a Standard TCP/IP port; bad arguments are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "rxinstallrun.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

// The 2-up economy printer's label: the media's English Lang.ini text
// [UI.ALL] Preste2up.
std::string TwoUpLabel(const std::string& media) {
    const std::string ini = rxtest::ReadFile(media + "/Lang/0409/Lang.ini");
    const size_t at = ini.find("\nPreste2up=");
    if (at == std::string::npos) return "2in1";
    const size_t start = at + 11, end = ini.find_first_of("\r\n", start);
    return ini.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class RxInstallCommand : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
    }
    rxtest::TempRoot root_;
    std::string media_;
};

}  // namespace

// A fresh state root (no list of uninstall entries yet) and a media folder
// outside it, as a person runs it from build/<kind>/media: the install
// registers the uninstaller; the same device installed again keeps its port
// and printers; the uninstall takes everything of the package and its
// registration away.
TEST_F(RxInstallCommand, InstallsTheAgentsPrinterOnAStandardTcpIpPort) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root_.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const std::string outside = root_.path() + ".media";
    fs::rename(media_, outside);
    struct Back {
        std::string from, to;
        ~Back() { fs::rename(from, to); }
    } back{outside, media_};

    Outcome resolved = RxInstall({"resolve", "--media", outside, "127.0.0.2"});
    EXPECT_EQ(resolved.code, 0) << resolved.out;
    EXPECT_NE(resolved.out.find("status\t0\ntyped\t127.0.0.2\tLab Printer\tnew"), std::string::npos) << resolved.out;

    // A printer given by its address is taken as printing on one side
    // only: of the economy printers asked for, it gets the 2-up one, and
    // the command says why the two-sided ones are missing.
    for (int run = 0; run < 2; ++run) {
        Outcome installed = RxInstall(
            {"install", "--media", outside, "--printer", "127.0.0.2", "--economy", run ? "2in1" : "2in1,duplex"});
        ASSERT_EQ(installed.code, 0) << installed.out;
        EXPECT_EQ(installed.out.find("no two-sided economy printer was added: 127.0.0.2, a printer given by its "
                                     "address, is taken as printing on one side only\n") != std::string::npos,
                  run == 0)
            << installed.out;
        EXPECT_NE(installed.out.find("drivers: 0%"), std::string::npos) << installed.out;
        EXPECT_NE(installed.out.find("printers: 100%"), std::string::npos) << installed.out;
        EXPECT_NE(installed.out.find("printer\tLab Printer\nprinter\tLab Printer (" + TwoUpLabel(outside) + ")\n"),
                  std::string::npos)
            << installed.out;
        EXPECT_NE(installed.out.find("registered\n"), std::string::npos) << installed.out;
    }
    Outcome listed = RxInstall({"list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("printer\tLab Printer\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("printer\tLab Printer (" + TwoUpLabel(outside) + ")\tIP_127.0.0.2\tRXA PCL Driver\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("port\tIP_127.0.0.2\t"), std::string::npos) << listed.out;
    // The driver with the version its uninstall descriptor gives, as Setup's update list shows it, and the
    // system it is for.
    EXPECT_NE(listed.out.find("driver\tRXA PCL Driver\t2.57.0.1\t2000/XP/Server2003/Vista/Server2008\n"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("IP_127.0.0.2_(1)"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Lab Printer(1)"), std::string::npos) << listed.out;
    HKEY entries = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                            KEY_READ, &entries),
              ERROR_SUCCESS);
    DWORD subkeys = 0;
    RegQueryInfoKeyW(entries, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    EXPECT_EQ(subkeys, 1u);
    RegCloseKey(entries);

    Outcome removed = RxInstall({"uninstall", "--media", outside});
    EXPECT_EQ(removed.code, 0) << removed.out;
    EXPECT_NE(removed.out.find("unregistered\n"), std::string::npos) << removed.out;
    listed = RxInstall({"list"});
    EXPECT_EQ(listed.out.find("printer\t"), std::string::npos) << listed.out;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                            KEY_READ, &entries),
              ERROR_SUCCESS);
    RegQueryInfoKeyW(entries, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    EXPECT_EQ(subkeys, 0u);
    RegCloseKey(entries);
}

TEST_F(RxInstallCommand, BadArgumentsAndFailures) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says = nullptr;  // a text the refusal holds
    };
    const char* const subnet = "--subnet wants ADDR/MASK of a subnet in dotted form, neither of them";
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"install", "--printer", "127.0.0.2"}, 2},                                   // no media
        {{"install", "--media", "/nonexistent", "--printer", "127.0.0.2"}, 2},        // no Driver.ini
        {{"install", "--media", "MEDIA"}, 2},                                         // no printer
        {{"install", "--media", "MEDIA", "--printer", "x", "--found", "1"}, 2},       // both
        {{"install", "--media", "MEDIA", "--found", "abc"}, 2},
        {{"install", "--media", "MEDIA", "--printer", "127.0.0.9", "--economy", "3in1"}, 1},  // nobody answers
        {{"resolve", "--media", "MEDIA"}, 2},
        {{"search", "--media", "MEDIA", "--subnet", "10.1.0.0"}, 2, subnet},
        {{"search", "--media", "MEDIA", "--subnet", "10.1.0.0/255.255.255.255"}, 2, subnet},
        {{"install", "--media", "MEDIA", "--found", "1", "--subnet", "0.0.0.0/255.255.0.0"}, 2, subnet},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(a == "MEDIA" ? media_ : a);
        Outcome r = RxInstall(args);
        EXPECT_EQ(r.code, c.code) << (args.empty() ? "" : args[0]) << ": " << r.out;
        if (c.says) EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// The help lists every command and option and ends with 0, however it is
// asked for; a bad option points to it.
TEST_F(RxInstallCommand, HelpListsTheCommandsAndOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"help"}, {"-h"}, {"install", "--media", media_, "--help"}}) {
        Outcome r = RxInstall(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.out;
        for (const char* word : {"search", "resolve", "install", "register", "uninstall", "update", "list",
                                 "--media", "--subnet", "--printer", "--found", "--component", "--economy",
                                 "--latest", "--driver", "--keep-settings", "--settings", "--url", "--restart", "Exit codes"})
            EXPECT_NE(r.out.find(word), std::string::npos) << args[0] << ": no " << word << "\n" << r.out;
    }
    Outcome bad = RxInstall({"--frobnicate"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("rxinstall --help"), std::string::npos) << bad.out;
}

// A search that finds nothing says so and where it looked: the subnet's
// broadcast address and the USB devices through the media's helper; an
// agent of the media's printer at that address is listed, and --found
// numbers the same list when given the same --subnet.
TEST_F(RxInstallCommand, SearchSaysWhereItLookedAndFoundNumbersItsList) {
    const std::string sys = root_.path() + "/sys";
    std::filesystem::create_directories(sys + "/bus/usb/devices");
    rxtest::WriteFile(root_.path() + "/system.ini",
                      "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n[USB]\r\nSysfsRoot=" + sys + "\r\n");
    const std::string subnet = "127.0.0.2/255.255.255.254";
    Outcome none = RxInstall({"search", "--media", media_, "--subnet", subnet});
    EXPECT_EQ(none.code, 0) << none.out;
    EXPECT_NE(none.out.find("no printer of the media's driver was found\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("network: an SNMP request (community \"mervok\") to 127.0.0.3, the broadcast address "
                            "of the subnet 127.0.0.2/255.255.255.254, UDP port 161: no device with the media's "
                            "sysObjectID (1.3.6.1.4.1.98009.1.1.1) answered\n"),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("USB: the media's TAVRIN64.dll listed 0 USB printers (the devices of " + sys +
                            "/bus/usb/devices): none with the media's ids (1A2B:0C01)\n"),
              std::string::npos)
        << none.out;
    std::filesystem::remove(media_ + "/TAVRIN64.dll");
    none = RxInstall({"search", "--media", media_, "--subnet", subnet});
    EXPECT_NE(none.out.find("USB: not searched: the media folder has no USB helper TAVRIN64.dll\n"),
              std::string::npos)
        << none.out;
    EXPECT_EQ(RxInstall({"search", "--media", media_, "--subnet", "127.0.0.2"}).code, 2);

    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root_.path(), "127.0.0.3", port, "Lab Printer Two", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    Outcome found = RxInstall({"search", "--media", media_, "--subnet", subnet});
    EXPECT_EQ(found.code, 0) << found.out;
    EXPECT_NE(found.out.find("1\tnetwork\t127.0.0.3\tLab Printer Two\tnew\t\n"), std::string::npos) << found.out;
    Outcome installed = RxInstall({"install", "--media", media_, "--found", "1", "--subnet", subnet});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_NE(installed.out.find("printer\tLab Printer Two\n"), std::string::npos) << installed.out;
    EXPECT_NE(RxInstall({"list"}).out.find("printer\tLab Printer Two\tIP_127.0.0.3\tRXA PCL Driver\n"),
              std::string::npos);
    // The search knows the installed printer now (its Standard TCP/IP port
    // leads to the device).
    found = RxInstall({"search", "--media", media_, "--subnet", subnet});
    EXPECT_NE(found.out.find("1\tnetwork\t127.0.0.3\tLab Printer Two\tinstalled\tLab Printer Two\n"),
              std::string::npos)
        << found.out;
}

// A step that fails says why, as the library recorded it: the INF file and
// its line, the file that is missing; the run ends with 1.
TEST_F(RxInstallCommand, FailuresTellTheirReason) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root_.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const std::string inf = media_ + "/Drivers/RXPCL/RXPCL.INF";
    const std::string good = rxtest::ReadFile(inf);
    const size_t lines = static_cast<size_t>(std::count(good.begin(), good.end(), '\n'));
    // An INF the reader refuses: its line and what that line has.
    struct Spoiled {
        const char* what;
        std::string text;
        std::string reason;
    } spoiled[] = {
        {"line 6 opens a quote it never closes",
         [&] {
             std::string broken = good;
             const size_t provider = broken.find("Provider=%Provider%");
             if (provider != std::string::npos) broken.replace(provider, 19, "Provider=\"VARSEL");
             return broken;
         }(),
         "line 6 has a quote (\") that is not closed"},
        {"a last line of 300,000 characters", good + "; " + std::string(299998, 'x') + "\r\n",
         "line " + std::to_string(lines + 1) + " has 300000 characters, more than the 65536 that an INF file allows"},
        {"a line before the first section", "Signature=\"$Windows NT$\"\r\n" + good,
         "line 1 comes before the first section"},
    };
    Outcome r{0, {}};
    for (const Spoiled& c : spoiled) {
        SCOPED_TRACE(c.what);
        rxtest::WriteFile(inf, c.text);
        r = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("drivers: failed"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("rxinstall: the driver RXA PCL Driver was not installed: the INF file "
                             "D:\\media\\Drivers\\RXPCL\\RXPCL.INF cannot be read: " + c.reason + "\n"),
                  std::string::npos)
            << r.out.substr(0, 4000);
    }
    // A file the INF copies is not on the medium.
    rxtest::WriteFile(inf, good);
    fs::remove(media_ + "/Drivers/RXPCL/RUVA6T2.DLL");
    r = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("RUVA6T2.DLL is missing"), std::string::npos) << r.out;
    EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);
}

// The media's printer name (Driver.ini [Common] PrinterName, the name of a
// printer on a port) is cut as every printer name of the installer is, to
// 31 bytes of the code page (the economy printer's short name to 15), also
// when it holds characters that the code page or a printer name cannot
// hold: each becomes '_' first, and the notice names each of them once. The
// printer is made, never refused for its length.
TEST_F(RxInstallCommand, TheMediasPrinterNameIsCutAsEveryName) {
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string tokyo = "\xE6\x9D\xB1";  // U+6771
    struct Case {
        const char* what;
        std::string name;     // PrinterName, UTF-8
        std::string printer;  // the printer made
        std::string economy;  // its 2-up economy printer, without the label
        std::string notice;   // the notice's reason; empty: none
    } const cases[] = {
        {"230 letters", std::string(230, 'P'), std::string(31, 'P'), std::string(15, 'P'), ""},
        {"230 letters the code page lacks", repeat(tokyo, 230), std::string(31, '_'), std::string(15, '_'),
         "holds the character \"" + tokyo + "\" (U+6771), which the ANSI code page 1252 cannot hold"},
        {"a comma and letters the code page lacks", "Lab, " + repeat(tokyo, 2) + "\xE4\xBA\xAC" + std::string(220, 'x'),
         "Lab_ ___" + std::string(23, 'x'), "Lab_ ___" + std::string(7, 'x'),
         "holds the character \",\" (U+002C), which a printer name cannot hold, and the characters \"" + tokyo +
             "\" (U+6771) and \"\xE4\xBA\xAC\" (U+4EAC), which the ANSI code page 1252 cannot hold"},
    };
    const std::string ini = media_ + "/Drivers/Driver.ini";
    const std::string original = rxtest::ReadFile(ini);
    const std::string label = [&] {
        const std::string lang = rxtest::ReadFile(media_ + "/Lang/0409/Lang.ini");
        const size_t at = lang.find("\nPreste2up=");
        return at == std::string::npos ? std::string("2in1") : lang.substr(at + 11, lang.find_first_of("\r\n", at + 11) - at - 11);
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = original;
        const size_t at = text.find("PrinterName=");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 12, text.find_first_of("\r\n", at) - at - 12, c.name);
        rxtest::WriteFile(ini, text);
        Outcome r = RxInstall({"install", "--media", media_, "--printer", "LPT1:", "--economy", "2in1"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("printer\t" + c.printer + "\nprinter\t" + c.economy + " (" + label + ")\n"),
                  std::string::npos)
            << r.out;
        if (c.notice.empty())
            EXPECT_EQ(r.out.find("was added as"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("was added as \"" + c.printer + "\": its name \"" + c.name + "\" " + c.notice + "\n"),
                      std::string::npos)
                << r.out;
        EXPECT_NE(RxInstall({"list"}).out.find("printer\t" + c.printer + "\tLPT1:\tRXA PCL Driver\n"), std::string::npos);
        Outcome removed = RxInstall({"uninstall", "--media", media_});
        EXPECT_EQ(removed.code, 0) << removed.out;
    }
}

// A device named with Latin-1 letters, installed from a media folder whose
// name holds them: the printer has the device's name in the spooler, the
// name rxinstall reports is the one rxprint opens, and the uninstall takes
// it away.
TEST_F(RxInstallCommand, NonAsciiDeviceNameAndMediaFolder) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    const std::string name = "B\u00fcro 3F Drucker";
    Agent agent(root_.path(), "127.0.0.2", port, name, "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const std::string media = root_.path() + "/drive_d/Treiber f\u00fcr Drucker";
    fs::rename(media_, media);

    Outcome installed = RxInstall({"install", "--media", media, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_NE(installed.out.find("printer\t" + name + "\n"), std::string::npos) << installed.out;
    Outcome listed = RxInstall({"list"});
    EXPECT_NE(listed.out.find("printer\t" + name + "\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos)
        << listed.out;
    Outcome opened = Shell(std::string(RXPRINT_PATH) + " --printer '" + name + "' --list-settings");
    EXPECT_EQ(opened.code, 0) << opened.out;

    Outcome removed = RxInstall({"uninstall", "--media", media});
    EXPECT_EQ(removed.code, 0) << removed.out;
    EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos);
}

namespace {

// A device whose name the ANSI code page cannot hold gets a printer all the
// same, and rxinstall says under which name and why.
class RxInstallDeviceNames : public RxInstallCommand {
protected:
    struct Case {
        const char* codePage;
        std::string printer;  // UTF-8
        std::string notice;   // empty: none
    };
    static std::string Notice(const std::string& printer, const std::string& name, const std::string& character,
                              const char* code, const char* codePage) {
        return "rxinstall: the printer for 127.0.0.2 is named \"" + printer + "\": the name \"" + name +
               "\" holds the character \"" + character + "\" (" + code + "), which the ANSI code page " + codePage +
               " cannot hold\n";
    }
    // Installs the device answering sysName on a system of each case's
    // code page; the printer is listed under the name rxinstall reported.
    void InstallEach(const std::string& sysName, const std::vector<Case>& cases) {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        const int port = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        Agent agent(root_.path(), "127.0.0.2", port, sysName, "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.codePage) + " " + c.printer);
            rxtest::WriteFile(root_.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + c.codePage + "\r\n");
            Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
            ASSERT_EQ(installed.code, 0) << installed.out;
            EXPECT_NE(installed.out.find("printer\t" + c.printer + "\n"), std::string::npos) << installed.out;
            if (c.notice.empty())
                EXPECT_EQ(installed.out.find("rxinstall: the printer for"), std::string::npos) << installed.out;
            else
                EXPECT_NE(installed.out.find(c.notice), std::string::npos) << installed.out;
            Outcome listed = RxInstall({"list"});
            EXPECT_NE(listed.out.find("printer\t" + c.printer + "\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos)
                << listed.out;
            // The next case installs the device as new: installed again, it
            // would keep this printer.
            std::u16string name = rx::FromUtf8(c.printer);
            HANDLE h = nullptr;
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
            EXPECT_TRUE(DeletePrinter(h));
            ClosePrinter(h);
        }
    }
};

}  // namespace

// On a Western system (1252) a Japanese name has '_' for the letters the
// code page lacks, and the notice names both; on a Japanese one (932) it
// stays whole.
TEST_F(RxInstallDeviceNames, AJapaneseLetterTheCodePageLacksBecomesAnUnderscore) {
    const std::string office = "Office 3F \xE6\x9D\xB1\xE4\xBA\xAC";  // U+6771 U+4EAC
    InstallEach(office, {{"1252", "Office 3F __",
                          "rxinstall: the printer for 127.0.0.2 is named \"Office 3F __\": the name \"" + office +
                              "\" holds the characters \"\xE6\x9D\xB1\" (U+6771) and \"\xE4\xBA\xAC\" (U+4EAC), "
                              "which the ANSI code page 1252 cannot hold\n"},
                         {"932", office, ""}});
}

// A name sent in Latin-1 octets, which are no UTF-8, keeps its letters on
// the Western system and has '_' for the one the Japanese code page lacks.
TEST_F(RxInstallDeviceNames, ALatin1NameKeepsTheLettersTheCodePageHolds) {
    InstallEach("B\xFCro 3F", {{"1252", "B\xC3\xBCro 3F", ""},
                               {"932", "B_ro 3F", Notice("B_ro 3F", "B\xC3\xBCro 3F", "\xC3\xBC", "U+00FC", "932")}});
}
