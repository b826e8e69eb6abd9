// Top-level windows across the processes of one state root: EnumWindows,
// and ShowWindow/SetForegroundWindow on another process's window.
//
// A process whose top-level window gets user data (GWLP_USERDATA) starts to
// publish its top-level windows in <root>/ui/windows/<pid>.tbl (one line
// per window: handle, style, user data, active; rewritten on every change)
// and serves requests on a local socket of its own. Another process sees
// those windows through EnumWindows as proxy handles; GetWindowLongPtrW
// reads their style and user data from the table, and ShowWindow and
// SetForegroundWindow send the request, which the owning process carries
// out in its message loop (PeekMessageW). Tables of dead processes are
// dropped (with a table a killed process was writing), and a process whose
// last top-level window went removes its own. Requests from another user are
// ignored.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "rx/paths.h"

namespace rx::ui::detail {
namespace {

constexpr UINT_PTR kRemoteTag = UINT_PTR(1) << 62;

struct Remote {
    std::mutex mu;
    bool publishing = false;
    std::string root;  // the state root the server was started for
    int listenFd = -1;
    std::deque<std::pair<HWND, int>> requests;  // window, SW_* (-1: foreground)
};

Remote& R() {
    static Remote* r = new Remote();  // lives for the whole process
    return *r;
}

std::string TableFolder() {
    std::string f = rx::StateRoot() + "/ui/windows";
    std::error_code ec;
    std::filesystem::create_directories(f, ec);
    ::chmod((rx::StateRoot() + "/ui").c_str(), 0700);
    ::chmod(f.c_str(), 0700);
    return f;
}

// The abstract socket name of a process (one per process, whatever state
// root it publishes in).
std::string SocketName(pid_t pid) {
    char name[96];
    std::snprintf(name, sizeof name, "rxui-%u-%d", static_cast<unsigned>(::getuid()), static_cast<int>(pid));
    return name;
}

sockaddr_un Address(pid_t pid, socklen_t& len) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string n = SocketName(pid);
    std::memcpy(a.sun_path + 1, n.data(), n.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n.size());
    return a;
}

void Serve(int fd) {
    for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred cred{};
        socklen_t cl = sizeof cred;
        bool same = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &cl) == 0 && cred.uid == ::getuid();
        std::string line;
        char buf[128];
        ssize_t n;
        while (line.size() < 256 && (n = ::read(c, buf, sizeof buf)) > 0) {
            line.append(buf, static_cast<size_t>(n));
            if (line.find('\n') != std::string::npos) break;
        }
        ::close(c);
        if (!same) continue;
        unsigned long long h = 0;
        int cmd = 0;
        if (std::sscanf(line.c_str(), "show %llx %d", &h, &cmd) == 2 ||
            (std::sscanf(line.c_str(), "front %llx", &h) == 1 && (cmd = -1, true))) {
            Remote& r = R();
            std::lock_guard g(r.mu);
            if (r.requests.size() < 64) r.requests.emplace_back(reinterpret_cast<HWND>(static_cast<UINT_PTR>(h)), cmd);
        }
    }
}

bool StartServer() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    sockaddr_un a = Address(::getpid(), len);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    R().listenFd = fd;
    std::thread(Serve, fd).detach();
    return true;
}

struct RemoteRow {
    pid_t pid;
    UINT_PTR hwnd;
    LONG_PTR style, userData;
    bool active;
};

// The process a file of the table folder belongs to: "<pid>.tbl", or the
// "<pid>.tbl.tmp" it writes before putting it in place (tmp set); 0 for
// another name.
pid_t TableOwner(const std::string& name, bool& tmp) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) return 0;
    const std::string rest = name.substr(digits);
    if (rest != ".tbl" && rest != ".tbl.tmp") return 0;
    tmp = rest == ".tbl.tmp";
    return static_cast<pid_t>(std::atol(name.c_str()));
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The tables of the state root's publishing processes but this one's (all
// with others false); the files of processes that are gone (killed before
// they could remove them) are removed on the way.
std::vector<RemoteRow> ReadTables(bool others) {
    std::vector<RemoteRow> rows;
    std::error_code ec;
    const std::string folder = rx::StateRoot() + "/ui/windows";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        bool tmp = false;
        const pid_t pid = TableOwner(name, tmp);
        if (pid <= 0) continue;
        if (pid != ::getpid() && ProcessGone(pid)) {
            std::error_code rc;
            std::filesystem::remove(it->path(), rc);  // a dead process's windows
            continue;
        }
        if (tmp || (others && pid == ::getpid())) continue;
        std::ifstream in(it->path());
        unsigned long long h, s, u;
        int act;
        while (in >> std::hex >> h >> s >> u >> act)
            rows.push_back(RemoteRow{pid, static_cast<UINT_PTR>(h), static_cast<LONG_PTR>(s),
                                     static_cast<LONG_PTR>(u), act != 0});
    }
    return rows;
}

