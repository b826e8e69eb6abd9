// RUVA6G2.DLL as GDI sees it: the DDI table, the binding of the renderer by
// lpPDLType (test renderers stand in for RUVA5G2.DLL and RUVAXG2.DLL), the
// forwarding of every entry after the pre-hook, and whole jobs through the
// front's stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "testrenderer.h"

namespace fs = std::filesystem;

namespace {

// The PJL exit sequence. The job tests look for it at the very start and the very end of the
// renderer's output.
const std::string kUel = "\x1b%-12345X";
// The iFunc numbers in the order the table must list them. DriverEntryContract compares them
// position by position, since Fn searches by number and would not notice entries that changed
// places.
const ULONG kTableOrder[26] = {0, 7, 1, 2, 3, 4, 35, 34, 33, 32, 57, 58, 24, 25, 19, 18, 20, 69, 68,
                               14, 15, 16, 23, 37, 12, 13};

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa". For the tags the tests count this makes no difference.
size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

// Fixture that installs the graphics library and the test renderers, registers a printer and calls
// the DDI by table lookup, as GDI does. A test builds its settings with Devmode, passes them to
// Enable, draws through Surface and Page, and ends with Disable. The PDEV handle that comes back
// is the test renderer's own, so T can look into it and into the front's record.
class GraphicsLibrary : public ::testing::Test {
protected:
    // The steps build on one another: files, driver, printer, printer handle, library, table. A
    // failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs TearDown,
    // which is why the handles there are checked for null.
    void SetUp() override {
        rxtest::InstallDeliverable("RUVA6G2.DLL");
        rxtest::InstallDeliverable("RUVA6T2.DLL");
        for (const char* name : {"RUVA5G2.DLL", "RUVAXG2.DLL"}) {
            fs::copy_file(fs::path(RX_TESTRENDERER_DIR) / name, fs::path(rx::DriverDirectory()) / name,
                          fs::copy_options::overwrite_existing);
        }
        // The page capture test puts its capture file in this folder.
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
        ASSERT_TRUE(RxAddPrinterDriver(u"RXA Test Driver", u"RUVA6G2.DLL", u"RUVA6G2.DLL", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(u"Front Test", u"RXA Test Driver", u"C:\\out\\job.prn", nullptr));
        ASSERT_TRUE(OpenPrinterW(szDevice_, &hPrinter_, nullptr));
        hGfx_ = LoadLibraryW(u"RUVA6G2.DLL");
        ASSERT_NE(hGfx_, nullptr);
        auto pfn = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(hGfx_, "DrvEnableDriver"));
        ASSERT_NE(pfn, nullptr);
        // Fills ded_, from which Fn takes every entry point. Nothing in the DDI table can be
        // called before this.
        ASSERT_TRUE(pfn(DDI_DRIVER_VERSION_NT4, sizeof(ded_), &ded_));
    }

    void TearDown() override {
        // The environment belongs to the process, so a variable left set would make the renderer
        // fail in later tests of the same run.
        unsetenv(TESTRENDERER_FAIL_ENV);
        if (hPrinter_) ClosePrinter(hPrinter_);
        if (hGfx_) FreeLibrary(hGfx_);
    }

    // Finds an entry by its iFunc number, not its place in the table. The cast is unchecked, so T
    // has to be the function type of that number. A number missing from the table gives null, and
    // the callers call the result without testing it.
    template <typename T>
    T Fn(ULONG iFunc) {
        for (ULONG i = 0; i < ded_.c; ++i) {
            if (ded_.pdrvfn[i].iFunc == iFunc) return reinterpret_cast<T>(ded_.pdrvfn[i].pfn);
        }
        return nullptr;
    }

    // Fills a DEVMODE with the defaults from the option database for the user's country, then
    // picks the renderer through lpPDLType. The checks are EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    DRVDEVMODE Devmode(BYTE bPdlType) {
        DRVDEVMODE dm;
        std::memset(&dm, 0, sizeof(dm));
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        EXPECT_NE(pdb, nullptr);
        EXPECT_TRUE(bInitDefaultDevmode(pdb, &dm, szDevice_, hPrinter_));
        vCloseOptionDB(pdb);
        // Set after the defaults, which would otherwise have the last word on the PDL type.
        dm.priv.lpPDLType = bPdlType;
        return dm;
    }

