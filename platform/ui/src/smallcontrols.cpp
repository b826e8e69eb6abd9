// The small controls: up-down ("msctls_updown32") with its buddy, trackbar,
// scroll bar, progress bar and the tab control of property sheets.
#include <algorithm>

#include "internal.h"

namespace rx::ui::detail {

namespace {

// Lower and upper are ends with a direction, not sorted limits: a step up moves toward upper even
// when upper is the smaller number. Code that needs sorted limits goes through Min and Max. The
// base is 10 or 16, as UDM_SETBASE refuses the rest, and it governs both the writing and the
// reading of the buddy's text.
struct UpDownData : ControlData {
    int lower = 100;   // the control's default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int base = 10;
    UINT accelCount = 0;

    int Min() const { return std::min(lower, upper); }
    int Max() const { return std::max(lower, upper); }
    // std::clamp needs its low bound not above its high one, which lower and upper do not promise,
    // so the sorted pair is used.
    int Clamp(int v) const { return std::clamp(v, Min(), Max()); }

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::UpDown;
        v.pos = pos;
        // The ends are passed on unsorted, so with the default range rangeMin is 100 and rangeMax
        // is 0.
        v.rangeMin = lower;
        v.rangeMax = upper;
        v.buddy = buddy;
    }
};

// Builds the text that UpdateBuddy puts in the buddy. Base 16 gives "0x" and upper-case digits
// without padding, so 255 becomes 0xFF; base 10 gets thousands separators unless UDS_NOTHOUSANDS
// is set.
std::u16string Format(const Window& w, const UpDownData& d, int v) {
    if (d.base == 16) {
        static const char16_t digits[] = u"0123456789ABCDEF";
        std::u16string hex;
        // The shift below must run on an unsigned value: it brings in zeros, so the loop ends for
        // negative numbers too. The do loop writes one digit even for 0, giving 0x0.
        unsigned u = static_cast<unsigned>(v);
        do {
            hex.insert(hex.begin(), digits[u & 15]);
            u >>= 4;
        } while (u);
        return u"0x" + hex;
    }
    std::u16string s = FormatInt(v);
    if (!(w.style & UDS_NOTHOUSANDS)) {
        // Skipping the minus sign keeps a comma from landing right after it: -123456 becomes
        // -123,456 and not -,123,456.
        size_t digitsStart = (v < 0) ? 1 : 0;
        // Commas go in from the right, so the places still to be visited do not shift. For 1234567
        // the inserts are at 4 and then at 1, which gives 1,234,567.
        for (size_t i = s.size(); i > digitsStart + 3; i -= 3) s.insert(i - 3, 1, u',');
    }
    return s;
}

// The buddy's text as a number; false when it is no number.
bool Parse(const UpDownData& d, std::u16string text, int& out) {
    // All commas are dropped wherever they stand, so the separators written by Format read back,
    // and so does oddly grouped text such as 1,2,3, which gives 123.
    text.erase(std::remove(text.begin(), text.end(), u','), text.end());
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool neg = false;
    if (i < text.size() && text[i] == u'-') {
        neg = true;
        ++i;
    }
    int base = d.base;
    // The prefix is skipped only when something follows the 0, so a lone "0" still counts as a
    // digit. Hex text without the prefix is accepted as well.
    if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    size_t start = i;
    long long v = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        v = v * base + digit;
        // Checking after each digit keeps the long long from overflowing however long the text is.
        // The largest magnitude accepted is 2147483647, so the negated value fits an int too.
        if (v > 0x7FFFFFFF) return false;
    }
    // At least one digit is required: empty text, blanks, a lone minus sign and a bare 0x all fail
    // here.
    if (i == start) return false;
    while (i < text.size() && text[i] == u' ') ++i;
    // Only blanks may follow the digits, so 12 followed by spaces is read as 12, while 12a in base
    // 10 is refused.
    if (i != text.size()) return false;
    out = static_cast<int>(neg ? -v : v);
    return true;
}

