// The printer records, the worker messages, the install-type table and the
// chosen-printer and other-subnet settings of the driver manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drvmang.h"
#include "ltlib.h"
#include "printerentry.h"
#include "rx/winuser.h"

namespace {

// Exercises the driver manager's in-memory pieces: the copy of a printer entry, the printer list,
// the message numbers, the install-type table, the subnet setting and the string helpers. Entries
// get their texts from DupStrW because a PRINTERENTRY frees them itself, and then go to CopyFrom,
// Add or SetPrinterEntry, whose result is compared with the source. S compares texts by value and
// turns null into a marker, so a missing text fails a check instead of crashing the run.
std::u16string S(const WCHAR* s) { return s ? std::u16string(s) : u"<null>"; }

TEST(PrinterEntry, CopyKeepsTextsAndScalarsButNotDriverSlots) {
    PRINTERENTRY src;
    src.kind = PRTKIND_SNMP;
    src.displayName = DupStrW(u"Model 1");
    src.address = DupStrW(u"10.0.0.7");
    // A slot other than the first, so a copy that handles only slot 0 is caught.
    src.economyName[3][ECONOMY_DUPLEX] = DupStrW(u"Model (DoubleSided)");
    // Differs from the constructor's 2, so finding 0 in the copy proves that the field was copied.
    src.duplexCap = 0;
    src.ipv4 = 0x0700000A;
    src.ipv6[15] = 1;
    src.drivers[0].driver = LTallocDriverRecord(0, 2);
    ASSERT_NE(src.drivers[0].driver, nullptr);
    src.added[0][0] = 1;
    src.driverCount = 1;

    PRINTERENTRY dst;
    dst.displayName = DupStrW(u"old text, freed by the copy");
    dst.CopyFrom(src);
    EXPECT_EQ(dst.kind, PRTKIND_SNMP);
    EXPECT_EQ(S(dst.displayName), u"Model 1");
    // The texts must be separate allocations, since each entry frees its own.
    EXPECT_NE(dst.displayName, src.displayName);
    EXPECT_EQ(S(dst.economyName[3][ECONOMY_DUPLEX]), u"Model (DoubleSided)");
    EXPECT_EQ(dst.baseName, nullptr);  // a null text stays null
    EXPECT_EQ(dst.duplexCap, 0u);
    EXPECT_EQ(dst.ipv4, 0x0700000Au);
    EXPECT_EQ(dst.ipv6[15], 1);
    EXPECT_EQ(dst.drivers[0].driver, nullptr);
    EXPECT_EQ(dst.added[0][0], 0);
    EXPECT_EQ(dst.driverCount, 0u);
    EXPECT_TRUE(dst.IsNetwork());
    // src frees its driver record; dst has none to free twice (ASan).
}

TEST(PrinterEntry, FreshEntryDefaults) {
    PRINTERENTRY e;
    EXPECT_EQ(e.duplexCap, 2u);
    // 0 is none of the PRTKIND values, so an entry without a kind does not count as a network
    // printer.
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.displayName, nullptr);
    EXPECT_FALSE(e.IsNetwork());
}

TEST(PrinterList, AddKeepsOrderAndBoundsAreChecked) {
    PRINTERLIST list;
    const char16_t* names[] = {u"A", u"B", u"C"};
    const int kinds[] = {PRTKIND_USB, PRTKIND_IPP, PRTKIND_TYPED};
    // A refused null returns the count, which is also the index a successful Add would return;
    // only GetCount tells the two apart.
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_FALSE(list.HasNetworkEntry());
    for (int i = 0; i < 3; ++i) {
        // The entry dies at the end of each pass, so the names read back after the loop must come
        // from the list's own copies.
        PRINTERENTRY e;
        e.kind = kinds[i];
        e.displayName = DupStrW(names[i]);
        EXPECT_EQ(list.Add(&e), i);
        // USB and IPP entries do not count as network ones; the typed entry added next does.
        if (i == 1) {
            EXPECT_FALSE(list.HasNetworkEntry());
        }
    }
    EXPECT_TRUE(list.HasNetworkEntry());
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(S(list.GetAt(i)->displayName), names[i]);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.Add(nullptr), 3);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST(DrvMangMessages, RegisteredOnceWithDistinctNumbers) {
    DrvMang first;
    // Taken by value, so the later comparison is between two sets of numbers and not one object
    // with itself.
    const DrvMangMessages a = first.Messages();
    DrvMang second;
    const DrvMangMessages& b = second.Messages();
    const UINT all[] = {a.srchUSB, a.srchSNMP, a.installing1, a.installing2, a.installing3, a.installing4,
                        a.installingF};
    for (size_t i = 0; i < 7; ++i) {
        // RegisterWindowMessage hands out numbers from 0xC000 to 0xFFFF.
        EXPECT_GE(all[i], 0xC000u);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]);
    }
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Another caller registering a name gets the manager's number.
    EXPECT_EQ(RegisterWindowMessageA("ltquillet-installingmsgf"), a.installingF);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST(InstallType, ByKindOsIndexAndMonitorKind) {
    struct Case {
        int kind, osIndex, monitor, type;
    } cases[] = {
        {PRTKIND_USB, 5, 0, 0},       {PRTKIND_SNMP, 0, 1, 3},     {PRTKIND_TYPED, 2, 1, 3},
        {PRTKIND_SNMP, 3, 1, 2},      {PRTKIND_SNMP, 0, 0, 4},     {PRTKIND_TYPED, 1, 0, 4},
        {PRTKIND_SNMP, 2, 0, 5},      {PRTKIND_TYPED, 6, 0, 2},    {PRTKIND_SHARE, 2, 0, 7},
        {PRTKIND_SHARE, 4, 1, 6},     {PRTKIND_IPP, 3, 0, 9},      {PRTKIND_IPPS, 3, 0, 10},
        {PRTKIND_LOCALPORT, 0, 1, 1}, {5, 3, 0, -1},               {0, 3, 0, -1},
    };
    // For the network kinds both other inputs matter: SNMP at OS index 0 gives 3 with monitor 1
    // but 4 with monitor 0, and 5 at index 2 with monitor 0. Kind 5 lies in the gap between TYPED
    // and IPP and is invalid, like 0.
    for (const auto& c : cases)
        EXPECT_EQ(GetInstallType(c.kind, c.osIndex, c.monitor), c.type)
            << "kind " << c.kind << " os " << c.osIndex << " monitor " << c.monitor;
}

