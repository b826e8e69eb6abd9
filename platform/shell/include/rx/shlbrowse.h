// The shell's browse window (SHBrowseForFolderW) for printers, and the
// UNC-printer form of SHGetPathFromIDListEx. Item identifier lists are the
// shell's own (rx/shlobj.h: a wide path text in CoTaskMemAlloc memory).
//
// SHBrowseForFolderW makes a hidden browse window, runs the callback with
// BFFM_INITIALIZED (it may set the window's title and send BFFM_ENABLEOK),
// then asks the responder (RequestKind::BrowseFolder) with the window's
// title, the heading and, with BIF_BROWSEFORPRINTER, the shared printers of
// the spooler store as "\\server\printer". The chosen or typed item goes to
// the callback as BFFM_SELCHANGED; when the callback leaves OK disabled for
// it, the window is left as with Cancel (null). The display name receives
// the item's last part.
#pragma once

#include "rx/shlobj.h"

#ifndef CSIDL_NETWORK
#define CSIDL_NETWORK 0x0012
#endif
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_BROWSEFORPRINTER 0x00002000
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_ENABLEOK (WM_USER + 101)
#define GPFIDL_DEFAULT 0x0000
#define GPFIDL_UNCPRINTER 0x0002

typedef int (CALLBACK* BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName;  // at least MAX_PATH characters
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

RXAPI LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* bi);
// With GPFIDL_UNCPRINTER only a "\\server\printer" item gives its path.
RXAPI BOOL SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPWSTR path, DWORD cch, int flags);
