// Browsing for a form file and the checks of the chosen file when the form
// page is left: the name, the folder (writable), the overwrite question in
// create mode, and in print mode a listed, readable, compatible file.
#include "pages/form_page.h"

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "pages/filename_check.h"
#include "rx/commctrl.h"
#include "rx/commdlg.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "setlib/libfile.h"
#include "settings/driver_info.h"
#include "settings/formforeign.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

constexpr int kTextCch = 1024;

int Len(LPCWSTR s)
{
    int n = 0;
    while (s != nullptr && s[n] != 0)
        ++n;
    return n;
}

SHORT Mode(const UIPARAMBLOCK* b)
{
    const SHORT m = b->lpOverlay != nullptr ? b->lpOverlay->sCurrent : 1;
    return m == 4 ? 3 : m;
}

void Keep(HWND hPage)
{
    HWND h = GetDlgItem(hPage, 410);
    if (h != nullptr) {
        SetFocus(h);
        SendMessageW(h, EM_SETSEL, 0, -1);
    }
    SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 1);
}

// A form file that holds more than drawing: what it holds is named.
void vShowForeignFormError(HWND hPage, LPCWSTR text, LPCWSTR foreign)
{
    WCHAR shown[kFormPathCch] = {}, msg[kTextCch] = {};
    vMakeFormDisplayPath(hPage, shown, kFormPathCch, text);
    RxFormatW(msg, kTextCch, GetResourceString(29556), foreign, shown);
    MessageBoxW(hPage, msg, GetResourceString(29510), MB_OK | MB_ICONWARNING);
    Keep(hPage);
}

BOOL IsNoFolderText(LPCWSTR f) { return lstrcmpW(f, GetResourceString(29540)) == 0; }

// A name or path that Windows would refuse, or would make another file of
// (a device, a drive's current folder, a name it cuts): refused, naming
// what is wrong. TRUE when refused.
BOOL RefuseWindowsName(HWND hPage, LPCWSTR n, int mode)
{
    WINNAMEFAULT fault{};
    if (iCheckWindowsPath(n, &fault) == WINNAME_OK)
        return FALSE;
    WCHAR shown[kFormPathCch] = {}, msg[kTextCch] = {};
    // A drive without its folder is shown as typed: the folder box's folder
    // is no part of it.
    if (fault.iKind == WINNAME_DRIVE_RELATIVE)
        pAppendBounded(shown, n, kFormPathCch);
    else
        vMakeFormDisplayPath(hPage, shown, kFormPathCch, n);
    const std::u16string why = WindowsNameFaultText(n, fault);
    RxFormatW(msg, kTextCch, GetResourceString(29548), why.c_str(), shown);
    MessageBoxW(hPage, msg, GetResourceString(mode == 2 ? 29511 : 29510), MB_OK | MB_ICONWARNING);
    Keep(hPage);
    return TRUE;
}

// Puts a name (or full path) back into the edit boxes.
void ShowName(HWND hPage, LPCWSTR n)
{
    if (bHasFolder(n)) {
        const int off = iNameOffset(n);
        WCHAR folder[kFormPathCch] = {};
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            folder[i] = n[i];
        SetDlgItemTextW(hPage, 410, n + off);
        SetDlgItemTextW(hPage, 417, folder);
    } else {
        SetDlgItemTextW(hPage, 410, n);
    }
}

