// Why a setting of the sheets cannot be changed now: its control is not
// available, or a value is not in its list. Each page and dialog the
// constraint engine fills carries a hidden, disabled child window
// (kSettingWhyWindowId, class kSettingWhyClass) that answers the registered
// window message kSettingWhyMessage: lParam points to a SETTINGWHY record,
// the question in, the settings that decide it out; the answer is 1 when
// the record was filled. The print command asks so when the sheet does not
// take one of its changes, to name what stands in the way as the sheet's
// rules see it. Header-only: the command reads the same record.
#pragma once

#include "rx/wintypes.h"

inline constexpr char16_t kSettingWhyMessage[] = u"RxSettingWhy";
inline constexpr char16_t kSettingWhyClass[] = u"RxSettingWhy";
inline constexpr int kSettingWhyWindowId = 0x7FF0;

#define SETTINGWHY_CAUSES 6
#define SETTINGWHY_TEXT 64

// One setting that decides: its value now, and for a control that waits
// for a setting, the value it waits for. Texts as the sheet shows them.
struct SETTINGWHYCAUSE {
    WORD wItem;
    SHORT sValue;
    BOOL bNeeded;
    SHORT sNeeded;
    BOOL bOtherThan;  // the control waits for any value but sNeeded
    WCHAR szItem[SETTINGWHY_TEXT];
    WCHAR szValue[SETTINGWHY_TEXT];
    WCHAR szNeeded[SETTINGWHY_TEXT];
};

struct SETTINGWHY {
    WORD wControl;   // in: the setting's control
    BOOL bValue;     // in: the question is about a value of its list:
    WCHAR szValue[SETTINGWHY_TEXT];  // in: its caption or number, as the person names it
    SHORT sValue;    // out: its number
    BOOL bRefused;   // out: the control is not available, or the value is not allowed now
    BOOL bUnknown;   // out: the value is none of the setting's values
    BOOL bOther;     // out: checks of the paper, layout or finishing decide as well (not listed)
    BOOL bAnyOf;     // out: the control waits for any one of the causes, not for all
    INT cCauses;     // out
    SETTINGWHYCAUSE aCauses[SETTINGWHY_CAUSES];
    // out: what the control's own test waits for that is no setting of the
    // sheets (the graphics output of the application's DEVMODE), in words;
    // empty when none.
    WCHAR szNeeds[SETTINGWHY_TEXT * 2];
};
