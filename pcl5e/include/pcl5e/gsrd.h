// The spool-record interpreter: the stream context (GSRD), the page store
// (PAGESTORE) with its page entries and nested stores, and the entry points
// that execute the records of pcl5e/spoolrec.h.
//
// The interpreter knows nothing of a renderer's device record: it runs on a
// printer handle, a job id and a sink, so that the spooler-side companion
// libraries can run it as well as the renderers. All its records live in
// this process only (host pointer widths).
//
// Results of the replay routines: a count (>= 0) or one of the FIN_ERR_*
// codes.
#pragma once

#include "pcl5e/spoolrec.h"
#include "rx/wintypes.h"

#define GSRD_TAG 0x44525347u            // "GSRD" in memory

#define FIN_ERR_PAGE (-1)               // page beyond the page count, or data missing in the store
#define FIN_ERR_WRITE (-4)              // a write to the temporary file or the sink failed
#define FIN_ERR_MEMORY (-5)             // memory short
#define FIN_ERR_CANCELLED (-6)          // the user cancelled the job at the manual-duplex prompt
#define FIN_ERR_MALFORMED (-7)          // a record that does not match its format

#define FIN_REPLAY_BUFFER 32767         // replay pieces
#define FIN_INCLUDE_PIECE 16384         // SR_FILECOPY pieces
#define FIN_MAX_WRITE_BUFFER 0x100000   // largest write buffer SR_OPEN may ask for
#define FIN_MAX_SUBSTORES 256           // nested stores alive at one time

// The sink: writes bytes to the printer handle (WritePrinter's shape);
// non-zero when it succeeded, *pcbWritten the bytes taken.
using PFNSPLSINK = BOOL (*)(HANDLE hTarget, LPVOID pv, DWORD cb, LPDWORD pcbWritten);

// A section's place in the temporary file.
struct SECTIONREF {
    DWORD off;
    DWORD cb;
};

// One page of the store (the page head, body and tail sections).
struct PAGEENTRY {
    SECTIONREF secHead;
    SECTIONREF secBody;
    SECTIONREF secTail;
    PAGEENTRY* pPrev;
    PAGEENTRY* pNext;
};

// A nested temporary store (SR_SUBBEGIN .. SR_SUBDELETE).
struct SUBSTORE {
    DWORD dwKey;
    DWORD dwParent;                     // key of the enclosing nested store, 0 = the page store
    WCHAR wszFile[260];                 // temporary file, prefix "spl"
    HANDLE hFile;                       // INVALID_HANDLE_VALUE when none
    DWORD cbSize;
    SUBSTORE* pPrev;
    SUBSTORE* pNext;
};

struct GSRD;

struct PAGESTORE {
    HANDLE hSink;                       // the printer handle; in capture mode the capture file
    BYTE* pbBuffer;                     // write buffer
    DWORD cbUsed;
    DWORD cbBuffer;
    BYTE bMode;                         // despool mode
    BYTE bOptions;                      // SROPT_*
    WORD w8;                            // SR_OPEN offset 8, kept
    HANDLE hTemp;                       // temporary file of the stored modes
    WCHAR wszTemp[260];
    DWORD dwFilePos;                    // bytes written to the temporary file
    DWORD cPages;                       // pages closed with SR_FLUSH
    SECTIONREF secJobHead;
    SECTIONREF secJobTail;
    SECTIONREF secDocHead;
    SECTIONREF secDocTail;
    PAGEENTRY* pFirst;
    PAGEENTRY* pCurrent;
    WORD wPrevKind;
    WORD wCurKind;
    HANDLE hInclude;                    // SR_FILEOPEN for inclusion (INVALID_HANDLE_VALUE: none)
    DWORD cbInclude;
    DWORD fAdvance;                     // move to the newer page entry at the next SR_SECTION
    PFNSPLSINK pfnSink;
    DWORD dwJobId;
    DWORD dwCurSubKey;                  // current nested store, 0 = none
    SUBSTORE* pSubList;
    // kept apart from the include file so that each is closed once
    HANDLE hCapture;                    // SR_FILEOPEN capture file (INVALID_HANDLE_VALUE: none)
    // The capture's file and the file it is written to beside it, which
    // takes its place whole at the end of a job that went well (SR_CLOSE).
    WCHAR wszCapture[260];
    WCHAR wszCaptureNew[260];
    DWORD cSubStores;
    GSRD* pGsrd;                        // the context that holds this store
};

