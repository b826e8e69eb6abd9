// The manual printer dialog of the selection page: a local port, a shared
// printer (with a browse window), an IP address, a host name or an IPP URL,
// resolved by the driver manager into one printer record.
#pragma once

#include <string>

#include "pagecore.h"
#include "printerentry.h"
#include "textcontrols.h"

class PageSrchManu : public PageCore {
public:
    ~PageSrchManu() override;
    int GetTemplateId() const override { return 138; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void UpdateControlStates() override;
    void OnCancelRequest() override { EndDialog(hwnd_, 1064); }

    // Forgets the result and both choices.
    void ResetResult();
    // The record of the last successful Search, or null.
    const PRINTERENTRY* Result() const { return result_; }
    int LastChoice() const { return lastChoice_; }

private:
    void OnSearch();
    void OnBrowse();
    std::u16string ChoiceText();

    PRINTERENTRY* result_ = nullptr;
    int choice_ = -1, lastChoice_ = -1;
    CCommentEdit share_;
};

PageSrchManu& TheSrchManu();
