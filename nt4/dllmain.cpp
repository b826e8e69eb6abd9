/*
 * Exports a module entry that does nothing and reports success.
 */
#include "rx/wintypes.h"

RX_EXPORT BOOL DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }
