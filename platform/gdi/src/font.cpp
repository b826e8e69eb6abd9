// Font objects (FONTOBJ) over TrueType fonts through FreeType: glyph
// handles (glyph indices), glyph bitmaps (1 bpp, or 8 bpp for gray fonts)
// and outlines (PATHOBJ) at the font's transform, the face's IFIMETRICS,
// the raw file for TrueType download, and stable identities (iUniq for a
// realisation, iTTUniq for a face, iFile for a file).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fontint.h"
#include "mapfile.h"
#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {

// ---- FreeType library -----------------------------------------------------------------------------
struct FtLibrary {
    FT_Library lib = nullptr;
    std::mutex mutex;   // face creation and destruction
    FtLibrary() {
        // A failed start leaves lib null, which OpenFace checks, so that later opens fail instead
        // of passing a bad library to FreeType.
        if (FT_Init_FreeType(&lib)) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};
FtLibrary& Ft() {
    static FtLibrary l;
    return l;
}

// FreeType reads from data for as long as the face lives and makes no copy of it, so the caller
// must keep the bytes until the face is closed. A size beyond FT_Long is refused because the cast
// below would change its value.
FT_Face OpenFace(const unsigned char* data, size_t size, int index) {
    FtLibrary& ft = Ft();
    if (!ft.lib || size > static_cast<size_t>(std::numeric_limits<FT_Long>::max())) return nullptr;
    std::lock_guard<std::mutex> lock(ft.mutex);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(ft.lib, data, static_cast<FT_Long>(size), index, &face)) return nullptr;
    return face;
}

void CloseFace(FT_Face face) {
    if (!face) return;
    // Faces of one FT_Library may not be opened and closed at the same time from several threads,
    // so closing takes the same lock as OpenFace.
    std::lock_guard<std::mutex> lock(Ft().mutex);
    FT_Done_Face(face);
}

struct FaceCloser {
    void operator()(FT_FaceRec_* f) const { CloseFace(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// Picks the best record of a name by score: Microsoft US English 3, other Microsoft languages 2,
// Macintosh Roman 1. Other encodings stay at -1 and cannot win. Since only a higher score replaces
// the current best, the first of several equals is kept, and an empty text is passed over whatever
// its score.
std::u16string NameOf(FT_Face face, FT_UShort nameId) {
    std::u16string best;
    int bestScore = -1;
    FT_UInt n = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < n; ++i) {
        FT_SfntName nm;
        if (FT_Get_Sfnt_Name(face, i, &nm) || nm.name_id != nameId) continue;
        int score = -1;
        std::u16string text;
        if (nm.platform_id == TT_PLATFORM_MICROSOFT &&
            (nm.encoding_id == TT_MS_ID_UNICODE_CS || nm.encoding_id == TT_MS_ID_SYMBOL_CS)) {
            // Microsoft names are big-endian UTF-16: the bytes 0x00 0x41 give 'A'. An odd last
            // byte is dropped by the loop's bound.
            for (FT_UInt k = 0; k + 1 < nm.string_len; k += 2)
                text.push_back(static_cast<char16_t>((nm.string[k] << 8) | nm.string[k + 1]));
            score = nm.language_id == 0x409 ? 3 : 2;
        } else if (nm.platform_id == TT_PLATFORM_MACINTOSH && nm.encoding_id == TT_MAC_ID_ROMAN) {
            for (FT_UInt k = 0; k < nm.string_len; ++k) text.push_back(static_cast<char16_t>(nm.string[k]));
            score = 1;
        }
        if (score > bestScore && !text.empty()) {
            bestScore = score;
            best = std::move(text);
        }
    }
    return best;
}

std::u16string Ascii16(const char* s) {
    std::u16string out;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into 0xFFxx
    // characters. A null string gives an empty one.
    for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

// The order matters, as later names fall back on earlier ones: the full name is built from family
// and style, and the unique name copies the full name.
void FillFaceInfo(FT_Face face, FaceInfo& out) {
    out.family = NameOf(face, TT_NAME_ID_FONT_FAMILY);
    if (out.family.empty()) out.family = Ascii16(face->family_name);
    out.style = NameOf(face, TT_NAME_ID_FONT_SUBFAMILY);
    if (out.style.empty()) out.style = Ascii16(face->style_name);
    out.fullName = NameOf(face, TT_NAME_ID_FULL_NAME);
    if (out.fullName.empty()) out.fullName = out.family + u" " + out.style;
    out.uniqueName = NameOf(face, TT_NAME_ID_UNIQUE_ID);
    if (out.uniqueName.empty()) out.uniqueName = out.fullName;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; the weight then comes from the bold
    // flag alone, as 700 or 400.
    out.weight = os2 && os2->version != 0xFFFF ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
    out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    out.fixedPitch = FT_IS_FIXED_WIDTH(face);
    out.faceCount = static_cast<int>(face->num_faces);
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
inline FWORD Fw(long v) { return static_cast<FWORD>(std::clamp<long>(v, -32768, 32767)); }

// ---- faces -------------------------------------------------------------------------------------------
struct FaceData {
    std::string path;
    int index = 0;
    // Fonts open their own FreeType faces over these mapped bytes, so the mapping has to stay
    // while one of those faces exists.
    std::shared_ptr<const MappedFile> file;
    ULONG ttUniq = 0;
    ULONG fileId = 0;
    FaceInfo info;
    // Holds the IFIMETRICS and, right behind it, its four name strings. The 64-bit elements give
    // the structure its alignment.
    std::vector<uint64_t> ifiStore;
    int upem = 2048;
    int winAscent = 0, winDescent = 0, avgWidth = 0;
    int numGlyphs = 0;
    RECTL bbox{0, 0, 0, 0};   // design units, y up
    BYTE charSet = ANSI_CHARSET;
    IFIMETRICS* ifi() { return reinterpret_cast<IFIMETRICS*>(ifiStore.data()); }
};

// One mutex guards all the maps and counters. GetFace holds it while OpenFace and CloseFace take
// the FreeType lock, so the order is this lock first, then that one; taking them the other way
// round could deadlock.
struct FaceCache {
    std::mutex mutex;
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceData>> faces;
    // Keyed by path alone, so the faces of one collection file share an id.
    std::map<std::string, ULONG> fileIds;
    ULONG nextTT = 1, nextFile = 1;
    // Entries are not removed when a font goes, which lets a font realised again in the same way
    // get its earlier id back.
    std::map<std::string, ULONG> realizations;
};
FaceCache& Faces() {
    static FaceCache c;
    return c;
}

// A Microsoft symbol charmap decides first, whatever the code page bits say. After that the first
// bit tested wins: 0x00020001 has both bit 0 and bit 17 set and gives ANSI_CHARSET, not
// SHIFTJIS_CHARSET.
BYTE CharSetOf(FT_Face face, const TT_OS2* os2) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->platform_id == TT_PLATFORM_MICROSOFT && cm->encoding_id == TT_MS_ID_SYMBOL_CS) return SYMBOL_CHARSET;
    }
    if (!os2 || os2->version == 0xFFFF) return ANSI_CHARSET;
    FT_ULong r = os2->ulCodePageRange1;
    if (r & 1) return ANSI_CHARSET;
    if (r & (1u << 17)) return SHIFTJIS_CHARSET;
    if (r & (1u << 18)) return GB2312_CHARSET;
    if (r & (1u << 19)) return HANGEUL_CHARSET;
    if (r & (1u << 20)) return CHINESEBIG5_CHARSET;
    if (r & (1u << 31)) return SYMBOL_CHARSET;
    return ANSI_CHARSET;
}

// Bounding box of one glyph's outline in design units (no hinting).
bool GlyphBox(FT_Face face, FT_ULong ch, FT_BBox& box) {
    FT_UInt g = FT_Get_Char_Index(face, ch);
    // Index 0 means that the font has no glyph for the character, so the box of the "missing"
    // glyph is never measured in its place.
    if (!g || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP)) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // The control box spans the off-curve points too, so for a curved glyph it can be larger than
    // the ink.
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return true;
}

