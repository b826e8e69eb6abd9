// Option availability on a block built from a default DEVMODE: a table of
// settings and options, each naming the rule that decides it, as a page's
// combo filler asks for them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine_fixture.h"
#include "settings/ruleindex.h"

namespace {

struct Case {
    const char* rule;
    std::vector<std::pair<WORD, SHORT>> values;
    WORD item;
    SHORT option;
    SHORT state;
};

class Evaluate : public enginefx::EngineFixture {
protected:
    void Run(const Case& c)
    {
        for (const auto& v : c.values)
            Set(v.first, v.second);
        vComputeControlEnableStates(nullptr, pBlock);
        EXPECT_EQ(Judge(c.item, c.option), c.state) << c.rule << ": option " << c.option << " of " << c.item;
        // Back to the block's values for the next case.
        for (const auto& v : initial)
            Set(v.first, v.second);
    }
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        const UITABLES* t = pUiTablesOf(pBlock);
        for (int r = 0; r < t->cItems; ++r)
            initial.emplace_back(t->pItems[r].wId, ItemCurrentValue(static_cast<SHORT>(t->pItems[r].wId)));
    }
    std::vector<std::pair<WORD, SHORT>> initial;
};

TEST_F(Evaluate, OptionStatesByRule)
{
    // The block: source 7, source unit 1, output tray 1, original and
    // output size 1, print type 1, layout check on, output unit 1.
    const Case cases[] = {
        // pair rules
        {"pair 139 2 when 886 1 (886 active)", {{804, 2}, {886, 1}}, 139, 2, 4},
        {"pair 139 2 when 886 1 (886 switched off, a device item)", {{804, 1}, {886, 1}}, 139, 2, 4},
        {"no rule for tray 1", {{886, 1}}, 139, 1, 1},
        {"pair 139 2 condition not met", {{804, 2}, {886, 2}}, 139, 2, 1},
        {"device subject, device condition switched off", {{804, 1}, {886, 2}}, 804, 1, 4},
        {"device subject, condition gated by it", {{804, 2}, {886, 2}}, 804, 1, 1},
        {"device subject, condition outside page 800", {{120, 258}}, 802, 1, 1},
        {"pair 802 4 when 120 258 (active condition)", {{120, 259}}, 802, 4, 1},
        {"rule flag 886: device item never marked", {{804, 2}, {842, 2}}, 886, 2, 1},
        {"rule flag 842: device item never marked", {{804, 2}, {886, 2}}, 842, 2, 1},
        {"pair 176 3 when 840 1", {{840, 1}}, 176, 3, 4},
        {"pair 176 3 without the duplex unit rule", {{840, 2}}, 176, 3, 1},
        {"pair 120 258 when 802 1", {{802, 1}}, 120, 258, 4},
        {"pair 120 270 when 802 3", {{802, 3}}, 120, 270, 4},
        {"pair 120 258 with 802 2", {{802, 2}}, 120, 258, 1},
        {"pair 2921 30 when 3300 1", {{3300, 1}}, 2921, 30, 4},
        {"pair 3310 8 when 176 2", {{176, 2}}, 3310, 8, 4},
        // triple rule: saddle stitching, tray 270 and source unit 4
        {"triple 120 270 / 177 1 / 802 4", {{123, 1}, {842, 2}, {804, 2}, {177, 1}, {802, 4}}, 120, 270, 4},
        {"triple without saddle stitching", {{123, 1}, {842, 2}, {804, 2}, {177, 0}, {802, 4}}, 120, 270, 1},
        {"triple with the saddle unit missing (177 off)", {{123, 1}, {842, 1}, {177, 1}, {802, 4}}, 120, 270, 1},
        // paper rules
        {"tray 270 allows paper 9", {{114, 257}, {120, 270}}, 111, 9, 1},
        {"tray 270 allows paper 1", {{114, 257}, {120, 270}}, 111, 1, 1},
        {"tray 270 refuses paper 8", {{114, 257}, {120, 270}}, 111, 8, 4},
        {"tray 7 takes paper 8", {{114, 257}, {120, 7}}, 111, 8, 1},
        {"tray option 270 with paper 8", {{802, 4}, {114, 8}}, 120, 270, 4},
        {"tray option 270 with paper 9", {{802, 4}, {114, 9}}, 120, 270, 1},
        {"output size 257 checks the original 9", {{120, 270}, {111, 9}}, 114, 257, 1},
        {"output size 257 checks the original 8", {{120, 270}, {111, 8}}, 114, 257, 4},
        {"output option 9 with tray 270", {{120, 270}}, 114, 9, 1},
        {"user paper read as 256: tray 7 lists 256", {{114, 257}, {120, 7}}, 111, 513, 1},
        {"user paper read as 256: tray 1 does not", {{114, 257}, {120, 1}}, 111, 513, 4},
        {"print type 3 sees A4 as A3 on tray 270", {{114, 257}, {120, 270}, {176, 3}}, 111, 9, 4},
        {"print type 1 keeps A4 on tray 270", {{114, 257}, {120, 270}, {176, 1}}, 111, 9, 1},
        {"group 8 sees the page itself: A4", {{114, 257}, {176, 3}}, 111, 9, 1},
        {"group 8 sees the page itself: A3", {{114, 257}, {176, 3}}, 111, 8, 4},
        {"print type option 3 with paper A3", {{114, 257}, {111, 8}}, 176, 3, 4},
        {"output tray 2 refuses paper 8", {{114, 257}, {139, 2}}, 111, 8, 4},
        {"collate under output unit 2 (rule 221/21)", {{114, 257}, {143, 1}, {804, 2}}, 111, 42, 1},
        {"collate under output unit 1 (rule 221/20)", {{114, 257}, {143, 1}, {804, 1}}, 111, 42, 4},
        {"tray media 8 with paper 1", {{114, 257}, {3310, 8}}, 111, 1, 4},
        {"tray media 8 with paper 42", {{114, 257}, {3310, 8}}, 111, 42, 1},
        {"tray media option 8 with paper 1", {}, 3310, 8, 4},
        {"paper-types option 8 (step 5)", {}, 2921, 8, 4},
        // booklet binding (print type 3)
        {"booklet binding 4 on portrait", {{176, 3}, {106, 1}, {125, 1}}, 174, 4, 4},
        {"booklet binding 2 on portrait", {{176, 3}, {106, 1}, {125, 1}}, 174, 2, 1},
        {"booklet binding 2 on landscape", {{176, 3}, {106, 2}, {125, 1}}, 174, 2, 4},
        {"booklet binding 2, layout 5 turns portrait", {{176, 3}, {106, 1}, {125, 5}, {124, 1}}, 174, 2, 4},
    };
    for (const Case& c : cases)
        Run(c);
}

