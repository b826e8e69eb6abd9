// The pages' computations on a block built from the default DEVMODE.
#include "engine_fixture.h"
#include "pages/pagecalc.h"

namespace {

class PageCalc : public enginefx::EngineFixture {};

TEST_F(PageCalc, UnitConversions)
{
    EXPECT_EQ(ToMmTenths(1, 8268), 2100);  // 8.268 inch: 2100.07 tenths, cut to 210.0 mm
    EXPECT_EQ(ToMmTenths(1, 3937), 1000);  // exactly 100.0 mm
    EXPECT_EQ(ToMmTenths(1, 3938), 1001);  // a fraction over rounds up
    EXPECT_EQ(ToMmTenths(1, 0), 0);
    EXPECT_EQ(ToMmTenths(2, 8268), 8268);
    EXPECT_EQ(ToMmHundredths(1, 1000), 2540);
    EXPECT_EQ(ToMmHundredths(2, 12), 1200);
}

}  // namespace
