// Whole print jobs of the PCL 5e renderer RUVA5G2.DLL: loaded by file name
// from the driver directory, alone and behind the graphics library
// RUVA6G2.DLL, for a printer with a file port; the DDI is driven the way
// GDI drives it and the job is read back from the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdiint.h"
#include "pcldecode.h"
#include "pcl5e/pcl5api.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

const std::string kUel = "\x1b%-12345X";

std::string E(std::string s) {
    for (size_t p; (p = s.find("ESC")) != std::string::npos;) s.replace(p, 3, "\x1b");
    for (size_t p; (p = s.find("<FF>")) != std::string::npos;) s.replace(p, 4, "\x0c");
    return s;
}

// The renderer's own bytes of an empty 600-dpi raster page after the job
// prologue (page set-up for a portrait letter page, HP-GL/2 defaults of the
// page, the band output's raster operation, the page end).
std::string PageSetup(const std::string& tray, const std::string& frame, const std::string& offsets) {
    return "ESC&u600DESC&l0o2a4d0.08c" + std::string("%TOP%") + "EESC&l1XESC&l0S" + tray +
           "ESC*t600RESC*v1onTESC*r0FESC*p0x0Y" + frame + "ESC*c0T" + offsets +
           "ESC*b0MESC%1BIP0,0,1016,1016SC0,600,0,600;";
}
const std::string kPageDefaults = "PU;TR0PW.0423,1LA1,1LA2,1LA3,5LTFTSVACMC;IWLO21ESC%1AESC*v0NESC*v0OESC*l252O";
const std::string kBandRop = "ESC*v1NESC*v1OESC*l136OESC*p0R";
const std::string kPrologue =
    "ESC%1AESCEESC&u600DESC%1BINWU0PW0,0PW0,1UL1,60,40UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5"
    "UL3,40,25,10,25UL4,35,15,10,15,10,15LT0,10,1LTLA1,4,2,1SP1PP1TR0CF2ESC%1AESC&t0P";

class Pcl5Job : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
            rxtest::InstallDeliverable(f);
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\out")));
        // The renderer INI file beside the graphics library.
        rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                          "[Model ID]\r\nRXA PCL Driver=17\r\n"
                          "[UMPD Module]\r\nRXA PCL Driver=RUVAUMP.DLL\r\n"
                          "[FMRC Module]\r\n[Win9x 32bit Module]\r\nRXA PCL Driver=\r\n"
                          "[Finisher]\r\nMDupMsg1=Re-insert the sheets into Multi-purpose tray\r\n"
                          "[Overlays]\r\nStyle1=4132\r\n");
        ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(szDevice_, u"RXA PCL Driver", u"C:\\out\\job.prn", nullptr));
        ASSERT_TRUE(OpenPrinterW(szDevice_, &hPrinter_, nullptr));
    }
    void TearDown() override {
        if (hPrinter_) ClosePrinter(hPrinter_);
        for (HMODULE h : modules_) FreeLibrary(h);
    }

    // Sets the printer's data value of the raster band's rows, or removes it.
    bool SetBandRows(const DWORD* rows, WCHAR* printer = nullptr) {
        PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        if (!OpenPrinterW(printer ? printer : szDevice_, &h, &pd)) return false;
        WCHAR name[] = u"RasterBandRows";
        const DWORD err = rows ? SetPrinterDataW(h, name, REG_DWORD, reinterpret_cast<BYTE*>(const_cast<DWORD*>(rows)),
                                                 sizeof *rows)
                               : DeletePrinterDataW(h, name);
        ClosePrinter(h);
        return err == ERROR_SUCCESS;
    }

    DRVENABLEDATA Driver(const char16_t* name) {
        HMODULE h = LoadLibraryW(name);
        EXPECT_NE(h, nullptr);
        DRVENABLEDATA ded{};
        if (!h) return ded;
        modules_.push_back(h);
        auto pfn = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(h, "DrvEnableDriver"));
        EXPECT_NE(pfn, nullptr);
        if (pfn) {
            EXPECT_TRUE(pfn(DDI_DRIVER_VERSION_NT4, sizeof(ded), &ded));
        }
        return ded;
    }

    template <typename T>
    static T Fn(const DRVENABLEDATA& ded, ULONG iFunc) {
        for (ULONG i = 0; i < ded.c; ++i)
            if (ded.pdrvfn[i].iFunc == iFunc) return reinterpret_cast<T>(ded.pdrvfn[i].pfn);
        return nullptr;
    }

    DRVDEVMODE JobDevmode() {
        DRVDEVMODE dm;
        std::memset(&dm, 0, sizeof(dm));
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        EXPECT_NE(pdb, nullptr);
        EXPECT_TRUE(bInitDefaultDevmode(pdb, &dm, szDevice_, hPrinter_));
        vCloseOptionDB(pdb);
        dm.priv.lpPDLType = 1;
        return dm;
    }

    // A settings image for the renderer alone: 600-dpi portrait letter,
    // raster output, followed by a zeroed front record.
    std::vector<BYTE> Image() {
        std::vector<BYTE> b(RENDERDEVMODE_PCL5_SIZE + FRONTPDEV_SIZE, 0);
        auto& r = *reinterpret_cast<RENDERDEVMODE_PCL5*>(b.data());
        r.dmPublic.dmSize = 220;
        r.dmPublic.dmDriverExtra = RENDERDEVMODE_PCL5_SIZE;
        r.dmPublic.dmOrientation = 1;
        r.dmPublic.dmPaperSize = 1;
        r.dmPublic.dmCopies = 1;
        r.dmPublic.dmPrintQuality = 600;
        r.dmPublic.dmYResolution = 600;
        r.dmPublic.dmDuplex = 1;
        r.sGraphicsMode = OUTPUT_RASTER;
        r.sPagesPerSheet = 1;
        r.rcR1 = RECTL{423, 423, 21590 - 423, 27940 - 423};
        r.rcR1Zoomed = r.rcR1Zoomed2 = r.rcR1;
        r.rcR2 = RECTL{100, 100, 5000, 6500};
        r.rcR3 = RECTL{100, 100, 5000, 6500};
        r.lPaperWidthPx = 5100;
        r.lPaperLengthPx = 6600;
        r.dwNoZoom = 2;
        r.sZoom = 100;
        r.sEmitFlags = 15;
        r.sPaperId = 2;
        r.sTrayId = 1;
        r.sDuplex = 0;
        r.bOverlayMode = OVERLAY_NONE;
        r.wFrontPdevSize = FRONTPDEV_SIZE;
        return b;
    }

    std::string Port() { return rxtest::ReadFile(rx::MapPath(std::u16string_view(u"C:\\out\\job.prn"))); }

    WCHAR szDevice_[32] = u"PCL5 Test";
    rxtest::TempRoot root_;
    HANDLE hPrinter_ = nullptr;
    std::vector<HMODULE> modules_;
};

