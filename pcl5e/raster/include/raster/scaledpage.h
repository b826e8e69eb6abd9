// A raster page laid out at a scale (pages per sheet, a zoom), scaled into
// its place on the sheet and halftoned once: the renderers' band output
// hands the rows of the page the engine drew (in colour, or one bit a dot)
// to one pass per page, which sends the scaled, halftoned rows back in
// blocks at their place on the sheet. Both renderers' raster output lays
// out its pages with it.
#pragma once

#include "rx/winddi.h"
#include "rx/wintypes.h"

// The first and last bytes of pb[0, cb) that are not white (0xFF); FALSE
// when all are.
BOOL ScanSkipArea(const BYTE* pb, LONG cb, LONG* piFirst, LONG* piLast);

struct SCALEDPAGE;

// Sends one block of scaled rows: a one-bit surface (0 ink, 1 paper) of
// pso->sizlBitmap rows and dots whose top left dot lies at ptlAt on the
// sheet. FALSE fails the pass.
typedef BOOL (*PFN_SENDSCALEDROWS)(PVOID pvContext, SURFOBJ* pso, POINTL ptlAt);

struct SCALEDPAGESETUP {
    LONG cxPage, cyPage;         // the page image's dots
    LONG lScale;                 // 1/10000, above 0
    POINTL ptlOrigin;            // where the page's dot (0, 0) lies on the sheet
    LONG cxSheet, cySheet;       // the sheet's dots [0, cx) x [0, cy) that take the page
    const BYTE* pbThresholds;    // 8 x 8, rows top to bottom: a dot is ink where its gray is below
    BYTE bInk;                   // the darkness of full ink (255; less prints the marks lighter)
    PFN_SENDSCALEDROWS pfnSend;
    PVOID pvContext;
};

// A new pass for a page image (see scaledpage.cpp); NULL when memory is
// short. A page that lands wholly off the sheet sends nothing.
SCALEDPAGE* ScaledPageBegin(const SCALEDPAGESETUP* pSetup);
// The page rows [top, top + cy), the first cy rows of pso (24 bits a dot,
// blue, green, red; or one bit, 0 ink). Rows come in order, each once; the
// rows that reach the page's last one send what is still waiting. FALSE when
// pso is not a band of the page or a send fails.
BOOL ScaledPageRows(SCALEDPAGE* pPage, const SURFOBJ* pso, LONG top, LONG cy);
// Frees the pass (NULL is ignored).
void ScaledPageFree(SCALEDPAGE* pPage);
