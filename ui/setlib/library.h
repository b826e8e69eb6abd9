// The settings library of one printer and user: opened for one UI parameter
// block, it reconciles the per-user index with the running driver (reset,
// migration with the user's consent, presets, vanished files), loads every
// setting file as an entry through a temporary working copy, and writes the
// index and the changed files back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rx/wintypes.h"
#include "settings/setfile.h"
#include "setlib/libfile.h"

struct UIPARAMBLOCK;

// Seven flags, 1 = recall that part: original size, orientation and copies;
// custom sizes; watermark texts; per-page lists; paper-type list; fax cover
// sheet data; form file list.
struct RECALLSCOPE {
    BYTE abFlag[7];
};

// A scope with the flags 0, 1, 1, 1, 0, 1, 1 (null when memory is short).
RECALLSCOPE* pCreateRecallScope();
BOOL bSetRecallScopeFlag(RECALLSCOPE* pScope, int nFlag, BYTE bValue);
BOOL bFreeRecallScope(RECALLSCOPE* pScope);

// The library object and its entries (the names of the menu's calls in
// libmenu.h stay outside the namespace).
namespace setlib {

// Entry states.
#define LIB_ENTRY_CLEAN 0
#define LIB_ENTRY_CHANGED 1
#define LIB_ENTRY_NEW 2

// Further codes of the entry loader (the identity codes are in libfile.h).
#define LIB_LOAD_NO_MEMORY 10
#define LIB_LOAD_BAD_ARGUMENT 11
#define LIB_LOAD_MISSING 12
#define LIB_LOAD_NO_DRIVERINFO 13
#define LIB_LOAD_NO_WORKING_COPY 18
#define LIB_LOAD_NO_SETTINGS_COPY 19
#define LIB_LOAD_SETTINGS_UNREADABLE 20
// The file is damaged (cut short, sections or values missing or unreadable,
// list counts beyond their lists); its message has been shown.
#define LIB_LOAD_DAMAGED 23

struct LIBRARYENTRY {
    BYTE bState;
    DWORD dwKind;
    WCHAR szFolder[MAX_PATH];
    WCHAR szBaseName[LIB_NAME_CCH];
    WCHAR szExtension[LIB_EXT_CCH];
    WCHAR szLastFolder[MAX_PATH];
    WCHAR szLastBaseName[LIB_NAME_CCH];
    WCHAR szLastExtension[LIB_EXT_CCH];
    WCHAR szDisplayName[LIB_NAME_CCH];
    WCHAR szComment[LIB_COMMENT_CCH];
    WCHAR szWorkingFile[MAX_PATH];   // the temporary working copy
    UIPARAMBLOCK* pSettings;         // copy of the library's block (may be null)
    LIBRARYIDENTITY id;
    // The entry's file could not be read, or is not there any more: the
    // entry keeps its place in the library under the file's name (25793;
    // 25865, missing), with nothing to recall, until the file reads again or
    // is put back; Fault says what is wrong with it.
    BYTE bDamaged;
    SETFILEFAULT Fault;
    // Values of the file that are no numbers: those settings are not
    // recalled (they keep the values they have), the rest is; a recall
    // names them.
    SETFILEUNREAD Unread;
};

struct LIBRARYCONTEXT {
    HWND hwndOwner;
    UIPARAMBLOCK* pUiBlock;
    BYTE bLoadSettings;
    LIBRARYIDENTITY id;
    DWORD dwCount;
    SHORT awTurn[LIB_MAX_ENTRIES + 1];
    LIBRARYENTRY* apEntry[LIB_MAX_ENTRIES];
    WCHAR szPrinterName[MAX_PATH];
    WCHAR szDriverDirectory[MAX_PATH];
    WCHAR szProfileKey[LIB_KEY_CCH];
    WCHAR szIndexKey[LIB_KEY_CCH];
    // The files the index named when this library was opened (as it wrote
    // it back then): a file the stored index names at a write-back that is
    // not among them was registered by another door meanwhile, and stays.
    std::vector<std::u16string> openedFiles;
    bool bOpened = false;  // the opening's own write-back is done
    // The folder whose write failed when the last setting file (or new
    // entry) could not be written: the temporary folder, where every file
    // is prepared, or the file's own folder. Empty when no folder was at
    // fault (the file written, or another cause).
    std::u16string failedFolder;
};

// Opens the library of the block's printer (null for a null block or when
// the index keys cannot be built).
LIBRARYCONTEXT* OpenSettingsLibrary(HWND hwndOwner, UIPARAMBLOCK* pBlock, BOOL bLoadSettings);
LIBRARYCONTEXT* pOpenSettingsLibraryNoRewrite(HWND hwndOwner, UIPARAMBLOCK* pBlock);
LIBRARYCONTEXT* pOpenSettingsLibraryRewrite(HWND hwndOwner, UIPARAMBLOCK* pBlock);
// The same for a printer name and driver directory given directly (the
// block only supplies the settings copies; it may be null).
LIBRARYCONTEXT* OpenSettingsLibraryFor(HWND hwndOwner, UIPARAMBLOCK* pBlock, LPCWSTR pPrinterName,
                                       LPCWSTR pDriverDirectory, BOOL bLoadSettings);

// Writes the index and rewrites the files of changed and new user entries.
// An index that cannot be written (one transaction: it stays as stored)
// writes no file: FALSE (the dialogs tell the person, 25796).
BOOL bWriteLibraryIndex(LIBRARYCONTEXT* pLib);
// Makes an empty working-copy file of a setting file in the temporary
// folder (MAX_PATH characters at pOut). Its name carries this process's
// mark, and the working copies of processes that ended without removing
// theirs (killed) go first.
BOOL bMakeWorkingCopyFile(LPWSTR pOut);
// The number of a target file's stage: the same for every writer of that
// file (its path case-folded), never 0.
UINT uStageNumber(LPCWSTR pTarget);
// Removes from a folder the stages of setting files that writers killed
// while they wrote left (their process has ended; a running writer's stage
// stays), and, when a target file of the folder is given, the stage an
// earlier version of the writer left for it ("ppp<number>.TMP").
void vRemoveAbandonedStages(LPCWSTR pFolder, LPCWSTR pTarget);
BOOL bFreeSettingsLibrary(LIBRARYCONTEXT* pLib);
void vCompactLibraryEntries(LIBRARYCONTEXT* pLib);
// The entry at a position, null when out of range.
LIBRARYENTRY* pLibraryEntryAt(LIBRARYCONTEXT* pLib, DWORD dwPosition);

// Loads one setting file as an entry; *pnCode gets the loader's code. The
// file is read once, in the settings reader's syntax, and taken only whole:
// a file that is no setting file of this driver (code 13) or is damaged
// (code 23) is refused with a message that names it and what is wrong, as
// are files of another system, model, language or destination. With a
// block, the entry's settings are read from the file into a copy of it.
// *pFault (may be null) receives what is wrong with a damaged file; with
// bTell 0 its message is not shown (told at an earlier opening).
LIBRARYENTRY* pLoadLibraryEntry(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt, int* pnCode,
                                BOOL bOpening, SETFILEFAULT* pFault = nullptr, BOOL bTell = TRUE);
// The entry of a library slot whose file is damaged (bDamaged), named after
// the file; null when memory is short.
LIBRARYENTRY* pCreateDamagedEntry(const LIBRARYCONTEXT* pLib, const LIBRARYSLOT& slot, const SETFILEFAULT& fault);
// The name a damaged entry goes by: its file's name with the mark of what
// is wrong with it (25865 not there any more, 25793 cannot be read). When
// fits answers false for it, the file's name is cut, whole characters from
// its end with "..." in their place, until it fits or nothing of it is
// left: the mark always stays.
std::u16string DamagedEntryName(std::u16string_view file, WORD wFaultKind,
                                const std::function<bool(const std::u16string&)>& fits);
// The longest start of text that fits with "..." after it (cut between
// whole characters: a surrogate pair or a letter with its accents stays
// together), text itself when it fits.
std::u16string ShortenedText(std::u16string_view text, const std::function<bool(const std::u16string&)>& fits);
BOOL bFreeLibraryEntry(LIBRARYENTRY* pEntry);
// Writes the entry's file to pTarget: the sections go into the working copy
// (every write checked; an entry loaded while no working copy could be made
// gets it now), the copy is staged in the target folder and put in place by
// a rename; the file the entry last had is deleted only after the new one is
// in place (with bKeepLastFile it stays, for the caller to delete once the
// library is stored). Entries not changed or new answer 1 at once. A failure
// leaves the folder at fault in pLib->failedFolder.
BOOL WriteSettingFile(LIBRARYCONTEXT* pLib, LIBRARYENTRY* pEntry, LPCWSTR pTarget, BOOL bKeepLastFile = FALSE);

// The recall mask of a scope: flag n sets bit n.
DWORD dwRecallMask(const RECALLSCOPE* pScope);
// Loads the media of the main, front-cover and back-cover trays of the
// block from its paper-type list, for its current trays.
void vReloadTrayMedia(UIPARAMBLOCK* pBlock);
// Copies the main settings and the groups the mask selects from source to
// target (each group checked after the copy); 0 for a null block.
BOOL bApplyRecallGroups(UIPARAMBLOCK* pTarget, UIPARAMBLOCK* pSource, DWORD dwMask);
// Recalls the entry at a position into the block within the scope; the
// margins of user papers and the zoom are recomputed where the papers call
// for it (hPage receives the zoom; it may be null).
BOOL bRecallLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, UIPARAMBLOCK* pBlock, const RECALLSCOPE* pScope,
                         HWND hPage = nullptr);
