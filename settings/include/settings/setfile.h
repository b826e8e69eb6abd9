// Transfer of the settings items between a UI parameter block and a
// setting file (or another block): one walk over the settings-item table in
// three directions. A recall group limits the walk to one group of items.
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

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
// Empties every user list of the block, then reads group 0.
BOOL bReadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);
BOOL bWriteSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);
