// The settings a person gives an installed printer, made as an application
// and the printer's sheets make them: its printing preferences, its default
// document settings and its stored values, read back for comparison.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace rxinstalltest {

// A stored value of a printer (its printer data, or a key's value); empty
// when it has none.
inline std::vector<BYTE> PrinterValue(HANDLE h, const char16_t* key, const char16_t* name) {
    std::vector<BYTE> data(16384);
    DWORD type = 0, need = 0;
    DWORD rc = key ? GetPrinterDataExW(h, key, name, &type, data.data(), 16384, &need)
                   : GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, data.data(), 16384, &need);
    data.resize(rc == ERROR_SUCCESS ? need : 0);
    return data;
}

// Stores a value in a printer's data, as its sheets store theirs.
inline void SetPrinterValue(const std::string& printer, const char16_t* name, const std::vector<BYTE>& data) {
    std::u16string n = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(n.data(), &h, &pd));
    EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_BINARY, const_cast<BYTE*>(data.data()),
                              static_cast<DWORD>(data.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(h);
}

// A printer's own default DEVMODE (printing preferences), changed by fn, as
// an application's preferences store it.
inline void SetDocumentDefault(const std::string& printer, const std::function<void(DEVMODEW*)>& fn) {
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> defaults(static_cast<size_t>(size)), changed(static_cast<size_t>(size));
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(defaults.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    fn(reinterpret_cast<DEVMODEW*>(defaults.data()));
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(changed.data()),
                                  reinterpret_cast<DEVMODEW*>(defaults.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, changed.data(), static_cast<DWORD>(size)),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> record(need);
    ASSERT_TRUE(GetPrinterW(h, 2, record.data(), need, &need));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
    pi->pDevMode = reinterpret_cast<DEVMODEW*>(changed.data());
    ASSERT_TRUE(SetPrinterW(h, 2, record.data(), 0));
    ClosePrinter(h);
}

// The printing preferences of the person who runs the test (the printer's
// level-9 DEVMODE), changed by fn from what the person's documents start from.
inline void SetOwnPreferences(const std::string& printer, const std::function<void(DEVMODEW*)>& fn) {
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> mine(static_cast<size_t>(size)), settled(static_cast<size_t>(size));
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(mine.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    fn(reinterpret_cast<DEVMODEW*>(mine.data()));
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(settled.data()),
                                  reinterpret_cast<DEVMODEW*>(mine.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(settled.data())};
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0));
    ClosePrinter(h);
}

}  // namespace rxinstalltest
