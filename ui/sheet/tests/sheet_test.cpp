// The sheets opened headless through the common property-sheet host.
#include <cstring>
#include <functional>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/uiview.h"
#include "rx/wstr.h"
#include "settings/country.h"
#include "settings/strcache.h"
#include "sheet_fixture.h"

namespace {

using sheetfx::SheetFixture;

constexpr DWORD kPromptCopy = DM_PROMPT | DM_COPY;

// The sheet header the document sheet gives the host.
PROPSHEETUI_INFO_HEADER g_header{};
LONG HeaderRecorder(PROPSHEETUI_INFO* pInfo, LPARAM lParam)
{
    const LONG l = rxpi::DocumentSheetsCallback(pInfo, lParam);
    if (pInfo != nullptr && pInfo->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER && lParam != 0)
        g_header = *reinterpret_cast<const PROPSHEETUI_INFO_HEADER*>(lParam);
    return l;
}

TEST_F(SheetFixture, DocumentSheetShowsItsPagesAndOkWritesTheChange)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    std::string tree;
    bool chose = false;
    DWORD result = 0;
    const LONG l = OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                     [&](HWND s) {
                                         tree = rx::ui::DescribeWindowTree(s);
                                         chose = Choose(rx::ui::SheetCurrentPage(s), 111, 8);  // A3
                                         return true;
                                     },
                                     &result);
    EXPECT_EQ(l, CPSUI_OK);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
    EXPECT_EQ(title, std::u16string(printerfx::kPrinter) + u" のプロパティ");
    ASSERT_TRUE(chose);
    // The tabs in their order.
    size_t at = 0;
    for (const char* caption : {"ｾｯﾄｱｯﾌﾟ", "ﾍﾟｰｼﾞ単位設定", "ﾌｫｰﾑ", "ｳｫｰﾀｰﾏｰｸ", "画像品質", "ﾌｫﾝﾄ", "ﾊﾞｰｼﾞｮﾝ"}) {
        const size_t p = tree.find(caption, at);
        ASSERT_NE(p, std::string::npos) << caption;
        at = p;
    }
    const auto* dm = reinterpret_cast<const DRVDEVMODE*>(out.data());
    EXPECT_EQ(dm->dm.dmPaperSize, 8);
    EXPECT_TRUE(bIsValidDevmode(dm));
}

// A printer language changed since the last apply (on another sheet) turns
// a form overlay off when the sheet opens; the same language keeps it. The
// mark of the change does not outlive the opening: the person can turn the
// overlay on again.
// The header: the printer's name as a properties title, the library's
// module and the sheet's icon.
TEST_F(SheetFixture, DocumentSheetHeaderNamesThePrinterAndItsIcon)
{
    g_header = {};
    std::u16string name = printerfx::kPrinter;
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, name.data(), nullptr,
                             reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy};
    EXPECT_EQ(Run(HeaderRecorder, reinterpret_cast<LPARAM>(&h), [](HWND) { return true; }, nullptr), CPSUI_OK);
    EXPECT_EQ(g_header.IconID, 64062u);
    EXPECT_EQ(g_header.hInst, sheetfx::kModule);
    EXPECT_TRUE(g_header.Flags & PSUIHDRF_PROPTITLE);
    EXPECT_EQ(title, name + u" のプロパティ");
}

