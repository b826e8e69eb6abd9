// The device option query: the mapping of a printer's replies to the option
// settings of the installed-options page, against net-snmp's snmpd on
// loopback through the RUVAQBD stand-in in the driver directory.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/paths.h"
#include "rxtest.h"
#include "setlib/devquery.h"
#include "settings/uiblock.h"
#include "snmpd_printer.h"

namespace {

// The trailing dot ends the last number of the prefix, so a sibling table whose number merely
// begins with the same digits is not caught. Fixture appends column, dot and row index to these
// prefixes.
const char kOptionRow[] = ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.";
const char kFinisherRow[] = ".1.3.6.1.4.1.32473.1.1.1.5.6.4.1.";
const char kStorageRow[] = ".1.3.6.1.2.1.25.2.3.1.";
const char kSysDescr[] = ".1.3.6.1.2.1.1.1.0";

// One row of the option table: its place in the vector plus one becomes the row index, code goes
// to column 2 and name to column 3.
struct OptionReply {
    int code;
    const char* name;
};

// The well-behaved printer of the device query tests with its system
// description, option table, finisher table and storage table replaced.
std::string Fixture(const std::string& descr, const std::vector<OptionReply>& options, const std::vector<int>& finisherFlags,
                    int hardDisks)
{
    // Rows about to be replaced are filtered out of the base text first, so that no object is
    // given twice. An empty vector therefore leaves its table without rows, which is how a case
    // says that nothing is fitted.
    std::istringstream in(dqtest::PrinterFixture());
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind(kOptionRow, 0) != 0 && line.rfind(kFinisherRow, 0) != 0 && line.rfind(kStorageRow, 0) != 0 &&
            line.rfind(kSysDescr, 0) != 0)
            out += line + "\n";
    // The description is written exactly as given, including a trailing blank, which the exact
    // match test depends on.
    out += std::string(kSysDescr) + " string " + descr + "\n";
    // For {{3, "RW-310"}, {3, "RW-320"}} this gives rows 1 and 2, both with code 3 in column 2,
    // told apart by the name in column 3.
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        out += kOptionRow + std::string("1.") + n + " integer " + n + "\n";
        out += kOptionRow + std::string("2.") + n + " integer " + std::to_string(options[i].code) + "\n";
        out += kOptionRow + std::string("3.") + n + " string " + options[i].name + "\n";
    }
    // Flags are written in decimal: {0x10, 0x40} becomes "3.1 integer 16" and "3.2 integer 64".
    for (size_t i = 0; i < finisherFlags.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        out += kFinisherRow + std::string("1.") + n + " integer " + n + "\n";
        out += kFinisherRow + std::string("2.") + n + " string Finisher " + n + "\n";
        out += kFinisherRow + std::string("3.") + n + " integer " + std::to_string(finisherFlags[i]) + "\n";
    }
    // Storage 1 is RAM; then the hard disks ("HDD", kind 3).
    out += std::string(kStorageRow) + "1.1 integer 1\n" + kStorageRow + "3.1 string RAM\n" + kStorageRow +
           "5.1 integer 524288\n";
    // Index 1 is taken by the RAM row, so two disks get the indexes 2 and 3.
    for (int i = 0; i < hardDisks; ++i) {
        const std::string n = std::to_string(i + 2);
        out += kStorageRow + std::string("1.") + n + " integer " + n + "\n";
        out += kStorageRow + std::string("3.") + n + " string HDD\n";
        out += kStorageRow + std::string("5.") + n + " integer 4000000\n";
    }
    return out;
}

