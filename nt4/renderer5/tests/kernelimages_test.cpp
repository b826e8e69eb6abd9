// The NT 4.0 kernel images built from the shared sources: RUVA6G1.DLL (the
// graphics library's DDI layer), RUVA5G1.DLL (the PCL 5e renderer) and
// RUVAXG1.DLL (the PCL XL renderer). Their tables, and a page printed through
// them on an NT 4.0 printer: RUVA6G1 binds the renderer from the driver's
// folder, the renderer writes spool records with EngWritePrinter, and its
// companion (RUVA5F1, RUVAXF1) turns them into the job.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

constexpr ULONG kDhvd = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);
// The DEVMODE's PDL byte: 1 PCL 5e.
constexpr size_t kPdlByte = 1410;
constexpr ULONG kDoik = 'D' | ('O' << 8) | ('I' << 16) | (static_cast<ULONG>('K') << 24);

struct Image {
    explicit Image(const char* file) : h(dlopen((rxtest::BinDir() + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Image() {
        if (h) dlclose(h);
    }
    void* h;
};

std::set<ULONG> Indices(const DRVENABLEDATA& ded) {
    std::set<ULONG> s;
    for (ULONG i = 0; i < ded.c; ++i) s.insert(ded.pdrvfn[i].iFunc);
    return s;
}

}  // namespace

TEST(KernelImages, TablesOfTheNt4Engine) {
    struct Case {
        const char* file;
        ULONG entries;
        std::set<ULONG> present, absent;
    } cases[] = {
        {"RUVA6G1.DLL", 24, {INDEX_DrvEnablePDEV, INDEX_DrvTextOut, INDEX_DrvDitherColor},
         {INDEX_DrvGradientFill, INDEX_DrvStretchBltROP}},
        {"RUVA5G1.DLL", 26, {INDEX_DrvEnablePDEV, 63, 64}, {INDEX_DrvStretchBltROP, INDEX_DrvGradientFill, 89, 90}},
        {"RUVAXG1.DLL", 26, {INDEX_DrvEnablePDEV, INDEX_DrvTextOut, 63, 64},
         {INDEX_DrvStretchBltROP, INDEX_DrvGradientFill, 89, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image image(c.file);
        ASSERT_NE(image.h, nullptr) << dlerror();
        auto enable = reinterpret_cast<PFN_DrvEnableDriver>(dlsym(image.h, "DrvEnableDriver"));
        ASSERT_NE(enable, nullptr);
        EXPECT_EQ(dlsym(image.h, "DrvQueryDriverInfo"), nullptr) << "a kernel image has no user-mode query";
        EXPECT_EQ(dlsym(image.h, "DllEntryPoint"), nullptr);
        DRVENABLEDATA ded{};
        EXPECT_FALSE(enable(DDI_DRIVER_VERSION_NT4 - 1, sizeof ded, &ded)) << "an older engine is refused";
        ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
        EXPECT_EQ(ded.iDriverVersion, ULONG(DDI_DRIVER_VERSION_NT4));
        EXPECT_EQ(ded.c, c.entries);
        std::set<ULONG> got = Indices(ded);
        for (ULONG i : c.present) EXPECT_TRUE(got.count(i)) << i;
        for (ULONG i : c.absent) EXPECT_FALSE(got.count(i)) << i;
    }
}

class Nt4Print : public ::testing::Test {
protected:
    void SetUp() override {
        versionDir = root.path() + "/drivers/w32x86/2";
        fs::create_directories(versionDir);
        for (const char* file :
             {"RUVA6G1.DLL", "RUVA5G1.DLL", "RUVAXG1.DLL", "RUVA5F1.DLL", "RUVAXF1.DLL", "RUVA6U1.DLL", "RUVA6T1.DLL"})
            fs::copy_file(rxtest::BinDir() + "/" + file, versionDir + "/" + file);
        rxtest::WriteFile(versionDir + "/RUVA6G1.INI", "");
        RXCOMPANIONW companions[] = {{u"RUVA5G1.DLL", u"RUVA5F1.DLL"}, {u"RUVAXG1.DLL", u"RUVAXF1.DLL"}};
        ASSERT_TRUE(RxAddPrinterDriverNt4(u"RV NT4", u"RUVA6G1.DLL", u"RUVA6G1.INI", u"RUVA6U1.DLL", companions, 2));
        out = root.path() + "/job.prn";
        ASSERT_TRUE(RxAddPrinter(u"RV NT4 Printer", u"RV NT4", rx::FromUtf8(out).c_str(), nullptr));
    }

    rxtest::TempRoot root;
    std::string versionDir, out;
};

// The printer's stored device options name its language (DEVMODE byte 1410:
// 1 PCL 5e, anything else PCL XL); a page of either reaches the port through
// the renderer's companion, and the kernel images give back every block.
TEST_F(Nt4Print, APageReachesThePortThroughTheCompanion) {
    for (const BYTE pdl : {BYTE(1), BYTE(2)}) {
        SCOPED_TRACE(pdl == 1 ? "PCL 5e" : "PCL XL");
        size_t dhvd = RxEngLiveBlocks(kDhvd), doik = RxEngLiveBlocks(kDoik);
        // The job's DEVMODE from the printer-interface library, as an application gets it.
        WCHAR name[] = u"RV NT4 Printer";
        HANDLE hp = nullptr;
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name, &hp, &access));
        LONG cb = DocumentPropertiesW(nullptr, hp, name, nullptr, nullptr, 0);
        ASSERT_GT(cb, 0);
        std::vector<uint64_t> dm(cb / 8 + 1);
        auto* pdm = reinterpret_cast<DEVMODEW*>(dm.data());
        ASSERT_EQ(DocumentPropertiesW(nullptr, hp, name, pdm, nullptr, DM_COPY), 1);
        reinterpret_cast<BYTE*>(pdm)[kPdlByte] = pdl;
        WCHAR stored[] = u"HOLVE NT";
        ASSERT_EQ(SetPrinterDataW(hp, stored, REG_BINARY, reinterpret_cast<LPBYTE>(pdm),
                                  pdm->dmSize + pdm->dmDriverExtra),
                  DWORD(ERROR_SUCCESS));
        ClosePrinter(hp);
        HDC dc = CreateDCW(u"WINSPOOL", name, nullptr, pdm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        // The job context of the NT 4.0 front end is 9,797 bytes.
        std::vector<char> context(9797);
        EXPECT_GT(ExtEscape(dc, 0x6FFFFF00, 0, nullptr, 9797, context.data()), 0);
        // A document name outside the ANSI code page: the job name goes through
        // the code page first (as in the 2000/XP front end), so the character
        // the code page does not hold is the default character.
        DOCINFOW di{sizeof(DOCINFOW), u"nt4 page \U0001F600", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        EXPECT_TRUE(Rectangle(dc, 100, 100, 600, 400));
        // While the page is open the renderer holds its PDEV and buffers:
        // all of them tagged "Dhvd", as every kernel image's blocks ("DOIK"
        // is the tag of an open file's record only).
        EXPECT_GT(RxEngLiveBlocks(kDhvd), dhvd);
        EXPECT_EQ(RxEngLiveBlocks(kDoik), doik);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        ASSERT_TRUE(DeleteDC(dc));
        std::string job = rxtest::ReadFile(out);
        EXPECT_NE(job.find("\x1B%-12345X@PJL"), std::string::npos) << "the job's PJL header";
        if (pdl == 1) {
            EXPECT_NE(job.find("\x1B" "E"), std::string::npos) << "a PCL reset";
        } else {
            EXPECT_NE(job.find("@PJL ENTER LANGUAGE = PCLXL"), std::string::npos) << job.substr(0, 400);
            EXPECT_NE(job.find(") HP-PCL XL;"), std::string::npos) << "the PCL XL stream header";
        }
        EXPECT_NE(job.find("@PJL SET JOBNAME = \"nt4 page ?\""), std::string::npos) << job.substr(0, 400);
        EXPECT_EQ(RxEngLiveBlocks(kDhvd), dhvd) << "the graphics image and the renderer free what they took";
        EXPECT_EQ(RxEngLiveBlocks(kDoik), doik) << "and close every file they opened";
        fs::remove(out);
    }
}
