// Setting files and the per-user library index.
//
// A setting file is an INI file (sections NAME, COMMENT, DRIVERINFO, the
// settings, MEDIATYPELISTDATA and, last, END) written and read through the
// profile calls. The library is an index under the printer's per-user key: the
// identity of the driver that last wrote it, "Count", "Turn" (position ->
// slot) and one "File Info NN" key per slot. A file read into the library
// is accepted only when its identity matches the library's.
#pragma once

#include <functional>
#include <string>

#include "rx/wintypes.h"

#define LIB_MAX_ENTRIES 25
#define LIB_ID_CCH 64          // identity texts: 63 characters and the terminator
#define LIB_NAME_CCH 65        // display and base names
#define LIB_EXT_CCH 11         // extension without the dot
#define LIB_COMMENT_CCH 513    // comment text with CR LF line ends
#define LIB_KEY_CCH 512        // the two registry key paths

// Entry kinds (key "attributes" and the index's "File Type").
#define LIB_KIND_PRESET 0
#define LIB_KIND_USER 1
#define LIB_KIND_READONLY 2
#define LIB_KIND_DELETABLE_PRESET 3

#define LIB_VERSION_NUMBER 0x02570000u
#define LIB_USET_VERSION 1u

struct LIBRARYIDENTITY {
    WCHAR szManufacturer[LIB_ID_CCH];
    WCHAR szProduct[LIB_ID_CCH];
    WCHAR szSystem[LIB_ID_CCH];
    WCHAR szModel[LIB_ID_CCH];
    WCHAR szVersion[LIB_ID_CCH];
    DWORD dwVersionNumber;
    DWORD dwUsetVersion;
    WCHAR szLanguage[LIB_ID_CCH];
    WCHAR szDestination[LIB_ID_CCH];
    WORD wKind;                 // entry kind read from "attributes"
    SHORT asReserved[5];
};

// The running driver's identity (kind 1, reserved values 0).
void vInitLibraryIdentity(LIBRARYIDENTITY* pId);

// Section names of the setting file.
extern const WCHAR kSectionName[];        // "IP_SETTING LIBRARY NAME"
extern const WCHAR kSectionComment[];     // "IP_SETTING LIBRARY COMMENT"
extern const WCHAR kSectionDriverInfo[];  // "IP_SETTING LIBRARY DRIVERINFO"
extern const WCHAR kSectionUiParam[];     // "IP_SETTING LIBRARY UIPARAM"
extern const WCHAR kSectionMediaList[];   // "MEDIATYPELISTDATA"
// The last section of a file this library writes, written after all the
// others, its one key "complete" = "1": a file whose last section it is
// was written whole (a file cut short has lost it). Files of earlier
// versions have none; they end with the paper-type list.
extern const WCHAR kSectionEnd[];         // "IP_SETTING LIBRARY END"
extern const WCHAR kEndKey[];             // "complete"

// Comment: one starred key per line ("0", "1", ...) and "commentX" with the
// count; tabs are stored as spaces; an empty comment is one line "**".
BOOL WriteCommentSection(LPCWSTR pPath, LPCWSTR pComment);
// Length of the text read; a malformed or oversized comment gives the
// default (and 0); no lines leave the output as it was.
int ReadCommentSection(LPCWSTR pPath, LPWSTR pOut, int cchOut, LPCWSTR pDefault);

BOOL WriteStarredValue(LPCWSTR pPath, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue);
int ReadStarredValue(LPCWSTR pPath, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, int cchOut);

// DRIVERINFO in table order, without "attributes".
BOOL WriteDriverInfoSection(const LIBRARYIDENTITY* pId, LPCWSTR pPath);
// Reads every key with its default; a kind 1 file stays 1 only when its
// folder passes the write probe and the file is writable (else 2). TRUE
// when manufacturer and product are both non-empty.
BOOL ReadDriverInfoSection(LIBRARYIDENTITY* pId, LPCWSTR pFolder, LPCWSTR pPath);

