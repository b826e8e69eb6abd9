// Merge of a caller's DEVMODE, validation and paper geometry, binding
// position and the paper-code helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/devmode.h"
#include "settings/feature_data.h"
#include "printer_fixture.h"

namespace {

// Checks how an application's DEVMODE is merged into the driver's block, and how validation then
// corrects that block and derives paper areas, output paper, zoom and binding from it. The fixture
// opens an option database and builds a default block for each test. Many merge tests fill a
// public DEVMODE with Caller and send it through MergedPublic; the validation tests change a copy
// of the default block and send it through Validated. Both helpers work on copies, so base changes
// only where a test assigns it. Tests without the fixture call the margin, binding and paper code
// functions directly.
class DrvMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Database and default block are made for the same number, so the defaults fit the
        // options. Tests that replace base with the block of number 1 still merge against this
        // database.
        pdb = pOpenOptionDB(49);
        base = printerfx::DefaultDevmode(49);
    }
    void TearDown() override { vCloseOptionDB(pdb); }
    // A public DEVMODE of an application with the given fields.
    static DEVMODEW Caller(DWORD fields)
    {
        // Zeroed first, so a field that a test does not set is 0. dmSize covers the whole public
        // part, which leaves dmFields alone to decide what counts as given.
        DEVMODEW d = {};
        d.dmSpecVersion = 0x0401;
        d.dmSize = sizeof(DEVMODEW);
        d.dmFields = fields;
        return d;
    }
    DRVDEVMODE MergedPublic(const DEVMODEW& in)
    {
        // The merge target starts as a copy of base, so a refused value can be told from one that
        // was taken.
        DRVDEVMODE dm = base;
        vMergePublicDevmode(pdb, &in, &dm);
        return dm;
    }

    OPTIONDB* pdb = nullptr;
    // GoogleTest constructs a new fixture for each test, so a test may overwrite base without
    // affecting the next one.
    DRVDEVMODE base;
};

TEST_F(DrvMerge, PaperByCode)
{
    // The default block of number 49 has paper 9 already, so taking over paper 9 would not show
    // there.
    base = printerfx::DefaultDevmode(1);
    DEVMODEW in = Caller(DM_PAPERSIZE);
    in.dmPaperSize = 9;
    DRVDEVMODE dm = MergedPublic(in);
    // Giving only the code also fills in the size, in tenths of a millimetre: A4 is 210 x 297 mm.
    // The unary plus passes a value to the macro, which would otherwise bind a reference to the
    // field, and that fails for members of packed structures.
    EXPECT_EQ(+dm.dm.dmPaperSize, 9);
    EXPECT_EQ(+dm.dm.dmPaperWidth, 2100);
    EXPECT_EQ(+dm.dm.dmPaperLength, 2970);

    // An unknown code must not reach the result, and the size has to belong to the code that
    // stands there instead: 215.9 x 279.4 mm is Letter, code 1.
    in.dmPaperSize = 999;
    dm = MergedPublic(in);
    EXPECT_EQ(+dm.dm.dmPaperSize, 1);
    EXPECT_EQ(+dm.dm.dmPaperWidth, 2159);
    EXPECT_EQ(+dm.dm.dmPaperLength, 2794);
}

TEST_F(DrvMerge, PaperByDimensions)
{
    // A size that matches a known paper gives its code, also with the sides swapped: 2970 x 2100
    // is still 9. No paper has 1234 x 2970, so that case becomes the custom code 256.
    struct CASE {
        SHORT width;
        SHORT length;
        SHORT paper;
    } cases[] = {
        {2100, 2970, 9}, {2970, 2100, 9}, {1234, 2970, 256}, {2159, 2794, 1}, {2970, 4200, 8},
    };
    for (const CASE& c : cases) {
        base = printerfx::DefaultDevmode(1);
        DEVMODEW in = Caller(DM_PAPERWIDTH | DM_PAPERLENGTH);
        in.dmPaperWidth = c.width;
        in.dmPaperLength = c.length;
        DRVDEVMODE dm = MergedPublic(in);
        EXPECT_EQ(+dm.dm.dmPaperSize, c.paper) << c.width << " x " << c.length;
        // The size stays as the application gave it, even for a match with swapped sides, where
        // code 9 goes with a width of 2970.
        EXPECT_EQ(+dm.dm.dmPaperWidth, c.width);
        EXPECT_EQ(+dm.dm.dmPaperLength, c.length);
    }
}

