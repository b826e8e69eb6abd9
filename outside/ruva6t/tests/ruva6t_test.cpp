/*
 * Checks the text library at two levels: the source text file is parsed line by line, and each
 * built DLL is installed, loaded and asked for texts by id. The two halves share the same id
 * rules, so an id the file check forbids, 21200, is also one the loaded library must answer with
 * length 0. The library test runs once for each DLL name in the list at the end, and both must
 * give the same answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

std::u16string W(const std::string& s) { return rx::FromUtf8(s); }

// The shipped data file: every line is a comment, empty, or "<id><TAB><text>"
// with an id from 20000 to 64000 given once; id 21200 has no text.
TEST(Ruva6tTexts, DataFileIsWellFormed) {
    std::ifstream in(std::string(RX_SOURCE_DIR) + "/outside/ruva6t/texts.txt");
    ASSERT_TRUE(in);
    std::set<unsigned long> seen;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        // The ASSERT leaves the test here, because the substr calls below need a real tab
        // position.
        ASSERT_NE(tab, std::string::npos) << "line " << n;
        std::string id = line.substr(0, tab);
        ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << "line " << n;
        unsigned long v = std::stoul(id);
        EXPECT_GE(v, 20000ul) << "line " << n;
        EXPECT_LE(v, 64000ul) << "line " << n;
        EXPECT_NE(v, 21200ul) << "line " << n;
        EXPECT_TRUE(seen.insert(v).second) << "id " << v << " given twice";
        EXPECT_FALSE(line.substr(tab + 1).empty()) << "line " << n;
        // Counts the bytes after the tab: "21210<TAB>A3" gives 8 - 5 - 1 = 2.
        EXPECT_LT(line.size() - tab - 1, 999u) << "line " << n;
    }
    // Without this, an empty file would pass, as the loop would have nothing to reject.
    EXPECT_GT(seen.size(), 100u);
}

class Ruva6tLibrary : public ::testing::TestWithParam<const char*> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(Ruva6tLibrary, AnswersTextsByIdFromTheDriverDirectory) {
    rxtest::InstallDeliverable(GetParam());
    std::u16string path = rx::DriverDirectoryW() + u"\\" + W(GetParam());
    HMODULE h = LoadLibraryW(path.c_str());
    ASSERT_NE(h, nullptr);
    WCHAR buf[64];
    EXPECT_EQ(LoadStringW(h, 21210, buf, 64), 2);
    EXPECT_EQ(std::u16string(buf), u"A3");
    EXPECT_GT(LoadStringW(h, 21217, buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), u"Letter");
    // No text: 21200, ids outside the range, unknown ids.
    EXPECT_EQ(LoadStringW(h, 21200, buf, 64), 0);
    EXPECT_EQ(LoadStringW(h, 19999, buf, 64), 0);
    EXPECT_EQ(LoadStringW(h, 64001, buf, 64), 0);
    // The library's own copy.
    const WCHAR* p = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the text in p instead of copying.
    // That memory belongs to the module, so it must be read before FreeLibrary.
    EXPECT_EQ(LoadStringW(h, 21211, reinterpret_cast<LPWSTR>(&p), 0), 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(p), u"A4");
    EXPECT_TRUE(FreeLibrary(h));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Ruva6tLibrary, ::testing::Values("RUVA6T2.DLL", "RUVA6T1.DLL"));

}  // namespace
