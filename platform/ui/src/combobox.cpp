// The COMBOBOX class: drop-down lists and drop-down combos, plain and
// owner-drawn, with item data, sorting and the CB_ searches.
//
// Programmatic changes (CB_SETCURSEL, CB_SELECTSTRING, ...) send no
// notification; CBN_SELCHANGE comes only from what a person does.
#include <algorithm>

#include "listitems.h"

namespace rx::ui::detail {

namespace {

constexpr int kFrame = 3;        // border of the closed combo box
constexpr int kDefaultItem = 15; // item and selection field height in pixels
constexpr int kArrow = 17;       // width of the drop-down button

// Per-window state behind ComboBoxProc. curSel is -1 or an index into list, and has to be adjusted
// whenever items are inserted or removed before it. editStart and editEnd count UTF-16 units in
// the window text and matter only for combos with an edit field.
struct ComboData : ControlData {
    ItemList list;
    int curSel = -1;
    int itemHeight = kDefaultItem;
    // Height of the closed selection field, kept apart from itemHeight, which applies to the rows
    // of the list.
    int fieldHeight = kDefaultItem;
    // The full height given at creation, closed part included; the window itself is shrunk to the
    // closed part.
    int droppedHeight = 0;
    int droppedWidth = 0;
    int topIndex = 0;
    bool dropped = false;
    bool focused = false;
    bool extendedUi = false;
    DWORD editStart = 0, editEnd = 0;
    DWORD limit = 0x7FFFFFFE;

