// Libraries kept loaded between uses while their files stay the same, as a
// print system keeps a printer driver's libraries: the graphics engine its
// graphics library and printer-interface library between device contexts,
// the spooler the configuration file between the calls that reach it.
//
// AcquireKeptLibrary loads a library (through LoadLibraryW, or the loader
// given) at its first use and afterwards hands out the same module while the
// file at that path is the one it was loaded from (rx::FileStamp). When the
// file was replaced or removed and no use holds the old module, the old one
// is freed first (its drop routine runs, then the loader frees it) and the
// file is loaded fresh; while a use still holds the old module, the loader
// could only hand back that same module, so the next use after the last
// release loads the new file. A first load of any library also lets go of
// the unused kept libraries whose files changed or are gone.
//
// Kept libraries stay loaded until then, or until DropUnusedKeptLibraries;
// at process exit they are not freed (their drop routines do not run).
// All calls may come from any thread.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

namespace rx {

// Runs before a kept library is freed, under the lock of the kept
// libraries (it must not acquire or release kept libraries itself).
using KeptLibraryDrop = void (*)(HMODULE module);

// How a kept library is loaded and freed (LoadLibraryW and FreeLibrary when
// not given). Libraries of one path loaded by different loaders are kept
// apart.
struct KeptLibraryLoader {
    HMODULE (*load)(LPCWSTR path) = nullptr;
    void (*free)(HMODULE module) = nullptr;
};

// The module of the library at `path` (a name or path as LoadLibraryW takes
// it) with one use counted; null with the last error set when it cannot be
// loaded. `drop` (may be null) is remembered with the library at its load.
RXAPI HMODULE AcquireKeptLibrary(LPCWSTR path, KeptLibraryDrop drop = nullptr,
                                 const KeptLibraryLoader* loader = nullptr);

// Ends one use of a module AcquireKeptLibrary gave; the library stays loaded.
RXAPI void ReleaseKeptLibrary(HMODULE module);

// Frees every kept library no use holds; returns how many were freed.
RXAPI size_t DropUnusedKeptLibraries();

// One use of a kept library for the life of the object.
class KeptLibrary {
public:
    KeptLibrary() = default;
    explicit KeptLibrary(LPCWSTR path, KeptLibraryDrop drop = nullptr, const KeptLibraryLoader* loader = nullptr)
        : module_(path && *path ? AcquireKeptLibrary(path, drop, loader) : nullptr) {}
    ~KeptLibrary() { Reset(); }
    KeptLibrary(KeptLibrary&& o) noexcept : module_(o.module_) { o.module_ = nullptr; }
    KeptLibrary& operator=(KeptLibrary&& o) noexcept {
        if (this != &o) {
            Reset();
            module_ = o.module_;
            o.module_ = nullptr;
        }
        return *this;
    }
    KeptLibrary(const KeptLibrary&) = delete;
    KeptLibrary& operator=(const KeptLibrary&) = delete;

    HMODULE get() const { return module_; }
    explicit operator bool() const { return module_ != nullptr; }
    void Reset() {
        if (module_) ReleaseKeptLibrary(module_);
        module_ = nullptr;
    }

private:
    HMODULE module_ = nullptr;
};

}  // namespace rx
