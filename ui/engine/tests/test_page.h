// A test page for the resolution drivers: one dialog with the item
// controls of pages 100 and 200, filled the way a page's filler fills them
// (combos list the allowed options only, with the value as item data), and
// a WM_COMMAND that hands every change of a person to OnSettingChanged, so
// the drivers read real controls.
#pragma once

#include <string>

#include "engine/resolve.h"
#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/winuser.h"
#include "settings/uiblock.h"

namespace testpage {

inline const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4C000));
constexpr WORD kTemplate = 9100;

// Registers the template (once) and creates the page on the block with the
// given current dialog id (100 or 200). The caller destroys it.
HWND Create(UIPARAMBLOCK* pBlock, WORD wDialog = 100);
// Fills every control from the block (no OnSettingChanged while it runs).
void Fill(HWND hPage);
// The combo position of a value among the allowed options; -1 when absent.
int ComboPosition(HWND hPage, WORD wItem, SHORT sValue);
// What a person does: choose a combo value, click a button, type a number.
bool Choose(HWND hPage, WORD wItem, SHORT sValue);
// Adds a value the rules disallow to the combo (as a page that still shows
// a setting taken over from elsewhere); TRUE when the combo offers it.
bool Offer(HWND hPage, WORD wItem, SHORT sValue);
bool ClickItem(HWND hPage, WORD wItem);
bool TypeNumber(HWND hPage, WORD wItem, const std::u16string& text);
// How many times OnSettingChanged ran through the page.
int ChangeCount();

}  // namespace testpage
