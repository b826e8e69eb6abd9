// Narrow file calls of the installer: folder listings, attributes, deletion.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

// With length -1 the count includes the terminator, so "abc" gives n = 4 and the result is cut
// back to 3 units. Null and failed conversions both give an empty string.
std::u16string Wide(LPCSTR s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// Goes through UTF-16 because the code page conversion starts from wide text. The terminator is
// counted and dropped as in Wide.
std::string Ansi(const std::string& utf8) {
    std::u16string w = rx::FromUtf8(utf8);
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

// Folds ASCII letters only; other bytes compare exactly.
int Fold(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// '*' and '?' without regard to case; "*.*" is every name.
bool Matches(const char* pat, const char* name) {
    // The recursion passes through here too, so a remaining "*.*" accepts any rest: "a*.*" matches
    // "abc" although it has no dot.
    if (!std::strcmp(pat, "*.*") || !std::strcmp(pat, "*")) return true;
    if (*pat == 0) return *name == 0;
    // The star either matches nothing and is dropped, or takes one character and stays for the
    // next.
    if (*pat == '*') return Matches(pat + 1, name) || (*name && Matches(pat, name + 1));
    if (!*name) return false;
    if (*pat == '?' || Fold(static_cast<unsigned char>(*pat)) == Fold(static_cast<unsigned char>(*name)))
        return Matches(pat + 1, name + 1);
    return false;
}

// One folder entry, gathered while the search is opened. The wide search uses it as well but
// leaves name empty and keeps the UTF-16 name beside it.
struct Entry {
    std::string name;  // ANSI
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME written{};
};

// The complete result of one search; next is the index of the entry to hand out next.
struct Finder {
    std::vector<Entry> entries;
    size_t next = 0;
};

// Takes void* because it is handed to RxCreateObjectHandle together with the finder. The delete
// must use the type that was allocated, hence a separate one for FinderW.
void CloseFinder(void* p) { delete static_cast<Finder*>(p); }

// FILETIME counts 100 ns ticks from 1601, Unix time counts seconds from 1970. The sum shifts the
// start by 11644473600 seconds, so t = 0 becomes 116444736000000000 ticks, split into low and high
// halves.
FILETIME ToFileTime(time_t t) {
    uint64_t v = (static_cast<uint64_t>(t) + 11644473600ull) * 10000000ull;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

void Fill(const Entry& e, WIN32_FIND_DATAA* d) {
    std::memset(d, 0, sizeof *d);
    d->dwFileAttributes = e.attributes;
    // Only the modification time is collected, so it stands in for creation and last access too.
    d->ftLastWriteTime = d->ftCreationTime = d->ftLastAccessTime = e.written;
    // The size is split into 32-bit halves: 5 GiB (5368709120) gives high 1 and low 1073741824.
    d->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(e.size);
    // The memset above supplies the terminator, since strncpy writes none when the name fills the
    // limit. Longer names are cut to MAX_PATH - 1 bytes.
    std::strncpy(d->cFileName, e.name.c_str(), MAX_PATH - 1);
}

// With follow false a link is described itself rather than its target; every caller here asks for
// that. INVALID_FILE_ATTRIBUTES means the stat call failed.
DWORD AttributesOf(const std::string& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD a = 0;
    if (S_ISLNK(st.st_mode)) {
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target {};
        // A link to a folder carries the directory bit as well. A dangling link fails this stat
        // and stays a plain reparse point.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
        return a;
    }
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    // NORMAL is reported only when no other attribute is set.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

// Reads the whole folder now and keeps the matches; FindNextFileA only walks that list, so later
// changes to the folder don't show up in a running search.
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* data) {
    if (!lpFileName || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string search(lpFileName);
    size_t sep = search.find_last_of("\\/");
    // Splits at the last separator of either kind: "C:\dir\*.txt" searches "C:\dir" for "*.txt".
    // Without a separator the whole text is the pattern, applied to the current folder.
    std::string folderWin = sep == std::string::npos ? "." : search.substr(0, sep);
    std::string pattern = sep == std::string::npos ? search : search.substr(sep + 1);
    std::string folder = rx::MapPath(std::u16string_view(Wide(folderWin.c_str())));
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto finder = std::make_unique<Finder>();
    while (dirent* e = ::readdir(d)) {
        std::string name = Ansi(e->d_name);
        if (!Matches(pattern.c_str(), name.c_str())) continue;
        Entry en;
        en.name = name;
        // Built from the name as the file system gave it, because the ANSI form may have lost
        // characters and would then not lead back to the file.
        std::string full = folder + "/" + e->d_name;
        en.attributes = AttributesOf(full, false);
        // The entry can disappear between readdir and the stat call; it is then left out instead
        // of failing the search.
        if (en.attributes == INVALID_FILE_ATTRIBUTES) continue;
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0) {
            // Folders, links and other special files report size 0.
            en.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            en.written = ToFileTime(st.st_mtime);
        }
        finder->entries.push_back(std::move(en));
    }
    ::closedir(d);
    if (finder->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(finder->entries[0], data);
    // Entry 0 has just been returned, so FindNextFileA starts at 1.
    finder->next = 1;
    HANDLE h = RxCreateObjectHandle("findfile", finder.get(), CloseFinder);
    if (!h) return INVALID_HANDLE_VALUE;
    // The handle owns the finder from here on. Until it exists the unique_ptr keeps ownership, so
    // a failed creation frees the list.
    finder.release();
    return h;
}

// The "findfile" tag has to agree with the cast, as Finder and FinderW hold different entries. At
// the end next stays put, so repeated calls keep returning ERROR_NO_MORE_FILES.
BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data) {
    auto* f = static_cast<Finder*>(RxObjectFromHandle(h, "findfile"));
    if (!f || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (f->next >= f->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(f->entries[f->next++], data);
    return TRUE;
}

// Serves narrow and wide searches alike, so a handle under either tag is accepted; others are
// refused before CloseHandle.
BOOL FindClose(HANDLE h) {
    if (!RxObjectFromHandle(h, "findfile") && !RxObjectFromHandle(h, "findfilew")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::string p = rx::MapPath(std::u16string_view(Wide(lpFileName)));
    DWORD a = p.empty() ? INVALID_FILE_ATTRIBUTES : AttributesOf(p, false);
    if (a == INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_FILE_NOT_FOUND);
    return a;
}

// Only the read-only bit has an effect; other attributes are accepted and ignored.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD attrs) {
    std::string p = rx::MapPath(std::u16string_view(Wide(lpFileName)));
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (S_ISLNK(st.st_mode)) return TRUE;  // a link has no attributes of its own here
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only removes write permission for everyone, clearing it gives it back to the
    // owner alone: 0664 becomes 0444, and then 0644.
    mode = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(p.c_str(), mode) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// The temporary string lives until the end of the full expression, so its pointer stays valid
// throughout the wide call.
BOOL DeleteFileA(LPCSTR lpFileName) { return DeleteFileW(Wide(lpFileName).c_str()); }

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    return CopyFileW(Wide(lpExistingFileName).c_str(), Wide(lpNewFileName).c_str(), bFailIfExists);
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) { return RemoveDirectoryW(Wide(lpPathName).c_str()); }

// ---- wide forms ---------------------------------------------------------------

namespace {

// Same rules as Matches, on UTF-16 units. The views are shortened step by step without copying,
// and an empty view plays the part of the terminator.
bool MatchesW(std::u16string_view pat, std::u16string_view name) {
    if (pat == u"*.*" || pat == u"*") return true;
    if (pat.empty()) return name.empty();
    if (pat[0] == u'*') return MatchesW(pat.substr(1), name) || (!name.empty() && MatchesW(pat, name.substr(1)));
    if (name.empty()) return false;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (pat[0] == u'?' || fold(pat[0]) == fold(name[0])) return MatchesW(pat.substr(1), name.substr(1));
    return false;
}

// Pairs the UTF-16 name with the entry's other data, so names don't pass through the ANSI code
// page.
struct FinderW {
    std::vector<std::pair<std::u16string, Entry>> entries;
    size_t next = 0;
};

void CloseFinderW(void* p) { delete static_cast<FinderW*>(p); }

void FillW(const std::pair<std::u16string, Entry>& e, WIN32_FIND_DATAW* d) {
    std::memset(d, 0, sizeof *d);
    d->dwFileAttributes = e.second.attributes;
    d->ftLastWriteTime = d->ftCreationTime = d->ftLastAccessTime = e.second.written;
    d->nFileSizeHigh = static_cast<DWORD>(e.second.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(e.second.size);
    rx::WCopy(d->cFileName, MAX_PATH, e.first);
}

}  // namespace

// Works like FindFirstFileA, with names matched and kept in UTF-16. The result is again a fixed
// list taken at the time of the call.
HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* data) {
    if (!lpFileName || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string search(lpFileName);
    size_t sep = search.find_last_of(u"\\/");
    std::u16string folderWin = sep == std::u16string::npos ? u"." : search.substr(0, sep);
    // Cutting "C:\*.txt" at the separator leaves "C:", which in Windows means the drive's current
    // folder; the backslash makes it the root again.
    if (folderWin.size() == 2 && folderWin[1] == u':') folderWin += u'\\';
    std::u16string pattern = sep == std::u16string::npos ? search : search.substr(sep + 1);
    std::string folder = rx::MapPath(std::u16string_view(folderWin));
    // A path that can't be mapped and a folder that can't be opened end in the same error.
    DIR* d = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto finder = std::make_unique<FinderW>();
    while (dirent* e = ::readdir(d)) {
        std::u16string name = rx::FromUtf8(e->d_name);
        if (!MatchesW(pattern, name)) continue;
        Entry en;
        std::string full = folder + "/" + e->d_name;
        en.attributes = AttributesOf(full, false);
        if (en.attributes == INVALID_FILE_ATTRIBUTES) continue;
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0) {
            en.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            en.written = ToFileTime(st.st_mtime);
        }
        finder->entries.emplace_back(std::move(name), std::move(en));
    }
    ::closedir(d);
    if (finder->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FillW(finder->entries[0], data);
    finder->next = 1;
    // The tag differs from the narrow one, so each FindNextFile form looks up its own finder type.
    HANDLE h = RxCreateObjectHandle("findfilew", finder.get(), CloseFinderW);
    if (!h) return INVALID_HANDLE_VALUE;
    finder.release();
    return h;
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
    auto* f = static_cast<FinderW*>(RxObjectFromHandle(h, "findfilew"));
    if (!f || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (f->next >= f->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillW(f->entries[f->next++], data);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD attrs) {
    // Null is tested first because building a string_view from a null pointer is undefined.
    std::string p = lpFileName ? rx::MapPath(std::u16string_view(lpFileName)) : std::string();
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // chmod follows links, so going on would change the target's permissions.
    if (S_ISLNK(st.st_mode)) return TRUE;
    mode_t mode = st.st_mode & 07777;
    mode = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(p.c_str(), mode) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
