// The pages' computations on a block built from the default DEVMODE.
#include <string>
#include <utility>

#include "engine/resolve.h"
#include "engine_fixture.h"
#include "pages/pagecalc.h"
#include "rx/wstr.h"
#include "settings/optiondb.h"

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

TEST_F(PageCalc, CopiesStayInRange)
{
    struct Case {
        SHORT copies, output, expected;
    };
    const SHORT max = pBlock->Copies.sMax;
    for (Case c : {Case{0, 2, 1}, Case{5, 2, 5}, Case{static_cast<SHORT>(max + 1), 2, max}, Case{7, 1, 1}}) {
        pBlock->Copies.sCurrent = c.copies;
        if (pBlock->lpOutput != nullptr)
            pBlock->lpOutput->sCurrent = c.output;
        vClampCopies(nullptr, pBlock, TRUE);
        EXPECT_EQ(pBlock->Copies.sCurrent, c.expected) << c.copies << " output " << c.output;
    }
}

TEST_F(PageCalc, LayoutWordsFollowTheCheckBoxes)
{
    struct Case {
        SHORT layout2, nup, booklet, pod, podNup, check, select;
    };
    for (Case c : {Case{1, 1, 0, 0, 0, 1, 1}, Case{1, 0, 1, 0, 0, 1, 2}, Case{1, 0, 0, 1, 1, 0, 0},
                   Case{0, 1, 1, 1, 1, 1, 1}, Case{0, 1, 1, 1, 0, 0, 0}}) {
        pBlock->Layout_Check2.sCurrent = c.layout2;
        pBlock->Nup_Check.sCurrent = c.nup;
        pBlock->Booklet_Check.sCurrent = c.booklet;
        pBlock->POD_Check.sCurrent = c.pod;
        pBlock->POD_Nup_Check.sCurrent = c.podNup;
        vDeriveLayoutMode(pBlock);
        EXPECT_EQ(pBlock->Layout_Check.sCurrent, c.check);
        ASSERT_NE(pBlock->lpLayout_Select, nullptr);
        EXPECT_EQ(pBlock->lpLayout_Select->sCurrent, c.select);
    }
    ASSERT_NE(pBlock->lpBorder, nullptr);
    ASSERT_NE(pBlock->lpBorder2, nullptr);
    EXPECT_EQ(pBlock->lpBorder->sCurrent, pBlock->lpBorder2->sCurrent);
}

TEST_F(PageCalc, ZoomAfterAChange)
{
    pBlock->BindMargin_Check.sCurrent = 0;
    pBlock->POD_BindMargin_Check.sCurrent = 0;
    Set(111, 5);
    Set(114, 257);
    pBlock->Zoom.sCurrent = 50;
    vUpdateZoomForChange(nullptr, pBlock, 114);
    EXPECT_EQ(pBlock->ZoomCheck.sCurrent, 0);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 100);
    Set(114, 5);   // the same paper: exactly 100
    vUpdateZoomForChange(nullptr, pBlock, 114);
    EXPECT_EQ(pBlock->ZoomCheck.sCurrent, 1);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 100);
    pBlock->Zoom.sCurrent = 77;   // a staple change leaves the zoom alone
    vUpdateZoomForChange(nullptr, pBlock, 130);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 77);
}

TEST_F(PageCalc, UserPaperMarginsSplitTheExcessAndKeepTheSourceMinimum)
{
    const LONG* g = pUserPaperGeometry(pBlock, 111);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(pUserPaperGeometry(pBlock, 120), nullptr);
    ComputePaperMargins(pBlock, 111, 5);   // no user paper: nothing happens
    EXPECT_EQ(g[0], 0);
    ComputePaperMargins(pBlock, 111, 256);
    EXPECT_GT(g[0], 0);
    LONG least[4] = {};
    pGetUserSizeMargins(least, pBlock->lpMediaSource->sCurrent, pBlock->lpSourceUnit->sCurrent);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(g[2 + i], least[i]);
}

