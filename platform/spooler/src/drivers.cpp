// The driver side of the spooler: drivers by name, environment and version
// with their files in the version folders of the driver tree, print
// processors and monitors (registration only).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <array>
#include <set>

#include "rx/writeerror.h"
#include "rx/driverfiles.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;
namespace fs = std::filesystem;

namespace rx::spool {

namespace {

// Adds, lists and removes printer drivers: the rows live in the spooler's database, the files in
// one folder per environment and version. An add resolves each file name to a source, copies the
// files under temporary names, renames them into the version folder and only then stores the row.
// The calls that touch the database take the lock of the single Spooler instance first. Names
// arrive as ANSI or UTF-16 text, are held as UTF-16 and stored as UTF-8, and one enumeration
// template answers both kinds of caller. Print processors and monitors are database rows only,
// with no file copied for them.
constexpr DWORD kNone = 0xFFFFFFFFu;
// Each row gives the name callers pass, the folder below the driver tree and the driver versions
// the environment takes. An environment with a single version fills its second slot with kNone.
// The first row is also the answer for an empty name, so the order matters.
constexpr Environment kEnvironments[] = {
    {u"Windows NT x86", "w32x86", {3, 2}},
    {u"Windows x64", "x64", {3, kNone}},
    {u"Windows 4.0", "win40", {0, kNone}},
};

}  // namespace

// The result points into the static table, so it needs no freeing and two results can be compared
// by address, as AddDriver does to recognise the default environment.
const Environment* FindEnvironment(std::u16string_view name) {
    if (name.empty()) return &kEnvironments[0];
    for (const auto& e : kEnvironments)
        if (WIEquals(name, e.name)) return &e;
    // Null means an unknown name; callers turn it into ERROR_INVALID_ENVIRONMENT, or into an empty
    // list in DriversOf.
    return nullptr;
}

// For the first environment this gives C:\WINDOWS\system32\spool\drivers\w32x86. It is a Windows
// path: callers run it through MapPath before they touch the disk.
std::u16string EnvironmentDirectoryW(const Environment& env) {
    return u"C:\\WINDOWS\\system32\\spool\\drivers\\" + FromUtf8(env.folder);
}

// Version 3 of the first environment gives ...\drivers\w32x86\3. Files of two versions never share
// a folder, which is why the clean-up after a delete compares file names only within one
// environment and version.
std::u16string VersionDirectoryW(const Environment& env, DWORD version) {
    return EnvironmentDirectoryW(env) + u"\\" + FromUtf8(std::to_string(version));
}

void StoreDriver(sql::Db& db, const DriverRow& d) {
    // Dependent files go into one column, each name followed by a line feed: "A.DLL" and "B.DLL"
    // are stored as "A.DLL\nB.DLL\n". The separator cannot occur inside a name, because PlainName
    // refuses every character below 0x20.
    std::u16string deps;
    for (const auto& f : d.dependentFiles) deps += f + u"\n";
    sql::Stmt st(db,
                 "INSERT OR REPLACE INTO driver_versions(folded, environment, version, name, driver_file, data_file, "
                 "config_file, help_file, dependent_files, monitor, datatype, manufacturer, oem_url, hardware_id, "
                 "provider, driver_date, driver_version) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The numbers follow the column list above, so a new column needs its name, its placeholder
    // and its bind in the same position. The folded name is what lookups and deletes match; the
    // name as the caller wrote it is kept apart in column 4 for display.
    st.Bind(1, sql::Fold(d.name)).Bind(2, ToUtf8(d.environment)).Bind(3, static_cast<int64_t>(d.version));
    st.Bind(4, ToUtf8(d.name)).Bind(5, ToUtf8(d.driverFile)).Bind(6, ToUtf8(d.dataFile));
    st.Bind(7, ToUtf8(d.configFile)).Bind(8, ToUtf8(d.helpFile)).Bind(9, ToUtf8(deps)).Bind(10, ToUtf8(d.monitor));
    st.Bind(11, ToUtf8(d.datatype)).Bind(12, ToUtf8(d.manufacturer)).Bind(13, ToUtf8(d.oemUrl));
    st.Bind(14, ToUtf8(d.hardwareId)).Bind(15, ToUtf8(d.provider));
    st.Bind(16, static_cast<int64_t>(d.driverDate)).Bind(17, static_cast<int64_t>(d.driverVersion)).Run();
}

// Text of the narrow ("A") calls in the code page of the system.
std::u16string FromAnsi(LPCSTR s) {
    // Null and empty text both become the empty string, so callers test only for empty and need no
    // null check of their own.
    if (!s || !*s) return {};
    // With a length of -1 the count includes the terminator: "abc" gives n = 4. The buffer is
    // filled with all four units and then cut to 3, so the terminator does not become part of the
    // string.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// The code page is looked up once for both passes (GetACP reads the
// locale's file state).
std::string ToAnsi(std::u16string_view w) { return w.empty() ? std::string() : ToAnsi(w, GetACP()); }

std::string ToAnsi(std::u16string_view w, UINT cp) {
    if (w.empty()) return {};
    // The view need not end in a null, but the conversion below is told to read up to one, so a
    // terminated copy is made first.
    std::u16string z(w);
    int n = WideCharToMultiByte(cp, 0, z.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, z.c_str(), -1, s.data(), n, nullptr, nullptr);
    // The count included the terminator, as in FromAnsi, so the last byte is dropped.
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

}  // namespace rx::spool

namespace {

constexpr size_t kMaxName = 260;


// Reads a list of strings that ends with an empty one: "A.DLL\0B.DLL\0\0" gives two entries. The
// step of strlen + 1 moves past each terminator. A null pointer counts as an empty list, but a
// list that lacks the second null would be read past its end, so the caller must supply it.
std::vector<std::u16string> MultiStringA(LPCSTR s) {
    std::vector<std::u16string> out;
    if (!s) return out;
    while (*s) {
        out.push_back(FromAnsi(s));
        s += std::strlen(s) + 1;
    }
    return out;
}

// A plain file name: no separator, drive, "." or "..", no control character.
bool PlainName(std::u16string_view n) {
    // The length is counted in UTF-16 units. Names that pass can be appended to a folder without
    // leaving it, and the rest of the file builds its target paths on that rule.
    if (n.empty() || n.size() > kMaxName || n == u"." || n == u"..") return false;
    for (char16_t c : n)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
    return true;
}

// A file of a driver in a sub-folder of its version folder ("RXPCL\X.DLL"):
// plain names joined by backslashes. The empty text when it is not one.
std::u16string FolderedName(std::u16string_view n) {
    std::u16string out;
    size_t at = 0;
    for (;;) {
        // Both slashes separate parts on input, while the result is always joined by backslashes:
        // "RXPCL/X.DLL" comes back as "RXPCL\X.DLL". One file therefore has one spelling in the
        // database, whichever slash the caller used.
        size_t sep = n.find_first_of(u"\\/", at);
        std::u16string_view part = n.substr(at, sep == std::u16string_view::npos ? std::u16string_view::npos : sep - at);
        // An empty part is not a plain name, so a leading, trailing or doubled separator refuses
        // the whole text, and so does a ".." anywhere: "RXPCL\..\X.DLL" gives the empty string.
        if (!PlainName(part)) return {};
        if (!out.empty()) out += u'\\';
        out += part;
        if (sep == std::u16string_view::npos) break;
        at = sep + 1;
    }
    // Each part was already held to kMaxName; this holds the joined name to the same limit.
    return out.size() > kMaxName ? std::u16string() : out;
}

// The Linux form of a name below a folder.
std::string Below(const std::string& dir, std::u16string_view name) {
    // The name must have passed PlainName or FolderedName, as nothing is checked here. With the
    // folder "/d/3", "RXPCL\X.DLL" becomes "/d/3/RXPCL/X.DLL".
    std::string rel = rx::ToUtf8(name);
    for (char& c : rel)
        if (c == '\\') c = '/';
    return dir + "/" + rel;
}

// Maps a Windows folder to its Linux path and makes it on the way, so the directory queries can
// name a folder that nothing has used yet. An empty result means that the path has no mapping.
std::string Folder(const std::u16string& win) {
    std::string p = rx::MapPath(win);
    std::error_code ec;
    if (!p.empty()) fs::create_directories(p, ec);
    return p;
}

// One file of a driver being added: its name in the version folder and where
// it comes from.
struct FileSource {
    std::u16string name;
    std::string from;  // Linux path; equals the target when it is in place
    bool move = false;  // put into the environment folder by a queue: moved, not copied
};

// foldered: a dependent file, which may lie in a sub-folder of the version
// folder: given relative ("RXPCL\X.DLL"), or with a path below the folder
// of the driver file, it keeps that sub-folder.
DWORD ResolveFile(std::u16string_view text, DWORD flags, const std::string& envDir, const std::string& verDir,
                  const std::string& fromDir, FileSource& out, bool foldered = false) {
    // Sorts the text into three forms. "X.DLL" is a bare name, "C:\D\X.DLL" is a path, and
    // "RXPCL\X.DLL" is relative only for a dependent file; for the driver, data, config and help
    // files it counts as a path, of which just the last part is used.
    size_t sep = text.find_last_of(u"\\/");
    const bool absolute = text.find(u':') != std::u16string_view::npos ||
                          (!text.empty() && (text.front() == u'\\' || text.front() == u'/'));
    const bool relative = foldered && !absolute && sep != std::u16string_view::npos;
    bool isPath = (sep != std::u16string_view::npos || absolute) && !relative;
    // A relative name keeps its sub-folder and a path is cut to what follows its last separator.
    // "C:X.DLL" has no separator, so it stays whole and PlainName then refuses it for the colon.
    std::u16string name = relative ? FolderedName(text)
                                   : std::u16string(isPath ? text.substr(sep == std::u16string_view::npos ? 0 : sep + 1)
                                                           : text);
    if (relative ? name.empty() : !PlainName(name)) return ERROR_INVALID_PARAMETER;
    out.name = name;
    std::error_code ec;
    // With the copy flag a path must name an existing file, and there is no falling back to the
    // environment or version folder. Without the flag the folder part is ignored and the search
    // below uses the file name alone.
    if (isPath && (flags & APD_COPY_FROM_DIRECTORY)) {
        std::string p = rx::MapExistingPath(text);
        if (p.empty()) return ERROR_INVALID_PARAMETER;
        if (!fs::is_regular_file(p, ec)) return ERROR_FILE_NOT_FOUND;
        out.from = p;
        // Below the driver file's folder: the sub-folder stays.
        if (foldered && !fromDir.empty()) {
            const std::string base = rx::MapExistingPath(rx::UnmapPath(fromDir));
            // The slash test keeps a sibling folder from passing as a sub-folder. With base
            // "/d/drv", "/d/drv/RXPCL/X.DLL" leaves "RXPCL/X.DLL" and so keeps its sub-folder,
            // while "/d/drv2/X.DLL" matches the prefix but has '2' where the slash must be, and
            // keeps only its file name.
            if (!base.empty() && p.size() > base.size() + 1 && p.compare(0, base.size(), base) == 0 &&
                p[base.size()] == '/') {
                std::u16string rel = FolderedName(rx::FromUtf8(p.substr(base.size() + 1)));
                if (rel.empty()) return ERROR_INVALID_PARAMETER;
                out.name = rel;
            }
        }
        return ERROR_SUCCESS;
    }
    // Bare names: with APD_COPY_FROM_DIRECTORY first beside the driver file;
    // else (and for paths without the flag) the file must be in the
    // environment folder (where a queue copied it) or in place.
    if (!isPath && (flags & APD_COPY_FROM_DIRECTORY) && !fromDir.empty()) {
        std::string p = rx::MapExistingPath(rx::FromUtf8(Below(fromDir, name)));
        if (!p.empty() && fs::is_regular_file(p, ec)) {
            out.from = p;
            return ERROR_SUCCESS;
        }
    }
    // The environment folder comes first, so a file a queue has just delivered there wins over the
    // copy already in the version folder. A hit in the environment folder is marked to be moved; a
    // hit in the version folder is its own target, which PlaceFiles then skips.
    for (const std::string& dir : {envDir, verDir}) {
        std::string p = rx::MapExistingPath(rx::UnmapPath(Below(dir, name)));
        if (!p.empty() && fs::is_regular_file(p, ec)) {
            out.from = p;
            out.move = dir == envDir;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The system's reason of a file call that failed, as the last error tells
// it (a full disk, a folder that refuses the file, ...).
DWORD ErrnoError(int e) { return rx::WriteErrorFromErrno(e); }

// Which file the last placing of this thread could not put in place.
thread_local std::string t_fileProblem;

// Takes the Linux path and reports the Windows one. The text belongs to the calling thread, so
// adds running on other threads do not overwrite it.
void FileProblem(const std::string& linux, const char* what) {
    t_fileProblem = "the file " + rx::ToUtf8(rx::UnmapPath(linux)) + " " + what;
}

// Copies every file that is not in place under a temporary name, then renames
// them all into the version folder. A failure removes the temporary files
// and leaves the folder as it was.
DWORD PlaceFiles(const std::vector<FileSource>& files, const std::string& verDir) {
    // Filled while copying and read by both the rename pass and undo, so every temporary file must
    // be entered here to be cleaned up.
    std::vector<std::pair<std::string, std::string>> staged;  // temp, target
    auto undo = [&] {
        for (auto& s : staged) ::unlink(s.first.c_str());
    };
    bool firstCopy = true;  // the driver's files count as one write of the fault switch
    for (const auto& f : files) {
        std::string target = Below(verDir, f.name);
        std::error_code ec;
        // The source may already be the target, either under the same path or through a link.
        // Copying such a file onto itself is pointless, so it gets no temporary and no rename.
        if (fs::exists(f.from, ec) && fs::exists(target, ec) && fs::equivalent(f.from, target, ec)) continue;
        const size_t slash = target.find_last_of('/');
        // create_directories also returns false when the folder already exists, which is no
        // failure; only a set error code is one. The length test limits this to names with a
        // sub-folder, because the version folder itself is made by AddDriver.
        if (slash > verDir.size() && !fs::create_directories(target.substr(0, slash), ec) && ec) {
            // A sub-folder that cannot be made (a full disk) is said as such.
            undo();
            FileProblem(target.substr(0, slash), "(a folder) cannot be made");
            return ErrnoError(ec.value());
        }
        rx::RemoveAbandonedTemporaries(target.substr(0, slash));
        // The temporary lies in the same folder as its target, so the later rename stays within
        // one file system and swaps the file in one step. For "RXPCL\X.DLL" the prefix goes before
        // "X.DLL", not before the folder.
        std::string tmp = target.substr(0, slash + 1) + rx::OwnedTempPrefix() + target.substr(slash + 1);
        int in = ::open(f.from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            undo();
            return ERROR_FILE_NOT_FOUND;
        }
        int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            // errno is saved before the close and the unlinks in undo, since each of them may
            // overwrite it.
            int e = errno;
            ::close(in);
            undo();
            FileProblem(target, "cannot be written");
            return ErrnoError(e);
        }
        // Entered before the first byte is written, so that a copy that breaks off halfway is
        // removed by undo as well.
        staged.emplace_back(tmp, target);
        char buf[65536];
        // A simulated fault is turned into ENOSPC and skips the copy loop, so it runs through the
        // same close, undo and message as a disk that is really full.
        int err = (firstCopy ? rx::FaultWrite(target) : rx::FaultDiskFull()) ? ENOSPC : 0;
        firstCopy = false;
        while (!err) {
            ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) break;
            // write may take fewer bytes than asked: of 65536 it might accept 4096, and the next
            // round goes on at offset 4096. The inner break leaves only this loop, which is why
            // err is tested again after it.
            for (ssize_t off = 0; off < n;) {
                ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    err = errno;
                    break;
                }
                off += w;
            }
            if (err) break;
        }
        ::close(in);
        // Some file systems report a failed write only at close, so its result counts too, unless
        // an earlier error is already held; the first one is the cause worth reporting.
        if (::close(out) != 0 && !err) err = errno;
        if (err) {
            undo();
            FileProblem(target, "cannot be written");
            return ErrnoError(err);
        }
    }
    // Renaming starts only when every copy is complete, so an error while reading or writing any
    // file has left the targets untouched.
    for (auto& s : staged)
        if (::rename(s.first.c_str(), s.second.c_str()) != 0) {
            int e = errno;
            undo();
            FileProblem(s.second, "cannot be put in place");
            return ErrnoError(e);
        }
    // Files a queue left in the environment folder now live in the version folder.
    for (const auto& f : files)
        if (f.move) {
            ::unlink(f.from.c_str());
            // The sub-folder in the environment folder goes with its last file. rmdir refuses a
            // folder that still holds something, so calling it after each file does no harm, and
            // its result is not needed.
            if (f.name.find(u'\\') != std::u16string::npos) ::rmdir(f.from.substr(0, f.from.find_last_of('/')).c_str());
        }
    return ERROR_SUCCESS;
}

// Shared by both add calls, for levels 3 and 6. Everything about the request is checked and each
// file is located before the lock is taken or the disk changed, so a refused driver leaves no
// trace.
BOOL AddDriver(DWORD level, LPBYTE info, DWORD flags) {
    // Cleared before any check, so that a failure that concerns no file does not report the file
    // of an earlier call.
    t_fileProblem.clear();
    if (!info) return Fail(ERROR_INVALID_PARAMETER);
    if (level != 3 && level != 6) return Fail(ERROR_INVALID_LEVEL);
    DRIVER_INFO_6A d{};
    // The level 3 structure is the head of the level 6 one, so a single variable serves both. Only
    // the size of the given level may be read from the caller's memory; the fields beyond it stay
    // zero.
    std::memcpy(&d, info, level == 6 ? sizeof(DRIVER_INFO_6A) : sizeof(DRIVER_INFO_3A));
    return Guard([&]() -> BOOL {
        DriverRow row;
        row.name = FromAnsi(d.pName);
        if (row.name.empty() || row.name.size() > kMaxName || row.name.find(u',') != std::u16string::npos)
            return Fail(ERROR_INVALID_PARAMETER);
        const Environment* env = FindEnvironment(FromAnsi(d.pEnvironment));
        if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
        if (d.cVersion != env->versions[0] && d.cVersion != env->versions[1]) return Fail(ERROR_INVALID_PARAMETER);
        row.environment = env->name;
        row.version = d.cVersion;
        if (!d.pDriverPath || !d.pDataFile || !d.pConfigFile) return Fail(ERROR_INVALID_PARAMETER);
        // The version folder is made when the files go into it: a driver
        // that is refused leaves no folder behind.
        const std::string envDir = rx::MapPath(EnvironmentDirectoryW(*env));
        const std::string verDir = rx::MapPath(VersionDirectoryW(*env, d.cVersion));
        if (envDir.empty() || verDir.empty()) return Fail(ERROR_PATH_NOT_FOUND);

        // The folder of a driver file given with its path: bare names of a
        // copy from a directory are looked for there first.
        std::string fromDir;
        {
            std::u16string driverPath = FromAnsi(d.pDriverPath);
            size_t sep = driverPath.find_last_of(u"\\/");
            // Stays empty when the driver file was given as a bare name, and ResolveFile then
            // skips both the search beside the driver file and the sub-folder test.
            if (sep != std::u16string::npos) fromDir = rx::MapPath(std::u16string_view(driverPath).substr(0, sep));
        }
        std::vector<FileSource> files;
        std::set<std::string> seen;
        // Resolves one file, gives its final name to the row and queues it for placing. One DLL
        // may serve as both driver and config file: both fields of the row get the name, but the
        // file is queued once, from the source found first.
        auto take = [&](LPCSTR text, std::u16string* into, bool foldered = false) -> DWORD {
            FileSource f;
            DWORD rc = ResolveFile(FromAnsi(text), flags, envDir, verDir, fromDir, f, foldered);
            if (rc != ERROR_SUCCESS) return rc;
            if (into) *into = f.name;
            if (seen.insert(sql::Fold(f.name)).second)  // one copy per name, without regard to case
                files.push_back(std::move(f));
            return ERROR_SUCCESS;
        };
        for (auto [text, into] : {std::pair{d.pDriverPath, &row.driverFile}, std::pair{d.pDataFile, &row.dataFile},
                                  std::pair{d.pConfigFile, &row.configFile}})
            if (DWORD rc = take(text, into)) return Fail(rc);
        if (d.pHelpFile && *d.pHelpFile)
            if (DWORD rc = take(d.pHelpFile, &row.helpFile)) return Fail(rc);
        for (const auto& dep : MultiStringA(d.pDependentFiles)) {
            // take expects ANSI text like the structure's other fields, so the entry is converted
            // back for it. The row gets the resolved name, which may carry a sub-folder.
            std::string a = ToAnsi(dep);
            std::u16string name;
            if (DWORD rc = take(a.c_str(), &name, true)) return Fail(rc);
            row.dependentFiles.push_back(name);
        }
        row.monitor = FromAnsi(d.pMonitorName);
        row.datatype = FromAnsi(d.pDefaultDataType);
        if (level == 6) {
            // The two 32-bit halves are joined into one number: high 1 and low 2 give 0x100000002.
            // EnumDrivers splits it again in the same way.
            row.driverDate = (uint64_t{d.ftDriverDate.dwHighDateTime} << 32) | d.ftDriverDate.dwLowDateTime;
            row.driverVersion = d.dwlDriverVersion;
            row.manufacturer = FromAnsi(d.pszMfgName);
            row.oemUrl = FromAnsi(d.pszOEMUrl);
            row.hardwareId = FromAnsi(d.pszHardwareID);
            row.provider = FromAnsi(d.pszProvider);
        }
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        std::error_code ec;
        // Remembered because a later failure may remove the folder only if this call made it; a
        // folder that was there before may hold the files of other drivers.
        const bool made = !fs::is_directory(verDir, ec);
        if (made) fs::create_directories(verDir, ec);
        if (ec) return Fail(ec.value() == ENOSPC || ec.value() == EDQUOT ? ERROR_DISK_FULL : ERROR_PATH_NOT_FOUND);
        if (DWORD rc = PlaceFiles(files, verDir)) {
            if (made) fs::remove_all(verDir, ec);  // only this call's folder, with what it put there
            return Fail(rc);
        }
        // A kernel-mode driver's renderer images run their output through
        // the companions its INI file names.
        const CompanionTable companions = env == FindEnvironment(u"") && row.version == kKernelDriverVersion
                                              ? CompanionsOfDriverIni(verDir, row)
                                              : CompanionTable();
        // The row is stored after the files are in place, so a failed copy never leaves a driver
        // registered without its files.
        sp.Database().Write([&] {
            StoreDriver(sp.Database(), row);
            StoreCompanions(sp.Database(), row, companions);
        });
        return TRUE;
    });
}

// W and A are the text conversions handed to EnumDrivers: W leaves UTF-16 as it is, A converts to
// the system code page.
std::u16string W(std::u16string s) { return s; }
std::string A(const std::u16string& s) { return ToAnsi(s); }

std::vector<DriverRow> DriversOf(Spooler& sp, const std::u16string& envName) {
    std::vector<DriverRow> out;
    bool all = rx::WIEquals(envName, u"all");
    const Environment* env = all ? nullptr : FindEnvironment(envName);
    // An unknown environment gives an empty list, just like one without drivers, so a caller that
    // must tell them apart checks the name first, as EnumDrivers does.
    if (!all && !env) return out;
    // The placeholder is in the query only when one environment is asked for, and the bind below
    // follows the same test. Versions are sorted downwards, so version 3 of an environment is
    // listed before version 2.
    sql::Stmt st(sp.Database(), (std::string(kDriverColumns) + (all ? "" : "WHERE environment = ? ") +
                                 "ORDER BY environment, version DESC, folded")
                                    .c_str());
    if (!all) st.Bind(1, rx::ToUtf8(env->name));
    while (st.Step()) out.push_back(ReadDriver(st));
    return out;
}

// Serves the ANSI and the wide call. Ch, the three structures and conv must all belong to the same
// character kind, because the strings conv returns are packed as Ch.
template <class Ch, class Conv, class Info1, class Info3, class Info6>
BOOL EnumDrivers(const std::u16string& envName, DWORD level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded,
                 LPDWORD pcReturned, Conv conv) {
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (level != 1 && level != 3 && level != 6) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        if (!rx::WIEquals(envName, u"all") && !FindEnvironment(envName)) return Fail(ERROR_INVALID_ENVIRONMENT);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        std::vector<DriverRow> rows = DriversOf(sp, envName);
        size_t recSize = level == 1 ? sizeof(Info1) : level == 3 ? sizeof(Info3) : sizeof(Info6);
        BOOL ok = PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) {
            // The fixed records come first, one after another, and the strings follow: recSize *
            // rows.size() is the room kept for the records.
            PackerT<Ch> pk(out, recSize * rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const DriverRow& d = rows[i];
                // The lookup is used without a null test, so a stored environment must be a name
                // from the table; AddDriver ensures this by storing env->name rather than the
                // caller's spelling.
                const std::u16string dir = VersionDirectoryW(*FindEnvironment(d.environment), d.version) + u"\\";
                // An empty name stays empty. Otherwise a driver without a help file would report
                // the bare folder as its help file.
                auto full = [&](const std::u16string& f) { return f.empty() ? f : dir + f; };
                Info6 info{};
                info.pName = pk.Str(conv(d.name));
                if (level != 1) {
                    info.cVersion = d.version;
                    info.pEnvironment = pk.Str(conv(d.environment));
                    info.pDriverPath = pk.Str(conv(full(d.driverFile)));
                    info.pDataFile = pk.Str(conv(full(d.dataFile)));
                    info.pConfigFile = pk.Str(conv(full(d.configFile)));
                    info.pHelpFile = pk.Str(conv(full(d.helpFile)));
                    std::vector<std::basic_string<Ch>> deps;
                    for (const auto& f : d.dependentFiles) deps.push_back(conv(full(f)));
                    info.pDependentFiles = pk.Multi(deps);
                    info.pMonitorName = pk.Str(conv(d.monitor));
                    info.pDefaultDataType = pk.Str(conv(d.datatype));
                }
                if (level == 6) {
                    info.pszzPreviousNames = pk.Multi({});
                    info.ftDriverDate.dwLowDateTime = static_cast<DWORD>(d.driverDate);
                    info.ftDriverDate.dwHighDateTime = static_cast<DWORD>(d.driverDate >> 32);
                    info.dwlDriverVersion = d.driverVersion;
                    info.pszMfgName = pk.Str(conv(d.manufacturer));
                    info.pszOEMUrl = pk.Str(conv(d.oemUrl));
                    info.pszHardwareID = pk.Str(conv(d.hardwareId));
                    info.pszProvider = pk.Str(conv(d.provider));
                }
                // Without a buffer only the record copies are left out; the strings still pass
                // through the packer, so the returned size is the same as for the real answer.
                if (out) {
                    if (level == 1) {
                        // Level 1 needs a record of its own, because the larger structures begin
                        // with the version and not with the name.
                        Info1 one{info.pName};
                        std::memcpy(out + i * recSize, &one, sizeof one);
                    } else {
                        std::memcpy(out + i * recSize, &info, recSize);  // level 3 is level 6's head
                    }
                }
            }
            return pk.size();
        });
        // The count was set to 0 at the start and is filled in only on success, so a caller whose
        // buffer was too small does not walk records that are not there.
        if (ok) *pcReturned = static_cast<DWORD>(rows.size());
        return ok;
    });
}

