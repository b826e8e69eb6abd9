// A printer's raw port (TCP 9100) on one address for the end-to-end tests:
// takes every connection and keeps what each sent, one job a connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Accepts connections on a background thread and stores the bytes of each as one string. The
// constructor binds, listens and starts Serve(), which handles one connection at a time while
// others wait in the backlog. Jobs() copies the list under the mutex shared with that thread, so a
// job shows up only once its connection has ended.
class JobListener {
public:
    // On the address at the port (9100, or 0 for a free one: Port() names it).
    explicit JobListener(const char* address, int port = 9100) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
        socklen_t len = sizeof a;
        // With port 0 the kernel picks the port at bind, so it is read back here.
        if (ok_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~JobListener() {
        stop_ = true;
        // Joined before the close, because Serve() uses fd_ until it returns.
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    JobListener(const JobListener&) = delete;
    JobListener& operator=(const JobListener&) = delete;

    bool ok() const { return ok_; }
    int Port() const { return port_; }
    std::vector<std::string> Jobs() {
        std::lock_guard lock(mu_);
        return jobs_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms timeout lets an idle loop notice stop_.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string job;
            char buf[65536];
            // Ends at the sender's close (0) or an error (-1); bytes read before either are kept,
            // and a silent connection adds an empty job.
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) job.append(buf, static_cast<size_t>(n));
            ::close(c);
            std::lock_guard lock(mu_);
            jobs_.push_back(std::move(job));
        }
    }
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::string> jobs_;
};

}  // namespace e2e
