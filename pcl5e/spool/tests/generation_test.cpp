// The PCL XL generation of the spool records: chosen by its 16-byte
// SR_OPEN, it counts only manual duplex of the option byte, takes records
// 17 and 19 without effect and reads record 18 as the overlay check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gsrdint.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "spoolfixture.h"

using namespace spooltest;
namespace fs = std::filesystem;

namespace {

std::string OpenXl(WORD wMode) { return Rec(SR_OPEN, U16(wMode) + U16(0) + U16(1) + U16(1) + U32(4096)); }

std::string OvlCheck(const std::u16string& path) {
    std::string f(520, '\0');
    for (size_t i = 0; i < path.size() && i < 259; ++i) {
        f[2 * i] = static_cast<char>(path[i] & 0xFF);
        f[2 * i + 1] = static_cast<char>(path[i] >> 8);
    }
    std::string r{static_cast<char>(SR_STAMPSETTINGS), static_cast<char>(SR_OVLCHECK_HEADER), 0, 0};
    return r + f;
}

class XlGeneration : public ::testing::Test {
protected:
    void SetUp() override { g = HV_DrvSplStartDoc(&out, 0, StringSink); }
    void TearDown() override { HV_DrvSplEndDoc(g); }
    bool Run(std::string rec) {
        DWORD accepted = 0;
        return HV_DrvSplWritePrinter(g, rec.data(), static_cast<DWORD>(rec.size()), &accepted) &&
               accepted == rec.size();
    }
    rxtest::TempRoot root;
    std::string out;
    GSRD* g = nullptr;
};

TEST_F(XlGeneration, OpenAndPassThrough) {
    // Settings byte 31 in the high byte: bit 2 (the first page's tray) and
    // the instruction-page bits of the PCL 5e generation do not count.
    ASSERT_TRUE(Run(OpenXl(DESPOOL_PASSTHROUGH | ((SROPT_MANUALDUPLEX | 0x04 | 0x08) << 8))));
    EXPECT_EQ(g->bGeneration, SRGEN_PCLXL);
    ASSERT_NE(g->pStore, nullptr);
    EXPECT_EQ(g->pStore->bOptions, SROPT_MANUALDUPLEX);
    EXPECT_TRUE(Run(Rec(SR_SECTION, U16(SEC_JOBHEAD))));
    EXPECT_TRUE(Run(DataRec(SR_DATA, "stream")));
    // Records 17 and 19 of any shape do nothing here.
    EXPECT_TRUE(Run(Rec(SR_STAMP, "xx")));
    EXPECT_TRUE(Run(DataRec(SR_STAMPPARAMS, std::string(400, 'p'))));
    EXPECT_TRUE(Run(Rec(SR_EMIT, U16(1) + U16(1))));
    EXPECT_TRUE(Run(Rec(SR_CLOSE, "")));
    EXPECT_EQ(out, "stream");
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
}

TEST_F(XlGeneration, OverlayCheck) {
    ASSERT_TRUE(Run(OpenXl(DESPOOL_PASSTHROUGH)));
    const fs::path dir = rx::TempDirectory();
    fs::create_directories(dir);
    // The probe leaves nothing behind, and a form file that is there stays
    // as it is (a capture replaces it only when it is whole).
    EXPECT_TRUE(Run(OvlCheck(u"C:\\WINDOWS\\Temp\\ovl.dat")));
    EXPECT_FALSE(fs::exists(dir / "ovl.dat"));
    rxtest::WriteFile((dir / "ovl.dat").string(), "a form");
    EXPECT_TRUE(Run(OvlCheck(u"C:\\WINDOWS\\Temp\\ovl.dat")));
    EXPECT_EQ(rxtest::ReadFile((dir / "ovl.dat").string()), "a form");
    // No path, or one where no file can be made: the answer is 0, the job goes on.
    EXPECT_FALSE(Run(OvlCheck(u"")));
    EXPECT_FALSE(Run(OvlCheck(u"C:\\no such folder\\ovl.dat")));
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
    // A record 18 of another size is malformed.
    EXPECT_FALSE(Run(OvlCheck(u"x").substr(0, 100)));
    EXPECT_NE(HV_DrvSplGetFailure(g), 0);
}

// The PCL 5e generation keeps its 20-byte open and its record 18.
TEST_F(XlGeneration, Pcl5GenerationUnchanged) {
    ASSERT_TRUE(Run(OpenRec(DESPOOL_PASSTHROUGH | (SROPT_INSTRUCTION << 8), 4096)));
    EXPECT_EQ(g->bGeneration, SRGEN_PCL5);
    EXPECT_EQ(g->pStore->bOptions, SROPT_INSTRUCTION);
    EXPECT_TRUE(Run(DataRec(SR_STAMPSETTINGS, "settings")));
    EXPECT_FALSE(Run(Rec(SR_STAMP, "xx")));   // malformed in this generation
}

// The writer: operation 1 of the PCL XL generation writes the 16-byte
// record; operation 17 the overlay check with its answer.
struct Tap {
    std::vector<std::string> recs;
    static BOOL Write(PVOID ctx, PVOID pv, DWORD cb, LPDWORD pcb) {
        auto* t = static_cast<Tap*>(ctx);
        t->recs.emplace_back(static_cast<const char*>(pv), cb);
        *pcb = cb;
        return TRUE;
    }
};

TEST(XlGenerationWriter, OpenAndOverlayCheck) {
    rxtest::TempRoot root;
    Tap tap;
    FinCtrl_SetDefaultRecordWriter(Tap::Write, &tap);
    FINCTRL_OPEN o{};
    o.wMode = DESPOOL_PASSTHROUGH | (0x05 << 8);
    o.w8 = o.w10 = 1;
    o.cbBuffer = 4096;
    o.bGeneration = SRGEN_PCLXL;
    ASSERT_TRUE(Finisher_Control(SR_OPEN, &o));
    FinCtrl_SetDefaultRecordWriter(nullptr, nullptr);
    ASSERT_EQ(tap.recs.size(), 1u);
    EXPECT_EQ(tap.recs[0], OpenXl(DESPOOL_PASSTHROUGH | (0x05 << 8)));
    LONG answer = -1;
    FINCTRL_OVLCHECK c = {o.hStream, u"C:\\ovl.dat", &answer};
    EXPECT_TRUE(Finisher_Control(FINCTRL_OVLCHECK_OP, &c));
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(tap.recs.size(), 2u);
    EXPECT_EQ(tap.recs[1], OvlCheck(u"C:\\ovl.dat"));
    FINCTRL_HANDLE h = {o.hStream};
    EXPECT_TRUE(Finisher_Control(SR_CLOSE, &h));
}

}  // namespace
