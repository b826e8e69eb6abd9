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
// Bitmaps, icons, cursors and images by id are not held by any library yet:
// their loads answer null with ERROR_RESOURCE_NAME_NOT_FOUND until the GDI
// stand-in has bitmap objects to return.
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
#define LR_SHARED 0x00008000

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

RXAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
RXAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
RXAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
RXAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