// Reads the names, charset, bounding box, ascent, descent and average width from fd, so GetFace
// has to fill those in before it calls this.
void BuildIfi(FT_Face face, FaceData& fd) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    const FaceInfo& fi = fd.info;
    std::u16string names[4] = {fi.family, fi.style, fi.fullName, fi.uniqueName};
    size_t extra = 0;
    // Two bytes per character, with one more character per name for its terminator.
    for (const auto& n : names) extra += (n.size() + 1) * 2;
    // The size is rounded up to 4 bytes and then stored in 8-byte words: 302 bytes become 304,
    // which is 38 words. The zero fill also supplies the terminators, as the loop below copies
    // only the characters.
    size_t total = (sizeof(IFIMETRICS) + extra + 3) & ~size_t{3};
    fd.ifiStore.assign((total + 7) / 8, 0);
    IFIMETRICS* ifi = fd.ifi();
    ifi->cjThis = static_cast<ULONG>(total);
    ifi->cjIfiExtra = 0;
    size_t off = sizeof(IFIMETRICS);
    PTRDIFF* dp[4] = {&ifi->dpwszFamilyName, &ifi->dpwszStyleName, &ifi->dpwszFaceName, &ifi->dpwszUniqueName};
    auto* base = reinterpret_cast<unsigned char*>(ifi);
    // Lays the names one after another behind the structure and records each as a byte offset from
    // its start, not as a pointer.
    for (int i = 0; i < 4; ++i) {
        *dp[i] = static_cast<PTRDIFF>(off);
        std::memcpy(base + off, names[i].data(), names[i].size() * 2);
        off += (names[i].size() + 1) * 2;
    }
    ifi->dpFontSim = 0;
    ifi->lEmbedId = 0;
    // The post table has the angle in 16.16 degrees and IFIMETRICS wants tenths of a degree:
    // -786432 is -12 degrees and becomes -120.
    ifi->lItalicAngle = post ? static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10)) : 0;
    ifi->lCharBias = 0;
    ifi->dpCharSets = 0;
    ifi->jWinCharSet = fd.charSet;
    // Swiss is the fallback. Fixed pitch takes precedence over the PANOSE test, which calls a
    // Latin text face with a serif style of 2 to 10 Roman.
    BYTE family = FF_SWISS;
    if (fi.fixedPitch) family = FF_MODERN;
    else if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10) family = FF_ROMAN;
    ifi->jWinPitchAndFamily = static_cast<BYTE>((fi.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | family);
    ifi->usWinWeight = static_cast<USHORT>(fi.weight);
    ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_8BPP | FM_INFO_RETURNS_OUTLINES |
                  FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED | (fi.fixedPitch ? FM_INFO_OPTICALLY_FIXED_PITCH : 0);
    // Without an OS/2 table the selection bits are made up from the italic flag and the weight,
    // counting 600 and above as bold.
    ifi->fsSelection = os2 ? static_cast<USHORT>(os2->fsSelection & 0x7F)
                           : static_cast<USHORT>((fi.italic ? FM_SEL_ITALIC : 0) | (fi.weight >= 600 ? FM_SEL_BOLD : 0));
    ifi->fsType = os2 ? static_cast<USHORT>(os2->fsType & (FM_TYPE_LICENSED | FM_READONLY_EMBED | FM_EDITABLE_EMBED)) : 0;
    ifi->fwdUnitsPerEm = Fw(face->units_per_EM);
    ifi->fwdLowestPPEm = head ? Fw(head->Lowest_Rec_PPEM) : 0;
    ifi->fwdWinAscender = Fw(fd.winAscent);
    ifi->fwdWinDescender = Fw(fd.winDescent);
    ifi->fwdMacAscender = Fw(hhea ? hhea->Ascender : face->ascender);
    ifi->fwdMacDescender = Fw(hhea ? hhea->Descender : face->descender);
    ifi->fwdMacLineGap = Fw(hhea ? hhea->Line_Gap : 0);
    ifi->fwdTypoAscender = Fw(os2 ? os2->sTypoAscender : face->ascender);
    ifi->fwdTypoDescender = Fw(os2 ? os2->sTypoDescender : face->descender);
    ifi->fwdTypoLineGap = Fw(os2 ? os2->sTypoLineGap : 0);
    ifi->fwdAveCharWidth = Fw(fd.avgWidth);
    ifi->fwdMaxCharInc = Fw(hhea ? hhea->advance_Width_Max : face->max_advance_width);
    FT_BBox box;
    // OS/2 tables have cap height and x-height only from version 2 on. Otherwise, or when the
    // stored value is not positive, the top of 'H' or 'x' is measured; if that glyph is missing
    // too, the height remains 0.
    long capHeight = os2 && os2->version >= 2 ? os2->sCapHeight : 0;
    if (capHeight <= 0 && GlyphBox(face, 'H', box)) capHeight = box.yMax;
    long xHeight = os2 && os2->version >= 2 ? os2->sxHeight : 0;
    if (xHeight <= 0 && GlyphBox(face, 'x', box)) xHeight = box.yMax;
    ifi->fwdCapHeight = Fw(capHeight);
    ifi->fwdXHeight = Fw(xHeight);
    if (os2) {
        ifi->fwdSubscriptXSize = Fw(os2->ySubscriptXSize);
        ifi->fwdSubscriptYSize = Fw(os2->ySubscriptYSize);
        ifi->fwdSubscriptXOffset = Fw(os2->ySubscriptXOffset);
        ifi->fwdSubscriptYOffset = Fw(os2->ySubscriptYOffset);
        ifi->fwdSuperscriptXSize = Fw(os2->ySuperscriptXSize);
        ifi->fwdSuperscriptYSize = Fw(os2->ySuperscriptYSize);
        ifi->fwdSuperscriptXOffset = Fw(os2->ySuperscriptXOffset);
        ifi->fwdSuperscriptYOffset = Fw(os2->ySuperscriptYOffset);
        ifi->fwdStrikeoutSize = Fw(os2->yStrikeoutSize);
        ifi->fwdStrikeoutPosition = Fw(os2->yStrikeoutPosition);
    }
    ifi->fwdUnderscoreSize = Fw(post ? post->underlineThickness : face->underline_thickness);
    ifi->fwdUnderscorePosition = Fw(post ? post->underlinePosition : face->underline_position);
    unsigned first = os2 ? os2->usFirstCharIndex : 0x20, last = os2 ? os2->usLastCharIndex : 0xFF;
    // The byte fields saturate while the wide ones below keep the full code: a last character of
    // 0x2122 gives chLastChar 0xFF and wcLastChar 0x2122.
    ifi->chFirstChar = static_cast<BYTE>(std::min(first, 0xFFu));
    ifi->chLastChar = static_cast<BYTE>(std::min(last, 0xFFu));
    // The character just before the first one, so 0x1F for a font that starts at 0x20; a font that
    // starts at 0 keeps 0.
    ifi->chDefaultChar = static_cast<BYTE>(ifi->chFirstChar > 0 ? ifi->chFirstChar - 1 : 0);
    ifi->chBreakChar = 0x20;
    ifi->wcFirstChar = static_cast<WCHAR>(first);
    ifi->wcLastChar = static_cast<WCHAR>(last);
    ifi->wcDefaultChar = static_cast<WCHAR>(os2 && os2->version >= 2 ? os2->usDefaultChar : 0);
    ifi->wcBreakChar = static_cast<WCHAR>(os2 && os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20);
    ifi->ptlBaseline = POINTL{1, 0};
    ifi->ptlAside = POINTL{0, 1};
    // The caret is a direction with run as x and rise as y. With both zero it would have no
    // direction, so an upright caret is used.
    ifi->ptlCaret = hhea && (hhea->caret_Slope_Rise || hhea->caret_Slope_Run)
                        ? POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise}
                        : POINTL{0, 1};
    ifi->rclFontBox = RECTL{fd.bbox.left, fd.bbox.top, fd.bbox.right, fd.bbox.bottom};
    if (os2) std::memcpy(ifi->achVendId, os2->achVendID, 4);
    ifi->cKerningPairs = 0;
    ifi->ulPanoseCulture = 0;
    if (os2) std::memcpy(&ifi->panose, os2->panose, sizeof(PANOSE));
}

