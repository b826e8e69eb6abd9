// Shared helpers of the DEVMODE, feature data and driver information tests:
// a fresh state root with one printer on the driver, and registry readers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/regpath.h"
#include "settings/strcache.h"

namespace printerfx {

inline const char16_t kPrinter[] = u"RX Office Printer";
inline const char16_t kDriver[] = u"VARSEL TORDANE RXA/RXB/RXC PCL";

// A state root with the string library in the driver directory and one
// printer, opened with full access.
class PrinterFixture : public ::testing::Test {
protected:
    // The driver must exist before a printer can name it, and the directory lookup needs the open
    // handle, so the order is fixed. A failed ASSERT leaves SetUp early with hPrinter still null.
    void SetUp() override
    {
        rxtest::InstallDeliverable("RUVA6T2.DLL");
        ASSERT_TRUE(RxAddPrinterDriver(kDriver, u"RUVA6G2.DLL", u"RUVA6G2.DLL", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(kPrinter, kDriver, u"C:\\out\\job.prn", nullptr));
        hPrinter = Open(kPrinter);
        ASSERT_NE(hPrinter, nullptr);
        bInitDriverDirectory(hPrinter);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the null check.
    void TearDown() override
    {
        if (hPrinter != nullptr)
            ClosePrinter(hPrinter);
    }
    // Returns null when the printer cannot be opened; otherwise the caller owns the handle and
    // must close it.
    static HANDLE Open(const char16_t* name)
    {
        PRINTER_DEFAULTSW d = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        // OpenPrinterW takes a pointer to non-const text, so the name is copied into a writable
        // string.
        std::u16string n(name);
        HANDLE h = nullptr;
        if (!OpenPrinterW(n.data(), &h, &d))
            return nullptr;
        return h;
    }

    // Built before SetUp and destroyed after TearDown, so the state root is still there when the
    // printer is closed.
    rxtest::TempRoot root;
    HANDLE hPrinter = nullptr;
};

// Per-user key path of a printer, with optional key and subkey.
inline std::u16string UserKey(const char16_t* printer, const char16_t* key = nullptr,
                              const char16_t* sub = nullptr)
{
    // A path that does not fit comes back as an empty string, not a shortened one, and sub is
    // ignored when key is null.
    WCHAR sz[RV_REGISTRY_PATH_CCH] = {};
    bBuildPrinterUserKey(sz, printer, key, sub, RV_REGISTRY_PATH_CCH);
    return std::u16string(sz);
}

// Opens the key for reading instead of creating it, so asking does not change the answer of a
// later check.
inline bool KeyExists(const std::u16string& path)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Raw value bytes; empty when missing. *pType receives the type.
inline std::vector<BYTE> RegBytes(const std::u16string& path, const char16_t* name, DWORD* pType = nullptr)
{
    std::vector<BYTE> out;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return out;
    DWORD type = 0;
    DWORD cb = 0;
    // The first query has no buffer and only learns type and size; the second fetches the bytes.
    if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS) {
        out.resize(cb);
        // A stored value of zero bytes gives the same empty vector as a missing one.
        if (cb == 0 || RegQueryValueExW(h, name, nullptr, &type, out.data(), &cb) != ERROR_SUCCESS)
            out.clear();
    }
    // Not reached when the key cannot be opened, so the caller's type keeps its starting value.
    if (pType != nullptr)
        *pType = type;
    RegCloseKey(h);
    return out;
}

inline bool RegDword(const std::u16string& path, const char16_t* name, DWORD* pValue)
{
    DWORD type = 0;
    std::vector<BYTE> b = RegBytes(path, name, &type);
    // Both size and type must match; on failure *pValue is left untouched.
    if (b.size() != 4 || type != REG_DWORD)
        return false;
    std::memcpy(pValue, b.data(), 4);
    return true;
}

inline bool RegText(const std::u16string& path, const char16_t* name, std::u16string* pText)
{
    DWORD type = 0;
    std::vector<BYTE> b = RegBytes(path, name, &type);
    if (type != REG_SZ || b.size() < 2)
        return false;
    // The size is in bytes: "3" stored with its terminator is 4 bytes, so 2 units, and the loop
    // then strips the zero. Text stored without a terminator reads the same.
    pText->assign(reinterpret_cast<const char16_t*>(b.data()), b.size() / 2);
    while (!pText->empty() && pText->back() == 0)
        pText->pop_back();
    return true;
}

inline void RegSetDword(const std::u16string& path, const char16_t* name, DWORD v)
{
    HKEY h = nullptr;
    DWORD disp = 0;
    // Creates the key or opens an existing one. A failed ASSERT returns from this helper only; the
    // calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(h);
}

// Size and type are stored as given, without matching them to the value, so tests can plant
// records of the wrong length or type.
inline void RegSetBytes(const std::u16string& path, const char16_t* name, const void* p, DWORD cb,
                        DWORD type = REG_BINARY)
{
    HKEY h = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(p), cb);
    RegCloseKey(h);
}

inline void CreateKey(const std::u16string& path)
{
    HKEY h = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// Little-endian field of a DEVMODE by byte offset.
inline LONG Field(const DRVDEVMODE& dm, size_t off, size_t cb)
{
    // There is no bounds check: off + cb must stay inside the structure.
    const BYTE* p = reinterpret_cast<const BYTE*>(&dm) + off;
    if (cb == 1)
        return p[0];
    // Two-byte fields are signed, one-byte fields are not: FF FF gives -1, while a single FF gives
    // 255.
    if (cb == 2)
        return static_cast<SHORT>(p[0] | (p[1] << 8));
    LONG v;
    // Any other cb reads four bytes; memcpy avoids needing an aligned offset.
    std::memcpy(&v, p, 4);
    return v;
}

// A default DEVMODE for a country code.
inline DRVDEVMODE DefaultDevmode(DWORD country, const char16_t* name = u"Printer")
{
    // Starts uninitialised and is filled from the option database, which is opened and closed
    // here; the caller gets a plain copy.
    DRVDEVMODE dm;
    OPTIONDB* pdb = pOpenOptionDB(country);
    bInitDefaultDevmode(pdb, &dm, name, nullptr);
    vCloseOptionDB(pdb);
    return dm;
}

}  // namespace printerfx
