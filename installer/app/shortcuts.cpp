// Start-menu shortcuts and the uninstall entry.
#include <cstring>

#include "fileutil.h"
#include "ltlib.h"
#include "rx/ipc.h"
#include "rx/shlobj.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

// Finds the Start menu's programs folder, saves and deletes shortcut files below it, and adds or
// removes the machine-wide registry entry for uninstalling. Creating and deleting shortcuts both
// take their base path from GetProgramsFolder, so the two must be given the same subfolder name,
// and both stop early when it returns an empty string. The two uninstall functions share just the
// key path below. Results differ in sense: the functions that create return 1 for success, while
// DeleteUninstallInfo returns 0 for success and a registry error code otherwise.
constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

using SHGetSpecialFolderPathWProc = BOOL (*)(HWND, LPWSTR, int, BOOL);
using SHGetFolderPathAProc = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);

std::string Ansi(const std::u16string& w) {
    std::string s = LTansiText(w);
    return s.size() < 1024 ? s : s.substr(0, 1023);  // the 1,024-byte conversion buffer
}

std::u16string Wide(const char* a) { return LTwideText(a); }

// Folds only A to Z (u'A' is 65, plus 32 gives u'a', 97); other letters stay as they are, which is
// enough to compare an extension.
std::u16string Lower(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

// The size is in bytes and counts the terminator, as REG_SZ requires: "abc" gives (3 + 1) * 2 = 8.
// A null value is stored as an empty string.
LONG SetString(HKEY key, const char16_t* name, const WCHAR* value) {
    const WCHAR* v = value ? value : u"";
    DWORD bytes = static_cast<DWORD>((rx::WLen(v) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), bytes);
}

}  // namespace

std::u16string GetProgramsFolder(const WCHAR* subFolder) {
    std::u16string folder;
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    auto special = shell ? reinterpret_cast<SHGetSpecialFolderPathWProc>(GetProcAddress(shell, "SHGetSpecialFolderPathW"))
                         : nullptr;
    if (special) {
        WCHAR buf[MAX_PATH];
        if (special(nullptr, buf, CSIDL_COMMON_PROGRAMS, FALSE) || special(nullptr, buf, CSIDL_PROGRAMS, FALSE))
            folder = buf;
    } else {
        HMODULE shfolder = LoadLibraryW(u"SHFOLDER.DLL");
        auto get = shfolder ? reinterpret_cast<SHGetFolderPathAProc>(GetProcAddress(shfolder, "SHGetFolderPathA"))
                            : nullptr;
        char buf[MAX_PATH];
        if (get && get(nullptr, CSIDL_COMMON_PROGRAMS, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)), 0, buf) ==
                       S_OK)
            folder = Wide(buf);
        if (shfolder) FreeLibrary(shfolder);
    }
    if (shell) FreeLibrary(shell);
    if (folder.empty()) return folder;
    return folder + u"\\" + (subFolder ? subFolder : u"");
}

int SetShortcutTarget(const WCHAR* subFolder, const WCHAR* name, const SHORTCUTINFO& s) {
    std::u16string folder = GetProgramsFolder(subFolder);
    if (folder.empty() || !name) return 0;
    std::u16string file = name;
    // The test ignores case, so "Tool.LNK" is kept and "Tool" becomes "Tool.lnk".
    if (Lower(file).find(u".lnk") == std::u16string::npos) file += u".lnk";
    IShellLinkA* link = nullptr;
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                         reinterpret_cast<void**>(&link)) != S_OK ||
        !link)
        return 0;
    IPersistFile* persist = nullptr;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)) != S_OK || !persist) {
        link->Release();
        return 0;
    }
    // A folder that cannot be made (a full disk) is why the item cannot be
    // saved: the first such error is the one left.
    DWORD folderError = ERROR_SUCCESS;
    auto make = [&](const std::u16string& f) {
        if (!CreateDirectoryW(f.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
            folderError == ERROR_SUCCESS)
            folderError = GetLastError();  // the first: those below follow from it
    };
    // CreateDirectoryW makes one level at a time, so parents come first: for "C:\A\B" the loop
    // tries "C:\" and "C:\A\", and the call after it the full path. A failure here does not end
    // the function; the save decides the result.
    for (size_t i = 0; i < folder.size(); ++i)
        if (folder[i] == u'\\') make(folder.substr(0, i + 1));
    make(folder);
    link->SetPath(Ansi(s.target).c_str());
    link->SetArguments(Ansi(s.arguments).c_str());
    link->SetDescription(Ansi(s.description).c_str());
    link->SetWorkingDirectory(Ansi(s.workingFolder).c_str());
    if (!s.iconFile.empty()) link->SetIconLocation(Ansi(s.iconFile).c_str(), s.iconIndex);
    std::u16string path = folder + u"\\" + file;
    HRESULT hr = persist->Save(path.c_str(), TRUE);
    // Read before the Release calls, which could overwrite the last error.
    const DWORD saveError = GetLastError();
    persist->Release();
    link->Release();
    if (hr != S_OK) SetLastError(folderError != ERROR_SUCCESS ? folderError : saveError);
    return hr == S_OK ? 1 : 0;
}