TEST_F(SheetFixture, LanguageChangedSinceTheLastApplyTurnsTheOverlayOff)
{
    std::vector<BYTE> base(DRVDEVMODE_SIZE, 0);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(base.data()), DRVDEVMODE_SIZE, kPromptCopy,
                      [](HWND) { return true; });
    const auto* dm0 = reinterpret_cast<const DRVDEVMODE*>(base.data());
    ASSERT_TRUE(bIsValidDevmode(dm0));
    const BYTE language = dm0->priv.lpPDLType;
    const struct {
        BYTE lastApplied;
        BYTE overlay;
    } cases[] = {{language, 2}, {static_cast<BYTE>(language == 1 ? 4 : 1), 1}};
    for (const auto& c : cases) {
        std::vector<BYTE> in = base, out(DRVDEVMODE_SIZE, 0);
        auto* dm = reinterpret_cast<DRVDEVMODE*>(in.data());
        dm->priv.lpOverlay = 2;
        const char16_t form[] = u"FORM1.FRM";
        std::memcpy(dm->priv.szOverlayFile, form, sizeof form);
        dm->priv.env.bParam235 = c.lastApplied;
        BYTE shownOverlay = 0;
        bool reselected = false;
        OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                          [&](HWND s) {
                              rx::ui::SelectTab(s, 2);
                              rx::ui::PumpMessages();
                              HWND page = rx::ui::SheetCurrentPage(s);
                              shownOverlay = IsDlgButtonChecked(page, 402) == BST_CHECKED ? 2 : 1;
                              // Turned on again by the person, the overlay stays.
                              if (shownOverlay == 1) {
                                  rx::ui::Click(GetDlgItem(page, 402));
                                  rx::ui::PumpMessages();
                                  reselected = IsDlgButtonChecked(page, 402) == BST_CHECKED;
                              }
                              // Creating a form needs the file it is to go to.
                              const std::u16string made = rx::DriverDirectoryW() + u"\\FORM1.ztf";
                              SetDlgItemTextW(page, 410, made.c_str());
                              return true;
                          },
                          nullptr, &dm->dm);
        SCOPED_TRACE(c.lastApplied);
        EXPECT_EQ(shownOverlay, c.overlay);
        const auto* res = reinterpret_cast<const DRVDEVMODE*>(out.data());
        EXPECT_EQ(res->priv.lpOverlay, 2);
        EXPECT_EQ(reselected, c.overlay == 1);
    }
}

// Changes made through the sheet's controls and applied with OK, each
// checked in the resolved DEVMODE field by field, the engine's consequences
// included; a change the engine refuses leaves the DEVMODE as an OK without
// changes writes it.
TEST_F(SheetFixture, ChangesThroughTheControlsReachTheDevmode)
{
    std::vector<BYTE> base(DRVDEVMODE_SIZE, 0);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(base.data()), DRVDEVMODE_SIZE, kPromptCopy,
                      [](HWND) { return true; });
    const auto* b = reinterpret_cast<const DRVDEVMODE*>(base.data());
    ASSERT_TRUE(bIsValidDevmode(b));
    ASSERT_EQ(b->dm.dmDuplex, 1);
    ASSERT_EQ(b->dm.dmOrientation, DMORIENT_PORTRAIT);
    ASSERT_EQ(b->priv.env.Nup_Check, 0);

    using Act = std::function<bool(HWND page)>;
    auto click = [](WORD id) { return [id](HWND page) { return rx::ui::Click(GetDlgItem(page, id)); }; };
    auto choose = [](WORD id, SHORT v) { return [id, v](HWND page) { return Choose(page, id, v); }; };
    using Check = std::function<void(const DRVDEVMODE&)>;
    struct Case {
        const char* what;
        std::vector<Act> acts;
        Check check;
    };
    const Case cases[] = {
        {"A3", {choose(111, 8)},
         [](const DRVDEVMODE& d) {
             EXPECT_EQ(d.dm.dmPaperSize, 8);
             EXPECT_EQ(d.dm.dmPaperWidth, 2970);
             EXPECT_EQ(d.dm.dmPaperLength, 4200);
         }},
        {"landscape, 3 copies",
         {click(107), [](HWND page) { return rx::ui::ReplaceText(GetDlgItem(page, 103), u"3"); }},
         [](const DRVDEVMODE& d) {
             EXPECT_EQ(d.dm.dmOrientation, DMORIENT_LANDSCAPE);
             EXPECT_EQ(d.dm.dmCopies, 3);
         }},
        {"2-sided bound at the top", {choose(176, 2), choose(174, 4)},
         [](const DRVDEVMODE& d) {
             EXPECT_EQ(d.priv.env.lpPRNType, 2);
             EXPECT_EQ(d.priv.env.lpBindPosit, 4);
             EXPECT_EQ(d.dm.dmDuplex, 3);  // portrait bound at the top: the short edge
         }},
        {"2 pages a sheet", {click(124)},
         [](const DRVDEVMODE& d) {
             EXPECT_EQ(d.priv.env.Nup_Check, 1);
             EXPECT_EQ(d.priv.lpLayout, 8);
         }},
        // Booklet, then a front cover: the engine asks and, answered yes,
        // takes the print type back to 1-sided.
        {"booklet, then a cover",
         {choose(176, 3),
          [](HWND page) {
              HWND sheet = GetParent(page);
              rx::ui::SelectTab(sheet, 1);
              rx::ui::PumpMessages();
              return rx::ui::Click(GetDlgItem(rx::ui::SheetCurrentPage(sheet), 201));
          }},
         [&](const DRVDEVMODE& d) {
             EXPECT_EQ(d.priv.env.lpPRNType, 1);
             EXPECT_EQ(d.dm.dmDuplex, 1);
             EXPECT_NE(d.priv.env.lpFrontCover, b->priv.env.lpFrontCover);  // the cover is on
             EXPECT_EQ(boxes.size(), 1u);  // one question, answered yes
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
        bool acted = true;
        OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
            for (const Act& a : c.acts) {
                acted = a(rx::ui::SheetCurrentPage(s)) && acted;
                rx::ui::PumpMessages();
            }
            return true;
        });
        EXPECT_TRUE(acted);
        const auto& d = *reinterpret_cast<const DRVDEVMODE*>(out.data());
        EXPECT_TRUE(bIsValidDevmode(&d));
        c.check(d);
    }

    // Stapling without a finisher: the control refuses, and the DEVMODE is
    // the one of an OK without changes.
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    bool checked = true;
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        rx::ui::Click(GetDlgItem(page, 130));
        rx::ui::PumpMessages();
        checked = IsDlgButtonChecked(page, 130) == BST_CHECKED;
        return true;
    });
    EXPECT_FALSE(checked);
    EXPECT_EQ(out, base);
}