    bool OwnerDrawn(const Window& w) const { return (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable(const Window& w) const { return (w.style & CBS_OWNERDRAWVARIABLE) != 0; }
    // The low two bits hold a number, not flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
    // CBS_DROPDOWNLIST 3. Testing a single bit would match other kinds as well.
    bool DropList(const Window& w) const { return (w.style & 3) == CBS_DROPDOWNLIST; }

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::ComboBox;
        for (int i = 0; i < list.Count(); ++i) {
            const ListItem& it = list.items[static_cast<size_t>(i)];
            // An item height of 0 means that none was set for it, and the common itemHeight is
            // used.
            v.items.push_back(ListItemView{it.text, it.data, i == curSel, it.height ? it.height : itemHeight});
        }
        v.curSel = curSel;
        v.topIndex = topIndex;
        v.itemHeight = itemHeight;
        v.selectionFieldHeight = fieldHeight;
        v.dropped = dropped;
        v.selStart = editStart;
        v.selEnd = editEnd;
        v.limit = limit;
    }

    // Sets the members that the selection field and the list rows share. The caller still has to
    // supply itemID, itemState, rcItem and itemData.
    void Fill(DRAWITEMSTRUCT& dis, const Window& w, HWND hwnd, HDC dc) const {
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(w.id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
    }

    // Sends the parent one WM_DRAWITEM for the selection field and, while the list is dropped, one
    // for each row that fits. Returns the number sent, or 0 if the combo is not owner-drawn.
    int OwnerDraw(HWND hwnd, HDC dc) override {
        WindowPtr w = Find(hwnd);
        if (!w || !OwnerDrawn(*w) || !w->parent) return 0;
        int sent = 0;
        RECT client = ClientRectOf(*w);
        DRAWITEMSTRUCT dis{};
        Fill(dis, *w, hwnd, dc);
        // With no selection, -1 becomes 0xFFFFFFFF, which tells the parent to draw an empty field.
        dis.itemID = static_cast<UINT>(curSel);
        // The field shows the highlight only while the list is closed; once it is dropped, the
        // selected row carries it instead.
        dis.itemState = ODS_COMBOBOXEDIT | ((focused && !dropped) ? (ODS_SELECTED | ODS_FOCUS) : 0) |
                        ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
        // A client width of 100 gives a field from 3 to 100 - 3 - 17 = 80. The maximum keeps the
        // right edge from falling left of the left edge in a very narrow combo.
        dis.rcItem = RECT{kFrame, kFrame, std::max<LONG>(client.right - kFrame - kArrow, kFrame), kFrame + fieldHeight};
        dis.itemData = list.Valid(curSel) ? list.items[static_cast<size_t>(curSel)].data : 0;
        Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        ++sent;
        if (dropped) {
            // Rows are placed below the closed part, in the same client coordinates, so y starts
            // at client.bottom.
            int y = client.bottom;
            for (int i = topIndex; i < list.Count(); ++i) {
                const ListItem& it = list.items[static_cast<size_t>(i)];
                int h = it.height ? it.height : itemHeight;
                // Stops at the first row that would pass the dropped height. With droppedHeight
                // 100, client.bottom 21 and rows of 15, there are 79 pixels: five rows take 75 and
                // a sixth would need 90. Taking the maximum with h lets the first row through
                // however short the list is.
                if (y - client.bottom + h > std::max(droppedHeight - client.bottom, h)) break;
                DRAWITEMSTRUCT li{};
                Fill(li, *w, hwnd, dc);
                li.itemID = static_cast<UINT>(i);
                li.itemState = (i == curSel ? ODS_SELECTED | ODS_FOCUS : 0);
                li.rcItem = RECT{0, y, client.right, y + h};
                li.itemData = it.data;
                Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&li));
                ++sent;
                y += h;
            }
        }
        return sent;
    }
};

// Fits the closed window around the selection field, keeping the top edge in place. A field height
// of 15 gives 15 + 2 * 3 = 21.
void Resize(HWND hwnd, Window& w, const ComboData& d) {
    int height = d.fieldHeight + 2 * kFrame;
    if (w.rect.bottom - w.rect.top != height) {
        w.rect.bottom = w.rect.top + height;
        Invalidate(hwnd);
    }
}

// Copies the selected item's text into the edit field and selects all of it, or empties the field
// when nothing is selected. Drop-down lists are left out because their text is read straight from
// the item.
void SetEditText(Window& w, ComboData& d) {
    if (d.DropList(w)) return;
    w.text = d.list.Valid(d.curSel) ? d.list.items[static_cast<size_t>(d.curSel)].text : std::u16string();
    d.editStart = 0;
    d.editEnd = static_cast<DWORD>(w.text.size());
}

// Adds an item and returns its index. A negative pos means that the place is chosen here: sorted
// with CBS_SORT, otherwise at the end. An explicit pos is taken as it is, even in a sorted combo,
// and fails beyond the end.
LRESULT Insert(HWND hwnd, Window& w, ComboData& d, int pos, LPARAM lp) {
    // When items hold strings, lp is the text pointer and must not be null. Without strings it is
    // the caller's own value, for which 0 is valid.
    if (d.list.hasStrings && !lp) return CB_ERR;
    ListItem it = d.list.MakeItem(lp);
    if (pos < 0) pos = (w.style & CBS_SORT) ? d.list.SortedPosition(it, hwnd, ODT_COMBOBOX) : d.list.Count();
    if (pos > d.list.Count()) return CB_ERR;
    d.list.items.insert(d.list.items.begin() + pos, std::move(it));
    // Keeps the same item selected: with curSel 2, an insertion at 2 or before moves it to 3.
    if (d.curSel >= pos) ++d.curSel;
    // Only variable-height combos ask the parent about each item. The item is already in the list
    // by then, so pos is a valid index while the parent answers.
    if (d.Variable(w))
        d.list.items[static_cast<size_t>(pos)].height =
            static_cast<int>(SendMeasureItem(hwnd, ODT_COMBOBOX, pos, static_cast<UINT>(d.itemHeight),
                                             d.list.items[static_cast<size_t>(pos)].data));
    Invalidate(hwnd);
    return pos;
}

// The one place that changes the selection along with the edit text. Any invalid index clears it
// to -1. It never notifies, so the code acting for a person sends CBN_SELCHANGE itself.
void Select(HWND hwnd, Window& w, ComboData& d, int index) {
    d.curSel = d.list.Valid(index) ? index : -1;
    SetEditText(w, d);
    // Scrolls back when the new selection lies above the first visible row.
    if (d.curSel >= 0 && d.curSel < d.topIndex) d.topIndex = d.curSel;
    Invalidate(hwnd);
}

}  // namespace

std::unique_ptr<ControlData> MakeComboBoxData() { return std::make_unique<ComboData>(); }

// Plays through a person opening the list, picking an item and closing it, with the notifications
// that go with it. Returns false if the index is invalid or the combo is destroyed before the
// selection is made.
bool ComboUserSelect(HWND combo, int index) {
    WindowPtr w = Find(combo);
    auto* d = DataOf<ComboData>(combo);
    if (!w || !d || !d->list.Valid(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    NotifyCommand(combo, CBN_DROPDOWN);
    // Each notification can run a handler that destroys the combo. d must not be used after that,
    // hence the new lookup after each one that is followed by more work.
    if (!Find(combo)) return false;
    d->dropped = true;
    // Select checks the index again, so if the CBN_DROPDOWN handler shortened the list, the
    // selection becomes -1 instead of pointing past the end.
    Select(combo, *w, *d, index);
    d->dropped = false;
    NotifyCommand(combo, CBN_SELCHANGE);
    if (!Find(combo)) return true;
    NotifyCommand(combo, CBN_SELENDOK);
    if (!Find(combo)) return true;
    NotifyCommand(combo, CBN_CLOSEUP);
    return true;
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<ComboData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    ItemList& L = d->list;
    // Many CB_ messages pass an index in wp; the cast turns the customary (WPARAM)-1 into -1.
    int idx = static_cast<int>(wp);
    switch (msg) {
    case WM_CREATE: {
        // Must be settled before the first insertion, since it decides whether lp is read as text
        // or as a plain value.
        L.hasStrings = !d->OwnerDrawn(*w) || (w->style & CBS_HASSTRINGS);
        // Has to come before Resize. A combo created 100 pixels high with the default field
        // shrinks to 21, and the 100 survives only here.
        d->droppedHeight = w->rect.bottom - w->rect.top;
        if (d->OwnerDrawn(*w)) {
            // Index -1 asks the parent for the height of the selection field, and index 0 below
            // for that of every row. Variable combos skip the second question because Insert
            // measures each item.
            d->fieldHeight = static_cast<int>(SendMeasureItem(hwnd, ODT_COMBOBOX, -1, kDefaultItem, 0));
            if (!d->Variable(*w))
                d->itemHeight = static_cast<int>(SendMeasureItem(hwnd, ODT_COMBOBOX, 0, kDefaultItem, 0));
        }
        Resize(hwnd, *w, *d);
        if (d->DropList(*w)) w->text.clear();
        return 0;
    }
    case CB_ADDSTRING: return Insert(hwnd, *w, *d, -1, lp);
    // A negative index is turned into the end position here, because Insert would otherwise take
    // it as a request to sort.
    case CB_INSERTSTRING: return Insert(hwnd, *w, *d, idx < 0 ? L.Count() : idx, lp);
    case CB_DELETESTRING: {
        if (!L.Valid(idx)) return CB_ERR;
        // Read before the erase, as the WM_DELETEITEM message still has to report it.
        ULONG_PTR data = L.items[static_cast<size_t>(idx)].data;
        L.items.erase(L.items.begin() + idx);
        // Deleting the selected item clears the selection and the edit text. Deleting an earlier
        // one only moves the index down, so the same item stays selected.
        if (d->curSel == idx) Select(hwnd, *w, *d, -1);
        else if (d->curSel > idx) --d->curSel;
        if (d->OwnerDrawn(*w)) SendDeleteItem(hwnd, ODT_COMBOBOX, idx, data);
        Invalidate(hwnd);
        return L.Count();
    }
    case CB_RESETCONTENT: {
        std::vector<ListItem> old;
        // The list is emptied before the parent hears about the deleted items, so a handler that
        // queries the combo finds it already cleared.
        old.swap(L.items);
        d->curSel = -1;
        d->topIndex = 0;
        w->text.clear();
        if (d->OwnerDrawn(*w))
            for (size_t i = 0; i < old.size(); ++i) SendDeleteItem(hwnd, ODT_COMBOBOX, static_cast<int>(i), old[i].data);
        Invalidate(hwnd);
        return CB_OKAY;
    }
    case CB_GETCOUNT: return L.Count();
    case CB_GETCURSEL: return d->curSel;
    case CB_SETCURSEL:
        Select(hwnd, *w, *d, idx);
        // An index of -1 clears the selection and still returns CB_ERR, so that result does not
        // mean that nothing changed.
        return L.Valid(idx) ? idx : CB_ERR;
    case CB_GETLBTEXT: return L.Valid(idx) ? L.CopyText(idx, lp) : CB_ERR;
    case CB_GETLBTEXTLEN: return L.Valid(idx) ? L.TextLength(idx) : CB_ERR;
    case CB_FINDSTRING: return L.Find(idx, lp, false);
    case CB_FINDSTRINGEXACT: return L.Find(idx, lp, true);
    case CB_SELECTSTRING: {
        int found = L.Find(idx, lp, false);
        if (found < 0) return CB_ERR;
        Select(hwnd, *w, *d, found);
        return found;
    }
    case CB_SETITEMDATA:
        if (!L.Valid(idx)) return CB_ERR;
        L.items[static_cast<size_t>(idx)].data = static_cast<ULONG_PTR>(lp);
        return TRUE;
    case CB_GETITEMDATA: return L.Valid(idx) ? static_cast<LRESULT>(L.items[static_cast<size_t>(idx)].data) : CB_ERR;
    case CB_SETITEMHEIGHT: {
        if (lp <= 0 || lp > 255) return CB_ERR;
        int h = static_cast<int>(lp);
        // Index -1 addresses the selection field, whose height also changes the window. Otherwise
        // a variable combo sets one item, while a fixed one ignores the index and sets all rows.
        if (idx == -1) {
            d->fieldHeight = h;
            Resize(hwnd, *w, *d);
        } else if (d->Variable(*w)) {
            if (!L.Valid(idx)) return CB_ERR;
            L.items[static_cast<size_t>(idx)].height = h;
        } else {
            d->itemHeight = h;
        }
        Invalidate(hwnd);
        return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
        if (idx == -1) return d->fieldHeight;
        if (d->Variable(*w)) return L.Valid(idx) ? L.items[static_cast<size_t>(idx)].height : CB_ERR;
        return d->itemHeight;
    case CB_SHOWDROPDOWN:
        if (d->dropped != (wp != 0)) {
            d->dropped = wp != 0;
            Invalidate(hwnd);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return d->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (lp) {
            RECT r;
            GetWindowRect(hwnd, &r);
            // Reports the area of the open list with the closed part included, never smaller than
            // the window itself.
            r.bottom = r.top + std::max(d->droppedHeight, static_cast<int>(r.bottom - r.top));
            if (d->droppedWidth > r.right - r.left) r.right = r.left + d->droppedWidth;
            *reinterpret_cast<RECT*>(lp) = r;
        }
        return TRUE;
    case CB_SETEXTENDEDUI: d->extendedUi = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return d->extendedUi ? TRUE : FALSE;
    case CB_GETTOPINDEX: return d->topIndex;
    case CB_SETTOPINDEX:
        if (!L.Valid(idx)) return CB_ERR;
        d->topIndex = idx;
        return CB_OKAY;
    case CB_GETDROPPEDWIDTH: return std::max(d->droppedWidth, static_cast<int>(w->rect.right - w->rect.left));
    case CB_SETDROPPEDWIDTH: d->droppedWidth = idx; return std::max(idx, static_cast<int>(w->rect.right - w->rect.left));
    case CB_LIMITTEXT:
        if (d->DropList(*w)) return CB_ERR;
        // A limit of 0 asks for the largest one, not for an empty field.
        d->limit = wp ? static_cast<DWORD>(wp) : 0x7FFFFFFEu;
        return TRUE;
    case CB_GETEDITSEL:
        if (d->DropList(*w)) return CB_ERR;
        if (wp) *reinterpret_cast<DWORD*>(wp) = d->editStart;
        if (lp) *reinterpret_cast<DWORD*>(lp) = d->editEnd;
        // Each half of the result holds 16 bits, so larger positions are capped at 65535; the
        // pointers above receive the full values.
        return MAKELRESULT(std::min<DWORD>(d->editStart, 0xFFFF), std::min<DWORD>(d->editEnd, 0xFFFF));
    case CB_SETEDITSEL: {
        if (d->DropList(*w)) return CB_ERR;
        DWORD len = static_cast<DWORD>(w->text.size());
        // The positions are signed 16-bit values, where a negative one means the end of the text.
        // For "hello", 0 and -1 select everything from 0 to 5. A start of -1 instead removes the
        // selection and puts the caret at the end position, so -1 and 3 give 3 and 3.
        int s = static_cast<short>(LOWORD(lp)), e = static_cast<short>(HIWORD(lp));
        d->editStart = s < 0 ? len : std::min<DWORD>(static_cast<DWORD>(s), len);
        d->editEnd = e < 0 ? len : std::min<DWORD>(static_cast<DWORD>(e), len);
        if (s == -1) d->editStart = d->editEnd;
        return TRUE;
    }
    case CB_INITSTORAGE: return L.Count() + idx;
    case WM_SETTEXT: {
        if (d->DropList(*w)) {
            // A drop-down list cannot hold free text, so setting it means selecting the item with
            // exactly that text, or failing if there is none.
            int found = L.Find(-1, lp, true);
            if (found < 0) return CB_ERR;
            Select(hwnd, *w, *d, found);
            return TRUE;
        }
        std::u16string t = lp ? FromW(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
        if (t.size() > d->limit) t.resize(d->limit);
        w->text = std::move(t);
        d->editStart = d->editEnd = 0;
        Invalidate(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::u16string t = w->text;
        // Items without strings have no text to give, so an owner-drawn list of plain values
        // returns an empty string.
        if (d->DropList(*w)) t = (L.Valid(d->curSel) && L.hasStrings) ? L.items[static_cast<size_t>(d->curSel)].text : u"";
        return CopyOut(t, reinterpret_cast<LPWSTR>(lp), static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH:
        if (d->DropList(*w))
            return (L.Valid(d->curSel) && L.hasStrings) ? static_cast<LRESULT>(L.items[static_cast<size_t>(d->curSel)].text.size()) : 0;
        return static_cast<LRESULT>(w->text.size());
    case WM_KEYDOWN: {
        int n = L.Count();
        // Without this check an empty list would let Home or Down choose index 0.
        if (n == 0) return 0;
        int to = d->curSel;
        switch (wp) {
        case VK_UP: to = to <= 0 ? 0 : to - 1; break;
        case VK_DOWN: to = to < 0 ? 0 : std::min(to + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return 0;
        }
        // At either end the key changes nothing and no notification is sent: with three items and
        // curSel 2, Down gives min(3, 2) = 2.
        if (to != d->curSel) {
            Select(hwnd, *w, *d, to);
            NotifyCommand(hwnd, CBN_SELCHANGE);
        }
        return 0;
    }
    case WM_CHAR: {
        char16_t c = static_cast<char16_t>(wp);
        if (d->DropList(*w)) {
            if (c < 32 || !L.hasStrings) return 0;
            std::u16string key(1, c);
            // Typing a character looks for an item beginning with it, passing the current
            // selection as the search position.
            int found = L.Find(d->curSel, reinterpret_cast<LPARAM>(key.c_str()), false);
            if (found >= 0 && found != d->curSel) {
                Select(hwnd, *w, *d, found);
                NotifyCommand(hwnd, CBN_SELCHANGE);
            }
            return 0;
        }
        // The selection may have been set backwards, and the text may have become shorter since,
        // so the ends are put in order and limited to its length.
        DWORD s = std::min<DWORD>(std::min(d->editStart, d->editEnd), static_cast<DWORD>(w->text.size()));
        DWORD e = std::min<DWORD>(std::max(d->editStart, d->editEnd), static_cast<DWORD>(w->text.size()));
        if (c == 8) {
            // Backspace without a selection takes in the character before the caret; with one, it
            // removes just the selection.
            if (s == e && s > 0) --s;
            w->text.erase(s, e - s);
        } else if (c >= 32) {
            // The characters about to be replaced do not count. With limit 5 and "hello", typing
            // over two selected characters gives 5 - 2 + 1 = 4 and is accepted, while typing with
            // none selected gives 6 and is refused.
            if (w->text.size() - (e - s) + 1 > d->limit) return 0;
            w->text.replace(s, e - s, 1, c);
            ++s;
        } else {
            return 0;
        }
        d->editStart = d->editEnd = s;
        Invalidate(hwnd);
        NotifyCommand(hwnd, CBN_EDITUPDATE);
        NotifyCommand(hwnd, CBN_EDITCHANGE);
        return 0;
    }
    case WM_SETFOCUS:
        d->focused = true;
        Invalidate(hwnd);
        NotifyCommand(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        if (d->dropped) {
            // Cleared before the notifications, so a handler that asks for the dropped state is
            // told that the list is closed.
            d->dropped = false;
            NotifyCommand(hwnd, CBN_SELENDCANCEL);
            NotifyCommand(hwnd, CBN_CLOSEUP);
        }
        Invalidate(hwnd);
        NotifyCommand(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    // Claims arrow keys and characters for the combo, which a dialog would otherwise use for its
    // own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        d->OwnerDraw(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
