// The LISTBOX class: single and multiple selection, sorting, item data,
// owner drawing; LBN_ notifications for what a person does (LBN_SELCHANGE
// and LBN_DBLCLK only with LBS_NOTIFY).
#include <algorithm>

#include "listitems.h"

namespace rx::ui::detail {

namespace {

// Holds the state of one list box in a ListBoxData and changes it through two entrances:
// ListBoxProc for window messages, and ListBoxUserSelect for a person's click. Both refer to items
// by their index in the shared ItemList, so inserting and deleting shift curSel and anchor to keep
// them on the same items. Scrolling is kept as topIndex, from which ItemRect derives positions.
// Owner-drawn lists ask the parent for heights and send it a WM_DRAWITEM per visible item. A click
// or an arrow key notifies the parent, while LB_SETCURSEL and LB_SELECTSTRING change the selection
// silently.
constexpr int kDefaultItem = 15;

struct ListBoxData : ControlData {
    ItemList list;
    int curSel = -1;   // single selection; caret for multiple selection
    // Set together with curSel by a user selection and shifted with it by inserts and deletes; -1
    // means none.
    int anchor = -1;
    // First item in view. ItemRect puts its top edge at y 0.
    int topIndex = 0;
    int itemHeight = kDefaultItem;
    bool focused = false;
    std::vector<int> tabStops;

