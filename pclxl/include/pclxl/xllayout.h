// The layouts of the PCL XL renderer (pclxl/layout): N-up and booklet cells
// (nup.cpp), page scaling and the poster tiles (scale.cpp). They compute the
// scale and origin the device transform applies and draw the sheet
// decorations in sheet coordinates.
#pragma once

#include "pclxl/xlpdev.h"

// The most cells a sheet holds (the page-order table) and the most tiles.
#define NUP_MAX_CELLS 256u

// ---- N-up --------------------------------------------------------------------------------

// Columns x rows of the image (0 counts as 1), in a wide type.
ULONG NupCellCount(const RENDERDEVMODE_PCLXL* prdm);
// TRUE when the N-up layout of the image has at most 256 cells, a positive
// logical page and a usable cell area above 0.
BOOL bNupLayoutUsable(const RENDERDEVMODE_PCLXL* prdm, USHORT usPageOrientation);

USHORT AdjustThumbnailOrientation(USHORT usOrientation, BYTE bFlag);
DWORD GetScaling(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* prdm, USHORT usPageOrientation,
                 USHORT usSheetOrientation, ULONG* pulCellSize, ULONG* pulUsableSize);
// FALSE only when the cell table cannot be had.
BOOL InitThumbnail(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* prdm, USHORT usPageOrientation, ULONG ulPageCounter);
void GetThumbnailRect(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* prdm, USHORT usPageOrientation,
                      ULONG ulPageCounter);
void AdjustPageOffset(const RENDERDEVMODE_PCLXL* prdm, ULONG ulUsableW, ULONG ulUsableH, ULONG ulImageW,
                      ULONG ulImageH, USHORT* pusOffX, USHORT* pusOffY);
USHORT GetCellIndex(ULONG ulPage, BYTE bOrder, BYTE bColumns, BYTE bRows, USHORT usSheetOrientation);
void Nup_GetPageOrigin(const NUPSTATE* pns, BYTE bOrder, ULONG ulPage, BYTE bColumns, BYTE bRows, POINTL* pptl);
BOOL IsFirstThumbnailPage(ULONG ulPage, ULONG ulCells);
BOOL IsLastThumbnailPage(ULONG ulPage, ULONG ulCells);
ULONG GetThumbnailPage(ULONG ulPage, ULONG ulCells);
ULONG GetMediaPageFromLayout(ULONG n, ULONG ulCells);
void FreeThumbnail(NUPSTATE* pns);
// Hands the old state's table to the new state (the old one no longer owns it).
void ResetThumbnail(NUPSTATE* pnsNew, NUPSTATE* pnsOld, RENDERDEVMODE_PCLXL* pNewRdm,
                    const RENDERDEVMODE_PCLXL* pOldRdm, ULONG ulOldPageCounter, USHORT usNewPageOrientation,
                    BOOL bPagesOutput, BYTE bSetUp);
BOOL DrawThumbnailBorders(XLPDEV* pdev);
BOOL DrawThumbnailFrame(XLPDEV* pdev);
BOOL DrawThumbnailGrid(XLPDEV* pdev);
BOOL DrawThumbnailLogicalPage(XLPDEV* pdev);
BOOL DrawThumbnailShadow(XLPDEV* pdev);

// ---- page scaling --------------------------------------------------------------------------

LONG Scale_GetPageScale(const RENDERDEVMODE_PCLXL* prdm);
BOOL Scale_AdjustPageOrigin(const RENDERDEVMODE_PCLXL* prdm, LONG lScale, POINTL* pptl);
BOOL Scale_DrawPageBorder(const RENDERDEVMODE_PCLXL* prdm, LONG lScale, const POINTL* pptl, XLPDEV* pdev);
BOOL Scale_Reset(RENDERDEVMODE_PCLXL* pNew, const RENDERDEVMODE_PCLXL* pOld, BOOL bCarry);

// ---- poster --------------------------------------------------------------------------------

BOOL InitPosterPrint(POSTERSTATE* pps, const RECTL* prcl, const LONG* plSize);
// The poster scale (1/10000), 0 when the grid cannot be laid out.
LONG GetPosterLayoutDivisor(const SIZEL* pArea, const SIZEL* pPage, BYTE bMode, LONG lOverlap, LONG lPercent,
                            ULONG* pulColumns, ULONG* pulRows);
// FALSE (state without tiles) when the grid cannot be laid out or needs
// more than 255 tiles.
BOOL SetPosterPageLayout(POSTERSTATE* pps, const SIZEL* pPage, const SIZEL* pArea, BYTE bMode, LONG lOverlap,
                         LONG lPercent);
BOOL GetPosterPageOrigin(const POSTERSTATE* pps, POINTL* pptl, BOOL bLandscape);
LONG GetPosterRealScaling(const POSTERSTATE* pps);
BOOL ResetPosterPrint(POSTERSTATE* pNew, const POSTERSTATE* pOld, RENDERDEVMODE_PCLXL* pNewRdm,
                      const RENDERDEVMODE_PCLXL* pOldRdm, BOOL bCarry1, BOOL bCarry2, LONG lOldResolution);
// The poster's sizes from the image (landscape exchanged): the area, the
// printable rectangle of the sheet (144), and the page, the printable
// rectangle of the logical page (128) that the tiles cover.
void PosterSizes(const RENDERDEVMODE_PCLXL* prdm, SIZEL* pArea, SIZEL* pPage);

void vGetPageSIZEL(SIZEL* psz, const RECTL* prcl, BOOL bLandscape);
void vGetPaperSIZEL(SIZEL* pszOut, const SIZEL* pszIn, BOOL bLandscape);
void vCopyRECTtoRECTL(RECTL* pDest, const RECTL* pSrc);
