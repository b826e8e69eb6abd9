// Every text a person can meet in the sheets, their dialogs, the notices,
// the message boxes and the print job's questions exists in the shipped
// string-resource library: the walk takes the string ids of the item model
// (captions and value captions), of the paper catalogue, and every string id
// written in the printer-interface library's sources and in the settings
// core's option and user-list tables, and asks RUVA6T2.DLL for each.
// Likewise every picture, icon and cursor the library's sources load: the
// ids written in them, the ranges the code computes from a first id, and
// the pictures of the binding-margin diagram's choosers in every state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/tables.h"
#include "pages/margindiagram.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/papercat.h"

namespace {

namespace fs = std::filesystem;

// Id 21200 stays without a text: the driver uses it for "no name".
constexpr UINT kNoName = 21200;

// Numbers of the sources' range of string ids (20000 to 64000) that are no
// string ids, each with what it is.
const std::map<long, const char*> kNotTexts = {
    {20844, "the JOBDATA offset of the fax directory"},
    {21114, "the base of the watermark styles' names (21115 to 21118)"},
    {27940, "the length of a letter-size tab paper, 0.01 mm"},
    {28332, "the size of JOBDATA"},
    {28852, "the designed height of a fax cover page, 0.01 mm"},
    {29700, "the length of an A4 tab paper, 0.01 mm"},
    {32767, "a block size"},
    {32768, "a buffer size"},
    {50000, "a scale of the fax cover page"},
};

// Sources whose numbers are string ids or the numbers named above.
std::vector<fs::path> Sources() {
    const fs::path root = RX_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "ui")) {
        const std::string p = e.path().generic_string();
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && p.find("/tests/") == std::string::npos &&
            (ext == ".cpp" || ext == ".h" || ext == ".inc"))
            files.push_back(e.path());
    }
    files.push_back(root / "settings/src/optiondb_tables.cpp");
    for (const auto& e : fs::directory_iterator(root / "settings/userlists"))
        if (e.path().extension() == ".cpp") files.push_back(e.path());
    return files;
}

// Where each id is used: "file:line".
std::map<UINT, std::string> IdsOfSources() {
    std::map<UINT, std::string> ids;
    const std::regex number(R"((^|[^\w.])([2-6][0-9]{4})(?![\w.]))");
    // The option database's tables hold sizes too: of them, only the options'
    // rows {feature, string id, value, ...} name texts.
    const std::regex option(R"(^\s*\{\s*\d+,\s*(\d+),.*OPTDB_ROW)");
    for (const fs::path& f : Sources()) {
        std::ifstream in(f);
        std::string line;
        const bool options = f.filename() == "optiondb_tables.cpp";
        for (int n = 1; std::getline(in, line); ++n) {
            std::string code = line.substr(0, line.find("//"));
            if (options) {
                std::smatch m;
                code = std::regex_search(code, m, option) ? " " + m[1].str() + " " : std::string();
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), number); it != std::sregex_iterator(); ++it) {
                const long v = std::stol((*it)[2].str());
                if (v < 20000 || v >= 64000 || kNotTexts.count(v) != 0 || v == kNoName) continue;
                ids.emplace(static_cast<UINT>(v), f.filename().string() + ":" + std::to_string(n));
            }
        }
    }
    return ids;
}

class ShippedTexts : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = LoadLibraryW(rx::FromUtf8(rxtest::BinDir() + "/RUVA6T2.DLL").c_str());
        ASSERT_NE(lib_, nullptr);
        text_ = reinterpret_cast<PFN_RXRESOURCESTRING>(GetProcAddress(lib_, RX_RESOURCE_STRING_ENTRY));
        ASSERT_NE(text_, nullptr);
    }
    void TearDown() override {
        if (lib_) FreeLibrary(lib_);
    }
    bool Has(UINT id) const {
        WCHAR buf[8] = {};
        return text_(id, buf, 8) > 0;
    }
    void Expect(UINT id, const std::string& where, std::string& missing) const {
        if (id != 0 && id != kNoName && !Has(id)) missing += "  " + std::to_string(id) + " (" + where + ")\n";
    }

    HMODULE lib_ = nullptr;
    PFN_RXRESOURCESTRING text_ = nullptr;
};

