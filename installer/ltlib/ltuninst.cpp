// Driver file removal: what the spooler's driver deletion leaves behind. The
// [Uninstall] section of a driver's uninstall descriptor runs through a
// SetupAPI file queue, after the OEM INF copies or the driver-store package
// of the driver are gone; the folder a driver keeps under its hardware id
// goes when no other driver uses it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

// The first MultiByteToWideChar call only measures: with length -1 it counts the terminator too,
// so "abc" gives n = 4. The second call fills those 4 units and the resize drops the terminator,
// leaving 3. Null, empty and unconvertible text all give an empty string.
std::u16string Wide(const char* s) {
    if (!s || !*s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// The Linux file a Windows path names (matched as Windows would, without
// regard to case in its last part); empty when refused.
std::string Mapped(const char* winPath) { return winPath && *winPath ? rx::MapExistingPath(Wide(winPath)) : ""; }

// An empty path means that nothing was mapped, so it matches nothing, not even another empty path.
// Equal text is enough; otherwise device and inode decide, so two spellings of one file match. A
// path that stat() cannot read matches only by its text.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// At level 1 the call writes the directory as plain text into the buffer, so no record has to be
// unpacked. A null environment or a failed call gives an empty string, which the callers take as
// "no directory".
std::string DriverDirectory(const char* environment) {
    char dir[MAX_PATH + 2] = "";
    DWORD need = 0;
    if (!environment ||
        !GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<LPBYTE>(dir),
                                    MAX_PATH, &need))
        return {};
    return dir;
}

// An empty directory stays empty; adding the backslash would turn "no directory" into the root of
// the drive.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir;
}

// The driver directory of the descriptor's system with its version folder;
// a Windows 9x descriptor on the Windows 9x system it was made for has none.
std::string VersionedDriverDirectory(const char* environment, OSCODE unfCode) {
    std::string dir = DriverDirectory(environment);
    // Without this return an unknown directory would come out as the bare relative folder "3".
    if (dir.empty()) return dir;
    if (LTis9x(unfCode) && unfCode == LTgetOSCode()) return dir;
    return WithSlash(dir) + LTversionFolderOf(unfCode);
}

// Field 0 of an INF line is its key and field 1 the first value, so DriverName=X gives X. An empty
// result makes RunUninstall() skip the removal of the OEM INF or the package.
std::string DescriptorDriverName(HINF inf) {
    INFCONTEXT c;
    char name[260] = "";
    if (!SetupFindFirstLineA(inf, "DriverInfo", "DriverName", &c) ||
        !SetupGetStringFieldA(&c, 1, name, sizeof name, nullptr))
        return {};
    return name;
}

// The drivers of an environment at level 3 (a buffer of records) or 6.
std::unique_ptr<BYTE[]> ListDrivers(const char* environment, DWORD level, DWORD& count) {
    // The count is 0 on each path that returns null, so callers can loop up to it without testing
    // the pointer.
    count = 0;
    DWORD need = 0;
    // This call is expected to fail for want of a buffer; only the size it leaves in need matters,
    // and 0 means there is nothing to list.
    EnumPrinterDriversA(nullptr, const_cast<char*>(environment), level, nullptr, 0, &need, &count);
    if (!need) return nullptr;
    std::unique_ptr<BYTE[]> buf(new BYTE[need]);
    if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), level, buf.get(), need, &need, &count)) {
        count = 0;
        return nullptr;
    }
    // The strings of the records lie in this same block, so the caller has to keep it for as long
    // as it reads any of their pointers.
    return buf;
}

// RunUninstall() keeps this on its stack and hands it to the queue commit, which passes it to
// InUseCallback() on each notification. The callback fills descriptors; RunUninstall() deletes
// them after the commit.
struct InUseContext {
    PVOID defaultContext;
    const char* environment;     // null: no file is kept for another driver
    std::vector<std::string> descriptors;  // the uninstall descriptors the queue names, removed last
};

