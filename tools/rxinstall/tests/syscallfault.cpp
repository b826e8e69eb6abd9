// syscallfault: runs a command with every process and thread it starts under
// ptrace, and numbers the system calls that change files in the order the
// kernel sees them, across the whole process tree: writes (write, pwrite64,
// writev, pwritev, copy_file_range and sendfile into a file, fallocate),
// renames, unlinks, rmdir, mkdir, links, fsync, fdatasync and truncations.
// Calls on pipes, sockets, terminals and devices are not counted (a full
// disk does not touch what a command says on its output).
//
//   syscallfault [--trace FILE] -- COMMAND ARGS...
//       runs the command and appends one line per counted call to FILE:
//         <call> TAB <write or 0> TAB <pid> TAB <program> TAB <syscall> TAB <path> [TAB killed|ENOSPC]
//       where <call> numbers every counted call and <write> the calls that
//       take space (the writes, fallocate, mkdir, link and symlink);
//   syscallfault --kill-at N [--trace FILE] -- COMMAND ARGS...
//       the process making the Nth counted call is killed (SIGKILL) as it
//       enters it: the call is not made;
//   syscallfault --kill-at N --from FILE [--trace FILE] -- COMMAND ARGS...
//       the same, N counted from the first counted call on FILE (a path, or
//       a name its path ends in after a slash; that call is 1, and every
//       counted call after it counts): a kill in what a run does from its
//       first change of a file, wherever in the run that falls (a damaged
//       store set aside: its rename, then its log's and index's); FILE
//       ending in "*" names every file whose name begins with what comes
//       before it (a file made under a temporary name: "registry.db.
//       setting-aside.new-*");
//   syscallfault --fail-at N [--errno NAME] [--from FILE] [--trace FILE] -- COMMAND ARGS...
//       the Nth counted call (counted as with --kill-at) is not made and
//       fails with NAME (EIO when not given; EACCES, ENOSPC, EROFS and EPERM
//       as well): a call the disk or the system refuses once, the command
//       going on;
//   --opens (with any of them): the opens of a file for writing (open,
//       openat and creat with O_WRONLY, O_RDWR or O_CREAT) are counted
//       calls as well;
//   syscallfault --full-from N [--trace FILE] -- COMMAND ARGS...
//       from the Nth call that takes space on, every such call fails with
//       ENOSPC, as on a full disk (the others, deleting and renaming,
//       still work, as they do on a full disk).
//
// --mark FILE (with any of them): the calls on FILE are neither counted nor
// faulted; each is a line "0 TAB 0 TAB <pid> TAB <program> TAB mark TAB
// FILE" of the trace, where it falls among the others (the platform's own
// fault trace, RX_FAULT_TRACE=FILE, so marks the steps, the files written
// and the store transactions among the calls).
//
// The numbers go on from the last line of the trace when it has lines
// already, so that N numbers the calls of runs made one after the other
// (a command and the next logon) as of one run.
//
// The calls stop the tracee only where a seccomp filter of the child traps
// them (SECCOMP_RET_TRACE), so the command runs at nearly its own speed. The
// exit is the command's: its exit code, or the signal that ended it.
// x86-64 only; elsewhere the tool says so and ends with 125.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <linux/audit.h>

