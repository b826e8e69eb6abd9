// File calls over POSIX file descriptors.
//
// Share modes are kept in a process-wide table of the files open through
// CreateFileW: an open that the share modes of the handles already open on
// the same file do not allow (or whose own share mode does not allow their
// access) fails with ERROR_SHARING_VIOLATION, as on Windows. Files opened
// with FILE_FLAG_DELETE_ON_CLOSE are deleted when their last handle closes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "rx/writeerror.h"
#include "rx/faults.h"
#include "rx/filetime.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

// CreateFileW registers a File under this tag and FileOf looks handles up by it. FileOf casts the
// result to File with no further check, so no other type may be registered with this kind.
constexpr const char* kFileKind = "file";
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericAll = 0x10000000;

using FileKey = std::pair<dev_t, ino_t>;

// The sharing rules need no more of an access mask than three questions: does it read, write or
// delete? Generic and specific bits fold together, so GENERIC_WRITE and kFileAppendData alone both
// give write. A mask with none of these bits leaves all three false, which Compatible takes as
// attributes only.
struct Access {
    bool read = false, write = false, del = false;
    static Access Of(DWORD access, bool deleteOnClose) {
        Access a;
        a.read = (access & (GENERIC_READ | kGenericAll | kGenericExecute | kFileReadData)) != 0;
        a.write = (access & (GENERIC_WRITE | kGenericAll | kFileWriteData | kFileAppendData)) != 0;
        // Delete on close counts as delete access even when the mask does not ask for it, so
        // handles already open on the file must have shared FILE_SHARE_DELETE.
        a.del = (access & (kDelete | kGenericAll)) != 0 || deleteOnClose;
        return a;
    }
};

// What one open handle holds and what it lets others do. It lives inside its File, and the share
// table points to it, so its deleteOnClose may be set by another handle's destructor. Once it is
// in the table, that flag is read and changed under the table's mutex.
struct OpenFile {
    Access access;
    DWORD share = 0;
    bool deleteOnClose = false;
    std::string path;
};

// The handles open in this process, by device and inode, so that two names of one file (a link,
// another spelling) meet in the same range. The pointers are not owned: File's destructor takes
// its own entry out before the OpenFile goes away.
struct ShareTable {
    std::mutex mutex;
    std::multimap<FileKey, OpenFile*> open;
};

ShareTable& Shares() { return rx::detail::Immortal<ShareTable>(); }

// Whether an open with this access and share mode may join the handles
// already open on the file. Called with the table locked.
bool Compatible(const ShareTable& t, FileKey key, Access a, DWORD share) {
    if (!a.read && !a.write && !a.del) return true;  // attributes only
    auto range = t.open.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const OpenFile& o = *it->second;
        if (!o.access.read && !o.access.write && !o.access.del) continue;
        // The test runs both ways: the new access against what the present handle shares, then the
        // present access against what the new one shares. If a reader shares FILE_SHARE_READ
        // alone, a second open for GENERIC_WRITE fails the first test; a second reader with share
        // mode 0 fails the next one, since the first handle reads.
        if ((a.read && !(o.share & FILE_SHARE_READ)) || (a.write && !(o.share & FILE_SHARE_WRITE)) ||
            (a.del && !(o.share & FILE_SHARE_DELETE)))
            return false;
        if ((o.access.read && !(share & FILE_SHARE_READ)) || (o.access.write && !(share & FILE_SHARE_WRITE)) ||
            (o.access.del && !(share & FILE_SHARE_DELETE)))
            return false;
    }
    return true;
}

