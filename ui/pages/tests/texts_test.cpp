// Every text a person can meet in the sheets, their dialogs, the notices,
// the message boxes and the print job's questions exists in the shipped
// string-resource library: the walk takes the string ids of the item model
// (captions and value captions), of the paper catalogue, and every string id
// written in the printer-interface library's sources and in the settings
// core's option and user-list tables, and asks RUVA6T2.DLL for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/tables.h"
#include "rx/userres.h"
#include "rx/winbase.h"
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

}  // namespace
