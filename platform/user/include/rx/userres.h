// Resource loads of the user interface by id: texts, bitmaps, icons, cursors
// and images of a module.
//
// Every resource library built by this project (the string-resource
// libraries of the driver, for instance) answers through one exported C
// entry, so that LoadStringW works on any of them alike:
//
//   extern "C" int RxResourceString(UINT id, WCHAR* buf, int cch);
//       copies the text of `id` (at most cch - 1 characters, terminated) and
//       returns the number of characters copied; 0 when there is no text.
//       With a null buffer or cch 0 it returns the full length of the text.
//   extern "C" int RxResourceStringRef(UINT id, const WCHAR** text);
//       stores the address of the library's own read-only, terminated copy
//       of the text (valid while the library is loaded) and returns its
//       length; 0 and a null address when there is no text.
//
// Bitmaps, icons and cursors by id come from the module's resource table
// (rx/rxres.h: the file's ".rxres" section), in the Windows resource formats:
//   RT_BITMAP        a packed DIB (BITMAPINFOHEADER, colour table, pixels)
//   RT_ICON/CURSOR   one image: a packed DIB of twice the height (colour
//                    rows, then the 1-bit AND mask); a cursor starts with
//                    its hot spot (two 16-bit values)
//   RT_GROUP_ICON    the directory of an icon (6-byte header, 14-byte
//   RT_GROUP_CURSOR  entries that name the RT_ICON/RT_CURSOR by id)
// Bitmaps are DIB sections of the GDI stand-in at the recorded depth; icons
// and cursors are a colour bitmap and a mask, drawn by DrawIconEx (mask with
// SRCAND, then colour with SRCINVERT). A null module gives the system
// cursors and icons (IDC_ARROW, IDI_APPLICATION, ...); an unknown id answers
// null with ERROR_RESOURCE_NAME_NOT_FOUND.
#pragma once

#include "rx/wintypes.h"

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADTRANSPARENT 0x00000020
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// Resource types as numbers (the Windows RT_* names are MAKEINTRESOURCE).
#define RT_CURSOR_ID 1
#define RT_BITMAP_ID 2
#define RT_ICON_ID 3
#define RT_GROUP_CURSOR_ID 12
#define RT_GROUP_ICON_ID 14

// System cursors and icons (null module).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// DrawIconEx
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// DrawTextW
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// Names of the entries a resource library exports, and their types.
#define RX_RESOURCE_STRING_ENTRY "RxResourceString"
#define RX_RESOURCE_STRING_REF_ENTRY "RxResourceStringRef"
using PFN_RXRESOURCESTRING = int (*)(UINT id, WCHAR* buf, int cch);
using PFN_RXRESOURCESTRINGREF = int (*)(UINT id, const WCHAR** text);

// Windows rules: the text is cut to cchBufferMax - 1 characters and
// terminated; the result is the number of characters copied (0 when the
// module has no such text, which leaves an empty text in the buffer). With
// cchBufferMax 0 the buffer receives the address of the module's read-only
// copy of the text (not terminated by contract on Windows; here it is) and
// the result is its length. A null module means the running program.
RXAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Raw resources of a module's table. The type is a number (MAKEINTRESOURCEW)
// or a name, kept under rx::ResourceTypeOfName (rx/rxres.h); the name is a
// number too. The handles stay valid while the module is loaded; there is
// nothing to free. Unknown: null with ERROR_RESOURCE_NAME_NOT_FOUND.
RXAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
RXAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
RXAPI LPVOID LockResource(HGLOBAL hResData);
RXAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

RXAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
RXAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
RXAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
RXAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);

// Icons and cursors. DestroyIcon/DestroyCursor free the colour bitmap and the
// mask; the shared system ones of a null module are never freed.
RXAPI BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                      HBRUSH hbrFlickerFreeDraw, UINT diFlags);
RXAPI BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);
RXAPI BOOL DestroyIcon(HICON hIcon);
RXAPI BOOL DestroyCursor(HCURSOR hCursor);
// The size and hot spot of an icon or cursor (not a Windows call: the tests
// and the dialog renderer ask it).
RXAPI BOOL RxIconSize(HICON hIcon, int* cx, int* cy, POINT* hotspot);

// Texts in a rectangle: DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (these
// two for a single line), DT_SINGLELINE, DT_WORDBREAK, DT_NOCLIP,
// DT_CALCRECT, DT_NOPREFIX ("&x" underlines nothing here: the "&" is
// dropped). Lines break at "\n" (and "\r\n"). Returns the height of the
// text; the DC's text alignment is ignored as on Windows.
RXAPI int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, RECT* lprc, UINT format);
// A dotted rectangle drawn with XOR: a second call removes it.
RXAPI BOOL DrawFocusRect(HDC hDC, const RECT* lprc);

// The system colours (COLOR_* of rx/winuser.h).
RXAPI DWORD GetSysColor(int nIndex);
