// Text in scripts beyond ASCII printed where the application drew it, in
// all four outputs (PCL 5e and PCL XL, raster and vector): a watermark of
// the person's own in Cyrillic, Greek, Japanese, Chinese and a mix (the
// document sheet worked at the terminal, the frame document printed with
// the print command, also through the NT 4.0 printer), and page text in the
// same scripts drawn by an application through a printer DC. The systems
// run with the code page of the script (locale.ini). Each job is read by the
// interpreter at 600 dpi and compared, tone over cells, with the page the
// engine draws: a glyph 35 dots off its place fails.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pclprinter.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// The code page of the system, as a Windows machine of that language has it.
void WriteLocale(const std::string& root, const char* codePage) {
    rxtest::WriteFile(root + "/locale.ini", std::string("[Locale]\r\nCodePage=") + codePage + "\r\n");
}

// The four outputs.
struct Output {
    const char* pdl;
    const char* mode;
};
constexpr Output kOutputs[] = {{"pcl5e", "raster"}, {"pcl5e", "vector"}, {"pclxl", "raster"}, {"pclxl", "vector"}};

// ---- watermarks ----------------------------------------------------------------------------------

// A watermark text in a face that has its letters. The Greek, Cyrillic and
// Japanese texts hold composite glyphs that take a component's metrics
// (DejaVu Sans "а", "р", "έ"; WenQuanYi "語", and "έ" in the Mono face).
// Drawn over the page (504), or through it (505: in PCL 5e vector output
// the renderer's own stamp).
struct MarkCase {
    const char* name;
    const char* text;       // UTF-8
    const char* face;
    const char* codePage;
    bool nt4;
    bool through = false;
};

