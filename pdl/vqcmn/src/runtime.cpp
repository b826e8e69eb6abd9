// The 2000/XP side of the front end's run-time seam (vqcmn/runtime.h): the
// Win32 platform, the registry, the user's locale and the spooler. The NT
// 4.0 kernel image leaves this file out and takes nt4/frontend's side.
#include "vqcmn/runtime.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "vqcmn/cipher.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"

namespace {

HANDLE hOpenForWrite(LPCWSTR pPath, DWORD dwCreation) {
    return CreateFileW(pPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, dwCreation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Shared by the creating and the appending writer, which differ only in dwCreation. TRUE means
// that the seek, the full write and the close all succeeded. After a failure the file may already
// exist or hold part of the data.
BOOL bWriteAtEnd(LPCWSTR pPath, const void* pv, DWORD cb, DWORD dwCreation) {
    if (!pPath || !pv) return FALSE;
    HANDLE h = hOpenForWrite(pPath, dwCreation);
    if (h == INVALID_HANDLE_VALUE || !h) return FALSE;
    BOOL bOk = FALSE;
    if (SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) {
        DWORD cbDone = 0;
        // WriteFile can succeed with fewer bytes than asked for, so the count is compared too.
        bOk = WriteFile(h, pv, cb, &cbDone, nullptr) && cbDone == cb;
    }
    if (!CloseHandle(h)) bOk = FALSE;
    return bOk;
}

// A std::mutex is not recursive: a thread that holds the bindings must not lock them again, and
// must unlock them itself.
std::mutex g_bindings;

}  // namespace

// ---- texts ---------------------------------------------------------------------------------

INT cbWideToUtf8(LPCWSTR pText, INT iFlag, char* pOut, INT cbOut) {
    if (!pText || !iFlag) return 0;
    // The length -1 takes the terminator along, so the count includes it: "AB" gives 3. A null
    // pOut asks for the size needed.
    INT n = WideCharToMultiByte(CP_UTF8, 0, pText, -1, pOut, pOut ? cbOut : 0, nullptr, nullptr);
    // A buffer that is too small makes the conversion return 0, and the caller then finds an empty
    // string instead of a partial one.
    if (pOut && cbOut > 0 && n <= 0) pOut[0] = '\0';
    return n;
}

// ---- whole files ---------------------------------------------------------------------------

BOOL bCreateAndWrite(LPCWSTR pPath, const void* pv, DWORD cb) { return bWriteAtEnd(pPath, pv, cb, CREATE_ALWAYS); }

// OPEN_ALWAYS keeps what an existing file holds and creates a missing one.
BOOL bAppendToFile(LPCWSTR pPath, const void* pv, DWORD cb) { return bWriteAtEnd(pPath, pv, cb, OPEN_ALWAYS); }

// On success the caller owns the buffer and releases it with vFreeWholeFile. On failure past the
// argument check the outputs are null and 0.
BOOL bReadWholeFile(LPCWSTR pPath, BYTE** ppb, DWORD* pcb) {
    if (!pPath || !ppb || !pcb) return FALSE;
    *ppb = nullptr;
    *pcb = 0;
    // Share mode 0 makes the open fail while another handle to the file is open.
    HANDLE h = CreateFileW(pPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !h) return FALSE;
    DWORD dwHigh = 0;
    DWORD cb = GetFileSize(h, &dwHigh);
    // Sizes of 4 GB and more do not fit the 32-bit count and are refused.
    if (cb == 0xFFFFFFFFu || dwHigh) {
        CloseHandle(h);
        return FALSE;
    }
    // An empty file still gets one byte, so success gives a real pointer with a count of 0.
    auto* pb = static_cast<BYTE*>(pvFrontAlloc(cb ? cb : 1));
    if (!pb) {
        CloseHandle(h);
        return FALSE;
    }
    DWORD cbRead = 0;
    BOOL bOk = ReadFile(h, pb, cb, &cbRead, nullptr);
    CloseHandle(h);
    if (!bOk) {
        vFrontFree(pb);
        return FALSE;
    }
    *ppb = pb;
    *pcb = cbRead;
    return TRUE;
}

void vFreeWholeFile(BYTE* pb) { vFrontFree(pb); }

// ---- the job header ------------------------------------------------------------------------

BOOL bWriteTimerPrint(FRONTPDEV* pfp) {
    if (!pfp) return TRUE;
    SHORT t[5];
    std::memcpy(t, pfp->job.asEsc6FFFFE18, sizeof(t));
    // Five zeros mean the job carries no time, and neither PJL line is written.
    if (!t[0] && !t[1] && !t[2] && !t[3] && !t[4]) return TRUE;
    if (pfp->job.adwIdentityFlags[3] == 0) {  // 1788: the reservation switch
        vStreamPrintf(pfp, "@PJL SET TIMERPRINT = %s\n", "OFF");
        return TRUE;
    }
    vStreamPrintf(pfp, "@PJL SET TIMERPRINT = %s\n", "ON");
    char when[64];
    // The values 2024, 3, 5, 9 and 7 give "2024/03/05 09:07".
    snprintf(when, sizeof(when), "%04d/%02d/%02d %02d:%02d", t[0], t[1], t[2], t[3], t[4]);
    when[30] = 0;  // at most 30 bytes
    vStreamPrintf(pfp, "@PJL SET RESERVATIONTIME = \"%s\"\n", when);
    return TRUE;
}

// ---- the secret-text cipher's settings ------------------------------------------------------

LONG lReadCipherSetting(HANDLE, LPCWSTR pName, DWORD* pType, BYTE* pData, DWORD* pcb) {
    // The key is opened and closed on each call, and the Win32 error code goes back unchanged. On
    // entry *pcb is the room at pData, on return the size of the value.
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, KEY_READ, &hKey);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegQueryValueExW(hKey, pName, nullptr, pType, pData, pcb);
    RegCloseKey(hKey);
    return rc;
}

// ---- the option database of a device -------------------------------------------------------

OPTIONDB* pOpenFrontOptionDB(HANDLE hPrinter) {
    // Its result is not looked at; the pointer from pOpenOptionDB alone tells the caller how the
    // open went.
    bInitDriverDirectory(hPrinter);
    return pOpenOptionDB(dwGetUserCountryCode());
}

void vCloseFrontOptionDB(OPTIONDB* pdb) { vCloseOptionDB(pdb); }

// ---- the lock of the renderer bindings ------------------------------------------------------

void vLockBindings() { g_bindings.lock(); }
void vUnlockBindings() { g_bindings.unlock(); }
