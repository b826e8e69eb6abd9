// INF file queues: the driver's files copied into the driver directory (or
// a staging folder below it), the print-processor, system and colour
// folders, with progress per file and the missing-medium prompt.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"

namespace {

// The copied-file counter and the file count of the copy in progress.
int g_copied = 0;
int g_fileCount = 0;

// One lives on the stack of each CopyFiles() call and is handed to the setup callbacks as their
// context. fileScanCallback() reads source, target and second from it; fileQueueCallback() needs
// only source, and gets a null context when the first queue is committed directly.
struct COPYCONTEXT {
    HINF inf;
    HSPFILEQ queue;
    HSPFILEQ second;
    char media[MAX_PATH];
    char source[MAX_PATH];
    char target[MAX_PATH];
};

// Converts in two calls: the first asks for the length, the second fills the string. The count
// includes the terminating null, so it is cut off at the end: "abc" gives n = 4 and a string of
// length 3. Null, empty or unconvertible input gives an empty string.
std::u16string Wide(const char* s) {
    if (!s || !*s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// A folder of that name does not count, so a medium that has a directory where the file should be
// is still treated as missing.
bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path.c_str()).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

const char* ClassName(int infClass) { return infClass == LTINF_USB ? "USB" : infClass == LTINF_P2P98 ? "P2P98" : "Printer"; }
// Unlike ClassName(), which serves the trace, this goes to SetupOpenInfFileA(), where a null class
// accepts an INF of whatever class it declares.
const char* ClassOpened(int infClass) { return infClass == LTINF_USB ? "USB" : infClass == LTINF_P2P98 ? nullptr : "Printer"; }
bool PrinterClass(int infClass) { return infClass != LTINF_USB && infClass != LTINF_P2P98; }

// Gives the part before the last separator, or an empty string when there is none. Applied again
// and again it climbs to the root and stops: "C:\a\b.dll" gives "C:\a", then "C:", then "".
// NotePlaced() relies on that end.
std::string FolderOf(const char* path) {
    std::string p = path ? path : "";
    char* slash = LTmbsRChr(p.c_str(), '\\');
    if (!slash) slash = LTmbsRChr(p.c_str(), '/');
    return slash ? p.substr(0, static_cast<size_t>(slash - p.c_str())) : std::string();
}

// What this thread's file queues put where nothing was: the files, and the
// folders made for them (outermost first), for LTremovePlacedFiles.
struct Placed {
    std::vector<std::string> files, folders;
};
// Each thread has its own list, so LTforgetPlacedFiles() and LTremovePlacedFiles() must run on the
// thread that committed the queue; from another thread they see an empty list.
thread_local Placed t_placed;

bool PathThere(const std::string& path) { return GetFileAttributesW(Wide(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Notes a target of the queue before it is written: the file when it is not
// there yet, and each folder above it that is not there yet.
void NotePlaced(const char* target) {
    // A file that exists already is not noted. It was there before the copy, and
    // LTremovePlacedFiles() would otherwise delete something this installation only replaced.
    if (!target || !*target || PathThere(target)) return;
    std::vector<std::string> made;
    // Climbs from the innermost folder until one exists. With C:\a present and the target
    // C:\a\b\c\x.dll, made holds C:\a\b\c and then C:\a\b.
    for (std::string dir = FolderOf(target); !dir.empty() && !PathThere(dir); dir = FolderOf(dir.c_str()))
        made.push_back(dir);
    // Walking made backwards notes C:\a\b before C:\a\b\c, the order the removal depends on. The
    // search keeps a folder from being listed twice when a further target is noted before the
    // folder exists.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (std::find(t_placed.folders.begin(), t_placed.folders.end(), *it) == t_placed.folders.end())
            t_placed.folders.push_back(*it);
    t_placed.files.push_back(target);
}

// Cuts after whichever separator stands last, so "C:\a/b.dll" gives "b.dll". A path without a
// separator comes back whole, and null gives an empty string.
std::string BaseName(const char* path) {
    std::string p = path ? path : "";
    const char* a = LTmbsRChr(p.c_str(), '\\');
    const char* b = LTmbsRChr(p.c_str(), '/');
    const char* s = a > b ? a : b;
    return s ? std::string(s + 1) : p;
}

constexpr char kTempStaging[] = "__QuilletTemp_";

// The size of the array counts its terminating null, hence the minus one: 14 characters are
// compared. A shorter name never matches. This prefix decides which folders get a hold and which
// ones the sweep may delete.
bool TempStagingName(const std::string& name) { return name.compare(0, sizeof kTempStaging - 1, kTempStaging) == 0; }

// Holds a staging folder just made (Linux path) for as long as the
// installation uses it: an exclusive flock on the folder itself, which the
// sweep of another run (LTremoveAbandonedStaging) finds taken, and which
// goes with the process however it ends. The descriptor, or -1 when the
// folder went meanwhile (such a sweep took it between its making and now).
int HoldStaging(const std::string& folder) {
    // O_NOFOLLOW refuses a symbolic link in place of the folder. O_CLOEXEC keeps the descriptor
    // out of programs this process might start, since an inherited copy would keep the lock alive
    // after this process has ended.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    // Having the lock is not enough, as the folder may have been deleted between open and flock. A
    // link count of zero shows that; comparing inode and device with what the path names now also
    // catches a folder deleted and made anew under the same name. LOCK_NB fails at once instead of
    // waiting for a sweep to finish.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || held.st_nlink == 0 ||
        ::stat(folder.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Creates the staging folder below the driver directory: one this
// installation makes, never one that exists. A name that exists gives way
// to "__QuilletTemp_<n>" with the next free number. What killed runs left
// there goes first.
bool CreateStaging(const std::string& driverDir, DRIVERFROMINF* r, char* buffer, DWORD size) {
    LTremoveAbandonedStaging(driverDir.c_str());
    std::string name = r->stagingName;
    // The starting number comes from the processor time used so far, so that runs do not all begin
    // their search at the same name.
    int number = static_cast<int>(clock() % 10000);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string path = driverDir + "\\" + name;
        // Equality is refused too, because the buffer must also hold the terminating null: a path
        // of 260 characters does not fit into 260 bytes.
        if (path.size() >= size) {
            LTtrace(2, "LTcopyFilesByInfFile() the staging path is too long [%s]\n", path.c_str());
            return false;
        }
        // Creating the folder is itself the test for a free name. A check beforehand would leave a
        // gap in which another process could make the same folder.
        if (CreateDirectoryW(Wide(path.c_str()).c_str(), nullptr)) {
            // Only temporary names are held, since the sweep passes over every other folder.
            if (TempStagingName(name)) {
                const int hold = HoldStaging(rx::MapPath(std::u16string_view(Wide(path.c_str()))));
                if (hold < 0) {
                    LTtrace(2, "LTcopyFilesByInfFile() the staging folder [%s] went before it was held\n",
                            path.c_str());
                    char next[32];
                    // The first attempt uses the record's own name, later ones count up from the
                    // start number and wrap around: with number = 9998 the names end in 9998,
                    // 9999, 0000 and so on.
                    std::snprintf(next, sizeof next, "__QuilletTemp_%04d", (number + attempt) % 10000);
                    name = next;
                    continue;
                }
                // Gives up a hold the record may still have from an earlier folder; overwriting
                // the field would leak that descriptor and keep its folder locked until the
                // process ends.
                LTreleaseStaging(r);
                // Stored one higher than the descriptor so that zero can mean "no hold" in a
                // cleared record, although 0 is a valid descriptor. Descriptor 5 is kept as 6, and
                // LTreleaseStaging() subtracts the one again.
                r->stagingHold = hold + 1;
            }
            std::memcpy(buffer, path.c_str(), path.size() + 1);
            // The local string ends with this function, so a changed name is put into the record's
            // pool. If that gives null, the function reports failure although the folder exists
            // and stagingCreated is set.
            if (name != r->stagingName) r->stagingName = LTpoolAdd(r->pool, name.c_str());
            r->stagingCreated = 1;
            return r->stagingName != nullptr;
        }
        // Only a taken name is worth another attempt. An error such as a missing parent or denied
        // access would come back for each further number.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            LTtrace(2, "LTcopyFilesByInfFile() cannot create the staging folder [%s] (%u)\n", path.c_str(),
                    static_cast<unsigned>(GetLastError()));
            return false;
        }
        // The folder named after the hardware id while no driver of that name
        // is installed: an installation before was cut short (killed, a full
        // disk) and left it. This one goes on in it (the files it copies
        // replace what lies there, the temporary files of a copy that was
        // cut short go), and it stays as an installed driver's folder stays.
        if (attempt == 0 && name == r->stagingName && r->modelName && r->hardwareId && *r->hardwareId &&
            std::strncmp(name.c_str(), "__QuilletTemp_", 14) != 0 && !LTfindPrinterDriver(r->modelName, LTgetOSCode())) {
            LTtrace(0, "LTcopyFilesByInfFile() the staging folder [%s] of an installation cut short is taken over\n",
                    path.c_str());
            std::memcpy(buffer, path.c_str(), path.size() + 1);
            // Zero tells this folder apart from one that was made here, which sets the field to 1.
            r->stagingCreated = 0;
            return true;
        }
        char next[32];
        std::snprintf(next, sizeof next, "__QuilletTemp_%04d", (number + attempt) % 10000);
        name = next;
    }
    return false;
}

}  // namespace

// May be called repeatedly, or for a record that never had a hold: the field is zero then and
// nothing is closed. Once the hold is gone, a sweep in another run can remove the folder if it is
// still there.
void LTreleaseStaging(DRIVERFROMINF* r) {
    if (!r || r->stagingHold <= 0) return;
    ::close(r->stagingHold - 1);  // closing gives the hold up
    r->stagingHold = 0;
}

// Works in two steps: it gathers the driver folder and its direct subfolders, then looks in each
// for temporary staging folders and deletes those whose lock it can take. Returns the number
// removed; a null or empty folder gives 0. What it removed is also left as a note.
int LTremoveAbandonedStaging(const char* driverFolder) {
    namespace fs = std::filesystem;
    if (!driverFolder || !*driverFolder) return 0;
    const fs::path root = rx::MapPath(std::u16string_view(Wide(driverFolder)));
    // The driver folder and its version folders, by their Windows names.
    std::vector<std::pair<fs::path, std::string>> folders{{root, driverFolder}};
    std::error_code ec;
    // The error_code forms are used throughout, so a folder that is missing or cannot be read ends
    // the loop quietly instead of throwing.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // is_directory() follows symbolic links, so links are excluded separately; otherwise the
        // sweep would reach folders outside the driver directory. Staging folders at this level
        // are left out because the root's own pass handles them.
        if (!name.empty() && name[0] != '.' && !TempStagingName(name) && it->is_directory(kind) &&
            !it->is_symlink(kind))
            folders.emplace_back(it->path(), std::string(driverFolder) + "\\" + name);
    }
    std::vector<std::string> removed;
    for (const auto& [dir, shown] : folders) {
        // The names are collected before anything is deleted, so the directory does not change
        // under its iterator. Sorting them gives the note and the trace a steady order.
        std::vector<std::string> names;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            if (TempStagingName(name) && it->is_directory(kind) && !it->is_symlink(kind)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const fs::path path = dir / name;
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            // A live installation holds its folder; the lock taken here is
            // kept until the folder is gone, so that none takes it meanwhile.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                std::error_code gone;
                fs::remove_all(path, gone);
                if (!gone)
                    removed.push_back(shown + "\\" + name);
                else
                    LTtrace(2, "LTremoveAbandonedStaging() cannot remove [%s]: %s\n", path.c_str(),
                            gone.message().c_str());
            }
            ::close(fd);
        }
    }
    if (removed.empty()) return 0;
    std::string list;
    for (const std::string& f : removed) list += (list.empty() ? "" : ", ") + f;
    LTaddNote((removed.size() == 1 ? "removed the staging folder " + list + ", which an installation cut short left"
                                   : "removed the staging folders " + list + ", which installations cut short left"));
    LTtrace(0, "LTremoveAbandonedStaging() removed %s\n", list.c_str());
    return static_cast<int>(removed.size());
}

namespace {

// The entry is looked up at run time, so a Setupapi.dll without it gives 0 instead of a load
// failure. CopyFiles() then takes the platform as not set, which in the "For" variant leads to the
// second queue.
int SetAltPlatform(HSPFILEQ queue, DWORD major, DWORD minor, WORD arch) {
    LTBOUND b = LTbindEntry("Setupapi.dll", "SetupSetFileQueueAlternatePlatformA");
    if (!b.entry) {
        LTunbindEntry(&b);
        return 0;
    }
    SP_ALTPLATFORM_INFO_V2 info{};
    // The size tells Setupapi which version of the structure it is given.
    info.cbSize = sizeof info;
    info.Platform = VER_PLATFORM_WIN32_NT;
    info.MajorVersion = major;
    info.MinorVersion = minor;
    info.ProcessorArchitecture = arch;
    using Proc = BOOL (*)(HSPFILEQ, SP_ALTPLATFORM_INFO_V2*, PCSTR);
    BOOL ok = reinterpret_cast<Proc>(b.entry)(queue, &info, nullptr);
    LTunbindEntry(&b);
    return ok ? 1 : 0;
}

// Turns the error of a failed commit into a result code. Disk full and cancelled have their own;
// the rest, including the ERROR_FILE_NOT_FOUND that fileQueueCallback() sets for a missing file,
// becomes LTCOPY_SETUPAPI.
int ResultOfCommit(DWORD e) {
    if (e == ERROR_DISK_FULL) return LTCOPY_DISK_FULL;
    if (e == ERROR_CANCELLED) return LTCOPY_CANCELLED;
    return LTCOPY_SETUPAPI;
}

// The Windows 9x copies of the INF and its catalog below the Windows folder.
void CopyInfFor9x(const char* infPath, const DRIVERFROMINF* r) {
    char windows[MAX_PATH];
    if (!GetWindowsDirectoryA(windows, sizeof windows)) return;
    std::string inf = std::string(windows) + "\\Inf\\" + BaseName(infPath);
    CreateDirectoryW(Wide((std::string(windows) + "\\Inf").c_str()).c_str(), nullptr);
    // FALSE lets the copy replace an INF of the same name from an earlier installation.
    CopyFileW(Wide(infPath).c_str(), Wide(inf.c_str()).c_str(), FALSE);
    if (r->catalogPath) {
        std::string folder = std::string(windows) + "\\Inf\\Catalog";
        CreateDirectoryW(Wide(folder.c_str()).c_str(), nullptr);
        CopyFileW(Wide(r->catalogPath).c_str(), Wide((folder + "\\" + BaseName(r->catalogPath)).c_str()).c_str(), FALSE);
        // The catalog tool "sucatreg.exe" registers the catalog on Windows 9x;
        // the platform starts no programs, so it is traced only.
        char system[MAX_PATH];
        GetSystemDirectoryA(system, sizeof system);
        LTtrace(0, "%s\\sucatreg.exe /I:%s\n", system, inf.c_str());
        LTtrace(0, "%s\\sucatreg.exe /C\n", system);
    }
}

// Both copy functions: forIndex is the OS index to copy for (-1: the
// running system, LTcopyFilesByInfFile).
int CopyFiles(int infClass, const char* sourceFolder, const char* infPath, DRIVERFROMINF* r, DWORD* rebootFlags,
              int forIndex, char* stagingPath, DWORD stagingSize) {
    const bool forOther = forIndex >= 0;
    const char* fn = forOther ? "LTcopyFilesByInfFileFor" : "LTcopyFilesByInfFile";
    LTtrace(0, "%s() instType = %s start\n", fn, ClassName(infClass));
    // Stays the answer when the copy is left before a step sets another one, as when the layout
    // INF is refused with ERROR_INVALID_DATA or the system folder id cannot be set.
    int result = LTCOPY_NOT_STARTED;
    LTsetStage(3);
    if (rebootFlags) *rebootFlags = 0;
    const int running = LTgetOSIndex(LTgetOSCode());
    const char* environment = LTgetEnvironment(r->targetIndex);
    COPYCONTEXT ctx{};
    // The rest of the context starts at zero, but a failed open of an INF is reported as
    // INVALID_HANDLE_VALUE, so that value has to mean "not open" for the cleanup at the end.
    ctx.inf = INVALID_HANDLE_VALUE;
    std::string media;
    const int mediaIndex = forOther ? forIndex : running;
    if (mediaIndex == 0) {
        LTmbsNBCpy(ctx.media, sourceFolder ? sourceFolder : "", MAX_PATH - 1);
        media = ctx.media;
        environment = nullptr;  // the spooler's own
    }
    // When the platform copied for is not the running one, the needed sections take their files
    // from the folder of the INF. This replaces a source folder set just above.
    if ((forOther ? forIndex : r->targetIndex) != running) {
        media = FolderOf(infPath);
        LTmbsNBCpy(ctx.media, media.c_str(), MAX_PATH - 1);
    }
    if (forOther) LTmbsNBCpy(ctx.source, sourceFolder ? sourceFolder : "", MAX_PATH - 1);
    bool platformSet = false;
    bool queueingUnsafe = false;

    ctx.inf = SetupOpenInfFileA(infPath, ClassOpened(infClass), INF_STYLE_WIN4, nullptr);
    if (ctx.inf == INVALID_HANDLE_VALUE) {
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "SetupOpenInfFile(%s) failed with LastError=%u\n", infPath, static_cast<unsigned>(GetLastError()));
        result = LTCOPY_NO_INF;
        // What follows sits in a block of its own because C++ forbids a goto past the
        // initialisation of variables still in scope at the label.
        goto done;
    }
    {
        // With a null file name, Setupapi appends the layout file named in the INF's Version
        // section. A copy for another system does this only if that system is also the record's
        // target.
        const bool appendLayout = forOther ? forIndex == r->targetIndex : true;
        if (PrinterClass(infClass) && appendLayout && !SetupOpenAppendInfFileA(nullptr, ctx.inf, nullptr)) {
            LTsetLastError(static_cast<int>(GetLastError()));
            LTtrace(2, "%s() SetupOpenAppendInfFile() failed with LastError=%u\n", fn, static_cast<unsigned>(GetLastError()));
            // Only invalid data ends the copy here. After another error it goes on, and a later
            // commit replaces the result set below.
            if (GetLastError() == ERROR_INVALID_DATA) goto done;
            result = LTCOPY_SETUPAPI;
        }
        if (!appendIncludes(ctx.inf, r)) {
            LTsetLastError(static_cast<int>(GetLastError()));
            result = LTCOPY_SETUPAPI;
            goto done;
        }
        bool idsSet = true;
        if (PrinterClass(infClass)) {
            // The first call has no buffer and only yields the size needed; the second one fetches
            // the path.
            DWORD need = 0;
            GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &need);
            std::string driverDir(need ? need : 1, '\0');
            if (!need || !GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1,
                                                     reinterpret_cast<LPBYTE>(driverDir.data()), need, &need)) {
                LTtrace(2, "%s() GetPrinterDriverDirectory() failed with LastError=%u\n", fn, static_cast<unsigned>(GetLastError()));
                driverDir.clear();
            } else {
                // The buffer was sized for the terminating null as well, so the string is cut to
                // its real length before anything is appended to it.
                driverDir.resize(std::strlen(driverDir.c_str()));
            }
            if (!driverDir.empty() && running >= 4 && r->stagingName && *r->stagingName && stagingPath &&
                driverDir.size() < stagingSize) {
                if (!CreateStaging(driverDir, r, stagingPath, stagingSize)) {
                    LTsetLastError(static_cast<int>(GetLastError()));
                    result = LTCOPY_SETUPAPI;
                    goto done;
                }
                // From here the staging folder stands in for the driver directory: with C:\drv and
                // the name abc, folder id 66000 becomes C:\drv\abc, and the files for that id land
                // there.
                driverDir = stagingPath;
            }
            LTmbsNBCpy(ctx.target, driverDir.c_str(), MAX_PATH - 1);
            if (driverDir.empty() || !SetupSetDirectoryIdA(ctx.inf, 66000, driverDir.c_str()))
                LTtrace(0, "%s() SetupSetDirectoryId(66000) failed\n", fn);
            char dir[MAX_PATH];
            need = 0;
            if (!GetPrintProcessorDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<LPBYTE>(dir),
                                             sizeof dir, &need) ||
                !SetupSetDirectoryIdA(ctx.inf, 66001, dir))
                LTtrace(2, "%s() SetupSetDirectoryId(66001) failed\n", fn);
            DWORD size = sizeof dir;
            if (!LTgetColorDirectory(nullptr, dir, &size) || !SetupSetDirectoryIdA(ctx.inf, 66003, dir))
                LTtrace(2, "%s() SetupSetDirectoryId(66003) failed\n", fn);
            // This is the one folder id whose failure stops the copy; for 66000, 66001 and 66003 a
            // failure is only traced.
            idsSet = GetSystemDirectoryA(dir, sizeof dir) && SetupSetDirectoryIdA(ctx.inf, 66002, dir);
            if (!idsSet) LTtrace(2, "%s() SetupSetDirectoryId(66002) failed\n", fn);
        }
        if (!idsSet) goto done;

        ctx.queue = SetupOpenFileQueue();
        if (!ctx.queue || ctx.queue == INVALID_HANDLE_VALUE) {
            // Setupapi reports failure as INVALID_HANDLE_VALUE; null keeps the cleanup from
            // closing it.
            ctx.queue = nullptr;
            LTsetLastError(static_cast<int>(GetLastError()));
            result = LTCOPY_SETUPAPI;
            goto done;
        }
        // The platform is set before any section is queued. Target 9 is treated as x64 6.0, 7 and
        // 8 as x64 5.2; the x86 5.1 case applies only when a running system 7 or 8 copies for
        // target 4 or 5.
        if (running >= 4 && r->targetIndex == 9)
            platformSet = LTsetAltPlatformX64_60(ctx.queue, 0);
        else if (running >= 4 && (forOther ? r->targetIndex >= 7 : (r->targetIndex == 7 || r->targetIndex == 8)))
            platformSet = LTsetAltPlatformX64_52(ctx.queue, 0);
        else if (forOther && (running == 7 || running == 8) && (r->targetIndex == 4 || r->targetIndex == 5))
            platformSet = LTsetAltPlatformX86_51(ctx.queue, 0);

        BOOL queued = SetupInstallFilesFromInfSectionA(ctx.inf, nullptr, ctx.queue, r->installSection, sourceFolder,
                                                       SP_COPY_NOSKIP);
        // Follows the section being tried, so that the trace and the failure detail name the one
        // that failed and not always the first.
        const char* failedSection = r->installSection;
        for (int i = 0; queued && i < LT_MAX_NEEDS && r->needs[i]; ++i) {
            failedSection = r->needs[i];
            queued = SetupInstallFilesFromInfSectionA(ctx.inf, nullptr, ctx.queue, r->needs[i],
                                                      media.empty() ? nullptr : media.c_str(), SP_COPY_NOSKIP);
        }
        if (!queued) {
            DWORD e = GetLastError();
            LTsetLastError(static_cast<int>(e));
            result = LTCOPY_SETUPAPI;
            LTtrace(2, "Setup COPY Queue: 1st Section. LastError=%u; INF Section=[%s]: Source=%s;\n",
                    static_cast<unsigned>(e), failedSection, sourceFolder ? sourceFolder : "");
            LTsetFailureDetail("the files of the section [%s] of %s cannot be copied", failedSection, infPath);
            // A name that leaves its folder refuses the whole INF: nothing is copied.
            queueingUnsafe = e == ERROR_INVALID_DATA;
        }
        // After other queueing errors the files already in the queue are still committed, and the
        // outcome of the commit replaces the result.
        if (queueingUnsafe) goto done;

        LTreportProgress(10);
        g_fileCount = r->fileCount;
        BOOL committed;
        if (!forOther || platformSet) {
            // The null context matters: it makes fileQueueCallback() check whether a needed file
            // exists instead of redirecting to another source folder.
            committed = SetupCommitFileQueueA(LTgetOwnerWindow(), ctx.queue, fileQueueCallback, nullptr);
        } else {
            // Without the alternate platform the first queue is never committed. It is only
            // scanned, and fileScanCallback() rebuilds each entry in this second queue with the
            // given source folder and the target's driver directory.
            ctx.second = SetupOpenFileQueue();
            DWORD scan = 0;
            if (!SetupScanFileQueueA(ctx.queue, SPQ_SCAN_USE_CALLBACKEX, nullptr, fileScanCallback, &ctx, &scan))
                LTtrace(2, "SetupScanFileQueue() fail (er=%d, res=%d)\n", static_cast<int>(GetLastError()),
                        static_cast<int>(scan));
            committed = SetupCommitFileQueueA(LTgetOwnerWindow(), ctx.second, fileQueueCallback, &ctx);
        }
        if (!committed) {
            DWORD e = GetLastError();
            LTsetLastError(static_cast<int>(e));
            result = ResultOfCommit(e);
            LTtrace(2, "%s() SetupCommitFileQueue() failed with LastError=%u\n", fn, static_cast<unsigned>(e));
            goto done;
        }
        if (forOther) {
            result = LTCOPY_OK;
        } else {
            // TRUE only asks whether a restart is needed and shows no prompt. The answer is a set
            // of flags, or -1 on failure; without a rebootFlags pointer the flags become the
            // return value.
            INT flags = SetupPromptReboot(ctx.queue, LTgetOwnerWindow(), TRUE);
            if (flags == -1) {
                LTsetLastError(static_cast<int>(GetLastError()));
                result = LTCOPY_SETUPAPI;
            } else if (rebootFlags) {
                *rebootFlags = static_cast<DWORD>(flags);
                result = LTCOPY_OK;
            } else {
                result = flags;
            }
        }
        // Reached only after a successful commit, as each failure above jumps to the cleanup.
        if (mediaIndex == 0) CopyInfFor9x(infPath, r);
    }