// Returns the shared description of a face, building it on first use. The lock is held throughout,
// so two threads asking for the same face get the same object. Failures are not stored, and a
// later call tries the file again.
std::shared_ptr<FaceData> GetFace(const std::string& path, int index) {
    FaceCache& c = Faces();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto key = std::make_pair(path, index);
    if (auto it = c.faces.find(key); it != c.faces.end()) return it->second;
    int err = 0;
    // Kept while the process runs: a job reads a few of its pages.
    auto file = MappedFile::Open(path, &err, MappedFile::Reads::Scattered);
    if (!file) return nullptr;
    // Declared after the file, so that on every return the face is closed before this reference to
    // the mapping goes. The face serves only to read the metrics; RealizeFont opens one of its own
    // for each font.
    FacePtr face(OpenFace(file->data(), file->size(), index));
    if (!face || !FT_IS_SFNT(face.get()) || !FT_IS_SCALABLE(face.get())) return nullptr;
    auto fd = std::make_shared<FaceData>();
    fd->path = path;
    fd->index = index;
    fd->file = file;
    FillFaceInfo(face.get(), fd->info);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    // Scales are divided by this value, so an em of 0 units is replaced by 2048.
    fd->upem = face->units_per_EM ? face->units_per_EM : 2048;
    fd->winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    // usWinDescent counts downward as positive, while FreeType's descender is negative below the
    // baseline, hence the sign change.
    fd->winDescent = os2 && os2->usWinDescent ? os2->usWinDescent : -face->descender;
    fd->avgWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face->max_advance_width / 2;
    fd->numGlyphs = static_cast<int>(face->num_glyphs);
    // With y up, top holds the larger value. The height is therefore top minus bottom, as
    // FONTOBJ_vGetInfo computes it.
    fd->bbox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                     static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
    fd->charSet = CharSetOf(face.get(), os2);
    BuildIfi(face.get(), *fd);
    auto fit = c.fileIds.find(path);
    // The file id is reused for a path already seen, but each face gets a new ttUniq: two faces of
    // one collection have equal fileId and different ttUniq.
    if (fit == c.fileIds.end()) fit = c.fileIds.emplace(path, c.nextFile++).first;
    fd->fileId = fit->second;
    fd->ttUniq = c.nextTT++;
    c.faces.emplace(key, fd);
    return fd;
}

