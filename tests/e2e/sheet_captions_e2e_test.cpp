// What a person reads in the document sheet is what the job asks of the
// printer. Every setting whose value the PJL job header carries is chosen
// as a person chooses it, the way rxprint --set does: the entry of a list
// by its caption, a radio button by its label, a check box on or off, a
// number typed; the job printed with what the sheet hands back must carry
// the printer's PJL line for that value. The expected lines are the
// printer's words for each value, so a caption that says the opposite of
// what the job asks fails here. The page order of pages per sheet, which no
// PJL line carries, is checked where the pages land on the sheet.
//
// One document-sheet session for each set of installed options (chosen
// first in the device sheet): the person makes a change and presses Apply,
// which hands the DEVMODE back, and the application prints a page with it
// while the sheet stays open; the jobs are read as bytes (their PJL header)
// or with the tests' own page decoder, not by the interpreter (the print
// command's run of RxPrint.SetByCaptionReachesTheJobAndOkDropsStaleListKeys
// is read by it).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pcldecode.h"
#include "pclprinter.h"
#include "printcheck.h"
#include "pxltok.h"
#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/devmode.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kCaptionPrinter[] = u"RX Caption Printer";
constexpr char16_t kCaptionPort[] = u"C:\\out\\captions.prn";

// One thing a person does in a sheet. `choice` is the caption of a list's
// entry, the label of a radio button, "on" or "off" for a check box, the
// text typed into an edit, or, for the per-page entry's Add button (250),
// the caption of the print type chosen in the entry dialog (for 2904, the
// order chosen in the N-up details dialog). `line` is the PJL line the job
// must carry afterwards (a line that ends in a comma is the start of the
// line), or what a test's own check looks for; null when no job is printed
// after this step.
struct Step {
    int control;
    const char* choice;
    const char* line;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::u16string ClassOf(HWND h) {
    WCHAR name[64] = {};
    const int n = GetClassNameW(h, name, 64);
    std::u16string s(name, n > 0 ? static_cast<size_t>(n) : 0);
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

// A control's own text without its '&' marks.
std::string Label(HWND h) {
    WCHAR text[256] = {};
    GetWindowTextW(h, text, 256);
    std::string r;
    for (char c : rx::ToUtf8(std::u16string(text)))
        if (c != '&') r += c;
    return r;
}

std::string ComboText(HWND combo, int index) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return rx::ToUtf8(std::u16string(text));
}

std::string Offered(HWND combo) {
    std::string s;
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < n; ++k) s += (k ? ", " : "") + ComboText(combo, k);
    return s;
}

// The control on any page of the sheet, its page brought to the front.
HWND FindControl(HWND sheet, int id) { return rx::ui::SheetControl(sheet, id); }

// Picks the entry whose caption reads `caption` (without regard to case).
bool ChooseEntry(HWND combo, const std::string& caption) {
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (Lower(ComboText(combo, i)) == Lower(caption)) {
            rx::ui::SelectComboItem(combo, i);
            rx::ui::PumpMessages();
            const int sel = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
            return sel >= 0 && Lower(ComboText(combo, sel)) == Lower(caption);
        }
    return false;
}

using e2e::PjlLines;

bool Carries(const std::vector<std::string>& lines, const std::string& want) {
    for (const std::string& l : lines)
        if (want.back() == ',' ? l.compare(0, want.size(), want) == 0 : l == want) return true;
    return false;
}

class SheetCaptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(e2e::InstallPclPrinter(kCaptionPrinter, kCaptionPort));
        for (const char* f : {"RUVA6U2.DLL", "RUVAQPN.DLL"}) rxtest::InstallDeliverable(f);
    }

    // Answers what the driver asks while a person works a sheet: its
    // questions yes (as rxprint does), its notices OK, and the dialogs that
    // a choice opens filled in as a person fills them.
    rx::ui::Response Answer(const rx::ui::Request& q) {
        rx::ui::Response r;
        if (q.kind == rx::ui::RequestKind::MessageBox) {
            const UINT type = q.style & MB_TYPEMASK;
            notices_ += rx::ToUtf8(q.text) + "\n";
            if (type == MB_YESNO || type == MB_YESNOCANCEL) {
                r.answer = IDYES;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        }
        if (q.kind != rx::ui::RequestKind::Dialog || q.propertySheet || q.round > 0) return rx::ui::DefaultResponse(q);
        switch (q.templateId) {
        case 2001:  // box storage: the box number
            rx::ui::ReplaceText(GetDlgItem(q.window, 2003), u"12");
            break;
        case 1800:  // secure print: the job's id and password
            rx::ui::ReplaceText(GetDlgItem(q.window, 2931), u"4321");
            rx::ui::ReplaceText(GetDlgItem(q.window, 1802), u"1234");
            break;
        case 2900:  // N-up details: four pages a sheet, in the order of that caption
            if (!ChooseEntry(GetDlgItem(q.window, 2902), "4 Pages per Sheet") ||
                !ChooseEntry(GetDlgItem(q.window, 2904), dialogChoice_))
                ADD_FAILURE() << "the N-up details do not offer four pages in the order '" << dialogChoice_
                              << "' (they offer " << Offered(GetDlgItem(q.window, 2904)) << ")";
            break;
        case 3360:  // the staple dialog: what it offers noted, the entry chosen (none: cancelled)
            offered_ = Offered(GetDlgItem(q.window, 3362));
            if (dialogChoice_.empty()) {
                r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
                return r;
            }
            if (!ChooseEntry(GetDlgItem(q.window, 3362), dialogChoice_)) {
                ADD_FAILURE() << "the staple dialog does not take '" << dialogChoice_ << "' (it offers " << offered_
                              << ")";
            } else {
                HWND combo = GetDlgItem(q.window, 3362);
                chosen_ = static_cast<short>(
                    SendMessageW(combo, CB_GETITEMDATA, SendMessageW(combo, CB_GETCURSEL, 0, 0), 0));
            }
            break;
        case 2400:  // a per-page entry: its page and its print type
            rx::ui::ReplaceText(GetDlgItem(q.window, 2403), rx::FromUtf8(entryPages_));
            if (!ChooseEntry(GetDlgItem(q.window, 2405), dialogChoice_))
                ADD_FAILURE() << "the per-page entry offers no print type '" << dialogChoice_ << "' (it offers "
                              << Offered(GetDlgItem(q.window, 2405)) << ")";
            break;
        default:
            ADD_FAILURE() << "an unexpected dialog " << q.templateId << " opened";
            return rx::ui::DefaultResponse(q);
        }
        r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
        return r;
    }

    // Makes one change in the sheet; false (with a failure) when the sheet
    // does not show it afterwards.
    bool Make(HWND sheet, const Step& s) {
        if (s.control == 2904) {
            // The order of the N-up details dialog, opened from the entry
            // "N-up Details..." of the pages-per-sheet list.
            dialogChoice_ = s.choice;
            HWND layout = FindControl(sheet, 125);
            if (layout == nullptr) {
                ADD_FAILURE() << "the sheet has no pages-per-sheet list";
                return false;
            }
            ChooseEntry(layout, "N-up Details...");
            const int sel = static_cast<int>(SendMessageW(layout, CB_GETCURSEL, 0, 0));
            const bool shown = sel >= 0 && ComboText(layout, sel) == "4 Pages per Sheet";
            if (!shown) ADD_FAILURE() << "the N-up details did not set four pages a sheet\n" << notices_;
            return shown;
        }
        HWND h = FindControl(sheet, s.control);
        if (h == nullptr) {
            ADD_FAILURE() << "the sheet has no control " << s.control;
            return false;
        }
        if (!IsWindowEnabled(h)) {
            ADD_FAILURE() << "control " << s.control << " is not available";
            return false;
        }
        notices_.clear();
        const std::string choice = s.choice;
        const std::u16string cls = ClassOf(h);
        bool shown = false;
        if (cls == u"COMBOBOX") {
            shown = ChooseEntry(h, choice);
            if (!shown)
                ADD_FAILURE() << "control " << s.control << " does not take '" << choice << "' (it offers " << Offered(h)
                              << ")\n" << notices_;
            return shown;
        }
        if (cls == u"EDIT") {
            rx::ui::ReplaceText(h, rx::FromUtf8(choice));
            rx::ui::PumpMessages();
            WCHAR text[64] = {};
            GetWindowTextW(h, text, 64);
            shown = rx::ToUtf8(std::u16string(text)) == choice;
        } else if (s.control == 250) {
            // The per-page list's Add button: the entry dialog opens.
            dialogChoice_ = choice;
            entryPages_ = std::to_string(++entries_ + 1);
            HWND list = GetDlgItem(GetParent(h), 249);
            const LRESULT before = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
            rx::ui::Click(h);
            rx::ui::PumpMessages();
            shown = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == before + 1;
        } else {
            const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
            bool on = choice != "off";
            if (type == BS_AUTORADIOBUTTON && Label(h) != choice) {
                ADD_FAILURE() << "radio button " << s.control << " reads '" << Label(h) << "', not '" << choice << "'";
                return false;
            }
            if (type == BS_AUTORADIOBUTTON) on = true;
            if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) rx::ui::Click(h);
            rx::ui::PumpMessages();
            shown = (SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) == on;
        }
        if (!shown) ADD_FAILURE() << "control " << s.control << " did not take '" << choice << "'\n" << notices_;
        return shown;
    }

    // Prints `pages` pages with the DEVMODE the sheet handed back, page
    // `inked` (1-based) covered in black but for a margin, the others with a
    // small square, and with `text` a line of text on each; the job's bytes.
    std::string PrintPages(const DRVDEVMODE& dm, int pages, int inked, bool text = false) {
        HDC dc = CreateDCW(u"WINSPOOL", kCaptionPrinter, nullptr, &dm.dm);
        EXPECT_NE(dc, nullptr) << "error " << GetLastError();
        if (dc == nullptr) return {};
        DOCINFOW di{sizeof(DOCINFOW), u"captions", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        for (int p = 1; p <= pages; ++p) {
            EXPECT_GT(StartPage(dc), 0);
            RECT box = p == inked ? RECT{w / 8, h / 8, w - w / 8, h - h / 8} : RECT{0, 0, 60, 60};
            FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (text) {
                // A line of text in a TrueType face, which goes as a downloaded font.
                LOGFONTW lf{};
                lf.lfHeight = -100;
                rx::WCopy(lf.lfFaceName, LF_FACESIZE, u"DejaVu Sans");
                HFONT font = CreateFontIndirectW(&lf);
                HGDIOBJ old = SelectObject(dc, font);
                TextOutW(dc, 600, 1600, u"Captions", 8);
                SelectObject(dc, old);
                DeleteObject(font);
            }
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        const std::string file = rx::MapPath(std::u16string_view(kCaptionPort));
        return fs::exists(file) ? rxtest::ReadFile(file) : std::string();
    }

    // The device sheet, as rxprint --device changes it: each control to the
    // entry of that caption, then OK; and the printer's language (1 PCL 5e,
    // 3 PCL XL).
    void InstallOptions(const std::vector<std::pair<int, const char*>>& options, BYTE language = 1) {
        // The cipher's key table a secure print's password is enciphered
        // with, as an installation stores it (a job without it is refused):
        // its closing row alone, whose key serves all.
        const BYTE table[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        HKEY cipher = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &cipher, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(cipher, u"CipherKeyTable", 0, REG_BINARY, table, sizeof table), ERROR_SUCCESS);
        RegCloseKey(cipher);
        HANDLE printer = nullptr;
        std::u16string name = kCaptionPrinter;
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &access));
        bool acted = false;
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted) {
                    acted = true;
                    for (const auto& [control, caption] : options) Make(q.window, Step{control, caption, nullptr});
                    rx::ui::Response r;
                    r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                    return r;
                }
                return Answer(q);
            });
            EXPECT_TRUE(PrinterProperties(nullptr, printer));
        }
        // The printer's language, as rxprint sets it: its stored default
        // says it (the device sheet offers no choice of language).
        DRVDEVMODE stored{};
        DWORD type = 0, need = 0;
        EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"HOLVE NT"), &type, reinterpret_cast<LPBYTE>(&stored),
                                  sizeof stored, &need),
                  static_cast<DWORD>(ERROR_SUCCESS));
        stored.priv.lpPDLType = language;
        EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY,
                                  reinterpret_cast<LPBYTE>(&stored), sizeof stored),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ClosePrinter(printer);
        EXPECT_TRUE(acted);
    }

    // The PJL check of a step: one page printed, its line looked for.
    void ExpectLine(const Step& s, const DRVDEVMODE& dm) {
        const std::vector<std::string> lines = PjlLines(PrintPages(dm, 1, 0));
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        EXPECT_TRUE(Carries(lines, s.line)) << "the job lacks \"" << s.line << "\":\n" << all;
    }

    // One document-sheet session: each step made, applied and, where it
    // names a line, printed and checked (by `check`, else by ExpectLine);
    // then OK.
    using Check = std::function<void(const Step&, const DRVDEVMODE&)>;
    void WorkDocumentSheet(const std::vector<Step>& steps, Check check = nullptr) {
        if (!check) check = [this](const Step& s, const DRVDEVMODE& dm) { ExpectLine(s, dm); };
        HANDLE printer = nullptr;
        std::u16string name = kCaptionPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        DRVDEVMODE in{}, out{};
        ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &in.dm, nullptr, DM_OUT_BUFFER), IDOK);
        out = in;
        bool acted = false;
        int jobs = 0;
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted) {
                    acted = true;
                    for (const Step& s : steps) {
                        SCOPED_TRACE(std::to_string(s.control) + " = " + s.choice);
                        if (!Make(q.window, s)) continue;
                        if (s.line == nullptr) continue;
                        // Apply hands the DEVMODE back (only when something changed).
                        HWND apply = GetDlgItem(q.window, ID_APPLY_NOW);
                        if (apply != nullptr && IsWindowEnabled(apply)) {
                            rx::ui::Click(apply);
                            rx::ui::PumpMessages();
                        }
                        check(s, out);
                        ++jobs;
                    }
                    rx::ui::Response r;
                    r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                    return r;
                }
                return Answer(q);
            });
            EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &out.dm, &in.dm,
                                          DM_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
                      IDOK);
        }
        ClosePrinter(printer);
        EXPECT_TRUE(acted);
        std::printf("%d jobs printed in one sheet session\n", jobs);
    }

    rxtest::TempRoot root_;
    std::string notices_;
    std::string dialogChoice_;  // what a person picks in the dialog a step opens
    std::string offered_;       // the entries the last staple dialog offered
    int chosen_ = -1;           // the value of the entry chosen in it
    std::string entryPages_;
    int entries_ = 0;
};

