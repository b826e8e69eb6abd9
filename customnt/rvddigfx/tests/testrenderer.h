// The test renderer built twice by the tests (RUVA5G2.DLL with the "VRDH"
// PDEV tag, RUVAXG2.DLL without): it keeps the FRONTPDEV copy, exchanges the
// service tables, calls the front's callbacks the way a renderer does and
// records every DDI call, service call and output byte in its PDEV.
#pragma once

#include <string>
#include <vector>

#include "rx/winddi.h"
#include "vqcmn/frontpdev.h"

#define TESTRENDERER_XL_TAG 0x524C5854u   // "TXLR"

struct TESTPDEV {
    DWORD dwTag;                      // "VRDH" (PCL 5e) or "TXLR"
    BYTE abImage[RENDERDEVMODE_PCL5_SIZE];
    BYTE abFront[FRONTPDEV_SIZE];     // the FRONTPDEV copy
    HANDLE hPrinter;
    FRONTCALLBACKS cb;                // PCL 5e table as received
    FRONTCALLBACKSXL cbXL;            // PCL XL table as received
    BOOL bHeaderDone;
    std::vector<ULONG> calls;         // DDI indices in call order
    std::vector<std::string> services;  // service names in call order
    std::string out;                  // bytes of the raw-write service
    BOOL bFailWrites;                 // raw write answers 0
    ULONG ulLastEscape;
    DWORD dwTagEnd;                   // "VRDH" again (PCL 5e)

    FRONTPDEV* front() { return reinterpret_cast<FRONTPDEV*>(abFront); }
    RENDERDEVMODE* image() { return reinterpret_cast<RENDERDEVMODE*>(abImage); }
};

// Process-wide state of one loaded test renderer (reset when it is unloaded).
struct TESTRENDERERSTATS {
    int cEnableDriver;   // DrvEnableDriver calls since the load
    int cLivePdevs;
};

// Export of the test renderers: their statistics.
using PFN_RxTestRendererStats = TESTRENDERERSTATS* (*)();

// Environment variable: when "1", the next DrvEnablePDEV answers null.
#define TESTRENDERER_FAIL_ENV "RX_TESTRENDERER_FAIL_ENABLE"