// Whether a file is an uninstall descriptor (".unf"): it goes only once
// everything else of the removal is done, so that a removal cut short at any
// moment is one the next uninstall finds (by its descriptor) and finishes.
bool IsDescriptor(const char* target) {
    const size_t n = target ? std::strlen(target) : 0;
    // The name must be longer than the extension: "a.unf" has 5 characters and counts, ".unf"
    // alone has 4 and does not. Null counts as length 0.
    return n > 4 && LTmbsICmp(target + n - 4, ".unf") == 0;
}

// Whether an installed driver of the environment lists the file (no when
// the drivers cannot be listed).
bool ListedByInstalledDriver(const char* environment, const char* target) {
    bool listed = false;
    DWORD count = 0;
    auto buf = ListDrivers(environment, 3, count);
    // The target is mapped once, ahead of the loops. When it maps to nothing, the path is empty
    // and SameFile() denies each comparison.
    const std::string file = Mapped(target);
    const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.get());
    for (DWORD i = 0; i < count && !listed; ++i) {
        // A driver may lack a help file or another of these; Mapped() turns null into an empty
        // path, which matches nothing.
        for (const char* f : {d[i].pHelpFile, d[i].pConfigFile, d[i].pDataFile, d[i].pDriverPath})
            if (SameFile(file, Mapped(f))) listed = true;
        // The dependent files are strings laid end to end, each with its terminator, and an empty
        // string ends the list; hence the step of length plus one.
        for (const char* p = d[i].pDependentFiles; p && *p && !listed; p += std::strlen(p) + 1) {
            // Dependent files may be bare names of the driver's own folder.
            std::string dep = p;
            // A bare "B.DLL" of a driver at "C:\drv\3\A.DLL" becomes "C:\drv\3\B.DLL" before it is
            // compared.
            if (dep.find('\\') == std::string::npos && d[i].pDriverPath) {
                std::string path = d[i].pDriverPath;
                size_t slash = path.rfind('\\');
                if (slash != std::string::npos) dep = path.substr(0, slash + 1) + dep;
            }
            if (SameFile(file, Mapped(dep.c_str()))) listed = true;
        }
    }
    return listed;
}

// The queue callback of the removal: a file another installed driver still
// lists stays.
UINT InUseCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
    auto* c = static_cast<InUseContext*>(context);
    // Only the start of a deletion is decided here. Everything else goes to the default callback
    // with the context made for it, since it cannot read an InUseContext.
    if (notification != SPFILENOTIFY_STARTDELETE)
        return SetupDefaultQueueCallbackA(c->defaultContext, notification, param1, param2);
    const auto* fp = reinterpret_cast<const FILEPATHS_A*>(param1);
    if (fp && fp->Target && IsDescriptor(fp->Target)) {
        // The path is copied because it is needed after the commit is over. Skipping leaves the
        // file in place without failing the commit.
        c->descriptors.push_back(fp->Target);
        return FILEOP_SKIP;
    }
    if (fp && fp->Target && c->environment && ListedByInstalledDriver(c->environment, fp->Target)) {
        LTtrace(0, "LTuninstFromUnf() %s is used by another driver: kept\n", fp->Target);
        return FILEOP_SKIP;
    }
    return FILEOP_DOIT;
}

// Binds the four directory ids to one folder and runs the [Uninstall]
// files through the default callback.
int UninstallFilesIn(const char* unfPath, const std::string& folder, HWND owner) {
    // Unlike RunUninstall(), this uses the default callback alone: no file is kept for another
    // driver and no descriptor is held back to the end.
    HINF inf = SetupOpenInfFileA(unfPath, "Printer", INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) return 0;
    BOOL ok = TRUE;
    // All four ids point at the one folder, whatever kind of file the descriptor lists under them.
    // The loop ends at the first id that cannot be bound, and then no queue is opened.
    for (DWORD id = 66000; id <= 66003 && ok; ++id) ok = SetupSetDirectoryIdA(inf, id, folder.c_str());
    HSPFILEQ queue = ok ? SetupOpenFileQueue() : nullptr;
    if (queue) {
        PVOID ctx = SetupInitDefaultQueueCallback(owner);
        // The commit runs only when the whole section could be queued, so a section that fails to
        // queue deletes nothing.
        ok = SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Uninstall", nullptr, SP_COPY_NOSKIP) &&
             SetupCommitFileQueueA(owner, queue, SetupDefaultQueueCallbackA, ctx);
        // The callback context is used during the commit, so it ends only after it.
        SetupTermDefaultQueueCallback(ctx);
        SetupCloseFileQueue(queue);
    }
    SetupCloseInfFile(inf);
    return ok && queue ? 1 : 0;
}