// Folder write probe ("nisnis24.tmp", create-new, deleted at once). A file
// of that name with content makes the folder count as not writable; an
// empty one nobody holds open is a probe's own leftover and is removed.
BOOL bProbeFolderWritable(LPCWSTR pFolder);
// The same probe with the probe file's whole path.
BOOL bProbeWriteFile(LPCWSTR pProbe);
BOOL bSettingFileExists(LPCWSTR pPath);
// Exists and is neither read-only, hidden, system nor a folder.
BOOL bSettingFileWritable(LPCWSTR pPath);
// "%s\%s.%s" of folder, base name and extension; FALSE when it does not fit.
BOOL bBuildSettingFilePath(LPCWSTR pFolder, LPCWSTR pName, LPCWSTR pExt, LPWSTR pOut, int cchOut);
// The n-th preset's base name ("RUVA620", ...), within LIB_NAME_CCH.
void vBuildPresetName(int n, LPWSTR pOut);
// A character a display name may hold (no \ / : * ? " < > | . nor controls).
BOOL bIsNameCharAllowed(WCHAR c);
// Non-empty, only allowed characters, and a file name Windows takes.
BOOL bIsValidEntryName(LPCWSTR pName);
// Why no setting file can be named after the entry's name (its file
// "<name>.qsf" would be a device of Windows, such as CON), as the library
// tells it (25736); empty when the name can be a file's.
std::u16string EntryNameRefusal(LPCWSTR pName);

// ---- library index ----------------------------------------------------------

struct LIBRARYSLOT {
    WCHAR szFolder[MAX_PATH];
    WCHAR szName[LIB_NAME_CCH];
    WCHAR szExt[LIB_EXT_CCH];
    DWORD dwKind;
    // Value "Damaged": the file could not be read (1) or was not there (2)
    // when the index was written, and the person was told. Builds that know
    // only 1 take any value but 0 for it.
    DWORD dwDamaged;
    // Value "Unwritten" (1): a new entry's file was not yet written when the
    // index was stored (it is written after it); absent once it is.
    DWORD dwUnwritten;
};

struct LIBRARYINDEX {
    LIBRARYIDENTITY id;         // identity of the driver that last wrote it
    BOOL bHasIdentity;          // the profile key held "Manufacture"
    DWORD dwCount;              // as stored (may be out of range)
    DWORD adwTurn[LIB_MAX_ENTRIES];
    LIBRARYSLOT aSlots[LIB_MAX_ENTRIES];
};

// "<base key><printer name without leading \\>\IP_UIPROFILE" and that and
// "\Locate Info"; FALSE (output empty) when the path does not fit.
BOOL bBuildLibraryProfileKey(LPCWSTR pPrinterName, LPWSTR pOut, int cchOut);
BOOL bBuildLibraryIndexKey(LPCWSTR pPrinterName, LPWSTR pOut, int cchOut);

// Reads the identity values, "Count", the "Turn" values of the first
// min(count, 25) positions and every slot's "File Info" (a missing key or
// "File Type" reads as kind 0 with empty folder and name and "qsf").
// FALSE when the profile key cannot be opened.
BOOL bReadLibraryIndex(LPCWSTR pPrinterName, LIBRARYINDEX* pIndex);
// Writes the identity, "Count" (cut to 25), "Turn" and the slots that the
// positions name; stale "Turn" values and unused slot keys are removed. One
// registry transaction: FALSE, with the stored index as it was, when any
// write fails.
BOOL bWriteLibraryIndex(LPCWSTR pPrinterName, const LIBRARYINDEX* pIndex);
// The folder values "UsetEdit LoadFile" and "UsetSave SaveFile".
BOOL bReadLibraryFolder(LPCWSTR pPrinterName, LPCWSTR pValue, LPWSTR pOut, int cchOut);
BOOL bWriteLibraryFolder(LPCWSTR pPrinterName, LPCWSTR pValue, LPCWSTR pFolder);

// ---- acceptance --------------------------------------------------------------

// Result codes of the identity check (shared with the entry loader).
#define LIB_LOAD_OK 0
#define LIB_LOAD_SYSTEM 14
#define LIB_LOAD_MODEL 15
#define LIB_LOAD_VERSION_DECLINED 16
#define LIB_LOAD_VERSION_READONLY 17
#define LIB_LOAD_LANGUAGE 21
#define LIB_LOAD_DESTINATION 22

// Why a file is checked: the library is being opened, or a file registered;
// a file of the library that cannot be read is kept in its place (opened or
// recalled).
#define LIB_CHECK_OPENING 0
#define LIB_CHECK_REGISTERING 1
#define LIB_CHECK_KEPT 2

