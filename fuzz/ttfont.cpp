// The TrueType reader of the PCL 5e soft-font download on arbitrary font
// images: collection faces, the format 15 header with its GT segment,
// cmap lookups, loca/glyf reads and composite walks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ttfont.h"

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
    }
    TTFILE byName;
    TTOpenFaceByName(&byName, data, cb, u"DejaVu Sans", u"Book");
    return 0;
}
