// The form page's list of form files: the stored list of the user lists
// (create path, count, 100 paths), the list view with its four columns, the
// lookup and the sorting, the path rules and the file facts (opens, gone,
// size and date, compatibility with this driver).
#include <array>
#include <cstring>
#include <vector>

#include "pages/form_page.h"
#include "rx/commctrl.h"
#include "rx/filetime.h"
#include "rx/winbase.h"
#include "settings/driver_info.h"
#include "settings/formcopies.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// Keeps two views of the person's forms in step: the stored array of paths and the rows of list
// view 412. vFillFormList goes from entries to rows and drops entries that no longer belong;
// vRebuildFormFileList goes back from rows to entries. Both put the entries that have a row first,
// so that a row's number is also its entry's index; after rows are added or sorted, the rebuild
// must run before that index is used. The stored array has no gaps, and its first empty path ends
// it for the loops here. Lookup, selection and sorting work on the rows and share their state
// through FORMPAGECTX.
constexpr int kList = 412;

size_t Len(LPCWSTR s)
{
    size_t n = 0;
    while (s != nullptr && s[n] != 0)
        ++n;
    return n;
}

// Replaces what out holds: pAppendBounded adds to existing text, so the buffer is emptied first. A
// null input leaves an empty string.
void Copy(LPWSTR out, LPCWSTR in, int cch)
{
    if (out == nullptr || cch <= 0)
        return;
    out[0] = 0;
    if (in != nullptr)
        pAppendBounded(out, in, cch);
}

HWND List(HWND hPage) { return hPage != nullptr ? GetDlgItem(hPage, kList) : nullptr; }