const MarkCase kMarks[] = {
    {"ascii", "MARK 2024", "DejaVu Sans", "1252", false},
    {"cyrillic", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f MARK", "DejaVu Sans", "1251", false},   // Дарья MARK
    {"greek", "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xce\xad\xcf\x81\xce\xb3\xce\xbf", "DejaVu Sans", "1253",
     false},   // Ωμέγα έργο
    {"japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe9\x80\x8f\xe3\x81\x8b\xe3\x81\x97",
     "WenQuanYi Micro Hei", "932", false},   // 日本語の透かし
    {"chinese", "\xe4\xb8\xad\xe6\x96\x87\xe6\xb0\xb4\xe5\x8d\xb0 MARK", "WenQuanYi Micro Hei", "936",
     false},   // 中文水印 MARK
    {"mixed", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f \xce\xad \xe6\x97\xa5\xe6\x9c\xac",
     "WenQuanYi Micro Hei Mono", "932", false},   // Дарья έ 日本
    {"mixed, through the page", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f \xce\xad \xe6\x97\xa5\xe6\x9c\xac",
     "WenQuanYi Micro Hei Mono", "932", false, true},
    {"cyrillic, NT 4.0", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f MARK", "DejaVu Sans", "1251", true},
    {"mixed, NT 4.0", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f \xce\xad \xe6\x97\xa5\xe6\x9c\xac",
     "WenQuanYi Micro Hei Mono", "932", true},
};

class ScriptWatermarks : public ::testing::TestWithParam<MarkCase> {
protected:
    rxtest::TempRoot root_;
};

// The watermark (72 points, the new entry's gray, centred) printed on the
// frame document: where the letters are, the printed page is the text the
// engine draws, in the watermark's gray.
TEST_P(ScriptWatermarks, PrintWhereTheApplicationDrewThem) {
    const MarkCase& c = GetParam();
    RX_NEED_INTERPRETER();
    WriteLocale(root_.path(), c.codePage);
    std::vector<std::string> door;
    if (c.nt4) door.push_back("--nt4");
    // The person's own watermark, chosen: the watermark page of the sheet.
    {
        const std::string typed = std::string("tab 3\nclick 501\n") + (c.through ? "click 505\n" : "") +
                                  "click 503\nclick 1104\nset 1106 " + c.text + "\nchoose 1108 " + c.face +
                                  "\nok\nok\n";
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        std::string cmd = e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : door) cmd += " " + e2e::ShellQuote(a);
        const e2e::CommandResult made = e2e::RunShell(cmd + " --sheet-terminal < " + e2e::ShellQuote(in));
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_NE(made.output.find("the printing preferences are kept"), std::string::npos) << made.output;
        ASSERT_NE(made.output.find(std::string("edit 1106 \"") + c.text + "\""), std::string::npos) << made.output;
        if (c.through) {
            // The last showing of the radio button: chosen.
            const size_t at = made.output.rfind("radio 505 ");
            ASSERT_NE(at, std::string::npos) << made.output;
            EXPECT_NE(made.output.substr(at, made.output.find('\n', at) - at).find("[x]"), std::string::npos);
        }
    }
    for (const Output& o : kOutputs) {
        const std::string what = std::string(o.pdl) + " " + o.mode;
        SCOPED_TRACE(what);
        std::vector<std::string> args = door;
        args.insert(args.end(), {"--pdl", o.pdl, "--mode", o.mode, "--document", "frame"});
        const e2e::PrintedRun r =
            e2e::PrintAndRead(root_.path() + "/" + o.pdl + "-" + o.mode + ".prn", args);
        ASSERT_EQ(r.run.status, 0) << r.run.output;
        ASSERT_TRUE(r.geometry) << r.run.output;
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        ASSERT_EQ(r.printed.pages.size(), 1u) << r.printed.report;
        const rxtest::GrayPage& page = r.printed.pages[0];
        const rxtest::GrayPage letters = e2e::WatermarkText(rx::FromUtf8(c.text).c_str(),
                                                            rx::FromUtf8(c.face).c_str(), 72, 600,
                                                            SIZE{r.geo.width, r.geo.height});
        // The letters, away from the frame on the printable area's edges.
        rxtest::GrayPage::Box box = letters.InkBox();
        ASSERT_FALSE(box.Empty());
        box.left -= 48, box.top -= 48, box.right += 48, box.bottom += 48;
        ASSERT_GT(box.left, 8) << "the text fits on the page";
        ASSERT_LT(box.right, r.geo.width - 8) << "the text fits on the page";
        rxtest::GrayPage drawn = letters.Cut(box);
        for (uint8_t& v : drawn.gray) v = v == 0 ? e2e::kWatermarkGray : 255;
        const rxtest::ToneComparison tone =
            rxtest::CompareTone(page, drawn, r.geo.offsetX + box.left, r.geo.offsetY + box.top, 16);
        std::printf("%s: %s\n", what.c_str(), tone.Describe().c_str());
        EXPECT_GT(tone.cells, 1000);
        EXPECT_LE(tone.cellsOff, tone.cells / 500) << tone.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ScriptWatermarks, ::testing::ValuesIn(kMarks), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n;
});

// ---- page text ---------------------------------------------------------------------------------

constexpr char16_t kPrinter[] = u"RX Script Printer";
constexpr char16_t kPort[] = u"C:\\out\\script.prn";
constexpr int kEm = 240;   // dots to the em: a composite's bearing is 14 to 30 dots

// Lines of text, each in a face that has its letters, one of them running
// off the page's left edge.
struct Line {
    const char16_t* face;
    const char16_t* text;
    int x, y;
};
const Line kLines[] = {
    {u"DejaVu Sans", u"Plain text 0123", 200, 200},
    {u"DejaVu Sans", u"\u0414\u0430\u0440\u044c\u044f \u043f\u0438\u0448\u0435\u0442", 200, 500},   // Дарья пишет
    {u"DejaVu Serif", u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ad\u03c1\u03b3\u03bf \u03ac", 200, 800},   // Ωμέγα έργο ά
    {u"WenQuanYi Micro Hei", u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 200, 1100},       // 日本語のテキスト
    {u"WenQuanYi Micro Hei", u"\u4e2d\u6587\u6587\u672c \u6c49\u5b57", 200, 1400},                 // 中文文本 汉字
    {u"WenQuanYi Micro Hei Mono", u"\u0414\u0430\u0440\u044c\u044f \u03ad \u65e5\u672c\u8a9e", 200, 1700},
    {u"DejaVu Sans", u"\u0414\u0430\u0440\u044c\u044f edge", -700, 2000},   // Дарья edge, from left of the page
};
constexpr SIZE kDrawn{4200, 2400};

void DrawLines(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    for (const Line& l : kLines) {
        LOGFONTW lf{};
        lf.lfHeight = -kEm;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lstrcpynW(lf.lfFaceName, l.face, LF_FACESIZE);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TextOutW(dc, l.x, l.y, l.text, lstrlenW(l.text));
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

// The engine's page of the lines (24-bit, gray as luminance).
rxtest::GrayPage EnginePage() {
    rxtest::GrayPage page;
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kDrawn.cx, -kDrawn.cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return page;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kDrawn.cx, kDrawn.cy, WHITENESS);
    DrawLines(dc);
    page = e2e::WhitePage(kDrawn.cx, kDrawn.cy);
    const size_t stride = (static_cast<size_t>(kDrawn.cx) * 3 + 3) / 4 * 4;
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < kDrawn.cy; ++y)
        for (int x = 0; x < kDrawn.cx; ++x) {
            const uint8_t* px = p + y * stride + x * 3;
            page.gray[static_cast<size_t>(y) * kDrawn.cx + x] =
                static_cast<uint8_t>((px[2] * 299 + px[1] * 587 + px[0] * 114) / 1000);
        }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return page;
}

class ScriptPageText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        WriteLocale(root_.path(), GetParam());
        ASSERT_NO_FATAL_FAILURE(e2e::InstallPclPrinter(kPrinter, kPort));
        rxtest::InstallDeliverable("RUVAXG2.DLL");
    }
    rxtest::TempRoot root_;
};