    // Enables a PDEV for the test printer. A default argument cannot name the member hPrinter_, so
    // -2 stands for it and other values, such as the bad handle 0x7777, go through unchanged. What
    // the driver reports in DEVINFO is dropped unless the caller passes pdi.
    DHPDEV Enable(DRVDEVMODE& dm, DEVINFO* pdi = nullptr, HANDLE hDriver = reinterpret_cast<HANDLE>(-2)) {
        GDIINFO gi{};
        DEVINFO di{};
        if (hDriver == reinterpret_cast<HANDLE>(-2)) hDriver = hPrinter_;
        return Fn<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(&dm.dm, nullptr, 0, nullptr, sizeof(gi),
                                                          reinterpret_cast<ULONG*>(&gi), sizeof(di),
                                                          pdi ? pdi : &di, nullptr, szDevice_, hDriver);
    }

    void Disable(DHPDEV d) { Fn<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(d); }

    // GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
    static bool Loaded(const char16_t* name) { return GetModuleHandleW(name) != nullptr; }

    // Puts a new copy of a test renderer in place of the installed one
    // (another file at the same path, as a driver update does).
    static void Replace(const char* name) {
        // The copy is written beside the target, for example as RUVAXG2.DLL.new, and then renamed
        // over it. The path thus gets a different file, while a library already loaded from the
        // old one is left untouched; copying straight onto the target would write into the file in
        // use.
        const fs::path to = fs::path(rx::DriverDirectory()) / name;
        fs::path tmp = to;
        tmp += ".new";
        fs::copy_file(fs::path(RX_TESTRENDERER_DIR) / name, tmp, fs::copy_options::overwrite_existing);
        fs::rename(tmp, to);
    }

    // Null when the library is not loaded or lacks the export. The tests take an equal pointer as
    // proof that the same loaded copy is still there, and stop using an old pointer once that copy
    // may have been replaced.
    static TESTRENDERERSTATS* Stats(const char16_t* name) {
        HMODULE h = GetModuleHandleW(name);
        if (!h) return nullptr;
        auto pfn = reinterpret_cast<PFN_RxTestRendererStats>(GetProcAddress(h, "RxTestRendererStats"));
        return pfn ? pfn() : nullptr;
    }

    // Unchecked cast; it holds because the handle the front returns is the renderer's PDEV, which
    // here is a TESTPDEV.
    static TESTPDEV* T(DHPDEV d) { return static_cast<TESTPDEV*>(d); }

    // A bare device surface: the entries get from it the PDEV and the surface type, and all other
    // fields are zero.
    SURFOBJ Surface(DHPDEV d) {
        SURFOBJ so{};
        so.dhpdev = d;
        so.iType = STYPE_DEVICE;
        return so;
    }

    // One page: a start, the drawing, the page end.
    void Page(SURFOBJ* pso, bool bMark, BOOL* pbSent = nullptr) {
        // A failed ASSERT returns from Page but not from the test that called it, and *pbSent then
        // keeps its old value.
        ASSERT_TRUE(Fn<PFN_DrvStartPage>(INDEX_DrvStartPage)(pso));
        BRUSHOBJ bo{};
        // A marked page gets a black BitBlt, an unmarked one white text. The two calls leave
        // different tags in the test renderer's output, so a test can tell which page came
        // through.
        bo.iSolidColor = bMark ? 0x000000 : 0xFFFFFF;
        STROBJ str{};
        FONTOBJ font{};
        RECTL rc{0, 0, 10, 10};
        if (bMark) {
            Fn<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &bo,
                                               nullptr, 0xF0F0);
        } else {
            Fn<PFN_DrvTextOut>(INDEX_DrvTextOut)(pso, &str, &font, nullptr, nullptr, nullptr, &bo, nullptr,
                                                 nullptr, 0x0D0D);
        }
        BOOL b = Fn<PFN_DrvSendPage>(INDEX_DrvSendPage)(pso);
        if (pbSent) *pbSent = b;
    }

    // Declared first, so it is constructed before the other members and destroyed after them; it
    // exists before SetUp starts to install files.
    rxtest::TempRoot root_;
    WCHAR szDevice_[32] = u"Front Test";
    HANDLE hPrinter_ = nullptr;
    HMODULE hGfx_ = nullptr;
    DRVENABLEDATA ded_{};
};

