// The USB device view: a sysfs walk, the kept port names and the log.
#include "rx/usbview.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_lock;

std::string ReadAll(const fs::path& p, size_t limit = 4096) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::string s(limit, '\0');
    in.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

bool Hex16(const std::string& text, WORD* out) {
    std::string t = Trimmed(text);
    if (t.empty() || t.size() > 4) return false;
    unsigned v = 0;
    for (char c : t) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *out = static_cast<WORD>(v);
    return true;
}

rx::IniFile LoadIni(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    if (in) ss << in.rdbuf();
    return rx::IniFile::Parse(ss.str(), 1252);
}

std::string PortsFile() { return rx::StateRoot() + "/windows/usbports.ini"; }

// The name a process writes the port list under before it renames it into
// place: the list's name, ".new" and the process id.
bool IsPortsTemporary(const std::string& leaf) {
    const std::string stem = fs::path(PortsFile()).filename().string() + ".new";
    if (leaf.size() <= stem.size() || leaf.compare(0, stem.size(), stem) != 0) return false;
    return std::all_of(leaf.begin() + static_cast<std::ptrdiff_t>(stem.size()), leaf.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the port lists that processes killed while writing them left
// under their temporary names. The writer holds its file locked until the
// rename, so a file that can be locked is one no living process writes.
void RemoveLeftTemporaries() {
    std::error_code ec;
    const fs::path folder = fs::path(PortsFile()).parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (!IsPortsTemporary(leaf)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code gone;
            fs::remove(it->path(), gone);
        }
        ::close(fd);
    }
}

// Writes the port list aside under this process's temporary name, held
// locked while it is written, and renames it into place once all of it is
// written; a list that cannot be written whole (a full disk) goes, and the
// one in place stays.
bool WritePortsFile(const std::string& text) {
    const std::string tmp = PortsFile() + ".new" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = ::flock(fd, LOCK_EX) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, PortsFile(), ec);
        ok = !ec;
    }
    if (!ok) fs::remove(tmp, ec);
    ::close(fd);
    return ok;
}

}  // namespace

namespace rx {

std::string UsbSysfsRoot() {
    rx::IniFile ini = LoadIni(rx::StateRoot() + "/system.ini");
    const std::u16string* v = ini.Find(u"USB", u"SysfsRoot");
    return v && !v->empty() ? rx::ToUtf8(*v) : std::string("/sys");
}

std::string UsbDeviceFolder() {
    rx::IniFile ini = LoadIni(rx::StateRoot() + "/system.ini");
    const std::u16string* v = ini.Find(u"USB", u"DevRoot");
    return v && !v->empty() ? rx::ToUtf8(*v) : std::string("/dev/usb");
}

std::vector<UsbDevice> UsbDevices() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<UsbDevice> out;
    std::vector<std::string> keys;
    std::error_code ec;
    fs::path base = fs::path(UsbSysfsRoot()) / "bus/usb/devices";
    const fs::path dev = UsbDeviceFolder();
    std::vector<fs::path> nodes;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find(':') != std::string::npos) continue;  // an interface
        nodes.push_back(it->path());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const fs::path& node : nodes) {
        UsbDevice d;
        if (!Hex16(ReadAll(node / "idVendor"), &d.vendorId) || !Hex16(ReadAll(node / "idProduct"), &d.productId))
            continue;
        d.node = node.filename().string();
        bool printer = false;
        std::vector<fs::path> interfaces;
        for (fs::directory_iterator it(node, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(d.node + ":", 0) == 0) interfaces.push_back(it->path());
        std::sort(interfaces.begin(), interfaces.end());
        for (const fs::path& i : interfaces) {
            if (Trimmed(ReadAll(i / "bInterfaceClass")) != "07") continue;
            printer = true;
            if (fs::exists(i / "ieee1284_id", ec)) {
                d.deviceId = Trimmed(ReadAll(i / "ieee1284_id"));
                d.hasDeviceId = !d.deviceId.empty();
            }
            for (fs::directory_iterator m(i / "usbmisc", ec), end; !ec && m != end; m.increment(ec)) {
                d.deviceFile = (dev / m->path().filename()).string();
                break;
            }
            ec.clear();
            break;
        }
        std::string serial = Trimmed(ReadAll(node / "serial", 256));
        d.serial = serial;
        char key[64];
        std::snprintf(key, sizeof key, "%04X:%04X:", d.vendorId, d.productId);
        keys.push_back(printer ? std::string(key) + (serial.empty() ? "@" + d.node : serial) : std::string());
        out.push_back(std::move(d));
    }
    // Port names: kept, else the lowest free.
    rx::IniFile ports = LoadIni(PortsFile());
    std::set<int> used;
    for (size_t i = 0; i < out.size(); ++i) {
        if (keys[i].empty()) continue;
        if (const std::u16string* v = ports.Find(u"Ports", rx::FromUtf8(keys[i]))) {
            out[i].port = rx::ToUtf8(*v);
            used.insert(std::atoi(out[i].port.c_str() + 3));
        }
    }
    bool changed = false;
    for (size_t i = 0; i < out.size(); ++i) {
        if (keys[i].empty() || !out[i].port.empty()) continue;
        int n = 1;
        while (used.count(n)) ++n;
        used.insert(n);
        char name[16];
        std::snprintf(name, sizeof name, "USB%03d", n);
        out[i].port = name;
        ports.Set(u"Ports", rx::FromUtf8(keys[i]), rx::FromUtf8(name));
        changed = true;
    }
    // The port lists of killed writers go; the names a new list gives are
    // found again the next time when it cannot be written now.
    RemoveLeftTemporaries();
    if (changed) {
        // Written aside and renamed into place: the spooler of every process
        // reads the names, and none may see a half-written file.
        fs::create_directories(fs::path(PortsFile()).parent_path(), ec);
        WritePortsFile(ports.Serialize());
    }
    return out;
}

void UsbLogCall(const std::string& call, const std::string& text) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::ofstream f(rx::StateRoot() + "/usb.log", std::ios::binary | std::ios::app);
    std::string line = call + " " + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    f << line << '\n';
}

std::vector<std::string> UsbLogLines() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::ifstream f(rx::StateRoot() + "/usb.log", std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
}

}  // namespace rx
