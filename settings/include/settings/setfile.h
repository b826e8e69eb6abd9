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
#define SETFILE_FAULT_LINE 10        // a line no setting file holds (a section's name damaged): szKey the line, lValue its number

struct SETFILEFAULT {
    WORD wKind;
    WCHAR szSection[64];
    WCHAR szKey[64];
    LONG lValue;                      // the count read (SETFILE_FAULT_COUNT)
    LONG lCapacity;                   // the list's capacity (SETFILE_FAULT_COUNT)
};

// Values of a setting file that the reading did not take as they stand:
// there, but no number (a setting of the general settings keeps the value
// it has, a list's value takes its standard value), a text longer than its
// field (cut to the field), or a number the setting does not take (its
// standard value in its place). The rest of the file is read. The first
// few are named by section, key, the text found and what the setting has
// now; each notes its recall group, so that a recall names only what it
// takes.
#define SETFILE_UNREAD_NAMED 12
#define SETFILE_UNREAD_NUMBER 0      // no number: the setting keeps the value it has
#define SETFILE_UNREAD_NUMBER_DEFAULT 1  // no number: the standard value (szNow) in its place
#define SETFILE_UNREAD_TEXT_CUT 2    // a text longer than its field: cut to szNow (lValue characters)
#define SETFILE_UNREAD_RANGE 3       // a number the setting does not take: the standard value (szNow) in its place
#define SETFILE_UNREAD_NOT_OFFERED 4 // a value the sheet does not offer now: the value (szNow) it has instead
#define SETFILE_UNREAD_COUNT 5       // a list's count that is no number: the list holds the entries the file holds
#define SETFILE_UNREAD_MISSING 6     // a key the file lacks in a section it holds: the standard value (szNow)
#define SETFILE_UNREAD_SECTION 7     // a section the file lacks (szKey empty): its values take their standard values
#define SETFILE_UNREAD_COUNT_WRONG 8 // a list's count other than the entries the file holds: lValue entries kept
#define SETFILE_UNREAD_COUNT_MISSING 10 // a list's count the file lacks: lValue entries kept
// The recall group a value of the paper-type list is noted with (that list
// is recalled with its own flag of the recall scope).
#define SETFILE_UNREAD_MEDIATYPES 9
struct SETFILEUNREAD {
    WORD cValues;                     // how many values were not taken as they stand
    WORD cNamed;                      // how many of them are named below
    struct {
        WCHAR szSection[64];
        WCHAR szKey[64];
        WCHAR szText[64];             // the value as the file has it
        WCHAR szNow[64];              // the value the setting has now (SETFILE_UNREAD_NUMBER: empty)
        WORD wWhy;                    // SETFILE_UNREAD_*
        SHORT sRecall;                // the item's recall group
        WORD wParamId;                // the item's parameter (its option list names the values), 0 for none
        LONG lValue;                  // SETFILE_UNREAD_TEXT_CUT: the characters the field holds
    } aValue[SETFILE_UNREAD_NAMED];
};

// Notes a value not taken as it stands (counted always, named while there
// is room).
void vNoteUnreadValue(SETFILEUNREAD* pUnread, WORD wWhy, SHORT sRecall, WORD wParamId, LPCWSTR pSection,
                      LPCWSTR pKey, LPCWSTR pText, LPCWSTR pNow, LONG lValue = 0);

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
// With pUnread, a value that cannot be read as it stands (no number, a text
// longer than its field, a number the setting does not take) is no fault of
// the file: the rest is read, the value is noted in pUnread and its setting
// keeps its value or takes its standard value or the text cut to its field
// (the file still counts as whole). Without it, such a value is the file's
// fault (SETFILE_FAULT_VALUE).
BOOL bReadLoadedSettingFile(UIPARAMBLOCK* pBlock, const LOADEDSETTINGFILE* pFile, SETFILEFAULT* pFault,
                            SETFILEUNREAD* pUnread = nullptr);
// Reads the whole file into a copy of the block and, only when the file was
// whole, puts the copy in place (lists included). FALSE with the block as it
// was for a file that cannot be read or is not whole; *pFault (may be null)
// says why.
BOOL bReadSettingFileChecked(UIPARAMBLOCK* pBlock, LPCWSTR pPath, SETFILEFAULT* pFault);
BOOL bReadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);
