// The query class against printers that answer badly: values longer than
// their fields, rows that do not advance, tables without an end, tray
// indexes beyond the level tables and thousands of alerts. Every result
// stays within its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ruvaqbc.h"
#include "rxtest.h"
#include "snmpd_printer.h"

using dqtest::Device;
using dqtest::SnmpdPrinter;

namespace {

unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }

std::string Line(const std::string& oid, const std::string& type, const std::string& value) {
    return oid + " " + type + " " + value + "\n";
}

const std::string kPriv = ".1.3.6.1.4.1.32473.1.1.1";

// True when the text field ends inside its size and is zero after the end.
bool Bounded(const char* field, size_t size) {
    const char* end = static_cast<const char*>(std::memchr(field, 0, size));
    if (!end) return false;
    for (const char* p = end; p < field + size; ++p)
        if (*p) return false;
    return true;
}

}  // namespace

TEST(DeviceQueryHostile, OverLongValuesAreCutAndTerminated) {
    rxtest::TempRoot root;
    const std::string a1000(1000, 'a'), b300(300, 'b'), c200(200, 'c'), d100(100, 'd'), e80(80, 'e');
    std::string f;
    f += Line(".1.3.6.1.2.1.1.1.0", "string", a1000);
    f += Line(kPriv + ".1.6.2.1.0", "string", b300);
    f += Line(kPriv + ".5.5.1.1.1.1", "integer", "1");
    f += Line(kPriv + ".5.5.1.1.2.1", "string", c200);
    f += Line(kPriv + ".5.5.1.1.3.1", "string", std::string(64, 'x'));  // fills the buffer exactly
    f += Line(kPriv + ".5.6.3.1.1.1", "integer", "1");
    f += Line(kPriv + ".5.6.3.1.2.1", "integer", "1");
    f += Line(kPriv + ".5.6.3.1.3.1", "string", d100);
    f += Line(kPriv + ".5.6.3.1.4.1", "string", e80);
    f += Line(kPriv + ".5.6.3.1.5.1", "integer", "5");
    f += Line(".1.3.6.1.2.1.43.9.2.1.4.1.1", "integer", "10");
    f += Line(".1.3.6.1.2.1.43.9.2.1.5.1.1", "integer", "10");
    f += Line(kPriv + ".5.6.4.1.1.1", "integer", "1");
    f += Line(kPriv + ".5.6.4.1.2.1", "string", c200);
    f += Line(kPriv + ".5.6.4.1.3.1", "integer", "7");
    const std::string job = ".1.3.6.1.4.1.32473.1.1.4.1.3.1.1";
    for (int col = 3; col <= 17; ++col) {
        bool text = col == 5 || col == 9 || col == 10 || col == 12 || col == 16 || col == 17;
        bool date = col == 6 || col == 7;
        f += Line(job + "." + std::to_string(col) + ".1.1", text ? "string" : date ? "octet" : "integer",
                  text ? std::string(150, static_cast<char>('A' + col)) : date ? "07 D6 0A 1C 0D 25 2A 03 2B 09 00 00"
                                                                           : std::to_string(col));
    }
    SnmpdPrinter printer(f);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1;

    BDCDEVNAME name;
    std::memset(&name, 0xAB, sizeof name);
    ASSERT_EQ(q.BdcGetDevName(Bytes(&d), &count, Bytes(&name)), 0);
    EXPECT_EQ(std::string(name.sysDescr), std::string(255, 'a'));
    EXPECT_EQ(std::string(name.deviceName), std::string(63, 'b'));

    uint32_t rows = 4;
    BDCFIRMWARE fw[4];
    ASSERT_EQ(q.BdcGetDevFirmwareVersion(Bytes(&d), &rows, &count, Bytes(fw)), 0);
    ASSERT_EQ(rows, 1u);
    EXPECT_EQ(std::string(fw[0].column2), std::string(63, 'c'));
    EXPECT_EQ(std::string(fw[0].column3), std::string(63, 'x'));

    rows = 4;
    BDCOUTPUTTRAY out[4];
    ASSERT_EQ(q.BdcGetDevOutputTrayInfo(Bytes(&d), &rows, &count, Bytes(out)), 0);
    ASSERT_EQ(rows, 1u);
    EXPECT_EQ(std::string(out[0].name), std::string(32, 'e'));  // 32 bytes of the text
    EXPECT_TRUE(Bounded(out[0].name, sizeof out[0].name));

    rows = 4;
    BDCFINISHER fin[4];
    ASSERT_EQ(q.BdcGetDevFinisherInfo(Bytes(&d), &rows, &count, Bytes(fin)), 0);
    EXPECT_EQ(std::string(fin[0].column2), std::string(127, 'c'));

    rows = 4;
    BDCJOBHISTORY jobs[4];
    ASSERT_EQ(q.BdcGetDevJobHistoryList(Bytes(&d), &rows, &count, Bytes(jobs)), 0);
    ASSERT_EQ(rows, 1u);
    const BDCJOBHISTORY& j = jobs[0];
    for (auto [field, size] : {std::pair{j.column17, sizeof j.column17}, {j.column5, sizeof j.column5},
                               {j.column6, sizeof j.column6}, {j.column9, sizeof j.column9},
                               {j.column10, sizeof j.column10}, {j.column16, sizeof j.column16}})
        EXPECT_TRUE(Bounded(field, size));
    EXPECT_EQ(std::string(j.column17), std::string(31, 'A' + 17));
    EXPECT_EQ(std::string(j.column9), std::string(63, 'A' + 9));
    EXPECT_STREQ(j.column6, "000000000000000");  // twelve octets: not a DateAndTime
}

