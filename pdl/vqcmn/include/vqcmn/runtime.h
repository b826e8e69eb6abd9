// The run-time services of the graphics library's front end: a seam the
// front end declares and each build of the graphics library supplies.
//
// The 2000/XP library (RUVA6G2) takes them from the Win32 platform, the
// locale and the spooler (src/runtime.cpp); the NT 4.0 kernel image
// (RUVA6G1) from the engine and the printer's data (nt4/frontend), and its
// kernel build of the front end leaves src/runtime.cpp out. The renderer
// binding, the other half of the difference, is the DDI layer's seam
// (customnt/rvddigfx/src/rvddigfx.h).
#pragma once

#include "rx/wintypes.h"

struct FRONTPDEV;
struct OPTIONDB;

// ---- texts ---------------------------------------------------------------------------------

// The UTF-8 form of text with its terminator; 0 for a null text or a zero
// flag. With a null destination or size 0: the bytes needed. 2000/XP: the
// code page CP_UTF8 (0 when the destination is too small); NT 4.0: the
// image's own encoder (iWideToUtf8Nt4: an empty text gives 0, a destination
// that is too small gets the first bytes).
INT cbWideToUtf8(LPCWSTR pText, INT iFlag, char* pOut, INT cbOut);

// ---- whole files ---------------------------------------------------------------------------

// The whole file into a new buffer (release it with vFreeWholeFile) and its
// size. 2000/XP: CreateFileW and ReadFile (an empty file gives a buffer of
// size 0); NT 4.0: the engine's modules (bReadFileNt4: an empty file gives
// no buffer).
BOOL bReadWholeFile(LPCWSTR pPath, BYTE** ppb, DWORD* pcb);
void vFreeWholeFile(BYTE* pb);
// The file created (or emptied) with the bytes. NT 4.0 (bWriteFileNt4): no
// bytes fail, and so does a file whose view is not exactly the count.
BOOL bCreateAndWrite(LPCWSTR pPath, const void* pv, DWORD cb);
// The bytes added at the file's end. 2000/XP: a missing file is created;
// NT 4.0 (bAppendFileNt4): an absent or empty file fails and nothing is made.
BOOL bAppendToFile(LPCWSTR pPath, const void* pv, DWORD cb);

// ---- the job header ------------------------------------------------------------------------

// The reservation lines of the output method "timer print": nothing when
// the five date fields are 0; "@PJL SET TIMERPRINT = OFF" with the
// reservation switch off; else "ON" and the RESERVATIONTIME line
// ("%04d/%02d/%02d %02d:%02d"). Always 1.
BOOL bWriteTimerPrint(FRONTPDEV* pfp);

// ---- the secret-text cipher's settings ------------------------------------------------------

// A value of the cipher's settings (vqcmn/cipher.h: "CipherKeyTable",
// "PublicBoxKey") for the job's printer: its type and bytes, *pcb the
// buffer's size in and the value's size out; ERROR_SUCCESS when read.
// 2000/XP: the machine's value (HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY; the
// printer is not used); NT 4.0 (no registry in kernel mode): the printer's
// data of the same name (EngGetPrinterData), the copy that the NT 4.0
// printer-interface library writes when the printer is installed; a null
// printer has none.
LONG lReadCipherSetting(HANDLE hPrinter, LPCWSTR pName, DWORD* pType, BYTE* pData, DWORD* pcb);

// ---- the option database of a device -------------------------------------------------------

// The option database for a device's DrvEnablePDEV, for the region of:
// 2000/XP: the user's locale (and the string library of the printer's
// driver folder); NT 4.0: the printer's "CountryCode" (no string library).
// Null when it cannot be had. Close with vCloseFrontOptionDB.
OPTIONDB* pOpenFrontOptionDB(HANDLE hPrinter);
void vCloseFrontOptionDB(OPTIONDB* pdb);

// ---- the lock of the renderer bindings ------------------------------------------------------

// Serialises binding and unbinding between threads (the process-wide
// binding records of vqcmn/binding.h). 2000/XP: a mutex; NT 4.0: an engine
// semaphore.
void vLockBindings();
void vUnlockBindings();
