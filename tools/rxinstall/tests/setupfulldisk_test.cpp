// Setup started on a fresh computer whose disk fills as the spooler first
// makes its store: what printer drivers and printers the computer has cannot
// be read. The wizard says so at its menu, with the system's words for the
// cause, instead of a menu with every choice greyed; Retry reads again,
// Cancel ends Setup with exit 2 (it did nothing). Setup started again with
// room installs the printer its search finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "usbdevice.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using namespace walk;

constexpr char kUnreadable[] = "Setup cannot read which printer drivers and printers this computer has.";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class SetupFullDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new rxtest::TempRoot;
        media_ = scratch_->path() + "/media";
        fs::copy(kMedia, media_, fs::copy_options::recursive);
        // The media's printer on USB (1A2B:0C01), as the computer shows it.
        const std::string usb = scratch_->path() + "/usb";
        rxtest::AttachUsbPrinter(usb);
        usb_ = usb;
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }

    // A computer before any first use: its profile alone.
    std::string FreshRoot(const std::string& name) {
        const std::string root = scratch_->path() + "/" + name;
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root);
        WriteProfile(root, false, "[USB]\r\nSysfsRoot=" + usb_ + "/sys\r\nDevRoot=" + usb_ + "/dev\r\n");
        return root;
    }
    walk::Run Wizard(const std::string& typed) const {
        return {media_ + "/Setup.exe", {}, media_, typed, {"RX_UI_RESPONDER=terminal"}};
    }
    static std::vector<std::string> TracedVars() { return {"ASAN_OPTIONS=detect_leaks=0"}; }

    // The number, among the calls that take space, of the first write of
    // the spooler's store in a clean run of Setup's install from a fresh
    // root; 0 when there is none.
    long FirstSpoolerWrite() {
        const std::string root = FreshRoot("traced");
        const std::string trace = scratch_->path() + "/traced.calls";
        const RunEnd clean =
            RunIn(root, TracedVars(), Wizard(kWizardInstall), {RX_SYSCALLFAULT_PATH, "--trace", trace, "--"});
        EXPECT_EQ(clean.code, 0) << clean.out;
        std::istringstream in(rxtest::ReadFile(trace));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.size() >= 6 && std::atol(f[1].c_str()) > 0 && f[5].find("/spooler/spooler.db") != std::string::npos)
                return std::atol(f[1].c_str());
        }
        return 0;
    }

    static rxtest::TempRoot* scratch_;
    static std::string media_, usb_;
};

rxtest::TempRoot* SetupFullDisk::scratch_ = nullptr;
std::string SetupFullDisk::media_;
std::string SetupFullDisk::usb_;

TEST_F(SetupFullDisk, TheMenuSaysTheDriversCannotBeReadAndWhy) {
    const long first = FirstSpoolerWrite();
    ASSERT_GT(first, 0) << "a clean Setup install writes no spooler store";
    // The licence, the readme; at the menu the person answers the message
    // as written (no answer left: Cancel).
    // A script that goes on past the message answers it with none of its
    // buttons; its end cancels it.
    // A Retry that meets the full disk again names the state root's folder
    // and the room left, and Enter then answers Cancel: Retry does not come
    // round for ever.
    struct Case {
        const char* what;
        std::string typed;
        size_t told;       // how often the message's text comes
        size_t stillFull;  // how often the full disk met again is named with its folder
        int code;
    } const cases[] = {
        {"cancelled", "click 1006\nclick 1143\ncancel\n", 1, 0, 2},
        {"retried on the still full disk, then cancelled", "click 1006\nclick 1143\nretry\ncancel\n", 1, 1, 2},
        {"retried, then Enter on the still full disk", "click 1006\nclick 1143\nretry\n\n\n\n\n\n", 1, 1, 2},
        {"retried twice on the still full disk, then cancelled", "click 1006\nclick 1143\nretry\nretry\ncancel\n", 1, 2,
         2},
        {"the script of an install goes on past the message", kWizardInstall, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = FreshRoot("full");
        const RunEnd full = RunIn(root, TracedVars(), Wizard(c.typed),
                                  {RX_SYSCALLFAULT_PATH, "--full-from", std::to_string(first), "--"});
        EXPECT_FALSE(full.killed || full.hung) << full.out;
        // Not a success: Setup did nothing.
        EXPECT_EQ(full.code, c.code) << full.out;
        EXPECT_EQ(Count(full.out, kUnreadable), c.told) << full.out;
        EXPECT_EQ(Count(full.out, "There is not enough space on the disk."), c.told) << full.out;
        EXPECT_EQ(Count(full.out, "Setup still cannot read which printer drivers and printers this computer has: the "
                                  "disk of the folder " + root + " is still full ("),
                  c.stillFull)
            << full.out;
        // With room, Setup installs the printer its search finds.
        const RunEnd again = RunIn(root, {}, Wizard(kWizardInstall));
        EXPECT_EQ(again.code, 0) << again.out << "\nthe run on the full disk:\n" << full.out;
        const RunEnd list = RunIn(root, {}, Rx({"list"}));
        EXPECT_NE(list.out.find(std::string("printer\t") + kPrinter), std::string::npos) << list.out;
        EXPECT_EQ(Count(again.out, kUnreadable), 0u) << again.out;
    }
}

}  // namespace
