// The kernel forms of the Win32 calls: the calls of the shared sources, made
// as a kernel build makes them (through the renaming of nt4/kcompat.h), reach
// the engine: blocks in the image's pool, files through "NTOSKRNL.EXE",
// printer data through the engine, the failures of what kernel mode lacks.
#define RX_NT4_KERNEL 1
#include "nt4/kcompat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rx/paths.h"
#include "rx/winddi.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Judges Win32-style calls by what they return and by what they leave behind: the count of live
// engine blocks under one pool tag, the bytes of a file on the host, the contents of output
// buffers. The two tests that work on real files first make a rxtest::TempRoot, then create C:\K
// below the path rx::MapPath gives, and only then call. ReadAll and Put reach the host side
// through C++ streams, so the calls under test are not checked with themselves. Each test stands
// alone, and the block test compares with a count taken at its own start.
constexpr ULONG kDhvd = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);

// (Through the C++ library: ReadFile and WriteFile are the kernel forms here.)
std::string ReadAll(const std::string& p) {
    // Binary mode keeps every byte as stored, so line ends compare exactly. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before Put returns.
void Put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

TEST(KCompat, LocalAndGlobalBlocksComeFromTheImagePool) {
    // Other blocks with this tag may already be live, so the test checks differences from this
    // count, not absolute numbers.
    size_t before = RxEngLiveBlocks(kDhvd);
    HLOCAL h = LocalAlloc(LPTR, 40);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), before + 1);
    auto* p = static_cast<BYTE*>(LocalLock(h));
    // The handle is the address of the block itself, and locking hands the same value back.
    EXPECT_EQ(p, h);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0) << "zero-initialised";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 7);
    // The size is the 7 bytes asked for, not a rounded allocation size.
    EXPECT_EQ(GlobalSize(g), 7u);
    EXPECT_EQ(GlobalHandle(GlobalLock(g)), g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(LocalFree(h), nullptr);
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), before);

    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(KCompat, FilesThroughTheKernelImage) {
    rxtest::TempRoot root;
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\K")));
    HANDLE f = CreateFileW(u"C:\\K\\OUT.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Offset 6 is the w of "hello world". Writing one byte there replaces it and leaves the length
    // at 11, which the seek to the end then confirms before the twelfth byte is added.
    EXPECT_EQ(SetFilePointer(f, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_TRUE(WriteFile(f, "W", 1, &n, nullptr));
    EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_END), 11u);
    EXPECT_TRUE(WriteFile(f, "!", 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(f, nullptr), 12u);
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_EQ(ReadAll(rx::MapPath(std::u16string_view(u"C:\\K\\OUT.BIN"))), "hello World!");

    f = CreateFileW(u"C:\\K\\OUT.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[32] = {};
    EXPECT_TRUE(ReadFile(f, buf, 5, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello");
    // Asks for 32 bytes when 12 - 5 = 7 are left: a short read succeeds and n tells how many bytes
    // came.
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), " World!");
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr)) << "at the end: success with 0 bytes";
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_FALSE(CloseHandle(f)) << "a closed file is not read again";

    EXPECT_EQ(CreateFileW(u"C:\\K\\NONE.BIN", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileW(u"relative.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE) << "only absolute Windows paths";
    // 3 + 300 = 303 characters, more than the 260 of Win32's MAX_PATH.
    std::u16string tooLong = u"C:\\" + std::u16string(300, u'a');
    EXPECT_EQ(CreateFileW(tooLong.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // The file still exists and is closed, so the failure cannot come from a missing or open file.
    EXPECT_FALSE(DeleteFileW(u"C:\\K\\OUT.BIN")) << "the kernel's file services delete nothing";
}

TEST(KCompat, TextNumbersAndCharacters) {
    WCHAR w[16];
    EXPECT_EQ(RxFormatW(w, 16, u"UDPaper%ld", 10L), 9);
    EXPECT_EQ(std::u16string(w), u"UDPaper10");
    // Room for 4 counts the terminator, so 3 digits fit. The result is the number of characters
    // stored, unlike snprintf below, which returns 9 although only 7 fit.
    EXPECT_EQ(RxFormatW(w, 4, u"%d", 123456), 3) << "cut and terminated";
    EXPECT_EQ(std::u16string(w), u"123");
    char a[8];
    EXPECT_EQ(snprintf(a, sizeof a, "%s-%d", "abcdef", 42), 9) << "the length of the whole text, as the C form";
    EXPECT_STREQ(a, "abcdef-");
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(rx::WLen(u"abcd"), 4u);
    EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
    EXPECT_EQ(std::u16string(lstrcpynW(w, u"abcdef", 4)), u"abc");

    WCHAR out[8] = {};
    // A null output of size 0 asks for the needed size. The length -1 includes the terminator,
    // hence 3 + 1 = 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 8), 4);
    EXPECT_EQ(std::u16string(out), u"abc");
    char back[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"xyz", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"xyz", -1, back, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(back, "xyz");
    BOOL usedDefault = FALSE;
    // The character outside the 16-bit range is a pair of UTF-16 units, yet it gives a single
    // question mark: a, ?, b and the terminator make 4.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\U0001F600b", -1, back, 8, nullptr, &usedDefault), 4);
    EXPECT_STREQ(back, "a?b") << "what the code page does not hold is the default character, as in Win32";
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, back, 3, nullptr, nullptr), 0) << "too small";
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_ACP, 'a'));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"xyz", -1, back, 8, nullptr, nullptr), 0)
        << "no UTF-8 code page in the kernel";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 8), 0);
}

