// The commit of an apply on a block built from the printer's defaults.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/feature_data.h"
#include "settings/runtime.h"
#include "rx/uiresponder.h"
#include "sheet.h"

namespace {

class CommitTest : public enginefx::EngineFixture {
protected:
    void Commit()
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            if (q.kind == rx::ui::RequestKind::MessageBox)
                boxes.push_back(q.text);
            return rx::ui::DefaultResponse(q);
        });
        rxpi::CommitCurrentValues(pBlock);
    }
    std::vector<std::u16string> boxes;
};

TEST_F(CommitTest, OutputSizeFollowsTheOriginalUnlessZoomingToAnotherPaper)
{
    struct Case {
        SHORT zoomCheck, output, expected;
    };
    const SHORT original = pBlock->lpMediaSize->sCurrent;
    for (const Case& c : {Case{0, 8, original}, Case{1, 257, original}, Case{1, 8, 8}}) {
        pBlock->ZoomCheck.sCurrent = c.zoomCheck;
        pBlock->lpOutputPaper->sCurrent = c.output;
        Commit();
        EXPECT_EQ(pBlock->lpOutputPaper->sApplied, c.expected) << c.zoomCheck << " " << c.output;
        EXPECT_EQ(pBlock->RVOutputPaperSize, c.output);
        EXPECT_EQ(pBlock->p232, static_cast<BYTE>(c.zoomCheck));
    }
}

TEST_F(CommitTest, FlaggedOriginalFlagsTheOutputSize)
{
    pBlock->ZoomCheck.sCurrent = 0;
    pBlock->lpMediaSize->sCurrent = static_cast<SHORT>(pBlock->lpMediaSize->sCurrent | 0x1000);
    Commit();
    EXPECT_TRUE(pBlock->lpOutputPaper->sApplied & 0x1000);
}

TEST_F(CommitTest, PrintingWithoutAListStoresAndSaysSoOnce)
{
    ASSERT_NE(pBlock->lpOutput, nullptr);
    pBlock->lpOutput->sCurrent = 1;
    pBlock->FaxPrintList.cEntries = 0;
    Commit();
    Commit();
    EXPECT_EQ(pBlock->lpOutput->sCurrent, 2);
    EXPECT_EQ(pBlock->lpOutput->sApplied, 2);
    EXPECT_EQ(boxes.size(), 1u);
    // The rest of the commit ran: the recorded user's copies.
    EXPECT_EQ(pBlock->p226, pBlock->p225);
}

// The printer's custom sizes went with a registry lost: the notice stays
// through an apply that stores them as they are (the driver's defaults by
// then, which any person's apply stores) and ends with the apply that stores
// a size a person defined again, as it is stored.
TEST_F(CommitTest, CustomSizesDefinedAgainEndTheirLoss)
{
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pUserPapers, nullptr);
    ASSERT_TRUE(rx::NoteLoss(rx::LossScope::OfMachine(), "the custom paper sizes", "rxprint --sheet-terminal",
                             "custom-sizes", rx::StatePath("registry.db")));
    auto told = [] {
        for (const rx::Loss& l : rx::LossesOf(u"ada"))
            if (l.topic == "custom-sizes")
                return true;
        return false;
    };
    USERPAPER& first = pBlock->pUserLists->pUserPapers->aEntry[0];
    const USERPAPER before = first;
    struct Step {
        const char* what;
        bool define, toldAfter;
    };
    for (const Step& step : {Step{"stored as they are", false, true}, Step{"one defined again", true, false}}) {
        SCOPED_TRACE(step.what);
        if (step.define) {
            first.lWidth = 5906;  // 150 x 200 mm in thousandths of an inch
            first.lLength = 7874;
            first.sUnit = 1;
            rx::WCopy(first.szName, USERPAPER_NAME_CCH, u"Card");
        }
        rxpi::vSaveUserListsOnApply(pBlock, 2);
        EXPECT_EQ(told(), step.toldAfter);
        USERPAPERLIST stored{};
        ASSERT_TRUE(bLoadUserPapers(pBlock->hPrinter, &stored));
        EXPECT_EQ(stored.aEntry[0].lWidth, step.define ? 5906 : before.lWidth);
        EXPECT_EQ(std::u16string(stored.aEntry[0].szName), step.define ? u"Card" : std::u16string(before.szName));
    }
}

