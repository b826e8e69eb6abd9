// Folder-tree copy, clear and delete, and the work-folder name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "fileutil.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the folder functions on small trees built under the test's temporary root and checks the
// outcome on disk. The functions get Windows paths, while the helpers here map the same paths with
// Linux() and look at the result through std::filesystem. SourceTree lays out the shared source,
// Tree turns a folder into a set that can be compared, and ReadOnly and Writable set and read the
// permission bits. Order matters within a test, since later steps reuse folders that earlier ones
// left.
class FileUtilTest : public SetupAppTest {
protected:
    // The relative paths of every entry under a folder ("/" after folders).
    std::set<std::string> Tree(const std::u16string& win) {
        std::set<std::string> out;
        std::string base = Linux(win);
        // The iterator does not descend into folder links by default, so what lies behind a link
        // is not listed.
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
            std::string rel = fs::relative(it->path(), base).string();
            // is_directory follows links, so a link to a folder needs the second test to be listed
            // without the slash.
            out.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
        }
        return out;
    }
    static bool Writable(const std::u16string& win) {
        return (fs::status(Linux(win)).permissions() & fs::perms::owner_write) != fs::perms::none;
    }
    static void ReadOnly(const std::u16string& win) {
        fs::permissions(Linux(win), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The names cover cases the copy filters must tell apart: extensions in mixed case, no
    // extension, a bare trailing dot, a folder Tool at the top and again below tool2, and a folder
    // with nothing in it.
    void SourceTree() {
        Write(u"D:\\src\\A.INF", "a");
        Write(u"D:\\src\\b.Cat", "b");
        Write(u"D:\\src\\readme", "r");
        Write(u"D:\\src\\name.", "n");
        Write(u"D:\\src\\Tool\\t.exe", "t");
        Write(u"D:\\src\\tool2\\Tool\\deep.inf", "d");
        fs::create_directories(Linux(u"D:\\src\\empty"));
    }
};

}  // namespace

TEST_F(FileUtilTest, CopiesEndWritable) {
    SourceTree();
    ReadOnly(u"D:\\src\\A.INF");
    ReadOnly(u"D:\\src\\Tool\\t.exe");
    ASSERT_EQ(CpyFilesInDir(u"D:\\src", u"D:\\dst", 0), 1);
    EXPECT_EQ(Tree(u"D:\\dst"), Tree(u"D:\\src"));
    EXPECT_TRUE(Writable(u"D:\\dst\\A.INF"));
    EXPECT_TRUE(Writable(u"D:\\dst\\Tool\\t.exe"));
    // Fail-if-exists keeps the target and counts as success; without it a
    // read-only target is overwritten.
    Write(u"D:\\dst\\b.Cat", "kept");
    ReadOnly(u"D:\\dst\\b.Cat");
    ASSERT_EQ(CpyFilesInDir(u"D:\\src", u"D:\\dst", 1), 1);
    EXPECT_EQ(rxtest::ReadFile(Linux(u"D:\\dst\\b.Cat")), "kept");
    // Set again so that the overwrite meets a read-only target, whatever the call before did to
    // the mode.
    ReadOnly(u"D:\\dst\\b.Cat");
    ASSERT_EQ(CpyFilesInDir(u"D:\\src", u"D:\\dst", 0), 1);
    EXPECT_EQ(rxtest::ReadFile(Linux(u"D:\\dst\\b.Cat")), "b");
    EXPECT_EQ(CpyFilesInDir(u"", u"D:\\dst", 0), 0);
    EXPECT_EQ(CpyFilesInDir(u"D:\\nothing", u"D:\\dst2", 0), 1);  // an empty copy
}

