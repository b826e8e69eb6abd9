// Operations of the NT 4.0 graphics image (RUVA6G1) that replace their
// 2000/XP counterparts of the front end.
#pragma once

#include "rx/wintypes.h"

namespace rx::nt4 {

// The pool tag of the graphics image's blocks: the bytes "Dhvd".
inline constexpr ULONG kPoolTagDhvd = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);

// The UTF-8 form of text and its terminator. A surrogate pair is one
// four-byte sequence and a lone surrogate U+FFFD. The empty text gives 0.
// With a null destination or size 0: the bytes needed; otherwise the first
// min(needed, size) bytes are copied and their number returned. 0 when no
// memory could be taken.
int iUtf8EncodeNt4(const WCHAR* text, int ignoredSize, BYTE* destination, int destinationSize);
// 0 for a null text or a zero flag, else iUtf8EncodeNt4.
int iWideToUtf8Nt4(const WCHAR* text, BOOL enable, BYTE* destination, int destinationSize);

// The printer's country code: the printer data value "CountryCode" (4
// bytes), 1 for a null handle or when the value cannot be read.
DWORD dwGetPrinterCountryCodeNt4(HANDLE hPrinter);

// Debug output of the graphics image: the engine's debug print with an
// empty prefix.
void vDebugPrintNt4(const char* format, ...);

}  // namespace rx::nt4
