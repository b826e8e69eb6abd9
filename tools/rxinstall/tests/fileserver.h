// The loopback file servers of the update tests, started from the test
// program and stopped with the object.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rxinstalltest {

// fileserver.py (or, with ftp set, ftpserver.py under the system's Python,
// which has pyftpdlib) on loopback, serving a folder.
class FileServer {
public:
    struct Ftp {};
    FileServer(Ftp, const std::string& folder) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", RX_FTPSERVER_PY, folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
    }
    explicit FileServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            if (cert.empty())
                execlp("python3", "python3", RX_FILESERVER_PY, folder.c_str(), static_cast<char*>(nullptr));
            else
                execlp("python3", "python3", RX_FILESERVER_PY, folder.c_str(), cert.c_str(), key.c_str(),
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
    }
    ~FileServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace rxinstalltest
