// The peer-to-peer monitor packages of Windows 9x and the setup of the
// OSTREL network port monitor: file lists copied into place, the monitor
// registered and removed, and the setup program's command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/ipc.h"
#include "rx/process.h"

namespace {

// These four are the defaults that installRiloP2PMonitor and deleteRiloP2PMonitor share, so that
// what one puts in place the other finds again.
constexpr char kMonitorDll[] = "ZTP-P2P.DLL";
constexpr char kWindowsFiles[] = "ZTP-P2P.INI,ZTP2PSETUP.HLP,ZTP2PSETUP.CNT";
constexpr char kMonitorName[] = "VARSEL TORDANE Peer to Peer Port";
constexpr char kEnvironment[] = "Windows 4.0";

struct Language {
    LANGID id;
    const char* name;
};
// The entry with id 0 must stay last: it ends the search in LTlanguageName, and its name is the
// fallback.
constexpr Language kLanguages[] = {
    {0x401, "ARABIC"},     {0x404, "CHINESE_TAIWAN"}, {0x804, "CHINESE_PRC"}, {0x405, "CZECH"},
    {0x406, "DANISH"},     {0x413, "DUTCH"},          {0x409, "ENGLISH"},     {0x40C, "FRENCH"},
    {0x407, "GERMAN"},     {0x40D, "HEBREW"},         {0x40E, "HUNGARIAN"},   {0x410, "ITALIAN"},
    {0x411, "JAPANESE"},   {0x412, "KOREAN"},         {0x415, "POLISH"},      {0x416, "PORTUGUESE"},
    {0x419, "RUSSIAN"},    {0x40A, "SPANISH"},        {0x41B, "SLOVAK"},      {0, "ENGLISH"},
};

// The last part of a name that may carry a folder.
std::string LastPart(const std::string& name) {
    // Both separators count, so "sub/A.DLL" and "sub\A.DLL" give "A.DLL".
    size_t sep = name.find_last_of("\\/");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

std::string Directory(UINT (*query)(LPSTR, UINT)) {
    char dir[MAX_PATH] = "";
    UINT n = query(dir, sizeof dir);
    // When the folder does not fit, the call returns the size it needs, which is not below sizeof
    // dir. That case and a plain failure both become an empty string.
    return n && n < sizeof dir ? std::string(dir) : std::string();
}

UINT SystemDir(LPSTR b, UINT n) { return GetSystemDirectoryA(b, n); }
UINT WindowsDir(LPSTR b, UINT n) { return GetWindowsDirectoryA(b, n); }

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// A null pointer for %s is undefined behaviour, so the trace and the failure texts go through
// here.
const char* Shown(const char* s) { return s ? s : "(null)"; }

}  // namespace

// Items are trimmed of blanks and tabs, and empty ones are dropped: "A.DLL, ,B.INI" gives two
// names. A null list gives none.
std::vector<std::string> LTsplitFileList(const char* list) {
    std::vector<std::string> out;
    if (!list) return out;
    std::string item;
    auto flush = [&] {
        size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
        item.clear();
    };
    for (const char* p = list; *p; ++p) {
        if (*p == ',')
            flush();
        else
            item += *p;
    }
    // The last item has no comma behind it and would be lost without this.
    flush();
    return out;
}

// An exact id wins at once; otherwise the low ten bits, the primary language, decide. 0x809 is not
// listed, but 0x809 & 0x3FF is 9, as for 0x409, so it gives "ENGLISH". 0xC04 matches both Chinese
// entries and takes the later one, "CHINESE_PRC".
const char* LTlanguageName(LANGID id) {
    const char* choice = nullptr;
    for (const Language& l : kLanguages) {
        // Left before the comparison, so the end entry never counts as a match, not even for id 0.
        if (l.id == 0) break;
        if (l.id == id) return l.name;
        if ((l.id & 0x3FF) == (id & 0x3FF)) choice = l.name;  // the last of its primary language
    }
    return choice ? choice : kLanguages[sizeof kLanguages / sizeof kLanguages[0] - 1].name;
}

std::string LTsetupArguments(const char* argTemplate, const char* shortTempDir, const char* language) {
    std::string args = argTemplate ? argTemplate : "";
    std::string dir = shortTempDir ? shortTempDir : "";
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    // The folder already ends in a backslash, so one that follows the mark is removed first. With
    // C:\TMP, both "%TEMPDIR%\a.ini" and "%TEMPDIR%a.ini" become "C:\TMP\a.ini".
    ReplaceAll(args, "%TEMPDIR%\\", "%TEMPDIR%");
    ReplaceAll(args, "%TEMPDIR%", dir);
    ReplaceAll(args, "%LANGNAME%", language ? language : "");
    return args;
}

int CopyFileNoOverwrite(const char* destination, const char* source, const char* name) {
    if (!destination || !source || !name) return 0;
    char from[MAX_PATH * 2], to[MAX_PATH * 2];
    std::snprintf(from, sizeof from, "%s\\%s", source, name);
    // The source keeps a folder given in the name, while the target takes the last part only: all
    // files land directly in the destination.
    std::snprintf(to, sizeof to, "%s\\%s", destination, LastPart(name).c_str());
    if (!CopyFileA(from, to, TRUE)) {
        DWORD e = GetLastError();
        // A file already there is a success and keeps its content; only other errors are reported.
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) {
            LTtrace(2, "CopyFileNoOverwrite() %s -> %s failed (%u)\n", from, to, static_cast<unsigned>(e));
            LTsetLastError(static_cast<int>(e));
            LTsetFailureDetail("the port monitor's file %s cannot be copied to %s", from, to);
            return 0;
        }
    }
    // This runs for a fresh copy and for a file that was already there. A read-only file could not
    // be deleted later by deleteRiloP2PMonitor.
    DWORD attrs = GetFileAttributesA(to);
    if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
    if (!SetFileAttributesA(to, attrs & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        LTtrace(0, "CopyFileNoOverwrite() cannot clear read-only of %s\n", to);
    return 1;
}

// Unlike CopyFileNoOverwrite this replaces an existing file. The source goes to a temporary name
// first and from there over the target, so a source that cannot be read leaves the target
// untouched.
int UpdateP2PFile(const char* destination, const char* source, const char* name, const char* tempDir) {
    if (!destination || !source || !name || !tempDir) return 0;
    const std::string file = LastPart(name);
    char from[MAX_PATH * 2], temp[MAX_PATH * 2], to[MAX_PATH * 2];
    std::snprintf(from, sizeof from, "%s\\%s", source, name);
    std::snprintf(temp, sizeof temp, "%s\\%s.tmp", tempDir, file.c_str());
    std::snprintf(to, sizeof to, "%s\\%s", destination, file.c_str());
    int attempt = 0;
    // The copy refuses to overwrite, so a temporary name that is taken leads to the next one.
    // After the plain .tmp in tempDir come .tmp(0) to .tmp(9) in the destination folder; if the
    // last is taken too, attempt is 10 and the call fails.
    while (!CopyFileA(from, temp, TRUE)) {
        DWORD e = GetLastError();
        if ((e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) || attempt == 10) {
            LTsetLastError(static_cast<int>(e));
            LTsetFailureDetail("the port monitor's file %s cannot be copied to %s", from, temp);
            return 0;
        }
        std::snprintf(temp, sizeof temp, "%s\\%s.tmp(%d)", destination, file.c_str(), attempt++);
    }
    DWORD attrs = GetFileAttributesA(temp);
    if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
    // CopyFileA carries the attributes along. Left read-only, the temporary copy could not be
    // deleted below, and the target would become read-only as well.
    SetFileAttributesA(temp, attrs & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // No file is ever in use here: the copy replaces the file at once, and
    // the temporary copy goes.
    BOOL ok = CopyFileA(temp, to, FALSE);
    // Taken before DeleteFileA, which may set an error of its own.
    DWORD e = ok ? 0 : GetLastError();
    DeleteFileA(temp);
    if (ok || e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return 1;
    LTsetLastError(static_cast<int>(e));
    LTsetFailureDetail("the port monitor's file %s cannot replace %s", from, to);
    return 0;
}

// Order matters: the files are put in place first, and the monitor is registered last, when its
// DLL can be loaded. The first file that fails ends the call, and files copied before it stay.
int installRiloP2PMonitor_OEM(const char* source, const char* toSystem, const char* toWindows, const char* monitor,
                              const char* monitorDll, const char* tempDir, int copyOnly, int update) {
    if (!LTis9x(LTgetOSCode())) return 0;
    LTtrace(0, "installRiloP2PMonitor_OEM(src[%s],toSys[%s],toWin[%s],monName[%s],monFile[%s],tmpDir[%s],copyOnly[%d]\n",
            Shown(source), Shown(toSystem), Shown(toWindows), Shown(monitor), Shown(monitorDll), Shown(tempDir),
            copyOnly);
    if (!source) {
        LTsetFailureDetail("the setup names no folder of the port monitor's files (Setup.ini [Dirs] PortMon)");
        return 0;
    }
    const std::string sys = Directory(SystemDir), win = Directory(WindowsDir);
    if (sys.empty() || win.empty()) return 0;
    for (const auto& f : LTsplitFileList(toSystem)) {
        // Only the files for the system folder follow the update flag, and an update needs
        // tempDir, since UpdateP2PFile returns 0 on null. The files for the Windows folder are
        // never overwritten.
        int ok = update ? UpdateP2PFile(sys.c_str(), source, f.c_str(), tempDir)
                        : CopyFileNoOverwrite(sys.c_str(), source, f.c_str());
        if (!ok) return 0;
    }
    for (const auto& f : LTsplitFileList(toWindows))
        if (!CopyFileNoOverwrite(win.c_str(), source, f.c_str())) return 0;
    if (copyOnly) return 1;
    MONITOR_INFO_2A m{const_cast<LPSTR>(monitor), const_cast<LPSTR>(kEnvironment), const_cast<LPSTR>(monitorDll)};
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m))) {
        DWORD e = GetLastError();
        // A monitor that is already registered counts as success, so the setup can be repeated.
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
            LTsetLastError(static_cast<int>(e));
            LTsetFailureDetail("the port monitor %s (%s) cannot be registered", Shown(monitor), Shown(monitorDll));
            return 0;
        }
    }
    return 1;
}

