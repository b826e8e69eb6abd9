// Delivery of a finished job to its port: a file written whole or not at
// all, or raw TCP to "host:port".
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {
namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr int kSendStallSeconds = 120;  // a printer that takes no data for this long fails the job
constexpr int kDrainTimeoutMs = 3000;   // waiting for the printer to close after the job

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

DWORD FileError(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_WRITE_FAULT;
    }
}

namespace {

DWORD NetError(int err) {
    switch (err) {
        case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
        case ENETUNREACH:
        case EHOSTUNREACH: return ERROR_NETWORK_UNREACHABLE;
        case ETIMEDOUT:
        case EAGAIN: return ERROR_TIMEOUT;
        case EPIPE:
        case ECONNRESET: return ERROR_BROKEN_PIPE;
        default: return ERROR_WRITE_FAULT;
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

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

DWORD CopyInto(int in, int out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileError(errno);
        }
        if (n == 0) return ERROR_SUCCESS;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) return FileError(errno);
    }
}

DWORD DeliverToFile(const std::string& target, const std::string& spoolPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dst(target);
    // A link is followed, so that the file it names gets the job.
    if (fs::is_symlink(dst, ec)) {
        fs::path real = fs::weakly_canonical(dst, ec);
        if (ec) return ERROR_PATH_NOT_FOUND;
        dst = real;
    }
    Fd in(::open(spoolPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    struct stat st {};
    if (::stat(dst.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
        // A device or a pipe ("/dev/null", a FIFO a reader waits on) takes
        // the bytes as they come; it cannot be replaced by a rename.
        // A pipe without a reader fails at once instead of blocking.
        Fd out(::open(dst.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (out.get() < 0) return FileError(errno);
        ::fcntl(out.get(), F_SETFL, ::fcntl(out.get(), F_GETFL) & ~O_NONBLOCK);
        return CopyInto(in.get(), out.get());
    }
    if (dst.has_parent_path()) fs::create_directories(dst.parent_path(), ec);
    std::string tmp = (dst.has_parent_path() ? dst.parent_path().string() + "/" : std::string()) + "." +
                      dst.filename().string() + ".rxspool-XXXXXX";
    Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (out.get() < 0) return FileError(errno);
    auto fail = [&](DWORD err) {
        ::unlink(tmp.c_str());
        return err;
    };
    if (DWORD err = CopyInto(in.get(), out.get()); err != ERROR_SUCCESS) return fail(err);
    ::fchmod(out.get(), 0644);
    if (::fsync(out.get()) != 0) return fail(FileError(errno));
    if (::close(out.release()) != 0) return fail(FileError(errno));
    if (::rename(tmp.c_str(), dst.c_str()) != 0) return fail(FileError(errno));
    return ERROR_SUCCESS;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects to one of the host's addresses within the timeout; the socket
// is handed over in fd.
DWORD Connect(const Port& port, int& fd) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(port.host.c_str(), port.service.c_str(), &hints, &res) != 0 || !res) return ERROR_BAD_NETPATH;
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(res, freeaddrinfo);
    DWORD err = ERROR_BAD_NETPATH;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        Fd s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (s.get() < 0) {
            err = NetError(errno);
            continue;
        }
        int rc = ::connect(s.get(), ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd{s.get(), POLLOUT, 0};
            int pr;
            do {
                pr = ::poll(&pfd, 1, RemainingMs(deadline));
            } while (pr < 0 && errno == EINTR);
            if (pr == 0) {
                err = ERROR_TIMEOUT;
                continue;
            }
            int soerr = 0;
            socklen_t len = sizeof soerr;
            ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &soerr, &len);
            rc = soerr == 0 ? 0 : -1;
            errno = soerr;
        }
        if (rc != 0) {
            err = NetError(errno);
            continue;
        }
        int flags = ::fcntl(s.get(), F_GETFL);
        ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK);
        timeval tv{kSendStallSeconds, 0};
        ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        fd = s.release();
        return ERROR_SUCCESS;
    }
    return err;
}

DWORD DeliverToTcp(const Port& port, const std::string& spoolPath) {
    Fd in(::open(spoolPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    int fd = -1;
    if (DWORD err = Connect(port, fd); err != ERROR_SUCCESS) return err;
    Fd sock(fd);
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ERROR_READ_FAULT;
        }
        if (n == 0) break;
        const char* p = buf;
        size_t left = static_cast<size_t>(n);
        while (left > 0) {
            ssize_t w = ::send(sock.get(), p, left, MSG_NOSIGNAL);
            if (w < 0) {
                if (errno == EINTR) continue;
                return NetError(errno);
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
    }
    if (::shutdown(sock.get(), SHUT_WR) != 0) return NetError(errno);
    // Read what the printer still says until it closes (or a short while),
    // so that closing does not reset a connection with unread data.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
    for (;;) {
        pollfd pfd{sock.get(), POLLIN, 0};
        int pr = ::poll(&pfd, 1, RemainingMs(deadline));
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0) break;
        ssize_t r = ::recv(sock.get(), buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::optional<Port> ParsePort(std::u16string_view text, bool allowRelative) {
    std::string s = ToUtf8(text);
    if (s.empty() || s.find('\0') != std::string::npos) return std::nullopt;
    bool hasSeparator = s.find_first_of("/\\") != std::string::npos;
    if (!hasSeparator) {
        // "host:port", "[v6 address]:port"
        size_t colon = s.rfind(':');
        if (colon != std::string::npos && AllDigits(s.substr(colon + 1))) {
            std::string host = s.substr(0, colon);
            std::string service = s.substr(colon + 1);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            unsigned long n = service.size() <= 5 ? std::stoul(service) : 0;
            // A single letter before the colon is a drive ("C:5" is a file).
            bool drive = host.size() == 1 && ((host[0] | 0x20) >= 'a' && (host[0] | 0x20) <= 'z');
            if (!host.empty() && !drive) {
                if (n < 1 || n > 65535) return std::nullopt;
                Port p;
                p.kind = Port::Tcp;
                p.host = host;
                p.service = std::to_string(n);
                return p;
            }
        }
        // Device ports of Windows ("LPT1:", "FILE:", "NUL:") are not served.
        if (s.back() == ':') return std::nullopt;
    }
    // A drive is one letter: "2:\\x" is no drive path, and mapped as a relative one.
    const bool letter = (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z');
    bool absolute = s[0] == '/' || (s.size() >= 3 && letter && s[1] == ':' && (s[2] == '\\' || s[2] == '/'));
    if (!absolute && !allowRelative) return std::nullopt;
    std::string path = MapPath(std::string_view(s));
    if (path.empty()) return std::nullopt;
    if (path.back() == '/') return std::nullopt;
    Port p;
    p.kind = Port::File;
    p.path = path;
    return p;
}

DWORD Deliver(const Port& port, const std::string& spoolPath) {
    return port.kind == Port::File ? DeliverToFile(port.path, spoolPath) : DeliverToTcp(port, spoolPath);
}

}  // namespace rx::spool
