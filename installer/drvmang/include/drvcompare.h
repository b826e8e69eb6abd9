// What driver data offers against the drivers installed on this computer:
// the setup menu's choices, its newest-driver check, the update list and
// rxinstall's update all read one comparison here, so that an update one
// of them offers is the update the others make.
#pragma once

#include <string>

#include "rx/wintypes.h"

struct DRVINI_DATA;
struct UNFINFO;
class DrvMang;

// Whether the offered driver record replaces the installed one: another
// driver code (language or destination), or a later date. Dates are the
// yyyymmdd numbers of the .unf descriptors, compared unsigned.
bool OffersNewerDriver(const UNFINFO& installed, const UNFINFO& offered);

// Which of the three choices the driver components allow.
struct MenuChoices {
    bool install = false, update = false, uninstall = false;
    // The Windows error when the spooler could not tell this computer's
    // drivers or printers (a full disk as its store is made): then no
    // choice is known.
    DWORD unreadable = 0;
};
// The choices of the components of data for the system of oscode, in the
// driver manager's present mode (the media's data, or the downloaded).
MenuChoices EvaluateMenuChoices(DrvMang& dm, const DRVINI_DATA& data, unsigned oscode);

// Downloaded driver data against what is installed, read as the setup menu
// reads it once that data is taken into use: newer when it offers an
// update of an installed driver of the running system or of an installed
// client driver of another system (NT 4.0 on 2000/XP, ...). installed: a
// driver of the components is installed here; name and version: the
// installed driver's, of the running system. unreadable: the spooler's
// error when it could not tell the drivers.
struct UpdateVerdict {
    bool installed = false, newer = false;
    DWORD unreadable = 0;
    std::u16string name, version;
};
UpdateVerdict CompareUpdateData(DrvMang& dm, const DRVINI_DATA& web, unsigned oscode);
