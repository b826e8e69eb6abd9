// A test page built like the driver's pages, hosted by the common
// property-sheet interface: WM_INITDIALOG, a combo selection, the apply
// notification with its result to the host, a nested modal dialog that
// answers OK or Cancel (Cancel keeps the values), activation and help.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "rx/commctrl.h"
#include "rx/compstui.h"
#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

// Drives a property sheet through the common interface and checks what the page, the host and the
// callback exchange. Run hands a Session to the host; SheetCallback adds the pages and stores the
// host's handles in the Session's Block, which SetupPageProc then edits. Changes go to current at
// once, and applying copies them to saved and reports a result, upon which the callback copies
// saved to written. The sheet blocks while it is open, so each test queues the user's steps in a
// responder before calling Run. The procedures log to g_events, which lets tests compare the whole
// order of notifications.
const HINSTANCE kDriver = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4B000));
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Template 100 (a part of the Setup page) and 600, and dialog 2910.
const rx::ui::DialogItem kSetup[] = {
    {u"STATIC", u"原稿ｻｲｽﾞ(&G)", 110, kChild, 8, 8, 60, 8},
    {u"COMBOBOX", nullptr, 111, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 70, 6, 100, 120},
    {u"BUTTON", u"ﾍﾟｰｼﾞ割付(&T)", 124, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 26, 80, 10},
    {u"STATIC", u"ｽﾞｰﾑ(&Z)", 115, kChild, 8, 44, 40, 8},
    {u"EDIT", nullptr, 116, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 70, 42, 40, 12},
    {u"msctls_updown32", u"SpinControl", 117, kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 110, 42, 10, 12},
    {u"STATIC", u"%", 118, kChild, 124, 44, 10, 8},
    {u"BUTTON", u"用紙種類設定(&I)...", 182, kChild | WS_TABSTOP, 8, 62, 90, 14},
    {u"BUTTON", u"", 190, kChild | WS_TABSTOP, 8, 80, 90, 14},
    {u"BUTTON", u"", 154, kChild | BS_OWNERDRAW, 0, 0, 1, 1},
};
// The page is a child without WS_POPUP, since the sheet hosts it. Its 1 by 1 owner-drawn button
// 154 has one use: being painted brings the WM_DRAWITEM that shows the pending notice.
const rx::ui::DialogTemplate kSetupTemplate{u"ｾｯﾄｱｯﾌﾟ", WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 454, 255,
                                            u"ＭＳ Ｐゴシック", 9, kSetup};
const rx::ui::DialogItem kQuality[] = {
    {u"BUTTON", u"トナーセーブ", 635, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 8, 80, 10},
};
// Second page for the tab test, with a single check box that no code reads.
const rx::ui::DialogTemplate kQualityTemplate{u"画像品質", WS_CHILD | DS_CONTROL, 0, 0, 454, 255, nullptr, 0, kQuality};
const rx::ui::DialogItem kPaperType[] = {
    {u"BUTTON", u"ﾊﾟﾝﾁ穴", 2927, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 8, 80, 10},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 30, 50, 14},
    {u"BUTTON", u"キャンセル", IDCANCEL, kChild | WS_TABSTOP, 62, 30, 50, 14},
};
// Registered as 2910 and opened from button 182 of the page.
const rx::ui::DialogTemplate kPaperTypeTemplate{u"用紙種類設定", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 120,
                                                50, nullptr, 0, kPaperType};

// The defaults are the starting state of each Session, paper 9 being A4 in kPapers. The defaulted
// comparison covers every field, so a test can compare against Values{} to prove that nothing
// changed.
struct Values {
    int paper = 9;
    int nup = 0;
    int zoom = 100;
    int punch = 0;
    int toner = 0;
    bool operator==(const Values&) const = default;
};

// current follows each edit, while saved changes only in PSN_APPLY. The three handles are filled
// in by SheetCallback once the host has accepted the page, and PSN_APPLY needs them to report its
// result.
struct Block {
    Values current, saved;
    HANDLE hComPropSheet = nullptr;
    PFNCOMPROPSHEET pfnComPropSheet = nullptr;
    HANDLE page = nullptr;
};

