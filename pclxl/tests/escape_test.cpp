// The renderer's escapes as the printer-interface library sends them:
// ExtEscape on a printer DC of the graphics library, which hands every code
// it does not own to the renderer and its answer back unchanged.
#include <cstring>
#include <string>
#include <vector>

#include "printer_fixture.h"
#include "pxltok.h"
#include "rx/winbase.h"
#include "vqcmn/frontpdev.h"

namespace {

// Sends printer escapes through a device context and checks their answers, their effect on the
// renderer's settings image and, for some, the stream that reaches the port. The fixture opens a
// fresh context for each test, so settings changed by one test do not reach the next. Image()
// reads the settings back, which lets tests compare the state before and after an escape.
// PrintPage() runs a whole one-page document and decodes the port's output, so an escape meant to
// affect the job has to be sent before it.
class XlEscapes : public XlPrinter {
protected:
    void SetUp() override {
        XlPrinter::SetUp();
        dm_ = JobDevmode();
        hdc_ = CreateDc(dm_);
        ASSERT_NE(hdc_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // The context was made after the base set-up, so it goes before the base tear-down. It is
        // null when SetUp failed, because TearDown still runs then.
        if (hdc_) DeleteDC(hdc_);
        XlPrinter::TearDown();
    }
    // The output arguments default to none, for escapes that only take input or only answer. Codes
    // such as 0x7FFFFFF7 still fit a positive int after the cast.
    int Esc(DWORD code, const void* in, size_t cbIn, void* out = nullptr, size_t cbOut = 0) {
        return ExtEscape(hdc_, static_cast<int>(code), static_cast<int>(cbIn), static_cast<LPCSTR>(in),
                         static_cast<int>(cbOut), static_cast<LPSTR>(out));
    }
    RENDERDEVMODE_PCLXL Image() {
        RENDERDEVMODE_PCLXL r{};
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded and the caller goes on with whatever r holds, zeros at first.
        EXPECT_EQ(Esc(0x7FFFFFF7, nullptr, 0, &r, sizeof(r)), 1);
        return r;
    }
    // One empty page on the DC; the port's decoded stream.
    pxltok::Result PrintPage() {
        DOCINFOW di{};
        di.cbSize = sizeof(di);
        di.lpszDocName = u"doc";
        EXPECT_GT(StartDocW(hdc_, &di), 0);
        EXPECT_GT(StartPage(hdc_), 0);
        EXPECT_GT(EndPage(hdc_), 0);
        EXPECT_GT(EndDoc(hdc_), 0);
        pxltok::Options o;
        o.inJob = true;
        return pxltok::Tokenize(Port(), o);
    }

    DRVDEVMODE dm_;
    HDC hdc_ = nullptr;
};

TEST_F(XlEscapes, StandardEscapes) {
    struct Case {
        DWORD queried;
        int answer;
    };
    for (const Case& c : {Case{SETCOPYCOUNT, 999}, Case{QUERYESCSUPPORT, 1}, Case{GETTECHNOLOGY, 1},
                          Case{0x7FFFFFF6, 0}, Case{0x7FFFFFFD, 0}}) {
        // The query carries 16 bits, so 0x7FFFFFF6 is asked as 0xFFF6. An answer of 0 therefore
        // does not mean the full code is unhandled: the tests below get 1 from that same escape.
        const WORD w = static_cast<WORD>(c.queried);
        EXPECT_EQ(Esc(QUERYESCSUPPORT, &w, sizeof(w)), c.answer) << std::hex << c.queried;
    }
    // Copy counts are held between 1 and 999 and written back.
    for (auto [in, stored] : {std::pair<DWORD, DWORD>{0, 1}, {5000, 999}, {7, 7}}) {
        // 12345 lies outside 1 to 999, so an output that was never written cannot pass for a
        // stored count.
        DWORD out = 12345;
        EXPECT_EQ(Esc(SETCOPYCOUNT, &in, sizeof(in), &out, sizeof(out)), 1);
        EXPECT_EQ(out, stored);
    }
    char tech[16] = {};
    // Seven bytes are exactly the six characters of "PCL XL" and the terminator.
    EXPECT_EQ(Esc(GETTECHNOLOGY, nullptr, 0, tech, 7), 1);
    EXPECT_STREQ(tech, "PCL XL");
}

TEST_F(XlEscapes, ShortBuffersAnswerZeroAndChangeNothing) {
    const RENDERDEVMODE_PCLXL before = Image();
    const BYTE one = 1;
    std::vector<BYTE> image(sizeof(RENDERDEVMODE_PCLXL) - 1, 0);
    // Room for the six letters but not for the terminator, one byte less than the escape needs.
    char tech[6] = {};
    DWORD out = 0;
    const WORD copies = 3;
    EXPECT_EQ(Esc(0x7FFFFFF6, image.data(), image.size()), 0);                   // image one byte short
    EXPECT_EQ(Esc(0x7FFFFFF7, nullptr, 0, image.data(), image.size()), 0);
    EXPECT_EQ(Esc(QUERYESCSUPPORT, &one, 1), 0);                                   // 16-bit input
    EXPECT_EQ(Esc(SETCOPYCOUNT, &copies, sizeof(copies), &out, sizeof(out)), 0);  // 32-bit input
    EXPECT_EQ(Esc(GETTECHNOLOGY, nullptr, 0, tech, sizeof(tech)), 0);             // 7-byte output
    EXPECT_EQ(Esc(0x7FFFFFEB, &one, 1), 0);                                        // 148-byte options
    EXPECT_EQ(Esc(0x7FFFFFFA, &one, 1), 0);                                        // 528-byte overlay record
    const RENDERDEVMODE_PCLXL after = Image();
    // Comparing the whole record catches a change in any field, not only in those the short calls
    // aimed at.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    // A null buffer keeps the answer 1, with no effect.
    EXPECT_EQ(Esc(0x7FFFFFEB, nullptr, 0), 1);
}

TEST_F(XlEscapes, SettingsImageTakesEffectWithTheNextUse) {
    RENDERDEVMODE_PCLXL r = Image();
    EXPECT_EQ(r.wFrontPdevSize, FRONTPDEV_SIZE);
    // Clearing the field first supplies the terminator, since the copy below takes just the nine
    // letters.
    std::memset(r.achText, 0, sizeof(r.achText));
    std::memcpy(r.achText, "rewritten", 9);
    r.wFrontPdevSize = 0xFFFF;   // the record's real size stays
    ASSERT_EQ(Esc(0x7FFFFFF6, &r, sizeof(r)), 1);
    const RENDERDEVMODE_PCLXL back = Image();
    EXPECT_EQ(back.wFrontPdevSize, FRONTPDEV_SIZE);
    EXPECT_STREQ(back.achText, "rewritten");
    const pxltok::Result job = PrintPage();
    EXPECT_TRUE(job.ok()) << job.Errors();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // text may follow it.
    EXPECT_EQ(job.comment.rfind("rewritten", 0), 0u) << job.comment;
}

TEST_F(XlEscapes, ImagesThatCannotBeLaidOutAreRefused) {
    const RENDERDEVMODE_PCLXL good = Image();
    struct Case {
        const char* what;
        void (*edit)(RENDERDEVMODE_PCLXL&);
    };
    const Case cases[] = {
        {"paper width 0", [](RENDERDEVMODE_PCLXL& r) { r.rcR1.right = r.rcR1.left; }},
        {"printable area outside the paper", [](RENDERDEVMODE_PCLXL& r) { r.rcR2.right = r.lPaperWidthPx + 1; }},
        {"physical size 0", [](RENDERDEVMODE_PCLXL& r) { r.lPaperLengthPx = 0; }},
        {"resolution 0", [](RENDERDEVMODE_PCLXL& r) { r.dmPublic.dmPrintQuality = 0; }},
    };
    for (const Case& c : cases) {
        // Each case starts from the good image, so the edited field is the sole reason for the
        // refusal.
        RENDERDEVMODE_PCLXL r = good;
        c.edit(r);
        EXPECT_EQ(Esc(0x7FFFFFF6, &r, sizeof(r)), 0) << c.what;
        const RENDERDEVMODE_PCLXL now = Image();
        // A refused image must leave the old one in force, which also keeps the starting point
        // valid for the next case.
        EXPECT_EQ(std::memcmp(&good, &now, sizeof(good)), 0) << c.what;
    }
    // A layout byte the renderer does not know enables as a plain page.
    RENDERDEVMODE_PCLXL r = good;
    r.bPageMode = 0;
    r.sZoom = 50;
    ASSERT_EQ(Esc(0x7FFFFFF6, &r, sizeof(r)), 1);
    EXPECT_EQ(Image().bPageMode, 7);
    // The zoom falls back together with the layout: 0 and 50 go in, 7 and 100 come out.
    EXPECT_EQ(Image().sZoom, 100);
}

TEST_F(XlEscapes, PageCountAndOrientationInsideAPage) {
    DOCINFOW di{};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"doc";
    ASSERT_GT(StartDocW(hdc_, &di), 0);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(StartPage(hdc_), 0);
        // The count includes the page now open, so it is already 1 after the first StartPage.
        EXPECT_EQ(Esc(0x7FFFFFFD, nullptr, 0), page);
        EXPECT_EQ(Esc(0x7FFFFFFE, nullptr, 0), 1);
        ASSERT_GT(EndPage(hdc_), 0);
    }
    ASSERT_GT(EndDoc(hdc_), 0);
}

TEST_F(XlEscapes, SuppressedOutputWritesNoStream) {
    // Sent before the document starts. PrintPage still expects its document and page calls to
    // succeed, so suppression must not look like a failure to the application.
    ASSERT_EQ(Esc(0x7FFFFFF5, nullptr, 0), 1);
    const pxltok::Result job = PrintPage();
    EXPECT_EQ(Port().find(") HP-PCL XL"), std::string::npos);
    EXPECT_EQ(job.pages, 0);
    EXPECT_TRUE(job.ops.empty());
}

// Pages per sheet: a sheet of 2 turns against its pages. The orientation
// the escape answers on every page (the watermark's layout reads it) is the
// logical page's, not the sheet's.
TEST_F(XlEscapes, OrientationOfTheLogicalPageOnATurnedSheet) {
    for (SHORT orientation : {SHORT{DMORIENT_PORTRAIT}, SHORT{DMORIENT_LANDSCAPE}}) {
        SCOPED_TRACE(orientation);
        DRVDEVMODE dm = JobDevmode();
        dm.dm.dmOrientation = orientation;
        dm.priv.Layout_Check = 1;
        dm.priv.lpLayout = 3;   // 2 a sheet
        dm.priv.env.Nup_Check = 1;
        HDC hdc = CreateDc(dm);
        ASSERT_NE(hdc, nullptr) << GetLastError();
        // Esc() is tied to the fixture's own context, while this test opens one for each
        // orientation.
        auto esc = [&](DWORD code, void* out = nullptr, int cbOut = 0) {
            return ExtEscape(hdc, static_cast<int>(code), 0, nullptr, cbOut, static_cast<LPSTR>(out));
        };
        RENDERDEVMODE_PCLXL r{};
        ASSERT_EQ(esc(0x7FFFFFF7, &r, sizeof(r)), 1);
        ASSERT_EQ(r.bPageMode, 4);
        EXPECT_NE(r.dmPublic.dmOrientation, orientation) << "the sheet turns";
        DOCINFOW di{sizeof(di), u"doc", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(hdc, &di), 0);
        // Three pages at two a sheet fill one sheet and begin a second, so the answer is checked
        // at both places on a sheet and again after a sheet change.
        for (int page = 1; page <= 3; ++page) {
            ASSERT_GT(StartPage(hdc), 0);
            EXPECT_EQ(esc(0x7FFFFFFE), orientation) << "page " << page;
            ASSERT_GT(EndPage(hdc), 0);
        }
        ASSERT_GT(EndDoc(hdc), 0);
        DeleteDC(hdc);
    }
}

}  // namespace
