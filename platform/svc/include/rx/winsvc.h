// The service control manager of the platform. It knows one service, the
// print spooler "Spooler" (names without regard to case); every other name
// is ERROR_SERVICE_DOES_NOT_EXIST. Its state lives in the spooler store of
// the state root, so every process sees one state, and no service of the
// host is ever touched. Stopping takes effect at once (the status goes
// straight to SERVICE_STOPPED), as does starting.
#pragma once

#include "rx/winbase.h"
#include "rx/winspool.h"

RX_DECLARE_HANDLE(SC_HANDLE);

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_ALL_ACCESS 0xF003F
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_ALL_ACCESS 0xF01FF
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_INTERROGATE 0x00000004
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_ACCEPT_STOP 0x00000001
#define ERROR_INVALID_SERVICE_CONTROL 1052L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_SERVICE_NOT_ACTIVE 1062L

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28, "SERVICE_STATUS keeps the Windows layout");
using LPSERVICE_STATUS = SERVICE_STATUS*;

// The local machine only: a machine name other than null or "" gives
// RPC_S_SERVER_UNAVAILABLE.
RX_EXTERN_C RXAPI SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
RX_EXTERN_C RXAPI SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
RX_EXTERN_C RXAPI BOOL CloseServiceHandle(SC_HANDLE hSCObject);
// ERROR_SERVICE_ALREADY_RUNNING while it runs; needs SERVICE_START.
RX_EXTERN_C RXAPI BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);
// SERVICE_CONTROL_STOP (SERVICE_STOP access; ERROR_SERVICE_NOT_ACTIVE when
// stopped) and SERVICE_CONTROL_INTERROGATE; the status after the control.
RX_EXTERN_C RXAPI BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
RX_EXTERN_C RXAPI BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
