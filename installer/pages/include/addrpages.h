// The address setting of an Auto-IP printer: the dialog that gives the
// printer selected on the selection page a new address, mask and gateway,
// and the wait dialog while the printer is looked for at its new address.
#pragma once

#include <string>

#include "pagecore.h"
#include "printerentry.h"

// "LTQUILLET-FINDMSG-END": ends the wait dialog.
UINT FindEndMessage();

class PageFinding : public PageCore {
public:
    PageFinding();
    int GetTemplateId() const override { return 161; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override { EndDialog(hwnd_, IDCANCEL); }
};

class PageSetAddr : public PageCore {
public:
    int GetTemplateId() const override { return 159; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { EndDialog(hwnd_, IDCANCEL); }

    // Empties the twelve fields (the selection page's reset).
    void ClearFields();
    const std::u16string& Field(int i) const { return fields_[i]; }

    // What the dialog asks of the driver manager, replaceable by tests: the
    // address change of the printer (1 on success) and the lookup at the
    // new address (a new record or null).
    using ChangeFn = int (*)(PRINTERENTRY& printer, const WCHAR* address, const WCHAR* mask, const WCHAR* gateway);
    using FindFn = PRINTERENTRY* (*)(const WCHAR* address);
    static void SetServices(ChangeFn change, FindFn find);

private:
    void ReadFields();
    void WriteFields();
    void OnFieldChange(int id);
    void OnMaskFocus();
    void OnSet();

    std::u16string fields_[12];
    int updating_ = 0;
};

PageFinding& TheFinding();
PageSetAddr& TheSetAddr();
