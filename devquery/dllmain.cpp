#include "rx/wintypes.h"

// The library's entry point does no work of its own.
RX_EXPORT BOOL DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }
