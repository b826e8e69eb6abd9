/*
 * Drives the renderer through its driver entry table without a spooler behind it, catching the
 * spool records in memory. SetUp installs Tap as the record writer, Image gives a settings block
 * to adjust, and Enable takes a device from that block to a locked surface. Records that Tap
 * stores are read back through DataStream and Types. The callbacks reach the fixture through
 * file-scope pointers, so one fixture is served at a time, and devices are to be disabled before
 * TearDown closes the printer handle they were given.
 */
#include "device_fixture.h"

#include <cstddef>
#include <cstring>

#include "gdiint.h"
#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xlwriter.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

namespace {

XLPDEV* g_pdev = nullptr;   // the device of the minimal front

// The count goes down as a USHORT, so longer writes are split: 70000 bytes go as 65535 and then
// 4465. A failure stops the loop, but the pieces before it stay written.
BOOL FrontWrite(FRONTPDEV*, const void* pv, LONG cb) {
    const auto* pb = static_cast<const BYTE*>(pv);
    for (LONG done = 0; done < cb;) {
        const LONG n = cb - done < 0xFFFF ? cb - done : 0xFFFF;
        if (!XL__WritePrinter(g_pdev, pb + done, static_cast<USHORT>(n))) return FALSE;
        done += n;
    }
    return TRUE;
}

// These three point at fixture members between SetUp and TearDown and are null otherwise, so a
// test can change a limit or refusal while a job runs.
long* g_pLimit = nullptr;
BYTE* g_pRefuseType = nullptr;
DWORD* g_pRefuseError = nullptr;

BOOL Tap(PVOID pContext, PVOID pRecord, DWORD cbRecord, LPDWORD pcbAccepted) {
    auto* self = static_cast<std::pair<std::vector<TappedRecord>*, bool*>*>(pContext);
    const auto* pb = static_cast<const BYTE*>(pRecord);
    if (pb[0] == SR_OPEN && *self->second) return FALSE;
    // Type 0 switches this refusal off. A record refused here is not stored.
    if (g_pRefuseType && *g_pRefuseType != 0 && pb[0] == *g_pRefuseType) {
        SetLastError(*g_pRefuseError);
        return FALSE;
    }
    // A negative limit means no limit. The first 4 bytes of a record are not counted: with a limit
    // of 10, 6 bytes of data leave 4, and a following 5 are refused with the 4 still left.
    if (pb[0] == SR_DATA && g_pLimit && *g_pLimit >= 0) {
        if (static_cast<long>(cbRecord - 4) > *g_pLimit) return FALSE;
        *g_pLimit -= static_cast<long>(cbRecord - 4);
    }
    self->first->push_back(TappedRecord{pb[0], std::string(reinterpret_cast<const char*>(pb), cbRecord)});
    // The PCL XL overlay check is answered as the interpreter answers it.
    if (pb[0] == SR_STAMPSETTINGS && pb[1] == SR_OVLCHECK_HEADER && cbRecord == sizeof(SPOOLREC_OVLCHECK)) {
        WCHAR path[SR_PATH_CCH];
        // The size test above guarantees the whole path field is there to copy.
        std::memcpy(path, pb + offsetof(SPOOLREC_OVLCHECK, wszPath), sizeof path);
        path[SR_PATH_CCH - 1] = 0;
        // The record was stored before this answer, so a refused check still shows up in Types.
        if (fni_OvlCanCreate(path) != 1) return FALSE;
    }
    *pcbAccepted = cbRecord;
    // While a refusal type is set, an accepted record wipes the last error, so the refusal's code
    // survives only until the next record is accepted.
    if (g_pRefuseType && *g_pRefuseType != 0) SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::pair<std::vector<TappedRecord>*, bool*> g_tap;

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR a, ULONG cPat, HSURF* ph, ULONG cjCaps, ULONG* pcaps, ULONG cjDev,
                  DEVINFO* pdi, HDEV hdev, LPWSTR name, HANDLE hPrinter) {
    // The table entry has eleven parameters; the renderer's function takes a twelfth, passed as
    // null.
    return HV_EnablePDEV(pdm, a, cPat, ph, cjCaps, pcaps, cjDev, pdi, hdev, name, hPrinter, nullptr);
}

template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

const DRVFN kTable[] = {
    {INDEX_DrvEnablePDEV, Fn(&EnablePDEV)},         {INDEX_DrvResetPDEV, Fn(&HV_ResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&HV_CompletePDEV)},  {INDEX_DrvDisablePDEV, Fn(&XlDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&HV_EnableSurface)}, {INDEX_DrvDisableSurface, Fn(&HV_DisableSurface)},
    {INDEX_DrvStartDoc, Fn(&HV_StartDoc)},           {INDEX_DrvEndDoc, Fn(&HV_EndDoc)},
    {INDEX_DrvStartPage, Fn(&HV_StartPage)},         {INDEX_DrvSendPage, Fn(&HV_SendPage)},
    {INDEX_DrvStartBanding, Fn(&HV_StartBanding)},   {INDEX_DrvNextBand, Fn(&HV_NextBand)},
    {INDEX_DrvEscape, Fn(&HV_Escape)},             {INDEX_DrvRealizeBrush, Fn(&HV_RealizeBrush)},
};

}  // namespace

