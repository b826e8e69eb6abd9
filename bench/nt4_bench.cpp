// The NT 4.0 PCL XL set against the 2000/XP one, side by side in one run:
//
// SampleJob: the sample document printed in-process through a printer DC
// to a file port at 600 dpi on Letter, in raster and in vector mode, PCL XL
// class 2.0, once through the 2000/XP printer (RUVA6G2 with RUVAXG2) and
// once through the NT 4.0 printer (the kernel images RUVA6G1 and RUVAXG1,
// the companion RUVAXF1 running the spool records). Milliseconds per page.
// Target: the NT 4.0 set takes at most 1.2 times as long.
//
// ScaledGlyphs: 500 glyph outlines drawn into bitmaps at scale 5,000, as
// the bitmap download of a scaled page makes them: the NT 4.0 build with an
// engine path into an engine bitmap (CreateScalingSurface,
// RenderScalingChar, the rows copied, DeleteScalingSurface), the 2000/XP
// build with its own outline fill (FillGlyphOutline). Target: at most 2
// times as long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gdiint.h"
#include "pclxl/xlruntime.h"
#include "print_root.h"
#include "renderfw/glyphfill.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "sample_document.h"
#include "settings/devmode.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kNt4Folder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2";

struct Setup {
    std::string root;
    Setup() {
        root = MakePrintRoot("rxnt4bench");
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        const fs::path nt4 = rx::MapPath(std::u16string_view(kNt4Folder));
        fs::create_directories(nt4);
        for (const char* f : {"RUVA6G1.DLL", "RUVA6U1.DLL", "RUVAXG1.DLL", "RUVAXF1.DLL", "RUVA6T1.DLL", "VEDIZOZ.DLL"})
            fs::copy_file(bin / f, nt4 / f, fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(rx::DriverDirectory()) / "RUVA6G2.INI", nt4 / "RUVA6G1.INI",
                      fs::copy_options::overwrite_existing);
        RxAddPrinterDriver(u"Bench XP", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL");
        RxAddPrinter(u"Bench XP", u"Bench XP", rx::FromUtf8(root + "/xp.prn").c_str(), nullptr);
        const RXCOMPANIONW companions[] = {{u"RUVAXG1.DLL", u"RUVAXF1.DLL"}};
        RxAddPrinterDriverNt4(u"Bench NT4", u"RUVA6G1.DLL", u"RUVA6G1.PPD", u"RUVA6U1.DLL", companions, 1);
        RxAddPrinter(u"Bench NT4", u"Bench NT4", rx::FromUtf8(root + "/nt4.prn").c_str(), nullptr);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

// The printer's job DEVMODE for PCL XL class 2.0 in the mode, stored as its
// default as well (the NT 4.0 graphics image reads the language there).
std::vector<uint64_t> JobDevmode(const char16_t* printer, bool vector) {
    std::u16string n(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(n.data(), &h, &all);
    const LONG cb = DocumentPropertiesW(nullptr, h, n.data(), nullptr, nullptr, 0);
    std::vector<uint64_t> buf(static_cast<size_t>(std::max<LONG>(cb, sizeof(DRVDEVMODE))) / 8 + 1);
    auto* dm = reinterpret_cast<DRVDEVMODE*>(buf.data());
    DocumentPropertiesW(nullptr, h, n.data(), &dm->dm, nullptr, DM_COPY);
    dm->dm.dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
    dm->dm.dmPaperSize = DMPAPER_LETTER;
    dm->dm.dmOrientation = DMORIENT_PORTRAIT;
    dm->dm.dmPrintQuality = 600;
    dm->dm.dmYResolution = 600;
    dm->priv.lpPDLType = 3;
    dm->priv.lpGraphicsMode = vector ? 2 : 1;
    dm->priv.bGraphicsClass = vector ? 2 : 3;
    WCHAR stored[] = u"HOLVE NT";
    SetPrinterDataW(h, stored, REG_BINARY, reinterpret_cast<LPBYTE>(dm), dm->dm.dmSize + dm->dm.dmDriverExtra);
    ClosePrinter(h);
    return buf;
}

// range(0): 0 raster, 1 vector; range(1): 0 the 2000/XP set, 1 the NT 4.0 set.
void SampleJob(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool vector = state.range(0) != 0, nt4 = state.range(1) != 0;
    const char16_t* printer = nt4 ? u"Bench NT4" : u"Bench XP";
    std::vector<uint64_t> dm = JobDevmode(printer, vector);
    uintmax_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HDC hdc = CreateDCW(u"WINSPOOL", printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
        if (!hdc || !rx::sample::PrintSampleDocument(hdc, u"Sample")) state.SkipWithError("print failed");
        if (hdc) DeleteDC(hdc);
        std::error_code ec;
        bytes = fs::file_size(s.root + (nt4 ? "/nt4.prn" : "/xp.prn"), ec);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_page"] =
        ms / (static_cast<double>(rx::sample::kSamplePageCount) * static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.counters["job_bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(nt4 ? "NT 4.0 " : "2000/XP ") + (vector ? "vector" : "raster"));
}
BENCHMARK(SampleJob)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): 0 the 2000/XP drawing, 1 the NT 4.0 drawing.
void ScaledGlyphs(benchmark::State& state) {
    const bool nt4 = state.range(0) != 0;
    rx::gdi::FontSpec request;
    request.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    request.height = -100;
    request.logResPpi = {600, 600};
    rx::gdi::FontPtr font = rx::gdi::RealizeFont(request);
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    DRVENABLEDATA ded{};
    ded.iDriverVersion = DDI_DRIVER_VERSION_NT4;
    HDEV hdev = rx::gdi::CreateDevice(ded);
    // 500 glyphs: the printable characters of Latin-1 and beyond, in turn.
    std::vector<HGLYPH> glyphs;
    for (char16_t ch = 0x21; glyphs.size() < 500; ch = ch == 0x17E ? 0x21 : ch + 1)
        if (ch < 0x7F || ch > 0xA0) glyphs.push_back(rx::gdi::GlyphOfChar(font.get(), ch));
    constexpr LONG kScale = 5000;
    size_t ink = 0;
    std::vector<BYTE> rows;
    for (auto _ : state) {
        for (HGLYPH hg : glyphs) {
            GLYPHDATA* pgd = nullptr;
            if (FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1) continue;
            RECTFX b{};
            PATHOBJ_vGetBounds(pgd->gdf.ppo, &b);
            const ULONG w = static_cast<ULONG>((b.xRight >> 4) - (b.xLeft >> 4) + 2);
            const ULONG h = static_cast<ULONG>((b.yBottom >> 4) - (b.yTop >> 4) + 2);
            const LONG cx = static_cast<LONG>(w * kScale / 10000), cy = static_cast<LONG>(h * kScale / 10000);
            if (cx <= 0 || cy <= 0) continue;
            if (nt4) {
                HBITMAP hbm = CreateScalingSurface(hdev, w, h, kScale);
                SURFOBJ* pso = hbm ? RenderScalingChar(nullptr, hbm, pgd->gdf.ppo, &b, kScale) : nullptr;
                if (pso) {
                    const size_t cbRow = (static_cast<size_t>(cx) + 7) / 8;
                    rows.resize(cbRow * static_cast<size_t>(cy));
                    for (LONG y = 0; y < cy; ++y)
                        std::memcpy(&rows[y * cbRow], static_cast<const BYTE*>(pso->pvScan0) + y * pso->lDelta, cbRow);
                }
                DeleteScalingSurface(hbm, pso);
            } else {
                FillGlyphOutline(pgd->gdf.ppo, b.xLeft >> 4, b.yTop >> 4, kScale, cx, cy, &rows);
            }
            ink += rows.size();
        }
    }
    benchmark::DoNotOptimize(ink);
    rx::gdi::DeleteDevice(hdev);
    state.counters["glyphs_per_s"] =
        benchmark::Counter(static_cast<double>(glyphs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(nt4 ? "NT 4.0: engine path into an engine bitmap" : "2000/XP: outline fill");
}
BENCHMARK(ScaledGlyphs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