// Create mode: the folder must take a file, an existing file needs the
// person's yes. TRUE: the path is accepted.
BOOL AcceptCreatePath(HWND hPage, FORMPAGECTX* c, UIPARAMBLOCK* b, LPCWSTR path, LPCWSTR n)
{
    if (!bIsFormFolderWritable(hPage, path, b)) {
        vShowFormFileError(hPage, n, 2, 2);
        return FALSE;
    }
    // An existing file is written over only with the person's yes for that
    // very file: a path that came from the list, the kept path of the last
    // sheet or a recall is no such yes, even when it is the page's path.
    // The file this person's own job made there, as it made it, is theirs
    // to make again when they name it: the path the page opened with, or a
    // whole path typed into the name (the page itself puts names only
    // there: a row, the row put back after a delete, a browsed file).
    const bool own = (lstrcmpiW(path, c->szOpenedCreatePath) == 0 || bHasFolder(n)) &&
                     iFormClaim(path) == FORMCLAIM_MADE;
    if (!own && bFormFileOpens(path) && lstrcmpiW(path, c->szOverwriteAllowed) != 0) {
        // The yes stands for the file as it is now: one made over it since
        // is asked for again by the job.
        char digest[65] = {};
        bFormFileDigest(path, digest);
        if (iAskOverwriteFormFile(hPage, path) == IDNO) {
            // Nor does a job make it from an earlier OK (the file made
            // since by someone else).
            if (FORMLIST* l = pGetFormList(b); l != nullptr && lstrcmpiW(l->szCreateFile, path) == 0)
                l->szCreateFile[0] = 0;
            return FALSE;
        }
        c->szOverwriteAllowed[0] = 0;
        pAppendBounded(c->szOverwriteAllowed, path, kFormPathCch);
        std::memcpy(c->szOverwriteDigest, digest, sizeof digest);
    }
    if (path[0] != 0) {
        c->szPagePath[0] = 0;
        pAppendBounded(c->szPagePath, path, kFormPathCch);
        if (FORMLIST* l = pGetFormList(b)) {
            l->szCreateFile[0] = 0;
            pAppendBounded(l->szCreateFile, path, kFormPathCch);
        }
    }
    return TRUE;
}

// The refusal of a form that does not suit this setting: one of the other
// printer language says which language it is for (kinds 9 and 10), any
// other that it is not this driver's (kind 3).
int iRefusalKind(UIPARAMBLOCK* b, LPCWSTR path)
{
    const int other = iFormOtherLanguage(b, path);
    if (other == 0 && vFillDriverInfoFromUi(b) && bReadDriverInfoFromFile(0, path) && bDriverInfoHigherClass())
        return 13;
    return other == 0 ? 3 : other == DRIVERINFO_LANGUAGE_PCL5 ? 9 : 10;
}

// Print mode: the file must suit this driver exactly.
BOOL AcceptPrintPath(HWND hPage, UIPARAMBLOCK* b, LPCWSTR path, LPCWSTR n)
{
    switch (iCheckFormCompatibility(b, path)) {
    case 1:
        // A form cut short would leave the job without a page; one that
        // holds more than drawing would change the job.
        if (iCheckFormFile(path) == FORMFILE_DAMAGED) {
            if (WCHAR foreign[96] = {}; bFormFileHoldsForeign(path, foreign, 96)) vShowForeignFormError(hPage, n, foreign);
            else vShowFormFileError(hPage, n, 3, 12);
            return FALSE;
        }
        vRebuildFormFileList(hPage, b);
        return TRUE;
    case 2: vShowFormFileError(hPage, n, 3, 5); return FALSE;
    default: vShowFormFileError(hPage, n, 3, iRefusalKind(b, path)); return FALSE;
    }
}

}  // namespace

void vShowFormFileError(HWND hPage, LPCWSTR text, int mode, int kind)
{
    UINT id = 0;
    switch (kind) {
    case 0: id = mode == 2 ? 29516 : 29517; break;
    case 1: id = mode == 2 ? 29514 : 29515; break;
    case 2: id = 29520; break;
    case 3: id = 29521; break;
    case 5: id = 29522; break;
    case 6: id = 29525; break;
    case 7: id = 29526; break;
    case 8: id = 29527; break;
    case 9: id = uFormLanguageText(DRIVERINFO_LANGUAGE_PCL5); break;
    case 10: id = uFormLanguageText(DRIVERINFO_LANGUAGE_PCLXL); break;
    case 11: id = 29528; break;
    case 12: id = 29538; break;
    case 13: id = 29529; break;
    default: id = 29520; break;
    }
    WCHAR shown[kFormPathCch] = {}, msg[kTextCch] = {};
    // A path of another system, and a folder without a name, are shown as
    // they were typed.
    if (kind == 8 || kind == 11)
        pAppendBounded(shown, text, kFormPathCch);
    else
        vMakeFormDisplayPath(hPage, shown, kFormPathCch, text);
    RxFormatW(msg, kTextCch, GetResourceString(id), shown);
    MessageBoxW(hPage, msg, GetResourceString(mode == 2 ? 29511 : 29510), MB_OK | MB_ICONWARNING);
    Keep(hPage);
}

