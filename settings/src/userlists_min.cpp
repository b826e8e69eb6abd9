// The per-user list store as far as the settings core needs it before a UI
// parameter block exists: default lists written straight into the layout
// of the list keys, deletion of obsolete list keys, and the fax cover data
// values.
#include <cstring>

#include "devmode_util.h"
#include "rx/winreg.h"
#include "settings/country.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/userlists.h"
#include "userlists_internal.h"

namespace {

#define USERLIST_PATH_CCH 260
#define USERLIST_NAME_CCH 260

const FONTSUBSTPAIR kDefaultFontSubst[] = {
    {u"ＭＳ Ｐ明朝", u"HGPMincho-Light"},
    {u"ＭＳ 明朝", u"HGMincho-Light"},
    {u"ＭＳ Ｐゴシック", u"HGPGothic-Bold"},
    {u"ＭＳ ゴシック", u"HGGothic-Bold"},
    {u"Albertus Extra Bold", u"Albertus Extra Bold"},
    {u"Albertus Medium", u"Albertus Medium"},
    {u"Antique Olive", u"Antique Olive"},
    {u"Arial", u"Arial"},
    {u"CG Omega", u"CG Omega"},
    {u"CG Times", u"CG Times"},
    {u"Clarendon Condensed", u"Clarendon Condensed"},
    {u"Courier New", u"Courier"},
    {u"CourierPS", u"CourierPS"},
    {u"Helvetica", u"Helvetica"},
    {u"Helvetica Narrow", u"Helvetica Narrow"},
    {u"ITC Avant Garde Gothic", u"ITC Avant Garde Gothic"},
    {u"ITC Bookman", u"ITC Bookman"},
    {u"ITC Zapf Chancery", u"ITC Zapf Chancery"},
    {u"ITC Zapf Dingbats", u"ITC Zapf Dingbats"},
    {u"Letter Gothic", u"Letter Gothic"},
    {u"Marigold", u"Marigold"},
    {u"New Century Schoolbook", u"New Century Schoolbook"},
    {u"Palatino", u"Palatino"},
    {u"Symbol", u"Symbol"},
    {u"SymbolPS", u"SymbolPS"},
    {u"Times", u"Times"},
    {u"Times New Roman", u"Times New Roman"},
    {u"Univers", u"Univers"},
    {u"Univers Condensed", u"Univers Condensed"},
    {u"Wingdings", u"Wingdings"},
    {u"", u""},
};

const WCHAR kWatermarkFont[] = u"ＭＳ Ｐゴシック";

// Texts of the twelve default watermarks (21200 is always the empty text).
const UINT kWatermarkTextIds[12] = {21200, 30002, 30003, 30004, 30005, 30006,
                                    30007, 30008, 30009, 30010, 30011, 30012};

#define INTERSHEET_COUNT 10
#define INTERSHEET_NAME_ID 28587
#define FORM_STYLE 0x1024

// Tab setting record of an InterSheet entry (8 bytes, stored as is).
#pragma pack(push, 1)
struct TABSETTINGRECORD {
    SHORT TabPaperSize;
    BYTE TabIndexNum;
    BYTE TabTopMargin;
    BYTE TabBottomMargin;
    BYTE TabIndexSpace;
    SHORT TabTextPosition;
};
#pragma pack(pop)
static_assert(sizeof(TABSETTINGRECORD) == 8);

const SIZE_T kTabTextRecordSize = 72;

// Copies a text into a field of cch characters and writes it as REG_SZ.
BOOL bSetFieldText(LPCWSTR pPath, LPCWSTR pValueName, LPCWSTR pText, SIZE_T cchField)
{
    WCHAR sz[USERLIST_NAME_CCH];
    vCopyDrvText(sz, cchField < USERLIST_NAME_CCH ? cchField : USERLIST_NAME_CCH, pText);
    return bUserListSetText(pPath, pValueName, sz);
}

struct FAXVALUE {
    const WCHAR* pName;
    WORD wOffset;
    WORD cbSize;
    BOOL bText;
    BOOL bComment;
};

const FAXVALUE kFaxValues[] = {
    {u"Subject", offsetof(FAXCOVERDATA, szSubject), 130, TRUE, FALSE},
    {u"Fixedform", offsetof(FAXCOVERDATA, szFixedform), 82, TRUE, FALSE},
    {u"Receipt Company1", offsetof(FAXCOVERDATA, szReceiptCompany1), 82, TRUE, FALSE},
    {u"Receipt Company2", offsetof(FAXCOVERDATA, szReceiptCompany2), 82, TRUE, FALSE},
    {u"Receipt Name", offsetof(FAXCOVERDATA, szReceiptName), 82, TRUE, FALSE},
    {u"Receipt Faxnum", offsetof(FAXCOVERDATA, szReceiptFaxnum), 82, TRUE, FALSE},
    {u"Sender Company1", offsetof(FAXCOVERDATA, szSenderCompany1), 82, TRUE, FALSE},
    {u"Sender Company2", offsetof(FAXCOVERDATA, szSenderCompany2), 82, TRUE, FALSE},
    {u"Sender Name", offsetof(FAXCOVERDATA, szSenderName), 82, TRUE, FALSE},
    {u"Sender Telnum", offsetof(FAXCOVERDATA, szSenderTelnum), 82, TRUE, FALSE},
    {u"Sender Faxnum", offsetof(FAXCOVERDATA, szSenderFaxnum), 82, TRUE, FALSE},
    {u"Sender Email", offsetof(FAXCOVERDATA, szSenderEmail), 82, TRUE, FALSE},
    {u"Pagenum", offsetof(FAXCOVERDATA, dwPagenum), 4, FALSE, FALSE},
    {u"Style", offsetof(FAXCOVERDATA, dwStyle), 4, FALSE, FALSE},
    {u"FCSPaper", offsetof(FAXCOVERDATA, dwFCSPaper), 4, FALSE, FALSE},
    {u"Filename", offsetof(FAXCOVERDATA, szFilename), 520, TRUE, FALSE},
    {u"Zoom", offsetof(FAXCOVERDATA, dwZoom), 4, FALSE, FALSE},
    {u"X position", offsetof(FAXCOVERDATA, dwXPosition), 4, FALSE, FALSE},
    {u"Y position", offsetof(FAXCOVERDATA, dwYPosition), 4, FALSE, FALSE},
    {u"LineNum", offsetof(FAXCOVERDATA, dwLineNum), 4, FALSE, TRUE},
    {u"Text", offsetof(FAXCOVERDATA, szText), 1282, TRUE, TRUE},
};

bool bIsKeptKey(LPCWSTR pName)
{
    static const WCHAR* const kKept[] = {RV_KEPT_KEY_UIPROFILE, RV_KEPT_KEY_BOOKMODE, RV_KEPT_KEY_TEMPPLISTID,
                                         RV_KEPT_KEY_TEMPFILECOUNT, RV_KEPT_KEY_TEMPFILENAME};
    for (const WCHAR* k : kKept)
        if (lstrcmpW(pName, k) == 0)
            return true;
    return false;
}

}  // namespace

