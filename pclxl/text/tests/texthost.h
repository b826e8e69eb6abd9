// What the PCL XL text tests share: a device record with the core text
// settings, a 64 KB font part and the writer's bytes captured (the writer
// fixture), real fonts realised by the engine, strings, and the operators
// of a text call decoded with pxltok.
#pragma once

#include <string>
#include <vector>

#include "gdiint.h"
#include "pclxl/xltext.h"
#include "pxltok.h"
#include "writerfixture.h"

namespace xltext {

inline const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
// A collection: WenQuanYi Micro Hei, and its Mono face second.
inline const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// A font file of the fuzz corpus (fuzz/corpus/ttfont).
std::string CorpusFont(const char* name);

class Host : public xltest::Writer {
protected:
    void SetUp() override;

    rx::gdi::FontPtr Font(const std::string& path, LONG height, int face = 0, LONG escapement = 0,
                          bool simBold = false);
    rx::gdi::FontPtr FontWithMatrix(const std::string& path, const XFORML& m);
    // A string with the engine's positions from origin (optionally given advances).
    rx::gdi::StrPtr Str(FONTOBJ* pfo, const std::u16string& text, POINTL origin = {600, 1200},
                        const std::vector<LONG>& dx = {}, bool positions = true);
    // xl_HandleFont and xl_HandleText for the run; the font call's result.
    bool Run(FONTOBJ* pfo, STROBJ* pstro, TEXTFONTINFO* pinfo = nullptr);
    // The captured bytes decoded as operators without stream structure.
    pxltok::Result Decode();
    DLFONTREC* Records(ULONG* pcCapacity = nullptr) { return XlFontRecords(pdev.get(), pcCapacity); }

    std::vector<BYTE> fontArea;
};

// The glyf bytes, advance width and left side bearing of a glyph of a face.
struct SourceGlyph {
    std::string data;
    int advance = 0;
    int lsb = 0;
};
bool ReadSourceGlyph(const TTFILE& tt, DWORD gid, SourceGlyph* pg);
std::string SourceTable(const TTFILE& tt, DWORD tag);

}  // namespace xltext