TEST_F(DrvMerge, NumbersAndChoices)
{
    // set fills the caller's DEVMODE and check looks at the merged block. The lambdas must not
    // capture anything, or they would no longer convert to these function pointers.
    struct CASE {
        const char* what;
        DWORD fields;
        void (*set)(DEVMODEW&);
        void (*check)(const DRVDEVMODE&);
    } cases[] = {
        {"copies above the maximum", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 5000; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmCopies, 999); }},
        {"copies below the minimum", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 0; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmCopies, 1); }},
        {"copies taken", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 12; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmCopies, 12); }},
        {"1200 dpi is no option", DM_PRINTQUALITY, [](DEVMODEW& d) { d.dmPrintQuality = 1200; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmPrintQuality, 600); }},
        {"landscape", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 2; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmOrientation, 2); }},
        {"orientation 3", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 3; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmOrientation, 1); }},
        {"duplex 3", DM_DUPLEX, [](DEVMODEW& d) { d.dmDuplex = 3; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmDuplex, 3); }},
        {"duplex 4", DM_DUPLEX, [](DEVMODEW& d) { d.dmDuplex = 4; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmDuplex, 1); }},
        {"source 258", DM_DEFAULTSOURCE, [](DEVMODEW& d) { d.dmDefaultSource = 258; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmDefaultSource, 258); }},
        {"source 99", DM_DEFAULTSOURCE, [](DEVMODEW& d) { d.dmDefaultSource = 99; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmDefaultSource, 7); }},
        {"fields not announced", 0, [](DEVMODEW& d) { d.dmCopies = 5; d.dmOrientation = 2; d.dmColor = 2; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmCopies, 1); EXPECT_EQ(m.dm.dmOrientation, 1); }},
        {"colour is never taken", DM_COLOR, [](DEVMODEW& d) { d.dmColor = 2; },
         [](const DRVDEVMODE& m) { EXPECT_EQ(m.dm.dmColor, 1); }},
    };
    // Copies out of range go to the nearer end: 5000 gives 999 and 0 gives 1. A choice that is not
    // offered is not moved to a neighbour but ends at a valid value: duplex 4 gives 1 and source
    // 99 gives 7.
    for (const CASE& c : cases) {
        // Names the row in a failure message, since the check functions would otherwise report
        // only their own line.
        SCOPED_TRACE(c.what);
        DEVMODEW in = Caller(c.fields);
        c.set(in);
        c.check(MergedPublic(in));
    }
}

TEST_F(DrvMerge, FieldsBeyondTheCallersSizeAreNotRead)
{
    // An application DEVMODE that ends before dmCopies.
    std::vector<BYTE> buf(86, 0);
    // The buffer really ends at byte 86, where dmCopies starts in the DEVMODEW layout, so a merge
    // that ignored dmSize would read outside it.
    DEVMODEW* in = reinterpret_cast<DEVMODEW*>(buf.data());
    in->dmSize = 86;
    // dmFields claims more than the block holds: dmPaperSize at offset 78 lies inside, but
    // dmCopies at 86 and dmDuplex at 94 do not.
    in->dmFields = DM_COPIES | DM_PAPERSIZE | DM_DUPLEX;
    in->dmPaperSize = 8;
    DRVDEVMODE dm = base;
    vMergePublicDevmode(pdb, in, &dm);
    EXPECT_EQ(+dm.dm.dmPaperSize, 8);
    // The zero bytes of the buffer would not give 1 by themselves; the target has to keep its own
    // values for fields out of reach.
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(+dm.dm.dmDuplex, 1);
}

TEST_F(DrvMerge, SameKindTakesThePrivatePart)
{
    DRVDEVMODE in = printerfx::DefaultDevmode(49);
    in.dm.dmCopies = 3;
    in.priv.lpPDLType = 1;
    in.priv.env.lpStaple = 2;
    // Precondition of the test: the private part is expected to be taken only from a block of the
    // same kind.
    ASSERT_TRUE(bIsSameDevmodeKind(&base, &in));
    DRVDEVMODE dm = base;
    ASSERT_TRUE(bMergeDevmode(pdb, &in.dm, &dm));
    EXPECT_EQ(+dm.dm.dmCopies, 3);
    EXPECT_EQ(+dm.priv.lpPDLType, 1);
    EXPECT_EQ(+dm.priv.env.lpStaple, 2);
    // Comparing all bytes shows that the private part is taken as a whole, not only the two
    // members changed above.
    EXPECT_EQ(std::memcmp(&dm.priv, &in.priv, sizeof(dm.priv)), 0);
    // Each of the three pointers is required, and leaving out any one gives FALSE.
    EXPECT_FALSE(bMergeDevmode(nullptr, &in.dm, &dm));
    EXPECT_FALSE(bMergeDevmode(pdb, nullptr, &dm));
    EXPECT_FALSE(bMergeDevmode(pdb, &in.dm, nullptr));
}

TEST_F(DrvMerge, OtherDriverGivesOnlyItsPublicFields)
{
    // Another driver's DEVMODE: its own private part of 100 bytes.
    std::vector<BYTE> buf(220 + 100, 0x77);
    DEVMODEW* in = reinterpret_cast<DEVMODEW*>(buf.data());
    // Only the 220 public bytes are cleared. The 100 bytes behind them keep 0x77, so foreign
    // private data that found its way into dm.priv would show in the memcmp at the end.
    std::memset(in, 0, sizeof(DEVMODEW));
    in->dmSpecVersion = 0x0401;
    in->dmDriverVersion = 0x0100;
    in->dmSize = 220;
    in->dmDriverExtra = 100;
    in->dmFields = DM_ORIENTATION | DM_COPIES;
    in->dmOrientation = 2;
    in->dmCopies = 4;
    DRVDEVMODE dm = base;
    ASSERT_TRUE(bMergeDevmode(pdb, in, &dm));
    EXPECT_EQ(+dm.dm.dmOrientation, 2);
    EXPECT_EQ(+dm.dm.dmCopies, 4);
    EXPECT_EQ(std::memcmp(&dm.priv, &base.priv, sizeof(dm.priv)), 0);
}

