// The list view ("SysListView32") in report view: columns, rows with
// sub-item texts, item states, image lists, sorting, owner-drawn rows and
// the LVN_ / NM_ notifications.
#include <algorithm>

#include "internal.h"

namespace rx::ui::detail {

namespace {

// Keeps the columns and rows of a list view in a ListViewData and answers LVM_ and window messages
// from it through ListViewProc. Clicks on rows and headers come in through ListViewUserClick and
// ListViewUserColumnClick. State changes of existing rows run through ChangeState, which lets the
// parent refuse them; SetState and MoveFocus build the one-focus and selection rules on top.
// Positions are computed on demand from topIndex, scrollX, the column widths and the image size.
// Parent notifications are sent synchronously and may change or destroy the list, so code that
// goes on afterwards often has to look up its data again.
constexpr int kHeader = 20;

struct Column {
    std::u16string text;
    int width = 0;
    int fmt = LVCFMT_LEFT;
    // The cell number this column shows. It need not match the column's position, which changes
    // when columns are inserted or deleted before it.
    int subItem = 0;
    int image = -1;
    int order = 0;
};

// The state, image, param and indent belong to the whole row; sub-items have nothing but a text.
// Sorting moves the row as a unit, so selection and focus travel with it.
struct Row {
    std::vector<std::u16string> cells;  // by sub-item number
    UINT state = 0;
    int image = -1;
    LPARAM param = 0;
    int indent = 0;

    // Cells are created when a text is set, so a row may have fewer than there are columns. A
    // missing one reads as an empty text, through a static string that keeps the returned
    // reference valid.
    const std::u16string& Cell(int sub) const {
        static const std::u16string empty;
        return (sub >= 0 && static_cast<size_t>(sub) < cells.size()) ? cells[static_cast<size_t>(sub)] : empty;
    }
    void SetCell(int sub, std::u16string t) {
        // The cap bounds how far one large sub-item number can grow the row. Numbers outside 0 to
        // 4096 are ignored without an error.
        if (sub < 0 || sub > 4096) return;
        if (cells.size() <= static_cast<size_t>(sub)) cells.resize(static_cast<size_t>(sub) + 1);
        cells[static_cast<size_t>(sub)] = std::move(t);
    }
};

// Width of a text in pixels with the fixed dialog font: full-width
// characters take two cells, others one.
int TextWidth(std::u16string_view s) {
    int w = 0;
    for (char16_t c : s) {
        // One cell goes to characters below U+1100 and to the half-width forms U+FF61 to U+FF9F. A
        // Latin letter followed by a kanji thus measures three cells.
        bool narrow = c < 0x1100 || (c >= 0xFF61 && c <= 0xFF9F);
        w += narrow ? DialogBaseUnitX : 2 * DialogBaseUnitX;
    }
    return w;
}

// Marks the whole control for repainting as Invalidate does; a control that
// already waits for a whole repaint with its background is left as it is,
// so that a fill of many rows does not go through the window table per row.
void Dirty(HWND hwnd, const Window& w) {
    // Both flags must be set: a waiting repaint without the background would leave old pixels if
    // this call were skipped. The waiting area must also cover the client area on all four sides.
    if (w.invalid && w.erase) {
        const RECT c = ClientRectOf(w);
        if (w.update.left <= c.left && w.update.top <= c.top && w.update.right >= c.right &&
            w.update.bottom >= c.bottom)
            return;
    }
    Invalidate(hwnd);
}

// WM_NOTIFY to the parent, as NotifyParent sends it, from the control's own
// window record.
LRESULT NotifyFrom(HWND hwnd, const Window& w, NMHDR& hdr, int code) {
    // Without a parent to ask, the answer is 0, the same as from a parent that does not handle the
    // message.
    if (!(w.style & WS_CHILD) || !w.parent) return 0;
    // hdr has to be the first member of the caller's notification structure, since the parent
    // receives its address and casts it to the larger type.
    hdr.hwndFrom = hwnd;
    hdr.idFrom = static_cast<UINT_PTR>(w.id);
    hdr.code = static_cast<UINT>(code);
    return Send(w.parent, WM_NOTIFY, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&hdr));
}

struct ListViewData : ControlData {
    std::vector<Column> columns;
    std::vector<Row> rows;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. WM_NCDESTROY destroys the lists unless
    // LVS_SHAREIMAGELISTS leaves them to the caller.
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    COLORREF bk = GetSysColor(COLOR_WINDOW);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF textBk = CLR_DEFAULT;
    DWORD exStyle = 0;
    int topIndex = 0;
    int scrollX = 0;  // pixels the report view is scrolled to the left
    // Row the selection last settled on, or -1. Inserting and deleting rows shift it, and sorting
    // sets it anew.
    int selectionMark = -1;
    bool focused = false;

