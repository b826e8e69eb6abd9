// The settings library as the library menu uses it, and the menu.
#include "engine/library.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/engine.h"
#include "rx/profile.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "settings/paramvalues.h"
#include "settings/regpath.h"
#include "settings/setfile.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

// Process-wide click tracking of the menu button.
BOOL g_bMenuClosedOverButton = FALSE;
// Set by vTrackLibraryMenuClick and used up by the next bShowLibraryMenu, which clears it and
// shows nothing, so the click that dismissed the menu doesn't reopen it.
BOOL g_bSuppressNextMenu = FALSE;

// cch counts characters including the terminator and must be at least 1, since cch - 1 would wrap
// at 0. Longer text is cut: with 65, at most 64 characters are copied.
void CopyText(WCHAR* dst, size_t cch, const std::u16string& s)
{
    const size_t n = s.size() < cch - 1 ? s.size() : cch - 1;
    std::memcpy(dst, s.data(), n * sizeof(WCHAR));
    dst[n] = 0;
}

// cbRoom is in bytes. On failure *out keeps its old value, so a caller's default survives.
bool ReadString(HKEY h, LPCWSTR name, std::u16string* out, DWORD cbRoom)
{
    // Registry strings may lack a terminator; the extra zeroed element ends one that fills the
    // whole room.
    std::u16string buf(cbRoom / 2 + 1, u'\0');
    DWORD type = 0, cb = cbRoom;
    if (RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
    *out = buf;
    return true;
}

bool ReadDword(HKEY h, LPCWSTR name, DWORD* out)
{
    DWORD type = 0, cb = sizeof(DWORD);
    return RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &cb) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

std::u16string Num(const char* fmt, int v)
{
    char b[16];
    std::snprintf(b, sizeof b, fmt, v);
    return std::u16string(b, b + std::strlen(b));
}

// The entry's display name: the starred value of the NAME section, or the
// file's base name.
std::u16string DisplayName(const std::u16string& path, const std::u16string& base)
{
    // Room for 64 characters, the two stars and the terminator, which matches the 65 of
    // szDisplayName.
    WCHAR buf[67] = {};
    GetPrivateProfileStringW(u"IP_SETTING LIBRARY NAME", u"name", u"**", buf, 67, path.c_str());
    const std::u16string v(buf);
    // "*Draft*" gives "Draft". The default "**" is only two long, so a missing key falls through
    // to the base name.
    if (v.size() > 2 && v.front() == u'*' && v.back() == u'*')
        return v.substr(1, v.size() - 2);
    return base;
}

bool FileOpens(const std::u16string& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A sharing violation means the file exists but is held open elsewhere, so it still counts as
    // present.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

// Null means failure, while a missing index gives a valid empty library. Entries are stored by
// slot in apEntries, and asOrder lists the slots in menu order. The caller releases the result
// with bFreeSettingsLibrary.
LIBRARYCONTEXT* OpenLibrary(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return nullptr;
    WCHAR key[512] = {};
    if (!bBuildPrinterUserKey(key, pUiBlockPrinterKeyName(pBlock), u"IP_UIPROFILE", u"Locate Info", 512))
        return nullptr;
    auto* lib = new (std::nothrow) LIBRARYCONTEXT{};
    if (lib == nullptr)
        return nullptr;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return lib;  // no index yet: an empty library
    DWORD count = 0;
    ReadDword(h, u"Count", &count);
    // At most 25 positions are accepted, which is what each of the menu's two command ranges can
    // number. A larger count rejects the whole index.
    if (count >= 26) {
        RegCloseKey(h);
        delete lib;
        return nullptr;
    }
    HKEY turn = nullptr;
    RegOpenKeyExW(h, u"Turn", 0, KEY_READ, &turn);
    for (DWORD p = 0; p < count; ++p) {
        // Without a Turn value, position p stands for slot p.
        DWORD slot = p;
        if (turn != nullptr)
            ReadDword(turn, Num("%d", static_cast<int>(p)).c_str(), &slot);
        // Skipping a filled slot keeps a repeated Turn value from listing an entry twice or
        // leaking the first: if positions 0 and 1 both name slot 3, the second is ignored.
        if (slot >= LIBRARY_ENTRIES || lib->apEntries[slot] != nullptr)
            continue;
        std::u16string folder, name, ext = u"qsf";
        DWORD kind = 0;
        HKEY info = nullptr;
        if (RegOpenKeyExW(h, (u"File Info" + Num(" %02d", static_cast<int>(slot))).c_str(), 0, KEY_READ, &info) ==
            ERROR_SUCCESS) {
            ReadString(info, u"Path", &folder, 520);
            ReadString(info, u"Name", &name, 130);
            std::u16string e;
            if (ReadString(info, u"Extent", &e, 22) && !e.empty() && e.size() <= 10)
                ext = e;
            // Reset on failure, because a short value of another type may already have been stored
            // in kind.
            if (!ReadDword(info, u"File Type", &kind))
                kind = 0;
            RegCloseKey(info);
        }
        const std::u16string path = folder + u"\\" + name + u"." + ext;
        if (folder.empty() || name.empty() || !FileOpens(path))
            continue;  // the file is gone: the position is dropped
        auto* e = new (std::nothrow) LIBRARYENTRY{};
        if (e == nullptr)
            break;
        e->dwKind = kind;
        CopyText(e->szPath, MAX_PATH, path);
        CopyText(e->szDisplayName, 65, DisplayName(path, name));
        lib->apEntries[slot] = e;
        // Only kept entries advance cEntries, so positions have no gaps: if the file of slot 1 is
        // gone, slots 0 and 2 become positions 0 and 1.
        lib->asOrder[lib->cEntries++] = static_cast<SHORT>(slot);
    }
    if (turn != nullptr)
        RegCloseKey(turn);
    RegCloseKey(h);
    return lib;
}

// The paper-type list of a setting file into the block, then the tray
// media of the three trays.
void ReadMediaTypeList(UIPARAMBLOCK* b, LPCWSTR path)
{
    const LPCWSTR sec = u"MEDIATYPELISTDATA";
    MEDIATYPELIST& l = b->MediaTypeList;
    // Max_Cnt and index fall back to 0, but the row fields below default to their present values,
    // so a missing key leaves that field unchanged.
    l.Max_Cnt = static_cast<SHORT>(GetPrivateProfileIntW(sec, u"Max_Cnt", 0, path));
    l.index = static_cast<SHORT>(GetPrivateProfileIntW(sec, u"index", 0, path));
    for (int i = 0; i < MEDIATYPELIST_ROWS; ++i) {
        MEDIATYPEROW& r = l.aRow[i];
        // Row 3 gives keys such as "MEDIATYPEITEMDATA03_MediaType".
        const std::u16string k = u"MEDIATYPEITEMDATA" + Num("%02d", i) + u"_";
        r.MediaType = static_cast<BYTE>(GetPrivateProfileIntW(sec, (k + u"MediaType").c_str(), r.MediaType, path));
        r.Weight = static_cast<BYTE>(GetPrivateProfileIntW(sec, (k + u"Weight").c_str(), r.Weight, path));
        r.PaperColor = static_cast<BYTE>(GetPrivateProfileIntW(sec, (k + u"PaperColor").c_str(), r.PaperColor, path));
        r.PaperPunch_Check =
            static_cast<BYTE>(GetPrivateProfileIntW(sec, (k + u"PaperPunch_Check").c_str(), r.PaperPunch_Check, path));
    }
    // ItemCurrentValue takes only a control id, so the items must be bound to this block before
    // the three tray values are looked up.
    BindItemsToState(b);
    vLoadTrayMediaMain(b, ItemCurrentValue(120));
    vLoadTrayMediaFrontCover(b, ItemCurrentValue(212));
    vLoadTrayMediaBackCover(b, ItemCurrentValue(214));
}

// Each group is validated right after it is read, before the next one loads. Neither result is
// passed on, so a failed read doesn't stop the recall.
void RecallGroup(UIPARAMBLOCK* b, LPCWSTR path, WORD group)
{
    bReadSettingFileGroup(b, path, group);
    bValidateRecalledValues(b, group);
}

}  // namespace

LIBRARYCONTEXT* pOpenSettingsLibraryNoRewrite(HWND, UIPARAMBLOCK* pBlock) { return OpenLibrary(pBlock); }
LIBRARYCONTEXT* pOpenSettingsLibraryRewrite(HWND, UIPARAMBLOCK* pBlock) { return OpenLibrary(pBlock); }

BOOL bFreeSettingsLibrary(LIBRARYCONTEXT* pLib)
{
    if (pLib == nullptr)
        return FALSE;
    for (LIBRARYENTRY* e : pLib->apEntries)
        delete e;
    delete pLib;
    return TRUE;
}

// These defaults select flags 1, 2, 3, 5 and 6, a mask of 0x6E, leaving out the paper group and
// the media type list. Null when memory runs out.
RECALLSCOPE* pCreateRecallScope() { return new (std::nothrow) RECALLSCOPE{{0, 1, 1, 1, 0, 1, 1}}; }

BOOL bFreeRecallScope(RECALLSCOPE* pScope)
{
    delete pScope;
    return pScope != nullptr;
}

// iPosition is a menu position, not a slot; asOrder translates it. TRUE means the entry was found
// and its groups were processed, not that every value was read.
BOOL bRecallLibraryEntry(LIBRARYCONTEXT* pLib, INT iPosition, UIPARAMBLOCK* pBlock, RECALLSCOPE* pScope)
{
    if (pLib == nullptr || pBlock == nullptr || pScope == nullptr || iPosition < 0 || iPosition >= pLib->cEntries)
        return FALSE;
    const LIBRARYENTRY* e = pLib->apEntries[pLib->asOrder[iPosition] % LIBRARY_ENTRIES];
    if (e == nullptr)
        return FALSE;
    // Flag i becomes bit i, and any nonzero flag counts as set.
    BYTE mask = 0;
    for (int i = 0; i < 7; ++i)
        if (pScope->abFlag[i])
            mask = static_cast<BYTE>(mask | (1u << i));
    const LPCWSTR path = e->szPath;
    // The general group is recalled whatever the scope says.
    RecallGroup(pBlock, path, RECALL_GENERAL);
    if (mask & 0x01)
        RecallGroup(pBlock, path, RECALL_PAPER);
    if (mask & 0x02)
        RecallGroup(pBlock, path, RECALL_USERPAPERS);
    if (mask & 0x08)
        RecallGroup(pBlock, path, RECALL_PAGELISTS);
    if (mask & 0x40)
        RecallGroup(pBlock, path, RECALL_FORMS);
    if (mask & 0x04)
        RecallGroup(pBlock, path, RECALL_WATERMARKS);
    if (mask & 0x20)
        RecallGroup(pBlock, path, RECALL_FAXCOVER);
    // Comes last because it loads tray media for the trays selected at that point, after the other
    // groups have been recalled.
    if (mask & 0x10)
        ReadMediaTypeList(pBlock, path);
    if (pBlock->p100 != nullptr)
        pBlock->p100->sCurrent = 1;  // the paper view
    return TRUE;
}

// ---- the menu ----

BOOL bIsLibraryMenuCommand(WORD w) { return w >= 2600 && w <= 2649; }

BOOL bCanRecallCustomSizes(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->dwRestrictedHost != 0)
        return FALSE;
    // The printer's data must be writable.
    PRINTER_DEFAULTSW d = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The handle is opened only to test for full access and is closed at once.
    HANDLE h = nullptr;
    if (!OpenPrinterW(pBlock->szPrinterName, &h, &d))
        return FALSE;
    ClosePrinter(h);
    return TRUE;
}

