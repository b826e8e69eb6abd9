// Whole-file access of the NT 4.0 graphics image over the engine's modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nt4/frontnt4.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "rxtest.h"

namespace fs = std::filesystem;
using namespace rx::nt4;

namespace {

// Writes, appends and reads files under a temporary root, naming them by Windows path. Path maps
// such a name to the host's file, so that contents can be checked without the functions under
// test. The second test collects the debug output of a failed read.
std::string Path(const char16_t* windows) { return rx::MapPath(std::u16string_view(windows)); }

std::string Read(const char16_t* path, BOOL* ok = nullptr) {
    PVOID buffer = nullptr;
    // Starts at a value no test file has, so the check for 0 below proves that a read without a
    // buffer did set the size.
    DWORD size = 0xFFFF;
    BOOL r = bReadFileNt4(path, &buffer, &size);
    if (ok) *ok = r;
    std::string bytes(static_cast<const char*>(buffer ? buffer : ""), buffer ? size : 0);
    if (!buffer) EXPECT_EQ(size, 0u);
    // The buffer belongs to the caller; the block count in the first test would show a missing
    // free.
    if (buffer) EngFreeMem(buffer);
    return bytes;
}

}  // namespace

TEST(FrontNt4Files, ReadWriteAndAppend) {
    rxtest::TempRoot root;
    size_t blocks = RxEngLiveBlocks(kPoolTagDhvd);
    const char16_t* file = u"C:\\DATA\\JOB.BIN";
    fs::create_directories(fs::path(Path(file)).parent_path());
    EXPECT_FALSE(bWriteFileNt4(file, "abc", 0)) << "writing 0 bytes fails";
    EXPECT_FALSE(bWriteFileNt4(nullptr, "abc", 3));
    EXPECT_FALSE(bWriteFileNt4(file, nullptr, 3));
    ASSERT_TRUE(bWriteFileNt4(file, "abc", 3));
    EXPECT_EQ(Read(file), "abc");
    ASSERT_TRUE(bAppendFileNt4(file, "def", 3));
    EXPECT_EQ(rxtest::ReadFile(Path(file)), "abcdef");
    EXPECT_FALSE(bWriteFileNt4(file, "xy", 2)) << "the view of a longer file does not have the count";
    EXPECT_EQ(rxtest::ReadFile(Path(file)), "abcdef");

    const char16_t* empty = u"C:\\DATA\\EMPTY.BIN";
    rxtest::WriteFile(Path(empty), "");
    BOOL ok = FALSE;
    EXPECT_EQ(Read(empty, &ok), "");
    EXPECT_TRUE(ok) << "an empty file reads as size 0 with no buffer";
    // An existing file of 0 bytes cannot be appended to and stays empty.
    EXPECT_FALSE(bAppendFileNt4(empty, "x", 1));
    EXPECT_EQ(rxtest::ReadFile(Path(empty)), "");
    const char16_t* absent = u"C:\\DATA\\ABSENT.BIN";
    EXPECT_FALSE(bAppendFileNt4(absent, "x", 1));
    EXPECT_FALSE(fs::exists(Path(absent))) << "appending creates nothing";
    EXPECT_EQ(RxEngLiveBlocks(kPoolTagDhvd), blocks);
    DWORD size = 1;
    EXPECT_FALSE(bReadFileNt4(file, nullptr, nullptr));
    // With no place for a buffer the call just reports the size: "abc" and "def" make 6.
    EXPECT_TRUE(bReadFileNt4(file, nullptr, &size));
    EXPECT_EQ(size, 6u);
}

TEST(FrontNt4Files, FailedReadsPrintTheirMessages) {
    rxtest::TempRoot root;
    std::vector<std::string> lines;
    RxSetDebugSink([](const char* utf8, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(utf8); },
                   &lines);
    BOOL ok = TRUE;
    Read(u"C:\\DATA\\NONE.BIN", &ok);
    // Taken out before the checks, since an ASSERT returns early and the sink would keep a pointer
    // to the dead vector.
    RxSetDebugSink(nullptr, nullptr);
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "rvfaxnt (445): EngLoadModule failed.\n");
}