TEST_F(DrvMerge, OtherVersionIsMergedThroughItsPublicFields)
{
    DRVDEVMODE in = printerfx::DefaultDevmode(49);
    // One above the driver's own 0x8257, which is enough to make it another kind although the
    // private layout is the same.
    in.dm.dmDriverVersion = 0x8258;
    // Announces copies alone, so no other public field of this block may count.
    in.dm.dmFields = DM_COPIES;
    in.dm.dmCopies = 7;
    in.priv.lpPDLType = 1;
    // The callers' rule: a DEVMODE of another kind contributes its public
    // fields only.
    ASSERT_FALSE(bIsSameDevmodeKind(&base, &in));
    DRVDEVMODE dm = base;
    vMergePublicDevmode(pdb, &in.dm, &dm);
    ASSERT_TRUE(bValidateDevmode(pdb, &dm, nullptr));
    EXPECT_EQ(+dm.dm.dmCopies, 7);
    // 4 and not the 1 set in the input, so the private part was left out. The version is the
    // driver's own again, not the caller's.
    EXPECT_EQ(+dm.priv.lpPDLType, 4);
    EXPECT_EQ(+dm.dm.dmDriverVersion, 0x8257);
}

// ---- validation ---------------------------------------------------------------------------------

class DrvValidate : public DrvMerge {
protected:
    // Takes the block by value, so passing base leaves it unchanged. EXPECT_TRUE is needed because
    // the ASSERT macros of GoogleTest return without a value and work only in void functions.
    DRVDEVMODE Validated(DRVDEVMODE dm)
    {
        EXPECT_TRUE(bValidateDevmode(pdb, &dm, nullptr));
        return dm;
    }
};

TEST_F(DrvValidate, CustomPaperGeometry)
{
    DRVDEVMODE dm = base;
    // With code 256 width and length are input, in tenths of a millimetre; for a standard paper
    // they follow from the code.
    dm.dm.dmPaperSize = 256;
    dm.dm.dmPaperWidth = 2100;
    dm.dm.dmPaperLength = 2970;
    dm = Validated(dm);
    const PRIVATEDEVMODE& pv = dm.priv;
    EXPECT_EQ(+dm.dm.dmPaperWidth, 2100);
    EXPECT_EQ(+dm.dm.dmPaperLength, 2970);
    EXPECT_EQ(+dm.priv.env.sCustomPaperWidth, 2100);
    EXPECT_EQ(+dm.priv.env.sCustomPaperLength, 2970);
    // These areas count hundredths of a millimetre, ten times finer than dmPaperWidth. With 424
    // off each side the right edge is 21000 - 424 = 20576 and the bottom 29700 - 424 = 29276.
    EXPECT_EQ(+pv.rcPaperAreaMm.left, 424);
    EXPECT_EQ(+pv.rcPaperAreaMm.top, 424);
    EXPECT_EQ(+pv.rcPaperAreaMm.right, 20576);
    EXPECT_EQ(+pv.rcPaperAreaMm.bottom, 29276);
    // The same edges in pixels at 600 dpi, with 2540 hundredths of a millimetre to the inch and
    // the fraction dropped: 424 * 600 / 2540 = 100, 20576 * 600 / 2540 = 4860 and 29276 * 600 /
    // 2540 = 6915.
    EXPECT_EQ(+pv.rcPaperAreaPx.left, 100);
    EXPECT_EQ(+pv.rcPaperAreaPx.top, 100);
    EXPECT_EQ(+pv.rcPaperAreaPx.right, 4860);
    EXPECT_EQ(+pv.rcPaperAreaPx.bottom, 6915);
    EXPECT_EQ(std::memcmp(&pv.env.rcCustomAreaPx, &pv.rcPaperAreaPx, sizeof(RECTL)), 0);
    // Multiplied before dividing, which gives 4960 for the width and 7015 for the length.
    EXPECT_EQ(+pv.lPaperWidthPx, 600 * 21000 / 2540);
    EXPECT_EQ(+pv.lPaperLengthPx, 600 * 29700 / 2540);
    // 0xC is DM_PAPERLENGTH (4) plus DM_PAPERWIDTH (8). Validation sets both for a custom paper
    // and clears them for a standard one.
    EXPECT_EQ(+dm.dm.dmFields & 0xC, 0xCu);
    // Without zoom the output paper is the paper.
    EXPECT_EQ(+pv.lpOutputPaper, 256);
    EXPECT_EQ(+pv.env.sOutputPaperWidth, 2100);
    EXPECT_EQ(+pv.env.UDMediaLength, 2970);
    EXPECT_EQ(std::memcmp(&pv.env.rcOutputAreaMm, &pv.rcPaperAreaMm, sizeof(RECTL)), 0);
    EXPECT_TRUE(bIsValidDevmode(&dm));
}

