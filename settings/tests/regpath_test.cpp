/*
 * Checks how per-user registry paths are built from printer names, and the small registry, driver
 * directory and country code helpers around them. Path tests go through KeyOf, which compares the
 * built text with a fixed base key. Tests that depend on stored state make their own temporary
 * root, where a locale.ini file sets code page and country. Those needing a real printer use a
 * fixture that opens one with full access. Refusals are checked as closely as successes: what is
 * returned, and what the output then holds.
 */
#include <gtest/gtest.h>

#include <string>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/regpath.h"
#include "settings/strcache.h"

namespace {

// 60 characters including the closing backslash; the size limits tested below are counted from
// this length.
const std::u16string kBase = u"Software\\VARSEL TORDANE\\PCL\\VARSEL TORDANE RXA/RXB/RXCJPNUS\\";

std::u16string KeyOf(const char16_t* printer, const char16_t* key = nullptr, const char16_t* sub = nullptr,
                     int max = 260, BOOL* ok = nullptr) {
    WCHAR out[300];
    // The marker shows whether the builder wrote anything: a refusal that left the buffer alone
    // would return text starting with "#", not the empty string the tests expect. max must not
    // exceed the 300 units of out.
    out[0] = u'#';
    BOOL r = bBuildPrinterUserKey(out, printer, key, sub, max);
    if (ok) *ok = r;
    return out;
}

TEST(SettingsRegistryPaths, BoundedAppend) {
    WCHAR text[16] = u"abc";
    // The limit counts the terminator: 3 + 3 = 6 is below 7, so the text fits. Success returns the
    // destination itself, a refusal returns null and leaves the text as it was.
    EXPECT_EQ(pAppendBounded(text, u"def", 7), text);
    EXPECT_EQ(std::u16string(text), u"abcdef");
    EXPECT_EQ(pAppendBounded(text, u"g", 7), nullptr);  // 6 + 1 is not below 7
    EXPECT_EQ(std::u16string(text), u"abcdef");
    EXPECT_EQ(pAppendBounded(text, u"g", 0), nullptr);
    EXPECT_EQ(pAppendBounded(nullptr, u"g", 8), nullptr);
    EXPECT_EQ(pAppendBounded(text, nullptr, 8), nullptr);
}

TEST(SettingsRegistryPaths, BaseKeyAndNames) {
    WCHAR out[260];
    vBuildUserBaseKey(out, 260);
    EXPECT_EQ(std::u16string(out), kBase);
    EXPECT_EQ(std::u16string(pGetPdlKeyName()), u"PCL");
    EXPECT_EQ(std::u16string(pGetModelFamilyName()), u"VARSEL TORDANE RXA/RXB/RXC");
    EXPECT_EQ(hGetUserSettingsRoot(), HKEY_CURRENT_USER);
}

TEST(SettingsRegistryPaths, PrinterKeys) {
    // Key names of long printers depend on which names already own a key, so the expected plain
    // forms need an empty registry.
    rxtest::TempRoot root;
    EXPECT_EQ(KeyOf(u"Office"), kBase + u"Office");
    // The two leading backslashes of a server name are dropped, but the inner one stays and so
    // makes a nested key.
    EXPECT_EQ(KeyOf(u"\\\\S\\Q"), kBase + u"S\\Q");
    EXPECT_EQ(KeyOf(u"Office", u"WaterMark"), kBase + u"Office\\WaterMark");
    EXPECT_EQ(KeyOf(u"Office", u"Fax Cover Sheet", u"Tempfile Count"),
              kBase + u"Office\\Fax Cover Sheet\\Tempfile Count");
    EXPECT_EQ(KeyOf(u"Office", nullptr, u"ignored"), kBase + u"Office");
    // A name of 40 characters is cut to its first 30.
    std::u16string forty = u"0123456789abcdefghijABCDEFGHIJ0123456789";
    EXPECT_EQ(KeyOf(forty.c_str()), kBase + forty.substr(0, 30));
    WCHAR name[RV_PRINTER_KEY_NAME_CCH];
    vGetPrinterKeyName(forty.c_str(), name);
    EXPECT_EQ(std::u16string(name), forty.substr(0, 30));
    vGetPrinterKeyName(nullptr, name);
    EXPECT_EQ(std::u16string(name), u"");
}

TEST(SettingsRegistryPaths, PathsThatDoNotFitAreNotWritten) {
    rxtest::TempRoot root;
    BOOL ok = TRUE;
    std::u16string longKey(200, u'k');
    // 60 + 6 + 1 + 200 = 267 characters do not fit in 260. The whole path is emptied, since a
    // truncated one would name some other key.
    EXPECT_EQ(KeyOf(u"Office", longKey.c_str(), nullptr, 260, &ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_EQ(KeyOf(u"Office", u"WaterMark", longKey.c_str(), 260, &ok), u"");
    EXPECT_FALSE(ok);
    // The base key alone does not fit in 40 characters.
    EXPECT_EQ(KeyOf(u"Office", nullptr, nullptr, 40, &ok), u"");
    EXPECT_FALSE(ok);
    // Exactly fitting: base + "Office" + terminator.
    int exact = static_cast<int>(kBase.size()) + 6 + 1;
    // 60 + 6 + 1 = 67 is the smallest size that works; one less is refused.
    EXPECT_EQ(KeyOf(u"Office", nullptr, nullptr, exact, &ok), kBase + u"Office");
    EXPECT_TRUE(ok);
    EXPECT_EQ(KeyOf(u"Office", nullptr, nullptr, exact - 1, &ok), u"");
    EXPECT_FALSE(ok);
    WCHAR out[8];
    // This form returns no result, so an empty string is the caller's only sign of failure.
    vBuildPrinterUserKey(out, u"Office", nullptr, nullptr, 8);
    EXPECT_EQ(out[0], 0);
}

TEST(SettingsRegistryPaths, DoubleByteNamesAreCutBetweenCharacters) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/locale.ini", "[Locale]\r\nCodePage=932\r\nCountry=81\r\n");
    // The locale file drives GetACP; without code page 932 the cuts below would be tested on
    // single-byte rules.
    ASSERT_EQ(GetACP(), 932u);
    // 20 double-byte characters are 40 bytes: 15 whole characters fit in 31.
    std::u16string name(20, u'\u3042');
    WCHAR out[RV_PRINTER_KEY_NAME_CCH];
    vGetPrinterKeyName(name.c_str(), out);
    // A sixteenth character would end at byte 32, so the cut falls before it and not through its
    // two bytes.
    EXPECT_EQ(std::u16string(out), name.substr(0, 15));
    // Mixed: one single-byte character first, then double-byte ones: 1 + 15 x 2.
    std::u16string mixed = u"A" + name;
    vGetPrinterKeyName(mixed.c_str(), out);
    // Here the last kept character fills bytes 30 and 31, so this name uses 31 bytes where a
    // purely single-byte name stops at 30.
    EXPECT_EQ(std::u16string(out), mixed.substr(0, 16));
    // 0x82 starts a two-byte character in code page 932.
    EXPECT_TRUE(bIsDbcsLeadByte(0x82));
    EXPECT_FALSE(bIsDbcsLeadByte(u'A'));
    EXPECT_EQ(dwGetUserCountryCode(), 81u);
}

TEST(SettingsRegistryPaths, LeadBytesOnlyUnderDoubleByteCodePages) {
    rxtest::TempRoot root;
    // With no locale.ini the root falls back to code page 1252 and country 1.
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_FALSE(bIsDbcsLeadByte(0x82));
    EXPECT_EQ(dwGetUserCountryCode(), 1u);
    rxtest::WriteFile(root.path() + "/locale.ini", "[Locale]\r\nCountry=49\r\n");
    // The file is read again on each request, so a country written in mid-test takes effect at
    // once.
    EXPECT_EQ(dwGetUserCountryCode(), 49u);
}

TEST(SettingsRegistryPaths, OneValueHelpers) {
    rxtest::TempRoot root;
    std::u16string key = KeyOf(u"Office", u"BookMode");
    DWORD v = 7;
    // The key does not exist yet: both helpers refuse.
    EXPECT_FALSE(bRegSetValue(HKEY_CURRENT_USER, key.c_str(), REG_DWORD, u"bPDLType", &v, sizeof(v)));
    EXPECT_FALSE(bRegGetValue(HKEY_CURRENT_USER, key.c_str(), REG_DWORD, u"bPDLType", &v, sizeof(v)));
    HKEY h = nullptr;
    // The set helper does not create keys, so the test makes the key itself before trying again.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    v = 4;
    EXPECT_TRUE(bRegSetValue(HKEY_CURRENT_USER, key.c_str(), REG_DWORD, u"bPDLType", &v, sizeof(v)));
    DWORD back = 0;
    EXPECT_TRUE(bRegGetValue(HKEY_CURRENT_USER, key.c_str(), REG_DWORD, u"bPDLType", &back, sizeof(back)));
    EXPECT_EQ(back, 4u);
    EXPECT_FALSE(bRegGetValue(HKEY_CURRENT_USER, key.c_str(), REG_DWORD, u"missing", &back, sizeof(back)));
    // A path that could not be built (empty) never reaches the root key.
    EXPECT_FALSE(bRegSetValue(HKEY_CURRENT_USER, u"", REG_DWORD, u"bPDLType", &v, sizeof(v)));
    EXPECT_FALSE(bRegGetValue(HKEY_CURRENT_USER, nullptr, REG_DWORD, u"bPDLType", &v, sizeof(v)));
}

// One installed printer opened with full access, which the tests need to store printer data. SetUp
// leaves the driver directory buffer alone so that a test can watch it being filled.
class SettingsPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL", u"RUVA6G2.DLL", u"RUVA6U2.DLL", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(u"Office", u"RXA PCL", u"C:\\out\\job.prn", nullptr));
        std::u16string name = u"Office";
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
    }
    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        // The directory buffer is shared by the whole process and would otherwise carry this
        // root's path into the next test.
        pGetDriverDirectory()[0] = 0;
    }
    rxtest::TempRoot root_;
    HANDLE printer_ = nullptr;
};

