// Kernel-side Windows calls of the driver code: memory, last error, debug
// output, critical sections, modules, files, temporary names, code pages,
// locale and bounded formatting. Backed by the C library, dlopen and iconv.
#pragma once

#include <cstdarg>

#include "rx/wintypes.h"

// ---- last error ------------------------------------------------------------
RXAPI DWORD GetLastError();
RXAPI void SetLastError(DWORD dwErrCode);

// The system's message text for an error code (FORMAT_MESSAGE_FROM_SYSTEM,
// with FORMAT_MESSAGE_IGNORE_INSERTS), ending in "\r\n" as the system's
// texts do; the characters stored, or 0 (ERROR_MR_MID_NOT_FOUND for a code
// without a text, ERROR_INSUFFICIENT_BUFFER when it does not fit).
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define ERROR_MR_MID_NOT_FOUND 317L
RXAPI DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                           DWORD nSize, va_list* Arguments);

// Further error codes of these calls.
#ifndef ERROR_INVALID_FLAGS
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// ---- memory ----------------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

RXAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
RXAPI LPVOID GlobalLock(HGLOBAL hMem);
RXAPI BOOL GlobalUnlock(HGLOBAL hMem);
RXAPI HGLOBAL GlobalFree(HGLOBAL hMem);
RXAPI SIZE_T GlobalSize(HGLOBAL hMem);
RXAPI HGLOBAL GlobalHandle(LPCVOID pMem);
RXAPI HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
RXAPI HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
namespace rx {
// Test hook: the n-th GlobalAlloc call from now fails with
// ERROR_NOT_ENOUGH_MEMORY (n = 0 disarms). GlobalAllocCalls counts every
// GlobalAlloc call of the process.
RXAPI void FailNthGlobalAlloc(unsigned long n);
RXAPI unsigned long GlobalAllocCalls();
}  // namespace rx
RXAPI LPVOID LocalLock(HLOCAL hMem);
RXAPI BOOL LocalUnlock(HLOCAL hMem);
RXAPI HLOCAL LocalFree(HLOCAL hMem);
RXAPI SIZE_T LocalSize(HLOCAL hMem);

// Virtual memory: committed pages read as zero and take memory only once
// they are touched. Protections PAGE_NOACCESS, PAGE_READONLY and
// PAGE_READWRITE; MEM_RELEASE frees a whole reservation (size 0),
// MEM_DECOMMIT gives pages back and keeps them reserved.
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
RXAPI LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
RXAPI BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);

// ---- debug output ----------------------------------------------------------
// Written to the sink set by RxSetDebugSink (tests), else to stderr when the
// environment variable RX_DEBUG is set, else dropped.
RXAPI void OutputDebugStringA(LPCSTR lpOutputString);
RXAPI void OutputDebugStringW(LPCWSTR lpOutputString);
using RXDEBUGSINK = void (*)(const char* utf8, void* ctx);
RXAPI void RxSetDebugSink(RXDEBUGSINK sink, void* ctx);

// ---- critical sections -----------------------------------------------------
struct CRITICAL_SECTION {
    void* impl;  // a recursive mutex, created by InitializeCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
RXAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs);
RXAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs);
RXAPI void EnterCriticalSection(LPCRITICAL_SECTION cs);
RXAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs);

RXAPI void Sleep(DWORD dwMilliseconds);
RXAPI DWORD GetTickCount();
RXAPI ULONGLONG GetTickCount64();
RXAPI DWORD GetCurrentProcessId();
RXAPI DWORD GetCurrentThreadId();
RXAPI void GetLocalTime(SYSTEMTIME* st);
RXAPI void GetSystemTime(SYSTEMTIME* st);

// ---- kernel object handles -------------------------------------------------
// Other platform libraries (events, threads, mailslots, ...) hand out their
// objects as HANDLEs of the one table that CloseHandle knows: the table calls
// close(object) when the handle is closed. RxObjectFromHandle gives the
// object back only for a handle of the same kind (compared as text).
using RXCLOSEPROC = void (*)(void* object);
RXAPI HANDLE RxCreateObjectHandle(const char* kind, void* object, RXCLOSEPROC close);
RXAPI void* RxObjectFromHandle(HANDLE h, const char* kind);

