/*
 * Prepares a device record for text tests, realises fonts and strings through the engine, and
 * sends them through the font call and then the text call. SetUp fills the record that Run passes
 * to both calls. Run's operators land in the captured bytes, which Decode turns into tokens. The
 * two free functions read a table or a glyph straight from the font file, independently of the
 * download code.
 */
#include "texthost.h"

#include "pclxl/xlvector.h"

#include <cstring>

namespace xltext {

std::string CorpusFont(const char* name) { return std::string(RX_SOURCE_DIR) + "/fuzz/corpus/ttfont/" + name; }

void Host::SetUp() {
    xltest::Writer::SetUp();
    XLCORESTATE& c = pdev->core;
    c.lItalicShear = 309017;
    c.lBoldValue = 10000;
    c.ulDownloadLimit = XL_DOWNLOAD_LIMIT;
    c.bKeepFonts = 1;
    c.bSubstMode = 1;
    c.bCharsetCheck = 1;
    c.bTextOptions = 0x99;
    c.bBoldDivisor = 40;
    c.bTextFlags = 0x35;
    // At 600 dpi this scale makes XlCharSize turn 12 points (1200) into 1200 * 10000 * 600 /
    // 72000000 = 100.
    pdev->lPageScale = 10000;
    pdev->rdm.bFontForm = 1;
    pdev->rdm.dmPublic.dmColor = 1;
    CGS_Reset(pdev.get());
    fontArea.assign(65536, 0);
    // The device record holds a raw pointer into fontArea, so the vector must not be resized while
    // the record is in use.
    pdev->aJob[XLJB_FONTS] = {fontArea.data(), static_cast<ULONG>(fontArea.size())};
    Take();
}

rx::gdi::FontPtr Host::Font(const std::string& path, LONG height, int face, LONG escapement, bool simBold) {
    rx::gdi::FontSpec s;
    s.path = path;
    s.faceIndex = face;
    s.height = height;
    s.escapement = escapement;
    s.simBold = simBold;
    s.logResPpi = {600, 600};
    return rx::gdi::RealizeFont(s);
}

rx::gdi::FontPtr Host::FontWithMatrix(const std::string& path, const XFORML& m) {
    rx::gdi::FontSpec s;
    s.path = path;
    s.matrix = m;
    s.logResPpi = {600, 600};
    return rx::gdi::RealizeFont(s);
}

rx::gdi::StrPtr Host::Str(FONTOBJ* pfo, const std::u16string& text, POINTL origin, const std::vector<LONG>& dx,
                          bool positions) {
    rx::gdi::StringSpec ss;
    ss.font = pfo;
    ss.text = reinterpret_cast<const WCHAR*>(text.data());
    ss.count = static_cast<ULONG>(text.size());
    ss.origin = origin;
    ss.dx = dx.empty() ? nullptr : dx.data();
    ss.positions = positions;
    return rx::gdi::CreateString(ss);
}

bool Host::Run(FONTOBJ* pfo, STROBJ* pstro, TEXTFONTINFO* pinfo) {
    TEXTFONTINFO local;
    // xl_HandleText reads the positions, kind and ids that xl_HandleFont stored, so both calls
    // need the same record.
    TEXTFONTINFO* pi = pinfo ? pinfo : &local;
    if (!xl_HandleFont(pdev.get(), pstro, pfo, pi)) return false;
    return xl_HandleText(pdev.get(), pstro, pfo, pi);
}

pxltok::Result Host::Decode() {
    pxltok::Options o;
    o.fragment = true;
    return pxltok::Tokenize(out, o);
}

std::string SourceTable(const TTFILE& tt, DWORD tag) {
    TTTABLEVIEW v;
    if (!TTGetTable(&tt, tag, &v)) return {};
    return std::string(reinterpret_cast<const char*>(v.pb), v.cb);
}

bool ReadSourceGlyph(const TTFILE& tt, DWORD gid, SourceGlyph* pg) {
    TTTABLEVIEW head, maxp, hhea, hmtx, glyf;
    if (!TTGetTable(&tt, TT_TAG_HEAD, &head) || !TTGetTable(&tt, TT_TAG_MAXP, &maxp) ||
        !TTGetTable(&tt, TT_TAG_HHEA, &hhea) || !TTGetTable(&tt, TT_TAG_HMTX, &hmtx) ||
        !TTGetTable(&tt, TT_TAG_GLYF, &glyf))
        return false;
    DWORD off = 0, cb = 0;
    if (!TTGlyphLocation(&tt, head.U16(50), maxp.U16(4), gid, &off, &cb)) return false;
    pg->data.assign(reinterpret_cast<const char*>(glyf.pb + off), cb);
    const DWORD n = hhea.U16(34);
    // Glyphs from n on share the last advance and have only a 2-byte bearing after the 4-byte
    // entries: with n = 3, glyph 5 takes its advance at 8 and its bearing at 16.
    const DWORD aw = gid < n ? 4 * gid : 4 * (n - 1);
    const DWORD lsb = gid < n ? 4 * gid + 2 : 4 * n + 2 * (gid - n);
    pg->advance = hmtx.U16(aw);
    pg->lsb = static_cast<int16_t>(hmtx.U16(lsb));
    return true;
}

}  // namespace xltext
