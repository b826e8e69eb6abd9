/*
 * Checks that system libraries load by name and that functions found in them work through their
 * bare addresses. Each test gets a fixture with its own state root, loads a library, casts what
 * GetProcAddress returns to the expected signature and calls it. Results are held against the
 * platform's direct call or against the files under that root. The casts are unchecked, so a
 * changed signature must be changed here too. The person's name comes from the environment, which
 * outlives a fixture, so the test that sets it must put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "rx/nb30.h"
#include "rx/paths.h"
#include "rx/shfolder.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

class SystemLibraries : public ::testing::Test {
protected:
    // Made anew for each test, so folders, printers and locale.ini settings do not carry over. Its
    // path() is the Linux directory under which the tests look for "users/".
    rxtest::TempRoot root_;
};

// Each name, as driver code writes it, loads and offers what it is asked for.
TEST_F(SystemLibraries, NamesGiveTheirFunctions) {
    // The names vary in case, in having an extension and in being a bare name or a full path,
    // since callers write them in all these ways.
    struct Case {
        const char16_t* name;
        const char* function;
    } cases[] = {
        {u"KERNEL32.DLL", "GetLocalTime"}, {u"kernel32", "GetLocalTime"},
        {u"MSVCRT.dll", "time"},           {u"MSVCRT.dll", "srand"},
        {u"MSVCRT.dll", "rand"},           {u"WS2_32.DLL", "WSAStartup"},
        {u"WSOCK32.DLL", "WSAStartup"},    {u"SHFOLDER.DLL", "SHGetFolderPathW"},
        {u"WINSPOOL.DRV", "SetPrinterDataExW"}, {u"netapi32.dll", "Netbios"},
        {u"NETAPI32", "Netbios"},          {u"C:\\WINDOWS\\system32\\netapi32.dll", "Netbios"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.name) + " " + c.function);
        HMODULE h = LoadLibraryW(c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(GetProcAddress(h, c.function), nullptr);
        EXPECT_TRUE(FreeLibrary(h));
    }
    // The functions work through their addresses.
    HMODULE kernel = LoadLibraryW(u"KERNEL32.DLL");
    auto getLocalTime = reinterpret_cast<void (*)(SYSTEMTIME*)>(GetProcAddress(kernel, "GetLocalTime"));
    // Zeroed, so the year test fails if the call writes nothing.
    SYSTEMTIME st{};
    getLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
    FreeLibrary(kernel);
    HMODULE crt = LoadLibraryW(u"MSVCRT.dll");
    auto crtTime = reinterpret_cast<time_t (*)(time_t*)>(GetProcAddress(crt, "time"));
    auto crtSrand = reinterpret_cast<void (*)(unsigned)>(GetProcAddress(crt, "srand"));
    auto crtRand = reinterpret_cast<int (*)()>(GetProcAddress(crt, "rand"));
    // A few seconds of slack, because the two clocks are read one after the other.
    EXPECT_NEAR(static_cast<double>(crtTime(nullptr)), static_cast<double>(std::time(nullptr)), 5.0);
    // Seeding twice with the same number must repeat the first value, which shows that srand and
    // rand share one state.
    crtSrand(7);
    int first = crtRand();
    crtSrand(7);
    EXPECT_EQ(crtRand(), first);
    FreeLibrary(crt);
}

// NetBIOS answers through its address as through the platform's own call
// (the adapters themselves: net_tests).
TEST_F(SystemLibraries, NetbiosThroughNetapi) {
    HMODULE h = LoadLibraryW(u"netapi32.dll");
    ASSERT_NE(h, nullptr);
    auto netbios = reinterpret_cast<UCHAR (*)(NCB*)>(GetProcAddress(h, "Netbios"));
    ASSERT_NE(netbios, nullptr);
    EXPECT_EQ(netbios(nullptr), NRC_INVADDRESS);
    // The same enumeration goes once through the loaded address and once through the direct call.
    // Only the counts are compared, so the test does not depend on the machine's adapters.
    LANA_ENUM lanas{}, direct{};
    NCB n{}, m{};
    n.ncb_command = m.ncb_command = NCBENUM;
    n.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
    m.ncb_buffer = reinterpret_cast<UCHAR*>(&direct);
    n.ncb_length = m.ncb_length = sizeof lanas;
    EXPECT_EQ(netbios(&n), NRC_GOODRET);
    EXPECT_EQ(Netbios(&m), NRC_GOODRET);
    EXPECT_EQ(lanas.length, direct.length);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(SystemLibraries, DocumentsFolderOfTheStateRoot) {
    HMODULE h = LoadLibraryW(u"SHFOLDER.DLL");
    ASSERT_NE(h, nullptr);
    auto get = reinterpret_cast<PFN_SHGETFOLDERPATHW>(GetProcAddress(h, "SHGetFolderPathW"));
    ASSERT_NE(get, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_EQ(get(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    std::string win = rx::ToUtf8(path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(win.rfind("C:\\Documents and Settings\\", 0), 0u) << win;
    // 13 is the length of "\My Documents" with its backslash.
    EXPECT_EQ(win.substr(win.size() - 13), "\\My Documents");
    // It lies under the state root's users folder, exists, and maps back.
    std::string linux = rx::MapPath(std::u16string_view(path));
    EXPECT_EQ(linux.rfind(root_.path() + "/users/", 0), 0u) << linux;
    struct stat st {};
    EXPECT_EQ(stat(linux.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(rx::ToUtf8(rx::UnmapPath(linux)), win);
    // With the create flag too; unknown folders and a null buffer are refused.
    EXPECT_EQ(get(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    // 0x7F is no folder the function knows, so it reaches the default case.
    EXPECT_EQ(get(nullptr, 0x7F, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(get(nullptr, CSIDL_PERSONAL, nullptr, 0, nullptr), E_INVALIDARG);
    FreeLibrary(h);
}

// Each person's My Documents, Application Data and Local Settings are in
// their own profile folder, also where their names make the same folder
// name; the system's folders are everybody's.
TEST_F(SystemLibraries, EveryPersonHasTheirOwnFolders) {
    HMODULE h = LoadLibraryW(u"SHFOLDER.DLL");
    ASSERT_NE(h, nullptr);
    auto get = reinterpret_cast<PFN_SHGETFOLDERPATHW>(GetProcAddress(h, "SHGetFolderPathW"));
    ASSERT_NE(get, nullptr);
    // The order matters: "x/y" takes the folder "x_y" first, so "x*y", which cleans up to the same
    // name, has to become "x_y.000".
    struct Case {
        const char* person;
        const char* folder;
    } cases[] = {{"ada", "ada"}, {"bob", "bob"}, {"\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f"},
                 {"x/y", "x_y"}, {"x*y", "x_y.000"}};
    const char* before = std::getenv("RX_USER_NAME");
    // Copied at once, because setenv may invalidate the pointer getenv returned. The pointer
    // itself is used later only to tell an unset variable from an empty one.
    const std::string kept = before ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person);
        setenv("RX_USER_NAME", c.person, 1);
        const std::string profile = std::string("C:\\Documents and Settings\\") + c.folder;
        for (const auto& [csidl, below] : {std::pair<int, const char*>{CSIDL_PERSONAL, "\\My Documents"},
                                           {CSIDL_APPDATA, "\\Application Data"},
                                           {CSIDL_LOCAL_APPDATA, "\\Local Settings\\Application Data"}}) {
            WCHAR path[MAX_PATH];
            ASSERT_EQ(get(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
            EXPECT_EQ(rx::ToUtf8(path), profile + below);
            struct stat st {};
            // The call itself must have made the folder; nothing in the test creates it.
            EXPECT_EQ(stat(rx::MapPath(std::u16string_view(path)).c_str(), &st), 0);
            EXPECT_EQ(rx::MapPath(std::u16string_view(path)).rfind(root_.path() + "/users/" + c.folder + "/", 0), 0u);
        }
        WCHAR system[MAX_PATH];
        ASSERT_EQ(get(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, system), S_OK);
        EXPECT_EQ(rx::ToUtf8(system), "C:\\WINDOWS");
    }
    // The narrow form: a Cyrillic name has one in the Cyrillic code page,
    // none in the Western one.
    using GetA = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);
    auto getA = reinterpret_cast<GetA>(GetProcAddress(h, "SHGetFolderPathA"));
    ASSERT_NE(getA, nullptr);
    setenv("RX_USER_NAME", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f", 1);
    char narrow[MAX_PATH];
    // The code page is rewritten while the library stays loaded, and the next conversion must
    // already follow it.
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCodePage=1251\r\n");
    ASSERT_EQ(getA(nullptr, CSIDL_PERSONAL, nullptr, 0, narrow), S_OK);
    EXPECT_STREQ(narrow, "C:\\Documents and Settings\\\xc4\xe0\xf0\xfc\xff\\My Documents");
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCodePage=1252\r\n");
    // The same name as above, now under a code page without its letters: the call must fail and
    // leave the buffer empty, not return question marks.
    EXPECT_EQ(getA(nullptr, CSIDL_PERSONAL, nullptr, 0, narrow), E_FAIL);
    EXPECT_STREQ(narrow, "");
    // A plain ASCII name still converts under the code page that just failed, so the failure came
    // from the letters.
    setenv("RX_USER_NAME", "bob", 1);
    ASSERT_EQ(getA(nullptr, CSIDL_PERSONAL, nullptr, 0, narrow), S_OK);
    EXPECT_STREQ(narrow, "C:\\Documents and Settings\\bob\\My Documents");
    if (before) setenv("RX_USER_NAME", kept.c_str(), 1);
    else unsetenv("RX_USER_NAME");
    FreeLibrary(h);
}

TEST_F(SystemLibraries, SpoolerFromTheSystemDirectoryWritesPrinterData) {
    // The driver is registered before the printer that names it.
    ASSERT_TRUE(RxAddPrinterDriver(u"Test Driver", u"RUVA6G2.DLL", u"RUVA6G2.DLL", u"RUVA6U2.DLL"));
    ASSERT_TRUE(RxAddPrinter(u"Test Printer", u"Test Driver", u"C:\\out\\job.prn", nullptr));
    WCHAR dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the terminator, so exactly n characters are taken before the
    // file name is added.
    std::u16string path = std::u16string(dir, n) + u"\\WINSPOOL.DRV";
    HMODULE h = LoadLibraryW(path.c_str());
    ASSERT_NE(h, nullptr);
    using SetFn = DWORD (*)(HANDLE, LPCWSTR, LPCWSTR, DWORD, LPBYTE, DWORD);
    auto set = reinterpret_cast<SetFn>(GetProcAddress(h, "SetPrinterDataExW"));
    ASSERT_NE(set, nullptr);
    HANDLE printer = nullptr;
    std::u16string name = u"Test Printer";
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // data() is used because the parameter is a non-const string pointer.
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &access));
    DWORD value = 1234;
    EXPECT_EQ(set(printer, u"PrinterDriverData", u"JobId", REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Written through the loaded address and read back by the direct call, so both must reach the
    // same stored data. The outputs start at 0 so that 1234 and the type can only come from the
    // call.
    DWORD type = 0, got = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataExW(printer, u"PrinterDriverData", u"JobId", &type, reinterpret_cast<LPBYTE>(&got),
                                sizeof got, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(got, 1234u);
    ClosePrinter(printer);
    FreeLibrary(h);
}

}  // namespace