// One device through a driver's DDI table (the graphics library's or the
// renderer's), as GDI makes it.
struct Device {
    const DRVENABLEDATA& ded;
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
    GDIINFO gi{};
    DEVINFO di{};
    std::string why;  // which step made no surface, and its error

    template <typename T>
    T F(ULONG i) {
        for (ULONG k = 0; k < ded.c; ++k)
            if (ded.pdrvfn[k].iFunc == i) return reinterpret_cast<T>(ded.pdrvfn[k].pfn);
        return nullptr;
    }

    Device(const DRVENABLEDATA& d, DEVMODEW* pdm, WCHAR* device, HANDLE hPrinter) : ded(d) {
        hdev = rx::gdi::CreateDevice(ded);
        dhpdev = F<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(pdm, nullptr, 0, nullptr, sizeof(gi),
                                                          reinterpret_cast<ULONG*>(&gi), sizeof(di), &di, nullptr,
                                                          device, hPrinter);
        if (!dhpdev) {
            why = "DrvEnablePDEV failed, error " + std::to_string(GetLastError());
            return;
        }
        rx::gdi::SetDevicePdev(hdev, dhpdev, &gi, &di);
        F<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(dhpdev, hdev);
        hsurf = F<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(dhpdev);
        if (hsurf) pso = EngLockSurface(hsurf);
        if (!pso) why = "DrvEnableSurface made no surface, error " + std::to_string(GetLastError());
    }
    ~Device() {
        if (pso) EngUnlockSurface(pso);
        if (hsurf) F<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(dhpdev);
        if (dhpdev) F<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(dhpdev);
        if (hdev) rx::gdi::DeleteDevice(hdev);
    }
    BOOL StartDoc(DWORD job) { return F<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(pso, const_cast<WCHAR*>(u"doc"), job); }
    BOOL StartPage() { return F<PFN_DrvStartPage>(INDEX_DrvStartPage)(pso); }
    BOOL SendPage() { return F<PFN_DrvSendPage>(INDEX_DrvSendPage)(pso); }
    BOOL EndDoc() { return F<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(pso, 0); }
};

DWORD StartJob(HANDLE hPrinter) {
    DOC_INFO_1W di{};
    di.pDocName = const_cast<WCHAR*>(u"doc");
    return StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&di));
}

}  // namespace