HWND ProxyOf(pid_t pid, UINT_PTR local) {
    return reinterpret_cast<HWND>(kRemoteTag | (static_cast<UINT_PTR>(pid) << 32) | (local & 0xFFFFFFFFu));
}

bool FindRow(HWND proxy, RemoteRow& row) {
    UINT_PTR v = reinterpret_cast<UINT_PTR>(proxy);
    pid_t pid = static_cast<pid_t>((v >> 32) & 0x3FFFFFFF);
    for (const auto& r : ReadTables(true))
        if (r.pid == pid && (r.hwnd & 0xFFFFFFFFu) == (v & 0xFFFFFFFFu)) {
            row = r;
            return true;
        }
    return false;
}

bool Send(HWND proxy, const std::string& text) {
    UINT_PTR v = reinterpret_cast<UINT_PTR>(proxy);
    pid_t pid = static_cast<pid_t>((v >> 32) & 0x3FFFFFFF);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    sockaddr_un a = Address(pid, len);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

bool IsRemoteWindow(HWND hwnd) { return (reinterpret_cast<UINT_PTR>(hwnd) >> 62) == 1; }

void PublishWindows(bool start) {
    Remote& r = R();
    bool sweep = false;
    {
        std::lock_guard g(r.mu);
        if (!r.publishing && !start) return;
        if (!r.publishing || r.root != rx::StateRoot()) {
            if (r.listenFd < 0 && !StartServer()) return;
            r.publishing = true;
            r.root = rx::StateRoot();
            sweep = true;
        }
    }
    // What processes killed while they published left is cleared as this
    // one starts to publish beside them.
    if (sweep) ReadTables(true);
    std::ostringstream out;
    {
        Global& gl = G();
        std::lock_guard lock(gl.mu);
        for (HWND h : gl.topLevel) {
            auto it = gl.windows.find(reinterpret_cast<UINT_PTR>(h));
            if (it == gl.windows.end()) continue;
            out << std::hex << reinterpret_cast<UINT_PTR>(h) << ' ' << static_cast<unsigned long long>(it->second->style)
                << ' ' << static_cast<unsigned long long>(it->second->userData) << ' ' << (gl.active == h ? 1 : 0)
                << '\n';
        }
    }
    std::string folder = TableFolder();
    std::string file = folder + "/" + std::to_string(::getpid()) + ".tbl";
    std::string tmp = file + ".tmp";
    // With no window left the process has nothing to publish: its table
    // goes rather than staying empty after the process. What processes
    // killed since this one began left goes too: a process that shows a
    // window while another works (a wait dialog over a child killed
    // before it could clear its table) is often the last to publish.
    if (out.str().empty()) {
        std::remove(file.c_str());
        ReadTables(true);
        return;
    }
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << out.str();
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
}

void RunRemoteRequests() {
    std::deque<std::pair<HWND, int>> todo;
    {
        Remote& r = R();
        std::lock_guard g(r.mu);
        if (r.requests.empty()) return;
        todo.swap(r.requests);
    }
    for (auto& [h, cmd] : todo) {
        if (cmd < 0) SetForegroundWindow(h);
        else ShowWindow(h, cmd);
    }
}

void AppendRemoteWindows(std::vector<HWND>& list) {
    for (const auto& r : ReadTables(true)) list.push_back(ProxyOf(r.pid, r.hwnd));
}

LONG_PTR RemoteWindowLong(HWND proxy, int index) {
    RemoteRow row{};
    if (!FindRow(proxy, row)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE) return row.style;
    if (index == GWLP_USERDATA) return row.userData;
    return 0;
}

BOOL RemoteShowWindow(HWND proxy, int cmd) {
    RemoteRow row{};
    if (!FindRow(proxy, row)) return FALSE;
    return Send(proxy, "show " + [&] {
        char b[32];
        std::snprintf(b, sizeof b, "%llx %d\n", static_cast<unsigned long long>(row.hwnd), cmd);
        return std::string(b);
    }()) ? TRUE : FALSE;
}

DWORD RemoteWindowProcess(HWND proxy) {
    RemoteRow row{};
    return FindRow(proxy, row) ? static_cast<DWORD>(row.pid) : 0;
}

BOOL RemoteSetForegroundWindow(HWND proxy) {
    RemoteRow row{};
    if (!FindRow(proxy, row)) return FALSE;
    char b[48];
    std::snprintf(b, sizeof b, "front %llx\n", static_cast<unsigned long long>(row.hwnd));
    return Send(proxy, b) ? TRUE : FALSE;
}

}  // namespace rx::ui::detail

void rx::ui::ClearWindowsOfEndedProcesses() { rx::ui::detail::ReadTables(true); }

using namespace rx::ui::detail;

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    std::vector<HWND> list;
    {
        Global& g = G();
        std::lock_guard lock(g.mu);
        list.assign(g.topLevel.rbegin(), g.topLevel.rend());
    }
    AppendRemoteWindows(list);
    for (HWND h : list) {
        if (!IsRemoteWindow(h) && !Find(h)) continue;
        if (!lpEnumFunc(h, lParam)) break;
    }
    return TRUE;
}
