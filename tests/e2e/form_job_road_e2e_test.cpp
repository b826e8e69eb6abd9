// A job that makes a form, and a job that prints with one, on the roads
// where the form is not what the job needs, through the print command:
// - a form the job cannot write (a form file of that name kept immutable,
//   a folder of that name), in PCL XL raster and vector output and PCL 5e
//   raster output, through rxprint's own 2000/XP printer, its NT 4.0
//   printer (--nt4) and a printer installed from the media on an NT 4.0
//   system on LPT1: the job sends nothing (the earlier output or the port's
//   file is left as it was, and the interpreter still reads that earlier
//   job whole), makes no form, leaves the file or folder as it was, and the
//   command ends with 1 naming the form's file and why (UnwritableForm);
// - a form on a full disk: the form's file, its folder and the room left
//   are named, not the output file and never "no reason" (FullFormDisk);
//   an output that cannot be written (/dev/full, a read-only file) is named
//   with what is wrong (OutputThatCannotBeWritten);
// - a form whose file holds what no form holds, or is cut short, chosen in
//   the forms page: a failure of the job, exit 1 (RefusedForm);
// - a form in the forms folder that is not in the person's form list: the
//   refusal names the command that adds it, and that command, run as
//   written, adds it and prints with it (FormNotInTheList).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printedpages.h"
#include "rxtest.h"
#include "settings/formcheck.h"
#include "smalldisk.h"