// The printer with its finisher, mail bins, punch kit, hard disk and two
// paper feed units.
const std::vector<std::pair<int, const char*>> kFullyEquipped = {
    {802, "2 Paper Feed Units"}, {804, "Installed"}, {886, "Installed"}, {828, "Installed"}, {838, "Installed"}};

TEST_F(SheetCaptions, OrientationAndPaperSizes) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions(kFullyEquipped));
    WorkDocumentSheet({
        // The radio buttons' labels.
        {107, "横", "@PJL SET ORIENTATION = LANDSCAPE"},
        {106, "縦", "@PJL SET ORIENTATION = PORTRAIT"},
        // Original size (the output size follows it).
        {111, "A3", "@PJL SET PAPER = A3"},
        {111, "A4", "@PJL SET PAPER = A4"},
        {111, "A5", "@PJL SET PAPER = A5"},
        {111, "A6", "@PJL SET PAPER = A6"},
        {111, "B4 (JIS)", "@PJL SET PAPER = JISB4"},
        {111, "B5 (JIS)", "@PJL SET PAPER = JISB5"},
        {111, "B6 (JIS)", "@PJL SET PAPER = JISB6"},
        {111, "B4 (ISO)", "@PJL SET PAPER = ISOB4"},
        {111, "Ledger", "@PJL SET PAPER = LEDGER"},
        {111, "11x14", "@PJL SET PAPER = P11X14"},
        {111, "Legal", "@PJL SET PAPER = LEGAL"},
        {111, "8x13", "@PJL SET PAPER = P8X13"},
        {111, "Folio", "@PJL SET PAPER = P8HALFX13"},
        {111, "8.25x13", "@PJL SET PAPER = P8QUATX13"},
        {111, "Executive", "@PJL SET PAPER = EXECUTIVE"},
        {111, "Statement", "@PJL SET PAPER = INVOICE"},
        {111, "220x330mm", "@PJL SET PAPER = P220MMX330MM"},
        {111, "8K", "@PJL SET PAPER = ROC8K"},
        {111, "16K", "@PJL SET PAPER = ROC16K"},
        {111, "Envelope B5", "@PJL SET PAPER = B5"},
        {111, "Envelope C5", "@PJL SET PAPER = C5"},
        {111, "Envelope DL", "@PJL SET PAPER = DL"},
        {111, "Envelope Monarch", "@PJL SET PAPER = MONARCH"},
        {111, "Envelope Com10", "@PJL SET PAPER = COM10"},
        {111, "Postcard", "@PJL SET PAPER = JPOST"},
        {111, "User Defined Size 1", "@PJL SET PAPER = CUSTOMPAPER0"},
        {111, "User Defined Size 2", "@PJL SET PAPER = CUSTOMPAPER1"},
        {111, "User Defined Size 3", "@PJL SET PAPER = CUSTOMPAPER2"},
        {111, "User Defined Size 4", "@PJL SET PAPER = CUSTOMPAPER3"},
        {111, "User Defined Size 5", "@PJL SET PAPER = CUSTOMPAPER4"},
        {111, "User Defined Size 6", "@PJL SET PAPER = CUSTOMPAPER5"},
        {111, "User Defined Size 7", "@PJL SET PAPER = CUSTOMPAPER6"},
        {111, "User Defined Size 8", "@PJL SET PAPER = CUSTOMPAPER7"},
        {111, "User Defined Size 9", "@PJL SET PAPER = CUSTOMPAPER8"},
        {111, "Custom Size", "@PJL SET PAPER = CUSTOMPAPER9"},
        {111, "Letter", "@PJL SET PAPER = LETTER"},
    });
}

