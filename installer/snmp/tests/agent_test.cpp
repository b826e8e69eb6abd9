// The agent side's MIB: the compiled entries, the walker, rows created by
// SetRequest, and a session in agent mode on 127.0.0.1 questioned by
// net-snmp's command-line tools (snmpget, snmpgetnext, snmpwalk, snmpset).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "osnmp.h"
#include "rxtest.h"
#include "need.h"

namespace {

std::string Text(const SNMPOID& oid) {
    std::string out;
    for (int i = 0; i < oid.count; ++i) out += "." + std::to_string(oid.ids[i]);
    return out;
}

SNMPOID Oid(const std::string& text) {
    SNMPOID oid{};
    EXPECT_EQ(OSnmpOidFromText(&oid, text.c_str()), 0) << text;
    return oid;
}

bool Lexless(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

std::vector<DWORD> Ids(const std::string& text) {
    SNMPOID o = Oid(text);
    return std::vector<DWORD>(o.ids, o.ids + o.count);
}

// Runs a command, its standard output and error together, and its status.
std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

const char* kTable36 = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1";  // the address table's entry

// An agent session on an ephemeral port of 127.0.0.1, served by a thread.
class SnmpAgentMib : public ::testing::Test {
protected:
    rxtest::TempRoot root;
    SOCKET s = INVALID_SOCKET;
    int port = 0;
    std::thread loop;

    void SetUp() override {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ASSERT_EQ(OSnmpOpen(static_cast<LONG_PTR>(s), OSNMP_MODE_AGENT), 0);
        ASSERT_EQ(OSnmpMibInitVars(), 0);
    }
    void Serve() {
        loop = std::thread([] { OSnmpRecvLoop(0, nullptr, nullptr, 0); });
    }
    void TearDown() override {
        if (loop.joinable()) {
            OSnmpStop(0, OSNMP_STOP_FINISHED);
            loop.join();
        }
        OSnmpMibFreeVars();
        OSnmpClose(0, 1);
    }
    bool HaveTools() const { return access("/usr/bin/snmpget", X_OK) == 0 && access("/usr/bin/snmpset", X_OK) == 0; }
    std::string Tool(const std::string& tool, const std::string& community, const std::string& args) {
        return RunCommand("/usr/bin/" + tool + " -v1 -r0 -t1 -On -M /dev/null -c " + community + " 127.0.0.1:" +
                   std::to_string(port) + " " + args);
    }
    // Writes a value as a SetRequest would.
    int WriteText(const std::string& name, const std::string& value) {
        std::vector<BYTE> storage(sizeof(SNMPVARBIND) + 1000);
        auto* v = reinterpret_cast<SNMPVARBIND*>(storage.data());
        v->extra = 1000;
        v->type = SNMP_TYPE_OCTETSTRING;
        const USHORT length = static_cast<USHORT>(value.size());
        std::memcpy(v->value, &length, 2);
        std::memcpy(v->value + 2, value.data(), value.size());
        const SNMPOID oid = Oid(name);
        return OSnmpMibWrite(&oid, v);
    }
    int WriteInteger(const std::string& name, LONG value) {
        SNMPVARBIND v{};
        v.type = SNMP_TYPE_INTEGER;
        std::memcpy(v.value, &value, 4);
        const SNMPOID oid = Oid(name);
        return OSnmpMibWrite(&oid, &v);
    }
};

TEST_F(SnmpAgentMib, CompiledEntriesRebuildStrictlyIncreasingIdentifiers) {
    const int n = OSnmpMibEntryCount();
    ASSERT_GT(n, 600);
    SNMPOID previous{};
    int tables = 0;
    for (int i = 0; i < n; ++i) {
        SNMPOID id;
        const int kind = OSnmpMibEntry(i, &id);
        if (kind == 3) ++tables;
        if (kind == 6) continue;  // an index component repeats its entry's identifier
        if (i > 0) {
            EXPECT_TRUE(Lexless({previous.ids, previous.ids + previous.count}, {id.ids, id.ids + id.count}))
                << Text(previous) << " then " << Text(id);
        }
        previous = id;
    }
    EXPECT_EQ(tables, 61);
    SNMPOID first;
    OSnmpMibEntry(0, &first);
    EXPECT_EQ(Text(first), ".1");
    EXPECT_EQ(OSnmpMibEntry(n, nullptr), -1);
}

TEST_F(SnmpAgentMib, WalkerFindsInstancesExactlyAndNext) {
    const SNMPOID sysName0 = Oid("1.3.6.1.2.1.1.5.0"), sysName = Oid("1.3.6.1.2.1.1.5");
    EXPECT_EQ(OSnmpMibGet(&sysName0), 2);  // an empty text: its 16-bit length
    EXPECT_EQ(OSnmpMibGet(&sysName), OSNMP_MIB_NOT_FOUND);
    const SNMPOID system = Oid("1.3.6.1.2.1.1");
    SNMPOID at{};
    EXPECT_GE(OSnmpMibGetNext(&system), 0);
    EXPECT_GE(OSnmpMibNext(&at), 0);
    EXPECT_EQ(Text(at), ".1.3.6.1.2.1.1.2.0");

    // An index longer than the table's key (20 sub-identifiers for one
    // integer): not found, last error 1103.
    SNMPOID hr = Oid("1.3.6.1.2.1.25.3.2.1.2");
    hr.count = 31;
    for (int i = 11; i < 31; ++i) hr.ids[i] = 7;
    EXPECT_EQ(OSnmpMibGet(&hr), OSNMP_MIB_NOT_FOUND);
    EXPECT_EQ(OSnmpMibLastError(), OSNMP_MIBERR_KEY_LONG);
    // A name past the last instance: the end of the MIB.
    const SNMPOID last = Oid("2");
    EXPECT_EQ(OSnmpMibGetNext(&last), OSNMP_MIB_END);
}

TEST_F(SnmpAgentMib, ColumnWritesCreateRowsInKeyOrderSizedFromTheirColumns) {
    const std::string col12 = std::string(kTable36) + ".12", col13 = std::string(kTable36) + ".13";
    const std::string full(63, 'x'), over(64, 'y');
    // Columns 12 and 13 hold 63 octets each: written and read back whole.
    for (const char* index : {".7", ".3", ".5"}) {
        EXPECT_EQ(WriteText(col12 + index, full), 65) << index;
        EXPECT_EQ(WriteText(col13 + index, full), 65) << index;
    }
    EXPECT_EQ(WriteText(col13 + ".3", over), -1);  // longer than the column: refused
    BYTE value[128];
    DWORD access = 0;
    const SNMPOID read = Oid(col13 + ".3");
    ASSERT_EQ(OSnmpMibRead(&read, sizeof(value), value, &access), 65);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value) + 2, 63), full);
    EXPECT_EQ(access, 3u);

    // The rows come in key order: 1 (the initial row), 3, 5, 7.
    SNMPOID index = Oid("1");
    index.count = 0;
    const SNMPOID column = Oid(col12);
    std::vector<DWORD> keys;
    while (OSnmpNextIndex(&column, &index) > 0) keys.push_back(index.ids[0]);
    EXPECT_EQ(keys, (std::vector<DWORD>{1, 3, 5, 7}));

    // A malformed index (two sub-identifiers for one integer) is refused.
    EXPECT_EQ(WriteInteger(std::string(kTable36) + ".2.4.4", 1), -1);
    EXPECT_EQ(OSnmpMibLastError(), OSNMP_MIBERR_KEY_LONG);
    const SNMPOID del = Oid(col12 + ".5");
    EXPECT_EQ(OSnmpMibDeleteRow(&del), 0);
    EXPECT_EQ(OSnmpMibDeleteRow(&del), -1);
    const SNMPOID scalar = Oid("1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(OSnmpMibDeleteRow(&scalar), -1);
}