int RowCount(HWND hPage)
{
    HWND h = List(hPage);
    return h != nullptr ? static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void CellText(HWND hPage, int row, int col, LPWSTR out, int cch)
{
    // Emptied first, so that a page without the list gives an empty cell and not old buffer
    // content.
    out[0] = 0;
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = out;
    it.cchTextMax = cch;
    if (HWND h = List(hPage))
        SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
}

void SetCell(HWND hList, int row, int col, LPCWSTR text)
{
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<LPWSTR>(text);
    SendMessageW(hList, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
}

// The row's folder (with its backslash) and name joined.
void RowPath(HWND hPage, int row, LPWSTR out, int cch)
{
    // The two cells join without a separator because vInsertFormRow stores the folder with its
    // closing backslash.
    WCHAR name[kFormPathCch], folder[kFormPathCch];
    CellText(hPage, row, 0, name, kFormPathCch);
    CellText(hPage, row, 1, folder, kFormPathCch);
    Copy(out, folder, cch);
    pAppendBounded(out, name, cch);
}

// Number at the start of a size cell ("12KB").
unsigned long LeadingNumber(LPCWSTR s)
{
    // Stops at the first character that is no digit: "12KB" gives 12, an empty cell 0.
    unsigned long v = 0;
    for (; s != nullptr && *s >= u'0' && *s <= u'9'; ++s)
        v = v * 10 + static_cast<unsigned long>(*s - u'0');
    return v;
}

}  // namespace

// ---- the stored list ----------------------------------------------------------------------------

FORMLIST* pGetFormList(UIPARAMBLOCK* b)
{
    return b != nullptr && b->pUserLists != nullptr ? b->pUserLists->pForm : nullptr;
}

WCHAR (*pGetFormFileEntries(UIPARAMBLOCK* b))[kFormPathCch]
{
    FORMLIST* l = pGetFormList(b);
    return l != nullptr ? l->Files.pFiles : nullptr;
}

// Clears the entries up to the first empty one, which is enough because the array has no gaps. The
// create path is left alone, and a missing list also counts as success.
BOOL bResetFormFileList(UIPARAMBLOCK* b)
{
    FORMLIST* l = pGetFormList(b);
    if (l == nullptr)
        return TRUE;
    if (l->Files.pFiles != nullptr)
        for (int i = 0; i < kFormFiles && l->Files.pFiles[i][0] != 0; ++i)
            std::memset(l->Files.pFiles[i], 0, sizeof(l->Files.pFiles[i]));
    l->Files.wCount = 0;
    return TRUE;
}

void vClearFormFileList(UIPARAMBLOCK* b) { bResetFormFileList(b); }

// Returns the entry's index. A path already stored, compared without regard to case, gives its
// existing index and leaves the count as it is; -1 means no list, an empty path or a full list.
int bAddFormFile(UIPARAMBLOCK* b, LPCWSTR path)
{
    FORMLIST* l = pGetFormList(b);
    if (l == nullptr || l->Files.pFiles == nullptr || path == nullptr || path[0] == 0)
        return -1;
    for (int i = 0; i < kFormFiles; ++i) {
        WCHAR* e = l->Files.pFiles[i];
        if (e[0] == 0) {
            Copy(e, path, kFormPathCch);
            ++l->Files.wCount;
            return i;
        }
        if (lstrcmpiW(e, path) == 0)
            return i;
    }
    return -1;   // full: nothing beyond the 100 entries
}

// Moves the later entries down by one and clears the last, which keeps the array free of gaps.
// Index i then holds the next entry, so a loop that removes while walking must look at i again.
void vRemoveFormFile(UIPARAMBLOCK* b, int i)
{
    FORMLIST* l = pGetFormList(b);
    if (l == nullptr || l->Files.pFiles == nullptr || i < 0 || i >= kFormFiles)
        return;
    for (int k = i; k + 1 < kFormFiles; ++k)
        std::memcpy(l->Files.pFiles[k], l->Files.pFiles[k + 1], sizeof(l->Files.pFiles[k]));
    std::memset(l->Files.pFiles[kFormFiles - 1], 0, sizeof(l->Files.pFiles[0]));
    if (l->Files.wCount > 0)
        --l->Files.wCount;
}

// ---- file facts ---------------------------------------------------------------------------------

BOOL bFormFileOpens(LPCWSTR path)
{
    if (path == nullptr || path[0] == 0)
        return FALSE;
    // Others may share the file only for reading, so a file that someone has open for writing
    // fails here with a sharing violation. That still proves the file is there and counts as
    // opening.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return TRUE;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Not the opposite of bFormFileOpens: a file behind a refused permission neither opens nor is
// gone. Only the three errors below count as proof of absence, since callers drop stored entries
// on a TRUE.
BOOL bFormFileGone(LPCWSTR path)
{
    if (path == nullptr || path[0] == 0)
        return TRUE;
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return FALSE;
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME;
}

// The two fill calls prepare the data that iCompareDriverInfo then compares without arguments, so
// both must succeed, directly before it. Only 1 and 2 are passed on; a failed read and any other
// result become 0. The form page accepts 1 when it is left, and refuses 2 with a message of its
// own.
int iCheckFormCompatibility(UIPARAMBLOCK* b, LPCWSTR path)
{
    if (b == nullptr || path == nullptr || !vFillDriverInfoFromUi(b))
        return 0;
    if (!bReadDriverInfoFromFile(0, path))
        return 0;
    const int r = iCompareDriverInfo();
    return r == 1 || r == 2 ? r : 0;
}

// Gives 0 both for a form of this printer's language and for a file whose information cannot be
// read; a caller that must tell these apart has to repeat the read.
int iFormOtherLanguage(UIPARAMBLOCK* b, LPCWSTR path)
{
    if (b == nullptr || path == nullptr || !vFillDriverInfoFromUi(b) || !bReadDriverInfoFromFile(0, path))
        return 0;
    return iDriverInfoOtherLanguage();
}

namespace {

// A form of this driver that the sheet offers no row for now, but that is
// the person's all the same: one of the other printer language, or of a
// higher PCL XL class than the sheet's (the printer's class may be that
// one again). It stays in the list.
bool KeptWithoutRow(UIPARAMBLOCK* b, LPCWSTR path)
{
    if (iFormOtherLanguage(b, path) != 0)
        return true;
    // The 0 above may also mean a failed read, so the information is fetched again with both
    // results checked before the class is judged.
    return vFillDriverInfoFromUi(b) && bReadDriverInfoFromFile(0, path) && bDriverInfoHigherClass();
}

}  // namespace

UINT uFormLanguageText(int language)
{
    return language == DRIVERINFO_LANGUAGE_PCL5 ? 29530 : 29531;
}

// The result goes up to the next KB once the remainder reaches 312 bytes: 1335 bytes give 2047 /
// 1024 = 1, 1336 give 2048 / 1024 = 2. An empty file shows as 1. The sum is made in 64 bits so
// that a size near the DWORD limit does not wrap.
DWORD dwFormSizeKB(DWORD bytes)
{
    const unsigned long long kb = (static_cast<unsigned long long>(bytes) + 712ull) / 1024ull;
    return kb < 1 ? 1 : static_cast<DWORD>(kb);
}

BOOL bGetFormFileInfo(LPCWSTR path, LPWSTR date, int cchDate, LPWSTR size, int cchSize)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // When reading is refused, a second open asks for no access rights, which can still be enough
    // for the size and time.
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    FILETIME written{}, local{};
    SYSTEMTIME st{};
    const DWORD bytes = GetFileSize(h, nullptr);
    // The facts are gathered into one result so that the handle is closed on success and failure
    // alike. The caller's buffers are written only when everything succeeded.
    const BOOL ok = bytes != INVALID_FILE_SIZE && GetFileTime(h, nullptr, nullptr, &written) &&
                    FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &st);
    CloseHandle(h);
    if (!ok)
        return FALSE;
    RxFormatW(size, static_cast<size_t>(cchSize), u"%dKB", static_cast<int>(dwFormSizeKB(bytes)));
    // Two-digit year first, in local time: 5 March 2007, 9:04 becomes "07/03/05 9:04".
    // FormListCompare relies on the year standing first.
    RxFormatW(date, static_cast<size_t>(cchDate), u"%02d/%02d/%02d %d:%02d", st.wYear % 100, st.wMonth, st.wDay,
              st.wHour, st.wMinute);
    return TRUE;
}

