// Test renderer images for the graphics image's binding: built as
// RUVA5G1.DLL (with DrvEnableDriver) and as RUVAXG1.DLL without it
// (TESTRENDERER_NO_ENABLE). DrvEnablePDEV answers a PDEV unless told to
// refuse (RxtRefusePdev, or RXT_REFUSE_PDEV in the environment).
#include <cstdlib>

#include "rx/winddi.h"

namespace {

bool g_refuse = false;
int g_pdevs = 0;
int g_enableDriverCalls = 0;
ULONG g_engineVersion = 0;

#ifndef TESTRENDERER_NO_ENABLE
DHPDEV EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR, HANDLE) {
    if (g_refuse || std::getenv("RXT_REFUSE_PDEV")) return nullptr;
    ++g_pdevs;
    return reinterpret_cast<DHPDEV>(new int(g_pdevs));
}

void DisablePDEV(DHPDEV d) {
    --g_pdevs;
    delete reinterpret_cast<int*>(d);
}

void Private63() {}
void Private64() {}

DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(EnablePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DisablePDEV)},
    {63, reinterpret_cast<PFN>(Private63)},
    {64, reinterpret_cast<PFN>(Private64)},
};
#endif

}  // namespace

#ifndef TESTRENDERER_NO_ENABLE
RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG, DRVENABLEDATA* pded) {
    ++g_enableDriverCalls;
    g_engineVersion = iEngineVersion;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof g_table / sizeof g_table[0];
    pded->pdrvfn = g_table;
    return TRUE;
}
#endif

RX_EXPORT void RxtRefusePdev(BOOL refuse) { g_refuse = refuse != 0; }
RX_EXPORT int RxtLivePdevs() { return g_pdevs; }
RX_EXPORT int RxtEnableDriverCalls() { return g_enableDriverCalls; }
RX_EXPORT ULONG RxtEngineVersion() { return g_engineVersion; }