TEST_F(GraphicsLibrary, DriverEntryContract) {
    ASSERT_EQ(ded_.c, 26u);
    EXPECT_EQ(ded_.iDriverVersion, static_cast<ULONG>(DDI_DRIVER_VERSION_NT4));
    for (int i = 0; i < 26; ++i) EXPECT_EQ(ded_.pdrvfn[i].iFunc, kTableOrder[i]) << i;

    auto pfnEnable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(hGfx_, "DrvEnableDriver"));
    DRVENABLEDATA d{};
    SetLastError(0);
    // One below DDI_DRIVER_VERSION_NT4 (0x20000), so the lowest accepted version is tested at its
    // edge. The last error is cleared before each refused call so that an old code cannot satisfy
    // the check.
    EXPECT_FALSE(pfnEnable(0x1FFFF, sizeof(d), &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    SetLastError(0);
    // 11 bytes cannot hold DRVENABLEDATA, which has two ULONGs and a pointer: 12 bytes with 4-byte
    // pointers, 16 with 8-byte ones. A short buffer reports the same error as a bad version.
    EXPECT_FALSE(pfnEnable(DDI_DRIVER_VERSION_NT4, 11, &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));

    using PFN_Query = BOOL (*)(DWORD, PVOID, DWORD, PDWORD);
    auto pfnQuery = reinterpret_cast<PFN_Query>(GetProcAddress(hGfx_, "DrvQueryDriverInfo"));
    ASSERT_NE(pfnQuery, nullptr);
    BYTE buf[4] = {};
    DWORD needed = 0;
    // The answer is one DWORD. With 3 bytes the call fails but still reports the 4 it needs; with
    // exactly 4 it succeeds and yields 1.
    EXPECT_FALSE(pfnQuery(DRVQUERY_USERMODE, buf, 3, &needed));
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(pfnQuery(DRVQUERY_USERMODE, buf, 4, &needed));
    DWORD v;
    std::memcpy(&v, buf, 4);
    EXPECT_EQ(v, 1u);
    EXPECT_FALSE(pfnQuery(2, buf, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_NE(GetProcAddress(hGfx_, "DllEntryPoint"), nullptr);
    EXPECT_NE(GetProcAddress(hGfx_, "DrvDisableDriver"), nullptr);

    // No DEVMODE: no PDEV.
    EXPECT_EQ(Fn<PFN_DrvEnablePDEV>(0)(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, szDevice_,
                                       hPrinter_),
              nullptr);
}

TEST_F(GraphicsLibrary, PdlTypeChoosesTheRenderer) {
    for (BYTE pdl : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(int(pdl));
        DRVDEVMODE dm = Devmode(pdl);
        DHPDEV d = Enable(dm);
        ASSERT_NE(d, nullptr);
        // PDL type 1 alone selects the PCL5 renderer; 0, 2, 3 and 4 all end at the XL one.
        const bool bPcl5 = pdl == 1;
        // The unary plus hands the macro a copy of the value instead of a reference to the field,
        // and turns a BYTE into an int, so that a failure prints a number and not a character.
        EXPECT_EQ(+T(d)->dwTag, bPcl5 ? RENDERER_PCL5_TAG : TESTRENDERER_XL_TAG);
        EXPECT_TRUE(Loaded(bPcl5 ? u"RUVA5G2.DLL" : u"RUVAXG2.DLL"));
        FRONTPDEV* pfp = T(d)->front();
        EXPECT_EQ(+pfp->hd.dm.priv.lpPDLType, pdl);
        EXPECT_EQ(+pfp->hd.dwTag, FRONTPDEV_TAG);
        EXPECT_EQ(+pfp->hd.dwTag2, FRONTPDEV_TAG);
        EXPECT_EQ(+pfp->hd.wEnvExtraOffset, FRONT_ENVEXTRA_OFFSET);
        EXPECT_EQ(+pfp->hd.wRendererPdevOffset, FRONT_RENDERER_PDEV_OFFSET);
        EXPECT_EQ(+pvFromHandle(pfp->hRendererPdev), d);
        // The image the renderer received, with the FRONTPDEV size last.
        WORD cbFront;
        // The two kinds receive images of different length, so the size field sits at 554 for PCL5
        // and at 486 for XL.
        std::memcpy(&cbFront, T(d)->abImage + (bPcl5 ? 554 : 486), 2);
        EXPECT_EQ(cbFront, FRONTPDEV_SIZE);
        // The service exchange happened in both directions.
        EXPECT_NE(bPcl5 ? reinterpret_cast<void*>(T(d)->cb.pfnWrite) : reinterpret_cast<void*>(T(d)->cbXL.pfnWrite),
                  nullptr);
        // The XL callback table has one more service than is checked for PCL5.
        if (!bPcl5) {
            EXPECT_NE(+T(d)->cbXL.pfnWriteXLInfo, nullptr);
        }
        Disable(d);
    }
}

// The renderer is bound once for all PDEVs of a kind and stays loaded after
// the last one (a kept library) while its file is the same; a replaced file
// is loaded fresh at the next first bind, once no PDEV holds the old one.
TEST_F(GraphicsLibrary, RendererLoadedOnceAndKeptWhileItsFileStays) {
    DRVDEVMODE dm = Devmode(2);
    DHPDEV a = Enable(dm);
    DHPDEV b = Enable(dm);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    TESTRENDERERSTATS* s = Stats(u"RUVAXG2.DLL");
    ASSERT_NE(s, nullptr);
    // Two PDEVs but one DrvEnableDriver: the second Enable adds a use to the existing binding.
    EXPECT_EQ(s->cEnableDriver, 1);
    EXPECT_EQ(s->cLivePdevs, 2);
    Disable(a);
    Disable(b);
    EXPECT_EQ(s->cLivePdevs, 0);
    // No PDEV is left, yet the library stays in memory, and the same statistics pointer shows that
    // it was not loaded again.
    ASSERT_TRUE(Loaded(u"RUVAXG2.DLL"));
    EXPECT_EQ(Stats(u"RUVAXG2.DLL"), s);

    // The next first bind reuses the loaded library and enables it again.
    DHPDEV c = Enable(dm);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Stats(u"RUVAXG2.DLL"), s);
    // The count rises to 2 because a first bind calls DrvEnableDriver even when the library is
    // already in memory. It did not restart at 1, so the library's data survived.
    EXPECT_EQ(s->cEnableDriver, 2);
    EXPECT_EQ(s->cLivePdevs, 1);

    // Replaced while a PDEV holds it: that PDEV and the next one keep the
    // library they have; after the last one the new file is loaded.
    Replace("RUVAXG2.DLL");
    DHPDEV e = Enable(dm);
    ASSERT_NE(e, nullptr);
    // Still read through the old pointer: c and e both live in the copy loaded before the
    // replacement.
    EXPECT_EQ(s->cLivePdevs, 2);
    Disable(c);
    Disable(e);
    DHPDEV f = Enable(dm);
    ASSERT_NE(f, nullptr);
    TESTRENDERERSTATS* fresh = Stats(u"RUVAXG2.DLL");
    ASSERT_NE(fresh, nullptr);
    // A reused library would show 3 here, after the 2 above. The value 1 means that the counters
    // started again with the new file. From here on s is not used, as its library may be gone.
    EXPECT_EQ(fresh->cEnableDriver, 1);
    EXPECT_EQ(fresh->cLivePdevs, 1);
    Disable(f);

    // Both kinds side by side keep their own counts.
    DRVDEVMODE dm5 = Devmode(1);
    DHPDEV g = Enable(dm5);
    DHPDEV h = Enable(dm);
    EXPECT_TRUE(Loaded(u"RUVA5G2.DLL"));
    EXPECT_TRUE(Loaded(u"RUVAXG2.DLL"));
    // One PDEV of each kind is live, so the XL count is 1 and not 2.
    EXPECT_EQ(Stats(u"RUVAXG2.DLL")->cLivePdevs, 1);
    Disable(g);
    Disable(h);
    EXPECT_EQ(Stats(u"RUVAXG2.DLL")->cLivePdevs, 0);
}

TEST_F(GraphicsLibrary, FailedRendererEnableUndoesTheUseCount) {
    DRVDEVMODE dm = Devmode(2);
    // First bind fails: no use of the library stays behind, so a replaced
    // file is loaded fresh at the next bind.
    setenv(TESTRENDERER_FAIL_ENV, "1", 1);
    EXPECT_EQ(Enable(dm), nullptr);
    unsetenv(TESTRENDERER_FAIL_ENV);
    Replace("RUVAXG2.DLL");
    DHPDEV a = Enable(dm);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Stats(u"RUVAXG2.DLL")->cEnableDriver, 1);

    setenv(TESTRENDERER_FAIL_ENV, "1", 1);
    EXPECT_EQ(Enable(dm), nullptr);
    unsetenv(TESTRENDERER_FAIL_ENV);
    // The second failure happens while a is live. It must neither add a PDEV nor disturb the one
    // that exists.
    EXPECT_EQ(Stats(u"RUVAXG2.DLL")->cLivePdevs, 1);
    // The failed bind left no count behind: after the last real PDEV the
    // library is unused, and a replaced file is loaded fresh.
    Disable(a);
    Replace("RUVAXG2.DLL");
    DHPDEV b = Enable(dm);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Stats(u"RUVAXG2.DLL")->cEnableDriver, 1);
    Disable(b);
}