TEST_F(SheetFixture, CancelLeavesTheCallersDevmodeUntouched)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0xAB);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
        Choose(rx::ui::SheetCurrentPage(s), 111, 8);
        return false;
    });
    EXPECT_EQ(std::vector<BYTE>(DRVDEVMODE_SIZE, 0xAB), out);
}

TEST_F(SheetFixture, OkNeverWritesPastTheCallersSize)
{
    constexpr DWORD kSmall = DRVDEVMODE_PUBLIC_SIZE;
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0xCD);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), kSmall, kPromptCopy, [&](HWND s) {
        Choose(rx::ui::SheetCurrentPage(s), 111, 8);
        return true;
    });
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmPaperSize, 8);
    for (size_t i = kSmall; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xCD) << i;
}

TEST_F(SheetFixture, WithoutUpdateOrCopyTheOutputIsNeverWritten)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0xAB);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, DM_PROMPT, [&](HWND s) {
        Choose(rx::ui::SheetCurrentPage(s), 111, 8);
        return true;
    });
    EXPECT_EQ(std::vector<BYTE>(DRVDEVMODE_SIZE, 0xAB), out);
}

// What the starting DEVMODE asks and the printer cannot do is resolved when
// the sheet opens; the notice of it comes once, when the first page paints
// (before the person acts), and neither the other pages nor a second paint
// bring it again. A DEVMODE the printer can print opens without a notice.
TEST_F(SheetFixture, DeferredNoticeShowsOnceWhenTheFirstPagePaints)
{
    // A finisher, so that stapling a booklet is the conflict.
    OpenDeviceSheet(0, [](HWND s) { return Choose(rx::ui::SheetCurrentPage(s), 804, 2); });
    std::vector<BYTE> base(DRVDEVMODE_SIZE, 0);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(base.data()), DRVDEVMODE_SIZE, kPromptCopy,
                      [](HWND) { return true; });
    ASSERT_TRUE(bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(base.data())));
    LPCWSTR heading = GetResourceString(22221);
    ASSERT_NE(heading, nullptr);
    for (bool conflict : {true, false}) {
        SCOPED_TRACE(conflict);
        std::vector<BYTE> in = base, out(DRVDEVMODE_SIZE, 0);
        auto* dm = reinterpret_cast<DRVDEVMODE*>(in.data());
        if (conflict) {
            dm->dm.dmDuplex = 2;
            dm->priv.env.lpPRNType = 3;
            dm->priv.env.Staple_Check = 1;
        }
        size_t beforePerson = 0;
        UINT setupPages = 0;
        bool ownedBySheet = false;
        OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                          [&](HWND s) {
                              beforePerson = boxes.size();
                              // Shown for the sheet's window: the pages were there.
                              ownedBySheet = !boxOwners.empty() && boxOwners[0] != nullptr &&
                                             (boxOwners[0] == s || IsChild(s, boxOwners[0]));
                              // The owner-drawn button of the setup page is what painted.
                              setupPages = GetDlgItem(rx::ui::SheetCurrentPage(s), 154) != nullptr ? 1 : 0;
                              for (int tab : {1, 3, 0}) {
                                  rx::ui::SelectTab(s, tab);
                                  rx::ui::PumpMessages();
                                  InvalidateRect(rx::ui::SheetCurrentPage(s), nullptr, TRUE);
                                  rx::ui::PumpMessages();
                              }
                              return true;
                          },
                          nullptr, &dm->dm);
        EXPECT_EQ(setupPages, 1u);
        EXPECT_EQ(beforePerson, conflict ? 1u : 0u);
        ASSERT_EQ(boxes.size(), beforePerson);
        const auto* res = reinterpret_cast<const DRVDEVMODE*>(out.data());
        if (conflict) {
            EXPECT_EQ(boxes[0].rfind(heading, 0), 0u) << rx::ToUtf8(boxes[0]);
            EXPECT_TRUE(ownedBySheet);
            // The booklet gave way to the stapling.
            EXPECT_EQ(res->priv.env.lpPRNType, 1);
            EXPECT_EQ(res->priv.env.Staple_Check, 1);
        }
    }
}