// The object behind a file handle; it owns the descriptor. Its destructor is the close: it leaves
// the share table, settles who deletes the file, and closes the descriptor last. The table holds
// the address of info, so a File must stay where it was made once it is entered.
struct File {
    int fd = -1;
    FileKey key{};
    OpenFile info;
    std::atomic<bool> written{false};  // a write was counted by the fault switch
    ~File() {
        bool removeFile = false;
        {
            ShareTable& t = Shares();
            std::lock_guard<std::mutex> lock(t.mutex);
            // Takes this handle's entry out and learns from the rest of the range whether other
            // handles remain. A File refused by the share check was never entered, so nothing is
            // erased for it.
            auto range = t.open.equal_range(key);
            bool others = false, pending = info.deleteOnClose;
            for (auto it = range.first; it != range.second;) {
                if (it->second == &info) {
                    it = t.open.erase(it);
                } else {
                    others = true;
                    pending = pending || it->second->deleteOnClose;
                    ++it;
                }
            }
            // Example: A is opened with delete on close and B without. When A closes first, B gets
            // the flag, and B's own close then finds no others and unlinks the file.
            if (info.deleteOnClose && others) {
                // The last handle deletes it: hand the flag on.
                for (auto it = t.open.lower_bound(key); it != t.open.end() && it->first == key; ++it)
                    it->second->deleteOnClose = true;
            }
            if (pending && !others) {
                // Delete only if the name still names this file.
                struct stat st {};
                // The name may have been removed or given to a new file since the open, and that
                // file must stay. The descriptor is still open here, so the inode number cannot
                // have been used again and a match means the same file.
                removeFile = ::stat(info.path.c_str(), &st) == 0 && st.st_dev == key.first && st.st_ino == key.second;
                if (removeFile) ::unlink(info.path.c_str());
            }
        }
        if (fd >= 0) ::close(fd);
    }
};

// The returned pointer shares ownership, so a File stays alive through the call that looked it up,
// even when its handle is closed meanwhile on another thread. Null stands for a null, invalid or
// unknown handle, which callers report as ERROR_INVALID_HANDLE.
std::shared_ptr<File> FileOf(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    return std::static_pointer_cast<File>(rx::detail::FindObject(h, kFileKind));
}