// pScope needs room for seven bytes, in the flag order bRecallLibraryEntry expects.
void vGetRecallScope(BYTE* pScope, UIPARAMBLOCK* b)
{
    if (pScope == nullptr || b == nullptr)
        return;
    // Not in numeric order: flag 2 comes from p180, flag 3 from p179 and flag 4 from p183.
    const SCALARITEM* order[7] = {&b->p177, &b->p178, &b->p180, &b->p179, &b->p183, &b->p181, &b->p182};
    for (int i = 0; i < 7; ++i)
        pScope[i] = static_cast<BYTE>(order[i]->sCurrent & 0xFF);
    // Flag 1 selects the user paper group, which is dropped when the printer can't be opened for
    // writing.
    if (!bCanRecallCustomSizes(b))
        pScope[1] = 0;
}

// TRUE means the menu was shown, not that something was chosen. The choice reaches hPage as a
// WM_COMMAND, since TrackPopupMenu isn't asked to return it.
BOOL bShowLibraryMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wButton)
{
    auto* text = new (std::nothrow) WCHAR[16384];
    if (text == nullptr)
        return FALSE;
    if (g_bSuppressNextMenu) {
        g_bSuppressNextMenu = FALSE;
        delete[] text;
        return FALSE;
    }
    HMENU menu = CreatePopupMenu();
    LIBRARYCONTEXT* lib = menu != nullptr ? pOpenSettingsLibraryNoRewrite(hPage, pBlock) : nullptr;
    if (menu == nullptr || lib == nullptr) {
        if (menu != nullptr)
            DestroyMenu(menu);
        delete[] text;
        return FALSE;
    }
    LoadResourceLibrary();
    const int n = lib->cEntries < LIBRARY_ENTRIES ? lib->cEntries : LIBRARY_ENTRIES;
    auto item = [&](UINT flags, UINT id, LPCWSTR s) {
        // An owner-drawn item keeps the pointer, not a copy of the text. The counter buffer, the
        // library entries and the resource strings must therefore live until TrackPopupMenu
        // returns, which is why they are released after it.
        AppendMenuW(menu, MF_OWNERDRAW | flags, id, s);
    };
    item(MF_GRAYED, 2580, GetResourceString(26300));
    // A full library gets command 2586 in place of 2582 under the same text.
    item(0, n == LIBRARY_ENTRIES ? 2586 : 2582, GetResourceString(26301));
    item(0, 2583, GetResourceString(26302));
    item(0, 2584, GetResourceString(21105));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The counter line: "%s  [%d/%d]".
    std::u16string counter = GetResourceString(26303) != nullptr ? GetResourceString(26303) : u"";
    counter += u"  [" + Num("%d", n) + u"/" + Num("%d", LIBRARY_ENTRIES) + u"]";
    CopyText(text, 16384, counter);
    item(MF_GRAYED, 2581, text);
    for (int i = 0; i < n; ++i) {
        const LIBRARYENTRY* e = lib->apEntries[lib->asOrder[i] % LIBRARY_ENTRIES];
        if (e == nullptr)
            continue;
        // The id carries the position: i = 3 gives 2603, or 2628 when dwStatus is nonzero. Skipped
        // entries still use up their number, so ids stay in step with asOrder.
        item(0, static_cast<UINT>((e->dwStatus == 0 ? 2600 : 2625) + i), e->szDisplayName);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(0, 2585, GetResourceString(26304));

    RECT rc = {};
    GetWindowRect(GetDlgItem(hPage, wButton), &rc);
    TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_CENTERALIGN | TPM_TOPALIGN, (rc.left + rc.right) / 2, rc.bottom + 2, 0,
                   hPage, nullptr);
    FreeResourceLibrary();
    bFreeSettingsLibrary(lib);
    DestroyMenu(menu);
    delete[] text;
    POINT pt = {};
    GetCursorPos(&pt);
    // Remembers whether the pointer was on the button as the menu closed, the only case in which
    // vTrackLibraryMenuClick acts.
    g_bMenuClosedOverButton = WindowFromPoint(pt) == GetDlgItem(hPage, wButton) ? TRUE : FALSE;
    return TRUE;
}