struct PaperOption {
    const char16_t* name;
    int value;
};
// The position in the list and the paper value differ, for example position 1 holds 8, so the
// value travels as the combo's item data. FillPage loops over exactly four entries and must change
// with this table.
const PaperOption kPapers[] = {{u"A4", 9}, {u"A3", 8}, {u"B5", 13}, {u"ﾕｰｻﾞｰ定義", 256}};

// What the page saw, in order.
std::vector<std::string> g_events;
// Starts at 0, which a missing template does not return, so -1 shows that button 190 was really
// tried.
INT_PTR g_missingResult = 0;
// Pairs of control id and help context, closed by a pair of zeros. Control 111 is listed twice on
// purpose, with 2 and then 99, to test which pair wins.
const DWORD kHelpIds[] = {110, 2, 111, 2, 124, 8, 111, 99, 0, 0};

// State of one page window. block normally points to the Session's Block, but to a local snapshot
// while the sub-dialog runs.
struct PageContext {
    Block* block = nullptr;
    WNDPROC zoomProc = nullptr;
    bool noticeShown = false;
};
// Owns the contexts; the window stores just a raw pointer to the same object. Entries are added in
// WM_INITDIALOG and erased in WM_DESTROY, and TearDown expects the map to be empty.
std::map<HWND, std::unique_ptr<PageContext>> g_contexts;

// Null before WM_INITDIALOG has stored the pointer and again after WM_DESTROY has cleared it.
PageContext* Context(HWND h) { return reinterpret_cast<PageContext*>(GetWindowLongPtrW(h, DWLP_USER)); }

// The page's parent is the sheet, which enables its Apply button upon this message.
LRESULT NotifySheetChanged(HWND page) { return SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

LRESULT CALLBACK ZoomEditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    PageContext* c = Context(GetParent(h));
    // Codes below 32 pass, so Backspace and other control keys still work. Other characters must
    // be digits: typing 9x99 beeps once at the x and leaves 999.
    if (m == WM_CHAR && w >= 32 && (w < u'0' || w > u'9')) {
        MessageBeep(10);
        return 0;
    }
    return CallWindowProcW(c->zoomProc, h, m, w, l);
}

// Writes the values into the controls. Neither the combo selection nor the check box sends a
// command when set from code, and the zoom text does so with an unchanged number, so filling the
// page does not mark it as changed.
void FillPage(HWND page, const Values& v) {
    HWND combo = GetDlgItem(page, 111);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Stays -1 when no entry matches the paper value, and CB_SETCURSEL with -1 clears the
    // selection.
    int pos = -1;
    for (int i = 0; i < 4; ++i) {
        // Position -1 appends without sorting, which keeps the item at index i for the
        // CB_SETITEMDATA call after it.
        SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kPapers[i].name));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), kPapers[i].value);
        if (kPapers[i].value == v.paper) pos = i;
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
    CheckDlgButton(page, 124, v.nup ? BST_CHECKED : BST_UNCHECKED);
    // The spin control writes the number into its buddy, the edit 116, so the buddy must be set
    // before this runs.
    SendDlgItemMessageW(page, 117, UDM_SETPOS, 0, MAKELPARAM(v.zoom, 0));
}

