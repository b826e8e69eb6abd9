// The uninstall screens: the installed drivers of the package, the printers
// that go with them, and the progress dialog of the removal (shared with the
// driver update); after the removal the new default printer, the
// installer's own registration and install folder, and the restart.
#pragma once

#include <string>

#include "pagecore.h"
#include "textcontrols.h"

struct DRVINI_DATA;

class PageUinsable : public PageCore {
public:
    int GetTemplateId() const override { return 169; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void FillList();
    // The attention heading and its text.
    const stcTextC& AttentionHead() const { return head_; }
    const stcTextC& AttentionBody() const { return body_; }

private:
    void OnItemChanged(int row, UINT newState);
    // An empty list while an update that removed the driver waits: the
    // person is asked to drop it, which removes what is left.
    void OfferDroppingWaitingUpdates();
    stcTextC head_, body_;
    bool filling_ = false;
};

class PageUinsableS : public PageCore {
public:
    int GetTemplateId() const override { return 171; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1165); }
};

class PageUinsPrtCfm : public PageCore {
public:
    int GetTemplateId() const override { return 170; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void FillList();
};

class PageUinsPrtCfmS : public PageCore {
public:
    int GetTemplateId() const override { return 172; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1169); }
    // OK: the removal and what follows it.
    void OnUninstall();
};

class PageUninstalling : public PageCore {
public:
    ~PageUninstalling() override;
    int GetTemplateId() const override { return 168; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override {}

    bool RestartNeeded() const { return restart_; }
    bool RegistrationRemoved() const { return registrationRemoved_; }
    // The system's error that kept the uninstall entry; 0 for none.
    DWORD RegistrationError() const { return registrationError_; }

private:
    void ReleaseIcons();
    HICON done_ = nullptr, busy_ = nullptr;
    bool restart_ = false, registrationRemoved_ = false;
    DWORD registrationError_ = 0;
};

// Whether a driver of the media (an INF component of its Driver.ini) is
// installed for the running system, valid for it or not: while one is, the
// uninstall entry and the install folder stay.
bool MediaDriverInstalled(const DRVINI_DATA& d);
// The uninstall entry and the start-menu shortcuts of the installer; 1 when
// all that was asked went. When the system keeps the entry, error (where
// given) gets its error code; it stays 0 when the media lacks the names.
int RemoveInstallerRegistration(DWORD* error = nullptr);
// Whether the uninstall entry or the install folder is still there (an
// uninstall cut short after its drivers went).
bool InstallerRegistrationLeft();

// An install whose registration was cut short (killed, or stopped by a full
// disk, after its printers were installed) is finished when Setup starts
// again with a driver of its media installed: Setup's own files, the
// uninstall entry and the start-menu items are put back, and a system left
// without a default printer gets the first printer of the media's drivers,
// as the finish page gives it. What cannot be put back is told with its
// cause. Once per run; 1 when something was put back.
// (Defined with the install page, whose registration it finishes.)
int FinishCutShortRegistration();
// After an installation's finish page gave the default printer: the install
// folder's marker says that this run's registration is whole (nothing when
// the run registered nothing). 0 when the marker cannot be written.
int FinishInstallRegistration();
// The install folder below Program Files (Setup.ini InstallDir) with its
// contents, links removed and never followed, and its parents below
// Program Files when they are empty. false when the folder is refused.
bool DeleteInstallFolder();
// The marker "UinsReboot" in the temporary folder for the uninstaller
// program, made new and never through an existing link; false when it
// could not be made.
bool CreateRestartMarker();
// Whether a completed removal needs no restart on the system of oscode
// (2000 and later).
bool RemovalNeedsNoRestart(int oscode);
// The package's peer-to-peer port monitor (P2P.ini of the port-monitor
// folder, when its type is not the OSTREL monitor; Windows 9x only): added,
// its files copied where absent and replaced only when the package's monitor
// is newer. 1 done, 0 failed or nothing to do.
int InstallPackageP2PMonitor();
// Windows 9x, peer-to-peer monitor package: drops the monitor's ports that no
// printer uses and, when no port line remains, removes the monitor and its
// files. 1 when the monitor was removed, else 0.
int DropUnusedP2PMonitor();

PageUninstalling& TheUninstalling();
PageUinsable& TheUinsable();