// The lines printed in the four outputs, PCL XL vector output with the
// fonts downloaded as outlines and as bitmaps.
TEST_P(ScriptPageText, PrintsWhereTheApplicationDrewIt) {
    RX_NEED_INTERPRETER();
    struct Case {
        const char* name;
        BYTE pdl;           // 1 PCL 5e, 2 PCL XL
        bool vector;
        BYTE fontFormat;    // PCL XL: 2 outlines, 1 bitmaps
    };
    const Case cases[] = {
        {"pcl5e raster", 1, false, 2}, {"pcl5e vector", 1, true, 2},         {"pclxl raster", 2, false, 2},
        {"pclxl vector", 2, true, 2},  {"pclxl vector, bitmap fonts", 2, true, 1},
    };
    const rxtest::GrayPage drawn = EnginePage();
    ASSERT_EQ(drawn.width, kDrawn.cx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRVDEVMODE dm = e2e::PclDevmode(kPrinter, c.vector);
        dm.priv.lpPDLType = c.pdl;
        dm.priv.lpDLFontFormat = c.fontFormat;
        dm.dm.dmColor = DMCOLOR_MONOCHROME;
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &dm.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
        const POINT offset{GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
        DOCINFOW di{sizeof(DOCINFOW), u"scripts", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        DrawLines(dc);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        const std::string file = rx::MapPath(std::u16string_view(kPort));
        ASSERT_TRUE(fs::exists(file));
        const std::string job = rxtest::ReadFile(file);
        ASSERT_NE(job.find(c.pdl == 1 ? "LANGUAGE = PCL\n" : "LANGUAGE = PCLXL\n"), std::string::npos);
        const std::string kept = root_.path() + "/" + std::to_string(c.pdl) + (c.vector ? "v" : "r") +
                                 std::to_string(c.fontFormat) + ".prn";
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        const rxtest::PrintedJob printed = rxtest::PrintJob(kept);
        ASSERT_TRUE(printed.accepted) << printed.report;
        ASSERT_EQ(printed.pages.size(), 1u) << printed.report;
        const rxtest::ToneComparison tone = rxtest::CompareTone(printed.pages[0], drawn, offset.x, offset.y, 16);
        std::printf("%s: %s\n", c.name, tone.Describe().c_str());
        EXPECT_LE(tone.cellsOff, tone.cells / 500) << tone.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, ScriptPageText, ::testing::Values("1252", "1251", "932", "936"),
                         [](const auto& info) { return std::string("cp") + info.param; });

}  // namespace
