// The page setup record: fields and mask, the filter against the last record
// sent, the origin (printable corner, standard margins, binding margin,
// PCL 5e conversion) and the page end with the sheets inserted after a page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakerenderer_fixture.h"
#include "settings/optiondb.h"
#include "vqcmn/escapes.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pagesetup.h"

namespace {

// The fixture describes one A4 portrait page whose printable area is known, and the tests change a
// few of its settings at a time. Bind picks the page language by number, Send runs the setup code
// and hands back the record as the filter left it, and the fake renderer's log shows what was
// really sent.
class PageSetupTest : public FakeRendererFixture {
protected:
    void SetUp() override {
        FakeRendererFixture::SetUp();
        PRIVATEDEVMODE& p = pd();
        ENVEXTRA& e = env();
        p.lpOutputPaper = 9;
        p.dmPublic.dmOrientation = 1;
        p.dmPublic.dmCopies = 3;
        p.dmPublic.dmDuplex = 1;
        p.dmPublic.dmYResolution = 600;
        e.lpPRNType = 1;
        e.sPaperSource = 1;
        // Paper size is in tenths of a millimetre while the area rectangle below is in hundredths,
        // so 2100 here becomes 21000 in the width expected of the record.
        e.sOutputPaperWidth = 2100;
        e.sOutputPaperLength = 2970;
        e.rcOutputAreaMm = RECTL{500, 600, 20600, 29300};
        // Both areas are equal, so the origin tests see no offset from fitting one paper onto
        // another.
        p.rcPaperAreaMm = e.rcOutputAreaMm;
        e.Layout_Check2 = e.BindMargin_Check = 0;
        e.POD_Check = e.POD_BindMargin_Check = 0;
        e.InterSheet_Check = 0;
        e.SaveToner = 0;
        e.PaperLess_Check = 0;
    }
    PAGESETUP Send() {
        // The record starts zeroed and is returned after filtering, so a test can read both the
        // mask that survived and the fields filled in.
        PAGESETUP ps{};
        bSendPageSetup(fp(), &ps);
        return ps;
    }
    static void Margins(LONG* m) {
        // The array is cleared first, and the tests compare against the margins fetched here
        // rather than against fixed figures.
        m[0] = m[1] = m[2] = m[3] = 0;
        pGetUserSizeMargins(m, 7, 0);
    }
};

TEST_F(PageSetupTest, RecordOfAPage) {
    Bind(0);
    PAGESETUP ps = Send();
    EXPECT_EQ(ps.dwMask, PSM_ALL);  // the front's own PDL keeps every bit
    LONG m[4];
    Margins(m);
    // The unprintable strip beyond the standard margin is taken off on both sides. The sum comes
    // to 20100 + m[0] + m[2] for the width and, on the next line, 28700 + m[1] + m[3] for the
    // length.
    EXPECT_EQ(ps.lWidth, 21000 - ((500 - m[0]) + ((21000 - 20600) - m[2])));
    EXPECT_EQ(ps.lLength, 29700 - ((600 - m[1]) + ((29700 - 29300) - m[3])));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ps.alMargins[i], m[i]);
    EXPECT_EQ(ps.x, 500);
    EXPECT_EQ(ps.y, 600);
    EXPECT_EQ(ps.sPaperId, 9);
    EXPECT_EQ(ps.sOrientation, 1);
    EXPECT_EQ(ps.sTrayId, 1);
    EXPECT_EQ(ps.sDuplex, 0);
    EXPECT_EQ(ps.sCopies, 3);
}