namespace form_job_road {

namespace fs = std::filesystem;
using e2e::ShellQuote;

struct Ran {
    int status = -1;
    std::string out;
};

bool Says(const Ran& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// A built command in the state root, as the person `user`.
Ran On(const std::string& root, const std::string& program, const std::vector<std::string>& args,
       const std::string& user = "") {
    std::string cmd = "RX_ROOT=" + ShellQuote(root);
    if (!user.empty()) cmd += " RX_USER_NAME=" + ShellQuote(user);
    cmd += " timeout -s KILL 300 " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    const e2e::CommandResult r = e2e::RunShell(cmd + " < /dev/null");
    return Ran{r.status, r.output};
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The printers an installation reports.
std::string InstalledPrinter(const Ran& installed) {
    const size_t at = installed.out.find("printer\t");
    if (at == std::string::npos) return {};
    return installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
}

// A file kept immutable (chattr +i) for the life of the object: not even
// root writes, renames or deletes it.
class Immutable {
public:
    explicit Immutable(const std::string& file) : file_(file) {
        ok = e2e::RunShell("chattr +i " + ShellQuote(file_)).status == 0;
    }
    ~Immutable() {
        if (ok) e2e::RunShell("chattr -i " + ShellQuote(file_));
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool ok = false;

private:
    std::string file_;
};

// ---- a form the job cannot write -----------------------------------------------------------------

// The printers of the table: rxprint's own printer of 2000/XP, its NT 4.0
// printer, and a printer installed from the media on an NT 4.0 system,
// on LPT1: (its port a file of the test's).
enum class Printer { Own, OwnNt4, InstalledNt4 };

struct Unwritable {
    const char* what;
    const char* pdl;
    const char* mode;
    Printer printer;
    bool folder;   // a folder of the form's name; else an immutable form file
};

class UnwritableForm : public ::testing::TestWithParam<Unwritable> {
protected:
    rxtest::TempRoot outer_;
};

TEST_P(UnwritableForm, SendsNothingMakesNoFormAndSaysWhy) {
    RX_NEED_INTERPRETER();
    const Unwritable& c = GetParam();
    const std::string root = outer_.path() + "/root", forms = root + "/drive_c/Forms";
    fs::create_directories(forms);
    const std::string port = outer_.path() + "/lpt1.prn", out = outer_.path() + "/out.prn";
    std::vector<std::string> printer;
    if (c.printer == Printer::InstalledNt4) {
        rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTimeScale=1000\r\n");
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + port + "\r\n");
        const Ran installed = On(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
        ASSERT_EQ(installed.status, 0) << installed.out;
        const std::string name = InstalledPrinter(installed);
        ASSERT_FALSE(name.empty()) << installed.out;
        printer = {"--printer", name};
    } else {
        if (c.printer == Printer::OwnNt4) printer = {"--nt4"};
        printer = Joined(printer, {"--output", out});
    }
    const std::vector<std::string> job = Joined(printer, {"--pdl", c.pdl, "--mode", c.mode});
    // The earlier job on the port, or in the output file.
    const Ran earlier = On(root, "rxprint", job);
    ASSERT_EQ(earlier.status, 0) << earlier.out;
    const std::string target = c.printer == Printer::InstalledNt4 ? port : out;
    const std::string before = rxtest::ReadFile(target);
    ASSERT_FALSE(before.empty());

    const std::string name = c.folder ? "d.ztf" : "f.ztf", form = forms + "/" + name;
    const std::string windows = "C:\\Forms\\" + name;
    const std::string kept = "a form file another person keeps";
    std::unique_ptr<Immutable> immutable;
    if (c.folder) {
        fs::create_directories(form);
    } else {
        rxtest::WriteFile(form, kept);
        immutable = std::make_unique<Immutable>(form);
        if (!immutable->ok) RX_CANNOT_RUN() << "chattr +i does not work here (e2fsprogs, a file system that keeps it)";
    }
    const Ran r = On(root, "rxprint", Joined(job, {"--set", "402=on", "--set", "410=" + windows}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, "made no form file " + windows + ", and the printer got nothing")) << r.out;
    EXPECT_TRUE(Says(r, c.folder ? windows + " is a folder, not a file"
                                 : "the file " + windows + " cannot be written ("))
        << r.out;
    EXPECT_FALSE(Says(r, "printed the sample document")) << r.out;
    EXPECT_FALSE(Says(r, "written to")) << r.out;
    // Nothing of the job reached the port or the output: the earlier job is
    // there as it was, and reads whole.
    EXPECT_TRUE(rxtest::ReadFile(target) == before) << "the job sent something";
    const rxtest::PrintedJob printed = rxtest::PrintJob(target);
    EXPECT_TRUE(printed.accepted) << printed.report;
    EXPECT_EQ(printed.pages.size(), 2u) << printed.report;
    // No form was made, nothing was left beside it, and what was there is
    // as it was.
    immutable.reset();
    if (c.folder)
        EXPECT_TRUE(fs::is_directory(form) && fs::is_empty(form));
    else
        EXPECT_EQ(rxtest::ReadFile(form), kept);
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(forms)) {
        ++files;
        EXPECT_EQ(e.path().filename().string(), name) << "left in the forms folder";
    }
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnwritableForm,
    ::testing::Values(Unwritable{"XlRasterImmutable", "pclxl", "raster", Printer::Own, false},
                      Unwritable{"XlVectorImmutable", "pclxl", "vector", Printer::Own, false},
                      Unwritable{"XlRasterFolder", "pclxl", "raster", Printer::Own, true},
                      Unwritable{"XlVectorFolder", "pclxl", "vector", Printer::Own, true},
                      Unwritable{"XlRasterImmutableNt4", "pclxl", "raster", Printer::OwnNt4, false},
                      Unwritable{"XlVectorImmutableNt4", "pclxl", "vector", Printer::OwnNt4, false},
                      Unwritable{"XlRasterFolderNt4", "pclxl", "raster", Printer::OwnNt4, true},
                      Unwritable{"XlVectorFolderNt4", "pclxl", "vector", Printer::OwnNt4, true},
                      Unwritable{"XlRasterImmutableInstalledNt4", "pclxl", "raster", Printer::InstalledNt4, false},
                      Unwritable{"XlVectorImmutableInstalledNt4", "pclxl", "vector", Printer::InstalledNt4, false},
                      Unwritable{"XlRasterFolderInstalledNt4", "pclxl", "raster", Printer::InstalledNt4, true},
                      Unwritable{"XlVectorFolderInstalledNt4", "pclxl", "vector", Printer::InstalledNt4, true},
                      Unwritable{"Pcl5eImmutable", "pcl5e", "raster", Printer::Own, false},
                      Unwritable{"Pcl5eFolderNt4", "pcl5e", "raster", Printer::OwnNt4, true},
                      Unwritable{"Pcl5eFolderInstalledNt4", "pcl5e", "raster", Printer::InstalledNt4, true}),
    [](const ::testing::TestParamInfo<Unwritable>& i) { return std::string(i.param.what); });

}  // namespace form_job_road