    int Count() const { return static_cast<int>(rows.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }

    int HeaderHeight(const Window& w) const { return (w.style & LVS_NOCOLUMNHEADER) ? 0 : kHeader; }
    // Without a usable small image list this is 0, and labels then start directly at the indent.
    int IconWidth() const {
        int cx = 0, cy = 0;
        return ImageListSize(images[LVSIL_SMALL], cx, cy) ? cx : 0;
    }
    // The larger of the text height plus 4 and the icon height plus 1, so icons 32 pixels high
    // make rows of at least 33. Rows share one height, which is what lets row positions be found
    // by multiplication.
    int RowHeight() const {
        int cx = 0, cy = 0;
        int icon = ImageListSize(images[LVSIL_SMALL], cx, cy) ? cy + 1 : 0;
        return std::max(DialogBaseUnitY + 4, icon);
    }
    int TotalWidth() const {
        int s = 0;
        for (const Column& c : columns) s += c.width;
        return s;
    }
    // A report view whose columns are wider than it shows a horizontal
    // scroll bar at its bottom (unless LVS_NOSCROLL) and scrolls sideways.
    bool HasHScroll(const Window& w) const {
        if ((w.style & LVS_TYPEMASK) != LVS_REPORT || (w.style & LVS_NOSCROLL)) return false;
        return TotalWidth() > static_cast<int>(ClientRectOf(w).right);
    }
    int HScrollHeight(const Window& w) const { return HasHScroll(w) ? GetSystemMetrics(SM_CYHSCROLL) : 0; }
    // Columns 300 wide in a client area of 200 can scroll by 100. Without a scroll bar the limit
    // is 0, even if the columns are wider.
    int MaxScrollX(const Window& w) const {
        return HasHScroll(w) ? std::max(0, TotalWidth() - static_cast<int>(ClientRectOf(w).right)) : 0;
    }
    // Also called with the current position after a column changes, because narrower columns lower
    // the limit and could leave the view beyond it.
    void ScrollTo(const Window& w, int x) { scrollX = std::clamp(x, 0, MaxScrollX(w)); }
    // Counts whole rows between the header and the scroll bar: a client height of 200 with a
    // header of 20 and rows of 17 holds 10. A very low control gives 0, so callers that step by
    // pages raise it to 1.
    int PerPage(const Window& w) const {
        RECT c = ClientRectOf(w);
        int h = static_cast<int>(c.bottom) - HeaderHeight(w) - HScrollHeight(w);
        return std::max(0, h / RowHeight());
    }

    // Item rectangles in client coordinates, as LVM_GETITEMRECT gives them.
    RECT ItemRect(const Window& w, int i, int code) const {
        // Rows above topIndex get a top smaller than the header height, or negative. The index has
        // to be valid, since the row is read for its indent.
        int top = HeaderHeight(w) + (i - topIndex) * RowHeight();
        const int x0 = -scrollX;
        int col0 = x0 + (columns.empty() ? 0 : columns[0].width);
        // The indent is counted in icon widths, so it has no effect without small images.
        int indent = x0 + rows[static_cast<size_t>(i)].indent * IconWidth();
        RECT bounds{x0, top, std::max(x0 + TotalWidth(), col0), top + RowHeight()};
        RECT icon{indent, top, indent + IconWidth(), top + RowHeight()};
        LONG iconRight = icon.right;
        // The label runs from the icon to the end of the first column and shrinks to no width when
        // the icon reaches past it. With columns of 100 and 50, an icon of 16, indent 1 and no
        // scrolling, the icon spans 16 to 32, the label 32 to 100 and the bounds 0 to 150.
        RECT label{iconRight, top, col0 > iconRight ? col0 : iconRight, top + RowHeight()};
        switch (code) {
        case LVIR_ICON: return icon;
        case LVIR_LABEL: return label;
        // With full-row selection the highlight covers the columns' whole width; otherwise it
        // covers the icon and the label.
        case LVIR_SELECTBOUNDS:
            if (exStyle & LVS_EX_FULLROWSELECT) return bounds;
            return RECT{icon.left, top, label.right, top + RowHeight()};
        default: return bounds;
        }
    }

    void Describe(HWND hwnd, WindowView& v) const override {
        WindowPtr w = Find(hwnd);
        v.kind = ControlKind::ListView;
        for (const Column& c : columns) v.columns.push_back(ColumnView{c.text, c.width, c.fmt});
        for (const Row& r : rows) {
            RowView rv;
            // A list without columns still reports the first text of its rows.
            if (columns.empty()) {
                rv.cells.push_back(r.Cell(0));
            } else {
                // Cells are handed over in column order, picked by sub-item number, so the
                // receiver can pair them with v.columns by position.
                for (const Column& c : columns) rv.cells.push_back(r.Cell(c.subItem));
            }
            rv.state = r.state;
            rv.image = r.image;
            rv.param = r.param;
            v.rows.push_back(std::move(rv));
        }
        v.smallImages = images[LVSIL_SMALL];
        v.normalImages = images[LVSIL_NORMAL];
        v.stateImages = images[LVSIL_STATE];
        v.bkColor = bk;
        v.textColor = text;
        v.textBkColor = textBk;
        v.listViewExStyle = exStyle;
        v.topIndex = topIndex;
        v.scrollX = scrollX;
        v.rowHeight = RowHeight();
        v.headerHeight = w ? HeaderHeight(*w) : 0;
        // This is the selection mark, not the focused row; focus and selection are found in the
        // state of the rows.
        v.curSel = selectionMark;
    }

    int OwnerDraw(HWND hwnd, HDC dc) override {
        WindowPtr w = Find(hwnd);
        // Owner drawing applies to the report view alone. The view mode is a value within
        // LVS_TYPEMASK, so it is compared as a whole, not tested as a bit.
        if (!w || !(w->style & LVS_OWNERDRAWFIXED) || (w->style & LVS_TYPEMASK) != LVS_REPORT || !w->parent) return 0;
        RECT c = ClientRectOf(*w);
        int sent = 0;
        for (int i = topIndex; i < Count(); ++i) {
            RECT r = ItemRect(*w, i, LVIR_BOUNDS);
            // Rows that begin beneath the horizontal scroll bar are not sent; one that is partly
            // covered by it still is.
            if (r.top >= c.bottom - HScrollHeight(*w)) break;
            const Row& row = rows[static_cast<size_t>(i)];
            DRAWITEMSTRUCT dis{};
            dis.CtlType = 102;  // ODT_LISTVIEW
            dis.CtlID = static_cast<UINT>(w->id);
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ((row.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                            ((focused && (row.state & LVIS_FOCUSED)) ? ODS_FOCUS : 0) |
                            ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = r;
            dis.itemData = static_cast<ULONG_PTR>(row.param);
            Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
            ++sent;
        }
        return sent;
    }
};

// One state change of one row with LVN_ITEMCHANGING / LVN_ITEMCHANGED;
// false when the parent refused it.
bool ChangeState(HWND hwnd, ListViewData& d, int i, UINT state, UINT mask) {
    if (!d.Valid(i)) return false;
    UINT old = d.rows[static_cast<size_t>(i)].state;
    // Bits outside the mask keep their value. A row that is focused and selected (3), changed with
    // state 0 and mask LVIS_FOCUSED (1), ends up selected (2).
    UINT now = (old & ~mask) | (state & mask);
    // Nothing to change counts as success, and the parent hears nothing.
    if (now == old) return true;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = d.rows[static_cast<size_t>(i)].param;
    // Any answer other than 0 is a refusal, and the row has not been touched yet.
    if (NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGING)) return false;
    // While handling the notification the parent may have destroyed the control or deleted rows,
    // so both are checked before the new state is written.
    auto* again = DataOf<ListViewData>(hwnd);
    if (again != &d || !d.Valid(i)) return false;
    d.rows[static_cast<size_t>(i)].state = now;
    Invalidate(hwnd);
    NMLISTVIEW done = nm;
    NotifyParent(hwnd, done.hdr, LVN_ITEMCHANGED);
    return true;
}

// Sets a state, keeping the focus on one row and, with LVS_SINGLESEL, the
// selection on one row: the other rows lose those states first.
bool SetState(HWND hwnd, const Window& w, ListViewData& d, int i, UINT state, UINT mask) {
    // Index -1 addresses all rows. Focus cannot be given to all of them, nor selection with
    // LVS_SINGLESEL, so those bits are dropped from the mask; clearing them everywhere still
    // works.
    if (i == -1) {
        UINT m = mask;
        if (state & LVIS_FOCUSED) m &= ~static_cast<UINT>(LVIS_FOCUSED);
        if ((state & LVIS_SELECTED) && (w.style & LVS_SINGLESEL)) m &= ~static_cast<UINT>(LVIS_SELECTED);
        for (int k = 0; k < d.Count(); ++k) ChangeState(hwnd, d, k, state, m);
        return true;
    }
    if (!d.Valid(i)) return false;
    // Collects the states that are being set and that one row alone may hold. Clearing a state, or
    // selecting in a list with multiple selection, leaves the other rows as they are.
    UINT exclusive = 0;
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) exclusive |= LVIS_FOCUSED;
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (w.style & LVS_SINGLESEL)) exclusive |= LVIS_SELECTED;
    if (exclusive) {
        for (int k = 0; k < d.Count(); ++k) {
            if (k == i) continue;
            // Rows without such a state are skipped, so the parent gets notifications just for
            // rows that lose something.
            UINT bits = d.rows[static_cast<size_t>(k)].state & exclusive;
            if (bits) ChangeState(hwnd, d, k, 0, bits);
        }
    }
    bool ok = ChangeState(hwnd, d, i, state, mask);
    // The mark follows a selection that was set and accepted; deselecting a row leaves it where it
    // was.
    if (ok && (state & mask & LVIS_SELECTED)) d.selectionMark = i;
    return ok;
}

// A row matches when it has all the wanted states; with none wanted, any row does. The start row
// itself is not considered, and -1 is the answer when nothing is found.
int NextItem(const ListViewData& d, int start, UINT flags) {
    UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    auto match = [&](int i) { return (d.rows[static_cast<size_t>(i)].state & want) == want; };
    if (flags & LVNI_ABOVE) {
        // A start beyond the end begins at the last row. A start of 0 or -1 has nothing above it
        // and finds nothing.
        for (int i = std::min(start, d.Count()) - 1; i >= 0; --i)
            if (match(i)) return i;
        return -1;
    }
    // Rows in a report view have no neighbours to the left or right.
    if (flags & (LVNI_TOLEFT | LVNI_TORIGHT)) return -1;
    for (int i = start < 0 ? 0 : start + 1; i < d.Count(); ++i)
        if (match(i)) return i;
    return -1;
}

// Scrolls no further than needed and leaves repainting to the caller. With 10 rows per page and
// topIndex 0, showing row 12 gives topIndex 3, which makes it the last row in view.
void EnsureVisible(const Window& w, ListViewData& d, int i) {
    if (!d.Valid(i)) return;
    int per = std::max(1, d.PerPage(w));
    if (i < d.topIndex) d.topIndex = i;
    else if (i >= d.topIndex + per) d.topIndex = i - per + 1;
}

// A merge sort that stays within bounds whatever the comparison answers.
void SortRows(std::vector<Row>& rows, PFNLVCOMPARE cmp, LPARAM lp) {
    size_t n = rows.size();
    std::vector<Row> tmp(n);
    // Merges runs of 1, 2, 4 and more rows from the bottom up. With five rows and a width of 2,
    // the last run is row 4 alone with an empty partner, and it is simply carried over.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi) {
                // The right-hand row goes first only when it is strictly smaller, so rows that
                // compare equal keep their order. The comparison receives the params of the rows,
                // not their indices.
                if (cmp(rows[b].param, rows[a].param, lp) < 0) tmp[k++] = std::move(rows[b++]);
                else tmp[k++] = std::move(rows[a++]);
            }
            while (a < mid) tmp[k++] = std::move(rows[a++]);
            while (b < hi) tmp[k++] = std::move(rows[b++]);
        }
        // A pass moves each row into tmp, so after the swap rows holds the merged result and tmp
        // serves as scratch space again.
        rows.swap(tmp);
    }
}