class DeviceQueryTest : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        rxtest::InstallDeliverable("RUVAQBD.DLL");
        // This sets the host alone; each test that queries a printer picks the port through
        // UseSnmpPort.
        lstrcpynW(pBlock->szDeviceAddress, u"127.0.0.1", 64);
    }
    // Every option of the query starts on a value no reply gives.
    void MarkOptions()
    {
        for (OPTIONLIST* l : Lists())
            l->sCurrent = kUntouched;
    }
    // Both MarkOptions and the checks that nothing changed walk this list, so an option left out
    // here would be neither marked nor checked. The pointers lead into pBlock, and a write through
    // them changes the block the query works on.
    std::vector<OPTIONLIST*> Lists() const
    {
        return {pBlock->lpSourceUnit, pBlock->lpOutputUnit, pBlock->lpMailBinKit, pBlock->lpPunchKit,
                pBlock->lpSaddleUnit, pBlock->lpAutoDuplexUnit, pBlock->lpFAXUnit, pBlock->lpCopierHardDisk,
                pBlock->lpEngine};
    }
    // Must differ from the values the tests expect (1 to 4) and from the defaults, or a setting
    // the query never wrote could pass for one it did.
    static constexpr SHORT kUntouched = 77;
};

struct MappingCase {
    const char* what;
    std::vector<OptionReply> options;
    std::vector<int> finisherFlags;
    int hardDisks;
    // A pointer to member, so that the table can name the option without a block; the loop applies
    // it to pBlock.
    OPTIONLIST* UIPARAMBLOCK::*list;
    SHORT expected;   // -1: the item's default
};

TEST_F(DeviceQueryTest, RepliesMapToOptionValues)
{
    // The cases work in contrasting pairs. A missing duplex unit or hard disk is a definite
    // answer, value 1, whereas a combination that fits no row, such as two disks, falls back to
    // the default. The punch kit needs both sources: the same HB-730 reply gives 2 with finisher
    // flags and the default without them.
    const MappingCase cases[] = {
        {"two paper feed units of group 3", {{3, "RW-310"}, {3, "RW-320"}}, {}, 0, &UIPARAMBLOCK::lpSourceUnit, 3},
        {"one paper feed unit", {{3, "RW-340"}}, {}, 0, &UIPARAMBLOCK::lpSourceUnit, 4},
        {"a duplex unit", {{7, "Duplex"}}, {}, 0, &UIPARAMBLOCK::lpAutoDuplexUnit, 2},
        {"no duplex unit", {{3, "RW-310"}}, {}, 0, &UIPARAMBLOCK::lpAutoDuplexUnit, 1},
        {"punch kit with finisher flags", {{6, "HB-730"}}, {0x10, 0x40}, 0, &UIPARAMBLOCK::lpPunchKit, 2},
        {"punch kit without finisher flags", {{6, "HB-730"}}, {}, 0, &UIPARAMBLOCK::lpPunchKit, -1},
        {"output unit", {{5, "GN-760"}}, {}, 0, &UIPARAMBLOCK::lpOutputUnit, 2},
        {"mail bin kit", {{6, "LV-730"}}, {}, 0, &UIPARAMBLOCK::lpMailBinKit, 2},
        {"one hard disk", {}, {}, 1, &UIPARAMBLOCK::lpCopierHardDisk, 2},
        {"no hard disk", {}, {}, 0, &UIPARAMBLOCK::lpCopierHardDisk, 1},
        {"two hard disks match no row", {}, {}, 2, &UIPARAMBLOCK::lpCopierHardDisk, -1},
        {"the fax function has no accessory group", {}, {}, 0, &UIPARAMBLOCK::lpFAXUnit, -1},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        dqtest::SnmpdPrinter printer(Fixture("VARSEL TORDANE RXB", c.options, c.finisherFlags, c.hardDisks));
        REQUIRE_SNMPD(printer);
        dqtest::UseSnmpPort(printer.port());
        // Marking again in each round keeps a value left by the previous case from satisfying this
        // one. It also means that an expected default shows the query wrote it.
        MarkOptions();
        ASSERT_TRUE(rxpi::QueryDeviceOptions(pBlock));
        OPTIONLIST* l = pBlock->*c.list;
        EXPECT_EQ(l->sCurrent, c.expected >= 0 ? c.expected : l->sDefault);
        // The engine follows from the system description, not from the accessories, so it is 2 in
        // every case here, even with empty tables.
        EXPECT_EQ(pBlock->lpEngine->sCurrent, 2);
    }
}