TEST_F(DrvValidate, StandardPaperGeometry)
{
    DRVDEVMODE dm = base;
    // Set beforehand so that the test can see validation clear them.
    dm.dm.dmFields |= 0xC;
    dm = Validated(dm);
    const PRIVATEDEVMODE& pv = dm.priv;
    EXPECT_EQ(+dm.dm.dmPaperSize, 9);
    EXPECT_EQ(+dm.dm.dmFields & 0xC, 0u);
    EXPECT_EQ(+pv.rcPaperAreaMm.left, 424);
    EXPECT_EQ(+pv.rcPaperAreaMm.right, 21000 - 424);
    EXPECT_EQ(+pv.rcPaperAreaPx.left, 100);  // 50/300 inch at 600 dpi
    // A standard paper is measured at 300 dpi and then doubled: 21000 * 300 / 2540 = 2480, times 2
    // is 4960. The order matters, since the fraction is dropped before doubling: 29700 gives 7014
    // this way but 7015 when computed directly at 600 dpi.
    EXPECT_EQ(+pv.lPaperWidthPx, 2 * (21000 * 300 / 2540));
    EXPECT_EQ(+pv.env.sCustomPaperWidth, 0);
    EXPECT_EQ(+pv.env.sCustomPaperLength, 0);
    // The public part is copied to 220 at the end.
    EXPECT_EQ(std::memcmp(&pv.dmPublic, &dm.dm, sizeof(DEVMODEW)), 0);
    EXPECT_EQ(+pv.sMaxCopies, 999);
    EXPECT_EQ(+pv.bGraphicsClass, 2);
    EXPECT_EQ(+pv.bSetting785, 1);
    EXPECT_EQ(+pv.bSetting787, 1);
}

TEST_F(DrvValidate, UnknownPaperCodeUsesTheFirstOption)
{
    DRVDEVMODE dm = base;
    dm.dm.dmPaperSize = 999;
    dm = Validated(dm);
    // Validation leaves the unknown code in place and takes only the size from the first option,
    // here 2970 x 4200. The merge differs: in PaperByCode it does not let 999 through.
    EXPECT_EQ(+dm.dm.dmPaperSize, 999);
    EXPECT_EQ(+dm.dm.dmPaperWidth, 2970);
    EXPECT_EQ(+dm.dm.dmPaperLength, 4200);
}

TEST_F(DrvValidate, PaperSizesOfZeroOrLessAreRefused)
{
    // dmPaperWidth of 0 or less: the size of user paper 10 (8267 x 8267
    // thousandths of an inch) takes its place.
    const SHORT kSizes[][2] = {{0, 0}, {-5, 2970}, {2100, -1}, {0, 2970}};
    // One bad side is enough to replace both: {-5, 2970} loses its usable length and {2100, -1}
    // its usable width.
    for (const auto& s : kSizes) {
        DRVDEVMODE dm = base;
        dm.dm.dmPaperSize = 256;
        dm.dm.dmPaperWidth = s[0];
        dm.dm.dmPaperLength = s[1];
        dm = Validated(dm);
        // Worked in whole numbers from the left: 8267 * 2540 / 1000 = 20998, and / 10 = 2099, not
        // 2100.
        EXPECT_EQ(+dm.dm.dmPaperWidth, 8267 * 2540 / 1000 / 10) << s[0] << " x " << s[1];
        EXPECT_EQ(+dm.dm.dmPaperLength, 8267 * 2540 / 1000 / 10);
        // A size of 0 or less would leave no area between the margins.
        EXPECT_GT(+dm.priv.rcPaperAreaPx.right, +dm.priv.rcPaperAreaPx.left);
    }
}

TEST_F(DrvValidate, CustomPaperOutsideTheRangeTakesTheDefault)
{
    DRVDEVMODE dm = base;
    dm.dm.dmPaperSize = 256;
    // Only the width is out of range; the length of 2970 is valid and has to stay.
    dm.dm.dmPaperWidth = 6000;
    dm.dm.dmPaperLength = 2970;
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmPaperWidth, 2100);
    EXPECT_EQ(+dm.dm.dmPaperLength, 2970);
    // The margins still split the true excess: 60000 - 29700.
    EXPECT_EQ(+dm.priv.rcPaperAreaMm.left, 15150);
}