TEST_F(FileUtilTest, ExceptionAndExtensionRules) {
    SourceTree();
    ASSERT_EQ(CpyFilesInDirExcept(u"D:\\src", u"D:\\ex", u"Tool", 0), 1);
    auto ex = Tree(u"D:\\ex");
    EXPECT_EQ(ex.count("Tool/"), 0u);
    EXPECT_EQ(ex.count("tool2/Tool/deep.inf"), 1u);  // the exception applies at the top only
    EXPECT_EQ(CpyFilesInDirExcept(u"D:\\src", u"D:\\ex", u"", 0), 0);
    // The exception is case-sensitive: a top-level "tool" is copied.
    Write(u"D:\\lower\\tool\\t.exe", "t");
    ASSERT_EQ(CpyFilesInDirExcept(u"D:\\lower", u"D:\\lowerex", u"Tool", 0), 1);
    EXPECT_EQ(Tree(u"D:\\lowerex"), (std::set<std::string>{"tool/", "tool/t.exe"}));

    // Extensions are given without the dot and matched without regard to case, so "inf" takes
    // A.INF and "cat" takes b.Cat. The filter drops files only: Tool/ is still made although its
    // one file, t.exe, is left out.
    const WCHAR* exts[] = {u"inf", u"cat"};
    ASSERT_EQ(CpyFilesInDirOnlyExts(u"D:\\src", u"D:\\ext", exts, 2, 0), 1);
    EXPECT_EQ(Tree(u"D:\\ext"), (std::set<std::string>{"A.INF", "b.Cat", "Tool/", "empty/", "tool2/", "tool2/Tool/",
                                                       "tool2/Tool/deep.inf"}));
    ASSERT_EQ(CpyOnlyFilesInDir(u"D:\\src", u"D:\\only", 0), 1);
    EXPECT_EQ(Tree(u"D:\\only"), (std::set<std::string>{"A.INF", "b.Cat", "readme", "name."}));
    ASSERT_EQ(CpyDirsOnly(u"D:\\src", u"D:\\dirs", 0), 1);
    EXPECT_EQ(Tree(u"D:\\dirs"), (std::set<std::string>{"Tool/", "empty/", "tool2/", "tool2/Tool/"}));
}

TEST_F(FileUtilTest, DeleteAndLinks) {
    SourceTree();
    ReadOnly(u"D:\\src\\A.INF");
    ReadOnly(u"D:\\src\\Tool\\t.exe");
    // A link to a folder outside the tree, and one to a folder inside it.
    Write(u"D:\\outside\\keep.txt", "keep");
    fs::create_directory_symlink(Linux(u"D:\\outside"), Linux(u"D:\\src\\out-link"));
    fs::create_directory_symlink(Linux(u"D:\\src\\Tool"), Linux(u"D:\\src\\in-link"));
    ASSERT_EQ(CpyFilesInDir(u"D:\\src", u"D:\\copy", 0), 1);
    auto copy = Tree(u"D:\\copy");
    EXPECT_EQ(copy.count("out-link/"), 0u);  // leads out of the tree: skipped
    // Tree does not look behind links, so finding t.exe here means in-link was copied as a real
    // folder.
    EXPECT_EQ(copy.count("in-link/t.exe"), 1u);
    EXPECT_EQ(RemoveReadonlyAttrInDir(u"D:\\src"), 1);
    EXPECT_TRUE(Writable(u"D:\\src\\Tool\\t.exe"));
    // The first call ran while keep.txt was writable and so proved nothing about it; read-only
    // now, it would turn writable if the second call went through out-link.
    ReadOnly(u"D:\\outside\\keep.txt");
    EXPECT_EQ(RemoveReadonlyAttrInDir(u"D:\\src"), 1);
    EXPECT_FALSE(Writable(u"D:\\outside\\keep.txt"));  // not reached through the link
    ReadOnly(u"D:\\src\\A.INF");

    // With 0 the folder itself stays and its contents go; with 1, as for D:\copy below, the folder
    // goes too.
    DelFilesInDir(u"D:\\src", 0);
    EXPECT_TRUE(fs::is_directory(Linux(u"D:\\src")));
    EXPECT_TRUE(fs::is_empty(Linux(u"D:\\src")));
    EXPECT_EQ(rxtest::ReadFile(Linux(u"D:\\outside\\keep.txt")), "keep");
    DelFilesInDir(u"D:\\copy", 1);
    EXPECT_FALSE(fs::exists(Linux(u"D:\\copy")));
    DelFilesInDir(u"", 1);
}

