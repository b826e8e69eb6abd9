// The install page with its review list and its button bar, and the review
// dialog of what was installed.
#pragma once

#include "pagecore.h"

struct UNFINFO;
struct UnfMang;

// The driver manager's services that the install and update buttons call:
// registering the uninstaller after an installation (1 when done) and the
// web download of newer packages (1 when the download was taken into use):
// of the components chosen for installation (records null), or, in an
// update, of the drivers and client drivers ticked in the update list (the
// active UnfMang records, one per component).
// By default the program's driver manager's; tests put others in.
struct InstallServices {
    int (*installUninstaller)();
    int (*webDownload)(HWND owner, UnfMang* records);
    InstallServices();
};
InstallServices& TheInstallServices();

// The first record of a family in the package's per-OS records, and in the
// installed other-family records; null when there is none.
const UNFINFO* FindOsUnf(const UnfMang& unf, int oscode);
const UNFINFO* FindOtherUnf(const UnfMang& unf, int oscode);
// Whether a selected driver component has an older or different driver
// installed (for this system or, as a client driver, for another family),
// so that the update list must come first.
bool InstallNeedsUpdate(unsigned oscode);

// Fills a two-column review list with the chosen printers, the driver
// language and the chosen components; with economy set also the economy row.
// labels: printer path, driver language, components.
void FillReviewList(HWND view, int printerLabel, int languageLabel, int componentsLabel, bool economy);

class PageInstall : public PageCore {
public:
    int GetTemplateId() const override { return 132; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void RefreshExtraTexts() override;
    void RebuildList();
};

class PageInstallS : public PageCore {
public:
    int GetTemplateId() const override { return 135; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1031); }
    void OnBtnInstall();
    void OnBtnSettings();
};

class PageReview : public PageCore {
public:
    int GetTemplateId() const override { return 149; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override;
};

PageInstall& TheInstallPage();
