// The finish page: the created queues, the default printer, rename,
// properties, printing preferences, test page, sharing and the review; its
// button bar; and the rename dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pagecore.h"

struct PRINTERENTRY;

class PageFinish : public PageCore {
public:
    ~PageFinish() override;
    int GetTemplateId() const override { return 133; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void UpdateControlStates() override;

    // The queue selected in the list, checked against the system. status:
    // 0 it exists, 1 nothing selected, 2 it vanished (and was handled);
    // the name only with 0.
    std::u16string GetSelectedPrinter(int* status = nullptr);
    // 0 lets an action go on (the name in *name); 1 shows the no-selection
    // text; any other value stops silently.
    int CheckSelectedPrinter(std::u16string* name);
    void RebuildLists();
    void OnShow();
    void OnselchangeCmbDefprinter();
    // After the properties or rename dialog: a new name of the item's queue.
    bool DetectRename(WCHAR** slot);

    int DefaultChoice() const { return choice_; }
    bool DefaultLost() const { return defaultLost_ != 0; }
    const WCHAR* PreviousDefault() const { return previous_; }

private:
    struct ItemRecord {
        PRINTERENTRY* entry;
        WCHAR** slot;
    };
    void FreeRecords();
    void TakeSnapshot();
    void ReleaseSnapshot();
    bool CheckPrinterExists(int comboItem);
    // A queue that is no longer among the system's printers: message 249,
    // the queue leaves the lists. fromCombo: the item is the combo's.
    void OnVanished(const std::u16string& name, int item, bool fromCombo);
    ItemRecord* ComboRecord(int item) const;
    ItemRecord* ListRecord(int item) const;
    void OnBtnRename();
    void OnProperties();
    void OnShare();
    void OnPreferences();
    void OnTestPage();

    int defaultLost_ = 0;
    WCHAR previous_[1024] = {};
    int choice_ = -1;
    WCHAR** snapshot_ = nullptr;
    std::vector<std::unique_ptr<ItemRecord>> comboRecords_, listRecords_;
};

class PageFinishS : public PageCore {
public:
    int GetTemplateId() const override { return 136; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1033); }
};

class PageRenPrt : public PageCore {
public:
    explicit PageRenPrt(PageFinish& finish) : finish_(finish) {}
    int GetTemplateId() const override { return 140; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override;
    void OnOKButton();

private:
    PageFinish& finish_;
    std::u16string newName_, oldName_;
};

// How many characters the rename dialog's edit takes: more than any system
// takes in a printer name, which OK then refuses with the reason.
inline constexpr int kRenameEditLimit = 1023;
// Why the rename dialog refuses a typed name (trimmed, free of the
// characters a name may not hold) on the system of oscode: longer than the
// system's printer names (219 characters, 128 on Vista), or holding a
// character that the ANSI code page lacks; empty when it takes it.
std::u16string RenameRefusal(const std::u16string& typed, int oscode);
// The characters a printer name may not hold on the system of oscode.
const WCHAR* InvalidPrinterNameChars(int oscode);
// Leading and trailing white space removed.
std::u16string TrimBlanks(const std::u16string& text);
// Lang.ini text 249 with its printer, or the English fallback.
std::u16string VanishedPrinterText(const std::u16string& name);

PageFinish& TheFinishPage();
PageRenPrt& TheRenPrt();