DRVENABLEDATA XlDevice::Table() {
    DRVENABLEDATA d{};
    d.iDriverVersion = DDI_DRIVER_VERSION_NT4;
    d.c = sizeof(kTable) / sizeof(kTable[0]);
    d.pdrvfn = const_cast<DRVFN*>(kTable);
    return d;
}

void XlDevice::SetUp() {
    XlPrinter::SetUp();
    WCHAR name[32] = {};
    std::memcpy(name, kDevice, std::char_traits<char16_t>::length(kDevice) * sizeof(WCHAR));
    ASSERT_TRUE(OpenPrinterW(name, &hPrinter_, nullptr));
    g_tap = {&records_, &failOpen_};
    g_pLimit = &dataLimit_;
    g_pRefuseType = &refuseType_;
    g_pRefuseError = &refuseError_;
    FinCtrl_SetDefaultRecordWriter(Tap, &g_tap);
}

void XlDevice::TearDown() {
    FinCtrl_SetDefaultRecordWriter(nullptr, nullptr);
    g_pdev = nullptr;
    g_pLimit = nullptr;
    g_pRefuseType = nullptr;
    g_pRefuseError = nullptr;
    if (hPrinter_) ClosePrinter(hPrinter_);
    XlPrinter::TearDown();
}

std::vector<BYTE> XlDevice::Image() {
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
    // Leaves 100 dots on each side of the 5100 by 6600 page set below.
    r.rcR2 = RECTL{100, 100, 5000, 6500};
    r.rcR3 = r.rcR2;
    // At 600 dots per inch this is 8.5 by 11 inches, the same sheet as 21590 by 27940 hundredths
    // of a millimetre.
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

XlDevice::Device XlDevice::Enable(std::vector<BYTE>& image, bool bFront) {
    Device d;
    const DRVENABLEDATA ded = Table();
    d.hdev = rx::gdi::CreateDevice(ded);
    WCHAR name[32] = {};
    std::memcpy(name, kDevice, std::char_traits<char16_t>::length(kDevice) * sizeof(WCHAR));
    d.pdev = static_cast<XLPDEV*>(EnablePDEV(reinterpret_cast<DEVMODEW*>(image.data()), nullptr, 0, nullptr,
                                             sizeof(d.gi), reinterpret_cast<ULONG*>(&d.gi), sizeof(d.di), &d.di,
                                             nullptr, name, hPrinter_));
    // The result still carries hdev here, which Disable deletes.
    if (!d.pdev) return d;
    rx::gdi::SetDevicePdev(d.hdev, d.pdev, &d.gi, &d.di);
    HV_CompletePDEV(d.pdev, d.hdev);
    d.hsurf = HV_EnableSurface(d.pdev);
    if (d.hsurf) d.pso = EngLockSurface(d.hsurf);
    if (bFront) {
        g_pdev = d.pdev;
        d.pdev->core.cb.pfnWrite = FrontWrite;
    }
    return d;
}

// Undoes Enable in reverse, skipping steps that were not reached.
void XlDevice::Disable(Device& d) {
    if (d.pso) EngUnlockSurface(d.pso);
    if (d.hsurf) HV_DisableSurface(d.pdev);
    if (d.pdev) XlDisablePDEV(d.pdev);
    if (d.hdev) rx::gdi::DeleteDevice(d.hdev);
    if (g_pdev == d.pdev) g_pdev = nullptr;
    d = Device{};
}

std::string XlDevice::DataStream() const {
    std::string s;
    // Joins the data in the order it was accepted, without the 4 leading bytes of each record.
    for (const TappedRecord& r : records_)
        if (r.bType == SR_DATA) s += r.bytes.substr(4);
    return s;
}

std::vector<BYTE> XlDevice::Types() const {
    std::vector<BYTE> v;
    for (const TappedRecord& r : records_) v.push_back(r.bType);
    return v;
}
