// The graphics library's front end services: the output stream and its
// router, the capture buffers and files, the text writers, the renderer
// binding (service wrappers, entry lookup), the page geometry and the job
// and page control with the drawing pre-hooks.
//
// Every function taking a FRONTPDEV* answers 0 (or does nothing) for a null
// record. Results are 1/0 in the DDK manner.
#pragma once

#include <cstdarg>

#include "rx/winddi.h"
#include "rx/wintypes.h"
#include "vqcmn/frontpdev.h"
#include "vqcmn/runtime.h"

// ---- memory (movable global memory, locked while in use) ---------------------------------

// Zero-filled block, or null.
void* pvFrontAlloc(SIZE_T cb);
// Frees a block of pvFrontAlloc; nothing for null.
void vFrontFree(void* pv);

// ---- output stream (4,092-byte buffer in the FRONTPDEV) ---------------------------------

// Buffered write; nothing for a null record, null bytes or length 0.
void StreamWrite(FRONTPDEV* pfp, const void* pv, LONG cb);
BOOL bStreamWriteBytes(FRONTPDEV* pfp, const void* pv, LONG cb);
// Hands the buffered bytes to RouteOutput and empties the buffer.
void vStreamFlush(FRONTPDEV* pfp);
// Formats one piece (at most 255 bytes; a longer result is cut to 255 and
// reported through the debug output) and writes it; returns the length written.
INT vStreamPrintf(FRONTPDEV* pfp, const char* pszFormat, ...);
// The front's own formatter: %s %c %d %l %u %x %X %b %f and %<other>; no
// widths. Writes at most cchOut - 1 characters and a terminating zero; returns
// the length of the whole result (which may exceed what was written).
INT cchFormatV(char* pOut, INT cchOut, const char* pszFormat, va_list ap);
INT cchFormat(char* pOut, INT cchOut, const char* pszFormat, ...);
// UTF-8 of the text written byte by byte; nothing for a null text or flag 0.
void vWriteUtf8Text(FRONTPDEV* pfp, LPCWSTR pText, INT iFlag);
// "@PJL SET DRIVERJOBID = \"%s\"\n" when the job identifier (JOBDATA 1712) is set.
BOOL bWriteDriverJobId(FRONTPDEV* pfp);
// The universal exit language sequence: ESC "%-12345X".
BOOL bWriteUel(FRONTPDEV* pfp);
// The driver's information that the forms page checks a form file for: a
// PCL XL Comment operator (ubyte array, uint16 length, the text, CommentData,
// Comment) of the text "key=value;" of each row of the table, up to the row
// with an empty key and at most DRIVERINFO_TEXT_MAX characters. bQuoted makes
// it fit a quoted string, which a '"' (0x22) would end: a '"' of the text
// becomes '\'', and a text whose length byte would be 0x22 ends in one ';'
// more. pOut holds DRIVERINFO_COMMENT_MAX bytes; returns the length written.
#define DRIVERINFO_TEXT_MAX 255
#define DRIVERINFO_COMMENT_MAX (DRIVERINFO_TEXT_MAX + 7)
struct DRIVERINFO;
INT cbDriverInfoComment(const DRIVERINFO* pRows, BOOL bQuoted, BYTE* pOut);
// The job's driver information as the PCL XL information comment (callback
// slot 6 of the PCL XL table).
void vCbWriteXLInfo(FRONTPDEV* pfp);
// The same information for a PCL 5e form: inside an HP-GL/2 comment,
// ESC "%0BCO\"" ... "\";" ESC "%0A", which prints nothing.
void vWriteFormInfoPcl5(FRONTPDEV* pfp);

// ---- routing and capture ------------------------------------------------------------------

void RouteOutput(FRONTPDEV* pfp, const BYTE* pb, DWORD cb);
void vCaptureBytes(FRONTPDEV* pfp, const BYTE* pb, DWORD cb);
void vFlushCaptureBuffer(FRONTPDEV* pfp);
void vCaptureFaxBytes(FRONTPDEV* pfp, const BYTE* pb, DWORD cb);
void vFlushFaxCapture(FRONTPDEV* pfp);
void vAllocCaptureBuffer(FRONTPDEV* pfp);
void vFreeCaptureBuffer(FRONTPDEV* pfp);
void vFreeFaxCapture(FRONTPDEV* pfp);
// Marks the job's output as lost (a write or capture failed): DrvSendPage
// and DrvEndDoc then answer FALSE. bOutputFault reads the mark. The first
// loss keeps the system's reason the failed call left (a full disk), which
// dwOutputFaultError gives: that of a refusal (below) for a refused job, 0
// when no reason was given.
#define OUTPUT_FAULT_LOST 1
#define OUTPUT_FAULT_REFUSED 2
void vSetOutputFault(FRONTPDEV* pfp);
BOOL bOutputFault(const FRONTPDEV* pfp);
DWORD dwOutputFaultError(const FRONTPDEV* pfp);
// Refuses the job: it cannot be what was asked (a secret of its header
// that cannot be enciphered, the cipher's settings being missing). Nothing
// more of it is sent, and DrvStartPage, DrvSendPage and DrvEndDoc answer
// FALSE with the error dwRefusalError gives (ERROR_CANTREAD: a setting of
// the driver cannot be read); 0 for a job not refused.
void vRefuseJob(FRONTPDEV* pfp);
BOOL bJobRefused(const FRONTPDEV* pfp);
DWORD dwRefusalError(const FRONTPDEV* pfp);

