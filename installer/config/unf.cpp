// Reading uninstall descriptors.
#include "ltunf.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ltconfig.h"
#include "ltlib.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values. The loop stops at the shorter string's end, so the last test is true only when both
// ended together: "abc" against "abcd" compares the terminator with 'd' and fails.
bool IEquals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Up to four hexadecimal digits; the count read.
int Hex4(const char*& p, unsigned& v) {
    // The pointer is taken by reference and left on the first character not consumed, so
    // LTparseDriverCode can go on from there. A return of 0 means no digit was found.
    int n = 0;
    v = 0;
    while (n < 4 && std::isxdigit(static_cast<unsigned char>(*p))) {
        char c = *p++;
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
        ++n;
    }
    return n;
}

}  // namespace

// Packs one or two hexadecimal fields into a code, the first in the low half and the second in the
// high half: "0407-0409" gives 0x04090407, and "0407" alone gives 0x00000407. Four digits per
// field keep the halves from overlapping. Null or unparsable text gives 0.
uint32_t LTparseDriverCode(const char* text) {
    if (!text) return 0;
    const char* p = text;
    unsigned lang = 0, dest = 0;
    if (std::strchr(text, '-')) {
        if (!Hex4(p, lang) || *p++ != '-' || !Hex4(p, dest)) return 0;
    } else if (!Hex4(p, lang)) {
        return 0;
    }
    return (dest << 16) + lang;
}

// Succeeds only when the descriptor's own DriverName matches, ignoring case. The target is cleared
// before that check, so a failed call still wipes what info held.
int LTloadUnf(const char* driverName, const char* path, UNFINFO* info, int oscode) {
    if (!info) return 0;
    std::memset(info, 0, sizeof *info);
    info->date = 1;
    // A path that does not fit whole would name another file later.
    if (path && std::strlen(path) >= sizeof info->path) return 0;
    char value[1024];
    DWORD size = sizeof value;
    if (!LTgetProfileString("DriverInfo", "DriverName", nullptr, value, &size, path) || !driverName ||
        !IEquals(value, driverName))
        return 0;
    // The size goes in by pointer and may have been changed by the previous read, so it is set
    // back to the full buffer before each one.
    size = sizeof value;
    std::strcpy(info->version, "-");
    if (LTgetProfileString("Version", "DriverVer", nullptr, value, &size, path)) {
        int month = 0, day = 0, year = 0;
        // The month comes first: "07/21/2009,6.1" becomes 20090721, so dates compare as plain
        // integers. Without three numbers the date keeps its starting value of 1.
        if (std::sscanf(value, "%d/%d/%d", &month, &day, &year) == 3)
            info->date = (year % 10000) * 10000 + (month % 100) * 100 + day % 100;
        // The version is whatever follows the first comma, cut to the field's size. With no comma
        // it stays "-".
        if (const char* comma = std::strchr(value, ',')) {
            std::snprintf(info->version, sizeof info->version, "%s", comma + 1);
        }
    }
    size = sizeof value;
    if (LTgetProfileString("DriverInfo", "DriverCode", nullptr, value, &size, path))
        info->driverCode = LTparseDriverCode(value);
    info->oscode = oscode ? oscode : LTgetOSCode();
    if (path) std::snprintf(info->path, sizeof info->path, "%s", path);
    size = sizeof value;
    LTgetProfileString("DriverInfo", "UpdateType", "0", value, &size, path);
    long type = std::strtol(value, nullptr, 10);
    // Only 0, 1 and 2 are accepted. Other numbers become 0, as does text that is no number, for
    // which strtol returns 0.
    info->updateType = type < 0 || type > 2 ? 0 : static_cast<int32_t>(type);
    return 1;
}

