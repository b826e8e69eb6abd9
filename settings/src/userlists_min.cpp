// Low-level helpers of the per-user list store: single registry values below
// a printer's per-user key, the deletion of obsolete list keys, and the fax
// cover data values in their fixed layout.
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

// Moves single registry values in and out below a printer's per-user key, removes old list keys,
// and loads or stores a fax cover block as a row of such values. The value helpers open their key,
// do one operation and close it again, so no handle outlives a call. The setters need an existing
// key, which is why the fax transfer creates its two keys before it writes. List deletion works
// from the top down: subkeys of the printer's key, then their subkeys, then a recursive tree
// delete. Kept names are compared on the first two levels only, and a prefix check guards the tree
// deletes on that path.
#define USERLIST_PATH_CCH 260
#define USERLIST_NAME_CCH 260

// One row ties a registry value name to a field of the cover block by byte offset and size, so a
// single loop can serve both directions. bText selects string or DWORD handling, bComment the
// "Comment" subkey.
struct FAXVALUE {
    const WCHAR* pName;
    WORD wOffset;
    // Size in bytes with the terminator included: 130 means 65 WCHARs, so the last index is 64.
    WORD cbSize;
    BOOL bText;
    BOOL bComment;
};

// Sizes must match the fields of FAXCOVERDATA, because a read copies cbSize bytes into the field
// and the terminator goes to the last WCHAR that cbSize gives. Rows with bText FALSE must describe
// 4-byte fields, since the transfer moves one DWORD there whatever cbSize says.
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

// lstrcmpW compares case-sensitively, so a key whose name differs only in case is not kept.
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
    // The limit is fixed here and not passed in, so a caller's buffer must hold at least 260
    // WCHARs.
    return bBuildPrinterUserKey(pOut, pPrinterName, pKey, pSubKey, USERLIST_PATH_CCH);
}

BOOL bUserListCreateKey(LPCWSTR pPath)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    // RegCreateKeyExW opens a key that already exists and leaves its values alone, so new and
    // existing keys both give TRUE and the disposition is not looked at.
    if (RegCreateKeyExW(hGetUserSettingsRoot(), pPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(hKey);
    return TRUE;
}

// Common path of the three typed setters. It opens and does not create, so a write below a missing
// key fails.
static BOOL bUserListSet(LPCWSTR pPath, LPCWSTR pValueName, DWORD dwType, const void* pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // The result is held in l until the key is closed, so a failed write does not leak the handle.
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
    // REG_SZ data is stored with its terminator: a text of 5 characters takes (5 + 1) * 2 = 12
    // bytes. A null pText is replaced by an empty string.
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
    // Caps the data at 4 bytes, so a longer stored value makes the query fail and does not overrun
    // the local.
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
        // The key is already open at this point and has to be closed on this way out too.
        RegCloseKey(hKey);
        return FALSE;
    }
    // Goes in as the room in the scratch block. When the stored value is larger, RegQueryValueExW
    // reports an error and nothing is copied: a value of 84 bytes is refused for a field of 82.
    DWORD cb = cbField;
    LONG l = RegQueryValueExW(hKey, pValueName, nullptr, nullptr, pTemp, &cb);
    RegCloseKey(hKey);
    if (l == ERROR_SUCCESS)
        std::memcpy(pField, pTemp, cbField);
    vFreeDrvBlock(pTemp);
    return l == ERROR_SUCCESS ? TRUE : FALSE;
}

// ---- deleting list keys ------------------------------------------------------------

BOOL bDeleteRegKeyTree(HKEY hRoot, LPCWSTR pKeyPath)
{
    // RegOpenKeyExW with an empty path would open hRoot itself, so such a path is refused before
    // anything is deleted.
    if (pKeyPath == nullptr || pKeyPath[0] == 0)
        return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, pKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // Each level of the recursion needs its own buffers: the pKeyPath of a nested call is the
    // pChild of its caller and must stay intact while the children are enumerated.
    WCHAR* pName = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_NAME_CCH * sizeof(WCHAR)));
    WCHAR* pChild = static_cast<WCHAR*>(pAllocDrvBlock(2 * USERLIST_PATH_CCH * sizeof(WCHAR)));
    // When an allocation fails the children are skipped, and the delete at the end then works only
    // for a key that has none.
    if (pName != nullptr && pChild != nullptr) {
        DWORD dwIndex = 0;
        for (;;) {
            // RegEnumKeyExW overwrites cch with the length of the name, so it must be set back to
            // the full size before each call.
            DWORD cch = USERLIST_NAME_CCH;
            if (RegEnumKeyExW(hKey, dwIndex, pName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            bool bDeleted = false;
            if (pName[0] != 0) {
                vCopyDrvText(pChild, 2 * USERLIST_PATH_CCH, pKeyPath);
                vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, u"\\");
                SIZE_T n = cchDrvText(pChild, 2 * USERLIST_PATH_CCH);
                // A cut path could name a different key, so the joined length must stay below 519.
                // With n = 300 a name of 218 characters passes and one of 219 is passed over,
                // which then makes the final delete fail.
                if (n + cchDrvText(pName, USERLIST_NAME_CCH) < 2 * USERLIST_PATH_CCH - 1) {
                    vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, pName);
                    bDeleted = bDeleteRegKeyTree(hRoot, pChild) != FALSE;
                }
            }
            // Deleting a subkey moves the later ones down, so the enumeration starts again at 0. A
            // subkey that could not be deleted is stepped over; since each restart follows a
            // deletion, the loop comes to an end.
            dwIndex = bDeleted ? 0 : dwIndex + 1;
        }
    }
    vFreeDrvBlock(pName);
    vFreeDrvBlock(pChild);
    RegCloseKey(hKey);
    // RegDeleteKeyW refuses a key that still has subkeys, so a failure further down also shows up
    // as FALSE here.
    return RegDeleteKeyW(hRoot, pKeyPath) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL bDeleteUserKeyTree(HKEY hRoot, LPCWSTR pPrinterName, LPCWSTR pKeyPath)
{
    if (pPrinterName == nullptr || pKeyPath == nullptr)
        return FALSE;
    WCHAR szKey[USERLIST_PATH_CCH];
    // With an empty own key n would be 0 and the prefix test below would accept any path.
    if (!bUserListKeyPath(szKey, pPrinterName, nullptr, nullptr) || szKey[0] == 0)
        return FALSE;
    SIZE_T n = cchDrvText(szKey, USERLIST_PATH_CCH);
    // The length is compared first so that memcmp does not read past a shorter pKeyPath. If the
    // own key ends in "Printer", a path ending in "Printer2" passes this test and is stopped by
    // the next one, which finds '2' at index n.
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
    // Without extra names the ones in bIsKeptKey still stay.
    return bDeleteUserListKeysKeeping(pTable, pPrinterName, nullptr, 0);
}

namespace {

// Deletes a subkey of the printer's key (pKeyPath) with everything below
// it, but for its own subkeys of the kept names: the fax job records its
// temporary files in "Tempfile Count" and "Tempfile Name" below "Fax Cover
// Sheet", and that record must outlive the list's keys so that the files
// are still removed later. A key that keeps such a subkey stays with its
// values (the list's writer writes them anew). 1 when the key was deleted.
bool bDeleteListKeyTree(LPCWSTR pPrinterName, LPCWSTR pKeyPath, LPWSTR pName, LPWSTR pChild)
{
    // pName and pChild are work buffers of the caller with 260 and 520 WCHARs. Neither may be the
    // buffer behind pKeyPath, which is read again for each child.
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), pKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return false;
    bool bKeepsSome = false;
    for (DWORD dwIndex = 0;;) {
        DWORD cch = USERLIST_NAME_CCH;
        if (RegEnumKeyExW(hKey, dwIndex, pName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        bool bDeleted = false;
        // Only direct subkeys are compared with the kept names. The tree delete of any other
        // subkey takes everything below it, whatever the names there.
        if (bIsKeptKey(pName)) {
            bKeepsSome = true;
        } else {
            vCopyDrvText(pChild, 2 * USERLIST_PATH_CCH, pKeyPath);
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, u"\\");
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, pName);
            bDeleted = bDeleteUserKeyTree(hGetUserSettingsRoot(), pPrinterName, pChild) != FALSE;
        }
        dwIndex = bDeleted ? 0 : dwIndex + 1;
    }
    RegCloseKey(hKey);
    // The false makes the caller step past this key; a true would restart its enumeration at 0 and
    // meet the same key again.
    if (bKeepsSome)
        return false;
    return bDeleteUserKeyTree(hGetUserSettingsRoot(), pPrinterName, pKeyPath) != FALSE;
}

}  // namespace