template <class Ch>
BOOL DirectoryAnswer(const std::basic_string<Ch>& text, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    return PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) {
        // The answer is a lone string without a record before it, hence the 0.
        PackerT<Ch> pk(out, 0);
        pk.Str(text);
        return pk.size();
    });
}

bool DriverInUse(Spooler& sp, const std::u16string& name) {
    sql::Stmt st(sp.Database(), "SELECT count(*) FROM printers WHERE lower(driver) = lower(?)");
    st.Bind(1, rx::ToUtf8(name));
    return st.Step() && st.Int(0) > 0;
}

}  // namespace

BOOL AddPrinterDriverA(LPSTR, DWORD Level, LPBYTE pDriverInfo) {
    // Passes no copy flags, so files are only looked for in the environment and version folders:
    // the caller must have put them there beforehand, and a folder given with a name is ignored.
    if (Level != 3) return Fail(ERROR_INVALID_LEVEL);
    return AddDriver(Level, pDriverInfo, 0);
}

BOOL AddPrinterDriverExA(LPSTR, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
    return AddDriver(Level, pDriverInfo, dwFileCopyFlags);
}

BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName) {
    // Without flags every version of the driver in that environment is removed from the database,
    // and its files stay on disk.
    return DeletePrinterDriverExA(pName, pEnvironment, pDriverName, 0, 0);
}

