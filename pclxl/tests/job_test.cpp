// Whole jobs of the PCL XL renderer through a printer DC: the graphics
// library binds RUVAXG2.DLL by file name, the front end writes the PJL
// header and the universal exit language, the renderer the PCL XL stream;
// the port's bytes are decoded as a printer would read them.
#include <string>

#include "printer_fixture.h"
#include "pxltok.h"
#include "rx/winbase.h"

namespace {

const std::string kUel = "\x1b%-12345X";

TEST_F(XlPrinter, EmptyPagesGiveACompleteJob) {
    struct Case {
        int pages;
        BYTE mode;   // lpGraphicsMode: 1 raster, 2 vector
    };
    for (const Case& c : {Case{1, 2}, Case{3, 2}, Case{2, 1}}) {
        const int pages = c.pages;
        DRVDEVMODE dm = JobDevmode();
        dm.priv.lpGraphicsMode = c.mode;
        ASSERT_TRUE(PrintEmptyPages(dm, pages)) << GetLastError();
        const std::string out = Port();
        ASSERT_EQ(out.compare(0, kUel.size() + 4, kUel + "@PJL"), 0) << out.substr(0, 200);
        EXPECT_NE(out.find("@PJL ENTER LANGUAGE = PCLXL\n"), std::string::npos);
        ASSERT_GE(out.size(), kUel.size());
        EXPECT_EQ(out.substr(out.size() - kUel.size()), kUel);
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(out, o);
        EXPECT_TRUE(r.ok()) << r.Errors();
        EXPECT_TRUE(r.hasHeader);
        EXPECT_EQ(r.pages, pages);
        const auto names = r.Names();
        ASSERT_GE(names.size(), 4u);
        EXPECT_EQ(names.front(), "BeginSession");
        EXPECT_EQ(names.back(), "EndSession");
    }
}

// An aborted job still closes its stream, and the spooler job is cancelled:
// nothing reaches the port.
TEST_F(XlPrinter, AbortDeliversNothing) {
    DRVDEVMODE dm = JobDevmode();
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"doc";
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(StartPage(hdc), 0);
    EXPECT_GT(AbortDoc(hdc), 0);
    DeleteDC(hdc);
    EXPECT_EQ(Port(), "");
}

// ResetDCW between pages: the job goes on in the new device record.
TEST_F(XlPrinter, ResetBetweenPages) {
    DRVDEVMODE dm = JobDevmode();
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"doc";
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    ASSERT_GT(EndPage(hdc), 0);
    DRVDEVMODE landscape = dm;
    landscape.dm.dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_EQ(ResetDCW(hdc, &landscape.dm), hdc) << GetLastError();
    ASSERT_GT(StartPage(hdc), 0);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(Port(), o);
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(r.All("BeginSession").size(), 1u);
}

}  // namespace
