// LoadLibraryW and friends over dlopen.
//
// A bare file name is looked for in the driver directory, then beside the
// running program; the Windows system libraries of kSystemLibraries load the
// platform library that exports their entries; a path goes through rx::MapPath. Each library is opened
// once per path (RTLD_NOW | RTLD_LOCAL) and counted; FreeLibrary closes it
// when the count drops to 0. A library copied into the driver directory may
// need platform libraries that are not loaded yet and not beside it: those
// are loaded first from the platform's own directory.
#include <cstring>
#include <fstream>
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
#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

struct Module {
    std::string path;  // real Linux path
    void* dl = nullptr;
    int refs = 0;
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

// Directory of the platform libraries (where librxbase.so lies).
std::string PlatformDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) && info.dli_fname) {
        char real[PATH_MAX];
        if (realpath(info.dli_fname, real)) return DirOf(real);
    }
    return rx::detail::ProgramDirectory();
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

// Windows system libraries that the installer binds at run time, and the
// platform library that exports their entries (names without regard to
// case). A system library the platform lacks fails as a missing one does.
struct SystemLibrary {
    const char* windowsName;
    const char* platformFile;
};
constexpr SystemLibrary kSystemLibraries[] = {
    {"kernel32.dll", "librxbase.so"},     {"winspool.drv", "librxspooler.so"},
    {"setupapi.dll", "librxsetupapi.so"}, {"mscms.dll", "librxicm.so"},
    {"ws2_32.dll", "librxnet.so"},
};

std::string SystemLibraryPath(const std::string& file) {
    std::string lower = file;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const auto& lib : kSystemLibraries)
        if (lower == lib.windowsName) {
            std::string p = PlatformDirectory() + "/" + lib.platformFile;
            return IsFile(p) ? p : std::string("/nonexistent");
        }
    return std::string();
}

std::string Resolve(const std::u16string& name) {
    bool bare = name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
                name.find(u':') == std::u16string::npos;
    std::string file = rx::ToUtf8(name);
    if (bare) {
        // Windows adds ".DLL" to a name without an extension; a trailing "."
        // means "no extension".
        if (file.find('.') == std::string::npos) file += ".DLL";
        else if (file.back() == '.') file.pop_back();
        if (std::string sys = SystemLibraryPath(file); !sys.empty()) return sys;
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

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = Resolve(std::u16string(lpLibFileName));
    char real[PATH_MAX];
    if (path.empty() || !IsFile(path) || !realpath(path.c_str(), real)) {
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
    m.byPath[real] = Module{real, dl, 1};
    m.byHandle[dl] = real;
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
    void* sym = dlsym(dl, lpProcName);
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
        if (!dl || dl == m.program) {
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

namespace rx::detail {

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDirectory() { return DirOf(ProgramPath()); }

}  // namespace rx::detail