TEST(DeviceQueryHostile, RowsThatDoNotAdvanceEndTheWalk) {
    rxtest::TempRoot root;
    std::string f = Line(".1.3.6.1.2.1.1.1.0", "string", "stuck printer");
    // Firmware: every GETNEXT in the table answers row 5 again.
    for (int col = 1; col <= 3; ++col) {
        std::string column = kPriv + ".5.5.1.1." + std::to_string(col);
        f += "stuck " + column + " " + column + ".5 " + (col == 1 ? "integer 5" : "string fw") + "\n";
    }
    // Alerts: after row 1.1 the table answers row 1.1 again.
    f += "stuck .1.3.6.1.2.1.43.18.1.1.7 .1.3.6.1.2.1.43.18.1.1.7.1.1 integer 15\n";
    // Media paths: the first answer is row 0.0, not after the start.
    f += "stuck .1.3.6.1.2.1.43.13.4.1.2 .1.3.6.1.2.1.43.13.4.1.2.0.0 integer 1\n";
    SnmpdPrinter printer(f);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1, rows = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.BdcGetDevFirmwareVersion(Bytes(&d), &rows, &count, nullptr), 1);
    BDCFIRMWARE fw[3];
    rows = 3;
    EXPECT_EQ(q.BdcGetDevFirmwareVersion(Bytes(&d), &rows, &count, Bytes(fw)), 0);
    EXPECT_EQ(rows, 1u);
    EXPECT_STREQ(fw[0].column2, "fw");

    BDCALERTS alerts{};
    EXPECT_EQ(q.BdcGetDevAlert(Bytes(&d), &count, Bytes(&alerts)), 0);
    EXPECT_EQ(alerts.count1, 1u);

    BDCMEDIAPATH path{};
    EXPECT_EQ(q.BdcGetDevMediaPathInfo(Bytes(&d), &count, Bytes(&path)), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(DeviceQueryHostile, EndlessTablesStopAtTheRowCap) {
    rxtest::TempRoot root;
    std::string f = Line(".1.3.6.1.2.1.1.1.0", "string", "endless printer");
    f += "endless " + kPriv + ".5.6.4.1.1 integer 1\n";
    f += "endless " + kPriv + ".5.6.4.1.2 string finisher\n";
    f += "endless " + kPriv + ".5.6.4.1.3 integer 64\n";
    f += "endless .1.3.6.1.4.1.32473.1.1.4.1.3.1.1.1.1 integer 1\n";
    SnmpdPrinter printer(f);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1, rows = 0;
    // The default cap.
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(&d), &rows, &count, nullptr), 2048);
    dqtest::SetDeviceQuerySettings("MaxRows=40\r\n");
    rows = 0;
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(&d), &rows, &count, nullptr), 40);
    std::vector<BDCFINISHER> fin(50);
    rows = 50;
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(&d), &rows, &count, Bytes(fin.data())), 0);
    EXPECT_EQ(rows, 40u);
    EXPECT_STREQ(fin[39].column2, "finisher");
    // Two index parts: the second grows for ever under hrDeviceIndex 1.
    rows = 0;
    EXPECT_EQ(q.BdcGetDevJobHistoryList(Bytes(&d), &rows, &count, nullptr), 40);
}

