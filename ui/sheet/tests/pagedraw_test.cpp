// The sine in tenths of a degree.
#include <gtest/gtest.h>

#include "sheet.h"

namespace {

TEST(SineTenthDegree, AnswersTheTableAndItsSymmetries)
{
    struct Case {
        LONG angle;
        LONG value;
    };
    for (const Case& c : {Case{0, 0}, Case{900, 16384}, Case{1800, 0}, Case{-900, -16384}, Case{5, 143},
                          Case{2700, -16384}, Case{3605, 143}, Case{300, 8192}, Case{-3600, 0}})
        EXPECT_EQ(rxpi::SinTenthDegree(c.angle), c.value) << c.angle;
    EXPECT_EQ(rxpi::CosTenthDegree(0), 16384);
    EXPECT_EQ(rxpi::CosTenthDegree(900), 0);
    EXPECT_EQ(rxpi::SinTenthDegree(-900), rxpi::SinTenthDegree(2700));
}

}  // namespace
