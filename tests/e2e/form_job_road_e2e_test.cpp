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
//   so too when a write of the form writer's own (its digest, or one of
//   its drawing) found no room on a disk that has room again after
//   (FormWriteWithoutRoom);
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
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "formbytes.h"
#include "printedpages.h"
#include "programtyped.h"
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
       const std::string& user = "", const std::string& typed = "") {
    std::string cmd = "RX_ROOT=" + ShellQuote(root);
    if (!user.empty()) cmd += " RX_USER_NAME=" + ShellQuote(user);
    cmd += " timeout -s KILL 300 " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    std::string in = "/dev/null";
    if (!typed.empty()) {
        in = root + "/typed.txt";
        rxtest::WriteFile(in, typed);
    }
    const e2e::CommandResult r = e2e::RunShell(cmd + " < " + ShellQuote(in));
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
    }
    const std::vector<std::string> sheet = Joined(printer, {"--pdl", c.pdl, "--mode", c.mode, "--sheet-terminal"});
    if (c.printer != Printer::InstalledNt4) printer = Joined(printer, {"--output", out});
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
    // A file that is there is written over only with the person's yes,
    // which a command never gives: it is given in the sheet, and the job
    // that follows is to make the form.
    Ran r;
    if (c.folder) {
        r = On(root, "rxprint", Joined(job, {"--set", "402=on", "--set", "410=" + windows}));
    } else {
        const Ran confirmed =
            On(root, "rxprint", sheet, "", "tab 2\nclick 402\nset 410 " + windows + "\nok\nyes\n");
        ASSERT_EQ(confirmed.status, 0) << confirmed.out;
        ASSERT_TRUE(Says(confirmed, "The form file already exists. Replace it?")) << confirmed.out;
        r = On(root, "rxprint", job);
    }
    EXPECT_EQ(r.status, 1) << r.out;
    // Said as the job ended (a PCL XL job asks first and sends nothing:
    // "job 3 made no form file ..., and the printer got nothing: ...") or as
    // it failed at the form's end ("the job failed: it made no form file
    // ...: ...; the printer got nothing"): the form's file, why, and that
    // nothing was sent.
    EXPECT_TRUE(Says(r, "made no form file " + windows + ", and the printer got nothing") ||
                Says(r, "rxprint: the job failed: it made no form file " + windows + ": "))
        << r.out;
    EXPECT_TRUE(Says(r, "the printer got nothing")) << r.out;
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
    if (!c.folder) {
        // A form the job failed to make is no form of this person's: their
        // form list does not take it in when the forms page opens.
        std::vector<std::string> listing = sheet;
        listing.back() = "--list-settings";
        const Ran listed = On(root, "rxprint", listing);
        ASSERT_EQ(listed.status, 0) << listed.out;
        const size_t row = listed.out.find("  412 ");
        ASSERT_NE(row, std::string::npos) << listed.out;
        const std::string line = listed.out.substr(row, listed.out.find('\n', row) - row);
        EXPECT_EQ(line.find(name), std::string::npos) << line;
    }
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

