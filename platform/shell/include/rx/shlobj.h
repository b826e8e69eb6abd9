// The shell and COM of the installer: CoInitialize and CoCreateInstance,
// the shell link object (IShellLinkA with IPersistFile::Save), and the
// special folders by CSIDL.
//
// Folders (Windows form; rx::MapPath maps them under the state root):
//   CSIDL_COMMON_PROGRAMS  "C:\Documents and Settings\All Users\Start Menu\Programs"
//   CSIDL_PROGRAMS         "C:\Documents and Settings\<user>\Start Menu\Programs"
//   CSIDL_PROGRAM_FILES    "C:\Program Files"
// A link file is UTF-8 text (see docs/architecture.md, "Shell"):
//   [Shell Link]
//   Target=... / Arguments=... / Description=... / WorkingDirectory=...
//   IconLocation=... / IconIndex=n
#pragma once

#include <optional>
#include <string>

#include "rx/wintypes.h"

#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef S_FALSE
#define S_FALSE static_cast<HRESULT>(1)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002)
#endif
#ifndef E_POINTER
#define E_POINTER static_cast<HRESULT>(0x80004003)
#endif
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154)
#define CLSCTX_INPROC_SERVER 0x1

#define CSIDL_PROGRAMS 0x0002
#ifndef CSIDL_COMMON_PROGRAMS
#define CSIDL_COMMON_PROGRAMS 0x0017
#endif
#define CSIDL_PROGRAM_FILES 0x0026

#ifndef RX_GUID_DEFINED
#define RX_GUID_DEFINED
struct GUID {
    DWORD Data1;
    WORD Data2, Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
#endif

RXAPI extern const IID IID_IUnknown;
RXAPI extern const IID IID_IShellLinkA;
RXAPI extern const IID IID_IPersistFile;
RXAPI extern const CLSID CLSID_ShellLink;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IMalloc : IUnknown {
    virtual void* Alloc(SIZE_T cb) = 0;
    virtual void Free(void* pv) = 0;

protected:
    ~IMalloc() = default;
};

struct IShellLinkA : IUnknown {
    virtual HRESULT GetPath(LPSTR pszFile, int cch, void* pfd, DWORD fFlags) = 0;
    virtual HRESULT GetDescription(LPSTR pszName, int cch) = 0;
    virtual HRESULT SetDescription(LPCSTR pszName) = 0;
    virtual HRESULT GetWorkingDirectory(LPSTR pszDir, int cch) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR pszDir) = 0;
    virtual HRESULT GetArguments(LPSTR pszArgs, int cch) = 0;
    virtual HRESULT SetArguments(LPCSTR pszArgs) = 0;
    virtual HRESULT GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) = 0;
    virtual HRESULT SetIconLocation(LPCSTR pszIconPath, int iIcon) = 0;
    virtual HRESULT SetPath(LPCSTR pszFile) = 0;

protected:
    ~IShellLinkA() = default;
};

struct IPersistFile : IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCWSTR pszFileName, DWORD dwMode) = 0;
    virtual HRESULT Save(LPCWSTR pszFileName, BOOL fRemember) = 0;
    virtual HRESULT SaveCompleted(LPCWSTR pszFileName) = 0;
    virtual HRESULT GetCurFile(LPWSTR* ppszFileName) = 0;

protected:
    ~IPersistFile() = default;
};

// An item list of this shell is its path in Windows form (wide, terminated),
// allocated with the shell allocator.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// COM on this thread; CoCreateInstance fails with CO_E_NOTINITIALIZED
// before CoInitialize. Only CLSID_ShellLink is registered.
RXAPI HRESULT CoInitialize(LPVOID pvReserved);
RXAPI void CoUninitialize();
RXAPI HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
RXAPI void CoTaskMemFree(LPVOID pv);
RXAPI LPVOID CoTaskMemAlloc(SIZE_T cb);

// shell32.dll: the folder is created when fCreate is set; FALSE for an
// unknown CSIDL.
RXAPI BOOL SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
RXAPI HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* ppidl);
RXAPI BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath);
RXAPI HRESULT SHGetMalloc(IMalloc** ppMalloc);

namespace rx {
// A link file read back (tests and the uninstall); empty when the file is
// not a link of this shell.
struct ShellLinkData {
    std::u16string target, arguments, description, workingDirectory, iconLocation;
    int iconIndex = 0;
};
RXAPI std::optional<ShellLinkData> ReadShellLink(const std::u16string& windowsPath);
}  // namespace rx
