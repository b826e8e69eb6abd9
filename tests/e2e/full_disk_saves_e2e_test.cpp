// What the commands write for a person, on a real disk that fills: the
// pictures of --sheet-png, and the settings library's files with the
// temporary folder full. A picture that does not fit leaves nothing of
// itself, the command says once which picture and folder, the room left and
// the ways on, in its own words (never libpng's); a save names the
// temporary folder, not the folder it saves in; and each way on is run here
// and works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "commandrun.h"
#include "rxtest.h"
#include "smalldisk.h"

namespace {

namespace fs = std::filesystem;

// A whole PNG: its signature first, its end chunk last.
bool WholeSheetPng(const std::string& bytes) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    static const std::string end("IEND\xae\x42\x60\x82", 8);
    return bytes.size() > 16 && bytes.compare(0, 8, signature) == 0 &&
           bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

std::set<std::string> SheetPicturesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "filler") names.insert(e.path().filename().string());
    return names;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FullDiskSaves, SheetPicturesOnAFullDiskLeaveNothingCutAndSayTheWayOn) {
    rxtest::TempRoot root;
    rxtest::SmallDisk disk(root.path() + "/pictures", "256k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    // Room for the first pictures only (each some 8 to 14 KB).
    ASSERT_TRUE(disk.Fill("filler", 30 * 1024));
    const e2e::CommandResult full = e2e::RunPrint({"--sheet-png", disk.path()});
    EXPECT_EQ(full.status, 1) << full.output;
    const std::string said = "could not be written: the disk of the folder " + disk.path() + " is full (";
    EXPECT_EQ(Occurrences(full.output, said), 1u) << full.output;
    EXPECT_NE(full.output.find(" KB free); the pictures listed above were written. Make room there, or give "
                               "--sheet-png a folder on another disk, and run the command again"),
              std::string::npos)
        << full.output;
    EXPECT_EQ(full.output.find("libpng"), std::string::npos) << full.output;
    // What is there is whole, and is what the command says it wrote.
    const std::set<std::string> written = SheetPicturesIn(disk.path());
    EXPECT_FALSE(written.empty()) << full.output;
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WholeSheetPng(rxtest::ReadFile(disk.path() + "/" + name)));
        EXPECT_NE(full.output.find("written to " + disk.path() + "/" + name + "\n"), std::string::npos) << full.output;
    }
    EXPECT_EQ(Occurrences(full.output, " written to "), written.size()) << full.output;

    // The ways on: a folder on another disk, and room made there.
    const std::string other = root.path() + "/elsewhere";
    fs::create_directories(other);
    const e2e::CommandResult moved = e2e::RunPrint({"--sheet-png", other});
    EXPECT_EQ(moved.status, 0) << moved.output;
    const std::set<std::string> all = SheetPicturesIn(other);
    EXPECT_GT(all.size(), written.size());
    disk.Empty("filler");
    const e2e::CommandResult again = e2e::RunPrint({"--sheet-png", disk.path()});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(SheetPicturesIn(disk.path()), all);
    for (const std::string& name : SheetPicturesIn(disk.path()))
        EXPECT_TRUE(WholeSheetPng(rxtest::ReadFile(disk.path() + "/" + name))) << name;
}

