#include "mapfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace rx::gdi {

namespace {

// The kernel maps the 64 KB around a page that a read faults in (its
// fault-around), bounded by the region of the mapping the page lies in: a
// face read at a few scattered places would keep many times the pages it
// reads. Every other page of a scattered mapping gets a mark of its own
// (MADV_DONTDUMP, which changes nothing for a file's pages: core dumps leave
// them out anyway), so that no two neighbouring pages share a region and a
// read maps its own page alone. The pages a process keeps apart so are
// bounded (kApartPages in all); past that, files are mapped as one region.
constexpr size_t kApartPages = 8192;
std::atomic<size_t> g_apartPages{0};

size_t PageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// The pages of the mapping kept apart (counted against kApartPages), or 0.
size_t KeepPagesApart(void* p, size_t size) {
    const size_t page = PageSize();
    const size_t pages = (size + page - 1) / page;
    if (pages < 2) return 0;
    if (g_apartPages.fetch_add(pages) + pages > kApartPages) {
        g_apartPages.fetch_sub(pages);
        return 0;
    }
    for (size_t i = 1; i < pages; i += 2)
        if (::madvise(static_cast<unsigned char*>(p) + i * page, page, MADV_DONTDUMP) != 0) break;
    return pages;
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path, int* err, Reads reads) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = errno;
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        if (err) *err = S_ISREG(st.st_mode) ? EINVAL : EISDIR;
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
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
    if (reads == Reads::Scattered) f->apartPages_ = KeepPagesApart(p, f->size_);
    return f;
}

MappedFile::~MappedFile() {
    if (!data_) return;
    ::munmap(const_cast<unsigned char*>(data_), size_);
    if (apartPages_) g_apartPages.fetch_sub(apartPages_);
}

}  // namespace rx::gdi
