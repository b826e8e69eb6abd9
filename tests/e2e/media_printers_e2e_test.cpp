// The printers a person installs from the shipped media print as their
// names say. The media's USB printer (tests/e2e/usbprinter.h) is installed
// with rxinstall and its three economy printers; each printer's printing
// preferences show its pages per sheet and sides, and a job printed to it
// without options (rxprint --printer NAME) asks for them: the 2-up printers
// print the two sample pages on one sheet, the two-sided ones ask the
// printer for duplex. The installation also put the secret-text cipher's
// settings in place: a secure print job on the installed printer carries
// its password enciphered. Each job is read at the device file as the
// printer reads it (the PJL header, and the sheets by the independent
// interpreter).
//
// The search also asks the network; the test runs itself again in a
// network namespace of its own (`unshare -rn`) where user namespaces are
// on, as the USB installation's test does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/devmode.h"
#include "usbprinter.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_MEDIA_PRINTERS_NETNS";

using e2e::CommandResult;
using e2e::ShellQuote;

bool HasLine(const std::string& job, const std::string& line) {
    return job.find(line + "\n") != std::string::npos || job.find(line + "\r\n") != std::string::npos;
}

// The line of control `id` of --list-settings: what it shows and the
// caption of the entry with item value `value` ("  125 lpLayout ... = 2 Pages
// per Sheet  [..., 2 Pages per Sheet (8), ...]").
struct Listed {
    std::string shown, entry;
};
Listed ListedControl(const std::string& listing, int id, int value) {
    Listed l;
    const size_t at = listing.find("\n  " + std::to_string(id) + " ");
    if (at == std::string::npos) return l;
    const std::string line = listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
    const size_t eq = line.find(" = "), open = line.rfind("  ["), close = line.rfind(']');
    if (eq == std::string::npos || open == std::string::npos || close == std::string::npos || open < eq) return l;
    l.shown = line.substr(eq + 3, open - eq - 3);
    const std::string tail = " (" + std::to_string(value) + ")";
    const std::string entries = line.substr(open + 3, close - open - 3) + ", ";
    for (size_t start = 0, comma; (comma = entries.find(", ", start)) != std::string::npos; start = comma + 2) {
        const std::string e = entries.substr(start, comma - start);
        if (e.size() > tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
            l.entry = e.substr(0, e.size() - tail.size());
    }
    return l;
}

// The names of the printers rxinstall reports ("printer\t<name>").
std::vector<std::string> InstalledPrinters(const std::string& out) {
    std::vector<std::string> names;
    for (size_t at = 0; (at = out.find("printer\t", at)) != std::string::npos; at += 8)
        if (at == 0 || out[at - 1] == '\n') names.push_back(out.substr(at + 8, out.find('\n', at) - at - 8));
    return names;
}

// The secure print settings chosen in the printer's document sheet as a
// person chooses them (output method "Secure Print", its dialog's id and
// password), then a page printed with what the sheet gave back; the job's
// bytes at the device file.
std::string SecurePrintJob(const std::string& root) {
    std::u16string name = rx::FromUtf8(e2e::kPrinter);
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
    if (!printer) return {};
    DRVDEVMODE in{}, out{};
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &in.dm, nullptr, DM_OUT_BUFFER), IDOK);
    bool chosen = false;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && q.round == 0) {
                HWND method = rx::ui::SheetControl(q.window, 172);
                const int n = method ? static_cast<int>(SendMessageW(method, CB_GETCOUNT, 0, 0)) : 0;
                for (int i = 0; i < n && !chosen; ++i)
                    if (SendMessageW(method, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 2) {
                        rx::ui::SelectComboItem(method, i);
                        rx::ui::PumpMessages();
                        chosen = true;
                    }
                r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                return r;
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.templateId == 1800 && q.round == 0) {
                rx::ui::ReplaceText(GetDlgItem(q.window, 2931), u"4321");
                rx::ui::ReplaceText(GetDlgItem(q.window, 1802), u"1234");
                rx::ui::PumpMessages();
                r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &out.dm, &in.dm,
                                      DM_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
                  IDOK);
    }
    ClosePrinter(printer);
    EXPECT_TRUE(chosen) << "the sheet offers no secure print";
    const std::string device = root + "/dev/lp0";
    rxtest::WriteFile(device, "");
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &out.dm);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    DOCINFOW di{sizeof(DOCINFOW), u"secure", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    RECT box{100, 100, 600, 600};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return rxtest::ReadFile(device);
}