BOOL DeletePrinterDriverExA(LPSTR, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag) {
    return Guard([&]() -> BOOL {
        std::u16string name = FromAnsi(pDriverName);
        const Environment* env = FindEnvironment(FromAnsi(pEnvironment));
        if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
        if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            std::vector<DriverRow> gone;
            {
                sql::Stmt st(sp.Database(), (std::string(kDriverColumns) + "WHERE folded = ? AND environment = ?").c_str());
                st.Bind(1, sql::Fold(name)).Bind(2, rx::ToUtf8(env->name));
                while (st.Step()) {
                    DriverRow d = ReadDriver(st);
                    // The version argument counts only together with the flag; without it all
                    // stored versions of the environment are taken.
                    if (!(dwDeleteFlag & DPD_DELETE_SPECIFIC_VERSION) || d.version == dwVersionFlag)
                        gone.push_back(std::move(d));
                }
            }
            if (gone.empty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
            // The printers use the newest version of the driver (the one
            // the spooler gives them: 3, or 2 where only the NT 4.0 driver
            // is there); a client driver of another version may go while
            // they stay.
            const std::optional<DriverRow> used = sp.Driver(name);
            bool theirs = false;
            // Suppose the spooler gives its printers version 3. Deleting version 2 then goes
            // through, while a delete of all versions includes 3 and is refused for as long as a
            // printer names the driver.
            for (const auto& d : gone) theirs |= used && d.environment == used->environment && d.version == used->version;
            if (theirs && DriverInUse(sp, name)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
            for (const auto& d : gone) {
                sql::Stmt del(sp.Database(), "DELETE FROM driver_versions WHERE folded = ? AND environment = ? AND version = ?");
                del.Bind(1, sql::Fold(d.name)).Bind(2, rx::ToUtf8(d.environment)).Bind(3, static_cast<int64_t>(d.version));
                del.Run();
                DeleteCompanions(sp.Database(), d);
            }
            // Either flag leads to the same clean-up: a file that another driver of the same
            // environment and version still lists is kept.
            if (!(dwDeleteFlag & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES))) return TRUE;
            for (const auto& d : gone) {
                // Read after the rows were deleted, so what remains belongs to other drivers. Read
                // earlier, the driver's own files would count as used and none would go. Names are
                // folded, so "X.DLL" and "x.dll" are one file.
                std::set<std::string> used;
                sql::Stmt st(sp.Database(), (std::string(kDriverColumns) + "WHERE environment = ? AND version = ?").c_str());
                st.Bind(1, rx::ToUtf8(d.environment)).Bind(2, static_cast<int64_t>(d.version));
                while (st.Step()) {
                    DriverRow o = ReadDriver(st);
                    for (const auto* f : {&o.driverFile, &o.dataFile, &o.configFile, &o.helpFile}) used.insert(sql::Fold(*f));
                    for (const auto& f : o.dependentFiles) used.insert(sql::Fold(f));
                }
                std::string dir = rx::MapPath(VersionDirectoryW(*env, d.version));
                std::vector<std::u16string> mine = d.dependentFiles;
                for (const auto* f : {&d.driverFile, &d.dataFile, &d.configFile, &d.helpFile}) mine.push_back(*f);
                for (const auto& f : mine) {
                    // Also skips the empty name of a missing help file, which would otherwise make
                    // the path that of the folder itself, and any stored name that could lead out
                    // of the version folder.
                    if (FolderedName(f).empty() || used.count(sql::Fold(f))) continue;
                    // For "RXPCL\X.DLL" the file goes first and then RXPCL if it is empty. The
                    // climb ends at the first folder that cannot be removed and never reaches the
                    // version folder, as the slash must lie beyond dir's own length.
                    const std::string path = Below(dir, f);
                    ::unlink(path.c_str());
                    // A sub-folder the driver's files leave empty goes too.
                    for (size_t slash = path.find_last_of('/'); slash > dir.size(); slash = path.find_last_of('/', slash - 1))
                        if (::rmdir(path.substr(0, slash).c_str()) != 0) break;
                }
            }
            return TRUE;
        });
    });
}