// Gives equal keys the same id for the life of the process. The numbers come from NextUniq, so
// they are never 0.
ULONG RealizationId(const std::string& key) {
    FaceCache& c = Faces();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.realizations.find(key);
    if (it != c.realizations.end()) return it->second;
    ULONG id = NextUniq();
    c.realizations.emplace(key, id);
    return id;
}

Registry<FONTOBJ, Font>& Fonts() {
    // Fonts own paths, transforms and FreeType faces: those registries are
    // made first, so that they outlive the fonts at exit.
    FindPath(nullptr);
    FindXform(nullptr);
    Ft();
    Faces();
    static Registry<FONTOBJ, Font> r;
    return r;
}

// Converts to 16.16, so 1.5 becomes 98304. The clamp keeps the result within the 32 bits of that
// format.
inline FT_Fixed ToFixed(double v) { return static_cast<FT_Fixed>(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0)); }

// 64 MiB for each font, compared only in trimCache; a cache may grow past it between calls.
constexpr size_t kGlyphCacheLimit = 64u << 20;

}  // namespace

// Reads the names and style of a face without adding it to the cache. Scalable faces that are not
// SFNT are accepted here but refused by GetFace, so a face described by this call may still fail
// to realise.
bool ReadFaceInfo(const std::string& path, int faceIndex, FaceInfo& out) {
    auto file = MappedFile::Open(path);
    if (!file) return false;
    FacePtr face(OpenFace(file->data(), file->size(), faceIndex));
    if (!face || !FT_IS_SCALABLE(face.get())) return false;
    FillFaceInfo(face.get(), out);
    return true;
}

// ---- realised fonts ------------------------------------------------------------------------------------
struct FontImpl {
    // Must stay declared before ft: members are destroyed in reverse order, so the FreeType face
    // is closed while face still holds the mapping it reads.
    std::shared_ptr<FaceData> face;
    FacePtr ft;
    XFORML m{};
    bool simBold = false, simItalic = false, gray = false;
    BYTE charSet = ANSI_CHARSET;
    // Set when the font has no Unicode charmap but a Microsoft symbol one; GlyphOfChar then tries
    // a second code.
    bool symbolMap = false;
    XformPtr xform;
    double bx = 1, by = 0, ux = 0, uy = -1;   // unit baseline and up vectors, device
    double vscale = 1;                        // device pixels per design unit along the up vector
    // A cached glyph. bits points into store and path points at outline, so both descriptions are
    // valid only as long as this entry.
    struct Glyph {
        GLYPHDATA bits{};
        GLYPHDATA path{};
        std::unique_ptr<uint64_t[]> store;
        PathPtr outline;
        bool haveBits = false, havePath = false;
    };
    // Adding entries to an unordered_map does not move the existing ones, so a GLYPHDATA pointer
    // already given out survives the loading of further glyphs, though not trimCache.
    std::unordered_map<HGLYPH, Glyph> glyphs;
    // A running estimate, not an exact count; it is only compared with kGlyphCacheLimit.
    size_t cacheBytes = 0;
    std::vector<uint64_t> glyphSet;

    // Leaves the transformed outline in the face's single glyph slot, where the next load
    // overwrites it. Callers have to take what they need from the slot before loading another
    // glyph.
    bool load(HGLYPH hg) {
        if (static_cast<long>(hg) >= face->numGlyphs) return false;
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (gray ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(ft.get(), hg, flags)) return false;
        if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        // Thickens the outline in the slot before it is rendered or decomposed, so the bitmap and
        // the path are both bold.
        if (simBold) FT_GlyphSlot_Embolden(ft->glyph);
        return true;
    }