// The switch to storing moves a paper source that is not allowed (the large
// capacity tray, not installed) to the first allowed one, saved as well; the
// one notice lists one moved item.
TEST_F(CommitTest, StoringMovesADisallowedPaperSourceAndListsIt)
{
    pBlock->lpOutput->sCurrent = 1;
    pBlock->FaxPrintList.cEntries = 0;
    pBlock->lpMediaSource->sCurrent = 270;
    Commit();
    EXPECT_NE(pBlock->lpMediaSource->sCurrent, 270);
    EXPECT_EQ(pBlock->lpMediaSource->sApplied, pBlock->lpMediaSource->sCurrent);
    ASSERT_EQ(boxes.size(), 1u);
    // The heading, then one line for the paper source: its format with the
    // caption of the new source.
    const std::u16string& text = boxes[0];
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 1) << rx::ToUtf8(text);
    LPCWSTR source = GetItemValueText(120, pBlock->lpMediaSource->sCurrent);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(text.substr(0, text.find(u'\n')), GetResourceString(pBlock->dwRestrictedHost == 1 ? 22307 : 22308));
    EXPECT_EQ(text.substr(text.find(u'\n') + 1), u"Paper source: " + std::u16string(source)) << rx::ToUtf8(text);
    Commit();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(CommitTest, AMissingNoticeBufferSkipsOnlyTheNotice)
{
    pBlock->lpOutput->sCurrent = 1;
    pBlock->FaxPrintList.cEntries = 0;
    pBlock->p225 = 0x1234;
    pBlock->p226 = 0;
    pBlock->Copies.sCurrent = 5;
    rx::FailNthGlobalAlloc(1);
    Commit();
    rx::FailNthGlobalAlloc(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(pBlock->lpOutput->sApplied, 2);
    EXPECT_EQ(pBlock->p226, 0x1234u);
    EXPECT_EQ(pBlock->Copies.sApplied, 5);
    EXPECT_EQ(pBlock->p235, pBlock->lpPDLType->sApplied);
}

// A fax cover image to be printed whose file is gone is switched off with
// a notice naming the file, once; an empty name or a file that opens keeps
// it; without cover data (the feature is off) there is nothing to check.
TEST_F(CommitTest, AMissingFaxCoverImageIsSwitchedOff)
{
    ASSERT_NE(pBlock->pUserLists, nullptr);
    rxtest::WriteFile(rx::DriverDirectory() + "/cover.bmp", "BM");
    const std::u16string presentW = rx::DriverDirectoryW() + u"\\cover.bmp";
    struct Case {
        const char* what;
        bool data;
        std::u16string file;
        bool failBuffer;
        bool kept;
        const char16_t* shown;  // the notice's first line; nullptr: no notice
    };
    const Case cases[] = {
        {"no cover data", false, u"", false, true, nullptr},
        {"empty name", true, u"", false, true, nullptr},
        {"file opens", true, presentW, false, true, nullptr},
        {"file gone", true, u"C:\\forms\\gone.bmp", false, false, u"\n'C:\\forms\\gone.bmp'\n"},
        {"no notice buffer", true, u"C:\\forms\\gone.bmp", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FAXCOVERDATA data{};
        for (size_t i = 0; i < c.file.size() && i < 259; ++i)
            data.szFilename[i] = c.file[i];
        FAXCOVERDATA* const saved = pBlock->pUserLists->pFaxCover;
        pBlock->pUserLists->pFaxCover = c.data ? &data : nullptr;
        pBlock->lpOutput->sCurrent = 1;
        pBlock->FaxPrintList.cEntries = 1;  // printing with a list: no output-method notice
        pBlock->CoverSheet.sCurrent = 1;
        pBlock->FaxCover_Image.sCurrent = 1;
        boxes.clear();
        if (c.failBuffer)
            rx::FailNthGlobalAlloc(2);
        Commit();
        rx::FailNthGlobalAlloc(0);
        Commit();  // a second apply says nothing more
        pBlock->pUserLists->pFaxCover = saved;
        EXPECT_EQ(pBlock->FaxCover_Image.sCurrent, c.kept ? 1 : 0);
        EXPECT_EQ(pBlock->FaxCover_Image.sApplied, c.kept ? 1 : 0);
        if (c.shown == nullptr) {
            EXPECT_TRUE(boxes.empty()) << rx::ToUtf8(boxes.empty() ? std::u16string() : boxes[0]);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].substr(0, std::u16string(c.shown).size()), c.shown);
        }
    }
}

