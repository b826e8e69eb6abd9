// File queues: what an INF section copies, and the commit that copies it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <type_traits>

#include <archive.h>
#include <archive_entry.h>

#include "rx/writeerror.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupint.h"

namespace fs = std::filesystem;

namespace rx::setup {
namespace {

// Queues file copies and deletions, then carries them out while reporting each step to a caller's
// callback. This set holds the open queues under one mutex, and a handle is a queue's address that
// counts only while it is in the set. Queuing resolves names against an INF or the caller's
// arguments into Windows-form folders, and the disk is not searched for the sources until the
// commit. The commit runs the deletions, writes the copies to temporary files beside their
// targets, and renames them into place only after the last one is written. A failure on the way
// removes the temporary files that are left and puts the reason in the last error.
struct Queues {
    std::mutex mu;
    std::set<Queue*> queues;
};
Queues& TheQueues() {
    // Allocated once and not deleted, so the set and its mutex stay usable even while other static
    // objects are being destroyed at exit.
    static Queues* q = new Queues;
    return *q;
}

// Sets the last error and hands value back, so a failing entry point can do both in one return
// statement. T follows the argument: FALSE for the BOOL functions, -1 for SetupPromptReboot.
template <class T>
T Failed(DWORD err, T value) {
    SetLastError(err);
    return value;
}

// Windows form of a standard directory id; "" for an unknown id.
std::string StandardDir(DWORD id) {
    switch (id) {
    case DIRID_WINDOWS: return "C:\\WINDOWS";
    case DIRID_SYSTEM: return "C:\\WINDOWS\\system32";
    case DIRID_DRIVERS: return "C:\\WINDOWS\\system32\\drivers";
    case DIRID_INF: return "C:\\WINDOWS\\inf";
    case DIRID_COLOR: return "C:\\WINDOWS\\system32\\spool\\drivers\\color";
    default: return std::string();
    }
}

// The first line of a section whose key is key (without regard to case).
const Line* KeyLine(const Inf& inf, const Section* s, std::string_view key) {
    if (!s) return nullptr;
    // Keys are compared after their %strkey% parts are replaced, so a key written as a string
    // token still matches. When a key is repeated, the first line wins.
    for (const Line* l : s->lines)
        if (l->hasKey && EqualNoCase(inf.Expand(l->key), key)) return l;
    return nullptr;
}

// The target folder of a file-list section (or of "@" entries).
DWORD DestinationOf(const Inf& inf, const std::string* listSection, std::string& out) {
    const Section* dd = inf.Find("DestinationDirs");
    // The line keyed by the list section's own name comes first, then DefaultDestDir. "@" entries
    // pass a null listSection and go straight to the default.
    const Line* l = listSection ? KeyLine(inf, dd, *listSection) : nullptr;
    if (!l) l = KeyLine(inf, dd, "DefaultDestDir");
    // Without either line, the files go to the system folder itself, with no sub-folder.
    DWORD id = DIRID_SYSTEM;
    std::string sub;
    if (l) {
        std::string text;
        if (!inf.Field(*l, 1, text)) return ERROR_INVALID_DATA;
        char* end = nullptr;
        unsigned long v = std::strtoul(text.c_str(), &end, 10);
        // The whole field has to be a decimal number: "12x" leaves end at the "x" and is refused.
        // Empty text needs its own test, because there end already points at the terminator.
        if (text.empty() || *end) return ERROR_INVALID_DATA;
        id = static_cast<DWORD>(v);
        if (inf.Field(*l, 2, sub) && !sub.empty() && !StaysInside(sub, true)) return ERROR_INVALID_DATA;
    }
    std::string dir;
    // An id the caller defined comes before the standard table, so a caller can also redirect a
    // standard id.
    if (auto it = inf.dirIds.find(id); it != inf.dirIds.end())
        dir = it->second;
    else
        dir = StandardDir(id);
    if (dir.empty()) return ERROR_PATH_NOT_FOUND;  // an id nobody defined
    out = JoinWin(dir, sub);
    return ERROR_SUCCESS;
}

const char* Decoration(const Queue& q) {
    WORD arch = q.processor;
    // Until SetupSetFileQueueAlternatePlatformA has named a platform, the machine's native
    // architecture decides which decorated sections are read.
    if (!q.platformSet) {
        SYSTEM_INFO si;
        GetNativeSystemInfo(&si);
        arch = si.wProcessorArchitecture;
    }
    // Everything other than AMD64 is read as "x86".
    return arch == PROCESSOR_ARCHITECTURE_AMD64 ? "amd64" : "x86";
}

// Where a source file lies: its folder below the source root, the tag file
// and the description of its disk.
DWORD SourceOf(const Inf& layout, const Queue& q, const std::string& root, const std::string& file, Copy& c) {
    std::string dec = Decoration(q);
    const Line* fileLine = nullptr;
    // The section for the queue's architecture is searched before the plain one, file by file. A
    // file listed only in the plain section is therefore still found when a decorated section
    // exists.
    for (std::string sec : {"SourceDisksFiles." + dec, std::string("SourceDisksFiles")})
        if ((fileLine = KeyLine(layout, layout.Find(sec), file))) break;
    c.sourceDir = root;
    if (!fileLine) return ERROR_SUCCESS;  // not listed: from the source root
    std::string disk, sub;
    // Field 1 is the disk's id, the key to look up in SourceDisksNames, and field 2 is an optional
    // sub-folder.
    layout.Field(*fileLine, 1, disk);
    if (layout.Field(*fileLine, 2, sub) && !sub.empty() && !StaysInside(sub, true)) return ERROR_INVALID_DATA;
    const Line* diskLine = nullptr;
    for (std::string sec : {"SourceDisksNames." + dec, std::string("SourceDisksNames")})
        if ((diskLine = KeyLine(layout, layout.Find(sec), disk))) break;
    std::string path;
    if (diskLine) {
        layout.Field(*diskLine, 1, c.description);
        layout.Field(*diskLine, 2, c.tagfile);
        layout.Field(*diskLine, 4, path);
        // "\" and "." name the root; a leading "\" is relative to the root.
        while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.erase(0, 1);
        if (path == ".") path.clear();
        if (!path.empty() && !StaysInside(path, true)) return ERROR_INVALID_DATA;
        // The size test asks for at least one character before ".cab". Example: "a.dll = 1,sub"
        // with disk line "1 = Disk,drv.cab,,\x86" gives the folder x86 below the root, cabinet
        // drv.cab and cabinetMember sub. Were the tag file "disk1.tag" instead, the same lines
        // would give the folder x86\sub and no cabinet.
        if (c.tagfile.size() > 4 && EqualNoCase(c.tagfile.substr(c.tagfile.size() - 4), ".cab")) {
            // The file lies in the cabinet named by the tag file, in the
            // disk's folder, under its sub-folder.
            if (!StaysInside(c.tagfile, false)) return ERROR_INVALID_DATA;
            c.cabinet = c.tagfile;
            c.sourceDir = JoinWin(root, path);
            c.cabinetMember = sub;
            return ERROR_SUCCESS;
        }
    }
    // With no line for the disk, path is still empty and only the file's sub-folder is added to
    // the root.
    c.sourceDir = JoinWin(JoinWin(root, path), sub);
    return ERROR_SUCCESS;
}

std::string InfFolderWin(const Inf& inf) {
    // Serves as source root when the caller gives none: the folder of the handle's first file,
    // turned back into Windows form and the ANSI code page. The handle must hold at least one
    // file.
    return Utf8ToAnsi(ToUtf8(rx::UnmapPath(inf.files.front()->folder)));
}

// A copy's source that is not there is no file found; the rest as for any
// write.
DWORD CopyError(int e) { return e == ENOENT ? ERROR_FILE_NOT_FOUND : rx::WriteErrorFromErrno(e); }

// Whether a copy of a queue's commit meets the fault switch's full disk: the
// commit counts as one write, at its first file.
bool DiskFullAt(const std::string& target, bool firstOfCommit) {
    // The first file goes through FaultWrite and the later ones only ask FaultDiskFull, so the
    // number of files in a queue does not change how many writes are counted.
    return firstOfCommit ? rx::FaultWrite(target) : rx::FaultDiskFull();
}

// The name pattern (for mkstemp) of a file copied beside its target, marked
// as this process's; the temporary files a killed process left there go
// first.
std::string TempTemplate(const std::string& target) {
    const std::string folder = fs::path(target).parent_path().string();
    rx::RemoveAbandonedTemporaries(folder);
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkstemp needs the six X characters at the very end and overwrites them in the string it is
    // given.
    return folder + "/" + rx::OwnedTempPrefix() + "copy-XXXXXX";
}

// Copies src to a new temporary file in the target's folder.
DWORD CopyToTemp(const std::string& src, const std::string& target, std::string& tmp, bool firstOfCommit) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) return CopyError(ec.value());
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return CopyError(errno);
    tmp = TempTemplate(target);
    // mkstemp creates the file readable by its owner only, and that mode would stay with it after
    // the rename. Hence the fchmod to 0644 below.
    int out = ::mkstemp(tmp.data());
    if (out < 0) {
        // Saved first, because close may change errno.
        int e = errno;
        ::close(in);
        tmp.clear();
        return CopyError(e);
    }
    ::fchmod(out, 0644);
    int err = DiskFullAt(target, firstOfCommit) ? ENOSPC : 0;
    // In the kernel where it can (copy_file_range), else through a buffer.
    bool buffered = false;
    // With null offsets each call advances both files' own positions, so the loop just asks again
    // until 0 marks the end of the source. A simulated full disk sets err beforehand and skips the
    // loop.
    while (!err) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        // These errors mean the kernel or the file systems cannot do this kind of copy, not that
        // the copy itself failed. The buffered loop goes on from the current file positions, so
        // bytes already copied are neither lost nor doubled.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            buffered = true;
        } else {
            err = errno;
        }
        break;
    }
    if (buffered) {
        static constexpr size_t kChunk = 1 << 16;
        std::unique_ptr<char[]> buf(new char[kChunk]);
        for (;;) {
            ssize_t n = ::read(in, buf.get(), kChunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) break;
            // write may take less than it was offered. With n = 65536 and a first write of 40000,
            // off becomes 40000 and the next call offers the remaining 25536.
            for (ssize_t off = 0; off < n && !err;) {
                ssize_t w = ::write(out, buf.get() + off, static_cast<size_t>(n - off));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) err = errno;
                else off += w;
            }
            if (err) break;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // error is kept, being nearer the cause.
    if (::close(out) != 0 && !err) err = errno;
    // No partial file outlives a failure and tmp ends up empty. The commit relies on that: an
    // empty tmp means there is nothing to stage.
    if (err) {
        ::unlink(tmp.c_str());
        tmp.clear();
        return CopyError(err);
    }
    return ERROR_SUCCESS;
}