// ---- registry helpers ------------------------------------------------------------

BOOL bUserListKeyPath(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey)
{
    return bBuildPrinterUserKey(pOut, pPrinterName, pKey, pSubKey, USERLIST_PATH_CCH);
}

BOOL bUserListCreateKey(LPCWSTR pPath)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (RegCreateKeyExW(hGetUserSettingsRoot(), pPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(hKey);
    return TRUE;
}

static BOOL bUserListSet(LPCWSTR pPath, LPCWSTR pValueName, DWORD dwType, const void* pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    LONG l = RegSetValueExW(hKey, pValueName, 0, dwType, static_cast<const BYTE*>(pData), cbData);
    RegCloseKey(hKey);
    return l == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL bUserListSetDword(LPCWSTR pPath, LPCWSTR pValueName, DWORD dwValue)
{
    return bUserListSet(pPath, pValueName, REG_DWORD, &dwValue, sizeof(dwValue));
}

BOOL bUserListSetText(LPCWSTR pPath, LPCWSTR pValueName, LPCWSTR pText)
{
    SIZE_T n = cchDrvText(pText, 0xFFFF);
    return bUserListSet(pPath, pValueName, REG_SZ, pText != nullptr ? pText : u"",
                        static_cast<DWORD>((n + 1) * sizeof(WCHAR)));
}

BOOL bUserListSetBinary(LPCWSTR pPath, LPCWSTR pValueName, const void* pData, DWORD cbData)
{
    return bUserListSet(pPath, pValueName, REG_BINARY, pData, cbData);
}

BOOL bUserListGetDword(LPCWSTR pPath, LPCWSTR pValueName, DWORD* pdwValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    DWORD dwValue = 0xFFFFFFFFu;
    DWORD cb = sizeof(dwValue);
    LONG l = RegQueryValueExW(hKey, pValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &cb);
    RegCloseKey(hKey);
    if (l != ERROR_SUCCESS)
        return FALSE;
    *pdwValue = dwValue;
    return TRUE;
}

BOOL bUserListGetBytes(LPCWSTR pPath, LPCWSTR pValueName, void* pField, DWORD cbField)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // Read into a scratch copy so that a value that does not fit leaves the
    // field as it was.
    BYTE* pTemp = static_cast<BYTE*>(pAllocDrvBlock(cbField));
    if (pTemp == nullptr) {
        RegCloseKey(hKey);
        return FALSE;
    }
    DWORD cb = cbField;
    LONG l = RegQueryValueExW(hKey, pValueName, nullptr, nullptr, pTemp, &cb);
    RegCloseKey(hKey);
    if (l == ERROR_SUCCESS)
        std::memcpy(pField, pTemp, cbField);
    vFreeDrvBlock(pTemp);
    return l == ERROR_SUCCESS ? TRUE : FALSE;
}

// ---- default lists ---------------------------------------------------------------

INT iCountDefaultFontSubst()
{
    INT n = 0;
    while (kDefaultFontSubst[n].szTrueType[0] != 0 || kDefaultFontSubst[n].szDevice[0] != 0)
        ++n;
    return n;
}

const FONTSUBSTPAIR* pGetDefaultFontSubst()
{
    return kDefaultFontSubst;
}

BOOL bWriteDefaultInterSheetList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_INTERSHEET) == 0)
        return TRUE;
    if (pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szPath[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szPath, pPrinterName, u"InterSheet", nullptr) || !bUserListCreateKey(szPath))
        return TRUE;

    TABSETTINGRECORD tab = {};
    DWORD dwMixplex = 0;
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    if (pdb != nullptr) {
        dwMixplex = static_cast<DWORD>(static_cast<SHORT>(lGetOptionDefault(pdb, 124)));
        tab.TabPaperSize = static_cast<SHORT>(lGetOptionDefault(pdb, 154));
        tab.TabIndexNum = static_cast<BYTE>(lGetOptionDefault(pdb, 155));
        tab.TabTopMargin = static_cast<BYTE>(lGetOptionDefault(pdb, 220));
        tab.TabBottomMargin = static_cast<BYTE>(lGetOptionDefault(pdb, 221));
        tab.TabIndexSpace = static_cast<BYTE>(lGetOptionDefault(pdb, 222));
        tab.TabTextPosition = static_cast<SHORT>(lGetOptionDefault(pdb, 223));
        vCloseOptionDB(pdb);
    }
    const BYTE abTabText[kTabTextRecordSize] = {};
    for (INT j = 1; j <= INTERSHEET_COUNT; ++j) {
        WCHAR szSub[32];
        RxFormatW(szSub, 32, u"InterSheetList%d", j);
        if (!bUserListKeyPath(szPath, pPrinterName, u"InterSheet", szSub) || !bUserListCreateKey(szPath))
            continue;
        bSetFieldText(szPath, u"InterSheetListName", GetResourceString(INTERSHEET_NAME_ID + j - 1), 17);
        bUserListSetDword(szPath, u"ISPageListNum", 0);
        bUserListSetDword(szPath, u"Mixplex", dwMixplex);
        bUserListSetBinary(szPath, u"TabTextDtlDlgLastSetting", abTabText, kTabTextRecordSize);
        bUserListSetBinary(szPath, u"TabSettingData", &tab, sizeof(tab));
    }
    return TRUE;
}