TEST_F(SheetCaptions, TraysSidesAndFinishing) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions(kFullyEquipped));
    WorkDocumentSheet({
        // Paper source.
        {120, "Tray 1", "@PJL SET MEDIASOURCE = TRAY1"},
        {120, "Tray 2", "@PJL SET MEDIASOURCE = TRAY2"},
        {120, "Tray 3", "@PJL SET MEDIASOURCE = TRAY3"},
        {120, "Tray 4", "@PJL SET MEDIASOURCE = TRAY4"},
        {120, "Bypass Tray", "@PJL SET MEDIASOURCE = MANUALFEED"},
        {120, "Auto Select", "@PJL SET MEDIASOURCE = AUTO"},
        // Binding position (the driver's own choice binds letter portrait at the left).
        {174, "Top", "@PJL SET BINDING = TOP"},
        {174, "Left", "@PJL SET BINDING = LEFT"},
        {174, "Auto", "@PJL SET BINDING = LEFT"},
        // Print type.
        {176, "2-Sided", "@PJL SET DUPLEX = ON"},
        {176, "Booklet", "@PJL SET LAYOUT = BOOKLET4IN1"},
        {176, "1-Sided", "@PJL SET DUPLEX = OFF"},
        // Pages per sheet.
        {124, "on", nullptr},
        {125, "4 Pages per Sheet", "@PJL SET INFONIN1 = N4"},
        {125, "6 Pages per Sheet", "@PJL SET INFONIN1 = N6"},
        {125, "9 Pages per Sheet", "@PJL SET INFONIN1 = N9"},
        {125, "16 Pages per Sheet", "@PJL SET INFONIN1 = N16"},
        {125, "2 Pages per Sheet", "@PJL SET INFONIN1 = N2"},
        {124, "off", "@PJL SET INFONIN1 = NONE"},
        // Staples: one at the corner of the binding edge, or two along it.
        {130, "on", "@PJL SET FINISH = LEFT1POINT"},
        {131, "2 Staples", "@PJL SET FINISH = ANY2POINT"},
        {131, "1 Staple", "@PJL SET FINISH = LEFT1POINT"},
        {174, "Top", nullptr},
        {131, "2 Staples", "@PJL SET FINISH = ANY2POINT"},
        {131, "1 Staple (Top Left)", "@PJL SET FINISH = LEFT1POINT"},
        {174, "Auto", nullptr},
        {130, "off", "@PJL SET FINISH = NONE"},
        // Punch.
        {136, "on", "@PJL SET PUNCH = ON"},
        {186, "3 Holes", "@PJL SET PUNCHNUM = 3"},
        {186, "4 Holes", "@PJL SET PUNCHNUM = 4"},
        {186, "2 Holes", "@PJL SET PUNCHNUM = 2"},
        {136, "off", "@PJL SET PUNCH = OFF"},
    });
}

