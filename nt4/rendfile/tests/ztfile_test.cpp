// The kernel file access of the renderers over "NTOSKRNL.EXE": opening,
// reading and sizing files by Windows path, the object-path bound, the
// records it leaves behind, and the INI calls over real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nt4/ztfile.h"
#include "rx/ntkernel.h"
#include "rx/paths.h"
#include "rx/winddi.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;
using namespace rx::nt4;

namespace {

// These tests run the renderers' file and INI calls, and the native kernel services under them,
// against real files in a temporary root. The fixture writes a small INI file and an empty file by
// Windows path, and its tests open, size, read and close them through the ZTAPI calls. Leaks show
// as a changed count of live blocks under the file records' pool tag. The last test does without
// the fixture: it loads the kernel image, looks up its services by name and passes object names
// straight to them.
class ZtFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\X\\Y")));
        // The tests depend on these exact bytes: the lines take 15, 15, 11, 10 and 8 bytes with
        // their CR LF, 59 in all, and "Model" starts at offset 15.
        rxtest::WriteFile(rx::MapPath(std::u16string_view(u"C:\\X\\Y\\DRIVER.INI")),
                          "[UMPD Module]\r\nModel=ABC.DLL\r\n[Options]\r\nCount=12\r\nEmpty=\r\n");
        rxtest::WriteFile(rx::MapPath(std::u16string_view(u"C:\\X\\Y\\EMPTY.DAT")), "");
    }
    // Built with the fixture, anew for each test and before SetUp runs, so files written by one
    // test do not carry over to the next.
    rxtest::TempRoot root_;
};

}  // namespace

TEST_F(ZtFile, OpensReadsAndSizesByWindowsPath) {
    // Counts are compared with this starting value, so the test does not need the pool to be empty
    // when it begins.
    size_t before = RxEngLiveBlocks(kPoolTagDoik);
    ZTAPIFILE* f = ZTAPI_OpenFile(u"C:\\X\\Y\\driver.ini", kZtRead, kZtOpenExisting);
    ASSERT_NE(f, nullptr) << "names are found without regard to case";
    EXPECT_EQ(RxEngLiveBlocks(kPoolTagDoik), before + 1);
    EXPECT_EQ(ZTAPI_GetFileSize(f), 59u);
    // One byte more than is read: the read adds no terminator, so the zero left at the end closes
    // the string for the comparison.
    char head[14] = {};
    EXPECT_EQ(ZTAPI_ReadFile(f, head, 13, 0), 13u);
    EXPECT_STREQ(head, "[UMPD Module]");
    char at[6] = {};
    // The first read left the position at 13; offset 15 skips the CR LF, so reading on from the
    // current position would not give "Model".
    EXPECT_EQ(ZTAPI_ReadFile(f, at, 5, 15), 5u) << "a non-zero offset reads there";
    EXPECT_STREQ(at, "Model");
    EXPECT_EQ(ZTAPI_ReadFile(f, at, 0, 0), 0u);
    EXPECT_EQ(ZTAPI_ReadFile(f, nullptr, 4, 0), 0u);
    ZTAPI_CloseFile(f);
    EXPECT_EQ(RxEngLiveBlocks(kPoolTagDoik), before);
}

TEST_F(ZtFile, RefusedOpensLeaveNothing) {
    size_t before = RxEngLiveBlocks(kPoolTagDoik);
    std::u16string tooLong = u"C:\\" + std::u16string(253, u'a');  // "\??\" + 256 characters: no room for the 0
    std::u16string fits = u"C:\\" + std::u16string(252, u'a');
    rxtest::WriteFile(rx::MapPath(std::u16string_view(fits)), "x");
    struct Case {
        const char* name;
        const char16_t* path;
        DWORD flags, disposition;
        bool opens;
    };
    // Flags 4 also lacks bits 1 and 2, so the row that adds read is the one that shows bit 4
    // refusing by itself.
    const Case cases[] = {
        {"read", u"C:\\X\\Y\\DRIVER.INI", kZtRead, 1, true},
        {"disposition 2 opens an existing file", u"C:\\X\\Y\\DRIVER.INI", kZtRead, 2, true},
        {"flag 4 alone", u"C:\\X\\Y\\DRIVER.INI", 4, 1, false},
        {"flag 4 with read", u"C:\\X\\Y\\DRIVER.INI", kZtRead | 4, 1, false},
        {"no access flag", u"C:\\X\\Y\\DRIVER.INI", 0, 1, false},
        {"disposition 3", u"C:\\X\\Y\\DRIVER.INI", kZtRead, 3, false},
        {"null path", nullptr, kZtRead, 1, false},
        {"absent file", u"C:\\X\\Y\\NONE.INI", kZtRead, 1, false},
        {"relative path", u"X\\Y\\DRIVER.INI", kZtRead, 1, false},
        {"UNC path", u"\\\\server\\share\\DRIVER.INI", kZtRead, 1, false},
        {"path of 256 characters", tooLong.c_str(), kZtRead, 1, false},
        {"path of 255 characters", fits.c_str(), kZtRead, 1, true},
    };
    for (const Case& c : cases) {
        ZTAPIFILE* f = ZTAPI_OpenFile(c.path, c.flags, c.disposition);
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        // Refused cases pass null here, so the loop also relies on the close accepting a null
        // file.
        ZTAPI_CloseFile(f);
        EXPECT_EQ(RxEngLiveBlocks(kPoolTagDoik), before) << c.name;
    }
    // A refused open of an absent file must not create it as a side effect.
    EXPECT_FALSE(fs::exists(rx::MapPath(std::u16string_view(u"C:\\X\\Y\\NONE.INI"))));
    EXPECT_EQ(ZTAPI_GetFileSize(nullptr), 0u);
}

