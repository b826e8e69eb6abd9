// What the commands write for a person, on a real disk that fills: the
// pictures of --sheet-png. A picture that does not fit leaves nothing of
// itself, the command says once which picture and folder, the room left and
// the ways on, in its own words (never libpng's), and each way on is run
// here and works.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "commandrun.h"
#include "rxtest.h"
#include "smalldisk.h"

namespace {

namespace fs = std::filesystem;

// A whole PNG: its signature first, its end chunk last.
bool WholePng(const std::string& bytes) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    static const std::string end("IEND\xae\x42\x60\x82", 8);
    return bytes.size() > 16 && bytes.compare(0, 8, signature) == 0 &&
           bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

std::set<std::string> Pictures(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "filler") names.insert(e.path().filename().string());
    return names;
}

size_t Count(const std::string& text, const std::string& what) {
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
    EXPECT_EQ(Count(full.output, said), 1u) << full.output;
    EXPECT_NE(full.output.find(" KB free); the pictures listed above were written. Make room there, or give "
                               "--sheet-png a folder on another disk, and run the command again"),
              std::string::npos)
        << full.output;
    EXPECT_EQ(full.output.find("libpng"), std::string::npos) << full.output;
    // What is there is whole, and is what the command says it wrote.
    const std::set<std::string> written = Pictures(disk.path());
    EXPECT_FALSE(written.empty()) << full.output;
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WholePng(rxtest::ReadFile(disk.path() + "/" + name)));
        EXPECT_NE(full.output.find("written to " + disk.path() + "/" + name + "\n"), std::string::npos) << full.output;
    }
    EXPECT_EQ(Count(full.output, " written to "), written.size()) << full.output;

    // The ways on: a folder on another disk, and room made there.
    const std::string other = root.path() + "/elsewhere";
    fs::create_directories(other);
    const e2e::CommandResult moved = e2e::RunPrint({"--sheet-png", other});
    EXPECT_EQ(moved.status, 0) << moved.output;
    const std::set<std::string> all = Pictures(other);
    EXPECT_GT(all.size(), written.size());
    disk.Empty("filler");
    const e2e::CommandResult again = e2e::RunPrint({"--sheet-png", disk.path()});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(Pictures(disk.path()), all);
    for (const std::string& name : Pictures(disk.path())) EXPECT_TRUE(WholePng(rxtest::ReadFile(disk.path() + "/" + name))) << name;
}

}  // namespace
