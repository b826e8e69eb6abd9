// SetupAPI as the installer uses it: INF files in the Windows 4 style, their
// lines and fields, file queues that copy a driver's files, and the OEM INF
// copies of the system's INF folder. Narrow (ANSI) forms only.
//
// INF syntax read here: "[section]" headers (sections of one name are
// merged, names compare without regard to case), "key = field, field"
// lines, fields in double quotes with "" for a quote, ';' comments, '\' at
// the end of a line continues it, %strkey% from [Strings.<language id>]
// then [Strings] (%% is a percent sign). Files are ANSI, UTF-8 with a BOM
// or UTF-16LE with a BOM. A line without '=' has no key: its field 0 is its
// first field. A field longer than MAX_INF_STRING_LENGTH, a line longer than
// 64 KiB or an unterminated quote makes the file unreadable
// (ERROR_GENERAL_SYNTAX, with the line number in *ErrorLine).
//
// Paths may be Windows paths (mapped with rx::MapPath) or Linux paths.
// File names that come from an INF (CopyFiles entries, [DestinationDirs]
// and [SourceDisksFiles] sub-folders, [SourceDisksNames] paths, layout and
// Include files) must stay inside their folder: a name with "..", a drive or
// a root refuses the whole section with ERROR_INVALID_DATA, and nothing of
// it is queued.
#pragma once

#include <string>

#include "rx/winbase.h"

using PUINT = UINT*;
using PINT = INT*;
using HINF = void*;
using HSPFILEQ = void*;

struct INFCONTEXT {
    PVOID Inf;
    PVOID CurrentInf;
    UINT Section;
    UINT Line;
};
using PINFCONTEXT = INFCONTEXT*;

#define INF_STYLE_NONE 0x00000000
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002
#define MAX_INF_STRING_LENGTH 4096

// SetupAPI's own error codes.
#define ERROR_EXPECTED_SECTION_NAME 0xE0000000u
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001u
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002u
#define ERROR_GENERAL_SYNTAX 0xE0000003u
#define ERROR_WRONG_INF_STYLE 0xE0000100u
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#define ERROR_CLASS_MISMATCH 0xE0000203u
#define ERROR_NO_MORE_ITEMS_SETUP ERROR_NO_MORE_ITEMS
#ifndef ERROR_FILE_CORRUPT
#define ERROR_FILE_CORRUPT 1392L
#endif

// ---- INF files ---------------------------------------------------------------
// InfClass, when given, must equal [Version] "Class" without regard to case
// (ERROR_CLASS_MISMATCH). INF_STYLE_WIN4 needs [Version] "Signature"
// "$Windows NT$" or "$Chicago$" (ERROR_WRONG_INF_STYLE). Returns
// INVALID_HANDLE_VALUE on failure.
RXAPI HINF SetupOpenInfFileA(LPCSTR FileName, LPCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
// Appends an INF to an open one. A null FileName appends the "LayoutFile"
// files of [Version] (none is no error). A name is a plain file name, looked
// for in the folder of the first INF, then in C:\WINDOWS\inf.
RXAPI BOOL SetupOpenAppendInfFileA(LPCSTR FileName, HINF InfHandle, PUINT ErrorLine);
RXAPI void SetupCloseInfFile(HINF InfHandle);
namespace rx {
// Why the last SetupOpenInfFileA or SetupOpenAppendInfFileA of this thread
// found its file unreadable, in words: what the line its *ErrorLine names
// has ("has 300000 characters, more than the 65536 that an INF file
// allows", "has a quote (\") that is not closed", "comes before the first
// section"), or what the file is ("the file is larger than ..."); empty
// when it read the file, or it was missing.
RXAPI std::string InfReadProblem();
}  // namespace rx
RXAPI BOOL SetupFindFirstLineA(HINF InfHandle, LPCSTR Section, LPCSTR Key, PINFCONTEXT Context);
RXAPI BOOL SetupFindNextLine(const INFCONTEXT* ContextIn, PINFCONTEXT ContextOut);
RXAPI BOOL SetupFindNextMatchLineA(const INFCONTEXT* ContextIn, LPCSTR Key, PINFCONTEXT ContextOut);
RXAPI BOOL SetupGetLineByIndexA(HINF InfHandle, LPCSTR Section, DWORD Index, PINFCONTEXT Context);
// -1 when the section does not exist.
RXAPI LONG SetupGetLineCountA(HINF InfHandle, LPCSTR Section);
RXAPI DWORD SetupGetFieldCount(const INFCONTEXT* Context);
// Field 0 is the key. *RequiredSize gets the size with the zero; a short
// buffer fails with ERROR_INSUFFICIENT_BUFFER and copies nothing.
RXAPI BOOL SetupGetStringFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                LPDWORD RequiredSize);
RXAPI BOOL SetupGetIntField(const INFCONTEXT* Context, DWORD FieldIndex, PINT IntegerValue);
// The INF files of a folder (a multi-string of file names) whose style
// matches InfStyle.
RXAPI BOOL SetupGetInfFileListA(LPCSTR DirectoryPath, DWORD InfStyle, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                LPDWORD RequiredSize);

