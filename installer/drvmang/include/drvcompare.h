// What driver data offers against the drivers installed on this computer:
// the setup menu's choices, its newest-driver check, the update list and
// rxinstall's update all read one comparison here, so that an update one
// of them offers is the update the others make.
#pragma once

#include <string>
#include <vector>

#include "rx/wintypes.h"

struct DRVINI_DATA;
struct DRVINI_COMP_INF;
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

// The update list of the web update: the component lists of two driver
// data records (DRVINI_DATA::LoadOsComponents), both read for the driver
// code the second has selected, with the driver manager's language-chosen
// switch; false when either cannot be read.
bool ReadUpdateLists(const DrvMang& dm, const DRVINI_DATA& media, const DRVINI_DATA& web, DRVINI_DATA& mediaLists,
                     DRVINI_DATA& webLists);
// The component list (kOsListCodes order) of a system's OS code, a later NT
// version counting as the one it installs as (LTknownOSCode: Windows 7 as
// Vista); -1 for none.
int UpdateListOfOsCode(unsigned oscode);
// The web's package of component k in list l when it is newer than the
// media's (no such component on the media, another driver code, a later
// CompDate or the same with a higher revision), has an address and is the
// driver of that list's system (it names the media's INF folder and
// uninstall descriptor of that list); null otherwise.
const DRVINI_COMP_INF* NewerWebPackage(const DRVINI_DATA& mediaLists, const DRVINI_DATA& webLists, int l, int k);
// Whether the web's component for a system (offered) is the package's own
// for that system: read from that system's own sections whenever the
// media's component for it is (mediaComp; none on the media: any is). A
// client driver of another system is updated only from the web's own
// sections for it: a Driver.ini without NT 4.0 sections, whose NT 4.0
// component reads the 2000/XP driver, offers NT 4.0 nothing.
bool IsOwnComponentOfSystem(const DRVINI_COMP_INF* mediaComp, const DRVINI_COMP_INF& offered);

// One package the web update offers: the component, the system whose
// installed driver it updates (the running system's OS code, or a client
// family's: 13, 0x500, 0x900), and its address.
struct UpdatePackage {
    int component = 0;
    unsigned oscode = 0;
    std::u16string url;
};

// The one comparison of driver data from the web with the media's and the
// installed drivers: Setup's newest-driver check offers it, its update
// list downloads it and rxinstall's update installs it by this verdict.
// The web's data offers an update when
//   1. its DriverDate is later than the media's (the same date with a
//      higher revision counts), and
//   2. for an installed driver of one of its components (of the running
//      system, or a client driver of another system installed beside it:
//      Windows 9x and NT 4.0 on NT systems, 32-bit 2000 on 64-bit ones) the
//      web's component for that system replaces it (another driver code or
//      a later date than the installed descriptor's, as the setup menu's
//      update choice and the update list read it) and is newer than the
//      media's for that system, with a package address (what the update
//      list downloads).
// So every offer enables the update choice, fills the update list and
// downloads a package; a source whose components are newer but whose
// DriverDate is not later is not offered, nor one whose newer components
// are for no installed driver of this system.
enum class UpdateOffer {
    Offered,        // 1 and 2 hold: packages names what is updated
    NotLater,       // its DriverDate is not later than the media's
    NothingNewer,   // a driver is installed, and none that the web's replaces
    MediaHoldsIt,   // the web's replaces an installed driver, but is no
                    // newer than the media's for that system, or no driver
                    // of that system at all
    NoneInstalled,  // no driver of its components is installed here
    BadDate,        // a DriverDate that does not read as a date
    BadCompDate,    // the CompDate of a component that would update an
                    // installed driver does not read as a date (named in
                    // compDateText, compDateSection)
    Unreadable,     // the spooler could not tell the installed drivers
};
struct UpdateVerdict {
    UpdateOffer offer = UpdateOffer::NoneInstalled;
    // installed: a driver of the components is installed here; replaced:
    // the web's component of an installed driver's system replaces it.
    bool installed = false, replaced = false, dateLater = false;
    DWORD unreadable = 0;
    // The installed driver of the running system: its name and version.
    std::u16string name, version;
    // The first CompDate that does not read, and its section ("Comp.1").
    bool compDateUnread = false;
    std::u16string compDateText, compDateSection;
    std::vector<UpdatePackage> packages;
};
UpdateVerdict DecideUpdate(DrvMang& dm, const DRVINI_DATA& media, const DRVINI_DATA& web, unsigned oscode);