TEST_F(GraphicsLibrary, UnreadableDriverInformationFailsTheEnable) {
    DRVDEVMODE dm = Devmode(2);
    // 0x7777 is not a handle from OpenPrinterW. The printer driver's folder cannot be found with
    // it, so the enable ends before a renderer is loaded. The check below relies on no renderer
    // being in memory when the test starts.
    EXPECT_EQ(Enable(dm, nullptr, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7777))), nullptr);
    EXPECT_FALSE(Loaded(u"RUVAXG2.DLL"));
    // The library is usable afterwards.
    DHPDEV d = Enable(dm);
    ASSERT_NE(d, nullptr);
    Disable(d);
}

// Every entry reaches the renderer the PDEV's tag names, after the pre-hook.
TEST_F(GraphicsLibrary, EveryEntryForwardsToTheTaggedRenderer) {
    for (BYTE pdl : {2, 1}) {
        SCOPED_TRACE(int(pdl));
        const bool bPcl5 = pdl == 1;
        DRVDEVMODE dm = Devmode(pdl);
        DHPDEV d = Enable(dm);
        ASSERT_NE(d, nullptr);
        TESTPDEV* p = T(d);
        FRONTPDEV* pfp = p->front();
        SURFOBJ so = Surface(d);
        SURFOBJ bitmap{};
        bitmap.iType = STYPE_BITMAP;
        bitmap.iBitmapFormat = BMF_24BPP;
        RECTL rc{0, 0, 8, 8};
        POINTL pt{0, 0};
        BRUSHOBJ bo{};
        bo.iSolidColor = 0;
        STROBJ str{};
        FONTOBJ font{};
        ULONG ul = 0;
        // Sized for PCL5, the longer of the two images; the XL pass uses just the first part.
        BYTE image[RENDERDEVMODE_PCL5_SIZE] = {};

        // One DDI call with its expected effect. The result is a LONG_PTR so that BOOLs, ULONGs
        // and pointers fit alike; calls without a result return 1.
        struct Step {
            ULONG iFunc;
            std::function<LONG_PTR()> call;
            BYTE bKind;   // marking kind the pre-hook records (0xFF: none)
        };
        // The order is that of a real document: complete the PDEV, enable the surface, start
        // document and page, draw, send the page, end the document, disable the surface.
        // DrvEnablePDEV and DrvDisablePDEV run around the loop, and DrvResetPDEV has its own test.
        // The lambdas hold references to the locals above, so they are valid within this pass
        // alone.
        const std::vector<Step> steps = {
            {INDEX_DrvCompletePDEV, [&] { Fn<PFN_DrvCompletePDEV>(1)(d, reinterpret_cast<HDEV>(0x4444)); return 1; }, 0xFF},
            {INDEX_DrvEnableSurface, [&] { return reinterpret_cast<LONG_PTR>(Fn<PFN_DrvEnableSurface>(3)(d)); }, 0xFF},
            {INDEX_DrvStartDoc, [&] { return Fn<PFN_DrvStartDoc>(35)(&so, szDevice_, 7); }, 0xFF},
            {INDEX_DrvStartPage, [&] { return Fn<PFN_DrvStartPage>(33)(&so); }, 1},
            {INDEX_DrvStartBanding, [&] { return Fn<PFN_DrvStartBanding>(57)(&so, &pt); }, 0xFF},
            {INDEX_DrvNextBand, [&] { return Fn<PFN_DrvNextBand>(58)(&so, &pt); }, 0xFF},
            {INDEX_DrvEscape, [&] {
                 // The escape carries a settings image, whose length depends on the renderer kind.
                 // The comparison after the loop checks that it arrived whole.
                 const ULONG cb = bPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
                 return Fn<PFN_DrvEscape>(24)(&so, 0x7FFFFFF7, 0, nullptr, cb, image);
             }, 0xFF},
            {INDEX_DrvDrawEscape, [&] { return Fn<PFN_DrvDrawEscape>(25)(&so, 8, nullptr, &rc, 0, nullptr); }, 0xFF},
            {INDEX_DrvCopyBits, [&] { return Fn<PFN_DrvCopyBits>(19)(&so, &bitmap, nullptr, nullptr, &rc, &pt); }, 2},
            {INDEX_DrvTextOut, [&] {
                 return Fn<PFN_DrvTextOut>(23)(&so, &str, &font, nullptr, nullptr, nullptr, &bo, nullptr, &pt, 0x0D0D);
             }, 4},
            {INDEX_DrvBitBlt, [&] {
                 return Fn<PFN_DrvBitBlt>(18)(&so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &bo,
                                              nullptr, 0xF0F0);
             }, 2},
            {INDEX_DrvStrokePath, [&] {
                 return Fn<PFN_DrvStrokePath>(14)(&so, nullptr, nullptr, nullptr, &bo, nullptr, nullptr, 0x0D0D);
             }, 3},
            {INDEX_DrvStretchBlt, [&] {
                 return Fn<PFN_DrvStretchBlt>(20)(&so, &bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, &rc,
                                                  &rc, nullptr, 3);
             }, 2},
            {INDEX_DrvFillPath, [&] {
                 return Fn<PFN_DrvFillPath>(15)(&so, nullptr, nullptr, &bo, nullptr, 0x0D0D, FP_WINDINGMODE);
             }, 3},
            {INDEX_DrvStretchBltROP, [&] {
                 return Fn<PFN_DrvStretchBltROP>(69)(&so, &bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, &rc,
                                                     &rc, nullptr, 3, &bo, 0xCCCC);
             }, 2},
            {INDEX_DrvStrokeAndFillPath, [&] {
                 return Fn<PFN_DrvStrokeAndFillPath>(16)(&so, nullptr, nullptr, nullptr, &bo, nullptr, &bo, nullptr,
                                                         0x0D0D, FP_ALTERNATEMODE);
             }, 3},
            {INDEX_DrvGradientFill, [&] {
                 return Fn<PFN_DrvGradientFill>(68)(&so, nullptr, nullptr, nullptr, 0, nullptr, 0, &rc, nullptr, 0);
             }, 3},
            {INDEX_DrvGetGlyphMode, [&] { return Fn<PFN_DrvGetGlyphMode>(37)(d, &font); }, 0xFF},
            {INDEX_DrvRealizeBrush, [&] { return Fn<PFN_DrvRealizeBrush>(12)(&bo, &so, nullptr, nullptr, nullptr, 0); }, 0xFF},
            {INDEX_DrvDitherColor, [&] { return Fn<PFN_DrvDitherColor>(13)(d, DM_DEFAULT, 0, &ul); }, 0xFF},
            {INDEX_DrvSendPage, [&] { return Fn<PFN_DrvSendPage>(32)(&so); }, 0xFF},
            {INDEX_DrvEndDoc, [&] { return Fn<PFN_DrvEndDoc>(34)(&so, 0); }, 0xFF},
            {INDEX_DrvDisableSurface, [&] { Fn<PFN_DrvDisableSurface>(4)(d); return 1; }, 0xFF},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.iFunc);
            const size_t before = p->calls.size();
            // 0xEE is a kind that no step expects, so a pre-hook that fails to record its own kind
            // is noticed instead of passing on a value left by the step before.
            pfp->job.bMarkingKind = 0xEE;
            const LONG_PTR r = s.call();
            const bool bXlOnly = s.iFunc == INDEX_DrvStretchBltROP;
            // The PCL5 renderer has no ROP stretch to forward to: the front answers 0 itself and
            // the renderer sees no call.
            if (bPcl5 && bXlOnly) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(p->calls.size(), before);
            } else {
                // The pre-hook may cause renderer calls of its own, so the list just has to grow;
                // what counts is that the forwarded entry comes last.
                ASSERT_GT(p->calls.size(), before);
                EXPECT_EQ(p->calls.back(), s.iFunc);
            }
            if (s.bKind != 0xFF) {
                EXPECT_EQ(+pfp->job.bMarkingKind, s.bKind);
            }
            if (s.iFunc == INDEX_DrvStartDoc) {
                EXPECT_TRUE(pfp->hd.flFlags & FPF_DOC_STARTED);
            }
            if (s.iFunc == INDEX_DrvEndDoc) {
                EXPECT_FALSE(pfp->hd.flFlags & FPF_DOC_STARTED);
            }
            if (s.iFunc == INDEX_DrvCompletePDEV) {
                EXPECT_EQ(+pvFromHandle(pfp->hd.hDev), reinterpret_cast<void*>(0x4444));
            }
        }
        // Read after all steps: the later calls, DrvDrawEscape among them, must leave the recorded
        // escape number and image alone.
        EXPECT_EQ(p->ulLastEscape, 0x7FFFFFF7u);
        EXPECT_EQ(0, std::memcmp(image, p->abImage, bPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE));
        Disable(d);
    }
}

