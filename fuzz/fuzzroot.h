// The state root of a fuzz target, set as RX_ROOT on first use. StateRoot:
// a fresh folder under /tmp, removed when the program ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rx/paths.h"

namespace fuzzsupport {

inline const std::string& StateRoot(const char* name) {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* root = [name] {
        std::string tmpl = std::string("/tmp/rxfuzz-") + name + "-XXXXXX";
        const char* dir = ::mkdtemp(tmpl.data());
        if (!dir) std::abort();
        ::setenv("RX_ROOT", dir, 1);
        rx::ResetStateRoot();
        return new std::string(dir);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*root, ec);
        });
        return true;
    }();
    (void)cleanup;
    return *root;
}

// The state root of a target whose inputs may spell the root's name (paths):
// always /tmp/rxfuzz-<name>, so that a finding repeats in any later run. The
// target must write nothing below it (runs of it at once share the folder),
// and it is kept when the program ends.
inline const std::string& FixedStateRoot(const char* name) {
    static const std::string* root = [name] {
        auto* dir = new std::string(std::string("/tmp/rxfuzz-") + name);
        std::error_code ec;
        std::filesystem::create_directories(*dir, ec);
        ::setenv("RX_ROOT", dir->c_str(), 1);
        rx::ResetStateRoot();
        return dir;
    }();
    return *root;
}

// Aborts, naming the caller's line, when a property of the target fails.
inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
    std::abort();
}

// Reads the input from the front, giving zeros when it is used up.
struct Reader {
    const uint8_t* p;
    size_t n;
    bool More() const { return n > 0; }
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= static_cast<uint32_t>(n ? *p : 0) << (8 * i);
            if (n) ++p, --n;
        }
        return v;
    }
    // Up to want bytes (fewer when the input ends).
    std::string Bytes(size_t want) {
        if (want > n) want = n;
        std::string s(reinterpret_cast<const char*>(p), want);
        p += want;
        n -= want;
        return s;
    }
};

}  // namespace fuzzsupport
