/*
 * Runs the settings library against setting files on disk and an index in the per-user registry,
 * and checks what opening, migrating, renaming, registering and deleting do to both. A test first
 * writes its files and, unless it wants a first use, an index that lists them; then it opens the
 * library, which reads both into a context. Edits work on that context, and bWriteLibraryIndex
 * stores its list, so a test reads the registry back or opens the library again to see what
 * lasted. Questions and warnings go to a scripted responder, which has to be in scope before the
 * call that may show a box.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "setlib/library.h"

using rx::ui::RequestKind;
using namespace setlib;

namespace {

const std::u16string kDocs = u"C:\\Documents and Settings\\user\\My Documents";
const char16_t kPrinter[] = u"Office";

// Holds the folders and the helpers that build a library's state from outside: Write and Preset
// make files, StoreIndex makes the index, Stored reads it back. The index lists files by name
// only, so a test can make index and disk disagree on purpose.
class Library : public ::testing::Test {
protected:
    // A member, so it is built before SetUp maps a path and lasts until the test has ended.
    rxtest::TempRoot root;
    std::u16string drivers;
    void SetUp() override {
        drivers = rx::DriverDirectoryW();
        // Both folders must exist before Write puts a file in them. The Windows paths are mapped
        // to host paths for the shell, and the single quotes keep the spaces of "Documents and
        // Settings" in one argument.
        for (const auto& d : {kDocs, drivers}) {
            std::string cmd = "mkdir -p '" + rx::MapPath(d) + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    // A setting file as this driver writes it; change adjusts the identity.
    std::u16string Write(const std::u16string& folder, const std::u16string& base, const std::u16string& name,
                         void (*change)(LIBRARYIDENTITY&) = nullptr, int attributes = -1) {
        std::u16string path = folder + u"\\" + base + u".qsf";
        // The identity starts as this driver's own; change then alters single fields, such as the
        // model or the version, so a file differs from a current one in just that respect.
        LIBRARYIDENTITY id;
        vInitLibraryIdentity(&id);
        if (change) change(id);
        EXPECT_TRUE(WriteStarredValue(path.c_str(), kSectionName, u"name", name.c_str()));
        EXPECT_TRUE(WriteCommentSection(path.c_str(), u""));
        EXPECT_TRUE(WriteDriverInfoSection(&id, path.c_str()));
        // With the default of -1 the file gets no attributes value at all. Otherwise one character
        // is written, so only 0 to 9 make a digit: 2 gives "2".
        if (attributes >= 0)
            WritePrivateProfileStringW(kSectionDriverInfo, u"attributes", std::u16string(1, u'0' + attributes).c_str(),
                                       path.c_str());
        return path;
    }
    // The preset lies in the driver directory, not among the user's documents, and carries
    // attributes 0. Its base name RUVA620 and its display name Standard differ, which lets tests
    // tell which of the two a check compares.
    void Preset() { Write(drivers, u"RUVA620", u"Standard", nullptr, 0); }
    // The caller owns the context and frees it with bFreeSettingsLibrary.
    LIBRARYCONTEXT* Open(BOOL load = FALSE) { return OpenSettingsLibraryFor(nullptr, nullptr, kPrinter, drivers.c_str(), load); }
    std::vector<std::u16string> Names(LIBRARYCONTEXT* lib) {
        std::vector<std::u16string> out;
        for (DWORD i = 0; i < lib->dwCount; ++i) out.push_back(pLibraryEntryAt(lib, i)->szDisplayName);
        return out;
    }
    // Reads the index from the registry and not from an open context, so it shows what was really
    // stored.
    LIBRARYINDEX Stored() {
        LIBRARYINDEX ix;
        EXPECT_TRUE(bReadLibraryIndex(kPrinter, &ix));
        return ix;
    }
    // An index of this driver (or an older version) listing the files given.
    void StoreIndex(const std::vector<std::pair<std::u16string, DWORD>>& files, const char16_t* version = nullptr,
                    DWORD count = 0) {
        // Zeroed first, so the slots and turns after the listed files stay empty.
        LIBRARYINDEX ix{};
        vInitLibraryIdentity(&ix.id);
        if (version) rx::WCopy(ix.id.szVersion, LIB_ID_CCH, version);
        for (size_t i = 0; i < files.size(); ++i) {
            // The turn of each slot is its own number, so the entries are listed in the order the
            // caller gave them.
            ix.adwTurn[i] = static_cast<DWORD>(i);
            const auto& [base, kind] = files[i];
            rx::WCopy(ix.aSlots[i].szFolder, MAX_PATH, kind == LIB_KIND_PRESET ? drivers : kDocs);
            rx::WCopy(ix.aSlots[i].szName, LIB_NAME_CCH, base);
            rx::WCopy(ix.aSlots[i].szExt, LIB_EXT_CCH, u"qsf");
            ix.aSlots[i].dwKind = kind;
        }
        ix.dwCount = static_cast<DWORD>(files.size());
        ASSERT_TRUE(bWriteLibraryIndex(kPrinter, &ix));
        // A count other than 0 replaces the stored one after the index is written, so that it can
        // disagree with the slots: five files with a count of 26, for example. 0 leaves the count
        // that was written.
        if (count) {
            HKEY h;
            WCHAR key[LIB_KEY_CCH];
            bBuildLibraryIndexKey(kPrinter, key, LIB_KEY_CCH);
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(key) + u"\\Count").c_str(), 0, KEY_ALL_ACCESS, &h),
                      ERROR_SUCCESS);
            RegSetValueExW(h, u"count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
            RegCloseKey(h);
        }
    }
};

TEST_F(Library, FirstUseShowsThePresetOrNothing) {
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->dwCount, 0u);
    EXPECT_EQ(Stored().dwCount, 0u);
    bFreeSettingsLibrary(lib);

    // Drops the empty index that the first opening stored; otherwise the next opening would find
    // it and not be a first use.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software");
    Preset();
    lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Names(lib), std::vector<std::u16string>{u"Standard"});
    EXPECT_EQ(pLibraryEntryAt(lib, 0)->dwKind, static_cast<DWORD>(LIB_KIND_PRESET));
    LIBRARYINDEX ix = Stored();
    EXPECT_EQ(ix.dwCount, 1u);
    EXPECT_EQ(std::u16string(ix.aSlots[0].szName), u"RUVA620");
    EXPECT_EQ(std::u16string(ix.id.szModel), u"VARSEL TORDANE RXA/RXB/RXC PCL");
    bFreeSettingsLibrary(lib);
}

TEST_F(Library, AnotherModelResetsWithoutAQuestion) {
    Preset();
    Write(kDocs, u"mine", u"Mine");
    StoreIndex({{u"RUVA620", 0}, {u"mine", 1}});
    HKEY h;
    WCHAR key[LIB_KEY_CCH];
    bBuildLibraryProfileKey(kPrinter, key, LIB_KEY_CCH);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "Other" is 5 characters, plus 1,
    // times 2 bytes, which makes 12.
    RegSetValueExW(h, u"Model", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Other"), 12);
    RegCloseKey(h);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 0u);
    // The index listed "mine" as well, but the reset leaves the preset alone in the library.
    EXPECT_EQ(Names(lib), std::vector<std::u16string>{u"Standard"});
    bFreeSettingsLibrary(lib);
}

TEST_F(Library, OlderVersionAsksNamingTheUserFiles) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // Each answer starts from a fresh registry, because the pass before stored an index with
        // the current version and the question would not come again.
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software");
        Preset();
        Write(kDocs, u"a", u"Alpha");
        Write(kDocs, u"b", u"Beta");
        // The preset stands between the two user files on purpose: after a yes the order must
        // still be Alpha, Standard, Beta, so migrating neither sorts nor moves the preset to the
        // front.
        StoreIndex({{u"a", 1}, {u"RUVA620", 0}, {u"b", 1}}, u"02.50.00.00");
        rx::ui::ScriptedResponder r;
        r.AnswerMessageBox(answer);
        rx::ui::ScopedResponder scope(r.AsResponder());
        LIBRARYCONTEXT* lib = Open();
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
        const auto& q = r.Seen().front().text;
        EXPECT_NE(q.find(u"Alpha"), std::u16string::npos);
        EXPECT_NE(q.find(u"Beta"), std::u16string::npos);
        if (answer == IDNO) {
            EXPECT_EQ(Names(lib), std::vector<std::u16string>{u"Standard"});
        } else {
            EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Alpha", u"Standard", u"Beta"}));
            // Open was called with load FALSE, so the 1 comes from the migration itself.
            EXPECT_EQ(lib->bLoadSettings, 1);
        }
        // Holds for both answers: the stored index now has the current version.
        EXPECT_EQ(std::u16string(Stored().id.szVersion), u"02.57.00.00");
        bFreeSettingsLibrary(lib);
    }
}

TEST_F(Library, TwentyFiveUserEntriesMigrateWithoutAPreset) {
    Preset();
    std::vector<std::pair<std::u16string, DWORD>> files;
    for (int i = 0; i < 25; ++i) {
        std::u16string base = u"f" + rx::FromUtf8(std::to_string(i));
        Write(kDocs, base, base);
        files.push_back({base, 1});
    }
    // All 25 places are taken by user files. The preset file exists, but the library must stay at
    // 25 with f0 first, rather than push out a user entry for it.
    StoreIndex(files, u"02.50.00.00");
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->dwCount, 25u);
    EXPECT_EQ(Names(lib).front(), u"f0");
    EXPECT_EQ(Stored().dwCount, 25u);
    bFreeSettingsLibrary(lib);
}

TEST_F(Library, PruningCountsAndRefusals) {
    Preset();
    Write(kDocs, u"a", u"Alpha");
    Write(kDocs, u"gone", u"Gone");
    Write(kDocs, u"b", u"Beta");
    Write(kDocs, u"other", u"Other", [](LIBRARYIDENTITY& id) { rx::WCopy(id.szModel, LIB_ID_CCH, u"RXZ"); });
    StoreIndex({{u"RUVA620", 0}, {u"a", 1}, {u"gone", 1}, {u"other", 1}, {u"b", 1}}, nullptr, 26);
    DeleteFileW((kDocs + u"\\gone.qsf").c_str());
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);  // a stored count of 26 is repaired
    // The file that is gone keeps its place, listed under its file name
    // (as missing: DamagedFiles.ARemovedFileIsToldOnceAndKeepsItsPlace; this
    // fixture loads no texts).
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"Alpha", u"gone.qsf", u"Beta"}));
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 2u);  // the other model and the file that is gone, once each
    bFreeSettingsLibrary(lib);
    LIBRARYINDEX ix = Stored();
    // Five files were listed and only the one of the other model left the index: 5 - 1 = 4.
    EXPECT_EQ(ix.dwCount, 4u);
    lib = Open();
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 2u);  // the other model left out of the index, the gone file told
    bFreeSettingsLibrary(lib);
}

TEST_F(Library, FileInfoWithoutTypeCountsAsPreset) {
    Preset();
    // Stored as kind 1, so the 0 read back below can only come from the missing value. The library
    // is not opened here; only reading the index is tested.
    StoreIndex({{u"RUVA620", 1}});
    WCHAR key[LIB_KEY_CCH];
    bBuildLibraryIndexKey(kPrinter, key, LIB_KEY_CCH);
    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(key) + u"\\File Info 00").c_str(), 0, KEY_ALL_ACCESS, &h),
              ERROR_SUCCESS);
    RegDeleteValueW(h, u"File Type");
    RegCloseKey(h);
    LIBRARYINDEX ix = Stored();
    EXPECT_EQ(ix.aSlots[0].dwKind, 0u);
}

TEST_F(Library, ReadOnlyFileOfAnotherVersionIsRefused) {
    Preset();
    Write(kDocs, u"old", u"Old", [](LIBRARYIDENTITY& id) { rx::WCopy(id.szVersion, LIB_ID_CCH, u"02.50.00.00"); }, 2);
    // The index has the current version and only the file is older, so the refusal comes from
    // checking the file itself. One box is shown and the entry is dropped.
    StoreIndex({{u"RUVA620", 0}, {u"old", 2}});
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Names(lib), std::vector<std::u16string>{u"Standard"});
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    bFreeSettingsLibrary(lib);
}

TEST_F(Library, ConvertedFileIsRewrittenWithTheNewVersion) {
    Preset();
    std::u16string path =
        Write(kDocs, u"old", u"Old", [](LIBRARYIDENTITY& id) { rx::WCopy(id.szVersion, LIB_ID_CCH, u"02.50.00.00"); });
    StoreIndex({{u"RUVA620", 0}, {u"old", 1}});
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    // Opened with load TRUE.
    LIBRARYCONTEXT* lib = Open(TRUE);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->dwCount, 2u);
    bFreeSettingsLibrary(lib);
    WCHAR v[64];
    GetPrivateProfileStringW(kSectionDriverInfo, u"version", u"", v, 64, path.c_str());
    EXPECT_EQ(std::u16string(v), u"02.57.00.00");
    GetPrivateProfileStringW(kSectionName, u"name", u"", v, 64, path.c_str());
    // The profile call returns the raw text, with the stars that WriteStarredValue puts round a
    // name; a display name in an entry has none.
    EXPECT_EQ(std::u16string(v), u"*Old*");
    // No staging or working files stay behind.
    for (const std::string& dir : {rx::MapPath(kDocs), rx::TempDirectory()}) {
        // grep ends with 0 when a name matches, so any other result means that nothing was left.
        // The listing needs -A because stage names begin with a dot:
        // ".rxtmp-999999999.5-ppp1A2B.TMP" would match, and so would "ppp1A2B.TMP" without the
        // prefix.
        std::string cmd = "ls -A '" + dir + "' | grep -qiE '^(\\.rxtmp-[^-]*-)?(ppp|qsf)[0-9a-f]*\\.tmp$'";
        EXPECT_NE(std::system(cmd.c_str()), 0) << dir;
    }
}

// A save killed between staging its file and putting it in place leaves the
// stage in the file's folder: the next opening of the library removes the
// stages of writers that ended (in the folders of the index and the
// folders saving and registering use) and the stage an earlier version
// left for a file of the index, and keeps a running writer's stage and
// every other file.
TEST_F(Library, StagesOfKilledSavesGoAtTheNextOpening) {
    Preset();
    Write(kDocs, u"a", u"a");
    StoreIndex({{u"RUVA620", 0}, {u"a", 1}});
    const std::u16string saves = u"C:\\Saves";
    ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(saves) + "'").c_str()), 0);
    // Makes C:\Saves one of the folders to be searched, though no file of the index lies there.
    ASSERT_TRUE(bWriteLibraryFolder(kPrinter, u"UsetSave SaveFile", saves.c_str()));
    const std::string docs = rx::MapPath(kDocs), saved = rx::MapPath(saves);
    WCHAR legacy[32];
    // The earlier form of a stage has no owner in its name; its number is worked out from the path
    // of the file it was meant for, here a.qsf.
    wsprintfW(legacy, u"ppp%X.TMP", uStageNumber((kDocs + u"\\a.qsf").c_str()));
    const std::string killed = docs + "/.rxtmp-999999999.5-ppp1A2B.TMP", killedElsewhere =
        saved + "/.rxtmp-999999999.5-ppp77.TMP", running = docs + "/" + rx::OwnedTempPrefix() + "ppp1A2B.TMP",
        earlier = docs + "/" + rx::ToUtf8(legacy), other = docs + "/ppp0.TMP";
    // All five files get the same content, so only name and folder can decide which of them go.
    // The running one has this process's own prefix, and ppp0.TMP belongs to no file of the index.
    for (const std::string& f : {killed, killedElsewhere, running, earlier, other}) rxtest::WriteFile(f, "[x]\r\n");
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"a"}));
    bFreeSettingsLibrary(lib);
    auto exists = [](const std::string& f) { return std::system(("test -e '" + f + "'").c_str()) == 0; };
    EXPECT_FALSE(exists(killed));
    EXPECT_FALSE(exists(killedElsewhere));
    EXPECT_FALSE(exists(earlier));
    EXPECT_TRUE(exists(running));
    EXPECT_TRUE(exists(other));
    EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
}

TEST_F(Library, RenameRewritesTheFileAndNeverOverwritesAnother) {
    Preset();
    Write(kDocs, u"a", u"a");
    // On disk but not in the index, so the clash with it can only be found in the folder.
    std::u16string foreign = Write(kDocs, u"x", u"Foreign");
    StoreIndex({{u"RUVA620", 0}, {u"a", 1}});
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open(TRUE);
    ASSERT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"a"}));
    // Another file of the new name in the folder: refused, nothing written.
    const std::string before = rxtest::ReadFile(rx::MapPath(foreign));
    // "X" against x.qsf: the names clash although their case differs.
    EXPECT_FALSE(bRenameLibraryEntry(lib, 1, u"X"));
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 1u);
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(foreign)), before);
    // A new name: the file moves.
    ASSERT_TRUE(bRenameLibraryEntry(lib, 1, u"c"));
    EXPECT_FALSE(bSettingFileExists((kDocs + u"\\a.qsf").c_str()));
    ASSERT_TRUE(bSettingFileExists((kDocs + u"\\c.qsf").c_str()));
    // Case only: the same file, the new spelling.
    ASSERT_TRUE(bRenameLibraryEntry(lib, 1, u"C"));
    EXPECT_TRUE(bSettingFileExists((kDocs + u"\\c.qsf").c_str()));
    WCHAR v[64];
    GetPrivateProfileStringW(kSectionName, u"name", u"", v, 64, (kDocs + u"\\C.qsf").c_str());
    EXPECT_EQ(std::u16string(v), u"*C*");
    // Another entry's name.
    EXPECT_FALSE(bRenameLibraryEntry(lib, 1, u"ruva620"));
    bWriteLibraryIndex(lib);
    bFreeSettingsLibrary(lib);
    EXPECT_EQ(std::u16string(Stored().aSlots[1].szName), u"C");
}

TEST_F(Library, RegisterDeleteAndRegisterAgain) {
    Preset();
    Write(kDocs, u"a", u"Alpha");
    Write(kDocs, u"b", u"Beta");
    Write(kDocs, u"p", u"Shipped", nullptr, 0);
    Write(kDocs, u"dup", u"Alpha");
    StoreIndex({{u"RUVA620", 0}, {u"a", 1}});
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* lib = Open(TRUE);
    const struct {
        const char16_t* base;
        BOOL ok;
        size_t boxes;
    } cases[] = {
        {u"A", FALSE, 1},    // base name of an entry
        {u"dup", FALSE, 1},  // display name of an entry
        {u"p", FALSE, 1},    // a preset
        {u"missing", FALSE, 1},
        {u"b", TRUE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.base));
        // The responder counts over the whole test, so each row compares only the boxes added by
        // its own call.
        size_t seen = r.Count(RequestKind::MessageBox);
        EXPECT_EQ(bImportSettingFile(lib, kDocs.c_str(), c.base, u"qsf"), c.ok);
        EXPECT_EQ(r.Count(RequestKind::MessageBox) - seen, c.boxes);
    }
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"Alpha", u"Beta"}));
    EXPECT_FALSE(bMoveOrDeleteLibraryEntry(lib, 0, LIB_DELETE));  // the preset stays
    // Moving position 2 up turns Standard, Alpha, Beta into Standard, Beta, Alpha; deleting
    // position 1 then takes out Beta.
    ASSERT_TRUE(bMoveOrDeleteLibraryEntry(lib, 2, LIB_MOVE_UP));
    ASSERT_TRUE(bMoveOrDeleteLibraryEntry(lib, 1, LIB_DELETE));
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"Alpha"}));
    // Deleting an entry only takes it out of the library. The file stays on disk, which is why it
    // can be registered again below.
    EXPECT_TRUE(bSettingFileExists((kDocs + u"\\b.qsf").c_str()));
    ASSERT_TRUE(bImportSettingFile(lib, kDocs.c_str(), u"b", u"qsf"));
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Standard", u"Alpha", u"Beta"}));
    bFreeSettingsLibrary(lib);
}

// Two doors of one person at once (two sheets of the printer, each with a
// library dialog open): each registers a file and writes the library back,
// and both stay registered; an entry a door deletes stays deleted, though
// the index it writes over still named it.
TEST_F(Library, TwoDoorsAtOnceKeepWhatEachRegistered) {
    Preset();
    Write(kDocs, u"a", u"Alpha");
    Write(kDocs, u"b", u"Beta");
    Write(kDocs, u"c", u"Gamma \u6771");
    StoreIndex({{u"RUVA620", 0}, {u"a", 1}});
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    LIBRARYCONTEXT* first = Open(TRUE);
    // Both contexts are opened before either is changed, so each knows only Standard and Alpha and
    // neither learns of the other's new entry.
    LIBRARYCONTEXT* second = Open(TRUE);
    ASSERT_TRUE(bImportSettingFile(first, kDocs.c_str(), u"b", u"qsf"));
    ASSERT_TRUE(bImportSettingFile(second, kDocs.c_str(), u"c", u"qsf"));
    ASSERT_TRUE(bWriteLibraryIndex(first));
    // The second context has no Beta, yet the stored index does. Writing has to merge the two
    // lists; a plain overwrite would lose what the first door registered.
    ASSERT_TRUE(bWriteLibraryIndex(second));
    // The first door writes back again (its dialog closes): nothing goes.
    ASSERT_TRUE(bWriteLibraryIndex(first));
    bFreeSettingsLibrary(first);
    bFreeSettingsLibrary(second);
    LIBRARYCONTEXT* after = Open(TRUE);
    EXPECT_EQ(Names(after), (std::vector<std::u16string>{u"Standard", u"Alpha", u"Beta", u"Gamma \u6771"}));
    ASSERT_TRUE(bMoveOrDeleteLibraryEntry(after, 2, LIB_DELETE));
    // The stored index still names Beta, just as it would name an entry added by another door. The
    // write must tell the two cases apart and not bring the deleted entry back.
    ASSERT_TRUE(bWriteLibraryIndex(after));
    bFreeSettingsLibrary(after);
    LIBRARYCONTEXT* again = Open(TRUE);
    EXPECT_EQ(Names(again), (std::vector<std::u16string>{u"Standard", u"Alpha", u"Gamma \u6771"}));
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 0u);
    bFreeSettingsLibrary(again);
}

}  // namespace
