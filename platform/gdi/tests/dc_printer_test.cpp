// Printer DCs over test drivers of the spooler store: the sample document
// rendered by the engine into 1-bit and 24-bit surfaces (also band by band),
// the document events of the printer-interface library in the Windows
// order, output to the printer's port, escapes, ResetDCW and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "dc_test_util.h"
#include "sample_document.h"

using namespace dctest;
using rx::sample::SampleLayout;
using rx::sample::SamplePageLayout;

namespace {

std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& s : lines)
        if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
}

std::vector<int> Events(const std::vector<std::string>& lines) {
    std::vector<int> ev;
    for (const std::string& s : Only(lines, "ev ")) ev.push_back(std::atoi(s.c_str() + 3));
    return ev;
}

double Ratio(long n, RECT r) { return Area(r) ? static_cast<double>(n) / Area(r) : 0; }

bool Exists(const std::string& p) { return fs::exists(p); }

// The start of the first mapping of a file in this process (0: not mapped).
uintptr_t MappedAt(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        size_t slash = line.find('/');
        if (slash == std::string::npos || line.compare(slash, std::string::npos, file) != 0) continue;
        return static_cast<uintptr_t>(std::stoull(line.substr(0, line.find('-')), nullptr, 16));
    }
    return 0;
}

// StartDocW with a document name.
bool StartDoc(HDC dc, const char16_t* name) {
    DOCINFOW di{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    return StartDocW(dc, &di) > 0;
}

}  // namespace

class GdiDcSample : public ::testing::TestWithParam<bool> {};

