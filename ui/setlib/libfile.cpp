// Setting files and the per-user library index (see libfile.h).
#include "libfile.h"

#include <cstring>

#include "libsection.h"
#include "pages/filename_check.h"
#include "rx/ini.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/paths.h"

#include "rx/profile.h"
#include "rx/security.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "settings/buildvariant.h"
#include "settings/regpath.h"
#include "settings/setfile.h"
#include "settings/setfiletext.h"
#include "settings/strcache.h"

#ifndef FILE_ATTRIBUTE_HIDDEN
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#endif
#ifndef FILE_ATTRIBUTE_SYSTEM
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#endif

// Section names of a setting file. The functions below write and read the comment and driver
// information sections directly. Writing goes key by key through the profile functions, while
// reading goes through LibSection, which can work from the loaded file or from the path. The
// strings are part of the file format, so a changed name would no longer find the section in files
// already saved.
const WCHAR kSectionName[] = u"IP_SETTING LIBRARY NAME";
const WCHAR kSectionComment[] = u"IP_SETTING LIBRARY COMMENT";
const WCHAR kSectionDriverInfo[] = u"IP_SETTING LIBRARY DRIVERINFO";
const WCHAR kSectionUiParam[] = u"IP_SETTING LIBRARY UIPARAM";
const WCHAR kSectionMediaList[] = u"MEDIATYPELISTDATA";
const WCHAR kSectionEnd[] = u"IP_SETTING LIBRARY END";
const WCHAR kEndKey[] = u"complete";

namespace {

// Three nulls with a path is the Win32 form that drops the cached copy of that file, so that the
// writes that follow start from what is on the disk.
void vFlushProfile(LPCWSTR pPath) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, pPath); }

size_t Len(LPCWSTR p) { return p ? rx::WLen(p) : 0; }

}  // namespace

namespace setlib {

// Fetches the whole section in one call and keeps it as key and value pairs, so that later lookups
// need no further file access. With a null path or section nothing is fetched, and whole_ stays
// unset.
LibSection::LibSection(LPCWSTR pPath, LPCWSTR pSection)
    : path_(pPath ? pPath : u""), section_(pSection ? pSection : u"") {
    if (!pPath || !pSection) return;
    constexpr DWORD kRoom = 16384;
    std::u16string buf(kRoom, u'\0');
    // The API gives "key=value" strings, each ended by a null, and returns the count without the
    // last terminator. For a=1 and b=2 it returns 8, and the loop takes lines at 0 and 4 and stops
    // at 8.
    const DWORD n = GetPrivateProfileSectionW(pSection, buf.data(), kRoom, pPath);
    // A return of the buffer size less 2 is how the API tells that the section was cut. Keeping
    // the partial list would make the keys beyond the cut look absent, so it is given up and
    // whole_ stays unset.
    if (n >= kRoom - 2) return;  // cut: look keys up one by one
    whole_ = true;
    size_t at = 0;
    while (at < n) {
        const size_t end = buf.find(u'\0', at);
        std::u16string_view line(buf.data() + at, (end == std::u16string::npos ? n : end) - at);
        // The split is at the first equals sign, so a value may hold more of them: "k=a=b" gives
        // the key k and the value a=b. Lines without one are dropped.
        const size_t eq = line.find(u'=');
        if (eq != std::u16string_view::npos)
            entries_.emplace_back(std::u16string(line.substr(0, eq)), std::u16string(line.substr(eq + 1)));
        if (end == std::u16string::npos) break;
        at = end + 1;
    }
}

// Loads the file once for several LibSection objects to share. With a null path nothing is loaded.
LibFile::LibFile(LPCWSTR pPath, UIPARAMBLOCK* pBlock) : path_(pPath ? pPath : u"") {
    if (pPath) file_ = pLoadSettingFile(pBlock, pPath);
}

// This object owns the loaded file, and sections made from it hold only the pointer. It therefore
// has to outlive each of them.
LibFile::~LibFile() { vFreeLoadedSettingFile(file_); }

// Looks up the section's start in the loaded file once, and the key searches begin there. If the
// file did not load, file_ is null and the lookups fall back to the profile functions with the
// path.
LibSection::LibSection(const LibFile& file, LPCWSTR pSection)
    : path_(file.path()), section_(pSection ? pSection : u""), file_(file.file()) {
    if (file_ && pSection) start_ = pFindLoadedSection(pSection, file_);
}

// The first match wins when a key stands twice. The pointer goes into entries_, so it holds only
// as long as this section object does.
const std::u16string* LibSection::Find(LPCWSTR pKey) const {
    for (const auto& [k, v] : entries_)
        if (rx::IniFile::NameEquals(k, pKey)) return &v;
    return nullptr;
}

// Tells a missing key from one with an empty value, which String alone cannot do when the default
// is empty too. It asks the same source as String: the loaded file, the fetched list or the
// profile function.
bool LibSection::Has(LPCWSTR pKey) const {
    if (file_) return bFindLoadedKey(start_, pKey, nullptr, 0, file_) != FALSE;
    if (whole_) return Find(pKey) != nullptr;
    WCHAR probe[4];
    // A value in a profile file ends with its line, so it can't be a line feed. Getting back
    // exactly that one character means that the default was used and the key is absent.
    return GetPrivateProfileStringW(section_.c_str(), pKey, u"\n", probe, 4, path_.c_str()) != 1 || probe[0] != u'\n';
}

// Gives the value or the default from whichever source the section has. The result is cut to cch -
// 1 characters and terminated. The fetched list repeats what the profile function does with quotes
// and trailing blanks, so that callers see the same text either way.
void LibSection::String(LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, DWORD cch) const {
    if (!pOut || cch == 0) return;
    if (file_) {
        // The loaded file's lookup takes the room in bytes, not characters. A key it does not find
        // goes on to the default below.
        if (bFindLoadedKey(start_, pKey, pOut, cch * sizeof(WCHAR), file_)) return;
    } else if (!whole_) {
        GetPrivateProfileStringW(section_.c_str(), pKey, pDefault, pOut, cch, path_.c_str());
        return;
    } else if (const std::u16string* v = Find(pKey)) {
        std::u16string_view text = *v;
        // One matching pair of quotes is taken off, as the profile function does: "abc" in double
        // quotes becomes abc. A value that opens with a double and ends with a single quote stays
        // whole, and so does a lone quote, because the length has to be at least 2.
        if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
            text = text.substr(1, text.size() - 2);
        rx::WCopy(pOut, cch, text.substr(0, cch - 1));
        return;
    }
    // Reached only when the key was not found in the loaded file or the fetched list. A null
    // default counts as empty.
    std::u16string_view text = pDefault ? std::u16string_view(pDefault) : std::u16string_view();
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
    rx::WCopy(pOut, cch, text.substr(0, cch - 1));
}

// Reads a number the way the profile function does, from any of the three sources. A missing or
// empty value gives nDefault, but a text without leading digits gives 0: "12abc" is 12 and "abc"
// is 0.
UINT LibSection::Int(LPCWSTR pKey, INT nDefault) const {
    if (!whole_ && !file_) return GetPrivateProfileIntW(section_.c_str(), pKey, nDefault, path_.c_str());
    WCHAR v[64];
    String(pKey, u"", v, 64);
    std::u16string_view s(v);
    if (!Has(pKey) || s.empty()) return static_cast<UINT>(nDefault);
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    UINT value = 0;
    // Unsigned arithmetic, so a number too large wraps modulo 2 to the 32nd instead of being
    // undefined. A minus sign is applied afterwards: "-5" becomes 4294967291, which a cast to a
    // signed type turns back into -5.
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) value = value * 10u + static_cast<UINT>(s[i] - u'0');
    return negative ? 0u - value : value;
}

}  // namespace setlib

