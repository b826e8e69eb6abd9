// Port texts and path mapping: any printer port text is a file below a
// mapped base, a raw TCP "host:port" with a port of 1 to 65535, or refused;
// any Windows path maps below its base in the state root (or to a Linux
// path or a relative path that never climbs), and the mapping of a mapped
// path's Windows form is the same path again. The state root has a fixed
// name, which inputs may spell.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzroot.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "spooler.h"

using fuzzsupport::Check;

namespace {

bool HasClimb(std::string_view p) {
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        if (p.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool Below(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/' &&
           !HasClimb(std::string_view(path).substr(root.size()));
}

// The mapping of a text as a caller hands it over (up to its terminator).
void CheckMapping(const std::u16string& text, const std::string& root) {
    const std::string mapped = rx::MapPath(std::u16string_view(text));
    if (mapped.empty()) return;
    const std::string utf8 = rx::ToUtf8(text);
    const bool drive = text.size() >= 2 && text[1] == u':' &&
                       ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'));
    if (text[0] == u'/') {
        // A Linux path stays absolute, never climbs (so that a path that
        // begins with the root lies below it) and maps to itself again.
        Check(mapped[0] == '/' && !HasClimb(mapped));
        Check(rx::MapPath(std::string_view(mapped)) == mapped);
        return;
    }
    if (!drive) {
        // A relative path stays relative and never climbs.
        Check(mapped[0] != '/' && !HasClimb(mapped));
        return;
    }
    // Drive Z: is the host's file system; every other drive lies below the root.
    const bool host = text[0] == u'z' || text[0] == u'Z';
    Check(host ? mapped[0] == '/' && !HasClimb(mapped) : Below(mapped, root));
    // The Windows form of the mapped path maps to it again (a path that
    // climbs may leave a system folder by its "..", which the form drops).
    std::string slashed = utf8;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    if (!HasClimb(slashed)) {
        const std::u16string back = rx::UnmapPath(mapped);
        Check(rx::MapPath(std::u16string_view(back)) == mapped);
    }
    rx::MapExistingPath(std::u16string_view(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::FixedStateRoot("port_paths");
    // Bytes below 0x80 are characters; a byte from 0x80 takes the next byte
    // with it as one UTF-16 unit (so surrogates and any unit are reached).
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        if (b < 0x80 || i + 1 == size) {
            text.push_back(b);
        } else {
            text.push_back(static_cast<char16_t>((b & 0x7F) << 9 | data[i + 1] << 1 | (b & 1)));
            ++i;
        }
    }
    for (bool relative : {false, true}) {
        std::optional<rx::spool::Port> port = rx::spool::ParsePort(text, relative);
        if (!port) continue;
        if (port->kind == rx::spool::Port::Tcp) {
            Check(!port->host.empty() && !port->service.empty());
            const unsigned long n = std::stoul(port->service);
            Check(n >= 1 && n <= 65535);
        } else {
            Check(!port->path.empty() && port->path.back() != '/');
            Check(port->path[0] == '/' ? !HasClimb(port->path) : relative && !HasClimb(port->path));
        }
    }
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    if (!text.empty()) CheckMapping(text, root);
    return 0;
}