TEST_F(CommitTest, DeviceOptionsAndDocumentSettingsAreCommittedApart)
{
    ASSERT_NE(pBlock->lpOutputUnit, nullptr);
    const SHORT savedUnit = pBlock->lpOutputUnit->sApplied;
    pBlock->lpOutputUnit->sCurrent = static_cast<SHORT>(savedUnit + 1);
    pBlock->Copies.sCurrent = 7;
    Commit();
    EXPECT_EQ(pBlock->lpOutputUnit->sApplied, savedUnit);
    EXPECT_EQ(pBlock->Copies.sApplied, 7);
}

TEST_F(CommitTest, RestrictedFlagIsLeftAloneOutsideWindows2000)
{
    // The test system reports 5.1 unless told otherwise.
    ASSERT_FALSE(rxpi::bIsWindows2000());
    for (DWORD v : {0u, 1u}) {
        pBlock->dwRestrictedHost = v;
        rxpi::vSetRestrictedHostFlag(nullptr, pBlock);
        EXPECT_EQ(pBlock->dwRestrictedHost, v);
    }
    EXPECT_TRUE(rxpi::bIsOtherHostProcess());  // this test program is neither host
}

// Run by the test below under another program name: reports the restricted
// flag that a page's initialisation sets on Windows 2000, and on XP.
TEST_F(CommitTest, RestrictedFlagProbe)
{
    if (std::getenv("RX_RESTRICTED_PROBE") == nullptr)
        GTEST_SKIP() << "run by RestrictedFlagFollowsTheHostProgramOnWindows2000";
    for (const char* version : {"5.0", "5.1"}) {
        rxtest::WriteFile(rx::StateRoot() + "/system.ini", std::string("[System]\r\nVersion=") + version + "\r\n");
        pBlock->dwRestrictedHost = 7;
        rxpi::vSetRestrictedHostFlag(nullptr, pBlock);
        std::printf("restricted on %s: %u\n", version, static_cast<unsigned>(pBlock->dwRestrictedHost));
    }
}

// On Windows 2000 only Explorer and QUILLET host the sheets unrestricted;
// any other program is restricted. On XP the flag is left as it is.
TEST_F(CommitTest, RestrictedFlagFollowsTheHostProgramOnWindows2000)
{
    namespace fs = std::filesystem;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The program under each name, beside itself (a hard link keeps its name).
    const fs::path dir = fs::path(self).parent_path() / ("hostnames-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const struct {
        const char* name;
        unsigned restricted;
    } cases[] = {{"Explorer.EXE", 0}, {"QUILLET.EXE", 0}, {"notepad.exe", 1}};
    for (const auto& c : cases) {
        const fs::path prog = dir / c.name;
        std::error_code ec;
        fs::create_hard_link(self, prog, ec);
        if (ec)
            fs::copy_file(self, prog, fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string cmd = "RX_RESTRICTED_PROBE=1 '" + prog.string() +
                                "' --gtest_filter=CommitTest.RestrictedFlagProbe 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            for (size_t k; (k = fread(buf, 1, sizeof buf, p)) > 0;)
                out.append(buf, k);
            pclose(p);
        }
        EXPECT_NE(out.find("restricted on 5.0: " + std::to_string(c.restricted) + "\n"), std::string::npos)
            << c.name << "\n" << out;
        EXPECT_NE(out.find("restricted on 5.1: 7\n"), std::string::npos) << c.name << "\n" << out;
    }
    fs::remove_all(dir);
}

}  // namespace