TEST_F(SheetCaptions, OutputMethodCopiesAndBins) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions(kFullyEquipped));
    WorkDocumentSheet({
        // Output method (the box and secure print ask for their details).
        {172, "Proof Print", "@PJL SET HOLD = ZTPROOF"},
        {172, "Store in Box", "@PJL SET BOXHOLD = STORE"},
        {172, "Store in Box and Print", "@PJL SET BOXHOLD = STOREANDPRINT"},
        {172, "Secure Print", "@PJL SET HOLDTYPE = PRIVATE"},
        {172, "Normal Print", "@PJL SET HOLD = OFF"},
        // Copies, sorted by the printer or not.
        {103, "3", "@PJL SET QTY = 3"},
        {142, "off", "@PJL SET COPIES = 3"},
        {142, "on", nullptr},
        {103, "1", "@PJL SET QTY = 1"},
        {143, "on", "@PJL SET JOBOFFSET = ON"},
        {143, "off", "@PJL SET JOBOFFSET = OFF"},
        // Output tray.
        {139, "Output Bin 1", "@PJL SET OUTBIN = BIN1"},
        {139, "Output Bin 2", "@PJL SET OUTBIN = BIN2"},
        {139, "Output Bin 3", "@PJL SET OUTBIN = BIN3"},
        {139, "Output Bin 4", "@PJL SET OUTBIN = BIN4"},
        {139, "Default Output Tray", "@PJL SET OUTBIN = DEFAULT"},
    });
}