// Binds 66000 to 66003 for the descriptor's system, in the order given.
bool BindIds(HINF inf, const char* environment, OSCODE unfCode, const DWORD (&order)[4]) {
    // Each id that fails is traced, but the result tells only about the last one in the order. The
    // order the caller passes therefore decides which directory the removal cannot do without.
    bool last = false;
    for (DWORD id : order) {
        std::string dir;
        if (id == 66000) {
            dir = VersionedDriverDirectory(environment, unfCode);
        } else if (id == 66001) {
            char buf[MAX_PATH] = "";
            DWORD need = 0;
            if (GetPrintProcessorDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<LPBYTE>(buf),
                                            sizeof buf, &need))
                dir = buf;
        } else if (id == 66002) {
            char buf[261] = "";
            if (GetSystemDirectoryA(buf, sizeof buf)) dir = buf;
        } else {
            char buf[MAX_PATH] = "";
            DWORD size = sizeof buf;
            if (LTgetColorDirectory(nullptr, buf, &size)) dir = buf;
        }
        // A directory that could not be found counts as a failure without asking SetupAPI to bind
        // an empty path.
        last = !dir.empty() && SetupSetDirectoryIdA(inf, id, dir.c_str());
        if (!last) LTtrace(2, "LTuninstFromUnf() SetupSetDirectoryId(%u) failed\n", static_cast<unsigned>(id));
    }
    return last;
}

// The sub-folders of the driver directory the descriptor's files lie in
// ("66000,RXPCL" in [DestinationDirs]) go once their files are gone; a
// folder that still holds anything stays.
void RemoveEmptyDriverSubFolders(HINF inf, const std::string& driverDir) {
    // With an empty directory the paths built below would start at the root of the drive.
    if (driverDir.empty()) return;
    INFCONTEXT c;
    // A null key walks through all lines of the section, and SetupFindNextLine moves the same
    // context forward.
    for (BOOL more = SetupFindFirstLineA(inf, "DestinationDirs", nullptr, &c); more; more = SetupFindNextLine(&c, &c)) {
        char id[16] = "", sub[MAX_PATH] = "";
        // In "Files=66000,RXPCL" field 1 is the id and field 2 the sub-folder. Lines for another
        // id, without a sub-folder or with a name LTisPlainName() refuses are passed over.
        if (!SetupGetStringFieldA(&c, 1, id, sizeof id, nullptr) || std::strcmp(id, "66000") != 0 ||
            !SetupGetStringFieldA(&c, 2, sub, sizeof sub, nullptr) || !sub[0] || !LTisPlainName(sub))
            continue;
        // The result is ignored on purpose: RemoveDirectory fails on a folder that is not empty,
        // and that failure is what keeps a folder still in use.
        RemoveDirectoryA((driverDir + "\\" + sub).c_str());
    }
}

