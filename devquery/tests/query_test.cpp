// The query class against snmpd answering as a printer of the family.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ruvaqbc.h"
#include "rxtest.h"
#include "snmpd_printer.h"

using dqtest::Device;
using dqtest::SnmpdPrinter;

namespace {

// The query methods take every record as plain octets. The pointer looks into the caller's own
// record without a copy, so that record must outlive the call.
unsigned char* Bytes(DEVQUERYTARGET& d) { return reinterpret_cast<unsigned char*>(&d); }

// Both steps of a table method; the rows of the fill step.
template <class Row, class Method>
std::vector<Row> CountThenFill(Method method, DEVQUERYTARGET& d, int* countResult = nullptr) {
    // A fresh query object for each table, so callers on several threads share none through this
    // helper.
    Ztbdct q;
    uint32_t rows = 0, count = 1;
    // Zero rows and no buffer select the count step. The number of rows comes back both as the
    // result and in rows.
    int n = (q.*method)(Bytes(d), &rows, &count, nullptr);
    if (countResult) *countResult = n;
    EXPECT_EQ(count, 1u);
    // A failed count (-1) and an empty table (0) both end here with no rows. A caller that must
    // tell them apart passes countResult.
    if (n <= 0) return {};
    EXPECT_EQ(rows, static_cast<uint32_t>(n));
    std::vector<Row> out(rows);
    // The second call has rows equal to the room in out. 0 means that the whole table fitted; with
    // too little room the result is the table's full row count instead.
    EXPECT_EQ((q.*method)(Bytes(d), &rows, &count, reinterpret_cast<unsigned char*>(out.data())), 0);
    // The fill step sets rows to what it wrote, so a table that shrank between the two calls
    // leaves no blank rows at the end.
    out.resize(rows);
    return out;
}

}  // namespace