TEST_F(DeviceQueryTest, TheSupportedModelIsMatchedExactly)
{
    for (const auto& [descr, supported] : {std::pair{"VARSEL TORDANE RXB", true}, std::pair{"VARSEL TORDANE RXB ", false},
                                           std::pair{"varsel tordane rxb", false}}) {
        SCOPED_TRACE(descr);
        dqtest::SnmpdPrinter printer(Fixture(descr, {}, {}, 0));
        REQUIRE_SNMPD(printer);
        dqtest::UseSnmpPort(printer.port());
        EXPECT_EQ(rxpi::bIsSupportedDeviceModel(pBlock), supported ? TRUE : FALSE);
        MarkOptions();
        // An unsupported model does not make the query fail: it still returns TRUE, and the engine
        // option goes to its default.
        ASSERT_TRUE(rxpi::QueryDeviceOptions(pBlock));
        EXPECT_EQ(pBlock->lpEngine->sCurrent, supported ? 2 : pBlock->lpEngine->sDefault);
    }
}

TEST_F(DeviceQueryTest, AnUnreachableDeviceChangesNothing)
{
    dqtest::UseSnmpPort(dqtest::FreeUdpPort(), 200, 0);
    MarkOptions();
    // Opening depends on the library, not on the printer, so this holds although the query itself
    // then fails.
    EXPECT_TRUE(rxpi::bCanOpenDeviceQuery(pBlock));
    EXPECT_FALSE(rxpi::QueryDeviceOptions(pBlock));
    EXPECT_FALSE(rxpi::bIsSupportedDeviceModel(pBlock));
    for (OPTIONLIST* l : Lists())
        EXPECT_EQ(l->sCurrent, kUntouched);
}

