// The native file services of the kernel image "NTOSKRNL.EXE" (the system
// library rxsys_ntoskrnl.so): what NT 4.0 kernel-mode drivers reach through
// EngLoadImage and EngFindImageProcAddress. The records keep the layout of
// the 64-bit kernel's.
//
// Object names are "\??\" followed by an absolute Windows path ("X:\..."),
// mapped by rx::MapPath; any other name is refused with
// STATUS_OBJECT_PATH_SYNTAX_BAD. Only synchronous I/O exists: the event and
// completion arguments must be null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rx/wintypes.h"

using NTSTATUS = LONG;

struct UNICODE_STRING {
    USHORT Length;         // bytes, without a terminator
    USHORT MaximumLength;  // bytes
    PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
static_assert(sizeof(UNICODE_STRING) == 16 && offsetof(UNICODE_STRING, Buffer) == 8);

struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48 && offsetof(OBJECT_ATTRIBUTES, ObjectName) == 16 &&
              offsetof(OBJECT_ATTRIBUTES, Attributes) == 24);

struct IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;
static_assert(sizeof(IO_STATUS_BLOCK) == 16);

union NT_LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    std::int64_t QuadPart;
};
static_assert(sizeof(NT_LARGE_INTEGER) == 8);

struct FILE_STANDARD_INFORMATION {
    NT_LARGE_INTEGER AllocationSize;
    NT_LARGE_INTEGER EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};
static_assert(sizeof(FILE_STANDARD_INFORMATION) == 24 && offsetof(FILE_STANDARD_INFORMATION, EndOfFile) == 8 &&
              offsetof(FILE_STANDARD_INFORMATION, NumberOfLinks) == 16);

inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
inline constexpr ULONG FileStandardInformation = 5;

// Access rights (the generic file rights and the data rights they hold).
inline constexpr ULONG FILE_READ_DATA = 0x0001;
inline constexpr ULONG FILE_WRITE_DATA = 0x0002;
inline constexpr ULONG FILE_APPEND_DATA = 0x0004;
inline constexpr ULONG FILE_GENERIC_READ_ACCESS = 0x120089;
inline constexpr ULONG FILE_GENERIC_WRITE_ACCESS = 0x120116;

// Create dispositions and the Information of a create.
inline constexpr ULONG FILE_SUPERSEDE = 0;
inline constexpr ULONG FILE_OPEN = 1;
inline constexpr ULONG FILE_CREATE = 2;
inline constexpr ULONG FILE_OPEN_IF = 3;
inline constexpr ULONG FILE_OVERWRITE = 4;
inline constexpr ULONG FILE_OVERWRITE_IF = 5;
inline constexpr ULONG_PTR FILE_SUPERSEDED = 0;
inline constexpr ULONG_PTR FILE_OPENED = 1;
inline constexpr ULONG_PTR FILE_CREATED = 2;
inline constexpr ULONG_PTR FILE_OVERWRITTEN = 3;
inline constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
inline constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x40;

inline constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_END_OF_FILE = static_cast<NTSTATUS>(0xC0000011);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = static_cast<NTSTATUS>(0xC000003B);
inline constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED_NT = static_cast<NTSTATUS>(0xC00000BB);

// The exports, as the kernel images find them by name.
using PFN_ZwCreateFile = NTSTATUS (*)(PHANDLE FileHandle, ULONG DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                                      PIO_STATUS_BLOCK IoStatusBlock, NT_LARGE_INTEGER* AllocationSize,
                                      ULONG FileAttributes, ULONG ShareAccess, ULONG CreateDisposition,
                                      ULONG CreateOptions, PVOID EaBuffer, ULONG EaLength);
// A null ByteOffset reads or writes at the current position.
using PFN_ZwReadFile = NTSTATUS (*)(HANDLE FileHandle, HANDLE Event, PVOID ApcRoutine, PVOID ApcContext,
                                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length,
                                    NT_LARGE_INTEGER* ByteOffset, PULONG Key);
using PFN_ZwWriteFile = NTSTATUS (*)(HANDLE FileHandle, HANDLE Event, PVOID ApcRoutine, PVOID ApcContext,
                                     PIO_STATUS_BLOCK IoStatusBlock, const void* Buffer, ULONG Length,
                                     NT_LARGE_INTEGER* ByteOffset, PULONG Key);
using PFN_ZwClose = NTSTATUS (*)(HANDLE Handle);
using PFN_ZwQueryInformationFile = NTSTATUS (*)(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock,
                                                PVOID FileInformation, ULONG Length, ULONG FileInformationClass);
using PFN_RtlInitUnicodeString = void (*)(PUNICODE_STRING DestinationString, const WCHAR* SourceString);