TEST_F(ShippedTexts, EveryIdTheItemModelThePapersAndTheSourcesUseHasAText) {
    std::string missing;
    const UITABLES* t = pConstantUiTables();
    ASSERT_NE(t, nullptr);
    for (const UIITEM* it = t->pItems; it->wId != 0; ++it)
        Expect(it->dwCaption, "caption of item " + std::to_string(it->wId), missing);
    for (int i = 0; i < t->cCaptions; ++i)
        Expect(t->pCaptions[i].wCaption,
               "value " + std::to_string(t->pCaptions[i].sValue) + " of item " + std::to_string(t->pCaptions[i].wItem),
               missing);
    const PAPERENTRY* papers = pGetPaperCatalogue();
    for (int i = 0; i < PAPERCAT_ROWS; ++i)
        if (papers[i].sCode != 0)
            Expect(static_cast<UINT>(papers[i].lNameId), "name of paper " + std::to_string(papers[i].sCode), missing);
    // Ids the code computes from a first one.
    for (UINT style = 1; style <= 4; ++style) Expect(21114 + style, "watermark style of the summary", missing);
    for (UINT i = 0; i < 3; ++i) Expect(29543 + i, "message of the form list", missing);
    const std::map<UINT, std::string> used = IdsOfSources();
    EXPECT_GT(used.size(), 300u);  // the walk found the sources
    for (const auto& [id, where] : used) Expect(id, where, missing);
    EXPECT_TRUE(missing.empty()) << "string ids without a text:\n" << missing;
}

// ---- pictures ----

// Picture ids lie from 10000 to 19999. Numbers of that range in the sources
// that are no picture ids, each with what it is.
const std::map<long, const char*> kNotPictures = {
    {16383, "a text length"},
    {16384, "the scale of sines and cosines"},
    {18004, "the size of the fax recipient list"},
};
// Sources whose numbers of that range are no picture ids.
const std::map<std::string, const char*> kFilesWithoutPictures = {
    {"pagedraw.cpp", "the sine table of the page-event drawing"},
};

// The pictures the code computes from an id written in it (base + an
// index): the base and the whole range the index reaches, with the kind of
// the load.
struct COMPUTEDPICTURES {
    UINT base, first, last;
    UINT type;  // IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR
    const char* where;
};
const COMPUTEDPICTURES kComputedPictures[] = {
    {10000, 10000, 10013, IMAGE_BITMAP, "setup_refresh.cpp, nupdetails_page.cpp: the layout combo's images and masks"},
    {10020, 10020, 10033, IMAGE_BITMAP, "nupdetails_page.cpp: the N-up order images"},
    {10240, 10240, 10253, IMAGE_BITMAP, "setup_refresh.cpp: the output method combo's images and masks"},
    {11202, 11202, 11204, IMAGE_BITMAP, "quality_page.cpp: the density samples"},
    {14000, 14000, 14014, IMAGE_ICON, "cover_refresh.cpp: the per-page list's icons"},
    {15019, 15020, 15027, IMAGE_BITMAP, "paperoverlays.cpp: the staple images"},
    {15029, 15030, 15037, IMAGE_BITMAP, "paperoverlays.cpp: the staple masks"},
    {15060, 15060, 15067, IMAGE_BITMAP, "paperoverlays.cpp: the margin marks by side"},
    {15080, 15080, 15103, IMAGE_BITMAP, "paperoverlays.cpp: the page cells by layout"},
    {15150, 15150, 15165, IMAGE_BITMAP, "paperoverlays.cpp: the page order arrows of two-page layouts"},
    {15200, 15200, 15239, IMAGE_BITMAP, "paperoverlays.cpp: the cell borders' masks"},
    {15984, 15984, 15995, IMAGE_BITMAP, "paperoverlays.cpp: the page cells of one page per sheet"},
    {15996, 15996, 16003, IMAGE_BITMAP, "paperoverlays.cpp: the order arrows, portrait"},
    {16005, 16005, 16012, IMAGE_BITMAP, "paperoverlays.cpp: the order arrows, landscape"},
    {16029, 16030, 16032, IMAGE_BITMAP, "paperview.cpp: the adhesive-bound sheets"},
    {19020, 19022, 19025, IMAGE_BITMAP, "paperview.cpp: the mail bin trays"},
    {15520, 15520, 15525, IMAGE_BITMAP, "outputpicture.cpp: the interleave icons"},
    {15549, 15550, 15569, IMAGE_BITMAP, "outputpicture.cpp: the fold icons' masks and images"},
    {15569, 15570, 15588, IMAGE_BITMAP, "outputpicture.cpp: the cover layers"},
    {15590, 15590, 15607, IMAGE_BITMAP, "outputpicture.cpp: the output layers"},
    {15624, 15630, 15639, IMAGE_BITMAP, "outputpicture.cpp: the fold icons of folds 6 to 15"},
    {16259, 16260, 16264, IMAGE_BITMAP, "outputpicture.cpp: the exposure icons"},
};