BOOL bWriteDefaultFormList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_FORM) == 0)
        return TRUE;
    if (pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szPath[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szPath, pPrinterName, u"Form", nullptr) || !bUserListCreateKey(szPath))
        return TRUE;
    if (bUserListKeyPath(szPath, pPrinterName, u"Form", u"Overlays") && bUserListCreateKey(szPath)) {
        bUserListSetText(szPath, u"CreateFileName", u"");
        bUserListSetText(szPath, u"PrintFileName", u"");
        // Caption k belongs to message record k - 1; the first record has no
        // caption.
        bSetFieldText(szPath, u"Caption2", GetResourceString(29541), 300);
        bSetFieldText(szPath, u"Caption3", GetResourceString(29542), 300);
        for (INT k = 1; k <= 3; ++k) {
            WCHAR szName[16];
            RxFormatW(szName, 16, u"Message%d", k);
            bSetFieldText(szPath, szName, GetResourceString(static_cast<UINT>(29542 + k)), 300);
            RxFormatW(szName, 16, u"Style%d", k);
            bUserListSetDword(szPath, szName, FORM_STYLE);
        }
    }
    if (bUserListKeyPath(szPath, pPrinterName, u"Form", u"Overlay File") && bUserListCreateKey(szPath))
        bUserListSetDword(szPath, u"FormListNum", 0);
    return TRUE;
}