namespace {

enum Arg { kNone = -1 };

// A counted call: its number, how its target is named (the argument with the
// file descriptor, or with the path and its directory descriptor), and
// whether it takes space.
struct Call {
    long nr;
    const char* name;
    int fd;         // argument holding a file descriptor, or kNone
    int path;       // argument holding a path, or kNone
    int dirfd;      // argument holding the path's directory descriptor, or kNone
    bool space;     // fails with ENOSPC on a full disk
};

const Call kCalls[] = {
    {SYS_write, "write", 0, kNone, kNone, true},
    {SYS_pwrite64, "pwrite64", 0, kNone, kNone, true},
    {SYS_writev, "writev", 0, kNone, kNone, true},
    {SYS_pwritev, "pwritev", 0, kNone, kNone, true},
    {SYS_pwritev2, "pwritev2", 0, kNone, kNone, true},
    {SYS_copy_file_range, "copy_file_range", 2, kNone, kNone, true},
    {SYS_sendfile, "sendfile", 0, kNone, kNone, true},
    {SYS_fallocate, "fallocate", 0, kNone, kNone, true},
    {SYS_fsync, "fsync", 0, kNone, kNone, false},
    {SYS_fdatasync, "fdatasync", 0, kNone, kNone, false},
    {SYS_ftruncate, "ftruncate", 0, kNone, kNone, false},
    {SYS_truncate, "truncate", kNone, 0, kNone, false},
    {SYS_rename, "rename", kNone, 0, kNone, false},
    {SYS_renameat, "renameat", kNone, 1, 0, false},
    {SYS_renameat2, "renameat2", kNone, 1, 0, false},
    {SYS_unlink, "unlink", kNone, 0, kNone, false},
    {SYS_unlinkat, "unlinkat", kNone, 1, 0, false},
    {SYS_rmdir, "rmdir", kNone, 0, kNone, false},
    {SYS_mkdir, "mkdir", kNone, 0, kNone, true},
    {SYS_mkdirat, "mkdirat", kNone, 1, 0, true},
    {SYS_link, "link", kNone, 1, kNone, true},
    {SYS_linkat, "linkat", kNone, 3, 2, true},
    {SYS_symlink, "symlink", kNone, 1, kNone, true},
    {SYS_symlinkat, "symlinkat", kNone, 2, 1, true},
};

// The opens, counted with --opens when they open for writing (flags: the
// argument holding them).
struct OpenCall {
    Call call;
    int flags;
};
const OpenCall kOpens[] = {
    {{SYS_open, "open", kNone, 0, kNone, false}, 1},
    {{SYS_openat, "openat", kNone, 1, 0, false}, 2},
    {{SYS_creat, "creat", kNone, 0, kNone, false}, kNone},
};

const Call* Find(long nr) {
    for (const Call& c : kCalls)
        if (c.nr == nr) return &c;
    for (const OpenCall& o : kOpens)
        if (o.call.nr == nr) return &o.call;
    return nullptr;
}

// Whether an open traced opens its file for writing.
bool OpensForWriting(const Call& c, const user_regs_struct& r);

unsigned long long ArgOf(const user_regs_struct& r, int i) {
    switch (i) {
        case 0: return r.rdi;
        case 1: return r.rsi;
        case 2: return r.rdx;
        case 3: return r.r10;
        case 4: return r.r8;
        default: return r.r9;
    }
}

bool OpensForWriting(const Call& c, const user_regs_struct& r) {
    for (const OpenCall& o : kOpens)
        if (&o.call == &c) {
            if (o.flags == kNone) return true;  // creat
            const unsigned long long flags = ArgOf(r, o.flags);
            return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
        }
    return true;
}

bool IsOpen(const Call& c) {
    for (const OpenCall& o : kOpens)
        if (&o.call == &c) return true;
    return false;
}

int ErrnoNamed(const std::string& name) {
    if (name == "EIO") return EIO;
    if (name == "EACCES") return EACCES;
    if (name == "ENOSPC") return ENOSPC;
    if (name == "EROFS") return EROFS;
    if (name == "EPERM") return EPERM;
    return 0;
}

std::string Link(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A descriptor's target; empty for one that is not a file (a pipe, a
// socket, an anonymous inode, a device, /proc or /sys).
std::string FileOf(pid_t pid, long fd) {
    const std::string target = Link("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
    if (target.empty() || target[0] != '/') return {};
    for (const char* not_a_file : {"/dev/", "/proc/", "/sys/"})
        if (target.rfind(not_a_file, 0) == 0) return {};
    return target;
}

// A string of the tracee's memory (a path argument).
std::string StringAt(pid_t pid, unsigned long long address) {
    std::string s;
    char buf[256];
    while (s.size() < 4096) {
        iovec local{buf, sizeof buf};
        // Reads up to the end of the page, so that a read never crosses into
        // one that is not mapped.
        const size_t room = 4096 - (address % 4096);
        iovec remote{reinterpret_cast<void*>(address), std::min(sizeof buf, room)};
        local.iov_len = remote.iov_len;
        const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0) break;
        const void* end = std::memchr(buf, 0, static_cast<size_t>(n));
        if (end) return s + std::string(buf, static_cast<const char*>(end) - buf);
        s.append(buf, static_cast<size_t>(n));
        address += static_cast<unsigned long long>(n);
    }
    return s;
}

// The path a call names, made absolute against its directory descriptor or
// the tracee's working folder.
std::string PathOf(pid_t pid, const Call& c, const user_regs_struct& r) {
    std::string p = StringAt(pid, ArgOf(r, c.path));
    if (!p.empty() && p[0] == '/') return p;
    const long dirfd = c.dirfd == kNone ? AT_FDCWD : static_cast<long>(static_cast<int>(ArgOf(r, c.dirfd)));
    const std::string base = dirfd == AT_FDCWD ? Link("/proc/" + std::to_string(pid) + "/cwd")
                                               : Link("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(dirfd));
    return base + "/" + p;
}

std::string ProgramOf(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (!f) return "?";
    char buf[64] = {};
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    std::fclose(f);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\t')) s.pop_back();
    return s;
}

std::string Clean(std::string s) {
    for (char& ch : s)
        if (ch == '\t' || ch == '\n') ch = ' ';
    return s;
}

// The counts a trace holds already: the largest call and write numbers of
// its lines.
void LastCounts(const std::string& path, long& calls, long& writes) {
    if (path.empty()) return;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        calls = std::max(calls, std::atol(line.c_str()));
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) writes = std::max(writes, std::atol(line.c_str() + tab + 1));
    }
}

// Whether `target` is the file --from names: that path, a path ending in
// it after a slash, or, for one ending in "*", a path whose last name
// begins with what comes before the "*".
bool Names(const std::string& target, const std::string& from) {
    if (!from.empty() && from.back() == '*') {
        const std::string begin = from.substr(0, from.size() - 1);
        const size_t slash = target.find_last_of('/');
        return target.compare(slash == std::string::npos ? 0 : slash + 1, begin.size(), begin) == 0;
    }
    return target == from || (target.size() > from.size() && target[target.size() - from.size() - 1] == '/' &&
                              target.compare(target.size() - from.size(), from.size(), from) == 0);
}

struct Options {
    long killAt = 0, fullFrom = 0, failAt = 0;
    int failWith = EIO;
    std::string failName = "EIO";
    bool opens = false;
    std::string trace, mark, from;
    std::vector<char*> command;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: syscallfault [--kill-at N | --fail-at N [--errno NAME]] [--from TEXT] | --full-from N] "
                 "[--opens] [--trace FILE] [--mark FILE] -- COMMAND ARGS...\n");
    std::exit(125);
}