namespace form_job_road {

// ---- a form on a full disk ---------------------------------------------------------------------

struct FullDisk {
    const char* what;
    const char* pdl;
    const char* mode;
    bool installed;   // a printer installed from the media on LPT1:, else rxprint's own
};

class FullFormDisk : public ::testing::TestWithParam<FullDisk> {
protected:
    rxtest::TempRoot outer_;
};

// The forms folder a small disk of its own, filled until 16 KB are left:
// the job names the form's file, its folder and the room left, not the
// output nor "no reason"; with room made there, the same command makes the
// form.
TEST_P(FullFormDisk, NamesTheFormsFolderAndTheRoomLeft) {
    const FullDisk& c = GetParam();
    const std::string root = outer_.path() + "/root", forms = root + "/drive_c/Forms";
    const std::string port = outer_.path() + "/lpt1.prn", out = outer_.path() + "/out.prn";
    fs::create_directories(root);
    std::vector<std::string> printer = {"--output", out};
    if (c.installed) {
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + port + "\r\n");
        const Ran installed = On(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
        ASSERT_EQ(installed.status, 0) << installed.out;
        ASSERT_FALSE(InstalledPrinter(installed).empty()) << installed.out;
        printer = {"--printer", InstalledPrinter(installed)};
    }
    rxtest::SmallDisk disk(forms, "1m");
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::vector<std::string> job =
        Joined(printer, {"--pdl", c.pdl, "--mode", c.mode, "--set", "402=on", "--set", "410=C:\\Forms\\f.ztf"});
    ASSERT_TRUE(disk.Fill("filler", 16 * 1024));
    const Ran r = On(root, "rxprint", job);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, "rxprint: the job failed: it made no form file C:\\Forms\\f.ztf: the disk of its folder C:\\Forms (" +
                            forms + ") is full ("))
        << r.out;
    EXPECT_TRUE(Says(r, " KB free): make room there and run the command again; the printer got nothing")) << r.out;
    EXPECT_FALSE(Says(r, "no reason")) << r.out;
    EXPECT_FALSE(Says(r, out)) << r.out;
    EXPECT_FALSE(fs::exists(forms + "/f.ztf"));
    EXPECT_FALSE(fs::exists(out));
    // The way back the message names.
    disk.Empty("filler");
    const Ran again = On(root, "rxprint", job);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Says(again, "rxprint: made the form file C:\\Forms\\f.ztf")) << again.out;
    EXPECT_GT(fs::file_size(forms + "/f.ztf"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, FullFormDisk,
                         ::testing::Values(FullDisk{"XlRaster", "pclxl", "raster", false},
                                           FullDisk{"XlVectorInstalled", "pclxl", "vector", true},
                                           FullDisk{"Pcl5eRaster", "pcl5e", "raster", false},
                                           FullDisk{"Pcl5eRasterInstalled", "pcl5e", "raster", true}),
                         [](const ::testing::TestParamInfo<FullDisk>& i) { return std::string(i.param.what); });

// ---- the form writer's own write finds no room ------------------------------------------------

// A write of the form writer refused for room (ENOSPC) on a disk that has
// room again once its copy went: the drawing's middle, or its last write
// (the digest that seals it). The job fails naming the form's file, its
// folder and the room, never the output nor "no reason", for both
// languages and rxprint's own and an installed printer; the run again
// makes the form.
struct WriteWithoutRoom {
    const char* what;
    const char* pdl;
    bool installed;
    bool last;   // the form's last write; else one in its middle
};

class FormWriteWithoutRoom : public ::testing::TestWithParam<WriteWithoutRoom> {
protected:
    rxtest::TempRoot outer_;
};

// A command in the state root with the wrapper before it (syscallfault).
Ran Wrapped(const std::string& root, const std::vector<std::string>& wrapper, const std::vector<std::string>& args) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Under ptrace LeakSanitizer does not run.
    std::string cmd = "RX_ROOT=" + ShellQuote(root) + " ASAN_OPTIONS=" +
                      ShellQuote(std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0") +
                      " timeout -s KILL 300";
    for (const std::string& w : wrapper) cmd += " " + ShellQuote(w);
    cmd += " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    const e2e::CommandResult r = e2e::RunShell(cmd + " < /dev/null");
    return Ran{r.status, r.output};
}

TEST_P(FormWriteWithoutRoom, NamesTheFormsFolderAndTheRoom) {
#if !defined(RX_SYSCALLFAULT_PATH)
    RX_CANNOT_RUN() << "syscallfault is not built here";
#else
    const WriteWithoutRoom& c = GetParam();
    const std::string base = outer_.path() + "/base", forms = "/drive_c/Forms";
    const std::string port = outer_.path() + "/lpt1.prn", out = outer_.path() + "/out.prn";
    fs::create_directories(base + forms);
    std::vector<std::string> printer = {"--output", out};
    if (c.installed) {
        rxtest::WriteFile(base + "/spooler.ini", "[Devices]\r\nLPT1:=" + port + "\r\n");
        const Ran installed = On(base, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
        ASSERT_EQ(installed.status, 0) << installed.out;
        ASSERT_FALSE(InstalledPrinter(installed).empty()) << installed.out;
        printer = {"--printer", InstalledPrinter(installed)};
    }
    const std::vector<std::string> job =
        Joined(printer, {"--pdl", c.pdl, "--mode", "raster", "--set", "402=on", "--set", "410=C:\\Forms\\f.ztf"});
    // The printer's first use, so that the runs below do the same calls.
    ASSERT_EQ(On(base, "rxprint", Joined(printer, {"--pdl", c.pdl, "--list-settings"})).status, 0);
    const std::string traced = outer_.path() + "/traced", trace = outer_.path() + "/calls.trace";
    ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(base) + " " + ShellQuote(traced)).status, 0);
    const Ran made = Wrapped(traced, {RX_SYSCALLFAULT_PATH, "--trace", trace, "--"}, job);
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(fs::exists(traced + forms + "/f.ztf")) << made.out;
    // The writes of the form's working copy, by their call numbers.
    std::vector<int> calls;
    std::istringstream lines(rxtest::ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string one; std::getline(fields, one, '\t');) f.push_back(one);
        if (f.size() >= 6 && f[4].find("write") != std::string::npos && f[5].find(forms + "/") != std::string::npos &&
            f[5].size() > 10 && f[5].compare(f[5].size() - 10, 10, "f.ztf.~new") == 0)
            calls.push_back(std::atoi(f[0].c_str()));
    }
    ASSERT_GE(calls.size(), 3u) << rxtest::ReadFile(trace);
    const int at = c.last ? calls.back() : calls[calls.size() / 2];

    const std::string root = outer_.path() + "/root";
    ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(base) + " " + ShellQuote(root)).status, 0);
    const Ran r = Wrapped(root, {RX_SYSCALLFAULT_PATH, "--fail-at", std::to_string(at), "--errno", "ENOSPC", "--"}, job);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, "rxprint: the job failed: it made no form file C:\\Forms\\f.ztf: the disk of its folder "
                        "C:\\Forms (" + root + forms + ") had no room for it ("))
        << r.out;
    EXPECT_TRUE(Says(r, " KB free now): make room there and run the command again; the printer got nothing")) << r.out;
    EXPECT_FALSE(Says(r, "no reason")) << r.out;
    EXPECT_FALSE(Says(r, out)) << r.out;
    EXPECT_FALSE(Says(r, "/dev/null")) << r.out;
    EXPECT_FALSE(fs::exists(root + forms + "/f.ztf"));
    EXPECT_FALSE(fs::exists(out));
    // Nothing of the writer is left in the folder.
    for (const fs::directory_entry& e : fs::directory_iterator(root + forms)) ADD_FAILURE() << "left: " << e.path();
    // The way back the message names: the same command, with room.
    const Ran again = On(root, "rxprint", job);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Says(again, "rxprint: made the form file C:\\Forms\\f.ztf")) << again.out;
    const std::string form = rxtest::ReadFile(root + forms + "/f.ztf");
    EXPECT_EQ(rxform::CheckForm(reinterpret_cast<const uint8_t*>(form.data()), form.size()), rxform::FormFault::None);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormWriteWithoutRoom,
    ::testing::Values(WriteWithoutRoom{"XlLast", "pclxl", false, true},
                      WriteWithoutRoom{"XlMiddle", "pclxl", false, false},
                      WriteWithoutRoom{"XlLastInstalled", "pclxl", true, true},
                      WriteWithoutRoom{"XlMiddleInstalled", "pclxl", true, false},
                      WriteWithoutRoom{"Pcl5eLast", "pcl5e", false, true},
                      WriteWithoutRoom{"Pcl5eMiddle", "pcl5e", false, false},
                      WriteWithoutRoom{"Pcl5eLastInstalled", "pcl5e", true, true},
                      WriteWithoutRoom{"Pcl5eMiddleInstalled", "pcl5e", true, false}),
    [](const ::testing::TestParamInfo<WriteWithoutRoom>& i) { return std::string(i.param.what); });

