// INF driver installation: one driver read from its INF, its files brought
// into place, its INF copy recorded, its monitor and the driver registered
// with the spooler; and the library's entry points for it.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ltlib.h"
#include "rx/driverfiles.h"
#include "rx/faults.h"
#include "rx/libraryfile.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

constexpr char kTempPrefix[] = "__QuilletTemp_";

std::u16string Wide(const char* s) {
    if (!s || !*s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

void TraceFiles(const DRIVER_INFO_6A& di) {
    LTtrace(0, "--- AddPrinterDriver() success\n");
    LTtrace(0, "---   %s, %s, %s, %s\n", di.pDriverPath ? di.pDriverPath : "", di.pDataFile ? di.pDataFile : "",
            di.pConfigFile ? di.pConfigFile : "", di.pHelpFile ? di.pHelpFile : "");
    std::string line;
    int n = 0;
    for (const char* p = di.pDependentFiles; p && *p; p += std::strlen(p) + 1) {
        line += (n ? ", " : "") + std::string(p);
        if (++n == 5) {
            LTtrace(0, "---   %s\n", line.c_str());
            line.clear();
            n = 0;
        }
    }
    if (n) LTtrace(0, "---   %s\n", line.c_str());
}

bool FileThere(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path.c_str()).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasPath(const char* name) { return std::strchr(name, '\\') || std::strchr(name, ':'); }

// The first file the driver record names that is not where the spooler will
// look for it: a path as given, a bare name in the environment's or the
// version folder of the driver directory. Empty when all are there.
std::string MissingDriverFile(const DRIVERFROMINF* r) {
    const DRIVER_INFO_6A& di = r->driverInfo;
    std::vector<const char*> names{di.pDriverPath, di.pDataFile, di.pConfigFile, di.pHelpFile};
    for (const char* p = di.pDependentFiles; p && *p; p += std::strlen(p) + 1) names.push_back(p);
    const char* environment = LTgetEnvironment(r->targetIndex);
    char dir[MAX_PATH] = "";
    DWORD need = 0;
    if (!environment ||
        !GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof dir, &need))
        dir[0] = 0;
    const std::string envDir = dir;
    const std::string verDir = envDir + "\\" + LTversionFolderOf(r->targetIndex <= 1 ? 5 : r->targetIndex == 2 ? 0x500 : 0x900);
    for (const char* n : names) {
        if (!n || !*n) continue;
        if (HasPath(n) && (std::strchr(n, ':') || n[0] == '\\')) {
            if (!FileThere(n)) return n;
        } else if (!envDir.empty() && !FileThere(envDir + "\\" + n) && !FileThere(verDir + "\\" + n)) {
            return envDir + "\\" + n;
        }
    }
    return {};
}

// The file of a language monitor that is not registered yet: a path as
// given, else a file of the system folder, where monitors live. Empty when
// the monitor is registered or its file is there.
std::string MissingMonitorFile(const DRIVERFROMINF* r) {
    const MONITOR_INFO_2A& m = r->monitorInfo;
    if (!m.pName || LTfindMonitor(m.pName) || !m.pDLLName || !*m.pDLLName) return {};
    std::string file = m.pDLLName;
    if (!HasPath(file.c_str())) {
        char system[MAX_PATH] = "";
        if (!GetSystemDirectoryA(system, sizeof system)) return {};
        file = std::string(system) + "\\" + file;
    }
    return FileThere(file) ? std::string() : file;
}

// The scan of a file queue: each source file, as the copy would read it.
UINT CollectSource(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
    if (notification != SPFILENOTIFY_QUEUESCAN_EX || !context || !param1) return 0;
    const auto* fp = reinterpret_cast<const FILEPATHS_SIGNERINFO_A*>(param1);
    if (fp->Source && *fp->Source) static_cast<std::vector<std::string>*>(context)->push_back(fp->Source);
    return 0;
}

// The first file the record's install section (and the sections it needs)
// would copy from the package that is a library cut short or damaged by
// its own headers (rx::LibraryFileFault: the check the loader makes before
// it maps one), for a person; empty when there is none. The package
// carries no sizes or digests of its files (no catalog, no sizes in its
// layout): a library's own headers are what it is held against. The files
// are found as the copy finds them (the layout's source folders), through a
// queue of this check's own that is scanned, never committed; a file that
// is not there is left to the copy, which names it.
std::string DamagedPackageFile(const char* infPath, DRIVERFROMINF* r, const char* sourceFolder) {
    if (!infPath || !r->installSection) return {};
    HINF inf = SetupOpenInfFileA(infPath, nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> sources;
    SetupOpenAppendInfFileA(nullptr, inf, nullptr);
    HSPFILEQ queue = nullptr;
    if (appendIncludes(inf, r)) {
        // Where the files would go does not matter to the scan; the
        // printer folders' ids only need to be known.
        for (DWORD id : {66000u, 66001u, 66002u, 66003u}) SetupSetDirectoryIdA(inf, id, "C:\\WINDOWS\\system32");
        queue = SetupOpenFileQueue();
        if (queue == INVALID_HANDLE_VALUE) queue = nullptr;
    }
    if (queue) {
        bool queued = SetupInstallFilesFromInfSectionA(inf, nullptr, queue, r->installSection, sourceFolder,
                                                       SP_COPY_NOSKIP) != FALSE;
        for (int i = 0; queued && i < LT_MAX_NEEDS && r->needs[i]; ++i)
            queued = SetupInstallFilesFromInfSectionA(inf, nullptr, queue, r->needs[i], nullptr, SP_COPY_NOSKIP) != FALSE;
        DWORD result = 0;
        if (queued) SetupScanFileQueueA(queue, SPQ_SCAN_USE_CALLBACKEX, nullptr, CollectSource, &sources, &result);
        SetupCloseFileQueue(queue);
    }
    SetupCloseInfFile(inf);
    for (const std::string& source : sources) {
        const std::string file = rx::MapExistingPath(std::u16string_view(LTwideText(source.c_str())));
        if (file.empty()) continue;
        if (const std::string fault = rx::LibraryFileFault(file); !fault.empty())
            return "its file " + LTshownText(source.c_str()) + " in the driver package is " + fault;
    }
    return {};
}

}  // namespace

DWORD progressThread(LTPROGRESSTASK* task) {
    int value = task->start;
    for (int round = 0; round < 100; ++round) {
        LTreportProgress(static_cast<unsigned>(value));
        Sleep(static_cast<DWORD>(task->sleep));
        value += task->step;
        if (value > 100 || value > task->limit || task->stop) break;
    }
    return 0;
}

void deleteTree(const char* folder, int remove) {
    if (!folder || !*folder) return;
    std::string base = folder;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((base + "\\*.*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
            std::string path = base + "\\" + fd.cFileName;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(path.c_str(), fd.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                DeleteFileA(path.c_str());  // a link goes itself; what it points at stays
            else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                deleteTree(path.c_str(), 1);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    if (remove) RemoveDirectoryA(folder);
}

// Moves the files of one folder tree over another's, each put in place
// whole (a reader meets the old file or the new one); folders missing in
// the target are made. False when one cannot be moved: what was moved
// stays moved, the rest stays where it was.
bool moveTreeOver(const std::string& from, const std::string& to) {
    if (GetFileAttributesW(Wide(to.c_str()).c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CreateDirectoryW(Wide(to.c_str()).c_str(), nullptr))
        return false;
    bool ok = true;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return true;
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
        const std::string source = from + "\\" + fd.cFileName, target = to + "\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = moveTreeOver(source, target) && ok;
        else if (!MoveFileExW(Wide(source.c_str()).c_str(), Wide(target.c_str()).c_str(), MOVEFILE_REPLACE_EXISTING))
            ok = false;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

// An installation over a driver that is installed already (made whole
// again, or installed again by an update run again) copies into a folder
// of its own, as the folder named after the hardware id is the installed
// driver's: once it succeeded, that folder's copy of the driver's files is
// refreshed from it, so that the copy holds the files as this installation
// left them (a copy that was changed or cut would else keep failing the
// driver it is there to make whole).
void refreshKeptCopy(const DRIVERFROMINF* r, const char* staging) {
    char name[MAX_PATH] = "";
    if (!r->hardwareId || !*r->hardwareId || !LTstagingNameOf(r->hardwareId, name, sizeof name)) return;
    const std::string from = staging;
    const size_t slash = from.rfind('\\');
    if (slash == std::string::npos) return;
    const std::string kept = from.substr(0, slash + 1) + name;
    const DWORD a = GetFileAttributesW(Wide(kept.c_str()).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (!moveTreeOver(from, kept))
        LTtrace(2, "InstallPrinterDriverFromInf() the kept copy [%s] could not be refreshed from [%s] (%u)\n",
                kept.c_str(), staging, static_cast<unsigned>(GetLastError()));
}

int LTaddDriverAndMonitor(DRIVERFROMINF* r, int installMonitor, int) {
    DRIVER_INFO_6A& di = r->driverInfo;
    if (installMonitor && di.pMonitorName && *di.pMonitorName) {
        // A driver whose language monitor cannot run is not installed: the
        // monitor's file must be in place (the INF copies it to the system
        // folder) before the monitor and the driver are registered.
        if (const std::string missing = MissingMonitorFile(r); !missing.empty()) {
            LTtrace(2, "--- AddMonitor: the monitor file [%s] is missing\n", missing.c_str());
            LTsetLastError(ERROR_FILE_NOT_FOUND);
            LTsetFailureDetail("its language monitor %s needs the file %s, which is missing (the INF does not "
                               "copy it)",
                               di.pMonitorName, missing.c_str());
            return 0;
        }
        if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&r->monitorInfo))) {
            DWORD e = GetLastError();
            LTsetLastError(static_cast<int>(e));
            if (e == ERROR_PRINT_MONITOR_ALREADY_INSTALLED || e == ERROR_ALREADY_EXISTS)
                LTtrace(0, "--- AddMonitor use exisiting monitor(%d)\n", static_cast<int>(e));
            else
                LTtrace(2, "--- AddMonitor fail[%d]\n", static_cast<int>(e));
        }
    }
    LTreportProgress(85);
    const int running = r->runningIndex;
    BOOL ok = FALSE;
    if (running < 3) {
        ok = AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di));
        if (!ok) LTsetLastError(static_cast<int>(GetLastError()));
    } else if (running == 6 || running == 9) {
        LTBOUND b = LTbindEntry("winspool.drv", "InstallPrinterDriverFromPackageA");
        if (b.entry) {
            using Proc = LONG (*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, DWORD);
            LONG hr = reinterpret_cast<Proc>(b.entry)(nullptr, r->installedInf, di.pName,
                                                      LTgetEnvironment(r->targetIndex), IPDFP_COPY_ALL_FILES);
            ok = hr == 0;
            if (!ok) LTsetLastError(static_cast<int>(hr));
        } else {
            LTsetLastError(ERROR_PROC_NOT_FOUND);
        }
        LTunbindEntry(&b);
    } else {
        LTBOUND b = LTbindEntry("winspool.drv", "AddPrinterDriverExA");
        if (b.entry) {
            using Proc = BOOL (*)(LPSTR, DWORD, LPBYTE, DWORD);
            DWORD flags = running == 3 ? APD_COPY_ALL_FILES : APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY;
            ok = reinterpret_cast<Proc>(b.entry)(nullptr, 6, reinterpret_cast<LPBYTE>(&di), flags);
            if (!ok) LTsetLastError(static_cast<int>(GetLastError()));
        } else {
            LTsetLastError(ERROR_PROC_NOT_FOUND);
        }
        LTunbindEntry(&b);
    }
    LTreportProgress(95);
    if (ok) {
        TraceFiles(di);
        // What the installation left, for the doors to hold the files against.
        LTnoteInstalledDriverFiles(di.pName, LTgetEnvironment(r->targetIndex), di.cVersion);
    } else {
        LTtrace(2, "--- AddPrinterDriver() fail[%d]\n", LTgetLastError());
        const std::string missing =
            LTgetLastError() == static_cast<int>(ERROR_FILE_NOT_FOUND) ? MissingDriverFile(r) : std::string();
        // The file the spooler could not put in its folder, when that was
        // why (the system's reason follows).
        const std::string placing = rx::DriverFileProblem();
        if (!missing.empty())
            LTsetFailureDetail("the spooler did not take the driver %s: its file %s is missing (the INF names it "
                               "but does not copy it)",
                               di.pName ? di.pName : "", missing.c_str());
        else if (!placing.empty())
            LTsetFailureDetailUtf8("the spooler did not take the driver %s: %s", LTshownText(di.pName ? di.pName : "").c_str(),
                                   placing.c_str());
        else
            LTsetFailureDetail("the spooler did not take the driver %s", di.pName ? di.pName : "");
    }
    return ok ? 1 : 0;
}

namespace {

// Runs the registry part (DelReg, AddReg) of the install section and of
// each section it needs, under HKEY_LOCAL_MACHINE; 1 when all went in.
int installRegistryEntries(HINF inf, DRIVERFROMINF* r) {
    auto run = [&](const char* section) {
        if (!section || !*section) return true;
        if (SetupInstallFromInfSectionA(LTgetOwnerWindow(), inf, section, SPINST_REGISTRY, HKEY_LOCAL_MACHINE,
                                        nullptr, 0, nullptr, nullptr, nullptr, nullptr))
            return true;
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "InstallPrinterDriverFromInf() SetupInstallFromInfSection(%s) failed with LastError=%u\n",
                section, static_cast<unsigned>(GetLastError()));
        return false;
    };
    if (!run(r->installSection)) return 0;
    for (int i = 0; i < LT_MAX_NEEDS && r->needs[i]; ++i)
        if (!run(r->needs[i])) return 0;
    return 1;
}

}  // namespace

int InstallPrinterDriverFromInf(const char* sourceFolder, const char* infPath, const char* filter, int targetIndex,
                                int installType, DWORD* rebootFlags, DRIVERFROMINF** out, int) {
    if (out) *out = nullptr;
    LTtrace(0, "InstallPrinterDriverFromInf() start [%s] target %d type %d\n", infPath ? infPath : "", targetIndex,
            installType);
    DRIVERFROMINF* r = LTallocDriverRecord(targetIndex, installType);
    if (!r) {
        LTsetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    LTsetPackageFolder(r, sourceFolder, infPath);
    const int running = r->runningIndex;
    const bool sameOS = targetIndex == running;
    int usb = 0;
    HINF inf = LTopenDriverInf(infPath, r, &usb);
    if (inf == INVALID_HANDLE_VALUE) {
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "InstallPrinterDriverFromInf() SetupOpenInfFile(%s) failed with LastError=%u\n",
                infPath ? infPath : "", static_cast<unsigned>(GetLastError()));
        FreeDriverFromInfInst(r);
        return 0;
    }
    int ok = 0;
    char staging[MAX_PATH] = "";
    bool oemCopyMade = false;   // the OEM copy of the INF is this installation's own
    bool packageMade = false;   // and so is the driver store's package
    bool packageDamaged = false;  // a file of the package, not the INF, is at fault
    LTforgetPlacedFiles();
    auto fail = [&](const char* why) {
        DWORD e = GetLastError();
        if (!LTgetLastError()) LTsetLastError(static_cast<int>(e ? e : ERROR_INVALID_DATA));
        LTtrace(2, "InstallPrinterDriverFromInf() failed: %s (%d)\n", why, LTgetLastError());
    };
    LTsetLastError(0);
    do {
        if (!SetupOpenAppendInfFileA(nullptr, inf, nullptr) && GetLastError() == ERROR_INVALID_DATA) {
            LTsetLastError(ERROR_INVALID_DATA);
            fail("unsafe layout file");
            break;
        }
        char* models = getModelsSection(inf, r);
        if (!models) {
            fail("no models section");
            break;
        }
        int catalogFailed = 0;
        r->catalogPath = getCatalogPath(inf, sourceFolder, r, &catalogFailed);
        int selected = catalogFailed ? 0 : selectModelLine(inf, models, filter, r);
        LTpoolDrop(r->pool, models);
        std::free(models);
        if (catalogFailed) {
            LTsetLastError(ERROR_INVALID_DATA);
            fail("unsafe catalog");
            break;
        }
        if (!selected) {
            fail("no model line");
            break;
        }
        if (!appendIncludes(inf, r)) {
            LTsetLastError(static_cast<int>(GetLastError()));
            fail("includes");
            break;
        }
        if (!getNeeds(inf, r)) {
            LTsetLastError(ERROR_INVALID_DATA);
            fail("needed sections");
            break;
        }
        // A library of the package that is cut short or damaged is refused
        // before anything is copied: the installed driver stays as it was.
        if (const std::string damaged = DamagedPackageFile(infPath, r, sourceFolder); !damaged.empty()) {
            packageDamaged = true;
            LTsetLastError(ERROR_FILE_CORRUPT);
            LTsetFailureDetail("%s; nothing of the driver was changed (a whole copy of the package installs it)",
                               damaged.c_str());
            fail("damaged package file");
            break;
        }
        r->fileCount = GetCopyFileCount(inf, r);
        getVersionInfo(inf, r);
        getOEMUrl(inf, r);
        if (!makeStagingName(r)) {
            fail("staging name");
            break;
        }
        LTreportProgress(5);

        if (running == 6 || running == 9) {
            LTreportProgress(30);
            LTPROGRESSTASK task{30, 80, 2000, 1, 0};
            // The task reads its block until it ends: it is joined before
            // the block goes out of scope.
            std::thread progress(progressThread, &task);
            // A package the store does not hold yet is this installation's own.
            {
                LTBOUND where = LTbindEntry("Setupapi.dll", "SetupGetInfDriverStoreLocationA");
                char staged[MAX_PATH] = "";
                using Proc = BOOL (*)(PCSTR, SP_ALTPLATFORM_INFO_V2*, PCSTR, PSTR, DWORD, PDWORD);
                packageMade = where.entry &&
                              !reinterpret_cast<Proc>(where.entry)(infPath, nullptr, nullptr, staged, MAX_PATH, nullptr);
                LTunbindEntry(&where);
            }
            LTBOUND b = LTbindEntry("winspool.drv", "UploadPrinterDriverPackageA");
            LONG hr = -1;
            char storeInf[MAX_PATH] = "";
            if (b.entry) {
                using Proc = LONG (*)(LPCSTR, LPCSTR, LPCSTR, DWORD, HWND, LPSTR, PULONG);
                ULONG size = MAX_PATH;
                hr = reinterpret_cast<Proc>(b.entry)(nullptr, infPath, LTgetEnvironment(targetIndex), UPDP_UPLOAD_ALWAYS,
                                                     nullptr, storeInf, &size);
            }
            task.stop = 1;
            progress.join();
            LTunbindEntry(&b);
            if (!b.entry && hr == -1) {
                LTsetLastError(ERROR_PROC_NOT_FOUND);
                fail("UploadPrinterDriverPackageA is missing");
                break;
            }
            if (hr != 0) {
                LTsetLastError(static_cast<int>(hr));
                fail("UploadPrinterDriverPackageA");
                break;
            }
            r->installedInf = LTpoolAdd(r->pool, storeInf);
        } else {
            int rc = sameOS ? LTcopyFilesByInfFile(usb ? LTINF_USB : LTINF_PRINTER, sourceFolder, infPath, r, rebootFlags,
                                                   running >= 4 ? staging : nullptr, MAX_PATH)
                            : LTcopyFilesByInfFileFor(usb ? LTINF_USB : LTINF_PRINTER, sourceFolder, infPath, r,
                                                      rebootFlags, targetIndex, running >= 4 ? staging : nullptr, MAX_PATH);
            if (rc != 0) {
                LTtrace(2, "InstallPrinterDriverFromInf() failed LTcopyFilesByInfFile() [%d]\n", rc);
                fail("file copy");
                break;
            }
            r->stagingPath = LTpoolAdd(r->pool, staging);
            rx::FaultStep("driver.files-copied");
            if (running >= 3) {
                LTBOUND b = LTbindEntry("Setupapi.dll", "SetupCopyOEMInfA");
                if (b.entry) {
                    using Proc = BOOL (*)(PCSTR, PCSTR, DWORD, DWORD, PSTR, DWORD, PDWORD, PSTR*);
                    auto copy = reinterpret_cast<Proc>(b.entry);
                    char name[MAX_PATH] = "";
                    // A copy that is not there yet is made first; an identical
                    // one that is there keeps its name.
                    BOOL copied = copy(infPath, nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, name, MAX_PATH, nullptr, nullptr);
                    oemCopyMade = copied != FALSE;
                    if (!copied && GetLastError() == ERROR_FILE_EXISTS)
                        copied = copy(infPath, nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr);
                    if (copied)
                        r->installedInf = LTpoolAdd(r->pool, name);
                    else
                        LTtrace(2, "InstallPrinterDriverFromInf() SetupCopyOEMInf() failed with LastError=%u\n",
                                static_cast<unsigned>(GetLastError()));
                }
                LTunbindEntry(&b);
            }
        }
        // The registry entries the driver reads (the AddReg of the install
        // section and of the sections it needs), on the system it is for.
        if (sameOS && !installRegistryEntries(inf, r)) {
            LTsetFailureDetail("the registry entries of the install section %s could not be written",
                               r->installSection ? r->installSection : "");
            fail("registry entries");
            break;
        }
        if (!getDriverData(inf, r)) {
            fail("driver data");
            break;
        }
        ok = LTaddDriverAndMonitor(r, sameOS ? 1 : 0, 0);
        if (ok) rx::FaultStep("driver.added");
    } while (false);

    if (running >= 4) {
        // The staging folder stays only when named after the hardware id of a
        // driver installed for this system; only a folder this installation
        // created is ever deleted.
        const bool keep = ok && sameOS && r->hardwareId && *r->hardwareId && r->stagingName &&
                          std::strncmp(r->stagingName, kTempPrefix, sizeof kTempPrefix - 1) != 0;
        if (ok && sameOS && !keep && r->stagingCreated && r->stagingName && *staging) refreshKeptCopy(r, staging);
        if (!keep && r->stagingCreated && r->stagingName && *staging) deleteTree(staging, 1);
    }
    LTreleaseStaging(r);
    SetupCloseInfFile(inf);
    if (!ok) {
        // A failed installation leaves none of its files: those its copy put
        // where none were, the folders made for them, its OEM copy of the INF.
        LTremovePlacedFiles();
        if (oemCopyMade && r->installedInf) {
            LTBOUND b = LTbindEntry("Setupapi.dll", "SetupUninstallOEMInfA");
            const char* slash = std::strrchr(r->installedInf, '\\');
            if (b.entry)
                reinterpret_cast<BOOL (*)(PCSTR, DWORD, PVOID)>(b.entry)(slash ? slash + 1 : r->installedInf, 0, nullptr);
            LTunbindEntry(&b);
        }
        if (packageMade && r->installedInf && (running == 6 || running == 9)) {
            LTBOUND b = LTbindEntry("winspool.drv", "DeletePrinterDriverPackageA");
            if (b.entry)
                reinterpret_cast<HRESULT (*)(LPCSTR, LPCSTR, LPCSTR)>(b.entry)(nullptr, r->installedInf,
                                                                              LTgetEnvironment(targetIndex));
            LTunbindEntry(&b);
        }
        if (!packageDamaged) LTnameInfInFailure(infPath);
        FreeDriverFromInfInst(r);
        return 0;
    }
    LTtrace(0, "InstallPrinterDriverFromInf() succeeded\n");
    if (out)
        *out = r;
    else
        FreeDriverFromInfInst(r);
    return 1;
}

int LTinitLibrary() {
    static bool started = false;
    if (started) return 1;
    started = true;
    LTinitState();
    // Released at exit (a static object's end rather than std::atexit,
    // whose call goes through the program's PLT, at the end of its code).
    static const struct Release {
        ~Release() { LTreleaseState(); }
    } release;
    return 1;
}

int LTGetInfFile(const char* path, const char* infClass, char* infPath, char* nameBuffer) {
    if (nameBuffer) nameBuffer[0] = 0;
    if (!path || !infPath) return 0;
    DWORD attrs = GetFileAttributesW(Wide(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        LTmbsNBCpy(infPath, path, MAX_PATH - 1);
        return 1;
    }
    DWORD need = 0;
    std::string list;
    if (SetupGetInfFileListA(path, INF_STYLE_WIN4, nullptr, 0, &need) && need > 0) {
        list.assign(need, '\0');
        if (!SetupGetInfFileListA(path, INF_STYLE_WIN4, list.data(), need, &need)) list.clear();
    }
    for (const char* p = list.c_str(); *p; p += std::strlen(p) + 1) {
        std::string candidate = std::string(path) + "\\" + p;
        LTmbsNBCpy(infPath, candidate.c_str(), MAX_PATH - 1);
        HINF h = SetupOpenInfFileA(infPath, infClass, INF_STYLE_WIN4, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            SetupCloseInfFile(h);
            return 1;
        }
    }
    // None: what is wrong with the INF files of the folder (the list leaves
    // out those that cannot be read), for the failure's reason.
    std::string why = std::string("there is no INF file of the class ") + (infClass ? infClass : "") + " in " + path;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((std::string(path) + "\\*.inf").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string file = std::string(path) + "\\" + fd.cFileName;
            UINT line = 0;
            HINF h = SetupOpenInfFileA(file.c_str(), infClass, INF_STYLE_WIN4, &line);
            if (h != INVALID_HANDLE_VALUE) {
                SetupCloseInfFile(h);
                continue;
            }
            if (line) {
                const std::string problem = rx::InfReadProblem();
                why = "the INF file " + file + " cannot be read: line " + std::to_string(line) + " " +
                      (problem.empty() ? "is not of the INF syntax" : problem);
                break;
            }
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    LTsetFailureDetail("%s", why.c_str());
    return 0;
}

int LTInstallPrinterDriver(const char* sourceFolder, const char* infPath, const char* filter, int targetIndex,
                           int installType, DWORD* rebootFlags, int, DRIVERFROMINF** record, HWND progressWindow,
                           UINT progressMessage, int passOn) {
    char shortFolder[MAX_PATH];
    DWORD n = GetShortPathNameA(sourceFolder, shortFolder, MAX_PATH);
    const char* folder = n > 0 && n < MAX_PATH ? shortFolder : sourceFolder;
    LTsetProgressTarget(progressWindow, progressMessage);
    if (InstallPrinterDriverFromInf(folder, infPath, filter, targetIndex, installType, rebootFlags, record, passOn))
        return 0;
    // A failure always reports an error, never 0 (success).
    return LTgetLastError() ? LTgetLastError() : 31;  // ERROR_GEN_FAILURE
}

int LTGetDriverData(const char* infPath, const char* filter, int targetIndex, int installType, DRIVERFROMINF** record) {
    return GetDriverData(infPath, filter, targetIndex, installType, record);
}

void LTFreeDriverData(DRIVERFROMINF* record) { FreeDriverFromInfInst(record); }

std::string LTdamagedPackageFile(const char* sourceFolder, const char* infPath, const char* filter, int targetIndex,
                                 int installType) {
    DRIVERFROMINF* r = nullptr;
    if (GetDriverData(infPath, filter, targetIndex, installType, &r) <= 0 || !r) {
        // The installation names what is wrong with the INF.
        LTclearFailure();
        return {};
    }
    const std::string damaged = DamagedPackageFile(infPath, r, sourceFolder && *sourceFolder ? sourceFolder : nullptr);
    FreeDriverFromInfInst(r);
    return damaged;
}

namespace {

std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string LTincompleteInstalledDriver(const DRIVERFROMINF* r, bool namedByInf) {
    if (!r || !r->driverInfo.pName) return {};
    const DRIVER_INFO_6A& want = r->driverInfo;
    char* environment = const_cast<char*>(LTgetEnvironment(r->targetIndex));
    if (!environment) return {};
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, environment, 3, nullptr, 0, &need, &count);
    if (need == 0) return {};
    std::vector<uint64_t> buf(need / sizeof(uint64_t) + 1);
    if (!EnumPrinterDriversA(nullptr, environment, 3, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return {};
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    const DRIVER_INFO_3A* installed = nullptr;
    for (DWORD i = 0; i < count && !installed; ++i)
        if (drivers[i].pName && std::strcmp(drivers[i].pName, want.pName) == 0 && drivers[i].cVersion == want.cVersion)
            installed = &drivers[i];
    if (!installed || !installed->pDriverPath || !*installed->pDriverPath) return {};
    // The files the spooler lists for it, each where it must be.
    std::vector<const char*> listed{installed->pDriverPath, installed->pDataFile, installed->pConfigFile,
                                    installed->pHelpFile};
    for (const char* p = installed->pDependentFiles; p && *p; p += std::strlen(p) + 1) listed.push_back(p);
    std::set<std::string> names;
    for (const char* f : listed) {
        if (!f || !*f) continue;
        names.insert(Folded(f));
    }
    // Each there and as its installation left it.
    if (std::string damaged = LTdamagedDriverFile(*installed); !damaged.empty()) return damaged;
    // Files an installation cut short did not note are noted now, where
    // the package holds them as they are.
    LTnoteUnnotedDriverFiles(r);
    if (!namedByInf) return {};
    // Every file its INF names, among them (below the driver's folder).
    const std::string path = installed->pDriverPath;
    const std::string folder = path.substr(0, path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    std::vector<const char*> named{want.pDriverPath, want.pDataFile, want.pConfigFile, want.pHelpFile};
    for (const char* p = want.pDependentFiles; p && *p; p += std::strlen(p) + 1) named.push_back(p);
    for (const char* n : named) {
        if (!n || !*n) continue;
        const std::string expected = HasPath(n) && (std::strchr(n, ':') || n[0] == '\\') ? std::string(n) : folder + n;
        if (!names.count(Folded(expected)))
            return "the file " + LTshownText(n) + " of its INF is not among its files";
    }
    return {};
}

int LTinstallDriverRegistryEntries(const char* infPath, const char* filter, int targetIndex, int installType) {
    DRIVERFROMINF* r = LTallocDriverRecord(targetIndex, installType);
    if (!r) {
        LTsetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // As an installation, on the system the driver is for only.
    if (targetIndex != r->runningIndex) {
        FreeDriverFromInfInst(r);
        return 1;
    }
    LTsetPackageFolder(r, nullptr, infPath);
    int usb = 0;
    HINF inf = LTopenDriverInf(infPath, r, &usb);
    if (inf == INVALID_HANDLE_VALUE) {
        LTsetLastError(static_cast<int>(GetLastError() ? GetLastError() : ERROR_INVALID_DATA));
        LTnameInfInFailure(infPath);
        FreeDriverFromInfInst(r);
        return 0;
    }
    LTsetLastError(0);
    int ok = 0;
    do {
        if (!SetupOpenAppendInfFileA(nullptr, inf, nullptr) && GetLastError() == ERROR_INVALID_DATA) break;
        char* models = getModelsSection(inf, r);
        if (!models) break;
        const int selected = selectModelLine(inf, models, filter, r);
        LTpoolDrop(r->pool, models);
        std::free(models);
        if (!selected || !appendIncludes(inf, r) || !getNeeds(inf, r)) break;
        if (!installRegistryEntries(inf, r)) {
            LTsetFailureDetail("the registry entries of the install section %s could not be written",
                               r->installSection ? r->installSection : "");
            break;
        }
        ok = 1;
    } while (false);
    if (!ok) {
        if (!LTgetLastError()) LTsetLastError(static_cast<int>(GetLastError() ? GetLastError() : ERROR_INVALID_DATA));
        if (LTgetFailureDetail().empty()) LTnameInfInFailure(infPath);
    }
    SetupCloseInfFile(inf);
    FreeDriverFromInfInst(r);
    return ok;
}