namespace {

// Ties an OS code to the environment name the spooler is asked for and to the driver version,
// which serves both as a filter on cVersion and as a subfolder name.
struct Family {
    int oscode;
    const char* environment;
    int version;
};
constexpr Family kFamilies[] = {
    {OSCODE_WIN98SE, "Windows 4.0", 0},
    {OSCODE_NT4, "Windows NT x86", 2},
    {OSCODE_WIN2000, "Windows NT x86", 3},
    {OSCODE_WINXP_X64, "Windows x64", 3},
};

const Family* FamilyOf(int oscode) {
    for (const Family& f : kFamilies)
        if (f.oscode == oscode) return &f;
    return nullptr;
}

// The family the running OS code counts as.
int RunningFamily(int oscode) {
    switch (LTknownOSCode(oscode)) {
    case OSCODE_WIN98: case OSCODE_WIN98SE: case OSCODE_WINME: return OSCODE_WIN98SE;
    case OSCODE_NT4: return OSCODE_NT4;
    case OSCODE_WIN2000: case OSCODE_WINXP: case OSCODE_WIN2003: case OSCODE_VISTA: return OSCODE_WIN2000;
    case OSCODE_WINXP_X64: case OSCODE_WIN2003_X64: case OSCODE_VISTA_X64: return OSCODE_WINXP_X64;
    default: return 0;
    }
}

// The first descriptor naming the driver in the family's versioned driver
// folder, into info (left as it is when there is none); 0 when the folder
// is unknown.
bool FindUnfIn(const Family& family, const char* driverName, int oscode, UNFINFO* info) {
    // True with no match leaves info untouched, so callers must look at info->path[0] to know
    // whether a descriptor was found.
    char dir[1024];
    DWORD need = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(family.environment), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof dir, &need))
        return false;
    std::string folder = dir;
    // The version subfolder is left out only when both the running system and the requested family
    // are 9x.
    if (!(LTis9x(LTgetOSCode()) && LTis9x(oscode))) folder += "\\" + std::to_string(family.version);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.unf").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while, continue still evaluates the condition, so the search moves on to the
            // next file.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // LTloadUnf clears its target even when it fails, so each file is read into a local
            // and copied out only on a match.
            UNFINFO candidate;
            if (LTloadUnf(driverName, (folder + "\\" + fd.cFileName).c_str(), &candidate, oscode)) {
                *info = candidate;
                break;
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    return true;
}

}  // namespace