// Edits the Block it is given directly, even before OK. Undoing a Cancel is the caller's job,
// which is why the page passes a snapshot.
INT_PTR CALLBACK PaperTypeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(h, DWLP_USER, l);
        CheckDlgButton(h, 2927, reinterpret_cast<Block*>(l)->current.punch ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND: {
        auto* b = reinterpret_cast<Block*>(GetWindowLongPtrW(h, DWLP_USER));
        // The slot is null until WM_INITDIALOG has stored the Block, so an earlier command is left
        // alone.
        if (!b) return FALSE;
        if (LOWORD(w) == 2927) b->current.punch = IsDlgButtonChecked(h, 2927) == BST_CHECKED;
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            EndDialog(h, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// The order in WM_INITDIALOG matters: the context is reachable before any control can notify the
// page, and the values are filled in last. Later messages work on the Block that the context
// points to at that moment.
INT_PTR CALLBACK SetupPageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) {
        g_events.push_back("init");
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(l);
        auto ctx = std::make_unique<PageContext>();
        // The page's lParam is the address of Session::blockPtr, not of the Block, hence the extra
        // dereference.
        ctx->block = *reinterpret_cast<Block**>(psp->lParam);
        SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx.get()));
        // Moving the unique_ptr transfers ownership but not the object, so the raw pointer stored
        // in the window stays valid.
        g_contexts[h] = std::move(ctx);
        PageContext* c = Context(h);
        SendDlgItemMessageW(h, 117, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, 116)), 0);
        // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word,
        // so this means 25 to 400.
        SendDlgItemMessageW(h, 117, UDM_SETRANGE, 0, MAKELPARAM(400, 25));
        // Three digits are enough for 400 but also admit 999, which is why PSN_KILLACTIVE checks
        // the range again.
        SendDlgItemMessageW(h, 116, EM_LIMITTEXT, 3, 0);
        // SetWindowLongPtrW returns the former procedure, which ZoomEditProc needs for every
        // message it passes on. FillPage follows, as it already sends text to this edit.
        c->zoomProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(GetDlgItem(h, 116), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ZoomEditProc)));
        FillPage(h, c->block->current);
        return TRUE;
    }
    PageContext* c = Context(h);
    if (!c) return FALSE;  // messages before WM_INITDIALOG
    Block* b = c->block;
    switch (m) {
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case 111:
            // The combo also reports opening, closing and focus changes under this id; only a new
            // selection may touch the values.
            if (HIWORD(w) != CBN_SELCHANGE) return TRUE;
            b->current.paper = static_cast<int>(
                SendDlgItemMessageW(h, 111, CB_GETITEMDATA, SendDlgItemMessageW(h, 111, CB_GETCURSEL, 0, 0), 0));
            g_events.push_back("paper");
            NotifySheetChanged(h);
            return TRUE;
        case 124:
            b->current.nup = IsDlgButtonChecked(h, 124) == BST_CHECKED;
            NotifySheetChanged(h);
            return TRUE;
        case 116: {
            if (HIWORD(w) != EN_CHANGE) return TRUE;
            BOOL ok = FALSE;
            UINT v = GetDlgItemInt(h, 116, &ok, FALSE);
            // ok is FALSE for an empty text, so the zoom keeps its last number while the user
            // retypes it. The comparison stops the echo: FillPage writes 100 when the block
            // already holds 100, and the sheet must not be told of a change.
            if (ok && static_cast<int>(v) != b->current.zoom) {
                b->current.zoom = static_cast<int>(v);
                NotifySheetChanged(h);
            }
            return TRUE;
        }
        case 182: {
            // The sub-dialog works on a snapshot; only OK copies it back.
            Block snapshot = *b;
            // The context follows the snapshot while the sub-dialog runs, and must point back to b
            // before this case ends, as snapshot is a local.
            c->block = &snapshot;
            INT_PTR r = DialogBoxParamW(kDriver, MAKEINTRESOURCEW(2910), h, PaperTypeProc,
                                        reinterpret_cast<LPARAM>(&snapshot));
            c->block = b;
            g_events.push_back(r == IDOK ? "2910 ok" : "2910 cancel");
            if (r == IDOK) {
                // Copies the values alone; saved and the host handles stay those of the real
                // Block.
                b->current = snapshot.current;
                NotifySheetChanged(h);
            }
            return TRUE;
        }
        case 190:
            // Template 3380 is not registered, so no window is made and PaperTypeProc never sees
            // the null lParam.
            g_missingResult = DialogBoxParamW(kDriver, MAKEINTRESOURCEW(3380), h, PaperTypeProc, 0);
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<PSHNOTIFY*>(l);
        // The notification code is unsigned in the header while the PSN_ codes are negative
        // numbers, hence the cast.
        switch (static_cast<int>(n->hdr.code)) {
        case PSN_SETACTIVE:
            g_events.push_back("setactive");
            // Refilled on every activation, not just the first, so the controls show the block
            // again after an Apply or a change of tab.
            FillPage(h, b->current);
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE: {
            g_events.push_back("killactive");
            // Both limits are allowed: 25 and 400 pass, 24 and 401 do not. A TRUE result refuses
            // to leave the page, which also stops OK and Apply before PSN_APPLY is sent.
            bool bad = b->current.zoom < 25 || b->current.zoom > 400;
            if (bad) MessageBoxW(h, u"ズームの値が範囲外です。", u"ズーム", MB_OK | MB_ICONWARNING);
            SetWindowLongPtrW(h, DWLP_MSGRESULT, bad ? TRUE : FALSE);
            return TRUE;
        }
        case PSN_APPLY:
            // lParam is nonzero when OK closes the sheet and zero for the Apply button, so the two
            // are logged under different names.
            g_events.push_back(n->lParam ? "apply ok" : "apply");
            // Must come before the call to the host, because SheetCallback copies saved when the
            // result reaches it.
            b->saved = b->current;
            b->pfnComPropSheet(b->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(b->page), CPSUI_OK);
            SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_RESET: g_events.push_back("reset"); return TRUE;
        case PSN_HELP: WinHelpW(h, u"C:\\drivers\\RUVA6HZ.hlp", HELP_CONTEXT, 2002); return TRUE;
        default: return FALSE;
        }
    }
    case WM_DRAWITEM:
        if (w == 154 && !c->noticeShown) {
            // Set before the box opens: its own message loop can paint the button again, which
            // would otherwise open a second notice.
            c->noticeShown = true;
            MessageBoxW(h, u"設定が矛盾しています。", u"確認", MB_OK | MB_ICONINFORMATION);
        }
        return TRUE;
    case WM_HELP:
        // hItemHandle is the control the help was asked for, so the lookup in kHelpIds goes by
        // that control's id and not by the page.
        WinHelpW(reinterpret_cast<HWND>(reinterpret_cast<HELPINFO*>(l)->hItemHandle), u"C:\\drivers\\RUVA6HZ.hlp",
                 HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kHelpIds));
        return TRUE;
    case WM_DESTROY:
        g_events.push_back("destroy");
        // Children outlive their parent's WM_DESTROY, so the edit still gets messages after this
        // point. Its old procedure must be back before the context goes, since ZoomEditProc reads
        // zoomProc from it. After erase, c points to a deleted object.
        SetWindowLongPtrW(GetDlgItem(h, 116), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->zoomProc));
        SetWindowLongPtrW(h, DWLP_USER, 0);
        g_contexts.erase(h);
        return TRUE;
    default: return FALSE;
    }
}

