// Resources of a module for EngFindResource.
//
// A module's resources are one table: either the whole file (a data file
// that starts with the table's magic), or the contents of the ELF section
// ".rxres" of a shared object. The table is little-endian:
//
//   offset 0   8 bytes  magic "RXRES01\0"
//   offset 8   u32      entry count n
//   offset 12  u32      size of the whole table in bytes (a multiple of 8)
//   offset 16  n x 16   entries {u32 type, u32 name (id), u32 offset, u32 size};
//                       offsets count from the start of the table
//   ...                 resource data
//
// Several tables may follow each other in the section (one per object file
// that contributes to it); they are searched in order.
// A module file that is neither such a table nor an ELF object with that
// section is one resource: EngFindResource gives the whole file for any id.
// A deliverable embeds its table with RX_RESOURCE_SECTION on a byte array
// built from RxBuildResourceTable's output (or written by a build step).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rx/wintypes.h"

#define RX_RESOURCE_MAGIC "RXRES01"
#define RX_RESOURCE_SECTION __attribute__((section(".rxres"), used))

// Resource types the driver code uses.
#define RT_STRING_ID 6

namespace rx {

// A named resource type (the "DIB" of a resource script) is kept in the table
// under a number of its own: the top bit set (numbered types stay below
// 0x10000) and the FNV-1a hash of the name's UTF-16 units folded to upper
// case, so that FindResourceW finds it under any spelling of the name.
constexpr uint32_t ResourceTypeOfName(std::u16string_view name) {
    uint32_t h = 2166136261u;
    for (char16_t c : name) {
        const char16_t u = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
        h = (h ^ (u & 0xFFu)) * 16777619u;
        h = (h ^ (u >> 8)) * 16777619u;
    }
    return h | 0x80000000u;
}

struct ResourceEntry {
    uint32_t type;
    uint32_t name;
    std::string data;
};

// The table bytes for these resources.
RXAPI std::vector<uint8_t> BuildResourceTable(const std::vector<ResourceEntry>& entries);

// For the build tools: writes a C++ source that embeds `table` in the
// ".rxres" section as the byte array `arrayName`, headed by the comment
// `comment` ("; do not edit." is added). The file is written under a
// temporary name and renamed into place; false when it cannot be written.
RXAPI bool WriteResourceSource(const std::string& path, const std::string& comment, const std::string& arrayName,
                               const std::vector<uint8_t>& table);

// A string-table block (type 6, id = string id / 16 + 1): 16 strings, each a
// 16-bit length and that many UTF-16 units. index 0..15 = id mod 16.
RXAPI std::string BuildStringBlock(const std::vector<std::u16string>& strings16);

}  // namespace rx
