// COM, the shell link object and the special folders; the shell's printer
// commands.
#include <gtest/gtest.h>

#include <filesystem>

#include "rx/paths.h"
#include "rx/shellapi.h"
#include "rx/shlobj.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

// Checks shell links, special folders and printer commands against a temporary state root that
// each test creates before its first call. The link test sets values through one interface of an
// object, saves through another and reads the file back after COM has shut down, so the values
// must have reached the disk. The folder test goes through an item list and through exports bound
// at run time. The printer tests pin down which error a refused command gives and that the entry
// points are found by name.
TEST(Shell, LinkSavedAndReadBack) {
    rxtest::TempRoot root;
    // COM is not initialised yet either, so E_POINTER here shows that the null out pointer is
    // checked first.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, nullptr), E_POINTER);
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    // The second interface carries its own reference, so both pointers are released below, before
    // CoUninitialize.
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(link->SetPath("C:\\Program Files\\ZT Drivers\\Setup.exe"), S_OK);
    EXPECT_EQ(link->SetArguments("/UnInst /LANG:0409"), S_OK);
    EXPECT_EQ(link->SetDescription("Uninstall"), S_OK);
    EXPECT_EQ(link->SetWorkingDirectory("C:\\Program Files\\ZT Drivers"), S_OK);
    EXPECT_EQ(link->SetIconLocation("C:\\Program Files\\ZT Drivers\\Setup.exe", 2), S_OK);
    // A line break would cut the value in the file.
    EXPECT_EQ(link->SetDescription("two\nlines"), E_INVALIDARG);
    WCHAR folder[MAX_PATH];
    // The last argument, TRUE, asks for the folder to be created, since Save needs a directory to
    // write into.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_PROGRAMS, TRUE));
    EXPECT_EQ(rx::ToUtf8(folder), "C:\\Documents and Settings\\All Users\\Start Menu\\Programs");
    EXPECT_TRUE(fs::is_directory(root.path() + "/users/All Users/Start Menu/Programs"));
    std::u16string path = std::u16string(folder) + u"\\Uninstall.lnk";
    EXPECT_EQ(file->Save(path.c_str(), TRUE), S_OK);
    file->Release();
    link->Release();
    CoUninitialize();

    auto back = rx::ReadShellLink(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(rx::ToUtf8(back->target), "C:\\Program Files\\ZT Drivers\\Setup.exe");
    EXPECT_EQ(rx::ToUtf8(back->arguments), "/UnInst /LANG:0409");
    // The refused two-line description must have left the earlier value in place.
    EXPECT_EQ(rx::ToUtf8(back->description), "Uninstall");
    EXPECT_EQ(rx::ToUtf8(back->workingDirectory), "C:\\Program Files\\ZT Drivers");
    EXPECT_EQ(back->iconIndex, 2);
    EXPECT_FALSE(rx::ReadShellLink(u"C:\\nothing.lnk").has_value());
}

TEST(Shell, SpecialFoldersByLocationAndByName) {
    rxtest::TempRoot root;
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAM_FILES, &list), S_OK);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(rx::ToUtf8(path), "C:\\Program Files");
    IMalloc* m = nullptr;
    ASSERT_EQ(SHGetMalloc(&m), S_OK);
    // The shell allocated the list, so it goes back through the shell's allocator and not through
    // delete or free.
    m->Free(list);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &list), E_INVALIDARG);
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x7F, FALSE));

    // shell32.dll by name, and an export the profile hides.
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(GetProcAddress(shell, "SHGetSpecialFolderPathW"), nullptr);
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\nProfile=nt4\nHiddenExports=SHGetSpecialFolderPathW\n");
    // The library stayed loaded while system.ini changed, so the profile must be consulted at each
    // lookup and not just at load.
    EXPECT_EQ(GetProcAddress(shell, "SHGetSpecialFolderPathW"), nullptr);
    FreeLibrary(shell);
    HMODULE folder = LoadLibraryW(u"SHFOLDER.DLL");
    ASSERT_NE(folder, nullptr);
    using GetA = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);
    auto getA = reinterpret_cast<GetA>(GetProcAddress(folder, "SHGetFolderPathA"));
    ASSERT_NE(getA, nullptr);
    char narrow[MAX_PATH];
    EXPECT_EQ(getA(nullptr, CSIDL_COMMON_PROGRAMS, reinterpret_cast<HANDLE>(-1), 0, narrow), S_OK);
    EXPECT_STREQ(narrow, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs");
    FreeLibrary(folder);
}

TEST(PrintUi, OffersTheTestPageOnly) {
    rxtest::TempRoot root;
    // No printer X was added, yet the error is about the parameter: the unsupported switch is
    // refused before the name is looked up. With /k below, the unknown name is what fails.
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/n \"X\" /y", 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/k", 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/n \"Nobody\" /k", 1), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // The printer is unknown here too, but the unsupported action decides the error.
    EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_OPEN, "Nobody", nullptr, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(PrintUi, CommandsBoundByLibraryName) {
    rxtest::TempRoot root;
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(GetProcAddress(shell, "SHInvokePrinterCommandA"), nullptr);
    FreeLibrary(shell);
    HMODULE ui = LoadLibraryW(u"PrintUI.dll");
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(GetProcAddress(ui, "PrintUIEntryW"), nullptr);
    FreeLibrary(ui);
}