BOOL EnumPrinterDriversA(LPSTR, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                         LPDWORD pcReturned) {
    // The converter's type is spelled out since A and W take their argument differently, one by
    // reference and one by value.
    return EnumDrivers<char, std::string (*)(const std::u16string&), DRIVER_INFO_1A, DRIVER_INFO_3A, DRIVER_INFO_6A>(
        FromAnsi(pEnvironment), Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned, &A);
}

BOOL EnumPrinterDriversW(LPWSTR, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumDrivers<char16_t, std::u16string (*)(std::u16string), DRIVER_INFO_1W, DRIVER_INFO_3W, DRIVER_INFO_6W>(
        std::u16string(View(pEnvironment)), Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned, &W);
}

BOOL GetPrinterDriverDirectoryA(LPSTR, LPSTR pEnvironment, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    const Environment* env = FindEnvironment(FromAnsi(pEnvironment));
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::u16string dir = EnvironmentDirectoryW(*env);
    // Called for its effect too: the folder exists when the caller learns its name and starts
    // copying driver files into it.
    if (Folder(dir).empty()) return Fail(ERROR_PATH_NOT_FOUND);
    return DirectoryAnswer(ToAnsi(dir), buf, cbBuf, pcbNeeded);
}

BOOL GetPrinterDriverDirectoryW(LPWSTR, LPWSTR pEnvironment, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    const Environment* env = FindEnvironment(View(pEnvironment));
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    std::u16string dir = EnvironmentDirectoryW(*env);
    if (Folder(dir).empty()) return Fail(ERROR_PATH_NOT_FOUND);
    return DirectoryAnswer(dir, buf, cbBuf, pcbNeeded);
}