TEST_F(SheetCaptions, CoversPageEntriesNumberingAndSmoothing) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions(kFullyEquipped));
    WorkDocumentSheet({
        // Covers (the back cover goes with a front cover).
        {201, "on", "@PJL SET FRONTCOVERMODE = BLANK"},
        {203, "印刷", "@PJL SET FRONTCOVERMODE = PRINT"},
        {202, "白紙(L)", "@PJL SET FRONTCOVERMODE = BLANK"},
        {212, "Tray 2", "@PJL SET FRONTCOVERTRAY = TRAY2"},
        {212, "Tray 3", "@PJL SET FRONTCOVERTRAY = TRAY3"},
        {212, "Tray 4", "@PJL SET FRONTCOVERTRAY = TRAY4"},
        {212, "Bypass Tray", "@PJL SET FRONTCOVERTRAY = MANUALFEED"},
        {212, "Tray 1", "@PJL SET FRONTCOVERTRAY = TRAY1"},
        {205, "on", "@PJL SET BACKCOVERMODE = BLANK"},
        {207, "印刷", "@PJL SET BACKCOVERMODE = PRINT"},
        {205, "off", "@PJL SET BACKCOVERMODE = NONE"},
        {201, "off", "@PJL SET FRONTCOVERMODE = NONE"},
        // Per-page entries, each added with the print type of that caption:
        // print mode, binding side and sides lead its line.
        {215, "on", nullptr},
        {250, "Insert Sheet", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,"},
        {250, "Print 1-Sided", "@PJL SET PERPAGESET2 = \"PRINT,LEFT,OFF,"},
        {250, "Print 2-Sided", "@PJL SET PERPAGESET3 = \"PRINT,LEFT,ON,"},
        {215, "off", nullptr},
        // Numbering: the density, the pages, the first number.
        {518, "on", "@PJL SET NUMBERING = \"2,BLACK,ALLPAGES,1\""},
        {522, "First Page Only", "@PJL SET NUMBERING = \"2,BLACK,FRONTCOVER,1\""},
        {540, "Normal", "@PJL SET NUMBERING = \"3,BLACK,FRONTCOVER,1\""},
        {540, "Dark", "@PJL SET NUMBERING = \"1,BLACK,FRONTCOVER,1\""},
        {540, "Light", "@PJL SET NUMBERING = \"2,BLACK,FRONTCOVER,1\""},
        {522, "All Pages", "@PJL SET NUMBERING = \"2,BLACK,ALLPAGES,1\""},
        {518, "off", nullptr},
        // Smoothing.
        {614, "On", "@PJL SET SMOOTHING = TYPE1"},
        {614, "Off", "@PJL SET SMOOTHING = OFF"},
    });
}

