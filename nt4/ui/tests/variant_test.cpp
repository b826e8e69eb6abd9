// The NT 4.0 build of the settings core and of the front end's records
// (compiled here with RX_BUILD_NT4, as RUVA6U1 is): the shorter per-device
// record, the driver version word and the region list without 352.
#include <gtest/gtest.h>

#include <cstddef>

#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "vqcmn/frontpdev.h"

static_assert(RV_FRONT_HEAD_SHORTER == 4, "this test is an NT 4.0 build");

TEST(Nt4Build, FrontRecordsAreFourBytesShorter) {
    EXPECT_EQ(sizeof(FRONTPDEV), 38133u);
    EXPECT_EQ(sizeof(JOBCONTEXT), 9797u);
    EXPECT_EQ(offsetof(FRONTHEAD, wEnvExtraOffset), 6460u);
    EXPECT_EQ(offsetof(FRONTHEAD, dm), 6468u);
    EXPECT_EQ(offsetof(FRONTPDEV, job), 9796u);
    EXPECT_EQ(FRONT_ENVEXTRA_OFFSET, 7895);
    // The job context's DEVMODE is found where the NT 4.0 record holds it.
    static BYTE context[JOBCONTEXT_SIZE];
    EXPECT_EQ(reinterpret_cast<BYTE*>(pGetJobPrivateDevmode(reinterpret_cast<JOBCONTEXT*>(context))),
              context + 6688);
    context[6460] = 7895 & 0xFF;
    context[6461] = 7895 >> 8;
    EXPECT_EQ(reinterpret_cast<BYTE*>(pGetJobEnvExtra(reinterpret_cast<JOBCONTEXT*>(context))), context + 7895);
}

TEST(Nt4Build, DefinitionsOfTheNt4Libraries) {
    EXPECT_EQ(DRV_DRIVER_VERSION, 0x4257);
    EXPECT_EQ(std::u16string(RV_RESOURCE_LIBRARY_NAME), u"RUVA6T1.DLL");
    EXPECT_EQ(std::u16string(RV_PRESET_PREFIX), u"RUVA61");
    struct Case {
        DWORD country, region;
    };
    for (const Case& c : {Case{352, OPTDB_REGION_LETTER}, Case{81, OPTDB_REGION_JAPAN}, Case{49, OPTDB_REGION_METRIC},
                          Case{1, OPTDB_REGION_LETTER}, Case{353, OPTDB_REGION_METRIC}})
        EXPECT_EQ(dwRegionOfCountry(c.country), c.region) << c.country;
}
