/*
 * Finds colour profiles in one fixed folder, checks them with LittleCMS and ties them to printers
 * through the spooler's printer data. Installing and associating both pass the caller's name
 * through ProfileInColorFolder, so they accept the same spellings of a profile. Installing copies
 * nothing and keeps no record: it checks a file that already lies in the folder. A non-empty
 * machine name is refused before any other work.
 */
#include "rx/icm.h"

#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "rx/paths.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

constexpr char kColorDir[] = "C:\\WINDOWS\\system32\\spool\\drivers\\color";

// With length -1 the count includes the terminating zero, which is cut off again: "ab" gives n = 3
// and a result of 2 characters. Null or unconvertible input gives an empty string.
std::u16string Wide(PCSTR s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
}

// The profile's Linux path when it names a file of the colour folder (a bare
// name or a path there); "" otherwise.
std::string ProfileInColorFolder(PCSTR name) {
    std::u16string w = Wide(name);
    if (w.empty()) return {};
    std::u16string file = w.substr(w.find_last_of(u"\\/") == std::u16string::npos ? 0 : w.find_last_of(u"\\/") + 1);
    // A trailing separator leaves no file name, and the dot names are folders.
    if (file.empty() || file == u"." || file == u"..") return {};
    std::string folder = rx::MapPath(std::string_view(kColorDir));
    if (w != file) {  // a path: it must be in the colour folder itself
        std::string p = rx::MapPath(w);
        namespace fs = std::filesystem;
        std::error_code ec;
        // Both sides are canonicalised, so the spelling of the path does not matter; the weak form
        // also takes a folder that does not exist yet.
        if (p.empty() || fs::weakly_canonical(fs::path(p).parent_path(), ec) != fs::weakly_canonical(folder, ec))
            return {};
    }
    return rx::MapExistingPath(rx::FromUtf8(std::string(kColorDir)) + u"\\" + file);
}

}  // namespace

BOOL GetColorDirectoryA(PCSTR pMachineName, PSTR pBuffer, PDWORD pdwSize) {
    if (pMachineName && *pMachineName) return Fail(ERROR_NOT_SUPPORTED);
    if (!pdwSize) return Fail(ERROR_INVALID_PARAMETER);
    std::error_code ec;
    std::filesystem::create_directories(rx::MapPath(std::string_view(kColorDir)), ec);
    DWORD need = sizeof kColorDir;
    if (!pBuffer || *pdwSize < need) {
        *pdwSize = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pBuffer, kColorDir, need);
    *pdwSize = need;
    return TRUE;
}

BOOL InstallColorProfileA(PCSTR pMachineName, PCSTR pProfileName) {
    if (pMachineName && *pMachineName) return Fail(ERROR_NOT_SUPPORTED);
    std::string p = ProfileInColorFolder(pProfileName);
    if (p.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // A profile that is not there is missing, not damaged.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return Fail(ERROR_FILE_NOT_FOUND);
    cmsHPROFILE h = cmsOpenProfileFromFile(p.c_str(), "r");
    if (!h) return Fail(ERROR_INVALID_DATA);
    cmsCloseProfile(h);
    return TRUE;
}

BOOL AssociateColorProfileWithDeviceA(PCSTR pMachineName, PCSTR pProfileName, PCSTR pDeviceName) {
    if (pMachineName && *pMachineName) return Fail(ERROR_NOT_SUPPORTED);
    std::string p = ProfileInColorFolder(pProfileName);
    if (p.empty() || !std::filesystem::is_regular_file(p)) return Fail(ERROR_FILE_NOT_FOUND);
    std::u16string printer = Wide(pDeviceName);
    // Writing printer data needs administer access, so it is asked for when opening.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE h = nullptr;
    // Returning without Fail leaves OpenPrinterW's own error code for the caller.
    if (!OpenPrinterW(printer.data(), &h, &defaults)) return FALSE;
    std::u16string file = rx::FromUtf8(std::filesystem::path(p).filename().string());
    DWORD one = 1;
    // The result is an error code, not a BOOL; the handle is closed before it is looked at, so
    // both outcomes release it.
    DWORD rc = SetPrinterDataExW(h, u"ColorProfiles", file.c_str(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one);
    ClosePrinter(h);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return TRUE;
}