// Returns 1 when the driver is installed for the family and its folder could be asked for.
// notFound tells the rest: 0 for a descriptor found, 1 for none, -1 when the spooler's list could
// not be read.
int LTenumUnfs(const char* driverName, UNFINFO* info, int oscode, int* notFound) {
    if (notFound) *notFound = 1;
    const Family* family = FamilyOf(oscode);
    if (!driverName || !info || !family) return 0;
    LPSTR env = const_cast<LPSTR>(family->environment);
    DWORD need = 0, count = 0;
    // A list the spooler cannot give (its store cannot be opened: a full
    // disk) says nothing of the driver: never "not installed".
    auto unreadable = [&] {
        // The error is fetched first, before another call can replace it.
        const DWORD error = GetLastError();
        LTsetLastError(static_cast<int>(error ? error : ERROR_CANTREAD));
        LTsetFailureDetail("the spooler's drivers cannot be read");
        if (notFound) *notFound = -1;
        return 0;
    };
    // Clearing the last error ensures that the code read below comes from this size query, which
    // is expected to fail with ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    if (EnumPrinterDriversA(nullptr, env, 3, nullptr, 0, &need, &count)) return 0;
    const DWORD asked = GetLastError();
    if (asked == ERROR_INVALID_ENVIRONMENT) return 0;  // a system without that family
    if (asked != ERROR_INSUFFICIENT_BUFFER) return unreadable();
    if (need == 0) return 0;  // no driver at all
    // The buffer holds the records and also the strings they point to, so it must outlive every
    // use of drivers.
    std::string buf(need, '\0');
    if (!EnumPrinterDriversA(nullptr, env, 3, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return unreadable();
    auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    bool installed = false;
    // The name alone is not enough: the NT4 and 2000 families share the environment "Windows NT
    // x86" and differ only in cVersion, 2 against 3.
    for (DWORD i = 0; i < count && !installed; ++i)
        installed = drivers[i].pName && IEquals(drivers[i].pName, driverName) &&
                    drivers[i].cVersion == static_cast<DWORD>(family->version);
    if (!installed) return 0;
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->version, "-");
    info->date = 1;
    info->oscode = oscode;
    if (!FindUnfIn(*family, driverName, oscode, info)) return 0;
    if (notFound) *notFound = info->path[0] ? 0 : 1;
    return 1;
}

// Finds a descriptor still lying in the running family's folder although the driver is no longer
// installed. The installed check must come first, since the same folder also serves installed
// drivers.
int LTfindLeftoverUnf(const char* driverName, UNFINFO* info) {
    const int oscode = RunningFamily(LTgetOSCode());
    const Family* family = FamilyOf(oscode);
    if (!driverName || !info || !family) return 0;
    std::memset(info, 0, sizeof *info);
    UNFINFO none;
    int notFound = 1;
    if (LTenumUnfs(driverName, &none, oscode, &notFound)) return 0;  // installed: nothing is left over
    if (notFound < 0) return 0;  // not known: a descriptor of an installed driver is no leftover
    return FindUnfIn(*family, driverName, oscode, info) && info->path[0] ? 1 : 0;
}

// On success the caller owns *running, freed with delete, and *others, freed with delete[]; either
// may be null. found is written only when the driver is installed for the running family, so the
// caller should set it beforehand.
int LTscanUnfs(const char* driverName, UNFINFO** running, UNFINFO** others, int* found, int* installed) {
    if (running) *running = nullptr;
    if (others) *others = nullptr;
    if (!driverName || !*driverName || !running || !others || !installed) return 0;
    int runningFamily = RunningFamily(LTgetOSCode());
    UNFINFO list[4];
    int listed = 0, runningResult = 0;
    for (const Family& f : kFamilies) {
        UNFINFO info;
        int notFound = 1;
        int r = LTenumUnfs(driverName, &info, f.oscode, &notFound);
        // One unreadable family voids the whole scan, including results already gathered from
        // earlier families.
        if (notFound < 0) {  // the spooler's drivers cannot be read: nothing is known
            delete *running;
            delete[] *others;
            *running = nullptr;
            *others = nullptr;
            *installed = 0;
            return 0;
        }
        if (f.oscode == runningFamily) runningResult = r;
        if (!r) continue;
        if (f.oscode == runningFamily) {
            *running = new UNFINFO(info);
            if (found) *found = notFound ? 0 : 1;
        } else if (listed < 4) {
            list[listed++] = info;
        }
    }
    // The extra zeroed element marks the end of the array, as no count is returned.
    if (listed) {
        *others = new UNFINFO[listed + 1]();
        for (int i = 0; i < listed; ++i) (*others)[i] = list[i];
    }
    *installed = runningResult;
    return runningFamily ? 1 : 0;
}

void FillUpdateRecord(UPDATEREC* rec, int oscode, const WCHAR* path, const WCHAR* version, int date, int driverCode) {
    if (!rec) return;
    *rec = UPDATEREC{oscode, path, version, date, driverCode};
}

void ClearUpdateRecord(UPDATEREC* rec) {
    if (rec) *rec = UPDATEREC{};
}

const WCHAR* GetOSDisplayName(int oscode) {
    oscode = LTknownOSCode(oscode);
    // The order of the tests decides: an odd code is named here whatever its size, and only even
    // codes reach the range checks.
    if (oscode & 1) return u"98SE / Me";
    if (oscode <= 0x500) return u"NT4.0";
    if (oscode > 0x4100) return u"XP x64/Server2003 x64/Vista x64/Server2008 x64";
    return u"2000/XP/Server2003/Vista/Server2008";
}

// Languages match on the low ten bits, the primary language, so 0x0409 and 0x0809 both take the
// first entry whose low bits are 0x009. A nonzero high half is appended: 0x04090407 gives the name
// followed by " (0409)".
void GetDriverCodeName(uint32_t code, const LANGINFO* langs, WCHAR* out, size_t cch) {
    if (!out || !cch) return;
    unsigned lang = code & 0xFFFF, dest = code >> 16;
    char buf[64] = "";
    if (dest) std::snprintf(buf, sizeof buf, " (%04X)", dest);
    for (const LANGINFO* l = langs; l; l = l->next) {
        if ((l->langId & 0x3FF) == (lang & 0x3FF)) {
            rx::WCopy(out, cch, std::u16string(l->name) + rx::FromUtf8(buf));
            return;
        }
    }
    // Reached when no entry matches or the list is null. 0x0407 gives "Unknown (0407)", and
    // 0x04090407 gives "Unknown (0407-0409)".
    if (code < 0x10000)
        std::snprintf(buf, sizeof buf, "Unknown (%04X)", lang);
    else
        std::snprintf(buf, sizeof buf, "Unknown (%04X-%04X)", lang, dest);
    rx::WCopy(out, cch, rx::FromUtf8(buf));
}
