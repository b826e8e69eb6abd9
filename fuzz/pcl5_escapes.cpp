// The PCL 5e renderer's escapes on a device record of a 600-dpi letter
// job: the font substitution table, the overlay path, the front record, the
// settings image (whole images from the input, or edits of a valid one),
// the copy count, watermarks and any other code, in any order and with any
// sizes; then the job prologue and the first page that read what the
// escapes stored. Output goes to a counting sink. Whatever comes in,
// nothing is read or written outside the buffers, the overlay path stays
// terminated and the substitution table holds whole entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzzroot.h"
#include "pcl5e/pcl5api.h"
#include "rx/uiresponder.h"
#include "rx/wingdi.h"

using fuzzsupport::Check;
using fuzzsupport::Reader;

namespace {

uint64_t g_bytes = 0;
BOOL Sink(FRONTPDEV*, const void*, LONG cb) {
    g_bytes += static_cast<uint64_t>(cb);
    return TRUE;
}
BOOL Flush(FRONTPDEV*) { return TRUE; }

const char16_t kIni[] = u"C:\\WINDOWS\\Temp\\RUVA6G2.INI";

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzzsupport::StateRoot("pcl5_escapes");
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    std::ofstream(rx::MapPath(std::u16string_view(kIni)), std::ios::binary)
        << "[Overlays]\r\n1=C:\\WINDOWS\\Temp\\form.ovl\r\n2=C:\\WINDOWS\\Temp\\none.ovl\r\nStyle2=4\r\n";
    std::ofstream(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp\\form.ovl")), std::ios::binary)
        << std::string(5000, 'M');
}

// A device record of a portrait letter page at 600 dpi.
void InitPdev(PCL5PDEV* p, BYTE* front) {
    std::memset(p, 0, sizeof(PCL5PDEV));
    p->dwTag = p->dwTag2 = PCL5PDEV_TAG;
    p->pFrontPdev = reinterpret_cast<FRONTPDEV*>(front);
    p->devext.pfnWrite = Sink;
    p->devext.pfnFlush = Flush;
    p->devext.bHostCopies = 1;
    p->devext.bHostDuplex = 1;
    RENDERDEVMODE_PCL5& r = p->rdm;
    r.dmPublic.dmOrientation = 1;
    r.dmPublic.dmPaperSize = 1;
    r.dmPublic.dmCopies = 1;
    r.dmPublic.dmPrintQuality = 600;
    r.dmPublic.dmYResolution = 600;
    r.dmPublic.dmDuplex = 1;
    r.sGraphicsMode = OUTPUT_RASTER;
    r.sPagesPerSheet = 1;
    r.sEmitFlags = 15;
    r.sPaperId = 2;
    r.sTrayId = 4;
    r.bOverlayMode = OVERLAY_NONE;
    r.rcR1 = RECTL{423, 423, 21590 - 423, 27940 - 423};
    r.rcR1Zoomed = r.rcR1;
    r.rcR1Zoomed2 = r.rcR1;
    r.rcR3 = RECTL{100, 100, 5000, 6500};
    std::memcpy(p->wszIniPath, kIni, sizeof kIni);
    p->cPages = 1;
}

constexpr ULONG kCodes[] = {QUERYESCSUPPORT, SETCOPYCOUNT, 0x7FFFFFEA, 0x7FFFFFF4, 0x7FFFFFF5, 0x7FFFFFF6,
                            0x7FFFFFF7,      0x7FFFFFFB,   0x7FFFFFFC, 0x7FFFFFFD, 0x7FFFFFFE, 0x7FFFFFE8};

// An overlay path the harness lets through: one inside the state root (a
// path elsewhere would let the job read any file of the machine).
bool PathInsideRoot(const std::vector<uint8_t>& in) {
    std::u16string path;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        char16_t c = static_cast<char16_t>(in[i] | in[i + 1] << 8);
        if (!c) break;
        path.push_back(c);
    }
    if (path.empty()) return true;
    const std::string mapped = rx::MapPath(std::u16string_view(path));
    const std::string& root = fuzzsupport::StateRoot("pcl5_escapes");
    return mapped.empty() || (mapped.compare(0, root.size() + 1, root + "/") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    // A prompt of the overlay is answered from the input.
    static bool yes = true;
    static rx::ui::ScopedResponder answer([](const rx::ui::Request& q) {
        rx::ui::Response resp;
        resp.answer = q.kind == rx::ui::RequestKind::MessageBox ? (yes ? IDYES : IDNO) : 0;
        return resp;
    });
    Reader r{data, size};
    auto pdev = std::make_unique<PCL5PDEV>();
    BYTE front[64] = {};
    InitPdev(pdev.get(), front);
    yes = (r.Take(1) & 1) != 0;
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    so.iType = STYPE_DEVICE;

    for (int call = 0; call < 12 && r.More(); ++call) {
        const uint32_t sel = r.Take(1);
        const ULONG code = sel < 0xF0 ? kCodes[sel % (sizeof(kCodes) / sizeof(kCodes[0]))] : r.Take(4);
        const uint32_t how = r.Take(1);
        ULONG cjIn = r.Take(2) % 20000, cjOut = (how & 0x01) ? r.Take(2) % 2000 : 0;
        std::vector<uint8_t> in(cjIn);
        if (code == 0x7FFFFFF6 && (how & 0x02) && cjIn >= RENDERDEVMODE_PCL5_SIZE) {
            // Edits of the valid image: each three bytes set one byte.
            std::memcpy(in.data(), &pdev->rdm, RENDERDEVMODE_PCL5_SIZE);
            const uint32_t edits = r.Take(1) % 16;
            for (uint32_t e = 0; e < edits; ++e) {
                const uint32_t off = r.Take(2) % RENDERDEVMODE_PCL5_SIZE;
                in[off] = static_cast<uint8_t>(r.Take(1));
            }
        } else {
            for (auto& b : in) {
                if (!r.More()) break;
                b = static_cast<uint8_t>(r.Take(1));
            }
        }
        if (code == 0x7FFFFFF4 && !PathInsideRoot(in)) continue;
        std::vector<uint8_t> out(cjOut + 8, 0xA5);
        void* pvIn = (how & 0x04) ? nullptr : in.data();
        void* pvOut = (how & 0x08) ? nullptr : out.data();
        pcl_Escape(&so, code, cjIn, cjIn ? pvIn : nullptr, cjOut, cjOut ? pvOut : nullptr);
        for (size_t i = cjOut; i < out.size(); ++i) Check(out[i] == 0xA5);
        const PCL5PDEV& p = *pdev;
        bool terminated = false;
        for (int i = 0; i < PCL5_PATH_CCH && !terminated; ++i) terminated = p.wszOverlayPath[i] == 0;
        Check(terminated);
        Check((p.pFontSubst == nullptr) == (p.cFontSubst == 0));
        for (SHORT e = 0; e < p.cFontSubst; ++e)
            for (int k = 0; k < 5; ++k) Check(std::strlen(p.pFontSubst[e].apsz[k]) < 32);
    }

    // The job that reads what was stored.
    g_bytes = 0;
    if (PCLStartDoc(pdev.get())) {
        LONG offsets[2] = {static_cast<LONG>(r.Take(1)), static_cast<LONG>(r.Take(1))};
        PCLStartPage(pdev.get(), offsets);
    }
    vFreeFontSubst(pdev.get());
    RxReleaseHandle(pdev->hFrontHandle);
    return 0;
}