TEST_F(Pcl5Job, DriverEntryContract) {
    HMODULE h = LoadLibraryW(u"RUVA5G2.DLL");
    ASSERT_NE(h, nullptr);
    modules_.push_back(h);
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(h, "DrvEnableDriver"));
    ASSERT_NE(enable, nullptr);
    for (const char* name : {"DllEntryPoint", "DrvQueryDriverInfo", "DrvDisableDriver"})
        EXPECT_NE(GetProcAddress(h, name), nullptr) << name;
    DRVENABLEDATA d{};
    SetLastError(0);
    EXPECT_FALSE(enable(0x1FFFF, sizeof(d), &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    SetLastError(0);
    EXPECT_FALSE(enable(DDI_DRIVER_VERSION_NT4, 11, &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT4, 12, &d));
    EXPECT_EQ(d.iDriverVersion, static_cast<ULONG>(DDI_DRIVER_VERSION_NT4));
    const ULONG order[28] = {0, 7, 1, 2, 3, 4, 35, 34, 33, 32, 57, 58, 24, 25, 19, 18, 20, 69, 68, 14, 15, 16, 23, 37, 12, 13, 89, 90};
    ASSERT_EQ(d.c, 28u);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(d.pdrvfn[i].iFunc, order[i]) << i;

    using PFN_Query = BOOL (*)(DWORD, PVOID, DWORD, PDWORD);
    auto query = reinterpret_cast<PFN_Query>(GetProcAddress(h, "DrvQueryDriverInfo"));
    BYTE buf[4] = {};
    DWORD needed = 0;
    EXPECT_FALSE(query(DRVQUERY_USERMODE, buf, 3, &needed));
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(query(DRVQUERY_USERMODE, buf, 4, &needed));
    EXPECT_EQ(buf[0], 1);
    EXPECT_FALSE(query(7, buf, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    auto drawEscape = Fn<PFN_DrvDrawEscape>(d, INDEX_DrvDrawEscape);
    WORD w = 8;
    EXPECT_TRUE(drawEscape(nullptr, QUERYESCSUPPORT, nullptr, nullptr, 2, &w));
    w = 9;
    EXPECT_FALSE(drawEscape(nullptr, QUERYESCSUPPORT, nullptr, nullptr, 2, &w));
    EXPECT_FALSE(drawEscape(nullptr, 9, nullptr, nullptr, 2, &w));
    EXPECT_FALSE(Fn<PFN_DrvStretchBltROP>(d, INDEX_DrvStretchBltROP)(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                                     nullptr, 0));
    // Private entries with no PDEV touch nothing.
    auto front = Fn<PFN_RendererFrontPdev>(d, INDEX_RendererFrontPdev);
    auto exchange = Fn<PFN_RendererExchange>(d, INDEX_RendererExchange);
    EXPECT_EQ(front(nullptr), nullptr);
    RENDERSERVICES rs;
    std::memset(&rs, 0x5A, sizeof(rs));
    EXPECT_FALSE(exchange(nullptr, &rs, nullptr));
    EXPECT_EQ(reinterpret_cast<BYTE*>(&rs)[0], 0x5A);
}

TEST_F(Pcl5Job, ServiceExchangeAndSurface) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    std::vector<BYTE> img = Image();
    {   // a front record of another size is refused
        reinterpret_cast<RENDERDEVMODE_PCL5*>(img.data())->wFrontPdevSize = 100;
        Device bad(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
        EXPECT_EQ(bad.dhpdev, nullptr);
        reinterpret_cast<RENDERDEVMODE_PCL5*>(img.data())->wFrontPdevSize = FRONTPDEV_SIZE;
    }
    Device dev(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
    ASSERT_NE(dev.dhpdev, nullptr);
    EXPECT_EQ(*static_cast<DWORD*>(dev.dhpdev), RENDERER_PCL5_TAG);
    // GDIINFO and DEVINFO of a 600-dpi raster device.
    EXPECT_EQ(dev.gi.ulVersion, 0x500u);
    EXPECT_EQ(dev.gi.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    EXPECT_EQ(dev.gi.ulHorzRes, 4900u);
    EXPECT_EQ(dev.gi.ulVertRes, 6400u);
    EXPECT_EQ(dev.gi.cBitsPixel, 1u);
    EXPECT_EQ(dev.gi.ulNumColors, 2u);
    EXPECT_EQ(dev.gi.ulLogPixelsX, 600u);
    EXPECT_EQ(dev.gi.ulAspectXY, 848u);
    EXPECT_EQ(dev.gi.denStyleStep, 24);
    EXPECT_EQ(dev.gi.ulHTPatternSize, 1u);
    EXPECT_EQ(dev.gi.ciDevice.Red.x, 6380);
    EXPECT_EQ(dev.gi.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(dev.di.flGraphicsCaps, 0x80253Fu);
    EXPECT_EQ(dev.di.lfDefaultFont.lfHeight, -83);
    EXPECT_EQ(std::u16string(dev.di.lfAnsiVarFont.lfFaceName), u"Swiss721SWM");
    EXPECT_EQ(dev.di.iDitherFormat, static_cast<ULONG>(BMF_1BPP));
    EXPECT_NE(dev.di.hpalDefault, nullptr);
    ASSERT_NE(dev.pso, nullptr) << dev.why;
    EXPECT_EQ(dev.pso->iBitmapFormat, static_cast<ULONG>(BMF_1BPP));
    // The raster page is drawn in bands of 384 rows (at most 256 KB, a
    // multiple of 64 rows), the text placed once per page (the engine's
    // page text); the printer's data value "RasterBandRows" sets the band
    // (0: the page whole).
    EXPECT_EQ(dev.pso->sizlBitmap.cx, 4900);
    EXPECT_EQ(dev.pso->sizlBitmap.cy, 384);
    EXPECT_TRUE(rx::gdi::IsBandingSurface(dev.pso));
    EXPECT_EQ(dev.di.flGraphicsCaps2, 0x40000000u);
    for (DWORD rows : {0u, 100u, 6400u, 7000u}) {
        SCOPED_TRACE(rows);
        ASSERT_TRUE(SetBandRows(&rows));
        Device other(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
        ASSERT_NE(other.pso, nullptr) << other.why;
        const LONG want = rows == 100 ? 100 : 6400;
        EXPECT_EQ(other.pso->sizlBitmap.cy, want);
        EXPECT_EQ(rx::gdi::IsBandingSurface(other.pso) != FALSE, want < 6400);
    }
    EXPECT_TRUE(SetBandRows(nullptr));
    {
        // A raster page laid out at a scale (here 4 pages a sheet) is drawn
        // in colour, 24 bits a dot, in bands of at most 4 MB (a multiple of
        // 64 rows), its paths filled through the renderer; with a watermark
        // the page is drawn whole (the band flush parts the page from the
        // watermark's marks).
        std::vector<BYTE> nup = Image();
        auto& r = *reinterpret_cast<RENDERDEVMODE_PCL5*>(nup.data());
        r.sPagesPerSheet = 4;
        r.sNupOrder = 3;
        r.dmPublic.dmPaperWidth = 2159;
        r.dmPublic.dmPaperLength = 2794;
        Device gray(ded, reinterpret_cast<DEVMODEW*>(nup.data()), szDevice_, hPrinter_);
        ASSERT_NE(gray.pso, nullptr) << gray.why;
        EXPECT_EQ(gray.gi.cBitsPixel, 24u);
        EXPECT_EQ(gray.di.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
        EXPECT_EQ(gray.pso->iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
        EXPECT_EQ(gray.pso->sizlBitmap.cx, 4900);
        EXPECT_EQ(gray.pso->sizlBitmap.cy, 256);
        EXPECT_TRUE(rx::gdi::IsBandingSurface(gray.pso));
        EXPECT_NE(rx::gdi::SurfaceHooks(gray.pso) & HOOK_FILLPATH, 0u);
        r.sWatermark = 1;
        Device marked(ded, reinterpret_cast<DEVMODEW*>(nup.data()), szDevice_, hPrinter_);
        ASSERT_NE(marked.pso, nullptr) << marked.why;
        EXPECT_EQ(marked.pso->sizlBitmap.cy, 6400);
        EXPECT_FALSE(rx::gdi::IsBandingSurface(marked.pso));
    }

    // Entry 89 gives the front record copy; entry 90 fills all services.
    auto front = dev.F<PFN_RendererFrontPdev>(INDEX_RendererFrontPdev);
    auto exchange = dev.F<PFN_RendererExchange>(INDEX_RendererExchange);
    EXPECT_NE(front(dev.dhpdev), nullptr);
    RENDERSERVICES rs{};
    ASSERT_TRUE(exchange(dev.dhpdev, &rs, nullptr));
    EXPECT_EQ(rs.hPrinter, hPrinter_);
    EXPECT_EQ(rs.pvReserved10, nullptr);
    for (void* p : {reinterpret_cast<void*>(rs.pfnWritePrinter), reinterpret_cast<void*>(rs.pfnStartDoc),
                    reinterpret_cast<void*>(rs.pfnStartPage), reinterpret_cast<void*>(rs.pfnFormFeed),
                    reinterpret_cast<void*>(rs.pfnGetSettingsImage), reinterpret_cast<void*>(rs.pfnFillRect),
                    reinterpret_cast<void*>(rs.pfnFillRect2), reinterpret_cast<void*>(rs.pfnInitClip),
                    reinterpret_cast<void*>(rs.pfnInitPenBrush), reinterpret_cast<void*>(rs.pfnHalftone),
                    reinterpret_cast<void*>(rs.pfnClearCache), reinterpret_cast<void*>(rs.pfnRemoveFont),
                    reinterpret_cast<void*>(rs.pfnSetScale), reinterpret_cast<void*>(rs.pfnOrigin),
                    reinterpret_cast<void*>(rs.pfnSetDensityFlag)})
        EXPECT_NE(p, nullptr);
    RENDERDEVMODE* pImage = rs.pfnGetSettingsImage(dev.dhpdev);
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(pImage->pcl5.dmPublic.dmPrintQuality, 600);
    EXPECT_FALSE(rs.pfnOrigin(dev.dhpdev, nullptr));
}

// The renderer alone: no front callbacks, so it writes its prologue, page
// set-up and form feed itself, as data records of its spool stream; raster
// output ends the page with the band's raster operation and the return to
// PCL mode, vector output straight after the page's HP-GL/2 defaults.
TEST_F(Pcl5Job, EmptyPageWithoutFrontEnd) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    std::string setup = PageSetup("ESC&l1H", "ESC*c5881x7681Y", "ESC&l-60UESC&l0Z");
    setup.replace(setup.find("%TOP%"), 5, "100");
    struct Case {
        SHORT mode;
        std::string page;
    } cases[] = {
        {OUTPUT_RASTER, kPageDefaults + kBandRop + "ESC%1A<FF>"},
        {OUTPUT_VECTOR, "PU;TR0PW.0423,1LA1,1LA2,1LA3,5LTFTSVACMC;IWLO21ESC%1AESC*v1NESC*v1OESC*l252O<FF>"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> img = Image();
        reinterpret_cast<RENDERDEVMODE_PCL5*>(img.data())->sGraphicsMode = c.mode;
        {
            Device dev(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
            ASSERT_NE(dev.pso, nullptr) << dev.why;
            EXPECT_EQ(dev.pso->iType, c.mode == OUTPUT_RASTER ? STYPE_BITMAP : STYPE_DEVICE);
            const DWORD job = StartJob(hPrinter_);
            ASSERT_NE(job, 0u);
            ASSERT_TRUE(dev.StartDoc(job));
            ASSERT_TRUE(dev.StartPage());
            ASSERT_TRUE(dev.SendPage());
            ASSERT_TRUE(dev.EndDoc());
            ASSERT_TRUE(EndDocPrinter(hPrinter_));
        }
        EXPECT_EQ(Port(), E(kPrologue + setup + c.page)) << c.mode;
    }
}

// A job whose output cannot be delivered (cancelled in the spooler) is
// reported as failed, not as printed.
TEST_F(Pcl5Job, FailedOutputFailsTheJob) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    std::vector<BYTE> img = Image();
    Device dev(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
    ASSERT_NE(dev.pso, nullptr) << dev.why;
    const DWORD job = StartJob(hPrinter_);
    ASSERT_TRUE(dev.StartDoc(job));
    ASSERT_TRUE(dev.StartPage());
    ASSERT_TRUE(SetJobW(hPrinter_, job, 0, nullptr, JOB_CONTROL_CANCEL));
    // Ink on the page, so that the page end has raster data to write.
    std::memset(dev.pso->pvScan0, 0, 64);
    const BOOL sent = dev.SendPage();
    const BOOL ended = dev.EndDoc();
    EXPECT_FALSE(sent && ended);
    EXPECT_FALSE(ended);
    EndDocPrinter(hPrinter_);
    EXPECT_FALSE(fs::exists(rx::MapPath(std::u16string_view(u"C:\\out\\job.prn"))));
}

// DrvResetPDEV in the middle of a document: the successor takes over the
// job's stream and page count; the first PDEV can go away at once.
TEST_F(Pcl5Job, ResetInTheMiddleOfADocument) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    std::vector<BYTE> img = Image();
    auto dev1 = std::make_unique<Device>(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
    Device dev2(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
    ASSERT_TRUE(dev1->pso && dev2.pso);
    auto reset = dev2.F<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    // Before a document only the flags move.
    EXPECT_TRUE(reset(dev1->dhpdev, dev2.dhpdev));
    const DWORD job = StartJob(hPrinter_);
    ASSERT_TRUE(dev1->StartDoc(job));
    ASSERT_TRUE(dev1->StartPage());
    ASSERT_TRUE(dev1->SendPage());
    ASSERT_TRUE(reset(dev1->dhpdev, dev2.dhpdev));
    dev1.reset();
    auto* p2 = static_cast<PCL5PDEV*>(dev2.dhpdev);
    EXPECT_EQ(p2->cPages, 1);
    EXPECT_TRUE(p2->flState & PDEVF_CARRIED);
    ASSERT_TRUE(dev2.StartDoc(job));
    EXPECT_FALSE(p2->flState & PDEVF_CARRIED);
    ASSERT_TRUE(dev2.StartPage());
    EXPECT_EQ(p2->cPages, 2);
    ASSERT_TRUE(dev2.SendPage());
    ASSERT_TRUE(dev2.EndDoc());
    ASSERT_TRUE(EndDocPrinter(hPrinter_));
    const std::string out = Port();
    // One prologue, two pages, two form feeds.
    EXPECT_EQ(out.find(E("ESCE")), out.rfind(E("ESCE")));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x0c'), 2);
    EXPECT_EQ(out.compare(0, 6, E("ESC%1AESCE")), 0);
}

// Behind the graphics library: the universal exit language, the PJL job
// header, the 600-dpi prologue, the page, the form feed, the reset, the
// universal exit language.
TEST_F(Pcl5Job, EmptyPageIsByteExact) {
    DRVENABLEDATA ded = Driver(u"RUVA6G2.DLL");
    DRVDEVMODE dm = JobDevmode();
    dm.dm.dmPrintQuality = 600;
    dm.dm.dmYResolution = 600;
    dm.priv.lpGraphicsMode = 1;
    std::string out;
    std::string setup;
    {
        Device dev(ded, &dm.dm, szDevice_, hPrinter_);
        ASSERT_NE(dev.pso, nullptr) << dev.why;
        const DWORD job = StartJob(hPrinter_);
        ASSERT_NE(job, 0u);
        ASSERT_TRUE(dev.StartDoc(job));
        ASSERT_TRUE(dev.StartPage());
        ASSERT_TRUE(dev.SendPage());
        ASSERT_TRUE(dev.EndDoc());
        ASSERT_TRUE(EndDocPrinter(hPrinter_));
        // The page geometry the front end gave the renderer for this page.
        const PCL5PDEV* p = static_cast<const PCL5PDEV*>(dev.dhpdev);
        ASSERT_EQ(p->dwTag, PCL5PDEV_TAG);
        const RENDERDEVMODE_PCL5& r = p->rdm;
        const LONG top = (r.rcR1.top * 600 + 2539) / 2540;
        setup = "ESC&u600DESC&l0o" + std::to_string(r.sPaperId) + "a4d0.08c" + std::to_string(top) + "E" +
                "ESC&l" + std::to_string(r.dmPublic.dmCopies) + "XESC&l" + std::to_string(r.sTrayId) + "H" +
                "ESC*t600RESC*v1onTESC*r0FESC*p0x0YESC*c" + std::to_string(6 * r.s500 / 5 + 1) + "x" +
                std::to_string(6 * r.s502 / 5 + 1) + "YESC*c0TESC&l" + std::to_string(p->cmd.lLeftOffset) +
                "UESC&l" + std::to_string(p->cmd.lTopOffset) + "ZESC*b0MESC%1BIP0,0,1016,1016SC0,600,0,600;";
    }
    out = Port();
    ASSERT_EQ(out.compare(0, kUel.size() + 4, kUel + "@PJL"), 0) << out;
    const std::string kEnter = "@PJL ENTER LANGUAGE = PCL\n";
    const size_t h = out.find(kEnter);
    ASSERT_NE(h, std::string::npos) << out;
    // Every header line is a PJL line.
    std::string header = out.substr(kUel.size(), h - kUel.size());
    for (size_t p = 0; p < header.size();) {
        const size_t e = header.find('\n', p);
        ASSERT_NE(e, std::string::npos);
        EXPECT_EQ(header.compare(p, 4, "@PJL"), 0) << header.substr(p, e - p);
        p = e + 1;
    }
    // Then the renderer's prologue, the page (the front end resets pen and
    // brush after its page set-up), the page end with the form feed of the
    // front end's page eject, and the closing universal exit language.
    EXPECT_EQ(out.substr(h + kEnter.size()),
              E(kPrologue + setup + "ESC%1AESC%1B" + kPageDefaults + kBandRop + "ESC%1AESC%1A<FF>") + kUel);
}

// A page drawn on a banding surface and sent band by band (DrvStartBanding,
// DrvNextBand, as the engine drives a banding surface) prints what the
// same page drawn whole and sent with DrvSendPage prints: every band at
// its own place, the last one too, and the page ended, for bands that
// divide the page and bands whose last one runs past the page's end.
TEST_F(Pcl5Job, BandsPrintTheWholePage) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    std::vector<BYTE> img = Image();
    const LONG cx = 4900, cy = 6400, stride = (cx + 7) / 8;
    // Two pages of ink (1 bits here; on the surface in its palette's
    // sense): rectangles over band edges, a diagonal across the page, the
    // first and last rows and the right column.
    std::vector<std::vector<BYTE>> pages(2, std::vector<BYTE>(static_cast<size_t>(stride) * cy, 0));
    auto ink = [&](std::vector<BYTE>& pg, LONG x, LONG y) {
        pg[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    };
    uint32_t seed = 12345;
    auto rnd = [&](LONG n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<LONG>((seed >> 8) % static_cast<uint32_t>(n));
    };
    long black = 0;
    for (size_t n = 0; n < pages.size(); ++n) {
        std::vector<BYTE>& pg = pages[n];
        for (int r = 0; r < 12; ++r) {
            const LONG l = rnd(cx - 400), t = rnd(cy - 700), w = 1 + rnd(400), h = 1 + rnd(700);
            for (LONG y = t; y < t + h; ++y)
                for (LONG x = l; x < l + w; x += 1 + static_cast<LONG>(n)) ink(pg, x, y);
        }
        for (LONG y = 0; y < cy; ++y) ink(pg, y * (cx - 1) / (cy - 1), y);
        for (LONG x = 0; x < cx; x += 3) {
            ink(pg, x, 0);
            ink(pg, x, cy - 1);
        }
        for (LONG y = 0; y < cy; y += 2) ink(pg, cx - 1, y);
        for (BYTE b : pg) black += __builtin_popcount(b);
    }
    // Prints the pages whole (band 0) or in bands of that many rows. The
    // page comes blank from DrvStartPage: its paper byte tells the sense
    // of its bits.
    auto copyRow = [](BYTE* to, const BYTE* from, LONG n, BYTE paper) {
        for (LONG i = 0; i < n; ++i) to[i] = static_cast<BYTE>(from[i] ^ paper);
    };
    // The renderer's own surface the page whole; the bands are the test's.
    DWORD wholePage = 0;
    ASSERT_TRUE(SetBandRows(&wholePage));
    auto print = [&](LONG band) -> std::string {
        Device dev(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
        EXPECT_NE(dev.pso, nullptr) << dev.why;
        if (!dev.pso) return {};
        EXPECT_EQ(dev.pso->sizlBitmap.cx, cx);
        EXPECT_EQ(dev.pso->sizlBitmap.cy, cy);
        HSURF hsurf = nullptr;
        SURFOBJ* so = dev.pso;
        if (band) {
            hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, band}, stride, BMF_1BPP, BMF_TOPDOWN, nullptr));
            EXPECT_TRUE(EngAssociateSurface(hsurf, dev.hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS));
            EXPECT_TRUE(EngMarkBandingSurface(hsurf));
            so = EngLockSurface(hsurf);
        }
        auto startBanding = dev.F<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
        auto nextBand = dev.F<PFN_DrvNextBand>(INDEX_DrvNextBand);
        const DWORD job = StartJob(hPrinter_);
        EXPECT_TRUE(dev.F<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, const_cast<WCHAR*>(u"doc"), job));
        int bands = 0;
        for (const std::vector<BYTE>& pg : pages) {
            EXPECT_TRUE(dev.F<PFN_DrvStartPage>(INDEX_DrvStartPage)(so));
            const BYTE paper = *static_cast<BYTE*>(so->pvScan0);
            EXPECT_TRUE(paper == 0x00 || paper == 0xFF) << int(paper);
            if (!band) {
                for (LONG y = 0; y < cy; ++y)
                    copyRow(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                            pg.data() + static_cast<size_t>(y) * stride, stride, paper);
                EXPECT_TRUE(dev.F<PFN_DrvSendPage>(INDEX_DrvSendPage)(so));
                continue;
            }
            POINTL org{};
            EXPECT_TRUE(startBanding(so, &org));
            for (int guard = 0; org.x != -1 && guard <= cy; ++guard) {
                EXPECT_EQ(org.x, 0);
                EXPECT_EQ(org.y, bands % ((cy + band - 1) / band) * band);
                // The band comes blank; the page's rows are drawn on it.
                for (LONG y = 0; y < band; ++y) {
                    BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
                    EXPECT_EQ(row[y % stride], paper);
                    if (org.y + y < cy) copyRow(row, pg.data() + static_cast<size_t>(org.y + y) * stride, stride, paper);
                }
                ++bands;
                EXPECT_TRUE(nextBand(so, &org));
            }
            EXPECT_EQ(org.y, -1);
        }
        EXPECT_EQ(bands, band ? 2 * ((cy + band - 1) / band) : 0);
        EXPECT_TRUE(dev.F<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, 0));
        EXPECT_TRUE(EndDocPrinter(hPrinter_));
        if (hsurf) {
            EngUnlockSurface(so);
            EngDeleteSurface(hsurf);
        }
        return Port();
    };
    const pcldec::Job whole = pcldec::Decode(print(0), 600);
    ASSERT_TRUE(whole.errors.empty()) << whole.errors.front();
    ASSERT_EQ(whole.pages.size(), 2u);
    // The whole page's rows are where they were drawn, from PCL's (0, 0)
    // (every fifth row compared), and all its ink is printed.
    long printed = 0;
    for (size_t n = 0; n < pages.size(); ++n) {
        const pcldec::Page& pg = whole.pages[n];
        printed += pg.ink.Count(0, 0, pg.ink.width, pg.ink.height);
        const int x0 = static_cast<int>(pg.pcl00.x), y0 = static_cast<int>(pg.pcl00.y);
        long differ = 0;
        for (LONG y = 0; y < cy; y += (y + 5 < cy ? 5 : 1))
            for (LONG x = 0; x < cx; ++x)
                differ += pg.ink.Ink(x0 + x, y0 + y) != ((pages[n][static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) != 0);
        EXPECT_EQ(differ, 0) << "page " << n;
    }
    EXPECT_EQ(printed, black);
    for (LONG band : {640L, 1000L}) {
        SCOPED_TRACE(band);
        const pcldec::Job banded = pcldec::Decode(print(band), 600);
        ASSERT_TRUE(banded.errors.empty()) << banded.errors.front();
        ASSERT_EQ(banded.pages.size(), 2u);
        for (size_t n = 0; n < 2; ++n) {
            const pcldec::Bitmap& a = whole.pages[n].ink;
            const pcldec::Bitmap& b = banded.pages[n].ink;
            ASSERT_EQ(b.width, a.width);
            ASSERT_EQ(b.height, a.height);
            EXPECT_TRUE(a.dots == b.dots) << "page " << n;
        }
    }
}

// A zoomed raster page: the engine draws it in colour (a 24-bit surface)
// and the band output prints it scaled by the zoom percentage of the
// settings image at the top left of the printable area, cut to it and
// halftoned once, in each kind of halftone and the same whether the page
// comes whole or in bands. Enlarged, every dot of the page becomes a block
// of dots; shrunk, the page keeps its tone over cells, its solid parts stay
// solid and its one-dot lines stay whole lines. (A printable area of
// 1600 x 2000 dots keeps the test short.)
TEST_F(Pcl5Job, ZoomedRasterPageIsThePageAtItsScale) {
    DRVENABLEDATA ded = Driver(u"RUVA5G2.DLL");
    const LONG cx = 1600, cy = 2000, stride = (cx + 7) / 8, stride24 = (3 * cx + 3) / 4 * 4;
    // The page (1 = ink): a solid block, a half-tone checkerboard, a
    // quarter-tone pattern, one-dot lines, and ink on the last column and
    // row (cut off when enlarged).
    std::vector<BYTE> page(static_cast<size_t>(stride) * cy, 0);
    auto ink = [&](LONG x, LONG y) { page[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8)); };
    auto inked = [&](LONG x, LONG y) { return (page[static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) != 0; };
    for (LONG y = 100; y < 400; ++y)
        for (LONG x = 100; x < 700; ++x) ink(x, y);
    for (LONG y = 500; y < 900; ++y)
        for (LONG x = 100; x < 700; ++x)
            if ((x + y) % 2 == 0) ink(x, y);
    for (LONG y = 500; y < 900; ++y)
        for (LONG x = 800; x < 1400; ++x)
            if (x % 2 == 0 && y % 2 == 0) ink(x, y);
    for (LONG x = 50; x < 1550; ++x) ink(x, 1000);
    for (LONG y = 1100; y < 1900; ++y) ink(500, y);
    for (LONG y = 0; y < cy; ++y) ink(cx - 1, y);
    for (LONG x = 0; x < cx; ++x) ink(x, cy - 1);

    DWORD wholePage = 0;
    ASSERT_TRUE(SetBandRows(&wholePage));
    auto print = [&](SHORT zoom, SHORT halftone, LONG band) -> pcldec::Job {
        std::vector<BYTE> img = Image();
        auto& r = *reinterpret_cast<RENDERDEVMODE_PCL5*>(img.data());
        r.rcR2 = r.rcR3 = RECTL{100, 100, 100 + cx, 100 + cy};
        r.dmPublic.dmPaperWidth = 2159;
        r.dmPublic.dmPaperLength = 2794;
        // As the front end gives a zoomed page: scale mode 0, the
        // percentage, the page rectangle scaled.
        r.dwNoZoom = 0;
        r.sZoom = zoom;
        r.rcR1Zoomed.right = r.rcR1.left + (r.rcR1.right - r.rcR1.left) * zoom / 100;
        r.rcR1Zoomed.bottom = r.rcR1.top + (r.rcR1.bottom - r.rcR1.top) * zoom / 100;
        r.rcR1Zoomed2 = r.rcR1Zoomed;
        r.sHalftoneMode = halftone;
        Device dev(ded, reinterpret_cast<DEVMODEW*>(img.data()), szDevice_, hPrinter_);
        EXPECT_NE(dev.pso, nullptr) << dev.why;
        if (!dev.pso) return {};
        EXPECT_EQ(dev.pso->iBitmapFormat, static_cast<ULONG>(BMF_24BPP)) << "the zoomed page is drawn in colour";
        EXPECT_EQ(dev.gi.cBitsPixel, 24u);
        HSURF hsurf = nullptr;
        SURFOBJ* so = dev.pso;
        if (band) {
            hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, band}, stride24, BMF_24BPP, BMF_TOPDOWN, nullptr));
            EXPECT_TRUE(EngAssociateSurface(hsurf, dev.hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS));
            EXPECT_TRUE(EngMarkBandingSurface(hsurf));
            so = EngLockSurface(hsurf);
        }
        const DWORD job = StartJob(hPrinter_);
        EXPECT_TRUE(dev.F<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, const_cast<WCHAR*>(u"doc"), job));
        EXPECT_TRUE(dev.F<PFN_DrvStartPage>(INDEX_DrvStartPage)(so));
        // Ink in black, the rest white.
        auto draw = [&](LONG y0, LONG rows) {
            for (LONG y = 0; y < rows && y0 + y < cy; ++y) {
                BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
                for (LONG x = 0; x < cx; ++x) std::memset(row + 3 * x, inked(x, y0 + y) ? 0 : 255, 3);
            }
        };
        if (!band) {
            draw(0, cy);
            EXPECT_TRUE(dev.F<PFN_DrvSendPage>(INDEX_DrvSendPage)(so));
        } else {
            POINTL org{};
            EXPECT_TRUE(dev.F<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(so, &org));
            for (int guard = 0; org.x != -1 && guard <= cy; ++guard) {
                draw(org.y, band);
                EXPECT_TRUE(dev.F<PFN_DrvNextBand>(INDEX_DrvNextBand)(so, &org));
            }
        }
        EXPECT_TRUE(dev.F<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, 0));
        EXPECT_TRUE(EndDocPrinter(hPrinter_));
        if (hsurf) {
            EngUnlockSurface(so);
            EngDeleteSurface(hsurf);
        }
        pcldec::Job j = pcldec::Decode(Port(), 600);
        EXPECT_TRUE(j.errors.empty()) << j.errors.front();
        EXPECT_EQ(j.pages.size(), 1u);
        return j;
    };
    // The ink of the printed page from PCL's (0, 0), in the page's frame.
    struct Printed {
        const pcldec::Page* pg;
        bool At(LONG x, LONG y) const { return pg->ink.Ink(static_cast<int>(pg->pcl00.x) + x, static_cast<int>(pg->pcl00.y) + y); }
        long Count(LONG x0, LONG y0, LONG x1, LONG y1) const {
            const int ox = static_cast<int>(pg->pcl00.x), oy = static_cast<int>(pg->pcl00.y);
            return pg->ink.Count(ox + x0, oy + y0, ox + x1, oy + y1);
        }
    };
    // Halftone modes 1 and 2 dither with their matrices (3 does as 1 for
    // stretched raster); mode 0 is a plain threshold.
    for (SHORT halftone : {1, 2, 0}) {
        SCOPED_TRACE("halftone mode " + std::to_string(halftone));
        // Enlarged twice: every dot a block of 2 x 2, the page cut to the
        // printable area.
        const pcldec::Job big = print(200, halftone, 0);
        ASSERT_EQ(big.pages.size(), 1u);
        const Printed b{&big.pages[0]};
        long differ = 0;
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x) differ += b.At(x, y) != inked(x / 2, y / 2);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(b.Count(-100, -100, cx + 200, cy + 200), b.Count(0, 0, cx, cy)) << "ink outside the printable area";
        // Halved: the solid block solid, the one-dot lines (half a dot wide
        // now) whole lines of dots, each part in its tone over cells,
        // nothing beyond the scaled page. The threshold makes half a dot of
        // tone a dot and a quarter none.
        const bool threshold = halftone == 0;
        const pcldec::Job small = print(50, halftone, 0);
        ASSERT_EQ(small.pages.size(), 1u);
        const Printed s{&small.pages[0]};
        EXPECT_EQ(s.Count(50, 50, 350, 200), 300L * 150) << "the solid block";
        EXPECT_EQ(s.Count(25, 500, 775, 501), 750) << "the line across";
        EXPECT_EQ(s.Count(250, 550, 251, 950), 400) << "the line down";
        EXPECT_EQ(s.Count(0, 0, cx, cy), s.Count(0, 0, cx / 2, cy / 2)) << "ink beyond the scaled page";
        const struct {
            const char* name;
            RECTL r;   // on the page
        } parts[] = {{"checkerboard", {100, 500, 700, 900}}, {"quarter tone", {800, 500, 1400, 900}}};
        for (const auto& part : parts) {
            long want = 0;
            for (LONG y = part.r.top; y < part.r.bottom; ++y)
                for (LONG x = part.r.left; x < part.r.right; ++x) want += inked(x, y);
            double share = static_cast<double>(want) / ((part.r.right - part.r.left) * (part.r.bottom - part.r.top));
            if (threshold) share = share >= 0.5 ? 1 : 0;
            // Over cells of 16 dots of the scaled part, within a sixteenth.
            for (LONG y = part.r.top / 2; y + 16 <= part.r.bottom / 2; y += 16)
                for (LONG x = part.r.left / 2; x + 16 <= part.r.right / 2; x += 16)
                    ASSERT_NEAR(s.Count(x, y, x + 16, y + 16) / 256.0, share, 1.0 / 16) << part.name << " at " << x << "," << y;
        }
        if (halftone != 1) continue;
        // Bands join without a seam.
        for (SHORT zoom : {50, 200}) {
            const pcldec::Job& whole = zoom == 50 ? small : big;
            const pcldec::Job banded = print(zoom, halftone, 640);
            ASSERT_EQ(banded.pages.size(), 1u);
            EXPECT_TRUE(banded.pages[0].ink.dots == whole.pages[0].ink.dots) << zoom << " %";
        }
    }
    EXPECT_TRUE(SetBandRows(nullptr));
}

// Text of a raster page that the renderer writes to PCL itself (soft
// fonts, labels: a settings image without text through the engine), on a
// printer DC whose graphics library is the renderer: on the banding page
// the engine gives each string once, at page coordinates under the
// application's clip, and the job prints what the job of the page drawn
// whole prints, dot for dot and character for character, for text across
// band edges, clipped to a rectangle and to a region, turned, over and
// under fills and an image.
TEST_F(Pcl5Job, BandedPageTextIsPlacedOnceOnThePage) {
    ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL Renderer", u"RUVA5G2.DLL", u"RUVA6G2.PPD", u"NOUI.DLL"));
    WCHAR printer[] = u"PCL5 Renderer";
    ASSERT_TRUE(RxAddPrinter(printer, u"RXA PCL Renderer", u"C:\\out\\job.prn", nullptr));
    std::vector<BYTE> img = Image();
    auto* dm = reinterpret_cast<DEVMODEW*>(img.data());
    dm->dmDriverExtra = static_cast<WORD>(img.size() - dm->dmSize);
    auto font = [](const char16_t* face, int height, int escapement = 0) {
        LOGFONTW lf{};
        lf.lfHeight = -height;
        lf.lfWeight = FW_NORMAL;
        lf.lfEscapement = lf.lfOrientation = escapement;
        lf.lfCharSet = ANSI_CHARSET;
        for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
        return CreateFontIndirectW(&lf);
    };
    auto text = [](HDC dc, int x, int y, const std::u16string& t) {
        return TextOutW(dc, x, y, t.c_str(), static_cast<int>(t.size())) != FALSE;
    };
    auto drawPage = [&](HDC dc, int shift) {
        bool ok = true;
        SetViewportOrgEx(dc, 0, shift, nullptr);
        SetBkMode(dc, TRANSPARENT);
        // Across the edges of bands of 384 and of 100 rows.
        for (int i = 0; i < 3; ++i) {
            HGDIOBJ old = SelectObject(dc, font(i == 1 ? u"Times New Roman" : u"Arial", 200 + 60 * i));
            ok &= text(dc, 150, 400 + 500 * i, u"Band edge Wg");
            DeleteObject(SelectObject(dc, old));
        }
        HGDIOBJ old = SelectObject(dc, font(u"Arial", 70));
        for (int y = 1800; y < 2300; y += 41) ok &= text(dc, 200 + y % 9 * 10, y, u"The quick brown fox jumps.");
        DeleteObject(SelectObject(dc, old));
        // Over a fill, then under an image and a fill.
        RECT gray{200, 2400, 2200, 2900};
        FillRect(dc, &gray, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        old = SelectObject(dc, font(u"Arial", 180));
        ok &= text(dc, 250, 2450, u"Over a fill");
        ok &= text(dc, 250, 2700, u"Under an image");
        DeleteObject(SelectObject(dc, old));
        struct {
            BITMAPINFOHEADER h;
        } info{{sizeof(BITMAPINFOHEADER), 16, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
        std::vector<uint8_t> px(16 * 8 * 3);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37);
        StretchDIBits(dc, 900, 2650, 1200, 400, 0, 0, 16, 8, px.data(), reinterpret_cast<BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
        // Clipped to a rectangle (through the glyphs) and to an ellipse.
        old = SelectObject(dc, font(u"Times New Roman", 220));
        RECT r{400, 3300, 2300, 3420};
        ok &= ExtTextOutW(dc, 300, 3250, ETO_CLIPPED, &r, u"Clipped text", 12, nullptr) != FALSE;
        HRGN rgn = CreateEllipticRgn(2500, 3200 + shift, 4200, 3900 + shift);
        SelectClipRgn(dc, rgn);
        ok &= text(dc, 2400, 3350, u"In an ellipse");
        SelectClipRgn(dc, nullptr);
        DeleteObject(rgn);
        DeleteObject(SelectObject(dc, old));
        // Turned across many bands, and the page's last rows.
        old = SelectObject(dc, font(u"Arial", 150, 900));
        ok &= text(dc, 3000, 5800, u"Turned text");
        DeleteObject(SelectObject(dc, old));
        old = SelectObject(dc, font(u"Arial", 100));
        ok &= text(dc, 300, 6400 - 90 - shift, u"Last rows");
        DeleteObject(SelectObject(dc, old));
        return ok;
    };
    auto print = [&](std::optional<DWORD> rows) -> std::string {
        EXPECT_TRUE(SetBandRows(rows ? &*rows : nullptr, printer));
        HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, dm);
        EXPECT_NE(dc, nullptr) << GetLastError();
        if (!dc) return {};
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6400);
        DOCINFOW di{sizeof(DOCINFOW), u"text", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        for (int shift : {0, 77}) {
            EXPECT_GT(StartPage(dc), 0);
            EXPECT_TRUE(drawPage(dc, shift));
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));
        return Port();
    };
    const std::string wholeJob = print(DWORD{0});
    const pcldec::Job whole = pcldec::Decode(wholeJob, 600);
    ASSERT_TRUE(whole.errors.empty()) << whole.errors.front();
    ASSERT_EQ(whole.pages.size(), 2u);
    for (std::optional<DWORD> rows : {std::optional<DWORD>(), std::optional<DWORD>(100)}) {
        SCOPED_TRACE(rows ? *rows : 384);
        const std::string job = print(rows);
        EXPECT_NE(job, wholeJob);
        const pcldec::Job banded = pcldec::Decode(job, 600);
        ASSERT_TRUE(banded.errors.empty()) << banded.errors.front();
        ASSERT_EQ(banded.pages.size(), 2u);
        for (size_t n = 0; n < 2; ++n) {
            SCOPED_TRACE(n);
            const pcldec::Page& a = whole.pages[n];
            const pcldec::Page& b = banded.pages[n];
            ASSERT_EQ(b.ink.width, a.ink.width);
            ASSERT_EQ(b.ink.height, a.ink.height);
            long differ = 0, ink = 0;
            for (size_t i = 0; i < a.ink.dots.size(); ++i) {
                differ += a.ink.dots[i] != b.ink.dots[i];
                ink += a.ink.dots[i];
            }
            EXPECT_GT(ink, 100000);
            EXPECT_EQ(differ, 0);
            // Every character once, where the page drawn whole has it.
            EXPECT_GT(a.glyphs.size(), 150u);
            ASSERT_EQ(b.glyphs.size(), a.glyphs.size());
            long moved = 0;
            for (size_t g = 0; g < a.glyphs.size(); ++g)
                moved += a.glyphs[g].font != b.glyphs[g].font || a.glyphs[g].code != b.glyphs[g].code ||
                         a.glyphs[g].label != b.glyphs[g].label || a.glyphs[g].at.x != b.glyphs[g].at.x ||
                         a.glyphs[g].at.y != b.glyphs[g].at.y;
            EXPECT_EQ(moved, 0);
        }
    }
    EXPECT_TRUE(SetBandRows(nullptr, printer));
}

TEST_F(Pcl5Job, PrinterInfoQueries) {
    const std::u16string dir = rx::DriverDirectoryW();
    WCHAR buf[260];
    auto str = [&](DWORD type, DWORD cb = sizeof(buf)) {
        std::memset(buf, 0, sizeof(buf));
        DWORD r = HV_GetPrinterInfo(hPrinter_, buf, cb, type);
        return std::make_pair(r, std::u16string(buf));
    };
    EXPECT_EQ(str(PI_DRIVERNAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RXA PCL Driver")));
    EXPECT_EQ(str(PI_DRIVERDIR), std::make_pair(DWORD{PIR_OK}, dir));
    EXPECT_EQ(str(PI_ININAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RUVA6G2.INI")));
    EXPECT_EQ(str(PI_INIPATH), std::make_pair(DWORD{PIR_OK}, dir + u"\\RUVA6G2.INI"));
    EXPECT_EQ(str(PI_GFXNAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RUVA6G2.DLL")));
    EXPECT_EQ(str(PI_GFXPATH), std::make_pair(DWORD{PIR_OK}, dir + u"\\RUVA6G2.DLL"));
    EXPECT_EQ(str(PI_CONFIGNAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RUVA6U2.DLL")));
    EXPECT_EQ(str(PI_CONFIGPATH), std::make_pair(DWORD{PIR_OK}, dir + u"\\RUVA6U2.DLL"));
    EXPECT_EQ(str(PI_DATANAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RUVA6G2.PPD")));
    EXPECT_EQ(str(PI_DATAPATH), std::make_pair(DWORD{PIR_OK}, dir + u"\\RUVA6G2.PPD"));
    EXPECT_EQ(str(PI_UMPDNAME), std::make_pair(DWORD{PIR_OK}, std::u16string(u"RUVAUMP.DLL")));
    EXPECT_EQ(str(PI_UMPDPATH), std::make_pair(DWORD{PIR_OK}, dir + u"\\RUVAUMP.DLL"));
    EXPECT_EQ(str(PI_FMRCNAME).first, DWORD{PIR_NOTFOUND});
    EXPECT_EQ(str(PI_WIN9XNAME).first, DWORD{PIR_FAILED});   // named but empty
    DWORD id = 0;
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, &id, 4, PI_MODELID), DWORD{PIR_OK});
    EXPECT_EQ(id, 17u);
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, &id, 3, PI_MODELID), DWORD{PIR_SMALLBUFFER});
    // Errors: missing arguments, unknown types, small buffers.
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, buf, 0, PI_INIPATH), DWORD{PIR_MISSINGARG});
    EXPECT_EQ(HV_GetPrinterInfo(nullptr, buf, 4, PI_INIPATH), DWORD{PIR_MISSINGARG});
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, nullptr, 4, PI_INIPATH), DWORD{PIR_MISSINGARG});
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, buf, sizeof(buf), 0), DWORD{PIR_BADTYPE});
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, buf, sizeof(buf), 18), DWORD{PIR_BADTYPE});
    EXPECT_EQ(str(PI_GFXNAME, 24).first, DWORD{PIR_OK});   // 11 characters need 24 bytes
    EXPECT_EQ(str(PI_GFXNAME, 23).first, DWORD{PIR_SMALLBUFFER});
    EXPECT_EQ(str(PI_ININAME, 23).first, DWORD{PIR_SMALLBUFFER});
    // The model id of a key set to 0 is "not found".
    rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI", "[Model ID]\r\nRXA PCL Driver=0\r\n");
    EXPECT_EQ(HV_GetPrinterInfo(hPrinter_, &id, 4, PI_MODELID), DWORD{PIR_NOTFOUND});
    EXPECT_EQ(str(PI_UMPDNAME).first, DWORD{PIR_NOTFOUND});

    // The INI readers: values, defaults, and no INI file at all.
    WCHAR v[64];
    const std::u16string ini = dir + u"\\RUVA6G2.INI";
    HV_GETPRIVATEPROFILESTRING(u"Model ID", u"RXA PCL Driver", u"d", v, 64, ini.c_str());
    EXPECT_EQ(std::u16string(v), u"0");
    HV_GETPRIVATEPROFILESTRING(u"Overlays", u"7", u"ERROR", v, 64, ini.c_str());
    EXPECT_EQ(std::u16string(v), u"ERROR");
    HV_GETPRIVATEPROFILESTRING(u"Overlays", u"7", u"ERROR", v, 3, u"");
    EXPECT_EQ(std::u16string(v), u"ER");
    EXPECT_EQ(HV_GETPRIVATEPROFILEINT(u"Finisher", u"MDupStyle", 4144, ini.c_str()), 4144);
    EXPECT_EQ(HV_GETPRIVATEPROFILEINT(u"Model ID", u"RXA PCL Driver", 5, ini.c_str()), 0);
}
