// SHFOLDER.DLL: the folders of the user and of the system by CSIDL.
//
// The person's folders (My Documents, Application Data, Local Settings) lie
// in the profile folder of the person the program runs for
// (GetUserProfileDirectoryW, rx/userenv.h: the state root's
// users/<folder>/) and are given in their Windows form ("C:\Documents and
// Settings\<folder>\My Documents"), which rx::MapPath maps back there. The
// folder is created when it does not exist yet.
#pragma once

#include "rx/wintypes.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#ifndef CSIDL_COMMON_PROGRAMS
#define CSIDL_COMMON_PROGRAMS 0x0017  // the all-users Programs folder
#endif
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005)
#endif

using PFN_SHGETFOLDERPATHW = HRESULT (*)(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);

// pszPath: at least MAX_PATH characters. S_OK, or E_INVALIDARG for an
// unknown folder or a null buffer, E_FAIL when the folder cannot be made.
RX_EXPORT HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
// The same in the ANSI code page (MAX_PATH bytes); E_FAIL for a folder
// whose name the code page cannot hold.
RX_EXPORT HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
