// The Win32 calls of the shared sources, as the NT 4.0 kernel images make
// them. A kernel image may call only the engine, the kernel's services and
// its own run time; the sources it is built from (the settings core, the
// front end, the PCL 5e renderer) call the Win32 platform. Their kernel
// builds (rx_nt4_variant ... KERNEL) include this header first: it declares
// the platform's calls, then renames each one to its kernel form (RxkName),
// which rxkcompat implements over the engine:
//   memory          EngAllocMem / EngFreeMem (pool tag "Dhvd")
//   files           ZwCreateFile, ZwReadFile, ZwWriteFile, ZwClose,
//                   ZwQueryInformationFile of "NTOSKRNL.EXE"
//   libraries       EngLoadImage, EngFindImageProcAddress, EngUnloadImage
//   printer         EngGetPrinter, EngGetPrinterData, EngWritePrinter
//   INI files       ZTAPI_GetPrivateProfileString / Int (read only)
//   characters      RtlMultiByteToUnicodeN / RtlUnicodeToMultiByteN
//   text, numbers   the kernel run time (rx::krt)
//   32-bit handles  the engine's handle table (RxEngHandleFromPointer)
//   errors, debug   EngSetLastError / EngGetLastError, EngDebugPrint
// What a kernel image has no means for answers as the call's failure: the
// registry (ERROR_FILE_NOT_FOUND; writes ERROR_ACCESS_DENIED), resources of
// a string library (none is loaded), message boxes, profile writes, job
// changes and the locale.
#pragma once

#if defined(RX_NT4_KERNEL)

#include <cstdarg>
#include <cstdio>

#include "rx/handles.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/userres.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

// memory
HGLOBAL RxkGlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID RxkGlobalLock(HGLOBAL hMem);
BOOL RxkGlobalUnlock(HGLOBAL hMem);
HGLOBAL RxkGlobalFree(HGLOBAL hMem);
SIZE_T RxkGlobalSize(HGLOBAL hMem);
HGLOBAL RxkGlobalHandle(LPCVOID pMem);
HLOCAL RxkLocalAlloc(UINT uFlags, SIZE_T uBytes);
LPVOID RxkLocalLock(HLOCAL hMem);
BOOL RxkLocalUnlock(HLOCAL hMem);
HLOCAL RxkLocalFree(HLOCAL hMem);
// files
HANDLE RxkCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurity,
                      DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL RxkReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                 LPOVERLAPPED lpOverlapped);
BOOL RxkWriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                  LPOVERLAPPED lpOverlapped);
DWORD RxkGetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
DWORD RxkSetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL RxkCloseHandle(HANDLE hObject);
BOOL RxkDeleteFileW(LPCWSTR lpFileName);
DWORD RxkGetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
UINT RxkGetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
// images
HMODULE RxkLoadLibraryW(LPCWSTR lpLibFileName);
FARPROC RxkGetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL RxkFreeLibrary(HMODULE hLibModule);
DWORD RxkGetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// errors and debug output
void RxkSetLastError(DWORD dwErrCode);
DWORD RxkGetLastError();
void RxkOutputDebugStringA(LPCSTR lpOutputString);
// characters and text
UINT RxkGetACP();
BOOL RxkIsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
int RxkMultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                           int cchWideChar);
int RxkWideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                           LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
int RxkGetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
int RxklstrlenW(LPCWSTR s);
int RxklstrcmpW(LPCWSTR a, LPCWSTR b);
LPWSTR RxklstrcpynW(LPWSTR dst, LPCWSTR src, int cch);
int RxkFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, ...);
int RxkSnprintf(char* buffer, size_t size, const char* format, ...);
int RxkVsnprintf(char* buffer, size_t size, const char* format, va_list args);
namespace rx {
size_t RxkWLen(const WCHAR* s);
}
// 32-bit handles
DWORD RxkHandleFromPointer(void* p);
void* RxkPointerFromHandle(DWORD h);
void RxkReleaseHandle(DWORD h);
// registry
LONG RxkRegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RxkRegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LONG RxkRegCloseKey(HKEY hKey);
LONG RxkRegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LONG RxkRegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LONG RxkRegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LONG RxkRegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LONG RxkRegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LONG RxkRegBeginTransaction();
LONG RxkRegEndTransaction(BOOL bCommit);
// INI files
DWORD RxkGetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                  DWORD nSize, LPCWSTR lpFileName);
UINT RxkGetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
BOOL RxkWritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
// printer and job
BOOL RxkOpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL RxkClosePrinter(HANDLE hPrinter);
BOOL RxkGetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
DWORD RxkGetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                         LPDWORD pcbNeeded);
DWORD RxkSetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
BOOL RxkGetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                          LPDWORD pcbNeeded);
BOOL RxkWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL RxkStartPagePrinter(HANDLE hPrinter);
BOOL RxkEndPagePrinter(HANDLE hPrinter);
BOOL RxkSetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// user interface and resources
int RxkLoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
HANDLE RxkLoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HBITMAP RxkLoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
HICON RxkLoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HCURSOR RxkLoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
int RxkMessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
HWND RxkGetActiveWindow();

