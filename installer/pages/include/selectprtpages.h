// The printer selection page: the printers the searches found, shown in
// three views by protocol (basic, IPP, IPPS) with check boxes and sorting,
// or one printer named through the manual printer dialog; and its button
// bar.
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"
#include "printerentry.h"
#include "textcontrols.h"

// The order of the found printers: not installed before installed (basic,
// then IPP, then IPPS), USB before network, then model name and address.
bool FoundPrinterBefore(const PRINTERENTRY& a, const PRINTERENTRY& b);
// "http://address/ipp" or "https://address/ipp"; an IPv6 literal goes in
// brackets.
std::u16string MakeIppUrl(const WCHAR* address, bool secure);

// The three views by protocol.
inline constexpr int kBasicView = 1009, kIppView = 1017, kIppsView = 1018;

class PageSelectPrt : public PageCore {
public:
    PageSelectPrt();
    ~PageSelectPrt() override;
    int GetTemplateId() const override { return 131; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void UpdateControlStates() override;
    void RefreshExtraTexts() override;

    // Copies count records into the found list, sorts it and refills the
    // views; 0 when a row could not be made.
    int AddPrinters(const PRINTERENTRY* records, int count);
    // Back to the starting state: list mode, nothing found, no manual
    // entry, the other-subnet search off, the default view.
    void ResetSelectSetting();
    // Hands the checked printers (or the manual one) to the driver
    // manager; 0 when none.
    int SetData();
    const PRINTERLIST& Found() const { return found_; }
    bool BothReported() const { return usbReported_ && netReported_; }
    // Checked rows of the current view.
    int CheckedCount() const;
    // Whether a row of the current view is checked.
    bool AnyChecked() const;
    int CurrentView() const { return currentView_; }
    bool HasProtocol(int view) const;
    // The printer the address setting dialog works on (an Auto-IP device
    // selected in the list), or null.
    PRINTERENTRY* SelectedPrinter() const { return addrSettable_ ? selected_ : nullptr; }
    const PRINTERENTRY& ManualEntry() const { return manual_; }
    // The address setting dialog registers itself when it initialises.
    void SetAddressDialog(PageCore* page) { setAddr_ = page; }
    // Runs the update-list command (as button 1011).
    void Search();

private:
    void ClearFound();
    // The four status texts of the cells.
    struct CellTexts {
        std::u16string installed, notInstalled, available, unavailable;
    };
    int FillView(int view, const CellTexts& texts);
    int FillViews();
    void SortView(int column);
    void OnItemChanged(const NMHDR* h, LPARAM lp);
    void SetPlaceholder();
    bool ListMode() const;
    void InsertColumns(bool setTextsOnly);

    PRINTERLIST found_;
    // The records of each view's rows in row order, while that is list order.
    std::vector<const PRINTERENTRY*> shown_[3];
    PRINTERENTRY manual_;
    bool usbReported_ = false, netReported_ = false;
    int defaultView_ = 0, currentView_ = kBasicView;
    int sortDir_[3][7];
    bool protoBasic_ = true, protoIPP_ = false, protoIPPS_ = false;
    bool addrSettable_ = false;
    bool filling_ = false;
    // Set while a set-up that ends with UpdateControlStates runs: the
    // states its own text changes (EN_CHANGE) would set are set once, at
    // its end.
    int statesHeld_ = 0;
    bool headingsFresh_ = false;  // the columns were just inserted with their headings
    PRINTERENTRY* selected_ = nullptr;
    PageCore* setAddr_ = nullptr;
    CCommentEdit comment_;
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
