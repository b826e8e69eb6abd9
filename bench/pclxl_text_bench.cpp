// Speed of the renderers' font paths on the sample document's text: both
// pages' runs (the serif titles, the sans-serif and fixed-pitch body lines,
// the rotated line) through the PCL XL text (downloads and Text, outline
// and bitmap fonts) against the PCL 5e text (format 15 TrueType and bitmap
// soft fonts with their characters and the text). Each iteration starts
// with an empty font cache on a fresh device, as a job does; the output
// goes into sinks that only count bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gdiint.h"
#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"
#include "textint.h"
#include "vecfixture.h"

namespace {

unsigned long long g_bytes = 0;

BOOL Count(FRONTPDEV*, const void*, LONG cb) {
    g_bytes += static_cast<unsigned long long>(cb);
    return TRUE;
}

struct Run {
    rx::gdi::FontPtr font;
    rx::gdi::StrPtr str;
    std::u16string text;
};

// The sample's runs at 600 dpi (Letter, both pages).
std::vector<Run>& SampleRuns() {
    static std::vector<Run> runs = [] {
        struct Spec {
            const char* path;
            LONG height;
            LONG escapement;
            std::u16string text;
            POINTL at;
        };
        const char* serifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
        const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        const char* sansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        const char* monoBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
        const Spec specs[] = {
            {serifBold, -150, 0, u"Sample Page 1", {300, 400}},
            {sans, -80, 0, u"The quick brown fox jumps over the lazy dog.", {300, 700}},
            {sans, -80, 0, u"0123456789  \u00c4\u00d6\u00dc \u00e4\u00f6\u00fc \u00df \u20ac @ & %", {300, 820}},
            {monoBold, -60, 0, u"Fixed pitch: ABCDEFGHIJKLMNOPQRSTUVWXYZ", {300, 940}},
            {serifBold, -150, 0, u"Sample Page 2", {300, 400}},
            {sansBold, -160, 450, u"Rotated 45\u00b0", {600, 2400}},
        };
        std::vector<Run> v;
        for (const Spec& s : specs) {
            Run r;
            rx::gdi::FontSpec fs;
            fs.path = s.path;
            fs.height = s.height;
            fs.escapement = s.escapement;
            fs.logResPpi = {600, 600};
            r.font = rx::gdi::RealizeFont(fs);
            r.text = s.text;
            rx::gdi::StringSpec ss;
            ss.font = r.font.get();
            ss.text = reinterpret_cast<const WCHAR*>(r.text.data());
            ss.count = static_cast<ULONG>(r.text.size());
            ss.origin = s.at;
            r.str = rx::gdi::CreateString(ss);
            v.push_back(std::move(r));
        }
        return v;
    }();
    return runs;
}

// range(0): 1 outline fonts, 2 bitmap fonts.
void BM_XlSampleText(benchmark::State& state) {
    auto& runs = SampleRuns();
    std::vector<BYTE> fonts(65536);
    g_bytes = 0;
    for (auto _ : state) {
        auto dev = std::make_unique<XLPDEV>();
        XLPDEV* p = dev.get();
        p->dwTag = p->dwTagEnd = XLPDEV_TAG;
        p->rdm.wProtocolClass = XL_PROTOCOL_2_0;
        p->rdm.dmPublic.dmColor = 1;
        p->rdm.dmPublic.dmPrintQuality = p->rdm.dmPublic.dmYResolution = 600;
        p->rdm.bFontForm = static_cast<BYTE>(state.range(0));
        p->lPageScale = 10000;
        p->core.cb.pfnWrite = Count;
        p->core.ulDownloadLimit = XL_DOWNLOAD_LIMIT;
        p->core.bTextOptions = 0x99;
        p->core.bTextFlags = 0x35;
        p->core.bBoldDivisor = 40;
        std::memset(fonts.data(), 0, fonts.size());
        p->aJob[XLJB_FONTS] = {fonts.data(), static_cast<ULONG>(fonts.size())};
        CGS_Initialize(p);
        for (Run& r : runs) {
            TEXTFONTINFO info;
            if (!xl_HandleFont(p, r.str.get(), r.font.get(), &info) || !xl_HandleText(p, r.str.get(), r.font.get(), &info))
                state.SkipWithError("text failed");
        }
        xl_RemoveFont(p);
    }
    state.counters["bytes/job"] = static_cast<double>(g_bytes) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "PCL XL outline" : "PCL XL bitmap");
}
BENCHMARK(BM_XlSampleText)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// range(0): 1 format 15 TrueType soft fonts, 2 bitmap soft fonts.
void BM_Pcl5SampleText(benchmark::State& state) {
    auto& runs = SampleRuns();
    g_bytes = 0;
    for (auto _ : state) {
        vectest::Device d;
        std::vector<DLFONT> slots(PCL5_DL_SLOTS + 1);
        PCL5PDEV* p = d.pdev.get();
        p->rdm.sSoftFontForm = static_cast<SHORT>(state.range(0));
        p->pDLFont = slots.data();
        p->cDLFontSlots = PCL5_DL_SLOTS;
        p->cbDLBudget = PCL5_DL_BUDGET;
        ResetDLFontTable(p);
        p->devstate = DEVSTATE{0, -1, -1};
        d.StartPage(1);
        p->devext.pfnWrite = Count;
        BRUSHOBJ fore{};
        for (Run& r : runs)
            if (!pcl_TextOut(&d.so, r.str.get(), r.font.get(), nullptr, nullptr, nullptr, &fore, nullptr, nullptr,
                             0x0D0D))
                state.SkipWithError("text failed");
        p->pDLFont = nullptr;
    }
    state.counters["bytes/job"] = static_cast<double>(g_bytes) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "PCL 5e format 15" : "PCL 5e bitmap");
}
BENCHMARK(BM_Pcl5SampleText)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
