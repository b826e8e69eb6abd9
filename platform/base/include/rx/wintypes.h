// Basic Windows types and records as the driver code expects them.
//
// Sizes follow the 32-bit Windows ABI where a record crosses a boundary
// (LONG and ULONG are 32 bits, WCHAR is a 16-bit UTF-16 unit). Pointer-sized
// types keep the host width; records that store a pointer of the 32-bit
// original store a 32-bit handle instead (see rx/handles.h).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__cplusplus)
// C linkage leaves an exported name unmangled, so it can be looked up by its plain name; in
// return, such a function cannot be overloaded.
#define RX_EXTERN_C extern "C"
#else
#define RX_EXTERN_C
#endif

// Exported entry points of a deliverable (C linkage, visible from the .so).
#define RX_EXPORT RX_EXTERN_C __attribute__((visibility("default")))
// Functions of the platform libraries (C++ linkage allowed, visible).
#define RXAPI __attribute__((visibility("default")))

#define WINAPI
#define APIENTRY
#define CALLBACK
#define CONST const
#define IN
#define OUT
#define OPTIONAL

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using BOOLEAN = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using FLONG = std::uint32_t;
using FIX = std::int32_t;      // 28.4 fixed point
using FLOATL = float;
using HRESULT = std::int32_t;
using LCID = std::uint32_t;
using LANGID = std::uint16_t;
using ATOM = std::uint16_t;
using COLORREF = std::uint32_t;

using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PWORD = WORD*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using PULONG = ULONG*;
using PBOOL = BOOL*;
using LPBOOL = BOOL*;
using PSTR = CHAR*;
using LPSTR = CHAR*;
using PCSTR = const CHAR*;
using LPCSTR = const CHAR*;
using PWSTR = WCHAR*;
using LPWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPCWSTR = const WCHAR*;
using PWCHAR = WCHAR*;

#ifndef TRUE
// BOOL is a 32-bit integer and any nonzero value counts as true, so test for nonzero instead of
// comparing with TRUE: 2 is true but does not equal 1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles. HANDLE is an opaque pointer-sized value; typed handles are
// distinct pointer types so that overloads and mistakes are caught.
using HANDLE = void*;
using PHANDLE = HANDLE*;
// For HDC this makes a struct HDC__ and the pointer type HDC to it. Passing an HDC where an HWND
// is wanted then fails to compile, while either converts to HANDLE without a cast; the way back
// needs one.
#define RX_DECLARE_HANDLE(name) \
    struct name##__ { int unused; }; \
    using name = struct name##__*
RX_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
RX_DECLARE_HANDLE(HKEY);
using PHKEY = HKEY*;
RX_DECLARE_HANDLE(HWND);
RX_DECLARE_HANDLE(HDC);
// The trailing underscore keeps this type apart from HGDIOBJ, which is a plain void* so that pens,
// brushes, fonts and bitmaps all convert to it implicitly.
RX_DECLARE_HANDLE(HGDIOBJ_);
using HGDIOBJ = void*;
RX_DECLARE_HANDLE(HBITMAP);
RX_DECLARE_HANDLE(HBRUSH);
RX_DECLARE_HANDLE(HPEN);
RX_DECLARE_HANDLE(HFONT);
RX_DECLARE_HANDLE(HPALETTE);
RX_DECLARE_HANDLE(HRGN);
// HCURSOR is an alias of this type, so the compiler does not tell the two apart and a function
// cannot be overloaded on them.
RX_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
RX_DECLARE_HANDLE(HMENU);
RX_DECLARE_HANDLE(HRSRC);
RX_DECLARE_HANDLE(HGLOBAL_);
using HGLOBAL = void*;
using HLOCAL = void*;

// All bits set, hence not null: a null check alone does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Counts the terminating null, which leaves 259 characters for the path itself.
#define MAX_PATH 260