// While one lives (on the sheet's thread), a recall's message of the
// values it did not take as they stand waits for Show, which the sheet
// calls once it has resolved the recalled settings: the message then names
// as well each recalled value the resolution did not keep (a tray the
// printer's installed options no longer offer), with what it became.
// Without one, a recall shows its message at once.
class RecallReportHold {
public:
    RecallReportHold();
    ~RecallReportHold();
    RecallReportHold(const RecallReportHold&) = delete;
    RecallReportHold& operator=(const RecallReportHold&) = delete;
    void Show(HWND hOwner, UIPARAMBLOCK* pBlock);

private:
    bool bOwner_ = false;
};
// The recall groups a recall mask takes (group 1 always).
bool bRecallTakesGroup(DWORD dwMask, SHORT sRecall);
// A new entry (state new, kind 1) holding a copy of the block's settings.
LIBRARYENTRY* pCreateLibraryEntry(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt,
                                  LPCWSTR pComment, UIPARAMBLOCK* pSource);
// Saves the block under a name and comment in a folder: an entry of the
// same file is replaced at its position, else the entry is appended. The
// file is written by the next write-back. A folder that fails the write
// probe or a target that exists and is not writable: 25705, nothing changes.
BOOL bAddLibraryEntry(LIBRARYCONTEXT* pLib, UIPARAMBLOCK* pSource, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pComment);
// Renames the entry at a position and rewrites its file at once (the old
// file goes only after the new one is in place). Refused with 25704 when
// another entry has the name or another file of that name lies in the
// folder (a change of case only is the entry's own file).
BOOL bRenameLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, LPCWSTR pNewName);
// Registers an existing file in place: refused with 25765 when an entry
// has its base or display name, with 25707 for a preset, with 25706 when it
// cannot be read (the identity refusals show their own messages).
BOOL bImportSettingFile(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt);
BOOL bSetLibraryEntryComment(LIBRARYCONTEXT* pLib, DWORD dwPosition, LPCWSTR pComment);
#define LIB_MOVE_UP 1
#define LIB_MOVE_DOWN 2
#define LIB_DELETE 3
BOOL bMoveOrDeleteLibraryEntry(LIBRARYCONTEXT* pLib, DWORD dwPosition, int nOperation);

