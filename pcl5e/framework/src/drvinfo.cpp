// The renderer's typed query for its files and configuration: the printer's
// driver name, the driver directory, the driver, data and configuration
// files, the renderer INI file beside the graphics library and the module
// names and model ids it keeps; the two INI readers.
#include <cstring>
#include <string>
#include <utility>

#include "renderfw/renderfw.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

namespace {

// Counted in characters with the terminator, so the longest string these local buffers take is 259
// characters.
constexpr DWORD kLocalCch = 260;

size_t Len(const WCHAR* s) { return std::char_traits<char16_t>::length(s); }

// Gives null when c does not occur; s itself must not be null. Callers cast the const away only
// for pointers into buffers they may write.
LPCWSTR FindLast(LPCWSTR s, WCHAR c) {
    LPCWSTR found = nullptr;
    for (; *s; ++s)
        if (*s == c) found = s;
    return found;
}

// Copies s into the caller's buffer when it fits (cb >= 2 x length + 2).
DWORD CopyOut(LPCWSTR s, PVOID pBuffer, DWORD cb) {
    const size_t n = Len(s);
    // The size is compared in 64 bits so that doubling a length cannot wrap. "AB" needs 2 x 2 + 2
    // = 6 bytes; with 5 nothing is written.
    if (static_cast<unsigned long long>(cb) < 2ull * n + 2) return PIR_SMALLBUFFER;
    std::memcpy(pBuffer, s, (n + 1) * sizeof(WCHAR));
    return PIR_OK;
}

// Spooler readers: one string of DRIVER_INFO_2, whole or after its last
// backslash, through a local 260-character buffer.
enum class Field { Name, DriverPath, ConfigFile, DataFile };

// Asks the spooler twice, first for the size and then for the record, and copies the chosen string
// out before the record is freed. cb counts bytes. Whatever goes wrong on the spooler's side ends
// as PIR_FAILED; only a caller's buffer that is too short gives PIR_SMALLBUFFER.
DWORD ReadDriverString(HANDLE hPrinter, Field f, bool bFileName, PVOID pBuffer, DWORD cb) {
    DWORD cbNeeded = 0;
    // This call is expected to fail, so its result is ignored: it only fills cbNeeded. When the
    // spooler gives no size, cbNeeded keeps its 0 and the next test ends the query.
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(DRIVER_INFO_2W)) return PIR_FAILED;
    HGLOBAL h = GlobalAlloc(GHND, cbNeeded);
    if (!h) return PIR_FAILED;
    DWORD result = PIR_FAILED;
    auto* pb = static_cast<BYTE*>(GlobalLock(h));
    if (pb) {
        DWORD cbGot = 0;
        if (GetPrinterDriverW(hPrinter, nullptr, 2, pb, cbNeeded, &cbGot)) {
            const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(pb);
            LPCWSTR src = nullptr;
            switch (f) {
            case Field::Name: src = di->pName; break;
            case Field::DriverPath: src = di->pDriverPath; break;
            case Field::ConfigFile: src = di->pConfigFile; break;
            case Field::DataFile: src = di->pDataFile; break;
            }
            WCHAR local[kLocalCch];
            // The strings of the record lie in the same global block, so src is valid only until
            // the unlock below. A null string or one of 260 characters or more leaves result at
            // PIR_FAILED.
            if (src && Len(src) < kLocalCch) {
                std::memcpy(local, src, (Len(src) + 1) * sizeof(WCHAR));
                LPCWSTR out = local;
                if (bFileName) {
                    // A string without a backslash is not taken as a bare file name; it ends as
                    // PIR_FAILED.
                    LPCWSTR bs = FindLast(local, u'\\');
                    out = bs ? bs + 1 : nullptr;
                }
                result = out ? CopyOut(out, pBuffer, cb) : PIR_FAILED;
            }
        }
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return result;
}

// Types 4 and 5: the graphics library's name or path with "INI" after its
// last ".".
DWORD IniName(HANDLE hPrinter, PVOID pBuffer, DWORD cb, bool bPath) {
    // The caller's buffer serves as the work area, so it must hold the library's full name or path
    // first, even if the INI name is shorter. After a later failure it still holds that library
    // string.
    DWORD r = ReadDriverString(hPrinter, Field::DriverPath, !bPath, pBuffer, cb);
    if (r != PIR_OK) return r;
    auto* s = static_cast<WCHAR*>(pBuffer);
    auto* dot = const_cast<WCHAR*>(FindLast(s, u'.'));
    if (!dot) return PIR_FAILED;
    // The new ending needs four more characters, "INI" and the terminator. For "A.X" the dot is at
    // 1 and keep is 2, so (2 + 4) x 2 = 12 bytes are needed, although the copy above fitted in 8.
    const size_t keep = static_cast<size_t>(dot - s) + 1;   // up to and with the "."
    if (static_cast<unsigned long long>(cb) < (keep + 4) * sizeof(WCHAR)) return PIR_SMALLBUFFER;
    dot[1] = u'I';
    dot[2] = u'N';
    dot[3] = u'I';
    dot[4] = 0;
    return PIR_OK;
}

// The driver name (64-byte buffer) and the INI path (520 bytes).
DWORD NameAndIni(HANDLE hPrinter, WCHAR (&name)[32], WCHAR (&ini)[kLocalCch]) {
    // The array references keep the sizes known to sizeof. A driver name of more than 31
    // characters gives PIR_SMALLBUFFER here, whatever the size of the caller's own buffer.
    DWORD r = ReadDriverString(hPrinter, Field::Name, false, name, sizeof(name));
    if (r != PIR_OK) return r;
    return IniName(hPrinter, ini, sizeof(ini), true);
}

// Looks the driver name up as a key of the INI file's "Model ID" section and stores the id as a
// 4-byte DWORD.
DWORD ModelId(HANDLE hPrinter, PVOID pBuffer, DWORD cb) {
    WCHAR name[32], ini[kLocalCch];
    DWORD r = NameAndIni(hPrinter, name, ini);
    if (r != PIR_OK) return r;
    UINT id = GetPrivateProfileIntW(u"Model ID", name, 0, ini);
    // 0 is also the default passed above, so a missing key and an id of 0 give the same answer.
    if (id == 0) return PIR_NOTFOUND;
    if (cb < 4) return PIR_SMALLBUFFER;
    DWORD v = id;
    std::memcpy(pBuffer, &v, sizeof(v));
    return PIR_OK;
}

// Handles the six types from PI_UMPDNAME to PI_WIN9XPATH. They come in pairs, name (even) then
// path (odd), and the pairs stand in the order of kSections: type 13 gives (13 - 10) / 2 = 1, the
// "FMRC Module" section, and being odd asks for the path. Renumbering the PI_ values would break
// both rules.
DWORD ModuleName(HANDLE hPrinter, PVOID pBuffer, DWORD cb, DWORD dwType) {
    static const WCHAR* const kSections[] = {u"UMPD Module", u"FMRC Module", u"Win9x 32bit Module"};
    WCHAR name[32], ini[kLocalCch];
    DWORD r = NameAndIni(hPrinter, name, ini);
    if (r != PIR_OK) return r;
    WCHAR value[16] = {};
    // "HOLVE" is the default that marks a missing key. The value is cut to 15 characters.
    GetPrivateProfileStringW(kSections[(dwType - PI_UMPDNAME) / 2], name, u"HOLVE", value, 16, ini);
    value[15] = 0;
    // Comparing six characters takes in the terminator, so a module name that merely begins with
    // "HOLVE" is not mistaken for the marker.
    if (std::char_traits<char16_t>::compare(value, u"HOLVE", 6) == 0) return PIR_NOTFOUND;
    if (value[0] == 0) return PIR_FAILED;
    if ((dwType & 1) == 0) return CopyOut(value, pBuffer, cb);
    WCHAR* bs = const_cast<WCHAR*>(FindLast(ini, u'\\'));
    if (!bs) return PIR_FAILED;
    // The module is placed in the INI file's directory: its name overwrites the file name in ini,
    // right after the last backslash. dir counts the characters kept, backslash included, and the
    // terminator must still fit in the 260.
    const size_t dir = static_cast<size_t>(bs - ini) + 1;
    const size_t n = Len(value);
    if (dir + n >= kLocalCch) return PIR_FAILED;
    std::memcpy(bs + 1, value, (n + 1) * sizeof(WCHAR));
    return CopyOut(ini, pBuffer, cb);
}

}  // namespace