BOOL GetPrintProcessorDirectoryA(LPSTR, LPSTR pEnvironment, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    const Environment* env = FindEnvironment(FromAnsi(pEnvironment));
    if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
    // Print processors have a tree of their own beside the drivers, with the same environment
    // folders but no version level.
    std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\prtprocs\\" + rx::FromUtf8(env->folder);
    if (Folder(dir).empty()) return Fail(ERROR_PATH_NOT_FOUND);
    return DirectoryAnswer(ToAnsi(dir), buf, cbBuf, pcbNeeded);
}

BOOL AddPrintProcessorA(LPSTR, LPSTR pEnvironment, LPSTR pPathName, LPSTR pPrintProcessorName) {
    return Guard([&]() -> BOOL {
        const Environment* env = FindEnvironment(FromAnsi(pEnvironment));
        if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
        std::u16string name = FromAnsi(pPrintProcessorName), dll = FromAnsi(pPathName);
        // The DLL must be a plain file name here; a path is refused, whereas AddMonitorA cuts a
        // path down to its last part.
        if (name.empty() || name.size() > kMaxName || !PlainName(dll)) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            sql::Stmt st(sp.Database(),
                         "INSERT OR IGNORE INTO print_processors(folded, environment, name, dll) VALUES(?, ?, ?, ?)");
            st.Bind(1, sql::Fold(name)).Bind(2, rx::ToUtf8(env->name)).Bind(3, rx::ToUtf8(name)).Bind(4, rx::ToUtf8(dll));
            st.Run();
            // The insert ignores a row whose key is already there, so zero changed rows means that
            // the processor exists; its stored DLL is left as it was.
            if (sp.Database().Changes() == 0) return Fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
            return TRUE;
        });
    });
}

