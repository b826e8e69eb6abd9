// Delivery of a finished job to its port: a file written whole or not at
// all, raw TCP to "host:port", an LPD queue (RFC 1179), an IPP printer
// (Print-Job over libcurl), or the queue of a print server's shared printer.
// libcurl (and the TLS, Kerberos and LDAP libraries it brings) is loaded when
// an IPP port first takes a job, not with every process that prints: a job
// to a file port maps none of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include <curl/curl.h>

#include "rx/writeerror.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {
namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr int kSendStallSeconds = 120;  // a printer that takes no data for this long fails the job
constexpr int kDrainTimeoutMs = 3000;   // waiting for the printer to close after the job

}  // namespace

DWORD FileError(int err) { return rx::WriteErrorFromErrno(err); }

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

// The job's bytes, read from the spool file the job holds open (and
// locked) from its start, from their beginning: what is delivered does not
// hang on the file's name, which a removal (of the file, or of the whole
// state root) may take away while the job is still to be delivered.
int ReadSpool(int spoolFd) {
    int fd = ::fcntl(spoolFd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// A device file (device set: a USB printer's) takes the job only while it
// is there; no file is ever made in its place.
DWORD DeliverToFile(const std::string& target, int spoolFd, bool device) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dst(target);
    if (device && !fs::exists(dst, ec)) return ERROR_DEV_NOT_EXIST;
    // A link is followed, so that the file it names gets the job.
    if (fs::is_symlink(dst, ec)) {
        fs::path real = fs::weakly_canonical(dst, ec);
        if (ec) return ERROR_PATH_NOT_FOUND;
        dst = real;
    }
    Fd in(ReadSpool(spoolFd));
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
    if (rx::FaultWrite(dst.string())) return fail(ERROR_DISK_FULL);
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

// "host:port", the host bracketed when it holds a colon.
std::string Endpoint(const std::string& host, const std::string& service) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + service;
}

// The state root's [System] TcpPortMap sends an address a printer's port
// names to a listener a test chose, so that tests run side by side without
// fixed ports: "127.0.0.1:9100=127.0.0.1:40123;[::1]:9100=[::1]:40124".
void MapToTestListener(std::string& host, std::string& service) {
    const std::string map = rx::ToUtf8(rx::SystemSetting(u"TcpPortMap"));
    const std::string from = Endpoint(host, service);
    size_t at = 0;
    while (at <= map.size()) {
        size_t end = map.find(';', at);
        std::string entry = map.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? map.size() + 1 : end + 1;
        size_t eq = entry.find('=');
        if (eq == std::string::npos || entry.substr(0, eq) != from) continue;
        std::string to = entry.substr(eq + 1);
        size_t colon = to.rfind(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::string h = to.substr(0, colon);
        if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
        host = h;
        service = to.substr(colon + 1);
        return;
    }
}

// Connects to one of the host's addresses within the timeout; the socket
// is handed over in fd.
DWORD Connect(const Port& port, int& fd) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string host = port.host, service = port.service;
    MapToTestListener(host, service);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) return ERROR_BAD_NETPATH;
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

DWORD DeliverToTcp(const Port& port, int spoolFd) {
    Fd in(ReadSpool(spoolFd));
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

// Sends all of a buffer; a Windows error on failure.
DWORD SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return NetError(errno);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return ERROR_SUCCESS;
}

// The one-byte answer of an LPD daemon: 0 accepts, anything else refuses.
DWORD LpdAck(int fd) {
    char c = 1;
    for (;;) {
        ssize_t r = ::recv(fd, &c, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return ERROR_BROKEN_PIPE;
        return c == 0 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;  // the daemon refused
    }
}

// A name for an LPD control line: letters, digits, '.', '-' and '_' only.
std::string LpdName(std::string s, size_t max, const char* fallback) {
    std::string out;
    for (char c : s)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')
            out += c;
    if (out.size() > max) out.resize(max);
    return out.empty() ? fallback : out;
}

// A name for a protocol's text field: control characters (and DEL) go,
// other characters outside printable ASCII become '?' where the field takes
// ASCII only; cut to at most `max` octets, never inside a character.
std::string FieldText(const std::string& utf8, size_t max, bool asciiOnly) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > utf8.size()) len = utf8.size() - i;
        std::string ch = utf8.substr(i, len);
        i += len;
        if (c < 0x20 || c == 0x7F) continue;
        if (c >= 0x80 && (asciiOnly || len == 1)) ch = "?";
        if (out.size() + ch.size() > max) break;
        out += ch;
    }
    return out;
}