done:
    if (ctx.inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(ctx.inf);
    if (ctx.queue) SetupCloseFileQueue(ctx.queue);
    if (ctx.second) SetupCloseFileQueue(ctx.second);
    LTtrace(0, "---Printer INF Setup LogEnd at %s\n", LTgetTimeText());
    return result;
}

}  // namespace

int LTcopyFilesByInfFile(int infClass, const char* sourceFolder, const char* infPath, DRIVERFROMINF* record,
                         DWORD* rebootFlags, char* stagingPath, DWORD stagingSize) {
    return CopyFiles(infClass, sourceFolder, infPath, record, rebootFlags, -1, stagingPath, stagingSize);
}

int LTcopyFilesByInfFileFor(int infClass, const char* sourceFolder, const char* infPath, DRIVERFROMINF* record,
                            DWORD* rebootFlags, OSINDEX forIndex, char* stagingPath, DWORD stagingSize) {
    // A negative index becomes 0 here, because CopyFiles() takes a negative one as "copy for the
    // running system".
    return CopyFiles(infClass, sourceFolder, infPath, record, rebootFlags, forIndex < 0 ? 0 : forIndex, stagingPath,
                     stagingSize);
}

UINT fileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
    auto* ctx = static_cast<COPYCONTEXT*>(context);
    switch (notification) {
    case SPFILENOTIFY_STARTQUEUE:
        g_copied = 0;
        return FILEOP_DOIT;
    case SPFILENOTIFY_STARTCOPY: {
        const auto* fp = reinterpret_cast<const FILEPATHS_A*>(param1);
        // Must happen at the start of the copy: afterwards the file and its folders exist, and
        // NotePlaced() could no longer tell what was there before.
        if (fp) NotePlaced(fp->Target);
        return FILEOP_DOIT;
    }
    case SPFILENOTIFY_ENDCOPY: {
        // The copy takes progress from 10 to 80: with 35 files, the seventh reports 10 + 7 * 70 /
        // 35 = 24 and the last one 80.
        ++g_copied;
        // A package whose copy lists are empty counts no files: no step then.
        if (g_fileCount > 0) LTreportProgress(10 + static_cast<unsigned>(g_copied * 70 / g_fileCount));
        const auto* fp = reinterpret_cast<const FILEPATHS_A*>(param1);
        LTtrace(0, "--- copied [%s] -> [%s]\n", fp && fp->Source ? fp->Source : "", fp && fp->Target ? fp->Target : "");
        return FILEOP_DOIT;
    }
    case SPFILENOTIFY_COPYERROR: {
        const auto* fp = reinterpret_cast<const FILEPATHS_A*>(param1);
        LTtrace(2, "--- copy error %u [%s]\n", fp ? fp->Win32Error : 0u, fp && fp->Source ? fp->Source : "");
        LTsetFailureDetail("the file %s cannot be copied to %s", fp && fp->Source ? fp->Source : "",
                           fp && fp->Target ? fp->Target : "");
        LTreportProgress(static_cast<unsigned>(-1));
        return FILEOP_ABORT;
    }
    case SPFILENOTIFY_NEEDMEDIA: {
        const auto* m = reinterpret_cast<const SOURCE_MEDIA_A*>(param1);
        if (!m || !m->SourceFile || !*m->SourceFile) return FILEOP_SKIP;
        // For this notification param2 is a buffer of MAX_PATH characters for a new path.
        // FILEOP_NEWPATH makes Setupapi look for the file in the folder written there.
        if (ctx && param2) {
            LTmbsNBCpy(reinterpret_cast<char*>(param2), ctx->source, MAX_PATH - 1);
            return FILEOP_NEWPATH;
        }
        std::string path = std::string(m->SourcePath ? m->SourcePath : "") + "\\" + m->SourceFile;
        if (FileExists(path)) return FILEOP_DOIT;
        LTtrace(2, "--- needed file [%s] is missing\n", path.c_str());
        LTsetFailureDetail("the file %s is missing", path.c_str());
        // Nobody to ask for the medium: the copy ends at once.
        if (!rx::ui::HasResponder()) {
            // The abort makes the commit fail, and CopyFiles() reads the reason with
            // GetLastError(), so it has to be set here.
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FILEOP_ABORT;
        }
        PVOID def = SetupInitDefaultQueueCallback(GetDesktopWindow());
        UINT answer = SetupDefaultQueueCallbackA(def, notification, param1, param2);
        // Ending the default callback may change the last error, so the one that belongs to the
        // answer is saved and put back.
        DWORD e = GetLastError();
        SetupTermDefaultQueueCallback(def);
        SetLastError(e);
        return answer;
    }
    default:
        return FILEOP_DOIT;
    }
}

