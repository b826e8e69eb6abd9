// Processes and threads, the command line and the current directory.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "internal.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"

// Carries Windows process, thread, command line and current directory calls over to POSIX ones.
// Paths are made full against the kept directory and mapped to Linux before they reach stat, chdir
// or posix_spawn. New processes and threads become shared objects behind handles, which the wait,
// exit code and terminate calls look up by kind. The command line and directory sit in one state
// under one lock, and a child receives its exact line through RX_CMDLINE. The last part names
// temporary files after the process that made them, so a later run can remove those whose process
// has ended.
extern char** environ;

namespace {

// GetCommandLineW and GetCommandLineA return pointers into these strings, so a returned pointer
// holds only until its string is assigned again.
struct ProcessState {
    std::mutex lock;
    std::u16string commandLine;
    std::string commandLineA;
    bool commandLineSet = false;
    std::u16string programPath;  // test override of the program's Windows path
    std::u16string currentDir;   // Windows form; empty until first asked
};

ProcessState& State() { return rx::detail::Immortal<ProcessState>(); }

// The Windows form of the Linux current directory.
std::u16string InitialDirectory() {
    char buf[4096];
    // getcwd fails when the folder was removed or its path is longer than the buffer; drive C's
    // root stands in then.
    if (!getcwd(buf, sizeof buf)) return u"C:\\";
    return rx::UnmapPath(buf);
}

// The caller holds s.lock. The Linux directory is asked for once, so a later chdir made elsewhere
// in the process does not show here.
std::u16string CurrentDirLocked(ProcessState& s) {
    if (s.currentDir.empty()) s.currentDir = InitialDirectory();
    return s.currentDir;
}

// "C:x" passes as well as "C:\x"; a caller that needs a full path checks the third character
// itself.
bool IsDrivePath(std::u16string_view p) {
    return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// "." and ".." resolved; ".." never climbs above the root of the path.
std::u16string Normalize(std::u16string_view path) {
    std::u16string root;
    std::u16string_view rest = path;
    if (IsDrivePath(path)) {
        root = std::u16string(path.substr(0, 2)) + u"\\";
        rest = path.substr(2);
    } else if (!path.empty() && path[0] == u'/') {
        root = u"/";
    }
    // The parts work as a stack: for "C:\a\..\..\b" the first ".." removes "a", the second finds
    // nothing to remove, and the result is "C:\b".
    std::vector<std::u16string> parts;
    size_t pos = 0;
    // The loop also runs at pos == size, where it sees one empty part and drops it. So "C:\a\"
    // becomes "C:\a", while the root "C:\" keeps its separator.
    while (pos <= rest.size()) {
        size_t end = rest.find_first_of(u"\\/", pos);
        if (end == std::u16string_view::npos) end = rest.size();
        std::u16string part(rest.substr(pos, end - pos));
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::u16string out = root;
    const char16_t sep = root == u"/" ? u'/' : u'\\';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// One child process, shared by its process handle and its main thread's handle. done is set once,
// together with the final exit code.
struct Process {
    pid_t pid = -1;
    std::mutex lock;
    bool done = false;
    // GetExitCodeProcess reports this value until the child is reaped. An exit status from waitpid
    // lies between 0 and 255, so a normal exit cannot be mistaken for STILL_ACTIVE (259).
    DWORD exitCode = STILL_ACTIVE;

    // Reaps the child when it has ended; true once it has.
    bool Poll(bool block) {
        // The lock lets one caller reap the child; after that the pid may belong to another
        // process, so done must keep later calls away from waitpid.
        std::lock_guard<std::mutex> g(lock);
        if (done) return true;
        int status = 0;
        pid_t r;
        // A signal handled during the wait ends waitpid early with EINTR, which says nothing about
        // the child.
        do {
            r = waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        // Zero comes back only with WNOHANG and means that the child still runs.
        if (r == 0) return false;
        done = true;
        // No status can be had, for example because SIGCHLD is ignored and the kernel reaped the
        // child itself. It counts as ended, with code 0.
        if (r < 0) exitCode = 0;
        else if (WIFEXITED(status)) exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else exitCode = 0xC000013Au;  // ended by a signal: as a process ended by Ctrl+C
        return true;
    }
    ~Process() {
        if (pid > 0 && !Poll(false)) {
            // Still running: reap it when it ends, so no zombie stays.
            pid_t p = pid;
            // The thread works on its own copy of the pid because this object is gone by then, and
            // it is detached so that closing a handle does not wait for the child.
            std::thread([p] {
                int st;
                while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }
};

// State shared by the thread's handle and its worker. started holds the worker back until it may
// run; exitCode and done change together under the lock.
struct Thread {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, done = false;
    DWORD exitCode = STILL_ACTIVE;
    std::thread worker;
    ~Thread() {
        {
            std::lock_guard<std::mutex> g(lock);
            started = true;  // a suspended thread that never ran runs now and ends
        }
        changed.notify_all();
        if (worker.joinable()) worker.detach();
    }
};

// The kind decides the type behind a handle: the first two hold a Process, the third a Thread. The
// static_pointer_cast after each FindObject relies on this.
constexpr const char* kProcessKind = "process";
constexpr const char* kProcessThreadKind = "process-thread";
constexpr const char* kThreadKind = "thread";

// Builds a Windows line from the arguments the program was started with. Arguments "a b" and "c"
// give the program's path, then "a b" in quotes, then c.
std::u16string DefaultCommandLine() {
    std::u16string program;
    {
        ProcessState& s = State();
        std::lock_guard<std::mutex> g(s.lock);
        program = s.programPath;
    }
    if (program.empty()) program = rx::UnmapPath(rx::detail::ProgramPath());
    // SplitCommandLine ends an unquoted program name at the first blank and knows no backslash
    // rules there, so plain quotes are enough.
    std::u16string out = program.find(u' ') != std::u16string::npos ? u"\"" + program + u"\"" : program;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // /proc/self/cmdline ends each argument with a NUL. The first one closes the Linux program
    // name, which the Windows path above replaces.
    size_t pos = all.find('\0');
    // The last NUL has nothing after it and ends the loop. Two NULs in a row before that are an
    // empty argument, which QuoteArgument writes as a pair of quotes.
    while (pos != std::string::npos && pos + 1 < all.size()) {
        size_t end = all.find('\0', pos + 1);
        if (end == std::string::npos) end = all.size();
        out += u' ';
        out += rx::QuoteArgument(rx::FromUtf8(all.substr(pos + 1, end - pos - 1)));
        pos = end;
    }
    return out;
}

// The Linux program a Windows program path names, or empty.
std::string FindProgram(const std::u16string& winPath) {
    std::u16string full = rx::FullWindowsPath(winPath);
    std::string p = rx::MapExistingPath(full);
    struct stat st{};
    // Only a regular file counts, so a folder with the program's name does not stop the try with
    // ".exe".
    if (!p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    // Windows adds ".exe" to a name without an extension.
    size_t slash = full.find_last_of(u"\\/");
    // The dot is looked for in the last component alone: "C:\v1.2\tool" still gets ".exe".
    std::u16string name = full.substr(slash == std::u16string::npos ? 0 : slash + 1);
    if (name.find(u'.') == std::u16string::npos) {
        p = rx::MapExistingPath(full + u".exe");
        if (!p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    }
    return std::string();
}

}  // namespace

namespace rx {

// Splits a line into the program name, at index 0, and the arguments after it, which follow the
// backslash rules QuoteArgument writes by. An empty or blank line gives an empty list, so callers
// check before they use index 0.
std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
    std::vector<std::u16string> out;
    size_t i = 0;
    // The program name: no backslash rules.
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size()) return out;
    std::u16string prog;
    if (s[i] == u'"') {
        // Without a closing quote the rest of the line is the program name.
        size_t end = s.find(u'"', i + 1);
        prog = std::u16string(s.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1));
        i = end == std::u16string_view::npos ? s.size() : end + 1;
    } else {
        size_t end = s.find_first_of(u" \t", i);
        if (end == std::u16string_view::npos) end = s.size();
        prog = std::u16string(s.substr(i, end - i));
        i = end;
    }
    out.push_back(prog);
    for (;;) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
        if (i >= s.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < s.size()) {
            char16_t c = s[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                // Backslashes count in pairs only before a quote. Three and a quote give one
                // backslash and a literal quote; four and a quote give two backslashes, and the
                // quote is a delimiter.
                size_t n = 0;
                while (i < s.size() && s[i] == u'\\') ++n, ++i;
                if (i < s.size() && s[i] == u'"') {
                    arg.append(n / 2, u'\\');
                    // With an even count i stays on the quote, so the next round opens or closes
                    // the quoting.
                    if (n % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    // Before anything but a quote they stand for themselves, so "C:\dir\f" needs
                    // no doubling.
                    arg.append(n, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
                    arg += u'"';  // "" inside quotes: a quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, since a pair of quotes is an argument of its own.
        out.push_back(arg);
    }
    return out;
}

// Gives a word in a form a POSIX shell reads back as one word. Plain words stay as they are;
// others go in single quotes, where an inner quote closes, escapes and reopens: it's becomes
// 'it'\''s'.
std::string ShellWord(std::string_view word) {
    // An empty word needs quotes, or the shell would see no word at all.
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && (std::isalnum(c) || std::strchr("_-+./:=,@%", c) != nullptr || c >= 0x80);
    if (plain) return std::string(word);
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The reverse of SplitCommandLine for one argument: what this writes, that function reads back
// unchanged. Backslashes are held back until the next character shows whether they must be
// doubled.
std::u16string QuoteArgument(std::u16string_view a) {
    if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(a);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : a) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Each waiting backslash is doubled and one more escapes the quote, so one backslash
        // before a quote becomes three.
        if (c == u'"') out.append(backslashes * 2 + 1, u'\\');
        else out.append(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

// Makes a path full by the form it begins with. With the current directory "C:\work", "sub\f"
// gives "C:\work\sub\f", "\x" gives "C:\x", and "D:x" gives "D:\x". Linux and UNC paths come back
// as written, with "." and ".." left in.
std::u16string FullWindowsPath(std::u16string_view path) {
    if (path.empty()) return std::u16string();
    if (IsDrivePath(path) && path.size() >= 3 && (path[2] == u'\\' || path[2] == u'/')) return Normalize(path);
    if (path[0] == u'/' && (path.size() < 2 || path[1] != u'/')) return std::u16string(path);  // a Linux path
    ProcessState& s = State();
    std::u16string cur;
    {
        std::lock_guard<std::mutex> g(s.lock);
        cur = CurrentDirLocked(s);
    }
    if (path[0] == u'\\') {
        if (path.size() >= 2 && path[1] == u'\\') return std::u16string(path);  // UNC: as it stands
        // A path rooted without a drive takes the drive of the current directory; if that is a
        // Linux path there is none to take, and the path stays as it is.
        if (IsDrivePath(cur)) return Normalize(cur.substr(0, 2) + std::u16string(path));
        return std::u16string(path);
    }
    // No directory is kept for each drive, so a path such as "D:x" starts at the drive's root.
    if (IsDrivePath(path)) return Normalize(std::u16string(path.substr(0, 2)) + u"\\" + std::u16string(path.substr(2)));
    // SetCurrentDirectoryW keeps a Linux path in its Linux form. The joined path must then use '/'
    // throughout, as Normalize does for such a root.
    if (!cur.empty() && cur[0] == u'/') {
        std::u16string joined = cur + u"/" + std::u16string(path);
        for (auto& c : joined)
            if (c == u'\\') c = u'/';
        return Normalize(joined);
    }
    return Normalize(cur + u"\\" + std::u16string(path));
}

}  // namespace rx

namespace rx::detail {
// The program path set by a test, or empty.
std::u16string ProgramPathOverride() {
    ProcessState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.programPath;
}
}  // namespace rx::detail

// Returns the kept line, building it on first use. The lock is let go in between, because
// DefaultCommandLine takes the same lock and a std::mutex must not be locked twice by one thread.
LPWSTR GetCommandLineW() {
    ProcessState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.commandLineSet) return s.commandLine.data();
    }
    std::u16string line;
    if (const char* env = std::getenv("RX_CMDLINE")) line = rx::FromUtf8(env);
    else line = DefaultCommandLine();
    std::lock_guard<std::mutex> g(s.lock);
    // Another thread may have set the line meanwhile. Its line stays, so a pointer already handed
    // out keeps its text.
    if (!s.commandLineSet) {
        s.commandLine = line;
        s.commandLineSet = true;
    }
    return s.commandLine.data();
}

LPSTR GetCommandLineA() {
    // Must come before the lock below, which GetCommandLineW takes itself.
    LPWSTR w = GetCommandLineW();
    ProcessState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // A length of -1 makes the count include the final NUL, so a good result is at least 1. On
    // failure the buffer is a single NUL, an empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    s.commandLineA.assign(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, -1, s.commandLineA.data(), n, nullptr, nullptr);
    return s.commandLineA.data();
}

// Null forgets the line, and the next GetCommandLineW builds it again from RX_CMDLINE or the
// program's arguments.
void RxSetCommandLineW(LPCWSTR commandLine) {
    ProcessState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.commandLineSet = commandLine != nullptr;
    s.commandLine = commandLine ? commandLine : u"";
}

// A line already built is not changed by this. For GetCommandLineW to show the new path, set it
// before the first call or forget the line with RxSetCommandLineW(nullptr).
void RxSetProgramPathW(LPCWSTR windowsPath) {
    ProcessState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.programPath = windowsPath ? windowsPath : u"";
}

// Finds the program, spawns it and gives back two handles to one Process. An environment block and
// CREATE_SUSPENDED are refused; the security attributes, handle inheritance, other flags and the
// contents of the startup info have no effect.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* pi) {
    if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !pi || lpEnvironment ||
        (dwCreationFlags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string line = lpCommandLine ? lpCommandLine : lpApplicationName;
    std::vector<std::u16string> args = rx::SplitCommandLine(line);
    std::u16string program = lpApplicationName ? std::u16string(lpApplicationName)
                                               : (args.empty() ? std::u16string() : args[0]);
    std::string exe = program.empty() ? std::string() : FindProgram(program);
    if (exe.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string dir;
    if (lpCurrentDirectory) {
        // The folder is checked here so that the caller gets ERROR_DIRECTORY; in the spawn a
        // failed change of directory would look like a failure to start the program.
        dir = rx::MapPath(rx::FullWindowsPath(lpCurrentDirectory));
        struct stat st{};
        if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    } else {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) dir = buf;
    }
    std::vector<std::string> argv8;
    argv8.push_back(exe);
    // Index 0 is skipped in either case: the child's argv[0] is the Linux path found above.
    for (size_t i = 1; i < args.size(); ++i) argv8.push_back(rx::ToUtf8(args[i]));
    std::vector<char*> argv;
    // These pointers lead into argv8, which must be complete by now and stay unchanged until the
    // spawn; env8 and envp go by the same rule.
    for (auto& a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment, with the child's own command line.
    std::vector<std::string> env8;
    // The parent's own RX_CMDLINE is left out. With two entries of that name getenv in the child
    // would find the first, the parent's line.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "RX_CMDLINE=", 11) != 0) env8.emplace_back(*e);
    env8.push_back("RX_CMDLINE=" + rx::ToUtf8(line));
    std::vector<char*> envp;
    for (auto& e : env8) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of directory happens in the child; the current directory of this process, shared
    // by its threads, stays as it is.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    int err = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        // posix_spawn returns the error number itself, so errno is not asked.
        SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : rx::detail::WinErrorFromErrno(err));
        return FALSE;
    }
    // Both handles share this object, so whichever is waited on, the child is reaped once and both
    // see the same result.
    auto proc = std::make_shared<Process>();
    proc->pid = pid;
    pi->hProcess = rx::detail::AddObject(kProcessKind, proc);
    pi->hThread = rx::detail::AddObject(kProcessThreadKind, proc);
    // On Linux the first thread of a process has the process's id.
    pi->dwProcessId = static_cast<DWORD>(pid);
    pi->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                    BOOL inherit, DWORD flags, LPVOID env, LPCSTR lpCurrentDirectory, STARTUPINFOA* si,
                    PROCESS_INFORMATION* pi) {
    auto wide = [](LPCSTR a) {
        std::u16string w;
        if (!a) return w;
        int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
        if (n <= 0) return w;
        w.assign(static_cast<size_t>(n), u'\0');
        MultiByteToWideChar(CP_ACP, 0, a, -1, w.data(), n);
        // The count included the final NUL, which a u16string keeps by itself.
        w.pop_back();
        return w;
    };
    std::u16string app = wide(lpApplicationName), line = wide(lpCommandLine), dir = wide(lpCurrentDirectory);
    STARTUPINFOW siw{};
    siw.cb = sizeof siw;
    // CreateProcessW is given the address of siw, which is not null, so a missing si has to be
    // refused here.
    if (!si) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null is passed on as null, not as an empty string, because CreateProcessW chooses the
    // program by which of the two names is there.
    return CreateProcessW(lpApplicationName ? app.c_str() : nullptr, lpCommandLine ? line.data() : nullptr, pa, ta,
                          inherit, flags, env, lpCurrentDirectory ? dir.c_str() : nullptr, &siw, pi);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto p = std::static_pointer_cast<Process>(rx::detail::FindObject(hProcess, kProcessKind));
    if (!p || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Notices a child that has just ended. Poll has let go of the lock when it returns, so it can
    // be taken again below.
    p->Poll(false);
    std::lock_guard<std::mutex> g(p->lock);
    *lpExitCode = p->exitCode;
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto p = std::static_pointer_cast<Process>(rx::detail::FindObject(hProcess, kProcessKind));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (p->Poll(false)) return TRUE;  // it has ended already: its own exit code stays
    if (::kill(p->pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // SIGKILL takes effect a little later, so this waits for the end. Poll stores the code for a
    // signal, and only after that may uExitCode replace it.
    p->Poll(true);
    std::lock_guard<std::mutex> g(p->lock);
    p->exitCode = uExitCode;
    return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD lpThreadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<Thread>();
    t->started = !(flags & CREATE_SUSPENDED);
    std::weak_ptr<Thread> weak = t;
    Thread* raw = t.get();
    // The worker keeps the state alive until it has ended.
    auto keep = t;
    raw->worker = std::thread([keep, start, param] {
        {
            std::unique_lock<std::mutex> g(keep->lock);
            // The condition is checked before sleeping, so a ResumeThread that comes before the
            // worker gets here is not lost.
            keep->changed.wait(g, [&] { return keep->started; });
        }
        // Runs without the lock, so that ResumeThread and the exit code and wait calls do not
        // stand still while the thread works.
        DWORD code = start(param);
        std::lock_guard<std::mutex> g(keep->lock);
        keep->exitCode = code;
        keep->done = true;
        keep->changed.notify_all();
    });
    // The thread is not joined; its end is seen through done.
    raw->worker.detach();
    static std::atomic<DWORD> ids{1000};
    // The ids come from a counter that starts at 1000 and have no link to the system's thread ids.
    if (lpThreadId) *lpThreadId = ids++;
    return rx::detail::AddObject(kThreadKind, t);
}

// Returns the suspend count from before the call: 1 for a thread still held back, 0 for one
// already let go, or -1 for a wrong handle.
DWORD ResumeThread(HANDLE hThread) {
    auto t = std::static_pointer_cast<Thread>(rx::detail::FindObject(hThread, kThreadKind));
    if (!t) {
        // CreateProcessW refuses CREATE_SUSPENDED, so the main thread of a child was running
        // already.
        if (rx::detail::FindObject(hThread, kProcessThreadKind)) return 0;
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> g(t->lock);
    DWORD was = t->started ? 0 : 1;
    t->started = true;
    t->changed.notify_all();
    return was;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto t = std::static_pointer_cast<Thread>(rx::detail::FindObject(hThread, kThreadKind));
    if (!t || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(t->lock);
    *lpExitCode = t->exitCode;
    return TRUE;
}

// Waits for a process or a thread of this file. A child's end wakes no condition variable, so a
// timed wait asks every 2 ms, while a thread's end is announced through changed.
DWORD RxWaitKernelObject(HANDLE h, DWORD ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
    auto p = std::static_pointer_cast<Process>(rx::detail::FindObject(h, kProcessKind));
    if (!p) p = std::static_pointer_cast<Process>(rx::detail::FindObject(h, kProcessThreadKind));
    if (p) {
        if (ms == INFINITE) {
            p->Poll(true);
            return WAIT_OBJECT_0;
        }
        for (;;) {
            // Asked before the deadline is checked, so a wait of 0 ms still reports a child that
            // has ended.
            if (p->Poll(false)) return WAIT_OBJECT_0;
            if (Clock::now() >= deadline) return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    auto t = std::static_pointer_cast<Thread>(rx::detail::FindObject(h, kThreadKind));
    if (t) {
        std::unique_lock<std::mutex> g(t->lock);
        if (ms == INFINITE) {
            t->changed.wait(g, [&] { return t->done; });
            return WAIT_OBJECT_0;
        }
        // The result is the condition itself, so a thread that ends right at the deadline still
        // counts as ended.
        return t->changed.wait_until(g, deadline, [&] { return t->done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

DWORD GetCurrentDirectoryW(DWORD n, LPWSTR buf) {
    ProcessState& s = State();
    std::u16string cur;
    {
        std::lock_guard<std::mutex> g(s.lock);
        cur = CurrentDirLocked(s);
    }
    // A buffer that is too small gets the size needed with the final NUL, a good call the length
    // without it. For "C:\tmp", n = 6 returns 7 and n = 7 returns 6.
    if (!buf || n <= cur.size()) return static_cast<DWORD>(cur.size() + 1);
    rx::WCopy(buf, n, cur);
    return static_cast<DWORD>(cur.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string full = rx::FullWindowsPath(path);
    if (IsDrivePath(full) && full.size() == 2) full += u'\\';
    std::string linux = rx::MapPath(full);
    if (linux.empty() && IsDrivePath(full) && full.size() == 3) {
        linux = rx::MapPath(full.substr(0, 2) + u"\\.");
    }
    struct stat st{};
    if (linux.empty() || stat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A drive root of the state root exists as soon as it is asked for.
        if (!linux.empty() && IsDrivePath(full) && full.size() == 3 && mkdir(linux.c_str(), 0700) == 0) {
        } else {
            SetLastError(linux.empty() ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY);
            return FALSE;
        }
    }
    // The real directory moves too, so that relative Linux paths and spawned children follow it.
    // currentDir is set only after this works, which keeps the two in step.
    if (chdir(linux.c_str()) != 0) {
        SetLastError(rx::detail::WinErrorFromErrno(errno));
        return FALSE;
    }
    ProcessState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.currentDir = full;
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    if (!path || !*path) return FALSE;
    // The path as written first (one stat); the case-insensitive match only
    // when that names nothing.
    const std::string mapped = rx::MapPath(rx::FullWindowsPath(path));
    if (mapped.empty()) return FALSE;
    struct stat st{};
    // The errno of this stat picks the lookup below, so no other call may come in between.
    if (stat(mapped.c_str(), &st) == 0) return TRUE;
    // A name missing as written is matched in its folder's kept listing
    // (a dangling link, which stat does not follow, matches itself there).
    const std::string p = errno == ENOENT ? rx::detail::ResolveMissingCase(mapped) : rx::detail::ResolveCase(mapped);
    // An unchanged path means that no other spelling was found, and that one has already failed.
    return p != mapped && stat(p.c_str(), &st) == 0;
}

// No short names are made: a path that exists comes back as it was given, with the return values
// of GetCurrentDirectoryW.
DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string p = lpszLongPath;
    if (!PathFileExistsW(lpszLongPath)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!lpszShortPath || cchBuffer <= p.size()) return static_cast<DWORD>(p.size() + 1);
    rx::WCopy(lpszShortPath, cchBuffer, p);
    return static_cast<DWORD>(p.size());
}

// ---- process marks and the temporary files of ended processes ----

namespace {

// The start time of a process (field 22 of /proc/<pid>/stat, clock ticks
// after boot); empty when there is no such process, or only its exit status
// is left (a zombie its parent has not waited for yet: a killed run is gone
// from the moment it died).
std::string StartTimeOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return {};
    // The command name in parentheses may hold blanks: count after its end.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos) return {};
        const size_t end = text.find(' ', at);
        if (field == 3 && (text[at] == 'Z' || text[at] == 'X')) return {};
        if (field == 22) return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // When the text ends early this is npos; the next search then finds nothing and the result
        // is empty.
        at = end;
    }
    return {};
}

// Names look like ".rxtmp-812.90417-x": this lead, the mark of the process, a '-' and the rest.
// sizeof counts the final NUL, hence the "- 1" below.
constexpr char kTempLead[] = ".rxtmp-";

}  // namespace

std::string rx::ProcessMark() {
    // Kept per process (renewed in a child after fork, whose id differs).
    struct Kept {
        std::mutex mu;
        long pid = 0;
        std::string mark;
    };
    static Kept& kept = rx::detail::Immortal<Kept>();
    std::lock_guard<std::mutex> lock(kept.mu);
    const long pid = static_cast<long>(::getpid());
    if (kept.pid != pid) {
        kept.pid = pid;
        // The id alone may be given to a later process; with the start time added, as in
        // "812.90417", the mark tells the two apart.
        kept.mark = std::to_string(pid) + "." + StartTimeOf(pid);
    }
    return kept.mark;
}

bool rx::ProcessMarkAlive(std::string_view mark) {
    const size_t dot = mark.find('.');
    // Both the id and the start time must be there, so a mark made without a start time counts as
    // ended.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= mark.size()) return false;
    const std::string pidText(mark.substr(0, dot));
    char* end = nullptr;
    const long pid = std::strtol(pidText.c_str(), &end, 10);
    if (*end || pid <= 0) return false;
    const std::string start = StartTimeOf(pid);
    // A process that now has the same id but began at another time is not the one marked.
    return !start.empty() && start == mark.substr(dot + 1);
}

// The closing '-' keeps the mark 812.904 from matching files of 812.9041. A mark holds digits and
// a dot, so the first '-' after the lead ends it.
std::string rx::OwnedTempPrefix() { return std::string(kTempLead) + ProcessMark() + "-"; }

namespace {

// The folders this process made temporary files in (a run touches a few).
struct TemporaryFolders {
    std::mutex mu;
    std::vector<std::string> folders;
};

TemporaryFolders& OwnFolders() { return rx::detail::Immortal<TemporaryFolders>(); }

void NoteTemporaryFolder(const std::string& folder) {
    TemporaryFolders& t = OwnFolders();
    std::lock_guard<std::mutex> lock(t.mu);
    for (const std::string& f : t.folders)
        if (f == folder) return;
    t.folders.push_back(folder);
}

}  // namespace

// Removes the files that bear this process's mark from the folders it noted, and returns how many
// went. The list is copied first, so the lock is not held during the disk work.
int rx::RemoveOwnTemporaries() {
    std::vector<std::string> folders;
    {
        TemporaryFolders& t = OwnFolders();
        std::lock_guard<std::mutex> lock(t.mu);
        folders = t.folders;
    }
    const std::string own = OwnedTempPrefix();
    int removed = 0;
    for (const std::string& folder : folders) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        // Names are collected first and removed after closedir, because a folder that changes
        // while readdir walks it may give uncertain results.
        std::vector<std::string> mine;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, own.size(), own) == 0) mine.push_back(name);
        }
        ::closedir(d);
        for (const std::string& name : mine) {
            struct stat st {};
            const std::string path = folder + "/" + name;
            // lstat looks at a link itself and unlink removes the link, not its target. Folders
            // are left alone.
            if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
        }
    }
    return removed;
}

// Removes the files of ended processes from one folder and returns their number. It also notes the
// folder, which is how RemoveOwnTemporaries later knows where to look.
int rx::RemoveAbandonedTemporaries(const std::string& folder) {
    if (!folder.empty()) NoteTemporaryFolder(folder);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> gone;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, sizeof kTempLead - 1, kTempLead) != 0) continue;
        const size_t end = name.find('-', sizeof kTempLead - 1);
        if (end == std::string::npos) continue;
        // In ".rxtmp-812.90417-x" the lead takes 7 characters and end is 16, so the mark is the 9
        // characters "812.90417". Files of this run stay, as its own mark is alive.
        if (!ProcessMarkAlive(std::string_view(name).substr(sizeof kTempLead - 1, end - (sizeof kTempLead - 1))))
            gone.push_back(name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : gone) {
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

// Gives the full path of a program, quoted for a shell, if it lies beside the running program or
// beside the module that holds this code, tried in that order. Otherwise the name comes back as
// given, without quotes.
std::string rx::ProgramAsTyped(std::string_view program) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(exe.parent_path());
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&rx::ProgramAsTyped), &info) != 0 && info.dli_fname != nullptr)
        folders.push_back(fs::path(info.dli_fname).parent_path());
    for (const fs::path& f : folders) {
        const fs::path p = f / std::string(program);
        // Both checks are needed: a folder can pass X_OK too, and a regular file need not be
        // executable.
        if (fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0)
            return ShellWord(fs::weakly_canonical(p, ec).string());
    }
    return std::string(program);
}