// The worker behind both public entries. The order matters: first the OEM INF or package, then the
// files, the registry, the descriptors and last the empty folders. It returns 1 only when the
// queue was opened and no part recorded a failure.
int RunUninstall(const char* unfPath, OSCODE unfCode, int* reboot, bool spoolerStopped) {
    // Cleared before the early returns, so the caller does not read an old value after a failure.
    if (reboot) *reboot = 0;
    // The environment follows the system the descriptor was made for, which may differ from the
    // running one.
    const char* environment = LTgetEnvironment(LTgetOSIndex(unfCode));
    if (!unfPath || !environment) return 0;
    HINF inf = SetupOpenInfFileA(unfPath, "Printer", INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) {
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "LTuninstFromUnf() SetupOpenInfFile(%s) failed\n", unfPath);
        return 0;
    }
    const OSCODE running = LTgetOSCode();
    const OSINDEX runningIndex = LTgetOSIndex(running);
    int stopped = 0;
    // The result of ServiceStop() is kept so that the service is started at the end only when it
    // is not 0. This road leaves the OEM INF and the driver package alone.
    if (spoolerStopped) {
        stopped = ServiceStop();
    } else {
        std::string driver = DescriptorDriverName(inf);
        if (!driver.empty()) {
            // The running system picks the way: 2 and 3 (NT 4, 2000) also clear the folder above
            // the version folder, 4, 5, 7 and 8 (such as XP) remove the OEM INF, 6 and 9 (Vista)
            // the driver-store package. The results are not looked at, so these steps do not fail
            // the removal.
            if (runningIndex == 2 || runningIndex == 3) {
                UninstDelUpperFolderFile(unfPath, environment, runningIndex);
                DeleteDriverOEMInf(driver.c_str(), environment, runningIndex);
            } else if (runningIndex == 4 || runningIndex == 5 || runningIndex == 7 || runningIndex == 8) {
                DeleteDriverOEMInf(driver.c_str(), environment, runningIndex);
            } else if (runningIndex == 6 || runningIndex == 9) {
                LTdeleteDriverPackage(driver.c_str(), environment);
            }
        }
    }
    // BindIds() answers for the last id: here that is 66002, the system directory, and with the
    // spooler stopped 66003, the colour directory.
    static constexpr DWORD kOrder[4] = {66000, 66001, 66003, 66002};
    static constexpr DWORD kStoppedOrder[4] = {66000, 66001, 66002, 66003};
    bool bound = BindIds(inf, environment, unfCode, spoolerStopped ? kStoppedOrder : kOrder);
    HSPFILEQ queue = bound ? SetupOpenFileQueue() : nullptr;
    HWND owner = LTgetOwnerWindow();
    PVOID ctx = SetupInitDefaultQueueCallback(owner);
    // A part that fails fails the removal, with why: the descriptor stays,
    // and the next uninstall replays it (a removal cut short).
    DWORD failed = 0;
    // With the spooler stopped the environment is null, so the callback does not ask for the
    // installed drivers.
    InUseContext inUse{ctx, spoolerStopped ? nullptr : environment, {}};
    if (queue) {
        BOOL ok = SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Uninstall", nullptr, SP_COPY_NOSKIP);
        if (ok) ok = SetupCommitFileQueueA(owner, queue, InUseCallback, &inUse);
        if (!ok) {
            // ERROR_CANTWRITE stands in when no error code was left, because a failed of 0 would
            // read as success further down.
            failed = GetLastError() ? GetLastError() : ERROR_CANTWRITE;
            LTtrace(2, "LTuninstFromUnf() the [Uninstall] files failed (%u)\n", static_cast<unsigned>(failed));
            LTsetFailureDetail("the files %s names cannot be removed", unfPath);
        }
        // TRUE makes this a scan only: the user is not asked, and the caller learns of files in
        // use through reboot.
        if (SetupPromptReboot(queue, owner, TRUE) == SPFILEQ_FILE_IN_USE && reboot) *reboot = 1;
    }
    // The registry part applies only when the descriptor is for the running system; removing a
    // Windows 2000 driver on XP touches files alone.
    if (unfCode == running &&
        !SetupInstallFromInfSectionA(owner, inf, "Uninstall", SPINST_REGISTRY, HKEY_LOCAL_MACHINE, nullptr, 0,
                                     SetupDefaultQueueCallbackA, ctx, nullptr, nullptr)) {
        const DWORD e = GetLastError();
        LTtrace(2, "LTuninstFromUnf() the registry part failed (%u)\n", static_cast<unsigned>(e));
        // The first failure keeps its code and its text; a later one is only traced.
        if (!failed) {
            failed = e ? e : ERROR_CANTWRITE;
            LTsetFailureDetail("the registry entries %s names cannot be removed", unfPath);
        }
    }
    // The removal done whole: its descriptors go now, and the folders it
    // leaves empty.
    if (queue && !failed) {
        // Each descriptor is tried even after one fails, since the deletion comes first in the
        // condition. One that is already gone counts as removed.
        for (const std::string& d : inUse.descriptors)
            if (!DeleteFileA(d.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && !failed) {
                failed = GetLastError();
                LTsetFailureDetail("the uninstall descriptor %s cannot be removed", d.c_str());
            }
        // This comes after the descriptors because one lying in a sub-folder would keep that
        // folder from being empty.
        if (!failed) RemoveEmptyDriverSubFolders(inf, VersionedDriverDirectory(environment, unfCode));
    }
    // Both the commit and the registry part work with this context, so it ends after the two.
    SetupTermDefaultQueueCallback(ctx);
    SetupCloseInfFile(inf);
    if (queue) SetupCloseFileQueue(queue);
    if (stopped) ServiceStart();
    // Set after the clean-up and the service start, so that the caller finds the reason of the
    // removal.
    if (failed) LTsetLastError(static_cast<int>(failed));
    return queue && !failed ? 1 : 0;
}

