// Answers the platform keeps between calls (the locale settings, the
// temporary folder, the folder listings of the case-insensitive name match)
// follow every change made on disk, at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

std::u16string LocaleText(DWORD type) {
    WCHAR buf[32] = {};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 32) > 0 ? std::u16string(buf) : std::u16string(u"?");
}

// A folder's listing is kept only once the folder has stood unchanged for
// a while; waiting past that makes the next look keep it.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

TEST(KeptAnswers, LocaleFollowsEveryChangeOfItsFile) {
    rxtest::TempRoot root;
    const std::string file = root.path() + "/locale.ini";
    const std::string moved = root.path() + "/locale.new";
    EXPECT_EQ(GetACP(), 1252u);  // no file yet
    struct Step {
        const char* what;
        std::function<void()> change;
        UINT codePage;
        const char16_t* country;
    } steps[] = {
        {"made", [&] { rxtest::WriteFile(file, "[Locale]\nCodePage=932\nCountry=81\n"); }, 932, u"81"},
        // The same size, written again at once: only the contents differ.
        {"rewritten in place", [&] { rxtest::WriteFile(file, "[Locale]\nCodePage=936\nCountry=86\n"); }, 936, u"86"},
        {"replaced by a rename",
         [&] {
             rxtest::WriteFile(moved, "[Locale]\nCodePage=1252\nCountry=44\n");
             fs::rename(moved, file);
         },
         1252, u"44"},
        {"removed", [&] { fs::remove(file); }, 1252, u"1"},
        {"made again", [&] { rxtest::WriteFile(file, "[Locale]\nCodePage=932\nCountry=81\n"); }, 932, u"81"},
        {"written by another thread",
         [&] { std::thread([&] { rxtest::WriteFile(file, "[Locale]\nCodePage=949\nCountry=82\n"); }).join(); }, 949,
         u"82"},
        {"unchanged", [] {}, 949, u"82"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(GetACP(), s.codePage);
        EXPECT_EQ(LocaleText(LOCALE_ICOUNTRY), s.country);
        EXPECT_EQ(GetACP(), s.codePage);  // asked again with nothing changed
    }
    // Another root has its own file.
    {
        rxtest::TempRoot other;
        EXPECT_EQ(GetACP(), 1252u);
        rxtest::WriteFile(other.path() + "/locale.ini", "[Locale]\nCodePage=936\n");
        EXPECT_EQ(GetACP(), 936u);
    }
    EXPECT_EQ(GetACP(), 949u);  // back in the first root
}

TEST(KeptAnswers, LocaleFollowsAFileChangedInAForkedChild) {
    rxtest::TempRoot root;
    const std::string file = root.path() + "/locale.ini";
    rxtest::WriteFile(file, "[Locale]\nCodePage=932\n");
    ASSERT_EQ(GetACP(), 932u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child asks on its own and changes the file; the parent must
        // still see the change (the child takes none of its events).
        int ok = GetACP() == 932u;
        rxtest::WriteFile(file, "[Locale]\nCodePage=936\n");
        ok = ok && GetACP() == 936u;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetACP(), 936u);
}

TEST(KeptAnswers, TempPathIsTheRootsAndItsFolderIsMade) {
    std::u16string first;
    {
        rxtest::TempRoot root;
        WCHAR buf[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
        first = buf;
        EXPECT_EQ(first.back(), u'\\');
        EXPECT_TRUE(fs::is_directory(rx::MapPath(first)));
        WCHAR small[4];
        EXPECT_EQ(GetTempPathW(4, small), first.size() + 1);  // the size asked, as before
    }
    rxtest::TempRoot root;
    WCHAR buf[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
    EXPECT_TRUE(fs::is_directory(rx::MapPath(std::u16string(buf))));
    EXPECT_EQ(std::u16string(buf), first);  // the same Windows path, now under the new root
    EXPECT_TRUE(rx::MapPath(std::u16string(buf)).starts_with(root.path()));
}

TEST(KeptAnswers, CaseMatchFollowsTheFolder) {
    rxtest::TempRoot root;
    const std::string dir = rx::MapPath(u"D:\\Docs");
    fs::create_directories(dir);
    rxtest::WriteFile(dir + "/Other.txt", "x");
    LetSettle();
    const WCHAR* asked = u"D:\\Docs\\readme.TXT";
    WCHAR shortPath[MAX_PATH];
    // The folder is read and kept: the name is not there.
    EXPECT_FALSE(PathFileExistsW(asked));
    EXPECT_EQ(GetShortPathNameW(asked, shortPath, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(PathFileExistsW(u"D:\\Docs\\OTHER.TXT"));  // only the last name is matched without regard to case
    struct Step {
        const char* what;
        std::function<void()> change;
        bool found;
        const char* name;  // the file that opens
    } steps[] = {
        {"made in another case", [&] { rxtest::WriteFile(dir + "/ReadMe.txt", "one"); }, true, "one"},
        {"renamed away", [&] { fs::rename(dir + "/ReadMe.txt", dir + "/Kept.txt"); }, false, nullptr},
        {"renamed back in yet another case", [&] { fs::rename(dir + "/Kept.txt", dir + "/README.txt"); }, true, "one"},
        {"removed", [&] { fs::remove(dir + "/README.txt"); }, false, nullptr},
        {"made once the folder settled",
         [&] {
             LetSettle();
             EXPECT_FALSE(PathFileExistsW(asked));  // kept again
             rxtest::WriteFile(dir + "/readme.txt", "two");
         },
         true, "two"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(PathFileExistsW(asked) != FALSE, s.found);
        EXPECT_EQ(GetShortPathNameW(asked, shortPath, MAX_PATH) > 0, s.found);
        HANDLE h = CreateFileW(asked, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.found);
        if (h != INVALID_HANDLE_VALUE) {
            char buf[8] = {};
            DWORD got = 0;
            EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
            EXPECT_EQ(std::string(buf, got), s.name);
            CloseHandle(h);
        }
    }
    // A folder that is gone answers nothing, and one made in its place is read.
    fs::remove_all(dir);
    EXPECT_FALSE(PathFileExistsW(asked));
    fs::create_directories(dir);
    rxtest::WriteFile(dir + "/READme.txt", "three");
    EXPECT_TRUE(PathFileExistsW(asked));
}

}  // namespace
