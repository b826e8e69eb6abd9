// The spool-record writer of the renderer framework: record types, section
// kinds, despool modes, the argument records of Finisher_Control and
// Finisher_Control itself. Both renderers write their output through it
// (library rxspoolrec); it needs nothing of either renderer's device record.
#pragma once

#include "rx/wintypes.h"

// Record types.
#define SR_OPEN 1
#define SR_SECTION 2
#define SR_PAGESECTION 3
#define SR_FLUSH 4
#define SR_DATA 5
#define SR_EMIT 6
#define SR_CLOSE 7
#define SR_JOBBLOCK 8      // at job start
#define SR_JOBBLOCK_END 9  // at job end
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
#define FINCTRL_OVLCHECK_OP 17  // writer operation of the PCL XL overlay check (record 18)

// Section kinds.
#define SEC_DOCHEAD 1
#define SEC_PAGEHEAD 2
#define SEC_PAGEBODY 3
#define SEC_PAGETAIL 4
#define SEC_DOCTAIL 5
#define SEC_JOBHEAD 6
#define SEC_JOBTAIL 7

// Despool modes (low byte of the SR_OPEN mode word).
#define DESPOOL_PASSTHROUGH 1
#define DESPOOL_NORMAL 2
#define DESPOOL_REVERSE 3
#define DESPOOL_BOOKLET 4
#define DESPOOL_ODD 5
#define DESPOOL_EVEN 6

#define SPOOL_WRITEBUF_SIZE 4096   // write buffer of the store asked for by the renderer

// Argument records of Finisher_Control (in-memory, fields in order).
struct FINCTRL_OPEN {          // SR_OPEN
    PVOID hStream;             // out: the stream handle
    HANDLE hPrinter;
    WORD wMode;                // low byte despool mode, high byte option flags
    WORD w6;                   // copied to record offsets 6, 8, 10
    WORD w8;
    WORD w10;
    DWORD cbBuffer;            // the store's write buffer
    DWORD dwJobId;
    BYTE bGeneration;          // SRGEN_PCL5 (20-byte record) or SRGEN_PCLXL (16-byte record)
};
struct FINCTRL_SECTION {       // SR_SECTION, SR_PAGESECTION
    PVOID hStream;
    WORD wKind;
    WORD wSelector;            // SR_PAGESECTION only
};
struct FINCTRL_HANDLE {        // SR_FLUSH, SR_CLOSE, SR_FILECOPY
    PVOID hStream;
};
struct FINCTRL_DATA {          // SR_DATA, SR_SUBDATA, SR_STAMPSETTINGS, SR_STAMPPARAMS
    PVOID hStream;
    const void* pv;
    DWORD cb;
    DWORD cbAccepted;          // out
};
struct FINCTRL_EMIT {          // SR_EMIT
    PVOID hStream;
    HANDLE hPrinter;           // not used
    WORD wCount;
    WORD w2;
};
struct FINCTRL_JOBBLOCK {      // SR_JOBBLOCK, SR_JOBBLOCK_END
    PVOID hStream;
    const void* pv;
    DWORD cb;
};
struct FINCTRL_FILEOPEN {      // SR_FILEOPEN
    PVOID hStream;
    BYTE bMode;                // 2 = create and capture; else open for inclusion
    LPCWSTR pwszPath;
    DWORD cbFile;              // in/out: the file size afterwards
};
struct FINCTRL_KEY {           // SR_SUBBEGIN, SR_SUBEND, SR_SUBPLAY, SR_SUBDELETE
    PVOID hStream;
    DWORD dwKey;
};
struct FINCTRL_OVLCHECK {      // SR_STAMPSETTINGS of the PCL XL generation: the overlay check
    PVOID hStream;
    LPCWSTR pwszPath;
    LONG* plResult;            // out: 1 when the overlay file can be created there, else 0
};
struct FINCTRL_STAMP {         // SR_STAMP
    PVOID hStream;
    WORD aw[5];                // record offsets 4 to 12
    BYTE abPad[2];
    LONG arc[4];
    LONG al[2];
};

// Builds the record of the type from the argument record and hands it to
// the interpreter; 1 when the interpreter accepted all of it, else 0.
INT Finisher_Control(INT iType, PVOID pArg);