BOOL bDeleteUserListKeysKeeping(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName, const LPCWSTR* apKept, INT cKept)
{
    if (pTable == nullptr || pPrinterName == nullptr || pPrinterName[0] == 0)
        return FALSE;
    // Two pairs for two levels: pName and pChild serve the printer's key, while pSubName and
    // pGrandChild are lent to bDeleteListKeyTree, whose pKeyPath is pChild.
    WCHAR* pKey = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_PATH_CCH * sizeof(WCHAR)));
    WCHAR* pName = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_NAME_CCH * sizeof(WCHAR)));
    WCHAR* pChild = static_cast<WCHAR*>(pAllocDrvBlock(2 * USERLIST_PATH_CCH * sizeof(WCHAR)));
    WCHAR* pSubName = static_cast<WCHAR*>(pAllocDrvBlock(USERLIST_NAME_CCH * sizeof(WCHAR)));
    WCHAR* pGrandChild = static_cast<WCHAR*>(pAllocDrvBlock(2 * USERLIST_PATH_CCH * sizeof(WCHAR)));
    // Declared ahead of the first goto, because C++ does not allow a jump past an initialised
    // variable into its scope.
    BOOL bResult = FALSE;
    HKEY hKey = nullptr;
    if (pKey == nullptr || pName == nullptr || pChild == nullptr || pSubName == nullptr || pGrandChild == nullptr)
        goto done;
    // From here on the result is TRUE: a path that does not fit or a printer key that cannot be
    // opened counts as nothing to delete, and a subkey that stays is not reported.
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
        bool bKept = bIsKeptKey(pName);
        // Null entries are skipped, and with cKept 0 the array is not touched, so it may then be
        // null.
        for (INT i = 0; i < cKept && !bKept; ++i)
            bKept = apKept[i] != nullptr && lstrcmpW(pName, apKept[i]) == 0;
        if (!bKept) {
            vCopyDrvText(pChild, 2 * USERLIST_PATH_CCH, pKey);
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, u"\\");
            vAppendDrvText(pChild, 2 * USERLIST_PATH_CCH, pName);
            bDeleted = bDeleteListKeyTree(pPrinterName, pChild, pSubName, pGrandChild);
        }
        dwIndex = bDeleted ? 0 : dwIndex + 1;
    }
    RegCloseKey(hKey);
done:
    vFreeDrvBlock(pKey);
    vFreeDrvBlock(pName);
    vFreeDrvBlock(pChild);
    vFreeDrvBlock(pSubName);
    vFreeDrvBlock(pGrandChild);
    return bResult;
}

// ---- fax cover data ------------------------------------------------------------------

BOOL bTransferFaxCoverWithRegistry(FAXCOVERDATA* pData, LPCWSTR pPrinterName, WORD wMode)
{
    if (pData == nullptr || pPrinterName == nullptr)
        return FALSE;
    WCHAR szKey[USERLIST_PATH_CCH];
    WCHAR szComment[USERLIST_PATH_CCH];
    // Both paths are built before anything moves, so a printer name too long for either of them
    // leaves block and registry untouched.
    if (!bUserListKeyPath(szKey, pPrinterName, u"Fax Cover Sheet", nullptr) ||
        !bUserListKeyPath(szComment, pPrinterName, u"Fax Cover Sheet", u"Comment"))
        return TRUE;
    // Modes other than 2 and 3 all read, not just mode 1.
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
                // The caller's block itself gets the terminator, so the text cannot run on into
                // the next field. For "Subject" 130 / 2 = 65 WCHARs, so index 64 is cleared and at
                // most 64 characters are stored.
                pText[cch - 1] = 0;
                bUserListSetText(pPath, v.pName, pText);
            } else if (bUserListGetBytes(pPath, v.pName, pField, v.cbSize)) {
                // Stored data need not end in a terminator, so the last WCHAR of the field is
                // cleared after a read.
                pText[cch - 1] = 0;
            }
        } else {
            DWORD dw = 0;
            // memcpy moves the number because the field is known only by its byte offset, without
            // a type or alignment to rely on.
            std::memcpy(&dw, pField, sizeof(dw));
            if (bWrite)
                bUserListSetDword(pPath, v.pName, dw);
            else if (bUserListGetDword(pPath, v.pName, &dw))
                std::memcpy(pField, &dw, sizeof(dw));
        }
    }
    // Results of single values are dropped: a value missing on a read leaves what the block held,
    // and TRUE does not tell that all values were moved.
    return TRUE;
}
