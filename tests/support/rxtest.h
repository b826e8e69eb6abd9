// Helpers shared by the test programs.
#pragma once

#include <string>

namespace rxtest {

// A fresh, empty state root for one test: RX_ROOT points at a new folder
// under the system temporary directory until the object is destroyed. The
// folder is removed afterwards unless RX_KEEP_TEST_ROOT is set.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Folder the build wrote the deliverables and platform libraries to.
std::string BinDir();
// Copies a built deliverable (e.g. "RUVA6G2.DLL") into the driver directory
// of the current state root; returns its path there.
std::string InstallDeliverable(const std::string& fileName);
// Reads and writes whole files.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace rxtest
