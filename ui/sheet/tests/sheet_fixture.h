// A printer in a fresh state root and the sheets opened on it through the
// common property-sheet host, with a person acting through a responder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "printer_fixture.h"
#include "rx/compstui.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "sheet.h"

namespace sheetfx {

inline const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x5A000));

// What the person does in the sheet; answers true to press OK, false for Cancel.
using Person = std::function<bool(HWND sheet)>;

class SheetFixture : public printerfx::PrinterFixture {
protected:
    void SetUp() override
    {
        vRegisterConstraintEngine();
        rxpi::vSetModuleOfLibrary(kModule);
        printerfx::PrinterFixture::SetUp();
    }

    // Opens the document sheet; the person acts once the sheet waits.
    LONG OpenDocumentSheet(DEVMODEW* pdmOut, DWORD cbOut, DWORD fMode, Person person, DWORD* pResult = nullptr,
                           DEVMODEW* pdmIn = nullptr)
    {
        name_ = printerfx::kPrinter;
        DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, name_.data(), pdmIn, pdmOut, cbOut,
                                 fMode | (pdmIn != nullptr ? DWORD{DM_IN_BUFFER} : 0)};
        return Run(rxpi::DocumentSheetsCallback, reinterpret_cast<LPARAM>(&h), std::move(person), pResult);
    }
    LONG OpenDeviceSheet(WORD wFlags, Person person, DWORD* pResult = nullptr)
    {
        name_ = printerfx::kPrinter;
        DEVICEPROPERTYHEADER h{sizeof(DEVICEPROPERTYHEADER), wFlags, hPrinter, name_.data()};
        return Run(rxpi::DeviceSheetsCallback, reinterpret_cast<LPARAM>(&h), std::move(person), pResult);
    }

    LONG Run(PFNPROPSHEETUI pfn, LPARAM lParam, Person person, DWORD* pResult)
    {
        boxes.clear();
        boxOwners.clear();
        title.clear();
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::MessageBox) {
                boxes.push_back(q.text);
                boxOwners.push_back(GetWindow(q.window, GW_OWNER));
                if (boxAnswer != 0) {
                    r.answer = boxAnswer;
                    return r;
                }
                return rx::ui::DefaultResponse(q);
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && person) {
                title = q.title;
                sheet = q.window;
                Person p = std::move(person);
                person = nullptr;
                const bool ok = p(q.window);
                r.answer = rx::ui::ClickDlgItem(q.window, ok ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        DWORD result = 0;
        const LONG l = CommonPropertySheetUIW(nullptr, pfn, lParam, &result);
        if (pResult != nullptr)
            *pResult = result;
        return l;
    }

    // Chooses the option of a value in a combo of the page in front.
    static bool Choose(HWND page, WORD item, SHORT value)
    {
        HWND h = GetDlgItem(page, item);
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value)
                return rx::ui::SelectComboItem(h, i);
        return false;
    }

    std::u16string name_;
    std::vector<std::u16string> boxes;
    int boxAnswer = 0;  // how every message box is answered; 0: its default button
    std::vector<HWND> boxOwners;  // the window each box was shown for
    std::u16string title;
    HWND sheet = nullptr;
};

}  // namespace sheetfx
