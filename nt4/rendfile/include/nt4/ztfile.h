// The kernel file access of the NT 4.0 kernel renderers: whole files read
// through the native file services of the kernel image "NTOSKRNL.EXE"
// (EngLoadImage), and the INI calls over them.
#pragma once

#include <string>

#include "rx/ntkernel.h"
#include "rx/wintypes.h"

namespace rx::nt4 {

// The object path's buffer, terminator included.
inline constexpr std::size_t kZtObjectPathChars = 260;

// One load of "NTOSKRNL.EXE" and its file services.
struct ZtKernelFiles {
    HANDLE kernel;
    PFN_ZwCreateFile create;
    PFN_ZwReadFile read;
    PFN_ZwWriteFile write;
    PFN_ZwClose close;
    PFN_ZwQueryInformationFile query;
    PFN_RtlInitUnicodeString initString;
};
// Loads the image and finds its services; false (and nothing loaded) when
// one is missing.
bool ZtLoadKernelFiles(ZtKernelFiles& k);
void ZtUnloadKernelFiles(ZtKernelFiles& k);
// "\??\" and the path into objectPath (kZtObjectPathChars); false for a
// path that does not fit.
bool ZtObjectPath(const WCHAR* path, WCHAR* objectPath);

// The pool tag of the file records: the bytes "DOIK".
inline constexpr ULONG kPoolTagDoik = 'D' | ('O' << 8) | ('I' << 16) | (static_cast<ULONG>('K') << 24);

// Access flags and dispositions of ZTAPI_OpenFile.
enum : DWORD { kZtRead = 1, kZtWrite = 2, kZtUnsupportedAccess = 4 };
enum : DWORD { kZtOpenExisting = 1, kZtOpenExisting2 = 2, kZtReplace = 4 };


struct ZTAPIFILE;

// Null for a null path, flags without bit 1 or 2, flag bit 4, a disposition
// other than 1, 2 or 4, a path that does not fit "\??\" and 260 characters,
// or a file the kernel does not open. Each open file holds its own load of
// "NTOSKRNL.EXE".
ZTAPIFILE* ZTAPI_OpenFile(const WCHAR* path, DWORD flags, DWORD disposition);
// Bytes read (0 for nothing read or a failure). offset 0 reads at the
// current position.
DWORD ZTAPI_ReadFile(ZTAPIFILE* file, void* buffer, DWORD length, DWORD offset);
// The low 32 bits of the file's size; 0 for a null file or a failure.
DWORD ZTAPI_GetFileSize(ZTAPIFILE* file);
void ZTAPI_CloseFile(ZTAPIFILE* file);

// The whole file, read through the calls above; false when it cannot be
// read (or is read short).
bool ZtReadWholeFile(const WCHAR* path, std::string& bytes);

// The INI calls over a file of that path (size in bytes).
DWORD ZTAPI_GetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer,
                                    DWORD bufferBytes, const WCHAR* path);
INT ZTAPI_GetPrivateProfileInt(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* path);
// The renderer core's form: the size in wide characters.
DWORD HV_GETPRIVATEPROFILESTRING(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer,
                                 DWORD bufferChars, const WCHAR* path);

}  // namespace rx::nt4
