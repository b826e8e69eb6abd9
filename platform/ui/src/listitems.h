// The item list shared by combo boxes and list boxes: strings or owner
// data, sorting, prefix and exact searches as the two controls do them.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace rx::ui::detail {

struct ListItem {
    std::u16string text;
    ULONG_PTR data = 0;
    int height = 0;
    bool selected = false;
};

struct ItemList {
    std::vector<ListItem> items;
    bool hasStrings = true;

    int Count() const { return static_cast<int>(items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }

    // Position where a sorted insert puts the item: after every item that
    // is not greater (strings without regard to case, owner data through
    // WM_COMPAREITEM sent to the owner).
    int SortedPosition(const ListItem& it, HWND control, UINT ctlType) const {
        for (int i = 0; i < Count(); ++i) {
            int c;
            if (hasStrings) {
                c = CompareNoCase(it.text, items[static_cast<size_t>(i)].text);
            } else {
                WindowPtr w = ::rx::ui::detail::Find(control);
                if (!w || !w->parent) return Count();
                COMPAREITEMSTRUCT cis{};
                cis.CtlType = ctlType;
                cis.CtlID = static_cast<UINT>(w->id);
                cis.hwndItem = control;
                cis.itemID1 = static_cast<UINT>(-1);
                cis.itemData1 = it.data;
                cis.itemID2 = static_cast<UINT>(i);
                cis.itemData2 = items[static_cast<size_t>(i)].data;
                cis.dwLocaleId = 0x0411;
                c = static_cast<int>(Send(w->parent, WM_COMPAREITEM, static_cast<WPARAM>(w->id),
                                          reinterpret_cast<LPARAM>(&cis)));
            }
            if (c < 0) return i;
        }
        return Count();
    }

    // Search after `start` (-1: from the top), wrapping around once.
    // Prefix: the item starts with the text (case-insensitive); exact: the
    // whole text matches (case-insensitive). Owner data is compared as a value.
    int Find(int start, LPARAM key, bool exact) const {
        int n = Count();
        if (n == 0) return -1;
        int from = (start < 0 || start >= n) ? 0 : start + 1;
        std::u16string text;
        if (hasStrings) text = key ? FromW(reinterpret_cast<LPCWSTR>(key)) : std::u16string();
        for (int k = 0; k < n; ++k) {
            int i = (from + k) % n;
            const ListItem& it = items[static_cast<size_t>(i)];
            bool match = hasStrings ? (exact ? EqualsNoCase(it.text, text) : StartsWithNoCase(it.text, text))
                                    : it.data == static_cast<ULONG_PTR>(key);
            if (match) return i;
        }
        return -1;
    }

    // Item text as the caller's buffer gets it: strings, or the owner data
    // for lists without strings. Answers the number of characters (or bytes).
    LRESULT CopyText(int i, LPARAM buf) const {
        const ListItem& it = items[static_cast<size_t>(i)];
        if (!hasStrings) {
            if (buf) std::memcpy(reinterpret_cast<void*>(buf), &it.data, sizeof(it.data));
            return sizeof(it.data);
        }
        if (!buf) return static_cast<LRESULT>(it.text.size());
        auto* out = reinterpret_cast<WCHAR*>(buf);
        std::copy(it.text.begin(), it.text.end(), out);
        out[it.text.size()] = 0;
        return static_cast<LRESULT>(it.text.size());
    }

    LRESULT TextLength(int i) const {
        return hasStrings ? static_cast<LRESULT>(items[static_cast<size_t>(i)].text.size())
                          : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }

    ListItem MakeItem(LPARAM lp) const {
        ListItem it;
        if (hasStrings) it.text = lp ? FromW(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
        else it.data = static_cast<ULONG_PTR>(lp);
        return it;
    }
};

inline void SendDeleteItem(HWND control, UINT ctlType, int index, ULONG_PTR data) {
    WindowPtr w = Find(control);
    if (!w || !w->parent) return;
    DELETEITEMSTRUCT dis{};
    dis.CtlType = ctlType;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = control;
    dis.itemData = data;
    Send(w->parent, WM_DELETEITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
}

inline UINT SendMeasureItem(HWND control, UINT ctlType, int index, UINT height, ULONG_PTR data) {
    WindowPtr w = Find(control);
    if (!w || !w->parent) return height;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ctlType;
    mis.CtlID = static_cast<UINT>(w->id);
    mis.itemID = static_cast<UINT>(index);
    mis.itemWidth = static_cast<UINT>(ClientRectOf(*w).right);
    mis.itemHeight = height;
    mis.itemData = data;
    Send(w->parent, WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&mis));
    return mis.itemHeight ? mis.itemHeight : height;
}

}  // namespace rx::ui::detail
