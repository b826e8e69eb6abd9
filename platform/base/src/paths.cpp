#include "rx/paths.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "rx/fulldisk.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace rx {
namespace {

std::mutex g_mutex;
std::string g_root;  // cached; empty until first use
std::atomic<unsigned> g_rootGeneration{0};  // counts ResetStateRoot

std::string ComputeRoot() {
    if (const char* r = std::getenv("RX_ROOT"); r && *r) return r;
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = "/tmp";
    return base + "/rxdriver";
}

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Joins components below base, refusing any ".." that climbs above it.
std::string JoinBelow(const std::string& base, const std::vector<std::string>& parts) {
    std::vector<std::string> kept;
    for (const auto& p : parts) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            if (kept.empty()) return std::string();
            kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    std::string out = base;
    for (const auto& k : kept) out += "/" + k;
    return out;
}

// The host path of the parts of a Z: path: "/" and the parts; a ".."
// that would climb above "/" is refused (empty).
std::string HostPath(const std::vector<std::string>& parts) {
    std::vector<std::string> kept;
    for (const auto& p : parts) {
        if (p == "..") {
            if (kept.empty()) return std::string();
            kept.pop_back();
        } else {
            kept.push_back(p);
        }
    }
    std::string out;
    for (const auto& k : kept) out += "/" + k;
    return out.empty() ? std::string("/") : out;
}

// An absolute Linux path as Windows names it: a backslash joined onto it is
// a separator, "." and ".." are resolved by the text (as for any Windows
// path) and repeated separators are one, so that a path that begins with a
// folder lies below it; a ".." above "/" is refused (empty). A path that
// ends in a separator (or in "." or "..") still names a folder: it keeps
// its final "/".
std::string LinuxPath(std::string_view p) {
    std::vector<std::string_view> kept;
    bool folder = false;
    size_t start = 1;
    while (start <= p.size()) {
        size_t end = p.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view part = p.substr(start, end - start);
        folder = part.empty() || part == "." || part == "..";
        if (part == "..") {
            if (kept.empty()) return std::string();
            kept.pop_back();
        } else if (!folder) {
            kept.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view k : kept) {
        out += '/';
        out += k;
    }
    if (folder || out.empty()) out += '/';
    return out;
}

std::vector<std::string> Split(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == '\\' || c == '/') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

}  // namespace

std::string StateRootProblem() {
    const char* given = std::getenv("RX_ROOT");
    const bool fromEnvironment = given && *given;
    const std::string root = ComputeRoot();
    const std::string named = fromEnvironment ? "the state root RX_ROOT=" + root
                                              : "the state root " + root + " (RX_ROOT is not set)";
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (fs::exists(st) && !fs::is_directory(st))
        return named + " is not a folder" + (fs::is_regular_file(st) ? " (a file of that name is there)" : "") +
               ": set RX_ROOT to a folder (it is made when missing)";
    if (!fs::exists(st)) {
        fs::create_directories(root, ec);
        if (ec) return named + " cannot be made: " + ec.message() + ": set RX_ROOT to a folder that can be made";
    }
    if (::access(root.c_str(), W_OK | X_OK) != 0)
        return named + " cannot be written: " + std::string(std::strerror(errno)) +
               ": set RX_ROOT to a folder this user can write in";
    return {};
}

std::string StateRootFullText() {
    const std::string root = StateRoot();
    struct statvfs st {};
    const std::string room =
        ::statvfs(root.c_str(), &st) == 0
            ? " (" + std::to_string(static_cast<unsigned long long>(st.f_bavail) * st.f_frsize / 1024) + " KB free)"
            : std::string();
    return "the disk of the state root " + root + " is full" + room + ": make room there and run the command again";
}

std::string StateRoot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_root.empty()) {
        g_root = ComputeRoot();
        std::error_code ec;
        fs::create_directories(g_root, ec);
    }
    return g_root;
}

void ResetStateRoot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root.clear();
    g_rootGeneration.fetch_add(1, std::memory_order_acq_rel);
}

unsigned detail::StateRootGeneration() { return g_rootGeneration.load(std::memory_order_acquire); }

std::string StatePath(std::string_view rel) {
    std::string p = StateRoot() + "/" + std::string(rel);
    std::error_code ec;
    fs::create_directories(fs::path(p).parent_path(), ec);
    return p;
}