// A name without a slash lies in the current folder and one with its sole slash in front lies in
// the root; both count as having a parent.
bool ParentExists(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    if (slash == 0) return true;
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT does not say which part of the path is missing, while Windows has two codes for it. For
// /a/b/c the answer is ERROR_FILE_NOT_FOUND when /a/b is a folder and ERROR_PATH_NOT_FOUND when it
// is not.
DWORD ErrorForPath(int err, const std::string& path) {
    if (err == ENOENT) return ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return rx::detail::WinErrorFromErrno(err);
}

// The Linux path of a Windows-style name, matched without regard to case
// when the exact name does not exist; empty when the name is refused.
std::string MapName(LPCWSTR name) {
    if (!name || !*name) return std::string();
    std::string p = rx::MapPath(std::u16string_view(name));
    if (p.empty()) return p;
    return rx::detail::ResolveCase(p);
}

// Sets the last error for a name that MapName turned into an empty path: null, empty and refused
// names get different codes. It returns false so that BOOL functions can return its result
// directly.
bool FailName(LPCWSTR name) {
    SetLastError(!name ? ERROR_INVALID_PARAMETER : !*name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
}

// Whether another handle in this process holds the file in a way that
// forbids this access. Sets ERROR_SHARING_VIOLATION when it does.
bool ShareRefuses(const std::string& path, DWORD access, DWORD share) {
    struct stat st {};
    // A path that cannot be looked at has no identity to search the table with, so it is not
    // refused here; the caller's own file call reports the error.
    if (::stat(path.c_str(), &st) != 0) return false;
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (Compatible(t, FileKey{st.st_dev, st.st_ino}, Access::Of(access, false), share)) return false;
    SetLastError(ERROR_SHARING_VIOLATION);
    return true;
}

// Goes on after short writes and interrupted calls until all n bytes are out. On false, errno is
// still that of the failed write, which CopyContents reads to tell a full disk from other faults.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Shared by CopyFileW and the fallback of MoveFileExW. The last error is set on the failing paths;
// both callers pass the result on as it is. The target gets the source's permission bits, less the
// umask, when it is created here.
bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrorForPath(errno, from));
        return false;
    }
    struct stat st {};
    ::fstat(in, &st);
    if (S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // O_EXCL makes the existence check and the creation one step, so with failIfExists a target
    // that appears just before this call is refused and not overwritten.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), st.st_mode & 0777);
    if (out < 0) {
        // The error is worked out before the source is closed, since close may change errno.
        DWORD e = errno == EEXIST ? ERROR_FILE_EXISTS : ErrorForPath(errno, to);
        ::close(in);
        SetLastError(e);
        return false;
    }
    char buf[65536];
    bool ok = true;
    // A copy counts as one write of the target for the fault switch, however many buffers it
    // takes.
    if (rx::FaultWrite(to)) {
        ::close(in);
        ::close(out);
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ok = false;
            SetLastError(ERROR_READ_FAULT);
            break;
        }
        if (r == 0) break;
        if (!WriteAll(out, buf, static_cast<size_t>(r))) {
            ok = false;
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            break;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so this result counts too. An error
    // found earlier is kept, as it is nearer the cause.
    if (::close(out) != 0 && ok) {
        ok = false;
        SetLastError(ERROR_WRITE_FAULT);
    }
    return ok;
}

// The Windows convention for returned text: the length without the terminator on success, the size
// needed with it when the buffer is missing or too small. For the 10 characters of C:\WINDOWS, a
// size of 10 returns 11 and writes nothing; a size of 11 returns 10.
DWORD CopyOut(std::u16string_view text, LPWSTR buf, DWORD size) {
    if (!buf || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    rx::WCopy(buf, size, text);
    return static_cast<DWORD>(text.size());
}

}  // namespace

namespace rx::detail {

// The general mapping, from errno alone. It cannot tell a missing file from a missing folder, so
// callers that know the path use ErrorForPath. EEXIST becomes ERROR_ALREADY_EXISTS here, while
// CreateFileW and CopyContents handle it themselves to give ERROR_FILE_EXISTS.
DWORD WinErrorFromErrno(int err) {
    switch (err) {
        case 0: return NO_ERROR;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EPIPE: return ERROR_BROKEN_PIPE;
        default: return ERROR_ACCESS_DENIED;
    }
}

namespace {

// The names of the folders looked through, kept while a folder's stamp
// stays: a name that differs only in case (or is missing) costs a stat of
// the folder instead of reading the folder again. A listing is kept only
// when the folder last changed well before it was read: a later change
// then always gives the folder another time, even where the file system's
// clock is coarse.
struct FolderNames {
    rx::FileStamp stamp;
    std::map<std::u16string, std::string> byFolded;  // ASCII-folded name -> the first such entry
};

// Listings by folder path as spelled. The mutex covers lookups and stores but not the reading of a
// folder, so two threads may list the same folder at once and the later store stays.
struct FolderCache {
    std::mutex mutex;
    std::map<std::string, FolderNames> folders;
};

constexpr size_t kMaxFolders = 64;

// Stored names and the wanted name must go through this same folding, or the lookups in byFolded
// miss.
std::u16string FoldedW(std::u16string s) {
    for (auto& c : s) c = FoldW(c);
    return s;
}

}  // namespace

std::string ResolveCase(const std::string& path) {
    struct stat st {};
    // An exact name wins over one in another case. lstat lets a link with a missing target count
    // as existing, so its own name is kept.
    if (::lstat(path.c_str(), &st) == 0) return path;
    return ResolveMissingCase(path);
}

// Looks in the folder of the path for an entry that equals the last part once both are folded; the
// folder part is used as spelled. With an entry foo.TXT, /a/Foo.txt gives /a/foo.TXT. Without a
// match the path comes back unchanged, so the caller can create it under the given spelling or
// report it missing. The optional state tells these outcomes apart.
std::string ResolveMissingCase(const std::string& path, OtherCase* state) {
    auto report = [state](OtherCase c) {
        if (state) *state = c;
    };
    report(OtherCase::None);
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return path;
    const std::u16string want = FoldedW(FromUtf8(base));
    auto answer = [&](const std::string& found) {
        if (found.empty()) return path;
        report(OtherCase::Found);
        return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
    };
    static FolderCache& cache = Immortal<FolderCache>();
    // The clock is read before the folder's stamp, and the stamp before its entries. A change
    // during the listing then leaves the kept stamp behind the folder's new one, and the next
    // lookup reads the folder again.
    const long long before = rx::StampClockNow();
    struct stat ds {};
    const int rc = ::stat(dir.c_str(), &ds);
    const bool stamped = rc == 0 && S_ISDIR(ds.st_mode);
    if (stamped) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.folders.find(dir);
        if (it != cache.folders.end()) {
            if (it->second.stamp == rx::StampOf(ds)) {
                auto hit = it->second.byFolded.find(want);
                // A matching stamp also vouches for absence: a name not in the listing is answered
                // as missing without opening the folder.
                return answer(hit == it->second.byFolded.end() ? std::string() : hit->second);
            }
            cache.folders.erase(it);
        }
    } else if (rc == 0 || errno == ENOENT || errno == ENOTDIR) {
        // No folder there: nothing to list.
        report(OtherCase::NoFolder);
        return path;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        report(errno == ENOENT || errno == ENOTDIR ? OtherCase::NoFolder : OtherCase::Unreadable);
        return path;
    }
    FolderNames names;
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::u16string folded = FoldedW(FromUtf8(e->d_name));
        // The first match wins, as emplace below keeps the first entry for a folded name. A folder
        // with both Foo and foo thus gives the same answer from the listing and from the cache.
        if (found.empty() && folded == want) found = e->d_name;
        names.byFolded.emplace(std::move(folded), e->d_name);
    }
    ::closedir(d);
    names.stamp = rx::StampOf(ds);
    if (stamped && rx::Settled(names.stamp, before)) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        // When 64 folders are kept the whole cache is emptied; this costs new listings and changes
        // no answer.
        if (cache.folders.size() >= kMaxFolders) cache.folders.clear();
        cache.folders[dir] = std::move(names);
    }
    return answer(found);
}

}  // namespace rx::detail