// Step 5 judges the per-page media item too, but marks only options of the
// paper-types item.
TEST_F(Evaluate, PerPageMediaNeverMarkedByPaperTypes)
{
    struct {
        OPTIONLIST head;
        OPTIONRECORD rec[2];
    } list = {};
    list.head.sCount = 2;
    list.rec[0].sValue = 1;
    list.rec[1].sValue = 8;
    OPTIONLIST* saved = pBlock->lpInterSheetListMediaType;
    pBlock->lpInterSheetListMediaType = &list.head;
    Set(114, 257);
    Set(2921, 8);  // rule 350: paper 1 is not among its papers
    vComputeControlEnableStates(nullptr, pBlock);
    EXPECT_EQ(Judge(2417, 8), 1);
    EXPECT_EQ(Judge(2921, 8), 4);
    pBlock->lpInterSheetListMediaType = saved;
    BindItemsToState(pBlock);
}

TEST_F(Evaluate, InterleaveTrayMedia)
{
    // Step 29: a tray that holds transparencies cannot take the interleave
    // sheets.
    pBlock->MediaTypeList.aRow[IndexOf(120, 2)].MediaType = 2;
    vComputeControlEnableStates(nullptr, pBlock);
    SetControlEnabled(2024, 1);
    EXPECT_EQ(Judge(2024, 2), 4);
    EXPECT_EQ(Judge(2024, 1), 1);
    SetControlEnabled(2024, 0);
    EXPECT_EQ(Judge(2024, 2), 1);
}

TEST_F(Evaluate, AllOptionsLeaveTheirIndexes)
{
    Set(120, 270);
    Set(114, 257);
    vComputeControlEnableStates(nullptr, pBlock);
    EXPECT_EQ(EvaluateAllOptions(pBlock, 111), pBlock->lpMediaSize->sCount);
    const OPTIONRECORD* rec = pOptionRecords(pBlock->lpMediaSize);
    int allowed = 0;
    for (SHORT i = 0; i < pBlock->lpMediaSize->sCount; ++i) {
        const bool ok = rec[i].sValue == 9 || rec[i].sValue == 1;
        EXPECT_EQ(rec[i].sState, ok ? 1 : 4) << rec[i].sValue;
        EXPECT_EQ(rec[i].sIndex, ok ? i : static_cast<SHORT>(0xFFFF));
        allowed += ok;
    }
    EXPECT_EQ(allowed, 2);
    // Setting the state back is the caller's business: evaluation only marks.
    Set(120, 7);
    EvaluateOption(pBlock, 111, static_cast<WORD>(IndexOf(111, 8)));
    EXPECT_EQ(OptionState(111, static_cast<WORD>(IndexOf(111, 8))), 4);
}