// Writes the position into the buddy's text, but only under UDS_SETBUDDYINT. The buddy is looked
// up each time because its handle is merely remembered here and the window may be gone by now.
void UpdateBuddy(HWND hwnd, const Window& w, const UpDownData& d) {
    if (!(w.style & UDS_SETBUDDYINT) || !d.buddy || !Find(d.buddy)) return;
    std::u16string s = Format(w, d, d.pos);
    // The string is a local, so its pointer holds only for the length of this synchronous send.
    SendMessageW(d.buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

// Takes the position from the buddy's text; false when there is no buddy
// or its text is no number within the range.
bool ReadBuddy(UpDownData& d) {
    if (!d.buddy || !Find(d.buddy)) return false;
    int len = GetWindowTextLengthW(d.buddy);
    // Longer text is refused before a buffer is made for it.
    if (len > 64) return false;
    // One extra place holds the terminator that GetWindowTextW writes; the resize below trims the
    // string to the characters really copied.
    std::u16string t(static_cast<size_t>(len) + 1, u'\0');
    int got = GetWindowTextW(d.buddy, t.data(), len + 1);
    t.resize(static_cast<size_t>(std::max(got, 0)));
    int v;
    // A number outside the range is refused, not clamped, and pos then keeps its last value. With
    // a range of 0 to 100, a typed 150 leaves pos as it was.
    if (!Parse(d, t, v) || v < d.Min() || v > d.Max()) return false;
    d.pos = v;
    return true;
}

// Makes room for the up-down inside the buddy's own rectangle: the buddy gives up a strip as wide
// as the control, and the control takes that strip at the buddy's full height.
void Align(HWND hwnd, Window& w, const UpDownData& d) {
    if (!d.buddy || !(w.style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    WindowPtr b = Find(d.buddy);
    // The two rectangles are worked out from each other, which makes sense only when both windows
    // share a parent and so its coordinates.
    if (!b || b->parent != w.parent) return;
    int width = w.rect.right - w.rect.left;
    RECT br = b->rect;
    // With a control 16 wide and a buddy from 10 to 110, the buddy ends up at 10 to 94 and the
    // control at 94 to 110. The left case mirrors this: control 10 to 26, buddy 26 to 110. If both
    // styles are set, right wins.
    if (w.style & UDS_ALIGNRIGHT) {
        br.right -= width;
        w.rect = RECT{br.right, br.top, br.right + width, br.bottom};
    } else {
        br.left += width;
        w.rect = RECT{br.left - width, br.top, br.left, br.bottom};
    }
    b->rect = br;
    SetDuFromPixels(*b);
    SetDuFromPixels(w);
    Invalidate(hwnd);
    Invalidate(d.buddy);
}

}  // namespace

std::unique_ptr<ControlData> MakeUpDownData() { return std::make_unique<UpDownData>(); }

// Makes one step as a person would, up for a positive direction and down for a negative one; the
// size of direction does not matter. The result tells whether there was a control to step, not
// whether pos moved: a refused step and a step stopped at the end of the range both return true.
bool UpDownUserStep(HWND ud, int direction) {
    WindowPtr w = Find(ud);
    auto* d = DataOf<UpDownData>(ud);
    if (!w || !d || direction == 0) return false;
    // Text typed into the buddy becomes the starting point of the step. If it cannot be used, the
    // step starts from the stored pos.
    ReadBuddy(*d);
    // The sign comes from the order of the ends. With the default 100 down to 0, a step up gives
    // -1, so pos moves toward upper, which is 0.
    int delta = (d->lower <= d->upper ? 1 : -1) * (direction > 0 ? 1 : -1);
    NMUPDOWN nm{};
    nm.iPos = d->pos;
    nm.iDelta = delta;
    if (NotifyParent(ud, nm.hdr, UDN_DELTAPOS)) return true;  // the parent refused the step
    // The parent's handler may have destroyed the control, so the old data pointer must not be
    // used after the notification.
    d = DataOf<UpDownData>(ud);
    if (!d) return true;
    // The sum is taken in a wider type so that a position at the edge of int does not overflow
    // before the limits are checked.
    long long next = static_cast<long long>(d->pos) + delta;
    // With UDS_WRAP a step past one end lands on the other end; without it pos stays at the end.
    // In a range of 0 to 10, a step from 10 to 11 gives 0 or 10.
    if (next > d->Max()) next = (w->style & UDS_WRAP) ? d->Min() : d->Max();
    if (next < d->Min()) next = (w->style & UDS_WRAP) ? d->Max() : d->Min();
    bool changed = next != d->pos;
    d->pos = static_cast<int>(next);
    // The buddy's text is rewritten only on a real change, so a step stopped at the end of the
    // range leaves it as typed.
    if (changed) UpdateBuddy(ud, *w, *d);
    // Setting the buddy's text can run other window procedures, so the control is looked up once
    // more before its parent is told.
    if (!Find(ud) || !w->parent) return true;
    UINT msg = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The scroll message carries only the low 16 bits of the position. A parent with a wider range
    // has to ask with UDM_GETPOS32.
    Send(w->parent, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(d->pos)), reinterpret_cast<LPARAM>(ud));
    return true;
}

// Reports the end of a run of steps. UpDownUserStep does not send this itself, so a caller can
// make several steps and close them with one SB_ENDSCROLL.
void UpDownEndScroll(HWND ud) {
    WindowPtr w = Find(ud);
    auto* d = DataOf<UpDownData>(ud);
    if (!w || !d || !w->parent) return;
    UINT msg = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    Send(w->parent, msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(d->pos)), reinterpret_cast<LPARAM>(ud));
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<UpDownData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        if ((w->style & UDS_AUTOBUDDY) && w->parent) {
            WindowPtr p = Find(w->parent);
            if (p) {
                // The automatic buddy is the sibling just before this control in the parent's
                // child list, so the order of creation decides it. A first child gets no buddy.
                auto it = std::find(p->children.begin(), p->children.end(), hwnd);
                if (it != p->children.end() && it != p->children.begin()) d->buddy = *(it - 1);
            }
            Align(hwnd, *w, *d);
        }
        return 0;
    case UDM_SETRANGE:
        // The 16-bit form has upper in the low word and lower in the high word, and the casts
        // through short keep negative ends. None of the range messages touches pos: it may lie
        // outside the new range until the next set or step brings it back.
        d->upper = static_cast<short>(LOWORD(lp));
        d->lower = static_cast<short>(HIWORD(lp));
        Invalidate(hwnd);
        return 0;
    case UDM_GETRANGE: return MAKELRESULT(static_cast<WORD>(d->upper), static_cast<WORD>(d->lower));
    case UDM_SETRANGE32:
        d->lower = static_cast<int>(wp);
        d->upper = static_cast<int>(lp);
        Invalidate(hwnd);
        return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = d->lower;
        if (lp) *reinterpret_cast<int*>(lp) = d->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = d->pos;
        int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
        // Unlike text read from the buddy, a position set by message is clamped into the range,
        // and the buddy is then rewritten to match.
        d->pos = d->Clamp(v);
        UpdateBuddy(hwnd, *w, *d);
        Invalidate(hwnd);
        return msg == UDM_SETPOS ? static_cast<LRESULT>(static_cast<short>(old)) : old;
    }
    case UDM_GETPOS: {
        bool ok = ReadBuddy(*d);
        // The high word is 1 when the position did not come from the buddy, which includes having
        // no buddy at all; the low word is then the last stored position.
        return MAKELRESULT(static_cast<WORD>(d->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = ReadBuddy(*d);
        if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
        return d->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = d->buddy;
        // A handle that names no window clears the buddy, just as a null one does. The return
        // value is the former buddy.
        d->buddy = (wp && Find(reinterpret_cast<HWND>(wp))) ? reinterpret_cast<HWND>(wp) : nullptr;
        Align(hwnd, *w, *d);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy);
    case UDM_SETBASE: {
        if (wp != 10 && wp != 16) return 0;
        int old = d->base;
        d->base = static_cast<int>(wp);
        // The buddy's text is rewritten at once because it would otherwise still be in the old
        // base: 255 turns into 0xFF.
        UpdateBuddy(hwnd, *w, *d);
        return old;
    }
    case UDM_GETBASE: return d->base;
    case UDM_SETACCEL: d->accelCount = static_cast<UINT>(wp); return TRUE;
    case UDM_GETACCEL: return d->accelCount;
    case WM_KEYDOWN:
        if (wp == VK_UP || wp == VK_RIGHT) UpDownUserStep(hwnd, 1);
        else if (wp == VK_DOWN || wp == VK_LEFT) UpDownUserStep(hwnd, -1);
        return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// ---- trackbar ----------------------------------------------------------------------

namespace {

// Keeps the trackbar's numbers. The tics list holds only the marks placed one by one; the marks at
// min and max are implied and are added by Describe. Until pageSet is true, page follows the
// range.
struct TrackbarData : ControlData {
    int min = 0, max = 100, pos = 0;
    int page = 20, line = 1, ticFreq = 1;
    bool pageSet = false;
    std::vector<int> tics;
    int selStart = 0, selEnd = 0;

    void Describe(HWND hwnd, WindowView& v) const override {
        WindowPtr w = Find(hwnd);
        v.kind = ControlKind::Trackbar;
        v.pos = pos;
        v.rangeMin = min;
        v.rangeMax = max;
        v.pageSize = page;
        v.lineSize = line;
        if (w && !(w->style & TBS_NOTICKS)) {
            v.tics.push_back(min);
            if (w->style & TBS_AUTOTICKS) {
                // The count runs in a wider type so that adding ticFreq near the top of int cannot
                // overflow, and the 4096 limit bounds the list for a huge range. For 0 to 100 at a
                // frequency of 30, this loop adds 30, 60 and 90.
                for (long long t = static_cast<long long>(min) + ticFreq; ticFreq > 0 && t < max && v.tics.size() < 4096;
                     t += ticFreq)
                    v.tics.push_back(static_cast<int>(t));
            } else {
                v.tics.insert(v.tics.end(), tics.begin(), tics.end());
            }
            // A range of a single value has one mark, not the same mark twice.
            if (max != min) v.tics.push_back(max);
        }
    }
};

// Tells the parent of a move through a scroll message. Only the two thumb codes carry the
// position, cut to 16 bits; for the others the high word is zero and the parent has to ask with
// TBM_GETPOS.
void Notify(HWND tb, const Window& w, int code, int pos) {
    if (!w.parent) return;
    UINT msg = (w.style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    WPARAM wp = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? MAKEWPARAM(code, static_cast<WORD>(pos))
                                                                    : static_cast<WPARAM>(code);
    Send(w.parent, msg, wp, reinterpret_cast<LPARAM>(tb));
}

}  // namespace

std::unique_ptr<ControlData> MakeTrackbarData() { return std::make_unique<TrackbarData>(); }

// Plays a whole drag by a person: a track message, the final thumb position and the end of
// tracking, in that order. Each send may destroy the control, hence the lookup before the next
// one.
bool TrackbarUserMove(HWND tb, int pos) {
    WindowPtr w = Find(tb);
    auto* d = DataOf<TrackbarData>(tb);
    if (!w || !d) return false;
    d->pos = std::clamp(pos, d->min, std::max(d->min, d->max));
    Invalidate(tb);
    Notify(tb, *w, TB_THUMBTRACK, d->pos);
    if (!Find(tb)) return true;
    // The parent may have moved the thumb while handling the track message, so the position is
    // read afresh for the final report.
    d = DataOf<TrackbarData>(tb);
    Notify(tb, *w, TB_THUMBPOSITION, d->pos);
    if (!Find(tb)) return true;
    Notify(tb, *w, TB_ENDTRACK, 0);
    return true;
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<TrackbarData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    // Max may lie below min for a while when the two are set by separate messages, and std::clamp
    // needs ordered bounds. With min set to 200 while max is still 100, pos becomes 200.
    auto clampPos = [d] { d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max)); };
    // Until a page size is set by message, it is a fifth of the range and at least 1: a range of 0
    // to 100 gives 20, one of 0 to 3 gives 1.
    auto newRange = [d] {
        if (!d->pageSet) d->page = std::max(1, (d->max - d->min) / 5);
    };
    switch (msg) {
    case TBM_GETPOS: return d->pos;
    case TBM_SETPOS:
        d->pos = static_cast<int>(lp);
        clampPos();
        if (wp) Invalidate(hwnd);
        return 0;
    case TBM_SETRANGE:
        d->min = static_cast<short>(LOWORD(lp));
        d->max = static_cast<short>(HIWORD(lp));
        newRange();
        clampPos();
        if (wp) Invalidate(hwnd);
        return 0;
    case TBM_SETRANGEMIN:
        d->min = static_cast<int>(lp);
        newRange();
        clampPos();
        if (wp) Invalidate(hwnd);
        return 0;
    case TBM_SETRANGEMAX:
        d->max = static_cast<int>(lp);
        newRange();
        clampPos();
        if (wp) Invalidate(hwnd);
        return 0;
    case TBM_GETRANGEMIN: return d->min;
    case TBM_GETRANGEMAX: return d->max;
    case TBM_SETTICFREQ: d->ticFreq = std::max(1, static_cast<int>(wp)); Invalidate(hwnd); return 0;
    case TBM_SETTIC: {
        int t = static_cast<int>(lp);
        // Marks on or beyond the ends are refused, because the end marks are there already.
        if (t <= d->min || t >= d->max || d->tics.size() >= 4096) return FALSE;
        d->tics.push_back(t);
        std::sort(d->tics.begin(), d->tics.end());
        Invalidate(hwnd);
        return TRUE;
    }
    case TBM_GETTIC: return (wp < d->tics.size()) ? d->tics[wp] : -1;
    case TBM_GETNUMTICS: {
        if (w->style & TBS_NOTICKS) return 0;
        if (w->style & TBS_AUTOTICKS) return (d->max - d->min) / std::max(1, d->ticFreq) + 1;
        // The two added are the marks at min and max, which the list does not hold.
        return static_cast<LRESULT>(d->tics.size()) + 2;
    }
    case TBM_CLEARTICS: d->tics.clear(); if (wp) Invalidate(hwnd); return 0;
    case TBM_SETPAGESIZE: {
        int old = d->page;
        d->page = static_cast<int>(lp);
        // From here on, a change of range no longer recomputes the page size.
        d->pageSet = true;
        return old;
    }
    case TBM_GETPAGESIZE: return d->page;
    case TBM_SETLINESIZE: {
        int old = d->line;
        d->line = static_cast<int>(lp);
        return old;
    }
    case TBM_GETLINESIZE: return d->line;
    case TBM_SETSEL:
        d->selStart = static_cast<short>(LOWORD(lp));
        d->selEnd = static_cast<short>(HIWORD(lp));
        if (wp) Invalidate(hwnd);
        return 0;
    case TBM_SETSELSTART: d->selStart = static_cast<int>(lp); return 0;
    case TBM_SETSELEND: d->selEnd = static_cast<int>(lp); return 0;
    case TBM_GETSELSTART: return d->selStart;
    case TBM_GETSELEND: return d->selEnd;
    case TBM_CLEARSEL: d->selStart = d->selEnd = 0; return 0;
    case WM_KEYDOWN: {
        int code;
        int to = d->pos;
        switch (wp) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; to -= d->line; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; to += d->line; break;
        case VK_PRIOR: code = TB_PAGEUP; to -= d->page; break;
        case VK_NEXT: code = TB_PAGEDOWN; to += d->page; break;
        case VK_HOME: code = TB_TOP; to = d->min; break;
        case VK_END: code = TB_BOTTOM; to = d->max; break;
        default: return 0;
        }
        // The target may lie outside the range after a line or page move, so it is clamped before
        // the parent hears of it: a page down from 95 in 0 to 100 stops at 100.
        d->pos = to;
        clampPos();
        Invalidate(hwnd);
        Notify(hwnd, *w, code, d->pos);
        if (Find(hwnd)) Notify(hwnd, *w, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_ENABLE: Invalidate(hwnd); return 0;
    // Asks the dialog for the arrow keys, which would otherwise move the focus between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// ---- scroll bar ----------------------------------------------------------------------

namespace {

// Keeps the scroll bar's state. The page takes part of the range, so pos stops at MaxPos, not at
// max. The trackPos field is kept apart from pos, so a drag can be reported before the parent
// accepts it.
struct ScrollBarData : ControlData {
    int min = 0, max = 100, pos = 0;
    UINT page = 0;
    int trackPos = 0;
    UINT arrows = 0;

    // The last position at which a whole page still fits: with max 100 and a page of 10 it is 91,
    // and without a page it is 100 itself. The result never falls below min, so Clamp always has
    // ordered bounds.
    int MaxPos() const {
        long long m = static_cast<long long>(max) - (page > 0 ? static_cast<long long>(page) - 1 : 0);
        return static_cast<int>(std::max<long long>(m, min));
    }
    int Clamp(int v) const { return std::clamp(v, min, MaxPos()); }

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::ScrollBar;
        v.pos = pos;
        v.rangeMin = min;
        v.rangeMax = max;
        v.pageSize = static_cast<int>(page);
    }
};

}  // namespace

std::unique_ptr<ControlData> MakeScrollBarData() { return std::make_unique<ScrollBarData>(); }

// Gives the place where the bar would put pos, without moving it. For a handle that has no scroll
// bar data, pos comes back unchanged.
int ScrollBarClampedPos(HWND sb, int pos) {
    auto* d = DataOf<ScrollBarData>(sb);
    return d ? d->Clamp(pos) : pos;
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<ScrollBarData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case SBM_SETPOS: {
        int old = d->pos;
        d->pos = d->Clamp(static_cast<int>(wp));
        if (lp) Invalidate(hwnd);
        return old;
    }
    case SBM_GETPOS: return d->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = d->pos;
        int lo = static_cast<int>(wp), hi = static_cast<int>(lp);
        // Ends given in reverse are swapped, which keeps min at or below max as Clamp requires.
        if (lo > hi) std::swap(lo, hi);
        d->min = lo;
        d->max = hi;
        d->pos = d->Clamp(d->pos);
        if (msg == SBM_SETRANGEREDRAW) Invalidate(hwnd);
        return old;
    }
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int*>(wp) = d->min;
        if (lp) *reinterpret_cast<int*>(lp) = d->max;
        return 0;
    case SBM_ENABLE_ARROWS: d->arrows = static_cast<UINT>(wp); return TRUE;
    // The order matters: the range comes first because it limits the page, and the position comes
    // last because both decide how far it may go.
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
        if (!si) return d->pos;
        if (si->fMask & SIF_RANGE) {
            d->min = std::min(si->nMin, si->nMax);
            d->max = std::max(si->nMin, si->nMax);
        }
        if (si->fMask & SIF_PAGE) {
            // Both ends count, so 0 to 100 has 101 places and the page can be at most 101, which
            // leaves 0 as the only position.
            long long range = static_cast<long long>(d->max) - d->min + 1;
            d->page = static_cast<UINT>(std::min<long long>(si->nPage, range));
        }
        if (si->fMask & SIF_POS) d->pos = si->nPos;
        // This runs even without SIF_POS, since a new range or page alone can leave the old
        // position out of bounds.
        d->pos = d->Clamp(d->pos);
        if (wp) Invalidate(hwnd);
        return d->pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lp);
        if (!si) return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = d->min;
            si->nMax = d->max;
        }
        if (si->fMask & SIF_PAGE) si->nPage = d->page;
        if (si->fMask & SIF_POS) si->nPos = d->pos;
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d->trackPos;
        return TRUE;
    }
    // Keys do not move pos here. The control only tells its parent what was asked for, and the
    // parent answers by setting the position, for example with SBM_SETPOS.
    case WM_KEYDOWN: {
        if (!w->parent) return 0;
        int code;
        switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        UINT m = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        Send(w->parent, m, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(hwnd));
        if (Find(hwnd)) Send(w->parent, m, SB_ENDSCROLL, reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_ENABLE: Invalidate(hwnd); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The thumb position of a drag, as the scroll bar reports it while the
// parent has not moved it yet.
void SetTrackPos(HWND sb, int pos) {
    auto* d = DataOf<ScrollBarData>(sb);
    if (d) d->trackPos = d->Clamp(pos);
}

// ---- progress bar ----------------------------------------------------------------------

namespace {

// Keeps the progress bar's numbers. The range messages store min and max in whatever order they
// come, so Clamp guards against max below min, in which case min wins.
struct ProgressData : ControlData {
    int min = 0, max = 100, pos = 0, step = 10;
    COLORREF bar = CLR_DEFAULT;

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::ProgressBar;
        v.pos = pos;
        v.rangeMin = min;
        v.rangeMax = max;
        v.lineSize = step;
    }
    int Clamp(int v) const { return std::clamp(v, min, std::max(min, max)); }
};

}  // namespace

std::unique_ptr<ControlData> MakeProgressData() { return std::make_unique<ProgressData>(); }

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = DataOf<ProgressData>(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case PBM_SETRANGE: {
        LRESULT old = MAKELRESULT(static_cast<WORD>(d->min), static_cast<WORD>(d->max));
        // The words are taken as unsigned here, so this form covers 0 to 65535; negative ends need
        // PBM_SETRANGE32.
        d->min = LOWORD(lp);
        d->max = HIWORD(lp);
        d->pos = d->Clamp(d->pos);
        Invalidate(hwnd);
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(static_cast<WORD>(d->min), static_cast<WORD>(d->max));
        d->min = static_cast<int>(wp);
        d->max = static_cast<int>(lp);
        d->pos = d->Clamp(d->pos);
        Invalidate(hwnd);
        return old;
    }
    case PBM_GETRANGE: {
        auto* r = reinterpret_cast<PBRANGE*>(lp);
        if (r) {
            r->iLow = d->min;
            r->iHigh = d->max;
        }
        // The parameter picks which end is returned, the low one when it is nonzero. The structure
        // is optional and gets both ends.
        return wp ? d->min : d->max;
    }
    case PBM_SETPOS: {
        int old = d->pos;
        d->pos = d->Clamp(static_cast<int>(wp));
        Invalidate(hwnd);
        return old;
    }
    case PBM_DELTAPOS: {
        int old = d->pos;
        // The sum is made in 64 bits and cut to the int range before the narrowing cast, so a huge
        // delta stops at an end of the range and does not wrap to the other side.
        d->pos = d->Clamp(static_cast<int>(std::clamp<long long>(static_cast<long long>(d->pos) + static_cast<int>(wp),
                                                                 INT32_MIN, INT32_MAX)));
        Invalidate(hwnd);
        return old;
    }
    case PBM_SETSTEP: {
        int old = d->step;
        d->step = static_cast<int>(wp);
        return old;
    }
    case PBM_GETSTEP: return d->step;
    case PBM_STEPIT: {
        int old = d->pos;
        long long next = static_cast<long long>(d->pos) + d->step;
        // A step past the end wraps and carries the excess over: in 0 to 100 with a step of 10, 95
        // becomes 5. Landing exactly on max does not wrap, so the bar can show full before the
        // next step takes it to 10. A negative step mirrors this, from 5 to 95. The test for max
        // above min also avoids a division by zero.
        if (next > d->max && d->max > d->min) next = d->min + (next - d->max) % (static_cast<long long>(d->max) - d->min);
        else if (next < d->min && d->max > d->min) next = d->max - (d->min - next) % (static_cast<long long>(d->max) - d->min);
        d->pos = d->Clamp(static_cast<int>(next));
        Invalidate(hwnd);
        return old;
    }
    case PBM_GETPOS: return d->pos;
    case PBM_SETBARCOLOR: {
        COLORREF old = d->bar;
        d->bar = static_cast<COLORREF>(lp);
        Invalidate(hwnd);
        return old;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// ---- tab control ---------------------------------------------------------------------------

namespace {

struct TabItem {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

// The chosen tab is always a valid index, or -1 when there are no tabs. Each message that adds,
// removes or selects tabs has to keep this true.
struct TabData : ControlData {
    std::vector<TabItem> items;
    int curSel = -1;

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::Tab;
        for (size_t i = 0; i < items.size(); ++i)
            v.items.push_back(ListItemView{items[i].text, static_cast<ULONG_PTR>(items[i].param),
                                           static_cast<int>(i) == curSel, 0});
        v.curSel = curSel;
    }
};

}  // namespace

std::unique_ptr<ControlData> MakeTabData() { return std::make_unique<TabData>(); }

// Switches tabs as a person would, asking the parent first with TCN_SELCHANGING and telling it
// afterwards with TCN_SELCHANGE. A nonzero answer to the first keeps the old tab and gives false.
// Choosing the current tab succeeds without any notification.
bool TabUserSelect(HWND tab, int index) {
    auto* d = DataOf<TabData>(tab);
    if (!d || index < 0 || index >= static_cast<int>(d->items.size())) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    if (index == d->curSel) return true;
    NMHDR h{};
    if (NotifyParent(tab, h, TCN_SELCHANGING)) return false;
    // The parent's handler may have removed tabs or the whole control, so both the data and the
    // index are checked again.
    d = DataOf<TabData>(tab);
    if (!d || index >= static_cast<int>(d->items.size())) return false;
    d->curSel = index;
    Invalidate(tab);
    NMHDR h2{};
    NotifyParent(tab, h2, TCN_SELCHANGE);
    return true;
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = DataOf<TabData>(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
    int idx = static_cast<int>(wp);
    int n = static_cast<int>(d->items.size());
    switch (msg) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEMW: {
        auto* it = reinterpret_cast<const TCITEMW*>(lp);
        if (!it || idx < 0) return -1;
        TabItem t;
        if ((it->mask & TCIF_TEXT) && it->pszText) t.text = FromW(it->pszText);
        if (it->mask & TCIF_IMAGE) t.image = it->iImage;
        if (it->mask & TCIF_PARAM) t.param = it->lParam;
        // An index past the end appends the tab; the place really used is returned.
        int pos = std::min(idx, n);
        d->items.insert(d->items.begin() + pos, std::move(t));
        // A tab put in at or before the chosen one pushes it along, so the same tab stays chosen.
        // The first tab put into an empty control becomes the chosen one.
        if (d->curSel >= pos) ++d->curSel;
        if (d->curSel < 0) d->curSel = 0;
        Invalidate(hwnd);
        return pos;
    }
    case TCM_SETITEMW: {
        auto* it = reinterpret_cast<const TCITEMW*>(lp);
        if (!it || idx < 0 || idx >= n) return FALSE;
        TabItem& t = d->items[static_cast<size_t>(idx)];
        // Only the fields named in the mask change; the others keep their values.
        if ((it->mask & TCIF_TEXT) && it->pszText) t.text = FromW(it->pszText);
        if (it->mask & TCIF_IMAGE) t.image = it->iImage;
        if (it->mask & TCIF_PARAM) t.param = it->lParam;
        Invalidate(hwnd);
        return TRUE;
    }
    case TCM_GETITEMW: {
        auto* it = reinterpret_cast<TCITEMW*>(lp);
        if (!it || idx < 0 || idx >= n) return FALSE;
        const TabItem& t = d->items[static_cast<size_t>(idx)];
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) CopyOut(t.text, it->pszText, it->cchTextMax);
        if (it->mask & TCIF_IMAGE) it->iImage = t.image;
        if (it->mask & TCIF_PARAM) it->lParam = t.param;
        return TRUE;
    }
    case TCM_DELETEITEM:
        if (idx < 0 || idx >= n) return FALSE;
        d->items.erase(d->items.begin() + idx);
        // Removing the chosen tab selects the first one left, or none if that was the last.
        // Removing one before it moves the index down, so the same tab stays chosen. The parent
        // gets no notification in either case.
        if (d->curSel == idx) d->curSel = d->items.empty() ? -1 : 0;
        else if (d->curSel > idx) --d->curSel;
        Invalidate(hwnd);
        return TRUE;
    case TCM_DELETEALLITEMS:
        d->items.clear();
        d->curSel = -1;
        Invalidate(hwnd);
        return TRUE;
    case TCM_GETCURSEL: return d->curSel;
    // Selecting by message skips the parent's notifications, unlike TabUserSelect, so a parent
    // that calls this has to switch its own page.
    case TCM_SETCURSEL: {
        if (idx < 0 || idx >= n) return -1;
        int old = d->curSel;
        d->curSel = idx;
        Invalidate(hwnd);
        return old;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        // The arrow keys move to the tab beside the chosen one, Home and
        // End to the first and the last, as a person switches tabs from
        // the keyboard.
        int to = -1;
        if (wp == VK_RIGHT || wp == VK_DOWN) to = std::min(d->curSel + 1, n - 1);
        else if (wp == VK_LEFT || wp == VK_UP) to = std::max(d->curSel - 1, 0);
        else if (wp == VK_HOME) to = 0;
        else if (wp == VK_END) to = n - 1;
        else return DefWindowProcW(hwnd, msg, wp, lp);
        // With no tabs, Right and End give -1 and stop here, while Left and Home give 0, which
        // TabUserSelect refuses as out of range.
        if (to >= 0 && to != d->curSel) TabUserSelect(hwnd, to);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail

// ---- scroll bar calls ----------------------------------------------------------------------

using namespace rx::ui::detail;

namespace {

// The scroll calls below serve only scroll bar controls. A window's own bars, SB_HORZ and SB_VERT,
// are refused with ERROR_INVALID_PARAMETER.
bool ScrollControl(HWND hwnd, int bar) {
    if (bar == SB_CTL && IsClass(hwnd, u"SCROLLBAR")) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace

// Returns the former position. A 0 may also mean that the call was refused, so the last error is
// needed to tell the two apart.
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
    if (!ScrollControl(hWnd, nBar)) return 0;
    return static_cast<int>(SendMessageW(hWnd, SBM_SETPOS, static_cast<WPARAM>(nPos), bRedraw));
}

int GetScrollPos(HWND hWnd, int nBar) {
    if (!ScrollControl(hWnd, nBar)) return 0;
    return static_cast<int>(SendMessageW(hWnd, SBM_GETPOS, 0, 0));
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    if (!ScrollControl(hWnd, nBar)) return FALSE;
    // The lower end travels as a WPARAM and is cast back to int by the control, so negative values
    // survive.
    SendMessageW(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(nMinPos), nMaxPos);
    return TRUE;
}

// Either pointer may be null; the control then skips that end.
BOOL GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos) {
    if (!ScrollControl(hWnd, nBar)) return FALSE;
    SendMessageW(hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos), reinterpret_cast<LPARAM>(lpMaxPos));
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int nBar, const SCROLLINFO* lpsi, BOOL redraw) {
    if (!ScrollControl(hwnd, nBar) || !lpsi) return 0;
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
}

// The caller must fill in fMask first, as the control writes only the fields it names.
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!ScrollControl(hwnd, nBar) || !lpsi) return FALSE;
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
}
