// Version resources of files (version.dll): the RT_VERSION resource, in the
// VS_VERSIONINFO layout, read from a file's resource table (rx/rxres.h: the
// ".rxres" section of an ELF library, or a file that is a table).
#pragma once

#include <cstddef>
#include <string>

#include "rx/wintypes.h"

#define RT_VERSION_ID 16
#define VS_VERSION_INFO_ID 1
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO layout");

// The size of the version block, 0 when the file has none (last error set).
RXAPI DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
RXAPI DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version block (at most dwLen bytes).
RXAPI BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
RXAPI BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\\" gives the VS_FIXEDFILEINFO of the block; other paths are not offered.
RXAPI BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
RXAPI BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace rx {
// A VS_VERSIONINFO block holding the fixed information of this file and
// product version (four 16-bit parts each), for a resource table entry
// (type RT_VERSION_ID, name VS_VERSION_INFO_ID).
RXAPI std::string BuildVersionResource(WORD major, WORD minor, WORD build, WORD revision);
}  // namespace rx
