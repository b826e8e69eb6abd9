// The downloaded-font cache: room in a record, eviction of the least-used
// font, the volume limit, the capacity of the 64 KB font part, and when
// fonts are removed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pclxl/xlrender.h"
#include "texthost.h"

namespace xltext {
namespace {

class XlFontCache : public Host {
public:
    using Host::Records;
    // A record in use under key, with usage and bytes, as a download leaves it.
    USHORT InUse(ULONG key, const char* face, ULONG usage, ULONG bytes) {
        const USHORT i = SearchCachedId(pdev.get(), key, face, 0);
        DLFONTREC* r = Records() + i;
        r->lInUse = 1;
        r->ulUsage = usage;
        r->ulBytes = bytes;
        return i;
    }

protected:
    std::vector<std::string> Removed() {
        std::vector<std::string> names;
        const pxltok::Result r = Decode();
        for (const pxltok::Op* op : r.All("RemoveFont")) names.push_back(op->Get("FontName")->Bytes());
        return names;
    }
};

TEST_F(XlFontCache, RecordsRoomEvictionAndVolume) {
    ULONG cap = 0;
    ASSERT_NE(Records(&cap), nullptr);
    // With host pointers a record is a few bytes above 8,776: still 7 in 64 KB.
    EXPECT_GT(sizeof(DLFONTREC), 8776u);
    EXPECT_EQ(cap, 7u);

    struct Case {
        const char* name;
        std::function<void(XlFontCache&)> arrange;
        ULONG key;
        ULONG glyphs;
        std::vector<std::string> removed;   // RemoveFont names written, in order
        USHORT index;                       // the index given
    };
    const Case cases[] = {
        {"a known font with room keeps its record", [](XlFontCache& t) { t.InUse(10, "A", 5, 100); }, 10, 4, {}, 0},
        {"a full record is emptied under the same index",
         [](XlFontCache& t) {
             t.InUse(9, "Z", 1, 10);
             const USHORT i = t.InUse(10, "A", 5, 100);
             for (USHORT c = 0; c < DLFONT_CODES; ++c) SetCharacterDownloaded(t.Records() + i, c);
         },
         10, 1, {"A:1"}, 1},
        {"the volume limit removes the least-used fonts until below it",
         [](XlFontCache& t) {
             t.InUse(1, "B", 9, 3000000);
             t.InUse(2, "C", 1, 3000000);
             t.InUse(3, "D", 4, 2500000);
         },
         4, 2, {"C:1"}, 3},
        {"an eighth font evicts the least-used",
         [](XlFontCache& t) {
             for (ULONG k = 0; k < 7; ++k) t.InUse(100 + k, ("F" + std::to_string(k)).c_str(), k == 4 ? 1 : 10 + k, 10);
         },
         200, 3, {"F4:4"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Host::SetUp();
        c.arrange(*this);
        Take();
        const USHORT i = SearchCachedId(pdev.get(), c.key, "New", c.glyphs);
        EXPECT_EQ(i, c.index);
        EXPECT_EQ(Removed(), c.removed);
        EXPECT_LT(sub_GetTotalDLCmd(pdev.get()), XL_DOWNLOAD_LIMIT);
        // A removal resets the font of the graphics state cache.
        if (!c.removed.empty()) EXPECT_EQ(pdev->cgs.sFontSuffix, static_cast<SHORT>(0xFFFF));
    }
}

TEST_F(XlFontCache, CodesOfARecord) {
    const USHORT i = SearchCachedId(pdev.get(), 1, "A", 1);
    DLFONTREC* r = Records() + i;
    EXPECT_EQ(QueryGlyphSpace(r), static_cast<ULONG>(DLFONT_CODES));
    SetCharacterDownloaded(r, 65);
    SetCharacterDownloaded(r, 65);
    SetCharacterDownloaded(r, 0xFFFF);
    EXPECT_TRUE(IsCharacterDownloaded(r, 65));
    EXPECT_FALSE(IsCharacterDownloaded(r, 66));
    EXPECT_FALSE(IsCharacterDownloaded(r, 0xFFFF));
    EXPECT_EQ(QueryGlyphSpace(r), static_cast<ULONG>(DLFONT_CODES - 1));
    for (USHORT c = 0; c < DLFONT_CODES + 10; ++c) SetCharacterDownloaded(r, c);
    EXPECT_EQ(QueryGlyphSpace(r), 0u);
    EXPECT_FALSE(IsCharacterDownloaded(r, DLFONT_CODES + 5));
}

// A real run into a full record: RemoveFont, then its header again under the
// same index, before the characters.
TEST_F(XlFontCache, AFullRecordSendsItsHeaderAgain) {
    auto font = Font(kSans, -80);
    auto str = Str(font.get(), u"Abc");
    ASSERT_TRUE(Run(font.get(), str.get()));
    DLFONTREC* r = Records();
    ASSERT_EQ(r->lInUse, 1);
    for (USHORT c = 1000; QueryGlyphSpace(r) > 0; ++c) SetCharacterDownloaded(r, c);
    Take();
    ASSERT_TRUE(Run(font.get(), str.get()));
    const pxltok::Result res = Decode();
    ASSERT_TRUE(res.ok()) << res.Errors();
    std::vector<std::string> names;
    for (const std::string& n : res.Names())
        if (n == "RemoveFont" || n == "BeginFontHeader" || n == "BeginChar" || n == "SetFont" || n == "Text")
            names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"RemoveFont", "BeginFontHeader", "BeginChar", "SetFont", "Text"}));
    EXPECT_EQ(res.All("RemoveFont")[0]->Get("FontName")->Bytes(), "DejaVu Sans:0");
    EXPECT_EQ(res.All("BeginFontHeader")[0]->Get("FontName")->Bytes(), "DejaVu Sans:0");
}

// Fonts are removed at every page end when the job asks for page-scoped
// fonts, else once at the end of the job.
TEST_F(XlFontCache, PageScopedFonts) {
    struct Case {
        const char* name;
        std::function<void(XLPDEV&)> set;
        bool pageScoped;
    };
    const Case cases[] = {
        {"vector, plain", [](XLPDEV&) {}, false},
        {"raster", [](XLPDEV& p) { p.rdm.bGraphicsMode = XLOUT_RASTER; }, true},
        {"booklet sheets", [](XLPDEV& p) { p.rdm.bPageMode = 5; }, true},
        {"layout 6", [](XLPDEV& p) { p.rdm.bPageMode = 6; }, true},
        {"page order 3", [](XLPDEV& p) { p.rdm.b30 = 3; }, true},
        {"page order 5", [](XLPDEV& p) { p.rdm.b30 = 5; }, true},
        {"page order 2", [](XLPDEV& p) { p.rdm.b30 = 2; }, false},
        {"manual duplex", [](XLPDEV& p) { p.rdm.b31 = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Host::SetUp();
        pdev->rdm.bGraphicsMode = XLOUT_VECTOR;
        pdev->rdm.b30 = 1;
        c.set(*pdev);
        EXPECT_EQ(sub_isPageFontCache(pdev.get()) != 0, c.pageScoped);
    }
}

}  // namespace
}  // namespace xltext