// ---- the chosen form on the forms page ---------------------------------------------------------

struct Chosen {
    const char* what;
    const char* pdl;
    bool installed;
};

class ChosenForm : public ::testing::TestWithParam<Chosen> {
protected:
    rxtest::TempRoot outer_;
};

// A form chosen from the list (print mode) is the selected row of the forms
// page as the sheet shows it (its picture and its listing), and the change
// the sheet made names what the job had before: "(none)", as the sheet
// names an empty choice, never an empty value.
TEST_P(ChosenForm, IsTheSelectedRowAndItsChangeNamesTheOldValue) {
    const Chosen& c = GetParam();
    const std::string root = outer_.path() + "/root", forms = root + "/drive_c/Forms";
    const std::string port = outer_.path() + "/lpt1.prn", out = outer_.path() + "/out.prn";
    fs::create_directories(forms);
    std::vector<std::string> printer = {"--output", out};
    if (c.installed) {
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + port + "\r\n");
        const Ran installed = On(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
        ASSERT_EQ(installed.status, 0) << installed.out;
        ASSERT_FALSE(InstalledPrinter(installed).empty()) << installed.out;
        printer = {"--printer", InstalledPrinter(installed)};
    }
    const Ran made = On(root, "rxprint",
                        Joined(printer, {"--pdl", c.pdl, "--mode", "raster", "--set", "402=on", "--set",
                                         "410=C:\\Forms\\f.ztf"}));
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string pictures = outer_.path() + "/sheet";
    fs::create_directories(pictures);
    const Ran sheet = On(root, "rxprint",
                         Joined(printer, {"--pdl", c.pdl, "--set", "403=on", "--set", "412=f.ztf", "--sheet-png", pictures}));
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    EXPECT_TRUE(Says(sheet, "\n  412 = f.ztf  [f.ztf]")) << sheet.out;
    EXPECT_TRUE(Says(sheet, "rxprint: the document sheet changed: form (none) -> C:\\Forms\\f.ztf")) << sheet.out;
    EXPECT_FALSE(Says(sheet, "form  ->")) << sheet.out;

    const Ran job = On(root, "rxprint", Joined(printer, {"--pdl", c.pdl, "--set", "403=on", "--set", "412=f.ztf"}));
    EXPECT_EQ(job.status, 0) << job.out;
    EXPECT_TRUE(Says(job, "rxprint: the document sheet changed: form (none) -> C:\\Forms\\f.ztf")) << job.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, ChosenForm,
                         ::testing::Values(Chosen{"Xl", "pclxl", false}, Chosen{"XlInstalled", "pclxl", true},
                                           Chosen{"Pcl5e", "pcl5e", false},
                                           Chosen{"Pcl5eInstalled", "pcl5e", true}),
                         [](const ::testing::TestParamInfo<Chosen>& i) { return std::string(i.param.what); });