    // Renders a glyph once and keeps the bitmap with its metrics. The entry is made before the
    // glyph is known to be good and erased again on failure, so no half-filled entry remains in
    // the cache.
    Glyph* bitsOf(HGLYPH hg) {
        Glyph& g = glyphs[hg];
        if (g.haveBits) return &g;
        if (!load(hg) || FT_Render_Glyph(ft->glyph, gray ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
            glyphs.erase(hg);
            return nullptr;
        }
        FT_GlyphSlot slot = ft->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        LONG cx = static_cast<LONG>(bm.width), cy = static_cast<LONG>(bm.rows);
        LONG left = slot->bitmap_left, top = slot->bitmap_top;
        bool blank = cx == 0 || cy == 0;
        // A glyph without ink, such as a space, still gets a bitmap: one pixel, left at 0 by the
        // zeroed store. Its ink box and extents are set to zero further down, but the advance is
        // kept.
        if (blank) {
            cx = cy = 1;
            left = top = 0;
        }
        // Rows are packed to whole bytes: 10 pixels take 2 bytes in monochrome and 10 in gray.
        size_t rowBytes = gray ? static_cast<size_t>(cx) : (static_cast<size_t>(cx) + 7) / 8;
        size_t bytes = offsetof(GLYPHBITS, aj) + rowBytes * cy;
        if (bytes < sizeof(GLYPHBITS)) bytes = sizeof(GLYPHBITS);
        g.store = std::make_unique<uint64_t[]>((bytes + 7) / 8);
        auto* gb = reinterpret_cast<GLYPHBITS*>(g.store.get());
        // bitmap_top counts up from the baseline and device y runs down, so a glyph whose top is
        // 12 pixels above the baseline gets an origin of y = -12.
        gb->ptlOrigin = POINTL{left, -top};
        gb->sizlBitmap = SIZEL{cx, cy};
        if (!blank) {
            size_t pitch = static_cast<size_t>(std::abs(bm.pitch));
            for (LONG r = 0; r < cy; ++r) {
                // A negative pitch means that the rows are stored bottom first, so they are read
                // in reverse to make the result top-down.
                const unsigned char* src = bm.buffer + pitch * static_cast<size_t>(bm.pitch >= 0 ? r : cy - 1 - r);
                // FreeType may pad its rows, so source and destination advance by different widths
                // and only the shorter one is copied.
                std::memcpy(gb->aj + rowBytes * r, src, std::min(rowBytes, pitch));
            }
        }
        cacheBytes += bytes + sizeof(Glyph);
        GLYPHDATA& gd = g.bits;
        gd.gdf.pgb = gb;
        gd.hg = hg;
        // FreeType gives the advance in 1/64 pixel with y up. An advance.x of 640 is 10 pixels,
        // stored as 160 in the 28.4 fxD and as 10 * 2^32 in the 32.32 ptqD.
        double ax = slot->advance.x / 64.0, ay = -slot->advance.y / 64.0;
        gd.fxD = static_cast<FIX>(std::lround(std::hypot(ax, ay) * 16));
        gd.ptqD.x = static_cast<LONGLONG>(std::llround(ax * 4294967296.0));
        gd.ptqD.y = static_cast<LONGLONG>(std::llround(ay * 4294967296.0));
        if (blank) {
            gd.rclInk = RECTL{0, 0, 0, 0};
            gd.fxA = gd.fxAB = gd.fxInkTop = gd.fxInkBottom = 0;
        } else {
            gd.rclInk = RECTL{left, -top, left + cx, -top + cy};
            // Projects the corners of the bitmap on the baseline and up vectors, so the extents
            // hold for rotated text too. For upright text with left 1, top 12 and a size of 8 by
            // 12, the corners run from 1 to 9 along the baseline and from 0 to 12 upward: fxA 16,
            // fxAB 144, fxInkTop 192 and fxInkBottom 0.
            double along[4], up[4];
            const double cxs[4] = {double(left), double(left + cx), double(left), double(left + cx)};
            const double cys[4] = {double(-top), double(-top), double(-top + cy), double(-top + cy)};
            for (int i = 0; i < 4; ++i) {
                along[i] = cxs[i] * bx + cys[i] * by;
                up[i] = cxs[i] * ux + cys[i] * uy;
            }
            gd.fxA = static_cast<FIX>(std::lround(*std::min_element(along, along + 4) * 16));
            gd.fxAB = static_cast<FIX>(std::lround(*std::max_element(along, along + 4) * 16));
            gd.fxInkTop = static_cast<FIX>(std::lround(*std::max_element(up, up + 4) * 16));
            gd.fxInkBottom = static_cast<FIX>(std::lround(*std::min_element(up, up + 4) * 16));
        }
        g.haveBits = true;
        return &g;
    }

    // Adds the outline to a glyph that bitsOf has already described, since the path's GLYPHDATA
    // takes its advance and ink box from the bitmap's. A glyph that cannot be rendered therefore
    // has no path either.
    Glyph* pathOf(HGLYPH hg) {
        Glyph* g = bitsOf(hg);
        if (!g) return nullptr;
        if (g->havePath) return g;
        // Rendering has turned the slot into a bitmap, and other glyphs may have used it since, so
        // the outline is loaded again.
        if (!load(hg)) return nullptr;
        // State carried between the callbacks: last is the current point, which FreeType does not
        // pass but a quadratic curve needs, and open tells whether a figure is still to be closed.
        struct Ctx {
            PATHOBJ* ppo;
            FT_Vector last;
            bool open;
        } ctx{nullptr, {0, 0}, false};
        g->outline = CreatePath();
        ctx.ppo = g->outline.get();
        FT_Outline_Funcs funcs{};
        // FreeType reports no end of a contour. The start of the next one closes the figure before
        // it, and the last figure is closed after the decomposition.
        funcs.move_to = [](const FT_Vector* to, void* user) -> int {
            auto* c = static_cast<Ctx*>(user);
            if (c->open) PATHOBJ_bCloseFigure(c->ppo);
            // From 1/64 to 1/16 pixel is a division by 4, and y changes sign: a y of 100 becomes
            // -25. The other callbacks convert in the same way.
            PATHOBJ_bMoveTo(c->ppo, POINTFIX{static_cast<FIX>(std::lround(to->x / 4.0)), static_cast<FIX>(std::lround(-to->y / 4.0))});
            c->last = *to;
            c->open = true;
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) -> int {
            auto* c = static_cast<Ctx*>(user);
            POINTFIX p{static_cast<FIX>(std::lround(to->x / 4.0)), static_cast<FIX>(std::lround(-to->y / 4.0))};
            PATHOBJ_bPolyLineTo(c->ppo, &p, 1);
            c->last = *to;
            return 0;
        };
        // Raises a quadratic curve to the cubic one that PATHOBJ takes, with each control point
        // two thirds of the way from an end to the original control point. For x values 0, 96 and
        // 192 the new controls are 64 and 128, stored as 16 and 32 with the end at 48.
        funcs.conic_to = [](const FT_Vector* ctl, const FT_Vector* to, void* user) -> int {
            auto* c = static_cast<Ctx*>(user);
            double x0 = c->last.x, y0 = c->last.y;
            double c1x = x0 + 2.0 / 3.0 * (ctl->x - x0), c1y = y0 + 2.0 / 3.0 * (ctl->y - y0);
            double c2x = to->x + 2.0 / 3.0 * (ctl->x - to->x), c2y = to->y + 2.0 / 3.0 * (ctl->y - to->y);
            POINTFIX p[3] = {{static_cast<FIX>(std::lround(c1x / 4.0)), static_cast<FIX>(std::lround(-c1y / 4.0))},
                             {static_cast<FIX>(std::lround(c2x / 4.0)), static_cast<FIX>(std::lround(-c2y / 4.0))},
                             {static_cast<FIX>(std::lround(to->x / 4.0)), static_cast<FIX>(std::lround(-to->y / 4.0))}};
            PATHOBJ_bPolyBezierTo(c->ppo, p, 3);
            c->last = *to;
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) -> int {
            auto* c = static_cast<Ctx*>(user);
            POINTFIX p[3] = {{static_cast<FIX>(std::lround(c1->x / 4.0)), static_cast<FIX>(std::lround(-c1->y / 4.0))},
                             {static_cast<FIX>(std::lround(c2->x / 4.0)), static_cast<FIX>(std::lround(-c2->y / 4.0))},
                             {static_cast<FIX>(std::lround(to->x / 4.0)), static_cast<FIX>(std::lround(-to->y / 4.0))}};
            PATHOBJ_bPolyBezierTo(c->ppo, p, 3);
            c->last = *to;
            return 0;
        };
        // On failure only the outline is dropped; the bitmap in the same entry remains usable.
        if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &ctx)) {
            g->outline.reset();
            return nullptr;
        }
        if (ctx.open) PATHOBJ_bCloseFigure(ctx.ppo);
        // Copies the handle and the metrics, after which the next line replaces the bitmap pointer
        // with the path.
        g->path = g->bits;
        g->path.gdf.ppo = g->outline.get();
        g->havePath = true;
        cacheBytes += 64 + 16 * static_cast<size_t>(ft->glyph->outline.n_points);
        return g;
    }

    // Empties the whole cache once it is over the limit, which ends the life of every glyph
    // pointer given out for this font. bitsOf and pathOf never call it themselves; the caller has
    // to choose a moment when no such pointer is in use.
    void trimCache() {
        if (cacheBytes <= kGlyphCacheLimit) return;
        glyphs.clear();
        cacheBytes = 0;
    }
};

