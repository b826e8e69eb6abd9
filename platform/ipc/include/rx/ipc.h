// Mailslots and named mutexes.
//
// Mailslots: a server creates "\\.\mailslot\<path>" with CreateMailslotW;
// clients open the same name and write messages; the server reads whole
// messages in the order they arrived. On this platform a mailslot is a Unix
// stream socket under the state root (<root>/ipc/mailslot/<path>, folder mode
// 0700, socket mode 0600) carrying length-prefixed frames, so a message may
// have any size (up to RX_MAILSLOT_SIZE_LIMIT). The server accepts only
// writers of its own user (SO_PEERCRED); others are disconnected unread.
// Only local names ("\\.\mailslot\...") exist; domain or broadcast names
// ("\\*\mailslot\...", "\\host\mailslot\...") are refused.
//
// Named mutexes: a process-wide object per name with Windows semantics
// (recursive ownership by a thread, ReleaseMutex only by the owner,
// ERROR_ALREADY_EXISTS when the name was open anywhere) whose ownership
// between processes is a file lock (flock) under <root>/ipc/mutex. The
// prefixes "Global\" and "Local\" name the same mutex as the bare name.
//
// The handles are kernel-object handles of the base library: CloseHandle
// closes them (closing a mailslot server removes its name; closing the last
// handle of a mutex in a process lets it go). The file calls of the base
// library (CreateFileW, ReadFile, WriteFile) do not reach mailslots; their
// counterparts here are RxMailslotOpenW (CreateFileW on a mailslot name),
// RxMailslotRead and RxMailslotWrite.
#pragma once

#include "rx/winbase.h"
#include "rx/process.h"
#include "rx/wintypes.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef MAILSLOT_WAIT_FOREVER
#define MAILSLOT_WAIT_FOREVER 0xFFFFFFFFu
#endif
#ifndef MAILSLOT_NO_MESSAGE
#define MAILSLOT_NO_MESSAGE 0xFFFFFFFFu
#endif
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_SEM_TIMEOUT
#define ERROR_SEM_TIMEOUT 121L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

// Largest message a mailslot carries when its maximum size is 0 ("any").
#define RX_MAILSLOT_SIZE_LIMIT (64u * 1024u * 1024u)

// ---- mailslot server -------------------------------------------------------
// nMaxMessageSize 0: any size. lReadTimeout in ms, 0 (no wait) or
// MAILSLOT_WAIT_FOREVER. INVALID_HANDLE_VALUE on failure: ERROR_INVALID_NAME
// (not a local mailslot name), ERROR_ALREADY_EXISTS (a server holds the name),
// ERROR_ACCESS_DENIED / ERROR_PATH_NOT_FOUND (state root not usable).
RXAPI HANDLE CreateMailslotW(LPCWSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes);
RXAPI HANDLE CreateMailslotA(LPCSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Any output pointer may be null. lpNextSize: size of the next message or
// MAILSLOT_NO_MESSAGE; lpMessageCount: number of messages waiting.
RXAPI BOOL GetMailslotInfo(HANDLE hMailslot, LPDWORD lpMaxMessageSize, LPDWORD lpNextSize,
                           LPDWORD lpMessageCount, LPDWORD lpReadTimeout);
RXAPI BOOL SetMailslotInfo(HANDLE hMailslot, DWORD lReadTimeout);
// ReadFile on a mailslot server: one whole message. Waits up to the read
// time-out (ERROR_SEM_TIMEOUT); a buffer smaller than the next message gives
// ERROR_INSUFFICIENT_BUFFER and leaves the message waiting.
RXAPI BOOL RxMailslotRead(HANDLE hMailslot, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                          LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);

// ---- mailslot client -------------------------------------------------------
// CreateFileW on "\\.\mailslot\<path>": ERROR_FILE_NOT_FOUND when no server
// holds the name, ERROR_BAD_NETPATH for a domain or broadcast name.
RXAPI HANDLE RxMailslotOpenW(LPCWSTR lpFileName);
RXAPI HANDLE RxMailslotOpenA(LPCSTR lpFileName);
// WriteFile on a mailslot client: one message. Fails with
// ERROR_INVALID_PARAMETER above RX_MAILSLOT_SIZE_LIMIT and ERROR_BROKEN_PIPE
// when the server has gone.
RXAPI BOOL RxMailslotWrite(HANDLE hMailslot, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                           LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// ---- named mutexes ---------------------------------------------------------
// A null name makes a mutex of this process only. When the name is open
// already (in any process) the existing mutex is returned, GetLastError()
// gives ERROR_ALREADY_EXISTS and bInitialOwner is ignored.
RXAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
RXAPI HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Opens a mutex some process has open: ERROR_FILE_NOT_FOUND when none has.
#ifndef MUTEX_ALL_ACCESS
#define MUTEX_ALL_ACCESS 0x001F0001
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
RXAPI HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
RXAPI BOOL ReleaseMutex(HANDLE hMutex);
// Mutex handles, and the process and thread handles of the base library;
// for a mutex: WAIT_OBJECT_0 (now owned, recursively for the owner),
// WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE.
RXAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