// ---- files ------------------------------------------------------------------------------

// (Whole-file reads and writes are the run time's: vqcmn/runtime.h.)
BOOL bWriteCaptureFile(LPCWSTR pPath, const void* pv, DWORD cb, DWORD* pdwCounter);
BOOL bSendFileRaw(FRONTPDEV* pfp, LPCWSTR pPath);
BOOL bSendIncludeFile(FRONTPDEV* pfp);
BOOL bSendFaxFiles(FRONTPDEV* pfp);

// ---- texts ------------------------------------------------------------------------------

LPWSTR pszAnsiToWide(LPWSTR pOut, const char* pText, INT cch);
char* pszWideToAnsi(char* pOut, LPCWSTR pText, INT cch);
LPCWSTR pszBaseName(LPCWSTR pPath);
// wsprintfW "%d" of the value as a signed 16-bit number; pOut holds 8 characters.
INT iFormatShort(LONG lValue, LPWSTR pOut);

// ---- renderer binding ----------------------------------------------------------------------

// TRUE when the renderer PDEV's first field is "VRDH".
BOOL bIsPcl5RendererPdev(DHPDEV dhpdev);
// The entry of a DDI index in the renderer's DRVENABLEDATA, chosen by the
// PDEV's tag (or by bPcl5 when the PDEV is null); null when absent.
PFN pfnFindRendererEntry(DHPDEV dhpdev, ULONG iFunc, BOOL bPcl5);
// The FRONTPDEV of a renderer PDEV (private entry 89) or of a surface.
FRONTPDEV* pFrontPdevOf(DHPDEV dhpdev);
FRONTPDEV* pFrontPdevOfSurface(SURFOBJ* pso);
BOOL bExchangeServiceTables(DHPDEV dhpdev, void* pServices, void* pCallbacks);
// The service tables kept for each renderer kind (null before the first bind).
RENDERSERVICES* pPcl5Services();
RENDERSERVICESXL* pPclXlServices();

// Service wrappers (the table is chosen by lpPDLType of the record).
BOOL bCbRawWrite(FRONTPDEV* pfp, const void* pv, DWORD cb);
BOOL bCallJobPrologue(FRONTPDEV* pfp);
BOOL bCallPageSetup(FRONTPDEV* pfp, const PAGESETUP* pSetup);
BOOL bCallFormFeed(FRONTPDEV* pfp, ULONG ulArg);
BOOL bRndInvalidateGraphics(FRONTPDEV* pfp);
BOOL bRndResetGraphics(FRONTPDEV* pfp);
BOOL bCallClearCaches(FRONTPDEV* pfp);
BOOL bCallClearBandObjects(FRONTPDEV* pfp);
BOOL bCallFillRect2(FRONTPDEV* pfp, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d);
BOOL bCallFillRect(FRONTPDEV* pfp, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d);
// Position in 1/2540 inch.
BOOL bCallMoveCursor(FRONTPDEV* pfp, const POINTL* pptl);
// Switches the form overlay off for a page (null block) and back on (the block).
BYTE* pSwapOverlayState(FRONTPDEV* pfp, BYTE* pSaved);

// ---- page geometry and tab positions --------------------------------------------------------

void vComputePageGeometry(FRONTPDEV* pfp);
void vCarryOverGeometry(FRONTPDEV* pNew, FRONTPDEV* pOld);
BOOL bTabTextPosition(INT iMode, INT iSelector, INT n, INT i, LONG f, LONG g, LONG v, LONG h, INT iAlign,
                      LONG lPointSize, INT iDirection, POINTL* pptOut);
RECTL* pTabStripRect(RECTL* prc, FRONTPDEV* pfp, INT iSelector, INT iDirection);

// ---- front callbacks (filled into the tables handed to the renderer) --------------------------