// Defined here because destroying impl needs the complete FontImpl, which only this file has.
Font::~Font() = default;
Font* FindFont(const FONTOBJ* pfo) { return Fonts().find(pfo); }

void FontDeleter::operator()(FONTOBJ* p) const { Fonts().remove(p); }

// Turns a request into a font in four steps: find the face, settle the matrix from design units to
// device pixels, split it into a size and a remaining transform for FreeType, and register the
// result with its ids. A failure sets the last error and returns null before anything is
// registered.
FontPtr RealizeFont(const FontSpec& req) {
    std::shared_ptr<FaceData> face = GetFace(req.path, req.faceIndex);
    if (!face) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    double upem = face->upem;
    XFORML m;
    // A given matrix is taken as it is; height, width and escapement then have no part in the
    // scale.
    if (req.matrix) {
        m = *req.matrix;
    } else {
        double em;
        // A negative height is the em size itself. A positive one is the cell height, ascent plus
        // descent: 100 pixels with 2048 units per em and a cell of 2288 units give an em of about
        // 89.5. Zero means 12 points, which is 100 pixels at 600 dpi.
        if (req.height < 0) em = -static_cast<double>(req.height);
        else if (req.height > 0) em = req.height * upem / std::max(1, face->winAscent + face->winDescent);
        else em = 12.0 * (req.logResPpi.cy > 0 ? req.logResPpi.cy : 600) / 72.0;
        double sy = em / upem;
        // A positive width stretches the font so that its average character gets that width;
        // otherwise x is scaled like y.
        double sx = req.width > 0 ? req.width / static_cast<double>(std::max(1, face->avgWidth)) : sy;
        // Escapement is in tenths of a degree, counterclockwise. At 900 the baseline vector maps
        // to (0, -sx), which points up in device space.
        double a = req.escapement / 10.0 * 3.14159265358979323846 / 180.0;
        double c = std::cos(a), s = std::sin(a);
        // The cosine of 90 degrees comes out as about 6e-17, not 0. Clearing such remainders keeps
        // a quarter turn exactly aligned with the axes.
        if (std::abs(c) < 1e-12) c = 0;
        if (std::abs(s) < 1e-12) s = 0;
        m = XFORML{static_cast<FLOATL>(sx * c), static_cast<FLOATL>(-sx * s), static_cast<FLOATL>(sy * s),
                   static_cast<FLOATL>(sy * c), 0, 0};
    }
    if (req.mirrorX) {
        m.eM11 = -m.eM11;
        m.eM21 = -m.eM21;
    }
    if (req.mirrorY) {
        m.eM12 = -m.eM12;
        m.eM22 = -m.eM22;
    }
    // The lengths of the mapped up and baseline vectors are the vertical and horizontal pixels per
    // design unit. A matrix that flattens the vertical is let through with hlen in its place, but
    // hlen itself may not be 0, as the baseline is divided by it below.
    double vlen = std::hypot(m.eM21, m.eM22), hlen = std::hypot(m.eM11, m.eM12);
    double ppem0 = (vlen > 0 ? vlen : hlen) * upem;
    if (!std::isfinite(ppem0) || !std::isfinite(hlen) || ppem0 <= 0 || ppem0 > 16384 || hlen * upem > 16384 ||
        hlen == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto impl = std::make_unique<FontImpl>();
    impl->face = face;
    // Size, transform, charmap and glyph slot are state of an FT_Face, so each font needs its own.
    // The file's bytes are shared through the mapping.
    impl->ft.reset(OpenFace(face->file->data(), face->file->size(), face->index));
    if (!impl->ft) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    FT_Face ft = impl->ft.get();
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL) == 0) impl->symbolMap = true;
    }
    // At 72 dpi a point is a pixel, so this sets ppem0 as the pixel size: 100 pixels are passed as
    // 6400 in 26.6.
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(ppem0 * 64)), 72, 72)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // FreeType works y up: transform = M (y down on both sides) seen y up,
    // relative to the size just set, with the italic shear applied first.
    double k = upem / ppem0;
    // k takes out the scale that the size already covers: an upright matrix of 100/2048 with ppem0
    // 100 leaves exactly 1 on the diagonal. Turning y over on both sides changes the sign of the
    // two mixed terms only.
    double xx = m.eM11 * k, xy = -m.eM21 * k, yx = -m.eM12 * k, yy = m.eM22 * k;
    if (req.simItalic) {
        // Moves x by a fifth of the height, a slant of about 11 degrees. The shear goes into
        // FreeType's matrix alone; impl->m and the baseline vectors remain those of the upright
        // font.
        const double shear = 0.2;
        xy += xx * shear;
        yy += yx * shear;
    }
    FT_Matrix fm{ToFixed(xx), ToFixed(xy), ToFixed(yx), ToFixed(yy)};
    FT_Set_Transform(ft, &fm, nullptr);
    impl->m = m;
    impl->simBold = req.simBold;
    impl->simItalic = req.simItalic;
    impl->gray = req.gray;
    impl->charSet = req.charSet == DEFAULT_CHARSET ? face->charSet : req.charSet;
    impl->xform = CreateXform(m);
    impl->bx = m.eM11 / hlen;
    impl->by = m.eM12 / hlen;
    // Up: the notional (0, -1) mapped, normalised.
    double upx = -m.eM21, upy = -m.eM22, ul = std::hypot(upx, upy);
    // When the vertical is flattened to nothing, the up vector is the baseline turned by a
    // quarter: (1, 0) gives (0, -1).
    if (ul > 0) {
        impl->ux = upx / ul;
        impl->uy = upy / ul;
    } else {
        impl->ux = impl->by;
        impl->uy = -impl->bx;
    }
    impl->vscale = vlen > 0 ? vlen : hlen;
    char key[512];
    // Nine significant digits tell any two different floats apart, so close but unequal matrices
    // are written differently. The charset is the resolved one, so asking for DEFAULT_CHARSET or
    // for the face's own charset gives the same key.
    std::snprintf(key, sizeof key, "%s|%d|%.9g|%.9g|%.9g|%.9g|%d%d%d|%u", req.path.c_str(), req.faceIndex, m.eM11,
                  m.eM12, m.eM21, m.eM22, req.simBold, req.simItalic, req.gray, impl->charSet);
    auto f = std::make_unique<Font>();
    f->iUniq = RealizationId(key);
    f->iFace = 0;
    double bw = (face->bbox.right - face->bbox.left) * hlen;
    // The width of the design bounding box in pixels, rounded up and at least 1.
    f->cxMax = static_cast<ULONG>(std::ceil(std::max(bw, 1.0)));
    f->flFontType = FO_TYPE_TRUETYPE | (req.simBold ? FO_SIM_BOLD : 0) | (req.simItalic ? FO_SIM_ITALIC : 0) |
                    (req.height < 0 ? FO_EM_HEIGHT : 0);
    f->iTTUniq = face->ttUniq;
    f->iFile = face->fileId;
    f->sizLogResPpi = req.logResPpi;
    // The size in points, found from pixels and resolution: 100 pixels at 600 dpi are 12.
    f->ulStyleSize = static_cast<ULONG>(std::lround(ppem0 * 72.0 / (req.logResPpi.cy > 0 ? req.logResPpi.cy : 600)));
    f->pvConsumer = nullptr;
    f->pvProducer = nullptr;
    f->impl = std::move(impl);
    return FontPtr(Fonts().add(std::move(f)));
}