#define GlobalAlloc RxkGlobalAlloc
#define GlobalLock RxkGlobalLock
#define GlobalUnlock RxkGlobalUnlock
#define GlobalFree RxkGlobalFree
#define GlobalSize RxkGlobalSize
#define GlobalHandle RxkGlobalHandle
#define LocalAlloc RxkLocalAlloc
#define LocalLock RxkLocalLock
#define LocalUnlock RxkLocalUnlock
#define LocalFree RxkLocalFree
#define CreateFileW RxkCreateFileW
#define ReadFile RxkReadFile
#define WriteFile RxkWriteFile
#define GetFileSize RxkGetFileSize
#define SetFilePointer RxkSetFilePointer
#define CloseHandle RxkCloseHandle
#define DeleteFileW RxkDeleteFileW
#define GetTempPathW RxkGetTempPathW
#define GetTempFileNameW RxkGetTempFileNameW
#define LoadLibraryW RxkLoadLibraryW
#define GetProcAddress RxkGetProcAddress
#define FreeLibrary RxkFreeLibrary
#define GetModuleFileNameW RxkGetModuleFileNameW
#define SetLastError RxkSetLastError
#define GetLastError RxkGetLastError
#define OutputDebugStringA RxkOutputDebugStringA
#define GetACP RxkGetACP
#define IsDBCSLeadByteEx RxkIsDBCSLeadByteEx
#define MultiByteToWideChar RxkMultiByteToWideChar
#define WideCharToMultiByte RxkWideCharToMultiByte
#define GetLocaleInfoW RxkGetLocaleInfoW
#define lstrlenW RxklstrlenW
#define lstrcmpW RxklstrcmpW
#define lstrcpynW RxklstrcpynW
#define RxFormatW RxkFormatW
#define snprintf RxkSnprintf
#define vsnprintf RxkVsnprintf
#define WLen RxkWLen
#define RxHandleFromPointer RxkHandleFromPointer
#define RxPointerFromHandle RxkPointerFromHandle
#define RxReleaseHandle RxkReleaseHandle
#define RegOpenKeyExW RxkRegOpenKeyExW
#define RegCreateKeyExW RxkRegCreateKeyExW
#define RegCloseKey RxkRegCloseKey
#define RegQueryValueExW RxkRegQueryValueExW
#define RegSetValueExW RxkRegSetValueExW
#define RegEnumKeyExW RxkRegEnumKeyExW
#define RegDeleteKeyW RxkRegDeleteKeyW
#define RegDeleteValueW RxkRegDeleteValueW
#define RxRegBeginTransaction RxkRegBeginTransaction
#define RxRegEndTransaction RxkRegEndTransaction
#define GetPrivateProfileStringW RxkGetPrivateProfileStringW
#define GetPrivateProfileIntW RxkGetPrivateProfileIntW
#define WritePrivateProfileStringW RxkWritePrivateProfileStringW
#define OpenPrinterW RxkOpenPrinterW
#define ClosePrinter RxkClosePrinter
#define GetPrinterW RxkGetPrinterW
#define GetPrinterDataW RxkGetPrinterDataW
#define SetPrinterDataW RxkSetPrinterDataW
#define GetPrinterDriverW RxkGetPrinterDriverW
#define WritePrinter RxkWritePrinter
#define StartPagePrinter RxkStartPagePrinter
#define EndPagePrinter RxkEndPagePrinter
#define SetJobW RxkSetJobW
#define LoadStringW RxkLoadStringW
#define LoadImageW RxkLoadImageW
#define LoadBitmapW RxkLoadBitmapW
#define LoadIconW RxkLoadIconW
#define LoadCursorW RxkLoadCursorW
#define MessageBoxW RxkMessageBoxW
#define GetActiveWindow RxkGetActiveWindow

#endif  // RX_NT4_KERNEL
