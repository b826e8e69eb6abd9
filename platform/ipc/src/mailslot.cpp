// Mailslots over Unix stream sockets carrying length-prefixed frames.
//
// A frame is a 32-bit little-endian length followed by that many bytes; one
// frame is one message. The server takes no thread of its own: every call on
// its handle first accepts waiting writers and moves complete frames from
// their connections into the message queue ("pumping").
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "objects.h"

namespace rx::ipc {
namespace {

// The queue limits are tested before more is read, not against the size of the coming message.
// With 255 MiB queued, a 64 MiB message is still taken and the queue then stands at 319 MiB.
constexpr size_t kMaxConnections = 256;            // writers connected at once
constexpr size_t kQueueBytesLimit = 256u << 20;    // bytes waiting to be read
constexpr size_t kQueueCountLimit = 65536;         // messages waiting to be read
constexpr size_t kChunk = 64 * 1024;               // growth step of a message buffer
// Keeps one busy writer from holding up a call on the server: a 64 MiB message needs at least 16
// pumps, and its partial state waits in the Conn between them.
constexpr size_t kPumpBudget = 4u << 20;           // bytes read per writer per pump
constexpr int kSendTimeoutSeconds = 10;            // a writer never blocks longer

// One path component of a mailslot name as a file name: ASCII letters are
// folded to lower case (mailslot names ignore case), letters, digits, '-'
// and '_' are kept and every other byte becomes %XX. Dots are escaped too,
// so the ".sock" and ".lock" suffixes of the files never collide.
std::string EscapeComponent(std::string_view comp) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: for values from 0x80 up, a signed char would make c >> 4 a
    // negative index into hex.
    for (unsigned char c : comp) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Folds ASCII letters only, the same rule EscapeComponent applies to the components after
// "mailslot".
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Location of a mailslot's files: its folder and the base name of its
// socket ("<base>.sock") and lock file ("<base>.lock").
struct SlotPath {
    std::string folder;
    std::string base;
    std::string Socket() const { return folder + "/" + base + ".sock"; }
    std::string Lock() const { return folder + "/" + base + ".lock"; }
};

// "\\.\mailslot\a\b" -> <root>/ipc/mailslot/a, base "b". Sets the last
// error and returns false for a name that is not a local mailslot name.
bool ResolveName(std::string_view name, bool client, SlotPath& out) {
    if (name.size() < 3 || name[0] != '\\' || name[1] != '\\') {
        SetLastError(client ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
        return false;
    }
    size_t hostEnd = name.find('\\', 2);
    if (hostEnd == std::string_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (name.substr(2, hostEnd - 2) != ".") {
        // A domain ("\\*\...", "\\domain\...") or another machine.
        SetLastError(client ? ERROR_BAD_NETPATH : ERROR_INVALID_NAME);
        return false;
    }
    std::string_view rest = name.substr(hostEnd + 1);
    std::vector<std::string_view> parts;
    while (true) {
        size_t sep = rest.find('\\');
        // When sep is npos, substr takes the whole remainder, so the last component is stored
        // before the loop ends. A trailing or doubled backslash yields an empty part, which is
        // refused further down.
        parts.push_back(rest.substr(0, sep));
        if (sep == std::string_view::npos) break;
        rest = rest.substr(sep + 1);
    }
    // A bare "\\.\mailslot" has one part and names no slot, so at least one component must follow.
    if (parts.size() < 2 || !IEquals(parts[0], "mailslot")) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Counts the bytes of the whole name, prefix included, and before escaping; the escaped file
    // path may be longer.
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::vector<std::string> folders;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        folders.push_back(EscapeComponent(parts[i]));
    }
    std::string top = IpcFolder("mailslot");
    if (top.empty()) {
        SetErrno(errno);
        return false;
    }
    out.base = folders.back();
    folders.pop_back();
    // Only a server creates the folders. A client leaves the disk untouched, and its connect then
    // fails because the path does not exist.
    if (!client && !MakeFolders(top, folders)) {
        SetErrno(errno);
        return false;
    }
    out.folder = top;
    for (const std::string& f : folders) out.folder += "/" + f;
    return true;
}

// A socket address for a path; a path too long for sun_path is reached
// through the folder's descriptor under /proc/self/fd.
class UnixAddress {
public:
    UnixAddress() = default;
    UnixAddress(const UnixAddress&) = delete;
    UnixAddress& operator=(const UnixAddress&) = delete;
    ~UnixAddress() {
        if (dirfd_ >= 0) ::close(dirfd_);
    }
    bool Set(const std::string& folder, const std::string& leaf) {
        std::memset(&sa_, 0, sizeof sa_);
        sa_.sun_family = AF_UNIX;
        std::string path = folder + "/" + leaf;
        // The test is >= because the terminating null must fit too: with the 108-byte sun_path of
        // Linux, a path of 107 bytes is the longest used directly.
        if (path.size() >= sizeof sa_.sun_path) {
            dirfd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirfd_ < 0) return false;
            path = "/proc/self/fd/" + std::to_string(dirfd_) + "/" + leaf;
            // The short form depends on the leaf alone, however deep the folder lies; a leaf that
            // still does not fit fails here. errno is set by hand because no system call has
            // failed and the callers report errno.
            if (path.size() >= sizeof sa_.sun_path) {
                errno = ENAMETOOLONG;
                return false;
            }
        }
        std::memcpy(sa_.sun_path, path.c_str(), path.size() + 1);
        len_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return true;
    }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&sa_); }
    socklen_t Length() const { return len_; }

private:
    sockaddr_un sa_{};
    socklen_t len_ = 0;
    int dirfd_ = -1;
};