XFORML FontTransform(FONTOBJ* pfo) {
    Font* f = FindFont(pfo);
    return f ? f->impl->m : XFORML{1, 0, 0, 1, 0, 0};
}

HGLYPH GlyphOfChar(FONTOBJ* pfo, char32_t ch) {
    Font* f = FindFont(pfo);
    if (!f) return 0;
    FT_Face ft = f->impl->ft.get();
    FT_UInt g = FT_Get_Char_Index(ft, ch);
    // Symbol fonts usually have their characters at 0xF000 and up, so 0x41 is tried again as
    // 0xF041. A result of 0 is the missing glyph.
    if (!g && f->impl->symbolMap && ch < 0x100) g = FT_Get_Char_Index(ft, 0xF000 + ch);
    return g;
}

// The advance in 1/16 pixel along the baseline. Asking for it renders and caches the glyph, as the
// advance is recorded together with the bitmap.
FIX GlyphAdvance(FONTOBJ* pfo, HGLYPH hg) {
    Font* f = FindFont(pfo);
    if (!f) return 0;
    FontImpl::Glyph* g = f->impl->bitsOf(hg);
    return g ? g->bits.fxD : 0;
}

// The pointer leads into the glyph cache and is valid until the cache is emptied by TrimGlyphCache
// or the font is deleted.
const GLYPHDATA* GlyphDataOf(FONTOBJ* pfo, HGLYPH hg) {
    Font* f = FindFont(pfo);
    if (!f) return nullptr;
    FontImpl::Glyph* g = f->impl->bitsOf(hg);
    return g ? &g->bits : nullptr;
}

void TrimGlyphCache(FONTOBJ* pfo) {
    if (Font* f = FindFont(pfo)) f->impl->trimCache();
}

void FontVerticalMetrics(FONTOBJ* pfo, LONG* ascent, LONG* descent) {
    Font* f = FindFont(pfo);
    LONG a = 0, d = 0;
    if (f) {
        // With an ascent of 1854 units at 100 pixels per 2048 units this is 90.5 and a little
        // more, rounded to 91. The descent is positive too. An unknown font reports 0 for both.
        a = static_cast<LONG>(std::lround(f->impl->face->winAscent * f->impl->vscale));
        d = static_cast<LONG>(std::lround(f->impl->face->winDescent * f->impl->vscale));
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
}

void FontBaseline(FONTOBJ* pfo, double* bx, double* by, double* ux, double* uy) {
    Font* f = FindFont(pfo);
    *bx = f ? f->impl->bx : 1;
    *by = f ? f->impl->by : 0;
    *ux = f ? f->impl->ux : 0;
    *uy = f ? f->impl->uy : -1;
}

BYTE FontCharSet(FONTOBJ* pfo) {
    Font* f = FindFont(pfo);
    return f ? f->impl->charSet : ANSI_CHARSET;
}

const GLYPHBITS* GlyphBitsOf(FONTOBJ* pfo, HGLYPH hg, bool* gray8) {
    Font* f = FindFont(pfo);
    if (!f) return nullptr;
    // Set even when the glyph then fails, but left untouched for an unknown font.
    if (gray8) *gray8 = f->impl->gray;
    FontImpl::Glyph* g = f->impl->bitsOf(hg);
    return g ? g->bits.gdf.pgb : nullptr;
}

}  // namespace rx::gdi

using namespace rx::gdi;