TEST_F(GraphicsLibrary, WholeJobEndsWithTheClosingSequence) {
    for (BYTE pdl : {2, 1}) {
        SCOPED_TRACE(int(pdl));
        DRVDEVMODE dm = Devmode(pdl);
        DHPDEV d = Enable(dm);
        ASSERT_NE(d, nullptr);
        SURFOBJ so = Surface(d);
        ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 1));
        BOOL bSent = FALSE;
        Page(&so, true, &bSent);
        EXPECT_TRUE(bSent);
        Page(&so, false, &bSent);
        EXPECT_TRUE(bSent);
        // The end of the document was never announced (no escape 0x6FFFFE15).
        EXPECT_TRUE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));
        const std::string& out = T(d)->out;
        // rfind with position 0 tests the start of the string alone, so this is a prefix check.
        EXPECT_EQ(out.rfind(kUel, 0), 0u) << out.substr(0, 40);
        EXPECT_NE(out.find("@PJL"), std::string::npos);
        EXPECT_NE(out.find("<PROLOGUE>"), std::string::npos);
        EXPECT_EQ(Count(out, "<PAGE>"), 2u);   // no page capture: the white page is sent too
        // Without this check a shorter output would make the subtraction wrap around, and substr
        // would throw.
        ASSERT_GE(out.size(), kUel.size());
        EXPECT_EQ(out.substr(out.size() - kUel.size()), kUel);
        // The header is written once for the document, not once for each of the two pages.
        EXPECT_EQ(+T(d)->front()->job.dwHeaderWritten, 1u);
        Disable(d);
    }
}