// A printer that answers its name and then goes silent in a table the
// settings come from (or answers no more at all after a row of it): the
// settings stay as they were, and the page is told the printer could not
// be reached, rather than its duplex unit or hard disk being set to not
// installed. Silent in a table the settings do not read: they are set.
TEST_F(DeviceQueryTest, APrinterSilentInATableItsSettingsComeFromChangesNothing)
{
    // The fixture has a feed unit, a duplex unit and a disk, so a query that wrote its partial
    // results would show up against the marked values.
    dqtest::SnmpdPrinter printer(Fixture("VARSEL TORDANE RXB", {{3, "RW-310"}, {7, "Duplex"}}, {0x10}, 1));
    REQUIRE_SNMPD(printer);
    const struct {
        const char* what;
        std::string table;  // requests below it get no answer
        bool changed;
    } cases[] = {
        {"memory", "1.3.6.1.2.1.25.2.3.1", false},
        {"options", "1.3.6.1.4.1.32473.1.1.1.5.6.5.1", false},
        {"the device's functions", "1.3.6.1.4.1.32473.1.1.1.5.2.8", false},
        {"finishers", "1.3.6.1.4.1.32473.1.1.1.5.6.4.1", false},
        {"firmware", "1.3.6.1.4.1.32473.1.1.1.5.5.1.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first request of the table is answered when it is a table of
        // several rows, so that the printer falls silent in its middle.
        std::atomic<int> answeredInTable{0};
        // The counter moves only for names below the table, because && stops at a failed prefix
        // match. The first such request sees 0 and passes; the second sees 1 and is dropped, as
        // are later ones. The lambda holds c and the counter by reference, so both must outlive
        // the link.
        dqtest::FaultyLink link(printer.port(), [&](int, const std::string& name) {
            dqtest::LinkStep step;
            if (name.rfind(c.table + ".", 0) == 0 && answeredInTable++ >= 1)
                step.kind = dqtest::LinkStep::kDrop;
            return step;
        });
        ASSERT_TRUE(link.ok());
        // The query has to go to the link's port; sent to the printer's own port it would bypass
        // the dropping.
        dqtest::UseSnmpPort(link.port(), 100, 0);
        MarkOptions();
        EXPECT_EQ(rxpi::QueryDeviceOptions(pBlock), c.changed ? TRUE : FALSE);
        if (c.changed) {
            // Each 2 comes from the fixture: the duplex reply, RW-310 on its own, and one disk.
            EXPECT_EQ(pBlock->lpAutoDuplexUnit->sCurrent, 2);
            EXPECT_EQ(pBlock->lpSourceUnit->sCurrent, 2);
            EXPECT_EQ(pBlock->lpCopierHardDisk->sCurrent, 2);
            continue;
        }
        for (OPTIONLIST* l : Lists())
            EXPECT_EQ(l->sCurrent, kUntouched);
    }
}

TEST_F(DeviceQueryTest, TheQueryNeedsEveryEntryOfTheInterface)
{
    EXPECT_TRUE(rxpi::IsDeviceQueryAvailable(pBlock));
    namespace fs = std::filesystem;
    const fs::path installed = fs::path(rx::DriverDirectory()) / "RUVAQBD.DLL";
    // SetUp has already installed a file of this name, so the copy fails without
    // overwrite_existing. The file is present in this step, yet both checks must say no: finding
    // the library is not enough.
    fs::copy_file(fs::path(RX_BIN_DIR) / "RUVAQBD_PARTIAL.DLL", installed, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(rxpi::IsDeviceQueryAvailable(pBlock));
    EXPECT_FALSE(rxpi::bCanOpenDeviceQuery(pBlock));
    fs::remove(installed);
    EXPECT_FALSE(rxpi::IsDeviceQueryAvailable(pBlock));
    EXPECT_FALSE(rxpi::bCanOpenDeviceQuery(pBlock));
    MarkOptions();
    // Without the library the query reports failure and leaves the marked option alone, just as
    // with an unreachable printer.
    EXPECT_FALSE(rxpi::QueryDeviceOptions(pBlock));
    EXPECT_EQ(pBlock->lpSourceUnit->sCurrent, kUntouched);
}

TEST(DeviceQueryTables, BitSetsGiveValuesOnlyWhenTheyMatchARowExactly)
{
    EXPECT_EQ(rxpi::lOptionValueOfBits(0x3), 3);
    EXPECT_EQ(rxpi::lOptionValueOfBits(0xB0000020), 2);
    // 0x10000020 is the set above without bits 31 and 29. A subset of a row gives -1, as does the
    // empty set below.
    EXPECT_EQ(rxpi::lOptionValueOfBits(0x10000020), -1);
    EXPECT_EQ(rxpi::lOptionValueOfBits(0x400), 1);
    EXPECT_EQ(rxpi::lOptionValueOfBits(0), -1);
}

TEST(DeviceQueryTables, TheLibraryPathStaysBelowMaxPath)
{
    WCHAR out[MAX_PATH];
    rxpi::vDeviceQueryLibraryPath(u"C:\\drivers", out);
    EXPECT_EQ(std::u16string(out), u"C:\\drivers\\RUVAQBD.DLL");
    // With MAX_PATH at 260 this is 255 characters; the backslash and file name add 12, making 267,
    // too long for the buffer. Only the length of the result is checked, not its text.
    std::u16string longDir(MAX_PATH - 5, u'd');
    rxpi::vDeviceQueryLibraryPath(longDir.c_str(), out);
    EXPECT_LT(std::u16string(out).size(), static_cast<size_t>(MAX_PATH));
}

}  // namespace

namespace {

TEST_F(DeviceQueryTest, TheQueryAsksWithTheCommunityOfTheSettings)
{
    // The last argument gives the community the printer answers to. Setting it as ProbeCommunity
    // alone leaves the query unanswered and the options untouched; adding QueryCommunity makes the
    // same printer answer, so the query does not fall back on the probe's setting.
    dqtest::SnmpdPrinter printer(Fixture("VARSEL TORDANE RXB", {{7, "Duplex"}}, {}, 0), {"devcom"});
    REQUIRE_SNMPD(printer);
    dqtest::UseSnmpPort(printer.port());
    for (const auto& [lines, answers] : {std::pair{"ProbeCommunity=devcom\r\n", false},
                                         std::pair{"ProbeCommunity=devcom\r\nQueryCommunity=devcom\r\n", true}}) {
        SCOPED_TRACE(lines);
        dqtest::SetDeviceQuerySettings(lines);
        MarkOptions();
        EXPECT_EQ(rxpi::QueryDeviceOptions(pBlock), answers ? TRUE : FALSE);
        EXPECT_EQ(pBlock->lpAutoDuplexUnit->sCurrent, answers ? 2 : kUntouched);
    }
}

}  // namespace