// Permission and the restricted host by the request's mode flags.
TEST_F(SheetFixture, PermissionAndRestrictedHostFollowTheModeFlags)
{
    struct Case {
        DWORD fMode;
        DWORD permission;
        DWORD restricted;
    };
    for (const Case& c : {Case{0x4E, 1, 0}, Case{0x4A, 1, 1}, Case{kPromptCopy, 1, 1}, Case{kPromptCopy | 0x20, 0, 1}}) {
        std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
        DWORD permission = 9, restricted = 9;
        bool enabled = true;
        OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, c.fMode, [&](HWND s) {
            UIPARAMBLOCK* b = pBoundUiBlock();
            permission = b->dwChangePermission;
            restricted = b->dwRestrictedHost;
            enabled = IsWindowEnabled(GetDlgItem(rx::ui::SheetCurrentPage(s), 111));
            return false;
        });
        EXPECT_EQ(permission, c.permission) << std::hex << c.fMode;
        EXPECT_EQ(restricted, c.restricted) << std::hex << c.fMode;
        EXPECT_EQ(enabled, c.permission == 1) << std::hex << c.fMode;
    }
}

TEST_F(SheetFixture, DeviceSheetStoresItsDefaultAndTheUsersCountry)
{
    ASSERT_TRUE(bSetPrinterCountryCode(hPrinter, dwGetUserCountryCode() == 81 ? 1 : 81));
    SHORT chosen = -1;
    DWORD result = 0;
    OpenDeviceSheet(0, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        HWND combo = GetDlgItem(page, 804);
        if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > 1 && rx::ui::SelectComboItem(combo, 1))
            chosen = static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, 1, 0));
        return true;
    }, &result);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
    EXPECT_EQ(dwGetPrinterCountryCode(hPrinter), dwGetUserCountryCode());
    BYTE stored[DRVDEVMODE_SIZE] = {};
    DWORD type = 0, cb = 0;
    ASSERT_EQ(GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, stored, sizeof stored, &cb),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(cb, static_cast<DWORD>(DRVDEVMODE_SIZE));
    EXPECT_TRUE(bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(stored)));
    // The next opening starts from the stored value.
    if (chosen >= 0) {
        SHORT shown = -1;
        OpenDeviceSheet(0, [&](HWND s) {
            HWND combo = GetDlgItem(rx::ui::SheetCurrentPage(s), 804);
            const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            shown = static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
            return false;
        });
        EXPECT_EQ(shown, chosen);
    }
}

TEST_F(SheetFixture, DeviceSheetWithoutPermissionIsReadOnly)
{
    DWORD permission = 9;
    OpenDeviceSheet(0x1, [&](HWND) {
        permission = pBoundUiBlock()->dwChangePermission;
        return false;
    });
    EXPECT_EQ(permission, 0u);
}

}  // namespace