TEST(DrvPaperGeometry, ExcessWidthSplitsWithTheOddUnitLeft)
{
    LONG l = 0, t = 0, r = 0, b = 0;
    // The results come back in the order left, top, right, bottom. The excess of 1301 over 29700
    // splits into 651 and 650, while the length has no excess, so top and bottom get 424.
    vGetUserSizeMarginsFor(7, 1, 29700 + 1301, 29700, &l, &t, &r, &b);
    EXPECT_EQ(l, 651);
    EXPECT_EQ(r, 650);
    EXPECT_EQ(t, 424);
    EXPECT_EQ(b, 424);
    // 11 would split into 6 and 5, both far below 424, so left and right are raised to it.
    vGetUserSizeMarginsFor(7, 1, 29700 + 11, 43200 + 3, &l, &t, &r, &b);
    EXPECT_EQ(l, 424);  // raised to the source's margin
    EXPECT_EQ(r, 424);
    // The length is measured against 43200, not 29700: its excess of 1001 gives 501 at the top and
    // 500 at the bottom.
    vGetUserSizeMarginsFor(7, 1, 21000, 43200 + 1001, &l, &t, &r, &b);
    EXPECT_EQ(t, 501);
    EXPECT_EQ(b, 500);
}

TEST_F(DrvValidate, DuplexAndBinding)
{
    // The members from duplex to paper go into the block and the want members are read back.
    // wantSide follows from wantPosition as in wBindSideOfPosition: 2 gives 1 and 4 gives 3.
    struct CASE {
        const char* what;
        SHORT duplex;
        SHORT orientation;
        BYTE prnType;
        BYTE bindPosit;
        SHORT paper;
        SHORT wantDuplex;
        BYTE wantPrnType;
        BYTE wantBindPosit;
        BYTE wantPosition;
        BYTE wantSide;
    } cases[] = {
        {"duplex 7", 7, 1, 2, 1, 9, 1, 1, 1, 2, 1},
        {"simplex", 1, 1, 3, 1, 9, 1, 1, 1, 2, 1},
        {"long edge, A4 portrait, automatic", 2, 1, 1, 1, 9, 2, 2, 1, 2, 1},
        {"short edge, A4 portrait, automatic", 3, 1, 1, 1, 9, 3, 2, 4, 4, 3},
        {"long edge, A3 portrait, automatic", 2, 1, 1, 1, 8, 2, 2, 2, 2, 1},
        {"short edge, landscape, setting 4", 3, 2, 1, 4, 9, 3, 2, 2, 2, 1},
        {"long edge, portrait, setting 2", 2, 1, 1, 2, 9, 2, 2, 2, 2, 1},
        {"short edge, portrait, setting 2", 3, 1, 1, 2, 9, 3, 2, 4, 4, 3},
        {"booklet print type keeps its setting", 3, 1, 3, 2, 9, 3, 3, 2, 2, 1},
    };
    // Duplex 7 is invalid and becomes 1, and simplex puts the print type back to 1 whatever it
    // was. With duplex 2 or 3 print type 1 becomes 2, while 3 stays. A setting that does not suit
    // edge and orientation is replaced: 2 turns into 4 for short edge portrait, and 4 into 2 for
    // short edge landscape.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        DRVDEVMODE dm = base;
        dm.dm.dmDuplex = c.duplex;
        dm.dm.dmOrientation = c.orientation;
        dm.dm.dmPaperSize = c.paper;
        // Set together with the paper, so the A3 row does not start with a different output paper.
        dm.priv.lpOutputPaper = c.paper;
        dm.priv.env.lpPRNType = c.prnType;
        dm.priv.env.lpBindPosit = c.bindPosit;
        dm = Validated(dm);
        EXPECT_EQ(+dm.dm.dmDuplex, c.wantDuplex);
        EXPECT_EQ(+dm.priv.env.lpPRNType, c.wantPrnType);
        EXPECT_EQ(+dm.priv.env.lpBindPosit, c.wantBindPosit);
        EXPECT_EQ(+dm.priv.env.bBindPosition, c.wantPosition);
        EXPECT_EQ(+dm.priv.env.lpBindMargin, c.wantSide);
    }
}