// Logs its events with the suffix 600 and agrees to every notification by a result of 0. It has no
// WM_DESTROY entry, so the logs show one destroy even with two pages.
INT_PTR CALLBACK QualityPageProc(HWND h, UINT m, WPARAM, LPARAM l) {
    if (m == WM_INITDIALOG) g_events.push_back("init 600");
    if (m == WM_NOTIFY) {
        int code = static_cast<int>(reinterpret_cast<NMHDR*>(l)->code);
        if (code == PSN_SETACTIVE) g_events.push_back("setactive 600");
        if (code == PSN_KILLACTIVE) g_events.push_back("killactive 600");
        if (code == PSN_APPLY) g_events.push_back("apply 600");
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    return FALSE;
}

// The sheet callback of the session, after the document sheet's.
struct Session {
    Block block;
    // Points into the same object, and the page reads it through its address, so a Session must
    // neither be copied nor moved while the sheet runs.
    Block* blockPtr = &block;
    std::vector<WORD> reasons;
    std::vector<LRESULT> results;
    // What the host side received: a copy of block.saved taken when a successful result is
    // reported.
    Values written;
    // Starts at -1 to tell a callback never called from the TRUE or FALSE that comes with the
    // destroy reason.
    LPARAM destroyedWith = -1;
    bool refusePage = false;
    bool twoPages = false;
};

// Called by the host once per reason: INIT, then the header and any results, then DESTROY.
// Returning 0 from INIT ends the session with no sheet shown.
LONG CALLBACK SheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam) {
    auto* s = reinterpret_cast<Session*>(info->lParamInit);
    s->reasons.push_back(info->Reason);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        PROPSHEETPAGEW psp{};
        psp.dwSize = 48;  // the record size the driver gives
        psp.dwFlags = PSP_HASHELP;
        psp.hInstance = kDriver;
        psp.pszTemplate = MAKEINTRESOURCEW(100);
        psp.pfnDlgProc = SetupPageProc;
        psp.lParam = reinterpret_cast<LPARAM>(&s->blockPtr);
        // A null page makes the host's add call return 0, which is how the refusal test reaches
        // the failure branch.
        HPROPSHEETPAGE page = s->refusePage ? nullptr : CreatePropertySheetPageW(&psp);
        LONG_PTR handle = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                reinterpret_cast<LPARAM>(page), 0);
        if (!handle) {
            info->Result = 0;
            return 0;
        }
        if (s->twoPages) {
            // The record is reused for the second page, which works because
            // CreatePropertySheetPageW has already copied the first one. Size, flags, module and
            // lParam carry over.
            psp.pszTemplate = MAKEINTRESOURCEW(600);
            psp.pfnDlgProc = QualityPageProc;
            handle = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                           reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&psp)), 0);
        }
        s->block.hComPropSheet = info->hComPropSheet;
        s->block.pfnComPropSheet = info->pfnComPropSheet;
        s->block.page = reinterpret_cast<HANDLE>(handle);
        info->UserData = reinterpret_cast<ULONG_PTR>(s);
        // This Result is what the caller of the sheet gets if no apply replaces it, which the
        // Cancel test sees as 1.
        info->Result = 1;
        return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* hdr = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
        // Asks the host to add its own property suffix to the title, so the caption is longer than
        // pTitle.
        hdr->Flags = PSUIHDRF_PROPTITLE;
        hdr->pTitle = const_cast<WCHAR*>(u"VARSEL TORDANE RXA");
        hdr->hInst = kDriver;
        hdr->IconID = 64062;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* sri = reinterpret_cast<SETRESULT_INFO*>(lParam);
        s->results.push_back(sri->Result);
        // Runs once for each apply, so Apply followed by OK gives two entries in results and
        // refreshes written both times.
        if (sri->Result == CPSUI_OK) s->written = s->block.saved;
        info->Result = static_cast<ULONG_PTR>(sri->Result);
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: s->destroyedWith = lParam; return 1;
    default: return -1;
    }
}

