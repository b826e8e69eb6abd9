// The setup menu: install, update or uninstall, the IP preference and the
// newest-driver check; and its button bar.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "drvcompare.h"
#include "pagecore.h"
#include "textcontrols.h"

struct DRVINI_DATA;

// The number of driver components of the Driver.ini in use, written when
// the setup menu evaluates its choices; read by the later pages.
int& WizardDriverCount();
// The latest-download flag: 1 once newer driver information from the web
// was taken into use.
unsigned char& LatestDownloadFlag();
// Switches the driver manager to its downloaded update data; answers flag.
int SetLatestUnfMode(int flag);
// BM_GETCHECK of a button window.
int GetButtonCheck(HWND button);
// On Windows Vista and later the texts take the wizard's dialog font of the
// language (the main window's) as their base font; earlier systems keep the
// font of their template.
void TakeWizardFont(std::initializer_list<stcTextC*> texts);

// What the newest-driver check tells when it could not tell which driver is
// newer: no answer or no connection (Lang.ini 28), a signature that is
// missing or does not match (291), a Driver.ini that cannot be used (292),
// a DriverDate that does not read as a date (293), a file the server does
// not have (311), one over the size limit (312), another status of the
// server (313), a certificate that failed the check (314).
struct NewestDriverProblem;
std::u16string NewestDriverProblemText(const NewestDriverProblem& problem);

class PageInstMenu : public PageCore {
public:
    int GetTemplateId() const override { return 164; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    BOOL CreateChild(HWND parent, const RECT& area) override;

    BOOL UpdateChoices();
    // Install checked, update and uninstall unchecked; the IP group enabled.
    void ResetChoice();
    void OnLatestDriver();
    // The choice buttons and the IP preference (1134, 1136, 1137, 1190, 1189).
    void OnInstallChoice();
    void OnUpdateChoice();
    void OnUninstallChoice();
    void OnIPv4Preferred();
    void OnIPv6Preferred();
    // Width in pixels of text in the control's own font.
    int MeasureText(HWND control, const WCHAR* text) const;

    // An update that stopped before it finished (killed, or waiting for the
    // next logon) is named, with the offer to finish it now; one that runs
    // now is named.
    void TellPendingUpdate();
    // The spooler could not tell this computer's drivers or printers: said
    // with its cause; Retry reads them again, Cancel ends Setup (exit 2).
    void TellUnreadable(DWORD error);

private:
    void OnShowWindow();
    // Vista and later: the IP group's radio buttons sized to their texts.
    void LayoutIpGroup();
    void EnableIpGroup(bool on);
    void CheckChoice(int id);

    stcTextC updateDesc_, uninstDesc_, installDesc_;
};

class PageInstMenuS : public PageCore {
public:
    int GetTemplateId() const override { return 165; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1144); }
    // Next: the checked, enabled choice; a beep when there is none.
    void OnNext();
};

PageInstMenu& TheInstMenu();

// Before Setup installs or updates the driver (change), or removes it: an
// update under way (pendingupdate.h) that runs now is named and Setup does
// not go on; one that waits is named with the offer to finish it now (Setup
// then ends and finishes it) before an install or update, which does not go
// on either way. true when Setup goes on.
bool MeetUpdatesUnderWayInSetup(bool change);