// RFC 1179 "receive job": the control file, then the data file.
DWORD DeliverToLpd(const Port& port, int spoolFd, const std::string& spoolPath, const JobNames& names) {
    // The queue goes into the protocol's command lines: a queue that would
    // add a line or a field is refused.
    if (port.queue.empty() || port.queue.size() > 255) return ERROR_INVALID_PARAMETER;
    for (char c : port.queue)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return ERROR_INVALID_PARAMETER;
    Fd in(ReadSpool(spoolFd));
    if (in.get() < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return ERROR_READ_FAULT;
    char hostBuf[256] = "";
    ::gethostname(hostBuf, sizeof hostBuf - 1);
    const std::string host = LpdName(hostBuf, 31, "localhost");
    // The person who printed (P, at most 31 octets) and the document's name
    // (J, the banner's job name, at most 99 octets).
    const std::string user = LpdName(names.user, 31, "user");
    // The job number: the digits of the spool file's name.
    unsigned number = 0;
    for (char c : std::filesystem::path(spoolPath).filename().string())
        if (c >= '0' && c <= '9') number = (number * 10 + static_cast<unsigned>(c - '0')) % 1000;
    char num[12];
    std::snprintf(num, sizeof num, "%03u", number);
    const std::string data = std::string("dfA") + num + host, control = std::string("cfA") + num + host;
    std::string job = FieldText(names.document, 99, true);
    if (job.empty()) job = data;
    const std::string cf = "H" + host + "\nP" + user + "\nJ" + job + "\nl" + data + "\nU" + data + "\nN" + data + "\n";

    int fd = -1;
    if (DWORD err = Connect(port, fd); err != ERROR_SUCCESS) return err;
    Fd sock(fd);
    auto step = [&](const std::string& line) -> DWORD {
        if (DWORD e = SendAll(sock.get(), line.data(), line.size())) return e;
        return LpdAck(sock.get());
    };
    if (DWORD e = step("\x02" + port.queue + "\n")) return e;
    if (DWORD e = step("\x02" + std::to_string(cf.size()) + " " + control + "\n")) return e;
    if (DWORD e = step(cf + std::string(1, '\0'))) return e;
    if (DWORD e = step("\x03" + std::to_string(static_cast<unsigned long long>(st.st_size)) + " " + data + "\n"))
        return e;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ERROR_READ_FAULT;
        }
        if (n == 0) break;
        if (DWORD e = SendAll(sock.get(), buf, static_cast<size_t>(n))) return e;
    }
    return step(std::string(1, '\0'));
}

// ---- IPP ---------------------------------------------------------------------

void IppAttribute(std::string& out, unsigned char tag, const std::string& name, const std::string& value) {
    out += static_cast<char>(tag);
    out += static_cast<char>(name.size() >> 8);
    out += static_cast<char>(name.size() & 0xFF);
    out += name;
    out += static_cast<char>(value.size() >> 8);
    out += static_cast<char>(value.size() & 0xFF);
    out += value;
}

struct IppBody {
    std::string header;
    size_t sent = 0;
    int fd = -1;
};

size_t IppRead(char* buf, size_t size, size_t n, void* user) {
    auto* body = static_cast<IppBody*>(user);
    size_t want = size * n;
    if (body->sent < body->header.size()) {
        size_t k = std::min(want, body->header.size() - body->sent);
        std::memcpy(buf, body->header.data() + body->sent, k);
        body->sent += k;
        return k;
    }
    for (;;) {
        ssize_t r = ::read(body->fd, buf, want);
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(r);
    }
}

size_t IppWrite(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() < 65536) out->append(data, size * n);
    return size * n;
}

// A Print-Job request with the spool file as its document; the printer's
// certificate is verified for https.
namespace {

// The libcurl calls of the IPP delivery, from the library loaded on first use.
struct Curl {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLcode (*global_init)(long);
};

template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    return fn != nullptr;
}