// The OEM*.inf files of the system's INF folder, by full path.
std::vector<std::string> OemInfs(std::string& folder) {
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    // The folder goes back to the caller with its trailing backslash while the list holds bare
    // names: folder + name is the path to read, and the name alone is what the SetupAPI calls get.
    folder = WithSlash(windows) + "inf\\";
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "OEM*.inf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        // Folders and links that happen to match the pattern are left out.
        if (!(fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            out.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

}  // namespace

const char* LTversionFolderOf(OSCODE code) {
    if (LTis9x(code)) return "0";
    if (code == OSCODE_NT4) return "2";
    return "3";
}

int LTunfReadable(const char* unfPath) {
    if (!unfPath || !*unfPath) return 0;
    HINF inf = SetupOpenInfFileA(unfPath, "Printer", INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) return 0;
    INFCONTEXT c;
    // With a null key the call finds the first line of any key, so a descriptor whose [Uninstall]
    // section is absent or empty does not count as readable.
    const int readable = SetupFindFirstLineA(inf, "Uninstall", nullptr, &c) ? 1 : 0;
    SetupCloseInfFile(inf);
    return readable;
}

int LTuninstFromUnf(const char* unfPath, OSCODE unfCode, int* reboot) {
    return RunUninstall(unfPath, unfCode, reboot, false);
}

int LTuninstFromUnfSpoolerStopped(const char* unfPath, OSCODE unfCode, int* reboot) {
    return RunUninstall(unfPath, unfCode, reboot, true);
}

// Only the file name of the descriptor is used: for "...\w32x86\3\RXPCL.UNF" the copy
// "...\w32x86\RXPCL.UNF" is opened, and its files are removed from that upper folder.
int UninstDelUpperFolderFile(const char* unfPath, const char* environment, OSINDEX) {
    std::string dir = DriverDirectory(environment);
    if (dir.empty() || !unfPath) return 0;
    const char* slash = LTmbsRChr(unfPath, '\\');
    std::string upper = WithSlash(dir) + (slash ? slash + 1 : unfPath);
    return UninstallFilesIn(upper.c_str(), dir, GetDesktopWindow());
}

int UninstDelUpperFolderHwId(const char* unfPath, const char* driverName, OSCODE code) {
    const OSINDEX index = LTgetOSIndex(code);
    // Below index 3 there is nothing to do, which counts as success.
    if (index < 3) return 1;
    const char* environment = LTgetEnvironment(index);
    std::string dir = DriverDirectory(environment);
    if (dir.empty() || !driverName) return 0;
    DWORD count = 0;
    // Level 6 is asked for because its records carry the hardware id.
    auto buf = ListDrivers(environment, 6, count);
    const auto* d = reinterpret_cast<const DRIVER_INFO_6A*>(buf.get());
    // The folder is named by the staging-name rule of the installation; it
    // is in use by every driver whose hardware id names the same folder.
    char folder[MAX_PATH] = "";
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && std::strcmp(d[i].pName, driverName) == 0 &&
            LTstagingNameOf(d[i].pszHardwareID, folder, sizeof folder))
            break;
    // Either the driver is not listed or its hardware id gives no folder name: nothing to remove,
    // so this is success.
    if (!folder[0]) return 1;
    int users = 0;
    for (DWORD i = 0; i < count; ++i) {
        char other[MAX_PATH] = "";
        if (LTstagingNameOf(d[i].pszHardwareID, other, sizeof other) && std::strcmp(other, folder) == 0) ++users;
    }
    const std::string path = WithSlash(dir) + folder;
    int result = 1;
    // The count takes in the driver itself while it is still installed, so 1 means that nobody
    // else uses the folder. With 2 the folder stays and the call still succeeds.
    if (users <= 1) {
        // The last driver of the folder: its files and the folder go.
        if (unfPath) {
            // Opened only to see whether it can be: a descriptor that does not open leaves the
            // result at 1, where UninstallFilesIn() would give 0.
            HINF inf = SetupOpenInfFileA(unfPath, "Printer", INF_STYLE_WIN4, nullptr);
            if (inf != INVALID_HANDLE_VALUE) {
                SetupCloseInfFile(inf);
                result = UninstallFilesIn(unfPath, path, GetDesktopWindow());
            }
        }
        DeleteFolderTree(path.c_str(), 1);
    }
    return result;
}

void DeleteFolderTree(const char* folder, int remove) {
    if (!folder || !*folder) return;
    DWORD attrs = GetFileAttributesA(folder);
    // A folder that is not there, or a path that names a file, is passed over without an error.
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return;
    // A link is removed itself; what it points at stays.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (remove) DeleteFileA(folder);
        return;
    }
    deleteTree(folder, remove);
}

