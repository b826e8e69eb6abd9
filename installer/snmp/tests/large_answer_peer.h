// A device that answers too much: on a loopback address and port, every
// request gets a GetResponse whose sysDescr holds `text` octets, so that
// the answer is larger than the engine's receive buffer when `text` is.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "snmp_test_util.h"

namespace snmptest {

class LargeAnswerPeer {
public:
    LargeAnswerPeer(const char* host, int port, size_t text) : text_(text) {
        s_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<USHORT>(port));
        inet_pton(AF_INET, host, &a.sin_addr);
        if (s_ == INVALID_SOCKET || bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return;
        ok_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~LargeAnswerPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    LargeAnswerPeer(const LargeAnswerPeer&) = delete;
    LargeAnswerPeer& operator=(const LargeAnswerPeer&) = delete;

    bool ok() const { return ok_; }
    // The octets of the last answer sent (0 before the first).
    size_t lastAnswer() const { return last_; }

private:
    void Serve() {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(static_cast<int>(s_), &set);
            timeval tv{0, 50000};
            if (select(0, &set, nullptr, nullptr, &tv) != 1) continue;
            Bytes request(OSNMP_DATAGRAM_MAX);
            sockaddr_in from{};
            int len = sizeof(from);
            const int n = recvfrom(s_, reinterpret_cast<char*>(request.data()), static_cast<int>(request.size()), 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            SNMPMSG asked;
            if (n <= 0 || OSnmpDecodeMessage(&asked, request.data(), n) != 0) continue;
            OSnmpFreeVarbinds(&asked.pdu.bindings);
            const Bytes answer =
                Message(0xA2, asked.pdu.requestId, {Binding("1.3.6.1.2.1.1.1.0", Tlv(0x04, Bytes(text_, 'D')))},
                        std::string(asked.community, asked.communityLength));
            last_ = answer.size();
            sendto(s_, reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size()), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof(from));
        }
    }

    SOCKET s_ = INVALID_SOCKET;
    size_t text_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> last_{0};
    std::thread thread_;
};

}  // namespace snmptest
