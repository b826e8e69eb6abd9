// The loopback file servers of the update tests, started from the test
// program and stopped with the object.
#pragma once

#include <string>

#include "loopbackprogram.h"
#include "systempython.h"

namespace rxinstalltest {

// fileserver.py (or, with ftp set, ftpserver.py under the system's Python,
// which has pyftpdlib) on loopback, serving a folder.
class FileServer {
public:
    struct Ftp {};
    FileServer(Ftp, const std::string& folder) : server_({"/usr/bin/python3", RX_FTPSERVER_PY, folder}) {}
    explicit FileServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {})
        : server_(cert.empty() ? std::vector<std::string>{Python(), RX_FILESERVER_PY, folder}
                               : std::vector<std::string>{Python(), RX_FILESERVER_PY, folder, cert, key}) {}
    int port() const { return server_.port(); }

private:
    rxtest::LoopbackProgram server_;
};

}  // namespace rxinstalltest
