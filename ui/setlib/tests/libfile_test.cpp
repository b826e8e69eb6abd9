/*
 * Checks how setting files and the registry index that lists them are written, read back and
 * judged. The fixture tests write a section to a setting file under a temporary root, inspect the
 * stored text through the profile calls or as raw bytes, then read it back through the library.
 * The index tests store a LIBRARYINDEX, look at single registry values by hand, and load it again.
 * The last test hands pairs of identities to nAcceptSettingFile while a scripted responder stands
 * in for the user. Several tests reuse one file or key from case to case, so the order of their
 * steps is part of what they check.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "setlib/libfile.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/uiresponder.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"

using rx::ui::RequestKind;

namespace {

const std::u16string kFolder = u"C:\\Documents and Settings\\user\\My Documents";
// Registry path under HKEY_CURRENT_USER that the index tests expect in front of the printer name.
// Only the backslashes separate key levels; the slashes in the last part are ordinary characters
// of one key name.
const std::u16string kBase = u"Software\\VARSEL TORDANE\\PCL\\VARSEL TORDANE RXA/RXB/RXCJPNUS\\";

// Gives each test its own temporary root holding the documents folder. The root is a member, so it
// is constructed before SetUp maps the folder and lasts until the test is over.
class LibraryFile : public ::testing::Test {
protected:
    rxtest::TempRoot root;
    std::u16string FileOf(const char16_t* name) { return kFolder + u"\\" + name + u".qsf"; }
    void SetUp() override {
        std::string dir = rx::MapPath(kFolder);
        // The quotes keep the path in one piece for the shell, since the folder name has spaces in
        // it, and -p makes the missing levels above it. A failure here is fatal in SetUp, so the
        // test body does not run.
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Returns the file's bytes as they are, so line ends and the order of keys can be compared,
    // which reading key by key would hide.
    std::string Text(const std::u16string& path) { return rxtest::ReadFile(rx::MapPath(path)); }
};

std::u16string Get(const std::u16string& file, const char16_t* section, const char16_t* key,
                   const char16_t* def = u"<none>") {
    WCHAR out[600];
    GetPrivateProfileStringW(section, key, def, out, 600, file.c_str());
    return out;
}

// Each row gives the text written, the starred lines expected in the file and the text read back.
// A tab comes back as a space and a lone line feed as CR LF, so the round trip is not exact for
// those. Empty text still stores one line, "**".
TEST_F(LibraryFile, CommentCodec) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
        const char16_t* back;
    } cases[] = {
        {u"abc\r\ndef", {u"*abc*", u"*def*"}, u"abc\r\ndef"},
        {u"", {u"**"}, u""},
        {u"a\tb", {u"*a b*"}, u"a b"},
        {u"x\ny", {u"*x*", u"*y*"}, u"x\r\ny"},
    };
    std::u16string f = FileOf(u"comment");
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.text));
        ASSERT_TRUE(WriteCommentSection(f.c_str(), c.text));
        // The count is stored under "commentX" as a single digit, so this expectation works for up
        // to nine lines. For "abc\r\ndef" it is "2", with the lines under keys "0" and "1".
        EXPECT_EQ(Get(f, kSectionComment, u"commentX"), std::u16string(1, static_cast<char16_t>(u'0' + c.lines.size())));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            std::u16string key(1, u'0' + static_cast<char16_t>(i));
            EXPECT_EQ(Get(f, kSectionComment, key.c_str()), c.lines[i]);
        }
        // The key after the last line must be absent. The cases share one file: the first leaves
        // keys "0" and "1", and the second writes only "0", so this also proves that a shorter
        // comment removes the old lines.
        EXPECT_EQ(Get(f, kSectionComment, std::u16string(1, static_cast<char16_t>(u'0' + c.lines.size())).c_str()), u"<none>");
        // The "#" makes a buffer that the reader never touched visible, even where the expected
        // text is empty.
        WCHAR out[LIB_COMMENT_CCH] = u"#";
        EXPECT_EQ(ReadCommentSection(f.c_str(), out, LIB_COMMENT_CCH, u""), static_cast<int>(rx::WLen(c.back)));
        EXPECT_EQ(std::u16string(out), c.back);
    }
}

TEST_F(LibraryFile, MalformedCommentReadsAsDefault) {
    std::u16string f = FileOf(u"bad");
    ASSERT_TRUE(WriteCommentSection(f.c_str(), u"abc\r\ndef"));
    // Only the second line is spoiled. The first, "*abc*", is still well formed, yet the whole
    // comment is expected to read as the default and not as its good part.
    WritePrivateProfileStringW(kSectionComment, u"1", u"x", f.c_str());  // one character, no asterisks
    WCHAR out[LIB_COMMENT_CCH] = u"#";
    EXPECT_EQ(ReadCommentSection(f.c_str(), out, LIB_COMMENT_CCH, u""), 0);
    EXPECT_EQ(std::u16string(out), u"");
    // A comment that does not fit the caller's buffer reads as the default too.
    ASSERT_TRUE(WriteCommentSection(f.c_str(), u"abcdef\r\nghijkl"));
    // The text needs 14 characters and a terminator, against room for 8. The default "d" is copied
    // out while the return value stays 0, so 0 means that no stored comment was delivered, not
    // that the buffer is empty.
    WCHAR small[8] = u"#";
    EXPECT_EQ(ReadCommentSection(f.c_str(), small, 8, u"d"), 0);
    EXPECT_EQ(std::u16string(small), u"d");
}

TEST_F(LibraryFile, StarredName) {
    std::u16string f = FileOf(u"Base");
    ASSERT_TRUE(WriteStarredValue(f.c_str(), kSectionName, u"name", u"My set"));
    EXPECT_EQ(Get(f, kSectionName, u"name"), u"*My set*");
    WCHAR out[LIB_NAME_CCH];
    // The return value is the length without the asterisks: "My set" gives 6.
    EXPECT_EQ(ReadStarredValue(f.c_str(), kSectionName, u"name", u"Base", out, LIB_NAME_CCH), 6);
    EXPECT_EQ(std::u16string(out), u"My set");
    // A name must have both asterisks and something between them. "**" is refused here although
    // the comment codec takes it as an empty line, because an entry needs a name; the fallback
    // "Base" is then copied and 0 returned.
    for (const char16_t* bad : {u"plain", u"**", u"*x"}) {
        WritePrivateProfileStringW(kSectionName, u"name", bad, f.c_str());
        EXPECT_EQ(ReadStarredValue(f.c_str(), kSectionName, u"name", u"Base", out, LIB_NAME_CCH), 0);
        EXPECT_EQ(std::u16string(out), u"Base");
    }
}

TEST_F(LibraryFile, DriverInfoIsWrittenInOrderWithoutAttributes) {
    std::u16string f = FileOf(u"info");
    LIBRARYIDENTITY id;
    vInitLibraryIdentity(&id);
    ASSERT_TRUE(WriteDriverInfoSection(&id, f.c_str()));
    EXPECT_EQ(Text(f),
              "[IP_SETTING LIBRARY DRIVERINFO]\r\n"
              "manufacture=VARSEL TORDANE OFFICE OUTPUT SYSTEMS, INC.\r\n"
              "product=VARSEL TORDANE PCL6 Driver\r\n"
              "system=MS Windows 2000\r\n"
              "model=VARSEL TORDANE RXA/RXB/RXC PCL\r\n"
              "version=02.57.00.00\r\n"
              "versionnum=39256064\r\n"
              "usetversion=1\r\n"
              "DrvLanguage=JPN\r\n"
              "DrvMachineDestination=US\r\n"
              "reserved0=0\r\nreserved1=0\r\nreserved2=0\r\nreserved3=0\r\nreserved4=0\r\n");
    LIBRARYIDENTITY back;
    // Fills the structure with a pattern so that a field the reader leaves alone cannot pass for a
    // value it read.
    std::memset(&back, 0x55, sizeof back);
    ASSERT_TRUE(ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str()));
    EXPECT_EQ(back.wKind, LIB_KIND_USER);
    EXPECT_EQ(std::u16string(back.szModel), id.szModel);
    EXPECT_EQ(back.dwUsetVersion, 1u);
}

// Follows one file through the things that decide its kind: the stored "attributes" value first,
// then whether the folder and the file can be written. Each step undoes the one before it, so that
// only one cause is at work at a time.
TEST_F(LibraryFile, KindAfterReading) {
    std::u16string f = FileOf(u"kind");
    LIBRARYIDENTITY id, back;
    vInitLibraryIdentity(&id);
    ASSERT_TRUE(WriteDriverInfoSection(&id, f.c_str()));
    WritePrivateProfileStringW(kSectionDriverInfo, u"attributes", u"2", f.c_str());
    ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
    EXPECT_EQ(back.wKind, LIB_KIND_READONLY);
    // 65536 is 0x10000, whose low 16 bits are 0, so the file reads as a preset although the stored
    // number is not 0.
    WritePrivateProfileStringW(kSectionDriverInfo, u"attributes", u"65536", f.c_str());  // low 16 bits
    ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
    EXPECT_EQ(back.wKind, LIB_KIND_PRESET);
    // A null value deletes the key. Without this the stored attributes would go on deciding the
    // kind and the probe checks below would show nothing.
    WritePrivateProfileStringW(kSectionDriverInfo, u"attributes", nullptr, f.c_str());
    // A probe file left in the folder makes the folder count as not writable.
    std::u16string probe = kFolder + u"\\nisnis24.tmp";
    // The probe file has content, so it is not taken for a leftover and is not deleted by the
    // reader; the test has to remove it before the next step.
    rxtest::WriteFile(rx::MapPath(probe), "x");
    ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
    EXPECT_EQ(back.wKind, LIB_KIND_READONLY);
    std::remove(rx::MapPath(probe).c_str());
    ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
    EXPECT_EQ(back.wKind, LIB_KIND_USER);
    EXPECT_FALSE(bSettingFileExists((kFolder + u"\\nisnis24.tmp").c_str()));  // the probe cleans up
    // An empty probe file is what a probe stopped between making and
    // deleting it leaves: it is taken away, and the folder is writable.
    rxtest::WriteFile(rx::MapPath(probe), "");
    ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
    EXPECT_EQ(back.wKind, LIB_KIND_USER);
    EXPECT_FALSE(bSettingFileExists(probe.c_str()));
    if (geteuid() != 0) {  // root writes any file, so that nothing is read-only for it
        chmod(rx::MapPath(f).c_str(), 0444);
        ReadDriverInfoSection(&back, kFolder.c_str(), f.c_str());
        EXPECT_EQ(back.wKind, LIB_KIND_READONLY);
    }
    // No manufacturer: the section counts as unread.
    std::u16string g = FileOf(u"empty");
    WritePrivateProfileStringW(kSectionDriverInfo, u"product", u"P", g.c_str());
    EXPECT_FALSE(ReadDriverInfoSection(&back, kFolder.c_str(), g.c_str()));
    // The text "error" is what a missing destination reads as. The acceptance test below uses the
    // same text for its "destination missing" case.
    EXPECT_EQ(std::u16string(back.szDestination), u"error");
}

// Covers the rules for names and the building of paths, none of which need a file on disk. The
// refused characters include the dot and the control codes, while spaces and letters beyond ASCII
// are allowed.
TEST(LibraryNames, CharactersAndPaths) {
    for (char16_t c : std::u16string(u"\\/:*?\"<>|.\x01\x1f\x7f")) EXPECT_FALSE(bIsNameCharAllowed(c)) << int(c);
    for (char16_t c : std::u16string(u"aZ 0-_()\u3042")) EXPECT_TRUE(bIsNameCharAllowed(c)) << int(c);
    EXPECT_FALSE(bIsValidEntryName(u""));
    EXPECT_FALSE(bIsValidEntryName(u"a.b"));
    EXPECT_TRUE(bIsValidEntryName(u"Monthly report"));
    // A device of Windows names no file, with its extension or without.
    EXPECT_FALSE(bIsValidEntryName(u"CON"));
    EXPECT_FALSE(bIsValidEntryName(u"lpt1"));
    // A trailing space does not hide a device name, and case makes no difference. The match is on
    // the whole name, so CONSOLE passes, and COM10 passes because its number has two digits.
    EXPECT_FALSE(bIsValidEntryName(u"Nul "));
    EXPECT_TRUE(bIsValidEntryName(u"CONSOLE"));
    // EntryNameRefusal answers with a reason, so an empty result means the name is accepted.
    EXPECT_TRUE(EntryNameRefusal(u"COM10").empty());
    EXPECT_FALSE(EntryNameRefusal(u"aux").empty());
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(bBuildSettingFilePath(u"C:\\d", u"n", u"qsf", out, MAX_PATH));
    EXPECT_EQ(std::u16string(out), u"C:\\d\\n.qsf");
    // The path C:\d\n.qsf has 10 characters and needs 11 with its terminator, so a buffer of 10 is
    // just too small and the call must fail rather than cut the path.
    EXPECT_FALSE(bBuildSettingFilePath(u"C:\\d", u"n", u"qsf", out, 10));
    WCHAR preset[LIB_NAME_CCH];
    vBuildPresetName(0, preset);
    EXPECT_EQ(std::u16string(preset), u"RUVA620");
}

TEST(LibraryIndex, KeysOfLocalAndNetworkPrinters) {
    WCHAR key[LIB_KEY_CCH];
    // The two leading backslashes of a network printer are dropped and the one between server and
    // queue is kept, which makes the queue a subkey of its server. A plain local name becomes a
    // single key.
    ASSERT_TRUE(bBuildLibraryIndexKey(u"\\\\server\\queue", key, LIB_KEY_CCH));
    EXPECT_EQ(std::u16string(key), kBase + u"server\\queue\\IP_UIPROFILE\\Locate Info");
    ASSERT_TRUE(bBuildLibraryProfileKey(u"Office", key, LIB_KEY_CCH));
    EXPECT_EQ(std::u16string(key), kBase + u"Office\\IP_UIPROFILE");
    EXPECT_FALSE(bBuildLibraryProfileKey(std::u16string(600, u'x').c_str(), key, LIB_KEY_CCH));
    // On failure the output is an empty string, so a caller cannot go on with a key that was cut
    // short.
    EXPECT_EQ(key[0], 0);
}

// Reads a DWORD of the current user straight from the registry. A missing key and a missing value
// both give 0xFFFFFFFF, because v keeps its starting value when the query finds nothing; the tests
// use that number to mean "not stored".
DWORD QueryDword(const std::u16string& key, const char16_t* value) {
    HKEY h;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 0xFFFFFFFF;
    DWORD v = 0xFFFFFFFF, size = sizeof v, type = 0;
    RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return v;
}

// Checks the index both as stored values and as read back. The turn list maps positions to slots:
// position 0 holds slot 7 and position 1 holds slot 0, so a slot's number is independent of its
// place in the list. In the registry the slot's number has two digits, as in "File Info 07".
TEST(LibraryIndex, RoundTripAndLayout) {
    rxtest::TempRoot root;
    LIBRARYINDEX ix;
    std::memset(&ix, 0, sizeof ix);
    vInitLibraryIdentity(&ix.id);
    ix.dwCount = 2;
    ix.adwTurn[0] = 7;
    ix.adwTurn[1] = 0;
    rx::WCopy(ix.aSlots[7].szFolder, MAX_PATH, u"C:\\x");
    rx::WCopy(ix.aSlots[7].szName, LIB_NAME_CCH, u"seven");
    rx::WCopy(ix.aSlots[7].szExt, LIB_EXT_CCH, u"qsf");
    ix.aSlots[7].dwKind = 1;
    rx::WCopy(ix.aSlots[0].szName, LIB_NAME_CCH, u"RUVA620");
    ix.aSlots[0].dwKind = 0;
    ASSERT_TRUE(bWriteLibraryIndex(u"\\\\server\\queue", &ix));
    std::u16string loc = kBase + u"server\\queue\\IP_UIPROFILE\\Locate Info";
    EXPECT_EQ(QueryDword(loc + u"\\Count", u"count"), 2u);
    EXPECT_EQ(QueryDword(loc + u"\\Turn", u"0"), 7u);
    EXPECT_EQ(QueryDword(loc + u"\\File Info 07", u"File Type"), 1u);
    EXPECT_EQ(QueryDword(kBase + u"server\\queue\\IP_UIPROFILE", u"DrvVersion"), 39256064u);

    LIBRARYINDEX back;
    ASSERT_TRUE(bReadLibraryIndex(u"\\\\server\\queue", &back));
    EXPECT_TRUE(back.bHasIdentity);
    EXPECT_EQ(back.dwCount, 2u);
    EXPECT_EQ(back.adwTurn[0], 7u);
    EXPECT_EQ(std::u16string(back.aSlots[7].szName), u"seven");
    EXPECT_EQ(std::u16string(back.aSlots[7].szFolder), u"C:\\x");
    // A slot without "File Type" reads as a preset with empty names.
    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (loc + u"\\File Info 07").c_str(), 0, KEY_ALL_ACCESS, &h),
              ERROR_SUCCESS);
    RegDeleteValueW(h, u"File Type");
    // The size is in bytes and includes the terminator: 17 characters and one more, at two bytes
    // each, make 36. The slot is expected to read back with the extension "qsf" in place of this
    // text.
    RegSetValueExW(h, u"Extent", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"verylongextension"), 36);
    RegCloseKey(h);
    ASSERT_TRUE(bReadLibraryIndex(u"\\\\server\\queue", &back));
    EXPECT_EQ(back.aSlots[7].dwKind, 0u);
    EXPECT_EQ(std::u16string(back.aSlots[7].szName), u"");
    EXPECT_EQ(std::u16string(back.aSlots[7].szExt), u"qsf");
    // A stored count of 26 reads as it stands; only 25 positions are taken and
    // the index written back holds 25.
    back.dwCount = 26;
    ASSERT_TRUE(bWriteLibraryIndex(u"\\\\server\\queue", &back));
    EXPECT_EQ(QueryDword(loc + u"\\Count", u"count"), 25u);
}

// The value "Damaged" of a slot: absent for a file that was read, 1 for one
// that could not be read, 2 for one that was not there, each a DWORD beside
// the values every build reads (builds that know only 1 take any value but 0
// for it, and builds before it pass it by). Read back, 0, 1 and 2 are as
// written, and any other value but 0 reads as 1. "Unwritten" is there only
// while a new entry's file is not yet written.
TEST(LibraryIndex, TheDamagedValueAsStoredAndRead) {
    rxtest::TempRoot root;
    const std::u16string info = kBase + u"Office\\IP_UIPROFILE\\Locate Info\\File Info 00";
    struct Case {
        DWORD written;      // dwDamaged given to the writer
        DWORD stored;       // the value stored (0xFFFFFFFF: none)
        DWORD raw;          // then stored as this by hand (0xFFFFFFFF: left as it is)
        DWORD read;         // dwDamaged read back
    };
    // The first three rows check what the writer stores. The last two write nothing and then plant
    // a raw value by hand, to check the reader alone: 0 stays 0 and 7 reads as 1.
    const Case cases[] = {
        {0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {1, 1, 0xFFFFFFFF, 1}, {2, 2, 0xFFFFFFFF, 2},
        {0, 0xFFFFFFFF, 0, 0},          {0, 0xFFFFFFFF, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " " << c.raw);
        LIBRARYINDEX ix;
        std::memset(&ix, 0, sizeof ix);
        vInitLibraryIdentity(&ix.id);
        ix.dwCount = 1;
        rx::WCopy(ix.aSlots[0].szFolder, MAX_PATH, u"C:\\x");
        rx::WCopy(ix.aSlots[0].szName, LIB_NAME_CCH, u"mine");
        rx::WCopy(ix.aSlots[0].szExt, LIB_EXT_CCH, u"qsf");
        ix.aSlots[0].dwKind = LIB_KIND_USER;
        ix.aSlots[0].dwDamaged = c.written;
        // The cases write to the same key in turn. The third leaves "Damaged" at 2 and the fourth
        // expects no value, so writing 0 must delete the old value and not merely skip it.
        ASSERT_TRUE(bWriteLibraryIndex(u"Office", &ix));
        EXPECT_EQ(QueryDword(info, u"Damaged"), c.stored);
        EXPECT_EQ(QueryDword(info, u"File Type"), 1u);
        if (c.raw != 0xFFFFFFFF) {
            HKEY h;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, info.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
            RegSetValueExW(h, u"Damaged", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.raw), sizeof c.raw);
            RegCloseKey(h);
        }
        LIBRARYINDEX back;
        ASSERT_TRUE(bReadLibraryIndex(u"Office", &back));
        EXPECT_EQ(back.aSlots[0].dwDamaged, c.read);
        EXPECT_EQ(std::u16string(back.aSlots[0].szName), u"mine");
        EXPECT_EQ(back.aSlots[0].dwUnwritten, 0u);
        EXPECT_EQ(QueryDword(info, u"Unwritten"), 0xFFFFFFFFu);
    }
    // A new entry's file not yet written: value "Unwritten" 1, beside them.
    LIBRARYINDEX ix;
    // Starts from the index the last case left behind, so the slot already has its name and file
    // type, and only the unwritten mark is changed before it is stored again.
    ASSERT_TRUE(bReadLibraryIndex(u"Office", &ix));
    ix.aSlots[0].dwUnwritten = 1;
    ASSERT_TRUE(bWriteLibraryIndex(u"Office", &ix));
    EXPECT_EQ(QueryDword(info, u"Unwritten"), 1u);
    LIBRARYINDEX back;
    ASSERT_TRUE(bReadLibraryIndex(u"Office", &back));
    EXPECT_EQ(back.aSlots[0].dwUnwritten, 1u);
}

// What went of a person's library with a registry lost ends only when a
// file of theirs is registered and in its place: not by an index written
// before its new entry's file is (a save that may yet be stopped), nor by
// an entry whose file is not there.
TEST_F(LibraryFile, TheLostLibraryEndsOnlyWithAFileInPlace) {
    const std::u16string me = rx::UserName();
    ASSERT_TRUE(rx::NoteLoss(rx::LossScope::OfPerson(me), "the registrations of setting files", {}, "library",
                             rx::StatePath("registry.db")));
    // Asks for the person's losses afresh at each call, so every step sees the state after the
    // latest index write.
    auto open = [&] {
        for (const rx::Loss& l : rx::LossesOf(me))
            if (l.topic == "library") return true;
        return false;
    };
    ASSERT_TRUE(open());
    LIBRARYINDEX ix;
    std::memset(&ix, 0, sizeof ix);
    vInitLibraryIdentity(&ix.id);
    ix.dwCount = 1;
    rx::WCopy(ix.aSlots[0].szFolder, MAX_PATH, kFolder.c_str());
    rx::WCopy(ix.aSlots[0].szName, LIB_NAME_CCH, u"Walked");
    rx::WCopy(ix.aSlots[0].szExt, LIB_EXT_CCH, u"qsf");
    ix.aSlots[0].dwKind = LIB_KIND_USER;
    struct Step {
        const char* what;
        DWORD unwritten;
        bool file;
        bool ends;
    } steps[] = {
        {"the index stored before the new entry's file", 1, false, false},
        {"an entry whose file is not there", 0, false, false},
        {"the file in place and the index saying so", 0, true, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // The file has to be there before the index is written, since that write is the only
        // library call in the step that can end the loss.
        if (st.file) rxtest::WriteFile(rx::MapPath(FileOf(u"Walked")), "[x]\r\n");
        ix.aSlots[0].dwUnwritten = st.unwritten;
        ASSERT_TRUE(bWriteLibraryIndex(u"Office", &ix));
        EXPECT_EQ(open(), !st.ends);
    }
}

// Each row changes a copy of the library's own identity and gives the expected code, number of
// message boxes and whether the file's identity was altered. A differing system, model, language
// or destination is refused with one box. A differing version is a question, and the answer
// decides. Letter case and the manufacturer make no difference, and a destination of "0" is
// accepted.
TEST(LibraryAcceptance, IdentityTable) {
    rxtest::TempRoot root;
    LIBRARYIDENTITY lib;
    vInitLibraryIdentity(&lib);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(LIBRARYIDENTITY&);
        int answer;  // to a question, 0 when none is expected
        int why;
        int code;
        size_t boxes;
        bool changed;
    } cases[] = {
        {"same", [](LIBRARYIDENTITY&) {}, 0, LIB_CHECK_OPENING, LIB_LOAD_OK, 0, false},
        {"case only", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szModel, LIB_ID_CCH, u"varsel tordane rxa/rxb/rxc pcl"); },
         0, LIB_CHECK_OPENING, LIB_LOAD_OK, 0, false},
        {"system", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szSystem, LIB_ID_CCH, u"MS Windows NT"); }, 0,
         LIB_CHECK_OPENING, LIB_LOAD_SYSTEM, 1, false},
        {"model before version",
         [](LIBRARYIDENTITY& f) {
             // Model and version both differ here. Only the model's code and a single box are
             // expected, which fixes the order of the checks: the user is not asked about the
             // version of a file that is refused anyway.
             rx::WCopy(f.szModel, LIB_ID_CCH, u"Other");
             rx::WCopy(f.szVersion, LIB_ID_CCH, u"01");
         },
         0, LIB_CHECK_OPENING, LIB_LOAD_MODEL, 1, false},
        {"language", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szLanguage, LIB_ID_CCH, u"ENG"); }, 0, LIB_CHECK_OPENING,
         LIB_LOAD_LANGUAGE, 1, false},
        {"destination missing", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szDestination, LIB_ID_CCH, u"error"); }, 0,
         LIB_CHECK_OPENING, LIB_LOAD_DESTINATION, 1, false},
        {"destination 0", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szDestination, LIB_ID_CCH, u"0"); }, 0,
         LIB_CHECK_OPENING, LIB_LOAD_OK, 0, false},
        {"version yes", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szVersion, LIB_ID_CCH, u"02.50.00.00"); }, IDYES,
         LIB_CHECK_OPENING, LIB_LOAD_OK, 1, true},
        {"version no", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szVersion, LIB_ID_CCH, u"02.50.00.00"); }, IDNO,
         LIB_CHECK_OPENING, LIB_LOAD_VERSION_DECLINED, 1, false},
        {"version read-only",
         [](LIBRARYIDENTITY& f) {
             rx::WCopy(f.szVersion, LIB_ID_CCH, u"02.50.00.00");
             // With a read-only file no answer is scripted: one box is shown, the file is refused
             // with a code of its own, and its identity stays as it was.
             f.wKind = LIB_KIND_READONLY;
         },
         0, LIB_CHECK_REGISTERING, LIB_LOAD_VERSION_READONLY, 1, false},
        {"manufacturer ignored", [](LIBRARYIDENTITY& f) { rx::WCopy(f.szManufacturer, LIB_ID_CCH, u"X"); }, 0,
         LIB_CHECK_OPENING, LIB_LOAD_OK, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LIBRARYIDENTITY file = lib;
        c.change(file);
        rx::ui::ScriptedResponder r;
        if (c.answer) r.AnswerMessageBox(c.answer);
        // Installs the script for this case only. It is declared after r, so it is destroyed first
        // and never refers to a responder that is gone.
        rx::ui::ScopedResponder scope(r.AsResponder());
        // Starts at 2 so that a call which failed to set the flag would show up in the rows that
        // expect no change.
        BOOL changed = 2;
        EXPECT_EQ(nAcceptSettingFile(nullptr, &lib, &file, u"Weekly", c.why, &changed), c.code);
        EXPECT_EQ(r.Count(RequestKind::MessageBox), c.boxes);
        EXPECT_EQ(changed != FALSE, c.changed);
        if (c.changed) EXPECT_EQ(std::u16string(file.szVersion), lib.szVersion);
        if (c.boxes) EXPECT_NE(r.Seen().back().text.find(u"Weekly"), std::u16string::npos);
    }
}

}  // namespace
