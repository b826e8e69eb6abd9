// A small IPP printer (RFC 8010 over HTTP/1.1) for the tests, on 127.0.0.1
// at a free port: a GET of any resource answers 200 (as a printer's page
// does, which the installation asks for), and each Print-Job's document is
// kept; every request is answered successful-ok.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rxtest {

// Serves on a background thread that takes one connection at a time and handles a single request
// on it. The constructor binds, listens and starts the thread; Serve accepts and passes the socket
// to Answer, which reads the whole request before it replies. A request other than a GET has its
// document cut out by Document and appended to a list that the mutex shares with the test's
// thread. The destructor raises a flag that Serve checks between connections, then joins.
class IppListener {
public:
    IppListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, so the system picks a free one and getsockname reads
        // it back for Url().
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
        socklen_t len = sizeof a;
        if (ok_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~IppListener() {
        // The flag must be set before the join, or Serve would never return. The socket is closed
        // last because the thread polls it until then.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    IppListener(const IppListener&) = delete;
    IppListener& operator=(const IppListener&) = delete;

    bool ok() const { return ok_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
    // The documents of the Print-Job requests, in order.
    std::vector<std::string> Documents() {
        std::lock_guard lock(mu_);
        return documents_;
    }

private:
    // False on end of stream, on an error and when the receive timeout runs out; callers then drop
    // the request.
    static bool ReadSome(int c, std::string& in) {
        char buf[65536];
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) return false;
        in.append(buf, static_cast<size_t>(n));
        return true;
    }
    static void Send(int c, const std::string& out) {
        size_t sent = 0;
        // A write may take only part of the data, so the rest is offered again.
        while (sent < out.size()) {
            const ssize_t n = ::write(c, out.data() + sent, out.size() - sent);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    static std::string Lower(std::string s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return s;
    }
    // Lengths are two bytes, high byte first: "utf-8" is preceded by 00 05.
    static void Attribute(std::string& out, char tag, const std::string& name, const std::string& value) {
        out += tag;
        out += static_cast<char>(name.size() >> 8);
        out += static_cast<char>(name.size() & 0xFF);
        out += name;
        out += static_cast<char>(value.size() >> 8);
        out += static_cast<char>(value.size() & 0xFF);
        out += value;
    }
    // The document after the request's attributes; empty when there is none.
    static std::string Document(const std::string& body) {
        // Skips the fixed header: version (2 bytes), operation (2) and request id (4).
        size_t i = 8;
        while (i < body.size()) {
            const unsigned char tag = static_cast<unsigned char>(body[i]);
            if (tag == 0x03) return body.substr(i + 1);
            // Tags below 0x10 open an attribute group and stand alone, with no name or value after
            // them.
            if (tag < 0x10) {
                ++i;
                continue;
            }
            if (i + 3 > body.size()) return {};
            // The casts to unsigned keep a length byte of 0x80 or more from turning negative.
            const size_t nameLength = (static_cast<unsigned char>(body[i + 1]) << 8) | static_cast<unsigned char>(body[i + 2]);
            i += 3 + nameLength;
            if (i + 2 > body.size()) return {};
            const size_t valueLength = (static_cast<unsigned char>(body[i]) << 8) | static_cast<unsigned char>(body[i + 1]);
            i += 2 + valueLength;
        }
        return {};
    }
    void Answer(int c) {
        std::string in;
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos)
            if (!ReadSome(c, in)) return;
        const std::string head = Lower(in.substr(0, end));
        // Reads may run past the blank line, so what already arrived of the body is kept.
        std::string body = in.substr(end + 4);
        if (head.rfind("get ", 0) == 0) {
            Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 7\r\nConnection: close\r\n\r\nprinter");
            return;
        }
        size_t length = 0;
        // 17 is the length of the searched text, line break and colon included; strtoul skips the
        // space that follows.
        if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        // Such a client may hold its body back until this reply, so it goes out before the body is
        // awaited.
        if (head.find("\r\nexpect: 100-continue") != std::string::npos) Send(c, "HTTP/1.1 100 Continue\r\n\r\n");
        while (body.size() < length)
            if (!ReadSome(c, body)) return;
        if (body.size() < 8) return;
        {
            std::lock_guard lock(mu_);
            // Stored before the reply is sent, so a client that has its answer finds the document
            // in Documents(). A request without one adds an empty string.
            documents_.push_back(Document(body));
        }
        // The explicit length keeps the zero bytes: version 1.1, then status 0.
        std::string ipp("\x01\x01\x00\x00", 4);
        ipp += body.substr(4, 4);  // the request's id
        ipp += '\x01';
        Attribute(ipp, 0x47, "attributes-charset", "utf-8");
        Attribute(ipp, 0x48, "attributes-natural-language", "en");
        ipp += '\x03';
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
                    "\r\nConnection: close\r\n\r\n" + ipp);
    }
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waiting at most 50 ms lets the loop notice the stop flag while no client comes.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // A peer that stops half way does not hold the listener for ever.
            timeval wait{60, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            Answer(c);
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> documents_;
    std::thread thread_;
};

}  // namespace rxtest