// ---- an output that cannot be written --------------------------------------------------------

// --output /dev/full: the device is named as one that did not take the
// job, never a disk to make room on nor a file that was not made; an
// output file kept immutable: the job cannot take its place, says why,
// and the file is left as it was.
TEST(OutputThatCannotBeWritten, IsNamedWithWhatIsWrong) {
    rxtest::TempRoot outer;
    const std::string root = outer.path() + "/root";
    fs::create_directories(root);
    const Ran full = On(root, "rxprint", {"--pdl", "pclxl", "--output", "/dev/full"});
    EXPECT_EQ(full.status, 1) << full.out;
    EXPECT_TRUE(Says(full, "rxprint: the job failed: the device /dev/full did not take the job: There is not enough "
                           "space on the disk. (error 112) (the device answers that it is full); give --output a file"))
        << full.out;
    EXPECT_FALSE(Says(full, "KB free")) << full.out;
    EXPECT_FALSE(Says(full, "was made")) << full.out;

    const std::string kept = outer.path() + "/kept.prn";
    rxtest::WriteFile(kept, "the earlier job");
    Immutable immutable(kept);
    if (!immutable.ok) RX_CANNOT_RUN() << "chattr +i does not work here (e2fsprogs, a file system that keeps it)";
    const Ran locked = On(root, "rxprint", {"--pdl", "pcl5e", "--output", kept});
    EXPECT_EQ(locked.status, 1) << locked.out;
    EXPECT_TRUE(Says(locked, "cannot take the place of " + kept + ": Operation not permitted (the file is left as it was)"))
        << locked.out;
    EXPECT_EQ(rxtest::ReadFile(kept), "the earlier job");
}

// ---- a form refused for what it holds -----------------------------------------------------------

struct Refused {
    const char* what;
    const char* pdl;
    const char* mode;        // of the job that makes the form
    const char* insert;      // PCL 5e: put into the form's macro; null: the form cut short
    const char* refusal;     // the start of the forms page's refusal
    bool browsed = false;    // chosen with the browse button (411), not from the list (412)
};

class RefusedForm : public ::testing::TestWithParam<Refused> {
protected:
    rxtest::TempRoot outer_;
};