void InstallAndPrint() {
    rxtest::TempRoot root;
    e2e::AttachPrinter(root.path());
    const std::string media = root.path() + ".media";
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    struct Gone {
        std::string dir;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } gone{media};

    CommandResult r = e2e::RunCommand("rxinstall", {"install", "--media", media, "--found", "1", "--economy",
                                                    "2in1,duplex,duplex2in1"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printers = InstalledPrinters(r.output);
    ASSERT_EQ(printers.size(), 4u) << r.output;
    EXPECT_EQ(printers[0], e2e::kPrinter);

    // The cipher's settings the installation put in place: a whole key
    // table ending with its closing row, and the public box key text.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<BYTE> table(1024);
    DWORD type = 0, size = static_cast<DWORD>(table.size());
    EXPECT_EQ(RegQueryValueExW(key, u"CipherKeyTable", nullptr, &type, table.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_TRUE(size >= 32 && size % 16 == 0) << size;
    EXPECT_EQ(std::memcmp(table.data() + size - 16, "\xff\xff\xff\xff", 4), 0) << "the closing row comes last";
    DWORD boxType = 0, boxSize = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"PublicBoxKey", nullptr, &boxType, nullptr, &boxSize), ERROR_SUCCESS);
    EXPECT_EQ(boxType, static_cast<DWORD>(REG_SZ));
    EXPECT_GT(boxSize, 2u);
    RegCloseKey(key);

    // Each printer as its name says: the basic one first, then "2-up",
    // "Two-sided" and "Two-sided 2-up", in the order they were added.
    struct Case {
        bool twoUp, twoSided;
    } const cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (size_t i = 0; i < printers.size(); ++i) {
        const std::string& printer = printers[i];
        const Case c = cases[i];
        SCOPED_TRACE(printer);
        // Its printing preferences.
        r = e2e::RunPrint({"--printer", printer, "--list-settings"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ListedControl(r.output, 124, 0).shown, c.twoUp ? "on" : "off") << r.output;
        if (c.twoUp) {
            const Listed layout = ListedControl(r.output, 125, 8);
            EXPECT_EQ(layout.shown, layout.entry) << r.output;
        }
        const Listed sides = ListedControl(r.output, 176, c.twoSided ? 2 : 1);
        EXPECT_FALSE(sides.entry.empty()) << r.output;
        EXPECT_EQ(sides.shown, sides.entry) << r.output;

        // A job without options.
        const std::string device = root.path() + "/dev/lp0";
        rxtest::WriteFile(device, "");
        r = e2e::RunPrint({"--printer", printer});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.twoUp ? "(2 per sheet" : "(1 per sheet"), std::string::npos) << r.output;
        const std::string job = rxtest::ReadFile(device);
        ASSERT_EQ(job.rfind("\x1b%-12345X", 0), 0u) << "no job at the device";
        EXPECT_TRUE(HasLine(job, c.twoSided ? "@PJL SET DUPLEX = ON" : "@PJL SET DUPLEX = OFF")) << job.substr(0, 3000);
        if (c.twoSided) {
            EXPECT_NE(job.find("@PJL SET BINDING = "), std::string::npos) << job.substr(0, 3000);
        }
        if (!e2e::InterpreterThere()) continue;
        const std::string copy = root.path() + "/printer" + std::to_string(i) + ".prn";
        rxtest::WriteFile(copy, job);
        const rxtest::PrintedJob read = rxtest::PrintJob(copy);
        EXPECT_TRUE(read.accepted) << read.report;
        // The two sample pages: on one sheet when two go on a sheet.
        ASSERT_EQ(read.pages.size(), c.twoUp ? 1u : 2u) << read.report;
        if (c.twoUp) {
            // Ink in both halves of the sheet, the long side halved.
            const rxtest::GrayPage& sheet = read.pages[0];
            const bool wide = sheet.width > sheet.height;
            const int w = sheet.width, h = sheet.height;
            EXPECT_GT(wide ? sheet.Ink(0, 0, w / 2, h) : sheet.Ink(0, 0, w, h / 2), 1000);
            EXPECT_GT(wide ? sheet.Ink(w / 2, 0, w, h) : sheet.Ink(0, h / 2, w, h), 1000);
        }
    }

    // Secure print on the installed printer: the password goes enciphered.
    const std::string job = SecurePrintJob(root.path());
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = ON")) << job.substr(0, 3000);
    EXPECT_NE(job.find("@PJL SET HOLDKEY = "), std::string::npos) << job.substr(0, 3000);
    EXPECT_EQ(job.find("No cipher key is set"), std::string::npos) << job.substr(0, 3000);
    EXPECT_EQ(job.find("@PJL COMMENT \"Error ("), std::string::npos) << job.substr(0, 3000);
}

}  // namespace

TEST(MediaPrinters, EconomyPrintersPrintAsTheirNamesSayAndSecurePrintIsEnciphered) {
    if (std::getenv(kInside) || std::system("unshare -rn true >/dev/null 2>&1") != 0) {
        InstallAndPrint();
        return;
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const CommandResult r = e2e::RunShell(std::string(kInside) + "=1 unshare -rn " + ShellQuote(self) +
                                          " --gtest_filter=MediaPrinters.*");
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.output.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << r.output;
}
