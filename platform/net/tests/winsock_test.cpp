// Windows Sockets behaviour of the net stand-in, on loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "rx/winsock2.h"

namespace {

// A UDP socket bound to 127.0.0.1 on a free port.
struct LoopSocket {
    SOCKET s = INVALID_SOCKET;
    sockaddr_in addr{};
    LoopSocket() {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port. The getsockname call below writes the chosen
        // one back into addr, which SendTo and the port checks in the tests rely on.
        addr.sin_port = 0;
        // ADD_FAILURE marks the test as failed without ending it, so the test body still runs. If
        // only bind failed, s is still valid and the destructor closes it.
        if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            ADD_FAILURE() << "loopback socket: error " << WSAGetLastError();
            return;
        }
        socklen_t len = sizeof(addr);
        getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~LoopSocket() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
    int SendTo(const LoopSocket& to, const std::vector<char>& data) const {
        return static_cast<int>(sendto(s, data.data(), static_cast<int>(data.size()), 0,
                                       reinterpret_cast<const sockaddr*>(&to.addr), sizeof(to.addr)));
    }
};

// True only when select reports the one socket ready within usec microseconds; a timeout (0) and
// an error both give false. The count of 0 works only because this select ignores it, which
// SelectIgnoresCountAndKeepsTimeout checks.
bool Readable(SOCKET s, long usec) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<int>(s), &set);
    timeval tv{0, usec};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

}  // namespace

TEST(Winsock, StartupAndCleanupAreCounted) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    // A request above 2.2 succeeds and is answered with 2.2, whereas 0.9 below is refused.
    EXPECT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), nullptr), WSAEFAULT);
    // Only the two successful startups count, so two cleanups succeed and the third finds nothing
    // left to release.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Winsock, LastErrorKeepsCodesWithAndWithoutPosixCounterpart) {
    WSASetLastError(WSANOTINITIALISED);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSASetLastError(WSAECONNRESET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    WSASetLastError(0);
    EXPECT_EQ(WSAGetLastError(), 0);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(socket(AF_INET, 12345, 0), -1);
    EXPECT_NE(WSAGetLastError(), 0);
}

TEST(Winsock, OversizeDatagramFailsWithMsgSizeAndIsDropped) {
    LoopSocket a, b;
    // Three datagrams queue up in order: one larger than the 4096-byte buffer, one that fits
    // exactly and one far smaller. The different fill letters show which one each read returned.
    ASSERT_EQ(a.SendTo(b, std::vector<char>(5000, 'x')), 5000);
    ASSERT_EQ(a.SendTo(b, std::vector<char>(4096, 'y')), 4096);
    ASSERT_EQ(a.SendTo(b, std::vector<char>(10, 'z')), 10);
    ASSERT_TRUE(Readable(b.s, 500000));

    std::vector<char> buf(4096);
    // Larger than a sockaddr_in, so the check on fromLen proves that the call stored the real
    // address length even though it failed.
    sockaddr_in6 from{};
    int fromLen = sizeof(from);
    EXPECT_EQ(recvfrom(b.s, buf.data(), 4096, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(buf[4095], 'x');
    EXPECT_EQ(fromLen, static_cast<int>(sizeof(sockaddr_in)));
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&from)->sin_port, a.addr.sin_port);

    // A datagram that fills the buffer exactly is whole.
    fromLen = sizeof(from);
    // Reading 'y' here shows that the other 904 bytes of the first datagram (5000 - 4096) were
    // discarded, not kept for the next read.
    EXPECT_EQ(recvfrom(b.s, buf.data(), 4096, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 4096);
    EXPECT_EQ(buf[4095], 'y');
    fromLen = sizeof(from);
    EXPECT_EQ(recvfrom(b.s, buf.data(), 4096, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 10);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_FALSE(Readable(b.s, 0));
}

TEST(Winsock, PortUnreachableReadsAsConnectionReset) {
    LoopSocket a;
    sockaddr_in closed{};
    {
        LoopSocket gone;  // its port is free again once it is closed
        closed = gone.addr;
    }
    // On Linux a UDP socket gets the port-unreachable error reported back only if it is connected,
    // so the plain SendTo would not do here.
    ASSERT_EQ(connect(static_cast<int>(a.s), reinterpret_cast<sockaddr*>(&closed), sizeof(closed)), 0);
    char ping = 'p';
    ASSERT_EQ(sendto(a.s, &ping, 1, 0, nullptr, 0), 1);
    // The pending error makes the socket readable, although no data has arrived.
    ASSERT_TRUE(Readable(a.s, 500000));
    char buf[16];
    EXPECT_EQ(recvfrom(a.s, buf, sizeof(buf), 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(Winsock, SelectIgnoresCountAndKeepsTimeout) {
    LoopSocket a, b;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<int>(b.s), &set);
    timeval tv{0, 50000};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &tv), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
    // The plain Linux select overwrites the timeout with the time left, which would be zero here.
    // The calls below reuse tv and count on its 50 ms.
    EXPECT_EQ(tv.tv_sec, 0);
    EXPECT_EQ(tv.tv_usec, 50000);
    EXPECT_FALSE(FD_ISSET(static_cast<int>(b.s), &set));

    ASSERT_EQ(a.SendTo(b, std::vector<char>(3, 'q')), 3);
    // The timed-out select cleared the set, so the socket has to be added again.
    FD_ZERO(&set);
    FD_SET(static_cast<int>(b.s), &set);
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &tv), 1);
    EXPECT_TRUE(FD_ISSET(static_cast<int>(b.s), &set));

    // With no sets at all, POSIX select would just sleep for the timeout; Winsock reports an
    // error.
    EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &tv), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}
