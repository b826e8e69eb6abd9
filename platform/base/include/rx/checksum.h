// The CRC-32 (the polynomial of zip and PNG) of bytes: the check each line
// of this system's small text records carries, so that a line changed in
// place or cut is told from one written whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "rx/wintypes.h"

namespace rx {

RXAPI uint32_t Crc32(std::string_view bytes);

}  // namespace rx