TEST(DrvBinding, PositionTable)
{
    // The initialisers fill BINDINPUTS in member order, so reordering that structure would change
    // the cases without a compile error.
    struct CASE {
        const char* what;
        BINDINPUTS in;
        WORD position;
    } cases[] = {
        {"A3 portrait", {8, 1, 1, 1, 0, 8, 0, 0, 0, 0}, 4},
        {"A4 portrait", {9, 1, 1, 1, 0, 8, 0, 0, 0, 0}, 2},
        {"no class", {999, 1, 1, 1, 0, 8, 0, 0, 0, 0}, 1},
        {"A3 one per sheet: no replacement, orientation swapped", {8, 1, 1, 1, 0, 8, 1, 0, 0, 0}, 2},
        {"A4 one per sheet: A3 instead, swapped", {9, 1, 1, 1, 0, 8, 1, 0, 0, 0}, 2},
        {"A4 landscape", {9, 2, 1, 1, 0, 8, 0, 0, 0, 0}, 4},
        {"A4 2-up swaps", {9, 1, 1, 1, 1, 5, 0, 0, 0, 0}, 4},
        {"A4 2-up and one per sheet swap twice", {9, 1, 1, 1, 1, 8, 1, 0, 0, 0}, 4},
        {"layout 10 does not swap", {9, 1, 1, 1, 1, 10, 0, 0, 0, 0}, 2},
        {"setting is the result", {9, 1, 1, 3, 0, 8, 0, 0, 0, 0}, 3},
        {"bits 0x1000 and 0x2000 cleared", {static_cast<SHORT>(9 | 0x3000), 1, 1, 1, 0, 8, 0, 0, 0, 0}, 2},
        {"booklet print type: class 1", {8, 1, 3, 1, 0, 8, 0, 0, 0, 0}, 2},
        {"adhesive binding: class 1", {8, 1, 1, 1, 0, 8, 0, 0, 0, 1}, 2},
        {"fold 21 on a folded-edge code", {2057, 1, 1, 1, 0, 8, 0, 1, 21, 0}, 2},
        {"fold 22 on a plain code: class 2", {9, 1, 1, 1, 0, 8, 0, 1, 22, 0}, 4},
        {"fold 22 on a folded-edge code keeps class 1", {2057, 1, 1, 1, 0, 8, 0, 1, 22, 0}, 2},
        {"fold 21 on a plain code keeps class 1", {11, 1, 1, 1, 0, 8, 0, 1, 21, 0}, 2},
        {"fold switched off", {9, 1, 1, 1, 0, 8, 0, 0, 22, 0}, 2},
    };
    // Setting 1 derives the position from paper class and orientation: portrait A4 gives 2,
    // portrait A3 gives 4, and a swap exchanges the two. One per sheet treats A4 as A3 and swaps,
    // so 4 becomes 2; with 2-up it swaps twice and stays at 4. Setting 3 is returned as it is.
    for (const CASE& c : cases)
        EXPECT_EQ(wBindPositionOfInputs(&c.in), c.position) << c.what;
    // Positions 1 and 2 share side 1, so a side cannot be turned back into its position.
    EXPECT_EQ(wBindSideOfPosition(1), 1);
    EXPECT_EQ(wBindSideOfPosition(2), 1);
    EXPECT_EQ(wBindSideOfPosition(3), 2);
    EXPECT_EQ(wBindSideOfPosition(4), 3);
}

TEST_F(DrvValidate, ResolutionAndZoom)
{
    // 600 to 300 dpi: the zoom doubles and is switched on.
    DRVDEVMODE dm = base;
    dm.priv.env.lpOutput = 1;
    // Without the fax flag an lpOutput of 1 does not stand and comes back as 2.
    dm.priv.env.sFaxQualityFlag = 0;
    dm.dm.dmPrintQuality = 300;
    // The earlier resolution, against the new one in dmPrintQuality. The zoom is scaled by their
    // ratio to keep the printed size: 100 * 600 / 300 = 200.
    dm.priv.env.lpResolution = 600;
    dm.priv.Zoom = 100;
    dm.priv.ZoomCheck = 0;
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmPrintQuality, 300);
    EXPECT_EQ(+dm.dm.dmYResolution, 300);
    EXPECT_EQ(+dm.priv.env.lpOutput, 2);
    EXPECT_EQ(+dm.priv.ZoomCheck, 1);
    EXPECT_EQ(+dm.priv.Zoom, 200);
    EXPECT_EQ(+dm.priv.env.lpResolution, 300);

    // And back: 300 to 600 halves it and restores the fitted flag.
    dm.priv.env.bZoomFitted = 0;
    // Continues with the block from the step above, which holds zoom 200 and lpResolution 300: 200
    // * 300 / 600 = 100, and the zoom is switched off again.
    dm.dm.dmPrintQuality = 600;
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.ZoomCheck, 0);
    EXPECT_EQ(+dm.priv.Zoom, 100);
    EXPECT_EQ(+dm.priv.env.lpResolution, 600);

    // A fax job takes the fax quality as its resolution.
    dm = base;
    dm.priv.env.lpOutput = 1;
    dm.priv.env.sFaxQualityFlag = 1;
    // Replaces dmPrintQuality for a fax job, while lpResolution records the 600 that
    // dmPrintQuality held on entry.
    dm.priv.env.lpQuality = 400;
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.env.lpOutput, 1);
    EXPECT_EQ(+dm.dm.dmPrintQuality, 400);
    EXPECT_EQ(+dm.priv.env.lpResolution, 600);  // the incoming value

    // A resolution of 0 or less never reaches the pixel geometry.
    dm = base;
    dm.priv.env.lpOutput = 1;
    dm.priv.env.sFaxQualityFlag = 1;
    // Pixel sizes are computed from the resolution, so a negative one would turn the areas inside
    // out.
    dm.priv.env.lpQuality = -200;
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmPrintQuality, 600);

    // 1200 dpi is no option of this printer.
    dm = base;
    dm.dm.dmPrintQuality = 1200;
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmPrintQuality, 600);
}