TEST_F(PageSetupTest, RendererIds) {
    struct Case {
        SHORT paper, pcl5, xl;
    } papers[] = {{9, 26, 2}, {1, 2, 0}, {4105, 176, 122}};
    for (const Case& c : papers) {
        pd().lpOutputPaper = c.paper;
        Bind(1);
        // Clearing the last record keeps the filter from matching this paper against the one sent
        // by the previous case. The PCL XL half needs no such reset because its records are not
        // filtered.
        std::memset(job().abLastPageSetup, 0, 48);
        EXPECT_EQ(Send().sPaperId, c.pcl5) << c.paper;
        Bind(2);
        EXPECT_EQ(Send().sPaperId, c.xl) << c.paper;
    }
    // Codes 258 and 270 share one renderer tray, and 999, which has no mapping, passes through
    // unchanged.
    struct Tray {
        SHORT code, pcl5, xl;
    } trays[] = {{258, 253, 5}, {270, 253, 5}, {4, 2, 2}, {302, 262, 261}, {999, 999, 999}};
    for (const Tray& t : trays) {
        env().sPaperSource = t.code;
        Bind(1);
        std::memset(job().abLastPageSetup, 0, 48);
        EXPECT_EQ(Send().sTrayId, t.pcl5) << t.code;
        Bind(2);
        EXPECT_EQ(Send().sTrayId, t.xl) << t.code;
    }
    // PCL XL is still bound here, and landscape, 2 in the DEVMODE, becomes 1 in its record.
    pd().dmPublic.dmOrientation = 2;
    EXPECT_EQ(Send().sOrientation, 1);
}

TEST_F(PageSetupTest, DuplexCodes) {
    // The code depends on the language as well as the setting: long-edge duplex in portrait is 2
    // for PDL 0 but 1 for PDL 1. In PCL XL landscape swaps the two edges, so short edge gives 0 in
    // portrait and 1 in landscape. Combinations without a code give -1.
    struct Case {
        BYTE pdl;
        BYTE prn;
        SHORT duplex, orientation, code;
    } cases[] = {
        {0, 2, 2, 1, 2}, {0, 2, 3, 1, 1}, {0, 1, 1, 1, 0}, {1, 2, 2, 1, 1}, {1, 3, 1, 1, 2},
        {1, 1, 1, 1, 0}, {2, 2, 3, 1, 0}, {2, 2, 2, 1, 1}, {3, 2, 3, 2, 1}, {4, 2, 2, 2, 0},
        {2, 1, 1, 1, -1}, {5, 2, 2, 1, -1},
    };
    for (const Case& c : cases) {
        Bind(c.pdl);
        env().lpPRNType = c.prn;
        pd().dmPublic.dmDuplex = c.duplex;
        pd().dmPublic.dmOrientation = c.orientation;
        EXPECT_EQ(Send().sDuplex, c.code) << int(c.pdl) << " " << int(c.prn) << " " << c.duplex;
    }
}

TEST_F(PageSetupTest, FilterAgainstTheLastRecord) {
    Bind(1);
    EXPECT_EQ(Send().dwMask, PSM_ALL & ~PSM_DUPLEX);
    // A repeated record loses its paper and tray bits, while the other bits stay set although
    // their values did not change either.
    EXPECT_EQ(Send().dwMask, PSM_ALL & ~(PSM_DUPLEX | PSM_PAPER | PSM_TRAY));  // same paper and tray
    EXPECT_EQ(renderer().image.pcl5.sEmitFlags & 0x3, 0);
    pd().lpOutputPaper = 1;
    EXPECT_EQ(Send().dwMask, PSM_ALL & ~(PSM_DUPLEX | PSM_TRAY));
    PAGESETUP last;
    std::memcpy(&last, job().abLastPageSetup, sizeof(last));
    EXPECT_EQ(last.sPaperId, 2);
    // The stored record is a merge, not a copy of the last one sent: the send above went out
    // without the tray bit, yet the stored mask still has it.
    EXPECT_EQ(last.dwMask, PSM_ALL & ~PSM_DUPLEX);
    // A record with nothing left is not sent.
    renderer().log.clear();
    PAGESETUP only{};
    only.dwMask = PSM_PAPER | PSM_DUPLEX;
    // Id 2 is the translated PCL 5 letter size that the stored record already holds, so the paper
    // bit is dropped and the call still returns TRUE.
    only.sPaperId = 2;
    EXPECT_TRUE(bFilterPageSetup(fp(), &only));
    EXPECT_TRUE(renderer().log.empty());
    // PCL XL never receives the duplex bit and is not filtered.
    Bind(2);
    EXPECT_EQ(Send().dwMask, PSM_ALL & ~PSM_DUPLEX);
    EXPECT_EQ(Send().dwMask, PSM_ALL & ~PSM_DUPLEX);
}