TEST(DeviceQueryHostile, TrayIndexesBeyondTheLevelTables) {
    rxtest::TempRoot root;
    std::string f = Line(".1.3.6.1.2.1.1.1.0", "string", "trays");
    // Standard input rows with prtInputIndex 0, 99, 100, 150 and 4294967295.
    const char* indexes[] = {"0", "99", "100", "150", "4294967295"};
    for (const char* i : indexes) {
        f += Line(std::string(".1.3.6.1.2.1.43.8.2.1.9.1.") + i, "integer", "100");
        f += Line(std::string(".1.3.6.1.2.1.43.8.2.1.10.1.") + i, "integer", "5");
        f += Line(std::string(".1.3.6.1.2.1.43.9.2.1.4.1.") + i, "integer", "100");
        f += Line(std::string(".1.3.6.1.2.1.43.9.2.1.5.1.") + i, "integer", "0");
    }
    // Private rows whose tray index (column 2) is 0, 99, 100, 150 and -1.
    const char* trays[] = {"0", "99", "100", "150", "-1"};
    for (int r = 0; r < 5; ++r) {
        std::string n = std::to_string(r + 1);
        for (const char* table : {".5.6.2.1", ".5.6.3.1"}) {
            std::string b = kPriv + table;
            f += Line(b + ".1." + n, "integer", n);
            f += Line(b + ".2." + n, "integer", trays[r]);
            f += Line(b + ".3." + n, "string", "T" + n);
            f += Line(b + ".4." + n, "string", "-");
            f += Line(b + ".5." + n, "integer", "1");
            f += Line(b + ".7." + n, "integer", "1");
            f += Line(b + ".8." + n, "integer", "1");
            f += Line(b + ".11." + n, "integer", "1");
        }
    }
    SnmpdPrinter printer(f);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1, rows = 8;
    BDCINPUTTRAY in[8];
    ASSERT_EQ(q.BdcGetDevInputTrayInfo(Bytes(&d), &rows, &count, Bytes(in)), 0);
    ASSERT_EQ(rows, 5u);
    const uint16_t inLevels[] = {3, 3, 0, 0, 0};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(in[r].paperLevel, inLevels[r]) << r;
    rows = 8;
    BDCOUTPUTTRAY out[8];
    ASSERT_EQ(q.BdcGetDevOutputTrayInfo(Bytes(&d), &rows, &count, Bytes(out)), 0);
    ASSERT_EQ(rows, 5u);
    const uint32_t outLevels[] = {5, 5, 0, 0, 0};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(out[r].fillLevel, outLevels[r]) << r;
    EXPECT_STREQ(out[0].name, "T1");
}

TEST(DeviceQueryHostile, ThousandsOfAlertsAreCappedAtTheLists) {
    rxtest::TempRoot root;
    std::string f = Line(".1.3.6.1.2.1.1.1.0", "string", "alerts");
    for (int i = 1; i <= 3000; ++i)
        f += Line(".1.3.6.1.2.1.43.18.1.1.7.1." + std::to_string(i), "integer",
                  std::to_string(i % 3 == 0 ? 0x10000000 + i : i % 3 == 1 ? i : 0x20000000 + i));
    SnmpdPrinter printer(f);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1;
    // Guard bytes after the record catch a write beyond it.
    std::vector<unsigned char> buf(sizeof(BDCALERTS) + 64, 0xCD);
    ASSERT_EQ(q.BdcGetDevAlert(Bytes(&d), &count, buf.data()), 0);
    BDCALERTS a;
    std::memcpy(&a, buf.data(), sizeof a);
    EXPECT_EQ(a.count1, 256u);
    EXPECT_EQ(a.count2, 256u);
    EXPECT_EQ(a.codes1[0], 1u);
    EXPECT_EQ(a.codes1[255], 766u);
    EXPECT_EQ(a.codes2[0], 0x10000003u);
    for (size_t i = sizeof(BDCALERTS); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCD);
}

