/*
 * Stands in for the NT 4.0 engine and its front driver, so that tests can run the kernel renderer
 * in process. SetUp installs the driver files and printer and hooks the spool record writer;
 * Enable then creates a device and surface from a settings image, and Disable undoes that. The
 * renderer's records reach TapRecord, which keeps a copy and, once StartCompanion has run, passes
 * them to the companion, whose output Sink collects. The callbacks are plain functions, so they
 * reach the running fixture and device through file-level globals, which allow for one fixture and
 * one current device at a time.
 */
#include "kerneldevice.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "gdiint.h"
#include "pcl5e/finctrl.h"
#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xlwriter.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2";
constexpr char16_t kPrinter[] = u"RX XL NT4";

XLPDEV* g_pdev = nullptr;   // the device of the minimal front
std::string* g_out = nullptr;

using PFN_StartDoc = PVOID (*)(HANDLE, DWORD, PFNSPLSINK);
using PFN_Write = BOOL (*)(PVOID, PVOID, DWORD, LPDWORD);
using PFN_Close = PVOID (*)(PVOID);

// The first three members point into the running fixture, so a change to its failOpen_ or context_
// takes effect at the next record without touching the tap.
struct Tap {
    std::vector<TappedRecord>* records;
    bool* failOpen;
    void** context;
    PFN_Write write;
};
Tap g_tap;

// Writes to the device in g_pdev, not to the one passed in. XL__WritePrinter takes a 16-bit count,
// so longer data is cut up: 70000 bytes go out as 65535 and then 4465. A count of 0 writes nothing
// and succeeds; the first refused piece ends the loop.
BOOL FrontWrite(FRONTPDEV*, const void* pv, LONG cb) {
    const auto* pb = static_cast<const BYTE*>(pv);
    for (LONG done = 0; done < cb;) {
        const LONG n = cb - done < 0xFFFF ? cb - done : 0xFFFF;
        if (!XL__WritePrinter(g_pdev, pb + done, static_cast<USHORT>(n))) return FALSE;
        done += n;
    }
    return TRUE;
}

// A refused open record returns before it is stored, so records_ holds only what was accepted
// here. Without a companion context the whole record is reported as accepted; with one, the
// companion's own result and count go back to the renderer.
BOOL TapRecord(PVOID, PVOID pRecord, DWORD cbRecord, LPDWORD pcbAccepted) {
    const auto* pb = static_cast<const BYTE*>(pRecord);
    if (pb[0] == SR_OPEN && *g_tap.failOpen) return FALSE;
    g_tap.records->push_back(TappedRecord{pb[0], std::string(reinterpret_cast<const char*>(pb), cbRecord)});
    if (*g_tap.context) return g_tap.write(*g_tap.context, pRecord, cbRecord, pcbAccepted);
    *pcbAccepted = cbRecord;
    return TRUE;
}

// Output that arrives while no collecting string is set is dropped but still reported as fully
// written.
BOOL Sink(HANDLE, LPVOID pv, DWORD cb, LPDWORD pcbWritten) {
    if (g_out) g_out->append(static_cast<const char*>(pv), cb);
    if (pcbWritten) *pcbWritten = cb;
    return TRUE;
}

// Gives HV_EnablePDEV, which takes one more argument, the eleven-parameter shape of the
// DrvEnablePDEV table entry.
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR a, ULONG cPat, HSURF* ph, ULONG cjCaps, ULONG* pcaps, ULONG cjDev,
                  DEVINFO* pdi, HDEV hdev, LPWSTR name, HANDLE hPrinter) {
    return HV_EnablePDEV(pdm, a, cPat, ph, cjCaps, pcaps, cjDev, pdi, hdev, name, hPrinter, nullptr);
}

// The table stores one generic function pointer type, so the compiler no longer checks signatures:
// each function must match what its index is called with.
template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

// Enable takes the entry count from the array's size, so a new entry needs no other change.
const DRVFN kTable[] = {
    {INDEX_DrvEnablePDEV, Fn(&EnablePDEV)},          {INDEX_DrvResetPDEV, Fn(&HV_ResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&HV_CompletePDEV)},   {INDEX_DrvDisablePDEV, Fn(&XlDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&HV_EnableSurface)}, {INDEX_DrvDisableSurface, Fn(&HV_DisableSurface)},
    {INDEX_DrvStartDoc, Fn(&HV_StartDoc)},           {INDEX_DrvEndDoc, Fn(&HV_EndDoc)},
    {INDEX_DrvStartPage, Fn(&HV_StartPage)},         {INDEX_DrvSendPage, Fn(&HV_SendPage)},
    {INDEX_DrvEscape, Fn(&HV_Escape)},               {INDEX_DrvRealizeBrush, Fn(&HV_RealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&HV_DitherColor)},
};

}  // namespace

