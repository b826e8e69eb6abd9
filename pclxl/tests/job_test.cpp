// Whole jobs of the PCL XL renderer through a printer DC: the graphics
// library binds RUVAXG2.DLL by file name, the front end writes the PJL
// header and the universal exit language, the renderer the PCL XL stream;
// the port's bytes are decoded as a printer would read them.
#include <string>
#include <vector>

#include "printer_fixture.h"
#include "pxltok.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "vqcmn/frontpdev.h"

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

constexpr int kLandscape = 1;
constexpr int kPortrait = 0;

// A job of three pages whose first page is landscape and the others
// portrait, on settings changed through escape 0x7FFFFFF6 before the
// document starts: the port's stream and its pages' orientations.
class XlOrderedJob : public XlPrinter {
protected:
    struct Job {
        bool printed = false;
        std::string out;
        pxltok::Result r;
        std::vector<int> orientations;
    };

    template <class Change>
    Job Print(Change change) {
        Job j;
        DeleteFileW(u"C:\\out\\job.prn");
        DRVDEVMODE dm = JobDevmode();
        dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
        HDC hdc = CreateDc(dm);
        EXPECT_NE(hdc, nullptr);
        if (!hdc) return j;
        RENDERDEVMODE_PCLXL r{};
        EXPECT_EQ(ExtEscape(hdc, static_cast<int>(0x7FFFFFF7), 0, nullptr, sizeof(r), reinterpret_cast<LPSTR>(&r)), 1);
        change(r);
        EXPECT_EQ(ExtEscape(hdc, static_cast<int>(0x7FFFFFF6), sizeof(r), reinterpret_cast<LPCSTR>(&r), 0, nullptr), 1);
        j.printed = ThreePages(dm, hdc);
        DeleteDC(hdc);
        j.out = Port();
        pxltok::Options o;
        o.inJob = true;
        j.r = pxltok::Tokenize(j.out, o);
        for (const pxltok::Op* op : j.r.All("BeginPage"))
            j.orientations.push_back(static_cast<int>(op->Num("Orientation")));
        return j;
    }

    static bool ThreePages(const DRVDEVMODE& dm, HDC hdc) {
        DOCINFOW di{};
        di.cbSize = sizeof(di);
        di.lpszDocName = u"doc";
        if (StartDocW(hdc, &di) <= 0) return false;
        DRVDEVMODE portrait = dm;
        portrait.dm.dmOrientation = DMORIENT_PORTRAIT;
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && ResetDCW(hdc, &portrait.dm) != hdc) return false;
            if (StartPage(hdc) <= 0 || EndPage(hdc) <= 0) return false;
        }
        return EndDoc(hdc) > 0;
    }
};

// Page-order modes (settings byte 30) other than 1 store the job and replay
// it in their order: the job opening first, then the pages.
TEST_F(XlOrderedJob, PageOrderModesGiveACompleteJob) {
    struct Case {
        BYTE mode;
        std::vector<int> orientations;   // of the pages delivered, in order
    };
    const Case cases[] = {
        {1, {kLandscape, kPortrait, kPortrait}},   // as written
        {2, {kLandscape, kPortrait, kPortrait}},   // stored, in order
        {3, {kPortrait, kPortrait, kLandscape}},   // reversed
        {4, {kLandscape, kPortrait}},              // booklet sides: page 1 alone, pages 2 and 3 on one
        {5, {kLandscape, kPortrait}},              // odd pages
        {6, {kPortrait}},                          // even pages
    };
    for (const Case& c : cases) {
        const Job j = Print([&](RENDERDEVMODE_PCLXL& r) { r.b30 = c.mode; });
        EXPECT_TRUE(j.printed) << int(c.mode);
        ASSERT_EQ(j.out.compare(0, kUel.size() + 4, kUel + "@PJL"), 0) << int(c.mode) << ": " << j.out.substr(0, 200);
        ASSERT_GE(j.out.size(), kUel.size());
        EXPECT_EQ(j.out.substr(j.out.size() - kUel.size()), kUel) << int(c.mode);
        EXPECT_TRUE(j.r.ok()) << int(c.mode) << ": " << j.r.Errors();
        EXPECT_EQ(j.orientations, c.orientations) << int(c.mode);
        const auto names = j.r.Names();
        ASSERT_FALSE(names.empty()) << int(c.mode);
        EXPECT_EQ(names.front(), "BeginSession") << int(c.mode);
        EXPECT_EQ(names.back(), "EndSession") << int(c.mode);
    }
}

// Copies made by the stored modes repeat the document between the job's
// opening and its end.
TEST_F(XlOrderedJob, StoredModesMakeTheCopies) {
    const Job j = Print([](RENDERDEVMODE_PCLXL& r) {
        r.b30 = 3;
        r.s32 = 2;
    });
    EXPECT_TRUE(j.printed);
    EXPECT_TRUE(j.r.ok()) << j.r.Errors();
    EXPECT_EQ(j.orientations, (std::vector<int>{kPortrait, kPortrait, kLandscape, kPortrait, kPortrait, kLandscape}));
}

// Manual duplex (settings byte 31 bit 0): the even pages, the prompt with
// the job paused, then the odd pages; Cancel at the prompt cancels the job.
TEST_F(XlOrderedJob, ManualDuplexPromptsBetweenThePasses) {
    struct Case {
        int answer;
        bool delivered;
    };
    for (const Case& c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
        std::vector<rx::ui::Request> prompts;
        rx::ui::ScopedResponder responder([&](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::MessageBox) return rx::ui::DefaultResponse(q);
            prompts.push_back(q);
            rx::ui::Response a;
            a.answer = c.answer;
            return a;
        });
        const Job j = Print([](RENDERDEVMODE_PCLXL& r) { r.b31 |= 0x01; });
        ASSERT_EQ(prompts.size(), 1u) << c.answer;
        EXPECT_EQ(prompts[0].title, u"Manual Duplex");
        EXPECT_EQ(prompts[0].text, u"Re-insert the sheets into Multi-purpose tray");
        EXPECT_EQ(prompts[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
        if (!c.delivered) {
            EXPECT_FALSE(j.printed);
            EXPECT_EQ(j.out, "");
            continue;
        }
        EXPECT_TRUE(j.printed);
        EXPECT_TRUE(j.r.ok()) << j.r.Errors();
        // First pass: an empty back for the odd page count, then page 2;
        // second pass: pages 1 and 3.
        EXPECT_EQ(j.orientations, (std::vector<int>{kPortrait, kPortrait, kLandscape, kPortrait}));
        EXPECT_EQ(j.r.All("BeginSession").size(), 1u);
    }
}

}  // namespace