UINT fileScanCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
    auto* ctx = static_cast<COPYCONTEXT*>(context);
    if (notification != SPFILENOTIFY_QUEUESCAN_EX || !ctx) return 0;
    const auto* fp = reinterpret_cast<const FILEPATHS_SIGNERINFO_A*>(param1);
    // Only the bare names are kept: the source is expected directly in the given source folder,
    // whatever subfolder the INF lists for it.
    std::string source = BaseName(fp->Source), target = BaseName(fp->Target);
    // Every file goes into the target's driver directory; one of a
    // sub-folder of it keeps that sub-folder.
    std::string targetDir = ctx->target;
    // The backslash at the end keeps C:\drv2 from passing as a subfolder of C:\drv. With the
    // target C:\drv, the file C:\drv\x64\a.dll leaves "x64\a.dll" and goes to C:\drv\x64; a file
    // from elsewhere goes to C:\drv itself.
    const std::string full = fp->Target ? fp->Target : "", below = targetDir + "\\";
    if (full.size() > below.size() && strncasecmp(full.c_str(), below.c_str(), below.size()) == 0) {
        const std::string rest = full.substr(below.size());
        const size_t slash = rest.find_last_of('\\');
        if (slash != std::string::npos) targetDir += "\\" + rest.substr(0, slash);
    }
    if (!SetupQueueCopyA(ctx->second, ctx->source, nullptr, source.c_str(), nullptr, nullptr, targetDir.c_str(),
                         target.c_str(), SP_COPY_SOURCEPATH_ABSOLUTE))
        LTtrace(2, "fileScanCallback() SetupQueueCopy(%s) failed with LastError=%u\n", source.c_str(),
                static_cast<unsigned>(GetLastError()));
    // Zero lets the scan continue, so one entry that could not be queued does not hold back the
    // others.
    return 0;
}

