// A loopback HTTP or HTTPS server (httpserver.py) for tests; https uses a
// self-signed certificate made with openssl in a temporary folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(bool tls) {
        std::string args;
        if (tls) {
            char tmpl[] = "/tmp/rxinet-XXXXXX";
            dir_ = mkdtemp(tmpl);
            std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              dir_ + "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) return;
            args = " " + dir_ + "/cert.pem " + dir_ + "/key.pem";
        }
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string cmd = "exec python3 " RX_HTTPSERVER_PY + args;
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
    }
    ~LoopbackHttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    int port() const { return port_; }
    // The self-signed certificate (https only).
    std::string cert() const { return dir_ + "/cert.pem"; }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};