// ---- modules ---------------------------------------------------------------
// Paths are Windows-style or Linux paths; see rx/paths.h for the mapping.
using FARPROC = void (*)();
// A library's exported "DllInitialize"(module, reason, reserved) runs when
// LoadLibraryW first loads it and when the last FreeLibrary frees it.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
RXAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
RXAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName);
RXAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
RXAPI BOOL FreeLibrary(HMODULE hLibModule);
RXAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// hModule null: the running program. Returns the Windows-style path length.
RXAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// ---- files -----------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

RXAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
RXAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                    LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
RXAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                     LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
RXAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
RXAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                           DWORD dwMoveMethod);
RXAPI BOOL SetEndOfFile(HANDLE hFile);
RXAPI BOOL FlushFileBuffers(HANDLE hFile);
// Closes a file or any other kernel object handle (see RxCreateObjectHandle).
RXAPI BOOL CloseHandle(HANDLE hObject);
RXAPI BOOL DeleteFileW(LPCWSTR lpFileName);
RXAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
RXAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
// MoveFileW, and with MOVEFILE_REPLACE_EXISTING a file put over an existing
// one in one step (the old or the new file stays whole whenever the caller is
// stopped); MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
RXAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
RXAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
RXAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName);
RXAPI DWORD GetFileAttributesW(LPCWSTR lpFileName);
// Temporary folder of the state root, Windows style with a trailing "\".
RXAPI DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// Windows rule: uUnique 0 picks a free hex number and creates the file;
// non-zero only forms the name "<path>\<prefix up to 3 chars><hex>.TMP".
RXAPI UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                            LPWSTR lpTempFileName);
RXAPI DWORD GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);

// Narrow forms of the file calls the installer makes (ANSI paths).
// FindFirstFileA lists a folder ("folder\pattern", '*' and '?' without
// regard to case, "*.*" every name, "." and ".." included); a symbolic link
// is FILE_ATTRIBUTE_REPARSE_POINT (with FILE_ATTRIBUTE_DIRECTORY when it
// points at a folder) and is never followed. SetFileAttributesA sets or
// clears FILE_ATTRIBUTE_READONLY (the owner's write permission).
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
RXAPI HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
RXAPI BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);
RXAPI BOOL FindClose(HANDLE hFindFile);
RXAPI DWORD GetFileAttributesA(LPCSTR lpFileName);
RXAPI BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
RXAPI BOOL DeleteFileA(LPCSTR lpFileName);
RXAPI BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
RXAPI BOOL RemoveDirectoryA(LPCSTR lpPathName);
RXAPI DWORD GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
// Wide forms of the listing and of the read-only attribute (same rules).
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
RXAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData);
RXAPI BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
RXAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// CreateDirectoryW with these attributes makes a folder only its owner can
// enter (a platform extension: the descriptor is a marker, not a record).
RXAPI LPSECURITY_ATTRIBUTES RxOwnerOnlySecurity();


// ---- the system: version, processor, folders, shutdown ----------------------
// The OS profile comes from the state root's "system.ini", section [System]:
//   Profile=2000 | xp (default) | xpx64 | 2003x64 | vista | vistax64 | 2003 |
//     2003ia64 | win7 | win7x64 | nt4 | nt3 | 95 | 98 | 98se | me | 9x | win32s
//   ServicePackText=<text> (the service-pack text as it stands)
//   ShutdownPrivilege=0 (AdjustTokenPrivileges refuses the privilege)
//   HiddenExports=<name>,... (GetProcAddress on a system library does not
//     find these, as on a system without them)
//   Version=5.0 | 5.1 (without Profile: the profile 2000 or xp)
//   ServicePack=<n> (0: none)
//   TimeScale=<n> (1 to 1000, default 1; tests only): Sleep waits 1/n of the
//   time asked and GetTickCount runs n times faster, so fixed waits of the
//   system's code stay as written and tests still run in seconds
// GetVersionExA/W answer the profile's version, build, platform NT and the
// service-pack text "Service Pack <n>"; the EX records also the service-pack
// numbers and the product type (2003x64 is a server). GetNativeSystemInfo
// answers the profile's processor (x86 0, AMD64 9).
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
#define VER_NT_SERVER 3
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_AMD64 9
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor, wServicePackMinor, wSuiteMask;
    BYTE wProductType, wReserved;
};
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor, wServicePackMinor, wSuiteMask;
    BYTE wProductType, wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
