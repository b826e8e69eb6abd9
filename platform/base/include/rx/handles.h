// 32-bit handles for pointers stored inside records of the 32-bit original.
//
// Records that cross a library boundary keep their byte layout; where the
// original holds a pointer, the 64-bit build stores a 32-bit handle from
// this process-wide table instead. 0 is never a valid handle.
#pragma once

#include "rx/wintypes.h"

RXAPI DWORD RxHandleFromPointer(void* p);   // registers p (same p gives the same handle)
RXAPI void* RxPointerFromHandle(DWORD h);    // null for 0 or an unknown handle
RXAPI void RxReleaseHandle(DWORD h);         // forget the handle