TEST_F(GraphicsLibrary, BlankPagesAreNotSentWithPageCapture) {
    DRVDEVMODE dm = Devmode(2);
    DHPDEV d = Enable(dm);
    ASSERT_NE(d, nullptr);
    FRONTPDEV* pfp = T(d)->front();
    // Set in the front's record before DrvStartDoc, because starting the document is what turns
    // the setting into bPageCapture.
    pfp->hd.dm.priv.env.PaperLess_Check = 1;
    SURFOBJ so = Surface(d);
    ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 1));
    ASSERT_EQ(pfp->job.bPageCapture, 1);
    const char16_t path[] = u"C:\\WINDOWS\\Temp\\capture.prn";
    // sizeof counts bytes and includes the terminating null, so the whole string is copied. The
    // path has to be in place before the first page starts.
    std::memcpy(pfp->job.szCapturePath, path, sizeof(path));

    Page(&so, false);   // white only: thrown away
    Page(&so, true);    // marked: sent
    Page(&so, false);
    EXPECT_TRUE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));
    const std::string& out = T(d)->out;
    // Of the three pages just the middle one is marked. One page and one BitBlt arrive, and no
    // TextOut, so the white pages leave nothing behind.
    EXPECT_EQ(Count(out, "<PAGE>"), 1u);
    EXPECT_EQ(Count(out, "<BitBlt>"), 1u);
    EXPECT_EQ(Count(out, "<TextOut>"), 0u);
    // The closing sequence still ends the job although its last page was thrown away.
    EXPECT_EQ(out.substr(out.size() - kUel.size()), kUel);
    Disable(d);
}