// Looks for the documents folder through a library loaded at run time; if the library, its
// function or the folder is missing, the Windows folder stands in. FALSE means that out holds an
// empty string.
BOOL GetDefaultLibraryFolder(LPWSTR out, int cch)
{
    if (out == nullptr || cch <= 0)
        return FALSE;
    out[0] = 0;
    typedef HRESULT (*PFNGETFOLDER)(HWND, int, HANDLE, DWORD, LPWSTR);
    if (HMODULE h = LoadLibraryW(u"SHFOLDER.DLL")) {
        auto get = reinterpret_cast<PFNGETFOLDER>(GetProcAddress(h, "SHGetFolderPathW"));
        WCHAR path[MAX_PATH] = {};
        const bool ok = get != nullptr && get(nullptr, 5 /* the documents folder */, nullptr, 0, path) == 0;
        FreeLibrary(h);
        if (ok && path[0] != 0) {
            Copy(out, path, cch);
            return TRUE;
        }
    }
    WCHAR win[MAX_PATH] = {};
    if (GetWindowsDirectoryW(win, MAX_PATH) == 0)
        return FALSE;
    Copy(out, win, cch);
    return TRUE;
}

// ---- path rules ---------------------------------------------------------------------------------

BOOL bHasFolder(LPCWSTR s)
{
    // Starts at the second character, so a lone leading backslash is no folder: "\a.ztf" gives
    // FALSE, "C:\a.ztf" TRUE. The test of s[0] keeps an empty string from being read past its end.
    for (size_t i = 1; s != nullptr && s[0] != 0 && s[i] != 0; ++i)
        if (s[i] == u'\\')
            return TRUE;
    return FALSE;
}

// Index just behind the last backslash: 9 for "C:\Forms\a.ztf", 0 for a bare name. For a path that
// ends in a backslash it is the length, so the name part is empty.
int iNameOffset(LPCWSTR s)
{
    int off = 0;
    for (int i = 0; s != nullptr && s[i] != 0; ++i)
        if (s[i] == u'\\')
            off = i + 1;
    return off;
}

