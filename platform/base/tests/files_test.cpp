#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rx/filetime.h"
#include "rx/handles.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Opens with no security attributes and no template file. The caller owns the handle and has to
// close it, or its share mode goes on limiting later opens of the same file.
HANDLE Open(const std::u16string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(name.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads from the current file position, not from the start. The 7-byte buffer makes longer
// contents take several reads; a read of 0 bytes marks the end, and a failed read ends the loop
// just the same.
std::string ReadAll(HANDLE h) {
    std::string out;
    char buf[7];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return out;
}

}  // namespace

TEST(FileCalls, CreationDispositions) {
    rxtest::TempRoot root;
    const std::u16string name = u"C:\\WINDOWS\\Temp\\disp.bin";
    // The same file as name, seen from Linux: C:\WINDOWS\Temp is the folder temp of the state
    // root.
    const std::string linux_ = root.path() + "/temp/disp.bin";
    // The opens below need the Temp folder to be there. With the folder missing, the first one
    // would answer ERROR_PATH_NOT_FOUND, as nodir does, and not ERROR_FILE_NOT_FOUND.
    rx::TempDirectory();

    SetLastError(0);
    EXPECT_EQ(Open(name, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(u"C:\\WINDOWS\\Temp\\nodir\\x.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // TRUNCATE_EXISTING does not create a file, so it fails here and succeeds near the end of the
    // test, once the file exists.
    EXPECT_EQ(Open(name, GENERIC_WRITE, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);

    HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    // Writing left the position at 11. Moving it to 6 skips "hello " and leaves "world" to read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(ReadAll(h), "world");
    // Counted from the end: 11 - 5 = 6. The next move would lead to 6 - 100 = -94 and has to be
    // refused.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    // Cuts the file at the current position, 5, so "hello" remains.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is no longer known, so closing it again fails with an error of its own.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(rxtest::ReadFile(linux_), "hello");

    EXPECT_EQ(Open(name, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    h = Open(name, GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The open succeeded, yet the last error is set: this is how a caller learns that OPEN_ALWAYS
    // found a file and did not make one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // OPEN_ALWAYS keeps the contents and starts at position 0. Without this move to the end, the
    // "!" would overwrite the "h".
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 5u);
    ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(rxtest::ReadFile(linux_), "hello!");

    h = Open(name, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));  // opened for reading only
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);

    h = Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // As with OPEN_ALWAYS, success comes with ERROR_ALREADY_EXISTS, but here the old contents are
    // gone.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
    h = Open(name, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    // Windows names are case-insensitive.
    h = Open(u"c:\\windows\\temp\\DISP.BIN", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    EXPECT_EQ(GetFileAttributesW(name.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\Temp"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(DeleteFileW(name.c_str()));
    EXPECT_FALSE(DeleteFileW(name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
    // A network name has no place under the state root, so opening it fails.
    EXPECT_EQ(Open(u"\\\\server\\share\\x", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

// Two opens of one file agree only if each one's access is covered by the other's share mode, so
// the check runs in both directions. In the third row the reader is admitted by the writer's
// FILE_SHARE_READ, but does not itself share writing, which the first handle already has.
TEST(FileCalls, ShareModesInThisProcess) {
    rxtest::TempRoot root;
    const std::u16string name = u"D:\\share.txt";
    fs::create_directories(root.path() + "/drive_d");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    } cases[] = {
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // the second must share writing
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, 0, 0, 0, true},  // attribute-only opens never conflict
    };
    for (const auto& c : cases) {
        // OPEN_ALWAYS makes the file in the first pass and finds it in the later ones. Both
        // handles are closed before the next row, which would otherwise meet their share modes
        // too.
        HANDLE a = Open(name, c.firstAccess, c.firstShare, OPEN_ALWAYS);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE b = Open(name, c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.allowed) << std::hex << c.firstAccess << " " << c.firstShare << " "
                                                        << c.secondAccess << " " << c.secondShare;
        if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
        else EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        CloseHandle(a);
    }
    // A refused CREATE_ALWAYS must not have emptied the file.
    HANDLE a = Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    DWORD n;
    WriteFile(a, "keep", 4, &n, nullptr);
    EXPECT_EQ(Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    // The 4 bytes of "keep" are still there only if the sharing check comes before the file is
    // emptied.
    EXPECT_EQ(GetFileSize(a, nullptr), 4u);
    // Deleting needs FILE_SHARE_DELETE from every open handle.
    EXPECT_FALSE(DeleteFileW(name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(a);
    // The same call succeeds once the last handle is closed.
    EXPECT_TRUE(DeleteFileW(name.c_str()));
}

TEST(FileCalls, DeleteOnCloseCopyMoveAndDirectories) {
    rxtest::TempRoot root;
    fs::create_directories(root.path() + "/drive_d");
    // The file exists for as long as the handle is open; closing the handle removes it without a
    // call to DeleteFileW.
    HANDLE h = Open(u"D:\\gone.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(root.path() + "/drive_d/gone.tmp"));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(root.path() + "/drive_d/gone.tmp"));

    rxtest::WriteFile(root.path() + "/drive_d/a.txt", "data");
    // The last argument is "fail if it exists": TRUE works only while b.txt is missing, FALSE
    // overwrites it. The refusal is ERROR_FILE_EXISTS here, but ERROR_ALREADY_EXISTS for a move.
    EXPECT_TRUE(CopyFileW(u"D:\\a.txt", u"D:\\b.txt", TRUE));
    EXPECT_FALSE(CopyFileW(u"D:\\a.txt", u"D:\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(u"D:\\a.txt", u"D:\\b.txt", FALSE));
    // MoveFileW does not replace a file. After the refusal a.txt must still be in place, because
    // the next move takes it to c.txt.
    EXPECT_FALSE(MoveFileW(u"D:\\a.txt", u"D:\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileW(u"D:\\a.txt", u"D:\\c.txt"));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/c.txt"), "data");
    EXPECT_FALSE(fs::exists(root.path() + "/drive_d/a.txt"));
    // Put over an existing file in one step only when asked to.
    rxtest::WriteFile(root.path() + "/drive_d/new.txt", "new");
    EXPECT_FALSE(MoveFileExW(u"D:\\new.txt", u"D:\\c.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExW(u"D:\\new.txt", u"D:\\c.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/c.txt"), "new");
    EXPECT_FALSE(fs::exists(root.path() + "/drive_d/new.txt"));
    fs::create_directories(root.path() + "/drive_d/folder");
    // Replacing covers files only: a folder is not overwritten even with the flag, and the source
    // keeps its name and contents.
    EXPECT_FALSE(MoveFileExW(u"D:\\c.txt", u"D:\\folder", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/c.txt"), "new");

    EXPECT_TRUE(CreateDirectoryW(u"D:\\dir", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"D:\\dir", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last part of a path is created. D:\no is missing, so this is a path error and no
    // chain of folders is made.
    EXPECT_FALSE(CreateDirectoryW(u"D:\\no\\dir", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(CopyFileW(u"D:\\c.txt", u"D:\\dir\\c.txt", TRUE));
    // Only an empty folder can be removed, so the copy inside it has to be deleted first.
    EXPECT_FALSE(RemoveDirectoryW(u"D:\\dir"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileW(u"D:\\dir\\c.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"D:\\dir"));
}

TEST(FileCalls, TempPathAndTempFileNames) {
    rxtest::TempRoot root;
    WCHAR dir[MAX_PATH];
    DWORD len = GetTempPathW(MAX_PATH, dir);
    EXPECT_EQ(std::u16string(dir), u"C:\\WINDOWS\\Temp\\");
    // On success the length leaves out the terminator: 16 characters with the closing backslash.
    // When the buffer is too small, the answer is the size needed with the terminator, 17.
    EXPECT_EQ(len, 16u);
    // dir is used again further down, so this short call has to leave the path in it.
    EXPECT_EQ(GetTempPathW(3, dir), 17u);  // too small: the size needed

    // A non-zero unique number only forms the name.
    struct Case {
        // A name is the path, a backslash if the path lacks one, at most three characters of the
        // prefix, the low 16 bits of the number in upper-case hex without leading zeros, and .TMP.
        // So "splxyz" with 0xABCD gives splABCD.TMP, and 0x12345 gives 2345.
        const char16_t* path;
        const char16_t* prefix;
        UINT unique;
        const char16_t* name;
    } cases[] = {
        {u"C:\\WINDOWS\\Temp\\", u"kpb", 0x1A2B, u"C:\\WINDOWS\\Temp\\kpb1A2B.TMP"},
        {u"C:\\WINDOWS\\Temp", u"spl", 0x7, u"C:\\WINDOWS\\Temp\\spl7.TMP"},
        {u"C:\\WINDOWS\\Temp\\", u"splxyz", 0xABCD, u"C:\\WINDOWS\\Temp\\splABCD.TMP"},
        {u"D:\\x", u"kpb", 0x12345, u"D:\\x\\kpb2345.TMP"},  // low 16 bits
        {u"D:\\x\\", nullptr, 0x10, u"D:\\x\\10.TMP"},
    };
    WCHAR name[MAX_PATH];
    for (const auto& c : cases) {
        // The number comes back whole even where the name holds only part of it: 0x12345 is
        // returned for kpb2345.TMP. D:\x need not exist, as nothing is created.
        EXPECT_EQ(GetTempFileNameW(c.path, c.prefix, c.unique, name), c.unique);
        EXPECT_EQ(std::u16string(name), c.name);
    }
    EXPECT_TRUE(fs::is_empty(rx::TempDirectory()));  // nothing created

    // Zero picks a free number and creates the file.
    for (const char16_t* prefix : {u"kpb", u"spl"}) {
        // The number returned is the one in the name, so the expected name can be built from it
        // with %X below.
        UINT first = GetTempFileNameW(dir, prefix, 0, name);
        ASSERT_NE(first, 0u);
        WCHAR expected[MAX_PATH];
        RxFormatW(expected, MAX_PATH, u"%s%s%X.TMP", dir, prefix, first);
        EXPECT_EQ(std::u16string(name), std::u16string(expected));
        EXPECT_EQ(GetFileAttributesW(name), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
        // The next call skips the name now taken.
        WCHAR second[MAX_PATH];
        // The file created by the first call is what marks its number as taken; it is left in
        // place so that this call has to find another.
        UINT next = GetTempFileNameW(dir, prefix, 0, second);
        ASSERT_NE(next, 0u);
        EXPECT_NE(std::u16string(second), std::u16string(name));
    }
    // With 0 a file must be created, so a missing folder is an error here, unlike with a number
    // given by the caller.
    EXPECT_EQ(GetTempFileNameW(u"D:\\missing", u"spl", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

    // These two calls count as GetTempPathW does: 10 and 19 characters without the terminator, and
    // 19 + 1 = 20 when the buffer is too small.
    EXPECT_EQ(GetWindowsDirectoryW(name, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(name), u"C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectoryW(name, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(name), u"C:\\WINDOWS\\system32");
    EXPECT_EQ(GetSystemDirectoryW(name, 5), 20u);
}

// The last write time of an open file comes back as the calendar date that
// was set, through the file time and the system time.
TEST(FileCalls, FileTimesRoundTripThroughTheCalendar) {
    rxtest::TempRoot root;
    rx::TempDirectory();
    const std::u16string name = u"C:\\WINDOWS\\Temp\\filetime.bin";
    const fs::path native = fs::path(root.path()) / "temp" / "filetime.bin";
    HANDLE h = Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The third value of st is the day of the week. It is left 0 and does not matter on the way
    // in; the way back has to work it out from the date, so 31 December 1999 gives 5, a Friday.
    // The 29 February row checks that 2000 counts as a leap year.
    struct Case {
        SYSTEMTIME st;
        WORD weekday;
    };
    const Case cases[] = {
        {{1999, 12, 0, 31, 23, 59, 58, 0}, 5},
        {{2000, 1, 0, 1, 0, 0, 0, 0}, 6},
        {{2000, 2, 0, 29, 12, 30, 15, 0}, 2},
        {{2024, 3, 0, 1, 8, 5, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wDayOfWeek, c.weekday);
        // Through a file: its modification time set the Linux way.
        const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // File times count 100 ns steps from 1601 and Linux counts seconds from 1970, 11644473600
        // seconds later. For 1 January 2000, 125911584000000000 / 10000000 = 12591158400, less the
        // offset, is 946684800. The rows hold whole seconds, so the division loses nothing and
        // both halves can be compared exactly afterwards.
        const fs::file_time_type when = fs::file_time_type::clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(static_cast<long long>(ticks / 10000000ull) - 11644473600ll)));
        fs::last_write_time(native, when);
        // The file is opened anew in each pass, after its time was set, so GetFileTime has to
        // report the new time.
        h = Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILETIME written{};
        EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
        CloseHandle(h);
        EXPECT_EQ(written.dwLowDateTime, ft.dwLowDateTime);
        EXPECT_EQ(written.dwHighDateTime, ft.dwHighDateTime);
    }
    // The top bit of the high half puts the value beyond the signed 64-bit range, which the
    // conversion refuses.
    FILETIME bad{0, 0x80000000u};
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&bad, &st));
    EXPECT_FALSE(GetFileTime(INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr));
}

// Covers two tables: one gives pointers a DWORD to stand for them, as a 64-bit pointer does not
// fit into one, the other gives tagged objects a HANDLE that CloseHandle accepts.
TEST(HandleTables, PointerHandlesAndObjectHandles) {
    int a = 0, b = 0;
    DWORD ha = RxHandleFromPointer(&a);
    EXPECT_NE(ha, 0u);
    // A pointer already in the table gets its existing handle back, not a second one.
    EXPECT_EQ(RxHandleFromPointer(&a), ha);
    DWORD hb = RxHandleFromPointer(&b);
    EXPECT_NE(hb, ha);
    EXPECT_EQ(RxPointerFromHandle(ha), &a);
    RxReleaseHandle(ha);
    EXPECT_EQ(RxPointerFromHandle(ha), nullptr);
    // Zero and null stand for each other in both directions and take no entry in the table.
    EXPECT_EQ(RxPointerFromHandle(0), nullptr);
    EXPECT_EQ(RxHandleFromPointer(nullptr), 0u);
    RxReleaseHandle(hb);

    // Static, because the lambda captures nothing and could not reach an ordinary local variable.
    static int closed = 0;
    HANDLE h = RxCreateObjectHandle("event", &a, [](void*) { ++closed; });
    EXPECT_EQ(RxObjectFromHandle(h, "event"), &a);
    // The tag has to match as well as the handle. This is also why ReadFile below turns the event
    // away instead of treating the object as a file.
    EXPECT_EQ(RxObjectFromHandle(h, "file"), nullptr);
    DWORD n;
    EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));  // not a file
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(h));
    // Closing the handle ran the function given at creation, once; the refused ReadFile did not
    // run it.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}