// libarchive is bound when a cabinet is first read, not when the library
// is loaded: a process that copies no cabinet (a print) loads neither it nor
// what it brings (libxml2, ICU, the compressors).
struct ArchiveCalls {
    // decltype takes only the types from the header and evaluates nothing, so these members create
    // no link-time reference to libarchive.
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_support_format_cab) support_format_cab = nullptr;
    decltype(&archive_read_open_filename) open_filename = nullptr;
    decltype(&archive_read_next_header) next_header = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
};

const ArchiveCalls* Archive() {
    // Runs once, on the first call, and other threads wait for it. A failure is remembered as
    // well: if the library could not be loaded, later calls return null without trying again.
    static const ArchiveCalls calls = [] {
        ArchiveCalls c;
        // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries
        // loaded later. The handle is not closed, since the bound pointers are needed for the life
        // of the process.
        void* lib = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return c;
        auto bind = [lib](auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
            return fn != nullptr;
        };
        const bool all = bind(c.read_new, "archive_read_new") &&
                         bind(c.support_format_cab, "archive_read_support_format_cab") &&
                         bind(c.open_filename, "archive_read_open_filename") &&
                         bind(c.next_header, "archive_read_next_header") &&
                         bind(c.entry_pathname, "archive_entry_pathname") &&
                         bind(c.read_data, "archive_read_data") && bind(c.read_free, "archive_read_free");
        // All or nothing: a library lacking one symbol counts as absent. That is why testing
        // read_new alone is enough below.
        if (!all) c = ArchiveCalls{};
        return c;
    }();
    return calls.read_new ? &calls : nullptr;
}