BOOL AddMonitorA(LPSTR, DWORD Level, LPBYTE pMonitors) {
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!pMonitors) return Fail(ERROR_INVALID_PARAMETER);
    MONITOR_INFO_2A m;
    // Copied out before use, so the caller's buffer needs no particular alignment.
    std::memcpy(&m, pMonitors, sizeof m);
    return Guard([&]() -> BOOL {
        std::u16string name = FromAnsi(m.pName), dll = FromAnsi(m.pDLLName);
        if (size_t sep = dll.find_last_of(u"\\/"); sep != std::u16string::npos) dll = dll.substr(sep + 1);  // a path: its file
        const Environment* env = FindEnvironment(FromAnsi(m.pEnvironment));
        if (!env) return Fail(ERROR_INVALID_ENVIRONMENT);
        if (name.empty() || name.size() > kMaxName || !PlainName(dll)) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            sql::Stmt st(sp.Database(), "INSERT OR IGNORE INTO monitors(folded, name, environment, dll) VALUES(?, ?, ?, ?)");
            st.Bind(1, sql::Fold(name)).Bind(2, rx::ToUtf8(name)).Bind(3, rx::ToUtf8(env->name)).Bind(4, rx::ToUtf8(dll));
            st.Run();
            if (sp.Database().Changes() == 0) return Fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
            return TRUE;
        });
    });
}