BOOL bWriteDefaultWatermarkList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_WATERMARK) == 0)
        return TRUE;
    if (pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szPath[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szPath, pPrinterName, u"WaterMark", nullptr) || !bUserListCreateKey(szPath))
        return TRUE;
    const DWORD cEntries = sizeof(kWatermarkTextIds) / sizeof(kWatermarkTextIds[0]);
    bUserListSetDword(szPath, u"WMarkListNum", cEntries);
    for (DWORD j = 0; j < cEntries; ++j) {
        WCHAR szSub[32];
        RxFormatW(szSub, 32, u"WMarkListData%d", static_cast<int>(j));
        if (!bUserListKeyPath(szPath, pPrinterName, u"WaterMark", szSub) || !bUserListCreateKey(szPath))
            continue;
        bSetFieldText(szPath, u"Watermark String", GetResourceString(kWatermarkTextIds[j]), 33);
        bSetFieldText(szPath, u"Watermark Font", kWatermarkFont, 32);
        bUserListSetDword(szPath, u"Watermark Style", 1);
        bUserListSetDword(szPath, u"Watermark Size", 72);
        bUserListSetDword(szPath, u"Watermark Angle", 0);
        bUserListSetDword(szPath, u"Watermark SelectColor", 0);
        bUserListSetDword(szPath, u"Watermark Color(Thickness)", 126);
        bUserListSetDword(szPath, u"Watermark Center(X)", 0);
        bUserListSetDword(szPath, u"Watermark Center(Y)", 0);
    }
    return TRUE;
}