// Extracts one member of a cabinet (matched without regard to case, with
// its sub-folder when given) to a new temporary file in the target's folder.
DWORD ExtractToTemp(const std::string& cab, const std::string& member, const std::string& target, std::string& tmp,
                    bool firstOfCommit) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) return CopyError(ec.value());
    const ArchiveCalls* ar = Archive();
    if (!ar) return ERROR_MOD_NOT_FOUND;
    archive* a = ar->read_new();
    ar->support_format_cab(a);
    if (ar->open_filename(a, cab.c_str(), 1 << 16) != ARCHIVE_OK) {
        ar->read_free(a);
        return ERROR_FILE_CORRUPT;
    }
    // Members may be stored with either slash, so both the wanted name and each entry's name are
    // brought to "/" before they are compared.
    std::string want = member;
    for (auto& ch : want)
        if (ch == '\\') ch = '/';
    // Remains the result when the headers end, or can no longer be read, before a member matches.
    DWORD rc = ERROR_FILE_NOT_FOUND;
    archive_entry* e = nullptr;
    while (ar->next_header(a, &e) == ARCHIVE_OK) {
        const char* path = ar->entry_pathname(e);
        std::string name = path ? path : "";
        for (auto& ch : name)
            if (ch == '\\') ch = '/';
        // Only the first match is extracted. The loop leaves after it, whether the extraction
        // succeeded or not.
        if (!EqualNoCase(name, want)) continue;
        tmp = TempTemplate(target);
        int out = ::mkstemp(tmp.data());
        if (out < 0) {
            rc = CopyError(errno);
            tmp.clear();
            break;
        }
        ::fchmod(out, 0644);
        rc = DiskFullAt(target, firstOfCommit) ? ERROR_DISK_FULL : ERROR_SUCCESS;
        char buf[65536];
        while (rc == ERROR_SUCCESS) {
            la_ssize_t n = ar->read_data(a, buf, sizeof buf);
            if (n == 0) break;
            // A negative count comes from the reader, not from the disk, so it is reported as a
            // damaged cabinet. Errors of the write below go through CopyError instead.
            if (n < 0) {
                rc = ERROR_FILE_CORRUPT;
                break;
            }
            for (la_ssize_t off = 0; off < n && rc == ERROR_SUCCESS;) {
                ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) rc = CopyError(errno);
                else off += w;
            }
            if (rc != ERROR_SUCCESS) break;
        }
        if (::close(out) != 0 && rc == ERROR_SUCCESS) rc = CopyError(errno);
        // Same contract as CopyToTemp: after a failure the file is gone and tmp is empty.
        if (rc != ERROR_SUCCESS) {
            ::unlink(tmp.c_str());
            tmp.clear();
        }
        break;
    }
    ar->read_free(a);
    return rc;
}