namespace {

LONG CALLBACK ThroughTheExport(PROPSHEETUI_INFO* pInfo, LPARAM lParam)
{
    return rxpi::DocumentSheetsEntry(pInfo, lParam);
}

// The library's DrvDocumentPropertySheets opens the sheet when the host
// passes its record.
using sheetfx::SheetFixture;

TEST_F(SheetFixture, TheExportOpensTheDocumentSheet)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    name_ = printerfx::kPrinter;
    DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, name_.data(), nullptr,
                             reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, DM_PROMPT | DM_COPY};
    EXPECT_EQ(Run(ThroughTheExport, reinterpret_cast<LPARAM>(&h),
                  [](HWND s) { return Choose(rx::ui::SheetCurrentPage(s), 111, 8); }, nullptr),
              CPSUI_OK);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmPaperSize, 8);
}

}  // namespace

namespace {

using sheetfx::SheetFixture;

// Two sheets of two printers open at once: each keeps its own block, and
// closing the inner one leaves the outer one correct.
TEST_F(SheetFixture, TwoSheetsOfTwoPrintersKeepTheirOwnSettings)
{
    std::u16string second = u"RX Second Printer";
    ASSERT_TRUE(RxAddPrinter(second.c_str(), printerfx::kDriver, u"C:\\out\\second.prn", nullptr));
    HANDLE h2 = Open(second.c_str());
    ASSERT_NE(h2, nullptr);
    std::vector<BYTE> out1(DRVDEVMODE_SIZE, 0), out2(DRVDEVMODE_SIZE, 0);
    name_ = printerfx::kPrinter;
    DOCUMENTPROPERTYHEADER outer{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, name_.data(), nullptr,
                                 reinterpret_cast<DEVMODEW*>(out1.data()), DRVDEVMODE_SIZE, DM_PROMPT | DM_COPY};
    DOCUMENTPROPERTYHEADER inner{sizeof(DOCUMENTPROPERTYHEADER), 0, h2, second.data(), nullptr,
                                 reinterpret_cast<DEVMODEW*>(out2.data()), DRVDEVMODE_SIZE, DM_PROMPT | DM_COPY};
    int depth = 0;
    bool innerChose = false, outerChose = false;
    UIPARAMBLOCK* outerBlock = nullptr;
    rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
        rx::ui::Response r;
        if (q.kind != rx::ui::RequestKind::Dialog || !q.propertySheet)
            return rx::ui::DefaultResponse(q);
        HWND page = rx::ui::SheetCurrentPage(q.window);
        if (depth == 0) {
            depth = 1;
            outerBlock = pBoundUiBlock();
            DWORD result = 0;
            // The second printer's sheet, opened and closed while this one waits.
            EXPECT_EQ(CommonPropertySheetUIW(nullptr, rxpi::DocumentSheetsCallback,
                                             reinterpret_cast<LPARAM>(&inner), &result),
                      CPSUI_OK);
            outerChose = Choose(page, 111, 8);  // A3 here
            r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
        } else {
            EXPECT_NE(pBoundUiBlock(), outerBlock);
            innerChose = Choose(page, 111, 11);  // A5 there
            r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
        }
        return r;
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, rxpi::DocumentSheetsCallback, reinterpret_cast<LPARAM>(&outer), &result),
              CPSUI_OK);
    EXPECT_TRUE(innerChose);
    EXPECT_TRUE(outerChose);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out1.data())->dmPaperSize, 8);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out2.data())->dmPaperSize, 11);
    EXPECT_EQ(std::u16string(reinterpret_cast<const DEVMODEW*>(out2.data())->dmDeviceName), second);
    ClosePrinter(h2);
}

