// A full disk, said for a person.
#pragma once

#include <string>

#include "rx/wintypes.h"

namespace rx {

// The state root's disk found full: "the disk of the state root ROOT is
// full (N KB free): make room there and run the command again".
RXAPI std::string StateRootFullText();

}  // namespace rx
