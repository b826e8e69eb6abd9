// Per-job lookups for the page-event drawing: the job's watermark entry
// and the caption of its form confirmation.
#include <cstring>
#include <string>
#include <string_view>

#include "entry.h"
#include "rx/winbase.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/strcache.h"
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

// The key of a watermark entry below the printer's key, as a fault names it.
std::u16string EntryKey(BYTE index) {
    WCHAR key[48];
    RxFormatW(key, 48, u"WaterMark\\WMarkListData%d", static_cast<int>(index));
    return key;
}

}  // namespace

BOOL GetWatermarkForJob(const PRIVATEDEVMODE* pJob, WATERMARKINFO* pOut) {
    REGLISTFAULT fault{};
    int entries = 0;
    return GetWatermarkForJobChecked(pJob, pOut, &fault, &entries);
}

BOOL GetWatermarkForJobChecked(const PRIVATEDEVMODE* pJob, WATERMARKINFO* pOut, REGLISTFAULT* pFault,
                               int* pcEntries) {
    REGLISTFAULT own{};
    int ownCount = 0;
    if (!pFault) pFault = &own;
    if (!pcEntries) pcEntries = &ownCount;
    *pFault = REGLISTFAULT{};
    *pcEntries = -1;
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
    // A list not stored whole (a save cut short, entries lost) is read as
    // far as it is whole: an entry of that part is drawn, one past it is
    // not there.
    // A list that could not be read (no memory for it) gives nothing.
    const BOOL read = bLoadWatermarkListChecked(pList, &rows, szPrinter, pFault);
    const bool partial = pFault->wKind == REGLIST_FAULT_MISSING;
    *pcEntries = read ? pList->wCount : -1;
    // The index is the job's; the list has 51 entries, and an index outside
    // them selects nothing; in a list read only in part, neither does one
    // past the part read whole.
    const BYTE index = reinterpret_cast<const BYTE*>(pJob)[1408 - DRVDEVMODE_PUBLIC_SIZE];
    // An entry with a value that could not be read (another type or size)
    // holds nothing in its place: drawn, it would print another watermark
    // than the one kept, or none at all, unsaid. It is not the job's.
    const bool unreadable = (pFault->wKind == REGLIST_FAULT_TYPE || pFault->wKind == REGLIST_FAULT_SIZE) &&
                            std::u16string_view(pFault->szKey) == EntryKey(index);
    BOOL filled = FALSE;
    if (read && !unreadable && index < kWatermarkEntries && (!partial || index < pList->wCount) && pList->pEntries) {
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

std::u16string StoredListFaultText(const REGLISTFAULT& f)
{
    WCHAR found[16], limit[16];
    RxFormatW(found, 16, u"%lu", static_cast<unsigned long>(f.dwFound));
    RxFormatW(limit, 16, u"%lu", static_cast<unsigned long>(f.dwLimit));
    std::u16string what(1024, u'\0');
    switch (f.wKind) {
    case REGLIST_FAULT_COUNT:
        RxFormatW(what.data(), what.size(), GetResourceString(25785), f.szValue, f.szKey, found, limit);
        break;
    case REGLIST_FAULT_TYPE:
        RxFormatW(what.data(), what.size(), GetResourceString(25786), f.szValue, f.szKey);
        break;
    case REGLIST_FAULT_SIZE:
        RxFormatW(what.data(), what.size(), GetResourceString(25787), f.szValue, f.szKey, found, limit);
        break;
    default:
        if (f.szValue[0] != 0)
            RxFormatW(what.data(), what.size(), GetResourceString(25788), f.szValue, f.szKey);
        else
            RxFormatW(what.data(), what.size(), GetResourceString(25789), f.szKey);
        break;
    }
    what.resize(std::char_traits<char16_t>::length(what.c_str()));
    return what;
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
