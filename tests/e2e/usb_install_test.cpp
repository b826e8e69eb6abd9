// A USB printer of the media's model, found and installed from the shipped
// media and printed to, through rxinstall and through Setup in the terminal.
// The state root's device tree stands for the computer's: a sysfs tree with
// the printer's USB device and its printer interface ([USB] SysfsRoot), and
// the printer's device file in a folder of its own ([USB] DevRoot). The
// media's USB helper lists the printer, the spooler's USB monitor has its
// port USB001, and a job for the printer reaches the device file, where the
// independent interpreter reads it back.
//
// The searches also ask the network; the test runs itself again in a network
// namespace of its own (`unshare -rn`), where that ends at once and reaches
// nobody, and on the host's network where user namespaces are off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rxtest.h"
#include "sample_document.h"
#include "usbprinter.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_USB_INSTALL_NETNS";

using e2e::AttachPrinter;
using e2e::kPrinter;
using e2e::ShellQuote;

// Prints the sample to the installed printer: the job reaches the device
// file, and the interpreter reads every page of it as the engine drew it.
void ExpectPrintsToTheDevice(const std::string& root, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string device = root + "/dev/lp0";
    rxtest::WriteFile(device, "");
    // PCL 5e raster output, whose pages the engine's drawing is compared
    // with cell by cell.
    e2e::CommandResult printed = e2e::RunPrint({"--printer", kPrinter, "--pdl", "pcl5e", "--mode", "raster"});
    ASSERT_EQ(printed.status, 0) << printed.output;
    EXPECT_NE(printed.output.find(device), std::string::npos) << "the job went elsewhere\n" << printed.output;
    const std::string job = rxtest::ReadFile(device);
    ASSERT_EQ(job.rfind("\x1b%-12345X", 0), 0u) << "no job at the device";
    e2e::PageGeometry geo;
    ASSERT_TRUE(e2e::ReadGeometry(printed.output, geo)) << printed.output;
    if (!e2e::InterpreterThere()) return;
    const std::string copy = root + "/" + what + ".prn";
    rxtest::WriteFile(copy, job);
    rxtest::PrintedJob read = rxtest::PrintJob(copy);
    EXPECT_TRUE(read.accepted) << read.report;
    ASSERT_EQ(read.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << read.report;
    for (size_t page = 0; page < read.pages.size(); ++page) {
        const rxtest::GrayPage& drawn = e2e::EngineSamplePage(static_cast<int>(page), SIZE{geo.width, geo.height});
        e2e::ExpectPrintedAsDrawn(read.pages[page], {{&drawn, geo.offsetX, geo.offsetY}}, 16,
                                  what + ", page " + std::to_string(page + 1));
    }
}

void FindInstallAndPrint() {
    rxtest::TempRoot root;
    AttachPrinter(root.path());
    const std::string media = root.path() + ".media";
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    struct Gone {
        std::string dir;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } gone{media};
    ASSERT_TRUE(fs::exists(media + "/TAVRIN64.dll")) << "the media carries no USB helper";

    // ---- rxinstall ----
    const std::string entry = std::string("1\tusb\tUSB001\t") + kPrinter + "\t";
    e2e::CommandResult r = e2e::RunCommand("rxinstall", {"search", "--media", media});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(entry + "new\t\n"), std::string::npos) << r.output;
    r = e2e::RunCommand("rxinstall", {"install", "--media", media, "--found", "1"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("printer\t") + kPrinter + "\n"), std::string::npos) << r.output;
    r = e2e::RunCommand("rxinstall", {"list"});
    EXPECT_NE(r.output.find(std::string("printer\t") + kPrinter + "\tUSB001\tRXA PCL Driver\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("port\tUSB001\tDynamic Print Monitor\n"), std::string::npos) << r.output;
    // The installation had the helper reset the printer's configuration.
    EXPECT_NE(rxtest::ReadFile(root.path() + "/usb.log").find("ResetUSBPRINTconfig USB001 1A2B:0C01"),
              std::string::npos);
    r = e2e::RunCommand("rxinstall", {"search", "--media", media});
    EXPECT_NE(r.output.find(entry + "installed\t" + kPrinter + "\n"), std::string::npos) << r.output;
    ExpectPrintsToTheDevice(root.path(), "rxinstall");
    r = e2e::RunCommand("rxinstall", {"uninstall", "--media", media});
    ASSERT_EQ(r.status, 0) << r.output;

    // ---- Setup in the terminal: licence, readme, setup menu, the search
    // (its wait dialog closes by itself; in the test's network namespace,
    // which has no broadcast, the request that could not be sent is named,
    // and OK goes on) with the USB printer ticked, Next, Install, Finish ----
    const bool ownNetwork = std::getenv(kInside) != nullptr;
    rxtest::WriteFile(root.path() + "/setup.in", std::string("click 1006\nclick 1143\nclick 1143\n") +
                                                     (ownNetwork ? "ok\n" : "") +
                                                     "click 1025\nclick 1030\nclick 1033\n");
    r = e2e::RunShell("cd " + ShellQuote(media) + " && RX_UI_RESPONDER=terminal ./Setup.exe < " +
                      ShellQuote(root.path() + "/setup.in"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string(kPrinter) + " | USB001 |"), std::string::npos)
        << "the search found the USB printer\n"
        << r.output;
    EXPECT_EQ(r.output.find("did nothing"), std::string::npos) << r.output;
    r = e2e::RunCommand("rxinstall", {"list"});
    EXPECT_NE(r.output.find(std::string("printer\t") + kPrinter + "\tUSB001\tRXA PCL Driver\n"), std::string::npos)
        << r.output;
    ExpectPrintsToTheDevice(root.path(), "setup");
}

}  // namespace

TEST(UsbInstall, AUsbPrinterIsFoundInstalledAndPrintedToWithRxinstallAndTheWizard) {
    if (std::getenv(kInside) || std::system("unshare -rn true >/dev/null 2>&1") != 0) {
        FindInstallAndPrint();
        return;
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    e2e::CommandResult r = e2e::RunShell(std::string(kInside) + "=1 unshare -rn " + ShellQuote(self) +
                                         " --gtest_filter=UsbInstall.*");
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.output.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << r.output;
}
