#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rx/filestamp.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// What NoticedStat answered, beside what the file system says now.
struct Seen {
    int result = -1;
    int error = 0;
    rx::FileStamp stamp;
    bool operator==(const Seen&) const = default;
};

Seen Noticed(const std::string& path) {
    struct stat st {};
    Seen s;
    s.result = rx::NoticedStat(path, st);
    s.error = s.result == 0 ? 0 : errno;
    if (s.result == 0) s.stamp = rx::StampOf(st);
    return s;
}

Seen Fresh(const std::string& path) {
    struct stat st {};
    Seen s;
    s.result = ::stat(path.c_str(), &st);
    s.error = s.result == 0 ? 0 : errno;
    if (s.result == 0) s.stamp = rx::StampOf(st);
    return s;
}

Seen InScope(const std::string& path) {
    rx::FileLookScope scope;
    return Noticed(path);
}

}  // namespace

// Every kind of change made between two scopes is seen by the second: the
// kept look is only used while no notice came about the folders on the way.
TEST(NoticedStat, EveryChangeBetweenScopesIsSeen) {
    rxtest::TempRoot root;
    const std::string lang = root.path() + "/drive_d/Lang";
    const std::string file = lang + "/0409/Lang.ini";
    const std::string outside = root.path() + "/../" + fs::path(root.path()).filename().string() + "-target";
    fs::create_directories(lang + "/0409");
    rxtest::WriteFile(file, "abc");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        {"written longer", [&] { rxtest::WriteFile(file, "abcdef"); }},
        {"written, same size", [&] { rxtest::WriteFile(file, "uvwxyz"); }},
        {"times set back", [&] {
             struct timespec times[2] = {{1, 0}, {1, 0}};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         }},
        {"replaced by a rename", [&] {
             rxtest::WriteFile(lang + "/0409/new.tmp", "replacement");
             fs::rename(lang + "/0409/new.tmp", file);
         }},
        {"removed", [&] { fs::remove(file); }},
        {"made again", [&] { rxtest::WriteFile(file, "again"); }},
        {"its folder moved away", [&] { fs::rename(lang + "/0409", lang + "/old0409"); }},
        {"its folder made again", [&] {
             fs::create_directories(lang + "/0409");
             rxtest::WriteFile(file, "in a new folder");
         }},
        {"a folder above moved, the path made anew", [&] {
             fs::rename(lang, root.path() + "/drive_d/Lang2");
             fs::create_directories(lang + "/0409");
             rxtest::WriteFile(file, "under a new Lang");
         }},
        {"written under the folder that moved", [&] {
             rxtest::WriteFile(root.path() + "/drive_d/Lang2/0409/Lang.ini", "elsewhere now");
         }},
        {"written once more", [&] { rxtest::WriteFile(file, "the last text"); }},
        {"made a link to a file elsewhere", [&] {
             rxtest::WriteFile(outside, "target");
             fs::remove(file);
             fs::create_symlink(outside, file);
         }},
        {"the link's target written", [&] { rxtest::WriteFile(outside, "target written"); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(InScope(file), Fresh(file));
        EXPECT_EQ(InScope(file), Fresh(file));  // the kept look, unchanged since
    }
    fs::remove(outside);
}

// A file whose folder is missing is kept as missing until the folder and
// the file come; a file is looked at once in one scope; and outside a scope,
// or outside the state root, every look asks the file system.
TEST(NoticedStat, MissingFoldersScopesAndOtherPlaces) {
    rxtest::TempRoot root;
    const std::string eula = root.path() + "/drive_d/Lang/EULA/EULA.ini";
    fs::create_directories(root.path() + "/drive_d/Lang");
    EXPECT_EQ(InScope(eula).error, ENOENT);
    EXPECT_EQ(InScope(eula).error, ENOENT);
    fs::create_directories(root.path() + "/drive_d/Lang/EULA");
    EXPECT_EQ(InScope(eula).error, ENOENT);
    rxtest::WriteFile(eula, "[EULA]\r\n");
    EXPECT_EQ(InScope(eula), Fresh(eula));
    EXPECT_EQ(InScope(eula).stamp.size, 8u);

    const std::string file = root.path() + "/drive_d/Readme/Readme.ini";
    fs::create_directories(root.path() + "/drive_d/Readme");
    rxtest::WriteFile(file, "one");
    {
        rx::FileLookScope scope;
        EXPECT_EQ(Noticed(file).stamp.size, 3u);
        rxtest::WriteFile(file, "three");
        EXPECT_EQ(Noticed(file).stamp.size, 3u);  // as the scope found it
        {
            rx::FileLookScope inner;  // an inner scope is part of the outer one
            EXPECT_EQ(Noticed(file).stamp.size, 3u);
        }
    }
    EXPECT_EQ(Noticed(file).stamp.size, 5u);  // no scope
    EXPECT_EQ(InScope(file).stamp.size, 5u);

    const std::string elsewhere = root.path() + "-elsewhere.txt";
    const std::string dotted = root.path() + "/drive_d/Readme/../Readme/Readme.ini";
    rxtest::WriteFile(elsewhere, "1");
    {
        rx::FileLookScope scope;
        EXPECT_EQ(Noticed(elsewhere).stamp.size, 1u);
        EXPECT_EQ(Noticed(dotted).stamp.size, 5u);
        rxtest::WriteFile(elsewhere, "12");
        rxtest::WriteFile(file, "1234567");
        EXPECT_EQ(Noticed(elsewhere).stamp.size, 2u);
        EXPECT_EQ(Noticed(dotted).stamp.size, 7u);
    }
    fs::remove(elsewhere);
}

// A forked child takes no notices from its parent's queue: the parent
// still sees a change that the child made and looked at.
TEST(NoticedStat, AForkedChildLeavesTheParentsNotices) {
    rxtest::TempRoot root;
    const std::string file = root.path() + "/drive_d/Setup.ini";
    fs::create_directories(root.path() + "/drive_d");
    rxtest::WriteFile(file, "parent");
    EXPECT_EQ(InScope(file).stamp.size, 6u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rxtest::WriteFile(file, "the child's");
        struct stat st {};
        bool ok;
        {
            rx::FileLookScope scope;
            ok = rx::NoticedStat(file, st) == 0 && st.st_size == 11;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(InScope(file).stamp.size, 11u);
}