std::u16string TextOf(LPCWSTR s) {
    // LPSTR_TEXTCALLBACKW is a marker value and not an address that can be read, so it has to be
    // caught before the conversion. It is stored as an empty text.
    if (!s || s == LPSTR_TEXTCALLBACKW) return std::u16string();
    return FromW(s);
}

// Answers the row's final position, or -1. The position can differ from iItem, because that is
// clamped to the list and ignored when a sorting style is set.
int Insert(HWND hwnd, const Window& w, ListViewData& d, const LVITEMW* it) {
    // This message creates whole rows; texts of sub-items are set afterwards.
    if (!it || it->iSubItem != 0) return -1;
    if (d.rows.size() >= 1000000) return -1;
    Row r;
    // Room for a cell per column, which the sub-item texts usually fill next.
    r.cells.reserve(std::max<size_t>(1, d.columns.size()));
    if (it->mask & LVIF_TEXT) r.SetCell(0, TextOf(it->pszText));
    if (it->mask & LVIF_IMAGE) r.image = it->iImage;
    if (it->mask & LVIF_PARAM) r.param = it->lParam;
    // The initial state is stored directly, without LVN_ITEMCHANGING, and without taking focus or
    // selection from other rows.
    if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
    if (it->mask & LVIF_INDENT) r.indent = std::max(0, it->iIndent);
    int pos = std::clamp(it->iItem, 0, d.Count());
    if (w.style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        bool desc = (w.style & LVS_SORTDESCENDING) != 0;
        pos = d.Count();
        for (int i = 0; i < d.Count(); ++i) {
            int c = CompareNoCase(r.Cell(0), d.rows[static_cast<size_t>(i)].Cell(0));
            // Stops at the first row that belongs strictly after the new one, so equal texts stay
            // in the order of insertion. Adding b to an ascending a, c stops at c and gives
            // position 1.
            if (desc ? c > 0 : c < 0) {
                pos = i;
                break;
            }
        }
    }
    d.rows.insert(d.rows.begin() + pos, std::move(r));
    // Keeps the mark on its row; -1 is below any position and stays.
    if (d.selectionMark >= pos) ++d.selectionMark;
    Dirty(hwnd, w);
    NMLISTVIEW nm{};
    nm.iItem = pos;
    nm.lParam = d.rows[static_cast<size_t>(pos)].param;
    // Sent once the row is in place. The list's data is not touched after this call, so the parent
    // may alter the list while handling it.
    NotifyFrom(hwnd, w, nm.hdr, LVN_INSERTITEM);
    return pos;
}

