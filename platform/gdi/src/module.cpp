// EngLoadModule / EngFindResource / EngFreeModule: a module is a file
// mapped read-only; its resources are the tables described in rx/rxres.h
// (the whole file, or the ELF section ".rxres"), or else the whole file.
// EngLoadModuleForWrite maps a file writable (EngMapModule gives its bytes),
// and EngFreeModule flushes it. Read-only mappings are kept between modules
// while their files stay the same (KeptMapping).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "mapfile.h"
#include "objects.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/rxres.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {

struct Module {
    std::shared_ptr<const MappedFile> file;
    // A writable module: a shared mapping of the whole file.
    unsigned char* view = nullptr;
    size_t viewBytes = 0;
    ~Module() {
        if (view) {
            ::msync(view, viewBytes, MS_SYNC);
            ::munmap(view, viewBytes);
        }
    }
    // An empty file: a module of no bytes (its view is a valid, empty one).
    unsigned char* data() const {
        static unsigned char none = 0;
        return view ? view : file ? const_cast<unsigned char*>(file->data()) : &none;
    }
    size_t size() const { return view ? viewBytes : file ? file->size() : 0; }
};

Registry<Module, Module>& Modules() {
    static Registry<Module, Module> r;
    return r;
}

inline uint16_t Rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Rd32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Rd64(const unsigned char* p) { return Rd32(p) | (static_cast<uint64_t>(Rd32(p + 4)) << 32); }
inline void Wr32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

bool IsTable(const unsigned char* p, size_t n) { return n >= 16 && std::memcmp(p, RX_RESOURCE_MAGIC, 8) == 0; }

// The ".rxres" section of a little-endian ELF object.
bool FindElfSection(const unsigned char* d, size_t n, const unsigned char*& out, size_t& outBytes) {
    if (n < 64 || std::memcmp(d, "\x7f" "ELF", 4) != 0 || d[5] != 1) return false;
    bool is64 = d[4] == 2;
    uint64_t shoff = is64 ? Rd64(d + 0x28) : Rd32(d + 0x20);
    uint16_t shentsize = Rd16(d + (is64 ? 0x3A : 0x2E));
    uint16_t shnum = Rd16(d + (is64 ? 0x3C : 0x30));
    uint16_t shstrndx = Rd16(d + (is64 ? 0x3E : 0x32));
    size_t minEnt = is64 ? 64 : 40;
    if (shentsize < minEnt || shstrndx >= shnum || shoff > n || static_cast<uint64_t>(shnum) * shentsize > n - shoff)
        return false;
    auto section = [&](uint16_t i, uint64_t& off, uint64_t& size, uint32_t& name) {
        const unsigned char* h = d + shoff + static_cast<uint64_t>(i) * shentsize;
        name = Rd32(h);
        off = is64 ? Rd64(h + 0x18) : Rd32(h + 0x10);
        size = is64 ? Rd64(h + 0x20) : Rd32(h + 0x14);
    };
    uint64_t strOff, strSize;
    uint32_t dummy;
    section(shstrndx, strOff, strSize, dummy);
    if (strOff > n || strSize > n - strOff) return false;
    static const char kName[] = ".rxres";
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t off, size;
        uint32_t name;
        section(i, off, size, name);
        if (name >= strSize || strSize - name < sizeof kName) continue;
        if (std::memcmp(d + strOff + name, kName, sizeof kName) != 0) continue;
        if (off > n || size > n - off) return false;
        out = d + off;
        outBytes = static_cast<size_t>(size);
        return true;
    }
    return false;
}

// Searches the tables of an area for (type, name).
const unsigned char* Lookup(const unsigned char* area, size_t bytes, uint32_t type, uint32_t name, uint32_t& size) {
    size_t pos = 0;
    while (pos + 16 <= bytes) {
        const unsigned char* t = area + pos;
        if (!IsTable(t, bytes - pos)) {
            pos += 8;   // padding between tables
            continue;
        }
        uint32_t count = Rd32(t + 8), total = Rd32(t + 12);
        if (total < 16 || total > bytes - pos || count > (total - 16) / 16) return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* e = t + 16 + 16 * static_cast<size_t>(i);
            uint32_t off = Rd32(e + 8), sz = Rd32(e + 12);
            if (Rd32(e) != type || Rd32(e + 4) != name) continue;
            if (off > total || sz > total - off) return nullptr;
            size = sz;
            return t + off;
        }
        pos += (static_cast<size_t>(total) + 7) & ~size_t{7};
    }
    return nullptr;
}

// Read-only mappings kept between modules while their files stay the same
// (rx::FileStamp): a driver maps its own library as a data file at every
// PDEV. A file written, replaced or removed is mapped afresh; a mapping is
// reused only when its file had settled before it was mapped.
struct KeptMap {
    rx::FileStamp stamp;
    std::shared_ptr<const MappedFile> file;
};
constexpr size_t kKeptMaps = 8;