TEST_F(PageSetupTest, Pcl5OriginMirroredOnEvenSides) {
    Bind(1);
    env().lpPRNType = 2;
    pd().dmPublic.dmDuplex = 2;
    job().dwSideCount = 1;
    // (x - 424, y - top) moved back by the printable corner (500, 600).
    POINTL o = ptRendererOrigin(fp(), POINTL{1424, 700});
    EXPECT_EQ(o.x, 1000 + 500);
    EXPECT_EQ(o.y, 100 + 600);
    job().dwSideCount = 2;
    // On side 2 of a long-edge duplex job the 1000 changes sign before the printable corner is
    // added, giving -500 instead of 1500. Short-edge duplex below flips the vertical distance
    // instead, giving 500 instead of 700.
    o = ptRendererOrigin(fp(), POINTL{1424, 700});
    EXPECT_EQ(o.x, -1000 + 500);  // mirrored around the printable left edge
    EXPECT_EQ(o.y, 100 + 600);
    pd().dmPublic.dmDuplex = 3;
    o = ptRendererOrigin(fp(), POINTL{1424, 700});
    EXPECT_EQ(o.x, 1000 + 500);
    EXPECT_EQ(o.y, -100 + 600);
    job().dwSideCount = 1;
    pd().dmPublic.dmOrientation = 2;  // landscape: (dx, dy) becomes (dy, -dx)
    o = ptRendererOrigin(fp(), POINTL{1424, 700});
    // The turned offset is (100, -1000), so the corner (500, 600) brings it to (600, -400). Side 1
    // is set first so that no mirroring mixes in.
    EXPECT_EQ(o.x, 100 + 500);
    EXPECT_EQ(o.y, -1000 + 600);
    // PCL XL takes the point as it is, and an unknown language number such as 7 yields the zero
    // point.
    Bind(2);
    o = ptRendererOrigin(fp(), POINTL{1424, 700});
    EXPECT_EQ(o.x, 1424);
    Bind(7);
    o = ptRendererOrigin(fp(), POINTL{1424, 700});
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);
}

TEST_F(PageSetupTest, BindingMarginOfFrontAndBack) {
    ENVEXTRA& e = env();
    e.Layout_Check2 = e.BindMargin_Check = 1;
    e.lpBindMargin = 1;
    e.fMargin = 5;
    e.bMargin = 7;
    e.lpMarginMode = 1;
    e.lpPRNType = 2;
    pd().dmPublic.dmDuplex = 2;
    BINDMARGIN bm;
    job().dwSideCount = 1;  // a front
    vGetPageBindMargin(fp(), &bm);
    EXPECT_EQ(bm.iDirection, 1);
    // Margins are entered in millimetres and returned in hundredths, so 5 becomes 500. A front
    // moves the origin right to 1000 and a back, with 7, moves it left to -200.
    EXPECT_EQ(bm.lAmount, 500);
    EXPECT_EQ(ptPageOrigin(fp()).x, 500 + 500);
    job().dwSideCount = 2;  // a back
    vGetPageBindMargin(fp(), &bm);
    EXPECT_EQ(bm.iDirection, 2);
    EXPECT_EQ(bm.lAmount, 700);
    EXPECT_EQ(ptPageOrigin(fp()).x, 500 - 700);
    pd().dmPublic.dmOrientation = 2;
    vGetPageBindMargin(fp(), &bm);
    EXPECT_EQ(bm.iDirection, 1);
    // Escape 0x6FFFFD10 answers the same origin.
    LONG xy[2] = {};
    ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFD10, 0, nullptr, 8, xy), 1u);
    EXPECT_EQ(xy[0], ptPageOrigin(fp()).x);
    EXPECT_EQ(xy[1], ptPageOrigin(fp()).y);
    // Centred in the other axis.
    pd().dmPublic.dmOrientation = 1;
    e.lpMarginMode = 2;
    pd().Zoom = 50;
    job().dwSideCount = 1;
    vGetPageBindMargin(fp(), &bm);
    EXPECT_EQ(bm.iDirection, 1);
    // The free height is halved: the printable height is 29300 - 600 = 28700, a zoom of 50 fills
    // 14350 of it, and the centring offset is 7175.
    EXPECT_EQ(bm.lCentre, (28700 - 28700 * 50 / 100) / 2);
}

