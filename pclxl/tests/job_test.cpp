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
    for (int pages : {1, 3}) {
        DRVDEVMODE dm = JobDevmode();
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

}  // namespace
