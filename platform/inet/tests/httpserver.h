// A loopback HTTP or HTTPS server (httpserver.py) for tests; https uses a
// self-signed certificate made with openssl in a temporary folder.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loopbackprogram.h"

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(bool tls) {
        std::vector<std::string> argv{"python3", RX_HTTPSERVER_PY};
        if (tls) {
            char tmpl[] = "/tmp/rxinet-XXXXXX";
            if (!mkdtemp(tmpl)) return;
            dir_ = tmpl;
            std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              dir_ + "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) return;
            argv.push_back(dir_ + "/cert.pem");
            argv.push_back(dir_ + "/key.pem");
        }
        server_ = std::make_unique<rxtest::LoopbackProgram>(argv);
    }
    ~LoopbackHttpServer() {
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    int port() const { return server_ ? server_->port() : 0; }
    // The self-signed certificate (https only).
    std::string cert() const { return dir_ + "/cert.pem"; }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
    }

private:
    std::string dir_;
    std::unique_ptr<rxtest::LoopbackProgram> server_;
};