// Clears the list without touching the disk; a later LTremovePlacedFiles() then leaves those files
// in place.
void LTforgetPlacedFiles() { t_placed = Placed{}; }

void LTremovePlacedFiles() {
    // Files go before folders, since RemoveDirectoryW() takes only empty ones. Targets are noted
    // before they are written, so a listed file may not exist; its deletion then simply fails.
    for (const std::string& f : t_placed.files) DeleteFileW(Wide(f.c_str()).c_str());
    // Innermost first; a folder that holds anything else stays.
    for (auto it = t_placed.folders.rbegin(); it != t_placed.folders.rend(); ++it)
        RemoveDirectoryW(Wide(it->c_str()).c_str());
    LTforgetPlacedFiles();
}

// These three differ only in the version and processor passed on; the second argument has no
// effect.
int LTsetAltPlatformX64_52(HSPFILEQ queue, DWORD) { return SetAltPlatform(queue, 5, 2, PROCESSOR_ARCHITECTURE_AMD64); }
int LTsetAltPlatformX64_60(HSPFILEQ queue, DWORD) { return SetAltPlatform(queue, 6, 0, PROCESSOR_ARCHITECTURE_AMD64); }
int LTsetAltPlatformX86_51(HSPFILEQ queue, DWORD) { return SetAltPlatform(queue, 5, 1, PROCESSOR_ARCHITECTURE_INTEL); }

