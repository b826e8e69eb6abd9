// The engine's settings: the SNMP communities.
//
// They are read from "C:\WINDOWS\snmp.ini" of the state root, section
// [SNMP], keys "GetCommunity" and "SetCommunity"; a missing file, section
// or key, or an empty value, gives the default. Section and key names match
// without regard to case, the first match wins, the value is trimmed and one
// pair of surrounding quotes is removed.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "osnmp.h"
#include "rx/paths.h"

namespace {

constexpr const char* kIniFile = "C:\\WINDOWS\\snmp.ini";
constexpr const char* kSection = "SNMP";
constexpr const char* kDefaultGet = "mervok";
constexpr const char* kDefaultSet = "tandiqo";

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The value of key in [SNMP], empty when there is none.
std::string ReadValue(const char* key) {
    const std::string path = rx::MapPath(std::string_view(kIniFile));
    if (path.empty()) return std::string();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            inSection = close != std::string::npos && SameText(Trim(line.substr(1, close - 1)), kSection);
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || !SameText(Trim(line.substr(0, eq)), key)) continue;
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

}  // namespace

int OSnmpReadCommunity(int which, char* buffer, int size) {
    if (!buffer || size <= 0 || (which != OSNMP_COMMUNITY_GET && which != OSNMP_COMMUNITY_SET)) return -1;
    std::string value = ReadValue(which == OSNMP_COMMUNITY_GET ? "GetCommunity" : "SetCommunity");
    if (value.empty()) value = which == OSNMP_COMMUNITY_GET ? kDefaultGet : kDefaultSet;
    const size_t n = std::min({value.size(), static_cast<size_t>(OSNMP_COMMUNITY_MAX), static_cast<size_t>(size - 1)});
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

void OSnmpSetCommunity(SNMPMSG* message, int which) {
    if (!message) return;
    char text[OSNMP_COMMUNITY_MAX + 1];
    const int n = OSnmpReadCommunity(which, text, sizeof(text));
    message->version = 0;
    std::memset(message->community, 0, sizeof(message->community));
    if (n > 0) std::memcpy(message->community, text, static_cast<size_t>(n));
    message->communityLength = static_cast<USHORT>(std::max(n, 0));
}

int OSnmpReadAgentPort() {
    const std::string value = ReadValue("AgentPort");
    if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos) return 161;
    const int port = std::stoi(value);
    return port >= 1 && port <= 65535 ? port : 161;
}