TEST_F(PageSetupTest, CustomPaperStartsFromStandardMargins) {
    // Paper 256 is the user-defined size, whose origin is the standard margin corner. Going back
    // to paper 9 restores the printable corner.
    pd().lpOutputPaper = 256;
    LONG m[4];
    Margins(m);
    POINTL o = ptPageOrigin(fp());
    EXPECT_EQ(o.x, m[0]);
    EXPECT_EQ(o.y, m[1]);
    pd().lpOutputPaper = 9;
    o = ptPageOrigin(fp());
    EXPECT_EQ(o.x, 500);
}

TEST_F(PageSetupTest, PageEnd) {
    Bind(1);
    env().SaveToner = 1;
    // The pixel size of the A4 sheet at 600 dpi, for example 210 mm / 25.4 * 600 = 4960.
    job().sPageWidth = 4960;
    job().sPageHeight = 7015;
    vPrintInsertedSheetsAfterPage(fp());
    // The fill has to come before the form feed, since after the feed it would land on the next
    // page.
    std::vector<std::string> want = {"fill 3855", "formfeed 3"};
    EXPECT_EQ(renderer().log, want);
    EXPECT_EQ(job().lCurrentPage, 2);
    EXPECT_EQ(job().dwSideCount, 2u);
    // The front's own PDL on a paperless job feeds nothing.
    Bind(0);
    env().PaperLess_Check = 1;
    renderer().log.clear();
    vPrintInsertedSheetsAfterPage(fp());
    EXPECT_TRUE(renderer().log.empty());
    // The page counter advances even when nothing is fed, so later page numbers still match the
    // document.
    EXPECT_EQ(job().lCurrentPage, 3);
}

TEST_F(PageSetupTest, TabSheetAfterAPage) {
    Bind(1);
    env().InterSheet_Check = 1;
    auto tab = Item(u"1", PPK_INSERT_AFTER);
    SHORT one = 1;
    std::memcpy(tab.data() + PPI_HASTAB, &one, 2);
    std::memcpy(tab.data() + PPI_TABTEXT, u"Tab", 8);
    std::memcpy(tab.data() + PPI_TABPOS, &one, 2);
    SetItems({tab});
    BYTE tabs[8] = {0x09, 0x04, 5, 10, 10, 2, 3, 0};
    std::memcpy(job().abTabSettings, tabs, 8);
    ASSERT_TRUE(bBuildPageProgram(fp()));
    // The tab text of item 1, captured before.
    DWORD groups = 1, key = 1;
    // The capture is opened by two escapes, the group count and then the item key, before text is
    // appended and the block closed under the same key 1.
    ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFD08, 4, &groups, 0, nullptr), 1u);
    ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFD11, 4, &key, 0, nullptr), 1u);
    ASSERT_TRUE(bAppendCapture(fp(), reinterpret_cast<const BYTE*>("TABTEXT"), 7));
    ASSERT_TRUE(bCloseCaptureBlock(fp(), 1));
    // Output and log are emptied here so that what follows can only come from the page end, which
    // replays the captured text.
    TakeOutput();
    renderer().log.clear();

    vPrintInsertedSheetsAfterPage(fp());
    std::string out = TakeOutput();
    EXPECT_EQ(out, "TABTEXT");
    const auto& log = renderer().log;
    int feeds = 0, fills = 0, starts = 0;
    for (const std::string& s : log) {
        // A prefix match gives 0 or 1 and is added to the count, so a feed counts whatever number
        // follows its name.
        feeds += s.rfind("formfeed", 0) == 0;
        fills += s == "fill " + std::to_string(TABSTRIP_MIX);
        starts += s.rfind("pagestart", 0) == 0;
    }
    EXPECT_EQ(feeds, 2);  // the page and its tab sheet
    EXPECT_EQ(fills, 1);  // the tab strip cleared
    EXPECT_EQ(starts, 1);  // the tab sheet's page setup
    // The page and the tab sheet each add a side, taking the count from 1 to 3, but the inserted
    // sheet is not a document page, so the page number rises by one.
    EXPECT_EQ(job().dwSideCount, 3u);
    EXPECT_EQ(job().lCurrentPage, 2);
}

}  // namespace