TEST_F(FileUtilTest, WorkFoldersAreAlwaysFresh) {
    // Folders of another run with the names of the next ticks.
    const DWORD tick = GetTickCount();
    // Takes the names for tick to tick + 19 in eight hex digits: from 0x1000 that is
    // Quillet00001000 to Quillet00001013. A work folder named after a tick in that range would
    // meet one already there.
    for (DWORD i = 0; i < 20; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/temp/Quillet%08x", static_cast<unsigned>(tick + i));
        rxtest::WriteFile(root_.path() + name + "/theirs.txt", "theirs");
    }
    std::u16string a, b;
    int createdA = 0, createdB = 0;
    MakeTempWorkDir(a, &createdA);
    MakeTempWorkDir(b, &createdB);
    ASSERT_EQ(createdA, 1);
    ASSERT_EQ(createdB, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.back(), u'\\');
    EXPECT_TRUE(fs::is_empty(Linux(a)));
    // The mask leaves out the set-id and sticky bits; what remains must be exactly 0700, open to
    // the owner alone.
    EXPECT_EQ(fs::status(Linux(a)).permissions() & fs::perms::all, fs::perms::owner_all);
    DelFilesInDir(a.substr(0, a.size() - 1).c_str(), 1);
    DelFilesInDir(b.substr(0, b.size() - 1).c_str(), 1);
    size_t theirs = 0;
    for (auto& e : fs::directory_iterator(root_.path() + "/temp"))
        if (fs::exists(e.path() / "theirs.txt")) ++theirs;
    EXPECT_EQ(theirs, 20u);
    // No folder can be made: an empty answer.
    fs::remove_all(root_.path() + "/temp");
    // A plain file in place of the temp folder makes creating a folder below it fail. c and
    // createdC start with stale values, so the checks show that both are reset.
    rxtest::WriteFile(root_.path() + "/temp", "file");
    std::u16string c = u"old";
    int createdC = 1;
    MakeTempWorkDir(c, &createdC);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(createdC, 0);
}

TEST_F(FileUtilTest, DirChainAndHelpers) {
    ASSERT_EQ(CreateDirChain(u"D:\\one\\two\\three"), 1);
    EXPECT_TRUE(fs::is_directory(Linux(u"D:\\one\\two\\three")));
    EXPECT_EQ(CreateDirChain(u"D:\\one\\two\\four\\"), 1);
    EXPECT_TRUE(fs::is_directory(Linux(u"D:\\one\\two\\four")));
    // A folder that cannot be made is a failure, with why.
    rxtest::WriteFile(Linux(u"D:\\one\\file"), "not a folder");
    // Cleared first, so that a nonzero code afterwards comes from this call.
    SetLastError(0);
    EXPECT_EQ(CreateDirChain(u"D:\\one\\file\\below"), 0);
    EXPECT_NE(GetLastError(), 0u);
    // 3 + 261 = 264 characters, beyond the 260 of MAX_PATH.
    std::u16string longPath = u"D:\\" + std::u16string(261, u'x');
    EXPECT_EQ(CreateDirChain(longPath.c_str()), 0);  // refused, not cut
    std::error_code ec;
    EXPECT_FALSE(fs::exists(Linux(u"D:\\" + std::u16string(200, u'x')), ec));
    std::u16string pf;
    EXPECT_EQ(rx::ToUtf8(getProgramFilesDir(pf)), "C:\\Program Files");
    const WCHAR* text = u"a\\b\\c";
    EXPECT_EQ(FindLastCharW(text, u'\\'), text + 3);
    EXPECT_EQ(FindLastCharW(text, u'z'), nullptr);
}
