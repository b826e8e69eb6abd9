// The destination code a device's font lists choose from a setup INI file,
// the port monitor table and host address resolution.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>

#include "drvsearch.h"
#include "drvsnmp.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

// A device whose PCL and PS font lists hold the given ids, ended by -1.
std::unique_ptr<SNMPDEVINFO> Device(std::initializer_list<LONG> pcl, std::initializer_list<LONG> ps) {
    auto d = std::make_unique<SNMPDEVINFO>();
    int i = 0;
    for (LONG id : pcl) d->pclFonts[i++] = id;
    // After the loop, i is the number of ids written, so an empty list gets its -1 in element 0.
    // Each array needs room for one element more than the ids passed in.
    d->pclFonts[i] = -1;
    i = 0;
    for (LONG id : ps) d->psFonts[i++] = id;
    d->psFonts[i] = -1;
    return d;
}

TEST(DestCode, ConditionsOverFontLists) {
    // One shared id is enough for a list to match: the device with only 3 passes against {1, 3}.
    // The elements not named here are zero.
    const int pcl[32] = {1, 3};
    const int ps[32] = {7};
    auto both = Device({3}, {7});
    auto pclOnly = Device({1}, {});
    auto none = Device({}, {});
    struct Case {
        // Borrowed from the unique_ptrs above, which must outlive the loop over the cases.
        const SNMPDEVINFO* dev;
        int code, condition;
        bool ok;
    } cases[] = {
        {both.get(), 0x0411, DESTCOND_PCLANDPS, true}, {pclOnly.get(), 0x0411, DESTCOND_PCLANDPS, false},
        {pclOnly.get(), 0x0411, DESTCOND_PCLORPS, true}, {pclOnly.get(), 0x0411, DESTCOND_PS, false},
        {pclOnly.get(), 0x0411, DESTCOND_PCL, true},     {none.get(), 0x0411, DESTCOND_PCLORPS, false},
        {none.get(), 0, DESTCOND_NONE, true},            {both.get(), 0x0411, DESTCOND_NONE, false},
        {nullptr, 0x0411, DESTCOND_PCLORPS, false},      {nullptr, 0, DESTCOND_NONE, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDestCode(c.dev, c.code, c.condition, pcl, ps), c.ok) << c.code << " " << c.condition;
    // The word is matched with its case. An unmatched word gives DESTCOND_NONE, which the table
    // above accepts only with code 0.
    EXPECT_EQ(DestCondFromWord(u"PCLorPS"), DESTCOND_PCLORPS);
    EXPECT_EQ(DestCondFromWord(u"pcl"), DESTCOND_NONE);
}

TEST(DestCode, ChosenFromTheSetupIni) {
    rxtest::TempRoot root;
    std::string ini = root.path() + "/Setup.ini";
    rxtest::WriteFile(ini,
                      "[Dest]\r\nDestCodes=0411, 12345, 0409\r\n"
                      "DestCond.0411=PCL\r\nSupportPCLFont.0411=001,02,003\r\n"
                      "DestCond.0409=PS\r\nSupportPSFont.0409=044\r\n");
    std::u16string path = rx::FromUtf8(ini);
    // The code's text is read as hex and the font ids as decimal: "0411" gives 0x0411, and "003"
    // matches id 3.
    EXPECT_EQ(GetDeviceDestCode(path.c_str(), Device({3}, {}).get()), 0x0411);
    // 0411 fails on its PCL list and 12345 has no condition, so the search goes on to 0409, where
    // "044" matches id 44.
    EXPECT_EQ(GetDeviceDestCode(path.c_str(), Device({2}, {44}).get()), 0x0409);  // "02" is not an id
    EXPECT_EQ(GetDeviceDestCode(path.c_str(), Device({2}, {}).get()), 0);

    // A code without its condition word refuses every device, a code 0000 accepts any.
    rxtest::WriteFile(ini, "[Dest]\r\nDestCodes=0411 0000\r\nSupportPCLFont.0411=003\r\n");
    // The result 0 means either that 0000 was chosen or that no code matched. The same path and
    // device gave 0x0411 before the rewrite, so an answer kept from the earlier file would fail
    // here.
    EXPECT_EQ(GetDeviceDestCode(path.c_str(), Device({3}, {}).get()), 0);
    rxtest::WriteFile(ini, "[Dest]\r\n");
    EXPECT_EQ(GetDeviceDestCode(path.c_str(), Device({3}, {}).get()), 0);
}

TEST(PortMonitorName, ByOsIndexAndInstallType) {
    struct Case {
        int os, type;
        const char* name;
    } cases[] = {
        {0, 0, "USB Print Monitor"},    {6, 0, "Dynamic Print Monitor"},      {1, 2, "Network Printer Redirector"},
        {2, 2, "TCPMON.DLL"},           {2, 3, "OSTREL Port+"},               {3, 3, nullptr},
        {2, 4, nullptr},                {5, 4, "TCPMON.DLL"},                 {3, 5, "LPR Port"},
        {4, 5, nullptr},                {2, 7, "Local Port"},                 {7, 7, nullptr},
        {9, 10, "Internet Port"},       {0, 1, nullptr},                      {4, 6, nullptr},
        {4, 8, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = GetPortMonitorName(c.os, c.type);
        // EXPECT_STREQ takes null pointers, and null equals only null, so the nullptr rows require
        // that no name is returned, not an empty one.
        EXPECT_STREQ(got, c.name) << c.os << "/" << c.type;
    }
}

TEST(ResolveIPv4Addr, DottedTextOrHostName) {
    // The address comes back in network byte order, hence htonl on the expected value.
    EXPECT_EQ(ResolveIPv4Addr(u"127.0.0.2"), htonl(0x7F000002));
    EXPECT_EQ(ResolveIPv4Addr(u"localhost"), htonl(0x7F000001));
    // The top-level name "invalid" is reserved and never resolves. Either 0 or all ones counts as
    // failure.
    DWORD bad = ResolveIPv4Addr(u"no-such-host.invalid");
    EXPECT_TRUE(bad == 0 || bad == 0xFFFFFFFFu);
}

}  // namespace