// What the default callback receives as its context: the window that owns its message boxes.
// SetupInitDefaultQueueCallback allocates it and SetupTermDefaultQueueCallback frees it.
struct DefaultContext {
    HWND owner = nullptr;
};

}  // namespace

// Turns a handle into its queue by looking the address up, without reading through it, so null or
// a closed handle gives null. The lock ends with the lookup: the caller must keep the queue open
// while it uses the pointer.
Queue* QueueOf(HSPFILEQ h) {
    Queues& qs = TheQueues();
    std::lock_guard<std::mutex> lock(qs.mu);
    auto* q = static_cast<Queue*>(h);
    return qs.queues.count(q) ? q : nullptr;
}

}  // namespace rx::setup

using namespace rx::setup;

HSPFILEQ SetupOpenFileQueue() {
    auto* q = new Queue;
    Queues& qs = TheQueues();
    std::lock_guard<std::mutex> lock(qs.mu);
    qs.queues.insert(q);
    return q;
}

BOOL SetupCloseFileQueue(HSPFILEQ QueueHandle) {
    Queues& qs = TheQueues();
    // Declared before the lock so that it is destroyed after it: the queue and its lists are freed
    // once the mutex is released.
    std::unique_ptr<Queue> owned;
    std::lock_guard<std::mutex> lock(qs.mu);
    auto* q = static_cast<Queue*>(QueueHandle);
    // erase removes nothing for an address that is not in the set, so a handle is deleted only if
    // it was still open.
    if (!qs.queues.erase(q)) return Failed(ERROR_INVALID_HANDLE, FALSE);
    owned.reset(q);
    return TRUE;
}

BOOL SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue, PCSTR SectionName,
                                      PCSTR SourceRootPath, UINT CopyFlags) {
    Inf* inf = InfOf(InfHandle);
    Queue* q = QueueOf(FileQueue);
    if (!inf || !q || !SectionName) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const Inf* layout = LayoutInfHandle ? InfOf(LayoutInfHandle) : inf;
    if (!layout) return Failed(ERROR_INVALID_HANDLE, FALSE);
    const Section* sec = inf->Find(SectionName);
    if (!sec) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    // A null or empty root means the INF's own folder.
    std::string root = SourceRootPath && *SourceRootPath ? std::string(SourceRootPath) : InfFolderWin(*inf);
    std::vector<Copy> pending;  // nothing is queued unless the whole section is sound
    std::vector<Deletion> doomed;
    // Checks one file, finds its source and adds it to pending. Both names must be plain file
    // names, as sub-folders may come only from the DestinationDirs and SourceDisks sections. The
    // source is looked up in the layout INF, which is the INF itself when the caller gave no
    // other.
    auto add = [&](const std::string& target, const std::string& source, const std::string& dir) -> DWORD {
        if (!StaysInside(target, false) || !StaysInside(source, false)) return ERROR_INVALID_DATA;
        Copy c;
        if (DWORD rc = SourceOf(*layout, *q, root, source, c)) return rc;
        c.sourceFile = source;
        c.targetDir = dir;
        c.targetFile = target;
        c.style = CopyFlags;
        pending.push_back(std::move(c));
        return ERROR_SUCCESS;
    };
    for (const Line* l : sec->lines) {
        if (l->hasKey && EqualNoCase(inf->Expand(l->key), "DelFiles")) {
            // Field 0 is the key, so the entries start at 1. Empty ones, as between two commas,
            // are passed over.
            for (DWORD i = 1; i <= l->fields.size(); ++i) {
                std::string entry;
                inf->Field(*l, i, entry);
                if (entry.empty()) continue;
                std::string dir;
                // An entry is either "@name", a single file bound for the default folder, or the
                // name of a section that lists files. "DelFiles = OldFiles,@a.dll" dooms the files
                // listed in [OldFiles] and a.dll.
                if (entry[0] == '@') {
                    if (DWORD rc = DestinationOf(*inf, nullptr, dir)) return Failed(rc, FALSE);
                    if (!StaysInside(entry.substr(1), false)) return Failed(ERROR_INVALID_DATA, FALSE);
                    doomed.push_back(Deletion{dir, entry.substr(1)});
                    continue;
                }
                const Section* list = inf->Find(entry);
                if (!list) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
                // The folder is looked up once by the list section's name, so all files of one
                // list share it.
                if (DWORD rc = DestinationOf(*inf, &entry, dir)) return Failed(rc, FALSE);
                for (const Line* f : list->lines) {
                    std::string target;
                    if (!inf->Field(*f, 1, target) && !inf->Field(*f, 0, target)) continue;
                    if (target.empty()) continue;
                    if (!StaysInside(target, false)) return Failed(ERROR_INVALID_DATA, FALSE);
                    doomed.push_back(Deletion{dir, target});
                }
            }
            continue;
        }
        if (!l->hasKey || !EqualNoCase(inf->Expand(l->key), "CopyFiles")) continue;
        for (DWORD i = 1; i <= l->fields.size(); ++i) {
            std::string entry;
            inf->Field(*l, i, entry);
            if (entry.empty()) continue;
            if (entry[0] == '@') {
                std::string dir;
                if (DWORD rc = DestinationOf(*inf, nullptr, dir)) return Failed(rc, FALSE);
                if (DWORD rc = add(entry.substr(1), entry.substr(1), dir)) return Failed(rc, FALSE);
                continue;
            }
            const Section* list = inf->Find(entry);
            if (!list) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
            std::string dir;
            if (DWORD rc = DestinationOf(*inf, &entry, dir)) return Failed(rc, FALSE);
            for (const Line* f : list->lines) {
                std::string target, source;
                if (!inf->Field(*f, 1, target) && !inf->Field(*f, 0, target)) continue;
                // Field 2 names the source when it differs from the target. Without it the file
                // keeps its name.
                if (!inf->Field(*f, 2, source) || source.empty()) source = target;
                if (DWORD rc = add(target, source, dir)) return Failed(rc, FALSE);
            }
        }
    }
    // The queue changes only from here on; each error return above leaves it as it was. Entries
    // are appended without looking for duplicates, so installing a section twice queues its files
    // twice.
    q->copies.insert(q->copies.end(), pending.begin(), pending.end());
    q->deletions.insert(q->deletions.end(), doomed.begin(), doomed.end());
    return TRUE;
}

