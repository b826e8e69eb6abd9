// The wizard run in this process with a responder that sends each modal
// dialog to the action of its template, lets a moment pass while a dialog
// waits for a worker, and answers message boxes with OK (Yes), recording
// their texts; and the steps from the licence to the install page.
#pragma once

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drvmang.h"
#include "finishpages.h"
#include "installpages.h"
#include "ltlib.h"
#include "pagetable.h"
#include "rx/commctrl.h"
#include "rx/uirender.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "setupmenupages.h"
#include "wizard_fixture.h"

// The template of a waiting dialog: a dialog built from a copy of its
// template (in the page font) does not name it, so a control of its own
// tells.
inline int TemplateOf(const rx::ui::Request& q) {
    if (q.templateId) return q.templateId;
    static const std::pair<int, int> kOwnControl[] = {{137, 1043}, {138, 1061}, {159, 1113}, {161, 1129}, {146, 1093},
                                                      {100, 1181}, {140, 1035}, {149, 1095}, {141, 1085}, {168, 1154},
                                                      {142, 1086}, {139, 1068}, {157, 1101}, {173, 1170}};
    for (const auto& [id, control] : kOwnControl)
        if (GetDlgItem(q.window, control)) return id;
    return 0;
}

using rx::ui::Click;
using rx::ui::ClickDlgItem;
using rx::ui::Request;
using rx::ui::RequestKind;

class WizardRunTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // The system's list of uninstall entries, as every Windows has it.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        TheDrvMang().WaitForWorkers();
        TheDrvMang().SetPrinterEntry(nullptr);
        TheDrvMang().SetInstallPause(3000);
        LatestDownloadFlag() = 0;
        TheInstallServices() = InstallServices{};
        WizardTest::TearDown();
    }
    // Runs the wizard; each modal dialog goes to the action of its template
    // (the main dialog's is 102, a property sheet's -1), a dialog without one
    // waits. Message boxes
    // are answered with OK and recorded.
    int Run(std::map<int, std::function<void(HWND)>> acts) {
        boxes_.clear();
        rx::ui::ScopedResponder scope([this, acts](const Request& q) {
            rx::ui::Response a;
            a.answer = 1;
            if (q.kind == RequestKind::MessageBox) {
                boxes_.push_back(rx::ToUtf8(q.text));
                if (!boxPicture_.empty()) rx::ui::RenderWindowToPng(q.window, boxPicture_);
                if (checkBoxes_) {
                    rx::ui::RenderedImage image;
                    std::vector<rx::ui::FitProblem> problems;
                    if (!rx::ui::RenderWindow(q.window, image, problems))
                        boxProblems_.push_back("box " + std::to_string(boxes_.size()) + ": cannot be drawn");
                    else if (!problems.empty())
                        boxProblems_.push_back("box " + std::to_string(boxes_.size()) + ":\n" +
                                               rx::ui::DescribeFitProblems(problems));
                    if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
                        rx::ui::WritePng(image, std::string(dir) + "/" + checkBoxes_ + "-" +
                                                    std::to_string(boxes_.size()) + ".png");
                }
                a.answer = IDOK;
                if (q.style & MB_YESNO) a.answer = IDYES;
                return a;
            }
            if (q.kind != RequestKind::Dialog) return rx::ui::DefaultResponse(q);
            // The main dialog is built from a copy of its template.
            auto it = acts.find(q.window == WizardMainWindow() ? 102 : q.propertySheet ? -1 : TemplateOf(q));
            if (q.round > 20000) {
                a.answer = 0;  // nothing ends it: give up
            } else if (it != acts.end() && q.round == 0) {
                it->second(q.window);
            } else {
                Sleep(2);
                SendMessageW(q.window, WM_NULL, 0, 0);
            }
            return a;
        });
        return RunApp();
    }
    // Licence, menu and selection; the chosen printers go to the driver
    // manager and the wizard moves on to the install page.
    // The printers are devices 127.0.0.<firstHost>, <firstHost + 1>, ...: a
    // printer asked for a device installed already is that device's printer.
    static void ToInstallPage(HWND main, const std::vector<std::pair<const char16_t*, int>>& printers,
                              int firstHost = 1) {
        Click(Visible(main, 1006));
        if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 22);
        Click(Visible(main, 1143));
        ASSERT_EQ(ThePageMang().GetCurrent(), 1);
        MSG msg;
        PeekMessageW(&msg, WizardPageTable()[1].page->GetDlgItem(1011), BM_CLICK, BM_CLICK, PM_REMOVE);
        TheDrvMang().SetPrinterEntry(nullptr);
        int n = firstHost - 1;
        for (const auto& [name, kind] : printers) {
            PRINTERENTRY e;
            e.kind = kind;
            std::u16string address = u"127.0.0." + rx::FromUtf8(std::to_string(++n));
            e.address = DupStrW(address.c_str());
            e.ipv4 = htonl(0x7F000000u + static_cast<uint32_t>(n));
            e.baseName = DupStrW(name);
            e.shortName = DupStrW(u"Lab");
            ASSERT_EQ(TheDrvMang().SetPrinterEntry(&e), 1);
        }
        TheDrvMang().SetInstallPause(0);
        ThePageMang().OnCommand(1025);
        ASSERT_EQ(ThePageMang().GetCurrent(), 2);
    }
    static HWND Finish(int id) { return WizardPageTable()[3].page->GetDlgItem(id); }
    static std::vector<std::string> Items(HWND control, bool combo) {
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR buf[512] = {};
            SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
            out.push_back(rx::ToUtf8(buf));
        }
        return out;
    }
    static std::string DefaultPrinter() {
        WCHAR name[1024] = {};
        DWORD size = sizeof name;
        LTgetDefaultPrinterW(name, &size);
        return rx::ToUtf8(name);
    }
    static std::vector<std::string> Rows(HWND view) {
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::string row;
            for (int c = 0; c < 2; ++c) {
                WCHAR buf[512] = {};
                LVITEMW it{};
                it.iSubItem = c;
                it.pszText = buf;
                it.cchTextMax = 512;
                SendMessageW(view, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&it));
                row += (c ? "|" : "") + rx::ToUtf8(buf);
            }
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::string> boxes_;
    std::string boxPicture_;  // a message box is drawn into this PNG file, when set
    // When set, each message box is drawn with the fit check, its problems
    // noted in boxProblems_, and (with RX_UI_PNG_DIR set) written there as
    // <checkBoxes_>-<n>.png.
    const char* checkBoxes_ = nullptr;
    std::vector<std::string> boxProblems_;
};

