// The setting library's files as the print command's sheet meets them
// (rxprint --sheet-terminal): a save killed between staging its file and
// putting it in place leaves a stage that the next run's library removes;
// a setting file cut short at a line end is named when the library opens
// and when it is registered, while a file of an earlier version (without
// the end section) is listed as it was; a sheet told to stop (SIGTERM,
// SIGINT) with the save dialog open removes its working copies and says
// what stays; a save into a folder whose disk is full (a small tmpfs) names
// the folder, its room and the way on, which the same dialog then takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rxtest.h"
#include "smalldisk.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

class SettingFiles : public ::testing::Test {
protected:
    // The sheet worked at its terminal, with the environment's extra
    // variables.
    e2e::CommandResult Terminal(const std::string& script, const std::vector<std::string>& vars = {}) const {
        const std::string input = root_.path() + "/terminal.in";
        rxtest::WriteFile(input, script);
        std::string cmd = "env";
        for (const std::string& v : vars) cmd += " " + ShellQuote(v);
        return e2e::RunShell(cmd + " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --sheet-terminal < " +
                             ShellQuote(input));
    }
    e2e::CommandResult Save(const std::string& name, const std::vector<std::string>& vars = {}) const {
        return Terminal("click 170\n2582\nset 2505 " + name + "\nok\ncancel\n", vars);
    }
    // The sheet started at its terminal, kept running: what it says goes to
    // `said`, and what is written to `*typing` is typed into it (the
    // pictures of its windows into `pictures`, when given). The process id,
    // or -1.
    pid_t StartTerminal(const std::string& said, int* typing, const std::string& pictures = {}) const {
        rxtest::WriteFile(said, "");
        int in[2];
        if (::pipe(in) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
            const int out = ::open(said.c_str(), O_WRONLY | O_TRUNC);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (!pictures.empty()) ::setenv("RX_UI_PNG_DIR", pictures.c_str(), 1);
            const std::string program = std::string(RX_BIN_DIR) + "/rxprint";
            ::execl(program.c_str(), program.c_str(), "--sheet-terminal", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        if (pid < 0) {
            ::close(in[1]);
            return -1;
        }
        *typing = in[1];
        return pid;
    }
    // Files of the state root whose names satisfy the test.
    template <typename Test>
    std::vector<fs::path> Files(Test test) const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root_.path(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && test(it->path().filename().string())) found.push_back(it->path());
        return found;
    }
    fs::path SettingFile(const std::string& name) const {
        const std::vector<fs::path> f = Files([&](const std::string& n) { return n == name + ".qsf"; });
        return f.size() == 1 ? f[0] : fs::path();
    }
    // The stages of setting files ("ppp<number>.TMP", with or without the
    // mark of the process that wrote it).
    std::vector<fs::path> Stages() const {
        return Files([](const std::string& n) {
            return n.find("ppp") != std::string::npos && n.size() > 4 && n.compare(n.size() - 4, 4, ".TMP") == 0;
        });
    }

    rxtest::TempRoot root_;
};

// A save killed after it staged its file, before the file was put in place:
// the stage stays in the folder until the next run opens the library, which
// removes it; the killed save's entry, whose file was never made, is left
// out; a later save works.
TEST_F(SettingFiles, AKilledSavesStageGoesWithTheNextRun) {
    // The first run sets the printer up (steps of its own); the save's steps
    // are counted in a later one.
    ASSERT_EQ(Terminal("cancel\n").status, 0);
    const std::string trace = root_.path() + "/trace";
    e2e::CommandResult traced = Save("First", {"RX_FAULT_TRACE=" + trace});
    ASSERT_EQ(traced.status, 0) << traced.output;
    ASSERT_FALSE(SettingFile("First").empty()) << traced.output;
    int step = 0;
    std::istringstream lines(rxtest::ReadFile(trace));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("step\t", 0) == 0 && line.find("\tsetlib.file-staged") != std::string::npos)
            step = std::stoi(line.substr(5));
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);

    e2e::CommandResult killed = Save("Killed", {"RX_FAULT_STOP_AT=" + std::to_string(step)});
    EXPECT_NE(killed.status, 0) << killed.output;
    EXPECT_TRUE(SettingFile("Killed").empty());
    ASSERT_EQ(Stages().size(), 1u) << killed.output;
    EXPECT_EQ(Stages()[0].parent_path(), SettingFile("First").parent_path());

    e2e::CommandResult next = Terminal("click 170\n\ncancel\n");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(Stages().empty());
    EXPECT_EQ(next.output.find("cannot be used"), std::string::npos) << next.output;
    e2e::CommandResult later = Save("Later");
    EXPECT_EQ(later.status, 0) << later.output;
    EXPECT_FALSE(SettingFile("Later").empty()) << later.output;
    EXPECT_TRUE(Stages().empty());
}