// Null when the library or one of its calls is missing. Loaded once and kept
// for the life of the process (libcurl's global state is set up once).
const Curl* TheCurl() {
    static Curl api{};
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = nullptr;
        for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"})
            if ((lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        if (!lib) return;
        ok = Bind(lib, "curl_easy_init", api.easy_init) && Bind(lib, "curl_easy_cleanup", api.easy_cleanup) &&
             Bind(lib, "curl_easy_setopt", api.easy_setopt) && Bind(lib, "curl_easy_perform", api.easy_perform) &&
             Bind(lib, "curl_easy_getinfo", api.easy_getinfo) && Bind(lib, "curl_slist_append", api.slist_append) &&
             Bind(lib, "curl_slist_free_all", api.slist_free_all) && Bind(lib, "curl_global_init", api.global_init);
        // curl_easy_init would do this itself, but not safely while other
        // threads start their own first transfer.
        if (ok) ok = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok ? &api : nullptr;
}

}  // namespace

DWORD DeliverToIpp(const Port& port, int spoolFd, const std::string& spoolPath, const JobNames& names) {
    Fd in(ReadSpool(spoolFd));
    if (in.get() < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return ERROR_READ_FAULT;
    std::string uri = port.url;
    if (uri.rfind("https://", 0) == 0)
        uri = "ipps://" + uri.substr(8);
    else if (uri.rfind("http://", 0) == 0)
        uri = "ipp://" + uri.substr(7);
    else
        return ERROR_INVALID_PARAMETER;
    // The job's language, from its first bytes: what the driver wrote is
    // what the printer gets, and the printer is told which it is.
    char head[16] = {};
    ssize_t got = ::pread(in.get(), head, sizeof head, 0);
    const std::string_view first(head, got > 0 ? static_cast<size_t>(got) : 0);
    const char* format = "application/octet-stream";
    if (first.rfind("\x1b%-12345X", 0) == 0 || first.rfind("\x1b" "E", 0) == 0)
        format = "application/vnd.hp-pcl";
    else if (first.rfind("%PDF", 0) == 0)
        format = "application/pdf";
    else if (first.rfind("%!", 0) == 0)
        format = "application/postscript";
    IppBody body;
    body.fd = in.get();
    std::string& h = body.header;
    h = std::string("\x01\x01\x00\x02\x00\x00\x00\x01", 8);  // IPP 1.1, Print-Job, request 1
    h += '\x01';                                              // operation attributes
    IppAttribute(h, 0x47, "attributes-charset", "utf-8");
    IppAttribute(h, 0x48, "attributes-natural-language", "en");
    IppAttribute(h, 0x45, "printer-uri", uri);
    // The person's and the document's names (name values: UTF-8, at most
    // 255 octets).
    const std::string user = FieldText(names.user, 255, false), job = FieldText(names.document, 255, false);
    IppAttribute(h, 0x42, "requesting-user-name", user.empty() ? "user" : user);
    IppAttribute(h, 0x42, "job-name", job.empty() ? std::filesystem::path(spoolPath).filename().string() : job);
    IppAttribute(h, 0x49, "document-format", format);
    h += '\x03';  // end of attributes

    const Curl* api = TheCurl();
    if (!api) {
        OutputDebugStringA("spooler: libcurl cannot be loaded, so IPP ports cannot take jobs\n");
        return ERROR_MOD_NOT_FOUND;
    }
    CURL* curl = api->easy_init();
    if (!curl) return ERROR_NOT_ENOUGH_MEMORY;
    std::unique_ptr<CURL, void (*)(CURL*)> guard(curl, api->easy_cleanup);
    curl_slist* headers = api->slist_append(nullptr, "Content-Type: application/ipp");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headers, api->slist_free_all);
    std::string answer;
    api->easy_setopt(curl, CURLOPT_URL, port.url.c_str());
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(curl, CURLOPT_POST, 1L);
    api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    api->easy_setopt(curl, CURLOPT_READFUNCTION, IppRead);
    api->easy_setopt(curl, CURLOPT_READDATA, &body);
    api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(h.size() + st.st_size));
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, IppWrite);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kSendStallSeconds));
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = api->easy_perform(curl);
    if (rc == CURLE_COULDNT_CONNECT) return ERROR_CONNECTION_REFUSED;
    if (rc == CURLE_COULDNT_RESOLVE_HOST) return ERROR_BAD_NETPATH;
    if (rc == CURLE_OPERATION_TIMEDOUT) return ERROR_TIMEOUT;
    if (rc != CURLE_OK) return ERROR_WRITE_FAULT;
    long http = 0;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http);
    const unsigned status =
        answer.size() >= 8 ? (static_cast<unsigned char>(answer[2]) << 8) | static_cast<unsigned char>(answer[3]) : 0xFFFF;
    if (http == 200 && status < 0x0100) return ERROR_SUCCESS;  // successful-ok and its kin
    char note[128];
    std::snprintf(note, sizeof note, "spooler: IPP printer answered HTTP %ld, status 0x%04x\n", http, status);
    OutputDebugStringA(note);
    return ERROR_WRITE_FAULT;
}

