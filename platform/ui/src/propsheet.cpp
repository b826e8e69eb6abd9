// Property sheet pages and the sheet that hosts them: a modal dialog with a
// tab control, the pages as child dialogs, and OK, Cancel, Apply and Help.
#include <algorithm>
#include <map>

#include "internal.h"

namespace rx::ui::detail {

namespace {

constexpr short kPageX = 7;      // page position inside the sheet, dialog units
constexpr short kPageY = 20;
constexpr short kButtonW = 50;
constexpr short kButtonH = 14;

struct PageObj {
    // Holds the whole record by its dwSize, so that data a caller appended behind the known fields
    // reaches the page's dialog procedure and callback.
    std::vector<BYTE> bytes;  // the caller's record, copied
    std::shared_ptr<const OwnedTemplate> tmpl;
    // Set once a sheet has taken the page. From then on RunPropertySheet releases it, and
    // DestroyPropertySheetPage refuses to.
    bool inUse = false;
    PROPSHEETPAGEW* Psp() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

struct PageStore {
    std::mutex mu;
    // The key is the address of the PageObj, which is also the handle's value. The unique_ptr
    // keeps that address fixed while the map changes.
    std::map<UINT_PTR, std::unique_ptr<PageObj>> map;
};
PageStore& Pages() {
    static PageStore s;
    return s;
}

// The lock covers the look-up only. The pointer returned stays valid until ReleasePage erases the
// entry.
PageObj* GetPage(HPROPSHEETPAGE h) {
    PageStore& s = Pages();
    std::lock_guard lock(s.mu);
    auto it = s.map.find(reinterpret_cast<UINT_PTR>(h));
    return it == s.map.end() ? nullptr : it->second.get();
}

void ReleasePage(HPROPSHEETPAGE h) {
    PageObj* p = GetPage(h);
    if (!p) return;
    PROPSHEETPAGEW* psp = p->Psp();
    // Called before the entry is erased and without the store's lock, so the record is still whole
    // and the callback may use the page functions.
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
    // Undoes the increment made at creation; a count already at 0 stays there.
    if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent && *psp->pcRefParent) --*psp->pcRefParent;
    PageStore& s = Pages();
    std::lock_guard lock(s.mu);
    s.map.erase(reinterpret_cast<UINT_PTR>(h));
}

std::u16string PageTitle(PageObj& p) {
    PROPSHEETPAGEW* psp = p.Psp();
    // A title given as a resource number is not loaded: the caption of the page's template is used
    // instead.
    if ((psp->dwFlags & PSP_USETITLE) && psp->pszTitle && !IS_INTRESOURCE(psp->pszTitle)) return FromW(psp->pszTitle);
    return p.tmpl ? p.tmpl->caption : std::u16string();
}

struct SheetData : ControlData {
    std::vector<HPROPSHEETPAGE> pages;
    // Runs parallel to pages: entry i belongs to pages[i] and stays null until CreatePage has made
    // the window.
    std::vector<HWND> windows;
    int current = -1;
    int startPage = 0;
    // The pages that reported unsaved changes, each listed once; the Apply button is disabled when
    // the last one is taken out.
    std::vector<HWND> changed;
    bool noApply = false;
    bool hasHelp = false;
    HWND tab = nullptr;
    // Shared with RunPropertySheet, which still reads it after the dialog and this record are
    // gone.
    std::shared_ptr<SheetOutcome> outcome = std::make_shared<SheetOutcome>();
};

LRESULT NotifyPage(HWND sheet, HWND page, int code, LPARAM lp) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = static_cast<UINT>(code);
    n.lParam = lp;
    // The answer comes straight from the page, so the notification record can live on this stack.
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND CreatePage(HWND sheet, SheetData& d, int i) {
    PageObj* p = GetPage(d.pages[static_cast<size_t>(i)]);
    if (!p || !p->tmpl) return nullptr;
    PROPSHEETPAGEW* psp = p->Psp();
    // The page's callback may refuse creation by returning 0. The page then has no window, and
    // Activate reports failure for it.
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
        return nullptr;
    DialogArgs a;
    a.tmpl = p->tmpl.get();
    a.instance = psp->hInstance;
    a.parent = sheet;
    a.proc = psp->pfnDlgProc;
    a.init = reinterpret_cast<LPARAM>(psp);
    a.mode = DialogMode::Page;
    a.setFocus = false;
    HWND h = CreateDialogFrom(std::move(a));
    if (!h) return nullptr;
    // Only left and top are used, to turn the place (7, 20) in dialog units into pixels. The page
    // keeps the size from its own template.
    RECT at = rx::ui::DialogUnitsToPixels(RECT{kPageX, kPageY, 0, 0});
    SetWindowPos(h, HWND_TOP, at.left, at.top, 0, 0, SWP_NOSIZE);
    // Fetched again because the page's procedure ran during the creation and may have ended the
    // sheet.
    auto* again = DataOf<SheetData>(sheet);
    if (again) again->windows[static_cast<size_t>(i)] = h;
    return h;
}

bool PageHasHelp(SheetData& d, int i) {
    PageObj* p = (i >= 0 && i < static_cast<int>(d.pages.size())) ? GetPage(d.pages[static_cast<size_t>(i)]) : nullptr;
    return p && (p->Psp()->dwFlags & PSP_HASHELP);
}

// Switches to page i, creating its window on first use. It does not ask the old page for leave: a
// caller that must ask calls KillActive first. On failure current keeps its old value.
bool Activate(HWND sheet, int i) {
    auto* d = DataOf<SheetData>(sheet);
    if (!d || i < 0 || i >= static_cast<int>(d->pages.size())) return false;
    if (i == d->current) return true;
    HWND page = d->windows[static_cast<size_t>(i)];
    if (!page || !IsWindow(page)) page = CreatePage(sheet, *d, i);
    // Each call into a page can destroy the sheet, so the data is fetched again after it and not
    // used through the old pointer.
    d = DataOf<SheetData>(sheet);
    if (!page || !d) return false;
    NotifyPage(sheet, page, PSN_SETACTIVE, 0);
    d = DataOf<SheetData>(sheet);
    if (!d || !IsWindow(page)) return false;
    HWND old = d->current >= 0 ? d->windows[static_cast<size_t>(d->current)] : nullptr;
    // The new page is shown before the old one is hidden, so there is no moment with neither on
    // the sheet.
    ShowWindow(page, SW_SHOW);
    if (old && old != page && IsWindow(old)) ShowWindow(old, SW_HIDE);
    d->current = i;
    // The tab is moved only if it shows another page, as when the change came from PSM_SETCURSEL
    // and not from a click.
    if (d->tab && SendMessageW(d->tab, TCM_GETCURSEL, 0, 0) != i) SendMessageW(d->tab, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
    HWND help = GetDlgItem(sheet, IDHELP);
    if (help) EnableWindow(help, PageHasHelp(*d, i) ? TRUE : FALSE);
    return true;
}

bool KillActive(HWND sheet, SheetData& d) {
    if (d.current < 0) return true;
    HWND page = d.windows[static_cast<size_t>(d.current)];
    if (!page || !IsWindow(page)) return true;
    // A page refuses to be left by answering non-zero. With no current page, or one whose window
    // is gone, nobody can object.
    return NotifyPage(sheet, page, PSN_KILLACTIVE, 0) == 0;
}

bool Apply(HWND sheet, bool ok) {
    auto* d = DataOf<SheetData>(sheet);
    if (!d || !KillActive(sheet, *d)) return false;
    // A copy, because the pages called in the loop may change or end the sheet. Pages never opened
    // have no window and are not asked.
    std::vector<HWND> windows = d->windows;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i] || !IsWindow(windows[i])) continue;
        LRESULT r = NotifyPage(sheet, windows[i], PSN_APPLY, ok ? TRUE : FALSE);
        // The refusing page is brought to the front and the sheet stays open. The pages before it
        // in the list have already received PSN_APPLY by then.
        if (r == PSNRET_INVALID) {
            Activate(sheet, static_cast<int>(i));
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    d = DataOf<SheetData>(sheet);
    if (!d) return true;
    d->changed.clear();
    // Stays set if the user cancels later, so PropertySheetW still reports 1 after an Apply
    // followed by Cancel.
    d->outcome->applied = true;
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    if (apply) EnableWindow(apply, FALSE);
    if (ok) {
        d->outcome->ok = true;
        EndDialog(sheet, 1);
    } else if (d->current >= 0 && d->windows[static_cast<size_t>(d->current)]) {
        // After Apply the sheet stays open, and the current page is told that it is active again,
        // to match the PSN_KILLACTIVE sent at the start.
        NotifyPage(sheet, d->windows[static_cast<size_t>(d->current)], PSN_SETACTIVE, 0);
    }
    return true;
}

void Cancel(HWND sheet) {
    auto* d = DataOf<SheetData>(sheet);
    if (!d) return;
    if (d->current >= 0) {
        HWND page = d->windows[static_cast<size_t>(d->current)];
        // A non-zero answer from the current page keeps the sheet open. Only that page is asked,
        // while PSN_RESET below goes to each page that has a window.
        if (page && IsWindow(page) && NotifyPage(sheet, page, PSN_QUERYCANCEL, 0)) return;
    }
    d = DataOf<SheetData>(sheet);
    if (!d) return;
    for (HWND page : std::vector<HWND>(d->windows))
        if (page && IsWindow(page)) NotifyPage(sheet, page, PSN_RESET, FALSE);
    EndDialog(sheet, 0);
}

INT_PTR Result(HWND sheet, LRESULT value) {
    // A dialog procedure returns only whether it handled the message; the actual answer is passed
    // through DWLP_MSGRESULT.
    SetWindowLongPtrW(sheet, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK SheetDlgProc(HWND sheet, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = DataOf<SheetData>(sheet);
    if (!d) return FALSE;
    switch (msg) {
    case WM_INITDIALOG: {
        d->tab = GetDlgItem(sheet, IDD_PROPSHEET_TAB);
        for (size_t i = 0; i < d->pages.size(); ++i) {
            PageObj* p = GetPage(d->pages[i]);
            // A tab is added even for a page that is not found, with an empty title, so that tab
            // numbers and page numbers stay the same.
            std::u16string title = p ? PageTitle(*p) : std::u16string();
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = title.data();
            SendMessageW(d->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        for (size_t i = 0; i < d->pages.size(); ++i) {
            PageObj* p = GetPage(d->pages[i]);
            // Pages with PSP_PREMATURE get their window now; the others wait until they are first
            // activated.
            if (p && (p->Psp()->dwFlags & PSP_PREMATURE)) CreatePage(sheet, *d, static_cast<int>(i));
            d = DataOf<SheetData>(sheet);
            if (!d) return FALSE;
        }
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        if (apply) EnableWindow(apply, FALSE);
        bool active = false;
        int n = static_cast<int>(d->pages.size());
        // If the start page cannot be shown, the following ones are tried, wrapping round: with 3
        // pages and start page 2 the order is 2, 0, 1. If none works, the sheet closes as failed.
        for (int k = 0; k < n && !active; ++k) {
            active = Activate(sheet, (d->startPage + k) % n);
            d = DataOf<SheetData>(sheet);
            if (!d) return FALSE;
        }
        if (!active) {
            d->outcome->failed = true;
            EndDialog(sheet, -1);
            return FALSE;
        }
        if (d->tab) SetFocus(d->tab);
        // FALSE tells the dialog manager that the focus has been set here and must not be moved to
        // the first control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK: Apply(sheet, true); return TRUE;
        case IDCANCEL: Cancel(sheet); return TRUE;
        case ID_APPLY_NOW: Apply(sheet, false); return TRUE;
        case IDHELP:
            if (d->current >= 0 && d->windows[static_cast<size_t>(d->current)])
                NotifyPage(sheet, d->windows[static_cast<size_t>(d->current)], PSN_HELP, 0);
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (!hdr || hdr->hwndFrom != d->tab) return FALSE;
        // Here TRUE means that the tab must not change, hence the reversed answer of KillActive.
        if (static_cast<int>(hdr->code) == TCN_SELCHANGING) return Result(sheet, KillActive(sheet, *d) ? FALSE : TRUE);
        if (static_cast<int>(hdr->code) == TCN_SELCHANGE) {
            int sel = static_cast<int>(SendMessageW(d->tab, TCM_GETCURSEL, 0, 0));
            // The tab has already moved when this arrives. If the page cannot be shown, the tab is
            // put back on the current one; TCM_SETCURSEL sends no notification, so this does not
            // come round again.
            if (!Activate(sheet, sel)) {
                d = DataOf<SheetData>(sheet);
                if (d && d->tab) SendMessageW(d->tab, TCM_SETCURSEL, static_cast<WPARAM>(d->current), 0);
            }
            return Result(sheet, 0);
        }
        return FALSE;
    }
    case PSM_CHANGED: {
        HWND page = reinterpret_cast<HWND>(wp);
        if (std::find(d->changed.begin(), d->changed.end(), page) == d->changed.end()) d->changed.push_back(page);
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        if (apply && !d->noApply) EnableWindow(apply, TRUE);
        return Result(sheet, 0);
    }
    case PSM_UNCHANGED: {
        HWND page = reinterpret_cast<HWND>(wp);
        d->changed.erase(std::remove(d->changed.begin(), d->changed.end(), page), d->changed.end());
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        // The button goes grey only when no other page has changes left.
        if (apply && d->changed.empty()) EnableWindow(apply, FALSE);
        return Result(sheet, 0);
    }
    case PSM_SETCURSEL: {
        int index = static_cast<int>(wp);
        // A page handle in lp takes precedence over the index in wp; a handle that is not in this
        // sheet leaves -1 and is refused below.
        if (lp) {
            index = -1;
            for (size_t i = 0; i < d->pages.size(); ++i)
                if (reinterpret_cast<LPARAM>(d->pages[i]) == lp) index = static_cast<int>(i);
        }
        if (index < 0 || index >= static_cast<int>(d->pages.size())) return Result(sheet, FALSE);
        if (index == d->current) return Result(sheet, TRUE);
        // Asked here because a change made by message does not raise TCN_SELCHANGING, where a
        // click on the tab is checked.
        if (!KillActive(sheet, *d)) return Result(sheet, FALSE);
        return Result(sheet, Activate(sheet, index) ? TRUE : FALSE);
    }
    case PSM_APPLY: return Result(sheet, Apply(sheet, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON: {
        WORD id = 0;
        switch (wp) {
        case PSBTN_OK: id = IDOK; break;
        case PSBTN_CANCEL: id = IDCANCEL; break;
        case PSBTN_APPLYNOW: id = ID_APPLY_NOW; break;
        case PSBTN_HELP: id = IDHELP; break;
        default: return Result(sheet, FALSE);
        }
        // Posted and not sent, so the page that asked for it gets its answer before the sheet acts
        // on the button, which may close it.
        PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(sheet, id)));
        return Result(sheet, TRUE);
    }
    case PSM_CANCELTOCLOSE: {
        HWND ok = GetDlgItem(sheet, IDOK);
        HWND cancel = GetDlgItem(sheet, IDCANCEL);
        if (ok) SetWindowTextW(ok, u"閉じる");
        if (cancel) EnableWindow(cancel, FALSE);
        return Result(sheet, 0);
    }
    // This and the next message only record a wish, which PropertySheetW turns into its return
    // value once the sheet has closed.
    case PSM_RESTARTWINDOWS: d->outcome->restart = true; return Result(sheet, 0);
    case PSM_REBOOTSYSTEM: d->outcome->reboot = true; return Result(sheet, 0);
    case PSM_QUERYSIBLINGS:
        // Asks the pages in order and stops at the first non-zero answer. Pages without a window
        // are passed over.
        for (HWND page : std::vector<HWND>(d->windows)) {
            if (!page || !IsWindow(page)) continue;
            LRESULT r = SendMessageW(page, PSM_QUERYSIBLINGS, wp, lp);
            if (r) return Result(sheet, r);
        }
        return Result(sheet, 0);
    case PSM_GETTABCONTROL: return Result(sheet, reinterpret_cast<LRESULT>(d->tab));
    case PSM_GETCURRENTPAGEHWND:
        return Result(sheet, d->current >= 0 ? reinterpret_cast<LRESULT>(d->windows[static_cast<size_t>(d->current)]) : 0);
    case PSM_INDEXTOHWND: {
        size_t i = wp;
        // A page that has not been opened yet gives 0, like an index past the end.
        return Result(sheet, i < d->windows.size() ? reinterpret_cast<LRESULT>(d->windows[i]) : 0);
    }
    case PSM_HWNDTOINDEX: {
        for (size_t i = 0; i < d->windows.size(); ++i)
            if (d->windows[i] == reinterpret_cast<HWND>(wp)) return Result(sheet, static_cast<LRESULT>(i));
        return Result(sheet, -1);
    }
    case PSM_SETTITLEW: {
        std::u16string t = (lp && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lp))) ? FromW(reinterpret_cast<LPCWSTR>(lp)) : u"";
        // Appends the Japanese for "Properties" to the title.
        if (wp & PSH_PROPTITLE) t += u" のプロパティ";
        SetWindowTextW(sheet, t.c_str());
        return Result(sheet, 0);
    }
    default: return FALSE;
    }
}

}  // namespace

bool IsPropertySheetPage(HPROPSHEETPAGE page) { return GetPage(page) != nullptr; }

// Takes over the pages: they are released once the modal loop has ended, and also when the dialog
// could not be created, so their handles are dead afterwards.
SheetOutcome RunPropertySheet(SheetArgs args) {
    SheetOutcome failed;
    failed.failed = true;
    auto releaseAll = [&args] {
        for (HPROPSHEETPAGE p : args.pages) ReleasePage(p);
    };
    short pw = 0, ph = 0;
    for (HPROPSHEETPAGE h : args.pages) {
        PageObj* p = GetPage(h);
        if (!p || p->inUse) {
            releaseAll();
            return failed;
        }
        p->inUse = true;
        if (p->tmpl) {
            // The sheet is sized for the widest and the tallest page, which need not be the same
            // one.
            pw = std::max(pw, p->tmpl->cx);
            ph = std::max(ph, p->tmpl->cy);
        }
    }
    // Without this test the start page would be clamped to an upper bound of -1.
    if (args.pages.empty()) return failed;
    if (pw <= 0 || ph <= 0) {
        pw = 212;
        ph = 188;
    }
    bool help = args.hasHelp;
    // One page with PSP_HASHELP is enough for the button to exist; Activate then enables it page
    // by page.
    for (HPROPSHEETPAGE h : args.pages) {
        PageObj* p = GetPage(h);
        if (p && (p->Psp()->dwFlags & PSP_HASHELP)) help = true;
    }
    OwnedTemplate t;
    t.caption = args.caption;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    // Dialog units: a page of 212 x 188 gives a sheet of 226 x 236. The width has a margin of 7 on
    // each side; the height adds 20 above the page, a gap of 8, the button of 14 and 6 below.
    t.cx = static_cast<short>(pw + 14);
    t.cy = static_cast<short>(ph + kPageY + 8 + kButtonH + 6);
    t.fontName = u"ＭＳ Ｐゴシック";
    t.pointSize = 9;
    auto item = [](const char16_t* cls, const char16_t* text, int id, DWORD style, int x, int y, int cx, int cy) {
        OwnedItem i;
        i.className = cls;
        i.text = text;
        i.id = id;
        i.style = style;
        i.x = static_cast<short>(x);
        i.y = static_cast<short>(y);
        i.cx = static_cast<short>(cx);
        i.cy = static_cast<short>(cy);
        return i;
    };
    t.items.push_back(item(WC_TABCONTROLW, u"", IDD_PROPSHEET_TAB, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS,
                           4, 4, pw + 6, ph + kPageY - 4 + 4));
    int by = ph + kPageY + 8;
    // The buttons are placed from the right edge leftwards. At a width of 226, x starts at 222;
    // with Help the left edges are 172 for Help, 118 for Apply, 64 for Cancel and 10 for OK.
    int x = t.cx - 4;
    std::vector<OwnedItem> buttons;
    if (help) {
        x -= kButtonW;
        buttons.push_back(item(u"BUTTON", SystemButtonText(IDHELP), IDHELP, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, by, kButtonW, kButtonH));
        x -= 4;
    }
    // Apply is created even with noApply, only hidden. Its width is then given back below, so that
    // Cancel takes its place: without Help, x goes 222, 172, 222, and Cancel lands at 172.
    x -= kButtonW;
    buttons.push_back(item(u"BUTTON", SystemButtonText(ID_APPLY_NOW), ID_APPLY_NOW,
                           WS_CHILD | WS_TABSTOP | (args.noApply ? 0 : WS_VISIBLE), x, by, kButtonW, kButtonH));
    if (!args.noApply) x -= 4;
    else x += kButtonW;
    x -= kButtonW;
    buttons.push_back(item(u"BUTTON", SystemButtonText(IDCANCEL), IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, by, kButtonW, kButtonH));
    x -= 4 + kButtonW;
    buttons.push_back(item(u"BUTTON", SystemButtonText(IDOK), IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, x, by, kButtonW,
                           kButtonH));
    // Tab order: OK, Cancel, Apply, Help.
    t.items.insert(t.items.end(), buttons.rbegin(), buttons.rend());

    auto data = std::make_unique<SheetData>();
    data->pages = args.pages;
    data->windows.assign(args.pages.size(), nullptr);
    // Also catches a negative start page, which becomes 0.
    data->startPage = std::clamp(args.startPage, 0, static_cast<int>(args.pages.size()) - 1);
    data->noApply = args.noApply;
    data->hasHelp = help;
    // Taken before data is moved into the dialog's arguments, since the record belongs to the
    // dialog from then on.
    std::shared_ptr<SheetOutcome> outcome = data->outcome;

    // Remembered before the sheet is created, because WM_INITDIALOG moves the focus to the tab.
    HWND previousFocus = GetFocus();
    DialogArgs a;
    a.tmpl = &t;
    a.parent = args.owner;
    a.proc = SheetDlgProc;
    a.mode = DialogMode::Modal;
    a.data = std::move(data);
    a.propertySheet = true;
    HWND sheet = CreateDialogFrom(std::move(a));
    if (sheet) RunModal(sheet, previousFocus);
    releaseAll();
    if (!sheet) return failed;
    return *outcome;
}

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
    if (!psp || psp->dwSize < PROPSHEETPAGEW_MINSIZE || psp->dwSize > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_unique<PageObj>();
    size_t size = std::max<size_t>(sizeof(PROPSHEETPAGEW), psp->dwSize);
    p->bytes.assign(size, 0);
    std::memcpy(p->bytes.data(), psp, size);
    PROPSHEETPAGEW* copy = p->Psp();
    if (psp->dwSize < sizeof(PROPSHEETPAGEW)) {
        copy->pszHeaderTitle = nullptr;
        copy->pszHeaderSubTitle = nullptr;
    }
    if (copy->dwFlags & PSP_DLGINDIRECT) {
        if (!copy->pResource) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The page gets a template object of its own, held for as long as the page exists.
        p->tmpl = std::make_shared<OwnedTemplate>(Own(*static_cast<const rx::ui::DialogTemplate*>(copy->pResource)));
    } else {
        p->tmpl = LookupTemplate(copy->hInstance, copy->pszTemplate);
        if (!p->tmpl) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    }
    // Done only after the last check that can fail, so the early returns above have no count to
    // undo.
    if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent) ++*copy->pcRefParent;
    // Read before the move below, which leaves p empty.
    auto h = reinterpret_cast<HPROPSHEETPAGE>(p.get());
    {
        PageStore& s = Pages();
        std::lock_guard lock(s.mu);
        s.map[reinterpret_cast<UINT_PTR>(h)] = std::move(p);
    }
    // The page is in the store before its callback hears PSPCB_ADDREF, so the handle already works
    // there. ReleasePage sends the matching PSPCB_RELEASE.
    PageObj* obj = GetPage(h);
    if ((obj->Psp()->dwFlags & PSP_USECALLBACK) && obj->Psp()->pfnCallback)
        obj->Psp()->pfnCallback(nullptr, PSPCB_ADDREF, obj->Psp());
    return h;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage) {
    PageObj* p = GetPage(hPage);
    // A page taken by a sheet is released by that sheet; destroying it here would leave the sheet
    // with a dead handle.
    if (!p || p->inUse) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ReleasePage(hPage);
    return TRUE;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW h) {
    if (!h || h->dwSize < 40 || h->dwSize > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (h->dwFlags & (PSH_MODELESS | PSH_WIZARD)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    if (h->nPages == 0 || h->nPages > 100 || (!h->ppsp && !h->phpage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    SheetArgs args;
    args.owner = h->hwndParent;
    if (h->pszCaption && !IS_INTRESOURCE(h->pszCaption)) args.caption = FromW(h->pszCaption);
    if (h->dwFlags & PSH_PROPTITLE) args.caption += u" のプロパティ";
    args.noApply = (h->dwFlags & PSH_NOAPPLYNOW) != 0;
    args.hasHelp = (h->dwFlags & PSH_HASHELP) != 0;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
        const BYTE* at = reinterpret_cast<const BYTE*>(h->ppsp);
        for (UINT i = 0; i < h->nPages; ++i) {
            auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(at);
            HPROPSHEETPAGE page = CreatePropertySheetPageW(psp);
            if (!page) {
                // The pages made so far belong to this call, and no sheet has taken them yet, so
                // they are destroyed here.
                for (HPROPSHEETPAGE p : args.pages) DestroyPropertySheetPage(p);
                return -1;
            }
            args.pages.push_back(page);
            at += std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW));
        }
    } else {
        for (UINT i = 0; i < h->nPages; ++i) {
            // Each handle must be known and may appear only once: a page has one window and is
            // released one time.
            if (!IsPropertySheetPage(h->phpage[i]) ||
                std::find(args.pages.begin(), args.pages.end(), h->phpage[i]) != args.pages.end()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return -1;
            }
            args.pages.push_back(h->phpage[i]);
        }
    }
    args.startPage = static_cast<int>(h->nStartPage);
    if (h->dwFlags & PSH_USEPSTARTPAGE) {
        args.startPage = 0;
        std::u16string want = (h->pStartPage && !IS_INTRESOURCE(h->pStartPage)) ? FromW(h->pStartPage) : u"";
        for (size_t i = 0; i < args.pages.size(); ++i) {
            PageObj* p = GetPage(args.pages[i]);
            // Titles are compared exactly. If several pages match, the last one wins; if none
            // does, the first page opens.
            if (p && PageTitle(*p) == want) args.startPage = static_cast<int>(i);
        }
    } else if (args.startPage >= static_cast<int>(args.pages.size())) {
        args.startPage = 0;
    }
    SheetOutcome o = RunPropertySheet(std::move(args));
    if (o.failed) return -1;
    // A reboot outranks a restart, and both outrank the plain result: a sheet that was applied and
    // also asked for a reboot returns ID_PSREBOOTSYSTEM.
    if (o.reboot) return ID_PSREBOOTSYSTEM;
    if (o.restart) return ID_PSRESTARTWINDOWS;
    return (o.ok || o.applied) ? 1 : 0;
}