TEST_F(SnmpAgentMib, NetSnmpToolsGetWalkAndSet) {
    if (!HaveTools()) RX_CANNOT_RUN() << "net-snmp's tools are not installed (Debian package snmp)";
    WriteText("1.3.6.1.2.1.1.5.0", "agent-under-test");
    WriteText(std::string(kTable36) + ".12.9", "nine");
    Serve();

    // GetRequest: types and noSuchName.
    std::string out = Tool("snmpget", "mervok", "1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.3.0 1.3.6.1.2.1.1.2.0");
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.5.0 = STRING: \"agent-under-test\""), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.3.0 = Timeticks:"), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.32473.1.1.1.1.1.24"), std::string::npos) << out;
    out = Tool("snmpget", "mervok", "1.3.6.1.2.1.1.5");
    EXPECT_NE(out.find("noSuchName"), std::string::npos) << out;
    // An object without a syntax: genErr.
    out = Tool("snmpget", "mervok", "1.3.6.1.4.1.32473.1.1.1.1.6.1.0");
    EXPECT_NE(out.find("genErr"), std::string::npos) << out;

    // GetNextRequest.
    out = Tool("snmpgetnext", "mervok", "1.3.6.1.2.1.1");
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.1.0 = \"\""), std::string::npos) << out;
    out = Tool("snmpgetnext", "mervok", std::string(kTable36) + ".13.1");
    EXPECT_NE(out.find(std::string(".") + kTable36 + ".13.9 = \"\""), std::string::npos) << out;
    // Past the last instance of the MIB: noSuchName, which snmpgetnext
    // takes as the end of the MIB (no binding printed).
    out = Tool("snmpgetnext", "mervok", "1.3.6.1.4.1.32473.1.1.4.1.1.0");
    EXPECT_EQ(out.find(" = "), std::string::npos) << out;

    // SetRequest in the set community creates a row; a walk shows it in key order.
    out = Tool("snmpset", "tandiqo", std::string(kTable36) + ".3.4 a 192.168.7.9 " + kTable36 + ".12.4 s " +
                                         std::string(63, 'k'));
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    out = Tool("snmpset", "tandiqo", std::string(kTable36) + ".12.4 s " + std::string(64, 'k'));
    EXPECT_NE(out.find("badValue"), std::string::npos) << out;
    out = Tool("snmpset", "tandiqo", std::string(kTable36) + ".8.4 s abcd");
    EXPECT_NE(out.find("readOnly"), std::string::npos) << out;
    out = Tool("snmpwalk", "mervok", std::string(kTable36) + ".3");
    const std::string row1 = std::string(".") + kTable36 + ".3.1 = IpAddress: 0.0.0.0";
    const std::string row4 = std::string(".") + kTable36 + ".3.4 = IpAddress: 192.168.7.9";
    const std::string row9 = std::string(".") + kTable36 + ".3.9 = IpAddress: 0.0.0.0";
    ASSERT_NE(out.find(row1), std::string::npos) << out;
    ASSERT_NE(out.find(row4), std::string::npos) << out;
    ASSERT_NE(out.find(row9), std::string::npos) << out;
    EXPECT_LT(out.find(row1), out.find(row4));
    EXPECT_LT(out.find(row4), out.find(row9));
    out = Tool("snmpget", "mervok", std::string(kTable36) + ".12.4");
    EXPECT_NE(out.find(std::string(63, 'k')), std::string::npos) << out;

    // A walk of the address table, one GetNextRequest at a time (the object
    // after the table has no syntax and answers genErr, which ends
    // snmpwalk's v1 walk badly): every instance in lexicographic order.
    std::string walked;
    std::string at = kTable36;
    for (int step = 0; step < 100; ++step) {
        const std::string line = Tool("snmpgetnext", "mervok", at);
        const std::string prefix = std::string(".") + kTable36 + ".";
        if (line.rfind(prefix, 0) != 0) break;
        at = line.substr(1, line.find(' ') - 1);
        walked += line;
    }
    out = walked;
    std::vector<std::vector<DWORD>> names;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (!line.empty() && line[0] == '.') names.push_back(Ids(line.substr(1, line.find(' ') - 1)));
        start = end + 1;
    }
    EXPECT_EQ(names.size(), 3u * 11u) << out;  // 11 columns, rows 1, 4, 9
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), Lexless)) << out;

    // A wrong community gets no answer; so does a set in the get community.
    out = Tool("snmpget", "public", "1.3.6.1.2.1.1.5.0");
    EXPECT_NE(out.find("Timeout"), std::string::npos) << out;
    out = Tool("snmpset", "mervok", std::string(kTable36) + ".2.1 i 5");
    EXPECT_NE(out.find("Timeout"), std::string::npos) << out;
}

}  // namespace
