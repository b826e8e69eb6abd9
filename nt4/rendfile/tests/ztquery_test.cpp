// The driver-file query of the kernel renderers over given engine answers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nt4/ztquery.h"

using namespace rx::nt4;

namespace {
struct Query {
    ZtDevice device;
    std::map<std::u16string, std::string> files;

    Query() {
        device.driverName = u"D:\\S\\DRIVER.DLL";
        device.dataFileName = u"C:\\X\\Y\\DATA.DAT";
        device.printerDriverName = u"M";
        device.readFile = [this](const std::u16string& path, std::string& bytes) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        };
    }
    std::pair<DWORD, std::u16string> Ask(DWORD type, DWORD bytes = 520) {
        WCHAR buffer[260] = {};
        DWORD r = GetPrinterInfoZt(device, buffer, bytes, type);
        return {r, r == kZtOk ? std::u16string(buffer) : std::u16string()};
    }
};
}  // namespace

TEST(ZtQuery, DriverFiles) {
    Query q;
    struct Case {
        DWORD type;
        const char16_t* expected;
    };
    for (const Case& c : {Case{6, u"DRIVER.DLL"}, Case{7, u"C:\\X\\Y\\DRIVER.DLL"}, Case{3, u"C:\\X\\Y"},
                          Case{4, u"DRIVER.INI"}, Case{5, u"C:\\X\\Y\\DRIVER.INI"}, Case{1, u"M"}}) {
        EXPECT_EQ(q.Ask(c.type), std::make_pair(DWORD(kZtOk), std::u16string(c.expected))) << c.type;
    }
    // No room for the terminator.
    EXPECT_EQ(q.Ask(6, 20).first, DWORD(kZtTooSmall));
    EXPECT_EQ(q.Ask(6, 22).first, DWORD(kZtOk));
    for (DWORD type : {2u, 8u, 9u, 14u, 15u, 16u, 17u, 0u, 99u}) EXPECT_EQ(q.Ask(type).first, DWORD(kZtUnsupported));
    EXPECT_EQ(GetPrinterInfoZt(q.device, nullptr, 520, 6), DWORD(kZtBadArgument));

    // The renderer's query for its device answers 1 before it asks the
    // engine anything when the device or the printer is missing.
    WCHAR buffer[260] = {};
    int printer = 0;
    for (DWORD type : {1u, 5u, 6u, 13u}) {
        EXPECT_EQ(HV_GetPrinterInfo32ZT(nullptr, nullptr, buffer, sizeof buffer, type), DWORD(kZtBadArgument)) << type;
        EXPECT_EQ(HV_GetPrinterInfo32ZT(nullptr, &printer, buffer, sizeof buffer, type), DWORD(kZtBadArgument)) << type;
    }

    q.device.driverName = u"DRIVER.DLL";
    EXPECT_EQ(q.Ask(6).first, DWORD(kZtFailed));
    q.device.driverName = u"D:\\S\\DRIVER";
    EXPECT_EQ(q.Ask(4).first, DWORD(kZtFailed));  // no "."
}

TEST(ZtQuery, OptionalModules) {
    Query q;
    const std::u16string ini = u"C:\\X\\Y\\DRIVER.INI";
    EXPECT_EQ(q.Ask(10).first, DWORD(kZtNotFound));  // unreadable INI file
    q.files[ini] = "[UMPD Module]\r\nM=ABC.DLL\r\n[FMRC Module]\r\nM=HOLVE\r\nN=\r\n";
    EXPECT_EQ(q.Ask(10), std::make_pair(DWORD(kZtOk), std::u16string(u"ABC.DLL")));
    EXPECT_EQ(q.Ask(11), std::make_pair(DWORD(kZtOk), std::u16string(u"C:\\X\\Y\\ABC.DLL")));
    EXPECT_EQ(q.Ask(12).first, DWORD(kZtNotFound));  // the value "HOLVE"
    q.device.printerDriverName = u"X";
    EXPECT_EQ(q.Ask(13).first, DWORD(kZtNotFound));  // missing key
    q.device.printerDriverName = u"N";
    EXPECT_EQ(q.Ask(12).first, DWORD(kZtFailed));    // empty value
    q.device.printerDriverName = u"m";
    EXPECT_EQ(q.Ask(10).first, DWORD(kZtNotFound));  // letter case of the key

    // A module name of 20 characters is read whole.
    q.device.printerDriverName = u"M";
    q.files[ini] = "[FMRC Module]\nM=ABCDEFGHIJKLMNOP.DLL\n";
    EXPECT_EQ(q.Ask(12), std::make_pair(DWORD(kZtOk), std::u16string(u"ABCDEFGHIJKLMNOP.DLL")));
    q.device.printerDriverName.clear();
    EXPECT_EQ(q.Ask(12).first, DWORD(kZtFailed));  // EngGetPrinter failed
}