// Two locks share the work. state_ guards the fields, and Pump, ReadFrom and QueueFull expect it
// to be held. readers_ is held for a whole Read, including its wait, so readers take turns. Where
// both are needed, readers_ comes first. Without a thread of its own, the server sees new data
// only while Info or Read runs.
class MailslotServer final : public Object {
public:
    MailslotServer(DWORD maxSize, DWORD readTimeout) : maxSize_(maxSize), readTimeout_(readTimeout) {}
    ~MailslotServer() override { Close(); }

    // Takes the name first and touches the socket file only afterwards. A failure part way leaves
    // the members as they are, and Close then undoes just what was reached.
    bool Create(const SlotPath& path) {
        lockPath_ = path.Lock();
        // The flock belongs to this open file description: a second server is refused even within
        // the same process, and the kernel drops the lock when a process dies. O_CLOEXEC keeps a
        // program started by exec from holding the name on.
        lock_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0) return Fail(errno);
        if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return false;
            }
            return Fail(errno);
        }
        // We hold the name: a socket file left by a server that died is stale.
        std::string leaf = path.base + ".sock";
        // bind fails with EADDRINUSE when the file exists, so the old one has to go first. This is
        // right only under the lock; without it, the socket of a running server would be removed.
        socketPath_ = path.Socket();
        ::unlink(socketPath_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listen_ < 0) return Fail(errno);
        UnixAddress addr;
        if (!addr.Set(path.folder, leaf)) return Fail(errno);
        if (::bind(listen_, addr.Get(), addr.Length()) != 0) return Fail(errno);
        // From here on Close removes the socket file. A Create that lost the race for the name
        // never gets this far, so its Close leaves the other server's socket in place.
        bound_ = true;
        // Done before listen: until then a connect is refused, so no writer gets in while the file
        // still has the mode the umask gave it.
        if (::chmod(socketPath_.c_str(), 0600) != 0) return Fail(errno);
        if (::listen(listen_, 128) != 0) return Fail(errno);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) return Fail(errno);
        return true;
    }

    // Works in two steps. A reader may sit in poll holding readers_, so taking that lock first
    // could wait for ever; the flag and the eventfd are set under state_ alone, and only then does
    // Close wait for the reader to leave. A second call, such as the destructor's, returns at the
    // flag.
    void Close() override {
        {
            std::lock_guard<std::mutex> g(state_);
            if (closed_) return;
            closed_ = true;
            if (wake_ >= 0) {
                // Nothing reads the eventfd, so it stays readable, and a reader that reaches poll
                // only after this write wakes at once as well.
                uint64_t one = 1;
                [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
            }
        }
        // A reader waiting in poll wakes up, sees the flag and leaves.
        std::lock_guard<std::mutex> r(readers_);
        std::lock_guard<std::mutex> g(state_);
        // Both locks are held now, so no poll of a reader still uses these descriptors.
        for (Conn& c : conns_) ::close(c.fd);
        conns_.clear();
        queue_.clear();
        queued_ = 0;
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
        // The socket file goes before the lock is released. In the other order a new server could
        // take the name and bind, and this unlink would delete its socket. The lock file itself
        // stays on disk, so that later servers lock the same inode.
        if (bound_) ::unlink(socketPath_.c_str());
        bound_ = false;
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
        if (lock_ >= 0) ::close(lock_);  // releases the name
        lock_ = -1;
    }

    BOOL Info(LPDWORD maxSize, LPDWORD nextSize, LPDWORD count, LPDWORD timeout) {
        std::lock_guard<std::mutex> g(state_);
        if (closed_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Pumps first so the figures include what writers have already sent. Messages still
        // arriving in part are not counted.
        Pump();
        if (maxSize) *maxSize = maxSize_;
        // A waiting empty message gives 0, which differs from MAILSLOT_NO_MESSAGE.
        if (nextSize) *nextSize = queue_.empty() ? MAILSLOT_NO_MESSAGE : static_cast<DWORD>(queue_.front().size());
        if (count) *count = static_cast<DWORD>(queue_.size());
        if (timeout) *timeout = readTimeout_;
        return TRUE;
    }

    BOOL SetTimeout(DWORD timeout) {
        std::lock_guard<std::mutex> g(state_);
        if (closed_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A Read already waiting picks up the new value when its poll next returns; the change
        // does not wake it.
        readTimeout_ = timeout;
        return TRUE;
    }

    // Each pass pumps, then takes the front message or waits for a descriptor to become ready. The
    // message leaves the queue only after it has been copied, so a failed call loses nothing. An
    // empty message succeeds with a count of 0, even with a null buffer.
    BOOL Read(void* buffer, DWORD size, LPDWORD read) {
        if (read) *read = 0;
        std::lock_guard<std::mutex> r(readers_);
        using Clock = std::chrono::steady_clock;
        Clock::time_point start = Clock::now();
        std::vector<pollfd> fds;
        for (;;) {
            DWORD timeout;
            {
                std::lock_guard<std::mutex> g(state_);
                if (closed_) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return FALSE;
                }
                Pump();
                if (!queue_.empty()) {
                    std::vector<uint8_t>& msg = queue_.front();
                    if (msg.size() > size) {
                        SetLastError(ERROR_INSUFFICIENT_BUFFER);
                        return FALSE;
                    }
                    if (!msg.empty()) {
                        if (!buffer) {
                            SetLastError(ERROR_INVALID_PARAMETER);
                            return FALSE;
                        }
                        std::memcpy(buffer, msg.data(), msg.size());
                    }
                    if (read) *read = static_cast<DWORD>(msg.size());
                    // queued_ must drop by the same size ReadFrom added; otherwise QueueFull would
                    // drift and in time stop all reading.
                    queued_ -= msg.size();
                    queue_.pop_front();
                    return TRUE;
                }
                timeout = readTimeout_;
                // The set is copied under state_ and polled without it, so Info, SetTimeout and
                // Close can run during the wait. It is rebuilt on every pass because pumping adds
                // and drops connections.
                fds.clear();
                fds.push_back({listen_, POLLIN, 0});
                fds.push_back({wake_, POLLIN, 0});
                for (const Conn& c : conns_) fds.push_back({c.fd, POLLIN, 0});
            }
            // -1 lets poll wait without limit. The result of poll is not examined: whatever ended
            // the wait, the next pass pumps and checks the flag, the queue and the clock again.
            int waitMs = -1;
            if (timeout != MAILSLOT_WAIT_FOREVER) {
                auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                // With a time-out of 0 this is true on the first pass, so the call pumps once and
                // returns without waiting.
                if (spent >= static_cast<long long>(timeout)) {
                    SetLastError(ERROR_SEM_TIMEOUT);
                    return FALSE;
                }
                // The cap of one minute keeps the value within int, as a DWORD time-out may exceed
                // INT_MAX. A time-out of 90000 ms becomes a wait of 60000 ms and then one of about
                // 30000.
                waitMs = static_cast<int>(std::min<long long>(timeout - spent, 1000 * 60));
            }
            ::poll(fds.data(), fds.size(), waitMs);
        }
    }

private:
    // Progress of one writer's current frame, kept across pumps because a frame may arrive in
    // pieces. Destroying a Conn does not close fd, which lets the vector move entries freely;
    // whoever removes one must close it first.
    struct Conn {
        int fd = -1;
        uint8_t header[4] = {};
        size_t headerHave = 0;
        bool inBody = false;
        std::vector<uint8_t> body;
        size_t need = 0;
        size_t have = 0;
    };

    bool Fail(int err) {
        SetErrno(err);
        return false;
    }

    // A maximum of 0 means the general limit, and a larger maximum than that is cut to it.
    size_t Limit() const {
        return maxSize_ == 0 ? RX_MAILSLOT_SIZE_LIMIT : std::min<size_t>(maxSize_, RX_MAILSLOT_SIZE_LIMIT);
    }

    bool QueueFull() const { return queued_ >= kQueueBytesLimit || queue_.size() >= kQueueCountLimit; }

    // Accepts first and reads second, so a message from a writer that has just connected can be
    // queued in the same call. The descriptors are non-blocking, so neither part waits.
    void Pump() {
        for (;;) {
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // A signal or a client that gave up before being accepted says nothing about the
                // others waiting; other errors, above all EAGAIN for an empty backlog, end the
                // accepting.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            // SO_PEERCRED reports the identity the kernel recorded when the writer connected, not
            // something the writer sends.
            ucred cred{};
            socklen_t len = sizeof cred;
            bool ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
                      cred.uid == ::geteuid() && conns_.size() < kMaxConnections;
            if (!ok) {
                ::close(fd);  // another user's writer, or too many writers
                continue;
            }
            Conn c;
            c.fd = fd;
            conns_.push_back(std::move(c));
        }
        for (auto it = conns_.begin(); it != conns_.end();) {
            // What is not read stays in the socket buffers. Once those fill up, the writers block
            // in their sends until messages are read here or their send time-out expires.
            if (QueueFull()) break;
            if (ReadFrom(*it)) {
                ++it;
            } else {
                ::close(it->fd);
                // erase returns the following element, so the iterator moves on by itself in this
                // branch.
                it = conns_.erase(it);
            }
        }
    }

    // Moves what one writer has sent into the queue; false when the
    // connection is to be dropped (closed by the writer, a read error, or a
    // frame larger than the mailslot takes; a partial frame is discarded).
    bool ReadFrom(Conn& c) {
        size_t budget = kPumpBudget;
        while (budget > 0 && !QueueFull()) {
            ssize_t n;
            if (!c.inBody) {
                n = ::recv(c.fd, c.header + c.headerHave, sizeof c.header - c.headerHave, 0);
                // 0 means the writer has closed, and the connection is dropped; recv hands out all
                // buffered data before that. Would-block and EINTR just mean nothing more for now,
                // so the connection is kept.
                if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                c.headerHave += static_cast<size_t>(n);
                if (c.headerHave < sizeof c.header) continue;
                c.headerHave = 0;
                // Low byte first: 02 01 00 00 gives 258. The casts come before the shifts because
                // a byte of 0x80 or more shifted by 24 would overflow int.
                size_t length = static_cast<size_t>(c.header[0]) | static_cast<size_t>(c.header[1]) << 8 |
                                static_cast<size_t>(c.header[2]) << 16 | static_cast<size_t>(c.header[3]) << 24;
                // Checked before any body memory is reserved. The stream has no marker to resume
                // at after a refused frame, so the whole connection goes.
                if (length > Limit()) return false;
                c.need = length;
                c.have = 0;
                c.body.clear();
                c.inBody = true;
            } else {
                size_t want = std::min(c.need - c.have, kChunk);
                if (want > 0) {
                    // The buffer grows with the data received, at most one chunk ahead, so a
                    // header announcing 64 MiB does not by itself reserve that much.
                    if (c.body.size() < c.have + want) c.body.resize(c.have + want);
                    n = ::recv(c.fd, c.body.data() + c.have, want, 0);
                    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                    c.have += static_cast<size_t>(n);
                    budget -= std::min(budget, static_cast<size_t>(n));
                }
            }
            // An empty frame completes here in the same pass as its header. It must not reach the
            // body recv, since a request for 0 bytes returns 0 and would look like a closed
            // writer.
            if (c.inBody && c.have == c.need) {
                c.body.resize(c.need);
                queued_ += c.need;
                queue_.push_back(std::move(c.body));
                c.body = {};
                c.inBody = false;
            }
        }
        return true;
    }

    std::mutex state_;
    std::mutex readers_;
    bool closed_ = false;
    bool bound_ = false;
    DWORD maxSize_;
    DWORD readTimeout_;
    int listen_ = -1;
    int wake_ = -1;
    int lock_ = -1;
    std::string socketPath_;
    std::string lockPath_;
    std::vector<Conn> conns_;
    std::deque<std::vector<uint8_t>> queue_;
    // Sum of the sizes of the messages in queue_, changed together with it under state_.
    size_t queued_ = 0;
};

// One connection to a server. lock_ is held for a whole frame, so threads sharing a handle cannot
// mix their bytes, and Close waits for a running Write.
class MailslotClient final : public Object {
public:
    ~MailslotClient() override { Close(); }

    bool Open(const SlotPath& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return Fail(errno);
        timeval tv{kSendTimeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        UnixAddress addr;
        if (!addr.Set(path.folder, path.base + ".sock")) return Fail(errno);
        int rc;
        do {
            rc = ::connect(fd_, addr.Get(), addr.Length());
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            int err = errno;
            // ENOENT means there is no socket file, ECONNREFUSED that a file exists but nobody
            // listens on it, as after a server died. Both amount to no server holding the name.
            if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return false;
            }
            return Fail(err);
        }
        return true;
    }

    void Close() override {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Sends header and body as one stream of size + 4 bytes, repeating until all of it is taken.
    // Success means the kernel has accepted the frame, not that the server has read it.
    BOOL Write(const void* data, DWORD size, LPDWORD written) {
        if (written) *written = 0;
        if (size > RX_MAILSLOT_SIZE_LIMIT || (size > 0 && !data)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0 || broken_) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        uint8_t header[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
        iovec iov[2] = {{header, sizeof header}, {const_cast<void*>(data), size}};
        size_t total = sizeof header + size, sent = 0;
        while (sent < total) {
            msghdr msg{};
            iovec part[2];
            int count = 0;
            // Finds where to resume after a partial send. With a 10-byte message and 6 bytes sent,
            // the 4 header bytes are skipped and the body continues at offset 2 with 8 bytes left.
            // The body entry of an empty message has length 0 and is skipped too.
            size_t skip = sent;
            for (const iovec& v : iov) {
                if (skip >= v.iov_len) {
                    skip -= v.iov_len;
                    continue;
                }
                part[count].iov_base = static_cast<uint8_t*>(v.iov_base) + skip;
                part[count].iov_len = v.iov_len - skip;
                skip = 0;
                ++count;
            }
            msg.msg_iov = part;
            msg.msg_iovlen = static_cast<size_t>(count);
            // MSG_NOSIGNAL turns a vanished server into an EPIPE error; without it SIGPIPE would
            // by default end the process.
            ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Part of a frame may have gone out: the connection cannot
                // carry another message.
                broken_ = true;
                // An expired SO_SNDTIMEO shows up as EAGAIN, which is reported as a time-out.
                // Later writes on this handle fail with ERROR_BROKEN_PIPE because of the flag.
                SetErrno(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
                return FALSE;
            }
            sent += static_cast<size_t>(n);
        }
        // Counts the message bytes without the header, and is set only when the whole frame has
        // gone; a failed write leaves it at 0.
        if (written) *written = size;
        return TRUE;
    }

private:
    bool Fail(int err) {
        SetErrno(err);
        return false;
    }

    std::mutex lock_;
    int fd_ = -1;
    bool broken_ = false;
};

HANDLE CreateServer(const std::string& name, DWORD maxSize, DWORD timeout) {
    SlotPath path;
    if (!ResolveName(name, false, path)) return INVALID_HANDLE_VALUE;
    auto server = std::make_shared<MailslotServer>(maxSize, timeout);
    if (!server->Create(path)) {
        // Kept across the cleanup so the caller sees the reason Create gave, such as
        // ERROR_ALREADY_EXISTS.
        DWORD err = GetLastError();
        server->Close();
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = AddObject(std::move(server));
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE OpenClient(const std::string& name) {
    SlotPath path;
    if (!ResolveName(name, true, path)) return INVALID_HANDLE_VALUE;
    auto client = std::make_shared<MailslotClient>();
    // The destructor closes the socket of a failed client when the pointer goes out of scope.
    if (!client->Open(path)) return INVALID_HANDLE_VALUE;
    HANDLE h = AddObject(std::move(client));
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

}  // namespace
}  // namespace rx::ipc

using rx::ipc::Find;
using rx::ipc::MailslotClient;
using rx::ipc::MailslotServer;

HANDLE CreateMailslotW(LPCWSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout, LPSECURITY_ATTRIBUTES) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return rx::ipc::CreateServer(rx::ipc::NameUtf8(lpName), nMaxMessageSize, lReadTimeout);
}

// The bytes of the name are used as they are, whereas CreateMailslotW passes its name through
// NameUtf8 first.
HANDLE CreateMailslotA(LPCSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout, LPSECURITY_ATTRIBUTES) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return rx::ipc::CreateServer(lpName, nMaxMessageSize, lReadTimeout);
}

BOOL GetMailslotInfo(HANDLE hMailslot, LPDWORD lpMaxMessageSize, LPDWORD lpNextSize, LPDWORD lpMessageCount,
                     LPDWORD lpReadTimeout) {
    auto server = Find<MailslotServer>(hMailslot);
    if (!server) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return server->Info(lpMaxMessageSize, lpNextSize, lpMessageCount, lpReadTimeout);
}

BOOL SetMailslotInfo(HANDLE hMailslot, DWORD lReadTimeout) {
    auto server = Find<MailslotServer>(hMailslot);
    if (!server) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return server->SetTimeout(lReadTimeout);
}

BOOL RxMailslotRead(HANDLE hMailslot, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                    LPOVERLAPPED lpOverlapped) {
    auto server = Find<MailslotServer>(hMailslot);
    // Overlapped calls are refused, not run synchronously. The count is cleared here because Read,
    // which otherwise does it, is not reached.
    if (!server || lpOverlapped) {
        if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
        SetLastError(server ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return server->Read(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead);
}

HANDLE RxMailslotOpenW(LPCWSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return rx::ipc::OpenClient(rx::ipc::NameUtf8(lpFileName));
}

HANDLE RxMailslotOpenA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return rx::ipc::OpenClient(lpFileName);
}

BOOL RxMailslotWrite(HANDLE hMailslot, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                     LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    auto client = Find<MailslotClient>(hMailslot);
    // Same rule as in RxMailslotRead: a bad handle is reported ahead of an unsupported overlapped
    // request, and the count is 0 in either case.
    if (!client || lpOverlapped) {
        if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
        SetLastError(client ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return client->Write(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten);
}
