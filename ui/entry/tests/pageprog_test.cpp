// The page program and the tab pages on a printed job: an InterSheet list
// of the printer's user, chosen in the job's settings.
#include <algorithm>
#include <cstring>

#include "docevents_fixture.h"
#include "settings/paramtables.h"
#include "settings/regpath.h"
#include "settings/regstore.h"
#include "settings/usertypes.h"

namespace {

class PageProgram : public ChainFixture {
protected:
    // List 1 of the printer: n entries, those in tabbed with a tab text.
    void StoreList(int n, std::vector<int> tabbed) {
        // The user's lists are those of this driver version (an older stamp
        // would renew them at the job's start).
        std::u16string printer(kTestPrinter);
        ASSERT_TRUE(bWriteDriverVersion(printer.c_str(), DRV_DRIVER_VERSION));
        INTERSHEETLIST* list = pAllocInterSheetList();
        ASSERT_NE(list, nullptr);
        REGENTRYLIST rows{};
        ASSERT_TRUE(bBuildInterSheetRegEntries(&rows));
        INTERSHEETENTRY& e = list->pEntries[0];
        std::memcpy(e.szName, u"Chapters", 18);
        e.sPageCount = static_cast<SHORT>(std::min(n, 30));
        for (int i = 0; i < e.sPageCount; ++i) {
            PAGERECORD& p = e.pPages[i];
            RxFormatW(p.szPage, 21, u"%d", i + 1);
            p.sType = 0;  // a sheet inserted after the page
            p.wStat = 1;  // enabled
            if (std::count(tabbed.begin(), tabbed.end(), i)) {
                p.sPrnTabIndex = 1;
                RxFormatW(p.szTabText, 65, u"Tab %d", i + 1);
                std::memcpy(p.szTabTextFontName, u"Arial", 12);
                p.sTabTextFontSize = 12;
                p.sTabTextFontStyle = 1;
                p.sTabTextOrient = 1;
                p.sTabTextAlign = 2;
            }
        }
        std::u16string name(kTestPrinter);
        ASSERT_TRUE(bSaveInterSheetList(list, &rows, name.c_str()));
        vFreeInterSheetRegEntries(&rows);
        vFreeInterSheetList(&list);
        if (n > 30) {
            // A count beyond what a page program holds, as stored.
            WCHAR key[RV_REGISTRY_PATH_CCH];
            ASSERT_TRUE(bBuildPrinterUserKey(key, name.c_str(), u"InterSheet", u"InterSheetList1",
                                             RV_REGISTRY_PATH_CCH));
            DWORD count = static_cast<DWORD>(n);
            ASSERT_TRUE(bRegSetValue(hGetUserSettingsRoot(), key, REG_DWORD, u"ISPageListNum", &count, 4));
        }
        Drv().priv.env.InterSheet_Check = 1;
        Drv().priv.env.lpInterSheetList = 1;
    }
    long Count(int event, unsigned code) const {
        std::vector<unsigned> c = Codes(event);
        return std::count(c.begin(), c.end(), code);
    }
};

TEST_F(PageProgram, TwoTabbedEntries) {
    pcltok::Scan plain = pcltok::ScanJob(Print());
    StoreList(2, {0, 1});
    std::string job = Print();
    ASSERT_FALSE(job.empty());
    using V = std::vector<unsigned>;
    V page = Codes(DOCUMENTEVENT_STARTPAGE);
    // Sent once, at the first page, before its output (and so the header).
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD01), 1);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD00), 1);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD13), 1);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD08), 1);
    // Each tab text captured twice.
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD05), 4);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0C), 2);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0D), 2);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0E), 1);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0F), 2);  // asked again at page 2
    auto first = std::find(page.begin(), page.end(), 0x6FFFFD01u);
    auto apply = std::find(page.begin(), page.end(), 0x6FFFFD13u);
    EXPECT_LT(first, apply);
    for (const Sent& s : sent_) {
        if (s.code == 0x6FFFFD00) EXPECT_EQ(s.cbIn, 2 * 280);
        if (s.code == 0x6FFFFD02) EXPECT_EQ(s.cbIn, 8);
        if (s.code == 0x6FFFFD05 || s.code == 0x6FFFFD06) EXPECT_EQ(s.result, 1);
    }
    pcltok::Scan s = pcltok::ScanJob(job);
    EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
    // A tab sheet inserted after each page, carrying the captured tab text
    // (text labels in the page's HP-GL/2).
    EXPECT_EQ(s.formFeeds, plain.formFeeds + 2) << pcltok::Summary(s);
    EXPECT_GT(s.hpgl["LB"], plain.hpgl["LB"]) << pcltok::Summary(s);
}

TEST_F(PageProgram, ThirtyOneEntriesSendNothing) {
    StoreList(31, {0});
    Print();
    for (unsigned code : {0x6FFFFD00u, 0x6FFFFD01u, 0x6FFFFD08u, 0x6FFFFD05u, 0x6FFFFD13u})
        EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, code), 0) << std::hex << code;
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0E), 1);
}

TEST_F(PageProgram, EntriesWithoutTabTexts) {
    StoreList(3, {});
    Print();
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD01), 1);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD08), 0);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD05), 0);
    EXPECT_EQ(Count(DOCUMENTEVENT_STARTPAGE, 0x6FFFFD0E), 1);
}

}  // namespace

namespace {

// The tab text's font on a DC: the face as given (not Shift-JIS), height
// from the DC's resolution, angle, weight and italic from the tab.
TEST(TabFont, BuiltFromTheFaceAndTheDcsResolution) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const BYTE charset = rxpi::cFaceCharset(dc, u"DejaVu Sans");
    ASSERT_NE(charset, 128);
    LOGFONTW lf{};
    rxpi::vBuildTabFont(dc, 1, u"DejaVu Sans", 12, 4, 2, 0, &lf);
    EXPECT_EQ(lf.lfHeight, -((12 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72));
    EXPECT_EQ(lf.lfEscapement, 2700);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, charset);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(rxpi::cFaceCharset(dc, u"No Such Face"), 1);
    DeleteDC(dc);
}

}  // namespace