// Meant for a path whose exact name is known to be missing. There is no check for that here: an
// exact entry folds to the same name and gives Found as well.
rx::OtherCase rx::FindOtherCase(const std::string& linuxPath) {
    OtherCase state = OtherCase::None;
    detail::ResolveMissingCase(linuxPath, &state);
    return state;
}

// Opens in a fixed order: map the name, open the descriptor, enter it in the share table,
// truncate, hand out the handle. The share check needs the device and inode of the open file, and
// truncation waits for that check so that a refused open leaves the contents alone.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = MapName(lpFileName);
    if (path.empty()) {
        FailName(lpFileName);
        return INVALID_HANDLE_VALUE;
    }
    bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    Access a = Access::Of(dwDesiredAccess, deleteOnClose);
    if (dwCreationDisposition == TRUNCATE_EXISTING && !a.write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Caught before the open because a folder can be opened with O_RDONLY and would otherwise
    // become a file handle.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Directories are not opened as files.
        SetLastError(dwCreationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A request without read or write, for delete or attributes alone, still needs a descriptor
    // and gets a read-only one. ReadFile tests the recorded access, so such a handle cannot be
    // used to read.
    int mode = a.write ? (a.read ? O_RDWR : O_WRONLY) : O_RDONLY;
    mode |= O_CLOEXEC;
    int fd = -1;
    bool existed = true;
    // A further round happens in one case: the file was missing for the plain open but there for
    // O_EXCL. Other failures leave the loop at once. A link with a missing target gives this pair
    // of answers each time, so the bound of eight ends the loop, with EEXIST as the error.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        switch (dwCreationDisposition) {
            case CREATE_NEW:
                fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL, 0666);
                existed = false;
                break;
            case CREATE_ALWAYS:
            case OPEN_ALWAYS:
                fd = ::open(path.c_str(), mode);
                if (fd < 0 && errno == ENOENT) {
                    // O_EXCL makes it certain who created the file. A plain O_CREAT would succeed
                    // either way, and existed, which decides on truncation and on
                    // ERROR_ALREADY_EXISTS, could be wrong.
                    fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL, 0666);
                    existed = false;
                    if (fd < 0 && errno == EEXIST) continue;  // created meanwhile: open it
                } else {
                    existed = true;
                }
                break;
            default:  // OPEN_EXISTING, TRUNCATE_EXISTING
                fd = ::open(path.c_str(), mode);
                // Attributes of an unreadable file may still be asked for: O_PATH needs no
                // permission on the file itself, and fstat works on the descriptor. It serves a
                // desired access of 0 and nothing else.
                if (fd < 0 && errno == EACCES && dwDesiredAccess == 0) fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
                break;
        }
        if (fd < 0) break;
    }
    if (fd < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorForPath(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    ::fstat(fd, &st);
    // From here the File owns the descriptor, so the early returns below need no close. The key
    // comes from fstat on the descriptor, not from the earlier stat, so it names the file really
    // opened.
    auto file = std::make_shared<File>();
    file->fd = fd;
    file->key = FileKey{st.st_dev, st.st_ino};
    file->info = OpenFile{a, dwShareMode, deleteOnClose, path};
    {
        ShareTable& t = Shares();
        std::lock_guard<std::mutex> lock(t.mutex);
        // Check and entry happen under one lock; otherwise two conflicting opens could both pass
        // before either is in the table.
        if (!Compatible(t, file->key, a, dwShareMode)) {
            // Without this the destructor would hand the delete flag to the handles already open,
            // and a refused open would get their file deleted. The return leaves this block first,
            // so the mutex is free again when the destructor locks it.
            file->info.deleteOnClose = false;
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;  // file's destructor closes fd
        }
        t.open.emplace(file->key, &file->info);
    }
    bool truncate = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING);
    // ftruncate needs a descriptor open for writing. CREATE_ALWAYS without write access has none
    // and truncates by path; TRUNCATE_EXISTING without write access was refused at the start.
    if (truncate && (a.write ? ::ftruncate(fd, 0) : ::truncate(path.c_str(), 0)) != 0) {
        SetLastError(rx::detail::WinErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = rx::detail::AddObject(kFileKind, std::move(file));
    // On success the last error still carries news: CREATE_ALWAYS and OPEN_ALWAYS report
    // ERROR_ALREADY_EXISTS for a file that was there, and NO_ERROR for a new one. It is set last
    // so that no earlier step overwrites it.
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return h;
}

// Repeats read until the count is met, so a short count with TRUE means the end of the file, and 0
// bytes with TRUE means the position was already there. After a failure the count tells how many
// bytes had arrived before it.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto f = FileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!f->info.access.read) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    char* p = static_cast<char*>(lpBuffer);
    while (done < nNumberOfBytesToRead) {
        ssize_t r = ::read(f->fd, p + done, nNumberOfBytesToRead - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (r == 0) break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(r);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto f = FileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!f->info.access.write) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (nNumberOfBytesToWrite &&
        (f->written.exchange(true) ? rx::FaultDiskFull() : rx::FaultWrite(f->info.path))) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD done = 0;
    const char* p = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        ssize_t w = ::write(f->fd, p + done, nNumberOfBytesToWrite - done);
        if (w < 0 && errno == EINTR) continue;
        // A result of 0 for a request above 0 is treated as a failure, as going on could loop
        // without end. errno is looked at just for negative results, since 0 does not set it.
        if (w <= 0) {
            SetLastError(w < 0 && (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(w);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto f = FileOf(hFile);
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<ULONGLONG>(st.st_size);
    // A size of 5 GiB, 0x140000000, gives 1 in the high part and 0x40000000 as the result. A
    // caller that passes no high pointer gets the low 32 bits alone.
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(NO_ERROR);  // tells a size of 0xFFFFFFFF from a failure
    return static_cast<DWORD>(size);
}

// Works out the absolute target itself and seeks with SEEK_SET, so that negative and too large
// positions are refused before the descriptor moves. The result is the low half of the new
// position, with the high half in lpDistanceToMoveHigh when given.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto f = FileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    long long dist = static_cast<long long>(lDistanceToMove);
    // With a high part the low part is plain bits, not a signed number. Low -1 with high 0 moves
    // 4294967295 forward, low -1 with high -1 moves one byte back; low -1 without a high pointer
    // also moves one byte back.
    if (lpDistanceToMoveHigh)
        dist = static_cast<long long>((static_cast<ULONGLONG>(static_cast<ULONG>(*lpDistanceToMoveHigh)) << 32) |
                                      static_cast<ULONG>(lDistanceToMove));
    long long base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<long long>(::lseek(f->fd, 0, SEEK_CUR));
    } else if (whence == SEEK_END) {
        struct stat st {};
        base = ::fstat(f->fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    if (base < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // From position 10 a distance of -10 reaches 0 and is allowed; -11 gives ERROR_NEGATIVE_SEEK
    // and leaves the position as it was.
    if (dist < 0 && base + dist < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // The limit is 0xFFFFFFFE, as a result of 0xFFFFFFFF would look like INVALID_SET_FILE_POINTER.
    // With the high pointer that low half is allowed, and NO_ERROR below tells it from a failure.
    if (!lpDistanceToMoveHigh && base + dist > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);  // needs the high part to be told
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(f->fd, static_cast<off_t>(base + dist), SEEK_SET);
    if (pos < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    auto upos = static_cast<ULONGLONG>(pos);
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(upos >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(upos);
}

BOOL SetEndOfFile(HANDLE hFile) {
    auto f = FileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!f->info.access.write) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The end is set at the current position, so callers place it first with SetFilePointer. A
    // position past the end makes the file longer, and the new part reads as zeros.
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) {
        SetLastError(rx::detail::WinErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    auto f = FileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // EINVAL comes from descriptors that cannot be synced and EBADF from one opened with O_PATH;
    // neither has data to flush through this handle, so both count as success.
    if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EBADF) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string path = MapName(lpFileName);
    if (path.empty()) return FailName(lpFileName);
    struct stat st {};
    // lstat, because unlink removes a link and not its target: a link to a folder can be deleted
    // here, a folder cannot.
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastError(ErrorForPath(errno, path));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // All share modes are offered, so the refusal comes from an open handle that did not share
    // FILE_SHARE_DELETE. Where deletion is shared the name goes at once, and the open handles keep
    // the contents until they close.
    if (ShareRefuses(path, kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) return FALSE;
    if (::unlink(path.c_str()) != 0) {
        SetLastError(ErrorForPath(errno, path));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from = MapName(lpExistingFileName);
    if (from.empty()) return FailName(lpExistingFileName);
    std::string to = MapName(lpNewFileName);
    if (to.empty()) return FailName(lpNewFileName);
    char a[PATH_MAX], b[PATH_MAX];
    // realpath fails for a target that does not exist yet, so a new name passes. When both resolve
    // to one path, opening the target with O_TRUNC would empty the source before it is read.
    if (realpath(from.c_str(), a) && realpath(to.c_str(), b) && std::strcmp(a, b) == 0) {
        SetLastError(ERROR_SHARING_VIOLATION);  // a file onto itself
        return FALSE;
    }
    // The source may have other readers but no handle open for writing. The target is asked for
    // with share mode 0, so a handle that reads, writes or deletes it is enough to refuse the
    // copy.
    if (ShareRefuses(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE)) return FALSE;
    if (ShareRefuses(to, GENERIC_WRITE, 0)) return FALSE;
    return CopyContents(from, to, bFailIfExists != 0) ? TRUE : FALSE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    return MoveFileExW(lpExistingFileName, lpNewFileName, 0);
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    if (dwFlags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    std::string from = MapName(lpExistingFileName);
    if (from.empty()) return FailName(lpExistingFileName);
    std::string to = MapName(lpNewFileName);
    if (to.empty()) return FailName(lpNewFileName);
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        SetLastError(ErrorForPath(errno, from));
        return FALSE;
    }
    struct stat dst {};
    const bool exists = ::lstat(to.c_str(), &dst) == 0;
    // Compared by device and inode, so a target that is the source under another path does not
    // count as an existing file in the way.
    const bool itself = exists && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino;
    if (exists && !itself && !replace) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Replacing works between files alone: if either side is a folder, an existing target is
    // refused even with MOVEFILE_REPLACE_EXISTING.
    if (exists && !itself && (S_ISDIR(dst.st_mode) || S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (ShareRefuses(from, kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) return FALSE;
    if (exists && !itself && ShareRefuses(to, kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return FALSE;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Another file system: a file is copied and the original deleted
        // (not in one step; never over another file).
        if (errno != EXDEV || S_ISDIR(st.st_mode) || exists) {
            SetLastError(ErrorForPath(errno, to));
            return FALSE;
        }
        // The target was missing at the check above; passing true keeps the copy from overwriting
        // one that has appeared since. The original is unlinked only after the copy succeeded.
        if (!CopyContents(from, to, true)) return FALSE;
        ::unlink(from.c_str());
    }
    // The new name is an entry in its folder, so it is the folder that is synced to make the
    // rename last through a crash. When this fails the result is FALSE although the file already
    // has its new name.
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        const size_t slash = to.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        // Kept before close, which may change errno.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            SetLastError(ErrorForPath(e, to));
            return FALSE;
        }
    }
    return TRUE;
}

namespace {
// A marker known by its address; its value is not read. CreateDirectoryW compares
// lpSecurityDescriptor with this address, so a caller must pass on the pointer from
// RxOwnerOnlySecurity, or a structure holding the same descriptor pointer.
char g_ownerOnlyMarker;
SECURITY_ATTRIBUTES g_ownerOnly{sizeof(SECURITY_ATTRIBUTES), &g_ownerOnlyMarker, FALSE};
}  // namespace

LPSECURITY_ATTRIBUTES RxOwnerOnlySecurity() { return &g_ownerOnly; }

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    std::string path = MapName(lpPathName);
    if (path.empty()) return FailName(lpPathName);
    const bool ownerOnly = lpSecurityAttributes && lpSecurityAttributes->lpSecurityDescriptor == &g_ownerOnlyMarker;
    // Both modes are further cut by the umask. The owner-only mode is given to mkdir itself, so
    // the folder is at no moment open to others, as it would be with a later chmod.
    if (::mkdir(path.c_str(), ownerOnly ? 0700 : 0777) != 0) {
        // For mkdir, ENOENT means a missing parent, as the folder itself is expected to be
        // missing.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : rx::detail::WinErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    std::string path = MapName(lpPathName);
    if (path.empty()) return FailName(lpPathName);
    if (::rmdir(path.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorForPath(errno, path));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    std::string path = MapName(lpFileName);
    if (path.empty()) {
        FailName(lpFileName);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(ErrorForPath(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Folders are answered first, so one that cannot be written to is still reported as a plain
    // directory. For files, read-only means that access denies writing to this process, which also
    // covers a file system mounted read-only.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (::access(path.c_str(), W_OK) != 0) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

// The answer is kept per state root: the folder is made when a root is
// first asked about, and the path is not built again while the root stays.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    struct Kept {
        std::mutex mutex;
        bool known = false;
        unsigned generation = 0;
        std::u16string path;
    };
    static Kept& kept = rx::detail::Immortal<Kept>();
    std::unique_lock<std::mutex> lock(kept.mutex);
    // Read before the path is built: if the root changes meanwhile, the answer is stored under the
    // older number and the next call builds it again.
    const unsigned gen = rx::detail::StateRootGeneration();
    if (!kept.known || kept.generation != gen) {
        // The path is built without the lock, so two threads may both do it; the later one to
        // store wins.
        lock.unlock();
        std::u16string path = rx::UnmapPath(rx::TempDirectory());
        if (path.empty() || path.back() != u'\\') path += u'\\';
        lock.lock();
        kept.path = std::move(path);
        kept.generation = gen;
        kept.known = true;
    }
    return CopyOut(kept.path, lpBuffer, nBufferLength);
}

// Makes folder, up to three prefix characters, a hexadecimal number and .TMP. With a number given,
// the name is just formed: nothing is created or checked. With 0, a free name is found and left
// behind as an empty file, which keeps it taken for the caller.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string base(lpPathName);
    if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base += u'\\';
    if (lpPrefixString)
        for (int i = 0; i < 3 && lpPrefixString[i]; ++i) base += lpPrefixString[i];
    auto nameOf = [&](UINT n) {
        // The mask leaves at most four digits, so the buffer of 8 has room: 0x12345 becomes 2345.
        WCHAR hex[8];
        RxFormatW(hex, 8, u"%X", n & 0xFFFFu);
        return base + hex + u".TMP";
    };
    // Room for four digits, the four characters of .TMP and the terminator: with a MAX_PATH of 260
    // the part before the number may have at most 251 characters.
    if (base.size() + 4 + 4 + 1 > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    if (uUnique != 0) {
        rx::WCopy(lpTempFileName, MAX_PATH, nameOf(uUnique));
        return uUnique;
    }
    // Start from a number taken from the clock and take the first free name.
    UINT start = GetTickCount() & 0xFFFFu;
    // 0 is the failure result, so the numbers run from 1 to 0xFFFF. The step below goes from
    // 0xFFFF back to 1, and the search ends when it meets its start again.
    if (start == 0) start = 1;
    UINT n = start;
    do {
        std::u16string name = nameOf(n);
        // CREATE_NEW tests and takes the name in one step, so two callers cannot both get it.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            rx::WCopy(lpTempFileName, MAX_PATH, name);
            SetLastError(NO_ERROR);
            return n;
        }
        DWORD err = GetLastError();
        if (err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND || err == ERROR_INVALID_NAME) {
            SetLastError(ERROR_DIRECTORY);
            return 0;
        }
        // A taken name leads to the next number. Other errors, such as a denied folder, would meet
        // the next names as well, so the search stops with CreateFileW's last error in place.
        if (err != ERROR_FILE_EXISTS && err != ERROR_SHARING_VIOLATION) return 0;
        n = n == 0xFFFFu ? 1 : n + 1;
    } while (n != start);
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// A fixed answer, without a look at the disk; the length rules are those of CopyOut.
DWORD GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(u"C:\\WINDOWS", lpBuffer, uSize); }

DWORD GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(u"C:\\WINDOWS\\system32", lpBuffer, uSize); }

// ---- file times ----

namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ull;

FILETIME TicksToFileTime(ULONGLONG t) {
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}
ULONGLONG FileTimeTicks(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
// Counts in 100-ns steps from 1601, so 250 ns gives 2. Second 0 of 1970 gives 116444736000000000
// and second -11644473600 gives 0; anything earlier has no FILETIME and is held at 0. For times
// before 1970 the unsigned sum wraps round to the right value.
FILETIME FromTimespec(const struct timespec& ts) {
    const long long secs = static_cast<long long>(ts.tv_sec);
    const ULONGLONG t = secs < -11644473600ll ? 0
                        : static_cast<ULONGLONG>(secs * 10000000ll + ts.tv_nsec / 100) + kUnixEpochTicks;
    return TicksToFileTime(t);
}

}  // namespace

BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime) {
    auto f = FileOf(hFile);
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Linux keeps no creation time in stat: the status change stands in.
    if (lpCreationTime) *lpCreationTime = FromTimespec(st.st_ctim);
    if (lpLastAccessTime) *lpLastAccessTime = FromTimespec(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = FromTimespec(st.st_mtim);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
    if (!lpFileTime || !lpLocalFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The bias of the time zone now, not at the file's time (as Windows).
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC: two hours ahead gives 7200 and a bias of 72000000000
    // ticks. West of UTC it is negative, so a time close to 1601 can fall below zero and is held
    // at 0.
    const long long bias = static_cast<long long>(local.tm_gmtoff) * 10000000ll;
    const ULONGLONG t = FileTimeTicks(*lpFileTime);
    const long long moved = static_cast<long long>(t) + bias;
    *lpLocalFileTime = TicksToFileTime(moved < 0 ? 0 : static_cast<ULONGLONG>(moved));
    return TRUE;
}

// Splits the ticks into whole days and the rest of the day, then turns the days into a date by
// arithmetic alone, in UTC. Values with the top bit set are refused, as on Windows.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime) {
    if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG t = FileTimeTicks(*lpFileTime);
    const ULONGLONG secs = t / 10000000ull;
    const long days = static_cast<long>(secs / 86400ull);
    const ULONGLONG rest = secs % 86400ull;
    // Days from 1601-01-01 (a Monday) to a civil date.
    const int weekday = static_cast<int>((days + 1) % 7);
    const long z = days + 146403l;  // days counted from 1200-03-01, the start of a 400-year era
    // Years are counted from March, which puts the leap day at the end of a year. Traced for
    // 1601-01-01: days 0 gives z 146403, era 1, doe 306, yoe 0, doy 306, mp 10, then d 1, m 1 and
    // y 1200 + 0 + 400 + 1 = 1601.
    const long era = z / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399 and not 400; doy is then 365, which comes out as 29
    // February.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, month lengths repeat in groups of five that make 153 days, so this finds the
    // month without a table; mp is 0 for March and 11 for February.
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    const long y = 1200 + yoe + era * 400 + (m <= 2 ? 1 : 0);
    lpSystemTime->wYear = static_cast<WORD>(y);
    lpSystemTime->wMonth = static_cast<WORD>(m);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(weekday);
    lpSystemTime->wDay = static_cast<WORD>(d);
    lpSystemTime->wHour = static_cast<WORD>(rest / 3600);
    lpSystemTime->wMinute = static_cast<WORD>(rest / 60 % 60);
    lpSystemTime->wSecond = static_cast<WORD>(rest % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(t / 10000ull % 1000ull);
    return TRUE;
}

// The mapping for failed writes. It differs from WinErrorFromErrno where the meaning does: a
// missing name means the path to write to is not there, and an unknown error is a write fault
// instead of a denied access.
DWORD rx::WriteErrorFromErrno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case ENOENT:
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_WRITE_FAULT;
    }
}
