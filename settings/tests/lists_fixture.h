// User lists with content away from every default, and their comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/feature_data.h"
#include "settings/usertypes.h"

namespace listsfx {

// Builds a recognisable set of user lists and checks that a second set matches it after being
// carried elsewhere. FillLists writes values into storage the caller has already allocated, mostly
// derived from the loop index so that swapped or shifted entries show up. ExpectSameLists then
// compares two sets, with CompareScope choosing the parts that the carrier holds. The two halves
// depend on each other: many records are compared as raw bytes, so the text helper has to leave no
// stray bytes behind a string.
inline void SetText(WCHAR* p, size_t cch, const std::u16string& s)
{
    // Clears the whole field first, since a byte comparison also sees what lies behind the
    // terminator.
    std::memset(p, 0, cch * sizeof(WCHAR));
    // Copies at most cch - 1 units, so a terminator always remains; cch must be the field's full
    // length in units and at least 1.
    std::memcpy(p, s.data(), std::min(s.size(), cch - 1) * sizeof(WCHAR));
}

inline std::u16string Num(int n)
{
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Fills every list that setting files and the registry carry.
inline void FillLists(USERLISTS* p)
{
    // A failed ASSERT returns from this function only, so the caller's test continues with lists
    // that are partly filled.
    ASSERT_NE(p, nullptr);
    INTERSHEETLIST* is = p->pInterSheet;
    ASSERT_NE(is, nullptr);
    for (int e = 0; e < INTERSHEET_ENTRIES; ++e) {
        INTERSHEETENTRY& x = is->pEntries[e];
        // Entry 1 has blanks at both ends, which shows whether a carrier trims names.
        SetText(x.szName, 17, e == 1 ? u"  spaced name  " : u"List " + Num(e));
        // Multiples of four stay empty: entries 0, 4 and 8 have no pages, entry 5 has five. Each
        // pPages must have room for its count, as the loop below has no other limit.
        x.sPageCount = static_cast<SHORT>(e % 4 == 0 ? 0 : e);  // entry 9 holds 9 pages
        x.sMixplex = static_cast<SHORT>(e % 2);
        for (int k = 0; k < x.sPageCount; ++k) {
            PAGERECORD& r = x.pPages[k];
            SetText(r.szPage, 21, u"1-" + Num(k + 3));
            r.sType = static_cast<SHORT>(k + 1);
            r.sTray = static_cast<SHORT>(4096 + k);
            // Page 2 gets 0xFFF2; the set top bit reveals a value that was read back as signed and
            // widened.
            r.wStat = static_cast<WORD>(0xFFF0 + k);
            r.sBinding = -static_cast<SHORT>(k);
            r.sBindPosit = 2;
            r.sStaple = 3;
            r.sStapleStop = 4;
            r.sPunch = 5;
            r.sMediaType = 6;
            r.sPaperWeight = 7;
            r.sPaperColor = 8;
            r.sPunchHoles = 9;
            r.sPrnTabIndex = 10;
            SetText(r.szTabText, 65, u"Tab ÄÖ " + Num(k));
            r.sPrnTabIndexNo = 11;
            // Too large for 16 bits, so a carrier that narrows this field changes the value.
            r.lTabIndexAutoNo = -100000 - k;
            r.sTabTextOrient = 2;
            r.sTabTextAlign = 3;
            SetText(r.szTabTextFontName, 32, u"Arial");
            r.sTabTextFontStyle = 4;
            r.sTabTextFontSize = 12;
        }
        x.pTabSetting->TabPaperSize = static_cast<SHORT>(9 + e);
        x.pTabSetting->TabIndexNum = 5;
        x.pTabSetting->TabTopMargin = 200;
        x.pTabSetting->TabBottomMargin = 1;
        x.pTabSetting->TabIndexSpace = 2;
        x.pTabSetting->TabTextPosition = -3;
        x.pTabText->sTabTextOrient = 1;
        x.pTabText->sTabTextAlign = 2;
        SetText(x.pTabText->szTabTextFontName, 32, u"Courier New");
        x.pTabText->sTabTextFontStyle = 3;
        x.pTabText->sTabTextFontSize = static_cast<SHORT>(20 + e);
    }
    FORMLIST* f = p->pForm;
    ASSERT_NE(f, nullptr);
    SetText(f->szCreateFile, MAX_PATH, u"C:\\forms\\create.ztf");
    SetText(f->szPrintFile, MAX_PATH, u"C:\\forms\\print.ztf");
    f->Files.wCount = 4;
    for (int k = 0; k < 4; ++k)
        SetText(f->Files.pFiles[k], MAX_PATH, u"C:\\forms\\file" + Num(k) + u".ztf");
    for (int m = 0; m < FORM_MESSAGES; ++m) {
        // Message 0 keeps whatever caption the caller's storage had, yet the comparison covers
        // that caption too.
        if (m > 0)
            SetText(f->pMessages[m].szCaption, 300, u"Caption " + Num(m));
        SetText(f->pMessages[m].szMessage, 300, u"Message " + Num(m));
        f->pMessages[m].dwStyle = 0x40u + static_cast<DWORD>(m);
    }
    WATERMARKLIST* w = p->pWatermark;
    ASSERT_NE(w, nullptr);
    w->wCount = 3;
    for (int k = 0; k < 3; ++k) {
        WATERMARKENTRY& x = w->pEntries[k];
        SetText(x.szText, 33, k == 0 ? u" CONFIDENTIAL " : u"Mark " + Num(k));
        SetText(x.szFont, 32, u"ＭＳ Ｐゴシック");
        x.dwStyle = static_cast<DWORD>(k + 1);
        x.dwSize = 48;
        x.lAngle = -45;
        x.dwSelectColor = 0xFFFFFFFFu;
        x.dwColor = 0x00FF00u;
        x.dwCenterX = 10;
        x.dwCenterY = 20;
    }
    FONTSUBSTLIST* s = p->pFontSubst;
    ASSERT_NE(s, nullptr);
    s->wCount = 5;
    s->wIndex = 2;
    for (int k = 0; k < 5; ++k) {
        SetText(s->pPairs[k].szTrueType, 32, u"Face " + Num(k));
        SetText(s->pPairs[k].szDevice, 32, k == 4 ? u"Unknown Device" : u"Times New Roman");
    }
    // Unlike the other lists, user papers may be absent and are then skipped without a failure.
    if (p->pUserPapers != nullptr) {
        for (int k = 0; k < USERPAPER_COUNT; ++k) {
            USERPAPER& u = p->pUserPapers->aEntry[k];
            u.lWidth = 5000 + k;
            u.lLength = 7000 + k;
            u.sUnit = static_cast<SHORT>(k % 2);
            SetText(u.szName, 32, k == 2 ? u" Wide " : u"Paper " + Num(k));
            u.sLongPaper = static_cast<SHORT>(k == 3);
        }
    }
}

// Returns the offset of the first unequal byte, or -1 when the blocks match: 01 02 03 against 01
// 05 03 gives 1.
inline int FirstDifference(const void* a, const void* b, size_t cb)
{
    const BYTE* p = static_cast<const BYTE*>(a);
    const BYTE* q = static_cast<const BYTE*>(b);
    for (size_t i = 0; i < cb; ++i)
        if (p[i] != q[i])
            return static_cast<int>(i);
    return -1;
}

// What travels: the registry carries every list but the user papers (they
// are printer data); a setting file carries InterSheet, the form files,
// WaterMark and the user papers.
struct CompareScope {
    // The defaults fit the registry; for a setting file all three flags have to be flipped.
    bool bFontSubst = true;
    bool bFormMessages = true;
    bool bUserPapers = false;
};

// The counts in a set how far the loops run, so pass the filled lists as a. Differences are
// reported without stopping, and neither side is checked for null.
inline void ExpectSameLists(const USERLISTS* a, const USERLISTS* b, CompareScope scope)
{
    for (int e = 0; e < INTERSHEET_ENTRIES; ++e) {
        // Adds the entry number to failures raised in this pass, as the checks below do not name
        // it.
        SCOPED_TRACE("InterSheet entry " + std::to_string(e));
        const INTERSHEETENTRY& x = a->pInterSheet->pEntries[e];
        const INTERSHEETENTRY& y = b->pInterSheet->pEntries[e];
        // Compares only up to the terminator, so leftovers behind the name do not matter here,
        // unlike in the byte comparisons.
        EXPECT_EQ(std::u16string(x.szName), std::u16string(y.szName));
        EXPECT_EQ(x.sPageCount, y.sPageCount);
        EXPECT_EQ(x.sMixplex, y.sMixplex);
        // Pages beyond the count are not compared; the second limit keeps a wrong count from
        // running past the array.
        for (int k = 0; k < x.sPageCount && k < INTERSHEET_PAGES; ++k) {
            EXPECT_EQ(std::memcmp(&x.pPages[k], &y.pPages[k], sizeof(PAGERECORD)), 0)
                << "page " << k << " first difference at byte " << FirstDifference(&x.pPages[k], &y.pPages[k], sizeof(PAGERECORD));
        }
        EXPECT_EQ(std::memcmp(x.pTabSetting, y.pTabSetting, sizeof(TABSETTINGRECORD)), 0);
        EXPECT_EQ(std::memcmp(x.pTabText, y.pTabText, sizeof(TABTEXTRECORD)), 0);
    }
    const FORMLIST* f = a->pForm;
    const FORMLIST* g = b->pForm;
    EXPECT_EQ(std::u16string(f->szCreateFile), std::u16string(g->szCreateFile));
    EXPECT_EQ(std::u16string(f->szPrintFile), std::u16string(g->szPrintFile));
    EXPECT_EQ(f->Files.wCount, g->Files.wCount);
    for (int k = 0; k < f->Files.wCount && k < FORM_FILES; ++k) {
        EXPECT_EQ(std::u16string(f->Files.pFiles[k]), std::u16string(g->Files.pFiles[k]));
    }
    // Covers the complete message array, including both text buffers to their last byte.
    if (scope.bFormMessages) {
        EXPECT_EQ(std::memcmp(f->pMessages, g->pMessages, sizeof(FORMMESSAGE) * FORM_MESSAGES), 0);
    }
    EXPECT_EQ(a->pWatermark->wCount, b->pWatermark->wCount);
    for (int k = 0; k < a->pWatermark->wCount && k < WATERMARK_ENTRIES; ++k) {
        EXPECT_EQ(std::memcmp(&a->pWatermark->pEntries[k], &b->pWatermark->pEntries[k], sizeof(WATERMARKENTRY)), 0)
            << "watermark " << k;
    }
    if (scope.bFontSubst) {
        EXPECT_EQ(a->pFontSubst->wCount, b->pFontSubst->wCount);
        EXPECT_EQ(a->pFontSubst->wIndex, b->pFontSubst->wIndex);
        EXPECT_EQ(std::memcmp(a->pFontSubst->pPairs, b->pFontSubst->pPairs,
                              sizeof(FONTSUBSTPAIR) * a->pFontSubst->wCount),
                  0);
    }
    // Needs pUserPapers on both sides, although FillLists accepts lists without it.
    if (scope.bUserPapers) {
        EXPECT_EQ(std::memcmp(a->pUserPapers, b->pUserPapers, sizeof(USERPAPERLIST)), 0);
    }
}

}  // namespace listsfx
