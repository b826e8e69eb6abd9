// Which python3 the installer tests start.
#pragma once

#include <unistd.h>

#include <string>

namespace rxinstalltest {

// The system's Python where there is one, else the first on PATH: a
// version manager's shim on PATH costs about two seconds of CPU at each
// start, more than the snapshot or fixture it starts.
inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace rxinstalltest