BOOL bIsFormFolderWritable(HWND hPage, LPCWSTR path, UIPARAMBLOCK*)
{
    WCHAR probe[kFormPathCch + 16] = {};
    if (bHasFolder(path)) {
        const int off = iNameOffset(path);
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            probe[i] = path[i];
    } else {
        GetDlgItemTextW(hPage, 417, probe, kFormPathCch);
    }
    pAppendBounded(probe, u"nisnis24.tmp", kFormPathCch + 16);
    return bProbeWriteFile(probe);
}

int iAskOverwriteFormFile(HWND hPage, LPCWSTR path)
{
    WCHAR shown[kFormPathCch] = {}, msg[kTextCch] = {};
    vMakeFormDisplayPath(hPage, shown, kFormPathCch, path);
    RxFormatW(msg, kTextCch, GetResourceString(29518), shown);
    if (MessageBoxW(hPage, msg, GetResourceString(29511), MB_ICONQUESTION | MB_YESNO) == IDNO) {
        Keep(hPage);
        return IDNO;
    }
    return IDYES;
}

WORD wBrowseFormFile(HWND hPage, LPWSTR file, int mode)
{
    WCHAR filter[256] = {};
    pAppendBounded(filter, GetResourceString(29513), 255);
    const int nf = Len(filter);
    if (nf > 0) {
        const WCHAR sep = filter[nf - 1];
        for (int i = 0; i < nf; ++i)
            if (filter[i] == sep)
                filter[i] = 0;
    }
    WCHAR folder[kFormPathCch] = {}, library[kFormPathCch] = {};
    GetDlgItemTextW(hPage, 417, folder, kFormPathCch);
    GetDefaultLibraryFolder(library, kFormPathCch);
    if (IsNoFolderText(folder)) {
        folder[0] = 0;
        pAppendBounded(folder, library, kFormPathCch);
    }
    if (bHasFolder(file)) {
        const int off = iNameOffset(file);
        WCHAR name[kFormPathCch] = {};
        pAppendBounded(name, file + off, kFormPathCch);
        folder[0] = 0;
        for (int i = 0; i < off - 1 && i < kFormPathCch - 1; ++i)
            folder[i] = file[i];
        folder[off - 1 < kFormPathCch ? off - 1 : kFormPathCch - 1] = 0;
        if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
            folder[0] = 0;
            pAppendBounded(folder, library, kFormPathCch);
        }
        file[0] = 0;
        pAppendBounded(file, name[0] != 0 ? name : u"*.ztf", kFormPathCch);
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = hPage;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFormPathCch;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = GetResourceString(mode == 2 ? 29511 : 29510);
    ofn.lpstrDefExt = u"ztf";
    ofn.Flags = mode == 2 ? (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXTENSIONDIFFERENT | OFN_CREATEPROMPT)
                          : (OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const BOOL ok = mode == 2 ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        if (ok)
            return ofn.nFileOffset;
        if (attempt == 0 && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
            ofn.lpstrInitialDir = library;
            file[0] = 0;
            pAppendBounded(file, u"*.ztf", kFormPathCch);
            continue;
        }
        break;
    }
    return 0;
}