    bool OwnerDrawn(const Window& w) const { return (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable(const Window& w) const { return (w.style & LBS_OWNERDRAWVARIABLE) != 0; }
    static bool Multi(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

    // An item height of 0 means the item has none of its own, and the control's height applies.
    // The index is not checked, so callers pass a valid one.
    int HeightOf(int i) const {
        int h = list.items[static_cast<size_t>(i)].height;
        return h ? h : itemHeight;
    }

    void Describe(HWND hwnd, WindowView& v) const override {
        WindowPtr w = Find(hwnd);
        v.kind = ControlKind::ListBox;
        // If the window is not found, multi is false and the selection is taken from curSel. In a
        // multiple-selection list curSel is just the caret, so the flag of the item counts
        // instead.
        bool multi = w && Multi(*w);
        for (int i = 0; i < list.Count(); ++i) {
            const ListItem& it = list.items[static_cast<size_t>(i)];
            v.items.push_back(ListItemView{it.text, it.data, multi ? it.selected : i == curSel, HeightOf(i)});
        }
        v.curSel = curSel;
        v.topIndex = topIndex;
        v.itemHeight = itemHeight;
        v.tics = tabStops;
    }

    // Adds up item heights from topIndex, because they may differ from item to item. With heights
    // of 15 and topIndex 2, item 4 spans 30 to 45, and item 1, scrolled out above, spans -15 to 0.
    RECT ItemRect(const Window& w, int i) const {
        RECT c = ClientRectOf(w);
        int y = 0;
        if (i >= topIndex) {
            for (int k = topIndex; k < i; ++k) y += HeightOf(k);
        } else {
            for (int k = i; k < topIndex; ++k) y -= HeightOf(k);
        }
        return RECT{0, y, c.right, y + HeightOf(i)};
    }

    int OwnerDraw(HWND hwnd, HDC dc) override {
        WindowPtr w = Find(hwnd);
        if (!w || !OwnerDrawn(*w) || !w->parent) return 0;
        RECT c = ClientRectOf(*w);
        int sent = 0;
        for (int i = topIndex; i < list.Count(); ++i) {
            RECT r = ItemRect(*w, i);
            // An item that is cut off at the bottom is still sent. With a client height of 40 and
            // items of 15, the tops 0, 15 and 30 are drawn and 45 ends the loop.
            if (r.top >= c.bottom) break;
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = static_cast<UINT>(w->id);
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            bool sel = Multi(*w) ? list.items[static_cast<size_t>(i)].selected : i == curSel;
            // Selection and focus are separate bits: the caret item of a multiple-selection list
            // can show the focus without being selected.
            dis.itemState = (sel ? ODS_SELECTED : 0) | ((focused && i == curSel) ? ODS_FOCUS : 0) |
                            ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = r;
            dis.itemData = list.items[static_cast<size_t>(i)].data;
            Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
            ++sent;
        }
        return sent;
    }
};

// A negative pos lets the list choose the place: the sorted one with LBS_SORT, otherwise the end.
// An explicit pos is taken as it is, even in a sorted list.
LRESULT Insert(HWND hwnd, Window& w, ListBoxData& d, int pos, LPARAM lp) {
    // Without strings lp is the owner's value, and 0 is a valid one; with strings it is a text
    // pointer and must be there.
    if (d.list.hasStrings && !lp) return LB_ERR;
    ListItem it = d.list.MakeItem(lp);
    if (pos < 0) pos = (w.style & LBS_SORT) ? d.list.SortedPosition(it, hwnd, ODT_LISTBOX) : d.list.Count();
    if (pos > d.list.Count()) return LB_ERR;
    d.list.items.insert(d.list.items.begin() + pos, std::move(it));
    // Items from pos on have moved down by one, so an insert at 2 turns a selection of 2 into 3.
    // The value -1 stays, since pos is not negative here.
    if (d.curSel >= pos) ++d.curSel;
    if (d.anchor >= pos) ++d.anchor;
    // The parent is asked after the insert, so the index it receives is the one the item really
    // has.
    if (d.Variable(w))
        d.list.items[static_cast<size_t>(pos)].height =
            static_cast<int>(SendMeasureItem(hwnd, ODT_LISTBOX, pos, static_cast<UINT>(d.itemHeight),
                                             d.list.items[static_cast<size_t>(pos)].data));
    Invalidate(hwnd);
    return pos;
}

// Changes topIndex alone; repainting is left to the caller. An invalid index, such as -1 for no
// selection, does nothing.
void EnsureVisible(const Window& w, ListBoxData& d, int i) {
    if (!d.list.Valid(i)) return;
    if (i < d.topIndex) {
        d.topIndex = i;
        return;
    }
    // Scrolls down item by item until the bottom of item i fits. With items of 15 and a client
    // height of 40, showing item 3 from the top moves topIndex to 2. The loop stops at i, so an
    // item taller than the control ends up at the top.
    RECT c = ClientRectOf(w);
    while (d.topIndex < i && d.ItemRect(w, i).bottom > c.bottom) ++d.topIndex;
}

}  // namespace

std::unique_ptr<ControlData> MakeListBoxData() { return std::make_unique<ListBoxData>(); }

// Applies the click completely before it notifies, so a parent that asks for the selection inside
// LBN_SELCHANGE gets the new one. In a multiple-selection list the click toggles the item. The
// notification is sent even when the item was already selected.
bool ListBoxUserSelect(HWND lb, int index, bool doubleClick) {
    WindowPtr w = Find(lb);
    auto* d = DataOf<ListBoxData>(lb);
    if (!w || !d || !d->list.Valid(index) || (w->style & LBS_NOSEL)) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    if (ListBoxData::Multi(*w)) {
        ListItem& it = d->list.items[static_cast<size_t>(index)];
        it.selected = !it.selected;
    }
    d->curSel = index;
    d->anchor = index;
    EnsureVisible(*w, *d, index);
    Invalidate(lb);
    if (w->style & LBS_NOTIFY) {
        NotifyCommand(lb, LBN_SELCHANGE);
        // The parent may have destroyed the list box while handling LBN_SELCHANGE, so the window
        // is looked up again.
        if (doubleClick && Find(lb)) NotifyCommand(lb, LBN_DBLCLK);
    }
    return true;
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<ListBoxData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    ItemList& L = d->list;
    int idx = static_cast<int>(wp);
    bool multi = ListBoxData::Multi(*w);
    switch (msg) {
    case WM_CREATE:
        // Decided once at creation: an owner-drawn list without LBS_HASSTRINGS stores the lParam
        // of added items as plain values. Insert, Find and CopyText depend on this flag.
        L.hasStrings = !d->OwnerDrawn(*w) || (w->style & LBS_HASSTRINGS);
        // With a fixed height one question to the parent serves the whole list; variable heights
        // are asked for in Insert.
        if (d->OwnerDrawn(*w) && !d->Variable(*w))
            d->itemHeight = static_cast<int>(SendMeasureItem(hwnd, ODT_LISTBOX, 0, kDefaultItem, 0));
        return 0;
    case LB_ADDSTRING: return Insert(hwnd, *w, *d, -1, lp);
    // A negative index means the end. It is replaced by the count here, because Insert would take
    // it as a request for the sorted position.
    case LB_INSERTSTRING: return Insert(hwnd, *w, *d, idx < 0 ? L.Count() : idx, lp);
    case LB_DELETESTRING: {
        if (!L.Valid(idx)) return LB_ERR;
        // Kept aside because the item is erased before WM_DELETEITEM hands its data to the parent.
        ULONG_PTR data = L.items[static_cast<size_t>(idx)].data;
        L.items.erase(L.items.begin() + idx);
        if (d->curSel == idx) d->curSel = -1;
        else if (d->curSel > idx) --d->curSel;
        if (d->anchor == idx) d->anchor = -1;
        else if (d->anchor > idx) --d->anchor;
        // Pulls the view back when the last item was on top: with topIndex 4, deleting one of five
        // items leaves 3.
        if (d->topIndex > 0 && d->topIndex >= L.Count()) d->topIndex = std::max(0, L.Count() - 1);
        if (d->OwnerDrawn(*w)) SendDeleteItem(hwnd, ODT_LISTBOX, idx, data);
        Invalidate(hwnd);
        return L.Count();
    }
    case LB_RESETCONTENT: {
        std::vector<ListItem> old;
        // The list is already empty when the parent receives WM_DELETEITEM, while the indices sent
        // are those from before the reset.
        old.swap(L.items);
        d->curSel = d->anchor = -1;
        d->topIndex = 0;
        if (d->OwnerDrawn(*w))
            for (size_t i = 0; i < old.size(); ++i) SendDeleteItem(hwnd, ODT_LISTBOX, static_cast<int>(i), old[i].data);
        Invalidate(hwnd);
        return 0;
    }
    case LB_GETCOUNT: return L.Count();
    case LB_SETCURSEL:
        if (multi) return LB_ERR;
        // An invalid index clears the selection, and the answer is then LB_ERR even when clearing
        // with -1 was the wish.
        d->curSel = L.Valid(idx) ? idx : -1;
        EnsureVisible(*w, *d, d->curSel);
        Invalidate(hwnd);
        return d->curSel >= 0 ? d->curSel : LB_ERR;
    case LB_GETCURSEL:
        if (multi) return d->curSel;  // the caret item
        return d->curSel;
    case LB_GETTEXT: return L.Valid(idx) ? L.CopyText(idx, lp) : LB_ERR;
    case LB_GETTEXTLEN: return L.Valid(idx) ? L.TextLength(idx) : LB_ERR;
    case LB_FINDSTRING: return L.Find(idx, lp, false);
    case LB_FINDSTRINGEXACT: return L.Find(idx, lp, true);
    case LB_SELECTSTRING: {
        if (multi) return LB_ERR;
        int found = L.Find(idx, lp, false);
        if (found < 0) return LB_ERR;
        d->curSel = found;
        EnsureVisible(*w, *d, found);
        Invalidate(hwnd);
        return found;
    }
    case LB_SETITEMDATA:
        if (!L.Valid(idx)) return LB_ERR;
        L.items[static_cast<size_t>(idx)].data = static_cast<ULONG_PTR>(lp);
        return TRUE;
    case LB_GETITEMDATA: return L.Valid(idx) ? static_cast<LRESULT>(L.items[static_cast<size_t>(idx)].data) : LB_ERR;
    case LB_SETITEMHEIGHT: {
        int h = static_cast<int>(LOWORD(lp));
        // Rejecting 0 matters, since HeightOf reads it as no height set.
        if (h <= 0 || h > 255) return LB_ERR;
        if (d->Variable(*w)) {
            if (!L.Valid(idx)) return LB_ERR;
            L.items[static_cast<size_t>(idx)].height = h;
        } else {
            d->itemHeight = h;
        }
        Invalidate(hwnd);
        return 0;
    }
    case LB_GETITEMHEIGHT:
        if (d->Variable(*w)) return L.Valid(idx) ? d->HeightOf(idx) : LB_ERR;
        return d->itemHeight;
    case LB_GETTOPINDEX: return d->topIndex;
    case LB_SETTOPINDEX:
        // Index 0 is accepted for an empty list too, where it is the resting value of topIndex.
        if (!L.Valid(idx) && !(idx == 0 && L.Count() == 0)) return LB_ERR;
        d->topIndex = idx;
        Invalidate(hwnd);
        return 0;
    case LB_GETSEL: {
        int i = idx;
        if (!L.Valid(i)) return LB_ERR;
        return (multi ? L.items[static_cast<size_t>(i)].selected : i == d->curSel) ? 1 : 0;
    }
    case LB_SETSEL: {
        if (!multi) return LB_ERR;
        int i = static_cast<int>(lp);
        // An lParam of -1 sets or clears the flag of the whole list.
        if (i == -1) {
            for (ListItem& it : L.items) it.selected = wp != 0;
        } else {
            if (!L.Valid(i)) return LB_ERR;
            L.items[static_cast<size_t>(i)].selected = wp != 0;
        }
        Invalidate(hwnd);
        return 0;
    }
    case LB_GETSELCOUNT:
        if (!multi) return LB_ERR;
        return std::count_if(L.items.begin(), L.items.end(), [](const ListItem& it) { return it.selected; });
    case LB_GETSELITEMS: {
        if (!multi) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lp);
        int n = 0;
        // wParam is the capacity of the caller's array, so the search ends once that many selected
        // items have been found.
        for (int i = 0; i < L.Count() && n < idx; ++i)
            if (L.items[static_cast<size_t>(i)].selected) {
                if (out) out[n] = i;
                ++n;
            }
        return n;
    }
    case LB_SETTABSTOPS: {
        d->tabStops.clear();
        auto* stops = reinterpret_cast<const int*>(lp);
        for (int i = 0; stops && i < idx && i < 256; ++i) d->tabStops.push_back(stops[i]);
        // The stops are stored whatever the style; the answer tells whether the list was created
        // to use them.
        return (w->style & LBS_USETABSTOPS) ? TRUE : FALSE;
    }
    case LB_GETCARETINDEX: return d->curSel;
    case LB_SETCARETINDEX:
        if (!L.Valid(idx)) return LB_ERR;
        d->curSel = idx;
        return 0;
    case LB_GETITEMRECT:
        if (!L.Valid(idx) || !lp) return LB_ERR;
        *reinterpret_cast<RECT*>(lp) = d->ItemRect(*w, idx);
        return 1;
    case LB_INITSTORAGE: return L.Count() + idx;
    case WM_KEYDOWN: {
        int n = L.Count();
        if (n == 0) return 0;
        // Moves curSel and leaves the selected flags of a multiple-selection list alone. From no
        // selection (-1), both arrows go to item 0.
        int to = d->curSel;
        switch (wp) {
        case VK_UP: to = to <= 0 ? 0 : to - 1; break;
        case VK_DOWN: to = to < 0 ? 0 : std::min(to + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return 0;
        }
        // A key that leads nowhere, such as VK_UP on item 0, sends no notification.
        if (to != d->curSel) {
            d->curSel = to;
            EnsureVisible(*w, *d, to);
            Invalidate(hwnd);
            if (w->style & LBS_NOTIFY) NotifyCommand(hwnd, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SETFOCUS:
        d->focused = true;
        Invalidate(hwnd);
        NotifyCommand(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        Invalidate(hwnd);
        NotifyCommand(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Sends nothing for a list that is not owner-drawn; BeginPaint and EndPaint still have to
        // run to clear the update region.
        d->OwnerDraw(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
