// The TrueType reader of the soft-font downloads on arbitrary font images:
// collection faces, the PCL 5e format 15 header with its GT segment, cmap
// lookups, loca/glyf reads and composite walks, and the PCL XL renderer's
// outline download (its "GT" header and every glyph as a class 1 character,
// into a device record whose bytes are counted and dropped).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pclxl/xltext.h"
#include "ttfont.h"

namespace {

void XlDownload(const TTFILE& tt) {
    XLOUTLINEFONT of;
    if (!XlOpenOutlineFace(&tt, &of)) return;
    auto pdev = std::make_unique<XLPDEV>();
    std::vector<BYTE> fonts(65536);
    pdev->aJob[XLJB_FONTS] = {fonts.data(), static_cast<ULONG>(fonts.size())};
    pdev->core.ulDownloadLimit = XL_DOWNLOAD_LIMIT;
    const USHORT idx = SearchCachedId(pdev.get(), 1, "Fuzz", 1);
    for (DWORD g = 0; g < of.cNumGlyphs && g < 64; ++g)
        SelectOutlinedFont(pdev.get(), of.cNumGlyphs, &of, {static_cast<USHORT>(g)}, idx);
    SelectOutlinedFont(pdev.get(), of.cNumGlyphs, &of, {static_cast<USHORT>(of.cNumGlyphs)}, idx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    DWORD cb = DWORD(size);
    DWORD faces = TTFaceCount(data, cb);
    for (DWORD f = 0; f < faces && f < 4; ++f) {
        TTFILE tt;
        if (!TTOpenFace(&tt, data, cb, f)) continue;
        TTHEADERINFO hi{};
        hi.fwdUnitsPerEm = 2048;
        hi.fwdAveCharWidth = 1000;
        hi.usWinWeight = 400;
        std::vector<BYTE> out;
        WORD loc = 0;
        DWORD glyphs = 0;
        BuildScalableFontHeader(&tt, &hi, &out, &loc, &glyphs);
        DWORD off = 0, len = 0;
        if (TTFindTable(&tt, TT_TAG('c', 'm', 'a', 'p'), &off, &len)) {
            TTENCODING enc;
            BOOL uni = FALSE;
            GetEncodingTableAndFormat(data + off, len, &enc, &uni);
            for (WORD c : {WORD(0), WORD(' '), WORD('A'), WORD(0xE9), WORD(0xF041), WORD(0xFFFF)}) GetGlyphIndex(&enc, c);
        }
        WORD w = 0;
        GetCtrlCharWidth(&tt, &w, 3);
        std::vector<WORD> comps;
        for (DWORD g = 0; g < glyphs && g < 64; ++g) {
            BuildScalableChar(&tt, loc, glyphs, g, &out);
            TTCompositeComponents(&tt, loc, glyphs, g, &comps);
        }
        BYTE buf[64];
        HVGetFontData(&tt, TT_TAG('h', 'e', 'a', 'd'), 4, buf, sizeof buf);
        XlDownload(tt);
    }
    TTFILE byName;
    TTOpenFaceByName(&byName, data, cb, u"DejaVu Sans", u"Book");
    return 0;
}