// Chosen in the forms page, a form whose file holds what no form holds, or
// is cut short, is refused at OK: the job fails (1), not the person's
// words (2), and nothing is printed.
TEST_P(RefusedForm, FailsTheJob) {
    const Refused& c = GetParam();
    const std::string root = outer_.path() + "/root", forms = root + "/drive_c/Forms";
    fs::create_directories(forms);
    const Ran made = On(root, "rxprint", {"--pdl", c.pdl, "--mode", c.mode, "--set", "402=on", "--set",
                                          "410=C:\\Forms\\shared.ztf", "--output", outer_.path() + "/made.prn"});
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string form = rxtest::ReadFile(forms + "/shared.ztf");
    ASSERT_GT(form.size(), 100u);
    const std::string changed = c.insert ? e2e::WithInMacro(form, c.insert) : form.substr(0, form.size() / 2);
    ASSERT_FALSE(changed.empty());
    rxtest::WriteFile(forms + "/shared.ztf", changed);
    const std::string out = outer_.path() + "/job.prn";
    const Ran r = On(root, "rxprint",
                     {"--pdl", c.pdl, "--set", "403=on", "--set",
                      c.browsed ? "411=C:\\Forms\\shared.ztf" : "412=shared.ztf", "--output", out});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, std::string("rxprint: ") + c.refusal)) << r.out;
    EXPECT_FALSE(Says(r, "printed")) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedForm,
    ::testing::Values(Refused{"Pcl5eOrientation", "pcl5e", "raster", "\x1b&l1O",
                              "This form file holds the command ESC&l1O (page orientation)"},
                      Refused{"Pcl5eCutShort", "pcl5e", "raster", nullptr, "This form file is damaged"},
                      Refused{"XlCutShort", "pclxl", "vector", nullptr, "This form file is damaged"},
                      Refused{"Pcl5eOrientationBrowsed", "pcl5e", "raster", "\x1b&l1O",
                              "This form file holds the command ESC&l1O (page orientation)", true},
                      Refused{"XlCutShortBrowsed", "pclxl", "vector", nullptr,
                              "This form file is damaged", true}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.what); });

// ---- a form that is not in the person's list ----------------------------------------------------

class FormNotInTheList : public ::testing::TestWithParam<const char*> {
protected:
    rxtest::TempRoot outer_;
};

// alice's form in the shared forms folder, named by bob: refused, not in
// bob's list, with the command that adds it; that command, run as written,
// adds it and prints with it (read by the interpreter), and bob's list
// offers it from then on.
TEST_P(FormNotInTheList, NamesTheCommandThatAddsIt) {
    RX_NEED_INTERPRETER();
    const std::string pdl = GetParam();
    const bool xl = pdl == "pclxl";
    const std::string root = outer_.path() + "/root";
    fs::create_directories(root + "/drive_c/Forms");
    const Ran made = On(root, "rxprint",
                        {"--pdl", pdl, "--mode", "raster", "--set", "402=on", "--set", "410=C:\\Forms\\alice.ztf",
                         "--output", outer_.path() + "/made.prn"},
                        "alice");
    ASSERT_EQ(made.status, 0) << made.out;

    const std::string out = outer_.path() + "/job.prn";
    const Ran refused = On(root, "rxprint",
                           {"--pdl", pdl, "--set", "403=on", "--set", "410=C:\\Forms\\alice.ztf", "--output", out}, "bob");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_TRUE(Says(refused, "The form file was not found in the form list")) << refused.out;
    // The page's own message names the way too (the browse button, 411).
    EXPECT_TRUE(Says(refused, "To add it to your form list, choose it with the browse button.")) << refused.out;
    const std::string lead = "choose it with the forms page's browse button (411): ";
    const size_t at = refused.out.find(lead);
    ASSERT_NE(at, std::string::npos) << refused.out;
    const std::string command = refused.out.substr(at + lead.size(), refused.out.find('\n', at) - at - lead.size());
    const std::string rxprint = rxtest::ProgramTyped("rxprint");
    EXPECT_EQ(command, rxprint + " --pdl " + pdl + " --set 403=on --set '411=C:\\Forms\\alice.ztf'");
    ASSERT_EQ(command.rfind(rxprint + " ", 0), 0u) << command;

    // The command as written (rxprint by its path), in bob's shell.
    const e2e::CommandResult added = e2e::RunShell("RX_ROOT=" + ShellQuote(root) + " RX_USER_NAME=bob " + command +
                                                   " --output " + ShellQuote(out) + " < /dev/null");
    ASSERT_EQ(added.status, 0) << added.output;
    const std::string job = rxtest::ReadFile(out);
    EXPECT_NE(job.find(xl ? "Overlay" : "\033&f2X"), std::string::npos) << "the form runs in the job";
    const rxtest::PrintedJob printed = rxtest::PrintJob(out);
    EXPECT_TRUE(printed.accepted) << printed.report;
    EXPECT_EQ(printed.pages.size(), 2u) << printed.report;

    const Ran listed = On(root, "rxprint", {"--pdl", pdl, "--set", "403=on", "--set", "412=alice.ztf", "--output", out}, "bob");
    EXPECT_EQ(listed.status, 0) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormNotInTheList, ::testing::Values("pcl5e", "pclxl"));

}  // namespace form_job_road