// An empty name passes, so callers that need a name must test for that themselves. The length must
// exceed 4, which refuses ".ztf" with nothing before it.
BOOL bHasFormExtension(LPCWSTR s)
{
    const size_t n = Len(s);
    if (n == 0)
        return TRUE;
    return n > 4 && lstrcmpW(s + n - 4, u".ztf") == 0;
}

void vMakeFormDisplayPath(HWND hPage, LPWSTR out, int cch, LPCWSTR text)
{
    if (out == nullptr || cch <= 0)
        return;
    out[0] = 0;
    WCHAR folder[kFormPathCch] = {}, name[kFormPathCch] = {};
    if (bHasFolder(text)) {
        const int off = iNameOffset(text);
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            folder[i] = text[i];
        Copy(name, text + off, kFormPathCch);
    } else {
        if (hPage != nullptr)
            GetDlgItemTextW(hPage, 417, folder, kFormPathCch);
        // The folder box's placeholder is no folder to show the name in.
        if (lstrcmpW(folder, GetResourceString(29540)) == 0)
            folder[0] = 0;
        Copy(name, text, kFormPathCch);
    }
    // Folder and name are shortened separately, so a long folder cannot push the name out of a
    // message. A part of 31 characters stays whole; one of 40 becomes its first 29 and "...", 32
    // in all.
    auto add = [&](LPCWSTR part) {
        if (Len(part) > 31) {
            WCHAR cut[33] = {};
            for (int i = 0; i < 29; ++i)
                cut[i] = part[i];
            pAppendBounded(out, cut, cch);
            pAppendBounded(out, u"...", cch);
        } else {
            pAppendBounded(out, part, cch);
        }
    };
    add(folder);
    add(name);
}

// ---- the list view ------------------------------------------------------------------------------