std::shared_ptr<const MappedFile> KeptMapping(const std::string& path, int* err) {
    static std::mutex lock;
    static auto& kept = *new std::map<std::string, KeptMap>;
    const long long before = rx::StampClockNow();
    struct stat st{};
    const bool plain = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    const rx::FileStamp stamp = plain ? rx::StampOf(st) : rx::FileStamp{};
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = kept.find(path);
        if (it != kept.end()) {
            if (plain && it->second.stamp == stamp) return it->second.file;
            kept.erase(it);
        }
    }
    auto file = MappedFile::Open(path, err);
    if (!file || !plain || !rx::Settled(stamp, before)) return file;
    std::lock_guard<std::mutex> hold(lock);
    if (kept.size() >= kKeptMaps) {
        // Mappings no module holds go first; then the whole set.
        std::erase_if(kept, [](const auto& e) { return e.second.file.use_count() == 1; });
        if (kept.size() >= kKeptMaps) kept.clear();
    }
    kept[path] = KeptMap{stamp, file};
    return file;
}

}  // namespace

const void* ResourceInImage(const unsigned char* data, size_t size, uint32_t type, uint32_t name, uint32_t* outSize) {
    if (outSize) *outSize = 0;
    if (!data || !size) return nullptr;
    const unsigned char* table = nullptr;
    size_t bytes = 0;
    if (IsTable(data, size)) {
        table = data;
        bytes = size;
    } else if (!FindElfSection(data, size, table, bytes)) {
        // A program without a table has no resources; a plain data file is one.
        if ((size >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) || size > 0xFFFFFFFFu) return nullptr;
        if (outSize) *outSize = static_cast<uint32_t>(size);
        return data;
    }
    uint32_t sz = 0;
    const unsigned char* p = Lookup(table, bytes, type, name, sz);
    if (p && outSize) *outSize = sz;
    return p;
}

}  // namespace rx::gdi

namespace rx {

using gdi::Wr32;

bool WriteResourceSource(const std::string& path, const std::string& comment, const std::string& arrayName,
                         const std::vector<uint8_t>& table) {
    std::string out = "// " + comment + "; do not edit.\n"
                      "alignas(8) __attribute__((section(\".rxres\"), used)) static const unsigned char " +
                      arrayName + "[" + std::to_string(table.size()) + "] = {\n";
    for (size_t i = 0; i < table.size(); ++i) {
        out += std::to_string(table[i]) + ",";
        if (i % 24 == 23) out += "\n";
    }
    out += "\n};\n";
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> BuildResourceTable(const std::vector<ResourceEntry>& entries) {
    size_t head = 16 + 16 * entries.size();
    size_t total = head;
    for (const ResourceEntry& e : entries) total += (e.data.size() + 7) & ~size_t{7};
    total = (total + 7) & ~size_t{7};
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), RX_RESOURCE_MAGIC, 8);
    Wr32(out, 8, static_cast<uint32_t>(entries.size()));
    Wr32(out, 12, static_cast<uint32_t>(total));
    size_t at = head;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ResourceEntry& e = entries[i];
        Wr32(out, 16 + 16 * i, e.type);
        Wr32(out, 20 + 16 * i, e.name);
        Wr32(out, 24 + 16 * i, static_cast<uint32_t>(at));
        Wr32(out, 28 + 16 * i, static_cast<uint32_t>(e.data.size()));
        std::memcpy(out.data() + at, e.data.data(), e.data.size());
        at += (e.data.size() + 7) & ~size_t{7};
    }
    return out;
}

std::string BuildStringBlock(const std::vector<std::u16string>& strings16) {
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        std::u16string s = i < strings16.size() ? strings16[i] : std::u16string();
        size_t n = std::min<size_t>(s.size(), 0xFFFF);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        for (size_t k = 0; k < n; ++k) {
            out.push_back(static_cast<char>(s[k] & 0xFF));
            out.push_back(static_cast<char>(s[k] >> 8));
        }
    }
    return out;
}

}  // namespace rx

using namespace rx::gdi;

HANDLE EngLoadModule(LPWSTR pwsz) {
    if (!pwsz || !*pwsz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = rx::MapPath(std::u16string_view(pwsz));
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    int err = 0;
    auto file = KeptMapping(path, &err);
    struct stat st{};
    bool empty = !file && err == EINVAL && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    if (!file && !empty) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto m = std::make_unique<Module>();
    m->file = std::move(file);
    return Modules().add(std::move(m));
}

PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
    if (pulSize) *pulSize = 0;
    Module* m = Modules().find(h);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint32_t size = 0;
    const void* p = ResourceInImage(m->data(), m->size(), static_cast<uint32_t>(iType),
                                    static_cast<uint32_t>(iName), &size);
    if (!p) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (pulSize) *pulSize = size;
    return const_cast<void*>(p);
}

HANDLE EngLoadModuleForWrite(LPWSTR pwsz, ULONG cjSizeOfModule) {
    if (!pwsz || !*pwsz || !cjSizeOfModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = rx::MapPath(std::u16string_view(pwsz));
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Grown to the size asked for; a longer file keeps its length.
    size_t bytes = ok ? std::max<size_t>(cjSizeOfModule, static_cast<size_t>(st.st_size)) : 0;
    if (ok && static_cast<size_t>(st.st_size) < bytes) ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    void* p = ok ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (p == MAP_FAILED) {
        SetLastError(ERROR_WRITE_FAULT);
        return nullptr;
    }
    auto m = std::make_unique<Module>();
    m->view = static_cast<unsigned char*>(p);
    m->viewBytes = bytes;
    return Modules().add(std::move(m));
}

PVOID EngMapModule(HANDLE h, PULONG pSize) {
    if (pSize) *pSize = 0;
    Module* m = Modules().find(h);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pSize) *pSize = static_cast<ULONG>(m->size());
    return m->data();
}

void EngFreeModule(HANDLE h) { Modules().remove(h); }
