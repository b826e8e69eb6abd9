// Keeping the pages of read-only mappings apart (rx/pagesapart.h).
#include "rx/pagesapart.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// At most 8192 pages (32 MB of mappings, as many regions) in all.
constexpr size_t kApartPages = 8192;
// Counts the pages of accepted requests from all callers; KeepPagesApart adds to it and
// ForgetApartPages takes off.
std::atomic<size_t> g_apartPages{0};

size_t PageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The folder of the running program, with its final '/'.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

}  // namespace

namespace rx {

// Advises every second page differently from its neighbours, so that the kernel cannot hold them
// as one region: of five pages, 1 and 3 are marked. The result is the count charged to
// g_apartPages, to be handed to ForgetApartPages later; 0 means nothing was charged.
size_t KeepPagesApart(void* p, size_t bytes) {
    const size_t page = PageSize();
    const size_t pages = (bytes + page - 1) / page;
    if (!p || pages < 2) return 0;
    // The pages are added before the limit is checked, so two threads cannot both take the same
    // last room. fetch_add gives the old total, hence the second "+ pages".
    if (g_apartPages.fetch_add(pages) + pages > kApartPages) {
        g_apartPages.fetch_sub(pages);
        return 0;
    }
    for (size_t i = 1; i < pages; i += 2)
        if (::madvise(static_cast<unsigned char*>(p) + i * page, page, MADV_DONTDUMP) != 0) break;
    return pages;
}

void ForgetApartPages(size_t pages) {
    if (pages) g_apartPages.fetch_sub(pages);
}

void KeepOwnImagesApart() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const std::string& own = *static_cast<const std::string*>(data);
            // The program itself comes first, without a name.
            const char* name = info->dlpi_name;
            const bool program = !name || !*name;
            if (!program && std::strncmp(name, own.c_str(), own.size()) != 0) return 0;
            const uintptr_t page = PageSize();
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_memsz == 0) continue;
                // Segments need not begin or end on a page. With 4096-byte pages, 0x1000 bytes at
                // 0x1234 cover 0x1000 to 0x3000, two pages.
                const uintptr_t first = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
                const uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz + page - 1) & ~(page - 1);
                KeepPagesApart(reinterpret_cast<void*>(first), end - first);
            }
            // Zero lets dl_iterate_phdr go on to the next image.
            return 0;
        },
        const_cast<std::string*>(&folder));
}

}  // namespace rx
