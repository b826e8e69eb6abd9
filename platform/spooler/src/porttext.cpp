// The port texts of printers made by RxAddPrinter and of job output files:
// "host:port" for raw TCP, or a file path mapped into the state root.
#include <fstream>
#include <iterator>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {
namespace {

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string SpoolerSetting(const char16_t* section, std::u16string_view key) {
    std::ifstream in(StateRoot() + "/spooler.ini", std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const IniFile ini = IniFile::Parse(bytes);
    const auto* v = ini.Find(section, std::u16string(key));
    return v ? ToUtf8(*v) : std::string();
}

std::string DefaultDeviceFile(std::u16string_view port) {
    const std::string s = ToUtf8(port);
    if (s.size() < 5 || s.back() != ':') return {};
    std::string kind = s.substr(0, 3);
    for (char& c : kind) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string digits = s.substr(3, s.size() - 4);
    if ((kind != "LPT" && kind != "COM") || !AllDigits(digits) || digits.size() > 3 || digits[0] == '0') return {};
    const int n = std::stoi(digits);
    return (kind == "LPT" ? "/dev/lp" : "/dev/ttyS") + std::to_string(n - 1);
}

bool AsksForFile(std::u16string_view port) { return WIEquals(port, u"FILE:"); }

std::optional<Port> DevicePort(std::u16string_view port) {
    Port p;
    p.path = SpoolerSetting(u"Devices", port);
    if (p.path.empty()) p.path = DefaultDeviceFile(port);
    if (p.path.empty()) return std::nullopt;
    // A device file is written while it is there and never made; a file
    // the settings name instead is written whole, as any file port.
    p.device = p.path.rfind("/dev/", 0) == 0;
    return p;
}

std::optional<Port> ParsePort(std::u16string_view text, bool allowRelative) {
    std::string s = ToUtf8(text);
    if (s.empty() || s.find('\0') != std::string::npos) return std::nullopt;
    bool hasSeparator = s.find_first_of("/\\") != std::string::npos;
    if (!hasSeparator) {
        // "host:port", "[v6 address]:port"
        size_t colon = s.rfind(':');
        if (colon != std::string::npos && AllDigits(s.substr(colon + 1))) {
            std::string host = s.substr(0, colon);
            std::string service = s.substr(colon + 1);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            unsigned long n = service.size() <= 5 ? std::stoul(service) : 0;
            // A single letter before the colon is a drive ("C:5" is a file).
            bool drive = host.size() == 1 && ((host[0] | 0x20) >= 'a' && (host[0] | 0x20) <= 'z');
            if (!host.empty() && !drive) {
                if (n < 1 || n > 65535) return std::nullopt;
                Port p;
                p.kind = Port::Tcp;
                p.host = host;
                p.service = std::to_string(n);
                return p;
            }
        }
        // Device ports of Windows ("LPT1:", "FILE:", "NUL:") are not served.
        if (s.back() == ':') return std::nullopt;
    }
    // A drive is one letter: "2:\\x" is no drive path, and mapped as a relative one.
    const bool letter = (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z');
    bool absolute = s[0] == '/' || (s.size() >= 3 && letter && s[1] == ':' && (s[2] == '\\' || s[2] == '/'));
    if (!absolute && !allowRelative) return std::nullopt;
    std::string path = MapPath(std::string_view(s));
    if (path.empty()) return std::nullopt;
    if (path.back() == '/') return std::nullopt;
    Port p;
    p.kind = Port::File;
    p.path = path;
    return p;
}

}  // namespace rx::spool
