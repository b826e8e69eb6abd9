// Raster row compression of the PCL 5e writer: the row encoders of PCL
// compression methods 2 (TIFF PackBits) and 3 (delta row), the chooser
// between them, and the block writer that gathers rows into adaptive
// compression (method 5) blocks.
//
// The block writer does not know the renderer's device record: it sends
// through a RASTERSINK that the renderer fills with its command emitters
// (compression method, transfer by row, end raster) and its raw write.
#pragma once

#include "rx/wintypes.h"

// Each of the two row buffers, the coding buffer and the block buffer.
#define RASTER_BUFSIZE 65536u
// An adaptive block is kept below this many bytes (0x7FF0).
#define RASTER_BLOCKCAP 32752u
// Longest row the block writer accepts, in bytes; a longer row is refused
// (the caller splits its transfer into narrower pieces).
#define RASTER_MAXROW RASTER_BUFSIZE
// Widest row in pixels that fits a row buffer at one bit per pixel.
#define RASTER_MAXPIXELS (RASTER_MAXROW * 8u)

// Room an encoder may need for a row of n bytes. PackBits codes every pair
// of equal bytes as a run, so a row of one literal byte and a pair after
// another grows by a third.
#define PACKBITS_MAXOUT(n) ((n) + ((n) + 2u) / 3u + 1u)
#define DELTAROW_MAXOUT(n) ((n) + (n) / 4u + 2u)

// Row codings inside an adaptive block.
#define RASTER_CODE_NONE 0
#define RASTER_CODE_PACKBITS 2
#define RASTER_CODE_DELTA 3
#define RASTER_CODE_DUPLICATE 5
// Compression method of an adaptive block.
#define RASTER_METHOD_ADAPTIVE 5

// Where the block writer sends its commands and bytes. Every callback gets
// pdev back. The command callbacks write `ESC*b%dM`, `ESC*b%dW` and
// `ESC*rB`; pfnWrite sends the data bytes.
struct RASTERSINK {
    PVOID pdev;
    BOOL (*pfnCompressionMethod)(PVOID pdev, INT iMethod);
    BOOL (*pfnTransferByRow)(PVOID pdev, INT cBytes);
    BOOL (*pfnWrite)(PVOID pdev, const BYTE* pb, DWORD cb);
    INT (*pfnEndRaster)(PVOID pdev);
};

// Raster row state: one per device record, reset by every transfer.
struct RASTERSTATE {
    INT bFirstRow;         // 1 until the first row of a transfer is coded
    INT bLastDup;          // the block's last entry is a duplicate-row entry
    WORD iSeed;            // row buffer holding the previous (seed) row
    WORD iCur;             // row buffer receiving the next row
    DWORD cbBlockCap;      // RASTER_BLOCKCAP
    DWORD cbBlock;         // bytes in the pending block; 0 = none pending
    BYTE abRow[2][RASTER_BUFSIZE];
    BYTE abCode[RASTER_BUFSIZE];
    BYTE abBlock[RASTER_BUFSIZE];
};

// Starts a transfer: first row, buffer indices 0, no pending block.
void ResetRasterState(RASTERSTATE* prs);
// The buffer for the next row, the previous row, and the swap after a row.
BYTE* RasterCurrentRow(RASTERSTATE* prs);
BYTE* RasterSeedRow(RASTERSTATE* prs);
void SwapRasterRows(RASTERSTATE* prs);

// Codes one row of cb bytes against its seed (ignored for the first row)
// and appends it to the pending block or sends it. FALSE when the row is
// longer than RASTER_MAXROW (nothing is written then) or the sink fails.
BOOL CompressRaster(RASTERSINK* psink, RASTERSTATE* prs, const BYTE* pbSeed, const BYTE* pbRow, DWORD cb);
// Sends the pending block, then `ESC*rB`; returns the end-raster result.
INT EndCompressRaster(RASTERSINK* psink, RASTERSTATE* prs);

// PackBits. The output needs PACKBITS_MAXOUT(cb) bytes; results are the
// number of bytes written. The Invert forms complement every data byte.
DWORD TIFFofPackBits(const BYTE* pbSrc, BYTE* pbOut, DWORD cb);
DWORD TIFFofPackBitsInvert(const BYTE* pbSrc, BYTE* pbOut, DWORD cb);
DWORD Tiff_PackBits(BYTE* pbOut, const BYTE* pbSrc, DWORD cb, INT bInvert);
DWORD PackData(BYTE* pbOut, const BYTE* pbSrc, DWORD cb);
DWORD PackDataInvert(BYTE* pbOut, const BYTE* pbSrc, DWORD cb);
// PackBits header for the next segment of the bytes p (cRemain left).
signed char __CheckData(const BYTE* p, DWORD cRemain);

// Delta row (method 3) against the seed. The output needs
// DELTAROW_MAXOUT(cb) bytes. A row equal to its seed gives 0 bytes.
DWORD DeltaRowCompress(BYTE* pbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, INT bInvert);
// The text stamp's form: every replacement byte complemented.
DWORD CompressDeltaRow(BYTE* pbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, INT bInvert);

// 0 (unencoded), 2 (PackBits) or 3 (delta row) for a row of cb bytes.
INT choosemode(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed);

// Bounded forms of the encoders: they write at most cbOut bytes and return
// (DWORD)-1 when the coded row would not fit.
#define RASTER_NOFIT 0xFFFFFFFFu
DWORD PackBitsBounded(BYTE* pbOut, DWORD cbOut, const BYTE* pbSrc, DWORD cb, BOOL bInvert);
DWORD DeltaRowBounded(BYTE* pbOut, DWORD cbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, BOOL bInvert);
// Counts of the chooser: bytes equal to the seed at the same place (S)
// and bytes equal to the byte before them (R).
void RasterRowCounts(const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, DWORD* pcSame, DWORD* pcRepeat);