// cbBuffer is in bytes for every type. The contents of the buffer count only with PIR_OK, since
// some types build their answer in it and can fail halfway.
DWORD HV_GetPrinterInfo(HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType) {
    if (!hPrinter || !pBuffer || cbBuffer == 0) return PIR_MISSINGARG;
    switch (dwType) {
    case PI_DRIVERNAME: return ReadDriverString(hPrinter, Field::Name, false, pBuffer, cbBuffer);
    case PI_MODELID: return ModelId(hPrinter, pBuffer, cbBuffer);
    case PI_DRIVERDIR: {
        // The buffer must have room for the whole library path, not just the directory. The cut at
        // the last backslash leaves no trailing backslash.
        DWORD r = ReadDriverString(hPrinter, Field::DriverPath, false, pBuffer, cbBuffer);
        if (r != PIR_OK) return r;
        auto* s = static_cast<WCHAR*>(pBuffer);
        auto* bs = const_cast<WCHAR*>(FindLast(s, u'\\'));
        if (!bs) return PIR_FAILED;
        *bs = 0;
        return PIR_OK;
    }
    case PI_ININAME: return IniName(hPrinter, pBuffer, cbBuffer, false);
    case PI_INIPATH: return IniName(hPrinter, pBuffer, cbBuffer, true);
    case PI_GFXNAME: return ReadDriverString(hPrinter, Field::DriverPath, true, pBuffer, cbBuffer);
    case PI_GFXPATH: return ReadDriverString(hPrinter, Field::DriverPath, false, pBuffer, cbBuffer);
    case PI_CONFIGNAME: return ReadDriverString(hPrinter, Field::ConfigFile, true, pBuffer, cbBuffer);
    case PI_CONFIGPATH: return ReadDriverString(hPrinter, Field::ConfigFile, false, pBuffer, cbBuffer);
    case PI_UMPDNAME:
    case PI_UMPDPATH:
    case PI_FMRCNAME:
    case PI_FMRCPATH:
    case PI_WIN9XNAME:
    case PI_WIN9XPATH: return ModuleName(hPrinter, pBuffer, cbBuffer, dwType);
    case PI_DATANAME: return ReadDriverString(hPrinter, Field::DataFile, true, pBuffer, cbBuffer);
    case PI_DATAPATH: return ReadDriverString(hPrinter, Field::DataFile, false, pBuffer, cbBuffer);
    default: return PIR_BADTYPE;
    }
}