// ---- directory ids -------------------------------------------------------------
// Standard ids: 10 C:\WINDOWS, 11 C:\WINDOWS\system32, 12 ...\system32\drivers,
// 17 C:\WINDOWS\inf, 23 the colour folder ...\spool\drivers\color. Ids from
// 0x8000 up (66000 to 66003 among them) are the caller's, per INF handle.
#define DIRID_WINDOWS 10
#define DIRID_SYSTEM 11
#define DIRID_DRIVERS 12
#define DIRID_INF 17
#define DIRID_COLOR 23
RXAPI BOOL SetupSetDirectoryIdA(HINF InfHandle, DWORD Id, LPCSTR Directory);

// ---- file queues -----------------------------------------------------------------
#define SP_COPY_DELETESOURCE 0x0000001
#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NEWER 0x0000004
#define SP_COPY_NOOVERWRITE 0x0000008
#define SP_COPY_NODECOMP 0x0000010
#define SP_COPY_SOURCEPATH_ABSOLUTE 0x0000080
#define SP_COPY_NOSKIP 0x0000400

#define SPFILENOTIFY_STARTQUEUE 0x00000001
#define SPFILENOTIFY_ENDQUEUE 0x00000002
#define SPFILENOTIFY_STARTSUBQUEUE 0x00000003
#define SPFILENOTIFY_ENDSUBQUEUE 0x00000004
#define SPFILENOTIFY_STARTDELETE 0x00000005
#define SPFILENOTIFY_ENDDELETE 0x00000006
#define SPFILENOTIFY_DELETEERROR 0x00000007
#define SPFILENOTIFY_STARTCOPY 0x0000000B
#define SPFILENOTIFY_ENDCOPY 0x0000000C
#define SPFILENOTIFY_COPYERROR 0x0000000D
#define SPFILENOTIFY_NEEDMEDIA 0x0000000E
#define SPFILENOTIFY_QUEUESCAN 0x0000000F
#define SPFILENOTIFY_QUEUESCAN_EX 0x00000018

#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_RETRY FILEOP_DOIT
#define FILEOP_SKIP 2
#define FILEOP_NEWPATH 4

#define FILEOP_COPY 0
#define FILEOP_DELETE 2

#define SPQ_SCAN_FILE_PRESENCE 0x00000001
#define SPQ_SCAN_FILE_VALIDITY 0x00000002
#define SPQ_SCAN_USE_CALLBACK 0x00000004
#define SPQ_SCAN_USE_CALLBACKEX 0x00000008

#define SPFILEQ_FILE_IN_USE 0x00000001
#define SPFILEQ_REBOOT_RECOMMENDED 0x00000002
#define SPFILEQ_REBOOT_IN_PROGRESS 0x00000004