BOOL bWriteDefaultFontSubstList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_FONTSUBST) == 0)
        return TRUE;
    if (pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szPath[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szPath, pPrinterName, u"FontSubTbl", nullptr) || !bUserListCreateKey(szPath))
        return TRUE;
    const INT n = iCountDefaultFontSubst();
    bUserListSetDword(szPath, u"FontSubTblNum", static_cast<DWORD>(n));
    bUserListSetDword(szPath, u"Index", 0);
    WCHAR szTT[USERLIST_PATH_CCH];
    WCHAR szDev[USERLIST_PATH_CCH];
    BOOL bTT = bUserListKeyPath(szTT, pPrinterName, u"FontSubTbl", u"TTFont List") && bUserListCreateKey(szTT);
    BOOL bDev = bUserListKeyPath(szDev, pPrinterName, u"FontSubTbl", u"DevFont List") && bUserListCreateKey(szDev);
    for (INT k = 0; k < n; ++k) {
        WCHAR szName[32];
        if (bTT) {
            RxFormatW(szName, 32, u"TTFaceName%d", k);
            bUserListSetText(szTT, szName, kDefaultFontSubst[k].szTrueType);
        }
        if (bDev) {
            RxFormatW(szName, 32, u"DevFaceName%d", k);
            bUserListSetText(szDev, szName, kDefaultFontSubst[k].szDevice);
        }
    }
    return TRUE;
}

BOOL bWriteDefaultUserLists(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName)
{
    if (pTable == nullptr || pPrinterName == nullptr)
        return FALSE;
    LoadResourceLibrary();
    bWriteDefaultInterSheetList(&pTable->aType[0], pPrinterName);
    bWriteDefaultFormList(&pTable->aType[1], pPrinterName);
    bWriteDefaultWatermarkList(&pTable->aType[2], pPrinterName);
    bWriteDefaultFontSubstList(&pTable->aType[3], pPrinterName);
    bResetFaxCoverData(&pTable->aType[4], pPrinterName);
    FreeResourceLibrary();
    return TRUE;
}

// ---- deleting list keys ------------------------------------------------------------

BOOL bDeleteRegKeyTree(HKEY hRoot, LPCWSTR pKeyPath)
{
    if (pKeyPath == nullptr || pKeyPath[0] == 0)
        return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, pKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    WCHAR* pName = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_NAME_CCH * sizeof(WCHAR)));
    WCHAR* pChild = static_cast<WCHAR*>(pAllocDrvBlock(2 * USERLIST_PATH_CCH * sizeof(WCHAR)));
    if (pName != nullptr && pChild != nullptr) {
        DWORD dwIndex = 0;
        for (;;) {
            DWORD cch = USERLIST_NAME_CCH;
            if (RegEnumKeyExW(hKey, dwIndex, pName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            bool bDeleted = false;
            if (pName[0] != 0) {
                vCopyDrvText(pChild, 2 * USERLIST_PATH_CCH, pKeyPath);
                vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, u"\\");
                SIZE_T n = cchDrvText(pChild, 2 * USERLIST_PATH_CCH);
                if (n + cchDrvText(pName, USERLIST_NAME_CCH) < 2 * USERLIST_PATH_CCH - 1) {
                    vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, pName);
                    bDeleted = bDeleteRegKeyTree(hRoot, pChild) != FALSE;
                }
            }
            dwIndex = bDeleted ? 0 : dwIndex + 1;
        }
    }
    vFreeDrvBlock(pName);
    vFreeDrvBlock(pChild);
    RegCloseKey(hKey);
    return RegDeleteKeyW(hRoot, pKeyPath) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL bDeleteUserKeyTree(HKEY hRoot, LPCWSTR pPrinterName, LPCWSTR pKeyPath)
{
    if (pPrinterName == nullptr || pKeyPath == nullptr)
        return FALSE;
    WCHAR szKey[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szKey, pPrinterName, nullptr, nullptr) || szKey[0] == 0)
        return FALSE;
    SIZE_T n = cchDrvText(szKey, USERLIST_PATH_CCH);
    if (cchDrvText(pKeyPath, n) < n || std::memcmp(pKeyPath, szKey, n * sizeof(WCHAR)) != 0)
        return FALSE;
    // The path must be the printer's key or lie below it, not merely share
    // its first characters with another printer's key.
    if (pKeyPath[n] != 0 && pKeyPath[n] != u'\\')
        return FALSE;
    return bDeleteRegKeyTree(hRoot, pKeyPath);
}

