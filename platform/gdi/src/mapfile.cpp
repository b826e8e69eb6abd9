/*
 * Maps a regular, non-empty file read-only and hands it out as a shared object, which unmaps it
 * when the last owner lets go. Opening gives either a complete mapping or null with the reason in
 * err; the descriptor is closed in both cases, since a mapping outlives it.
 */
#include "mapfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rx/pagesapart.h"

namespace rx::gdi {

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path, int* err, Reads reads) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = errno;
        return nullptr;
    }
    struct stat st{};
    // mmap rejects a length of 0, so an empty file is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        if (err) *err = S_ISREG(st.st_mode) ? EINVAL : EISDIR;
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved before close, which may overwrite errno.
    int mapErr = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        if (err) *err = mapErr;
        return nullptr;
    }
    auto f = std::make_shared<MappedFile>(Token{});
    f->data_ = static_cast<const unsigned char*>(p);
    f->size_ = static_cast<size_t>(st.st_size);
    f->path_ = path;
    // A face is read at a few scattered places: only the pages read are kept.
    if (reads == Reads::Scattered) f->apartPages_ = rx::KeepPagesApart(p, f->size_);
    return f;
}

MappedFile::~MappedFile() {
    if (!data_) return;
    ::munmap(const_cast<unsigned char*>(data_), size_);
    rx::ForgetApartPages(apartPages_);
}

}  // namespace rx::gdi
