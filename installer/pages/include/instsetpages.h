// The install settings dialog: the driver language, the components of the
// driver and of the tool records, and the economy-print presets.
#pragma once

#include <vector>

#include "pagecore.h"

struct DRVINI_DATA;

// Set once the user chose a driver language in the install settings; it
// stays set for the rest of the run (the update reads it).
unsigned char& DriverLangChosenFlag();

// Whether the economy-print rows and controls are offered: the setup
// manager's pre-print setting, unless a test build forces it.
bool EconomyPrintOffered();
// -1 follows the setup manager; 0 or 1 forces the answer (the test build of
// the pages, which the product's switches would otherwise hide).
void ForceEconomyPrintOffered(int state);

class PageInstSet : public PageCore {
public:
    int GetTemplateId() const override { return 139; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override { OnCancelButton(); }
    // Ends the dialog with result and releases the snapshots.
    virtual void EndWith(INT_PTR result);

    void OnOKButton();
    void OnCancelButton();
    void OnLanguageChange();
    void OnEconomyClicked();
    // The number of tool records whose selections were noted at opening.
    size_t ToolSnapshotCount() const { return toolSnaps_.size(); }

private:
    void AddRow(const WCHAR* text, bool checked);
    void OnItemChanged(int row, UINT newState);
    void SyncChecks();
    bool DuplexPathPossible() const { return dup0_ || dup2_; }

    std::vector<int> drvSnap_;
    bool haveDrvSnap_ = false;
    std::vector<std::vector<int>> toolSnaps_;  // one per tool record, whatever their number
    int openIndex_ = -1;
    bool dup0_ = false, dup1_ = false, dup2_ = false;
};

PageInstSet& TheInstSet();