int installRiloP2PMonitor(const char* source, int copyOnly) {
    if (!LTis9x(LTgetOSCode()) || !source) return 0;
    // The null tempDir is allowed because update is 0, which keeps UpdateP2PFile out of the path.
    return installRiloP2PMonitor_OEM(source, kMonitorDll, kWindowsFiles, kMonitorName, kMonitorDll, nullptr, copyOnly,
                                     0);
}

int deleteRiloP2PMonitor(const char* toSystem, const char* toWindows, const char* monitor) {
    if (!LTis9x(LTgetOSCode())) return 0;
    const int given = (toSystem != nullptr) + (toWindows != nullptr) + (monitor != nullptr);
    // The three names belong together: all are given, or none and the defaults apply. A mix is
    // refused before anything is removed.
    if (given != 0 && given != 3) return 0;
    if (!given) {
        toSystem = kMonitorDll;
        toWindows = kWindowsFiles;
        monitor = kMonitorName;
    }
    // The monitor goes before its files, since a DLL still in use could not be deleted. A failure
    // here sets the result to 0, but the files are tried all the same.
    int result = DeleteMonitorA(nullptr, const_cast<LPSTR>(kEnvironment), const_cast<LPSTR>(monitor)) ? 1 : 0;
    const std::string sys = Directory(SystemDir), win = Directory(WindowsDir);
    if (sys.empty() || win.empty()) return 0;
    auto remove = [&](const std::string& dir, const char* list) {
        for (const auto& f : LTsplitFileList(list)) {
            // A folder that is a root, such as "C:\", already ends in the separator.
            std::string path = dir + (dir.back() == '\\' ? "" : "\\") + LastPart(f);
            if (!DeleteFileA(path.c_str())) result = 0;
        }
    };
    remove(sys, toSystem);
    remove(win, toWindows);
    return result;
}