BOOL SetupQueueCopyA(HSPFILEQ QueueHandle, PCSTR SourceRootPath, PCSTR SourcePath, PCSTR SourceFilename,
                     PCSTR SourceDescription, PCSTR SourceTagfile, PCSTR TargetDirectory, PCSTR TargetFilename,
                     DWORD CopyStyle) {
    Queue* q = QueueOf(QueueHandle);
    if (!q || !SourceRootPath || !SourceFilename || !TargetDirectory) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    Copy c;
    c.sourceFile = SourceFilename;
    // Without a target name the file keeps its source name.
    c.targetFile = TargetFilename && *TargetFilename ? TargetFilename : SourceFilename;
    if (!StaysInside(c.sourceFile, false) || !StaysInside(c.targetFile, false))
        return Failed(ERROR_INVALID_PARAMETER, FALSE);
    c.sourceDir = SourceRootPath;
    // With SP_COPY_SOURCEPATH_ABSOLUTE the root alone is the source folder and SourcePath is
    // ignored. Otherwise leading slashes are dropped first, so "\i386" becomes "i386" below the
    // root.
    if (!(CopyStyle & SP_COPY_SOURCEPATH_ABSOLUTE) && SourcePath && *SourcePath) {
        std::string sub = SourcePath;
        while (!sub.empty() && (sub.front() == '\\' || sub.front() == '/')) sub.erase(0, 1);
        if (!sub.empty() && !StaysInside(sub, true)) return Failed(ERROR_INVALID_PARAMETER, FALSE);
        c.sourceDir = JoinWin(c.sourceDir, sub);
    }
    if (SourceDescription) c.description = SourceDescription;
    // Kept only to be shown when the media is asked for. cabinet stays empty on this path, so the
    // commit copies a plain file even if the tag file ends in ".cab".
    if (SourceTagfile) c.tagfile = SourceTagfile;
    c.targetDir = TargetDirectory;
    c.style = CopyStyle;
    q->copies.push_back(std::move(c));
    return TRUE;
}