TEST(DrvMangChoice, SetPrinterEntryOwnsCopiesAndNullClears) {
    DrvMang m;
    PRINTERENTRY e;
    e.kind = PRTKIND_USB;
    e.address = DupStrW(u"USB002");
    EXPECT_EQ(m.SetPrinterEntry(&e), 1);
    // The same entry is accepted again; the list does not drop duplicates.
    EXPECT_EQ(m.SetPrinterEntry(&e), 1);
    ASSERT_EQ(m.GetPrinterList().GetCount(), 2);
    EXPECT_EQ(m.GetPrinterList().GetAt(0)->owner, &m);
    EXPECT_EQ(e.owner, nullptr);  // the caller's entry is left as it was
    EXPECT_EQ(m.GetPrinterList().owner, &m);
    EXPECT_EQ(m.SetPrinterEntry(nullptr), 1);
    EXPECT_EQ(m.GetPrinterList().GetCount(), 0);
}

TEST(DrvMangChoice, OtherSubnetSearchSetting) {
    struct Case {
        int enabled;
        const char* addr;
        const char* mask;
        int ok;
    } cases[] = {
        {1, "192.168.5.0", "255.255.255.0", 1}, {1, "192.168.5.0", "255.255.255.255", 0},
        {1, "0.0.0.0", "255.255.255.0", 0},     {1, "10.0.0.0", "0.0.0.0", 0},
        {1, "10.0.0", "255.0.0.0", 0},          {1, "printer.local", "255.0.0.0", 0},
        {1, nullptr, "255.0.0.0", 0},           {0, "junk", nullptr, 1},
    };
    for (const auto& c : cases) {
        DrvMang m;
        // A valid setting comes first, so a refused call can be seen to leave it alone.
        ASSERT_EQ(m.SetSNMPSearchUC(1, "172.16.0.0", "255.240.0.0"), 1);
        EXPECT_EQ(m.SetSNMPSearchUC(c.enabled, c.addr, c.mask), c.ok) << (c.addr ? c.addr : "null");
        char a[16] = "", k[16] = "";
        if (!c.ok) {  // nothing changed
            EXPECT_EQ(m.GetSNMPSearchSetting(a, k), 1);
            EXPECT_STREQ(a, "172.16.0.0");
            EXPECT_STREQ(k, "255.240.0.0");
        } else if (c.enabled) {
            EXPECT_EQ(m.GetSNMPSearchSetting(a, k), 1);
            EXPECT_STREQ(a, c.addr);
            EXPECT_STREQ(k, c.mask);
        } else {
            // Switching the search off succeeds even with texts that do not parse, and it clears
            // the stored subnet and mask.
            EXPECT_EQ(m.GetSNMPSearchSetting(a, k), 0);
            EXPECT_EQ(m.GetSearchSubnet(), 0u);
            EXPECT_EQ(m.GetSearchMask(), 0u);
        }
    }
}

TEST(DrvMangStrings, DuplicatesAndSearches) {
    // Even for null this is an allocation that the caller must free.
    WCHAR* empty = DupStrW(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    FreeAndNull(empty);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(DupStrOrNullW(nullptr), nullptr);
    const char* path = "C:\\media\\driver\\x.inf";
    // The search helpers return a pointer into the searched text, so there is nothing to free.
    EXPECT_STREQ(FindLastCharA(path, '\\'), "\\x.inf");
    EXPECT_STREQ(FindCharA(path, '\\'), "\\media\\driver\\x.inf");
    EXPECT_STREQ(FindStrA(path, "driver"), "driver\\x.inf");
    EXPECT_EQ(FindStrA(nullptr, "x"), nullptr);
}

}  // namespace
