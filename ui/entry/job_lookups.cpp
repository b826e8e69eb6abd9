// Per-job lookups for the page-event drawing: the job's watermark entry
// and the caption of its form confirmation.
#include <cstring>

#include "entry.h"
#include "rx/winbase.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// The printer whose lists the job uses: the DEVMODE copy's device name.
void PrinterOfJob(const PRIVATEDEVMODE* pJob, WCHAR (&name)[33]) {
    std::memcpy(name, pJob->dmPublic.dmDeviceName, 32 * sizeof(WCHAR));
    name[32] = 0;
}

void CopyText(LPWSTR pOut, int cchOut, const WCHAR* pIn, int cchIn) {
    int n = 0;
    while (n < cchIn && n < cchOut - 1 && pIn[n]) {
        pOut[n] = pIn[n];
        ++n;
    }
    pOut[n] = 0;
}

}  // namespace

BOOL GetWatermarkForJob(const PRIVATEDEVMODE* pJob, WATERMARKINFO* pOut) {
    if (!pJob || !pOut) return FALSE;
    WATERMARKLIST* pList = pAllocWatermarkList();
    REGENTRYLIST rows{};
    if (!pList || !bBuildWatermarkRegEntries(&rows)) {
        vFreeWatermarkRegEntries(&rows);
        if (pList) vFreeWatermarkList(&pList);
        return FALSE;
    }
    WCHAR szPrinter[33];
    PrinterOfJob(pJob, szPrinter);
    // A list read only in part gives no watermark: nothing is drawn from it.
    if (!bLoadWatermarkList(pList, &rows, szPrinter)) {
        vFreeWatermarkRegEntries(&rows);
        vFreeWatermarkList(&pList);
        return FALSE;
    }
    // The index is the job's; the list has 51 entries, and an index outside
    // them selects nothing.
    const BYTE index = reinterpret_cast<const BYTE*>(pJob)[1408 - DRVDEVMODE_PUBLIC_SIZE];
    BOOL filled = FALSE;
    if (index < kWatermarkEntries && pList->pEntries) {
        const WATERMARKENTRY& e = pList->pEntries[index];
        pOut->lStyle = static_cast<LONG>(e.dwStyle);
        pOut->lSize = static_cast<LONG>(e.dwSize);
        pOut->lAngle = e.lAngle;
        CopyText(pOut->szFace, 32, e.szFont, 32);
        CopyText(pOut->szText, 33, e.szText, 33);
        pOut->lOffsetX = static_cast<LONG>(e.dwCenterX);
        pOut->lOffsetY = static_cast<LONG>(e.dwCenterY);
        const BYTE d = static_cast<BYTE>(e.dwColor);
        switch (e.dwSelectColor) {
        case 0: pOut->crColor = RGB(d, d, d); break;
        case 1: pOut->crColor = RGB(255, d, d); break;
        case 2: pOut->crColor = RGB(d, 255, d); break;
        case 3: pOut->crColor = RGB(d, d, 255); break;
        case 4: pOut->crColor = RGB(255, 255, d); break;
        case 5: pOut->crColor = RGB(255, d, 255); break;
        case 6: pOut->crColor = RGB(d, 255, 255); break;
        default: break;  // the colour stays as it was
        }
        filled = TRUE;
    }
    vFreeWatermarkRegEntries(&rows);
    vFreeWatermarkList(&pList);
    return filled;
}

void vFormatFormCaption(LPCWSTR pFormat, LPCWSTR pFileName, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut <= 0) return;
    int n = 0;
    bool placed = false;
    auto put = [&](WCHAR c) {
        if (n < cchOut - 1) pOut[n++] = c;
    };
    for (LPCWSTR p = pFormat ? pFormat : u""; *p; ++p) {
        // The text is the user's: only the first "%s" is a place holder, and
        // every other character (another "%s", "%n", "%%") stands as it is.
        if (!placed && p[0] == u'%' && p[1] == u's') {
            for (LPCWSTR f = pFileName ? pFileName : u""; *f; ++f) put(*f);
            placed = true;
            ++p;
            continue;
        }
        put(*p);
    }
    pOut[n] = 0;
}

void GetFormCaptionForJob(const PRIVATEDEVMODE* pJob, FORMCAPTIONINFO* pOut) {
    if (!pJob || !pOut) return;
    const auto* pBytes = reinterpret_cast<const BYTE*>(pJob) - DRVDEVMODE_PUBLIC_SIZE;
    WCHAR szPath[MAX_PATH];
    std::memcpy(szPath, pBytes + 882, sizeof szPath);
    CopyText(pOut->szPath, MAX_PATH, szPath, MAX_PATH - 1);
    FORMLIST* pList = pAllocFormList();
    if (!pList || !pList->pMessages) {
        if (pList) vFreeFormList(&pList);
        return;
    }
    REGENTRYLIST rows{};
    bBuildFormRegEntries(&rows);
    WCHAR szPrinter[33];
    PrinterOfJob(pJob, szPrinter);
    bLoadFormList(pList, &rows, szPrinter);
    const BYTE overlay = pBytes[879];
    const FORMMESSAGE* pMessage = nullptr;
    if (overlay == 3 || overlay == 4)
        pMessage = &pList->pMessages[1];  // using a form
    else if (overlay == 2)
        pMessage = &pList->pMessages[2];  // creating one
    pOut->szText[0] = 0;
    if (pMessage) {
        pOut->dwStyle = pMessage->dwStyle;
        WCHAR szFormat[256];
        CopyText(szFormat, 256, pMessage->szMessage, 255);
        LPCWSTR pName = pOut->szPath;
        for (LPCWSTR p = pOut->szPath; *p; ++p)
            if (*p == u'\\') pName = p + 1;
        vFormatFormCaption(szFormat, pName, pOut->szText, 256);
    }
    vFreeFormRegEntries(&rows);
    vFreeFormList(&pList);
}

}  // namespace rxpi
