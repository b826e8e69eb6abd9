#include "rxtest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace rxtest