void vBrowseFormFile(HWND hPage, FORMPAGECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    const int mode = Mode(b) == 2 ? 2 : 3;
    WCHAR path[kFormPathCch] = {};
    GetDlgItemTextW(hPage, 410, path, kFormPathCch);
    const WORD off = wBrowseFormFile(hPage, path, mode);
    if (off == 0 || off >= kFormPathCch)
        return;
    if (!bHasFormExtension(path + off)) {
        vShowFormFileError(hPage, path + off, mode, 0);
        return;
    }
    if (RefuseWindowsName(hPage, path, mode))
        return;
    bool dot = false;
    for (LPCWSTR p = path + off; *p != 0; ++p)
        dot = dot || *p == u'.';
    if (!dot)
        pAppendBounded(path, u".ztf", kFormPathCch);
    if (mode == 3) {
        if (!bFindFormInList(c, path)) {
            HWND list = GetDlgItem(hPage, 412);
            const int rows = list != nullptr ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
            if (rows >= kFormFiles) {
                // The list holds 100 forms: this one is refused, the list stays.
                WCHAR shown[kFormPathCch] = {}, msg[kTextCch] = {};
                vMakeFormDisplayPath(hPage, shown, kFormPathCch, path);
                RxFormatW(msg, kTextCch, GetResourceString(29524), shown);
                MessageBoxW(hPage, msg, GetResourceString(29510), MB_OK | MB_ICONWARNING);
                return;
            }
            if (iCheckFormCompatibility(b, path) == 0)
                vShowFormFileError(hPage, path, 3, iRefusalKind(b, path));
            else if (WCHAR foreign[96] = {}; bFormFileHoldsForeign(path, foreign, 96))
                vShowForeignFormError(hPage, path, foreign);
            else if (iCheckFormFile(path) == FORMFILE_DAMAGED)
                vShowFormFileError(hPage, path, 3, 12);
            else
                vInsertFormRow(hPage, c->bSelected, b, path);
        }
        vRebuildFormFileList(hPage, b);
        vSelectFormRow(c);
        WCHAR folder[kFormPathCch] = {};
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            folder[i] = path[i];
        SetDlgItemTextW(hPage, 417, folder);
    } else {
        c->szPagePath[0] = 0;
        pAppendBounded(c->szPagePath, path, kFormPathCch);
        // The save dialog asked before it gave an existing file: that yes
        // stands for OK.
        if (bFormFileOpens(path)) {
            c->szOverwriteAllowed[0] = 0;
            pAppendBounded(c->szOverwriteAllowed, path, kFormPathCch);
            bFormFileDigest(path, c->szOverwriteDigest);
        }
        vFillFormEditBoxes(c, 2);
    }
    NotifySheetChanged(hPage);
}