// Stored user lists out of range (a watermark count of 1000, a page count
// of 40) are named when the sheet opens, once for each opening, and its
// apply leaves them as they are: never held to their lists and written
// back over the stored values.
TEST_F(SheetFixture, StoredListsOutOfRangeAreNamedAndLeftAsTheyAre)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    EXPECT_TRUE(boxes.empty());
    const std::u16string marks = printerfx::UserKey(printerfx::kPrinter, u"WaterMark");
    const std::u16string list2 = printerfx::UserKey(printerfx::kPrinter, u"InterSheet", u"InterSheetList2");
    std::u16string name2;
    ASSERT_TRUE(printerfx::RegText(list2, u"InterSheetListName", &name2));
    printerfx::RegSetDword(marks, u"WMarkListNum", 1000);
    printerfx::RegSetDword(list2, u"ISPageListNum", 40);
    LoadResourceLibrary();
    for (UINT id = 25780; id <= 25790; ++id)
        EXPECT_NE(GetResourceString(id)[0], 0) << id;
    const std::u16string watermarkList = GetResourceString(25783), pageLists = GetResourceString(25781);
    FreeResourceLibrary();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                    [](HWND) { return true; }),
                  CPSUI_OK);
        ASSERT_EQ(boxes.size(), 1u);
        const std::u16string& text = boxes[0];
        for (const std::u16string& part :
             {watermarkList, std::u16string(u"WMarkListNum"), std::u16string(u"1000"), std::u16string(u"51"), pageLists,
              std::u16string(u"ISPageListNum"), std::u16string(u"InterSheet\\InterSheetList2"),
              std::u16string(u"40")})
            EXPECT_NE(text.find(part), std::u16string::npos) << rx::ToUtf8(part) << "\n" << rx::ToUtf8(text);
        DWORD dw = 0;
        ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
        EXPECT_EQ(dw, 1000u);
        ASSERT_TRUE(printerfx::RegDword(list2, u"ISPageListNum", &dw));
        EXPECT_EQ(dw, 40u);
        std::u16string name;
        ASSERT_TRUE(printerfx::RegText(list2, u"InterSheetListName", &name));
        EXPECT_EQ(name, name2);
    }
}

// A stored list out of range is not a notice for ever: the printing
// preferences ask whether to store what they show of it anew. No (the
// default) keeps the stored values, as above; Yes and OK store the list as
// shown, and the next opening finds nothing to say. The device sheet, which
// stores no list, names the printing preferences as the way.
TEST_F(SheetFixture, AStoredListOutOfRangeIsStoredAnewWhenThePersonSaysSo)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    ASSERT_TRUE(boxes.empty());
    const std::u16string marks = printerfx::UserKey(printerfx::kPrinter, u"WaterMark");
    // The count of another registry type: the list is read as far as it can be.
    const char16_t bad[] = u"twelve";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, marks.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"WMarkListNum", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad),
              ERROR_SUCCESS);
    RegCloseKey(key);
    LoadResourceLibrary();
    std::u16string question = GetResourceString(25803), offer = GetResourceString(25804);
    FreeResourceLibrary();
    ASSERT_FALSE(question.empty() || offer.empty());
    auto countType = [&] {
        DWORD type = 0;
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, marks.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return DWORD{0};
        RegQueryValueExW(k, u"WMarkListNum", nullptr, &type, nullptr, nullptr);
        RegCloseKey(k);
        return type;
    };

    // The device sheet names the way.
    ASSERT_EQ(OpenDeviceSheet(0, [](HWND) { return true; }), CPSUI_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(offer), std::u16string::npos) << rx::ToUtf8(boxes[0]);
    EXPECT_EQ(countType(), DWORD{REG_SZ});

    // No, then Yes.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        boxAnswer = answer;
        WORD shown = 0;
        ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                    [&](HWND) {
                                        shown = pBoundUiBlock()->pUserLists->pWatermark->wCount;
                                        return true;
                                    }),
                  CPSUI_OK);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(u"WMarkListNum"), std::u16string::npos) << rx::ToUtf8(boxes[0]);
        EXPECT_NE(boxes[0].find(question), std::u16string::npos) << rx::ToUtf8(boxes[0]);
        if (answer == IDNO) {
            EXPECT_EQ(countType(), DWORD{REG_SZ});
            continue;
        }
        EXPECT_EQ(countType(), DWORD{REG_DWORD});
        DWORD dw = 0;
        ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
        EXPECT_EQ(dw, DWORD{shown});
    }
    boxAnswer = 0;
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    EXPECT_TRUE(boxes.empty()) << rx::ToUtf8(boxes.empty() ? u"" : boxes[0]);
}