// A printer that stops answering in the middle of a table, and one whose
// answers are no BER, through a link that fails on purpose: the fill that
// lost its answers fails and writes nothing (its rows would pass for the
// whole table), the count step before it ran whole; a record whose answer
// is no BER fails, and an answer lost once is asked again.
TEST(DeviceQueryHostile, ADeviceThatStopsAnsweringOrAnswersNoBer) {
    rxtest::TempRoot root;
    SnmpdPrinter printer(dqtest::PrinterFixture());
    REQUIRE_SNMPD(printer);
    std::atomic<int> quietFrom{-1};  // requests from this number on get no answer
    std::atomic<int> garbleFrom{-1}, garbleUntil{-1};  // these get octets that are no BER
    dqtest::FaultyLink link(printer.port(), [&](int n, const std::string&) {
        dqtest::LinkStep step;
        if (quietFrom >= 0 && n >= quietFrom) step.kind = dqtest::LinkStep::kDrop;
        if (n >= garbleFrom && n < garbleUntil) {
            step.kind = dqtest::LinkStep::kReplace;
            step.octets = {0x30, 0x82, 0xFF, 0xFF, 0x02, 0x01};
        }
        return step;
    });
    ASSERT_TRUE(link.ok());
    dqtest::UseSnmpPort(link.port(), 200, 1);
    DEVQUERYTARGET d = Device();
    using TableMethod = int (Ztbdct::*)(unsigned char*, uint32_t*, uint32_t*, unsigned char*);
    struct Case {
        const char* what;
        TableMethod method;
        size_t rowSize;
    } cases[] = {
        {"memory", &Ztbdct::BdcGetDevMemoryCapacity, sizeof(BDCMEMORY)},
        {"firmware", &Ztbdct::BdcGetDevFirmwareVersion, sizeof(BDCFIRMWARE)},
        {"options", &Ztbdct::BdcGetDevOptionInfo, sizeof(BDCOPTION)},
        {"input trays", &Ztbdct::BdcGetDevInputTrayInfo, sizeof(BDCINPUTTRAY)},
        {"output trays", &Ztbdct::BdcGetDevOutputTrayInfo, sizeof(BDCOUTPUTTRAY)},
        {"finishers", &Ztbdct::BdcGetDevFinisherInfo, sizeof(BDCFINISHER)},
        {"job history", &Ztbdct::BdcGetDevJobHistoryList, sizeof(BDCJOBHISTORY)},
    };
    Ztbdct q;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quietFrom = -1;
        uint32_t rows = 0, count = 1;
        const int n = (q.*c.method)(Bytes(&d), &rows, &count, nullptr);
        ASSERT_GT(n, 0);
        // The fill's first answer comes; then the printer is silent.
        quietFrom = link.requests() + 1;
        std::vector<unsigned char> out(c.rowSize * static_cast<size_t>(n), 0xAB);
        EXPECT_EQ((q.*c.method)(Bytes(&d), &rows, &count, out.data()), -1);
        EXPECT_EQ(rows, static_cast<uint32_t>(n));
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), static_cast<long>(out.size())) << "rows were written";
    }

    // Answers that are no BER: the record fails; one such answer, then the
    // printer's own to the request sent again: the record is read.
    quietFrom = -1;
    uint32_t count = 1;
    BDCDEVNAME name{};
    garbleFrom = link.requests();
    garbleUntil = garbleFrom + 100;
    EXPECT_EQ(q.BdcGetDevName(Bytes(&d), &count, Bytes(&name)), -1);
    garbleFrom = link.requests();
    garbleUntil = garbleFrom + 1;
    EXPECT_EQ(q.BdcGetDevName(Bytes(&d), &count, Bytes(&name)), 0);
    EXPECT_STREQ(name.sysDescr, "RXB 4510 multifunction printer");
}