void KernelXl::SetUp() {
    versionDir_ = rx::MapPath(std::u16string_view(kFolder));
    fs::create_directories(versionDir_);
    for (const char* file : {"RUVA6G1.DLL", "RUVAXG1.DLL", "RUVAXF1.DLL", "RUVA6U1.DLL", "RUVA6T1.DLL", "VEDIZOZ.DLL"})
        fs::copy_file(rxtest::BinDir() + "/" + file, versionDir_ + "/" + file, fs::copy_options::overwrite_existing);
    WriteIni("[Overlays]\r\n");
    RXCOMPANIONW companions[] = {{u"RUVAXG1.DLL", u"RUVAXF1.DLL"}};
    ASSERT_TRUE(RxAddPrinterDriverNt4(kPrinter, u"RUVA6G1.DLL", u"RUVA6G1.PPD", u"RUVA6U1.DLL", companions, 1));
    ASSERT_TRUE(RxAddPrinter(u"RX XL NT4 Printer", kPrinter, u"C:\\job.prn", nullptr));
    WCHAR name[] = u"RX XL NT4 Printer";
    ASSERT_TRUE(OpenPrinterW(name, &hPrinter_, nullptr));
    driverPath_ = std::u16string(kFolder) + u"\\RUVA6G1.DLL";
    dataFile_ = std::u16string(kFolder) + u"\\RUVA6G1.PPD";
    // Filled in anew for each test, because the addresses belong to this fixture object. The write
    // function stays null until StartCompanion finds it, and TapRecord does not use it before a
    // context exists.
    g_tap = Tap{&records_, &failOpen_, &context_, nullptr};
    FinCtrl_SetDefaultRecordWriter(TapRecord, nullptr);
}

void KernelXl::TearDown() {
    FinCtrl_SetDefaultRecordWriter(nullptr, nullptr);
    // Has to come before dlclose, since ending the job calls a function inside the library.
    if (context_) EndCompanion();
    if (companion_) dlclose(companion_);
    g_pdev = nullptr;
    if (hPrinter_) ClosePrinter(hPrinter_);
}

// The settings and the front record share one zeroed block, the record directly behind the
// structure and its size in wFrontPdevSize. The sizes agree with each other: at 600 dpi, 8.5 x 11
// inches is 5100 x 6600 pixels, and 21590 x 27940 is the same sheet in hundredths of a millimetre.
// Change paper or resolution together with the rectangles.
std::vector<BYTE> KernelXl::Image() {
    std::vector<BYTE> b(sizeof(RENDERDEVMODE_PCLXL) + FRONTPDEV_SIZE, 0);
    RENDERDEVMODE_PCLXL& r = Rdm(b);
    r.dmPublic.dmSize = 220;
    r.dmPublic.dmDriverExtra = 180;
    r.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
    r.dmPublic.dmPaperSize = 1;
    r.dmPublic.dmCopies = 1;
    r.dmPublic.dmPrintQuality = 600;
    r.dmPublic.dmYResolution = 600;
    r.dmPublic.dmDuplex = DMDUP_SIMPLEX;
    r.dmPublic.dmColor = DMCOLOR_MONOCHROME;
    r.bPageMode = 7;
    r.sZoom = 100;
    r.b30 = 1;
    r.s32 = 1;
    r.b34 = 1;
    r.b35 = 1;
    r.bOverlayMode = 1;
    r.b42 = 0xFF;
    r.bGraphicsMode = XLOUT_VECTOR;
    r.bColorMode = 2;
    r.rcR1 = RECTL{0, 0, 21590, 27940};
    r.rcR1b = r.rcR1;
    r.rcR2 = RECTL{100, 100, 5000, 6500};
    r.rcR3 = r.rcR2;
    r.lPaperWidthPx = 5100;
    r.lPaperLengthPx = 6600;
    r.sEmitFlags = 27;
    r.wProtocolClass = XL_PROTOCOL_2_0;
    r.sPaperId = -1;
    r.sOrientation = -1;
    r.sTrayId = r.sTrayId2 = r.s412 = -1;
    r.b480 = 1;
    r.wFrontPdevSize = FRONTPDEV_SIZE;
    return b;
}