namespace {
using GetColorDirectoryProc = BOOL (*)(PCSTR, PSTR, PDWORD);
using InstallColorProfileProc = BOOL (*)(PCSTR, PCSTR);
using AssociateColorProfileProc = BOOL (*)(PCSTR, PCSTR, PCSTR);
// Both entries are kept after the first successful lookup. One that was not found stays null and
// is looked up again on the next call.
InstallColorProfileProc g_install = nullptr;
AssociateColorProfileProc g_associate = nullptr;
}  // namespace

// size holds the buffer's size in bytes on entry and is updated by the call. A failure gives 0
// without recording an error through LTsetLastError(), unlike the two functions below.
int LTgetColorDirectory(const char* machine, char* buffer, DWORD* size) {
    HMODULE m = LTcolorModule();
    auto proc = m ? reinterpret_cast<GetColorDirectoryProc>(GetProcAddress(m, "GetColorDirectoryA")) : nullptr;
    if (!proc) return 0;
    return proc(machine, buffer, size) ? 1 : 0;
}

// Returns 0 both when the colour module or its entry is missing and when the call fails; only a
// failed call records its error code.
int LTinstallColorProfile(const char* machine, const char* profile) {
    HMODULE m = LTcolorModule();
    if (!m) return 0;
    if (!g_install) g_install = reinterpret_cast<InstallColorProfileProc>(GetProcAddress(m, "InstallColorProfileA"));
    if (!g_install) return 0;
    if (!g_install(machine, profile)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return 0;
    }
    return 1;
}

int LTassociateColorProfile(const char* machine, const char* profile, const char* printer) {
    HMODULE m = LTcolorModule();
    if (!m) return 0;
    if (!g_associate)
        g_associate = reinterpret_cast<AssociateColorProfileProc>(GetProcAddress(m, "AssociateColorProfileWithDeviceA"));
    if (!g_associate) return 0;
    if (!g_associate(machine, profile, printer)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return 0;
    }
    return 1;
}