TEST_F(PageCalc, BindingMarginClamp)
{
    SHORT fMax = 0, fMin = 0, bMax = 0, bMin = 0, f = 99, b = 99;
    pBlock->BindMargin_Check.sCurrent = 0;
    pBlock->POD_BindMargin_Check.sCurrent = 0;
    EXPECT_EQ(dwClampBindingMargins(pBlock, &fMax, &fMin, &bMax, &bMin, &f, &b), 0u);
    EXPECT_EQ(fMax, pBlock->fMargin.sMax);
    EXPECT_EQ(bMin, pBlock->bMargin.sMin);
    EXPECT_EQ(f, 99);   // not applying: values untouched

    // Applying, with a front margin far beyond any room beside the page.
    pBlock->BindMargin_Check.sCurrent = 1;
    pBlock->Layout_Check2.sCurrent = 1;
    ASSERT_NE(pBlock->lpMarginMode, nullptr);
    pBlock->lpMarginMode->sCurrent = 2;
    pBlock->MarginEqual_Check.sCurrent = 0;
    f = pBlock->fMargin.sMax;
    b = pBlock->bMargin.sMin;
    const DWORD bits = dwClampBindingMargins(pBlock, &fMax, &fMin, &bMax, &bMin, &f, &b);
    EXPECT_LE(fMax, pBlock->fMargin.sMax);
    EXPECT_GE(fMax, fMin);
    EXPECT_LE(f, fMax);
    if (fMax != pBlock->fMargin.sMax)
        EXPECT_TRUE(bits & BINDMARGIN_FRONT_VALUE);
}

TEST_F(PageCalc, CustomSizeRangeOnlyJudgesUserPapers)
{
    Set(111, 5);
    Set(114, 257);
    EXPECT_TRUE(bIsCustomSizeInRange(nullptr, pBlock));
}

TEST_F(PageCalc, EntryCheckOnlyReportsInCheckMode)
{
    Set(802, 1);   // tray 258 does not exist with source unit 1
    vComputeControlEnableStates(nullptr, pBlock);
    PAGEENTRYCHECK check{};
    vResetEntryCheck(pBlock, &check);
    Set(2407, 258);
    vSaveEntryValues(pBlock, &check);
    ASSERT_TRUE(ResolveEntryConstraints(nullptr, pBlock, &check, 1));
    EXPECT_EQ(check.alFlags[0], 1);
    EXPECT_EQ(ItemCurrentValue(2407), 258);
    ASSERT_TRUE(ResolveEntryConstraints(nullptr, pBlock, &check, 2));
    EXPECT_NE(ItemCurrentValue(2407), 258);
    vRestoreEntryValues(pBlock, &check);
    EXPECT_EQ(ItemCurrentValue(2407), 258);
}

}  // namespace