// The static_cast accepts integers but not pointers, so a pointer must be turned into a DWORD_PTR
// first. LOWORD(0x12345678) is 0x5678.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// Takes bits 16 to 31 even of a 64-bit argument, as the mask drops what lies above.
// HIWORD(0x12345678) is 0x1234.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The low word comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. The high word is widened to
// DWORD before the shift, because a WORD would promote to signed int and 0x8000 shifted by 16
// would not fit.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// Red lies in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each argument is cut to 8
// bits, so 256 becomes 0 and is not clamped to 255.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The cast to WORD drops blue before the shift: 0x00332211 becomes 0x2211, then 0x22.
#define GetGValue(rgb) (LOBYTE((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#pragma pack(push, 1)
// Byte packing gives these records an alignment of 1, so they embed in other records without
// padding, and a pointer to one need not be aligned. POINTL and POINT share a layout but are
// separate types.
struct POINTL { LONG x; LONG y; };
struct POINT { LONG x; LONG y; };
struct POINTS { SHORT x; SHORT y; };
struct SIZEL { LONG cx; LONG cy; };
using SIZE = SIZEL;
struct RECTL { LONG left; LONG top; LONG right; LONG bottom; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
// Each coordinate counts sixteenths: 1.5 is stored as 24, and a whole number is multiplied by 16.
struct POINTFIX { FIX x; FIX y; };
struct RECTFX { FIX xLeft; FIX yTop; FIX xRight; FIX yBottom; };
struct POINTQF { LONGLONG x; LONGLONG y; };
// The 64-bit value is split with the low half first. To join the halves, widen the high one to 64
// bits before shifting it by 32.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
struct SYSTEMTIME {
    // The day of the week stands between month and day, so a positional initializer must supply it
    // or every later value lands one field off.
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
#pragma pack(pop)
using PPOINTL = POINTL*;
using PRECTL = RECTL*;
using LPRECT = RECT*;
using PRECT = RECT*;
using LPPOINT = POINT*;
using PSIZEL = SIZEL*;
using LPSIZE = SIZE*;
using PPOINTFIX = POINTFIX*;
using PRECTFX = RECTFX*;

static_assert(sizeof(RECTL) == 16);
static_assert(sizeof(POINTFIX) == 8);
static_assert(sizeof(SYSTEMTIME) == 16);

// Public DEVMODEW, 220 bytes, as the spooler and GDI hand it over.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#pragma pack(push, 1)
// The offsets are a binary contract, so fields must not be reordered, resized or inserted. A
// field's value counts only when its DM_ bit is set in dmFields.
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];   // 0
    WORD dmSpecVersion;                  // 64
    WORD dmDriverVersion;                // 66
    // Size of the public part as its writer knew it; the driver's private dmDriverExtra bytes
    // start at this offset, not at sizeof(DEVMODEW).
    WORD dmSize;                         // 68
    WORD dmDriverExtra;                  // 70
    DWORD dmFields;                      // 72
    SHORT dmOrientation;                 // 76
    SHORT dmPaperSize;                   // 78
    SHORT dmPaperLength;                 // 80
    SHORT dmPaperWidth;                  // 82
    SHORT dmScale;                       // 84
    SHORT dmCopies;                      // 86
    SHORT dmDefaultSource;               // 88
    SHORT dmPrintQuality;                // 90
    SHORT dmColor;                       // 92
    SHORT dmDuplex;                      // 94
    SHORT dmYResolution;                 // 96
    SHORT dmTTOption;                    // 98
    SHORT dmCollate;                     // 100
    // 32 units of 2 bytes take 64 bytes, so the next field starts at 102 + 64 = 166.
    WCHAR dmFormName[CCHFORMNAME];       // 102
    WORD dmLogPixels;                    // 166
    DWORD dmBitsPerPel;                  // 168
    DWORD dmPelsWidth;                   // 172
    DWORD dmPelsHeight;                  // 176
    // An N-up setting announced by DM_NUP occupies these same four bytes, so it cannot coexist
    // with display flags.
    DWORD dmDisplayFlags;                // 180 (union with dmNup)
    DWORD dmDisplayFrequency;            // 184
    DWORD dmICMMethod;                   // 188
    DWORD dmICMIntent;                   // 192
    DWORD dmMediaType;                   // 196
    DWORD dmDitherType;                  // 200
    DWORD dmReserved1;                   // 204
    DWORD dmReserved2;                   // 208
    DWORD dmPanningWidth;                // 212
    DWORD dmPanningHeight;               // 216
};
#pragma pack(pop)
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;

// dmFields bits.
#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_SCALE 0x00000010
#define DM_COPIES 0x00000100
#define DM_DEFAULTSOURCE 0x00000200
#define DM_PRINTQUALITY 0x00000400
#define DM_COLOR 0x00000800
#define DM_DUPLEX 0x00001000
#define DM_YRESOLUTION 0x00002000
#define DM_TTOPTION 0x00004000
#define DM_COLLATE 0x00008000
#define DM_FORMNAME 0x00010000
#define DM_NUP 0x00000040
#define DM_MEDIATYPE 0x02000000
#define DM_DITHERTYPE 0x04000000

#define DM_SPECVERSION 0x0401
// DocumentProperties modes.
#define DM_UPDATE 1
// Mode flags share numbers with the dmFields bits (2 is also DM_PAPERSIZE), so the two sets must
// not be mixed. Reading one buffer and filling another is DM_IN_BUFFER | DM_OUT_BUFFER, 8 | 2 =
// 10.
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
// Zero is a real setting here, so a zeroed dmCollate looks the same as an explicit "off"; only
// DM_COLLATE in dmFields tells them apart.
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4

#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_USER 256

// Registry value types (shared by the registry and printer data).
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// Holds strings one after another, each null-terminated, with an extra null ending the list; an
// empty string inside would end it early.
#define REG_MULTI_SZ 7

// Error codes used across the platform.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
// The code page conversions set this and return 0 after filling the buffer with the whole
// characters that fit, without adding a terminator.
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_DATA 13L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_CANCELLED 1223L
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#define ERROR_INVALID_PRINTER_COMMAND 1803L
#define ERROR_UNKNOWN_PORT 1796L
#define ERROR_SPOOL_FILE_NOT_FOUND 3002L
#define ERROR_TIMEOUT 1460L