struct GSRD {
    DWORD dwTag;                        // GSRD_TAG
    HANDLE hPrinter;                    // first argument of the sink and of the job calls
    DWORD dwJobId;                      // GetJobW / SetJobW
    PAGESTORE* pStore;                  // null until SR_OPEN and after SR_CLOSE
    PFNSPLSINK pfnSink;
    DWORD dw0;
    DWORD dwUnused;
    BYTE* pStampSettings;               // copy of the last SR_STAMPSETTINGS payload
    BYTE abStampParams[SR_STAMPPARAMS_SIZE];   // the last SR_STAMPPARAMS payload
    DWORD cbStampSettings;
    LONG lFailure;                      // 0, or the FIN_ERR_* code that failed the job
    BYTE bGeneration;                   // SRGEN_*, set by SR_OPEN
    DWORD dwWriteError;                 // the system's reason of the write that failed the job, or 0
};

// ---- entry points ----------------------------------------------------------------------

// A new context for a job on the printer handle; pfnSink null = WritePrinter.
// Null when memory is short.
GSRD* HV_DrvSplStartDoc(HANDLE hPrinter, DWORD dwJobId, PFNSPLSINK pfnSink);
// Executes one record. TRUE with *pcbAccepted = cbRecord when the record was
// executed, or is of an unknown type (0 or above 19: accepted, ignored).
// FALSE, *pcbAccepted untouched and the last error set when it failed:
// ERROR_INVALID_DATA for a record that does not match its format (the job
// then fails), ERROR_INVALID_FUNCTION for a record that needs a page store
// when there is none, ERROR_NOT_ENOUGH_MEMORY, the system's reason of a failed
// write (ERROR_DISK_FULL, ...; ERROR_WRITE_FAULT when it gave none: the job
// fails), ERROR_CANCELLED when the user cancelled the job,
// ERROR_INVALID_PARAMETER for a record the state refuses (unknown key, ...).
// Once the job has failed, every record but SR_CLOSE fails.
// SR_FILEOPEN writes the file size into the record.
BOOL HV_DrvSplWritePrinter(GSRD* pGsrd, PVOID pRecord, DWORD cbRecord, LPDWORD pcbAccepted);
// Releases the context: whatever SR_CLOSE did not discard yet is discarded
// (temporary files deleted), then the context is freed.
void HV_DrvSplEndDoc(GSRD* pGsrd);
// The FIN_ERR_* code that failed the job, 0 while it has not failed.
LONG HV_DrvSplGetFailure(const GSRD* pGsrd);

// Writes stream bytes as SR_DATA does: into the current section of the page
// store, or straight to the sink in pass-through mode (the stamp drawing
// writes its raster this way). Returns cb, or a FIN_ERR_* code.
LONG fni_WriteSpool(GSRD* pGsrd, const BYTE* pb, DWORD cb);

// The PCL XL overlay check (record 18 of that generation): 1 when a form
// file can be made at the path, else 0. A file there is kept as it is; one
// the probe made goes again. (A writer that stands in for the interpreter
// answers the check with it.)
LONG fni_OvlCanCreate(LPCWSTR pwszPath);

// ---- the text stamp (records 17 to 19) -------------------------------------------------

// What the stamp drawing gets of record 17 besides the stored settings.
struct WTMDEVICE {
    WCHAR wszPrinterName[50];           // dmDeviceName of the stamp settings, terminated
    SHORT sOrientation;
    SHORT sWidth;                       // rendering width in dots
    SHORT sHeight;                      // rendering height in dots
    SHORT sResolution;                  // dots per inch
    SHORT sFlag;                        // 1
};
struct WTMPLACE {
    RECTL rclArea;                      // stamp area in dots
    LONG lFlag;
    LONG lScale;                        // x 10000
};

// Draws a text stamp into the job's output (through fni_WriteSpool on the
// context). pRenderDevmode: the stored SR_STAMPSETTINGS payload, at least
// 556 bytes (the renderer's settings image); pParams: the 152-byte stamp
// parameter block. Returns 1 or 0; record 17 succeeds either way.
// The interpreter carries a weak default that draws nothing and returns 1.
// C linkage, so that a definition with other parameters does not compile
// beside this declaration (as a C++ overload the interpreter would never
// call it).
extern "C" INT wtm_main(GSRD* pGsrd, const BYTE* pRenderDevmode, const WTMDEVICE* pDevice, const BYTE* pParams,
                        const WTMPLACE* pPlace);
#define WTM_SETTINGS_MIN 556
