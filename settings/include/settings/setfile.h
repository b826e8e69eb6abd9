// Transfer of the settings items between a UI parameter block and a
// setting file (or another block): one walk over the settings-item table in
// three directions. A recall group limits the walk to one group of items.
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;
struct LOADEDSETTINGFILE;

#define SETXFER_READ 1
#define SETXFER_WRITE 2
#define SETXFER_COPY 3

// Recall groups.
#define RECALL_ALL 0
#define RECALL_GENERAL 1
#define RECALL_PAPER 2
#define RECALL_USERPAPERS 3
#define RECALL_WATERMARKS 4
#define RECALL_PAGELISTS 5
#define RECALL_FAXCOVER 6
#define RECALL_FORMS 7
#define RECALL_PDL 8

// Direction 1 reads the file into the block, 2 writes the block into the
// file, 3 copies from the source block. 0 for a missing block, table, path
// (1, 2) or source (3), or a file that cannot be loaded; direction 2
// answers 1 only when at least one value was written.
BOOL TransferListsWithSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath, UIPARAMBLOCK* pSource, WORD wRecallGroup,
                                  WORD wDirection);
// The same with the string library loaded around it.
BOOL TransferSettingsWithFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup, WORD wDirection);
BOOL TransferSettingsWithBlock(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSource, WORD wRecallGroup, WORD wDirection);

BOOL bReadSettingFileGroup(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup);
BOOL bWriteSettingFileGroup(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup);
BOOL bRecallSettingsFromBlock(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSource, WORD wRecallGroup);
BOOL bWriteSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);

// ---- reading a whole setting file ------------------------------------------------

// What a reading of a whole setting file found wrong (the first fault).
#define SETFILE_FAULT_NONE 0
#define SETFILE_FAULT_UNREADABLE 1   // cannot be opened or read, or empty
#define SETFILE_FAULT_FOREIGN 2      // not a setting file of this driver
#define SETFILE_FAULT_CUT 3          // cut short inside its last line (szKey: that line)
#define SETFILE_FAULT_SECTION 4      // a section the file cannot be read without is missing
#define SETFILE_FAULT_MISSING 5      // a value that a list count promises, or one the file cannot be read without, is missing
#define SETFILE_FAULT_VALUE 6        // a value is no number or does not fit its field
#define SETFILE_FAULT_COUNT 7        // a list count lies outside 0 .. the list's capacity
#define SETFILE_FAULT_NO_COPY 8      // no working copy of it could be made now (szKey: the system's reason)
#define SETFILE_FAULT_GONE 9         // not in its place any more (deleted, moved or renamed, its folder gone)

struct SETFILEFAULT {
    WORD wKind;
    WCHAR szSection[64];
    WCHAR szKey[64];
    LONG lValue;                      // the count read (SETFILE_FAULT_COUNT)
    LONG lCapacity;                   // the list's capacity (SETFILE_FAULT_COUNT)
};

// Values of a setting file that are there but cannot be read as the
// numbers they stand for (a setting of the file's general settings, not a
// list's): each such field keeps the value it had, the rest of the file is
// read. The first few are named by section, key and the text found.
#define SETFILE_UNREAD_NAMED 4
struct SETFILEUNREAD {
    WORD cValues;                     // how many values could not be read
    WORD cNamed;                      // how many of them are named below
    struct {
        WCHAR szSection[64];
        WCHAR szKey[64];
        WCHAR szText[64];
    } aValue[SETFILE_UNREAD_NAMED];
};

// Records a fault unless one is recorded already.
void vNoteSetFileFault(SETFILEFAULT* pFault, WORD wKind, LPCWSTR pSection, LPCWSTR pKey, LONG lValue = 0,
                       LONG lCapacity = 0);

// Notes SETFILE_FAULT_CUT when the file was cut short inside its last line
// (bLoadedFileLastLineCut).
void vNoteLoadedFileCut(const LOADEDSETTINGFILE* pFile, SETFILEFAULT* pFault);

// Reads every settings item of a loaded file into the block and checks the
// recalled values. Each user list the file holds replaces the block's list
// whole; a list of which the file holds no value stays as the block has it.
// The file counts as whole when it is not cut short inside its last line
// (vNoteLoadedFileCut), every list holds the values its count
// promises, the counts fit their lists and every value that is there can be
// read. Values and whole sections the file lacks otherwise take their
// defaults, as a file of an earlier version or one edited by hand may lack
// them. TRUE when whole; the block is changed either way, so callers read
// into a copy they can drop.
// With pUnread, a value of the general settings that is no number is no
// fault of the file: its field keeps its value and the value is noted in
// pUnread (the file still counts as whole).
BOOL bReadLoadedSettingFile(UIPARAMBLOCK* pBlock, const LOADEDSETTINGFILE* pFile, SETFILEFAULT* pFault,
                            SETFILEUNREAD* pUnread = nullptr);
// Reads the whole file into a copy of the block and, only when the file was
// whole, puts the copy in place (lists included). FALSE with the block as it
// was for a file that cannot be read or is not whole; *pFault (may be null)
// says why.
BOOL bReadSettingFileChecked(UIPARAMBLOCK* pBlock, LPCWSTR pPath, SETFILEFAULT* pFault);
BOOL bReadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);