TEST_F(ZtFile, ReplaceCreatesAndEmptiesTheFile) {
    // SetUp does not write NEW.DAT, so the open itself has to create it.
    ZTAPIFILE* f = ZTAPI_OpenFile(u"C:\\X\\Y\\NEW.DAT", kZtRead | kZtWrite, kZtReplace);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZTAPI_GetFileSize(f), 0u);
    ZTAPI_CloseFile(f);
    EXPECT_TRUE(fs::exists(rx::MapPath(std::u16string_view(u"C:\\X\\Y\\NEW.DAT"))));
}

TEST_F(ZtFile, IniCallsOverTheFile) {
    const WCHAR* ini = u"C:\\X\\Y\\DRIVER.INI";
    WCHAR buffer[32] = {};
    // The size is in bytes here (64) but in characters (32) in the HV_ form below; the result, 7,
    // leaves out the terminator.
    EXPECT_EQ(ZTAPI_GetPrivateProfileString(u"UMPD Module", u"Model", u"HOLVE", buffer, sizeof buffer, ini), 7u);
    EXPECT_EQ(std::u16string(buffer), u"ABC.DLL");
    EXPECT_EQ(HV_GETPRIVATEPROFILESTRING(u"UMPD Module", u"Model", u"HOLVE", buffer, 32, ini), 7u);
    // A result of 0 does not mean an empty buffer: the default has been copied.
    EXPECT_EQ(ZTAPI_GetPrivateProfileString(u"umpd module", u"Model", u"HOLVE", buffer, sizeof buffer, ini), 0u);
    EXPECT_EQ(std::u16string(buffer), u"HOLVE") << "names that differ in case are not found";
    EXPECT_EQ(ZTAPI_GetPrivateProfileString(u"UMPD Module", u"Model", u"HOLVE", buffer, sizeof buffer,
                                            u"C:\\X\\Y\\EMPTY.DAT"),
              0u);
    EXPECT_EQ(std::u16string(buffer), u"HOLVE") << "an empty file holds no key";
    struct Case {
        const char16_t* key;
        const char16_t* path;
        INT expected;
    };
    // The default -7 tells an absent key or file from a key with an empty value, which gives 0.
    const Case cases[] = {
        {u"Count", ini, 12},
        {u"Empty", ini, 0},
        {u"Missing", ini, -7},
        {u"Count", u"C:\\X\\Y\\NONE.INI", -7},
    };
    for (const Case& c : cases) EXPECT_EQ(ZTAPI_GetPrivateProfileInt(u"Options", c.key, -7, c.path), c.expected);
}

TEST(NtKernel, ObjectNamesOutsideTheDosDevicesAreRefused) {
    rxtest::TempRoot root;
    char16_t kernel[] = u"NTOSKRNL.EXE";
    HANDLE image = EngLoadImage(kernel);
    ASSERT_NE(image, nullptr) << "the kernel image comes from the system folder";
    char createName[] = "ZwCreateFile", initName[] = "RtlInitUnicodeString", closeName[] = "ZwClose";
    auto create = reinterpret_cast<PFN_ZwCreateFile>(EngFindImageProcAddress(image, createName));
    auto init = reinterpret_cast<PFN_RtlInitUnicodeString>(EngFindImageProcAddress(image, initName));
    auto close = reinterpret_cast<PFN_ZwClose>(EngFindImageProcAddress(image, closeName));
    ASSERT_TRUE(create && init && close);
    for (const char16_t* name : {u"C:\\A.TXT", u"\\??\\/tmp/A.TXT", u"\\??\\A.TXT", u"\\Device\\A.TXT",
                                 u"\\??\\C:\\..\\..\\..\\A.TXT"}) {
        UNICODE_STRING text{};
        init(&text, name);
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
        IO_STATUS_BLOCK status{};
        HANDLE file = nullptr;
        // This disposition creates a missing file, so a refusal here comes from the name and not
        // from the file's absence.
        NTSTATUS r = create(&file, FILE_GENERIC_READ_ACCESS | FILE_GENERIC_WRITE_ACCESS, &attributes, &status, nullptr,
                            0x80, 3, FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
        EXPECT_NE(r, STATUS_SUCCESS) << rx::ToUtf8(name);
        EXPECT_EQ(file, nullptr);
    }
    fs::create_directories(root.path() + "/drive_c");
    UNICODE_STRING text{};
    init(&text, u"\\??\\C:\\A.TXT");
    // The name has 12 characters of two bytes each; MaximumLength adds the two bytes of the
    // terminator.
    EXPECT_EQ(text.Length, 24);
    EXPECT_EQ(text.MaximumLength, 26);
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    IO_STATUS_BLOCK status{};
    HANDLE file = nullptr;
    ASSERT_EQ(create(&file, FILE_GENERIC_WRITE_ACCESS, &attributes, &status, nullptr, 0x80, 0, FILE_OVERWRITE_IF,
                     FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(status.Information, FILE_CREATED);
    EXPECT_EQ(close(file), STATUS_SUCCESS);
    EXPECT_EQ(close(file), STATUS_INVALID_HANDLE);
    EXPECT_TRUE(fs::exists(root.path() + "/drive_c/A.TXT"));
    // The image goes last because create, init and close point into it.
    EngUnloadImage(image);
}