// Every picture of the binding-margin diagram in every state of its seven fields.
std::set<UINT> MarginDiagramPictures()
{
    std::set<UINT> ids;
    MARGINDIAGRAM s{};
    for (int land = 0; land <= 1; ++land)
        for (int mode = 0; mode <= 3; ++mode)
            for (int side = 0; side <= 5; ++side)
                for (int booklet = 0; booklet <= 1; ++booklet)
                    for (int pos = 0; pos <= 5; ++pos) {
                        s = MARGINDIAGRAM{BYTE(land), 0, 1, BYTE(mode), BYTE(side), BYTE(booklet), BYTE(pos)};
                        WORD mask = 0;
                        for (WORD id : {wMarginDiagramCanvasId(&s), wMarginDiagramImageId(&s), wMarginDiagramMaskId(&s),
                                        wMarginDiagramOverlayId(&s), wMarginMarkId(&s), wBindingEdgeId(&s),
                                        wReduceOverlayId(&s, &mask), wShiftArrowId(&s), wReduceMarkId(&s)})
                            if (id != 0)
                                ids.insert(id);
                        if (mask != 0)
                            ids.insert(mask);
                    }
    return ids;
}

struct PICTUREUSE {
    UINT type;
    std::string where;
};

// The picture ids written in the printer-interface library's sources, with
// the kind of the load on their line (a cursor or an icon where the line
// loads one, else a bitmap), and the ids the code adds an index to.
void PictureIdsOfSources(std::map<UINT, PICTUREUSE>& written, std::map<UINT, std::string>& bases)
{
    const fs::path root = RX_SOURCE_DIR;
    const std::regex number(R"((^|[^\w.])(1[0-9]{4})(?![\w.]))");
    const std::regex base(R"((^|[^\w.])(1[0-9]{4})\)?\s*\+(?!\+)|[^+]\+\s*(1[0-9]{4})(?![\w.]))");
    for (const auto& e : fs::recursive_directory_iterator(root / "ui")) {
        const std::string p = e.path().generic_string();
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || p.find("/tests/") != std::string::npos ||
            (ext != ".cpp" && ext != ".h" && ext != ".inc") ||
            kFilesWithoutPictures.count(e.path().filename().string()) != 0)
            continue;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string code = line.substr(0, line.find("//"));
            const std::string where = e.path().filename().string() + ":" + std::to_string(n);
            const auto has = [&](const char* w) { return code.find(w) != std::string::npos; };
            const UINT type = has("LoadCursor") || has("IMAGE_CURSOR") ? IMAGE_CURSOR
                              : has("LoadIcon") || has("IMAGE_ICON")   ? IMAGE_ICON
                                                                       : IMAGE_BITMAP;
            // An id the code adds an index to is a base, not itself loaded there.
            std::set<long> basesAt;
            for (auto it = std::sregex_iterator(code.begin(), code.end(), base); it != std::sregex_iterator(); ++it) {
                const int g = (*it)[2].matched ? 2 : 3;
                const long v = std::stol((*it)[g].str());
                basesAt.insert(static_cast<long>(it->position(g)));
                if (kNotPictures.count(v) == 0)
                    bases.emplace(static_cast<UINT>(v), where);
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), number); it != std::sregex_iterator(); ++it) {
                const long v = std::stol((*it)[2].str());
                if (kNotPictures.count(v) == 0 && basesAt.count(static_cast<long>(it->position(2))) == 0)
                    written.emplace(static_cast<UINT>(v), PICTUREUSE{type, where});
            }
        }
    }
}

class LoadedPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib_ = LoadLibraryW(rx::FromUtf8(rxtest::BinDir() + "/RUVA6T2.DLL").c_str());
        ASSERT_NE(lib_, nullptr);
    }
    void TearDown() override
    {
        if (lib_)
            FreeLibrary(lib_);
    }
    // The picture loads as the code loads it.
    bool Loads(UINT id, UINT type) const
    {
        HANDLE h = LoadImageW(lib_, MAKEINTRESOURCEW(id), type, 0, 0, 0);
        if (h == nullptr)
            return false;
        if (type == IMAGE_BITMAP)
            DeleteObject(h);
        else
            DestroyIcon(static_cast<HICON>(h));
        return true;
    }
    static const char* Kind(UINT type)
    {
        return type == IMAGE_CURSOR ? "cursor" : type == IMAGE_ICON ? "icon" : "bitmap";
    }

    HMODULE lib_ = nullptr;
};

TEST_F(LoadedPictures, EveryPictureIconAndCursorTheSourcesLoadIsInTheLibrary)
{
    std::map<UINT, PICTUREUSE> written;
    std::map<UINT, std::string> bases;
    PictureIdsOfSources(written, bases);
    EXPECT_GT(written.size(), 250u);  // the walk found the sources
    const std::set<UINT> diagram = MarginDiagramPictures();
    EXPECT_GT(diagram.size(), 40u);
    std::string missing;
    for (const auto& [id, use] : written)
        if (!Loads(id, use.type))
            missing += "  " + std::to_string(id) + " " + Kind(use.type) + " (" + use.where + ")\n";
    for (const COMPUTEDPICTURES& r : kComputedPictures)
        for (UINT id = r.first; id <= r.last; ++id)
            if (!Loads(id, r.type))
                missing += "  " + std::to_string(id) + " " + Kind(r.type) + " (" + r.where + ")\n";
    for (UINT id : diagram)
        if (!Loads(id, IMAGE_BITMAP))
            missing += "  " + std::to_string(id) + " bitmap (margindiagram.cpp: a chooser)\n";
    EXPECT_TRUE(missing.empty()) << "pictures the code loads that the library does not hold:\n" << missing;
    // An id the code adds an index to must have its range above, so that
    // every picture it can reach is looked for.
    std::string open;
    for (const auto& [id, where] : bases) {
        bool covered = diagram.count(id) != 0;
        for (const COMPUTEDPICTURES& r : kComputedPictures)
            covered = covered || id == r.base || (id >= r.first && id <= r.last);
        if (!covered)
            open += "  " + std::to_string(id) + " (" + where + ")\n";
    }
    EXPECT_TRUE(open.empty()) << "ids the code computes pictures from, without their range in kComputedPictures:\n"
                              << open;
}

}  // namespace
