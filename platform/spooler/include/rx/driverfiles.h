// What the spooler found wrong with a driver's files as it took them.
#pragma once

#include <string>

#include "rx/winbase.h"

namespace rx {
// Which file the last AddPrinterDriver(Ex) of this thread could not put in
// the driver's folder, in words ("the file C:\...\w32x86\3\X.DLL cannot be
// put in place"), the system's reason being the call's last error; empty
// when its files were placed, or it failed before them.
RXAPI std::string DriverFileProblem();
}  // namespace rx
