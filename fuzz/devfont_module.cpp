// Font resource modules of the PCL XL renderer's device-font table: the
// module image written to a file and loaded as the renderer loads it, the
// strings, symbol sets and metrics records read through the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "pclxl/xltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/rx-fuzz-devfont-" + std::to_string(::getpid()) + ".fmr";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::u16string wide(path.begin(), path.end());
    for (ULONG flags : {0u, 1u}) {
        HVFMTABLE* t = HVFM_createHVFM(reinterpret_cast<LPCWSTR>(wide.c_str()), flags);
        const ULONG n = HVFM_getNumFonts(t);
        for (ULONG i = 0; i <= n + 1; ++i) {
            IFIMETRICS* pifi = HVFM_getIFIMETRICS(t, i);
            if (pifi) (void)pifi->jWinPitchAndFamily;
            const char* name = HVFM_getInternalName(t, i);
            if (name) (void)std::string(name);
            HVFM_getPCLSymbolSet(t, i);
            HVFM_getPCLSymbolSetFromNTFM(t, i);
        }
        HVFM_getIFI_Default(t);
        HVFM_getIFI_FixFont(t);
        HVFM_getIFI_VarFont(t);
        HVFM_destroyHVFM(t);
    }
    std::remove(path.c_str());
    return 0;
}
