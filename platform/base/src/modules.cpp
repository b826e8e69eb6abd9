// LoadLibraryW and friends over dlopen.
//
// The system libraries that driver code and the installer bind by name
// (KERNEL32.DLL, WS2_32.DLL, WSOCK32.DLL, MSVCRT.dll, NETAPI32.DLL,
// SHFOLDER.DLL, WINSPOOL.DRV, SETUPAPI.DLL, MSCMS.DLL, ...), given bare or in
// the system directory, are platform objects beside the platform libraries
// (platform/system's rxsys_* objects, whose needed libraries GetProcAddress
// also searches, and the SetupAPI and colour libraries); other system
// libraries are not offered. Any other bare file name
// is looked for in the driver directory, then beside the running program; a
// path goes through rx::MapPath. Each library is opened
// once per path (RTLD_NOW | RTLD_LOCAL) and counted; FreeLibrary closes it
// when the count drops to 0. A library copied into the driver directory may
// need platform libraries that are not loaded yet and not beside it: those
// are loaded first from the platform's own directory. Each module remembers
// the stamp of the file it was opened from, so that the kept libraries
// (rx/keptlibrary.h, at the end) know when a file was replaced.
#include <algorithm>
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "rx/filestamp.h"
#include "rx/keptlibrary.h"
#include "rx/libraryfile.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

struct Module {
    std::string path;  // real Linux path
    void* dl = nullptr;
    int refs = 0;
    rx::FileStamp stamp;  // of the file as it was opened
};

struct Modules {
    // Recursive: a library's constructors and destructors, run by dlopen and
    // dlclose under this lock, may load or free libraries themselves.
    std::recursive_mutex mutex;
    std::map<std::string, Module> byPath;  // real path -> module
    std::map<void*, std::string> byHandle;
    void* program = nullptr;               // dlopen(nullptr)
    std::set<std::string> preloaded;       // dependencies loaded for a library
};

Modules& TheModules() { return rx::detail::Immortal<Modules>(); }

bool IsFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DirOf(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string BaseOf(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Directory of the platform libraries (where librxbase.so lies). It stays
// where it was loaded from for the life of the process: found once.
std::string PlatformDirectory() {
    static const std::string dir = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) && info.dli_fname) {
            char real[PATH_MAX];
            if (realpath(info.dli_fname, real)) return DirOf(real);
        }
        return rx::detail::ProgramDirectory();
    }();
    return dir;
}

// DT_NEEDED names of an ELF64 shared object (empty when not readable).
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    Elf64_Ehdr eh{};
    if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shnum > 4096)
        return out;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    in.seekg(static_cast<std::streamoff>(eh.e_shoff));
    if (!in.read(reinterpret_cast<char*>(sh.data()), static_cast<std::streamsize>(sh.size() * sizeof(Elf64_Shdr))))
        return out;
    for (const auto& s : sh) {
        if (s.sh_type != SHT_DYNAMIC || s.sh_link >= sh.size()) continue;
        const Elf64_Shdr& strtab = sh[s.sh_link];
        if (s.sh_size > (1u << 20) || strtab.sh_size > (1u << 22)) return out;
        std::vector<Elf64_Dyn> dyn(s.sh_size / sizeof(Elf64_Dyn));
        std::string strings(strtab.sh_size, '\0');
        in.seekg(static_cast<std::streamoff>(s.sh_offset));
        if (!in.read(reinterpret_cast<char*>(dyn.data()), static_cast<std::streamsize>(dyn.size() * sizeof(Elf64_Dyn))))
            return out;
        in.seekg(static_cast<std::streamoff>(strtab.sh_offset));
        if (!in.read(strings.data(), static_cast<std::streamsize>(strings.size()))) return out;
        for (const auto& d : dyn) {
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < strings.size())
                out.emplace_back(strings.c_str() + d.d_un.d_val);
        }
        break;
    }
    return out;
}