TEST(KCompat, HandlesAreTheProcessTable) {
    int x = 0;
    DWORD h = RxHandleFromPointer(&x);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(RxEngPointerFromHandle(h), &x) << "one table with the engine and the user-mode images";
    EXPECT_EQ(RxPointerFromHandle(h), &x);
    // Only the table entry goes; x is a local variable that the table does not own.
    RxReleaseHandle(h);
    EXPECT_EQ(RxPointerFromHandle(h), nullptr);
}

TEST(KCompat, WhatKernelModeLacksFails) {
    // Starts as a non-null value, so the check below proves that the failing call clears it. The
    // string buffer and the printer handle further down are prepared the same way.
    HKEY k = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegSetValueExW(nullptr, u"v", 0, REG_DWORD, nullptr, 0), LONG(ERROR_ACCESS_DENIED));
    WCHAR s[8] = {u'x'};
    EXPECT_EQ(LoadStringW(nullptr, 1, s, 8), 0) << "no string library";
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDCANCEL);
    EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\K\\A.INI"));
    HANDLE p = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &p, nullptr));
    EXPECT_EQ(p, nullptr);
    // The page calls report success even for a null printer, although opening one fails.
    EXPECT_TRUE(StartPagePrinter(nullptr));
    EXPECT_TRUE(EndPagePrinter(nullptr));
}

TEST(KCompat, IniFilesThroughTheKernelReader) {
    rxtest::TempRoot root;
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\K")));
    Put(rx::MapPath(std::u16string_view(u"C:\\K\\A.INI")), "[Options]\r\nCount=12\r\nName=abc\r\n");
    WCHAR v[16] = {};
    // The result counts the characters without the terminator.
    EXPECT_EQ(GetPrivateProfileStringW(u"Options", u"Name", u"d", v, 16, u"C:\\K\\A.INI"), 3u);
    EXPECT_EQ(std::u16string(v), u"abc");
    EXPECT_EQ(GetPrivateProfileIntW(u"Options", u"Count", 5, u"C:\\K\\A.INI"), 12u);
    // A missing key gives the default 5; the key Count above gives its own 12 in spite of the same
    // default.
    EXPECT_EQ(GetPrivateProfileIntW(u"Options", u"None", 5, u"C:\\K\\A.INI"), 5u);
}
