// The font substitution table and the tab-text font geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rx/handles.h"
#include "rxtest.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/fontsubst.h"

namespace {

// An array rather than a pointer, so that sizeof counts the terminator when the name is copied.
const char16_t kPrinter[] = u"RX Font Printer";

class FontSubst : public ::testing::Test {
protected:
    // Saves a list under the printer's name, which sBuildFontSubstitution later finds through the
    // device name in priv. Pair 0 leads to a known resident font, pair 1 to one not in the table,
    // and pair 2 to a font with a symbol set of its own.
    void SetUp() override
    {
        std::memset(&priv, 0, sizeof(priv));
        std::memcpy(priv.dmPublic.dmDeviceName, kPrinter, sizeof(kPrinter));
        priv.dmPublic.dmDriverVersion = DRV_DRIVER_VERSION;
        priv.FontUseFlg = 1;
        // The stamp is in place, so the check keeps the lists written here.
        ASSERT_TRUE(bWriteDriverVersion(kPrinter, DRV_DRIVER_VERSION));
        REGENTRYLIST rows = {};
        ASSERT_TRUE(bBuildFontSubstRegEntries(&rows));
        FONTSUBSTLIST* p = pAllocFontSubstList();
        p->wCount = 3;
        std::memcpy(p->pPairs[0].szTrueType, u"Arial", 12);
        std::memcpy(p->pPairs[0].szDevice, u"Times New Roman", 32);
        std::memcpy(p->pPairs[1].szTrueType, u"Mystery", 16);
        std::memcpy(p->pPairs[1].szDevice, u"No Such Font", 26);
        std::memcpy(p->pPairs[2].szTrueType, u"Dingbats", 18);
        std::memcpy(p->pPairs[2].szDevice, u"ITC Zapf Dingbats", 36);
        ASSERT_TRUE(bSaveFontSubstList(p, &rows, kPrinter));
        vFreeFontSubstList(&p);
        vFreeFontSubstRegEntries(&rows);
    }
    rxtest::TempRoot root;
    PRIVATEDEVMODE priv;
};

TEST_F(FontSubst, Pcl5CommandsOfTheResidentFont)
{
    priv.lpPDLType = 1;
    BYTE* pTable = nullptr;
    const SHORT n = sBuildFontSubstitution(&priv, &pTable);
    ASSERT_EQ(n, 3);
    ASSERT_NE(pTable, nullptr);
    EXPECT_STREQ(pFontSubstText(pTable, n, 0, 0), "Arial");
    // Text 0 is the TrueType name, text 1 the regular style and text 4 bold italic. In the command
    // 19U selects the symbol set, 1p proportional spacing, 0s upright or 1s italic, 0b or 3b the
    // weight, and 16901T the typeface.
    EXPECT_STREQ(pFontSubstText(pTable, n, 0, 1), "\x1B(19U\x1B(s1p0s0b16901T");
    EXPECT_STREQ(pFontSubstText(pTable, n, 0, 4), "\x1B(19U\x1B(s1p1s3b16901T");
    const FONTSUBSTENTRY* pEntry = reinterpret_cast<const FONTSUBSTENTRY*>(pTable);
    EXPECT_EQ(pEntry[0].sSymbolSet, 0);
    EXPECT_EQ(pEntry[0].sCharset, 0);
    // Entries hold handles, and the accessor returns the memory the handle stands for, not a copy.
    EXPECT_EQ(RxPointerFromHandle(pEntry[0].ahText[1]), pFontSubstText(pTable, n, 0, 1));
    // A resident font not in the table leaves its entry empty but counts.
    EXPECT_EQ(pEntry[1].ahText[0], 0u);
    // For an entry without text the accessor gives an empty string, not null.
    EXPECT_STREQ(pFontSubstText(pTable, n, 1, 0), "");
    EXPECT_STREQ(pFontSubstText(pTable, n, 2, 1), "\x1B(14L\x1B(s1p0s0b45101T");
    // The block is n x 184 bytes.
    EXPECT_STREQ(pFontSubstText(pTable, n, 2, 4), "\x1B(14L\x1B(s1p0s0b45101T");
    vFreeFontSubstitution(&pTable, n);
    EXPECT_EQ(pTable, nullptr);
}

TEST_F(FontSubst, PclXlNamesAndSymbolSets)
{
    priv.lpPDLType = 2;
    BYTE* pTable = nullptr;
    const SHORT n = sBuildFontSubstitution(&priv, &pTable);
    ASSERT_EQ(n, 3);
    // Names are padded with blanks to 16 characters; a style such as BdIt takes the last four.
    EXPECT_STREQ(pFontSubstText(pTable, n, 0, 1), "TimesNewRmn     ");
    EXPECT_STREQ(pFontSubstText(pTable, n, 0, 4), "TimesNewRmn BdIt");
    const FONTSUBSTENTRY* pEntry = reinterpret_cast<const FONTSUBSTENTRY*>(pTable);
    // A symbol set's value is its number times 32 plus its letter's code less 64: 19U gives 608 +
    // 21 = 629, and 14L gives 448 + 12 = 460. The PCL 5 table leaves this field 0.
    EXPECT_EQ(pEntry[0].sSymbolSet, 629);
    EXPECT_EQ(pEntry[2].sSymbolSet, 460);
    EXPECT_EQ(pEntry[2].sCharset, 2);
    vFreeFontSubstitution(&pTable, n);
}

TEST_F(FontSubst, OffOrMissing)
{
    // A start value other than null shows that the call clears the pointer even when it builds
    // nothing.
    BYTE* pTable = reinterpret_cast<BYTE*>(1);
    priv.FontUseFlg = 0;
    EXPECT_EQ(sBuildFontSubstitution(&priv, &pTable), 0);
    EXPECT_EQ(pTable, nullptr);
    priv.FontUseFlg = 1;
    priv.dmPublic.dmDeviceName[0] = 0;
    EXPECT_EQ(sBuildFontSubstitution(&priv, &pTable), 0);
    EXPECT_EQ(sBuildFontSubstitution(nullptr, &pTable), 0);
    // A printer whose list is empty.
    std::memcpy(priv.dmPublic.dmDeviceName, u"Empty", 12);
    ASSERT_TRUE(bWriteDriverVersion(u"Empty", DRV_DRIVER_VERSION));
    REGENTRYLIST rows = {};
    ASSERT_TRUE(bBuildFontSubstRegEntries(&rows));
    // No pair is added before saving, so the stored list is empty and the build answers as it does
    // when switched off.
    FONTSUBSTLIST* p = pAllocFontSubstList();
    ASSERT_TRUE(bSaveFontSubstList(p, &rows, u"Empty"));
    vFreeFontSubstList(&p);
    vFreeFontSubstRegEntries(&rows);
    EXPECT_EQ(sBuildFontSubstitution(&priv, &pTable), 0);
    EXPECT_EQ(pTable, nullptr);
}

TEST(TabText, AlignmentAndFont)
{
    // First arguments 1 and 2 mirror each other: left and right swap for positions 1 and 3, while
    // position 2 stays centred.
    EXPECT_EQ(uTabTextAlign(1, 1), RV_TA_RIGHT);
    EXPECT_EQ(uTabTextAlign(2, 1), RV_TA_LEFT);
    EXPECT_EQ(uTabTextAlign(1, 3), RV_TA_LEFT);
    EXPECT_EQ(uTabTextAlign(2, 3), RV_TA_RIGHT);
    EXPECT_EQ(uTabTextAlign(1, 2), RV_TA_CENTER);
    EXPECT_EQ(uTabTextAlign(3, 2), RV_TA_CENTER);

    TABFONTSPEC f;
    // A Shift-JIS face drawn in orientation 3: the at-sign form, turned.
    vComputeTabFont(1, u"ＭＳ ゴシック", 12, 4, 3, 128, 600, &f);
    EXPECT_EQ(std::u16string(f.szFace), u"@ＭＳ ゴシック");
    // Angles are in tenths of a degree, as GDI takes them, so 2700 is 270 degrees.
    EXPECT_EQ(f.lEscapement, 2700);
    EXPECT_EQ(f.lOrientation, 2700);
    // Points become device units, rounded: 7236 / 72 = 100. The minus sign asks GDI for the
    // character height rather than the cell height.
    EXPECT_EQ(f.lHeight, -((12 * 600 + 36) / 72));
    EXPECT_EQ(f.lWeight, 700);
    EXPECT_EQ(f.bItalic, 1);
    EXPECT_EQ(f.bCharset, 128);
    // Drawn upright, a Shift-JIS face loses its at-sign again, and style 1 sets no bold weight.
    vComputeTabFont(2, u"@ＭＳ ゴシック", 10, 1, 1, 128, 300, &f);
    EXPECT_EQ(std::u16string(f.szFace), u"ＭＳ ゴシック");
    EXPECT_EQ(f.lEscapement, 0);
    EXPECT_EQ(f.lWeight, 0);
    // Other faces are used as given.
    vComputeTabFont(3, u"@Arial", 9, 3, 2, 0, 96, &f);
    EXPECT_EQ(std::u16string(f.szFace), u"@Arial");
    EXPECT_EQ(f.lEscapement, 1800);
    EXPECT_EQ(f.bItalic, 1);
    LONG x = 0;
    LONG y = 0;
    vTabTextOrigin(2, &x, &y);
    EXPECT_EQ(x, 3300);
    EXPECT_EQ(y, 2500);

    char cmd[8];
    // A buffer too small gives FALSE and an empty string, not a cut command. TRUE with an empty
    // string, as below, means the font lacks that style.
    EXPECT_FALSE(bPcl5FontCommand(&g_ResidentFonts[0], 0, cmd, sizeof(cmd)));
    EXPECT_STREQ(cmd, "");
    char full[64];
    EXPECT_TRUE(bPcl5FontCommand(&g_ResidentFonts[6], 0, full, sizeof(full)));  // no regular style
    EXPECT_STREQ(full, "");
}

}  // namespace