struct FILEPATHS_A {
    PCSTR Target;
    PCSTR Source;
    UINT Win32Error;
    DWORD Flags;
};
struct FILEPATHS_SIGNERINFO_A {
    PCSTR Target;
    PCSTR Source;
    UINT Win32Error;
    DWORD Flags;
    PCSTR DigitalSigner;
    PCSTR Version;
    PCSTR CatalogFile;
};
struct SOURCE_MEDIA_A {
    PCSTR Reserved;
    PCSTR Tagfile;
    PCSTR Description;
    PCSTR SourcePath;  // the folder the queue looked in
    PCSTR SourceFile;
    DWORD Flags;
};

// Alternate platform (version 2, 28 bytes).
struct SP_ALTPLATFORM_INFO_V2 {
    DWORD cbSize;
    DWORD Platform;
    DWORD MajorVersion;
    DWORD MinorVersion;
    WORD ProcessorArchitecture;
    WORD Flags;
    DWORD FirstValidatedMajorVersion;
    DWORD FirstValidatedMinorVersion;
};
static_assert(sizeof(SP_ALTPLATFORM_INFO_V2) == 28);

using PSP_FILE_CALLBACK_A = UINT (*)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

RXAPI HSPFILEQ SetupOpenFileQueue();
RXAPI BOOL SetupCloseFileQueue(HSPFILEQ QueueHandle);
// Queues the files of the section's "CopyFiles" lines: "@file" entries and
// file-list sections, to [DestinationDirs] (the section's own line, else
// DefaultDestDir, else DIRID_SYSTEM) with its sub-folder; sources from
// [SourceDisksNames] and [SourceDisksFiles] (decorated by the queue's
// platform: ".amd64" or ".x86", then plain) below SourceRootPath (the INF's
// folder when null). A file without a [SourceDisksFiles] line is taken from
// the source root. A disk whose tag file is a cabinet (".cab") holds its
// files in that cabinet (read with libarchive), under the sub-folder that
// [SourceDisksFiles] gives. "DelFiles" lines queue deletions the same way:
// plain names in the file-list section's destination folder.
RXAPI BOOL SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue, PCSTR SectionName,
                                            PCSTR SourceRootPath, UINT CopyFlags);
// SP_COPY_SOURCEPATH_ABSOLUTE: the source is SourceRootPath\SourceFilename
// (SourcePath is ignored). TargetFilename null: the source file's name.
RXAPI BOOL SetupQueueCopyA(HSPFILEQ QueueHandle, PCSTR SourceRootPath, PCSTR SourcePath, PCSTR SourceFilename,
                           PCSTR SourceDescription, PCSTR SourceTagfile, PCSTR TargetDirectory, PCSTR TargetFilename,
                           DWORD CopyStyle);
// SPQ_SCAN_USE_CALLBACKEX: SPFILENOTIFY_QUEUESCAN_EX with a
// FILEPATHS_SIGNERINFO_A for every queued copy; a non-zero answer stops the
// scan and goes to *Result.
RXAPI BOOL SetupScanFileQueueA(HSPFILEQ FileQueue, DWORD Flags, HWND Window, PSP_FILE_CALLBACK_A CallbackRoutine,
                               PVOID CallbackContext, PDWORD Result);
// Copies every queued file: each under a temporary name in its target
// folder, and once all are written, renamed into place (a process that has
// an old file mapped keeps its image; a failure leaves every old file). A
// full file system fails with ERROR_DISK_FULL. A missing source asks the
// callback (SPFILENOTIFY_NEEDMEDIA, Param2 a MAX_PATH buffer for
// FILEOP_NEWPATH). Queued deletions run first: SPFILENOTIFY_STARTDELETE
// with a FILEPATHS_A whose Target is the Windows path (FILEOP_SKIP keeps the
// file); a file that is not there is passed over; a folder is never removed.
RXAPI BOOL SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context);
// The default callback asks the dialog layer's responder for a missing
// medium (a message box "Files Needed" with Retry and Cancel, Cancel the
// default): Cancel aborts with ERROR_CANCELLED.
RXAPI PVOID SetupInitDefaultQueueCallback(HWND OwnerWindow);
RXAPI void SetupTermDefaultQueueCallback(PVOID Context);
RXAPI UINT SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);
// On Linux no file is ever in use, so the flags are 0; -1 for a bad queue.
RXAPI INT SetupPromptReboot(HSPFILEQ FileQueue, HWND Owner, BOOL ScanOnly);
// Records the platform; it chooses the decorated [SourceDisksFiles.*] and
// [SourceDisksNames.*] sections of later queueing on this queue.
RX_EXTERN_C RXAPI BOOL SetupSetFileQueueAlternatePlatformA(HSPFILEQ QueueHandle, SP_ALTPLATFORM_INFO_V2* AlternatePlatformInfo,
                                                           PCSTR AlternateDefaultCatalogFile);