void vInsertFormColumns(HWND hPage)
{
    HWND h = List(hPage);
    if (h == nullptr)
        return;
    struct Column {
        UINT idText;
        int fmt;
        int cx;
    };
    // The order is fixed: 0 name, 1 folder, 2 size, 3 date. RowPath, the lookup and the comparison
    // read cells by these numbers, so a column moved here must be moved there too.
    static const Column kColumns[] = {
        {29500, LVCFMT_LEFT, 100}, {29501, LVCFMT_LEFT, 120}, {29502, LVCFMT_RIGHT, 60}, {29503, LVCFMT_LEFT, 140}};
    for (int i = 0; i < 4; ++i) {
        WCHAR caption[64] = {};
        Copy(caption, GetResourceString(kColumns[i].idText), 64);
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = kColumns[i].fmt;
        col.cx = kColumns[i].cx;
        col.pszText = caption;
        col.iSubItem = i;
        SendMessageW(h, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
}

// Adds nothing, and does not say so, when the form does not suit the driver or its facts cannot be
// read; vFillFormList finds out by counting rows. Both compatible results, 1 and 2, get a row, so
// a row alone does not mean that the form will be accepted.
void vInsertFormRow(HWND hPage, int pos, UIPARAMBLOCK* b, LPCWSTR path)
{
    HWND h = List(hPage);
    if (h == nullptr || path == nullptr || iCheckFormCompatibility(b, path) == 0)
        return;
    WCHAR date[32] = {}, size[32] = {};
    if (!bGetFormFileInfo(path, date, 32, size, 32))
        return;
    const int off = iNameOffset(path);
    WCHAR name[kFormPathCch] = {}, folder[kFormPathCch] = {};
    Copy(name, path + off, kFormPathCch);
    for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
        folder[i] = path[i];
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = pos;
    it.pszText = name;
    // FormListCompare finds a row again by this value, so it must differ from row to row.
    // vFillFormList passes the current row count, and vBrowseFormFile the position that a failed
    // bFindFormInList left.
    it.lParam = pos;
    const int row = static_cast<int>(SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    if (row < 0)
        return;
    SetCell(h, row, 1, folder);
    SetCell(h, row, 2, size);
    // A form cut short is named as damaged where its date would stand: it
    // is listed, and refused when chosen (the page says why).
    SetCell(h, row, 3, iCheckFormFile(path) == FORMFILE_DAMAGED ? GetResourceString(29539) : date);
}

void vFillFormList(HWND hPage, UIPARAMBLOCK* b)
{
    HWND h = List(hPage);
    WCHAR(*files)[kFormPathCch] = pGetFormFileEntries(b);
    if (h == nullptr || files == nullptr)
        return;
    SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    // The working copies that jobs killed while they made a form left in
    // the folders of the person's forms go (settings/formcopies.h).
    std::vector<std::u16string> folders;
    // Runs once per folder: a folder already noted is skipped, so many forms in one place cost a
    // single clean-up.
    auto sweep = [&folders](LPCWSTR path) {
        const std::u16string p(path, Len(path));
        const std::u16string folder = p.substr(0, rxform::FormFolderLength(p));
        for (const std::u16string& f : folders)
            if (f == folder) return;
        folders.push_back(folder);
        rxform::RemoveAbandonedFormCopies(p);
    };
    if (FORMLIST* list = pGetFormList(b); list != nullptr && list->szCreateFile[0] != 0)
        sweep(list->szCreateFile);
    for (int k = 0; k < kFormFiles && files[k][0] != 0; ++k)
        sweep(files[k]);
    // Flags go by entry index. Removing entry i moves only later entries, so flags already set for
    // earlier ones stay right.
    bool shown[kFormFiles] = {};
    int i = 0;
    while (i < kFormFiles && files[i][0] != 0) {
        // An entry goes only when its file or folder no longer exists or the
        // file no longer suits this driver; one that cannot be read at the
        // moment (an offline share, no permission) stays listed without a row,
        // and so does a form of the other printer language or of a higher
        // PCL XL class: it is offered when the printer speaks its language
        // and class.
        if (bFormFileGone(files[i])) {
            // No step forward after a removal: the next entry has moved into slot i and would
            // otherwise be skipped.
            vRemoveFormFile(b, i);
            continue;
        }
        if (bFormFileOpens(files[i])) {
            if (iCheckFormCompatibility(b, files[i]) == 0) {
                if (!KeptWithoutRow(b, files[i])) {
                    vRemoveFormFile(b, i);
                    continue;
                }
            } else {
                const int before = RowCount(hPage);
                vInsertFormRow(hPage, before, b, files[i]);
                // The insert returns nothing, so a grown row count is the sign that this entry has
                // a row.
                shown[i] = RowCount(hPage) > before;
            }
        }
        ++i;
    }
    // The entries with a row first, in the rows' order, then those kept
    // without one: a row's number is its entry's (the form index of the
    // settings names the entry of the selected row).
    const int n = i;
    // The new order is built in a copy because the entries are overwritten in place afterwards.
    // With A and C shown and B kept without a row, A, B, C becomes A, C, B, and C's row 1 is now
    // entry 1. The count needs no change, as entries only trade places.
    std::vector<std::array<WCHAR, kFormPathCch>> order;
    order.reserve(static_cast<size_t>(n));
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < n; ++k)
            if (shown[k] == (pass == 0)) {
                order.emplace_back();
                std::memcpy(order.back().data(), files[k], sizeof(files[k]));
            }
    for (int k = 0; k < n; ++k)
        std::memcpy(files[k], order[static_cast<size_t>(k)].data(), sizeof(files[k]));
}

// Makes the stored list follow the rows after an insert or a sort. An entry without a row survives
// only if its file exists and either cannot be opened now or is one that KeptWithoutRow names; any
// other is dropped, including a suitable form whose row was taken out of the view.
void vRebuildFormFileList(HWND hPage, UIPARAMBLOCK* b)
{
    WCHAR(*files)[kFormPathCch] = pGetFormFileEntries(b);
    if (files == nullptr || List(hPage) == nullptr)
        return;
    const int rows = RowCount(hPage);
    // Entries kept without a row (not readable at the moment, or forms of
    // the other printer language) follow the rows.
    std::vector<std::array<WCHAR, kFormPathCch>> kept;
    for (int i = 0; i < kFormFiles && files[i][0] != 0; ++i) {
        bool shown = false;
        for (int r = 0; r < rows && !shown; ++r) {
            WCHAR path[kFormPathCch];
            RowPath(hPage, r, path, kFormPathCch);
            shown = lstrcmpiW(path, files[i]) == 0;
        }
        if (!shown && !bFormFileGone(files[i]) && (!bFormFileOpens(files[i]) || KeptWithoutRow(b, files[i]))) {
            kept.emplace_back();
            Copy(kept.back().data(), files[i], kFormPathCch);
        }
    }
    // Must come after the kept entries were copied, since it wipes the array they are read from.
    // The pointer in files stays valid: the entries are zeroed, not freed.
    bResetFormFileList(b);
    FORMLIST* l = pGetFormList(b);
    int n = 0;
    for (int r = 0; r < rows && n < kFormFiles; ++r, ++n)
        RowPath(hPage, r, files[n], kFormPathCch);
    // Rows take their places first; kept entries fill what is left of the 100, and any beyond that
    // are lost.
    for (size_t k = 0; k < kept.size() && n < kFormFiles; ++k, ++n)
        Copy(files[n], kept[k].data(), kFormPathCch);
    l->Files.wCount = static_cast<WORD>(n);
}

// Besides answering, it moves the page's selection: bSelected becomes the matching row or, on a
// miss, the row count, which is where vBrowseFormFile then inserts the new form. The path must
// include its folder, because it is compared with the row's joined path.
BOOL bFindFormInList(FORMPAGECTX* c, LPCWSTR path)
{
    if (c == nullptr || path == nullptr)
        return FALSE;
    const int rows = RowCount(c->hPage);
    LPCWSTR name = path + iNameOffset(path);
    for (int r = 0; r < rows; ++r) {
        WCHAR cell[kFormPathCch];
        // The name cell is compared first, so the full path is joined only for rows whose name
        // already matches.
        CellText(c->hPage, r, 0, cell, kFormPathCch);
        if (lstrcmpiW(cell, name) != 0)
            continue;
        WCHAR full[kFormPathCch];
        RowPath(c->hPage, r, full, kFormPathCch);
        if (lstrcmpiW(full, path) == 0) {
            c->bSelected = static_cast<BYTE>(r);
            c->bFound = TRUE;
            return TRUE;
        }
    }
    c->bSelected = static_cast<BYTE>(rows);
    c->bFound = FALSE;
    return FALSE;
}

void vSelectFormRow(FORMPAGECTX* c)
{
    // 255 stands for no selection.
    if (c == nullptr || c->bSelected == 255 || c->bSelected > RowCount(c->hPage))
        return;
    LVITEMW it{};
    // The mask names more states than are set below, so cut and drop highlighting are cleared from
    // the row at the same time.
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (HWND h = List(c->hPage))
        SendMessageW(h, LVM_SETITEMSTATE, c->bSelected, reinterpret_cast<LPARAM>(&it));
}

// Source 1 shows the selected row; any other value shows szPagePath. With no usable row or path,
// the boxes get the placeholder text and "*.ztf", which the check on leaving recognises as no
// folder chosen.
void vFillFormEditBoxes(FORMPAGECTX* c, int source)
{
    if (c == nullptr)
        return;
    HWND p = c->hPage;
    auto defaults = [&] {
        SetDlgItemTextW(p, 417, GetResourceString(29540));
        SetDlgItemTextW(p, 410, u"*.ztf");
    };
    if (source == 1) {
        if (c->bSelected == 255 || c->bSelected >= RowCount(p)) {
            defaults();
            return;
        }
        WCHAR name[kFormPathCch], folder[kFormPathCch + 1];
        CellText(p, c->bSelected, 0, name, kFormPathCch);
        CellText(p, c->bSelected, 1, folder, kFormPathCch);
        // bCheckFormFileOnLeave joins the two boxes without a separator, so the folder must end in
        // a backslash. The buffer has one extra character for it.
        const size_t n = Len(folder);
        if (n == 0 || folder[n - 1] != u'\\')
            pAppendBounded(folder, u"\\", kFormPathCch + 1);
        SetDlgItemTextW(p, 410, name);
        SetDlgItemTextW(p, 417, folder);
        return;
    }
    if (c->szPagePath[0] == 0) {
        defaults();
    } else if (bHasFolder(c->szPagePath)) {
        const int off = iNameOffset(c->szPagePath);
        WCHAR folder[kFormPathCch] = {};
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            folder[i] = c->szPagePath[i];
        SetDlgItemTextW(p, 410, c->szPagePath + off);
        SetDlgItemTextW(p, 417, folder);
    } else {
        // A bare name leaves the folder box as it is, so the name belongs to the folder shown
        // there.
        SetDlgItemTextW(p, 410, c->szPagePath);
    }
}

// The list view hands over the rows' lParam values, not their positions, so each row is looked up
// by its value before its cell is read. Column and direction come from the page context, reached
// through the window passed as lPage.
int CALLBACK FormListCompare(LPARAM l1, LPARAM l2, LPARAM lPage)
{
    HWND hPage = reinterpret_cast<HWND>(lPage);
    FORMPAGECTX* c = pWindowContext<FORMPAGECTX>(hPage);
    HWND h = List(hPage);
    if (c == nullptr || h == nullptr)
        return 0;
    const int col = c->iSortColumn;
    auto cell = [&](LPARAM data, LPWSTR out) {
        LVFINDINFOW fi{};
        fi.flags = LVFI_PARAM;
        fi.lParam = data;
        const int row = static_cast<int>(SendMessageW(h, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(&fi)));
        out[0] = 0;
        if (row < 0)
            return;
        if (col == 3) {
            WCHAR t[64];
            CellText(hPage, row, 3, t, 64);
            // The century is put back so that years sort across 2000: "98/..." becomes "1998/..."
            // and "07/..." becomes "2007/...". The first digit decides, so 60 to 99 count as 19xx
            // and 00 to 59 as 20xx.
            Copy(out, t[0] > u'5' ? u"19" : u"20", 70);
            pAppendBounded(out, t, 70);
        } else {
            CellText(hPage, row, col, out, kFormPathCch);
        }
    };
    WCHAR a[kFormPathCch], b[kFormPathCch];
    cell(l1, a);
    cell(l2, b);
    int r;
    if (col == 2) {
        // Sizes compare as numbers: 9KB before 10KB.
        const unsigned long x = LeadingNumber(a), y = LeadingNumber(b);
        r = x < y ? -1 : x > y ? 1 : 0;
    } else {
        r = lstrcmpW(a, b);
    }
    // Descending order is the same comparison with its sign turned; equal cells stay 0 either way.
    return c->abSortAscending[col] == 0 ? -r : r;
}

// Each call turns the direction of its own column, so a flag that starts at 0 sorts ascending
// first. With fewer than two rows it returns before the flag changes. Only the view is reordered;
// the stored entries follow at the next vRebuildFormFileList.
void vSortFormList(HWND hPage, FORMPAGECTX* c, int col)
{
    HWND h = List(hPage);
    if (c == nullptr || h == nullptr || col < 0 || col > 3 || RowCount(hPage) <= 1)
        return;
    // Column and direction must be set before the message is sent, because FormListCompare reads
    // them while the sort runs.
    c->iSortColumn = col;
    c->abSortAscending[col] = c->abSortAscending[col] != 0 ? 0 : 1;
    SendMessageW(h, LVM_SORTITEMS, reinterpret_cast<WPARAM>(hPage), reinterpret_cast<LPARAM>(FormListCompare));
}

}  // namespace rxpi