// The sample document on a driver that hooks nothing: the engine renders
// every call into the driver's 1-bit or 24-bit surface.
TEST_P(GdiDcSample, LandsWhereItShouldOnAPlainDriver) {
    const bool mono = GetParam();
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, mono);
    std::string port = env.AddPrinter(u"Plain", u"RXTPLAIN.DLL", &dm);
    HDC dc = CreateDCW(u"WINSPOOL", u"Plain", nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    RxtState* st = env.Driver(u"RXTPLAIN.DLL");
    ASSERT_NE(st, nullptr);
    // Letter at 100 dpi with quarter-inch margins.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1050);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 850);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 25);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), mono ? 1 : 24);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 203);
    // The raster capabilities are the engine's, whatever the driver's flRaster says.
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV |
                                                 RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB | RC_OP_DX_OUTPUT);
    ASSERT_TRUE(rx::sample::PrintSampleDocument(dc, u"Sample"));
    ASSERT_EQ(st->pages.size(), 2u);
    ASSERT_TRUE(DeleteDC(dc));

    SIZE size{800, 1050};
    Page p(st->pages[0]);
    SampleLayout l = SamplePageLayout(0, size);
    int m = l.title.left;
    // Nothing in the margins.
    EXPECT_EQ(p.inkIn(RECT{0, 0, 800, m - 2}), 0);
    EXPECT_EQ(p.inkIn(RECT{0, 0, m - 6, 1050}), 0);
    EXPECT_EQ(p.inkIn(RECT{800 - m + 6, 0, 800, 1050}), 0);
    // Text in two typefaces.
    EXPECT_GT(Ratio(p.inkIn(l.title), l.title), 0.03);
    EXPECT_LT(Ratio(p.inkIn(l.title), l.title), 0.6);
    EXPECT_GT(Ratio(p.inkIn(l.body), l.body), 0.02);
    // The filled rectangle is solid, its outline twin hollow.
    RECT fill = l.filledRect;
    EXPECT_EQ(p.colorIn(Inset(fill, 2), 0), Area(Inset(fill, 2)));
    EXPECT_EQ(p.inkIn(Inset(l.strokedRect, l.penWidth + 2)), 0);
    RECT ring = l.strokedRect;
    long outline =
        p.inkIn(RECT{ring.left - l.penWidth, ring.top - l.penWidth, ring.right + l.penWidth, ring.bottom + l.penWidth});
    long perimeter = 2 * ((ring.right - ring.left) + (ring.bottom - ring.top));
    EXPECT_NEAR(outline, perimeter * l.penWidth, perimeter * l.penWidth * 0.15);
    // The blue ellipse: pure blue in colour, dithered dark on one bit.
    RECT e = l.ellipse;
    double area = 3.14159265 * (e.right - e.left) * (e.bottom - e.top) / 4;
    if (mono) {
        EXPECT_NEAR(p.inkIn(e), area * 57 / 64, area * 0.06);
    } else {
        EXPECT_NEAR(p.colorIn(e, RGB(0, 0, 255)), area, area * 0.03);
    }
    EXPECT_EQ(p.inkIn(RECT{e.left, e.top, e.left + 8, e.top + 8}), 0);
    // The hatch covers 15 of 64 pixels inside its outline.
    RECT h = Inset(l.hatched, 3);
    EXPECT_NEAR(Ratio(mono ? p.inkIn(h) : p.colorIn(h, RGB(255, 0, 0)), h), 15.0 / 64, 0.03);
    EXPECT_GT(p.inkIn(l.lines), 500);
    EXPECT_GT(p.inkIn(l.curve), 500);
    // Rows between the shapes stay white.
    RECT gap{m, l.filledRect.bottom + l.penWidth + 2, 800 - m, l.ellipse.top - 2};
    EXPECT_EQ(p.inkIn(gap), 0);
    // The gray ramp runs from black to white.
    RECT g = l.grayRamp;
    LONG w = g.right - g.left;
    RECT left{g.left, g.top, g.left + w / 10, g.bottom}, right{g.right - w / 10, g.top, g.right, g.bottom},
        mid{g.left + w * 45 / 100, g.top, g.left + w * 55 / 100, g.bottom};
    if (mono) {
        EXPECT_GT(Ratio(p.inkIn(left), left), 0.85);
        EXPECT_LT(Ratio(p.inkIn(right), right), 0.15);
        EXPECT_NEAR(Ratio(p.inkIn(mid), mid), 0.5, 0.12);
    } else {
        auto gray = [&](RECT r) {
            double sum = 0;
            p.count(r, [&](COLORREF c) {
                sum += (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3.0;
                return true;
            });
            return sum / Area(r);
        };
        EXPECT_LT(gray(left), 40);
        EXPECT_GT(gray(right), 215);
        EXPECT_NEAR(gray(mid), 128, 15);
    }
    // The image is mostly colour, not paper.
    double img = Ratio(p.inkIn(l.image), l.image);
    EXPECT_GT(img, mono ? 0.2 : 0.9);
    if (mono) {
        EXPECT_LT(img, 0.95);
    }

    Page q(st->pages[1]);
    SampleLayout l2 = SamplePageLayout(1, size);
    EXPECT_GT(q.inkIn(l2.rotatedText), 500);
    RECT star = l2.star;
    LONG cx = (star.left + star.right) / 2, cy = (star.top + star.bottom) / 2;
    EXPECT_EQ(q.colorIn(RECT{cx - 3, cy - 3, cx + 3, cy + 3}, 0), 36);  // the winding rule fills the centre
    RECT rr = Inset(l2.roundRect, (l2.roundRect.bottom - l2.roundRect.top) / 4);
    if (mono) {
        EXPECT_NEAR(Ratio(q.inkIn(rr), rr), 0.5, 0.1);
    } else {
        EXPECT_EQ(q.colorIn(rr, RGB(128, 128, 128)), Area(rr));
    }
    RECT gr = l2.gradient;
    if (!mono) {
        EXPECT_GT(GetRValue(q.at(gr.left + 2, gr.top + 2)), 230);
        EXPECT_GT(GetBValue(q.at(gr.right - 3, gr.top + 2)), 230);
    } else {
        EXPECT_GT(q.inkIn(gr), Area(gr) / 3);
    }
    RECT cl = l2.clipped;
    EXPECT_EQ(q.inkIn(RECT{cl.left - 10, cl.top - 10, cl.left + 8, cl.top + 8}), 0);
    EXPECT_GT(q.inkIn(Inset(cl, (cl.bottom - cl.top) / 3)), 10);
    EXPECT_GT(q.inkIn(l2.outlineText), 1000);
    EXPECT_GT(q.inkIn(l2.pie), mono ? 200 : 500);  // yellow dithers light on one bit
    // What the driver wrote reached the printer's port.
    EXPECT_EQ(rxtest::ReadFile(port), "RXT START Sample\nRXT PAGE 1\nRXT PAGE 2\nRXT END 0\n");
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiDcSample, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OneBit" : "Colour"; });

// A banding surface: the page's calls are played once per band of 64 rows;
// the bands make the same page as the whole surface does, dot for dot, in
// colour and on one bit, at the test's resolution and at a finer one.
TEST(GdiDcBanding, BandsMakeTheSamePage) {
    struct Case {
        LONG dpi;
        bool mono;
    } const cases[] = {{100, false}, {100, true}, {300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + (c.mono ? " dpi, one bit" : " dpi, colour"));
        PrinterEnv env;
        DEVMODEW dm = Devmode(static_cast<short>(c.dpi), c.mono);
        env.AddPrinter(u"Plain", u"RXTPLAIN.DLL", &dm);
        env.AddPrinter(u"Band", u"RXTBAND.DLL", &dm);
        HDC plain = CreateDCW(nullptr, u"Plain", nullptr, nullptr);
        HDC band = CreateDCW(u"winspool", u"Band", nullptr, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(band, nullptr);
        const LONG cx = GetDeviceCaps(band, HORZRES), cy = GetDeviceCaps(band, VERTRES);
        EXPECT_EQ(cy, c.dpi * 105 / 10);
        EXPECT_EQ(GetDeviceCaps(plain, VERTRES), cy);
        ASSERT_TRUE(rx::sample::PrintSampleDocument(plain, u"Plain"));
        ASSERT_TRUE(rx::sample::PrintSampleDocument(band, u"Band"));
        RxtState* a = env.Driver(u"RXTPLAIN.DLL");
        RxtState* b = env.Driver(u"RXTBAND.DLL");
        ASSERT_EQ(a->pages.size(), 2u);
        ASSERT_EQ(b->pages.size(), 2u);
        EXPECT_EQ(b->bands, 2 * ((cy + 63) / 64));
        for (size_t i = 0; i < 2; ++i) {
            Page pa(a->pages[i]), pb(b->pages[i]);
            long differ = 0;
            for (LONG y = 0; y < cy; ++y)
                for (LONG x = 0; x < cx; ++x) differ += pa.at(x, y) != pb.at(x, y);
            EXPECT_EQ(differ, 0) << "page " << i;
            EXPECT_GT(pb.inkIn(RECT{0, 0, cx, cy}), cx * cy / 64);
        }
        DeleteDC(plain);
        DeleteDC(band);
    }
}

// Only a surface its driver marked for banding is banded: a driver that
// has the banding entries but does not mark its surface gets each page
// whole, drawn at once and sent with DrvSendPage.
TEST(GdiDcBanding, OnlyAMarkedSurfaceIsBanded) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, false);
    std::string port = env.AddPrinter(u"Hook", u"RXTHOOK.DLL", &dm);
    HDC dc = CreateDCW(u"WINSPOOL", u"Hook", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    RxtState* st = env.Driver(u"RXTHOOK.DLL");
    ASSERT_NE(st, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Unmarked", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    st->calls.clear();
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_TRUE(Rectangle(dc, 10, 10, 200, 300));
        EXPECT_EQ(st->calls.size(), static_cast<size_t>(i + 1)) << "drawn at once";
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    int sent = 0, banded = 0;
    for (const std::string& s : env.Log()) {
        sent += s == "drv SendPage";
        banded += s == "drv StartBanding" || s == "drv NextBand";
    }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(banded, 0);
    EXPECT_EQ(st->calls.size(), 2u);
    EXPECT_EQ(rxtest::ReadFile(port), "RXT START Unmarked\nRXT PAGE 1\nRXT PAGE 2\nRXT END 0\n");
}

// The document events reach the printer-interface library in the Windows
// order, around the driver's calls; its escapes reach DrvEscape.
TEST(GdiDcEvents, ComeInTheWindowsOrder) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    std::string port = env.AddPrinter(u"Events", u"RXTPLAIN.DLL", &dm);
    HDC dc = CreateDCW(u"WINSPOOL", u"Events", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Events", nullptr, nullptr, 0};
    int job = StartDocW(dc, &di);
    ASSERT_GT(job, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
    }
    char out[8] = {};
    EXPECT_EQ(ExtEscape(dc, RXT_ESC_ECHO, 3, "xyz", sizeof out, out), 4);
    EXPECT_STREQ(out, "xyz");
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    std::vector<std::string> log = env.Log();
    EXPECT_EQ(Events(log),
              (std::vector<int>{DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_STARTDOC,
                                DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_ENDPAGE,
                                DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_ESCAPE,
                                DOCUMENTEVENT_ENDDOC, DOCUMENTEVENT_ENDDOCPOST, DOCUMENTEVENT_DELETEDC}));
    // Events and driver calls interleaved.
    std::vector<std::string> seq;
    for (const std::string& s : log) {
        if (s.rfind("ev ", 0) == 0)
            seq.push_back(s.substr(0, s.find(' ', 3)));
        else if (s.rfind("drv ", 0) == 0)
            seq.push_back(s);
    }
    std::vector<std::string> want = {"ev 1",
                                     "drv EnableDriver 20000",
                                     "drv EnablePDEV",
                                     "drv CompletePDEV",
                                     "drv EnableSurface",
                                     "ev 2",
                                     "ev 5",
                                     "drv Escape 1234:4",
                                     "drv StartDoc",
                                     "ev 13",
                                     "ev 6",
                                     "drv StartPage",
                                     "ev 7",
                                     "drv SendPage",
                                     "ev 6",
                                     "drv StartPage",
                                     "ev 7",
                                     "drv SendPage",
                                     "ev 11",
                                     "drv Escape 1234:3",
                                     "ev 8",
                                     "drv EndDoc 0",
                                     "ev 12",
                                     "ev 10",
                                     "drv DisableSurface",
                                     "drv DisablePDEV"};  // the driver stays loaded and enabled
    EXPECT_EQ(seq, want);
    // The arguments: no DC before it exists, the document name, the job id.
    std::vector<std::string> evs = Only(log, "ev ");
    EXPECT_NE(evs[0].find("hdc=0"), std::string::npos);
    EXPECT_NE(evs[1].find("hdc=1"), std::string::npos);
    EXPECT_EQ(Only(log, "createdc "), std::vector<std::string>{"createdc WINSPOOL Events ic=0"});
    EXPECT_EQ(Only(log, "createdcpost"), std::vector<std::string>{"createdcpost none"});
    EXPECT_EQ(Only(log, "startdoc"), std::vector<std::string>{"startdoc Events"});
    EXPECT_EQ(Only(log, "escape 5"), std::vector<std::string>{"escape 5 abcd"});
    EXPECT_EQ(Only(log, "job "), std::vector<std::string>{"job " + std::to_string(job)});
    EXPECT_EQ(rxtest::ReadFile(port), "RXT START Events\nRXT PAGE 1\nRXT PAGE 2\nRXT END 0\n");
}

TEST(GdiDcEvents, FailuresStopTheStep) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    std::string port = env.AddPrinter(u"Fail", u"RXTPLAIN.DLL", &dm);
    DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    // CREATEDCPRE refuses: no DC, no driver enabled; CREATEDCPOST is not sent.
    setenv("RXT_UI_FAIL", "1", 1);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Fail", nullptr, nullptr), nullptr);
    EXPECT_TRUE(Only(env.Log(), "drv EnablePDEV").empty());
    // STARTDOC refuses: no job, DrvStartDoc not called.
    setenv("RXT_UI_FAIL", "5", 1);
    HDC dc = CreateDCW(u"WINSPOOL", u"Fail", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
    EXPECT_TRUE(Only(env.Log(), "drv StartDoc").empty());
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    // STARTDOCPOST refuses: the started document is aborted.
    setenv("RXT_UI_FAIL", "13", 1);
    env.ClearLog();
    EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
    std::vector<std::string> log = env.Log();
    EXPECT_EQ(Events(log),
              (std::vector<int>{DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_ABORTDOC}));
    EXPECT_EQ(Only(log, "drv EndDoc"), std::vector<std::string>{"drv EndDoc 1"});
    unsetenv("RXT_UI_FAIL");
    EXPECT_FALSE(Exists(port));
    // AbortDoc: the driver ends the document as aborted and nothing is delivered.
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_FALSE(Exists(port));
    ASSERT_TRUE(DeleteDC(dc));
}

TEST(GdiDcEvents, LibraryDevmodeAndDrawingAtEndPage) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    env.AddPrinter(u"Lib", u"RXTPLAIN.DLL", &dm);
    // The library hands out its own DEVMODE at CREATEDCPRE.
    setenv("RXT_UI_DPI", "200", 1);
    setenv("RXT_UI_STAMP", "1", 1);
    HDC dc = CreateDCW(u"WINSPOOL", u"Lib", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 200);
    EXPECT_EQ(Only(env.Log(), "createdcpost"), std::vector<std::string>{"createdcpost own"});
    // What the library draws at ENDPAGE is on the page the driver sends.
    DOCINFOW di{sizeof(DOCINFOW), u"Stamp", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    RxtState* st = env.Driver(u"RXTPLAIN.DLL");
    ASSERT_EQ(st->pages.size(), 1u);
    Page p(st->pages[0]);
    EXPECT_EQ(p.colorIn(RECT{10, 10, 60, 60}, 0), 2500);
    EXPECT_EQ(p.inkIn(RECT{0, 0, p.cx(), p.cy()}), 2500);
    DeleteDC(dc);
}

TEST(GdiDcPrinter, OutputPortsAndEscapes) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    std::string port = env.AddPrinter(u"Out", u"RXTPLAIN.DLL", &dm);
    HDC dc = CreateDCW(u"WINSPOOL", u"Out", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // DOCINFO's output replaces the port for that job.
    std::string other = env.root() + "/out/other.prn";
    std::u16string other16(other.begin(), other.end());
    DOCINFOW di{sizeof(DOCINFOW), u"Elsewhere", other16.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);  // one document at a time
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(rxtest::ReadFile(other), "RXT START Elsewhere\nRXT PAGE 1\nRXT END 0\n");
    EXPECT_FALSE(Exists(port));
    // Escapes: the driver's own, and those GDI answers.
    DWORD code = RXT_ESC_ECHO;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 1);
    code = 0x7777;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 0);
    code = STARTDOC;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 1);
    POINT phys{};
    EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &phys), 1);
    EXPECT_EQ(phys.x, 850);
    EXPECT_EQ(ExtEscape(dc, RXT_ESC_ECHO, -1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ExtEscape(dc, RXT_ESC_PAGECOUNT, 0, nullptr, 0, nullptr), 1);
    // The legacy document escapes.
    ASSERT_GT(Escape(dc, STARTDOC, 6, "Legacy", nullptr), 0);
    ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    EXPECT_EQ(rxtest::ReadFile(port), "RXT START Legacy\nRXT PAGE 2\nRXT PAGE 3\nRXT END 0\n");
    HDC mem = CreateCompatibleDC(dc);
    EXPECT_EQ(ExtEscape(mem, RXT_ESC_ECHO, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(StartDocW(mem, &di), SP_ERROR);
    DeleteDC(mem);
    DeleteDC(dc);
}

TEST(GdiDcPrinter, ResetBetweenPages) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    env.AddPrinter(u"Reset", u"RXTPLAIN.DLL", &dm);
    HDC dc = CreateDCW(u"WINSPOOL", u"Reset", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    DEVMODEW fine = Devmode(150, true);
    EXPECT_EQ(ResetDCW(dc, &fine), nullptr);  // not inside a page
    ASSERT_GT(EndPage(dc), 0);
    env.ClearLog();
    EXPECT_EQ(ResetDCW(dc, &fine), dc);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1201);
    std::vector<std::string> log = env.Log();
    EXPECT_EQ(Events(log), (std::vector<int>{DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_RESETDCPOST}));
    EXPECT_EQ(Only(log, "resetdc"), std::vector<std::string>{"resetdc 150"});
    EXPECT_EQ(Only(log, "drv ResetPDEV"), std::vector<std::string>{"drv ResetPDEV 100 150"});
    EXPECT_EQ(Only(log, "drv StartDoc").size(), 1u);  // the new PDEV joins the document
    // The next page is drawn at the new resolution.
    ASSERT_GT(StartPage(dc), 0);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 151, 151);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    RxtState* st = env.Driver(u"RXTPLAIN.DLL");
    ASSERT_EQ(st->pages.size(), 2u);
    EXPECT_EQ(st->pages[1].cx, 1201);
    EXPECT_EQ(Page(st->pages[1]).colorIn(RECT{0, 0, 150, 150}, 0), 150 * 150);
    // A driver that refuses the reset keeps the DC as it was.
    setenv("RXT_FAIL_RESET", "1", 1);
    EXPECT_EQ(ResetDCW(dc, &dm), nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
    unsetenv("RXT_FAIL_RESET");
    DeleteDC(dc);
}

TEST(GdiDcPrinter, CreateFailuresAreReported) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nobody", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(u"DISPLAY", u"Nobody", nullptr, nullptr), nullptr);
    env.AddPrinter(u"Missing", u"NOPE.DLL", &dm);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Missing", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    env.AddPrinter(u"Refuses", u"RXTPLAIN.DLL", &dm);
    setenv("RXT_FAIL_ENABLE", "1", 1);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Refuses", nullptr, nullptr), nullptr);
    unsetenv("RXT_FAIL_ENABLE");
    // A bad DEVMODE is refused before anything is loaded.
    DEVMODEW bad = dm;
    bad.dmSize = 4;
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Refuses", nullptr, &bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The caller's DEVMODE wins over the printer's.
    DEVMODEW colour = Devmode(72, false);
    HDC dc = CreateDCW(u"WINSPOOL", u"Refuses", nullptr, &colour);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 72);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    DeleteDC(dc);
}