// The path is passed through as it is; the scratch buffer is not used.
LPCWSTR HV_CreateProfilePath(LPCWSTR pPath, LPWSTR) { return pPath; }

void HV_GETPRIVATEPROFILESTRING(LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pBuffer, DWORD cch,
                                LPCWSTR pIniPath) {
    if (!pBuffer || cch == 0) return;
    WCHAR scratch[kLocalCch];
    LPCWSTR path = pIniPath ? HV_CreateProfilePath(pIniPath, scratch) : nullptr;
    // Without a path no file is read and the caller gets the default, cut to cch - 1 characters; a
    // null default becomes an empty string.
    if (!path || !path[0]) {
        lstrcpynW(pBuffer, pDefault ? pDefault : u"", static_cast<int>(cch));
        return;
    }
    GetPrivateProfileStringW(pSection, pKey, pDefault, pBuffer, cch, path);
    pBuffer[cch - 1] = 0;
}

INT HV_GETPRIVATEPROFILEINT(LPCWSTR pSection, LPCWSTR pKey, INT iDefault, LPCWSTR pIniPath) {
    WCHAR scratch[kLocalCch];
    LPCWSTR path = pIniPath ? HV_CreateProfilePath(pIniPath, scratch) : nullptr;
    if (!path || !path[0]) return iDefault;
    // The cast brings negative numbers back: a default of -1 travels as 0xFFFFFFFF and returns as
    // -1.
    return static_cast<INT>(GetPrivateProfileIntW(pSection, pKey, iDefault, path));
}