// Compares the file's identity (already read) with the library's, without
// regard to case: system, model, language, destination ("0" passes), then
// version. A refusal shows its message (caption 21102) and returns its
// code; a differing version of a writable file asks; Yes takes the
// library's version into pFile and sets *pbChanged.
int nAcceptSettingFile(HWND hWnd, const LIBRARYIDENTITY* pLibrary, LIBRARYIDENTITY* pFile,
                       LPCWSTR pDisplayName, int nWhy, BOOL* pbChanged);

// A setting file that is damaged or no setting file of this driver: the
// message names the file and what is wrong with it (25770 with one of 25771
// to 25777), and says that the file is left out of the library (opening,
// 25778), not registered (25779) or kept in the library under its file name
// until it reads again (25794), and that the file itself is not changed.
// A file not in its place any more (SETFILE_FAULT_GONE, 25866) is kept
// until it is put back or Organize Library deletes its entry (25867).
struct SETFILEFAULT;
std::u16string DamagedFileText(LPCWSTR pPath, const SETFILEFAULT* pFault, int nWhy);
// Values of a setting file that a recall did not take as they stand, as it
// tells them (25860 with one 25861 line each): the file, each value named
// by its key, the text found (with the name of its option, when it has
// one), its section and what the setting has instead (25884 to 25889), and
// that the rest was recalled. Only the values the taken test lets through
// (by their recall group) are named; valueName names a value of an option
// parameter (empty when it has none). Control characters of the file show
// as "?". Empty when nothing is to be named.
struct SETFILEUNREAD;
std::u16string UnreadValuesText(LPCWSTR pPath, const SETFILEUNREAD* pUnread,
                                const std::function<bool(SHORT sRecall)>& taken = {},
                                const std::function<std::u16string(WORD wParamId, LPCWSTR pNumber)>& valueName = {});
// A recalled output method that needs a text its dialog demands (a secure
// print ID, a box number) and has none: what it became instead and how to
// give the text (25862, 25863). sMethod is the recalled method, sNow the one
// the settings have now.
std::u16string RecalledOutputMethodText(SHORT sMethod, SHORT sNow);
// The system's text of an error code, without its final line end or full
// stop ("error N" when the system has none).
std::u16string SystemErrorText(DWORD dwError);
// That the library could not be stored, with the system's reason, and stays
// as it was stored before (25796).
std::u16string LibraryNotStoredText(DWORD dwError);
// That the library could not be stored once the new setting files were
// written, with the system's reason: the files are saved and stay in the
// library, which is stored again when it next opens (25868).
std::u16string LibraryNotStoredAfterFileText(DWORD dwError);
// That a setting file being saved in the folder could not be written, its
// disk full: the folder, the system's reason, the room left on that disk
// and the way on (make room there or save in another folder, and save
// again) (25869).
std::u16string SettingFileDiskFullText(LPCWSTR pFolder, DWORD dwError);
// Warns that a setting file or the library could not be written: text
// uText, or, when the disk is full (dwError), that the file could not be
// written with the system's reason, as a full disk is no fault of the
// folder or of the name: for a file being saved in pFolder, naming that
// folder and the way on (25869), else 25798.
void WarnFailure(HWND hWnd, UINT uCaption, UINT uText, DWORD dwError, LPCWSTR pFolder = nullptr);
// What a write of a setting file was for: a save (a new file), or a change
// of a file of the library (a rename, a comment, a conversion).
#define LIB_WRITE_SAVE 1
#define LIB_WRITE_CHANGE 2
// The temporary folder, where every setting file is prepared before it is
// put in its place (its Windows path, without the final backslash).
std::u16string LibraryTemporaryFolder();
// Warns that a setting file could not be written, naming the folder whose
// write failed (pFolder: the temporary folder or the file's own folder;
// pFile: the file changed, for a change). On a full disk: that folder, the
// system's reason, the room left there and a way on that works (room made
// there and the same save or change again; another folder only for a save
// into a full folder of its own: 25869, 25910, 25911, 25912); otherwise
// text uText, or 25798 without a folder.
void WarnWriteFailure(HWND hWnd, UINT uCaption, UINT uText, DWORD dwError, LPCWSTR pFolder, LPCWSTR pFile,
                      int nWrite);
// Shows that message (a warning, caption 21102 or 21106) and returns nCode.
int nRefuseDamagedFile(HWND hWnd, LPCWSTR pPath, const SETFILEFAULT* pFault, int nWhy, int nCode);
