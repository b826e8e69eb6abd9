#include "rxtest.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "rx/paths.h"

namespace fs = std::filesystem;

namespace rxtest {

TempRoot::TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "rxtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (const char* prev = std::getenv("RX_ROOT")) {
        previous_ = prev;
        hadPrevious_ = true;
    }
    setenv("RX_ROOT", path_.c_str(), 1);
    rx::ResetStateRoot();
}

TempRoot::~TempRoot() {
    if (hadPrevious_)
        setenv("RX_ROOT", previous_.c_str(), 1);
    else
        unsetenv("RX_ROOT");
    rx::ResetStateRoot();
    if (!std::getenv("RX_KEEP_TEST_ROOT")) {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

std::string BinDir() { return RX_BIN_DIR; }

std::string InstallDeliverable(const std::string& fileName) {
    fs::path dst = fs::path(rx::DriverDirectory()) / fileName;
    fs::create_directories(dst.parent_path());
    fs::copy_file(fs::path(BinDir()) / fileName, dst, fs::copy_options::overwrite_existing);
    return dst.string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Read into a string of the file's size at once: the trees the tests
    // compare hold files of many megabytes, which a growing stream copies
    // over and over. What the file holds beyond that size (it grew, or it
    // tells no size, as a pipe) is read to its end after.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (!in.eof()) in.clear();
    }
    char more[1 << 16];
    while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<size_t>(in.gcount()));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// Whether nothing holds the port on any address: a socket of the type binds
// it on the wildcard address (which fails while any address has it).
bool PortFree(int type, int port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// The ports drawn from: below the kernel's own range (from 20000, clear of
// the usual services), or above it when it starts too low.
void DrawRange(int& from, int& to) {
    int low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768, high = 60999;
        std::fclose(f);
    }
    from = 20000;
    to = low - 1;
    if (to - from < 2000) {
        from = high + 1;
        to = 65535;
    }
}

}  // namespace

int ReservedPort() {
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    int from = 0, to = 0;
    DrawRange(from, to);
    if (to < from) return 0;
    const fs::path locks = fs::temp_directory_path() / "rxtest-ports";
    std::error_code ec;
    fs::create_directories(locks, ec);
    // Each process starts at a place of its own and goes on from there.
    static unsigned next = static_cast<unsigned>(::getpid()) * 7919u +
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned span = static_cast<unsigned>(to - from + 1);
    for (unsigned tried = 0; tried < span; ++tried) {
        const int port = from + static_cast<int>(next++ % span);
        const std::string file = (locks / std::to_string(port)).string();
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // Held to the process's end: the descriptor stays open.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (PortFree(SOCK_DGRAM, port) && PortFree(SOCK_STREAM, port)) return port;
        ::close(fd);
    }
    return 0;
}

bool WaitUntilSaid(const std::string& log, const std::string& text, int pid, int seconds, bool* ended) {
    if (ended) *ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log, std::ios::binary);
        std::ostringstream said;
        said << in.rdbuf();
        if (said.str().find(text) != std::string::npos) return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (ended) *ended = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool SaysPortTaken(const std::string& said) {
    return said.find("Error opening specified endpoint") != std::string::npos ||
           said.find("Address already in use") != std::string::npos;
}

AsPerson::AsPerson(const char* who) {
    if (const char* now = std::getenv("RX_USER_NAME")) before_ = now, had_ = true;
    if (who) setenv("RX_USER_NAME", who, 1);
    else unsetenv("RX_USER_NAME");
}

AsPerson::~AsPerson() {
    if (had_) setenv("RX_USER_NAME", before_.c_str(), 1);
    else unsetenv("RX_USER_NAME");
}

}  // namespace rxtest