using rx::ui::Request;
using rx::ui::RequestKind;
using rx::ui::Response;

// Turns the outcome of a click into an answer: 1 if the step was carried out, 0 if not.
Response Did(bool ok) {
    Response r;
    r.answer = ok ? 1 : 0;
    return r;
}

class UiPropertySheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rx::ui::RegisterDialogTemplate(kDriver, 100, kSetupTemplate);
        rx::ui::RegisterDialogTemplate(kDriver, 600, kQualityTemplate);
        rx::ui::RegisterDialogTemplate(kDriver, 2910, kPaperTypeTemplate);
    }
    static void TearDownTestSuite() { rx::ui::UnregisterDialogTemplates(kDriver); }
    void SetUp() override {
        g_events.clear();
        start_ = rx::ui::WindowCount();
    }
    // An entry left in g_contexts means that a page was destroyed without its WM_DESTROY cleanup,
    // or not destroyed at all.
    void TearDown() override {
        EXPECT_TRUE(g_contexts.empty());
        EXPECT_EQ(rx::ui::WindowCount(), start_);
    }
    // Returns only after the sheet has closed. The Session is passed by address as the callback's
    // lParamInit, so it has to outlive the call.
    LONG Run(Session& s, DWORD& result) {
        return CommonPropertySheetUIW(nullptr, SheetCallback, reinterpret_cast<LPARAM>(&s), &result);
    }
    int start_ = 0;
};