TEST_F(DrvValidate, ZoomFitsAPaperChange)
{
    DRVDEVMODE dm = base;
    dm.priv.ZoomCheck = 1;
    dm.priv.env.RVOutputPaperSize = 9;
    dm.priv.lpOutputPaper = 9;
    dm.dm.dmPaperSize = 8;  // A3 onto A4
    dm = Validated(dm);
    // Compares the printable sizes, each less two margins of 424. The width gives 20152 * 100 /
    // 28852 = 69 and the length 28852 * 100 / 41152 = 70; the smaller one is taken so that both
    // sides fit.
    EXPECT_EQ(+dm.priv.Zoom, (21000 - 848) * 100 / (29700 - 848));
    EXPECT_EQ(+dm.priv.env.sZoomPaperSize, 8);
    EXPECT_EQ(+dm.priv.env.bZoomFitted, 1);
    EXPECT_EQ(+dm.priv.lpOutputPaper, 9);
    EXPECT_EQ(+dm.priv.env.sOutputPaperWidth, 2100);

    // A ratio outside 25..400 becomes 100.
    dm = base;
    dm.priv.ZoomCheck = 1;
    dm.priv.env.RVOutputPaperSize = 8;
    dm.priv.lpOutputPaper = 8;
    dm.dm.dmPaperSize = 70;  // A6 onto A3: more than 400 %?
    dm = Validated(dm);
    // In numbers w is 298 and h is 294, so the fit is 294, which lies within 25..400 and is kept.
    LONG w = (29700 - 848) * 100 / (10500 - 848);
    LONG h = (42000 - 848) * 100 / (14800 - 848);
    LONG fit = w < h ? w : h;
    EXPECT_EQ(+dm.priv.Zoom, fit > 400 ? 100 : fit);

    // Without zoom the zoom is 100.
    dm = base;
    dm.priv.Zoom = 250;
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.Zoom, 100);
}

TEST_F(DrvValidate, BindingMarginZoom)
{
    DRVDEVMODE dm = base;
    dm.priv.ZoomCheck = 1;
    dm.priv.lpOutputPaper = 9;
    dm.priv.env.BindMargin_Check = 1;
    dm.priv.env.Layout_Check2 = 1;
    dm.priv.env.lpMarginMode = 2;
    // Counted in millimetres: 20 takes 2000 hundredths off the width below. bMargin does not enter
    // the expected value.
    dm.priv.env.fMargin = 20;
    dm.priv.env.bMargin = 10;
    dm.priv.env.lpBindMargin = 1;  // left side: taken from the width
    dm = Validated(dm);
    const LONG a = 21000 - 848, c = 29700 - 848;
    // Only the width shrinks, so it decides: 18152 * 100 / 20152 = 90 against 100 for the length.
    const LONG e = a - 2000, g = c;
    LONG want = e * 100 / a < g * 100 / c ? e * 100 / a : g * 100 / c;
    EXPECT_EQ(+dm.priv.Zoom, want);
}

TEST_F(DrvValidate, OutputPaperFollowsThePaper)
{
    DRVDEVMODE dm = base;
    dm.priv.ZoomCheck = 1;
    // With this value the output paper follows the paper: the 9 set in the next line gives way to
    // 11, which is A5 and 1480 wide.
    dm.priv.env.RVOutputPaperSize = 257;
    dm.priv.lpOutputPaper = 9;
    dm.dm.dmPaperSize = 11;
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.lpOutputPaper, 11);
    EXPECT_EQ(+dm.priv.env.sOutputPaperWidth, 1480);

    // A standard output paper takes bit 0x1000 from the paper.
    dm = base;
    dm.priv.ZoomCheck = 1;
    // The paper is plain 9 without the bit, so the output paper loses it as well: 4105 becomes 9.
    dm.priv.lpOutputPaper = static_cast<SHORT>(9 | 0x1000);
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.lpOutputPaper, 9);

    // A custom output paper takes its size from the user paper entry.
    dm = base;
    dm.priv.ZoomCheck = 1;
    // The first of the user paper codes, index 1 in iUserPaperIndex.
    dm.priv.lpOutputPaper = 513;
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.env.UDMediaWidth, 8267 * 2540 / 1000 / 10);
    EXPECT_EQ(+dm.priv.env.sOutputPaperWidth, 8267 * 2540 / 1000 / 10);
    EXPECT_EQ(+dm.priv.env.rcOutputAreaMm.left, 424);
}

TEST_F(DrvValidate, CopiesOverlayAndSource)
{
    DRVDEVMODE dm = base;
    dm.dm.dmCopies = 5000;
    dm.priv.lpOverlay = 2;
    dm.dm.dmDefaultSource = 258;
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmCopies, 999);
    EXPECT_EQ(+dm.priv.lpOverlay, 1);
    // The source is not only accepted in the public part but also carried over into the private
    // one.
    EXPECT_EQ(+dm.priv.env.sPaperSource, 258);

    dm = base;
    dm.dm.dmCopies = -3;
    dm.priv.lpOverlay = 3;
    // 10 characters and the terminator at 2 bytes each. With this name the overlay goes back to 1,
    // whereas the path in the next case keeps it at 2.
    std::memcpy(dm.priv.szOverlayFile, u"HV_DEFAULT", 22);
    dm = Validated(dm);
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(+dm.priv.lpOverlay, 1);

    dm = base;
    dm.priv.lpOverlay = 2;
    // 14 characters and the terminator make 30 bytes; each doubled backslash is one character.
    std::memcpy(dm.priv.szOverlayFile, u"C:\\forms\\a.ztf", 30);
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.lpOverlay, 2);

    // An overlay name without terminator is read within its field.
    dm = base;
    dm.priv.lpOverlay = 2;
    // Fills the last element too, so a search for the terminator has to stop at the end of the
    // array.
    for (WCHAR& c : dm.priv.szOverlayFile)
        c = u'x';
    dm = Validated(dm);
    EXPECT_EQ(+dm.priv.lpOverlay, 2);
}