namespace {

class SetupCalc : public enginefx::EngineFixture {};

TEST_F(SetupCalc, TheExcessOfAUserPaperIsSplitAndRaisedToTheLeastMargins)
{
    struct Case {
        LONG size, printable, leastFirst, leastSecond, first, second;
    };
    const Case cases[] = {
        {30000, 29000, 0, 0, 500, 500},   // 300 mm on 290.0 mm: 5.00 and 5.00
        {30003, 30000, 0, 0, 2, 1},       // 0.03 mm: 0.02 and 0.01
        {20000, 29000, 0, 0, 0, 0},       // fits: no margin of its own
        {30000, 29000, 600, 420, 600, 500},
    };
    for (const Case& c : cases) {
        LONG a = -1, b = -1;
        vSplitPaperExcess(c.size, c.printable, c.leastFirst, c.leastSecond, &a, &b);
        EXPECT_EQ(a, c.first) << c.size << " on " << c.printable;
        EXPECT_EQ(b, c.second) << c.size << " on " << c.printable;
    }
}

TEST_F(SetupCalc, TheBindingMarginZoomTakesTheLargerBackMarginForTwoSides)
{
    Set(111, 9);     // A4 to A4, portrait, binding on the left
    Set(114, 257);
    ASSERT_NE(pBlock->lpOrientation, nullptr);
    pBlock->lpOrientation->sCurrent = 1;
    pBlock->Nup_Check.sCurrent = 0;
    pBlock->POD_Nup_Check.sCurrent = 0;
    ASSERT_NE(pBlock->lpBindMargin, nullptr);
    pBlock->lpBindMargin->sCurrent = 1;
    LONG w = 0, l = 0;
    vGetPrintableSize(pBlock, 9, &w, &l);
    ASSERT_GT(w, 2000);
    struct Case {
        SHORT type, front, back;
        LONG margin;   // 0.01 mm taken
    };
    for (const Case c : {Case{1, 20, 30, 2000}, Case{2, 20, 30, 3000}, Case{3, 20, 30, 3000}, Case{2, 30, 20, 3000},
                         Case{3, 10, 10, 1000}}) {
        pBlock->lpPRNType->sCurrent = c.type;
        pBlock->fMargin.sCurrent = c.front;
        pBlock->bMargin.sCurrent = c.back;
        WORD margin = 0, zoom = 0;
        LONG w0 = 0, l0 = 0, w1 = 0, l1 = 0;
        vComputeBindingMarginZoom(pBlock, &margin, &zoom, &w0, &l0, &w1, &l1);
        EXPECT_EQ(margin, c.margin / 100) << "type " << c.type;
        EXPECT_EQ(w0, w);
        EXPECT_EQ(w1, w - c.margin);
        LONG expect = (w - c.margin) * 100 / w;
        if (expect < pBlock->Zoom.sMin)
            expect = pBlock->Zoom.sMin;
        EXPECT_EQ(zoom, expect) << "type " << c.type;
        vComputeMarginZoom(pBlock);
        EXPECT_EQ(pBlock->Zoom.sCurrent, expect);
    }
    // Every output may be left out.
    vComputeBindingMarginZoom(pBlock, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A full-bleed original (bit 0x1000) measures its output paper as the
// full-bleed member of that paper's family, as the paper zoom does.
TEST_F(SetupCalc, TheBindingMarginZoomOfAFullBleedOriginalMeasuresTheFullBleedOutput)
{
    constexpr SHORT kA4 = 9, kFullBleedA4 = 9 + 4096;
    LONG wA4 = 0, lA4 = 0, wFull = 0, lFull = 0;
    vGetPrintableSize(pBlock, kA4, &wA4, &lA4);
    vGetPrintableSize(pBlock, kFullBleedA4, &wFull, &lFull);
    ASSERT_GT(wFull, wA4);  // full bleed prints nearer the edge
    ASSERT_NE(pBlock->lpMediaSize, nullptr);
    pBlock->lpMediaSize->sCurrent = kFullBleedA4;
    pBlock->lpOutputPaper->sCurrent = kA4;
    pBlock->lpOrientation->sCurrent = 1;
    pBlock->lpBindMargin->sCurrent = 1;
    pBlock->lpPRNType->sCurrent = 1;
    pBlock->fMargin.sCurrent = 10;
    LONG w0 = 0, l0 = 0, w1 = 0, l1 = 0;
    vComputeBindingMarginZoom(pBlock, nullptr, nullptr, &w0, &l0, &w1, &l1);
    EXPECT_EQ(w1, wFull - 1000);
    EXPECT_EQ(l1, lFull);
}

TEST_F(SetupCalc, OutputSameAsOriginalSwitchesTheZoomOff)
{
    for (SHORT original : {SHORT(9), SHORT(8), SHORT(11)}) {
        Set(111, original);
        Set(114, 257);
        pBlock->Zoom.sCurrent = 61;
        pBlock->BindMargin_Check.sCurrent = 0;
        pBlock->POD_BindMargin_Check.sCurrent = 0;
        vUpdateZoomForChange(nullptr, pBlock, 111);
        EXPECT_EQ(pBlock->ZoomCheck.sCurrent, 0);
        EXPECT_EQ(pBlock->Zoom.sCurrent, 100);
    }
    // A4 to A4 is exactly 100.
    Set(111, 9);
    Set(114, 9);
    vUpdateZoomForChange(nullptr, pBlock, 114);
    EXPECT_EQ(pBlock->ZoomCheck.sCurrent, 1);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 100);
}

}  // namespace

// ---- the per-page entry check ----

class EntryCheck : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        pBlock->InterSheetListData_nCurrent = 1;
        if (pCurrentPageListEntry(pBlock) == nullptr)
            GTEST_SKIP() << "no per-page lists in this model";
        pBlock->InterSheet_Check.sCurrent = 1;
        vComputeControlEnableStates(nullptr, pBlock);
    }
};

TEST_F(EntryCheck, ARefusedTrayBecomesTheFirstAllowedAndTheMediaFollow)
{
    Set(802, 1);   // source unit 1: tray 258 is not there
    Set(2407, 258);
    PAGEENTRYCHECK check{};
    vResetEntryCheck(pBlock, &check);
    ASSERT_TRUE(ResolveEntryConstraints(nullptr, pBlock, &check, 2));
    ASSERT_EQ(check.alFlags[0], 1);
    const SHORT tray = ItemCurrentValue(2407);
    EXPECT_NE(tray, 258);
    EXPECT_EQ(check.asReplacement[0], tray);
    // The first allowed tray in list order.
    for (SHORT i = 0; i < OptionCount(2407); ++i)
        if (OptionState(2407, static_cast<WORD>(i)) == 1) {
            EXPECT_EQ(OptionValue(2407, static_cast<WORD>(i)), tray);
            break;
        }
}

