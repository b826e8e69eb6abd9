// The page-event drawing on jobs of the sample document, printed through
// the installed library: the escapes it sends at the start and end of each
// page, and what reaches the printer.
#include <algorithm>

#include "docevents_fixture.h"

namespace {

using Chain = ChainFixture;

int CountAt(const std::vector<Sent>& sent, int ev, unsigned code)
{
    return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                          [&](const Sent& s) { return s.event == ev && s.code == code; }));
}

TEST_F(Chain, FontTableGoesOutOnceAtTheFirstPage)
{
    reinterpret_cast<BYTE*>(Devmode())[1411] = 1;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFEA), 1);
    reinterpret_cast<BYTE*>(Devmode())[1411] = 0;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFEA), 0);
}

TEST_F(Chain, WatermarkStepsRunOnEveryPageOnlyWhenSwitchedOn)
{
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[1407] = 0;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 0);
    dm[1407] = 1;
    dm[1408] = 0;
    const std::string job = Print();
    ASSERT_FALSE(job.empty());
    // Each of the two pages reads the renderer's image for its watermark.
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 2);
    // An index outside the list draws nothing.
    dm[1408] = 200;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 0);
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF6), 0);
}

TEST_F(Chain, WithoutAnOverlayNothingIsAsked)
{
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[879] = 1;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFF7), 0);
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFF4), 0);
    EXPECT_EQ(boxes_, 0);
}

}  // namespace