// A printer's libraries stay loaded between DCs while their files stay the
// same: DrvEnableDriver once for DCs side by side and one after another,
// nothing unmapped after the last DC; a graphics library replaced on disk is
// let go (DrvDisableDriver) and loaded fresh at the next DC.
TEST(GdiDcPrinter, DcsShareTheKeptDriver) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    env.AddPrinter(u"One", u"RXTPLAIN.DLL", &dm);
    const std::string gfx = fs::canonical(rx::DriverDirectory() + "/RXTPLAIN.DLL").string();
    const std::string ui = fs::canonical(rx::DriverDirectory() + "/RXTUI.DLL").string();
    HDC a = CreateDCW(u"WINSPOOL", u"One", nullptr, nullptr);
    HDC b = CreateDCW(u"WINSPOOL", u"One", nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uintptr_t gfxAt = MappedAt(gfx), uiAt = MappedAt(ui);
    EXPECT_NE(gfxAt, 0u);
    EXPECT_NE(uiAt, 0u);
    ASSERT_TRUE(DeleteDC(a));
    ASSERT_TRUE(DeleteDC(b));
    EXPECT_EQ(MappedAt(gfx), gfxAt) << "still loaded after the last DC";
    EXPECT_EQ(MappedAt(ui), uiAt);
    HDC c = CreateDCW(u"WINSPOOL", u"One", nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MappedAt(gfx), gfxAt);
    EXPECT_EQ(MappedAt(ui), uiAt);
    ASSERT_TRUE(DeleteDC(c));
    std::vector<std::string> log = env.Log();
    EXPECT_EQ(Only(log, "drv EnableDriver").size(), 1u);
    EXPECT_EQ(Only(log, "drv EnablePDEV").size(), 3u);
    EXPECT_TRUE(Only(log, "drv DisableDriver").empty());
    EXPECT_EQ(Events(log).back(), DOCUMENTEVENT_DELETEDC) << "the interface library still gets the events";

    // An upgrade puts a new file in place (the band driver under the plain
    // driver's name, 64-row bands).
    fs::copy_file(fs::path(RX_GDI_TESTDRIVER_DIR) / "RXTBAND.DLL", gfx + ".new");
    fs::rename(gfx + ".new", gfx);
    env.ClearLog();
    HDC d = CreateDCW(u"WINSPOOL", u"One", nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> seq = Only(env.Log(), "drv ");
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(seq[0], "drv DisableDriver") << "the old library goes first";
    EXPECT_EQ(seq[1], "drv EnableDriver 20000");
    RxtState* st = env.Driver(u"RXTPLAIN.DLL");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->enabledPdevs, 1) << "a fresh load";
    ASSERT_TRUE(StartDoc(d, u"Bands"));
    ASSERT_GT(StartPage(d), 0);
    ASSERT_GT(EndPage(d), 0);
    ASSERT_GT(EndDoc(d), 0);
    EXPECT_GT(st->bands, 0) << "the new file's code draws";
    ASSERT_TRUE(DeleteDC(d));
}