KernelXl::Device KernelXl::Enable(std::vector<BYTE>& image, ULONG cPat, HSURF* phsurf, ULONG cjDevInfo) {
    Device d;
    DRVENABLEDATA ded{};
    ded.iDriverVersion = DDI_DRIVER_VERSION_NT4;
    ded.c = sizeof(kTable) / sizeof(kTable[0]);
    ded.pdrvfn = const_cast<DRVFN*>(kTable);
    d.hdev = rx::gdi::CreateDevice(ded);
    rx::gdi::SetDeviceDriverFiles(d.hdev, driverPath_, dataFile_);
    WCHAR name[] = u"RX XL NT4 Printer";
    d.pdev = static_cast<XLPDEV*>(EnablePDEV(reinterpret_cast<DEVMODEW*>(image.data()), nullptr, cPat, phsurf,
                                             sizeof(d.gi), reinterpret_cast<ULONG*>(&d.gi), cjDevInfo, &d.di, d.hdev,
                                             name, hPrinter_));
    // The engine device already exists here, so the caller still has to pass the result to
    // Disable, which deletes it.
    if (!d.pdev) return d;
    rx::gdi::SetDevicePdev(d.hdev, d.pdev, &d.gi, &d.di);
    HV_CompletePDEV(d.pdev, d.hdev);
    d.hsurf = HV_EnableSurface(d.pdev);
    if (d.hsurf) d.pso = EngLockSurface(d.hsurf);
    // The most recently enabled device becomes the target of FrontWrite. The callback is installed
    // only now, after the surface has been enabled.
    g_pdev = d.pdev;
    d.pdev->core.cb.pfnWrite = FrontWrite;
    return d;
}

// Releases in the reverse order of Enable and skips what was never made, so a half-enabled device
// is accepted. The final reset makes a second call do nothing.
void KernelXl::Disable(Device& d) {
    if (d.pso) EngUnlockSurface(d.pso);
    if (d.hsurf) HV_DisableSurface(d.pdev);
    if (d.pdev) XlDisablePDEV(d.pdev);
    if (d.hdev) rx::gdi::DeleteDevice(d.hdev);
    if (g_pdev == d.pdev) g_pdev = nullptr;
    d = Device{};
}

void KernelXl::WriteIni(const std::string& text) { rxtest::WriteFile(versionDir_ + "/RUVA6G1.INI", text); }

void KernelXl::WriteWindowsFile(const std::u16string& path, const std::string& bytes) {
    const std::string p = rx::MapPath(std::u16string_view(path));
    fs::create_directories(fs::path(p).parent_path());
    rxtest::WriteFile(p, bytes);
}

// The library is loaded once and kept until TearDown, so a test can run several jobs. The write
// function is looked up before context_ is set, because a non-null context is what makes TapRecord
// forward.
void KernelXl::StartCompanion() {
    if (!companion_) companion_ = dlopen((rxtest::BinDir() + "/RUVAXF1.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(companion_, nullptr) << dlerror();
    auto start = reinterpret_cast<PFN_StartDoc>(dlsym(companion_, "_DrvSplStartDoc"));
    g_tap.write = reinterpret_cast<PFN_Write>(dlsym(companion_, "_DrvSplWritePrinter"));
    ASSERT_TRUE(start && g_tap.write);
    // Static, so the string g_out points to outlives this call; it is cleared so that each job
    // starts empty.
    static std::string out;
    out.clear();
    g_out = &out;
    context_ = start(hPrinter_, 1, Sink);
    ASSERT_NE(context_, nullptr);
}

std::string KernelXl::EndCompanion() {
    if (context_) {
        auto close = reinterpret_cast<PFN_Close>(dlsym(companion_, "_DrvSplClose"));
        close(context_);
        context_ = nullptr;
    }
    // Read after the close call, with g_out still set during it, so that anything written while
    // closing is included. Calling again without a new start gives an empty string.
    std::string s = g_out ? *g_out : std::string();
    g_out = nullptr;
    return s;
}

// Joins the payloads in arrival order, skipping the 4 bytes in front of each: a 10-byte data
// record adds 6 bytes.
std::string KernelXl::DataStream() const {
    std::string s;
    for (const TappedRecord& r : records_)
        if (r.bType == SR_DATA) s += r.bytes.substr(4);
    return s;
}

// Gives the first record of the type, or null. The pointer leads into records_, so it may dangle
// once another record is tapped.
const TappedRecord* KernelXl::Find(BYTE bType) const {
    for (const TappedRecord& r : records_)
        if (r.bType == bType) return &r;
    return nullptr;
}