// Only phg[0] is looked at, whatever cGlyph says, and the result is 1 or 0, so a caller with
// several handles has to loop. The pointer stored leads into the font's glyph cache and shares its
// lifetime.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
    Font* f = FindFont(pfo);
    if (!f || !phg || !ppvGlyph || cGlyph == 0 || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One glyph per call, as the engine has always done.
    FontImpl::Glyph* g = iMode == FO_GLYPHBITS ? f->impl->bitsOf(phg[0]) : f->impl->pathOf(phg[0]);
    if (!g) {
        *ppvGlyph = nullptr;
        return 0;
    }
    *ppvGlyph = iMode == FO_GLYPHBITS ? &g->bits : &g->path;
    return 1;
}

// Handles are simply the glyph indices from 0 to n - 1. There is no size argument: a caller first
// passes a null phg to learn the count and then supplies an array of that many entries.
ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
    Font* f = FindFont(pfo);
    if (!f) return 0;
    ULONG n = static_cast<ULONG>(f->impl->face->numGlyphs);
    if (phg)
        for (ULONG i = 0; i < n; ++i) phg[i] = i;
    return n;
}

// The structure belongs to the cached face, so it outlives the font and is the same one for all
// fonts of that face.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
    Font* f = FindFont(pfo);
    return f ? f->impl->face->ifi() : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    Font* f = FindFont(pfo);
    return f ? f->impl->xform.get() : nullptr;
}

// Returns the mapped file itself, whole even when the face is one of a collection. A size that
// does not fit in a ULONG counts as a failure, with the length set to 0.
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
    Font* f = FindFont(pfo);
    if (!f || f->impl->face->file->size() > 0xFFFFFFFFu) {
        if (pcjFile) *pcjFile = 0;
        return nullptr;
    }
    if (pcjFile) *pcjFile = static_cast<ULONG>(f->impl->face->file->size());
    return const_cast<unsigned char*>(f->impl->face->file->data());
}

void FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi) {
    Font* f = FindFont(pfo);
    if (!f || !pfi || cjSize == 0) return;
    FONTINFO fi{};
    fi.cjThis = sizeof(FONTINFO);
    fi.flCaps = FO_OUTLINE_CAPABLE;
    fi.cGlyphsSupported = static_cast<ULONG>(f->impl->face->numGlyphs);
    const FaceData& fd = *f->impl->face;
    double hl = std::hypot(f->impl->m.eM11, f->impl->m.eM12), vl = f->impl->vscale;
    double w = (fd.bbox.right - fd.bbox.left), h = (fd.bbox.top - fd.bbox.bottom);
    // Extents of the design box under any rotation of the transform, plus emboldening.
    double ext = std::hypot(w * hl, h * vl) + 4;
    // The diagonal bounds the box at any angle, so a square of that side is assumed. With a side
    // of 120, a 1 bpp glyph takes at most 15 * 120 = 1800 bytes after the header.
    ULONG cx = static_cast<ULONG>(std::ceil(ext)), cy = cx;
    ULONG head = offsetof(GLYPHBITS, aj);
    fi.cjMaxGlyph1 = head + ((cx + 7) / 8) * cy;
    fi.cjMaxGlyph4 = head + ((cx + 1) / 2) * cy;
    fi.cjMaxGlyph8 = head + cx * cy;
    fi.cjMaxGlyph32 = head + 4 * cx * cy;
    // A caller with a smaller buffer gets only the leading part of the structure, while cjThis
    // still states the full size.
    std::memcpy(pfi, &fi, std::min<size_t>(cjSize, sizeof fi));
}

FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* pfo) {
    Font* f = FindFont(pfo);
    if (!f) return nullptr;
    FontImpl& im = *f->impl;
    // Built once per font and kept. The runs hold addresses inside this vector, so it must not be
    // resized once they are set.
    if (!im.glyphSet.empty()) return reinterpret_cast<FD_GLYPHSET*>(im.glyphSet.data());
    // Runs of consecutive characters of the BMP and their glyphs.
    std::vector<std::pair<WCHAR, HGLYPH>> chars;
    FT_UInt gi = 0;
    FT_ULong ch = FT_Get_First_Char(im.ft.get(), &gi);
    // FreeType walks the charmap in ascending order and sets the glyph index to 0 at its end.
    // Stopping at 0x10000 is needed because a WCHAR here holds one 16-bit unit.
    while (gi != 0 && ch < 0x10000) {
        chars.emplace_back(static_cast<WCHAR>(ch), gi);
        ch = FT_Get_Next_Char(im.ft.get(), ch, &gi);
    }
    std::vector<std::pair<size_t, size_t>> runs;   // start index, length
    for (size_t i = 0; i < chars.size(); ++i) {
        // A character extends the last run when it directly follows it: A, B, C and a give the
        // runs (0, 3) and (3, 1). A run ends at 0xFFFF characters, the most that the USHORT
        // cGlyphs can hold.
        if (!runs.empty() && runs.back().second < 0xFFFF &&
            chars[runs.back().first].first + runs.back().second == chars[i].first)
            ++runs.back().second;
        else
            runs.emplace_back(i, 1);
    }
    // Room for one run is kept even when there are none, so the buffer is never empty and the
    // check at the top also recognises an empty set as built. The rounding to 8 aligns the handles
    // that follow the runs.
    size_t head = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * std::max<size_t>(runs.size(), 1);
    head = (head + 7) & ~size_t{7};
    size_t total = head + sizeof(HGLYPH) * chars.size();
    im.glyphSet.assign((total + 7) / 8, 0);
    auto* gs = reinterpret_cast<FD_GLYPHSET*>(im.glyphSet.data());
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<unsigned char*>(gs) + head);
    gs->cjThis = static_cast<ULONG>(total);
    gs->flAccel = 0;
    gs->cGlyphsSupported = static_cast<ULONG>(chars.size());
    gs->cRuns = static_cast<ULONG>(runs.size());
    WCRUN* runArray = gs->awcrun;
    for (size_t r = 0; r < runs.size(); ++r) {
        WCRUN& w = runArray[r];
        w.wcLow = chars[runs[r].first].first;
        w.cGlyphs = static_cast<USHORT>(runs[r].second);
        // All runs share one handle array, in the order of the characters, and each points at its
        // own stretch of it.
        w.phg = handles + runs[r].first;
        for (size_t k = 0; k < runs[r].second; ++k) handles[runs[r].first + k] = chars[runs[r].first + k].second;
    }
    return gs;
}