TEST(DeviceQuery, LibraryVersionAndArgumentChecks) {
    rxtest::TempRoot root;
    Ztbdct q, other;
    // The checks below run on the assigned object, so the class has to stay copyable and usable
    // after assignment.
    q = other;
    BDCLIBVERSION v{};
    // Starts at 5 to show that count is overwritten: it goes in as a nonzero number and comes back
    // as the one record written.
    uint32_t count = 5;
    EXPECT_EQ(q.BdcGetLibVersion(&count, reinterpret_cast<unsigned char*>(&v)), 0);
    EXPECT_EQ(count, 1u);
    for (uint32_t x : v.libVersion) EXPECT_EQ(x, 1u);

    // A count of 0 fails every method and stays 0.
    DEVQUERYTARGET d = Device();
    // A real buffer, so that the failures below come from the count and not from a missing output.
    unsigned char out[4096];
    uint32_t rows = 0;
    count = 0;
    EXPECT_EQ(q.BdcGetLibVersion(&count, out), -1);
    EXPECT_EQ(q.BdcGetDevCommInfo("127.0.0.1", &count, out), -1);
    EXPECT_EQ(q.BdcGetDevName(Bytes(d), &count, out), -1);
    EXPECT_EQ(q.BdcGetDevMemoryCapacity(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevFirmwareVersion(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevOptionInfo(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevInputTrayInfo(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevOutputTrayInfo(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevMediaPathInfo(Bytes(d), &count, out), -1);
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevStatus(Bytes(d), &count, out), -1);
    EXPECT_EQ(q.BdcGetDevAlert(Bytes(d), &count, out), -1);
    EXPECT_EQ(q.BdcGetDevJobHistoryList(Bytes(d), &rows, &count, out), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(q.BdcGetLibVersion(nullptr, out), -1);
    // Back to a valid count, so that each failure from here on is due to another argument.
    count = 1;
    EXPECT_EQ(q.BdcGetDevIpAddress(0, &count, out, nullptr, "x"), -1);
    EXPECT_EQ(q.BdcGetDevName(nullptr, &count, out), -1);
    EXPECT_EQ(q.BdcGetDevMemoryCapacity(Bytes(d), nullptr, &count, out), -1);
}

TEST(DeviceQuery, BadDeviceRecordsAndHostsSendNothing) {
    rxtest::TempRoot root;
    // A listener in place of the device: it must hear nothing from a bad record.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, which lets the system choose a free one; getsockname then reads it back
    // for the settings.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The listener never answers, so a query that does get sent ends in a time-out. 50 ms and no
    // retries keep that short.
    dqtest::UseSnmpPort(ntohs(a.sin_port), 50, 0);
    // Waits up to 100 ms for a datagram, then empties the queue without blocking, so that what one
    // case sent is not counted against the next.
    auto heard = [&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return false;
        char buf[4096];
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        return true;
    };

    Ztbdct q;
    BDCDEVNAME name{};
    auto* out = reinterpret_cast<unsigned char*>(&name);
    uint32_t count = 1;
    // Each case starts from a good record and spoils one field, so a failure points at that field.
    // The memset cases fill the whole array, which leaves no terminating zero in it.
    struct Case {
        const char* label;
        DEVQUERYTARGET d;
    } cases[] = {
        {"kind 2", [] { auto d = Device(); d.kind = 2; return d; }()},
        {"version 0", [] { auto d = Device(); d.version = 0; return d; }()},
        {"host without terminator", [] { auto d = Device(); std::memset(d.host, 'a', sizeof d.host); return d; }()},
        {"community without terminator",
         [] { auto d = Device(); std::memset(d.community, 'c', sizeof d.community); return d; }()},
        {"unresolvable host", Device("no-such-printer.invalid")},
        {"broadcast address", Device("255.255.255.255")},
        {"empty host", Device("")},
    };
    // The result alone proves little, since a query that was sent and timed out gives -1 too. Only
    // the silent listener shows that the record was refused before sending.
    for (Case& c : cases) {
        EXPECT_EQ(q.BdcGetDevName(Bytes(c.d), &count, out), -1) << c.label;
        EXPECT_FALSE(heard()) << c.label;
    }
    // The listener does hear a good record (and gives no answer: -1).
    DEVQUERYTARGET good = Device();
    // The counter-check: without it, a listener on the wrong port would let all the silent cases
    // pass.
    EXPECT_EQ(q.BdcGetDevName(Bytes(good), &count, out), -1);
    EXPECT_TRUE(heard());

    // A host text that does not fit BDCCOMMINFO.host.
    BDCCOMMINFO info{};
    // 64 letters need 65 octets with the terminator.
    std::string longHost(64, 'h');
    EXPECT_EQ(q.BdcGetDevCommInfo(longHost.c_str(), &count, reinterpret_cast<unsigned char*>(&info)), -1);
    EXPECT_EQ(q.BdcGetDevCommInfo("no-such-printer.invalid", &count, reinterpret_cast<unsigned char*>(&info)), -1);
    // One check covers both calls above: neither the long host nor the unresolvable one may send
    // anything.
    EXPECT_FALSE(heard());
    close(fd);
}

TEST(DeviceQuery, SingleRecordsFromThePrinter) {
    rxtest::TempRoot root;
    // Built after the root, because its constructor writes snmpd's files and the port setting
    // below the state root. Destruction runs the other way, so snmpd ends before the root goes.
    SnmpdPrinter printer(dqtest::PrinterFixture());
    REQUIRE_SNMPD(printer);
    Ztbdct q;
    uint32_t count = 3;

    BDCCOMMINFO info;
    // Filled with 0xAB so that a field the method leaves alone shows up. The zeros expected in
    // reserved and reserved2 must therefore have been written by the method.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(q.BdcGetDevCommInfo("127.0.0.1", &count, reinterpret_cast<unsigned char*>(&info)), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(info.version, 1u);
    EXPECT_EQ(info.kind, 1u);
    EXPECT_STREQ(info.host, "127.0.0.1");
    // The record says 161 although snmpd listens on another port here; the port really used comes
    // from ruvaqsn.ini.
    EXPECT_EQ(info.port, 161u);
    EXPECT_EQ(info.reserved, 0u);
    for (uint8_t b : info.reserved2) ASSERT_EQ(b, 0);
    ASSERT_EQ(q.BdcGetDevCommInfo("localhost", &count, reinterpret_cast<unsigned char*>(&info)), 0);
    // The host comes back as the text that was passed in, not as the address it resolved to.
    EXPECT_STREQ(info.host, "localhost");

    DEVQUERYTARGET d = Device();
    BDCDEVNAME name;
    std::memset(&name, 0xAB, sizeof name);
    ASSERT_EQ(q.BdcGetDevName(Bytes(d), &count, reinterpret_cast<unsigned char*>(&name)), 0);
    EXPECT_EQ(name.version, 1u);
    EXPECT_STREQ(name.sysDescr, "RXB 4510 multifunction printer");
    EXPECT_STREQ(name.deviceName, "Office 3F");
    // The last octet was 0xAB before the call, so a zero here shows that the method writes the
    // field to its end.
    EXPECT_EQ(name.deviceName[63], 0);

    BDCMEDIAPATH path{};
    ASSERT_EQ(q.BdcGetDevMediaPathInfo(Bytes(d), &count, reinterpret_cast<unsigned char*>(&path)), 0);
    EXPECT_EQ(path.version, 1u);
    EXPECT_EQ(path.multiplePaths, 1u);

    // Device part 2 in state 5, part 3 in state 17 (out of range: 2), part 4 ignored.
    BDCSTATUS status{0, 77, 77};
    // Both states start at 77, a value that neither expected result has, so each must have been
    // set by this call.
    ASSERT_EQ(q.BdcGetDevStatus(Bytes(d), &count, reinterpret_cast<unsigned char*>(&status)), 0);
    EXPECT_EQ(status.version, 1u);
    EXPECT_EQ(status.state2, 5u);
    EXPECT_EQ(status.state3, 2u);

    BDCALERTS alerts;
    std::memset(&alerts, 0xAB, sizeof alerts);
    ASSERT_EQ(q.BdcGetDevAlert(Bytes(d), &count, reinterpret_cast<unsigned char*>(&alerts)), 0);
    EXPECT_EQ(alerts.version, 1u);
    ASSERT_EQ(alerts.count1, 1u);  // the codes of column 7, not the locations of column 6
    EXPECT_EQ(alerts.codes1[0], 0x0Fu);
    ASSERT_EQ(alerts.count2, 1u);
    EXPECT_EQ(alerts.codes2[0], 0x10000002u);

    // A wrong community gets no answer.
    DEVQUERYTARGET wrong = Device("127.0.0.1", "nobody");
    EXPECT_EQ(q.BdcGetDevName(Bytes(wrong), &count, reinterpret_cast<unsigned char*>(&name)), -1);
}

TEST(DeviceQuery, CommInfoNeedsTheProbeCommunityFromTheSettings) {
    rxtest::TempRoot root;
    SnmpdPrinter printer(dqtest::PrinterFixture(), {"devcom"});  // "mervok" not accepted
    REQUIRE_SNMPD(printer);
    Ztbdct q;
    uint32_t count = 1;
    BDCCOMMINFO info{};
    // This method takes no community argument. With the settings untouched it probes with one that
    // this snmpd does not accept, which looks like a device that is not there.
    EXPECT_EQ(q.BdcGetDevCommInfo("127.0.0.1", &count, reinterpret_cast<unsigned char*>(&info)), -1);
    EXPECT_EQ(info.version, 0u);  // nothing written
    dqtest::SetDeviceQuerySettings("ProbeCommunity=devcom\r\n");
    // The same query object succeeds once the file is written, so the setting must not be fixed
    // when the object is built or at its first probe.
    EXPECT_EQ(q.BdcGetDevCommInfo("127.0.0.1", &count, reinterpret_cast<unsigned char*>(&info)), 0);
    EXPECT_EQ(info.version, 1u);
}

TEST(DeviceQuery, TablesThroughCountAndFill) {
    rxtest::TempRoot root;
    SnmpdPrinter printer(dqtest::PrinterFixture());
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();

    // Row has to be named because it appears only in the result; the method's type is deduced from
    // the argument.
    auto memory = CountThenFill<BDCMEMORY>(&Ztbdct::BdcGetDevMemoryCapacity, d);
    ASSERT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory[0].version, 1u);
    EXPECT_EQ(memory[0].size, 524288u);
    EXPECT_EQ(memory[0].kind, 6u);  // "Printer RAM"
    EXPECT_EQ(memory[1].kind, 14u);  // "Controller Hard Disk"
    EXPECT_EQ(memory[2].kind, 1u);  // "printer ram": compared with case

    auto firmware = CountThenFill<BDCFIRMWARE>(&Ztbdct::BdcGetDevFirmwareVersion, d);
    ASSERT_EQ(firmware.size(), 3u);
    EXPECT_STREQ(firmware[1].column2, "Engine");
    EXPECT_STREQ(firmware[2].column3, "6.0.3");

    // Two option rows, then the functions of mask 9: print and fax.
    auto options = CountThenFill<BDCOPTION>(&Ztbdct::BdcGetDevOptionInfo, d);
    // 9 is binary 1001, so two functions are present and each adds a row after the table's own: 2
    // + 2 = 4.
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].code, 301u);
    EXPECT_STREQ(options[1].name, "Hard disk");
    EXPECT_EQ(options[2].code, 1000u);
    EXPECT_STREQ(options[2].name, "Bdc_Function_Print");
    EXPECT_STREQ(options[3].name, "Bdc_Function_Fax");

    // Levels: tray 1 some paper (4), tray 2 5 of 100 (3); tray 9 has no level.
    auto inputs = CountThenFill<BDCINPUTTRAY>(&Ztbdct::BdcGetDevInputTrayInfo, d);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].column1, 11u);
    EXPECT_EQ(inputs[0].column7, 71u);
    // Only the low 16 bits survive: 74565 is 0x12345, which leaves 0x2345, or 9029.
    EXPECT_EQ(inputs[0].column8, 74565u & 0xFFFF);
    EXPECT_EQ(inputs[0].zero, 0u);
    EXPECT_EQ(inputs[0].column11, 111u);
    EXPECT_STREQ(inputs[0].column3, "Bypass");
    EXPECT_EQ(inputs[0].paperLevel, 4u);
    EXPECT_EQ(inputs[1].paperLevel, 3u);
    EXPECT_EQ(inputs[2].paperLevel, 0u);

    auto outputs = CountThenFill<BDCOUTPUTTRAY>(&Ztbdct::BdcGetDevOutputTrayInfo, d);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_STREQ(outputs[0].name, "Upper");  // column 4 is "-"
    EXPECT_EQ(outputs[0].fillLevel, 5u);     // remaining 0: full
    EXPECT_STREQ(outputs[1].name, "Face down");
    EXPECT_EQ(outputs[1].fillLevel, 2u);     // remaining = maximum: empty
    EXPECT_EQ(outputs[1].column5, 52u);

    auto finishers = CountThenFill<BDCFINISHER>(&Ztbdct::BdcGetDevFinisherInfo, d);
    ASSERT_EQ(finishers.size(), 1u);
    EXPECT_EQ(finishers[0].column1, 31u);
    EXPECT_STREQ(finishers[0].column2, "Booklet finisher");
    EXPECT_EQ(finishers[0].flags, 0x30u);

    auto jobs = CountThenFill<BDCJOBHISTORY>(&Ztbdct::BdcGetDevJobHistoryList, d);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_STREQ(jobs[0].column17, "J0001");
    EXPECT_EQ(jobs[0].column4, 4u);
    EXPECT_EQ(jobs[0].column3, 3u);
    EXPECT_STREQ(jobs[0].column5, "report.pdf");
    // Fifteen digits: year 2006, month 10, day 28, time 13:37:42 and 3 tenths of a second.
    EXPECT_STREQ(jobs[0].column6, "200610281337423");
    EXPECT_STREQ(jobs[0].column7, "000000000000000");  // month 13
    // A usable zone adds its sign, hours and minutes, which makes the text 20 characters long
    // before its terminator.
    EXPECT_STREQ(jobs[1].column6, "200610281337423+0900");
    EXPECT_STREQ(jobs[1].column7, "200610281337423");  // twelve hours from UTC: no zone
    EXPECT_EQ(jobs[1].column8, 88u);
    EXPECT_STREQ(jobs[1].column9, "bob");
    EXPECT_STREQ(jobs[1].column12, "cancelled");
    EXPECT_EQ(jobs[1].column15, 115u);
    EXPECT_STREQ(jobs[1].column16, "PC-18");
}