std::string DriverDirectory() {
    std::string p = StateRoot() + "/drivers/w32x86/3";
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

std::u16string DriverDirectoryW() { return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3"; }

std::string TempDirectory() {
    std::string p = StateRoot() + "/temp";
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

std::string MapPath(std::u16string_view winPath) { return MapPath(std::string_view(ToUtf8(winPath))); }

std::string MapPath(std::string_view p) {
    if (p.empty()) return std::string();
    if (p[0] == '/') return LinuxPath(p);
    if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'))
        return std::string();  // UNC and device paths are not mapped
    bool drive = p.size() >= 2 && p[1] == ':' &&
                 ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!drive) {
        if (p[0] == '\\') return std::string();  // rooted without a drive
        auto parts = Split(p);
        std::string out;
        for (const auto& part : parts) {
            if (part == "..") return std::string();
            if (part.empty() || part == ".") continue;
            out += out.empty() ? part : "/" + part;
        }
        return out;
    }
    auto parts = Split(p.substr(2));
    // Empty and "." components name nothing (C:\\WINDOWS\.\Temp is the
    // temporary folder): dropped before the system folders are matched.
    std::erase_if(parts, [](const std::string& part) { return part.empty() || part == "."; });
    char letter = static_cast<char>(p[0] | 0x20);
    // Drive Z: is the host's own file system (as Wine has it), so that a
    // folder outside the state root has a Windows form too (UnmapPath).
    if (letter == 'z') return HostPath(parts);
    std::string root = StateRoot();
    // The users' folders.
    if (letter == 'c' && !parts.empty() && Lower(parts[0]) == "documents and settings")
        return JoinBelow(root + "/users", std::vector<std::string>(parts.begin() + 1, parts.end()));
    // Known system folders of drive C.
    if (letter == 'c' && !parts.empty() && Lower(parts[0]) == "windows") {
        static const char* kDrv[] = {"system32", "spool", "drivers"};
        size_t k = 0;
        while (k < 3 && k + 1 < parts.size() && Lower(parts[k + 1]) == kDrv[k]) ++k;
        if (k == 3) {
            // The environment folders are spelled one way on Linux.
            std::vector<std::string> rest(parts.begin() + 4, parts.end());
            if (!rest.empty()) {
                std::string env = Lower(rest[0]);
                if (env == "w32x86" || env == "x64" || env == "win40" || env == "color") rest[0] = env;
            }
            return JoinBelow(root + "/drivers", rest);
        }
        if (parts.size() >= 2 && Lower(parts[1]) == "temp")
            return JoinBelow(root + "/temp", std::vector<std::string>(parts.begin() + 2, parts.end()));
        return JoinBelow(root + "/windows", std::vector<std::string>(parts.begin() + 1, parts.end()));
    }
    return JoinBelow(root + "/drive_" + std::string(1, letter), parts);
}

std::string MapExistingPath(std::u16string_view winPath) {
    std::string p = MapPath(winPath);
    return p.empty() ? p : detail::ResolveCase(p);
}

std::u16string UnmapPath(std::string_view linuxPath) {
    std::string root = StateRoot();
    std::string p(linuxPath);
    auto under = [&](const std::string& base) {
        return p.size() >= base.size() && p.compare(0, base.size(), base) == 0 &&
               (p.size() == base.size() || p[base.size()] == '/');
    };
    std::string out;
    if (under(root + "/drivers")) {
        out = "C:\\WINDOWS\\system32\\spool\\drivers" + p.substr(root.size() + 8);
    } else if (under(root + "/temp")) {
        out = "C:\\WINDOWS\\Temp" + p.substr(root.size() + 5);
    } else if (under(root + "/users")) {
        out = "C:\\Documents and Settings" + p.substr(root.size() + 6);
    } else if (under(root + "/windows")) {
        out = "C:\\WINDOWS" + p.substr(root.size() + 8);
    } else if (p.size() > root.size() + 7 && p.compare(0, root.size() + 7, root + "/drive_") == 0 &&
               p[root.size() + 7] >= 'a' && p[root.size() + 7] < 'z' &&
               (p.size() == root.size() + 8 || p[root.size() + 8] == '/')) {
        // A drive's folder is the one MapPath makes: "drive_" and one small
        // letter ("drive_cump", "drive_." and "drive_V" are none; the last
        // is a folder of the host's file system, as any other).
        char letter = static_cast<char>(p[root.size() + 7] & ~0x20);
        out = std::string(1, letter) + ":" + p.substr(root.size() + 8);
        if (out.size() == 2) out += "\\";
    } else if (!p.empty() && p[0] == '/') {
        out = "Z:" + p;  // the host's file system
    } else {
        out = p;
    }
    for (auto& c : out)
        if (c == '/') c = '\\';
    return FromUtf8(out);
}

bool NamesWindowsDevice(std::u16string_view name) {
    std::u16string_view base = name.substr(0, name.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    for (std::u16string_view d : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (WIEquals(base, d)) return true;
    if (base.size() != 4) return false;
    if (!WIEquals(base.substr(0, 3), u"COM") && !WIEquals(base.substr(0, 3), u"LPT")) return false;
    const char16_t n = base[3];
    return (n >= u'1' && n <= u'9') || n == 0x00B9 || n == 0x00B2 || n == 0x00B3;
}

}  // namespace rx