BOOL SetupScanFileQueueA(HSPFILEQ FileQueue, DWORD Flags, HWND, PSP_FILE_CALLBACK_A CallbackRoutine,
                         PVOID CallbackContext, PDWORD Result) {
    Queue* q = QueueOf(FileQueue);
    if (!q || !Result) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    *Result = 0;
    // With either callback flag the files are only reported to the callback. Any other flags lead
    // to the presence check at the end.
    if (Flags & (SPQ_SCAN_USE_CALLBACK | SPQ_SCAN_USE_CALLBACKEX)) {
        if (!CallbackRoutine) return Failed(ERROR_INVALID_PARAMETER, FALSE);
        std::vector<Copy> copies = q->copies;  // the callback may queue into other queues
        for (const Copy& c : copies) {
            // Named locals, because the callback is handed pointers into these strings.
            std::string target = JoinWin(c.targetDir, c.targetFile), source = JoinWin(c.sourceDir, c.sourceFile);
            UINT r;
            if (Flags & SPQ_SCAN_USE_CALLBACKEX) {
                FILEPATHS_SIGNERINFO_A fp{target.c_str(), source.c_str(), 0, 0, nullptr, nullptr, nullptr};
                r = CallbackRoutine(CallbackContext, SPFILENOTIFY_QUEUESCAN_EX, reinterpret_cast<UINT_PTR>(&fp), 0);
            } else {
                r = CallbackRoutine(CallbackContext, SPFILENOTIFY_QUEUESCAN, reinterpret_cast<UINT_PTR>(target.c_str()), 0);
            }
            // A nonzero answer stops the scan and becomes the result. The function itself still
            // succeeds.
            if (r != 0) {
                *Result = r;
                return TRUE;
            }
        }
        return TRUE;
    }
    // Presence: 1 when every target is there already.
    for (const Copy& c : q->copies) {
        std::string t = ToLinux(JoinWin(c.targetDir, c.targetFile));
        // One target that is missing, or whose path has no Linux form, leaves the result at 0. An
        // empty queue passes the loop and gives 1.
        if (t.empty() || !IsFileAt(t)) return TRUE;
    }
    *Result = 1;
    return TRUE;
}