void vTrackLibraryMenuClick(INT iMessage, LONG lParam)
{
    if (!g_bMenuClosedOverButton)
        return;
    // The high word of a WM_MOUSEACTIVATE lParam is the mouse message behind it. Whatever message
    // comes first ends the tracking, and only a left press arms the suppression.
    g_bSuppressNextMenu = (iMessage == WM_MOUSEACTIVATE && HIWORD(static_cast<DWORD>(lParam)) == WM_LBUTTONDOWN) ? TRUE : FALSE;
    g_bMenuClosedOverButton = FALSE;
}

BOOL bRecallLibraryEntryFromMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wCommand)
{
    // The library is opened afresh, so the position matches the menu's only while the index and
    // its files stay unchanged in between.
    LIBRARYCONTEXT* lib = pOpenSettingsLibraryRewrite(hPage, pBlock);
    RECALLSCOPE* scope = pCreateRecallScope();
    BOOL ok = FALSE;
    if (lib != nullptr && scope != nullptr) {
        // Commands 2603 and 2628 both mean position 3. bRecallLibraryEntry rejects positions past
        // the last entry.
        const int pos = wCommand >= 2625 ? wCommand - 2625 : wCommand - 2600;
        if (pos >= 0 && pos < LIBRARY_ENTRIES) {
            vGetRecallScope(scope->abFlag, pBlock);
            ok = bRecallLibraryEntry(lib, pos, pBlock, scope);
        }
    }
    // Both release functions accept null, so this also serves when either allocation failed.
    bFreeRecallScope(scope);
    bFreeSettingsLibrary(lib);
    return ok;
}