BOOL bCbStartDoc(FRONTPDEV* pfp, LPCWSTR pDocName);
BOOL bCbWriteJobHeader(FRONTPDEV* pfp, LPCWSTR pDocName);
BOOL bCbStartPage(FRONTPDEV* pfp);
BOOL bCbEndPage(FRONTPDEV* pfp);
BOOL bCbEndDoc(FRONTPDEV* pfp);
BOOL bCbAfterPage(FRONTPDEV* pfp);
BOOL bCbWrite(FRONTPDEV* pfp, const void* pv, LONG cb);
BOOL bCbFlush(FRONTPDEV* pfp);
BOOL bCbBeginWatermark(FRONTPDEV* pfp);
BOOL bCbEndWatermark(FRONTPDEV* pfp);
BOOL bCbMapColors(FRONTPDEV* pfp, ULONG* pulColors, ULONG cColors, ULONG_PTR ulIgnored);
BOOL bCbCountPage(FRONTPDEV* pfp);
BOOL bCbQueryPage(FRONTPDEV* pfp, DWORD* pdwPage, LONG* plZoom, SHORT* psOrientation, SHORT* psPaperSize,
                  SHORT* psOutputPaper, RECTL* prcArea);
void vFillFrontCallbacks(FRONTCALLBACKS* p);
void vFillFrontCallbacksXL(FRONTCALLBACKSXL* p);

// ---- job and page control ----------------------------------------------------------------------

void vJobStartDoc(FRONTPDEV* pfp, LPCWSTR pDocName);
void vJobEndDoc(FRONTPDEV* pfp);
void vJobWriteHeader(FRONTPDEV* pfp, LPCWSTR pDocName);
BOOL vJobStartPage(FRONTPDEV* pfp);
// After the renderer's DrvStartPage: the first page of a PCL 5e form writes
// the driver's information (vWriteFormInfoPcl5) at the start of the form's
// macro.
void vJobAfterStartPage(FRONTPDEV* pfp);
// The end-of-page bookkeeping run by the page eject after the page was fed:
// clears JOBDATA 12, flushes or throws away a captured page, sets the job
// output state to 1.
void vJobEndPage(FRONTPDEV* pfp);
void vNextPageProgram(FRONTPDEV* pfp);
// Frees the job's buffers that are still held (a PDEV disabled in the middle
// of a document).
void vJobReleaseBuffers(FRONTPDEV* pfp);
void vBeginWatermark(FRONTPDEV* pfp, DWORD dwOrder);
JOBDATA* pEndWatermark(FRONTPDEV* pfp);
void vRecordMarking(FRONTPDEV* pfp, INT iKind);
ULONG ulMapColor(FRONTPDEV* pfp, ULONG ulColor);
void vBuildIntensityTable(FRONTPDEV* pfp);
BOOL bCarryOverJobData(FRONTPDEV* pNew, FRONTPDEV* pOld);
SHORT iPrevIndex(SHORT s);
SHORT iNextIndex(SHORT s);
void pSetJobState(FRONTPDEV* pfp, BYTE b);
BYTE bGetJobState(FRONTPDEV* pfp);
void pSetBlankPageFlag(FRONTPDEV* pfp, BYTE b);
BYTE bGetBlankPageFlag(FRONTPDEV* pfp);
BOOL bHeaderAndEndAnnounced(FRONTPDEV* pfp);
BOOL bIsFaxOutput(FRONTPDEV* pfp);
BOOL bIsFaxWithCover(FRONTPDEV* pfp);
BYTE cGetOutputKind(FRONTPDEV* pfp);
DWORD dwFaxRecipientCount(FRONTPDEV* pfp);
BOOL bPageProgramEnabled(FRONTPDEV* pfp);
// Page list text -> ranges of two i16 (first, last); *pcRanges their count.
// The caller frees *ppRanges with vFrontFree.
BOOL cPageListToRanges(LPCWSTR pText, SHORT** ppRanges, INT* pcRanges);

// Drawing pre-hooks (results are not used by the forwarders): record the
// kind of drawing, switch the colour mapping and clear the page's blank flag
// unless the call paints only white. Mixes are the DDI MIX values.
void vPreBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, RECTL* prclTrg, BRUSHOBJ* pbo, ROP4 rop4);
void vPreStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, RECTL* prclDest);
void vPreCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, RECTL* prclDest);
void vPreTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, MIX mix);
void vPreFillPath(SURFOBJ* pso, BRUSHOBJ* pbo, MIX mix, FLONG flOptions);
void vPreStrokePath(SURFOBJ* pso, BRUSHOBJ* pbo, MIX mix);
void vPreStrokeAndFillPath(SURFOBJ* pso, BRUSHOBJ* pboStroke, BRUSHOBJ* pboFill, MIX mixFill, FLONG flOptions);
void vPreGradientFill(SURFOBJ* psoDest);
// The brush test: TRUE when a call with these brushes and this mix (1 to
// 16) paints only white.
BOOL bBrushPaintsWhite(FRONTPDEV* pfp, BRUSHOBJ* pboFill, BRUSHOBJ* pboStroke, ULONG ulMix);
