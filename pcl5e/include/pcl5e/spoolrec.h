// The spool-record stream: the records (SPOOLREC) that carry everything the
// renderers output, and the writer's stream handle.
//
// The records are a wire format: the NT 4.0 renderers hand the same records
// to the spooler-side companion libraries. Every multi-byte field is
// little-endian and records are byte-packed; each fixed record is checked
// with a static_assert below.
//
// Record header (4 bytes): u8 type (1 to 19); u8 header length (data records:
// 4, the payload's offset; fixed records: their total length, low 8 bits);
// u16 payload length (data records; 0 in fixed records).
//
// The writer (Finisher_Control, argument records FINCTRL_* in finctrl.h)
// assembles data records in the stream handle's 32,768-byte buffer, so one
// data record carries at most SR_MAX_PAYLOAD bytes; longer stream data and
// the job blocks (records 8 and 9) go out as several records of the same
// type in a row, which a reader joins.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

// ---- record types ----------------------------------------------------------------------
#ifndef SR_OPEN
#define SR_OPEN 1
#define SR_SECTION 2
#define SR_PAGESECTION 3
#define SR_FLUSH 4
#define SR_DATA 5
#define SR_EMIT 6
#define SR_CLOSE 7
#define SR_JOBBLOCK 8
#define SR_JOBBLOCK_END 9
#define SR_FILEOPEN 10
#define SR_FILECOPY 11
#define SR_SUBBEGIN 12
#define SR_SUBDATA 13
#define SR_SUBEND 14
#define SR_SUBPLAY 15
#define SR_SUBDELETE 16
#define SR_STAMP 17
#define SR_STAMPSETTINGS 18
#define SR_STAMPPARAMS 19
#endif
#define SR_TYPE_MAX 19

// ---- section kinds (SR_SECTION, SR_PAGESECTION) ------------------------------------------
#ifndef SEC_DOCHEAD
#define SEC_DOCHEAD 1
#define SEC_PAGEHEAD 2
#define SEC_PAGEBODY 3
#define SEC_PAGETAIL 4
#define SEC_DOCTAIL 5
#define SEC_JOBHEAD 6
#define SEC_JOBTAIL 7
#endif

// Page selectors of SR_PAGESECTION.
#define SEL_FIRSTPAGE 1
#define SEL_CURRENTPAGE 2
#define SEL_LASTWRITTEN 3

// ---- the SR_OPEN mode word ---------------------------------------------------------------
// Low byte: the despool mode.
#ifndef DESPOOL_PASSTHROUGH
#define DESPOOL_PASSTHROUGH 1
#define DESPOOL_NORMAL 2
#define DESPOOL_REVERSE 3
#define DESPOOL_BOOKLET 4
#define DESPOOL_ODD 5
#define DESPOOL_EVEN 6
#endif
// High byte: option flags.
#define SROPT_MANUALDUPLEX 0x01     // stop between two passes for the user to turn the sheets
#define SROPT_INSTRUCTION 0x04      // send the instruction page
#define SROPT_INSTRUCTION_MID 0x08  // with 0x04: instruction page between the passes, second pass reversed

// Generations of the record stream, chosen by the length of SR_OPEN. The PCL
// XL generation opens with a 16-byte SR_OPEN, counts only SROPT_MANUALDUPLEX
// of the option flags (its high byte is the renderer's settings byte 31),
// accepts SR_STAMP and SR_STAMPPARAMS without effect, and reads record 18
// as the overlay check (SPOOLREC_OVLCHECK).
#define SRGEN_PCL5 0
#define SRGEN_PCLXL 1
#define SR_OVLCHECK_HEADER 12

// SR_FILEOPEN file modes.
#define SRFILE_CAPTURE 2            // create the file and capture all later output into it
                                    // (any other value: open an existing file for inclusion)

// ---- sizes and limits ----------------------------------------------------------------------
#define SR_HEADER_SIZE 4
#define FINSTREAM_BUFFER_SIZE 32768                                  // data-record assembly buffer
#define SR_MAX_PAYLOAD (FINSTREAM_BUFFER_SIZE - SR_HEADER_SIZE)     // 32,764
#define SR_STAMPPARAMS_SIZE 152                                      // payload of SR_STAMPPARAMS at most
#define SR_OVLCHECK_HEADER 12                                        // header length of the PCL XL record 18
#define SR_PATH_CCH 260                                              // path of SR_FILEOPEN

#pragma pack(push, 1)

struct SPOOLREC {
    BYTE bType;       // 0
    BYTE cbHeader;    // 1
    WORD cbData;      // 2
};

// SR_OPEN, 20 bytes.
struct SPOOLREC_OPEN {
    SPOOLREC hdr;     // {1, 20, 0}
    WORD wMode;       // 4 low byte despool mode, high byte option flags
    WORD w6;          // 6 not interpreted
    WORD w8;          // 8 kept by the store, not interpreted
    WORD w10;         // 10 not interpreted
    DWORD cbBuffer;   // 12 size of the store's write buffer
    BYTE ab16[4];     // 16 not interpreted (this writer writes zeros)
};

// SR_OPEN of the PCL XL generation, 16 bytes.
struct SPOOLREC_OPEN_XL {
    SPOOLREC hdr;     // {1, 16, 0}
    WORD wMode;       // 4 low byte despool mode, high byte settings byte 31 (only bit 0 counts)
    WORD w6;          // 6 0
    WORD w8;          // 8 1
    WORD w10;         // 10 1
    DWORD cbBuffer;   // 12 4096
};

// SR_STAMPSETTINGS of the PCL XL generation: the overlay check, 524 bytes.
struct SPOOLREC_OVLCHECK {
    SPOOLREC hdr;     // {18, 12, 0}
    WCHAR wszPath[260];   // 4 the file the overlay would be created as
};

