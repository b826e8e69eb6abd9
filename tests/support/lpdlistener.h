// A small LPD daemon (RFC 1179) for the tests, on 127.0.0.1 at a free port:
// it takes one "receive job" and keeps the queue, the control file and the
// data file with their names.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace rxtest {

// Accepts a single connection on a background thread and stores what the client sends in public
// strings. Serve reads the command line for the queue, then takes files until the client closes or
// a transfer breaks off, acknowledging each step. The strings have no lock: a test reads them
// after Wait(), which joins the thread.
class LpdListener {
public:
    LpdListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown wakes an accept that no client ever reached, so the join can end.
    ~LpdListener() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    int Port() const { return port_; }
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    std::string queue, control, data, controlName, dataName;

private:
    // Drops the newline; false when the stream ends first, even if some text was read.
    bool Line(int c, std::string& line) {
        line.clear();
        char ch;
        while (::read(c, &ch, 1) == 1) {
            if (ch == '\n') return true;
            line += ch;
        }
        return false;
    }
    bool Bytes(int c, size_t n, std::string& out) {
        out.resize(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(c, out.data() + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    // The acknowledgement is one zero byte, here the terminator of the empty literal.
    void Ack(int c) { (void)!::write(c, "", 1); }
    void Serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string line;
        if (Line(c, line) && line.size() > 1 && line[0] == '\x02') {
            queue = line.substr(1);
            Ack(c);
            while (Line(c, line) && line.size() > 1) {
                size_t sp = line.find(' ');
                // After the type byte come the size, a space and the name: with "12 cfA001host"
                // behind it, sp is 3, n is 12 and the name starts at 4.
                size_t n = std::stoul(line.substr(1, sp - 1));
                std::string body, zero;
                Ack(c);
                // A zero byte follows the file's contents and must be consumed before the next
                // line is read.
                if (!Bytes(c, n, body) || !Bytes(c, 1, zero)) break;
                (line[0] == '\x02' ? control : data) = body;
                (line[0] == '\x02' ? controlName : dataName) = line.substr(sp + 1);
                Ack(c);
            }
        }
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::thread thread_;
};

}  // namespace rxtest