BOOL EnumMonitorsA(LPSTR, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        // The rows are held by reference, not copied, so the lock has to last until packing is
        // done. Each row holds name, environment and DLL in that order, already in the code page
        // asked for.
        const std::vector<std::array<std::string, 3>>& rows = sp.MonitorsAnsi(GetACP());
        size_t rec = Level == 1 ? sizeof(MONITOR_INFO_1A) : sizeof(MONITOR_INFO_2A);
        BOOL ok = PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) {
            PackerT<char> pk(out, rec * rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                MONITOR_INFO_2A m{};
                m.pName = pk.Str(rows[i][0]);
                if (Level == 2) {
                    m.pEnvironment = pk.Str(rows[i][1]);
                    m.pDLLName = pk.Str(rows[i][2]);
                }
                // The level 1 record is just the name, which is also the first field of level 2,
                // so copying rec bytes of the larger structure serves both levels.
                if (out) std::memcpy(out + i * rec, &m, rec);
            }
            return pk.size();
        });
        if (ok) *pcReturned = static_cast<DWORD>(rows.size());
        return ok;
    });
}

BOOL DeleteMonitorA(LPSTR, LPSTR, LPSTR pMonitorName) {
    return Guard([&]() -> BOOL {
        std::u16string name = FromAnsi(pMonitorName);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            // Matches the folded name alone: the environment argument is not used, so a monitor is
            // removed whichever environment it was registered for.
            sql::Stmt st(sp.Database(), "DELETE FROM monitors WHERE folded = ?");
            st.Bind(1, sql::Fold(name)).Run();
            if (sp.Database().Changes() == 0) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
            return TRUE;
        });
    });
}

// Meant to be read on the thread whose AddDriver failed and before its next add, which clears the
// text. It is empty when the failure was not about placing a file.
std::string rx::DriverFileProblem() { return t_fileProblem; }
