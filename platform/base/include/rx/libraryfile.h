// A library file held against its own headers, before anything maps it or
// takes it as a library: the loader (LoadLibraryW) refuses a file cut short,
// whose loaded segments would be mapped with pages past its end (the first
// touch of one ends the process with SIGBUS instead of failing the load),
// and the installer refuses to copy such a file from a driver package.
#pragma once

#include <string>

#include "rx/wintypes.h"

namespace rx {

// What is wrong with the library at a Linux path by its own headers, for a
// person, to follow "the file ... is": "cut short (its headers describe
// 812344 bytes, and it holds 406172)", "damaged (its ELF header ...)";
// empty when the file holds all its headers describe, or when it is no
// 64-bit ELF object at all (a loader then says why it cannot load it), or
// cannot be opened.
RXAPI std::string LibraryFileFault(const std::string& path);

}  // namespace rx
