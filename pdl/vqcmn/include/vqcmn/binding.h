// The process-wide binding record of each renderer kind: the loaded
// library, its use count, its DDI table and the two exchanged tables.
#pragma once

#include "rx/winddi.h"
#include "vqcmn/frontpdev.h"

#define RENDERER_ENTRY_SLOTS 91   // DDI indices 0 .. 90

struct RENDERERBINDING {
    LPCWSTR pszFileName;            // u"RUVA5G2.DLL" or u"RUVAXG2.DLL"
    BOOL bPcl5;
    HMODULE hModule;                // null while not loaded
    USHORT cUse;                    // enabled PDEVs bound to this renderer
    DRVENABLEDATA ded;              // filled by the renderer's DrvEnableDriver
    PFN apfn[RENDERER_ENTRY_SLOTS];  // entry table by DDI index (null: absent)
    RENDERSERVICES svc;             // PCL 5e services
    RENDERSERVICESXL svcXL;         // PCL XL services
    FRONTCALLBACKS cb;              // PCL 5e callback table
    FRONTCALLBACKSXL cbXL;          // PCL XL callback table
};

// The record of one renderer kind.
RENDERERBINDING* pGetRendererBinding(BOOL bPcl5);
// (Binding and unbinding are serialised by vLockBindings, vqcmn/runtime.h.)
// Fills the entry table from the DRVENABLEDATA (the forwarded indices, the
// private 89 and 90, and 17 and 31, which are kept but never called).
void vLookupRendererEntries(RENDERERBINDING* pb);
