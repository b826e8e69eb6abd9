// The NT 4.0 graphics image's side of the front end's run-time seam
// (vqcmn/runtime.h): the engine's modules for whole files, the image's own
// UTF-8 encoder and reservation lines, the printer's data for the cipher's
// settings and its "CountryCode" for the option database, and an engine
// semaphore for the renderer bindings.
#include "vqcmn/runtime.h"

#include "nt4/frontnt4.h"
#include "rx/winddi.h"

INT cbWideToUtf8(LPCWSTR pText, INT iFlag, char* pOut, INT cbOut) {
    return rx::nt4::iWideToUtf8Nt4(pText, iFlag, reinterpret_cast<BYTE*>(pOut), cbOut);
}

BOOL bReadWholeFile(LPCWSTR pPath, BYTE** ppb, DWORD* pcb) {
    if (!pPath || !ppb || !pcb) return FALSE;
    PVOID pv = nullptr;
    BOOL ok = rx::nt4::bReadFileNt4(pPath, &pv, pcb);
    *ppb = static_cast<BYTE*>(pv);
    return ok;
}

void vFreeWholeFile(BYTE* pb) {
    if (pb) EngFreeMem(pb);
}

BOOL bCreateAndWrite(LPCWSTR pPath, const void* pv, DWORD cb) { return rx::nt4::bWriteFileNt4(pPath, pv, cb); }

BOOL bAppendToFile(LPCWSTR pPath, const void* pv, DWORD cb) { return rx::nt4::bAppendFileNt4(pPath, pv, cb); }

BOOL bWriteTimerPrint(FRONTPDEV* pfp) { return rx::nt4::bWriteTimerPrintNt4(pfp); }

LONG lReadCipherSetting(HANDLE hPrinter, LPCWSTR pName, DWORD* pType, BYTE* pData, DWORD* pcb) {
    // No registry: the printer's copy of the machine's value.
    if (!hPrinter || !pName || !pcb) return ERROR_INVALID_PARAMETER;
    DWORD cbNeeded = 0;
    DWORD rc = EngGetPrinterData(hPrinter, const_cast<LPWSTR>(pName), pType, pData, *pcb, &cbNeeded);
    *pcb = cbNeeded;
    return static_cast<LONG>(rc);
}

OPTIONDB* pOpenFrontOptionDB(HANDLE hPrinter) {
    // No string library and no user settings: the printer's country.
    return rx::nt4::pOpenOptionDBNt4(rx::nt4::dwGetPrinterCountryCodeNt4(hPrinter));
}

void vCloseFrontOptionDB(OPTIONDB* pdb) { rx::nt4::vCloseOptionDBNt4(pdb); }

namespace {

// The semaphore of the bindings, made by the first thread that needs it (a
// second one made at the same moment is given back).
HSEMAPHORE g_bindings = nullptr;

HSEMAPHORE BindingSemaphore() {
    HSEMAPHORE h = __atomic_load_n(&g_bindings, __ATOMIC_ACQUIRE);
    if (h) return h;
    HSEMAPHORE made = EngCreateSemaphore();
    HSEMAPHORE expected = nullptr;
    if (__atomic_compare_exchange_n(&g_bindings, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    EngDeleteSemaphore(made);
    return expected;
}

// Given back when the engine unloads the image.
__attribute__((destructor)) void DeleteBindingSemaphore() {
    if (g_bindings) EngDeleteSemaphore(g_bindings);
    g_bindings = nullptr;
}

}  // namespace

void vLockBindings() { EngAcquireSemaphore(BindingSemaphore()); }
void vUnlockBindings() { EngReleaseSemaphore(BindingSemaphore()); }