TEST_F(UiPropertySheetTest, ComboChangeNestedOkApplyAndOk) {
    Session s;
    rx::ui::ScriptedResponder script;
    bool applyEnabledAfterChange = false, sheetBlockedInNested = false;
    std::u16string caption;
    script.AnswerMessageBox(IDOK);  // the pending notice shown at the first paint
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_TRUE(q.propertySheet);
        caption = q.title;
        HWND sheet = q.window;
        HWND page = rx::ui::SheetCurrentPage(sheet);
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        // Filling the page at its activation must not have counted as a change.
        EXPECT_FALSE(IsWindowEnabled(apply));
        EXPECT_TRUE(rx::ui::SelectComboItem(GetDlgItem(page, 111), 1));  // A3
        applyEnabledAfterChange = IsWindowEnabled(apply);
        EXPECT_TRUE(rx::ui::ClickDlgItem(page, 182));  // the nested dialog runs inside this click
        // Can be checked right after the click, since the nested dialog has already ended with OK
        // and its snapshot was copied back.
        EXPECT_EQ(s.block.current.punch, 1);
        return Did(rx::ui::ClickDlgItem(sheet, ID_APPLY_NOW));
    });
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(q.templateId, 2910);
        HWND sheet = GetParent(q.window);
        sheetBlockedInNested = !IsWindowEnabled(sheet);
        // The click sends a command that sets punch in the snapshot to 1; the real Block follows
        // once OK is pressed.
        rx::ui::Click(GetDlgItem(q.window, 2927));
        return Did(rx::ui::ClickDlgItem(q.window, IDOK));
    });
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(s.results, std::vector<LRESULT>{CPSUI_OK});  // the apply reached the host
        EXPECT_EQ(s.written.paper, 8);
        // Apply is disabled again, although the page was refilled after the apply.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(q.window, ID_APPLY_NOW)));
        return Did(rx::ui::ClickDlgItem(q.window, IDOK));
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 99;
    EXPECT_EQ(Run(s, result), CPSUI_OK);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(caption, u"VARSEL TORDANE RXA のプロパティ");
    EXPECT_TRUE(applyEnabledAfterChange);
    EXPECT_TRUE(sheetBlockedInNested);
    Values want;
    want.paper = 8;
    want.punch = 1;
    EXPECT_EQ(s.block.current, want);
    EXPECT_EQ(s.block.saved, want);
    EXPECT_EQ(s.written, want);
    EXPECT_EQ(s.results, (std::vector<LRESULT>{CPSUI_OK, CPSUI_OK}));
    // Two results for one sheet: the first from the Apply button, the second from OK.
    EXPECT_EQ(s.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                            PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_SET_RESULT,
                                            PROPSHEETUI_REASON_DESTROY}));
    EXPECT_EQ(s.destroyedWith, TRUE);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "setactive", "paper", "2910 ok", "killactive", "apply",
                                                  "setactive", "killactive", "apply ok", "destroy"}));
    EXPECT_EQ(script.Count(RequestKind::MessageBox), 1u);
}

TEST_F(UiPropertySheetTest, CancelKeepsTheValues) {
    Session s;
    rx::ui::ScriptedResponder script;
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND page = rx::ui::SheetCurrentPage(q.window);
        rx::ui::SelectComboItem(GetDlgItem(page, 111), 2);  // B5
        rx::ui::ClickDlgItem(page, 182);
        EXPECT_EQ(s.block.current.punch, 0);  // the nested Cancel kept the block
        // Only the sub-dialog was cancelled. The paper picked before it stays in current, since
        // the snapshot never replaced the Block.
        EXPECT_EQ(s.block.current.paper, 13);
        return Did(rx::ui::ClickDlgItem(q.window, IDCANCEL));
    });
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        rx::ui::Click(GetDlgItem(q.window, 2927));
        return Did(rx::ui::ClickDlgItem(q.window, IDCANCEL));
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 99;
    EXPECT_EQ(Run(s, result), CPSUI_CANCEL);  // closed without OK or Apply
    EXPECT_EQ(result, 1u);  // the Result the callback set at INIT; no apply changed it
    EXPECT_TRUE(s.results.empty());
    // Cancelling the sheet leaves the edited values in current but never copies them to saved.
    EXPECT_EQ(s.block.saved, Values{});
    EXPECT_EQ(s.destroyedWith, FALSE);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "setactive", "paper", "2910 cancel", "reset", "destroy"}));
}

