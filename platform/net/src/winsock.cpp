// Windows Sockets 2 over POSIX sockets; see rx/winsock2.h.
#include "rx/paths.h"
#include "rx/winsock2.h"

// The macros of rx/winsock2.h; the POSIX calls are wanted here.
#undef select
#undef recvfrom
#undef sendto

#include <net/if.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/wstr.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> g_startups{0};

// errno values at and above this carry a Windows Sockets code that has no
// POSIX counterpart (WSASetLastError): errno = kPrivateErrno + code.
constexpr int kPrivateErrno = 0x40000000;

struct ErrnoMap {
    int posix;
    int wsa;
};

// The first row of a Windows code is also the errno WSASetLastError uses.
constexpr ErrnoMap kErrnoMap[] = {
    {EINTR, WSAEINTR},
    {ENOTSOCK, WSAENOTSOCK},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {EPIPE, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

constexpr int kSysCallFailure = 10107;  // WSASYSCALLFAILURE: no better code

int WsaFromErrno(int e) {
    if (e == 0) return 0;
    if (e >= kPrivateErrno) return e - kPrivateErrno;
    for (const auto& m : kErrnoMap)
        if (m.posix == e) return m.wsa;
    return kSysCallFailure;
}

void SetWsaError(int code) {
    if (code == 0) {
        errno = 0;
        return;
    }
    for (const auto& m : kErrnoMap) {
        if (m.wsa == code) {
            errno = m.posix;
            return;
        }
    }
    errno = kPrivateErrno + code;
}

bool ToFd(SOCKET s, int* fd) {
    if (s > static_cast<SOCKET>(INT_MAX)) {
        errno = ENOTSOCK;
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const BYTE major = LOBYTE(wVersionRequested);
    const BYTE minor = HIBYTE(wVersionRequested);
    if (major < 1) return WSAVERNOTSUPPORTED;
    if (!lpWSAData) return WSAEFAULT;
    // The OS profile can say the network subsystem is not ready (tests).
    if (rx::SystemSetting(u"WinsockReady") == u"0") return WSASYSNOTREADY;
    std::memset(lpWSAData, 0, sizeof(*lpWSAData));
    WORD version = wVersionRequested;
    if (major > 2 || (major == 2 && minor > 2)) version = MAKEWORD(2, 2);
    lpWSAData->wVersion = version;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(lpWSAData->szDescription, sizeof(lpWSAData->szDescription), "%s",
                  "WinSock 2.0 over POSIX sockets");
    std::snprintf(lpWSAData->szSystemStatus, sizeof(lpWSAData->szSystemStatus), "%s", "Running");
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int n = g_startups.load();
    while (n > 0) {
        if (g_startups.compare_exchange_weak(n, n - 1)) return 0;
    }
    SetWsaError(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

int WSAGetLastError() { return WsaFromErrno(errno); }

void WSASetLastError(int iError) { SetWsaError(iError); }

int closesocket(SOCKET s) {
    int fd;
    if (!ToFd(s, &fd)) return SOCKET_ERROR;
    if (::close(fd) != 0) return SOCKET_ERROR;
    return 0;
}

int RxWsRecvFrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    int fd;
    if (!ToFd(s, &fd)) return SOCKET_ERROR;
    if (len < 0 || (len > 0 && !buf) || (from && (!fromlen || *fromlen < 0))) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int type = 0;
    socklen_t typeLen = sizeof(type);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0) return SOCKET_ERROR;
    const bool datagram = type == SOCK_DGRAM;
    // MSG_TRUNC makes the kernel report a datagram's real length, so that
    // one larger than the buffer is seen (on a stream it would discard data).
    const int sysFlags = flags | (datagram ? MSG_TRUNC : 0);
    const socklen_t room = from ? static_cast<socklen_t>(*fromlen) : 0;
    ssize_t n;
    for (;;) {
        socklen_t addrLen = room;
        n = ::recvfrom(fd, buf, static_cast<size_t>(len), sysFlags, from, from ? &addrLen : nullptr);
        if (n >= 0) {
            if (from) *fromlen = static_cast<int>(std::min(addrLen, room));
            break;
        }
        if (errno == EINTR) continue;
        // Windows reports an ICMP port-unreachable on a datagram socket as a
        // reset connection.
        if (datagram && errno == ECONNREFUSED) errno = ECONNRESET;
        return SOCKET_ERROR;
    }
    if (datagram && n > len) {
        // The first len octets are in buf; the rest of the datagram is gone.
        SetWsaError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    return static_cast<int>(n);
}

int RxWsSelect(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!readfds && !writefds && !exceptfds) {
        SetWsaError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) {
        SetWsaError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    fd_set r, w, e;
    if (readfds) r = *readfds;
    if (writefds) w = *writefds;
    if (exceptfds) e = *exceptfds;
    timeval left{};
    if (timeout) left = *timeout;  // Linux counts the copy down on each wait
    for (;;) {
        int rc = ::select(FD_SETSIZE, readfds, writefds, exceptfds, timeout ? &left : nullptr);
        if (rc >= 0) return rc;
        if (errno != EINTR) return SOCKET_ERROR;
        if (readfds) *readfds = r;
        if (writefds) *writefds = w;
        if (exceptfds) *exceptfds = e;
    }
}

namespace {

// The interface index of [Network] MulticastInterface; 0 when none is named
// or it does not exist.
unsigned MulticastInterface() {
    std::ifstream in(rx::StateRoot() + "/system.ini", std::ios::binary);
    if (!in) return 0;
    std::ostringstream ss;
    ss << in.rdbuf();
    rx::IniFile ini = rx::IniFile::Parse(ss.str(), 1252);
    const std::u16string* v = ini.Find(u"Network", u"MulticastInterface");
    if (!v || v->empty()) return 0;
    return if_nametoindex(rx::ToUtf8(*v).c_str());
}

}  // namespace

int RxWsSendTo(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    int fd = -1;
    if (!ToFd(s, &fd)) return SOCKET_ERROR;
    if (to && tolen >= static_cast<int>(sizeof(sockaddr_in6)) && to->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(to);
        if (IN6_IS_ADDR_MC_LINKLOCAL(&a6->sin6_addr) && a6->sin6_scope_id == 0) {
            if (unsigned index = MulticastInterface())
                setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        }
    }
    const ssize_t n = ::sendto(fd, buf, static_cast<size_t>(std::max(len, 0)), flags, to,
                               static_cast<socklen_t>(std::max(tolen, 0)));
    return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}