// The punch and staple exception of the pair rules, and the rule-flag
// items under a longer rule, with tables of the test's own.
TEST_F(Evaluate, FixtureRules)
{
    static PAIRRULE pairs[] = {
        {{{131, 1}, {137, -1}, {131, 4}}},   // 137 has no item: its value reads -1
        {{{131, 4}, {141, 0}, {131, 1}}},
        {},
    };
    static TRIPLERULE triples[] = {
        {{{886, 2}, {139, 1}, {141, 0}, {886, 1}}},
        {{{804, 2}, {139, 1}, {141, 0}, {804, 1}}},
        {},
    };
    static UITABLES t = *pConstantUiTables();
    t.pPairRules = pairs;
    t.pTripleRules = triples;
    vCountUiTables(&t);
    ASSERT_TRUE(bAttachUiTables(pBlock, &t));
    ASSERT_EQ(pBlock->pRuleIndex->acRuns[0], 2);
    BindItemsToState(pBlock);
    for (auto v : std::initializer_list<std::pair<WORD, SHORT>>{{123, 1}, {130, 1}, {136, 1}, {804, 2}, {828, 2}})
        Set(v.first, v.second);
    vComputeControlEnableStates(nullptr, pBlock);
    ASSERT_EQ(IsControlEnabled(131), 1u);
    ASSERT_EQ(IsControlEnabled(137), 1u);
    EXPECT_EQ(Judge(131, 1), 1);  // staple against punch: not marked
    EXPECT_EQ(Judge(131, 4), 4);  // staple against another item: marked
    EXPECT_EQ(Judge(886, 2), 1);  // rule flag: no longer rule marks it
    EXPECT_EQ(Judge(804, 2), 1);  // device subject, conditions outside page 800
}

TEST_F(Evaluate, WholeBlocksOfTwoCountries)
{
    EvaluateAllComboItems(pBlock);
    // Every option got a state, and the defaults of this block are allowed.
    const UITABLES* t = pUiTablesOf(pBlock);
    for (int r = 0; r < t->cItems; ++r) {
        if (t->pItems[r].wKind != ITEMKIND_COMBO)
            continue;
        const WORD id = t->pItems[r].wId;
        for (SHORT i = 0; i < OptionCount(id); ++i) {
            const SHORT s = OptionState(id, static_cast<WORD>(i));
            EXPECT_TRUE(s == 1 || s == 4) << id;
        }
    }
    EXPECT_EQ(OptionState(111, static_cast<WORD>(IndexOf(111, ItemCurrentValue(111)))), 1);
    OPTIONDB* db49 = pOpenOptionDB(49);
    ASSERT_NE(db49, nullptr);
    DRVDEVMODE dm49 = {};
    ASSERT_TRUE(bInitDefaultDevmode(db49, &dm49, enginefx::kPrinter, hPrinter));
    UIPARAMBLOCK* b49 = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(db49, &b49, &dm49, 0, hPrinter));
    EvaluateAllComboItems(b49);
    EXPECT_EQ(pBoundUiBlock(), b49);
    vDestroyUiParamBlock(&b49);
    vCloseOptionDB(db49);
    BindItemsToState(pBlock);
}

}  // namespace

namespace {

// Blocks built from the DEVMODE fuzz target's inputs (as whole DEVMODEs and
// as edits of the default one, each validated first) evaluate without a
// fault.
class EvaluateFuzzInputs : public enginefx::EngineFixture {};

TEST_F(EvaluateFuzzInputs, WholeEvaluationOfEveryInput)
{
    const std::filesystem::path dir = std::filesystem::path(RX_SOURCE_DIR) / "fuzz" / "corpus" / "devmode";
    int inputs = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DRVDEVMODE whole = {};
        std::memcpy(&whole, data.data(), std::min(data.size(), sizeof(whole)));
        DRVDEVMODE edited = dm;
        BYTE* pb = reinterpret_cast<BYTE*>(&edited);
        for (size_t i = 0; i + 3 <= data.size(); i += 3)
            pb[(static_cast<size_t>(static_cast<BYTE>(data[i])) | (static_cast<size_t>(static_cast<BYTE>(data[i + 1])) << 8)) %
               sizeof(edited)] = static_cast<BYTE>(data[i + 2]);
        for (DRVDEVMODE* p : {&whole, &edited}) {
            ASSERT_TRUE(bValidateDevmode(pdb, p, nullptr)) << e.path();
            UIPARAMBLOCK* b = nullptr;
            ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, p, 0, hPrinter)) << e.path();
            vComputeControlEnableStates(nullptr, b);
            EvaluateAllComboItems(b);
            vDestroyUiParamBlock(&b);
        }
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    BindItemsToState(pBlock);
}

}  // namespace
