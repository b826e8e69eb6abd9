// A page of the library hosted alone, as a visible top-level dialog over a
// block built from a printer's default DEVMODE, with a session record behind
// its block field; the responder records every request (boxes, beeps, help)
// and answers the sub-dialogs that wait by the template's planned button.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "entry/entry.h"
#include "pages/pagepattern.h"
#include "rx/dlgtemplate.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "sheet/sheet.h"

namespace pagefx {

inline const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x5B000));

inline std::u16string U16(long v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

class PageHost : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        rxpi::vSetModuleOfLibrary(kModule);
        vSetHelperModule(kModule);
        enginefx::EngineFixture::SetUp();
        session.pBlock = pBlock;
        session.dwPermission = 1;
        pBlock->dwChangePermission = 1;
        psp.dwSize = sizeof(psp);
        psp.lParam = reinterpret_cast<LPARAM>(&session.pBlock);
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            if (q.kind == rx::ui::RequestKind::Dialog && !q.propertySheet) {
                rx::ui::Response r;
                auto it = answers.find(q.templateId);
                const int button = it != answers.end() ? it->second : IDCANCEL;
                r.answer = rx::ui::ClickDlgItem(q.window, button) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
    }
    void TearDown() override
    {
        if (page != nullptr)
            DestroyWindow(page);
        page = nullptr;
        for (WORD id : standIns)
            rxpi::vSetDialogProc(id, nullptr);
        responder.reset();
        rx::ui::UnregisterDialogTemplates(kModule);
        enginefx::EngineFixture::TearDown();
    }

    // Opens the page from a template (the product's, or a test's with more
    // controls); the page is a visible popup so that a person can reach it.
    HWND Open(rx::ui::DialogTemplate t, DLGPROC proc)
    {
        t.style = (t.style & ~WS_CHILD) | WS_POPUP | WS_VISIBLE;
        page = rx::ui::CreateDialogTemplate(t, nullptr, proc, reinterpret_cast<LPARAM>(&psp), kModule);
        rx::ui::PumpMessages();
        return page;
    }

    // A stand-in procedure for a sub-dialog, under a small template of the id.
    void StandIn(WORD id, DLGPROC proc, int answer)
    {
        static const rx::ui::DialogItem kItems[] = {
            {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 40, 50, 14},
            {u"BUTTON", u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 70, 40, 50, 14},
        };
        rx::ui::RegisterDialogTemplate(kModule, id,
                                       {u"stand-in", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 130, 60,
                                        nullptr, 9, kItems});
        rxpi::vSetDialogProc(id, proc);
        standIns.push_back(id);
        answers[id] = answer;
    }

    int Count(rx::ui::RequestKind kind) const
    {
        int n = 0;
        for (const auto& q : requests)
            n += q.kind == kind ? 1 : 0;
        return n;
    }

    HWND Item(int id) const { return GetDlgItem(page, id); }
    // Chooses the combo entry whose item data is the value.
    bool Choose(int id, SHORT value)
    {
        HWND h = Item(id);
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
                const bool ok = rx::ui::SelectComboItem(h, i);
                rx::ui::PumpMessages();
                return ok;
            }
        return false;
    }
    SHORT Shown(int id) const
    {
        HWND h = Item(id);
        const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
        return sel < 0 ? SHORT(-1) : static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    }
    std::u16string Text(int id) const
    {
        WCHAR t[64] = {};
        GetWindowTextW(Item(id), t, 64);
        return t;
    }
    NMHDR Notify(UINT code)
    {
        NMHDR nm{page, 0, code};
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        return nm;
    }
    LONG_PTR Result() const { return GetWindowLongPtrW(page, DWLP_MSGRESULT); }

    rxpi::SHEETSESSION session{};
    PROPSHEETPAGEW psp{};
    HWND page = nullptr;
    std::vector<rx::ui::Request> requests;
    std::map<WORD, int> answers;
    std::vector<WORD> standIns;
    std::unique_ptr<rx::ui::ScopedResponder> responder;
};

}  // namespace pagefx