// The large capacity tray unit in place of the paper feed units, and the
// saddle unit in place of the mail bins.
TEST_F(SheetCaptions, LargeCapacityTrayAndSaddleStitch) {
    ASSERT_NO_FATAL_FAILURE(
        InstallOptions({{802, "Large Capacity Tray Unit"}, {804, "Installed"}, {842, "Installed"}}));
    WorkDocumentSheet({
        {120, "Large Capacity Tray", "@PJL SET MEDIASOURCE = TRAY3"},
        {120, "Auto Select", "@PJL SET MEDIASOURCE = AUTO"},
        {201, "on", nullptr},
        {212, "Large Capacity Tray", "@PJL SET FRONTCOVERTRAY = TRAY3"},
        {201, "off", nullptr},
        {177, "on", "@PJL SET FOLDING = CENTERFOLDIN"},
        {177, "off", "@PJL SET FOLDING = OFF"},
    });
}

// The download format of the fonts page, which PCL XL jobs follow (PCL 5e
// jobs in vector output always download bitmaps): the job's text goes as
// TrueType outlines or as bitmaps.
TEST_F(SheetCaptions, DownloadFontFormat) {
    rxtest::InstallDeliverable("RUVAXG2.DLL");
    ASSERT_NO_FATAL_FAILURE(InstallOptions({}, 3));
    WorkDocumentSheet({{713, "Bitmap", "bitmap"}, {713, "Outline", "TrueType"}},
                      [&](const Step& s, const DRVDEVMODE& dm) {
                          pxltok::Options o;
                          o.inJob = true;
                          const pxltok::Result x = pxltok::Tokenize(PrintPages(dm, 1, 0, true), o);
                          EXPECT_TRUE(x.ok()) << x.Errors();
                          ASSERT_FALSE(x.fonts.empty()) << "the text went as a downloaded font";
                          for (const auto& [name, font] : x.fonts)
                              EXPECT_EQ(font.scaling, std::string(s.line) == "TrueType" ? 1 : 254) << name;
                      });
}

