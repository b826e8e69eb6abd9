// Text stamp drawing: the bitmap, halftone and compression contexts and
// the routines of the stamp (see stamp.cpp).
#pragma once

#include <vector>

#include "pcl5e/gsrd.h"
#include "pcl5e/pcl5api.h"
#include "raster/halftone.h"

// The stamp bitmap: 1 bit per pixel, rows top first, 1 = text.
struct WTMBITMAP {
    LONG cx = 0;          // width, a multiple of 128
    LONG cy = 0;          // rows
    DWORD cbRow = 0;
    std::vector<BYTE> bits;
};

// Halftone context: state, the 8-bit row, the two 1-bit rows by parity.
struct WTMHALFTONE {
    std::vector<VHSTATE> state;
    std::vector<BYTE> gray;
    std::vector<BYTE> rows[2];
    DWORD cx = 0;
    LONG cRowsDone = 0;
    BYTE bInk = 0;        // 255 - tone
};

// Compression state of method 5 blocks.
struct COMPINFO2 {
    BOOL bFirst = TRUE;   // next row goes with method 2
    DWORD cbPending = 0;
    DWORD cbRow = 0;
    DWORD iParity = 0;
    std::vector<BYTE> buf;    // the block being gathered
    std::vector<BYTE> seed;   // previous row (zero after a flush)
};

LONG sin_angle(LONG a);
LONG cos_angle(LONG a);
BOOL WtmWritePrinter(GSRD* pGsrd, const void* pv, DWORD cb);
BOOL uni_write_command(GSRD* pGsrd, LPCWSTR pwsz);
BOOL wtm_init_comp_command(GSRD* pGsrd, const RECTL* prcl);
BOOL wtm_finish_comp_command(GSRD* pGsrd);
BOOL init_compinfo2(COMPINFO2* pci, DWORD cbRow);
BOOL image_compress2(GSRD* pGsrd, COMPINFO2* pci, const BYTE* pbRow, DWORD cbRow);
BOOL finish_compinfo2(GSRD* pGsrd, COMPINFO2* pci);
BOOL init_wtm_halftone(WTMHALFTONE* pht, BYTE bTone, SHORT sFlag, DWORD cx);
void free_wtm_halftone(WTMHALFTONE* pht);
BOOL wtm_dump(GSRD* pGsrd, WTMHALFTONE* pht, COMPINFO2* pci, DWORD cx, LONG cRows, const BYTE* pbBits,
              DWORD cbStride);
BOOL wtm_dump_main(GSRD* pGsrd, const WTMBITMAP* pbm, LONG x, LONG y, BYTE bTone, SHORT sFlag);
void make_logfont(const BYTE* pParams, PVOID pUnused, SHORT sResolution, LONG lScale, LOGFONTW* plf);
BOOL draw_stamp(WTMBITMAP* pbm, const BYTE* pParams, const LOGFONTW* plf, const RECTL* prcl,
                const RENDERDEVMODE_PCL5* prdm, SHORT sResolution, LONG lScale);
BOOL make_wtmbitmap(const WTMPLACE* pPlace, WTMBITMAP* pbm);
void free_wtmbitmap(WTMBITMAP* pbm);
BOOL wtm_print(const BYTE* pParams, const WTMPLACE* pPlace, const WTMDEVICE* pDevice, WTMBITMAP* pbm,
               const RENDERDEVMODE_PCL5* prdm);
void wtm_thumbnail(const RENDERDEVMODE_PCL5* prdm, const NUPLAYOUT* pnup, LONG iCell, WTMPLACE* pPlace);
