// The user's groups and the disk space, as the OS profile says.
//
// <root>/system.ini [System]: Administrator=0|1 (default 1), PowerUser=0|1
// (default 0) make the token's groups (Everyone, Users, and Administrators
// or Power Users when set); FreeSpaceMB=n is the free space of the Windows
// folder's volume (default: the real statvfs of the state root).
// OpenThreadToken fails with ERROR_NO_TOKEN: no thread impersonates.
#pragma once

#include "rx/winbase.h"

#define ERROR_NO_TOKEN 1008L
#define TOKEN_QUERY_SOURCE 0x0010
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L
#define DOMAIN_ALIAS_RID_USERS 0x00000221L
#define DOMAIN_ALIAS_RID_POWER_USERS 0x00000223L
#define SECURITY_WORLD_RID 0x00000000L
#define SE_GROUP_ENABLED 0x00000004L

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
static_assert(sizeof(SID) == 12);
using PSID = void*;
struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenGroups = 2 };

RXAPI HANDLE GetCurrentThread();
RXAPI BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, HANDLE* TokenHandle);
// TokenGroups only; the SIDs follow the array in the caller's buffer.
RXAPI BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                               LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
RXAPI BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                                    DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                    DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                    DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
RXAPI BOOL EqualSid(PSID pSid1, PSID pSid2);
RXAPI PVOID FreeSid(PSID pSid);

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
RXAPI BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                               ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);

// ---- services (the "Spooler" service only) ------------------------------------
// [System] SpoolerState=running (default) | stopped.
#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_ALL_ACCESS 0xF003F
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ALL_ACCESS 0xF01FF
#define SERVICE_STOPPED 0x00000001
#define SERVICE_RUNNING 0x00000004
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
using SC_HANDLE = HANDLE;
struct SERVICE_STATUS {
    DWORD dwServiceType, dwCurrentState, dwControlsAccepted, dwWin32ExitCode, dwServiceSpecificExitCode,
        dwCheckPoint, dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28);
RXAPI SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);
RXAPI SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
RXAPI BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus);
RXAPI BOOL CloseServiceHandle(SC_HANDLE hSCObject);
