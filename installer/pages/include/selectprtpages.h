// The printer selection page: the printers the searches found, with check
// boxes, and its button bar.
#pragma once

#include <string>

#include "pagecore.h"
#include "printerentry.h"

// The order of the found printers: not installed before installed (basic,
// then IPP, then IPPS), USB before network, then model name and address.
bool FoundPrinterBefore(const PRINTERENTRY& a, const PRINTERENTRY& b);
// "http://address/ipp" or "https://address/ipp"; an IPv6 literal goes in
// brackets.
std::u16string MakeIppUrl(const WCHAR* address, bool secure);

class PageSelectPrt : public PageCore {
public:
    int GetTemplateId() const override { return 131; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void UpdateControlStates() override;

    // Copies count records into the found list, sorts it and refills the
    // view; 0 when a row could not be made.
    int AddPrinters(const PRINTERENTRY* records, int count);
    // Empties the found list and the view; the list choice again.
    void ResetSelectSetting();
    // Hands the checked printers to the driver manager; 0 when none.
    int SetData();
    const PRINTERLIST& Found() const { return found_; }
    bool BothReported() const { return usbReported_ && netReported_; }
    int CheckedCount() const;

private:
    void ClearFound();
    void Search();
    int FillView();

    PRINTERLIST found_;
    bool usbReported_ = false, netReported_ = false;
};

class PageSelectPrtS : public PageCore {
public:
    PageSelectPrtS();
    int GetTemplateId() const override { return 134; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1024); }
};

// "LTQUILLET-SELSMSG-SETDATA".
UINT SelectSetDataMessage();
PageSelectPrt& TheSelectPrt();
