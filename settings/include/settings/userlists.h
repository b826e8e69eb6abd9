// The per-user lists of a printer in the registry (the list types, the
// registry store and its walk are in settings/usertypes.h and
// settings/regstore.h), and the deletion of obsolete list keys.
//
// Everything lies under the printer's per-user key (settings/regpath.h):
//   InterSheet\InterSheetList<1..10>: InterSheetListName, ISPageListNum,
//       Mixplex, ISPageListData<k>, TabTextDtlDlgLastSetting, TabSettingData
//   Form\Overlays: CreateFileName, PrintFileName, Caption2..3, Message1..3,
//       Style1..3;  Form\Overlay File: FormListNum, "<k>"
//   WaterMark: WMarkListNum;  WaterMark\WMarkListData<k>: the watermark values
//   FontSubTbl: FontSubTblNum, Index;  FontSubTbl\TTFont List: TTFaceName<k>;
//       FontSubTbl\DevFont List: DevFaceName<k>
//   Fax Cover Sheet (switched off in this build)
// Kinds 1 to 32 are stored as REG_DWORD, byte blocks as REG_BINARY of the
// field's size, texts as REG_SZ with their terminator.
#pragma once

#include "rx/wintypes.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/usertypes.h"

// The keys of the printer's per-user key that the list code never deletes.
#define RV_KEPT_KEY_UIPROFILE u"IP_UIPROFILE"
#define RV_KEPT_KEY_BOOKMODE u"BookMode"
#define RV_KEPT_KEY_TEMPPLISTID u"TempPlistID"
#define RV_KEPT_KEY_TEMPFILECOUNT u"Tempfile Count"
#define RV_KEPT_KEY_TEMPFILENAME u"Tempfile Name"

// Deletes every subkey of the printer's per-user key except the five kept
// ones (compared exactly). Values of the printer key stay, and so does a
// kept key one level down with the key that holds it (the record of a fax
// job's temporary files below "Fax Cover Sheet"). 0 when the table or the
// printer name is null or empty or a work buffer cannot be had, else 1
// (also when the printer key does not exist).
BOOL bDeleteUserListKeys(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName);
// The same, sparing the subkeys named in apKept as well.
BOOL bDeleteUserListKeysKeeping(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName, const LPCWSTR* apKept, INT cKept);
// Deletes a key path with all its subkeys, only when the path lies below
// the printer's key (character-exact prefix). 1 when the key was deleted.
BOOL bDeleteUserKeyTree(HKEY hRoot, LPCWSTR pPrinterName, LPCWSTR pKeyPath);
// The recursive step; 1 when the key was deleted.
BOOL bDeleteRegKeyTree(HKEY hRoot, LPCWSTR pKeyPath);