// A watermark list an earlier save stored only in part (its count written,
// the watermarks from the sixth on missing, as a save cut short by a full
// disk leaves it): the sheet names it once, shows the five stored whole,
// and its OK stores the list whole again, so that the next opening finds
// nothing to say.
TEST_F(SheetFixture, AListStoredInPartIsNamedOnceAndStoredWholeAgainAtOk)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    EXPECT_TRUE(boxes.empty());
    const std::u16string marks = printerfx::UserKey(printerfx::kPrinter, u"WaterMark");
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
    ASSERT_EQ(dw, 12u);
    for (int i = 5; i < 12; ++i)
        ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, (marks + u"\\WMarkListData" + rx::FromUtf8(std::to_string(i))).c_str()),
                  ERROR_SUCCESS);
    LoadResourceLibrary();
    std::u16string lead = GetResourceString(25795);
    lead = lead.substr(0, lead.find(u"%s"));
    const std::u16string watermarkList = GetResourceString(25783);
    FreeResourceLibrary();
    ASSERT_FALSE(lead.empty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        boxes.clear();
        WORD shown = 0;
        ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                    [&](HWND) {
                                        shown = pBoundUiBlock()->pUserLists->pWatermark->wCount;
                                        return true;
                                    }),
                  CPSUI_OK);
        if (round == 0) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(lead + watermarkList, 0), 0u) << rx::ToUtf8(boxes[0]);
            EXPECT_NE(boxes[0].find(u"WaterMark\\WMarkListData5"), std::u16string::npos) << rx::ToUtf8(boxes[0]);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(shown, 5);
        ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
        EXPECT_EQ(dw, 5u);
    }
}

// The device sheet tells of a list stored in part as well (Setup's
// properties open it), but its OK stores no list: it says that the printing
// preferences store it whole, and the list stays as it is stored until they
// do.
TEST_F(SheetFixture, TheDeviceSheetTellsOfAListStoredInPartAndLeavesIt)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    const std::u16string marks = printerfx::UserKey(printerfx::kPrinter, u"WaterMark");
    for (int i = 5; i < 12; ++i)
        ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, (marks + u"\\WMarkListData" + rx::FromUtf8(std::to_string(i))).c_str()),
                  ERROR_SUCCESS);
    LoadResourceLibrary();
    std::u16string tail = GetResourceString(25800);
    tail = tail.substr(tail.rfind(u"%s") + 2);
    FreeResourceLibrary();
    ASSERT_FALSE(tail.empty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OpenDeviceSheet(0, [](HWND) { return true; });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(tail), std::u16string::npos) << rx::ToUtf8(boxes[0]);
        EXPECT_NE(boxes[0].find(u"WaterMark\\WMarkListData5"), std::u16string::npos) << rx::ToUtf8(boxes[0]);
        DWORD dw = 0;
        ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
        EXPECT_EQ(dw, 12u);
    }
}

// OK on a full disk: the lists cannot be stored. The person is told once,
// with the system's reason, though every page applies; the stored list
// stays whole as it was, and the next OK, with room again, stores it.
TEST_F(SheetFixture, ListsThatCannotBeStoredAtOkAreNamedOnce)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    const std::u16string marks = printerfx::UserKey(printerfx::kPrinter, u"WaterMark");
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
    ASSERT_EQ(dw, 12u);
    LoadResourceLibrary();
    std::u16string lead = GetResourceString(25799);
    lead = lead.substr(0, lead.find(u"%s"));
    FreeResourceLibrary();
    ASSERT_FALSE(lead.empty());
    auto addMark = [](HWND) {
        WATERMARKLIST* w = pBoundUiBlock()->pUserLists->pWatermark;
        rx::WCopy(w->pEntries[12].szText, 33, u"ADDED");
        w->wCount = 13;
        return true;
    };
    boxes.clear();
    setenv("RX_FAULT_DISK_FULL_AT", "1", 1);
    rx::FaultSwitchReload();
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, addMark);
    unsetenv("RX_FAULT_DISK_FULL_AT");
    rx::FaultSwitchReload();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(lead, 0), 0u) << rx::ToUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(u"space on the disk"), std::u16string::npos) << rx::ToUtf8(boxes[0]);
    ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
    EXPECT_EQ(dw, 12u);
    boxes.clear();
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, addMark),
              CPSUI_OK);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(printerfx::RegDword(marks, u"WMarkListNum", &dw));
    EXPECT_EQ(dw, 13u);
}