// The save dialog's copy of the current settings: every group copied, a
// working copy of its own; settings that setting files do not keep (an
// output method other than normal print, forms) are named in a warning and
// put to their neutral values (bPrepareSaveCopy). Null when it cannot be made.
UIPARAMBLOCK* pCreateSaveCopy(UIPARAMBLOCK* pCurrent, LIBRARYCONTEXT* pLib);
BOOL bPrepareSaveCopy(LIBRARYCONTEXT* pLib, UIPARAMBLOCK* pCopy);
// Deletes the copy's working file and frees it.
BOOL bDiscardSaveCopy(LIBRARYCONTEXT* pLib, UIPARAMBLOCK* pCopy);
BOOL bHasUnsavableSettings(const UIPARAMBLOCK* pBlock);
// The warning's text (25719, 25720, then 25721 and 25723 by the settings);
// with a null buffer only *pcch is set (length + 1).
void vBuildUnsavableMessage(const UIPARAMBLOCK* pBlock, LPWSTR pText, int* pcch);
// The fix-ups of a loaded entry: a preset's engine 99 takes the library
// block's engine; per-page print type 4 becomes 3 for print type 2, else 2.
void vFixPresetEntry(LIBRARYCONTEXT* pLib, LIBRARYENTRY* pEntry);
// The save target folder\name.ext exists or an entry names it.
BOOL bIsLibraryTargetTaken(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt);
// The folder fails the write probe, or the target exists and is not writable.
BOOL bIsTargetLocked(LIBRARYCONTEXT* pLib, LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt);

}  // namespace setlib