TEST_F(SettingsPrinter, DriverDirectoryOfThePrinter) {
    // The caller owns the returned text and releases it with GlobalFree.
    LPWSTR dir = pAllocDriverDirectory(printer_);
    ASSERT_NE(dir, nullptr);
    // The closing backslash lets a file name be appended directly.
    EXPECT_EQ(std::u16string(dir), rx::DriverDirectoryW() + u"\\");
    GlobalFree(dir);
    EXPECT_TRUE(bInitDriverDirectory(printer_));
    EXPECT_EQ(std::u16string(pGetDriverDirectory()), rx::DriverDirectoryW() + u"\\");
    // A handle that is no printer leaves the buffer as it was.
    EXPECT_EQ(pAllocDriverDirectory(nullptr), nullptr);
    EXPECT_FALSE(bInitDriverDirectory(nullptr));
    EXPECT_EQ(std::u16string(pGetDriverDirectory()), rx::DriverDirectoryW() + u"\\");
}

TEST_F(SettingsPrinter, CountryCodeIsStoredWhenMissing) {
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCountry=44\r\n");
    // Without a printer the result is 1, even though the user's country is 44.
    EXPECT_EQ(dwGetPrinterCountryCode(nullptr), 1u);
    // Nothing is stored yet, so the user's code is returned and also written to the printer.
    EXPECT_EQ(dwGetPrinterCountryCode(printer_), 44u);
    DWORD stored = 0, type = 0, needed = 0;
    std::u16string value = u"CountryCode";
    // Reads the value through the spooler call and not the country helper, which would itself fall
    // back to 44 and hide a missing store.
    ASSERT_EQ(GetPrinterDataW(printer_, value.data(), &type, reinterpret_cast<LPBYTE>(&stored), sizeof(stored),
                              &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(stored, 44u);
    // The stored code now wins over the user's.
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCountry=81\r\n");
    EXPECT_EQ(dwGetPrinterCountryCode(printer_), 44u);
    EXPECT_TRUE(bSetPrinterCountryCode(printer_, 49));
    EXPECT_EQ(dwGetPrinterCountryCode(printer_), 49u);
}

TEST_F(SettingsPrinter, CountryCodeOfAPrinterThatMayNotBeChanged) {
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCountry=44\r\n");
    std::u16string name = u"Office";
    HANDLE user = nullptr;
    // Opened without requested access rights, so reading works but writing printer data is
    // refused.
    ASSERT_TRUE(OpenPrinterW(name.data(), &user, nullptr));
    EXPECT_EQ(dwGetPrinterCountryCode(user), 44u);  // the user's code, not stored
    EXPECT_FALSE(bSetPrinterCountryCode(user, 49));
    ClosePrinter(user);
    DWORD stored = 0, needed = 0;
    // Asked through the full-access handle, so the failure result means that the value was not
    // stored, not that this reader lacks rights.
    EXPECT_EQ(ReadPrinterDataValue(printer_, 0, u"CountryCode", &stored, sizeof(stored), &needed), 1);
}

TEST(SettingsCountry, PrinterDataHelpersRefuseMissingArguments) {
    DWORD v = 0, needed = 0;
    EXPECT_EQ(ReadPrinterDataValue(nullptr, 0, u"CountryCode", &v, 4, &needed), 1);
    EXPECT_FALSE(bWritePrinterDataValue(nullptr, 0, nullptr, &v, 4, REG_DWORD));
    // A size of zero is refused here together with the null handle.
    EXPECT_FALSE(bWritePrinterDataValue(nullptr, 0, u"CountryCode", &v, 0, REG_DWORD));
}

TEST(SettingsCountry, DecimalTextsAreReadWithoutChecks) {
    EXPECT_EQ(lParseDecimal(u"1033"), 1033);
    EXPECT_EQ(lParseDecimal(u""), 0);
    EXPECT_EQ(lParseDecimal(nullptr), 0);
    // ":" follows "9" in the character set, so 1 * 10 + 10 = 20.
    EXPECT_EQ(lParseDecimal(u"1:"), 20);  // ":" counts as 10
    // No result is compared: the call only has to return when the digits exceed the range.
    lParseDecimal(u"99999999999999999999");  // wraps, never traps
}

}  // namespace