TEST(DeviceQuery, FillWithLessRoomThanRowsAndEmptyTables) {
    rxtest::TempRoot root;
    // Five firmware rows; no finisher, no media path, no alerts.
    std::string fixture = ".1.3.6.1.2.1.1.1.0 string small\n";
    // Each pass adds one row of three columns: its number, its name and its version. The last part
    // of each object name is the row.
    for (int i = 1; i <= 5; ++i) {
        fixture += ".1.3.6.1.4.1.32473.1.1.1.5.5.1.1.1." + std::to_string(i) + " integer " + std::to_string(i) + "\n";
        fixture += ".1.3.6.1.4.1.32473.1.1.1.5.5.1.1.2." + std::to_string(i) + " string part" + std::to_string(i) + "\n";
        fixture += ".1.3.6.1.4.1.32473.1.1.1.5.5.1.1.3." + std::to_string(i) + " string v" + std::to_string(i) + "\n";
    }
    SnmpdPrinter printer(fixture);
    REQUIRE_SNMPD(printer);
    DEVQUERYTARGET d = Device();
    Ztbdct q;
    uint32_t count = 1, rows = 2;
    // One record more than the room given in rows. The third is a guard that must keep its 0xEE
    // filling.
    BDCFIRMWARE two[3];
    std::memset(two, 0xEE, sizeof two);
    // The result is the table's full size, 5, while rows stays at the 2 written. That difference
    // tells a caller that rows are missing.
    EXPECT_EQ(q.BdcGetDevFirmwareVersion(Bytes(d), &rows, &count, reinterpret_cast<unsigned char*>(two)), 5);
    EXPECT_EQ(rows, 2u);
    EXPECT_STREQ(two[1].column2, "part2");
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&two[2])[0], 0xEE);  // nothing beyond the room

    // An empty table is a success with 0 rows in both steps, unlike the single-record methods
    // further down, which fail.
    rows = 0;
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(d), &rows, &count, nullptr), 0);
    EXPECT_EQ(rows, 0u);
    rows = 4;
    BDCFINISHER fin[4];
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(d), &rows, &count, reinterpret_cast<unsigned char*>(fin)), 0);
    EXPECT_EQ(rows, 0u);
    // A nonzero rows selects the fill step, so the missing buffer is an error even though the
    // table has no rows to write.
    rows = 1;
    EXPECT_EQ(q.BdcGetDevFinisherInfo(Bytes(d), &rows, &count, nullptr), -1);  // fill step needs a buffer

    // The single-record walks need at least one row.
    BDCMEDIAPATH path{};
    EXPECT_EQ(q.BdcGetDevMediaPathInfo(Bytes(d), &count, reinterpret_cast<unsigned char*>(&path)), -1);
    BDCSTATUS status{0, 7, 8};
    EXPECT_EQ(q.BdcGetDevStatus(Bytes(d), &count, reinterpret_cast<unsigned char*>(&status)), -1);
    // The version is written even though the call fails, while state2 keeps its old 7. A caller
    // must go by the result and not by a filled-in version.
    EXPECT_EQ(status.version, 1u);
    EXPECT_EQ(status.state2, 7u);
    BDCALERTS alerts;
    std::memset(&alerts, 0xAB, sizeof alerts);
    EXPECT_EQ(q.BdcGetDevAlert(Bytes(d), &count, reinterpret_cast<unsigned char*>(&alerts)), -1);
    EXPECT_EQ(alerts.version, 1u);
    // The counts are cleared on failure too, so the 0xAB filling cannot be taken for a number of
    // codes.
    EXPECT_EQ(alerts.count1, 0u);
    EXPECT_EQ(alerts.count2, 0u);

    // The option count needs the function mask.
    rows = 0;
    EXPECT_EQ(q.BdcGetDevOptionInfo(Bytes(d), &rows, &count, nullptr), -1);
    // It answers, but has no probe object.
    BDCCOMMINFO info{};
    EXPECT_EQ(q.BdcGetDevCommInfo("127.0.0.1", &count, reinterpret_cast<unsigned char*>(&info)), -1);
    EXPECT_EQ(info.version, 0u);
    // No device name object: nothing written.
    BDCDEVNAME name{};
    EXPECT_EQ(q.BdcGetDevName(Bytes(d), &count, reinterpret_cast<unsigned char*>(&name)), -1);
    EXPECT_EQ(name.version, 0u);
}

TEST(DeviceQuery, QueriesRunFromSeveralThreadsAtOnce) {
    rxtest::TempRoot root;
    SnmpdPrinter printer(dqtest::PrinterFixture());
    REQUIRE_SNMPD(printer);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 6; ++t) {
        // Each thread has its own device record, and the helper makes a query object per call, so
        // what the threads share is the library's own state, the settings and the one snmpd.
        threads.emplace_back([&] {
            DEVQUERYTARGET d = Device();
            for (int i = 0; i < 5; ++i) {
                auto rows = CountThenFill<BDCJOBHISTORY>(&Ztbdct::BdcGetDevJobHistoryList, d);
                // The last column of the last row is compared as well as the size, so an answer
                // that got mixed up between threads does not count as good.
                if (rows.size() == 2 && std::strcmp(rows[1].column17, "J0002") == 0) ++good;
            }
        });
    }
    // All threads must end before good and printer go out of scope, since the threads use both.
    for (auto& t : threads) t.join();
    // 6 threads times 5 rounds; a single lost or mixed-up answer makes the sum smaller.
    EXPECT_EQ(good.load(), 30);
}