bool DeleteRow(HWND hwnd, ListViewData& d, int i, bool notify) {
    if (!d.Valid(i)) return false;
    if (notify) {
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = d.rows[static_cast<size_t>(i)].param;
        // Sent while the row still exists, so the parent can query it and release what its param
        // refers to.
        NotifyParent(hwnd, nm.hdr, LVN_DELETEITEM);
        // The parent may have removed rows or the control itself in the meantime; the erase needs
        // an index that is still valid.
        if (DataOf<ListViewData>(hwnd) != &d || !d.Valid(i)) return false;
    }
    d.rows.erase(d.rows.begin() + i);
    if (d.selectionMark == i) d.selectionMark = -1;
    else if (d.selectionMark > i) --d.selectionMark;
    // Deleting at the end can leave topIndex beyond the last row. With topIndex 9, deleting one of
    // ten rows moves it to 8, and an empty list ends at 0.
    if (d.topIndex > 0 && d.topIndex >= d.Count()) d.topIndex = std::max(0, d.Count() - 1);
    Invalidate(hwnd);
    return true;
}

void SendActivate(HWND hwnd, int code, int item, const ListViewData& d) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = 0;
    // A click beside the rows comes with item -1; state and param then stay 0.
    if (d.Valid(item)) {
        nm.uNewState = d.rows[static_cast<size_t>(item)].state;
        nm.lParam = d.rows[static_cast<size_t>(item)].param;
    }
    NotifyParent(hwnd, nm.hdr, code);
}

// Makes one row the sole focused and selected one, as a plain click or arrow key does, even in a
// list that allows multiple selection. The other rows are cleared first, so two rows do not hold
// the focus at once.
bool MoveFocus(HWND hwnd, const Window& w, ListViewData& d, int to) {
    if (!d.Valid(to)) return false;
    for (int k = 0; k < d.Count(); ++k) {
        if (k == to) continue;
        UINT bits = d.rows[static_cast<size_t>(k)].state & (LVIS_SELECTED | LVIS_FOCUSED);
        if (bits) ChangeState(hwnd, d, k, 0, bits);
    }
    ChangeState(hwnd, d, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Unlike in SetState, the mark moves here whether or not the parent accepted the change.
    d.selectionMark = to;
    EnsureVisible(w, d, to);
    return true;
}

}  // namespace