TEST_F(GraphicsLibrary, LostOutputFailsPageAndDocument) {
    DRVDEVMODE dm = Devmode(2);
    DHPDEV d = Enable(dm);
    ASSERT_NE(d, nullptr);
    SURFOBJ so = Surface(d);
    ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 1));
    // Switched on after DrvStartDoc, so the document starts normally and the loss first shows at
    // the page.
    T(d)->bFailWrites = TRUE;
    // Starts as TRUE so that the FALSE checked below must come from DrvSendPage.
    BOOL bSent = TRUE;
    Page(&so, true, &bSent);
    EXPECT_FALSE(bSent);
    EXPECT_FALSE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));

    // The next document starts clean.
    T(d)->bFailWrites = FALSE;
    // The same PDEV is used again: the failure belongs to the lost document and must not stick to
    // the PDEV.
    ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 2));
    Page(&so, true, &bSent);
    EXPECT_TRUE(bSent);
    EXPECT_TRUE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));
    Disable(d);
}

TEST_F(GraphicsLibrary, OverlayCreationJobHasNoHeaderAndNoClosingSequence) {
    DRVDEVMODE dm = Devmode(1);
    DHPDEV d = Enable(dm);
    ASSERT_NE(d, nullptr);
    // Changed in the front's own record before the document starts, since the record already has
    // its copy of the settings after Enable.
    T(d)->front()->hd.dm.priv.lpOverlay = 2;
    SURFOBJ so = Surface(d);
    ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 1));
    Page(&so, true);
    EXPECT_TRUE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));
    const std::string& out = T(d)->out;
    // The sequence may appear nowhere, neither at the start nor at the end, while the drawing
    // itself still goes out.
    EXPECT_EQ(out.find(kUel), std::string::npos);
    EXPECT_EQ(out.find("@PJL"), std::string::npos);
    EXPECT_NE(out.find("<BitBlt>"), std::string::npos);
    Disable(d);
}