// The pictures of the screens a person answers at the sheet's terminal
// (RX_UI_PNG_DIR) on a full disk: the folder and the room left are named in
// words, no part of a picture stays, and the run fails; a folder with room
// keeps them all.
TEST(FullDiskSaves, ScreenPicturesOnAFullDiskNameTheFolderAndFailTheRun) {
    rxtest::TempRoot root;
    rxtest::SmallDisk disk(root.path() + "/screens", "256k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(disk.Fill("filler", 0));
    const std::string rxprint = e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    rxtest::WriteFile(root.path() + "/typed.txt", "cancel\n");
    auto run = [&](const std::string& dir) {
        return e2e::RunShell("RX_UI_PNG_DIR=" + e2e::ShellQuote(dir) + " " + rxprint + " --sheet-terminal < " +
                             e2e::ShellQuote(root.path() + "/typed.txt"));
    };
    const e2e::CommandResult full = run(disk.path());
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_NE(full.output.find("the pictures of the screens cannot be kept in " + disk.path() +
                               " (RX_UI_PNG_DIR): the disk of that folder is full ("),
              std::string::npos)
        << full.output;
    EXPECT_NE(full.output.find(" KB free), so 001-dialog.png and the pictures after it were not written: make room "
                               "there, or name a folder on another disk"),
              std::string::npos)
        << full.output;
    EXPECT_EQ(full.output.find("(error "), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("libpng"), std::string::npos) << full.output;
    EXPECT_TRUE(SheetPicturesIn(disk.path()).empty()) << full.output;
    // The way on: a folder with room.
    const std::string other = root.path() + "/elsewhere";
    const e2e::CommandResult moved = run(other);
    EXPECT_EQ(moved.status, 0) << moved.output;
    const std::set<std::string> kept = SheetPicturesIn(other);
    EXPECT_NE(kept.count("001-dialog.png"), 0u) << moved.output;
    for (const std::string& name : kept) EXPECT_TRUE(WholeSheetPng(rxtest::ReadFile(other + "/" + name))) << name;
}

// The settings library with the temporary folder's disk full, as a person
// meets it at the sheet's terminal: the library menu lists the person's
// file as it is (not as a file that cannot be read), and a save names the
// temporary folder with its room; the same OK once room is made there
// saves the file.
TEST(FullDiskSaves, ALibrarySaveWithTheTemporaryFolderFullNamesItAndIsDoneOnceThereIsRoom) {
    rxtest::TempRoot root;
    const std::string rxprint = e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    auto terminal = [&](const std::string& script) {
        rxtest::WriteFile(root.path() + "/typed.txt", script);
        return e2e::RunShell(rxprint + " --sheet-terminal < " + e2e::ShellQuote(root.path() + "/typed.txt"));
    };
    e2e::CommandResult r = terminal("click 170\n2582\nset 2505 First\nok\ncancel\n");
    ASSERT_EQ(r.status, 0) << r.output;
    rxtest::SmallDisk disk(root.path() + "/temp", "256k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(disk.Fill("filler", 0));
    // The library menu: the file as it is.
    r = terminal("click 170\n\ncancel\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": First\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cannot be read"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cannot be used"), std::string::npos) << r.output;

    // The save, kept running until its message waits for the answer.
    const std::string said = root.path() + "/said.txt";
    rxtest::WriteFile(said, "");
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        const int out = ::open(said.c_str(), O_WRONLY | O_TRUNC);
        ::dup2(out, 1);
        ::dup2(out, 2);
        const std::string program = std::string(RX_BIN_DIR) + "/rxprint";
        ::execl(program.c_str(), program.c_str(), "--sheet-terminal", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ASSERT_GT(pid, 0);
    auto send = [&](const std::string& lines) {
        return ::write(in[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    };
    ASSERT_TRUE(send("click 170\n2582\nset 2505 Kept\nok\n"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::string now;
    bool asked = false, ended = false;
    int status = 0;
    for (;;) {
        now = rxtest::ReadFile(said);
        const size_t at = now.find("could not be prepared");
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
    EXPECT_NE(now.find("[Save Settings] The setting file could not be prepared in the temporary folder C:\\WINDOWS\\Temp: "
                       "There is not enough space on the disk.\nThe disk of that folder is full (0 KB free): make room on "
                       "it, and save the settings again. Saving in another folder does not help: every setting file is "
                       "prepared there first. The settings library and its setting files stay as they were.\n"),
              std::string::npos)
        << now;
    EXPECT_EQ(now.find("in the folder C:\\Documents and Settings"), std::string::npos) << now;
    // The way on: room made there, and the same OK.
    disk.Empty("filler");
    const bool sent = send("\nok\ncancel\n");
    ::close(in[1]);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(sent);
    const std::string output = rxtest::ReadFile(said);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(Occurrences(output, "could not be prepared"), 1u) << output;
    r = terminal("click 170\n\ncancel\n");
    EXPECT_NE(r.output.find(": Kept\n"), std::string::npos) << r.output;
}

}  // namespace
