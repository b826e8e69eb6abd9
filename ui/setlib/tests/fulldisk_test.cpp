// The settings library on real small disks that fill: the temporary folder
// (where every setting file is prepared) and the folder of the setting
// files, each full in turn, under every write of the library: its opening
// (the working copies), a save, a rename, a comment written back, a file
// registered. Each failure names the folder that is full with the room left
// there and a way on, which is then run and works; files that are fine are
// listed and recalled as they are; a file that was there stays byte for
// byte. Every message is drawn (bin/library_dialogs/full_*.png) and must fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/paths.h"
#include "rx/uirender.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "setlib/libfile.h"
#include "setlib/library.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "smalldisk.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kFullDiskSaved = u"C:\\Saved";
const std::u16string kFullDiskOther = u"C:\\Elsewhere";

struct FullDiskBox {
    std::u16string title, text;
    std::vector<rx::ui::FitProblem> problems;
    bool drawn = false;
};

class FullDiskLibrary : public enginefx::EngineFixture {
protected:
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        fs::create_directories(rx::MapPath(kFullDiskSaved));
        fs::create_directories(rx::MapPath(kFullDiskOther));
        fs::create_directories(rxtest::BinDir() + "/library_dialogs");
        responder_ = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::MessageBox) return rx::ui::DefaultResponse(q);
            FullDiskBox box;
            box.title = q.title;
            box.text = q.text;
            rx::ui::RenderedImage image;
            box.drawn = rx::ui::RenderWindow(q.window, image, box.problems) &&
                        rx::ui::WritePng(image, rxtest::BinDir() + "/library_dialogs/full_" + picture_ + ".png");
            boxes_.push_back(box);
            return rx::ui::DefaultResponse(q);
        });
    }
    void TearDown() override {
        responder_.reset();
        enginefx::EngineFixture::TearDown();
    }
    setlib::LIBRARYCONTEXT* Open() { return setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock); }
    // Saves as the save dialog's OK does: the entry, then the library
    // written back (which writes the file).
    // A save that does not go through leaves no entry (the dialog takes
    // back the entry whose file was not written).
    bool Save(setlib::LIBRARYCONTEXT* lib, const std::u16string& folder, const std::u16string& name) {
        if (!setlib::bAddLibraryEntry(lib, pBlock, folder.c_str(), name.c_str(), u"")) return false;
        setlib::bWriteLibraryIndex(lib);
        WCHAR path[MAX_PATH];
        bBuildSettingFilePath(folder.c_str(), name.c_str(), u"qsf", path, MAX_PATH);
        if (bSettingFileExists(path)) return true;
        const DWORD pos = PositionOf(lib, name);
        if (pos < lib->dwCount && setlib::pLibraryEntryAt(lib, pos)->bState == LIB_ENTRY_NEW)
            setlib::bMoveOrDeleteLibraryEntry(lib, pos, LIB_DELETE);
        return false;
    }
    static DWORD PositionOf(setlib::LIBRARYCONTEXT* lib, const std::u16string& base) {
        for (DWORD i = 0; i < lib->dwCount; ++i)
            if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szBaseName) == base) return i;
        return ~0u;
    }
    static std::string FileOf(const std::u16string& base, const std::u16string& folder = kFullDiskSaved) {
        return rx::MapPath(folder + u"\\" + base + u".qsf");
    }
    // The temporary folder as the messages name it.
    static std::u16string TemporaryFolder() {
        WCHAR dir[MAX_PATH] = {};
        std::u16string folder = GetTempPathW(MAX_PATH, dir) ? dir : u"";
        if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
        return folder;
    }
    // A text of the library with its %s filled in turn.
    static std::u16string Text(UINT id, std::vector<std::u16string> parts) {
        std::u16string t = GetResourceString(id);
        for (const std::u16string& p : parts) {
            const size_t at = t.find(u"%s");
            if (at == std::u16string::npos) break;
            t.replace(at, 2, p);
        }
        return t;
    }

    std::unique_ptr<rx::ui::ScopedResponder> responder_;
    std::vector<FullDiskBox> boxes_;
    std::string picture_ = "message";
};

