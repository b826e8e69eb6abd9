// Fuzz target of the PCL XL layouts: each input is a 488-byte settings
// image (shorter inputs are laid over a valid letter image). An image the
// renderer's check takes is set up as enabling does (N-up sheet turned,
// poster tiles) on a live device record, and one page is printed: document
// start (the N-up cell table), a page with a filled square under the
// layout's transform and decorations, the page end and the document end.
// The spool records go to a sink that takes them all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pcl5e/spoolrec.h"
#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "xlsettings.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"

namespace {

BOOL Sink(PVOID, PVOID, DWORD cb, LPDWORD pcbAccepted) {
    *pcbAccepted = cb;
    return TRUE;
}

struct Setup {
    std::string root;
    Setup() {
        char tmpl[] = "/tmp/rxfuzz-pclxl-layout-XXXXXX";
        if (char* dir = mkdtemp(tmpl)) {
            root = dir;
            setenv("RX_ROOT", dir, 1);
        }
        FinCtrl_SetDefaultRecordWriter(Sink, nullptr);
    }
    ~Setup() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    RENDERDEVMODE_PCLXL r = LetterVectorSettings(1);
    std::memcpy(&r, data, std::min(size, sizeof(r)));
    r.wFrontPdevSize = FRONTPDEV_SIZE;
    // The overlay files and the front's callbacks are not part of this target.
    r.bOverlayMode = 1;
    r.ab51 = 0;
    r.ab53[5] = 0;
    r.ab66[1] = 0;
    if (!bXlCheckSettings(&r)) return 0;

    XLPDEV* pdev = NewFuzzPdev(r);
    if (!pdev) return 0;
    pdev->usOrientation = static_cast<USHORT>(r.dmPublic.dmOrientation);
    if (r.bPageMode == 4 || r.bPageMode == 5)
        pdev->rdm.dmPublic.dmOrientation =
            static_cast<SHORT>(AdjustThumbnailOrientation(pdev->usOrientation, r.bNupFlag));
    SURFOBJ so{};
    so.dhpdev = pdev;
    so.iType = STYPE_DEVICE;
    so.sizlBitmap = XlPageSize(pdev);
    // A poster's surface is one tile.
    if (r.bPageMode == 6) {
        XlSetUpPoster(pdev, &pdev->rdm);
        if (XlLayOutPoster(pdev)) so.sizlBitmap = SIZEL{pdev->poster.lStepX, pdev->poster.lStepY};
    }
    if (HV_StartDoc(&so, const_cast<LPWSTR>(u"fuzz"), 1)) {
        BRUSHOBJ black{};
        RECTL rc = {10, 10, 500, 500};
        POINTL org{};
        if (HV_StartBanding(&so, &org)) {
            for (int n = 0; n < 300 && org.x != -1; ++n) {
                HV_BitBlt(&so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xF0F0);
                if (!HV_NextBand(&so, &org)) break;
                if (bXlRaster(pdev)) break;
            }
        }
        HV_SendPage(&so);
        HV_EndDoc(&so, 0);
    }
    FreeFuzzPdev(pdev);
    return 0;
}