std::unique_ptr<ControlData> MakeListViewData() { return std::make_unique<ListViewData>(); }

// Index -1 stands for a click beside the rows: it clears the selection and leaves the focused row
// alone. Other invalid indices fail with ERROR_INVALID_INDEX.
bool ListViewUserClick(HWND lv, int index, bool doubleClick) {
    WindowPtr w = Find(lv);
    auto* d = DataOf<ListViewData>(lv);
    if (!w || !d || (index != -1 && !d->Valid(index))) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    if (GetFocus() != lv) SetFocus(lv);
    // Setting the focus sends notifications to the parent, which may destroy the control, so the
    // data fetched earlier may be stale.
    d = DataOf<ListViewData>(lv);
    if (!d) return false;
    if (index >= 0) {
        MoveFocus(lv, *w, *d, index);
    } else {
        for (int k = 0; k < d->Count(); ++k)
            if (d->rows[static_cast<size_t>(k)].state & LVIS_SELECTED) ChangeState(lv, *d, k, 0, LVIS_SELECTED);
    }
    // The click has been carried out even if the parent destroyed the list during it, so this
    // still counts as success; there is just nobody left to notify from.
    if (!Find(lv)) return true;
    SendActivate(lv, NM_CLICK, index, *d);
    if (doubleClick && Find(lv)) {
        SendActivate(lv, NM_DBLCLK, index, *d);
        // Activation needs a row, so a double click beside the rows ends with NM_DBLCLK.
        if (index >= 0 && Find(lv)) SendActivate(lv, LVN_ITEMACTIVATE, index, *d);
    }
    return true;
}