// The entries of the list in use whose tray the printer no longer has take
// the first tray allowed, each named as an adjustment of its entry, and are
// no longer shown grey (a job prints them as the notice says); the rest of
// each entry, the other entries and the working values stay; a second fit
// finds nothing; a list not in use is left alone.
TEST_F(EntryCheck, AListIsFittedToThePrinterAndEachChangeIsNamedWithItsEntry)
{
    Set(802, 1);   // source unit 1: trays 258 and 259 are not there
    vComputeControlEnableStates(nullptr, pBlock);
    PAGERECORD* pages = pBlock->InterSheetListData_Entries;
    pBlock->InterSheetListData_PageListNum = 3;
    const SHORT trays[3] = {258, 7, 259};
    for (int i = 0; i < 3; ++i) {
        pages[i] = PAGERECORD{};
        pages[i].szPage[0] = static_cast<WCHAR>(u'2' + i);
        pages[i].sTray = trays[i];
        pages[i].sType = 0;
        pages[i].sPaperColor = 5;
        pages[i].wStat = trays[i] == 7 ? 1 : 4;   // as the sheet shows them: the refused ones grey
    }
    const SHORT trayBefore = ItemCurrentValue(2407), typeBefore = ItemCurrentValue(2405);
    RESOLVECONTEXT c{};
    ASSERT_TRUE(bCreateResolveContext(&c));
    EXPECT_EQ(FitPageListToPrinter(pBlock, &c), 2);
    ASSERT_EQ(c.cAdjustments, 2);
    for (int k = 0; k < 2; ++k) {
        const ADJUSTMENT& a = c.pAdjustments[k];
        const int entry = k == 0 ? 1 : 3;
        EXPECT_EQ(a.sCause, ADJUST_CAUSE_PAGE_ENTRY);
        EXPECT_EQ(a.wSpare, entry);
        EXPECT_EQ(a.wItem, 2407);
        EXPECT_EQ(a.sTarget, pages[entry - 1].sTray);
        EXPECT_NE(a.sTarget, trays[entry - 1]);
    }
    EXPECT_EQ(pages[1].sTray, 7);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].wStat, 1) << "entry " << i + 1;
        EXPECT_EQ(pages[i].sType, 0);
        EXPECT_EQ(pages[i].sPaperColor, 5);
        EXPECT_EQ(pages[i].szPage[0], static_cast<WCHAR>(u'2' + i));
    }
    EXPECT_EQ(ItemCurrentValue(2407), trayBefore);   // the working values are put back
    EXPECT_EQ(ItemCurrentValue(2405), typeBefore);
    // The list of the store follows.
    EXPECT_EQ(pCurrentPageListEntry(pBlock)->pPages[0].sTray, pages[0].sTray);
    EXPECT_EQ(pCurrentPageListEntry(pBlock)->pPages[0].wStat, 1);
    EXPECT_EQ(FitPageListToPrinter(pBlock, &c), 0);
    EXPECT_EQ(c.cAdjustments, 2);
    // A list the job does not use is left as it is.
    pages[0].sTray = 258;
    pBlock->InterSheet_Check.sCurrent = 0;
    EXPECT_EQ(FitPageListToPrinter(pBlock, &c), 0);
    EXPECT_EQ(pages[0].sTray, 258);
    vFreeResolveContext(&c);
}