TEST_F(UiPropertySheetTest, ARefusedPageStaysActiveAndAppliesNothing) {
    Session s;
    rx::ui::ScriptedResponder script;
    int boxes = 0;
    script.AnswerMessageBox(IDOK);  // the pending notice
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND page = rx::ui::SheetCurrentPage(q.window);
        HWND zoom = GetDlgItem(page, 116);
        EXPECT_TRUE(rx::ui::ReplaceText(zoom, u"9x99"));  // the filter drops the letter
        // 999 fits the three-digit limit and is stored at once; the range is judged when the page
        // is to be left.
        EXPECT_EQ(s.block.current.zoom, 999);
        rx::ui::ClickDlgItem(q.window, IDOK);  // refused: the page keeps the sheet
        EXPECT_TRUE(IsWindow(q.window));
        rx::ui::ReplaceText(zoom, u"250");
        // The spin control starts from the text just typed, so three steps give 250 + 3 = 253, and
        // the edit's change notification carries that to the block.
        rx::ui::ClickUpDown(GetDlgItem(page, 117), 3);
        EXPECT_EQ(s.block.current.zoom, 253);
        return Did(rx::ui::ClickDlgItem(q.window, IDOK));
    });
    script.Then(RequestKind::MessageBox, [&](const Request& q) {
        ++boxes;
        EXPECT_EQ(q.title, u"ズーム");
        Response r;
        r.answer = IDOK;
        return r;
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 0;
    EXPECT_EQ(Run(s, result), CPSUI_OK);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(script.Count(RequestKind::Beep), 1u);
    EXPECT_EQ(s.block.saved.zoom, 253);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "apply ok"), 1);
    // Once for the refused OK and once for the accepted one, whereas apply is logged just for the
    // second.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "killactive"), 2);
}

TEST_F(UiPropertySheetTest, AMissingTemplateDoesNotOpenAndThePageKeepsItsValues) {
    Session s;
    rx::ui::ScriptedResponder script;
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND page = rx::ui::SheetCurrentPage(q.window);
        rx::ui::ClickDlgItem(page, 190);
        // The modal call fails at once, so the result is available as soon as the click returns.
        EXPECT_EQ(g_missingResult, -1);
        EXPECT_EQ(s.block.current, Values{});
        return Did(rx::ui::ClickDlgItem(q.window, IDCANCEL));
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 0;
    Run(s, result);
    EXPECT_EQ(script.Count(RequestKind::Dialog), 1u);  // no dialog 3380 ever waited
}

TEST_F(UiPropertySheetTest, TabsActivateAndApplyReachOnlyMadePages) {
    Session s;
    s.twoPages = true;
    rx::ui::ScriptedResponder script;
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        EXPECT_EQ(rx::ui::SheetPageCount(q.window), 2);
        EXPECT_EQ(rx::ui::SheetPage(q.window, 1), nullptr);  // made when first shown
        EXPECT_TRUE(rx::ui::SelectTab(q.window, 1));
        HWND quality = rx::ui::SheetCurrentPage(q.window);
        EXPECT_EQ(quality, rx::ui::SheetPage(q.window, 1));
        EXPECT_FALSE(IsWindowVisible(rx::ui::SheetPage(q.window, 0)));
        EXPECT_TRUE(rx::ui::SelectTab(q.window, 0));
        return Did(rx::ui::ClickDlgItem(q.window, IDOK));
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 0;
    Run(s, result);
    // Leaving the first tab creates the second page. OK asks just the active page whether it may
    // be left, then applies both pages in tab order, although 600 is hidden by then.
    std::vector<std::string> want = {"init",    "setactive",  "killactive", "init 600", "setactive 600",
                                     "killactive 600", "setactive", "killactive", "apply ok", "apply 600", "destroy"};
    EXPECT_EQ(g_events, want);
}

