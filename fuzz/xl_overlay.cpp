// Fuzz target of the PCL XL page overlays. Input: the request's mode byte,
// a flags byte (bit 0: the request names the overlay file, else a file
// that is not there; bits 1-2: pages), the request's little-endian u32
// size, then the overlay file's bytes. A job of the renderer takes the
// request by escape before its first page; its spool records run through
// the record interpreter, which opens the file and copies it into the job.
// The overlay file stays as it was unless the request creates it (mode 2),
// and no temporary file stays behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzzroot.h"
#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "xlsettings.h"
#include "renderfw/renderfw.h"
#include "rx/paths.h"
#include "rx/winbase.h"

using fuzzsupport::Check;

namespace {

constexpr ULONG kEscOverlay = 0x7FFFFFFA;
const char16_t kFile[] = u"C:\\WINDOWS\\Temp\\ovl.bin";
const char16_t kMissing[] = u"C:\\WINDOWS\\Temp\\none\\ovl.bin";

BOOL Collect(HANDLE h, LPVOID pv, DWORD cb, LPDWORD written) {
    static_cast<std::string*>(h)->append(static_cast<const char*>(pv), cb);
    *written = cb;
    return TRUE;
}

BOOL Forward(PVOID context, PVOID record, DWORD cb, LPDWORD accepted) {
    return HV_DrvSplWritePrinter(*static_cast<GSRD**>(context), record, cb, accepted);
}

size_t LeftoverTempFiles() {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(rx::TempDirectory(), ec))
        if (e.path().filename().string().rfind("spl", 0) == 0) ++n;
    return n;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("xl_overlay");
    static GSRD* g = nullptr;
    static const bool writer = [] {
        FinCtrl_SetDefaultRecordWriter(Forward, &g);
        return true;
    }();
    (void)writer;
    if (size < 6) return 0;
    const std::string file = rx::MapPath(std::u16string_view(kFile));
    const std::string contents(reinterpret_cast<const char*>(data) + 6, size - 6);
    std::filesystem::create_directories(rx::TempDirectory());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;

    OVERLAYREC rec{};
    rec.bMode = data[0];
    const char16_t* path = (data[1] & 1) ? kFile : kMissing;
    std::memcpy(rec.wszPath, path, std::char_traits<char16_t>::length(path) * sizeof(WCHAR));
    std::memcpy(&rec.cbFile, data + 2, sizeof rec.cbFile);
    const int pages = 1 + ((data[1] >> 1) & 3) % 3;

    std::string out;
    g = HV_DrvSplStartDoc(&out, 1, Collect);
    if (!g) return 0;
    XLPDEV* pdev = NewFuzzPdev(LetterVectorSettings(0xFF));  // the overlay request comes by escape
    if (!pdev) std::abort();
    pdev->rdm.wFrontPdevSize = FRONTPDEV_SIZE;
    pdev->usOrientation = 1;
    SURFOBJ so{};
    so.dhpdev = pdev;
    so.iType = STYPE_DEVICE;
    so.sizlBitmap = XlPageSize(pdev);
    if (HV_StartDoc(&so, const_cast<LPWSTR>(u"fuzz"), 1)) {
        HV_Escape(&so, kEscOverlay, sizeof rec, &rec, 0, nullptr);
        BRUSHOBJ black{};
        RECTL rc = {10, 10, 500, 500};
        for (int page = 0; page < pages; ++page) {
            POINTL org{};
            if (HV_StartBanding(&so, &org)) {
                for (int n = 0; n < 300 && org.x != -1; ++n) {
                    HV_BitBlt(&so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xF0F0);
                    if (!HV_NextBand(&so, &org)) break;
                }
            }
            HV_SendPage(&so);
        }
        HV_EndDoc(&so, 0);
    }
    FreeFuzzPdev(pdev);
    HV_DrvSplEndDoc(g);
    g = nullptr;
    if (rec.bMode != 2) Check(ReadFile(file) == contents);
    Check(LeftoverTempFiles() == 0);
    return 0;
}
