// The platform libraries' functions have C++ linkage; a system library by
// name offers them under their plain Windows names. RX_WINDOWS_NAME gives a
// forwarder the symbol of the Windows name, e.g.
//   void Kernel32GetLocalTime(SYSTEMTIME*) RX_WINDOWS_NAME(GetLocalTime);
#pragma once

#define RX_WINDOWS_NAME(name) __asm__(#name) __attribute__((visibility("default")))