// Fills in the identity this driver gives its own library. nAcceptSettingFile compares a file's
// system, model, language, destination and version with such an identity, so a changed text here
// makes files saved with the old one differ.
void vInitLibraryIdentity(LIBRARYIDENTITY* pId) {
    // Clears the reserved values as well, which WriteDriverInfoSection writes out as numbers.
    std::memset(pId, 0, sizeof(*pId));
    rx::WCopy(pId->szManufacturer, LIB_ID_CCH, u"VARSEL TORDANE OFFICE OUTPUT SYSTEMS, INC.");
    rx::WCopy(pId->szProduct, LIB_ID_CCH, u"VARSEL TORDANE PCL6 Driver");
    rx::WCopy(pId->szSystem, LIB_ID_CCH, u"MS Windows 2000");
    rx::WCopy(pId->szModel, LIB_ID_CCH, u"VARSEL TORDANE RXA/RXB/RXC PCL");
    rx::WCopy(pId->szVersion, LIB_ID_CCH, u"02.57.00.00");
    pId->dwVersionNumber = LIB_VERSION_NUMBER;
    pId->dwUsetVersion = LIB_USET_VERSION;
    rx::WCopy(pId->szLanguage, LIB_ID_CCH, u"JPN");
    rx::WCopy(pId->szDestination, LIB_ID_CCH, u"US");
    pId->wKind = LIB_KIND_USER;
}

// ---- comment and starred values ----------------------------------------------

BOOL WriteCommentSection(LPCWSTR pPath, LPCWSTR pComment) {
    // Stores the comment as numbered lines, each between two stars, and then their count. The
    // stars keep leading and trailing blanks and empty lines, which the profile functions would
    // otherwise strip. "a", CR, LF, "b" becomes 0=*a*, 1=*b* and commentX=2, and an empty or null
    // comment becomes 0=** and commentX=1.
    if (!pPath) return FALSE;
    vFlushProfile(pPath);
    // A null key deletes the whole section. Without this, the higher numbered lines of a longer
    // earlier comment would stay in the file.
    WritePrivateProfileStringW(kSectionComment, nullptr, nullptr, pPath);
    if (!pComment) pComment = u"";
    int nLine = 0;
    // Room for the opening star, up to LIB_COMMENT_CCH - 1 characters of text, the closing star
    // and the terminator, which fill it exactly.
    WCHAR line[LIB_COMMENT_CCH + 2];
    const WCHAR* p = pComment;
    for (;;) {
        // One line: up to LF or the terminator, without the CR before the LF.
        int n = 0;
        line[n++] = u'*';
        while (*p && *p != u'\n') {
            WCHAR c = *p++;
            // A tab becomes one blank. A CR is left out only in front of an LF, since the reader
            // puts both back between lines.
            if (c == u'\t') c = u' ';
            if (c == u'\r' && *p == u'\n') continue;
            // Characters beyond the room are dropped, but the loop still runs on to the LF, so
            // that the rest of a long line does not turn into a line of its own.
            if (n < LIB_COMMENT_CCH) line[n++] = c;
        }
        line[n++] = u'*';
        line[n] = 0;
        WCHAR key[16];
        wsprintfW(key, u"%d", nLine);
        if (!WritePrivateProfileStringW(kSectionComment, key, line, pPath)) return FALSE;
        ++nLine;
        // The test comes before the LF is skipped. A comment that ends in an LF therefore goes
        // round once more and stores an empty last line, which keeps that line break when the
        // comment is read.
        if (!*p) break;
        ++p;  // the LF
    }
    // The count goes last. If a line before it could not be written, the section has no commentX,
    // and ReadCommentFrom takes it as holding no comment rather than a partial one.
    WCHAR count[16];
    wsprintfW(count, u"%d", nLine);
    return WritePrivateProfileStringW(kSectionComment, u"commentX", count, pPath);
}

int ReadCommentSection(LPCWSTR pPath, LPWSTR pOut, int cchOut, LPCWSTR pDefault) {
    return setlib::ReadCommentFrom(setlib::LibSection(pPath, kSectionComment), pOut, cchOut, pDefault);
}

// Joins the numbered lines again with CR and LF between them and without their stars. The comment
// comes back whole or not at all: a damaged line or too little room gives the default and 0, never
// a part of the text. Otherwise the result is the length without the terminator.
int setlib::ReadCommentFrom(const LibSection& section, LPWSTR pOut, int cchOut, LPCWSTR pDefault) {
    if (!pOut || cchOut <= 0) return 0;
    if (!pDefault) pDefault = u"";
    auto fail = [&]() {
        rx::WCopy(pOut, static_cast<size_t>(cchOut), pDefault);
        return 0;
    };
    // The count is taken as signed 16 bits, so 40000 turns negative and is treated like a missing
    // one. In both cases the function returns at once and pOut stays as the caller left it.
    int n = static_cast<SHORT>(section.Word(u"commentX", 0));
    if (n <= 0) return 0;
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        WCHAR key[16];
        wsprintfW(key, u"%d", i);
        WCHAR line[516];
        // A missing line reads as an empty one, so a gap in the numbers does not spoil the
        // comment.
        section.String(key, u"**", line, 515);
        size_t len = rx::WLen(line);
        // Both stars must be there. A line longer than the buffer arrives cut, normally without
        // its closing star, and is refused here too.
        if (len < 2 || line[0] != u'*' || line[len - 1] != u'*') return fail();
        text.append(line + 1, len - 2);
        if (i + 1 < n) {
            text.append(u"\r\n");
            // Stops early once the line break leaves too little room, so that a large count does
            // not build up a long text in vain. The exact check, with the terminator, follows the
            // loop.
            if (text.size() >= static_cast<size_t>(cchOut) - 2) return fail();
        }
    }
    if (text.size() + 1 > static_cast<size_t>(cchOut)) return fail();
    rx::WCopy(pOut, static_cast<size_t>(cchOut), text);
    return static_cast<int>(text.size());
}

// Wraps the value in stars for the same reason as the comment lines: blanks at its ends survive
// the profile functions. A null value is stored as "**", like an empty one.
BOOL WriteStarredValue(LPCWSTR pPath, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue) {
    if (!pPath || !pSection || !pKey) return FALSE;
    vFlushProfile(pPath);
    std::u16string v = u"*";
    if (pValue) v += pValue;
    v += u"*";
    return WritePrivateProfileStringW(pSection, pKey, v.c_str(), pPath);
}

int ReadStarredValue(LPCWSTR pPath, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, int cchOut) {
    return setlib::ReadStarredFrom(setlib::LibSection(pPath, pSection), pKey, pDefault, pOut, cchOut);
}

// Returns the length of the text given out, or 0 when the default was used. An empty value, stored
// as "**", has a length of 2 and so counts as not set: it gives the default just as a missing key
// does.
int setlib::ReadStarredFrom(const LibSection& section, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut <= 0) return 0;
    // Holds up to 64 characters between the stars. A longer value is cut, normally loses its
    // closing star and gives the default.
    WCHAR v[68];
    section.String(pKey, u"**", v, 67);
    size_t len = rx::WLen(v);
    if (len > 2 && v[0] == u'*' && v[len - 1] == u'*') {
        std::u16string_view inner(v + 1, len - 2);
        rx::WCopy(pOut, static_cast<size_t>(cchOut), inner);
        return static_cast<int>(Len(pOut));
    }
    rx::WCopy(pOut, static_cast<size_t>(cchOut), pDefault ? pDefault : u"");
    return 0;
}

// ---- DRIVERINFO ------------------------------------------------------------------

BOOL WriteDriverInfoSection(const LIBRARYIDENTITY* pId, LPCWSTR pPath) {
    if (!pId || !pPath) return FALSE;
    const LPCWSTR S = kSectionDriverInfo;
    WCHAR num[24];
    BOOL ok = TRUE;
    ok &= WritePrivateProfileStringW(S, u"manufacture", pId->szManufacturer, pPath);
    ok &= WritePrivateProfileStringW(S, u"product", pId->szProduct, pPath);
    ok &= WritePrivateProfileStringW(S, u"system", pId->szSystem, pPath);
    ok &= WritePrivateProfileStringW(S, u"model", pId->szModel, pPath);
    ok &= WritePrivateProfileStringW(S, u"version", pId->szVersion, pPath);
    wsprintfW(num, u"%lu", static_cast<unsigned long>(pId->dwVersionNumber));
    ok &= WritePrivateProfileStringW(S, u"versionnum", num, pPath);
    wsprintfW(num, u"%d", static_cast<int>(pId->dwUsetVersion));
    ok &= WritePrivateProfileStringW(S, u"usetversion", num, pPath);
    ok &= WritePrivateProfileStringW(S, u"DrvLanguage", pId->szLanguage, pPath);
    ok &= WritePrivateProfileStringW(S, u"DrvMachineDestination", pId->szDestination, pPath);
    for (int i = 0; i < 5; ++i) {
        WCHAR key[16];
        wsprintfW(key, u"reserved%d", i);
        // Written as signed decimal, which the reader's cast to SHORT undoes: -1 is stored as "-1"
        // and comes back as -1.
        wsprintfW(num, u"%d", static_cast<int>(pId->asReserved[i]));
        ok &= WritePrivateProfileStringW(S, key, num, pPath);
    }
    return ok ? TRUE : FALSE;
}

BOOL ReadDriverInfoSection(LIBRARYIDENTITY* pId, LPCWSTR pFolder, LPCWSTR pPath) {
    if (!pId || !pPath) return FALSE;
    return setlib::ReadDriverInfoFrom(setlib::LibSection(pPath, kSectionDriverInfo), pId, pFolder, pPath);
}

// Fills the identity from the section and then decides whether the file counts as read-only. The
// fields are set even when the result is FALSE, which tells that the manufacturer or the product
// is missing. dwVersionNumber is not touched.
BOOL setlib::ReadDriverInfoFrom(const LibSection& S, LIBRARYIDENTITY* pId, LPCWSTR pFolder, LPCWSTR pPath) {
    if (!pId || !pPath) return FALSE;
    S.String(u"manufacture", u"", pId->szManufacturer, LIB_ID_CCH);
    S.String(u"product", u"", pId->szProduct, LIB_ID_CCH);
    S.String(u"system", u"", pId->szSystem, LIB_ID_CCH);
    S.String(u"model", u"", pId->szModel, LIB_ID_CCH);
    S.String(u"version", u"", pId->szVersion, LIB_ID_CCH);
    pId->dwUsetVersion = S.Word(u"usetversion", 0);
    S.String(u"DrvLanguage", u"", pId->szLanguage, LIB_ID_CCH);
    // A file without a destination gets a text that nAcceptSettingFile will not match with a real
    // one such as "US", so the file is refused instead of passing as equal.
    S.String(u"DrvMachineDestination", u"error", pId->szDestination, LIB_ID_CCH);
    pId->wKind = S.Word(u"attributes", LIB_KIND_USER);
    for (int i = 0; i < 5; ++i) {
        WCHAR key[16];
        wsprintfW(key, u"reserved%d", i);
        pId->asReserved[i] = static_cast<SHORT>(S.Word(key, 0));
    }
    // An entry of the user's own stays so only if the folder takes new files and the file itself
    // may be changed. A null folder counts as not writable. The kind matters later, because
    // nAcceptSettingFile offers to update the version only for a file that is not read-only.
    if (pId->wKind == LIB_KIND_USER && !(pFolder && bProbeFolderWritable(pFolder) && bSettingFileWritable(pPath)))
        pId->wKind = LIB_KIND_READONLY;
    return pId->szManufacturer[0] && pId->szProduct[0];
}

// ---- files and names ----------------------------------------------------------------

BOOL bProbeFolderWritable(LPCWSTR pFolder) {
    // Finds out by making a file and deleting it, since the folder's attributes alone do not tell
    // whether the user has the right to write there. A folder whose probe path would not fit
    // MAX_PATH counts as not writable.
    WCHAR probe[MAX_PATH];
    if (!bBuildSettingFilePath(pFolder, u"nisnis24", u"tmp", probe, MAX_PATH)) return FALSE;
    return bProbeWriteFile(probe);
}