BOOL bCheckFormFileOnLeave(HWND hPage, FORMPAGECTX* c, UIPARAMBLOCK* b)
{
    if (c == nullptr || b == nullptr)
        return FALSE;
    const SHORT mode = Mode(b);
    if (mode != 2 && mode != 3) {
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
        return FALSE;
    }
    WCHAR n[kFormPathCch + 8] = {}, f[kFormPathCch] = {};
    GetDlgItemTextW(hPage, 410, n, kFormPathCch);
    GetDlgItemTextW(hPage, 417, f, kFormPathCch);
    // 1. Length.
    if (Len(n) >= 259) {
        vShowFormFileError(hPage, n, mode, 2);
        return TRUE;
    }
    // 2. The first dot: not first, not after a wildcard or a blank.
    int dot = -1;
    for (int i = 0; n[i] != 0 && dot < 0; ++i)
        if (n[i] == u'.')
            dot = i;
    if (dot == 0 || (dot > 0 && (n[dot - 1] == u'*' || n[dot - 1] == u' '))) {
        vShowFormFileError(hPage, n, mode, 1);
        return TRUE;
    }
    // A folder without a file name ("C:\Forms\") names no form: ".ztf"
    // would make one of no name.
    if (n[0] != 0 && n[iNameOffset(n)] == 0) {
        vShowFormFileError(hPage, n, mode, 11);
        return TRUE;
    }
    // A name Windows refuses, or would make another file of, is named as
    // typed (before ".ztf" is added); a path of another system ("/") is
    // told below that a form's path is a Windows one.
    bool slash = false;
    for (int i = 0; n[i] != 0; ++i)
        slash = slash || n[i] == u'/';
    if (!slash && RefuseWindowsName(hPage, n, mode))
        return TRUE;
    // 3. A name without an extension gets ".ztf".
    if (dot < 0) {
        if (Len(n) + 4 >= 259) {
            vShowFormFileError(hPage, n, mode, 2);
            return TRUE;
        }
        pAppendBounded(n, u".ztf", kFormPathCch);
        ShowName(hPage, n);
        GetDlgItemTextW(hPage, 417, f, kFormPathCch);
    }
    // A "/" is no part of a Windows file name: a path of another system is
    // told the form's path is a Windows one.
    for (int i = 0; n[i] != 0; ++i)
        if (n[i] == u'/') {
            vShowFormFileError(hPage, n, mode, 8);
            return TRUE;
        }
    // A name without a folder needs the folder of 417, which none was chosen
    // for: the person is told to give the whole path or browse for it.
    if (!bHasFolder(n) && IsNoFolderText(f)) {
        vShowFormFileError(hPage, n, mode, 6);
        return TRUE;
    }
    WCHAR path[kFormPathCch + 8] = {};
    // 4. Print mode: the form must be a row of the list.
    if (mode == 3) {
        if (bHasFolder(n)) {
            pAppendBounded(path, n, kFormPathCch);
        } else {
            if (Len(f) + Len(n) >= 259) {
                vShowFormFileError(hPage, n, mode, 2);
                return TRUE;
            }
            pAppendBounded(path, f, kFormPathCch);
            pAppendBounded(path, n, kFormPathCch);
        }
        if (!bFindFormInList(c, path)) {
            // A listed form of the other printer language says which language
            // it is for; any other name is not in the list.
            const int refusal = bFormFileOpens(path) ? iRefusalKind(b, path) : 1;
            const int kind = refusal == 9 || refusal == 10 || refusal == 13 ? refusal : 1;
            vShowFormFileError(hPage, n, mode, kind);
            return TRUE;
        }
    }
    BOOL accepted;
    if (bHasFolder(n)) {
        // 5. A full path; a folder that does not exist is named.
        path[0] = 0;
        pAppendBounded(path, n, kFormPathCch);
        WCHAR folder[kFormPathCch] = {};
        for (int i = 0; i < iNameOffset(n) && i < kFormPathCch - 1; ++i)
            folder[i] = n[i];
        const DWORD attributes = GetFileAttributesW(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            vShowFormFileError(hPage, folder, mode, 7);
            return TRUE;
        }
        if (mode == 2) {
            if (!bHasFormExtension(n)) {
                vShowFormFileError(hPage, n, mode, 0);
                return TRUE;
            }
            accepted = AcceptCreatePath(hPage, c, b, path, n);
        } else {
            if (!bFormFileOpens(path)) {
                vShowFormFileError(hPage, n, mode, 1);
                return TRUE;
            }
            accepted = AcceptPrintPath(hPage, b, path, n);
        }
    } else {
        // 6. A name in the folder of 417.
        if (IsNoFolderText(f)) {
            vShowFormFileError(hPage, n, mode, 1);
            return TRUE;
        }
        if (!bHasFormExtension(n)) {
            vShowFormFileError(hPage, n, mode, 0);
            return TRUE;
        }
        if (Len(f) + Len(n) >= 259) {
            vShowFormFileError(hPage, n, mode, 2);
            return TRUE;
        }
        path[0] = 0;
        pAppendBounded(path, f, kFormPathCch);
        pAppendBounded(path, n, kFormPathCch);
        accepted = mode == 2 ? AcceptCreatePath(hPage, c, b, path, n) : AcceptPrintPath(hPage, b, path, n);
    }
    if (!accepted)
        return TRUE;
    SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
    return FALSE;
}

}  // namespace rxpi
