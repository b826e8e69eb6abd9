// The system's reason of a file call that failed, as the last error tells it.
#pragma once

#include "rx/wintypes.h"

namespace rx {

// The last error of a file that could not be written, made or put in place,
// from the errno of the call that failed: a full disk (ENOSPC, EDQUOT), a
// folder or file that refuses it (EACCES, EPERM, EROFS, EISDIR), a folder
// that is not there (ENOENT, ENOTDIR), no memory; any other a write fault.
RXAPI DWORD WriteErrorFromErrno(int err);

}  // namespace rx