// The staple dialog (3360, opened by the per-page settings page's button
// 260) offers, for every binding position, only the staple positions that
// the sheet keeps: each entry it offers, chosen and accepted, stays the
// job's staple position and reaches the FINISH line that the binding
// position and that staple give.
TEST_F(SheetCaptions, TheStapleDialogOffersOnlyWhatThePageKeeps) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions({{804, "Installed"}}));
    struct Binding {
        const char* caption;
        int position;  // where the job binds: Auto binds letter portrait at the left
    };
    const Binding bindings[] = {{"Auto", 2}, {"Left", 2}, {"Top", 4}};
    // The staple position of the FINISH line for a binding position and a
    // staple value.
    const auto finish = [](int b, int s) -> std::string {
        if (s == 4) return "ANY2POINT";
        if (b == 3) return "RIGHT1POINT";
        return b == 4 && s == 3 ? "RIGHT1POINT" : "LEFT1POINT";
    };
    HANDLE printer = nullptr;
    std::u16string name = kCaptionPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DRVDEVMODE in{}, out{};
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &in.dm, nullptr, DM_OUT_BUFFER), IDOK);
    out = in;
    int checked = 0;
    {
        bool acted = false;
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) -> rx::ui::Response {
            if (!(q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted)) return Answer(q);
            acted = true;
            HWND sheet = q.window;
            Make(sheet, {130, "on", nullptr});
            for (const Binding& b : bindings) {
                SCOPED_TRACE(std::string("binding ") + b.caption);
                if (!Make(sheet, {174, b.caption, nullptr})) continue;
                HWND button = FindControl(sheet, 260);
                if (button == nullptr) {
                    ADD_FAILURE() << "the sheet has no staple dialog button";
                    break;
                }
                dialogChoice_.clear();
                rx::ui::Click(button);
                rx::ui::PumpMessages();
                std::vector<std::string> entries;
                for (size_t at = 0; at < offered_.size();) {
                    const size_t end = offered_.find(", ", at);
                    entries.push_back(offered_.substr(at, end == std::string::npos ? std::string::npos : end - at));
                    at = end == std::string::npos ? offered_.size() : end + 2;
                }
                EXPECT_FALSE(entries.empty());
                for (const std::string& entry : entries) {
                    SCOPED_TRACE("entry " + entry);
                    // The value of the entry, as the page's own list shows it.
                    HWND list = FindControl(sheet, 131);
                    int value = -1;
                    for (int k = 0; list != nullptr && k < static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0)); ++k)
                        if (ComboText(list, k) == entry)
                            value = static_cast<short>(SendMessageW(list, CB_GETITEMDATA, k, 0));
                    EXPECT_GE(value, 0) << "the page's list does not offer what the dialog offers ("
                                        << Offered(list) << ")";
                    dialogChoice_ = entry;
                    chosen_ = -1;
                    rx::ui::Click(FindControl(sheet, 260));
                    rx::ui::PumpMessages();
                    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
                    if (apply != nullptr && IsWindowEnabled(apply)) {
                        rx::ui::Click(apply);
                        rx::ui::PumpMessages();
                    }
                    EXPECT_EQ(chosen_, value) << "the dialog's entry stands for another value than the page's";
                    EXPECT_EQ(static_cast<int>(out.priv.env.lpStaple), chosen_) << "the choice did not stay";
                    EXPECT_EQ(out.priv.env.Staple_Check, 1);
                    const std::vector<std::string> lines = PjlLines(PrintPages(out, 1, 0));
                    const std::string want = "@PJL SET FINISH = " + finish(b.position, chosen_);
                    EXPECT_TRUE(Carries(lines, want)) << want;
                    ++checked;
                }
            }
            rx::ui::Response r;
            r.answer = rx::ui::ClickDlgItem(sheet, IDOK) ? 1 : 0;
            return r;
        });
        EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &out.dm, &in.dm,
                                      DM_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
                  IDOK);
    }
    ClosePrinter(printer);
    EXPECT_GE(checked, 6) << "two entries a binding position";
}

// The page order of four pages a sheet, chosen by its caption in the N-up
// details dialog: the second page lands in the cell the caption promises.
// Four pages are printed, the second covered in black; the job is decoded
// and the ink's quadrant of the sheet is where page 2 went.
TEST_F(SheetCaptions, NupOrderPlacesThePagesAsItsCaptionSays) {
    ASSERT_NO_FATAL_FAILURE(InstallOptions({}));
    struct Where {
        const char* caption;
        bool right, bottom;  // the cell of page 2
    };
    const Where where[] = {{"Right, then Down", true, false},
                           {"Left, then Down", false, false},
                           {"Down, then Right", false, true},
                           {"Down, then Left", true, true}};
    std::vector<Step> steps = {{124, "on", nullptr}};
    for (const Where& w : where) steps.push_back({2904, w.caption, w.caption});
    WorkDocumentSheet(steps, [&](const Step& s, const DRVDEVMODE& dm) {
        const Where* w = nullptr;
        for (const Where& c : where)
            if (std::string(c.caption) == s.line) w = &c;
        ASSERT_NE(w, nullptr);
        const pcldec::Job job = pcldec::Decode(PrintPages(dm, 4, 2), 600);
        ASSERT_EQ(job.pages.size(), 1u) << "four pages on one sheet";
        const pcldec::Bitmap& ink = job.pages[0].ink;
        const int mx = ink.width / 2, my = ink.height / 2;
        const long quadrant[2][2] = {{ink.Count(0, 0, mx, my), ink.Count(mx, 0, ink.width, my)},
                                     {ink.Count(0, my, mx, ink.height), ink.Count(mx, my, ink.width, ink.height)}};
        const long mine = quadrant[w->bottom][w->right];
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                if (r != w->bottom || c != w->right)
                    EXPECT_GT(mine, 10 * quadrant[r][c]) << "row " << r << " column " << c;
    });
}

}  // namespace
