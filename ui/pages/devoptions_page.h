// The installed-options page of the device sheet (template 800): the
// optional units of the printer, the address of the printer and the query
// of its equipment, and at apply the "DsDriver" printer data that publish
// stapling and duplex printing.
#pragma once

#include "pages/pagepattern.h"

namespace rxpi {

constexpr WORD kDeviceOptionsPageId = 800;
constexpr DWORD kDeviceOptionsHelpContext = 2010;
// Every bit of the redraw table: the whole page.
constexpr DWORD kDeviceOptionsRedrawAll = 0x1E7BFFBF;
// The combos of the page, in the order of the page update.
constexpr int kDeviceOptionCombos = 23;
extern const WORD kDeviceOptionComboIds[kDeviceOptionCombos];

// Messages of the page (caption 20930).
constexpr UINT kDevQueryCaption = 20930, kDevQueryQuestion = 20931, kDevQueryNoAddress = 20932,
               kDevQueryNoDevice = 20933, kDevQueryUnsupported = 20934, kDevQueryUnavailable = 20935,
               kDevAddressRefused = 20936, kDevCapabilitiesNotStored = 20937;

struct DEVOPTIONSPAGECTX {
    PAGECONTEXT page;
    HGLOBAL hValueMaps;                       // one block for the 23 value maps
    WORD* apwValueMap[kDeviceOptionCombos];   // each combo's map, in the order of the combo ids
    WCHAR szAddress[64];                      // the page's copy of the address
    WNDPROC pfnAddressEdit;                   // saved procedure of edit 873
};

INT_PTR CALLBACK DeviceOptionsPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT DeviceOptionsPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);

DEVOPTIONSPAGECTX* pCreateDeviceOptionsPageContext(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL vAllocDeviceOptionValueMaps(DEVOPTIONSPAGECTX* pContext);
void vDestroyDeviceOptionsPage(HWND hPage);
void vUpdateDeviceOptionsPage(HWND hPage);
void vRefreshDeviceOptionCombo(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl);
void vFillDeviceOptionCombo(HWND hPage, WORD wControl);
WORD* pGetDeviceOptionValueMap(DEVOPTIONSPAGECTX* pContext, WORD wControl);
// Step 1 of the apply: saved := current of every option setting, the commit.
void vApplyDeviceOptionsPage(UIPARAMBLOCK* pBlock, HWND hPage);
// Mode 0: target current := source default; 1: current -> saved; 2: current -> current.
void vCopyDeviceOptionValues(UIPARAMBLOCK* pTarget, UIPARAMBLOCK* pSource, int iMode);
// The question and the preconditions of the query; TRUE to go on.
BOOL bConfirmDeviceQuery(HWND hPage);
// Publishes "printStaplingSupported" and "printDuplexSupported" under
// "DsDriver"; FALSE when the spooler refused a value (nothing is written
// when WINSPOOL.DRV or its SetPrinterDataExW cannot be found: TRUE).
BOOL bPublishDeviceCapabilities(UIPARAMBLOCK* pBlock);

// The character rule of the address: '-', '.', digits and ASCII letters.
BOOL bIsAddressChar(WCHAR wch);
BOOL bIsAddressText(LPCWSTR psz);

// The redraw table.
DWORD dwDeviceOptionRedrawBit(WORD wControl);
BOOL bIsDeviceOptionControl(WORD wControl);
void vSetDeviceOptionRedrawBit(UIPARAMBLOCK* pBlock, WORD wControl);
void vClearDeviceOptionRedrawBit(UIPARAMBLOCK* pBlock, WORD wControl);
BOOL bDeviceOptionRedrawBitSet(UIPARAMBLOCK* pBlock, WORD wControl);

// Template 800 and its control table.
const rx::ui::DialogItem* pDeviceOptionsTemplateItems(int* pc);
rx::ui::DialogTemplate DeviceOptionsTemplate();

}  // namespace rxpi