// ---- OEM INF copies ----------------------------------------------------------------
#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#define SP_COPY_OEMINF_CATALOG_ONLY 0x0040000
// Copies the INF into C:\WINDOWS\inf as "oem<n>.inf" with its precompiled
// companion "oem<n>.PNF" (which records the source location); an INF
// identical to an earlier copy gets that copy's name again.
RX_EXTERN_C RXAPI BOOL SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                        DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                        PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent);

// ---- installing sections and removing INF copies --------------------------------
#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif
#define SPINST_LOGCONFIG 0x00000001
#define SPINST_INIFILES 0x00000002
#define SPINST_REGISTRY 0x00000004
#define SPINST_INI2REG 0x00000008
#define SPINST_FILES 0x00000010
#define FLG_ADDREG_BINVALUETYPE 0x00000001
#define FLG_ADDREG_NOCLOBBER 0x00000002
#define FLG_ADDREG_DELVAL 0x00000004
#define FLG_ADDREG_KEYONLY 0x00000010
#define FLG_ADDREG_TYPE_MASK (0xFFFF0000 | FLG_ADDREG_BINVALUETYPE)
#define FLG_ADDREG_TYPE_SZ 0x00000000
#define FLG_ADDREG_TYPE_MULTI_SZ 0x00010000
#define FLG_ADDREG_TYPE_EXPAND_SZ 0x00020000
#define FLG_ADDREG_TYPE_BINARY (0x00000000 | FLG_ADDREG_BINVALUETYPE)
#define FLG_ADDREG_TYPE_DWORD (0x00010000 | FLG_ADDREG_BINVALUETYPE)
#define SUOI_FORCEDELETE 0x00000001
// SPINST_REGISTRY: the DelReg sections, then the AddReg sections of the
// section ("root, subkey, value, flags, data"; roots HKLM, HKCU, HKCR, HKU
// and HKR = RelativeKeyRoot; REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD
// and REG_BINARY, FLG_ADDREG_NOCLOBBER, _DELVAL and _KEYONLY); SPINST_FILES:
// its CopyFiles, committed with MsgHandler. Other parts are not offered
// (ERROR_NOT_SUPPORTED). The device arguments are not used.
RXAPI BOOL SetupInstallFromInfSectionA(HWND Owner, HINF InfHandle, PCSTR SectionName, UINT Flags, HKEY RelativeKeyRoot,
                                       PCSTR SourceRootPath, UINT CopyFlags, PSP_FILE_CALLBACK_A MsgHandler,
                                       PVOID Context, PVOID DeviceInfoSet, PVOID DeviceInfoData);
// Removes "oem<n>.inf" (a bare name only) and its companion from
// C:\WINDOWS\inf. No device records which INF it uses, so SUOI_FORCEDELETE
// changes nothing.
RX_EXTERN_C RXAPI BOOL SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved);
// The INF in the driver store whose bytes equal the given INF
// (ERROR_NOT_FOUND when the store holds none).
RX_EXTERN_C RXAPI BOOL SetupGetInfDriverStoreLocationA(PCSTR FileName, SP_ALTPLATFORM_INFO_V2* AlternatePlatformInfo,
                                           PCSTR LocaleName, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                           PDWORD RequiredSize);
