// Fuzz target of the IPP delivery. A printer on loopback takes the
// Print-Job request of a small spool file and answers with the input: when
// the first byte is even, the rest is a whole HTTP answer; when it is odd,
// the rest is the IPP answer in an HTTP 200 with its length. The request
// is a Print-Job with the spool file at its end, and an IPP answer in an
// HTTP 200 counts as delivered exactly when its status is successful.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fuzzroot.h"
#include "spooler.h"

using fuzzsupport::Check;

namespace {

const std::string kJob = "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b" "E job \x1b%-12345X";

int Listener(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    port = ntohs(a.sin_port);
    return fd;
}

bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// One connection: the request (its headers and the body they announce),
// then the answer, then the end of the connection.
void Serve(int listener, const std::string& answer, std::string& request) {
    if (!Readable(listener, 10000)) return;
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    size_t want = std::string::npos;
    char buf[4096];
    while (request.size() < want && Readable(c, 3000)) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
        size_t end = request.find("\r\n\r\n");
        if (want == std::string::npos && end != std::string::npos) {
            size_t at = request.find("Content-Length: ");
            want = at < end ? end + 4 + std::strtoul(request.c_str() + at + 16, nullptr, 10) : end + 4;
        }
    }
    for (size_t off = 0; off < answer.size();) {
        ssize_t n = ::send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    while (Readable(c, 1000) && ::read(c, buf, sizeof buf) > 0) {
    }
    ::close(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("ipp_answer");
    static int port = 0;
    static const int listener = Listener(port);
    static const std::string spool = [] {
        const std::string p = root + "/job.spl";
        std::ofstream(p, std::ios::binary) << kJob;
        return p;
    }();
    // Held open for every input, as a job holds its spool file.
    static const int spoolFd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool framed = data[0] & 1;
    const std::string answer =
        framed ? "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body
               : body;
    std::string request;
    std::thread printer(Serve, listener, std::cref(answer), std::ref(request));
    rx::spool::Port p;
    p.kind = rx::spool::Port::Ipp;
    p.url = "http://127.0.0.1:" + std::to_string(port) + "/ipp/print";
    const DWORD rc = rx::spool::Deliver(p, spoolFd, spool, rx::spool::JobNames{"fuzz job", "fuzz"});
    printer.join();
    // The request: IPP 1.1 Print-Job, the job's bytes at its end.
    const size_t head = request.find("\r\n\r\n");
    Check(head != std::string::npos);
    const std::string ipp = request.substr(head + 4);
    Check(ipp.rfind(std::string("\x01\x01\x00\x02", 4), 0) == 0 && ipp.size() > kJob.size() &&
          ipp.compare(ipp.size() - kJob.size(), kJob.size(), kJob) == 0);
    if (framed) {
        const bool ok = body.size() >= 8 && body[2] == 0;
        Check((rc == ERROR_SUCCESS) == ok);
    } else if (rc == ERROR_SUCCESS) {
        // How a whole answer's status line reads is libcurl's (it takes
        // "HTTP/.21 100 OK" as 200, "hTTP/1.1" as HTTP): a status line and
        // an IPP answer were there.
        Check(body.size() >= 8 + 8);
    }
    return 0;
}