// SR_SECTION, 6 bytes.
struct SPOOLREC_SECTION {
    SPOOLREC hdr;     // {2, 6, 0}
    WORD wKind;       // 4 section kind 1 to 7
};

// SR_PAGESECTION, 8 bytes.
struct SPOOLREC_PAGESECTION {
    SPOOLREC hdr;     // {3, 8, 0}
    WORD wKind;       // 4 section kind 1 to 7
    WORD wSelector;   // 6 page selector 1 to 3
};

// SR_EMIT, 8 bytes.
struct SPOOLREC_EMIT {
    SPOOLREC hdr;     // {6, 8, 0}
    WORD wCount;      // 4 replay count (collated copies)
    WORD w6;          // 6 not interpreted
};

// SR_FILEOPEN, 529 bytes.
struct SPOOLREC_FILEOPEN {
    SPOOLREC hdr;                 // {10, 17 (529 & 0xFF), 0}
    BYTE bMode;                   // 4 SRFILE_CAPTURE or inclusion
    WCHAR wszPath[SR_PATH_CCH];   // 5 zero-terminated
    DWORD cbFile;                 // 525 the file's size, filled in by the interpreter
};

// SR_SUBBEGIN, SR_SUBEND, SR_SUBPLAY, SR_SUBDELETE, 8 bytes.
struct SPOOLREC_KEY {
    SPOOLREC hdr;     // {type, 8, 0}
    DWORD dwKey;      // 4
};

// SR_STAMP, 38 bytes: the stamp placement.
struct SPOOLREC_STAMP {
    SPOOLREC hdr;         // {17, 38, 0}
    WORD wOrientation;    // 4
    WORD wWidth;          // 6 rendering width in dots
    WORD wHeight;         // 8 rendering height in dots
    WORD wResolution;     // 10 dots per inch
    WORD wFlag;           // 12 (1)
    LONG rclArea[4];      // 14 stamp area left, top, right, bottom in dots
    LONG lFlag;           // 30
    LONG lScale;          // 34 scale x 10000
};

#pragma pack(pop)

static_assert(sizeof(SPOOLREC) == 4);
static_assert(sizeof(SPOOLREC_OPEN) == 20);
static_assert(offsetof(SPOOLREC_OPEN, cbBuffer) == 12);
static_assert(sizeof(SPOOLREC_OPEN_XL) == 16);
static_assert(offsetof(SPOOLREC_OPEN_XL, cbBuffer) == 12);
static_assert(sizeof(SPOOLREC_OVLCHECK) == 524);
static_assert(offsetof(SPOOLREC_OVLCHECK, wszPath) == 4);
static_assert(sizeof(SPOOLREC_SECTION) == 6);
static_assert(sizeof(SPOOLREC_PAGESECTION) == 8);
static_assert(sizeof(SPOOLREC_EMIT) == 8);
static_assert(sizeof(SPOOLREC_FILEOPEN) == 529);
static_assert(offsetof(SPOOLREC_FILEOPEN, wszPath) == 5);
static_assert(offsetof(SPOOLREC_FILEOPEN, cbFile) == 525);
static_assert(sizeof(SPOOLREC_KEY) == 8);
static_assert(sizeof(SPOOLREC_STAMP) == 38);
static_assert(offsetof(SPOOLREC_STAMP, rclArea) == 14);
static_assert(offsetof(SPOOLREC_STAMP, lFlag) == 30);
static_assert(offsetof(SPOOLREC_STAMP, lScale) == 34);

// Total length of a fixed record of the type; 0 for data records (header
// plus a payload of the length in the header) and for unknown types.
DWORD cbSpoolRecFixed(BYTE bType);
// TRUE for the data records 5, 8, 9, 13, 18 and 19.
BOOL bSpoolRecIsData(BYTE bType);

// ---- the writer's stream handle ------------------------------------------------------------

struct GSRD;

// Where finished records go: the interpreter's HV_DrvSplWritePrinter unless
// a record writer is set (a build that hands the records to the spooler
// instead, or a test that looks at them). Same contract as
// HV_DrvSplWritePrinter: TRUE and *pcbAccepted = cbRecord when the record
// was accepted.
using PFNSPLRECORDWRITER = BOOL (*)(PVOID pContext, PVOID pRecord, DWORD cbRecord, LPDWORD pcbAccepted);

// The stream handle that SR_OPEN returns and SR_CLOSE frees (one global
// block). In-memory only.
struct FINSTREAM {
    GSRD* pGsrd;                                 // the interpreter context made by SR_OPEN
    HANDLE hPrinter;
    BYTE abBuffer[FINSTREAM_BUFFER_SIZE];        // data records are assembled here
    BYTE abTrail[3];                             // zeroed
    PFNSPLRECORDWRITER pfnRecordWriter;          // null: HV_DrvSplWritePrinter on pGsrd
    PVOID pRecordWriterContext;
    BYTE bGeneration;                            // SRGEN_* of SR_OPEN
};

// Sets the record writer of an open stream (null restores the interpreter).
BOOL FinCtrl_SetRecordWriter(PVOID hStream, PFNSPLRECORDWRITER pfn, PVOID pContext);
// The record writer every stream opened from now on starts with, SR_OPEN
// included (null: the interpreter); for a process that looks at the records
// of a whole job (a test of a renderer linked into it).
void FinCtrl_SetDefaultRecordWriter(PFNSPLRECORDWRITER pfn, PVOID pContext);
// The interpreter context of an open stream (null for a null handle).
GSRD* FinCtrl_GetContext(PVOID hStream);