// Loads the platform libraries a library needs when the loader would not
// find them beside it. Called with the module lock held.
void PreloadDependencies(Modules& m, const std::string& path) {
    std::string own = DirOf(path);
    std::string platform = PlatformDirectory();
    if (own == platform) return;
    for (const auto& name : NeededLibraries(path)) {
        if (m.preloaded.count(name) || IsFile(own + "/" + name)) continue;
        std::string candidate = platform + "/" + name;
        if (!IsFile(candidate)) continue;  // a system library: the loader finds it
        if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) m.preloaded.insert(name);
    }
}

// The platform object for a system library's file name, or empty.
std::string SystemLibrary(const std::string& file) {
    static const struct {
        const char* name;
        const char* object;
    } kSystem[] = {
        {"kernel32.dll", "rxsys_kernel32.so"}, {"ws2_32.dll", "rxsys_ws2_32.so"},
        {"wsock32.dll", "rxsys_wsock32.so"},   {"msvcrt.dll", "rxsys_msvcrt.so"},
        {"netapi32.dll", "rxsys_netapi32.so"},
        {"shfolder.dll", "rxsys_shfolder.so"}, {"winspool.drv", "rxsys_winspool.so"},
        {"setupapi.dll", "librxsetupapi.so"},  {"mscms.dll", "librxicm.so"},
        {"advapi32.dll", "librxsvc.so"},       {"shell32.dll", "rxsys_shell32.so"},
        {"printui.dll", "librxshell.so"},      {"ntoskrnl.exe", "rxsys_ntoskrnl.so"},
        {"shdocvw.dll", "rxsys_shdocvw.so"},
        {"user32.dll", "rxsys_user32.so"},
        {"gdi32.dll", "rxsys_gdi32.so"},       {"hhctrl.ocx", "rxsys_hhctrl.so"},
        {"lprmon.dll", "rxsys_monui.so"},      {"localui.dll", "rxsys_monui.so"},
    };
    std::string lower = file;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const auto& s : kSystem)
        if (lower == s.name) return PlatformDirectory() + "/" + s.object;
    return std::string();
}

// "C:\WINDOWS\system32\<file>": the file name, else empty.
std::string InSystemDirectory(const std::u16string& name) {
    static const std::u16string kDir = u"c:\\windows\\system32\\";
    if (name.size() <= kDir.size()) return std::string();
    for (size_t i = 0; i < kDir.size(); ++i) {
        char16_t c = name[i] == u'/' ? u'\\' : name[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != kDir[i]) return std::string();
    }
    std::u16string rest = name.substr(kDir.size());
    if (rest.find(u'\\') != std::u16string::npos || rest.find(u'/') != std::u16string::npos) return std::string();
    return rx::ToUtf8(rest);
}

std::string Resolve(const std::u16string& name) {
    if (std::string sys = InSystemDirectory(name); !sys.empty()) {
        if (std::string p = SystemLibrary(sys); !p.empty()) return p;
    }
    bool bare = name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
                name.find(u':') == std::u16string::npos;
    std::string file = rx::ToUtf8(name);
    if (bare) {
        // Windows adds ".DLL" to a name without an extension; a trailing "."
        // means "no extension".
        if (file.find('.') == std::string::npos) file += ".DLL";
        else if (file.back() == '.') file.pop_back();
        if (std::string p = SystemLibrary(file); !p.empty()) return p;
        for (const std::string& dir : {rx::DriverDirectory(), rx::detail::ProgramDirectory()}) {
            std::string p = rx::detail::ResolveCase(dir + "/" + file);
            if (IsFile(p)) return p;
        }
        return std::string();
    }
    std::string p = rx::MapPath(name);
    if (p.empty()) return p;
    return rx::detail::ResolveCase(p);
}

HMODULE AsModule(void* dl) { return static_cast<HMODULE>(dl); }

// A library's entry routine (module handle, reason, reserved).
using DllInitProc = BOOL (*)(HMODULE, DWORD, LPVOID);

}  // namespace

