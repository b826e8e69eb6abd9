// The tooltip control: a list of tools (a control of the parent, or a
// rectangle of a window), each with its text, and the tool under the mouse
// as the relayed mouse messages report it. A tip is never shown on the
// screen of the headless run; its texts are read with TTM_GETTEXTW.
#include <vector>

#include "internal.h"

namespace rx::ui::detail {

namespace {

struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    std::u16string text;
    LPARAM lParam = 0;
};

struct TooltipData : ControlData {
    std::vector<Tool> tools;
    int maxWidth = -1;
    bool active = true;
    int current = -1;  // the tool under the mouse
};

bool Same(const Tool& t, const TOOLINFOW& ti) { return t.hwnd == ti.hwnd && t.id == ti.uId; }

int FindTool(const TooltipData& d, const TOOLINFOW* ti) {
    if (!ti) return -1;
    for (size_t i = 0; i < d.tools.size(); ++i)
        if (Same(d.tools[i], *ti)) return static_cast<int>(i);
    return -1;
}

void SetText(Tool& t, const TOOLINFOW& ti) {
    t.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
    t.text.clear();
    if (t.callback || !ti.lpszText) return;
    if (IS_INTRESOURCE(ti.lpszText)) return;  // string resources are not kept by tools here
    t.text = FromW(ti.lpszText);
}

// The tool's text; a callback tool asks its window with TTN_GETDISPINFOW.
std::u16string TextOf(HWND tip, const Tool& t) {
    if (!t.callback) return t.text;
    NMTTDISPINFOW di{};
    di.hdr.hwndFrom = tip;
    di.hdr.idFrom = t.id;
    di.hdr.code = static_cast<UINT>(TTN_GETDISPINFOW);
    di.uFlags = t.flags;
    di.lParam = t.lParam;
    SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
    di.szText[79] = 0;
    if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(di.lpszText)) return FromW(di.lpszText);
    return FromW(di.szText);
}

void FillInfo(const Tool& t, TOOLINFOW& ti) {
    ti.uFlags = t.flags;
    ti.hwnd = t.hwnd;
    ti.uId = t.id;
    ti.rect = t.rect;
    ti.hinst = t.hinst;
    if (ti.cbSize > TTTOOLINFOW_V1_SIZE) ti.lParam = t.lParam;
}

// The tool that a mouse message at the window's point hits.
int HitTool(const TooltipData& d, const MSG& m) {
    for (size_t i = 0; i < d.tools.size(); ++i) {
        const Tool& t = d.tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == m.hwnd) return static_cast<int>(i);
            continue;
        }
        POINT p{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
        if (t.hwnd == m.hwnd && PtInRect(&t.rect, p)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::unique_ptr<ControlData> MakeTooltipData() { return std::make_unique<TooltipData>(); }

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* d = DataOf<TooltipData>(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
    auto* ti = reinterpret_cast<TOOLINFOW*>(lp);
    switch (msg) {
    case TTM_ADDTOOLW: {
        if (!ti || ti->cbSize < TTTOOLINFOW_V1_SIZE) return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        if (ti->cbSize > TTTOOLINFOW_V1_SIZE) t.lParam = ti->lParam;
        SetText(t, *ti);
        d->tools.push_back(std::move(t));
        return TRUE;
    }
    case TTM_DELTOOLW: {
        int i = FindTool(*d, ti);
        if (i >= 0) {
            d->tools.erase(d->tools.begin() + i);
            if (d->current == i) d->current = -1;
            else if (d->current > i) --d->current;
        }
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        int i = FindTool(*d, ti);
        if (i >= 0) {
            d->tools[static_cast<size_t>(i)].hinst = ti->hinst;
            SetText(d->tools[static_cast<size_t>(i)], *ti);
        }
        return 0;
    }
    case TTM_GETTOOLINFOW: {
        int i = FindTool(*d, ti);
        if (i < 0) return FALSE;
        FillInfo(d->tools[static_cast<size_t>(i)], *ti);
        return TRUE;
    }
    case TTM_GETTEXTW: {
        // wParam: the buffer's size in characters (0: the classic 80).
        int i = FindTool(*d, ti);
        if (!ti || !ti->lpszText) return 0;
        const int cch = wp ? static_cast<int>(wp) : 80;
        if (i < 0) {
            ti->lpszText[0] = 0;
            return 0;
        }
        return CopyOut(TextOf(hwnd, d->tools[static_cast<size_t>(i)]), ti->lpszText, cch);
    }
    case TTM_GETCURRENTTOOLW: {
        if (d->current < 0) return FALSE;
        if (ti) FillInfo(d->tools[static_cast<size_t>(d->current)], *ti);
        return TRUE;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(d->tools.size());
    case TTM_SETMAXTIPWIDTH: {
        int old = d->maxWidth;
        d->maxWidth = static_cast<int>(lp);
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return d->maxWidth;
    case TTM_ACTIVATE:
        d->active = wp != 0;
        if (!d->active) d->current = -1;
        return 0;
    case TTM_POP: d->current = -1; return 0;
    case TTM_RELAYEVENT: {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (!m || !d->active) return 0;
        if (m->message == WM_MOUSEMOVE) d->current = HitTool(*d, *m);
        else if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN) d->current = -1;  // a click pops the tip
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
