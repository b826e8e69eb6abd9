// The NT 4.0 printer's copy of the cipher's settings: what the machine has,
// with its type, goes into the printer's data; nothing when it has none.
#include <gtest/gtest.h>

#include <string>

#include "nt4/cipherdata.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "vqcmn/cipher.h"

namespace {

// The printer's data value: its type and bytes ("" and 0 when absent).
std::string PrinterValue(HANDLE h, const char16_t* name, DWORD* type) {
    // A value larger than this buffer would fail the query and look absent; the values of this
    // test are far smaller.
    BYTE buf[2048];
    // After a successful query this is the size of the value, so a text comes back with its
    // terminator.
    DWORD need = 0;
    *type = 0;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(name), type, buf, sizeof buf, &need) != ERROR_SUCCESS) return {};
    return std::string(reinterpret_cast<const char*>(buf), need);
}

}  // namespace

// Runs the copy twice on one printer, first with no machine settings and then with both values
// present, so the empty result is checked before anything has been written.
TEST(Nt4CipherData, MachineSettingsGoIntoThePrintersData) {
    rxtest::TempRoot root;
    ASSERT_TRUE(RxAddPrinterDriver(u"RX NT4 Driver", u"RUVA6G1.DLL", u"RXDATA.DAT", u"RUVA6U1.DLL"));
    std::u16string port = rx::FromUtf8(rx::StatePath("out/job.prn"));
    ASSERT_TRUE(RxAddPrinter(u"NT4 Printer", u"RX NT4 Driver", port.c_str(), nullptr));
    HANDLE h = nullptr;
    // Writing printer data needs administrative access, which a handle opened with default rights
    // may lack.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"NT4 Printer"), &h, &all));

    // The machine has none: nothing to copy.
    DWORD type = 0;
    EXPECT_FALSE(rx::nt4::bCopyCipherSettingsNt4(h));
    EXPECT_TRUE(PrinterValue(h, CIPHER_KEY_VALUE, &type).empty());
    // A null handle is refused before the registry is opened.
    EXPECT_FALSE(rx::nt4::bCopyCipherSettingsNt4(nullptr));

    const CIPHERKEYROW rows[2] = {{3, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {-1, 0, {8, 7, 6, 5, 4, 3, 2, 1}}};
    const std::u16string text = u"Box-Key";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, CIPHER_KEY_VALUE, 0, REG_BINARY, reinterpret_cast<const BYTE*>(rows), sizeof rows),
              ERROR_SUCCESS);
    // The registry size counts bytes and includes the terminator: "Box-Key" is 7 characters, so (7
    // + 1) * 2 = 16 bytes are stored.
    EXPECT_EQ(RegSetValueExW(key, PUBLIC_BOX_KEY_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(rx::nt4::bCopyCipherSettingsNt4(h));
    // Compared as raw bytes with an explicit length, because the rows contain zero bytes that
    // would end a C string. The call also fills type, so the type is checked after it.
    EXPECT_EQ(PrinterValue(h, CIPHER_KEY_VALUE, &type), std::string(reinterpret_cast<const char*>(rows), sizeof rows));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(PrinterValue(h, PUBLIC_BOX_KEY_VALUE, &type),
              std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(char16_t)));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    ClosePrinter(h);
}