namespace rx {

// The file is read at its places only (the ELF header, the program and
// section header tables): the extent its headers describe is the furthest
// end of those tables, of the segments the loader maps and of the sections
// whose content lies in the file.
std::string LibraryFileFault(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};  // the loader says why it cannot be opened
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    // Bytes read at a place, fewer at the file's end.
    auto readAt = [fd](void* to, size_t n, unsigned long long at) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, static_cast<char*>(to) + got, n - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        return got;
    };
    // The end of a part of the file, false when it lies past any file.
    auto endOf = [](unsigned long long offset, unsigned long long length, unsigned long long& end) {
        if (offset > ~0ull - length) return false;
        end = std::max(end, offset + length);
        return true;
    };
    std::string fault;
    Elf64_Ehdr eh{};
    const size_t head = readAt(&eh, sizeof eh, 0);
    unsigned long long extent = 0;
    if (head < SELFMAG || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        (head > EI_CLASS && eh.e_ident[EI_CLASS] != ELFCLASS64)) {
        // No 64-bit ELF object: left to the loader.
    } else if (head < sizeof eh) {
        fault = "cut short (it holds " + std::to_string(size) + " bytes, fewer than its ELF header's " +
                std::to_string(sizeof eh) + ")";
    } else if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > 4096) {
        fault = "damaged (its ELF header describes no table of program headers of 64-bit objects)";
    } else if (eh.e_shnum != 0 && (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum >= SHN_LORESERVE)) {
        fault = "damaged (its ELF header describes no table of section headers of 64-bit objects)";
    } else {
        const unsigned long long phTable = static_cast<unsigned long long>(eh.e_phnum) * sizeof(Elf64_Phdr);
        const unsigned long long shTable = static_cast<unsigned long long>(eh.e_shnum) * sizeof(Elf64_Shdr);
        bool placed = endOf(eh.e_phoff, phTable, extent) && (!eh.e_shnum || endOf(eh.e_shoff, shTable, extent));
        std::vector<Elf64_Phdr> ph(eh.e_phnum);
        if (placed && readAt(ph.data(), phTable, eh.e_phoff) == phTable)
            for (const Elf64_Phdr& p : ph)
                if (p.p_type == PT_LOAD) placed = endOf(p.p_offset, p.p_filesz, extent) && placed;
        std::vector<Elf64_Shdr> sh(eh.e_shnum);
        if (placed && eh.e_shnum && readAt(sh.data(), shTable, eh.e_shoff) == shTable)
            for (const Elf64_Shdr& s : sh)
                if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL) placed = endOf(s.sh_offset, s.sh_size, extent) && placed;
        if (!placed)
            fault = "damaged (its headers place a part of it past the end of any file)";
        else if (extent > size)
            fault = "cut short (its headers describe " + std::to_string(extent) + " bytes, and it holds " +
                    std::to_string(size) + ")";
    }
    ::close(fd);
    return fault;
}

}  // namespace rx

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = Resolve(std::u16string(lpLibFileName));
    char real[PATH_MAX];
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !realpath(path.c_str(), real)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& m = TheModules();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto it = m.byPath.find(real);
    if (it != m.byPath.end()) {
        ++it->second.refs;
        return AsModule(it->second.dl);
    }
    if (const std::string fault = rx::LibraryFileFault(real); !fault.empty()) {
        OutputDebugStringW(rx::FromUtf8(std::string("LoadLibraryW: ") + real + ": " + fault + "\n").c_str());
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    PreloadDependencies(m, real);
    void* dl = dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* why = dlerror();
        std::string msg = std::string("LoadLibraryW: ") + (why ? why : real) + "\n";
        OutputDebugStringW(rx::FromUtf8(msg).c_str());
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    if (auto known = m.byHandle.find(dl); known != m.byHandle.end()) {
        // The same object under another path (a link): one module.
        dlclose(dl);
        ++m.byPath[known->second].refs;
        return AsModule(dl);
    }
    m.byPath[real] = Module{real, dl, 1, rx::StampOf(st)};
    m.byHandle[dl] = real;
    // The library's entry routine, as Windows calls it at attach.
    if (auto init = reinterpret_cast<DllInitProc>(dlsym(dl, "DllInitialize")))
        init(AsModule(dl), DLL_PROCESS_ATTACH, nullptr);
    return AsModule(dl);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, w.data(), n);
    return LoadLibraryW(w.c_str());
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not offered
        return nullptr;
    }
    Modules& m = TheModules();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    void* dl = hModule;
    if (!dl || (dl != m.program && !m.byHandle.count(dl))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* sym = dl == m.program ? dlsym(dl, lpProcName) : nullptr;
    if (dl != m.program && !rx::detail::ExportHidden(lpProcName)) sym = dlsym(dl, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    Modules& m = TheModules();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    void* dl = hLibModule;
    if (dl && dl == m.program) return TRUE;
    auto h = m.byHandle.find(dl);
    if (!dl || h == m.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto it = m.byPath.find(h->second);
    if (--it->second.refs > 0) return TRUE;
    if (auto init = reinterpret_cast<DllInitProc>(dlsym(dl, "DllInitialize")))
        init(hLibModule, DLL_PROCESS_DETACH, nullptr);
    m.byPath.erase(it);
    m.byHandle.erase(h);
    dlclose(dl);
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    Modules& m = TheModules();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    if (!lpModuleName) {
        if (!m.program) m.program = dlopen(nullptr, RTLD_NOW);
        return AsModule(m.program);
    }
    // A loaded module, by its file name or its full path, without regard to case.
    std::string want = rx::ToUtf8(lpModuleName);
    bool bare = want.find('\\') == std::string::npos && want.find('/') == std::string::npos &&
                want.find(':') == std::string::npos;
    if (bare && want.find('.') == std::string::npos) want += ".DLL";
    if (!bare) {
        want = rx::MapPath(std::string_view(want));
        char real[PATH_MAX];
        if (!want.empty() && realpath(want.c_str(), real)) want = real;
    }
    std::u16string wanted = rx::FromUtf8(want);
    for (const auto& [path, mod] : m.byPath) {
        if (rx::WIEquals(rx::FromUtf8(bare ? BaseOf(path) : path), wanted)) return AsModule(mod.dl);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::string path;
    {
        Modules& m = TheModules();
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        void* dl = hModule;
        if ((!dl || dl == m.program) && !rx::detail::ProgramPathOverride().empty()) {
            std::u16string win = rx::detail::ProgramPathOverride();
            if (!lpFilename || nSize == 0 || win.size() >= nSize) {
                if (lpFilename && nSize) rx::WCopy(lpFilename, nSize, win);
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return nSize;
            }
            rx::WCopy(lpFilename, nSize, win);
            SetLastError(NO_ERROR);
            return static_cast<DWORD>(win.size());
        } else if (!dl || dl == m.program) {
            path = rx::detail::ProgramPath();
        } else if (auto h = m.byHandle.find(dl); h != m.byHandle.end()) {
            path = h->second;
        } else {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    std::u16string win = rx::UnmapPath(path);
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (win.size() >= nSize) {
        // Cut to the buffer and terminated; the result says it was cut.
        rx::WCopy(lpFilename, nSize, win);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    rx::WCopy(lpFilename, nSize, win);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(win.size());
}

// ---- kept libraries (rx/keptlibrary.h) ---------------------------------------------------------

namespace {

struct KeptEntry {
    HMODULE module = nullptr;
    std::string file;     // the Linux path it was loaded from
    rx::FileStamp stamp;  // of that file as the loader opened it
    rx::KeptLibraryLoader loader;
    std::vector<rx::KeptLibraryDrop> drops;
    int uses = 0;
};

struct Kept {
    // Recursive: a loader, a library's entry routine or a drop routine may
    // come back here on the same thread.
    std::recursive_mutex mutex;
    // (Linux path, loader) -> entry; another name of the same file is one
    // more key of the same entry.
    std::map<std::pair<std::string, uintptr_t>, std::shared_ptr<KeptEntry>> byKey;
    std::map<HMODULE, std::shared_ptr<KeptEntry>> byModule;
};

Kept& TheKept() { return rx::detail::Immortal<Kept>(); }

// The stamp of the file a module was loaded from (false when the module is
// not one of LoadLibraryW's).
bool ModuleStamp(HMODULE h, rx::FileStamp& out) {
    Modules& m = TheModules();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto known = m.byHandle.find(h);
    if (known == m.byHandle.end()) return false;
    auto it = m.byPath.find(known->second);
    if (it == m.byPath.end()) return false;
    out = it->second.stamp;
    return true;
}

bool StatFile(const std::string& file, rx::FileStamp& out) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = rx::StampOf(st);
    return true;
}

void AddDrop(KeptEntry& e, rx::KeptLibraryDrop drop) {
    if (drop && std::find(e.drops.begin(), e.drops.end(), drop) == e.drops.end()) e.drops.push_back(drop);
}

// Frees a kept library: its drop routines, then its loader's free. Called
// with the lock held.
void DropEntry(Kept& k, const std::shared_ptr<KeptEntry>& e) {
    for (rx::KeptLibraryDrop drop : e->drops) drop(e->module);
    for (auto it = k.byKey.begin(); it != k.byKey.end();) it = it->second == e ? k.byKey.erase(it) : std::next(it);
    k.byModule.erase(e->module);
    if (e->loader.free)
        e->loader.free(e->module);
    else
        FreeLibrary(e->module);
}

// Lets go of the unused kept libraries whose files changed or are gone.
void DropStale(Kept& k) {
    std::vector<std::shared_ptr<KeptEntry>> stale;
    for (const auto& [module, e] : k.byModule) {
        rx::FileStamp now;
        if (e->uses == 0 && (!StatFile(e->file, now) || !(now == e->stamp))) stale.push_back(e);
    }
    for (const auto& e : stale) DropEntry(k, e);
}

}  // namespace

namespace rx {

HMODULE AcquireKeptLibrary(LPCWSTR path, KeptLibraryDrop drop, const KeptLibraryLoader* loader) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    KeptLibraryLoader how = loader ? *loader : KeptLibraryLoader{};
    std::string file = Resolve(std::u16string(path));
    FileStamp now;
    const bool exists = StatFile(file, now);
    // A name that maps to no file is keyed as given (and never matches a
    // stamp, so it is loaded afresh at each use).
    const auto key = std::make_pair(file.empty() ? "?" + rx::ToUtf8(path) : file, reinterpret_cast<uintptr_t>(how.load));
    Kept& k = TheKept();
    std::lock_guard<std::recursive_mutex> lock(k.mutex);
    if (auto it = k.byKey.find(key); it != k.byKey.end()) {
        std::shared_ptr<KeptEntry> e = it->second;
        // A use still holds the module of a file that changed: the loader
        // would hand back that same module, so it serves this use too.
        if (exists && (e->stamp == now || e->uses > 0)) {
            ++e->uses;
            AddDrop(*e, drop);
            return e->module;
        }
        if (e->uses == 0) DropEntry(k, e);
    } else {
        DropStale(k);
    }
    HMODULE h = how.load ? how.load(path) : LoadLibraryW(path);
    if (!h) return nullptr;
    if (auto known = k.byModule.find(h); known != k.byModule.end()) {
        // The file under another name, or a module a use holds: one entry.
        std::shared_ptr<KeptEntry> e = known->second;
        if (how.free)
            how.free(h);
        else
            FreeLibrary(h);
        if (exists && !k.byKey.count(key)) k.byKey[key] = e;
        ++e->uses;
        AddDrop(*e, drop);
        return h;
    }
    auto e = std::make_shared<KeptEntry>();
    e->module = h;
    e->file = file;
    if (!ModuleStamp(h, e->stamp)) e->stamp = now;
    e->loader = how;
    e->uses = 1;
    AddDrop(*e, drop);
    k.byKey[key] = e;
    k.byModule[h] = e;
    return h;
}

void ReleaseKeptLibrary(HMODULE module) {
    Kept& k = TheKept();
    std::lock_guard<std::recursive_mutex> lock(k.mutex);
    auto it = k.byModule.find(module);
    if (it != k.byModule.end() && it->second->uses > 0) --it->second->uses;
}

size_t DropUnusedKeptLibraries() {
    Kept& k = TheKept();
    std::lock_guard<std::recursive_mutex> lock(k.mutex);
    std::vector<std::shared_ptr<KeptEntry>> unused;
    for (const auto& [module, e] : k.byModule)
        if (e->uses == 0) unused.push_back(e);
    for (const auto& e : unused) DropEntry(k, e);
    return unused.size();
}

}  // namespace rx

namespace rx::detail {

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDirectory() { return DirOf(ProgramPath()); }

}  // namespace rx::detail