Options Parse(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--opens") {
            o.opens = true;
            continue;
        }
        if (i + 1 >= argc) Usage();
        if (a == "--kill-at") o.killAt = std::atol(argv[++i]);
        else if (a == "--fail-at") o.failAt = std::atol(argv[++i]);
        else if (a == "--errno") {
            o.failName = argv[++i];
            o.failWith = ErrnoNamed(o.failName);
            if (o.failWith == 0) Usage();
        }
        else if (a == "--full-from") o.fullFrom = std::atol(argv[++i]);
        else if (a == "--trace") o.trace = argv[++i];
        else if (a == "--mark") o.mark = argv[++i];
        else if (a == "--from") o.from = argv[++i];
        else Usage();
    }
    for (; i < argc; ++i) o.command.push_back(argv[i]);
    if (o.command.empty()) Usage();
    o.command.push_back(nullptr);
    return o;
}

// The child: traced, with the filter that traps the counted calls, then the
// command.
[[noreturn]] void Child(const Options& o) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    std::vector<long> traced;
    for (const Call& c : kCalls) traced.push_back(c.nr);
    if (o.opens)
        for (const OpenCall& c : kOpens) traced.push_back(c.call.nr);
    const size_t n = traced.size();
    for (size_t i = 0; i < n; ++i)
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(traced[i]),
                             static_cast<unsigned char>(n - i), 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        std::perror("syscallfault: seccomp");
        _exit(125);
    }
    execvp(o.command[0], o.command.data());
    std::fprintf(stderr, "syscallfault: %s: %s\n", o.command[0], std::strerror(errno));
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    FILE* trace = nullptr;
    if (!o.trace.empty()) {
        trace = std::fopen(o.trace.c_str(), "ae");
        if (!trace) {
            std::fprintf(stderr, "syscallfault: %s: %s\n", o.trace.c_str(), std::strerror(errno));
            return 125;
        }
    }
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) Child(o);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 125;
    const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                         PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) return 125;
    ptrace(PTRACE_CONT, child, nullptr, nullptr);

    std::set<pid_t> known{child};
    long calls = 0, writes = 0;
    LastCounts(o.trace, calls, writes);
    long first = 0;  // with --from: the number of the first call on its file
    int childStatus = 0;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;  // no tracee left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) childStatus = status;
            known.erase(pid);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        const int event = status >> 16;
        if (!known.count(pid)) {
            // A new process or thread, attached as its creator made it: it
            // starts with a stop of its own.
            known.insert(pid);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        if (event == PTRACE_EVENT_SECCOMP) {
            user_regs_struct r{};
            ptrace(PTRACE_GETREGS, pid, nullptr, &r);
            const Call* c = Find(static_cast<long>(r.orig_rax));
            if (c && IsOpen(*c) && (!o.opens || !OpensForWriting(*c, r))) c = nullptr;
            std::string target;
            if (c && c->fd != kNone) target = FileOf(pid, static_cast<long>(static_cast<int>(ArgOf(r, c->fd))));
            else if (c) target = PathOf(pid, *c, r);
            if (c && IsOpen(*c))
                for (const char* not_a_file : {"/dev/", "/proc/", "/sys/"})
                    if (target.rfind(not_a_file, 0) == 0) target.clear();
            if (c && !target.empty() && !o.mark.empty() && target == o.mark) {
                if (trace) {
                    std::fprintf(trace, "0\t0\t%d\t%s\tmark\t%s\n", static_cast<int>(pid), Clean(ProgramOf(pid)).c_str(),
                                 Clean(target).c_str());
                    std::fflush(trace);
                }
            } else if (c && !target.empty()) {
                ++calls;
                if (c->space) ++writes;
                const char* fault = nullptr;
                if (!o.from.empty() && first == 0 && Names(target, o.from)) first = calls;
                const long n = o.from.empty() ? calls : first > 0 ? calls - first + 1 : 0;
                if (o.killAt > 0 && n == o.killAt) {
                    fault = "killed";
                } else if (o.failAt > 0 && n == o.failAt) {
                    fault = o.failName.c_str();
                    r.orig_rax = static_cast<unsigned long long>(-1);
                    r.rax = static_cast<unsigned long long>(-o.failWith);
                    ptrace(PTRACE_SETREGS, pid, nullptr, &r);
                } else if (o.fullFrom > 0 && c->space && writes >= o.fullFrom) {
                    fault = "ENOSPC";
                    r.orig_rax = static_cast<unsigned long long>(-1);
                    r.rax = static_cast<unsigned long long>(-ENOSPC);
                    ptrace(PTRACE_SETREGS, pid, nullptr, &r);
                }
                if (trace) {
                    std::fprintf(trace, "%ld\t%ld\t%d\t%s\t%s\t%s%s%s\n", calls, c->space ? writes : 0L,
                                 static_cast<int>(pid), Clean(ProgramOf(pid)).c_str(), c->name, Clean(target).c_str(),
                                 fault ? "\t" : "", fault ? fault : "");
                    std::fflush(trace);
                }
                // Killed as it enters the call: a fatal signal pending at the
                // stop makes the kernel skip the call.
                if (fault && std::strcmp(fault, "killed") == 0) kill(pid, SIGKILL);
            }
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        if (event != 0 || sig == SIGTRAP) {
            // fork, vfork, clone, exec: the tracee goes on.
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        // A signal for the tracee: delivered; a group stop (no signal
        // information) is left as a stop of the process.
        siginfo_t si;
        if (ptrace(PTRACE_GETSIGINFO, pid, nullptr, &si) == 0) ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
        else ptrace(PTRACE_LISTEN, pid, nullptr, nullptr);
    }
    if (trace) std::fclose(trace);
    if (WIFSIGNALED(childStatus)) {
        ::signal(WTERMSIG(childStatus), SIG_DFL);
        kill(getpid(), WTERMSIG(childStatus));
        return 128 + WTERMSIG(childStatus);
    }
    return WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 125;
}

#else
int main() {
    std::fprintf(stderr, "syscallfault: only on x86-64\n");
    return 125;
}
#endif
