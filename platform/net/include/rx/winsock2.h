// Windows Sockets 2 over POSIX sockets.
//
// The socket address records are the POSIX ones (sockaddr, sockaddr_in of
// 16 octets, sockaddr_in6 of 28 octets, sockaddr_storage, addrinfo), which
// have the Windows sizes. Address families are the POSIX values: AF_INET is
// 2 as on Windows, but AF_INET6 is 10 here (23 on Windows); code names the
// constant, never the number.
//
// SOCKET is an unsigned pointer-sized value holding the file descriptor;
// INVALID_SOCKET is its all-ones value, which is what a failed POSIX
// socket() (-1) becomes when stored in a SOCKET.
//
// Calls that behave alike on both systems are the POSIX functions
// themselves and take the Windows argument forms unchanged: socket, bind,
// setsockopt (SO_BROADCAST, SO_RCVBUF, ...), getsockname,
// getaddrinfo, freeaddrinfo, inet_addr, htons and friends. A failed call
// leaves errno, which WSAGetLastError reports as the Windows error code.
//
// Calls with Windows behaviour of their own:
//   recvfrom (the Windows signature, with an int* address length; a macro
//     maps it to RxWsRecvFrom) reads a datagram that is larger than the
//     buffer as Windows does: the call fails with WSAEMSGSIZE, the buffer
//     holds the first octets and the rest of the datagram is dropped. An
//     ICMP port-unreachable report arrives as WSAECONNRESET.
//   select ignores its first argument, as Windows does (a macro maps it to
//     RxWsSelect), and leaves the time-out record unchanged. The fd_set is
//     the POSIX one: only sockets below FD_SETSIZE can be put into it.
//   sendto (a macro maps it to RxWsSendTo) sends a link-local multicast
//     datagram out of the interface the state root names (below).
//   closesocket, WSAStartup, WSACleanup, WSAGetLastError, WSASetLastError.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "rx/wintypes.h"

using SOCKET = UINT_PTR;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using SOCKADDR_IN6 = sockaddr_in6;
using PSOCKADDR_IN6 = sockaddr_in6*;
using SOCKADDR_STORAGE = sockaddr_storage;
using IN_ADDR = in_addr;
using IN6_ADDR = in6_addr;
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;
using TIMEVAL = timeval;

static_assert(sizeof(sockaddr_in) == 16);
static_assert(sizeof(sockaddr_in6) == 28);

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Windows Sockets error codes.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Starts Windows Sockets for the caller (counted; each successful call
// needs one WSACleanup). Versions 1.0 to 2.2 are offered; the result is the
// Windows error code itself (0 on success): WSAVERNOTSUPPORTED for a
// version below 1.0, WSAEFAULT for a null record.
RXAPI int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// SOCKET_ERROR with WSANOTINITIALISED when not started.
RXAPI int WSACleanup();
// The calling thread's last Windows Sockets error.
RXAPI int WSAGetLastError();
RXAPI void WSASetLastError(int iError);

RXAPI int closesocket(SOCKET s);

// Windows recvfrom (see above).
RXAPI int RxWsRecvFrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
#define recvfrom(s, buf, len, flags, from, fromlen) \
    RxWsRecvFrom((s), (buf), (len), (flags), (from), (fromlen))

// Windows sendto. A datagram to a link-local multicast group (ff02::/16)
// with scope id 0 leaves by the interface that the state root's system.ini
// names ([Network] MulticastInterface, e.g. "br0"; IPV6_MULTICAST_IF), since
// Linux sends such a group out of one interface only; without the setting
// the kernel chooses. The limited broadcast 255.255.255.255 leaves by the
// default route, as Linux does.
RXAPI int RxWsSendTo(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
#define sendto(s, buf, len, flags, to, tolen) RxWsSendTo((s), (buf), (len), (flags), (to), (tolen))

// Windows select: nfds is ignored; the time-out (null: wait for ever) is
// not changed; an interrupted wait goes on for the time that remains.
RXAPI int RxWsSelect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
#define select(nfds, readfds, writefds, exceptfds, timeout) \
    RxWsSelect((nfds), (readfds), (writefds), (exceptfds), (timeout))
