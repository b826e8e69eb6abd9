// Folder-tree copy, clear and delete, the work-folder name, the Program
// Files folder.
#include "fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "rx/paths.h"
#include "rx/shlobj.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "workdirs.h"

namespace {

// One listing of folder\*.*, without "." and "..", closed on every path.
class Listing {
public:
    explicit Listing(const std::u16string& folder) {
        std::u16string pattern = folder + u"\\*.*";
        h_ = FindFirstFileW(pattern.c_str(), &d_);
        first_ = true;
    }
    ~Listing() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    // The next entry; false at the end.
    bool Next() {
        if (h_ == INVALID_HANDLE_VALUE) return false;
        for (;;) {
            if (!first_ && !FindNextFileW(h_, &d_)) return false;
            first_ = false;
            if (std::u16string_view(d_.cFileName) == u"." || std::u16string_view(d_.cFileName) == u"..") continue;
            return true;
        }
    }
    const WIN32_FIND_DATAW& Entry() const { return d_; }
    bool IsFolder() const { return (d_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return (d_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW d_{};
    bool first_ = true;
};

std::u16string Join(const WCHAR* folder, const WCHAR* name) { return std::u16string(folder) + u"\\" + name; }

bool Empty(const WCHAR* s) { return !s || !*s; }

// The real location of a path (links resolved), or empty.
std::string RealPath(const std::u16string& winPath) {
    std::string p = rx::MapPath(winPath);
    char buf[PATH_MAX];
    if (p.empty() || !realpath(p.c_str(), buf)) return std::string();
    return buf;
}

bool Inside(const std::string& path, const std::string& root) {
    return !path.empty() && !root.empty() && path.size() > root.size() &&
           path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

enum class CopyStep { Ok, Fail, Stop };

// The copy rule for one file: every copied file ends up writable.
CopyStep CopyOne(const std::u16string& source, const std::u16string& target, int failIfExists) {
    DWORD a = GetFileAttributesW(target.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !SetFileAttributesW(target.c_str(), a & ~FILE_ATTRIBUTE_READONLY))
        return CopyStep::Fail;
    CopyStep step = CopyStep::Ok;
    DWORD copyError = 0;
    if (!CopyFileW(source.c_str(), target.c_str(), failIfExists)) {
        DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            step = CopyStep::Stop;
            copyError = e;
        }
    }
    // A copy that failed leaves its own reason (a full disk) as the last
    // error, not that of the look at the target after it.
    a = GetFileAttributesW(target.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(target.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (copyError) SetLastError(copyError);
        return CopyStep::Fail;
    }
    if (copyError) SetLastError(copyError);
    return step;
}

struct CopyRule {
    bool files = true;          // copy files (else folders only)
    bool recurse = true;        // enter subfolders
    const WCHAR* except = nullptr;  // top-level name to skip (case-sensitive)
    const WCHAR* const* exceptNames = nullptr;  // more of them, the list ending in nullptr
    const WCHAR* const* exts = nullptr;
    int extCount = 0;
};

bool Listed(const WCHAR* name, const WCHAR* const* names) {
    for (; *names; ++names)
        if (std::u16string_view(name) == *names) return true;
    return false;
}

bool ExtensionListed(const WCHAR* name, const CopyRule& r) {
    const WCHAR* dot = FindLastCharW(name, u'.');
    if (!dot || !dot[1]) return false;
    for (int i = 0; i < r.extCount; ++i)
        if (r.exts[i] && rx::WIEquals(dot + 1, r.exts[i])) return true;
    return false;
}

// A link is taken only when its target lies inside the tree being copied.
bool LinkAllowed(const std::u16string& path, const std::string& root) { return Inside(RealPath(path), root); }

bool CopyTree(const std::u16string& source, const std::u16string& target, int failIfExists, const CopyRule& r,
              bool top, const std::string& root) {
    // A folder that cannot be made (a full disk) stops the copy with its
    // reason as the last error.
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    Listing l(source);
    bool result = true;
    while (l.Next()) {
        const WCHAR* name = l.Entry().cFileName;
        if (top && r.except && std::u16string_view(name) == r.except) continue;
        if (top && r.exceptNames && Listed(name, r.exceptNames)) continue;
        std::u16string from = Join(source.c_str(), name), to = Join(target.c_str(), name);
        if (l.IsLink() && !LinkAllowed(from, root)) continue;
        if (l.IsFolder()) {
            if (!r.recurse) continue;
            if (!CopyTree(from, to, failIfExists, r, false, root)) return false;
            continue;
        }
        if (!r.files) continue;
        if (r.exts && !ExtensionListed(name, r)) continue;
        CopyStep s = CopyOne(from, to, failIfExists);
        if (s == CopyStep::Fail) return false;
        if (s == CopyStep::Stop) {
            result = false;
            break;
        }
    }
    return result;
}

int Copy(const WCHAR* source, const WCHAR* target, int failIfExists, const CopyRule& r) {
    if (Empty(source) || Empty(target)) return 0;
    return CopyTree(source, target, failIfExists, r, true, RealPath(source)) ? 1 : 0;
}

}  // namespace

int RemoveReadonlyAttrInDir(const WCHAR* folder) {
    if (Empty(folder)) return 0;
    Listing l(folder);
    while (l.Next()) {
        if (l.IsLink()) continue;  // never walk into what a link points at
        std::u16string path = Join(folder, l.Entry().cFileName);
        if (l.IsFolder()) {
            if (!RemoveReadonlyAttrInDir(path.c_str())) return 0;
            continue;
        }
        DWORD a = GetFileAttributesW(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) return 0;
    }
    return 1;
}

int CpyDirsOnly(const WCHAR* sourceFolder, const WCHAR* targetFolder, int) {
    CopyRule r;
    r.files = false;
    return Copy(sourceFolder, targetFolder, 0, r);
}

int CpyFilesInDir(const WCHAR* sourceFolder, const WCHAR* targetFolder, int failIfExists) {
    return Copy(sourceFolder, targetFolder, failIfExists, CopyRule{});
}

int CpyFilesInDirExcept(const WCHAR* sourceFolder, const WCHAR* targetFolder, const WCHAR* exceptName,
                        int failIfExists) {
    if (Empty(exceptName)) return 0;
    CopyRule r;
    r.except = exceptName;
    return Copy(sourceFolder, targetFolder, failIfExists, r);
}

int CpyFilesInDirOnlyExts(const WCHAR* sourceFolder, const WCHAR* targetFolder, const WCHAR* const* extensions,
                          int count, int failIfExists) {
    CopyRule r;
    static const WCHAR* const kNone[] = {nullptr};
    r.exts = extensions && count > 0 ? extensions : kNone;
    r.extCount = extensions && count > 0 ? count : 0;
    return Copy(sourceFolder, targetFolder, failIfExists, r);
}

int CpyOnlyFilesInDir(const WCHAR* sourceFolder, const WCHAR* targetFolder, int failIfExists,
                      const WCHAR* const* exceptNames) {
    CopyRule r;
    r.recurse = false;
    r.exceptNames = exceptNames;
    return Copy(sourceFolder, targetFolder, failIfExists, r);
}

namespace {

// The work folders this process made (or took over) and holds while it
// runs: each has an owner file beside it, "<folder>.owner", locked by the
// process. A work folder whose owner file nobody locks belongs to a run that
// ended without removing it (killed, or a full disk): the next run removes
// it, unless it holds a continuation (Restart.dat) still to be run.
struct HeldFolders {
    std::mutex mu;
    std::map<std::string, int> owners;  // Linux path of the folder -> its owner file, locked
};

HeldFolders& Held() {
    static HeldFolders* h = new HeldFolders;  // lives to the end of the process
    return *h;
}

void Keep(const std::string& folder, int fd) {
    HeldFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.mu);
    auto [it, added] = h.owners.emplace(folder, fd);
    if (!added) ::close(fd);
}

// The folder is gone: so goes its owner file.
void Release(const std::string& folder) {
    HeldFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.mu);
    auto it = h.owners.find(folder);
    if (it == h.owners.end()) return;
    ::unlink(OwnerFileOf(folder).c_str());
    ::close(it->second);
    h.owners.erase(it);
}

}  // namespace

void LetGoWorkDir(const WCHAR* folder) {
    if (Empty(folder)) return;
    std::u16string f = folder;
    while (!f.empty() && f.back() == u'\\') f.pop_back();
    const std::string local = rx::MapPath(std::u16string_view(f));
    HeldFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.mu);
    auto it = h.owners.find(local);
    if (it == h.owners.end()) return;
    ::close(it->second);  // the owner file stays for the run that takes it
    h.owners.erase(it);
}

int WorkDirInUse(const WCHAR* folder) {
    if (Empty(folder)) return 0;
    std::u16string f = folder;
    while (!f.empty() && f.back() == u'\\') f.pop_back();
    const std::string local = rx::MapPath(std::u16string_view(f));
    if (local.empty()) return 0;
    const int fd = ::open(OwnerFileOf(local).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;  // no owner file: no run holds it
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held ? 1 : 0;
}

int HoldWorkDir(const WCHAR* folder) {
    if (Empty(folder)) return 0;
    std::u16string f = folder;
    while (!f.empty() && f.back() == u'\\') f.pop_back();
    const std::string local = rx::MapPath(std::u16string_view(f));
    if (local.empty()) return 0;
    {
        // This process holds it already (it made the folder).
        HeldFolders& h = Held();
        std::lock_guard<std::mutex> lock(h.mu);
        if (h.owners.count(local)) return 1;
    }
    const int fd = LockOwner(local, false);
    if (fd < 0) return 0;
    Keep(local, fd);
    return 1;
}

void DelFilesInDir(const WCHAR* folder, int removeFolder) {
    if (Empty(folder)) return;
    {
        Listing l(folder);
        while (l.Next()) {
            std::u16string path = Join(folder, l.Entry().cFileName);
            if (l.IsLink()) {
                DeleteFileW(path.c_str());  // the link, never what it points at
                continue;
            }
            if (l.Entry().dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesW(path.c_str(), l.Entry().dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (l.IsFolder()) DelFilesInDir(path.c_str(), 1);
            else DeleteFileW(path.c_str());
        }
    }
    if (removeFolder && RemoveDirectoryW(folder)) {
        std::u16string f = folder;
        while (!f.empty() && f.back() == u'\\') f.pop_back();
        Release(rx::MapPath(std::u16string_view(f)));
    }
}

std::u16string& MakeTempWorkDir(std::u16string& out, int* created) {
    if (created) *created = 0;
    out.clear();
    WCHAR temp[1000];
    DWORD n = GetTempPathW(1000, temp);
    if (n == 0 || n >= 1000) return out;
    std::u16string base = temp;
    if (base.back() != u'\\') base += u'\\';
    std::u16string bare = base;
    bare.pop_back();
    const std::string tempFolder = rx::MapPath(std::u16string_view(bare));
    if (!tempFolder.empty()) SweepAbandonedWorkDirs(tempFolder);
    const DWORD tick = GetTickCount();
    // Always a fresh folder: another run may use the same tick's name. Its
    // owner file is made and locked first, so that no other run takes the
    // folder for one left behind.
    for (DWORD i = 0; i < 1000; ++i) {
        WCHAR name[1100];
        wsprintfW(name, u"%sQuillet%08x", base.c_str(), static_cast<unsigned>(tick + i));
        const std::string local = rx::MapPath(std::u16string_view(name));
        const int owner = local.empty() ? -1 : LockOwner(local, true);
        if (owner < 0 && errno == EEXIST) continue;
        if (CreateDirectoryW(name, RxOwnerOnlySecurity())) {
            if (owner >= 0) Keep(local, owner);
            out = std::u16string(name) + u"\\";
            if (created) *created = 1;
            return out;
        }
        const DWORD e = GetLastError();
        if (owner >= 0) {
            ::unlink(OwnerFileOf(local).c_str());
            ::close(owner);
        }
        if (e != ERROR_ALREADY_EXISTS) break;
    }
    return out;
}

int CreateDirChain(const WCHAR* path) {
    if (Empty(path)) return 0;
    std::u16string p = path;
    if (p.size() + 1 > 264) return 0;  // refused, never cut
    // Why the first folder that is not there could not be made (a full
    // disk, say): the error a caller tells.
    DWORD failed = 0;
    auto make = [&](const std::u16string& folder) {
        if (CreateDirectoryW(folder.c_str(), nullptr)) return;
        const DWORD e = GetLastError();
        if (!failed && e != ERROR_ALREADY_EXISTS && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            failed = e;
    };
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == u'\\') make(p.substr(0, i + 1));
    make(p);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return 1;
    SetLastError(failed ? failed : ERROR_PATH_NOT_FOUND);
    return 0;
}

std::u16string& getProgramFilesDir(std::u16string& out) {
    out.clear();
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAM_FILES, &list) == S_OK && list) {
        WCHAR buf[MAX_PATH];
        if (SHGetPathFromIDListW(list, buf)) out = buf;
        IMalloc* m = nullptr;
        if (SHGetMalloc(&m) == S_OK && m) {
            m->Free(list);
            m->Release();
        }
        if (!out.empty()) return out;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        WCHAR buf[1024] = {};
        DWORD type = 0, bytes = sizeof buf - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            out = buf;
        RegCloseKey(key);
    }
    return out;
}

const WCHAR* FindLastCharW(const WCHAR* text, WCHAR character) {
    if (!text) return nullptr;
    const WCHAR* last = nullptr;
    for (const WCHAR* p = text;; ++p) {
        if (*p == character) last = p;
        if (!*p) break;
    }
    return last;
}