TEST_F(GraphicsLibrary, ResetCarriesTheDocumentOver) {
    DRVDEVMODE dm = Devmode(2);
    DHPDEV a = Enable(dm);
    DHPDEV b = Enable(dm);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SURFOBJ so = Surface(a);
    ASSERT_TRUE(Fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, szDevice_, 1));
    Page(&so, true);
    Page(&so, true);
    FRONTPDEV* pOld = T(a)->front();
    FRONTPDEV* pNew = T(b)->front();
    // The old PDEV comes first, the new one second. The document state moves from a to b, and the
    // renderer's own reset is seen in the calls of b.
    EXPECT_TRUE(Fn<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(a, b));
    EXPECT_EQ(+T(b)->calls.back(), static_cast<ULONG>(INDEX_DrvResetPDEV));
    EXPECT_TRUE(pNew->hd.flFlags & FPF_DOC_CARRIED);
    // Two pages were sent before the reset; the new PDEV continues from the old count instead of
    // starting again.
    EXPECT_EQ(+pNew->hd.dwPageCount, pOld->hd.dwPageCount);
    EXPECT_EQ(+pNew->job.bDocActive, 1);
    // Carried over as already written, since the job's header went out through the old PDEV.
    EXPECT_EQ(+pNew->job.dwHeaderWritten, 1u);

    // The job goes on with the new PDEV and ends there.
    SURFOBJ so2 = Surface(b);
    Page(&so2, true);
    // The document was started on a but is ended on b alone; this clears both the started and the
    // carried flag there.
    EXPECT_TRUE(Fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so2, 0));
    EXPECT_FALSE(pNew->hd.flFlags & (FPF_DOC_STARTED | FPF_DOC_CARRIED));
    const std::string& out = T(b)->out;
    EXPECT_EQ(out.substr(out.size() - kUel.size()), kUel);
    Disable(a);
    Disable(b);
}

TEST_F(GraphicsLibrary, EnableSurfaceRefusesAnInvalidRecord) {
    DRVDEVMODE dm = Devmode(2);
    DHPDEV d = Enable(dm);
    ASSERT_NE(d, nullptr);
    FRONTPDEV* pfp = T(d)->front();
    // Spoils one of the two tags and leaves the other valid, so the check has to look at both.
    pfp->hd.dwTag2 = 0;
    SetLastError(0);
    EXPECT_EQ(Fn<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(d), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The refusal comes before forwarding: the renderer has not seen DrvEnableSurface as its last
    // call.
    EXPECT_NE(T(d)->calls.back(), static_cast<ULONG>(INDEX_DrvEnableSurface));
    pfp->hd.dwTag2 = FRONTPDEV_TAG;
    // With the tag restored the same PDEV works, so a refusal leaves no lasting mark.
    EXPECT_NE(Fn<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(d), nullptr);
    Disable(d);
}

TEST_F(GraphicsLibrary, DefaultFontsFollowTheResolution) {
    DRVDEVMODE dm = Devmode(2);
    DEVINFO di{};
    // A value other than zero, so that the 0 checked at the end must have been written by the
    // enable.
    di.cFonts = 9;
    DHPDEV d = Enable(dm, &di);
    ASSERT_NE(d, nullptr);
    const PRIVATEDEVMODE& pd = T(d)->front()->hd.dm.priv;
    // Ten points in device units, rounded to the nearest: at 300 dpi (3000 + 36) / 72 gives 42,
    // where plain division would give 41. The resolution is read from the front's record, so the
    // test follows whatever default the option database sets.
    const LONG h = (pd.dmPublic.dmPrintQuality * 10 + 36) / 72;
    const bool J = pd.lpGraphicsMode == 2;
    EXPECT_EQ(di.lfDefaultFont.lfHeight, h);
    // In graphics mode 2 the default font gets a width of half its height and a face name;
    // otherwise the width is 0 and the name empty.
    EXPECT_EQ(di.lfDefaultFont.lfWidth, J ? h / 2 : 0);
    EXPECT_EQ(di.lfDefaultFont.lfCharSet, 128);
    EXPECT_EQ(di.lfDefaultFont.lfPitchAndFamily, 0x11);
    EXPECT_EQ(std::u16string(di.lfDefaultFont.lfFaceName), J ? u"HG明朝L" : u"");
    EXPECT_EQ(di.lfAnsiVarFont.lfHeight, h);
    EXPECT_EQ(di.lfAnsiVarFont.lfPitchAndFamily, 0x12);
    EXPECT_EQ(di.lfAnsiFixFont.lfPitchAndFamily, 0x31);
    EXPECT_EQ(di.cFonts, 0u);
    Disable(d);
}