// Returns 1 as soon as the setup program could be started. Its exit code is not read, so 1 does
// not say that the monitor was installed.
int installOSTRELP2PMonitor(const char* setupPath, const char* argTemplate, const char* tempDir, LANGID language,
                            const char* languageName) {
    const OSCODE os = LTgetOSCode();
    if ((!LTis9x(os) && !LTisNT4(os)) || !setupPath) return 0;
    const char* lang = languageName ? languageName : LTlanguageName(language);
    // CreateProcessA gets no separate program name and takes it from the command line, where an
    // unquoted blank would end the path.
    const bool blank = std::strchr(setupPath, ' ') != nullptr;
    std::string line = std::string(blank ? "\"" : "") + setupPath + (blank ? "\"" : "") + " ";
    if (argTemplate && tempDir) {
        char shortDir[1025] = "";
        // The short form is preferred because it normally has no blanks that would split the
        // argument. Where there is none, the path is used as given.
        if (!GetShortPathNameA(tempDir, shortDir, 1024)) LTmbsNBCpy(shortDir, tempDir, 1024);
        line += LTsetupArguments(argTemplate, shortDir, lang);
    }
    // The setup program runs for at most a minute; one that hangs is ended.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line must be writable memory ending in a zero, so it is copied out of the
    // string.
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        LTtrace(2, "installOSTRELP2PMonitor() cannot start %s (%u)\n", line.c_str(),
                static_cast<unsigned>(GetLastError()));
        return 0;
    }
    // A program ended here still gives the result 1.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}