BOOL SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context) {
    Queue* q = QueueOf(QueueHandle);
    if (!q || !MsgHandler) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    // A copy that is fully written but not yet in place: tmp is renamed to target in the last
    // phase, or removed by fail.
    struct Staged {
        std::string tmp, target;
        std::string targetWin, sourceWin;  // as the callback is told them
    };
    std::vector<Staged> staged;
    auto notify = [&](UINT n, UINT_PTR p1, UINT_PTR p2) { return MsgHandler(Context, n, p1, p2); };
    // The common way out of a failed commit. The last error is set after the ENDQUEUE notice
    // because the handler may change it during that call.
    auto fail = [&](DWORD err) {
        for (const auto& s : staged) ::unlink(s.tmp.c_str());
        notify(SPFILENOTIFY_ENDQUEUE, 0, 0);
        SetLastError(err ? err : ERROR_CANCELLED);
        return FALSE;
    };
    // The reason for an abort is whatever last error the handler left, or ERROR_CANCELLED if it
    // left none. Hence the SetLastError(0) before notices that may be aborted: an old error would
    // otherwise pass for the handler's.
    auto abortError = [] {
        DWORD e = GetLastError();
        return e ? e : static_cast<DWORD>(ERROR_CANCELLED);
    };
    SetLastError(0);
    if (!notify(SPFILENOTIFY_STARTQUEUE, reinterpret_cast<UINT_PTR>(Owner), 0)) return fail(abortError());
    // Deletions come before the copies, so a file that is both deleted and copied ends up as the
    // new copy. They take effect at once, and fail does not bring the files back.
    if (!q->deletions.empty()) {
        if (!notify(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_DELETE, q->deletions.size())) return fail(abortError());
        for (const Deletion& d : q->deletions) {
            std::string targetWin = JoinWin(d.targetDir, d.targetFile);
            std::string dir = ToLinux(d.targetDir);
            // Finds the file whatever the case of its name on disk. One that is not there is
            // passed over without a notice.
            std::string path = dir.empty() ? std::string() : FindInFolder(dir, AnsiToUtf8(d.targetFile));
            struct stat st;
            // Only a file (or a link itself) is deleted, never a folder.
            if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            FILEPATHS_A fp{targetWin.c_str(), nullptr, 0, 0};
            SetLastError(0);
            UINT r = notify(SPFILENOTIFY_STARTDELETE, reinterpret_cast<UINT_PTR>(&fp), FILEOP_DELETE);
            if (r == FILEOP_ABORT) return fail(abortError());
            if (r == FILEOP_SKIP) continue;
            // ENOENT means the file went away after the handler was asked, which counts as
            // deleted.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                FILEPATHS_A ep{targetWin.c_str(), nullptr, CopyError(errno), 0};
                // Any answer but FILEOP_ABORT gives up on this file only and goes on with the
                // next.
                if (notify(SPFILENOTIFY_DELETEERROR, reinterpret_cast<UINT_PTR>(&ep), 0) == FILEOP_ABORT)
                    return fail(ep.Win32Error);
                continue;
            }
            notify(SPFILENOTIFY_ENDDELETE, reinterpret_cast<UINT_PTR>(&fp), 0);
        }
        notify(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_DELETE, 0);
    }
    // Unlike the delete phase, this one is announced even when there is nothing to copy.
    if (!notify(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_COPY, q->copies.size())) return fail(abortError());
    bool firstCopy = true;
    // Runs over the queue's own list, not a copy as in SetupScanFileQueueA, so the handler must
    // not add to this queue or close it during the commit.
    for (const Copy& c : q->copies) {
        // A local copy: a new folder from the handler serves this file only, and the next one
        // starts from its own queued folder.
        std::string sourceDir = c.sourceDir;
        std::string targetWin = JoinWin(c.targetDir, c.targetFile);
        std::string target = ToLinux(targetWin);
        if (target.empty()) return fail(ERROR_PATH_NOT_FOUND);
        bool skip = false;
        std::string src, srcWin;
        // Looks for the source, and asks the handler for the media until it is found. The limit
        // ends a handler that keeps answering without result: it is asked in rounds 0 to 99, and
        // the search of round 100 fails the commit.
        for (int round = 0;; ++round) {
            srcWin = JoinWin(sourceDir, c.sourceFile);
            std::string dir = ToLinux(sourceDir);
            // For a file in a cabinet it is the cabinet that must be found; the member is looked
            // for at extraction.
            src = dir.empty() ? std::string() : FindInFolder(dir, AnsiToUtf8(c.cabinet.empty() ? c.sourceFile : c.cabinet));
            if (!src.empty()) break;
            if (round >= 100) return fail(ERROR_FILE_NOT_FOUND);
            SOURCE_MEDIA_A m{nullptr, c.tagfile.c_str(), c.description.c_str(), sourceDir.c_str(), c.sourceFile.c_str(), 0};
            char newPath[MAX_PATH] = {};
            SetLastError(0);
            UINT r = notify(SPFILENOTIFY_NEEDMEDIA, reinterpret_cast<UINT_PTR>(&m), reinterpret_cast<UINT_PTR>(newPath));
            if (r == FILEOP_ABORT) return fail(abortError());
            if (r == FILEOP_SKIP) {
                skip = true;
                break;
            }
            // Any other answer, such as FILEOP_DOIT, searches the same folder again. strnlen
            // bounds the read in case the handler fills the buffer without a terminator.
            if (r == FILEOP_NEWPATH) sourceDir.assign(newPath, strnlen(newPath, sizeof newPath));
        }
        if (skip) continue;
        FILEPATHS_A fp{targetWin.c_str(), srcWin.c_str(), 0, 0};
        SetLastError(0);
        UINT r = notify(SPFILENOTIFY_STARTCOPY, reinterpret_cast<UINT_PTR>(&fp), FILEOP_COPY);
        if (r == FILEOP_ABORT) return fail(abortError());
        if (r == FILEOP_SKIP) continue;
        std::string tmp;
        // Up to four tries, attempt 0 to 3. After the fourth error only FILEOP_SKIP avoids failing
        // the commit.
        for (int attempt = 0;; ++attempt) {
            DWORD err = c.cabinet.empty()
                            ? CopyToTemp(src, target, tmp, firstCopy)
                            : ExtractToTemp(src, JoinWin(c.cabinetMember, c.sourceFile), target, tmp, firstCopy);
            // Cleared after the first try, not the first success, so a retry does not count as a
            // new write for the fault switch.
            firstCopy = false;
            if (err == ERROR_SUCCESS) break;
            FILEPATHS_A ep{targetWin.c_str(), srcWin.c_str(), err, 0};
            char newPath[MAX_PATH] = {};
            SetLastError(0);
            UINT a = notify(SPFILENOTIFY_COPYERROR, reinterpret_cast<UINT_PTR>(&ep), reinterpret_cast<UINT_PTR>(newPath));
            if (a == FILEOP_SKIP) break;
            if (a == FILEOP_ABORT || attempt >= 3) return fail(err);
            if (a == FILEOP_NEWPATH) {
                std::string dir = ToLinux(std::string(newPath, strnlen(newPath, sizeof newPath)));
                std::string again =
                    dir.empty() ? std::string() : FindInFolder(dir, AnsiToUtf8(c.cabinet.empty() ? c.sourceFile : c.cabinet));
                // If the new folder lacks the file, the next try uses the old source again.
                if (!again.empty()) src = again;
            }
        }
        if (tmp.empty()) continue;  // skipped after an error
        // Order matters: the renames follow it, so of two copies to one target the later one
        // stays.
        staged.push_back(Staged{tmp, target, targetWin, srcWin});
        notify(SPFILENOTIFY_ENDCOPY, reinterpret_cast<UINT_PTR>(&fp), 0);
    }
    notify(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_COPY, 0);
    if (!staged.empty()) rx::FaultStep("queue.files-staged");
    // Every file is written: put them in place.
    // A file that cannot take its place is a copy error of that file, told
    // to the callback with the system's reason (which may retry it).
    for (size_t i = 0; i < staged.size(); ++i)
        for (int attempt = 0; ::rename(staged[i].tmp.c_str(), staged[i].target.c_str()) != 0; ++attempt) {
            // Read before anything else can change errno.
            const DWORD err = CopyError(errno);
            FILEPATHS_A ep{staged[i].targetWin.c_str(), staged[i].sourceWin.c_str(), err, 0};
            char newPath[MAX_PATH] = {};
            SetLastError(0);
            const UINT a =
                notify(SPFILENOTIFY_COPYERROR, reinterpret_cast<UINT_PTR>(&ep), reinterpret_cast<UINT_PTR>(newPath));
            // Only FILEOP_RETRY goes on, at most three times per file. Any other answer ends the
            // commit here, FILEOP_SKIP included.
            if (a == FILEOP_RETRY && attempt < 3) continue;
            // The first i files are in place and their temporary names are gone, so they leave the
            // list before fail removes the rest. If the third of five fails, i is 2: two entries
            // are dropped, three temporary files are removed, and the two new targets stay.
            staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
            return fail(err);
        }
    // The 1 tells the handler of success, where fail sends 0. The queue keeps its entries, so
    // committing it again would repeat them.
    notify(SPFILENOTIFY_ENDQUEUE, 1, 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

PVOID SetupInitDefaultQueueCallback(HWND OwnerWindow) {
    auto* c = new DefaultContext;
    c->owner = OwnerWindow;
    return c;
}

void SetupTermDefaultQueueCallback(PVOID Context) { delete static_cast<DefaultContext*>(Context); }

UINT SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR) {
    // A null context is accepted and gives message boxes without an owner.
    HWND owner = Context ? static_cast<DefaultContext*>(Context)->owner : nullptr;
    if (Notification == SPFILENOTIFY_NEEDMEDIA) {
        const auto* m = reinterpret_cast<const SOURCE_MEDIA_A*>(Param1);
        std::string text = "The file '" + std::string(m && m->SourceFile ? m->SourceFile : "") + "' on " +
                           std::string(m && m->Description && *m->Description ? m->Description : "the installation disk") +
                           " is needed.\r\nInsert it and choose Retry, or choose Cancel.\r\nLooked in: " +
                           std::string(m && m->SourcePath ? m->SourcePath : "");
        // The second button is the default, so Enter alone cancels.
        int a = MessageBoxW(owner, rx::FromUtf8(AnsiToUtf8(text)).c_str(), u"Files Needed",
                            MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING);
        // Makes the commit search the same folder again, now that the disk may be there.
        if (a == IDRETRY) return FILEOP_DOIT;
        // The commit's abortError picks this up as the reason for the abort.
        SetLastError(ERROR_CANCELLED);
        return FILEOP_ABORT;
    }
    if (Notification == SPFILENOTIFY_COPYERROR) {
        const auto* fp = reinterpret_cast<const FILEPATHS_A*>(Param1);
        std::string text = "The file '" + std::string(fp && fp->Source ? fp->Source : "") +
                           "' could not be copied (error " + std::to_string(fp ? fp->Win32Error : 0) + ").";
        int a = MessageBoxW(owner, rx::FromUtf8(AnsiToUtf8(text)).c_str(), u"Copy Error",
                            MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONERROR);
        if (a == IDRETRY) return FILEOP_RETRY;
        SetLastError(fp && fp->Win32Error ? fp->Win32Error : ERROR_CANCELLED);
        return FILEOP_ABORT;
    }
    // Every other notice is answered with consent. For SPFILENOTIFY_DELETEERROR that means the
    // file stays and the commit goes on without a message.
    return FILEOP_DOIT;
}