// A setting file ends with its end section. Cut short at a line end (no
// line broken), it is named when the library opens, saying what it lacks,
// and registered again it is refused by name; the file stays as it was.
// A file of an earlier version, which has no end section, is listed
// without a word.
TEST_F(SettingFiles, AFileCutAtALineEndIsNamedAndAnEarlierOneIsTaken) {
    ASSERT_EQ(Save("Whole").status, 0);
    const fs::path whole = SettingFile("Whole");
    ASSERT_FALSE(whole.empty());
    const std::string bytes = rxtest::ReadFile(whole.string());
    ASSERT_EQ(bytes.substr(bytes.rfind("[IP_SETTING LIBRARY END]")), "[IP_SETTING LIBRARY END]\r\ncomplete=1\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        std::string told;  // empty: listed without a word
    };
    const std::string earlier = bytes.substr(0, bytes.rfind("[IP_SETTING LIBRARY END]"));
    const Case cases[] = {
        {"cut before its watermarks", bytes.substr(0, bytes.find("[Watermark]")),
         "the section [MEDIATYPELISTDATA] is missing, so the file is incomplete"},
        {"cut before its last setting", bytes.substr(0, bytes.rfind("MEDIATYPEITEMDATA09_PaperPunch_Check")),
         "the value \"MEDIATYPEITEMDATA09_PaperPunch_Check\" of the section [MEDIATYPELISTDATA] is missing"},
        {"cut after its end section's name", bytes.substr(0, bytes.rfind("complete=1")),
         "the value \"complete\" of the section [IP_SETTING LIBRARY END] is missing"},
        {"of an earlier version", earlier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole again first: a file found damaged is told of once.
        rxtest::WriteFile(whole.string(), bytes);
        EXPECT_EQ(Terminal("click 170\n\ncancel\n").output.find("cannot be used"), std::string::npos);
        rxtest::WriteFile(whole.string(), c.bytes);
        e2e::CommandResult opened = Terminal("click 170\n\n\ncancel\n");
        EXPECT_EQ(opened.status, 0) << opened.output;
        if (c.told.empty()) {
            EXPECT_EQ(opened.output.find("cannot be used"), std::string::npos) << opened.output;
        } else {
            EXPECT_NE(opened.output.find("Whole.qsf\" cannot be used: " + c.told), std::string::npos) << opened.output;
            EXPECT_NE(opened.output.find("It stays in the library under its file name"), std::string::npos)
                << opened.output;
        }
        EXPECT_EQ(rxtest::ReadFile(whole.string()), c.bytes);
        if (c.told.empty()) continue;
        // Registered from another folder, the cut file is refused by name.
        fs::create_directories(root_.path() + "/drive_c/Import");
        rxtest::WriteFile(root_.path() + "/drive_c/Import/Brought.qsf", c.bytes);
        e2e::CommandResult registered =
            Terminal("click 170\n2584\nclick 2572\nC:\\Import\\Brought.qsf\n\nclick 2575\n\ncancel\n");
        EXPECT_NE(registered.output.find("Brought.qsf\" cannot be used: " + c.told), std::string::npos)
            << registered.output;
        EXPECT_NE(registered.output.find("It is not registered"), std::string::npos) << registered.output;
        fs::remove(root_.path() + "/drive_c/Import/Brought.qsf");
    }
}

// A saved setting file taken from its folder: the next run that opens the
// library names it, by its path, to the person, once, and keeps its place
// until it is put back, when nothing more is said of it.
TEST_F(SettingFiles, ARemovedFileIsNamedOnceAndComesBack) {
    ASSERT_EQ(Save("Kept").status, 0);
    const fs::path kept = SettingFile("Kept");
    ASSERT_FALSE(kept.empty());
    const std::string bytes = rxtest::ReadFile(kept.string());
    fs::remove(kept);
    const std::string told = "Kept.qsf\" cannot be used: the file is not there any more";
    e2e::CommandResult first = Terminal("click 170\n\n\ncancel\n");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find(told), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("My Documents\\Kept.qsf"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("Organize Library deletes it from the library"), std::string::npos) << first.output;
    e2e::CommandResult next = Terminal("click 170\n\ncancel\n");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(next.output.find("cannot be used"), std::string::npos) << next.output;
    EXPECT_FALSE(fs::exists(kept));
    rxtest::WriteFile(kept.string(), bytes);
    e2e::CommandResult back = Terminal("click 170\n\ncancel\n");
    EXPECT_EQ(back.status, 0) << back.output;
    EXPECT_EQ(back.output.find("cannot be used"), std::string::npos) << back.output;
    EXPECT_EQ(rxtest::ReadFile(kept.string()), bytes);
}

// A sheet at its terminal told to stop while the save dialog is open (its
// working copies of the settings made): it says that it stopped and what
// stays, exits with 128 + the signal, and leaves no file of its own in the
// state root; the printing preferences are those it opened with (an Apply
// is stored when the sheet closes), the library holds what was saved
// before, and the next run says nothing of the stopped one.
TEST_F(SettingFiles, ASheetStoppedInTheSaveDialogLeavesNothing) {
    ASSERT_EQ(Save("First").status, 0);
    struct Case {
        int sig;
        const char* name;
    } const cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = root_.path() + "/stopped-" + c.name + ".out";
        int in[2] = {-1, -1};
        const pid_t pid = StartTerminal(said, &in[1]);
        ASSERT_GE(pid, 0);
        // Copies 3 applied, then 5 shown, then the save dialog opened.
        const std::string script = "set 103 3\nclick 12321\nset 103 5\nclick 170\n2582\nset 2505 Stopped\n";
        ASSERT_EQ(::write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        std::string now;
        int status = 0;
        bool ended = false;
        for (;;) {
            now = rxtest::ReadFile(said);
            const size_t at = now.rfind("edit 2505 \"Stopped\"");
            if (at != std::string::npos && now.find("\n> ", at) != std::string::npos) break;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (ended || std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(ended) << "the sheet ended by itself (status " << status << "):\n" << now;
        const std::string mark = ".rxtmp-" + std::to_string(pid) + ".";
        const std::vector<fs::path> working =
            Files([&](const std::string& n) { return n.rfind(mark, 0) == 0; });
        ASSERT_FALSE(working.empty()) << "the save dialog did not open:\n" << now;
        ASSERT_EQ(::kill(pid, c.sig), 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(in[1]);
        const std::string output = rxtest::ReadFile(said);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig) << output;
        EXPECT_NE(output.find(std::string("rxprint: stopped by ") + c.name +
                              ": the sheet was closed without OK: the printing preferences stay as they were when "
                              "it opened (what Apply took is kept only when the sheet is closed), the settings "
                              "library as last saved"),
                  std::string::npos)
            << output;
        const std::vector<fs::path> left = Files([&](const std::string& n) { return n.rfind(mark, 0) == 0; });
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_TRUE(SettingFile("Stopped").empty());
        e2e::CommandResult next = Terminal("click 170\n\ncancel\n");
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_NE(next.output.find("edit 103 \"1\""), std::string::npos) << next.output;
        EXPECT_NE(next.output.find(": First\n"), std::string::npos) << next.output;
        EXPECT_EQ(next.output.find("Stopped"), std::string::npos) << next.output;
        EXPECT_EQ(next.output.find("cannot be used"), std::string::npos) << next.output;
        EXPECT_EQ(next.output.find("stopped"), std::string::npos) << next.output;
    }
}

// A save into a folder whose disk is full: the message names the folder as
// the dialog shows it, the system's reason, the room left and the way on;
// no file is made and the dialog stays open. Once room is made there, the
// same OK in the same dialog saves the file, and the library lists it
// once. A picture of the message is kept in
// library_dialogs/full_disk/ (RX_UI_PNG_DIR).
TEST_F(SettingFiles, ASaveOnAFullDiskNamesTheFolderAndIsDoneAgainOnceThereIsRoom) {
    ASSERT_EQ(Terminal("cancel\n").status, 0);  // the printer set up
    rxtest::SmallDisk disk(root_.path() + "/drive_x", "256k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    fs::create_directories(disk.path() + "/Saved");
    ASSERT_TRUE(disk.Fill("filler", 0));
    ASSERT_EQ(disk.Free(), 0u);
    const std::string pictures = rxtest::BinDir() + "/library_dialogs/full_disk";
    std::error_code ec;
    fs::remove_all(pictures, ec);
    const std::string said = root_.path() + "/full.out";
    int in[2] = {-1, -1};
    const pid_t pid = StartTerminal(said, &in[1], pictures);
    ASSERT_GE(pid, 0);
    auto send = [&](const std::string& lines) {
        return ::write(in[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    };
    // The save dialog, its folder chosen with Browse, and OK.
    ASSERT_TRUE(send("click 170\n2582\nclick 2510\nX:\\Saved\\Kept.qsf\nok\n"));
    const std::string told =
        "[Save Settings] The setting file could not be written in the folder X:\\Saved: There is not enough space on "
        "the disk.\nThe disk of that folder is full (0 KB free): make room on it, or save in another folder, and save "
        "the settings again. The settings library and its setting files stay as they were.\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::string now;
    int status = 0;
    bool ended = false;
    // Until the message waits for its answer.
    bool asked = false;
    for (;;) {
        now = rxtest::ReadFile(said);
        const size_t at = now.find("could not be written");
        asked = at != std::string::npos && now.find("answer (", at) != std::string::npos;
        ended = !asked && ::waitpid(pid, &status, WNOHANG) == pid;
        if (asked || ended || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!asked && !ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (!asked) ::close(in[1]);
    ASSERT_TRUE(asked) << (ended ? "the sheet ended by itself:\n" : "no message in 3 minutes:\n") << now;
    EXPECT_NE(now.find(told), std::string::npos) << now;
    EXPECT_FALSE(fs::exists(disk.path() + "/Saved/Kept.qsf"));
    // The way on: room made there, and the save done again.
    disk.Empty("filler");
    const bool sent = send("\nok\ncancel\n");
    ::close(in[1]);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(sent);
    const std::string output = rxtest::ReadFile(said);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // Told once: the save done again says nothing more.
    const size_t first = output.find("could not be written");
    EXPECT_EQ(output.find("could not be written", first + 1), std::string::npos) << output;
    EXPECT_TRUE(fs::is_regular_file(disk.path() + "/Saved/Kept.qsf")) << output;
    // The picture of the message, kept beside the dialogs'.
    bool pictured = false;
    for (const auto& e : fs::directory_iterator(pictures, ec))
        pictured = pictured || e.path().filename().string().find("messagebox") != std::string::npos;
    EXPECT_TRUE(pictured) << pictures;
    // The library lists the file once, and says nothing more of the save.
    const e2e::CommandResult next = Terminal("click 170\n\ncancel\n");
    EXPECT_EQ(next.status, 0) << next.output;
    const size_t listed = next.output.find(": Kept\n");
    EXPECT_NE(listed, std::string::npos) << next.output;
    EXPECT_EQ(next.output.find(": Kept\n", listed + 1), std::string::npos) << next.output;
    EXPECT_EQ(next.output.find("answer ("), std::string::npos) << next.output;
}

}  // namespace