TEST_F(UiPropertySheetTest, HelpFromTheKeyAndFromAControl) {
    Session s;
    rx::ui::ScriptedResponder script;
    script.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND page = rx::ui::SheetCurrentPage(q.window);
        // F1 makes the sheet send PSN_HELP, answered with the page's fixed context 2002. AskHelp
        // goes the other way, as WM_HELP with the control's own entry.
        rx::ui::PressKey(GetDlgItem(page, 111), VK_F1);
        rx::ui::AskHelp(GetDlgItem(page, 111));
        return Did(rx::ui::ClickDlgItem(q.window, IDCANCEL));
    });
    std::vector<Request> helps;
    script.Then(RequestKind::Help, [&](const Request& q) {
        helps.push_back(q);
        return rx::ui::DefaultResponse(q);
    });
    script.Then(RequestKind::Help, [&](const Request& q) {
        helps.push_back(q);
        return rx::ui::DefaultResponse(q);
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 0;
    Run(s, result);
    ASSERT_EQ(helps.size(), 2u);
    EXPECT_EQ(helps[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(helps[0].contextId, 2002u);
    EXPECT_EQ(helps[1].command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(helps[1].controlId, 111);
    EXPECT_EQ(helps[1].contextId, 2u);  // the first pair of an id counts
}

TEST_F(UiPropertySheetTest, APageTheHostRefusesEndsTheSession) {
    Session s;
    s.refusePage = true;
    rx::ui::ScriptedResponder script;
    rx::ui::ScopedResponder scoped(script.AsResponder());
    DWORD result = 99;
    EXPECT_EQ(Run(s, result), CPSUI_CANCEL);
    // The 99 was overwritten with the 0 that the callback set when the page was refused.
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(s.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}));
    EXPECT_EQ(script.Count(RequestKind::Dialog), 0u);
}

TEST_F(UiPropertySheetTest, PageRecordsAndThePlainSheet) {
    PROPSHEETPAGEW psp{};
    // A record of 20 bytes is too short and is refused, while the 48 bytes used by SheetCallback
    // are accepted.
    psp.dwSize = 20;
    EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
    psp.dwSize = sizeof(psp);
    psp.hInstance = kDriver;
    psp.pszTemplate = MAKEINTRESOURCEW(1237);  // not in the module
    SetLastError(0);
    EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A page record with data of its own after it.
    struct Extended {
        PROPSHEETPAGEW psp;
        int extra;
    } ext{};
    // The size covers the extra field as well, so the copy made for the page includes it and the
    // procedure can read it at WM_INITDIALOG.
    ext.psp.dwSize = sizeof(ext);
    ext.psp.hInstance = kDriver;
    ext.psp.pszTemplate = MAKEINTRESOURCEW(600);
    ext.psp.dwFlags = PSP_USETITLE;
    ext.psp.pszTitle = u"Extra";
    ext.extra = 4711;
    // Static, because the lambda below must stay free of captures to convert to a dialog
    // procedure.
    static int seenExtra = 0;
    ext.psp.pfnDlgProc = [](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_INITDIALOG) seenExtra = reinterpret_cast<Extended*>(l)->extra;
        return FALSE;
    };
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&ext.psp);
    ASSERT_NE(page, nullptr);
    PROPSHEETHEADERW hdr{};
    hdr.dwSize = sizeof(hdr);
    hdr.pszCaption = u"Plain";
    hdr.nPages = 1;
    hdr.phpage = &page;
    std::u16string tab;
    rx::ui::ScopedResponder scoped([&](const Request& q) -> Response {
        if (q.kind != RequestKind::Dialog) return rx::ui::DefaultResponse(q);
        rx::ui::WindowView v;
        rx::ui::GetWindowView(GetDlgItem(q.window, IDD_PROPSHEET_TAB), v);
        // The tab shows the title from the record rather than the caption of template 600, as
        // PSP_USETITLE asks.
        if (!v.items.empty()) tab = v.items[0].text;
        return Did(rx::ui::ClickDlgItem(q.window, IDOK));
    });
    EXPECT_EQ(PropertySheetW(&hdr), 1);
    EXPECT_EQ(seenExtra, 4711);
    EXPECT_EQ(tab, u"Extra");
    EXPECT_FALSE(DestroyPropertySheetPage(page));  // the sheet destroyed it
    hdr.dwFlags = PSH_WIZARD;
    EXPECT_EQ(PropertySheetW(&hdr), -1);
}

}  // namespace