TEST_F(EntryCheck, StapleStopFollowsTheDocumentsStapleCheckForValue100)
{
    struct Case { SHORT staple; SHORT docCheck; LONG flagged; };
    int ran = 0;
    for (Case c : {Case{100, 1, 0}, Case{100, 0, 1}, Case{11, 1, 1}}) {
        Set(2413, c.staple);
        if (ItemCurrentValue(2413) != c.staple)
            continue;   // the model has no such staple value
        ++ran;
        pBlock->Staple_Check.sCurrent = c.docCheck;
        pBlock->InterSheetListStapleStop.sCurrent = 1;
        PAGEENTRYCHECK check{};
        vResetEntryCheck(pBlock, &check);
        ResolveEntryConstraints(nullptr, pBlock, &check, 1);
        EXPECT_EQ(check.alFlags[3], c.flagged) << c.staple << "/" << c.docCheck;
        EXPECT_EQ(pBlock->InterSheetListStapleStop.sCurrent, 1);   // check mode changes nothing
        if (c.flagged == 1) {
            vResetEntryCheck(pBlock, &check);
            ResolveEntryConstraints(nullptr, pBlock, &check, 2);
            EXPECT_EQ(pBlock->InterSheetListStapleStop.sCurrent, 0);
        }
    }
    EXPECT_EQ(ran, 3);
}

