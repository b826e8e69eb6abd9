// Inside the spool-record interpreter: record handlers, the store's writer,
// the replay primitives and orders, manual duplex.
#pragma once

#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "rx/wintypes.h"

// ---- memory and failure ----------------------------------------------------------------
void* pvSplAlloc(size_t cb);     // zeroed, fixed global memory
void vSplFree(void* pv);
// Marks the job failed with the code (the first code stays) and cancels the
// spooler job, so that nothing half-made reaches the printer.
void vSplFailJob(GSRD* pGsrd, LONG lCode);

// ---- the store's output ------------------------------------------------------------------
// Writes to the store's sink (printer, or the capture file): cb or FIN_ERR_WRITE.
LONG lSinkWrite(PAGESTORE* pStore, const BYTE* pb, DWORD cb);
// The capture sink: WriteFile.
BOOL WriteToFile(HANDLE hFile, LPVOID pv, DWORD cb, LPDWORD pcbWritten);
// Writes out of the write buffer: the sink in pass-through mode, else the
// temporary file, booked to the current section. cb or FIN_ERR_WRITE.
LONG fni_WritePrinter(PAGESTORE* pStore, const BYTE* pb, DWORD cb);
// Empties the write buffer; FALSE when it could not (the job has failed).
BOOL bFlushStore(PAGESTORE* pStore);
// Frees everything the store holds and deletes its temporary files.
void vDestroyStore(PAGESTORE* pStore);

// ---- record handlers: 1 success, else a FIN_ERR_* code (the record fails) ---------------
LONG fni_Initialize(GSRD* pGsrd, const SPOOLREC_OPEN* pRec);
LONG fni_SetDataType(PAGESTORE* pStore, WORD wKind);
LONG fni_ResetDataType(PAGESTORE* pStore, WORD wKind, WORD wSelector);
LONG fni_EndPage(PAGESTORE* pStore);
LONG fni_Finishing(PAGESTORE* pStore, WORD wCount);
LONG fni_Destroy(GSRD* pGsrd);
LONG fni_PJLCommand(GSRD* pGsrd, const BYTE* pb, DWORD cb);
LONG fni_OvlInitialize(PAGESTORE* pStore, SPOOLREC_FILEOPEN* pRec);
LONG fni_OvlReadStream(PAGESTORE* pStore);
LONG fni_BeginStream(PAGESTORE* pStore, DWORD dwKey);
LONG fni_ReadStream(GSRD* pGsrd, const BYTE* pb, DWORD cb);
LONG fni_EndStream(PAGESTORE* pStore);
LONG fni_ExecStream(GSRD* pGsrd, DWORD dwKey);
LONG fni_RemoveStream(PAGESTORE* pStore, DWORD dwKey);
LONG fni_DrawWatermark(GSRD* pGsrd, const SPOOLREC_STAMP* pRec);
LONG fni_SaveDevmode(GSRD* pGsrd, const BYTE* pb, DWORD cb);

// ---- nested stores ------------------------------------------------------------------------
SUBSTORE* sub_GetStreamData(PAGESTORE* pStore, DWORD dwKey);
// Removes every store below the key (children, their children, ...).
void sub_ClearChildStreamData(PAGESTORE* pStore, DWORD dwKey);
SUBSTORE* sub_GetLastStreamData(PAGESTORE* pStore);
void sub_DeleteStream(PAGESTORE* pStore, SUBSTORE* pSub);

// ---- replay ---------------------------------------------------------------------------
// What one replay works on: the store, the 32,767-byte buffer and the page
// entries by page number (ppPage[0] is page 1).
struct REPLAY {
    PAGESTORE* pStore;
    BYTE* pbBuf;
    PAGEENTRY** ppPage;
    DWORD cPages;
};

// Flags of Despool_Normal / Despool_Reverse (per page and per document).
#define DSF_NODOCHEAD 0x10000u
#define DSF_NODOCTAIL 0x20000u
#define DSF_NOPAGETAIL 0x40000u
#define DSF_NOPAGEHEAD 0x80000u
// Parts of FinTool_Send_1PageBlocks.
#define PGP_HEAD 0x04u
#define PGP_BODY 0x08u
#define PGP_TAIL 0x10u
#define PGP_WHOLE (PGP_HEAD | PGP_BODY | PGP_TAIL)   // 28
#define PGP_EMPTY (PGP_HEAD | PGP_TAIL)              // 20: an empty page with that page's set-up
// Job sections of FinTool_Send_JobBlock.
#define JOBBLOCK_HEAD 0x20
#define JOBBLOCK_TAIL 0x40
// Document sections of FinTool_Send_DocBlock.
#define DOCBLOCK_HEAD 1
#define DOCBLOCK_TAIL 2

LONG Fin_Send_Block(REPLAY* pr, const SECTIONREF* pSec);
LONG FinTool_Send_JobBlock(PAGESTORE* pStore, BYTE* pbBuf, INT iWhich);
LONG FinTool_Send_DocBlock(REPLAY* pr, INT iWhich);
LONG FinTool_Send_1PageBlocks(REPLAY* pr, DWORD fParts, DWORD nPage);
LONG sub_OutPageBlock(REPLAY* pr, const PAGEENTRY* pEntry, DWORD fl);
LONG FinTool_SkipDownPages(REPLAY* pr, DWORD nFrom, DWORD nLowest);
LONG FinTool_SkipUpPages(REPLAY* pr, DWORD nFrom, DWORD nTo);
LONG Despool_Normal(REPLAY* pr, DWORD nFrom, DWORD nTo, DWORD fl);
LONG Despool_Reverse(REPLAY* pr, DWORD nFrom, DWORD nTo, DWORD fl);
LONG Despool_MagazineSort(REPLAY* pr);
LONG Despool_OddEven(REPLAY* pr, BOOL bEven);
LONG Despool_Normal_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions);
LONG Despool_Reverse_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions);
LONG Despool_MagazineSort_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions);
LONG Despool_Instruction_MDup(HANDLE hPrinter, REPLAY* pr);
// The prompt between the passes: 1 to go on, FIN_ERR_CANCELLED when the
// user cancelled.
LONG FinTool_MessageBox_MDup(PAGESTORE* pStore, HANDLE hPrinter, DWORD cSheets);
// The prompt's text: "\n" becomes a line feed, "\x" becomes x, cut to
// 499 characters (pwszOut holds 500).
void vUnescapePromptText(LPCWSTR pwszIn, LPWSTR pwszOut);

// String-library ids of the prompt's default texts.
#define IDS_MDUP_MESSAGE 23810
#define IDS_MDUP_TITLE 23811