// A folder that cannot be searched, for instance a missing one, also counts as empty. The callers
// here then try RemoveDirectoryW, which itself refuses a folder that still has contents.
int IsFolderEmpty(const WCHAR* folder) {
    if (!folder || rx::WLen(folder) <= 3) return 0;  // a drive root is never empty
    std::u16string pattern = std::u16string(folder) + u"\\*.*";
    WIN32_FIND_DATAW d{};
    HANDLE h = FindFirstFileW(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return 1;
    int empty = 1;
    do {
        std::u16string_view n = d.cFileName;
        if (n != u"." && n != u"..") {
            empty = 0;
            break;
        }
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return empty;
}

void DeleteShortcuts(const WCHAR* subFolder, const WCHAR* innerFolder, const WCHAR* const* names, int count) {
    std::u16string base = GetProgramsFolder(subFolder);
    if (base.empty()) return;
    std::u16string links = base, outer;
    // With an inner folder the links lie one level deeper, and the outer folder can go only after
    // the inner one. Without one, outer stays empty and the function ends after a single removal
    // attempt.
    if (innerFolder && *innerFolder) {
        links = base + u"\\" + innerFolder;
        outer = base;
    }
    for (int i = 0; names && i < count; ++i) {
        // An empty name would otherwise address a file called just ".lnk".
        if (!names[i] || !*names[i]) continue;
        std::u16string f = links + u"\\" + names[i] + u".lnk";
        DeleteFileW(f.c_str());
    }
    if (IsFolderEmpty(links.c_str())) RemoveDirectoryW(links.c_str());
    if (outer.empty()) return;
    // The shell may still hold the folder for a moment: wait up to 3 s.
    const DWORD start = GetTickCount();
    for (;;) {
        if (IsFolderEmpty(outer.c_str())) {
            RemoveDirectoryW(outer.c_str());
            return;
        }
        DWORD now = GetTickCount();
        // The tick count wraps to zero after about 49.7 days; a value below start ends the wait at
        // once. If other items keep the outer folder filled, the full 3 seconds pass and it stays.
        if (now < start || now - start >= 3000) return;
        Sleep(1);
    }
}

int SetUninstallInfo(const WCHAR* keyName, const WCHAR* displayName, const WCHAR* publisher,
                     const WCHAR* installLocation, const WCHAR* uninstallString) {
    // The system's list of uninstall entries: a fresh system may not have
    // its key yet, which the first entry makes.
    HKEY root = nullptr;
    DWORD disposition = 0;
    // A failure leaves the registry's error as the last error.
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &root, &disposition);
    if (r != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(r));
        return 0;
    }
    HKEY key = nullptr;
    r = RegCreateKeyExW(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition);
    RegCloseKey(root);
    if (r != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(r));
        return 0;
    }
    // An entry whose values cannot all be written is no entry.
    auto set = [&](LONG rc) {
        // Keeps the first error. Together with the && chains below, no further value is written
        // once one has failed.
        if (r == ERROR_SUCCESS) r = rc;
        return r == ERROR_SUCCESS;
    };
    bool ok = set(SetString(key, u"DisplayName", displayName)) && set(SetString(key, u"UninstallString", uninstallString));
    // A publisher equal to "FALSE" means that no Publisher value is written; a null one is still
    // written, as an empty string.
    if (ok && (!publisher || !rx::WIEquals(publisher, u"FALSE"))) ok = set(SetString(key, u"Publisher", publisher));
    ok = ok && set(SetString(key, u"InstallLocation", installLocation));
    // Tells the system's list of programs to offer neither Modify nor Repair for this entry.
    const DWORD one = 1;
    ok = ok && set(RegSetValueExW(key, u"NoModify", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one)) &&
         set(RegSetValueExW(key, u"NoRepair", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one));
    RegCloseKey(key);
    if (!ok) {
        // The parent was closed above, so it is opened again to delete the whole entry, even one
        // that existed before this call. The results of this cleanup are not put in r, which still
        // holds the error that caused it.
        HKEY parent = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ALL_ACCESS, &parent) == ERROR_SUCCESS) {
            RegDeleteKeyW(parent, keyName);
            RegCloseKey(parent);
        }
        SetLastError(static_cast<DWORD>(r));
        return 0;
    }
    return 1;
}

int DeleteUninstallInfo(const WCHAR* keyName) {
    HKEY root = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &root);
    if (r != ERROR_SUCCESS) return static_cast<int>(r);
    // RegDeleteKeyW removes the key with its values but fails on a key that has subkeys, so the
    // entry must stay flat, as SetUninstallInfo writes it.
    r = RegDeleteKeyW(root, keyName);
    RegCloseKey(root);
    // An entry that is not there is gone already.
    return r == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(r);
}