BOOL bDeleteUserListKeys(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName)
{
    if (pTable == nullptr || pPrinterName == nullptr || pPrinterName[0] == 0)
        return FALSE;
    WCHAR* pKey = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_PATH_CCH * sizeof(WCHAR)));
    WCHAR* pName = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_NAME_CCH * sizeof(WCHAR)));
    WCHAR* pChild = static_cast<WCHAR*>(pAllocDrvBlock(2 * USERLIST_PATH_CCH * sizeof(WCHAR)));
    BOOL bResult = FALSE;
    HKEY hKey = nullptr;
    if (pKey == nullptr || pName == nullptr || pChild == nullptr)
        goto done;
    bResult = TRUE;
    if (!bUserListKeyPath(pKey, pPrinterName, nullptr, nullptr))
        goto done;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        goto done;
    for (DWORD dwIndex = 0;;) {
        DWORD cch = USERLIST_NAME_CCH;
        if (RegEnumKeyExW(hKey, dwIndex, pName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        bool bDeleted = false;
        if (!bIsKeptKey(pName)) {
            vCopyDrvText(pChild, 2 * USERLIST_PATH_CCH, pKey);
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, u"\\");
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, pName);
            bDeleted = bDeleteUserKeyTree(hGetUserSettingsRoot(), pPrinterName, pChild) != FALSE;
        }
        dwIndex = bDeleted ? 0 : dwIndex + 1;
    }
    RegCloseKey(hKey);
done:
    vFreeDrvBlock(pKey);
    vFreeDrvBlock(pName);
    vFreeDrvBlock(pChild);
    return bResult;
}

// ---- fax cover data ------------------------------------------------------------------

BOOL bTransferFaxCoverWithRegistry(FAXCOVERDATA* pData, LPCWSTR pPrinterName, WORD wMode)
{
    if (pData == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szKey[USERLIST_PATH_CCH];
    WCHAR szComment[USERLIST_PATH_CCH];
    if (!bUserListKeyPath(szKey, pPrinterName, u"Fax Cover Sheet", nullptr) ||
        !bUserListKeyPath(szComment, pPrinterName, u"Fax Cover Sheet", u"Comment"))
        return TRUE;
    const bool bWrite = wMode == 2 || wMode == 3;
    if (bWrite) {
        bUserListCreateKey(szKey);
        bUserListCreateKey(szComment);
    }
    BYTE* pb = reinterpret_cast<BYTE*>(pData);
    for (const FAXVALUE& v : kFaxValues) {
        LPCWSTR pPath = v.bComment ? szComment : szKey;
        BYTE* pField = pb + v.wOffset;
        if (v.bText) {
            WCHAR* pText = reinterpret_cast<WCHAR*>(pField);
            const SIZE_T cch = v.cbSize / sizeof(WCHAR);
            if (bWrite) {
                pText[cch - 1] = 0;
                bUserListSetText(pPath, v.pName, pText);
            } else if (bUserListGetBytes(pPath, v.pName, pField, v.cbSize)) {
                pText[cch - 1] = 0;
            }
        } else {
            DWORD dw = 0;
            std::memcpy(&dw, pField, sizeof(dw));
            if (bWrite)
                bUserListSetDword(pPath, v.pName, dw);
            else if (bUserListGetDword(pPath, v.pName, &dw))
                std::memcpy(pField, &dw, sizeof(dw));
        }
    }
    return TRUE;
}
