// The installed TrueType fonts and the choice of a face for a requested
// family, weight and slant: a fixed table of the Debian fonts the system
// relies on, plus a scan of the font folder.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fontint.h"
#include "objects.h"
#include "rx/wstr.h"

namespace rx::gdi {

namespace {

// One table row describes one face. Scan copies these values as they stand without opening the
// file, so they must agree with the real font.
struct Known {
    const char* file;   // below the font folder
    // Face number within the file, counted from 0. It matters for collections, where
    // wqy-microhei.ttc supplies two families as faces 0 and 1.
    int index;
    const char16_t* family;
    LONG weight;
    bool italic, fixed;
};

// The Debian fonts the system is set up with (fonts-dejavu-core, fonts-wqy-microhei).
const Known kKnown[] = {
    {"dejavu/DejaVuSans.ttf", 0, u"DejaVu Sans", 400, false, false},
    {"dejavu/DejaVuSans-Bold.ttf", 0, u"DejaVu Sans", 700, false, false},
    {"dejavu/DejaVuSans-Oblique.ttf", 0, u"DejaVu Sans", 400, true, false},
    {"dejavu/DejaVuSans-BoldOblique.ttf", 0, u"DejaVu Sans", 700, true, false},
    {"dejavu/DejaVuSerif.ttf", 0, u"DejaVu Serif", 400, false, false},
    {"dejavu/DejaVuSerif-Bold.ttf", 0, u"DejaVu Serif", 700, false, false},
    {"dejavu/DejaVuSerif-Italic.ttf", 0, u"DejaVu Serif", 400, true, false},
    {"dejavu/DejaVuSerif-BoldItalic.ttf", 0, u"DejaVu Serif", 700, true, false},
    {"dejavu/DejaVuSansMono.ttf", 0, u"DejaVu Sans Mono", 400, false, true},
    {"dejavu/DejaVuSansMono-Bold.ttf", 0, u"DejaVu Sans Mono", 700, false, true},
    {"dejavu/DejaVuSansMono-Oblique.ttf", 0, u"DejaVu Sans Mono", 400, true, true},
    {"dejavu/DejaVuSansMono-BoldOblique.ttf", 0, u"DejaVu Sans Mono", 700, true, true},
    {"wqy/wqy-microhei.ttc", 0, u"WenQuanYi Micro Hei", 400, false, false},
    {"wqy/wqy-microhei.ttc", 1, u"WenQuanYi Micro Hei Mono", 400, false, true},
};

// Families of Windows documents and printers mapped onto installed ones.
struct Alias {
    // Compared after Fold, so ASCII case does not matter. The first matching row wins.
    const char16_t* from;
    // Must name a family that can be installed, because the result is not looked up in the aliases
    // again.
    const char16_t* to;
};
const Alias kAliases[] = {
    {u"Arial", u"DejaVu Sans"},           {u"Helvetica", u"DejaVu Sans"},
    {u"MS Sans Serif", u"DejaVu Sans"},   {u"Microsoft Sans Serif", u"DejaVu Sans"},
    {u"Tahoma", u"DejaVu Sans"},          {u"Verdana", u"DejaVu Sans"},
    {u"Segoe UI", u"DejaVu Sans"},        {u"MS Shell Dlg", u"DejaVu Sans"},
    {u"MS Shell Dlg 2", u"DejaVu Sans"},  {u"Swiss721SWM", u"DejaVu Sans"},
    {u"Univers", u"DejaVu Sans"},         {u"CG Omega", u"DejaVu Sans"},
    {u"Times New Roman", u"DejaVu Serif"}, {u"Times", u"DejaVu Serif"},
    {u"MS Serif", u"DejaVu Serif"},       {u"Georgia", u"DejaVu Serif"},
    {u"CG Times", u"DejaVu Serif"},       {u"Garamond", u"DejaVu Serif"},
    {u"Courier New", u"DejaVu Sans Mono"}, {u"Courier", u"DejaVu Sans Mono"},
    {u"CourierSWC", u"DejaVu Sans Mono"}, {u"Lucida Console", u"DejaVu Sans Mono"},
    {u"Consolas", u"DejaVu Sans Mono"},   {u"Letter Gothic", u"DejaVu Sans Mono"},
    {u"MS Gothic", u"WenQuanYi Micro Hei Mono"}, {u"MS Mincho", u"WenQuanYi Micro Hei Mono"},
    {u"MS PGothic", u"WenQuanYi Micro Hei"}, {u"MS PMincho", u"WenQuanYi Micro Hei"},
    {u"MS UI Gothic", u"WenQuanYi Micro Hei"}, {u"Meiryo", u"WenQuanYi Micro Hei"},
    {u"SimSun", u"WenQuanYi Micro Hei"},  {u"SimHei", u"WenQuanYi Micro Hei"},
    {u"NSimSun", u"WenQuanYi Micro Hei Mono"}, {u"MingLiU", u"WenQuanYi Micro Hei Mono"},
    {u"PMingLiU", u"WenQuanYi Micro Hei"}, {u"Gulim", u"WenQuanYi Micro Hei"},
    {u"Batang", u"WenQuanYi Micro Hei"},  {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", u"WenQuanYi Micro Hei Mono"},
    {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", u"WenQuanYi Micro Hei"},
    {u"\uFF2D\uFF33 \u660E\u671D", u"WenQuanYi Micro Hei Mono"},
    {u"\uFF2D\uFF33 \uFF30\u660E\u671D", u"WenQuanYi Micro Hei"},
};

// The environment is read on every call, which lets InstalledFonts notice a changed folder. A
// variable set to an empty string counts as unset.
std::string FontFolder() {
    const char* env = std::getenv("RX_FONT_DIR");
    return env && *env ? std::string(env) : std::string("/usr/share/fonts/truetype");
}

// stat follows symbolic links, so a link to a regular file counts, while a directory or a dangling
// link does not.
bool Exists(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the key by which family names are compared. Only ASCII letters are lowered, so "@Arial"
// becomes "arial", but full-width names must match character for character.
std::u16string Fold(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // Leading "@" (vertical fonts) is the same family.
    if (!out.empty() && out[0] == u'@') out.erase(0, 1);
    return out;
}

// Table faces come first and the remaining files of the folder follow in path order. MatchFont
// settles ties by this order.
std::vector<FontFile> Scan() {
    std::vector<FontFile> out;
    std::string folder = FontFolder();
    auto have = [&](const std::string& path, int index) {
        return std::any_of(out.begin(), out.end(), [&](const FontFile& f) { return f.path == path && f.faceIndex == index; });
    };
    for (const Known& k : kKnown) {
        std::string path = folder + "/" + k.file;
        if (!Exists(path)) continue;
        out.push_back(FontFile{path, k.index, k.family, k.weight, k.italic, k.fixed});
    }
    std::error_code ec;
    std::vector<std::string> files;
    // With the error code overloads, a missing folder gives an empty walk instead of an exception,
    // and a failed step ends the walk but keeps the files already found.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        // Lowering the extension accepts names such as "A.TTF". The unsigned char parameter
        // matters because tolower is undefined for negative values other than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".ttf" || ext == ".ttc" || ext == ".otf") files.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting keeps the list the same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
        // Starts at 1 so that face 0 is tried, after which the file's own face count takes over,
        // capped at 64 faces.
        int count = 1;
        for (int index = 0; index < count && index < 64; ++index) {
            if (have(path, index)) {
                // A face from the table is not added twice, but face 0 is still read for the
                // count. Without that, a collection with three faces, of which the table lists 0
                // and 1, would never have face 2 added.
                if (index == 0) {
                    FaceInfo fi;
                    if (ReadFaceInfo(path, 0, fi)) count = fi.faceCount;
                }
                continue;
            }
            FaceInfo fi;
            // An unreadable face ends this file only; its earlier faces stay in the list.
            if (!ReadFaceInfo(path, index, fi)) break;
            count = fi.faceCount;
            out.push_back(FontFile{path, index, fi.family, fi.weight, fi.italic, fi.fixedPitch});
        }
    }
    return out;
}

}  // namespace

// Returns a copy, so callers can use the list without the lock. The lock is held during a scan, so
// simultaneous first callers wait for one result. While the list is non-empty and the folder name
// is unchanged, newly added files are not noticed.
std::vector<FontFile> InstalledFonts() {
    static std::mutex mutex;
    static std::string folder;
    static std::vector<FontFile> cache;
    std::lock_guard<std::mutex> lock(mutex);
    std::string now = FontFolder();
    if (cache.empty() || folder != now) {
        cache = Scan();
        // Set after the scan, so if Scan throws, the old name remains and the next call tries
        // again.
        folder = now;
    }
    return cache;
}

// Picks the family first, then the closest style within it. The result is empty only when no font
// is installed at all.
std::optional<FontMatch> MatchFont(std::u16string_view family, LONG weight, bool italic, BYTE charSet,
                                   BYTE pitchAndFamily) {
    // The candidate pointers below point into this local copy, so it must not be changed while
    // they are in use.
    std::vector<FontFile> fonts = InstalledFonts();
    if (fonts.empty()) return std::nullopt;
    if (weight <= 0) weight = FW_NORMAL;
    std::u16string want = Fold(family);
    auto withFamily = [&](const std::u16string& f) {
        std::vector<const FontFile*> c;
        for (const FontFile& ff : fonts)
            if (Fold(ff.family) == f) c.push_back(&ff);
        return c;
    };
    std::vector<const FontFile*> cands = want.empty() ? std::vector<const FontFile*>{} : withFamily(want);
    if (cands.empty() && !want.empty()) {
        // Aliases are consulted only when the requested family is not installed, so a real Arial
        // takes precedence over its substitute.
        for (const Alias& a : kAliases) {
            if (Fold(a.from) == want) {
                cands = withFamily(Fold(a.to));
                break;
            }
        }
    }
    if (cands.empty()) {
        // Character set and pitch count only here, once name and alias have both failed. An East
        // Asian character set outranks the serif choice.
        bool cjk = charSet == SHIFTJIS_CHARSET || charSet == GB2312_CHARSET || charSet == HANGEUL_CHARSET ||
                   charSet == CHINESEBIG5_CHARSET;
        // The low two bits hold the pitch and the high four the family class. For 0x31 the parts
        // are 1 and 0x30, and either alone selects a fixed-width font.
        bool fixed = (pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
        const char16_t* fallback = u"DejaVu Sans";
        if (cjk) fallback = fixed ? u"WenQuanYi Micro Hei Mono" : u"WenQuanYi Micro Hei";
        else if (fixed) fallback = u"DejaVu Sans Mono";
        else if ((pitchAndFamily & 0xF0) == FF_ROMAN) fallback = u"DejaVu Serif";
        cands = withFamily(Fold(fallback));
        if (cands.empty()) cands = withFamily(Fold(u"DejaVu Sans"));
        if (cands.empty()) cands.push_back(&fonts.front());
    }
    const FontFile* best = nullptr;
    long bestScore = 0;
    for (const FontFile* f : cands) {
        // A wrong slant costs 1000, more than any difference between weights of 1 to 1000. For 700
        // italic, a 400 italic face scores 300 and beats a 700 upright face at 1000.
        long score = std::abs(f->weight - weight) + (f->italic != italic ? 1000 : 0);
        // The strict comparison keeps the earlier face on a tie: for weight 550, faces of 400 and
        // 700 both score 150 and the first listed wins.
        if (!best || score < bestScore) {
            best = f;
            bestScore = score;
        }
    }
    FontMatch m;
    m.file = *best;
    // Flags a bold request that only a lighter face could meet, such as 700 answered by a 400
    // face. A heavier or slanted face than requested sets no flag.
    m.simBold = weight >= 600 && best->weight < 600;
    m.simItalic = italic && !best->italic;
    return m;
}

}  // namespace rx::gdi
