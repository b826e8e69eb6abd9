// Operations of the NT 4.0 graphics image (RUVA6G1) that replace their
// 2000/XP counterparts of the front end.
#pragma once

#include "rx/wintypes.h"

struct OPTIONDB;
struct USERPAPERLIST;
struct FRONTPDEV;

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

// Whole files through the engine's module services. Read: the buffer (from
// EngAllocMem, the caller frees it with EngFreeMem) and its size; an empty
// file succeeds with size 0 and no buffer; failures print "rvfaxnt (445):
// EngLoadModule failed." or "rvfaxnt (451): EngMapModule failed.". Write:
// fails for no bytes, or when the file's view does not have exactly the
// count (a longer file is not cut). Append: fails for an absent or empty
// file, and creates nothing.
BOOL bReadFileNt4(LPCWSTR path, PVOID* ppBuffer, DWORD* pcbSize);
BOOL bWriteFileNt4(LPCWSTR path, const void* pBytes, DWORD cb);
BOOL bAppendFileNt4(LPCWSTR path, const void* pBytes, DWORD cb);

// The option database handle without a string library: only the region
// mask of the country code is set (the NT 4.0 list, without 352).
OPTIONDB* pOpenOptionDBNt4(DWORD dwCountryCode);
void vCloseOptionDBNt4(OPTIONDB* pDb);

// The user-paper list (feature 8198; null or nothing when it is off).
// Reading takes "UDPaper1".."UDPaper10" (76 bytes each) from the printer
// data; an entry that cannot be read gets its built-in sizes, unit and flag,
// and keeps its name (no string library: empty in a new list).
USERPAPERLIST* pAllocUserPaperListNt4();
void vFreeUserPaperListNt4(USERPAPERLIST** ppList);
BOOL bReadUserPapersNt4(USERPAPERLIST* pList, DWORD dwReserved, HANDLE hPrinter);

// The reservation lines through the front's stream (vStreamPrintf): nothing
// when the five date fields of the job are 0; "@PJL SET TIMERPRINT = OFF"
// with the reservation switch off; else "ON" and the RESERVATIONTIME line
// ("%04d/%02d/%02d %02d:%02d"). Always 1.
BOOL bWriteTimerPrintNt4(FRONTPDEV* pfp);

}  // namespace rx::nt4