namespace {

// An empty probe file that nobody holds open is one a probe left when its
// program was stopped between making and deleting it.
bool RemoveLeftProbe(LPCWSTR pProbe) {
    // Opened without sharing, which fails while another program has the file open. The probe of a
    // program still at work is therefore left alone.
    HANDLE h = CreateFileW(pProbe, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(h, &high);
    // The handle has to be closed first, because it was opened without sharing for deletion and
    // would block DeleteFileW. A file with any content is kept, as a probe never writes a byte.
    CloseHandle(h);
    return low == 0 && high == 0 && DeleteFileW(pProbe);
}

}  // namespace

// TRUE if the file could be made; it is deleted again at once. CREATE_NEW fails on an existing
// name, so a file already there is never emptied by the test.
BOOL bProbeWriteFile(LPCWSTR pProbe) {
    HANDLE h = CreateFileW(pProbe, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // One more try, and only when the name was taken by an abandoned probe that could be removed.
    // Otherwise a single leftover file would make the folder look read-only for good.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && RemoveLeftProbe(pProbe))
        h = CreateFileW(pProbe, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    DeleteFileW(pProbe);
    return TRUE;
}

// Tests by opening the file for reading. A null or empty path gives FALSE.
BOOL bSettingFileExists(LPCWSTR pPath) {
    if (!pPath || !*pPath) return FALSE;
    HANDLE h = CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // A sharing violation means that the file is there but another program holds it, so it counts
    // as existing. Other errors count as absent, including one that denies access.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return TRUE;
}

// Judges by the attributes alone and does not open the file for writing. Read-only, hidden and
// system files and folders are not taken as the user's own to change.
BOOL bSettingFileWritable(LPCWSTR pPath) {
    if (!bSettingFileExists(pPath)) return FALSE;
    DWORD a = GetFileAttributesW(pPath);
    if (a == INVALID_FILE_ATTRIBUTES) return FALSE;
    const DWORD bad = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                      FILE_ATTRIBUTE_DIRECTORY;
    return (a & bad) == 0;
}

// Joins folder, name and extension: "C:\Lib", "A" and "qsf" give "C:\Lib\A.qsf", which is 12
// characters and needs a cchOut of at least 13. The folder should come without a backslash at its
// end, as one is added. A path that does not fit gives FALSE and an empty pOut, never a shortened
// path that could name another file.
BOOL bBuildSettingFilePath(LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut <= 0) return FALSE;
    pOut[0] = 0;
    if (!pFolder || !pName || !pExt) return FALSE;
    std::u16string s = pFolder;
    s += u"\\";
    s += pName;
    s += u".";
    s += pExt;
    if (s.size() >= static_cast<size_t>(cchOut)) return FALSE;
    rx::WCopy(pOut, static_cast<size_t>(cchOut), s);
    return TRUE;
}

// Joins the prefix of this build and the number. pOut must have room for LIB_NAME_CCH characters,
// since no size is passed.
void vBuildPresetName(int n, LPWSTR pOut) {
    // "RUVA62" in the 2000/XP library, "RUVA61" in the NT 4.0 one.
    const char16_t* prefix = RV_PRESET_PREFIX;
    WCHAR num[16];
    wsprintfW(num, u"%d", n);
    std::u16string s = prefix;
    s += num;
    rx::WCopy(pOut, LIB_NAME_CCH, s);
}

// Refuses control characters and those that Windows does not allow in file names. The dot is
// refused as well, which keeps the extension added by bBuildSettingFilePath the only one.
BOOL bIsNameCharAllowed(WCHAR c) {
    if (c < 32 || c == 127) return FALSE;
    for (WCHAR bad : std::u16string_view(u"\\/:*?\"<>|.")) {
        if (c == bad) return FALSE;
    }
    return TRUE;
}

// The name has to pass each character check, fit LIB_NAME_CCH with its terminator and be accepted
// by EntryNameRefusal as a whole file name. The last test is needed because a name can be bad as a
// whole though each of its characters is allowed.
BOOL bIsValidEntryName(LPCWSTR pName) {
    if (!pName || !*pName) return FALSE;
    for (const WCHAR* p = pName; *p; ++p) {
        if (!bIsNameCharAllowed(*p)) return FALSE;
    }
    return Len(pName) < LIB_NAME_CCH && EntryNameRefusal(pName).empty();
}

// ---- index ------------------------------------------------------------------------

BOOL bBuildLibraryProfileKey(LPCWSTR pPrinterName, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut <= 0) return FALSE;
    pOut[0] = 0;
    if (!pPrinterName || !*pPrinterName) return FALSE;
    vBuildUserBaseKey(pOut, cchOut);
    LPCWSTR name = pPrinterName;
    // The leading backslashes of a network printer's name are skipped, since a backslash separates
    // keys in the registry. "\\srv\prt" goes on as "srv\prt", one key inside the other.
    if (name[0] == u'\\' && name[1] == u'\\') name += 2;
    if (!*pOut || !pAppendBounded(pOut, name, cchOut) || !pAppendBounded(pOut, u"\\IP_UIPROFILE", cchOut)) {
        pOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

// The index is a key below the profile key, so bWriteLibraryIndexValues can delete it with all it
// holds while the identity and the folders in the profile key stay.
BOOL bBuildLibraryIndexKey(LPCWSTR pPrinterName, LPWSTR pOut, int cchOut) {
    if (!bBuildLibraryProfileKey(pPrinterName, pOut, cchOut)) return FALSE;
    if (!pAppendBounded(pOut, u"\\Locate Info", cchOut)) {
        pOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

namespace {

// Closes the registry key when the scope ends, which covers the early returns and the turns of the
// slot loops. Objects of this type must not be copied, as both would close the same handle.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

// Reads a text of at most cb bytes into pOut. The default is used when the value is missing, is
// not a REG_SZ, is larger than cb or does not fit cch with its terminator; a text too long is not
// cut.
void vQueryText(HKEY h, LPCWSTR pValue, LPWSTR pOut, DWORD cb, DWORD cch, LPCWSTR pDefault) {
    std::u16string buf(cb / 2 + 1, 0);
    DWORD type = 0, size = cb;
    if (RegQueryValueExW(h, pValue, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The registry may hold a text without a terminator, so one is set where the data ends.
        // The buffer is one character longer than cb for this: 130 bytes give 66 characters, and
        // 10 bytes read put the null at index 5.
        buf[size / 2 < buf.size() ? size / 2 : buf.size() - 1] = 0;
        std::u16string_view v(buf.c_str());
        if (v.size() < cch) {
            rx::WCopy(pOut, cch, v);
            return;
        }
    }
    rx::WCopy(pOut, cch, pDefault);
}

// Leaves *pOut alone on failure. Callers set their default there first and may ignore the result.
BOOL bQueryDword(HKEY h, LPCWSTR pValue, DWORD* pOut) {
    DWORD type = 0, size = sizeof(DWORD), v = 0;
    if (RegQueryValueExW(h, pValue, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return FALSE;
    *pOut = v;
    return TRUE;
}

// A value written, or FALSE with the registry's error as the last error.
BOOL bSetValue(HKEY h, LPCWSTR pValue, DWORD dwType, const void* pData, DWORD cb) {
    const LONG rc = RegSetValueExW(h, pValue, 0, dwType, static_cast<const BYTE*>(pData), cb);
    if (rc == ERROR_SUCCESS) return TRUE;
    // Registry functions return their error and do not set the last error, so it is passed on by
    // hand for bWriteLibraryIndex to pick up.
    SetLastError(static_cast<DWORD>(rc));
    return FALSE;
}

BOOL bSetText(HKEY h, LPCWSTR pValue, LPCWSTR pText) {
    // The size is in bytes and includes the terminator: "qsf" is written as 8 bytes.
    return bSetValue(h, pValue, REG_SZ, pText, static_cast<DWORD>(2 * Len(pText) + 2));
}

BOOL bSetDword(HKEY h, LPCWSTR pValue, DWORD v) { return bSetValue(h, pValue, REG_DWORD, &v, sizeof v); }

void vSlotKeyName(int slot, LPWSTR pOut) { wsprintfW(pOut, u"File Info %02d", slot); }

}  // namespace

// Reads the identity from the profile key and the entries from the index key below it, where Count
// holds the number, Turn the slot for each position and "File Info nn" one key for each slot.
// FALSE means that there is no profile key to read. A profile without an index is a library with
// no entries and gives TRUE.
BOOL bReadLibraryIndex(LPCWSTR pPrinterName, LIBRARYINDEX* pIndex) {
    if (!pIndex) return FALSE;
    std::memset(pIndex, 0, sizeof(*pIndex));
    // Set before anything can fail, so that a slot without a key in the registry still has a
    // usable extension.
    for (auto& s : pIndex->aSlots) rx::WCopy(s.szExt, LIB_EXT_CCH, u"qsf");
    WCHAR profile[LIB_KEY_CCH], index[LIB_KEY_CCH];
    if (!bBuildLibraryProfileKey(pPrinterName, profile, LIB_KEY_CCH) ||
        !bBuildLibraryIndexKey(pPrinterName, index, LIB_KEY_CCH))
        return FALSE;
    Key prof;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, profile, 0, KEY_READ, &prof.h) != ERROR_SUCCESS) return FALSE;
    LIBRARYIDENTITY& id = pIndex->id;
    vQueryText(prof.h, u"Manufacture", id.szManufacturer, 130, LIB_ID_CCH, u"");
    vQueryText(prof.h, u"Product", id.szProduct, 130, LIB_ID_CCH, u"");
    vQueryText(prof.h, u"System", id.szSystem, 130, LIB_ID_CCH, u"");
    vQueryText(prof.h, u"Model", id.szModel, 130, LIB_ID_CCH, u"");
    vQueryText(prof.h, u"Version", id.szVersion, 130, LIB_ID_CCH, u"");
    bQueryDword(prof.h, u"DrvVersion", &id.dwVersionNumber);
    bQueryDword(prof.h, u"UsetVersion", &id.dwUsetVersion);
    vQueryText(prof.h, u"DrvLanguage", id.szLanguage, 130, LIB_ID_CCH, u"");
    vQueryText(prof.h, u"DrvMachineDestination", id.szDestination, 130, LIB_ID_CCH, u"");
    pIndex->bHasIdentity = id.szManufacturer[0] != 0;

    Key loc;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, index, 0, KEY_READ, &loc.h) != ERROR_SUCCESS) return TRUE;
    {
        Key count;
        if (RegOpenKeyExW(loc.h, u"Count", 0, KEY_READ, &count.h) == ERROR_SUCCESS)
            bQueryDword(count.h, u"count", &pIndex->dwCount);
    }
    // Only n is limited to the table. dwCount keeps the number as it was read, so code that walks
    // the entries has to apply the limit again, as bWriteLibraryIndex does.
    DWORD n = pIndex->dwCount < LIB_MAX_ENTRIES ? pIndex->dwCount : LIB_MAX_ENTRIES;
    {
        Key turn;
        if (RegOpenKeyExW(loc.h, u"Turn", 0, KEY_READ, &turn.h) == ERROR_SUCCESS) {
            for (DWORD i = 0; i < n; ++i) {
                WCHAR name[16];
                wsprintfW(name, u"%d", static_cast<int>(i));
                DWORD v = i;
                // A position that is missing, or that points outside the table, falls back to the
                // slot of its own number. Each of the first n positions is therefore a valid index
                // into aSlots.
                if (bQueryDword(turn.h, name, &v) && v < LIB_MAX_ENTRIES) pIndex->adwTurn[i] = v;
                else pIndex->adwTurn[i] = i;
            }
        } else {
            for (DWORD i = 0; i < n; ++i) pIndex->adwTurn[i] = i;
        }
    }
    // Goes through all slots and not only those in the turn. A slot without a key stays zeroed
    // apart from its extension.
    for (int slot = 0; slot < LIB_MAX_ENTRIES; ++slot) {
        LIBRARYSLOT& s = pIndex->aSlots[slot];
        WCHAR name[24];
        vSlotKeyName(slot, name);
        Key info;
        if (RegOpenKeyExW(loc.h, name, 0, KEY_READ, &info.h) != ERROR_SUCCESS) continue;
        DWORD kind = 0;
        if (!bQueryDword(info.h, u"File Type", &kind)) continue;  // a preset without a place
        s.dwKind = kind;
        vQueryText(info.h, u"Path", s.szFolder, 520, MAX_PATH, u"");
        vQueryText(info.h, u"Name", s.szName, 130, LIB_NAME_CCH, u"");
        vQueryText(info.h, u"Extent", s.szExt, 22, LIB_EXT_CCH, u"qsf");
        DWORD damaged = 0;
        if (!bQueryDword(info.h, u"Damaged", &damaged)) damaged = 0;
        // Brings the stored number to one of three states: 0 and 2 stay as they are, and any other
        // number, such as 5, becomes 1.
        s.dwDamaged = damaged == 2 ? 2 : damaged != 0 ? 1 : 0;
        DWORD unwritten = 0;
        s.dwUnwritten = bQueryDword(info.h, u"Unwritten", &unwritten) && unwritten != 0 ? 1 : 0;
    }
    return TRUE;
}

namespace {

// Writes the identity and then builds the index anew. It may return in the middle, after the old
// index has been deleted, so it must run inside the transaction that bWriteLibraryIndex opens.
BOOL bWriteLibraryIndexValues(LPCWSTR pPrinterName, const LIBRARYINDEX* pIndex) {
    WCHAR profile[LIB_KEY_CCH], index[LIB_KEY_CCH];
    if (!bBuildLibraryProfileKey(pPrinterName, profile, LIB_KEY_CCH) ||
        !bBuildLibraryIndexKey(pPrinterName, index, LIB_KEY_CCH))
        return FALSE;
    Key prof;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, profile, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &prof.h, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    const LIBRARYIDENTITY& id = pIndex->id;
    BOOL ok = TRUE;
    ok &= bSetText(prof.h, u"Manufacture", id.szManufacturer);
    ok &= bSetText(prof.h, u"Product", id.szProduct);
    ok &= bSetText(prof.h, u"System", id.szSystem);
    ok &= bSetText(prof.h, u"Model", id.szModel);
    ok &= bSetText(prof.h, u"Version", id.szVersion);
    ok &= bSetDword(prof.h, u"DrvVersion", id.dwVersionNumber);
    ok &= bSetDword(prof.h, u"UsetVersion", id.dwUsetVersion);
    ok &= bSetText(prof.h, u"DrvLanguage", id.szLanguage);
    ok &= bSetText(prof.h, u"DrvMachineDestination", id.szDestination);

    // The index is rewritten whole, so that no stale position or slot stays.
    RegDeleteTreeW(HKEY_CURRENT_USER, index);
    Key loc;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, index, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &loc.h, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    // The same limit as on reading, and here the limited number is what is stored, so Count and
    // Turn agree.
    DWORD n = pIndex->dwCount < LIB_MAX_ENTRIES ? pIndex->dwCount : LIB_MAX_ENTRIES;
    {
        Key count;
        if (RegCreateKeyExW(loc.h, u"Count", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &count.h, nullptr) !=
            ERROR_SUCCESS)
            return FALSE;
        ok &= bSetDword(count.h, u"count", n);
    }
    Key turn;
    if (RegCreateKeyExW(loc.h, u"Turn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &turn.h, nullptr) != ERROR_SUCCESS)
        return FALSE;
    for (DWORD i = 0; i < n; ++i) {
        DWORD slot = pIndex->adwTurn[i];
        // Checked before aSlots is indexed. One bad position fails the whole write, and the
        // transaction then keeps the old index.
        if (slot >= LIB_MAX_ENTRIES) return FALSE;
        WCHAR name[24];
        wsprintfW(name, u"%d", static_cast<int>(i));
        ok &= bSetDword(turn.h, name, slot);
        // Only slots that the turn names are written. To take an entry out it is enough to drop it
        // from adwTurn and lower dwCount; its slot key is not made again.
        const LIBRARYSLOT& s = pIndex->aSlots[slot];
        vSlotKeyName(static_cast<int>(slot), name);
        Key info;
        if (RegCreateKeyExW(loc.h, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &info.h, nullptr) != ERROR_SUCCESS)
            return FALSE;
        ok &= bSetText(info.h, u"Path", s.szFolder);
        ok &= bSetText(info.h, u"Name", s.szName);
        ok &= bSetText(info.h, u"Extent", s.szExt[0] ? s.szExt : u"qsf");
        ok &= bSetDword(info.h, u"File Type", s.dwKind);
        // Zero is not stored for either mark, because bReadLibraryIndex takes a missing value as
        // zero.
        if (s.dwDamaged) ok &= bSetDword(info.h, u"Damaged", s.dwDamaged == 2 ? 2 : 1);
        if (s.dwUnwritten) ok &= bSetDword(info.h, u"Unwritten", 1);
    }
    return ok ? TRUE : FALSE;
}

}  // namespace

// Wraps the writing in a registry transaction and, on success, looks for a file that shows the
// library to be in use again. After a failed write or a failed end of the transaction, the last
// error says why, for texts such as LibraryNotStoredText.
BOOL bWriteLibraryIndex(LPCWSTR pPrinterName, const LIBRARYINDEX* pIndex) {
    if (!pIndex) return FALSE;
    // The old index goes and the new one comes in one: a write that fails
    // (the disk full) leaves the index as it was, whole.
    if (RxRegBeginTransaction() != ERROR_SUCCESS) return FALSE;
    // A default reason, since some of the early returns set no last error. Without it, an error
    // left over from an earlier call would be reported.
    SetLastError(ERROR_WRITE_FAULT);
    const BOOL written = bWriteLibraryIndexValues(pPrinterName, pIndex);
    // Taken before the transaction is ended, as that call may change the last error.
    const DWORD error = GetLastError();
    const LONG end = RxRegEndTransaction(written);
    if (written && end == ERROR_SUCCESS) {
        // A setting file of the person's own registered again, and in its
        // place: what went of their library with a registry lost is made
        // good. A new entry whose file is written after the index (a save
        // that may yet be stopped before its file is there) ends nothing
        // until the index says it is written.
        for (DWORD i = 0; i < pIndex->dwCount && i < LIB_MAX_ENTRIES; ++i) {
            const DWORD slot = pIndex->adwTurn[i];
            if (slot >= LIB_MAX_ENTRIES) continue;
            const LIBRARYSLOT& s = pIndex->aSlots[slot];
            WCHAR path[MAX_PATH];
            // Reports the library made good only for an entry of kind 1 or 2 that is neither
            // damaged nor still unwritten and whose file is found. One such entry is enough, so
            // the loop ends there.
            if ((s.dwKind == 1 || s.dwKind == 2) && !s.dwUnwritten && !s.dwDamaged &&
                bBuildSettingFilePath(s.szFolder, s.szName, s.szExt[0] ? s.szExt : u"qsf", path, MAX_PATH) &&
                bSettingFileExists(path)) {
                rx::MadeGood("library", rx::LossScope::OfPerson(rx::UserName()));
                break;
            }
        }
        return TRUE;
    }
    // The values may have been written and only the end of the transaction have failed; then the
    // reason is what that call returned.
    SetLastError(!written ? error : static_cast<DWORD>(end));
    return FALSE;
}

// FALSE covers a missing value, an empty one and one too long for pOut, and in each case pOut is
// empty.
BOOL bReadLibraryFolder(LPCWSTR pPrinterName, LPCWSTR pValue, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut <= 0) return FALSE;
    pOut[0] = 0;
    WCHAR profile[LIB_KEY_CCH];
    if (!bBuildLibraryProfileKey(pPrinterName, profile, LIB_KEY_CCH)) return FALSE;
    Key prof;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, profile, 0, KEY_READ, &prof.h) != ERROR_SUCCESS) return FALSE;
    vQueryText(prof.h, pValue, pOut, static_cast<DWORD>(2 * cchOut), static_cast<DWORD>(cchOut), u"");
    return pOut[0] != 0;
}

// Creates the profile key if needed, so a folder can be remembered before any index has been
// written. Registry errors are left as the last error.
BOOL bWriteLibraryFolder(LPCWSTR pPrinterName, LPCWSTR pValue, LPCWSTR pFolder) {
    WCHAR profile[LIB_KEY_CCH];
    if (!pFolder || !bBuildLibraryProfileKey(pPrinterName, profile, LIB_KEY_CCH)) return FALSE;
    Key prof;
    const LONG rc =
        RegCreateKeyExW(HKEY_CURRENT_USER, profile, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &prof.h, nullptr);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    return bSetText(prof.h, pValue, pFolder);
}

// ---- acceptance --------------------------------------------------------------------

namespace {

// The text of a message id with up to four %s arguments (an id without a
// text gives the arguments alone, so that the message still names them).
std::u16string FormatMessageText(UINT id, LPCWSTR a = nullptr, LPCWSTR b = nullptr, LPCWSTR c = nullptr,
                                 LPCWSTR d = nullptr) {
    // Replaces only %s, in order. An argument is put in as it stands, so a file name that holds
    // "%s" is not expanded again. A null argument leaves its place empty but still uses up its
    // turn, and any %s after the fourth gives nothing.
    LPCWSTR fmt = GetResourceString(id);
    std::u16string out;
    LPCWSTR args[4] = {a, b, c, d};
    int next = 0;
    if (!fmt || !*fmt) {
        for (LPCWSTR x : args) {
            if (!x) continue;
            if (!out.empty()) out += u" ";
            out += x;
        }
        return out;
    }
    for (const WCHAR* p = fmt; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            if (next < 4 && args[next]) out += args[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

LPCWSTR Caption() {
    LPCWSTR c = GetResourceString(21102);
    return c && *c ? c : u"";
}

// Returns the code it was given, so that a check can show its message and leave in one statement.
int Refuse(HWND hWnd, const std::u16string& text, int code) {
    MessageBoxW(hWnd, text.c_str(), Caption(), MB_OK | MB_ICONINFORMATION);
    return code;
}

}  // namespace

// An empty result means that the name is accepted. Otherwise it is the message to show, with the
// fault that the name check reported.
std::u16string EntryNameRefusal(LPCWSTR pName) {
    // The file's name as it is made: the entry's name and ".qsf".
    const std::u16string file = std::u16string(pName ? pName : u"") + u".qsf";
    rxpi::WINNAMEFAULT fault{};
    if (rxpi::iCheckWindowsName(file.c_str(), &fault) == WINNAME_OK) return {};
    return FormatMessageText(25736, rxpi::WindowsNameFaultText(file.c_str(), fault).c_str());
}

// Gives the reason in a form that fits inside another sentence: the full stop and line break at
// the end of the system's text are removed, so "Access is denied." loses its dot. An error without
// a text becomes its number, such as "error 112".
std::u16string SystemErrorText(DWORD dwError) {
    WCHAR text[512] = {};
    // Inserts have to be ignored because no arguments are passed, while some system texts contain
    // placeholders.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, text,
                             512, nullptr);
    while (n > 0 && (text[n - 1] == u'\r' || text[n - 1] == u'\n' || text[n - 1] == u' ' || text[n - 1] == u'.')) --n;
    if (n == 0) {
        WCHAR code[32];
        wsprintfW(code, u"error %lu", static_cast<unsigned long>(dwError));
        return code;
    }
    return std::u16string(text, n);
}

std::u16string LibraryNotStoredText(DWORD dwError) {
    return FormatMessageText(25796, SystemErrorText(dwError).c_str());
}

std::u16string LibraryNotStoredAfterFileText(DWORD dwError) {
    return FormatMessageText(25868, SystemErrorText(dwError).c_str());
}

namespace {

// A folder as the messages show it: a drive alone as its root ("X:\\").
std::u16string ShownFolder(LPCWSTR pFolder) {
    std::u16string folder = pFolder ? pFolder : u"";
    // A drive letter and colon alone mean the current folder on that drive, so the backslash also
    // makes the room query ask about the root.
    if (folder.size() == 2 && folder[1] == u':') folder += u'\\';
    return folder;
}

// The room left on the disk of a folder, in KB ("?" when it cannot be asked).
std::u16string RoomKB(const std::u16string& folder) {
    ULARGE_INTEGER room{};
    // The first number the call returns is the room this user may use, which a quota can make
    // smaller than the free space of the disk. It is rounded down, so 1023 bytes show as 0.
    return GetDiskFreeSpaceExW(folder.c_str(), &room, nullptr, nullptr)
               ? rx::FromUtf8(std::to_string(room.QuadPart / 1024))
               : std::u16string(u"?");
}

}  // namespace

std::u16string SettingFileDiskFullText(LPCWSTR pFolder, DWORD dwError) {
    const std::u16string folder = ShownFolder(pFolder);
    return FormatMessageText(25869, folder.c_str(), SystemErrorText(dwError).c_str(), RoomKB(folder).c_str());
}

// Removes the backslashes at the end but keeps that of a root such as "C:\", which has 3
// characters. This is the form ShownFolder gives, so that WarnWriteFailure can compare the two.
// The result is empty if the system names no folder.
std::u16string LibraryTemporaryFolder() {
    WCHAR dir[MAX_PATH] = {};
    std::u16string folder = GetTempPathW(MAX_PATH, dir) ? dir : u"";
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    return folder;
}

// Chooses a text for a full disk that names the folder and the room left. Other errors, or a full
// disk with no folder known, go to WarnFailure.
void WarnWriteFailure(HWND hWnd, UINT uCaption, UINT uText, DWORD dwError, LPCWSTR pFolder, LPCWSTR pFile,
                      int nWrite) {
    if (dwError != ERROR_DISK_FULL || !pFolder || !*pFolder) {
        WarnFailure(hWnd, uCaption, uText, dwError);
        return;
    }
    const std::u16string folder = ShownFolder(pFolder), reason = SystemErrorText(dwError), kb = RoomKB(folder);
    // A full temporary folder gets texts of its own, as it may lie on another disk than the
    // library and the user has to make room there.
    const bool temporary = rx::WIEquals(folder, LibraryTemporaryFolder());
    const std::u16string file = pFile ? pFile : u"";
    std::u16string text;
    if (nWrite == LIB_WRITE_SAVE)
        text = temporary ? FormatMessageText(25910, folder.c_str(), reason.c_str(), kb.c_str())
                         : SettingFileDiskFullText(folder.c_str(), dwError);
    else
        text = FormatMessageText(temporary ? 25911 : 25912, file.c_str(), folder.c_str(), reason.c_str(), kb.c_str());
    LPCWSTR caption = GetResourceString(uCaption);
    MessageBoxW(hWnd, text.c_str(), caption ? caption : u"", MB_OK | MB_ICONWARNING);
}

// Shows uText for any error but a full disk, and the reason is then not part of the message. A
// full disk replaces uText, with the folder and its room if a folder was given and with the
// system's reason alone if not.
void WarnFailure(HWND hWnd, UINT uCaption, UINT uText, DWORD dwError, LPCWSTR pFolder) {
    const bool full = dwError == ERROR_DISK_FULL;
    const std::u16string text = !full                 ? FormatMessageText(uText)
                                : pFolder && *pFolder ? SettingFileDiskFullText(pFolder, dwError)
                                                      : FormatMessageText(25798, SystemErrorText(dwError).c_str());
    LPCWSTR caption = GetResourceString(uCaption);
    MessageBoxW(hWnd, text.c_str(), caption ? caption : u"", MB_OK | MB_ICONWARNING);
}

namespace {

// A text of a file as a message shows it: control characters as "?".
std::u16string Shown(LPCWSTR p) {
    std::u16string s = p ? p : u"";
    for (char16_t& c : s)
        if (c < 32 || c == 127) c = u'?';
    return s;
}

}  // namespace

// Puts the message together from the path, what is wrong and what follows from it. The second part
// depends on the kind of fault, the last one on why the file was being checked. A null pFault is
// treated as a zeroed one.
std::u16string DamagedFileText(LPCWSTR pPath, const SETFILEFAULT* pFault, int nWhy) {
    const SETFILEFAULT none = {};
    const SETFILEFAULT& f = pFault ? *pFault : none;
    WCHAR value[16], capacity[16];
    wsprintfW(value, u"%ld", static_cast<long>(f.lValue));
    wsprintfW(capacity, u"%ld", static_cast<long>(f.lCapacity));
    std::u16string what;
    switch (f.wKind) {
    case SETFILE_FAULT_FOREIGN: what = FormatMessageText(25772); break;
    case SETFILE_FAULT_CUT: what = FormatMessageText(25773); break;
    case SETFILE_FAULT_SECTION: what = FormatMessageText(25774, f.szSection); break;
    case SETFILE_FAULT_MISSING:
        // A value of the driver information names what it leaves incomplete.
        what = FormatMessageText(lstrcmpW(f.szSection, kSectionDriverInfo) == 0 ? 25769 : 25775, f.szKey,
                                 f.szSection);
        break;
    case SETFILE_FAULT_VALUE: what = FormatMessageText(25776, f.szKey, f.szSection); break;
    case SETFILE_FAULT_COUNT: what = FormatMessageText(25777, f.szKey, f.szSection, value, capacity); break;
    case SETFILE_FAULT_NO_COPY: what = FormatMessageText(25797, f.szKey); break;
    case SETFILE_FAULT_GONE: what = FormatMessageText(25866); break;
    case SETFILE_FAULT_LINE: what = FormatMessageText(25890, value, Shown(f.szKey).c_str()); break;
    default: what = FormatMessageText(25771); break;
    }
    std::u16string text = FormatMessageText(25770, pPath ? pPath : u"", what.c_str());
    const bool gone = f.wKind == SETFILE_FAULT_GONE;
    // The closing sentence depends on nWhy. For a kept entry it also matters whether the file is
    // gone or only damaged; for the other reasons it does not.
    text += FormatMessageText(nWhy == LIB_CHECK_REGISTERING ? 25779
                              : nWhy == LIB_CHECK_KEPT      ? (gone ? 25867 : 25794)
                                                            : 25778);
    return text;
}

// Lists the values that could not be taken from a file, one line for each, with the value used
// instead where there is one. The named values are filtered by taken, and a null taken keeps them
// all. An empty result means that there is nothing to tell.
std::u16string UnreadValuesText(LPCWSTR pPath, const SETFILEUNREAD* pUnread,
                                const std::function<bool(SHORT sRecall)>& taken,
                                const std::function<std::u16string(WORD wParamId, LPCWSTR pNumber)>& valueName) {
    if (!pUnread || pUnread->cValues == 0) return std::u16string();
    std::u16string lines;
    WORD named = 0;
    for (WORD i = 0; i < pUnread->cNamed && i < SETFILE_UNREAD_NAMED; ++i) {
        const auto& v = pUnread->aValue[i];
        if (taken && !taken(v.sRecall)) continue;
        // A value of an option parameter goes by its option's name too.
        auto name = [&](LPCWSTR number) {
            return valueName && v.wParamId ? Shown(valueName(v.wParamId, number).c_str()) : std::u16string();
        };
        std::u16string text = u"\"" + Shown(v.szText) + u"\"";
        // For these reasons the value stands for an option, so the option's name is shown beside
        // the number if valueName knows it. Without a parameter id or a name, the text from the
        // file is shown alone.
        const bool option = v.wWhy == SETFILE_UNREAD_RANGE || v.wWhy == SETFILE_UNREAD_NOT_OFFERED ||
                            v.wWhy == SETFILE_UNREAD_MISSING;
        if (option && !name(v.szText).empty()) text += u" (" + name(v.szText) + u")";
        const std::u16string now = option && !name(v.szNow).empty() ? name(v.szNow) : Shown(v.szNow);
        std::u16string why;
        WCHAR chars[16];
        // lValue serves several reasons as a number: for a cut text and for the two faults of a
        // count it is put into the message.
        wsprintfW(chars, u"%ld", static_cast<long>(v.lValue));
        switch (v.wWhy) {
        case SETFILE_UNREAD_NUMBER_DEFAULT: why = FormatMessageText(25885, Shown(v.szNow).c_str()); break;
        case SETFILE_UNREAD_TEXT_CUT: why = FormatMessageText(25886, chars, Shown(v.szNow).c_str()); break;
        case SETFILE_UNREAD_RANGE: why = FormatMessageText(25887, now.c_str()); break;
        case SETFILE_UNREAD_NOT_OFFERED: why = FormatMessageText(25888, now.c_str()); break;
        case SETFILE_UNREAD_COUNT: why = FormatMessageText(25889); break;
        case SETFILE_UNREAD_MISSING: why = FormatMessageText(25893, now.c_str()); break;
        case SETFILE_UNREAD_COUNT_WRONG: why = FormatMessageText(25895, chars); break;
        case SETFILE_UNREAD_COUNT_MISSING: why = FormatMessageText(25896, chars); break;
        case SETFILE_UNREAD_SECTION: break;
        default: why = FormatMessageText(25884); break;
        }
        // A value the file lacks is named by its key, a section by its name.
        if (v.wWhy == SETFILE_UNREAD_SECTION)
            lines += u"\n" + FormatMessageText(25894, Shown(v.szSection).c_str());
        else if (v.wWhy == SETFILE_UNREAD_MISSING || v.wWhy == SETFILE_UNREAD_COUNT_MISSING)
            lines += u"\n" + FormatMessageText(25892, Shown(v.szKey).c_str(), Shown(v.szSection).c_str());
        else
            lines += u"\n" + FormatMessageText(25861, Shown(v.szKey).c_str(), text.c_str(), Shown(v.szSection).c_str());
        lines += why;
        ++named;
    }
    // Values beyond the named ones are counted whatever their group.
    const WORD more = static_cast<WORD>(pUnread->cValues > pUnread->cNamed ? pUnread->cValues - pUnread->cNamed : 0);
    if (named == 0 && more == 0) return std::u16string();
    if (more > 0) {
        WCHAR count[16];
        wsprintfW(count, u"%u", static_cast<unsigned>(more));
        lines += u"\n" + FormatMessageText(25864, count);
    }
    return FormatMessageText(25860, pPath ? pPath : u"", lines.c_str());
}

// Tells which output method the recalled settings had and which one is used now. Numbers other
// than 2, 3 and 4 share one name. Method 2 has a message of its own.
std::u16string RecalledOutputMethodText(SHORT sMethod, SHORT sNow) {
    auto name = [](SHORT m) -> std::u16string {
        const UINT id = m == 2 ? 20025 : m == 3 ? 20020 : m == 4 ? 20021 : 20019;
        LPCWSTR p = GetResourceString(id);
        return p ? p : u"";
    };
    const std::u16string was = name(sMethod), now = name(sNow);
    return FormatMessageText(sMethod == 2 ? 25862 : 25863, was.c_str(), now.c_str(), was.c_str());
}

// Hands back nCode, so that a caller can show the message and return its own result in one
// statement.
int nRefuseDamagedFile(HWND hWnd, LPCWSTR pPath, const SETFILEFAULT* pFault, int nWhy, int nCode) {
    LPCWSTR caption = GetResourceString(nWhy == LIB_CHECK_REGISTERING ? 21106 : 21102);
    MessageBoxW(hWnd, DamagedFileText(pPath, pFault, nWhy).c_str(), caption ? caption : u"",
                MB_OK | MB_ICONWARNING);
    return nCode;
}

// Compares the file's identity with the library's in a fixed order: system, model, language,
// destination, version. The first difference decides and shows its message, so at most one box
// appears. All but the version are final. Neither pLibrary nor pFile may be null.
int nAcceptSettingFile(HWND hWnd, const LIBRARYIDENTITY* pLibrary, LIBRARYIDENTITY* pFile, LPCWSTR pDisplayName,
                       int nWhy, BOOL* pbChanged) {
    if (pbChanged) *pbChanged = FALSE;
    LPCWSTR name = pDisplayName ? pDisplayName : u"";
    if (!rx::WIEquals(pFile->szSystem, pLibrary->szSystem))
        return Refuse(hWnd, FormatMessageText(25733, name, pFile->szSystem, pLibrary->szSystem), LIB_LOAD_SYSTEM);
    if (!rx::WIEquals(pFile->szModel, pLibrary->szModel))
        return Refuse(hWnd, FormatMessageText(25732, name, pFile->szModel, pLibrary->szModel), LIB_LOAD_MODEL);
    if (!rx::WIEquals(pFile->szLanguage, pLibrary->szLanguage))
        return Refuse(hWnd, FormatMessageText(25735, name), LIB_LOAD_LANGUAGE);
    // A destination of "0" in the file fits any library. Otherwise a difference is refused with
    // the same text as one of the language, but with its own code.
    if (!rx::WIEquals(pFile->szDestination, pLibrary->szDestination) &&
        !rx::WIEquals(pFile->szDestination, u"0"))
        return Refuse(hWnd, FormatMessageText(25735, name), LIB_LOAD_DESTINATION);
    if (!rx::WIEquals(pFile->szVersion, pLibrary->szVersion)) {
        std::u16string text = FormatMessageText(25734, name, pFile->szVersion, pLibrary->szVersion);
        // A read-only file could not take the new version, so it is refused without a question.
        // The text added depends on whether the file is being opened or checked for another
        // reason.
        if (pFile->wKind == LIB_KIND_READONLY) {
            if (nWhy == LIB_CHECK_OPENING) {
                text += FormatMessageText(25709);
                text += FormatMessageText(25710);
            } else {
                text += FormatMessageText(25711);
            }
            return Refuse(hWnd, text, LIB_LOAD_VERSION_READONLY);
        }
        text += FormatMessageText(25712);
        text += FormatMessageText(25713);
        if (MessageBoxW(hWnd, text.c_str(), Caption(), MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return LIB_LOAD_VERSION_DECLINED;
        rx::WCopy(pFile->szVersion, LIB_ID_CCH, pLibrary->szVersion);
        if (pbChanged) *pbChanged = TRUE;
    }
    return LIB_LOAD_OK;
}