// dwOSVersionInfoSize must be the size of the basic or the EX record.
RXAPI BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
RXAPI BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation);
// Runs this process with the profile named (one of the Profile= names) and
// that service pack, in place of what system.ini says, without changing the
// state root (a print run on another system); null ends the override. FALSE
// for an unknown name.
RXAPI BOOL RxSetProcessOsProfile(LPCWSTR profile, WORD servicePack);
// C linkage: the installer binds it at run time from "Kernel32.dll".
RX_EXTERN_C RXAPI void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo);
RXAPI DWORD GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
RXAPI DWORD GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// The path itself (Linux has no short names); the length without the zero,
// or the needed size when the buffer is short.
RXAPI DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
RXAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);

// Shutdown. The privilege calls succeed; ExitWindowsEx never restarts the
// machine: it records the request as one line "<flags> <reason>" appended to
// <root>/shutdown.log, where tests and the front doors read it.
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_QUERY 0x0008
#define SE_PRIVILEGE_ENABLED 0x00000002
#define EWX_LOGOFF 0
#define EWX_SHUTDOWN 1
#define EWX_REBOOT 2
#define EWX_FORCE 4
struct LUID { DWORD LowPart; LONG HighPart; };
struct LUID_AND_ATTRIBUTES { LUID Luid; DWORD Attributes; };
struct TOKEN_PRIVILEGES { DWORD PrivilegeCount; LUID_AND_ATTRIBUTES Privileges[1]; };
RXAPI HANDLE GetCurrentProcess();
RXAPI BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
RXAPI BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, LUID* lpLuid);
RXAPI BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, LUID* lpLuid);
RXAPI BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, TOKEN_PRIVILEGES* NewState,
                                 DWORD BufferLength, TOKEN_PRIVILEGES* PreviousState, LPDWORD ReturnLength);
RXAPI BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

// ---- code pages and locale -------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
RXAPI int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                              LPWSTR lpWideCharStr, int cchWideChar);
RXAPI int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                              LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                              LPBOOL lpUsedDefaultChar);
RXAPI BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
RXAPI BOOL IsDBCSLeadByte(BYTE TestChar);
// The ANSI code page: 1252 unless the state root's locale setting says 932.
RXAPI UINT GetACP();
RXAPI UINT GetOEMCP();

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
RXAPI int GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
RXAPI LANGID GetUserDefaultLangID();

// ---- user and system identity ----------------------------------------------
// The user is the RX_USER_NAME environment variable when set, else the
// state root's system.ini, section "System", "UserName" (both for tests),
// else the Linux account's name. GetUserNameW:
// *pcbBuffer is in characters with the terminator (too small:
// ERROR_INSUFFICIENT_BUFFER and the needed count).
RXAPI BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
RXAPI LANGID GetSystemDefaultLangID();
RXAPI LCID GetUserDefaultLCID();

// ---- wide strings and bounded formatting -----------------------------------
// lstrlenW and friends; wsprintfW-style formatting is always bounded:
// RxFormatW writes at most cch-1 characters and terminates. Supports
// %d %i %u %x %X %ld %lu %lx %c %s (wide) %S (narrow) %hs %ls %%, width,
// zero padding and '-'.
RXAPI int lstrlenW(LPCWSTR s);
RXAPI LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int cch);
RXAPI int lstrcmpiW(LPCWSTR a, LPCWSTR b);
RXAPI int lstrcmpW(LPCWSTR a, LPCWSTR b);
RXAPI int RxFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, ...);
RXAPI int RxVFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, va_list ap);
// wsprintfW's own limit is 1024 characters; the caller's buffer must hold it.
RXAPI int wsprintfW(LPWSTR buf, LPCWSTR fmt, ...);
RXAPI int wvsprintfW(LPWSTR buf, LPCWSTR fmt, va_list ap);