bool ListViewUserColumnClick(HWND lv, int column) {
    WindowPtr w = Find(lv);
    auto* d = DataOf<ListViewData>(lv);
    if (!w || !d || column < 0 || column >= static_cast<int>(d->columns.size()) ||
        (w->style & (LVS_NOSORTHEADER | LVS_NOCOLUMNHEADER))) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    // The list does not sort itself on a header click; the parent learns the column's position and
    // may answer with LVM_SORTITEMS. iItem is -1 because no row is involved.
    NMLISTVIEW nm{};
    nm.iItem = -1;
    nm.iSubItem = column;
    NotifyParent(lv, nm.hdr, LVN_COLUMNCLICK);
    return true;
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    // Takes the data from the window record just found, which saves a second lookup for each
    // message.
    auto* d = w ? DataAs<ListViewData>(w->data.get()) : nullptr;
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    int idx = static_cast<int>(wp);
    switch (msg) {
    case LVM_GETBKCOLOR: return d->bk;
    case LVM_SETBKCOLOR: d->bk = static_cast<COLORREF>(lp); Dirty(hwnd, *w); return TRUE;
    case LVM_GETTEXTCOLOR: return d->text;
    case LVM_SETTEXTCOLOR: d->text = static_cast<COLORREF>(lp); Dirty(hwnd, *w); return TRUE;
    case LVM_GETTEXTBKCOLOR: return d->textBk;
    case LVM_SETTEXTBKCOLOR: d->textBk = static_cast<COLORREF>(lp); Dirty(hwnd, *w); return TRUE;
    case LVM_GETIMAGELIST: return (wp <= LVSIL_STATE) ? reinterpret_cast<LRESULT>(d->images[wp]) : 0;
    case LVM_SETIMAGELIST: {
        // wParam is unsigned, so this one comparison keeps the index within the three slots.
        if (wp > LVSIL_STATE) return 0;
        // The previous list is handed back to the caller and not destroyed here.
        HIMAGELIST old = d->images[wp];
        d->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
        Dirty(hwnd, *w);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return d->Count();
    // Rows come into being through LVM_INSERTITEMW alone, so the count is accepted as a hint
    // without effect.
    case LVM_SETITEMCOUNT: return TRUE;
    case LVM_INSERTITEMW: return Insert(hwnd, *w, *d, reinterpret_cast<const LVITEMW*>(lp));
    case LVM_DELETEITEM: return DeleteRow(hwnd, *d, idx, true) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // An answer other than 0 tells the list to skip the LVN_DELETEITEM for single rows.
        bool quiet = NotifyParent(hwnd, nm.hdr, LVN_DELETEALLITEMS) != 0;
        if (DataOf<ListViewData>(hwnd) != d) return TRUE;
        if (!quiet) {
            // The rows stay in place during the loop, so the parent can still read them; they are
            // cleared together afterwards.
            for (int i = d->Count() - 1; i >= 0; --i) {
                NMLISTVIEW one{};
                one.iItem = i;
                one.lParam = d->rows[static_cast<size_t>(i)].param;
                NotifyParent(hwnd, one.hdr, LVN_DELETEITEM);
                if (DataOf<ListViewData>(hwnd) != d) return TRUE;
                // The parent may delete rows while it is notified. If 3 rows are left when i is 7,
                // i becomes 3 and the loop's decrement goes on with row 2, the last one.
                i = std::min(i, d->Count());
            }
        }
        d->rows.clear();
        d->topIndex = 0;
        d->selectionMark = -1;
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_GETITEMW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        if (!it || !d->Valid(it->iItem) || it->iSubItem < 0) return FALSE;
        const Row& r = d->rows[static_cast<size_t>(it->iItem)];
        if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0)
            CopyOut(r.Cell(it->iSubItem), it->pszText, it->cchTextMax);
        // Images belong to the row, so a sub-item reports none.
        if (it->mask & LVIF_IMAGE) it->iImage = it->iSubItem == 0 ? r.image : -1;
        if (it->mask & LVIF_PARAM) it->lParam = r.param;
        if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
        if (it->mask & LVIF_INDENT) it->iIndent = r.indent;
        return TRUE;
    }
    case LVM_SETITEMW: {
        auto* it = reinterpret_cast<const LVITEMW*>(lp);
        if (!it || !d->Valid(it->iItem) || it->iSubItem < 0) return FALSE;
        Row& r = d->rows[static_cast<size_t>(it->iItem)];
        if (it->mask & LVIF_TEXT) r.SetCell(it->iSubItem, TextOf(it->pszText));
        // For a sub-item other than 0 only the text is taken over; the remaining fields describe
        // the row as a whole.
        if (it->iSubItem == 0) {
            if (it->mask & LVIF_IMAGE) r.image = it->iImage;
            if (it->mask & LVIF_PARAM) r.param = it->lParam;
            if (it->mask & LVIF_INDENT) r.indent = std::max(0, it->iIndent);
            // Comes last because it notifies the parent, which may change the rows; the reference
            // r is not used after it.
            if (it->mask & LVIF_STATE) SetState(hwnd, *w, *d, it->iItem, it->state, it->stateMask);
        }
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_SETITEMTEXTW: {
        auto* it = reinterpret_cast<const LVITEMW*>(lp);
        if (!it || !d->Valid(idx) || it->iSubItem < 0) return FALSE;
        d->rows[static_cast<size_t>(idx)].SetCell(it->iSubItem, TextOf(it->pszText));
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        if (!it || !d->Valid(idx) || !it->pszText || it->cchTextMax <= 0) return 0;
        return CopyOut(d->rows[static_cast<size_t>(idx)].Cell(it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<const LVITEMW*>(lp);
        if (!it) return FALSE;
        // Index -1 is passed on and reaches all rows.
        return SetState(hwnd, *w, *d, idx, it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: return d->Valid(idx) ? (d->rows[static_cast<size_t>(idx)].state & static_cast<UINT>(lp)) : 0;
    case LVM_GETNEXTITEM: return NextItem(*d, idx, static_cast<UINT>(LOWORD(lp)));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(d->rows.begin(), d->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return d->selectionMark;
    case LVM_SETSELECTIONMARK: {
        int old = d->selectionMark;
        d->selectionMark = static_cast<int>(lp);
        return old;
    }
    case LVM_ENSUREVISIBLE:
        if (!d->Valid(idx)) return FALSE;
        EnsureVisible(*w, *d, idx);
        Dirty(hwnd, *w);
        return TRUE;
    case LVM_GETTOPINDEX: return d->topIndex;
    case LVM_GETCOUNTPERPAGE: return d->PerPage(*w);
    case LVM_SCROLL: {
        // The vertical distance comes in pixels but the list scrolls by whole rows, so the
        // remainder is dropped: 40 pixels at a row height of 17 scroll 2 rows. The horizontal
        // distance is applied in pixels.
        int rowsBy = static_cast<int>(lp) / d->RowHeight();
        d->topIndex = std::clamp(d->topIndex + rowsBy, 0, std::max(0, d->Count() - 1));
        d->ScrollTo(*w, d->scrollX + static_cast<int>(wp));
        Dirty(hwnd, *w);
        return TRUE;
    }
    case WM_HSCROLL: {
        // The list's own horizontal scroll bar: a line is a few characters,
        // a page the list's width.
        const int line = 4 * DialogBaseUnitX, page = std::max(1, static_cast<int>(ClientRectOf(*w).right) - line);
        int x = d->scrollX;
        switch (LOWORD(wp)) {
        case SB_LINELEFT: x -= line; break;
        case SB_LINERIGHT: x += line; break;
        case SB_PAGELEFT: x -= page; break;
        case SB_PAGERIGHT: x += page; break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = d->MaxScrollX(*w); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: x = static_cast<int>(HIWORD(wp)); break;
        default: return 0;
        }
        // The cases above may step outside the range, such as a line to the left from 0; the clamp
        // in ScrollTo brings the position back.
        d->ScrollTo(*w, x);
        Dirty(hwnd, *w);
        return 0;
    }
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        // On input, the left member of the rectangle holds the LVIR_ code of the wanted part; the
        // result then overwrites it.
        if (!r || !d->Valid(idx)) return FALSE;
        *r = d->ItemRect(*w, idx, r->left);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!r || !d->Valid(idx)) return FALSE;
        // The caller passes the sub-item in top and the LVIR_ code in left. Both are read before
        // the rectangle is overwritten.
        int sub = r->top, code = r->left;
        if (sub == 0) {
            *r = d->ItemRect(*w, idx, code == LVIR_BOUNDS ? LVIR_BOUNDS : code);
            return TRUE;
        }
        if (sub < 0 || sub >= static_cast<int>(d->columns.size())) return FALSE;
        RECT b = d->ItemRect(*w, idx, LVIR_BOUNDS);
        // Starts at the scrolled left edge and adds the widths of the columns before this one.
        // With widths 100, 50 and 80 and scrollX 20, sub-item 2 spans 130 to 210.
        int x = -d->scrollX;
        for (int c = 0; c < sub; ++c) x += d->columns[static_cast<size_t>(c)].width;
        *r = RECT{x, b.top, x + d->columns[static_cast<size_t>(sub)].width, b.bottom};
        return TRUE;
    }
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(lp);
        if (!p || !d->Valid(idx)) return FALSE;
        RECT b = d->ItemRect(*w, idx, LVIR_BOUNDS);
        *p = POINT{b.left, b.top};
        return TRUE;
    }
    case LVM_HITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
        if (!ht) return -1;
        // Filled in as a miss first, so the early returns below leave a complete answer.
        ht->iItem = -1;
        ht->iSubItem = 0;
        ht->flags = LVHT_NOWHERE;
        int y = ht->pt.y - d->HeaderHeight(*w);
        // The columns are measured in unscrolled coordinates, so the scroll offset is added back.
        // The test against the left edge uses the client coordinate instead.
        const int x = ht->pt.x + d->scrollX;
        if (y < 0 || ht->pt.y >= static_cast<int>(ClientRectOf(*w).bottom) - d->HScrollHeight(*w) || ht->pt.x < 0 ||
            x >= std::max(d->TotalWidth(), 1))
            return -1;
        // With a header of 20, rows of 17 and topIndex 5, a point at y 60 lies 40 below the
        // header, which is two full rows down and gives row 7.
        int i = d->topIndex + y / d->RowHeight();
        if (!d->Valid(i)) return -1;
        ht->iItem = i;
        ht->flags = x < d->IconWidth() ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        return i;
    }
    case LVM_INSERTCOLUMNW: {
        auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
        if (!c || idx < 0 || d->columns.size() >= 4096) return -1;
        Column col;
        int pos = std::min(idx, static_cast<int>(d->columns.size()));
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
        if (c->mask & LVCF_TEXT) col.text = TextOf(c->pszText);
        // Without an explicit sub-item the column shows the cell numbered like its insert
        // position.
        col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : pos;
        if (c->mask & LVCF_IMAGE) col.image = c->iImage;
        col.order = (c->mask & LVCF_ORDER) ? c->iOrder : pos;
        if (pos == 0) col.fmt = (col.fmt & ~3) | LVCFMT_LEFT;  // the first column is always left-aligned
        // The cells of the rows are not moved. They are tied to sub-item numbers, so the columns
        // that shift to the right go on showing their own texts.
        d->columns.insert(d->columns.begin() + pos, std::move(col));
        d->ScrollTo(*w, d->scrollX);
        Dirty(hwnd, *w);
        return pos;
    }
    case LVM_DELETECOLUMN:
        if (idx < 0 || idx >= static_cast<int>(d->columns.size())) return FALSE;
        // The texts stay in the rows, and a later column with the same sub-item number shows them
        // again.
        d->columns.erase(d->columns.begin() + idx);
        d->ScrollTo(*w, d->scrollX);
        Dirty(hwnd, *w);
        return TRUE;
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
        if (!c || idx < 0 || idx >= static_cast<int>(d->columns.size())) return FALSE;
        const Column& col = d->columns[static_cast<size_t>(idx)];
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) CopyOut(col.text, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
        if (c->mask & LVCF_IMAGE) c->iImage = col.image;
        if (c->mask & LVCF_ORDER) c->iOrder = col.order;
        return TRUE;
    }
    case LVM_SETCOLUMNW: {
        auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
        if (!c || idx < 0 || idx >= static_cast<int>(d->columns.size())) return FALSE;
        Column& col = d->columns[static_cast<size_t>(idx)];
        // Keeps the rule from inserting: clearing the two alignment bits makes the first column
        // left-aligned, whatever was asked for.
        if (c->mask & LVCF_FMT) col.fmt = idx == 0 ? (c->fmt & ~3) : c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
        if (c->mask & LVCF_TEXT) col.text = TextOf(c->pszText);
        if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
        if (c->mask & LVCF_IMAGE) col.image = c->iImage;
        if (c->mask & LVCF_ORDER) col.order = c->iOrder;
        d->ScrollTo(*w, d->scrollX);
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        if (idx < 0 || idx >= static_cast<int>(d->columns.size())) return 0;
        return d->columns[static_cast<size_t>(idx)].width;
    case LVM_SETCOLUMNWIDTH: {
        if (idx < 0 || idx >= static_cast<int>(d->columns.size())) return FALSE;
        Column& col = d->columns[static_cast<size_t>(idx)];
        // The width is a signed 16-bit value in the low word. Without the cast to short, the
        // negative LVSCW_ codes would read as widths around 65535.
        int cx = static_cast<int>(static_cast<short>(LOWORD(lp)));
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            // Both codes fit the widest cell plus 12 pixels; LVSCW_AUTOSIZE_USEHEADER counts the
            // header text as well.
            int best = cx == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(col.text) + 12 : 0;
            for (const Row& r : d->rows) best = std::max(best, TextWidth(r.Cell(col.subItem)) + 12);
            // The first column also has to hold the small icon in front of its text.
            if (idx == 0) best += d->IconWidth();
            // For the last column this code also fills the space left over: with a client width of
            // 400 and other columns of 250, it becomes at least 150 wide.
            if (cx == LVSCW_AUTOSIZE_USEHEADER && idx + 1 == static_cast<int>(d->columns.size())) {
                int others = d->TotalWidth() - col.width;
                best = std::max(best, static_cast<int>(ClientRectOf(*w).right) - others);
            }
            cx = best;
        }
        col.width = std::max(0, cx);
        d->ScrollTo(*w, d->scrollX);
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_GETHEADER: return 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = d->exStyle;
        // A mask of 0 stands for all bits, so lParam replaces the whole style. Otherwise bits
        // outside the mask stay as they are.
        DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
        d->exStyle = (d->exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
        Dirty(hwnd, *w);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return d->exStyle;
    case LVM_SORTITEMS: {
        auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
        if (!cmp) return FALSE;
        SortRows(d->rows, cmp, static_cast<LPARAM>(wp));
        // The comparison is the caller's own function and may have done anything to the window, so
        // the data is fetched again.
        d = DataOf<ListViewData>(hwnd);
        if (!d) return TRUE;
        // The old index may now belong to a different row, so the mark is set to the first
        // selected row, or to -1 if none is.
        d->selectionMark = -1;
        for (int i = 0; i < d->Count(); ++i)
            if (d->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) {
                d->selectionMark = i;
                break;
            }
        Dirty(hwnd, *w);
        return TRUE;
    }
    case LVM_FINDITEMW: {
        auto* fi = reinterpret_cast<const LVFINDINFOW*>(lp);
        if (!fi || d->Count() == 0) return -1;
        std::u16string key = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) ? FromW(fi->psz) : std::u16string();
        int n = d->Count();
        int from = (idx < 0 || idx >= n) ? 0 : idx + 1;
        // Without wrapping, the search ends at the last row: with 5 rows and a start of 2 it looks
        // at 3 and 4. With LVFI_WRAP it goes on with 0 and 1 and tries the start row last.
        int span = (fi->flags & LVFI_WRAP) ? n : n - from;
        for (int k = 0; k < span; ++k) {
            int i = (from + k) % n;
            const Row& r = d->rows[static_cast<size_t>(i)];
            bool match;
            // When several flags are set, the param takes precedence over the partial text, and
            // that over the exact one.
            if (fi->flags & LVFI_PARAM) match = r.param == fi->lParam;
            else if (fi->flags & LVFI_PARTIAL) match = StartsWithNoCase(r.Cell(0), key);
            else if (fi->flags & LVFI_STRING) match = EqualsNoCase(r.Cell(0), key);
            else match = false;
            if (match) return i;
        }
        return -1;
    }
    case LVM_GETSTRINGWIDTHW: return lp ? TextWidth(FromW(reinterpret_cast<LPCWSTR>(lp))) : 0;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: Dirty(hwnd, *w); return TRUE;
    case WM_KEYDOWN: {
        NMLVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(wp);
        // The parent hears of the key before the list acts on it and may change or destroy the
        // list, so data and row count are read afterwards.
        NotifyParent(hwnd, kd.hdr, LVN_KEYDOWN);
        d = DataOf<ListViewData>(hwnd);
        if (!d || d->Count() == 0) return 0;
        int cur = NextItem(*d, -1, LVNI_FOCUSED);
        // Space toggles the check box of the focused item (the state image
        // of a list with check boxes: 1 clear, 2 checked).
        if (wp == VK_SPACE) {
            if (!(d->exStyle & LVS_EX_CHECKBOXES) || !d->Valid(cur)) return 0;
            const UINT image = d->rows[static_cast<size_t>(cur)].state & LVIS_STATEIMAGEMASK;
            // The state image number is kept from bit 12 of the state upwards, hence the shifts.
            // Anything other than checked, no image included, becomes checked, and the parent can
            // refuse the change.
            ChangeState(hwnd, *d, cur, image == (2u << 12) ? (1u << 12) : (2u << 12),
                        LVIS_STATEIMAGEMASK);
            return 0;
        }
        // At least 1, so the page keys still move in a control too low for a whole row.
        int per = std::max(1, d->PerPage(*w));
        int to;
        switch (wp) {
        // Without a focused row, the arrow and page keys start at row 0. Moves are limited to the
        // first and last row and do not wrap.
        case VK_UP: to = cur < 0 ? 0 : std::max(cur - 1, 0); break;
        case VK_DOWN: to = cur < 0 ? 0 : std::min(cur + 1, d->Count() - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = d->Count() - 1; break;
        case VK_PRIOR: to = cur < 0 ? 0 : std::max(cur - per, 0); break;
        case VK_NEXT: to = cur < 0 ? 0 : std::min(cur + per, d->Count() - 1); break;
        default: return 0;
        }
        MoveFocus(hwnd, *w, *d, to);
        return 0;
    }
    case WM_SETFOCUS: {
        d->focused = true;
        Dirty(hwnd, *w);
        NMHDR h{};
        NotifyParent(hwnd, h, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        d->focused = false;
        Dirty(hwnd, *w);
        NMHDR h{};
        NotifyParent(hwnd, h, NM_KILLFOCUS);
        return 0;
    }
    case WM_NCDESTROY:
        // Without LVS_SHAREIMAGELISTS the list view owns its image lists and destroys them with
        // the window. The slots are emptied so that no handle to a destroyed list remains.
        if (!(w->style & LVS_SHAREIMAGELISTS))
            for (HIMAGELIST& il : d->images) {
                if (il) ImageList_Destroy(il);
                il = nullptr;
            }
        return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_ENABLE: Dirty(hwnd, *w); return 0;
    // Makes a dialog leave the arrow keys and characters to the list instead of using them to move
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Sends WM_DRAWITEM for owner-drawn report views and does nothing otherwise; the
        // surrounding calls mark the window as painted in either case.
        d->OwnerDraw(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