// ---- a print server's queue --------------------------------------------------------

// Spools the job into the server's queue: a child process takes the
// server's state root and prints the spool file to the printer shared
// under that name, so that the server delivers it to its own port.
DWORD DeliverToServer(const Port& port, int spoolFd, const JobNames& names) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (pid == 0) {
        ::close(fds[0]);
        DWORD err = ServerJob(port, spoolFd, names);
        (void)!::write(fds[1], &err, sizeof err);
        ::_exit(0);
    }
    ::close(fds[1]);
    DWORD err = ERROR_BAD_NETPATH;
    while (::read(fds[0], &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return err;
}

}  // namespace

// In the child of DeliverToServer: the server's side of the job.
DWORD ServerJob(const Port& port, int spoolFd, const JobNames& names) {
    ::setenv("RX_ROOT", port.path.c_str(), 1);
    ResetStateRoot();
    Fd in(ReadSpool(spoolFd));
    if (in.get() < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    std::u16string printer;
    {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        if (sp.Stopped()) return RPC_S_SERVER_UNAVAILABLE;
        const std::string share = sql::Fold(FromUtf8(port.queue));
        for (const auto& p : StorePrinters(sp.Database()))
            if ((p.attributes & PRINTER_ATTRIBUTE_SHARED) && sql::Fold(p.share) == share) printer = p.name;
    }
    if (printer.empty()) return ERROR_INVALID_PRINTER_NAME;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printer.data(), &h, &use)) return GetLastError();
    // The document keeps its name in the server's queue.
    std::u16string doc = names.document.empty() ? u"Remote job" : FromUtf8(names.document);
    DOC_INFO_1W di{doc.data(), nullptr, nullptr};
    DWORD err = ERROR_SUCCESS;
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di))) err = GetLastError();
    char buf[65536];
    while (err == ERROR_SUCCESS) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = ERROR_READ_FAULT;
        if (n <= 0) break;
        DWORD written = 0;
        if (!WritePrinter(h, buf, static_cast<DWORD>(n), &written)) err = GetLastError();
    }
    if (err == ERROR_SUCCESS && !EndDocPrinter(h)) err = GetLastError();
    if (err != ERROR_SUCCESS) AbortPrinter(h);
    ClosePrinter(h);
    return err;
}

DWORD Deliver(const Port& port, int spoolFd, const std::string& spoolPath, const JobNames& names) {
    // A job of no bytes (one that made a form sends its pages into the
    // form's file, one that could make none sends nothing) has nothing for
    // the port, whatever its kind: the port is not opened, so a file there
    // is left as it was (never replaced by an empty one, and none is made),
    // a device or a printer on the network is not woken with a job of
    // nothing.
    struct stat spooled {};
    if (::fstat(spoolFd, &spooled) == 0 && S_ISREG(spooled.st_mode) && spooled.st_size == 0) return ERROR_SUCCESS;
    switch (port.kind) {
    case Port::File: return DeliverToFile(port.path, spoolFd, port.device);
    case Port::Tcp: return DeliverToTcp(port, spoolFd);
    case Port::Lpr: return DeliverToLpd(port, spoolFd, spoolPath, names);
    case Port::Ipp: return DeliverToIpp(port, spoolFd, spoolPath, names);
    case Port::Server: return DeliverToServer(port, spoolFd, names);
    }
    return ERROR_UNKNOWN_PORT;
}

}  // namespace rx::spool
