// The registry on SQLite under the state root (registry.db). Every write is
// a transaction, so that two processes writing at once lose nothing. Key
// names are case-insensitive and keep the case they were created with.
#pragma once

#include "rx/winbase.h"
#include "rx/wintypes.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u)))

using REGSAM = DWORD;
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_EXECUTE 0x20019
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001  // kept like any other key here
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L  // a key path with an empty part or a leading "\"
#endif
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

RXAPI LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                           REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                           LPDWORD lpdwDisposition);
RXAPI LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
RXAPI LONG RegCloseKey(HKEY hKey);
// Handles of opened keys come from a table of this process; a key deleted
// while a handle is open answers ERROR_KEY_DELETED. Query, set and
// enumeration check the access the key was opened with (ERROR_ACCESS_DENIED).
//
// Windows rules: a null data buffer reports the size; a short buffer gives
// ERROR_MORE_DATA with the needed size; REG_SZ sizes count the terminator.
RXAPI LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                            LPDWORD lpcbData);
// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) given without their
// terminating zero are stored with one added.
RXAPI LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                          DWORD cbData);
// Enumeration runs in a stable order: by name, without regard to case.
// *lpcchName counts the terminator on entry and not on return; an index past
// the end gives ERROR_NO_MORE_ITEMS.
RXAPI LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                         LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
RXAPI LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                         LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Deletes a key that has no subkeys (Windows rule); RegDeleteTreeW deletes a whole tree.
RXAPI LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
RXAPI LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
RXAPI LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// ---- transactions (the platform's own, no Windows interface) ----------------
// The registry calls a thread makes between RxRegBeginTransaction and
// RxRegEndTransaction are one: with bCommit TRUE they are committed
// together, or, when one of them could not be stored (the disk full, the
// store failing) or the commit fails, none of them is; with bCommit FALSE
// none is. Inside, a call answers as always; once one of them has failed
// for the store, the later ones answer that failure at once. The registry
// calls of other threads wait until the transaction ends. Transactions
// nest: only the outermost ends it. RxRegEndTransaction answers
// ERROR_SUCCESS when committed, else the failure (ERROR_DISK_FULL when the
// disk was full).
// The store (registry.db) is opened again at the next registry call, as at
// the first: one found damaged or removed since it was opened is met then
// (set aside, replaced by an empty one and noted, rx::sql::DamagesMet).
// Nothing is done while a transaction is open.
RXAPI void RxRegOpenStoreAgain();

RXAPI LONG RxRegBeginTransaction();
RXAPI LONG RxRegEndTransaction(BOOL bCommit);

RXAPI LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                            LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                            LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                            LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