// OK in the document sheet clears the printer's per-user keys that are no
// current list: a key an older driver left goes, and so do a list's entries
// beyond its count; the keys of other parts stay (the setting library's
// index, BookMode, the print-list ring, and the record of a fax job's
// temporary files below "Fax Cover Sheet", without which those files would
// never be removed). Cancel deletes nothing.
TEST_F(SheetFixture, OkDeletesThePrintersKeysThatAreNoCurrentList)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [](HWND) { return true; }),
              CPSUI_OK);
    const auto key = [](const char16_t* k, const char16_t* sub = nullptr) {
        return printerfx::UserKey(printerfx::kPrinter, k, sub);
    };
    DWORD marks = 0;
    ASSERT_TRUE(printerfx::RegDword(key(u"WaterMark"), u"WMarkListNum", &marks));
    ASSERT_LT(marks, 40u);
    printerfx::RegSetDword(key(u"ObsoleteList", u"Entry1"), u"Size", 72);
    printerfx::RegSetDword(key(u"WaterMark", u"WMarkListData40"), u"Watermark Size", 72);
    printerfx::RegSetDword(key(u"IP_UIPROFILE", u"Locate Info"), u"Count", 1);
    printerfx::RegSetDword(key(u"BookMode"), u"bPDLType", 1);
    printerfx::RegSetDword(key(u"TempPlistID"), u"0", 7);
    printerfx::RegSetDword(key(u"Fax Cover Sheet", u"Tempfile Count"), u"0", 1);
    const char16_t tempFile[] = u"C:\\WINDOWS\\Temp\\kfc1.tmp";
    printerfx::RegSetBytes(key(u"Fax Cover Sheet", u"Tempfile Name"), u"0", tempFile, sizeof tempFile, REG_SZ);

    // Cancel: nothing is applied, nothing deleted.
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                      [](HWND) { return false; });
    EXPECT_TRUE(printerfx::KeyExists(key(u"ObsoleteList")));
    EXPECT_TRUE(printerfx::KeyExists(key(u"WaterMark", u"WMarkListData40")));

    // A change and OK.
    bool chose = false;
    ASSERT_EQ(OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                                [&](HWND s) {
                                    chose = Choose(rx::ui::SheetCurrentPage(s), 111, 11);  // A5
                                    return true;
                                }),
              CPSUI_OK);
    ASSERT_TRUE(chose);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmPaperSize, 11);
    EXPECT_FALSE(printerfx::KeyExists(key(u"ObsoleteList")));
    EXPECT_FALSE(printerfx::KeyExists(key(u"WaterMark", u"WMarkListData40")));
    for (const char16_t* kept : {u"IP_UIPROFILE", u"BookMode", u"TempPlistID"})
        EXPECT_TRUE(printerfx::KeyExists(key(kept))) << rx::ToUtf8(kept);
    EXPECT_TRUE(printerfx::KeyExists(key(u"IP_UIPROFILE", u"Locate Info")));
    DWORD dw = 0;
    EXPECT_TRUE(printerfx::RegDword(key(u"Fax Cover Sheet", u"Tempfile Count"), u"0", &dw));
    EXPECT_EQ(dw, 1u);
    std::u16string recorded;
    EXPECT_TRUE(printerfx::RegText(key(u"Fax Cover Sheet", u"Tempfile Name"), u"0", &recorded));
    EXPECT_EQ(recorded, tempFile);
    // The current lists were written anew.
    DWORD now = 0;
    EXPECT_TRUE(printerfx::RegDword(key(u"WaterMark"), u"WMarkListNum", &now));
    EXPECT_EQ(now, marks);
    EXPECT_TRUE(printerfx::KeyExists(key(u"WaterMark", u"WMarkListData0")));
}

// The list choice of the per-page settings offers the names the user gave
// the per-page lists from the moment the sheet opens, before the per-page
// page has been shown (the Setup page is in front).
TEST_F(SheetFixture, PerPageListNamesAreTheUsersFromTheStart)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy,
                      [](HWND) { return false; });
    const char16_t named[] = u"Quarterly report";
    printerfx::RegSetBytes(printerfx::UserKey(printerfx::kPrinter, u"InterSheet", u"InterSheetList3"),
                           u"InterSheetListName", named, sizeof named, REG_SZ);
    std::vector<std::u16string> offered;
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND) {
        auto* l = static_cast<OPTIONLIST*>(GetItemValuePtr(247));
        for (SHORT i = 0; l != nullptr && i < l->sCount; ++i)
            offered.emplace_back(pOptionRecords(l)[i].szName);
        return false;
    });
    ASSERT_GE(offered.size(), 3u);
    EXPECT_EQ(offered[2], named);
}

}  // namespace