// Which disk is full, and what it is called in the messages.
struct FullDiskCase {
    const char* what;
    bool temporary;  // the temporary folder's disk, else the setting files' folder's
};

const FullDiskCase kFullDiskCases[] = {{"the temporary folder full", true}, {"the save folder full", false}};

TEST_F(FullDiskLibrary, EveryWriteNamesTheFullFolderAndItsWayOnWorks) {
    // The library before the disk fills: one file of the person's, and one
    // beside it not yet registered.
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(Save(lib, kFullDiskSaved, u"First"));
    ASSERT_TRUE(Save(lib, kFullDiskOther, u"Loose"));
    setlib::bFreeSettingsLibrary(lib);
    lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bMoveOrDeleteLibraryEntry(lib, PositionOf(lib, u"Loose"), LIB_DELETE));
    setlib::bWriteLibraryIndex(lib);
    setlib::bFreeSettingsLibrary(lib);
    fs::copy_file(FileOf(u"Loose", kFullDiskOther), FileOf(u"Loose"));
    ASSERT_TRUE(boxes_.empty()) << rx::ToUtf8(boxes_.front().text);

    for (const FullDiskCase& c : kFullDiskCases) {
        SCOPED_TRACE(c.what);
        const std::string mount = c.temporary ? rx::TempDirectory() : rx::MapPath(kFullDiskSaved);
        // The disk keeps the files that were there (a copy of the folder).
        const std::string keep = rxtest::BinDir() + "/library_dialogs/kept";
        fs::remove_all(keep);
        fs::copy(mount, keep, fs::copy_options::recursive);
        {
        rxtest::SmallDisk disk(mount, "256k");
        SKIP_WITHOUT_SMALL_DISK(disk);
        fs::copy(keep, mount, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const std::string first = rxtest::ReadFile(FileOf(u"First"));
        const std::u16string full = c.temporary ? TemporaryFolder() : kFullDiskSaved;
        ASSERT_TRUE(disk.Fill("filler", 0));
        ASSERT_EQ(disk.Free(), 0u);
        const std::u16string reason = SystemErrorText(ERROR_DISK_FULL);
        const std::u16string note = c.temporary ? u"a note of the temporary folder's case" : u"a note of the folder's case";
        // A message of a full disk: the folder, the system's reason and the
        // room; drawn whole.
        auto told = [&](UINT id, std::vector<std::u16string> parts) {
            SCOPED_TRACE(picture_);
            ASSERT_FALSE(boxes_.empty());
            const FullDiskBox& b = boxes_.back();
            EXPECT_EQ(b.text, Text(id, parts));
            EXPECT_TRUE(b.drawn);
            EXPECT_TRUE(b.problems.empty()) << rx::ui::DescribeFitProblems(b.problems);
        };

        // The opening: every file is listed as it is and recalls; nothing
        // is said.
        boxes_.clear();
        lib = Open();
        ASSERT_NE(lib, nullptr);
        EXPECT_TRUE(boxes_.empty()) << rx::ToUtf8(boxes_.front().text);
        DWORD pos = PositionOf(lib, u"First");
        ASSERT_LT(pos, lib->dwCount);
        EXPECT_FALSE(setlib::pLibraryEntryAt(lib, pos)->bDamaged);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, pos)->szDisplayName), u"First");
        RECALLSCOPE* scope = pCreateRecallScope();
        EXPECT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
        bFreeRecallScope(scope);

        // A file registered: read where it lies, nothing written.
        boxes_.clear();
        EXPECT_TRUE(setlib::bImportSettingFile(lib, kFullDiskSaved.c_str(), u"Loose", u"qsf"));
        EXPECT_TRUE(boxes_.empty()) << rx::ToUtf8(boxes_.front().text);
        EXPECT_FALSE(setlib::pLibraryEntryAt(lib, PositionOf(lib, u"Loose"))->bDamaged);

        // A save: the full folder, its room and the way on.
        picture_ = std::string("save_") + (c.temporary ? "temporary" : "folder");
        boxes_.clear();
        EXPECT_FALSE(Save(lib, kFullDiskSaved, u"Second"));
        told(c.temporary ? 25910 : 25869, {full, reason, u"0"});
        EXPECT_FALSE(fs::exists(FileOf(u"Second")));
        // Another folder helps only when the save folder was the full one.
        boxes_.clear();
        EXPECT_EQ(Save(lib, kFullDiskOther, u"Third"), !c.temporary);
        if (c.temporary) told(25910, {full, reason, u"0"});

        // A rename: the file keeps its name and bytes.
        picture_ = std::string("rename_") + (c.temporary ? "temporary" : "folder");
        boxes_.clear();
        pos = PositionOf(lib, u"First");
        EXPECT_FALSE(setlib::bRenameLibraryEntry(lib, pos, u"Renamed"));
        told(c.temporary ? 25911 : 25912, {kFullDiskSaved + u"\\First.qsf", full, reason, u"0"});
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, pos)->szDisplayName), u"First");
        EXPECT_TRUE(rxtest::ReadFile(FileOf(u"First")) == first);
        EXPECT_FALSE(fs::exists(FileOf(u"Renamed")));

        // A comment written back: the file keeps its bytes.
        picture_ = std::string("comment_") + (c.temporary ? "temporary" : "folder");
        boxes_.clear();
        EXPECT_TRUE(setlib::bSetLibraryEntryComment(lib, pos, note.c_str()));
        EXPECT_EQ(setlib::pLibraryEntryAt(lib, pos)->bState, LIB_ENTRY_CHANGED);
        EXPECT_TRUE(setlib::bWriteLibraryIndex(lib));
        told(c.temporary ? 25911 : 25912, {kFullDiskSaved + u"\\First.qsf", full, reason, u"0"});
        EXPECT_TRUE(rxtest::ReadFile(FileOf(u"First")) == first);
        setlib::bFreeSettingsLibrary(lib);

        // The way on: room made there, and the same save, rename and change
        // again.
        disk.Empty("filler");
        boxes_.clear();
        lib = Open();
        ASSERT_NE(lib, nullptr);
        EXPECT_TRUE(Save(lib, kFullDiskSaved, u"Second"));
        pos = PositionOf(lib, u"First");
        ASSERT_LT(pos, lib->dwCount);
        EXPECT_TRUE(setlib::bRenameLibraryEntry(lib, pos, u"Renamed"));
        EXPECT_TRUE(setlib::bSetLibraryEntryComment(lib, pos, note.c_str()));
        setlib::bWriteLibraryIndex(lib);
        EXPECT_TRUE(boxes_.empty()) << rx::ToUtf8(boxes_.front().text);
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_TRUE(fs::exists(FileOf(u"Second")));
        EXPECT_FALSE(fs::exists(FileOf(u"First")));
        EXPECT_NE(rxtest::ReadFile(FileOf(u"Renamed")).find(rx::ToUtf8(note)), std::string::npos);

        // Back as it was for the next case.
        lib = Open();
        ASSERT_NE(lib, nullptr);
        EXPECT_TRUE(setlib::bRenameLibraryEntry(lib, PositionOf(lib, u"Renamed"), u"First"));
        for (const char16_t* gone : {u"Second", u"Third", u"Loose"})
            if (PositionOf(lib, gone) < lib->dwCount)
                setlib::bMoveOrDeleteLibraryEntry(lib, PositionOf(lib, gone), LIB_DELETE);
        setlib::bWriteLibraryIndex(lib);
        setlib::bFreeSettingsLibrary(lib);
        fs::remove(FileOf(u"Second"));
        fs::remove(FileOf(u"Third", kFullDiskOther));
        // What the small disk holds goes back to the folder under it.
        fs::remove_all(keep);
        fs::copy(mount, keep, fs::copy_options::recursive);
        fs::remove(keep + "/filler");
        }
        fs::copy(keep, mount, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

}  // namespace
