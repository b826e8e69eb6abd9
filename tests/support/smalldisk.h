// A real small file system for the full-disk tests: a tmpfs of a given size
// mounted for the life of the object (where the tests may mount, as they do
// as root in CI), which a test fills until a few bytes are left.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "need.h"

namespace rxtest {

class SmallDisk {
public:
    SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        ok = ::mount("rxtest", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!ok) why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (ok) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& path() const { return dir_; }
    // The bytes still free.
    unsigned long long Free() const {
        struct statvfs s {};
        return ::statvfs(dir_.c_str(), &s) == 0 ? static_cast<unsigned long long>(s.f_bavail) * s.f_frsize : 0;
    }
    // Fills the disk with the file `name` until at most `leave` bytes are
    // free; false when the filler could not be written at all.
    bool Fill(const std::string& name, unsigned long long leave) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        if (!f) return false;
        std::vector<char> block(65536, 'f');
        for (unsigned long long free; (free = Free()) > leave;) {
            size_t n = static_cast<size_t>(std::min<unsigned long long>(block.size(), free - leave));
            if (std::fwrite(block.data(), 1, n, f) != n || std::fflush(f) != 0) break;
        }
        return std::fclose(f) == 0 || Free() <= leave;
    }
    // Gives the room of a filler back.
    void Empty(const std::string& name) { std::remove((dir_ + "/" + name).c_str()); }

    bool ok = false;
    std::string why;

private:
    std::string dir_;
};

}  // namespace rxtest

#define SKIP_WITHOUT_SMALL_DISK(disk)                                                                              \
    if (!(disk).ok)                                                                                                \
    RX_CANNOT_RUN() << "cannot mount a small tmpfs here (" << (disk).why                                           \
                 << "); the full-disk cases run where the tests run as root, as in CI"