// An entry's own staple (a position, or the job's position) and punching
// ask the printer for the finisher and the punch kit: without the unit the
// entry is fitted (its staple or punch taken off, each change named with its
// entry), whatever the state of the entry's controls; with the units there,
// and for an entry that follows the document or asks for none, nothing
// changes.
TEST_F(EntryCheck, AnEntrysOwnStapleAndPunchFollowTheUnits)
{
    struct Case {
        const char* what;
        SHORT finisher, punchKit;   // 804 and 828: 2 installed, 1 not
        SHORT staple, punch;        // the entry's
        WORD changedItem;           // 0: nothing changes
    };
    const Case cases[] = {
        {"a staple position, no finisher", 1, 1, 1, 11, 2413},
        {"the job's staple position, no finisher", 1, 1, 12, 11, 2413},
        {"punching, no punch kit", 2, 1, 11, 12, 2415},
        {"a staple position, the finisher there", 2, 1, 1, 11, 0},
        {"punching, the punch kit there", 2, 2, 11, 12, 0},
        {"staple and punch off, no units", 1, 1, 11, 11, 0},
        {"staple as the document, no finisher", 1, 1, 100, 11, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Set(804, k.finisher);
        Set(828, k.punchKit);
        vComputeControlEnableStates(nullptr, pBlock);
        PAGERECORD* pages = pBlock->InterSheetListData_Entries;
        pBlock->InterSheetListData_PageListNum = 1;
        pages[0] = PAGERECORD{};
        pages[0].szPage[0] = u'2';
        pages[0].sTray = 7;
        pages[0].sType = 0;
        pages[0].sStaple = k.staple;
        pages[0].sPunch = k.punch;
        pages[0].wStat = 1;
        // The entry's controls off, as the sheet has them where the model
        // offers neither.
        SetControlEnabled(2413, 0);
        SetControlEnabled(2415, 0);
        RESOLVECONTEXT c{};
        ASSERT_TRUE(bCreateResolveContext(&c));
        struct Freed {
            RESOLVECONTEXT* p;
            ~Freed() { vFreeResolveContext(p); }
        } freed{&c};
        const SHORT changed = FitPageListToPrinter(pBlock, &c);
        if (k.changedItem == 0) {
            EXPECT_EQ(changed, 0);
            EXPECT_EQ(pages[0].sStaple, k.staple);
            EXPECT_EQ(pages[0].sPunch, k.punch);
        } else {
            EXPECT_GE(changed, 1);
            bool named = false;
            for (WORD i = 0; i < c.cAdjustments; ++i)
                named = named || (c.pAdjustments[i].wItem == k.changedItem &&
                                  c.pAdjustments[i].sCause == ADJUST_CAUSE_PAGE_ENTRY && c.pAdjustments[i].wSpare == 1);
            EXPECT_TRUE(named);
            const SHORT now = k.changedItem == 2413 ? pages[0].sStaple : pages[0].sPunch;
            EXPECT_NE(now, k.changedItem == 2413 ? k.staple : k.punch);
            // What it takes asks for no unit: off, or as the document (whose
            // own staple and punch the units keep off).
            EXPECT_TRUE(now == 11 || now == 100) << now;
            // The notice names it with its entry.
            WCHAR text[4096] = {}, title[64] = {};
            ASSERT_TRUE(bInitialResolveNoticeText(pBlock, &c, TRUE, text, 4096, title, 64));
            LPCWSTR cap = GetItemCaption(k.changedItem);
            ASSERT_NE(cap, nullptr);
            EXPECT_NE(std::u16string(text).find(u" (2): " + std::u16string(cap) + u" => "), std::u16string::npos);
            // Fitted once: a second fit finds nothing.
            EXPECT_EQ(FitPageListToPrinter(pBlock, &c), 0);
        }
    }
}

// The tray of an entry that prints its pages is their paper source, and
// is named so; an inserted sheet's is its insert tray.
TEST_F(EntryCheck, ATrayFittedIsNamedAsTheEntrysKindUsesIt)
{
    Set(802, 1);   // source unit 1: tray 258 is not there
    vComputeControlEnableStates(nullptr, pBlock);
    for (const auto& [type, captionItem] : {std::pair<SHORT, WORD>{2, 120}, std::pair<SHORT, WORD>{0, 2407}}) {
        SCOPED_TRACE(type);
        PAGERECORD* pages = pBlock->InterSheetListData_Entries;
        pBlock->InterSheetListData_PageListNum = 1;
        pages[0] = PAGERECORD{};
        pages[0].szPage[0] = u'3';
        pages[0].sTray = 258;
        pages[0].sType = type;
        pages[0].sStaple = 11;
        pages[0].sPunch = 11;
        RESOLVECONTEXT c{};
        ASSERT_TRUE(bCreateResolveContext(&c));
        struct Freed {
            RESOLVECONTEXT* p;
            ~Freed() { vFreeResolveContext(p); }
        } freed{&c};
        ASSERT_GE(FitPageListToPrinter(pBlock, &c), 1);
        WCHAR text[4096] = {}, title[64] = {};
        ASSERT_TRUE(bInitialResolveNoticeText(pBlock, &c, TRUE, text, 4096, title, 64));
        LPCWSTR cap = GetItemCaption(captionItem);
        ASSERT_NE(cap, nullptr);
        EXPECT_NE(std::u16string(text).find(u" (3): " + std::u16string(cap) + u" => "), std::u16string::npos)
            << rx::ToUtf8(text);
    }
}

TEST_F(EntryCheck, EnabledFlagsArePutBackAndFixesAreAppliedOnlyOnRequest)
{
    Set(802, 1);
    Set(2407, 258);
    const DWORD before = IsControlEnabled(2407);
    PAGEENTRYCHECK check{};
    vResetEntryCheck(pBlock, &check);
    vSaveEntryValues(pBlock, &check);
    ResolveEntryConstraints(nullptr, pBlock, &check, 2);
    vRestoreEntryValues(pBlock, &check);
    EXPECT_EQ(IsControlEnabled(2407), before);
    EXPECT_EQ(ItemCurrentValue(2407), 258);
    vApplyEntryCheckFixes(pBlock, &check);
    EXPECT_EQ(ItemCurrentValue(2407), check.asReplacement[0]);
}

TEST_F(EntryCheck, TheFixNoticeListsCaptionAndValue)
{
    PAGEENTRYCHECK check{};
    WCHAR text[1024] = {};
    EXPECT_FALSE(bEntryFixNoticeText(pBlock, &check, text, 1024));
    check.alFlags[0] = 1;
    check.asReplacement[0] = ItemCurrentValue(2407);
    ASSERT_TRUE(bEntryFixNoticeText(pBlock, &check, text, 1024));
    const std::u16string t(text);
    EXPECT_NE(t.find(u" => "), std::u16string::npos);
    EXPECT_EQ(t.substr(t.size() - 2), u" \n");
    EXPECT_EQ(cCountTabExclusions(), 0);
}

TEST(EntryCheckPrintType, TheReplacementOfARefusedPrintType)
{
    // Print types 0, 2 and 3 in this order; the states say which are allowed.
    const SHORT values[3] = {0, 2, 3};
    struct Case { SHORT states[3]; BOOL twoSided; BOOL found; SHORT taken; };
    const Case cases[] = {
        {{1, 1, 1}, FALSE, TRUE, 2},
        {{1, 1, 1}, TRUE, TRUE, 3},
        {{1, 4, 4}, FALSE, TRUE, 0},
        {{1, 4, 4}, TRUE, TRUE, 0},
        {{4, 4, 4}, FALSE, FALSE, -1},
    };
    for (const Case& c : cases) {
        SHORT v = -1;
        EXPECT_EQ(sPickPrintTypeFix(values, c.states, 3, c.twoSided, &v), c.found);
        EXPECT_EQ(v, c.taken) << c.states[0] << c.states[1] << c.states[2] << " two-sided " << c.twoSided;
    }
}