TEST_F(DrvValidate, WithoutDatabaseOnlyTheHeader)
{
    DRVDEVMODE dm = base;
    // The version is corrected even though the call fails for want of a database, but the copies
    // stay at 5000, because the limit of 999 cannot be looked up.
    dm.dm.dmDriverVersion = 0;
    dm.dm.dmCopies = 5000;
    EXPECT_FALSE(bValidateDevmode(nullptr, &dm, nullptr));
    EXPECT_EQ(+dm.dm.dmDriverVersion, 0x8257);
    EXPECT_EQ(+dm.dm.dmCopies, 5000);
    EXPECT_FALSE(bValidateDevmode(pdb, nullptr, nullptr));
}

TEST(DrvPaperCodes, Helpers)
{
    EXPECT_TRUE(bIsPaperAlias(332));
    EXPECT_TRUE(bIsPaperAlias(14670));
    EXPECT_FALSE(bIsPaperAlias(330));
    BOOL alias = TRUE;
    SHORT baseCode = 0;
    vGetPaperAliasBase(2381, &alias, &baseCode);
    EXPECT_TRUE(alias);
    EXPECT_EQ(baseCode, 5);
    // A marker that shows the base code is left alone when the code is no alias; only the flag is
    // written.
    baseCode = 77;
    vGetPaperAliasBase(9, &alias, &baseCode);
    EXPECT_FALSE(alias);
    EXPECT_EQ(baseCode, 77);
    // Both results are optional, so this call only has to return.
    vGetPaperAliasBase(332, nullptr, nullptr);

    // User paper codes are 256 and 513 to 521. The second list tests the neighbours on both sides
    // of each range.
    for (SHORT code : {256, 513, 517, 521})
        EXPECT_TRUE(bIsUserPaperCode(code)) << code;
    for (SHORT code : {255, 257, 512, 522, 9})
        EXPECT_FALSE(bIsUserPaperCode(code)) << code;
    // Codes 513 to 521 map to index 1 to 9, which is the code less 512, and 256 is index 10. 0
    // means no user paper.
    EXPECT_EQ(iUserPaperIndex(513), 1);
    EXPECT_EQ(iUserPaperIndex(521), 9);
    EXPECT_EQ(iUserPaperIndex(256), 10);
    EXPECT_EQ(iUserPaperIndex(512), 0);
    EXPECT_EQ(wUserPaperCode(1), 513);
    EXPECT_EQ(wUserPaperCode(2), 514);
    EXPECT_EQ(wUserPaperCode(9), 521);
    EXPECT_EQ(wUserPaperCode(10), 256);
    // An index outside 1..10 gives the code of index 1, so turning it back with iUserPaperIndex
    // yields 1 and not the index that went in.
    EXPECT_EQ(wUserPaperCode(0), 513);
    EXPECT_EQ(wUserPaperCode(11), 513);
}

TEST(DrvPaperCodes, OptionLookups)
{
    OPTIONDB* pdb = pOpenOptionDB(1);
    EXPECT_EQ(iPaperOptionIndex(pdb, 8), 0);
    EXPECT_EQ(iPaperOptionIndex(pdb, 9), 1);
    EXPECT_EQ(iPaperOptionIndex(pdb, 512), 38);
    // An unknown paper gives 0 just like paper 8, the first option, so a result of 0 does not
    // prove that the paper exists.
    EXPECT_EQ(iPaperOptionIndex(pdb, 999), 0);
    SHORT out = 0;
    // Unlike iPaperOptionIndex this lookup reports a miss, with 0xFFFF. The calls here also show
    // that the work array and the result pointer may each be null.
    EXPECT_EQ(wFindOptionIndex(pdb, nullptr, 27, 258, &out, 1), 3);
    EXPECT_EQ(out, 258);
    LONG work[16] = {};
    EXPECT_EQ(wFindOptionIndex(pdb, work, 27, 4, nullptr, 1), 6);
    EXPECT_EQ(wFindOptionIndex(pdb, work, 27, 5, nullptr, 1), 0xFFFF);
    // The upper end itself is allowed. A value outside is not moved to the nearest end but
    // replaced: 401 and 24 both give 100.
    EXPECT_EQ(lClampToRange(pdb, 26, 400), 400);
    EXPECT_EQ(lClampToRange(pdb, 26, 401), 100);
    EXPECT_EQ(lClampToRange(pdb, 26, 24), 100);
    EXPECT_EQ(lClampToRange(pdb, 56, -2), -2);
    vCloseOptionDB(pdb);
}

}  // namespace
