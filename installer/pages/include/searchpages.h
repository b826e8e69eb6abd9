// The selection page's search sub-dialogs: the wait dialog that runs while
// the driver manager's searches do, and the search settings dialog that
// searches another subnet.
#pragma once

#include <atomic>
#include <string>

#include "pagecore.h"
#include "printerentry.h"

// "LTQUILLET-SRCHMSG-END": ends the wait dialog.
UINT SearchEndMessage();

// After a network search: the devices whose answers were too large to read
// (not listed, as if they had not answered), named in a message box; nothing
// when every answer was read.
void SayUnreadAnswers();

class PageSearching : public PageCore {
public:
    PageSearching();
    int GetTemplateId() const override { return 146; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    // Escape does nothing: only the end message closes the dialog.
    void OnCancelRequest() override {}

    // Ends the dialog now, or at once when it opens next: the searches may
    // report before the dialog has a window.
    void End();
    // A new search starts: an end noted for an earlier one is forgotten.
    void ForgetEnd() { endPending_ = false; }

private:
    std::atomic<bool> endPending_{false};
};

class PageSrchSet : public PageCore {
public:
    PageSrchSet();
    int GetTemplateId() const override { return 137; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override { EndDialog(hwnd_, IDCANCEL); }

    const PRINTERLIST& Results() const { return results_; }
    const std::u16string& Field(int i) const { return fields_[i]; }

private:
    void ReadFields();
    void WriteFields();
    void OnFieldChange(int id);
    void OnMaskFocus();
    void OnSearch();

    PRINTERLIST results_;
    std::u16string fields_[8];
    int updating_ = 0;
    int found_ = 0;
};

PageSearching& TheSearching();
PageSrchSet& TheSrchSet();
