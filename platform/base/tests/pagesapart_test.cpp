#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rx/pagesapart.h"
#include "rx/wstr.h"

namespace {

// Whether each page of [p, p + pages) is mapped in this process (bit 63 of
// its /proc/self/pagemap entry); empty when the entries cannot be read.
std::vector<bool> PagesMapped(const void* p, size_t pages) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint64_t> entries(pages);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(p) / page * sizeof(uint64_t));
    const ssize_t n = pread(fd, entries.data(), pages * sizeof(uint64_t), at);
    close(fd);
    if (n != static_cast<ssize_t>(pages * sizeof(uint64_t))) return {};
    std::vector<bool> mapped(pages);
    for (size_t i = 0; i < pages; ++i) mapped[i] = (entries[i] >> 63) & 1;
    return mapped;
}

// The regions of /proc/self/maps of files in the test program's folder.
size_t OwnRegions() {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0) return 0;
    std::string folder(exe, static_cast<size_t>(len));
    folder.erase(folder.find_last_of('/') + 1);
    std::ifstream maps("/proc/self/maps");
    size_t n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(" " + folder) != std::string::npos) ++n;
    return n;
}

}  // namespace

// A read of a mapping kept apart maps its own page, not its neighbours, and
// every page reads as the file has it; the program's own images kept apart
// still run.
TEST(PagesApart, AReadMapsItsOwnPageAlone) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 64;
    char path[] = "/tmp/rxpagesapartXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> bytes(kPages * page);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i / page + i % 7);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // In the page cache, where the kernel's fault-around would find the
    // neighbours of a page read.
    std::vector<unsigned char> back(bytes.size());
    ASSERT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
    void* p = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    unlink(path);
    ASSERT_NE(p, MAP_FAILED);
    const auto* b = static_cast<const unsigned char*>(p);
    if (PagesMapped(p, kPages).empty()) {
        munmap(p, bytes.size());
        GTEST_SKIP() << "/proc/self/pagemap cannot be read here";
    }
    const size_t kept = rx::KeepPagesApart(p, bytes.size());
    EXPECT_EQ(kept, kPages);
    for (const size_t read : {size_t(20), size_t(21), size_t(63)}) {
        EXPECT_EQ(b[read * page + 5], bytes[read * page + 5]);
    }
    const std::vector<bool> mapped = PagesMapped(p, kPages);
    ASSERT_EQ(mapped.size(), kPages);
    for (size_t i = 0; i < kPages; ++i)
        EXPECT_EQ(mapped[i], i == 20 || i == 21 || i == 63) << "page " << i;
    EXPECT_EQ(std::memcmp(b, bytes.data(), bytes.size()), 0);
    munmap(p, bytes.size());
    rx::ForgetApartPages(kept);

    // A mapping of a single page has no neighbour to keep apart from.
    void* one = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(one, MAP_FAILED);
    EXPECT_EQ(rx::KeepPagesApart(one, page), 0u);
    munmap(one, page);

    // The program's own images: their read-only regions are kept apart
    // (the budget the file above took is given back), and their code runs.
    const size_t before = OwnRegions();
    ASSERT_GT(before, 0u);
    rx::KeepOwnImagesApart();
    EXPECT_GT(OwnRegions(), before + 16);
    EXPECT_EQ(rx::ToUtf8(u"apart \u00e9"), "apart \xc3\xa9");
}