// DCs made and deleted on several threads at once share one load and one
// enabling of the driver.
TEST(GdiDcPrinter, DcsOnSeveralThreadsShareTheKeptDriver) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(100, true);
    env.AddPrinter(u"Threads", u"RXTPLAIN.DLL", &dm);
    std::atomic<int> made{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                HDC dc = CreateDCW(u"WINSPOOL", u"Threads", nullptr, nullptr);
                if (!dc) {
                    ++failed;
                    continue;
                }
                if (GetDeviceCaps(dc, LOGPIXELSX) == 100) ++made;
                if (!DeleteDC(dc)) ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(made.load(), 40);
    std::vector<std::string> log = env.Log();
    EXPECT_EQ(Only(log, "drv EnableDriver").size(), 1u);
    EXPECT_EQ(Only(log, "drv EnablePDEV").size(), 40u);
    EXPECT_EQ(Only(log, "drv DisablePDEV").size(), 40u);
    EXPECT_TRUE(Only(log, "drv DisableDriver").empty());
}

// The text stamp's way: a printer DC without a document, a compatible
// memory DC and a one-bit bitmap from CreateDIBitmap, white text on black,
// read back with GetDIBits.
TEST(GdiDcPrinter, TextIntoABitmapOfThePrinter) {
    PrinterEnv env;
    DEVMODEW dm = Devmode(300, true);
    env.AddPrinter(u"Stamp", u"RXTPLAIN.DLL", &dm);
    HDC prn = CreateDCW(u"WINSPOOL", u"Stamp", nullptr, &dm);
    ASSERT_NE(prn, nullptr);
    HDC mem = CreateCompatibleDC(prn);
    ASSERT_NE(mem, nullptr);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{};
    bmi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 256, 100, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    bmi.c[1] = RGBQUAD{255, 255, 255, 0};
    HBITMAP bm = CreateDIBitmap(prn, &bmi.h, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    ASSERT_NE(old, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(mem, f);
    SetTextColor(mem, RGB(255, 255, 255));
    SetBkColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    SetTextAlign(mem, TA_BOTTOM | TA_CENTER);
    RECT clip{0, 0, 256, 100};
    ASSERT_TRUE(ExtTextOutW(mem, 128, 70, ETO_CLIPPED, &clip, u"DRAFT", 5, nullptr));
    std::vector<uint8_t> bits(32 * 100);
    ASSERT_EQ(GetDIBits(mem, bm, 0, 100, bits.data(), reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS), 100);
    long on = 0, outside = 0;
    for (int row = 0; row < 100; ++row) {
        int y = 99 - row;  // bottom-up
        for (int x = 0; x < 256; ++x) {
            bool set = (bits[row * 32 + x / 8] >> (7 - x % 8)) & 1;
            on += set;
            if (set && (y >= 70 || x < 20 || x > 236)) ++outside;
        }
    }
    EXPECT_GT(on, 500);
    EXPECT_EQ(outside, 0);
    SelectObject(mem, oldFont);
    DeleteObject(f);
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    DeleteDC(prn);
}

// A solid gray on a two-colour device that dithers itself: the engine reads
// the driver's dither in the format and size the driver declares (1 to 32
// bits per pixel, tiles that are not 8 x 8) and tiles the page with it.
TEST(GdiDcDither, DriverDitherIsReadInItsFormatAndSize) {
    for (const char* dither : {"1x32x32", "1x12x6", "4x6x6", "8x16x12", "16x10x4", "24x32x32", "32x8x24"}) {
        SCOPED_TRACE(dither);
        setenv("RXT_DITHER", dither, 1);
        int bpp = 0, cx = 0, cy = 0;
        ASSERT_EQ(std::sscanf(dither, "%dx%dx%d", &bpp, &cx, &cy), 3);
        PrinterEnv env;
        DEVMODEW dm = Devmode(100, true);
        env.AddPrinter(u"Dither", u"RXTPLAIN.DLL", &dm);
        HDC dc = CreateDCW(u"WINSPOOL", u"Dither", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Dither", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        RECT r{40, 40, 200, 140};
        HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
        FillRect(dc, &r, gray);
        DeleteObject(gray);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        RxtState* st = env.Driver(u"RXTPLAIN.DLL");
        ASSERT_EQ(st->pages.size(), 1u);
        Page p(st->pages[0]);
        int wrong = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) wrong += p.ink(x, y) != RxtDitherInk(x % cx, y % cy);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(p.inkIn(RECT{0, 0, p.cx(), p.cy()}), p.inkIn(r));  // nothing outside the fill
        DeleteDC(dc);
        unsetenv("RXT_DITHER");
    }
}
