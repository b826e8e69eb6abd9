// The host-program flag of the NT 4.0 printer-interface library: at the
// start of each document it tells the PCL XL renderer whether the printing
// program is "MSARN11J.EXE" (bytes 178 and 179 of its RENDERDEVMODE).
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

namespace rx::nt4 {

inline constexpr int kEscRendererKind = 0x7FFF0001;     // 4 bytes out: 1 PCL 5e, 0 PCL XL
inline constexpr int kEscGetRenderDevmode = 0x7FFFFFF7; // 488 bytes out
inline constexpr int kEscSetRenderDevmode = 0x7FFFFFF6; // 488 bytes in
inline constexpr int kRenderDevmodeBytes = 488;
inline constexpr int kHostFlagByte = 178;
inline constexpr int kHostFlagValidByte = 179;

// Copies the part of path after its last backslash (the whole path without
// one) into destination, which holds at least length + 1 characters.
WCHAR* pszCopyFileNamePart(const WCHAR* path, WCHAR* destination, std::size_t length);
// Whether the running program's file name is "MSARN11J.EXE", in any case.
BOOL bIsHostMsarn11j();

// An escape on the printer DC, with ExtEscape's arguments after ctx.
using HostEscapeProc = int (*)(void* ctx, int code, int cbIn, const char* in, int cbOut, char* out);
// Sends the renderer-kind escape for every event; at the start of a
// document with the PCL XL renderer bound (answer exactly 0; a failed escape
// leaves a non-zero answer), reads the RENDERDEVMODE, sets the flag and
// writes it back, but only when the read answered with its 488 bytes.
void vSendHostFlagEscapes(HostEscapeProc escape, void* ctx, int event);

// The last step of the NT 4.0 document-event chain (the printer-interface
// library's seam rxpi::DocEventLastStep): the escapes above on the event's
// DC, then the page-event drawing of the 2000/XP chain (form overlay and
// font table at the start of a page, watermark at its end). Always 1.
int iDocEventEscapesNt4(HANDLE hPrinter, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

}  // namespace rx::nt4
