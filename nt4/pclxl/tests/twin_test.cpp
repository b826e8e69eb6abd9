// The same document printed through the 2000/XP printer (RUVA6G2 with
// RUVAXG2) and through the NT 4.0 printer (RUVA6G1 with RUVAXG1 and its
// companion RUVAXF1), both jobs decoded as a printer would. A document
// drawn here adds what the kernel build does differently: symbol-font text,
// text on a 2-up page (scaled bitmap glyphs), a gray brush on a monochrome
// raster page and a hatched fill. The jobs must be equal except for the
// differences in kTable, each with its cause; any other difference fails.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "kerneldevice.h"
#include "pxltok.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/devmode.h"

namespace fs = std::filesystem;

namespace {

// The differences the comparison allows, and why they exist.
enum Difference {
    // A run holding U+F0xx codes goes to the bitmap download in the NT 4.0
    // build; the 2000/XP build downloads the face as TrueType. The font
    // download and the run's font selection differ; the codes do not.
    kSymbolRunAsBitmaps,
    // The NT 4.0 build's dither cell is 8 x 8 (the 2000/XP cell, 32 x 32,
    // repeats the same 8 x 8 pattern): halftoned image rows may differ.
    kDitherCell,
    // Scaled bitmap glyphs: both builds make them (bounds + 2) x scale, but
    // the NT 4.0 build fills and strokes the outline with the engine; their
    // size is compared exactly and their ink within a tolerance.
    kScaledGlyphInk,
};

const char* const kTable[] = {
    "the bitmap download of the symbol run",
    "the 8 x 8 dither cell",
    "the ink of scaled bitmap glyphs at their outline",
};

const std::set<std::string> kFontSelection = {"SetFont", "SetCharScale", "SetCharShear", "SetCharBoldValue",
                                              "SetCharAngle", "SetCharSubMode"};
const std::set<std::string> kFontDownload = {"BeginFontHeader", "ReadFontHeader", "EndFontHeader",
                                             "BeginChar", "ReadChar", "EndChar", "RemoveFont"};

// Ink of a bitmap character's data (after its 10-byte header).
long Ink(const std::string& d) {
    long n = 0;
    for (size_t i = 10; i < d.size(); ++i) n += __builtin_popcount(static_cast<unsigned char>(d[i]));
    return n;
}

struct Comparison {
    std::vector<std::string> unexplained;
    std::set<int> used;
};

// Compares two decoded jobs under the allowed differences.
Comparison Compare(const pxltok::Result& xp, const pxltok::Result& nt4, const std::set<int>& allowed) {
    Comparison c;
    auto keep = [&](const pxltok::Result& r) {
        std::vector<const pxltok::Op*> v;
        for (const pxltok::Op& op : r.ops) {
            if (allowed.count(kSymbolRunAsBitmaps) && (kFontSelection.count(op.Name()) || kFontDownload.count(op.Name())))
                continue;
            v.push_back(&op);
        }
        return v;
    };
    const auto a = keep(xp), b = keep(nt4);
    if (allowed.count(kSymbolRunAsBitmaps) && (xp.fonts.size() != nt4.fonts.size() || a.size() != b.size()))
        c.used.insert(kSymbolRunAsBitmaps);
    if (a.size() != b.size()) {
        c.unexplained.push_back("operator counts " + std::to_string(a.size()) + " and " + std::to_string(b.size()));
        return c;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const pxltok::Op& x = *a[i];
        const pxltok::Op& y = *b[i];
        const std::string tx = x.Text() + (x.hasData ? x.data : ""), ty = y.Text() + (y.hasData ? y.data : "");
        if (tx == ty) continue;
        const std::string name = x.Name();
        if (allowed.count(kDitherCell) && name == y.Name() &&
            (name == "ReadImage" || name == "ReadRastPattern") && x.Text() == y.Text()) {
            c.used.insert(kDitherCell);
            continue;
        }
        if (allowed.count(kScaledGlyphInk) && name == "ReadChar" && y.Name() == "ReadChar" && x.Text() == y.Text() &&
            x.data.size() == y.data.size() && x.data.size() >= 10 && x.data.substr(0, 10) == y.data.substr(0, 10)) {
            const long ix = Ink(x.data), iy = Ink(y.data);
            if (std::abs(ix - iy) <= ix / 3 + 6) {
                c.used.insert(kScaledGlyphInk);
                continue;
            }
        }
        if (allowed.count(kSymbolRunAsBitmaps) && name == "Text" && y.Name() == "Text") {
            // The codes are each font's own (glyph ids of the TrueType font,
            // UTF-16 codes of the bitmap font): as many, at the same places.
            const pxltok::Value* dx = x.Get("TextData");
            const pxltok::Value* dy = y.Get("TextData");
            auto same = [&](const char* attr) {
                const pxltok::Value* p = x.Get(attr);
                const pxltok::Value* q = y.Get(attr);
                return (!p && !q) || (p && q && p->v == q->v);
            };
            if (dx && dy && dx->v.size() == dy->v.size() && same("XSpacingData") && same("YSpacingData")) {
                c.used.insert(kSymbolRunAsBitmaps);
                continue;
            }
        }
        c.unexplained.push_back("operator " + std::to_string(i) + ": " + x.Text().substr(0, 160) + " | " +
                                y.Text().substr(0, 160));
        if (c.unexplained.size() > 5) break;
    }
    return c;
}

HFONT Font(const char16_t* face, int height) {
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

}  // namespace

class TwinPrinters : public KernelXl {
protected:
    void SetUp() override {
        KernelXl::SetUp();
        for (const char* f : {"RUVA6G2.DLL", "RUVAXG2.DLL", "RUVA6U2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
            rxtest::InstallDeliverable(f);
        rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                          "[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n"
                          "[Finisher]\r\n[Overlays]\r\n");
        ASSERT_TRUE(RxAddPrinterDriver(u"RX XL 2000", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(u"RX XL 2000 Printer", u"RX XL 2000", u"C:\\xp.prn", nullptr));
    }

    // Prints the pages through the printer with the settings; the port's bytes.
    std::string Print(const char16_t* printer, const char16_t* port, const std::function<void(DRVDEVMODE&)>& settings,
                      const std::vector<std::function<void(HDC)>>& pages) {
        WCHAR name[64] = {};
        std::memcpy(name, printer, std::char_traits<char16_t>::length(printer) * 2);
        HANDLE hp = nullptr;
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(name, &hp, &access));
        const LONG cb = DocumentPropertiesW(nullptr, hp, name, nullptr, nullptr, 0);
        EXPECT_GE(cb, LONG(sizeof(DRVDEVMODE)));
        std::vector<uint64_t> buf(cb / 8 + 1);
        auto* dm = reinterpret_cast<DRVDEVMODE*>(buf.data());
        EXPECT_EQ(DocumentPropertiesW(nullptr, hp, name, &dm->dm, nullptr, DM_COPY), 1);
        settings(*dm);
        WCHAR stored[] = u"HOLVE NT";
        SetPrinterDataW(hp, stored, REG_BINARY, reinterpret_cast<LPBYTE>(dm), dm->dm.dmSize + dm->dm.dmDriverExtra);
        ClosePrinter(hp);
        HDC dc = CreateDCW(u"WINSPOOL", name, nullptr, &dm->dm);
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        DOCINFOW di{sizeof(DOCINFOW), u"twin", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        for (const auto& page : pages) {
            EXPECT_GT(StartPage(dc), 0);
            page(dc);
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        const std::string path = rx::MapPath(std::u16string_view(port));
        std::string job = fs::exists(path) ? rxtest::ReadFile(path) : std::string();
        fs::remove(path);
        return job;
    }

    struct Jobs {
        pxltok::Result xp, nt4;
    };
    Jobs Both(const std::function<void(DRVDEVMODE&)>& settings, const std::vector<std::function<void(HDC)>>& pages) {
        auto xlSettings = [&](DRVDEVMODE& dm) {
            dm.priv.lpPDLType = 3;   // PCL XL class 2.0
            dm.dm.dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
            dm.dm.dmPaperSize = DMPAPER_LETTER;
            dm.dm.dmOrientation = DMORIENT_PORTRAIT;
            dm.dm.dmPrintQuality = 600;
            dm.dm.dmYResolution = 600;
            settings(dm);
        };
        Jobs j;
        pxltok::Options o;
        o.inJob = true;
        j.xp = pxltok::Tokenize(Print(u"RX XL 2000 Printer", u"C:\\xp.prn", xlSettings, pages), o);
        // After DeleteDC the kernel images hold no block of the job: no job
        // buffer, glyph set, hatch surface array or N-up table.
        const size_t live = RxEngLiveBlocks(XL_POOL_TAG);
        j.nt4 = pxltok::Tokenize(Print(u"RX XL NT4 Printer", u"C:\\job.prn", xlSettings, pages), o);
        EXPECT_EQ(RxEngLiveBlocks(XL_POOL_TAG), live);
        return j;
    }
};

// The second document, job by job, with the differences each may show.
TEST_F(TwinPrinters, SecondDocumentDiffersOnlyAsListed) {
    auto vector = [](BYTE fontForm, bool twoUp) {
        return [=](DRVDEVMODE& dm) {
            dm.priv.lpGraphicsMode = 2;
            dm.priv.bGraphicsClass = 2;
            dm.priv.lpDLFontFormat = fontForm;
            if (twoUp) {
                dm.priv.Layout_Check = 1;
                dm.priv.lpLayout = 3;
            }
        };
    };
    auto text = [](const char16_t* face, std::u16string s, int y) {
        return [=](HDC dc) {
            HFONT f = Font(face, 120);
            HGDIOBJ old = SelectObject(dc, f);
            TextOutW(dc, 600, y, s.c_str(), static_cast<int>(s.size()));
            SelectObject(dc, old);
            DeleteObject(f);
        };
    };
    auto fill = [](std::function<HBRUSH()> make, RECT r) {
        return [=](HDC dc) {
            HBRUSH brush = make();
            HGDIOBJ old = SelectObject(dc, brush);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, old);
            DeleteObject(brush);
        };
    };
    struct Case {
        const char* name;
        std::function<void(DRVDEVMODE&)> settings;
        std::vector<std::function<void(HDC)>> pages;
        std::set<int> allowed;
        std::set<int> expected;   // the differences the job must show
    };
    const Case cases[] = {
        {"symbol text, TrueType download", vector(2, false),
         {[&](HDC dc) {
             text(u"DejaVu Sans", u"Plain text", 1000)(dc);
             text(u"DejaVu Sans", u"A\uF041\uF062", 1400)(dc);
         }},
         {kSymbolRunAsBitmaps},
         {kSymbolRunAsBitmaps}},
        {"text on a 2-up page, bitmap glyphs", vector(1, true),
         {text(u"DejaVu Sans", u"Scaled glyphs: HOgy&", 1000), text(u"DejaVu Serif", u"Second page", 1200)},
         {kScaledGlyphInk},
         {}},
        {"a hatched fill", vector(2, false),
         {fill([] { return CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0)); }, RECT{600, 600, 3000, 2400})},
         {},
         {}},
        {"a gray brush on a monochrome raster page",
         [](DRVDEVMODE& dm) {
             dm.priv.lpGraphicsMode = 1;
             dm.priv.bGraphicsClass = 3;
             dm.dm.dmFields |= DM_COLOR;
             dm.dm.dmColor = DMCOLOR_MONOCHROME;
         },
         {fill([] { return CreateSolidBrush(RGB(128, 128, 128)); }, RECT{600, 600, 3000, 2400}),
          fill([] { return CreateHatchBrush(HS_CROSS, RGB(0, 0, 0)); }, RECT{600, 3000, 3000, 4400})},
         {kDitherCell},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Jobs j = Both(c.settings, c.pages);
        ASSERT_TRUE(j.xp.ok()) << j.xp.Errors();
        ASSERT_TRUE(j.nt4.ok()) << j.nt4.Errors();
        EXPECT_EQ(j.nt4.pages, j.xp.pages);
        EXPECT_GT(j.nt4.pages, 0);
        const Comparison cmp = Compare(j.xp, j.nt4, c.allowed);
        for (const std::string& u : cmp.unexplained) ADD_FAILURE() << "a difference not in the table: " << u;
        for (int d : c.expected) EXPECT_TRUE(cmp.used.count(d)) << "expected: " << kTable[d];
        if (c.allowed.count(kSymbolRunAsBitmaps)) {
            // The 2000/XP job sends the face as TrueType, the NT 4.0 job the
            // symbol run as bitmaps.
            bool xpTrueType = false, nt4Bitmap = false;
            for (const auto& [n, f] : j.xp.fonts) xpTrueType |= f.scaling == 1 && f.glyphs.count(0xF041) == 0;
            for (const auto& [n, f] : j.nt4.fonts) nt4Bitmap |= f.scaling == 254 && f.glyphs.count(0xF041) == 1;
            EXPECT_TRUE(xpTrueType);
            EXPECT_TRUE(nt4Bitmap);
        }
        if (c.allowed.count(kScaledGlyphInk)) {
            // Scaled bitmap glyphs of the same size in both jobs.
            ASSERT_FALSE(j.nt4.fonts.empty());
            for (const auto& [n, f] : j.nt4.fonts) {
                ASSERT_TRUE(j.xp.fonts.count(n)) << n;
                const pxltok::Font& g = j.xp.fonts.at(n);
                EXPECT_EQ(f.scaling, 254);
                for (const auto& [code, data] : f.glyphs) {
                    ASSERT_TRUE(g.glyphs.count(code));
                    EXPECT_EQ(data.substr(0, 10), g.glyphs.at(code).substr(0, 10)) << "the size exactly: " << code;
                }
            }
        }
    }
}

// Printed by a program named msarn11j.exe, the two jobs are equal too: the
// printer-interface library RUVA6U1 sets the host-program flag for the
// kernel renderer that RUVAXG2 sets for itself, and both outline a filled
// path drawn without a pen. Under another program name neither does.
TEST_F(TwinPrinters, Msarn11jJobsAreEqual) {
    auto polygon = [](HDC dc) {
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        const POINT pts[] = {{600, 600}, {2400, 900}, {1800, 2600}, {700, 2000}};
        Polygon(dc, pts, 4);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    };
    auto settings = [](DRVDEVMODE& dm) {
        dm.priv.lpGraphicsMode = 2;
        dm.priv.bGraphicsClass = 2;
    };
    size_t paints[2] = {};
    const char16_t* programs[2] = {u"C:\\Program Files\\Other\\OTHER.EXE", u"C:\\Program Files\\Arn\\msarn11j.exe"};
    for (int k = 0; k < 2; ++k) {
        const char16_t* program = programs[k];
        SCOPED_TRACE(rx::ToUtf8(program));
        RxSetProgramPathW(program);
        const Jobs j = Both(settings, {polygon});
        RxSetProgramPathW(nullptr);
        ASSERT_TRUE(j.xp.ok()) << j.xp.Errors();
        ASSERT_TRUE(j.nt4.ok()) << j.nt4.Errors();
        const Comparison cmp = Compare(j.xp, j.nt4, {});
        for (const std::string& u : cmp.unexplained) ADD_FAILURE() << u;
        paints[k] = j.nt4.All("PaintPath").size();
    }
    EXPECT_GT(paints[1], paints[0]) << "the host program's filled paths are outlined";
}