// The model buffer must hold 300 characters, the size given to the last field read; both callers
// pass such an array.
int GetInfFirstModelName(const char* infPath, const char* environment, char* model) {
    if (model) model[0] = 0;
    if (!infPath || !environment || !model || std::strcmp(environment, "Windows 4.0") == 0) return 0;
    const char* decoration = std::strcmp(environment, "Windows NT x86") == 0 ? "NTx86"
                             : std::strcmp(environment, "Windows x64") == 0  ? "NTamd64"
                                                                              : "";
    HINF inf = SetupOpenInfFileA(infPath, "Printer", INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    INFCONTEXT c;
    char section[300] = "";
    if (SetupFindFirstLineA(inf, "Manufacturer", nullptr, &c) &&
        SetupGetStringFieldA(&c, 1, section, sizeof section, nullptr) && section[0]) {
        std::string name = section;
        const size_t decLen = std::strlen(decoration);
        // For "Maker=Models,NTx86.5.1,NTamd64" and "Windows NT x86" the field NTx86.5.1 starts
        // with the decoration, so the section becomes "Models.NTx86.5.1". With no matching field,
        // or an environment without a decoration, the plain section is read.
        for (DWORD f = 0; f < 32 && decLen; ++f) {
            char field[300] = "";
            if (!SetupGetStringFieldA(&c, f, field, sizeof field, nullptr)) continue;
            if (LTmbsNBICmp(field, decoration, decLen) == 0) {
                name = std::string(section) + "." + field;
                break;
            }
        }
        INFCONTEXT m;
        if (SetupFindFirstLineA(inf, name.c_str(), nullptr, &m) && SetupGetStringFieldA(&m, 0, model, 300, nullptr))
            found = 1;
    }
    SetupCloseInfFile(inf);
    return found;
}

// An OEM INF belongs to the driver when its first model has exactly this name. All that match are
// removed, and the result is that of the last one.
int DeleteDriverOEMInf(const char* driverName, const char* environment, OSINDEX running) {
    if (!driverName) return 0;
    LTBOUND b{nullptr, nullptr};
    // The function is looked up at run time and only for these systems; on others b.entry stays
    // null and the files are deleted directly.
    if (running == 4 || running == 5 || running == 7 || running == 8) b = LTbindEntry("Setupapi.dll", "SetupUninstallOEMInfA");
    using UninstallProc = BOOL (*)(PCSTR, DWORD, PVOID);
    std::string folder;
    int result = 0;
    for (const std::string& name : OemInfs(folder)) {
        char model[300] = "";
        std::string path = folder + name;
        if (!GetInfFirstModelName(path.c_str(), environment, model) || std::strcmp(model, driverName) != 0) continue;
        if (b.entry) {
            result = reinterpret_cast<UninstallProc>(b.entry)(name.c_str(), SUOI_FORCEDELETE, nullptr) ? 1 : 0;
        } else {
            // The compiled copy goes along: "oem0.inf" takes "oem0.pnf" with it. Only the INF
            // itself counts for the result.
            size_t dot = path.rfind('.');
            DeleteFileA((path.substr(0, dot) + ".pnf").c_str());
            result = DeleteFileA(path.c_str()) ? 1 : 0;
        }
        LTtrace(0, "DeleteDriverOEMInf() %s removed (%d)\n", name.c_str(), result);
    }
    LTunbindEntry(&b);
    return result;
}

int LTdeleteDriverPackage(const char* driverName, const char* environment) {
    if (!driverName || !environment) return 0;
    LTBOUND where = LTbindEntry("Setupapi.dll", "SetupGetInfDriverStoreLocationA");
    LTBOUND del = LTbindEntry("winspool.drv", "DeletePrinterDriverPackageA");
    int result = 0;
    // Both functions are needed: one finds the package in the driver store, the other deletes it
    // by that location. Without either the result stays 0.
    if (where.entry && del.entry) {
        using WhereProc = BOOL (*)(PCSTR, SP_ALTPLATFORM_INFO_V2*, PCSTR, PSTR, DWORD, PDWORD);
        using DeleteProc = HRESULT (*)(LPCSTR, LPCSTR, LPCSTR);
        std::string folder;
        for (const std::string& name : OemInfs(folder)) {
            char model[300] = "";
            std::string path = folder + name;
            if (!GetInfFirstModelName(path.c_str(), environment, model) || std::strcmp(model, driverName) != 0) continue;
            SP_ALTPLATFORM_INFO_V2 alt{};
            alt.cbSize = sizeof alt;
            alt.Platform = VER_PLATFORM_WIN32_NT;
            alt.MajorVersion = 6;
            alt.MinorVersion = 0;
            alt.ProcessorArchitecture =
                std::strcmp(environment, "Windows x64") == 0 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
            char location[260] = "";
            BOOL ok = reinterpret_cast<WhereProc>(where.entry)(name.c_str(), &alt, nullptr, location, sizeof location, nullptr);
            // When nothing is found for the 6.0 platform of the environment, the second call asks
            // without a platform.
            if (!ok) ok = reinterpret_cast<WhereProc>(where.entry)(name.c_str(), nullptr, nullptr, location, sizeof location, nullptr);
            if (ok) {
                HRESULT hr = reinterpret_cast<DeleteProc>(del.entry)(nullptr, location, environment);
                // An HRESULT of 0 is success. With several matching INFs the last one that was
                // located decides.
                result = hr == 0 ? 1 : 0;
                LTtrace(0, "LTdeleteDriverPackage() %s (%s): %ld\n", name.c_str(), location, static_cast<long>(hr));
            }
        }
    }
    LTunbindEntry(&where);
    LTunbindEntry(&del);
    return result;
}
