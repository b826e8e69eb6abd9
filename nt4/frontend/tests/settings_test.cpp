// The graphics image's option database and user papers: engine memory, no
// string library, printer data through the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "nt4/frontnt4.h"
#include "rx/paths.h"
#include "rx/winddi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/feature_data.h"
#include "settings/optiondb.h"
#include "settings/runtime.h"
#include "settings/uiblock.h"
#include "settings/uiparam.h"

using namespace rx::nt4;

// Checks the kernel image's option database, its user papers and the country it hands to the
// settings core. The block count shows that the database's memory is given back, while real
// printers with stored data show which values come from the printer and which from defaults. The
// last test joins both sides: defaults reported through a parameter's accessor must equal those of
// a database opened for the same country.
TEST(FrontNt4Settings, OptionDatabaseHasOnlyTheRegion) {
    size_t blocks = RxEngLiveBlocks(kPoolTagDhvd);
    struct Case {
        DWORD country, region;
    };
    // Countries 352 and 1 share region 0xFF, while 81 and 49 each map to another one.
    for (const Case& c : {Case{352, 0xFF}, Case{81, 0x10000}, Case{49, 0xFF00}, Case{1, 0xFF}}) {
        OPTIONDB* db = pOpenOptionDBNt4(c.country);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->dwRegion, c.region) << c.country;
        EXPECT_EQ(db->hModule, nullptr);
        EXPECT_EQ(db->dwReserved, 0u);
        EXPECT_EQ(RxEngLiveBlocks(kPoolTagDhvd), blocks + 1);
        vCloseOptionDBNt4(db);
        EXPECT_EQ(RxEngLiveBlocks(kPoolTagDhvd), blocks);
    }
    vCloseOptionDBNt4(nullptr);
}

TEST(FrontNt4Settings, UnsetUserPapersGetTheirDefaultsAndNoName) {
    rxtest::TempRoot root;
    ASSERT_TRUE(RxAddPrinterDriver(u"RX NT4 Driver", u"RUVA6G1.DLL", u"RXDATA.DAT", u"RUVA6U1.DLL"));
    std::u16string port = rx::FromUtf8(rx::StatePath("out/job.prn"));
    ASSERT_TRUE(RxAddPrinter(u"NT4 Printer", u"RX NT4 Driver", port.c_str(), nullptr));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"NT4 Printer"), &h, &all));
    USERPAPER stored{};
    stored.lWidth = 4000;
    stored.lLength = 6000;
    stored.sUnit = 1;
    // copy writes 8 characters and no terminator; the zeroed record supplies it.
    std::u16string(u"Postcard").copy(stored.szName, 8);
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper1"), REG_BINARY, reinterpret_cast<LPBYTE>(&stored),
                              sizeof stored),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Null also when the user paper feature is off, so the test needs it on. The list comes
    // zeroed, which is what leaves unset names empty.
    USERPAPERLIST* list = pAllocUserPaperListNt4();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(bReadUserPapersNt4(list, 0, nullptr));
    ASSERT_TRUE(bReadUserPapersNt4(list, 0, h));
    EXPECT_EQ(list->aEntry[0].lWidth, 4000);
    EXPECT_EQ(std::u16string(list->aEntry[0].szName), u"Postcard");
    // Value names count from 1 and entries from 0: index 2 is "UDPaper3", which was never stored,
    // while "UDPaper1" above fills index 0.
    const USERPAPERDEFAULT& d = pGetUserPaperDefaults()[2];
    const USERPAPER& third = list->aEntry[2];
    EXPECT_EQ(third.lWidth, d.lWidth);
    EXPECT_EQ(third.lLength, d.lLength);
    EXPECT_EQ(third.sUnit, d.sUnit);
    EXPECT_EQ(third.sLongPaper, d.sLongPaper);
    EXPECT_EQ(third.szName[0], 0) << "no string library: the name stays empty";
    // Takes the address of the pointer so that it can clear it after freeing.
    vFreeUserPaperListNt4(&list);
    EXPECT_EQ(list, nullptr);
    ClosePrinter(h);
}

// The six tab-paper parameters take their defaults from the region of the
// printer of their UI parameter block: the country the settings core asks
// its run time for (dwRegionCountryCode) is, in the kernel image, the
// printer's "CountryCode", as kernel mode has no user locale (which made
// every printer a printer of country 1).
TEST(FrontNt4Settings, TabPaperDefaultsFollowThePrintersCountry) {
    rxtest::TempRoot root;
    ASSERT_TRUE(RxAddPrinterDriver(u"RX NT4 Driver", u"RUVA6G1.DLL", u"RXDATA.DAT", u"RUVA6U1.DLL"));
    std::u16string port = rx::FromUtf8(rx::StatePath("out/job.prn"));
    ASSERT_TRUE(RxAddPrinter(u"NT4 Printer", u"RX NT4 Driver", port.c_str(), nullptr));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"NT4 Printer"), &h, &all));
    auto block = std::make_unique<UIPARAMBLOCK>();
    std::memset(block.get(), 0, sizeof(UIPARAMBLOCK));
    block->hPrinter = h;
    auto dm = std::make_unique<DRVDEVMODE>();
    std::memset(dm.get(), 0, sizeof(DRVDEVMODE));
    // The region default of a parameter as its accessor reports it.
    auto reported = [&](WORD id) {
        const UIPARAM* row = pFindUiParam(id);
        // A start value that differs from 0, so an accessor that writes nothing does not pass for
        // one that reports 0.
        SHORT value = -1;
        PARAMCONTEXT ctx{};
        ctx.wParamId = id;
        ctx.pBlock = block.get();
        ctx.pdm = dm.get();
        ctx.psValue = &value;
        // The chain stops at a missing row or accessor, so an unknown id fails the check instead
        // of calling through null.
        EXPECT_TRUE(row && row->pfnAccessor && row->pfnAccessor(&ctx)) << id;
        return value;
    };
    struct Param {
        WORD id, feature;
    };
    // Each pair joins a parameter's id to the option feature that holds its default, for example
    // 139 to 218.
    const Param params[] = {{139, 218}, {150, 219}, {187, 220}, {188, 221}, {189, 222}, {190, 223}};
    EXPECT_EQ(dwRegionCountryCode(h), 1u) << "no CountryCode stored";
    EXPECT_EQ(dwRegionCountryCode(nullptr), 1u);
    EXPECT_EQ(dwGetUserCountryCode(), 1u) << "kernel mode has no locale";
    // The same handle and block serve the three passes and just the stored value changes, so a
    // country kept from an earlier pass would show. The last pass stores 1 outright, the value
    // that an unset printer also gives.
    for (const DWORD country : {81u, 49u, 1u}) {
        SCOPED_TRACE(country);
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"CountryCode"), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&country)), sizeof country),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(dwRegionCountryCode(h), country);
        // Opened straight from the number, without the printer, so it is an independent reference
        // for the accessors.
        OPTIONDB* db = pOpenOptionDBNt4(country);
        ASSERT_NE(db, nullptr);
        for (const Param& p : params)
            EXPECT_EQ(reported(p.id), static_cast<SHORT>(lGetOptionDefault(db, p.feature))) << p.id;
        vCloseOptionDBNt4(db);
    }
    ClosePrinter(h);
}