INT SetupPromptReboot(HSPFILEQ FileQueue, HWND, BOOL) {
    // A null queue is allowed; only a handle that is not an open queue is an error.
    if (FileQueue && !QueueOf(FileQueue)) return Failed(ERROR_INVALID_HANDLE, -1);
    return 0;  // nothing on Linux is ever in use
}

BOOL SetupSetFileQueueAlternatePlatformA(HSPFILEQ QueueHandle, SP_ALTPLATFORM_INFO_V2* info, PCSTR) {
    Queue* q = QueueOf(QueueHandle);
    if (!q) return Failed(ERROR_INVALID_HANDLE, FALSE);
    if (!info || (info->cbSize != sizeof(SP_ALTPLATFORM_INFO_V2) && info->cbSize != 20) ||
        (info->Platform != VER_PLATFORM_WIN32_NT && info->Platform != VER_PLATFORM_WIN32_WINDOWS) ||
        (info->ProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL &&
         info->ProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64))
        return Failed(ERROR_INVALID_PARAMETER, FALSE);
    // Decoration reads this while a section is being queued, so it affects later calls of
    // SetupInstallFilesFromInfSectionA. Copies already queued keep the source they were given.
    q->platformSet = true;
    q->processor = info->ProcessorArchitecture;
    return TRUE;
}
