// Menus: popup menus built with AppendMenuW and shown with TrackPopupMenu,
// whose choice comes from the responder. The responder reads an owner-drawn
// item by the text its owner draws for it.
#include <algorithm>
#include <map>

#include "internal.h"
#include "rx/drawwatch.h"

namespace rx::ui::detail {

namespace {

struct MenuItem {
    UINT flags = 0;
    // Zero for an item that opens a submenu, because Make puts that argument into sub instead.
    UINT_PTR id = 0;
    std::u16string text;
    std::u16string drawn;  // an owner-drawn item: the text its owner drew for it last
    // The owner's own value for an owner-drawn item, handed back in its measure and draw messages
    // without being read here.
    ULONG_PTR data = 0;
    HMENU sub = nullptr;
};

struct Menu {
    bool popup = true;
    std::vector<MenuItem> items;
};

// Owns every live menu, keyed by the numeric value of its handle. The mutex covers the map itself,
// so a Menu pointer taken from it is used after the lock is gone and lasts only until DestroyMenu
// erases the entry.
struct MenuStore {
    std::mutex mu;
    std::map<UINT_PTR, std::unique_ptr<Menu>> map;
};
MenuStore& Menus() {
    static MenuStore s;
    return s;
}

// Looks the handle up as a plain number and never dereferences it, so null or a handle already
// destroyed gives nullptr rather than a read of freed memory.
Menu* Get(HMENU h) {
    MenuStore& s = Menus();
    std::lock_guard lock(s.mu);
    auto it = s.map.find(reinterpret_cast<UINT_PTR>(h));
    return it == s.map.end() ? nullptr : it->second.get();
}

HMENU Create(bool popup) {
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    // The handle is the address of the Menu, which stays put because the map holds a unique_ptr.
    // It is taken before the move, which leaves m empty.
    auto h = reinterpret_cast<HMENU>(m.get());
    MenuStore& s = Menus();
    std::lock_guard lock(s.mu);
    s.map[reinterpret_cast<UINT_PTR>(h)] = std::move(m);
    return h;
}

// Finds an item by command (searching submenus) or by position.
MenuItem* Locate(HMENU h, UINT pos, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
    Menu* m = Get(h);
    if (!m) return nullptr;
    // A position counts in this menu alone. Without MF_BYPOSITION, pos is a command id and the
    // search goes depth first, so the first match in menu order wins.
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = pos;
        return &m->items[pos];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // An item with a submenu is never a match by command itself; only its contents are
        // searched. The owner and index outputs are written on success only, and owner may then be
        // a nested menu rather than h.
        if (it.sub) {
            MenuItem* found = Locate(it.sub, pos, flags, owner, index);
            if (found) return found;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == pos) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
    }
    return nullptr;
}

MenuItem Make(UINT flags, UINT_PTR id, LPCWSTR item) {
    MenuItem it;
    // MF_BYPOSITION says how the call addresses an item and is no property of the item, so it is
    // not stored.
    it.flags = flags & ~static_cast<UINT>(MF_BYPOSITION);
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(id);
    } else {
        it.id = id;
    }
    // For an owner-drawn item the last argument is a value of the owner's and must not be read as
    // a string. Separators and bitmap items keep an empty text as well.
    if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(item);
    else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && item) it.text = FromW(item);
    return it;
}

std::vector<MenuItemInfo> Describe(HMENU h, int depth = 0) {
    std::vector<MenuItemInfo> out;
    Menu* m = Get(h);
    // The cap bounds the recursion: a menu nested more than 16 levels below the first comes back
    // as an empty list, as does a dead handle.
    if (!m || depth > 16) return out;
    for (const MenuItem& it : m->items) {
        MenuItemInfo info;
        info.id = static_cast<UINT>(it.id);
        info.flags = it.flags;
        info.text = (it.flags & MF_OWNERDRAW) ? it.drawn : it.text;
        info.itemData = it.data;
        if (it.sub) info.submenu = Describe(it.sub, depth + 1);
        out.push_back(std::move(info));
    }
    return out;
}

// The texts an owner draws for an item, in the order drawn, a blank between.
void CollectDrawnText(void* ctx, const RXDRAWNOTE* note) {
    if (!note->bText || !note->pszText || note->cchText == 0) return;
    auto* out = static_cast<std::u16string*>(ctx);
    // Drawing "Open" and then "Ctrl+O" gives "Open Ctrl+O". No blank is added when either side
    // already has one at the join.
    if (!out->empty() && out->back() != u' ' && note->pszText[0] != u' ') out->push_back(u' ');
    out->append(note->pszText, note->cchText);
}

void OwnerDrawItems(HMENU h, HWND owner, int depth = 0) {
    Menu* m = Get(h);
    if (!m || depth > 16) return;
    // Works on a copy, because the messages below run the owner's code, which may change or
    // destroy the menu while the loop is going.
    std::vector<MenuItem> items = m->items;
    for (const MenuItem& it : items) {
        if (it.sub) continue;
        if (!(it.flags & MF_OWNERDRAW)) continue;
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        mis.itemID = static_cast<UINT>(it.id);
        // A starting height for the owner to overwrite. The answer is not read back: the drawing
        // pass gives each item a cell of 200 by 19.
        mis.itemHeight = 19;
        mis.itemData = it.data;
        Send(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        // The handler may have destroyed the owner window, and then there is nobody left to send
        // to.
        if (!Find(owner)) return;
    }
    // Outside a rendering no window has a DC of its own: the items are
    // drawn into a bitmap of the menu's size, so that what they draw is seen.
    struct MenuBitmap {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
        // The order matters: GDI does not delete a bitmap properly while it is selected into a DC,
        // so the old object goes back first, then the bitmap goes, then the DC.
        ~MenuBitmap() {
            if (old) SelectObject(dc, old);
            if (bitmap) DeleteObject(bitmap);
            if (dc) DeleteDC(dc);
        }
    } own;
    // Prefers the window's DC and falls back to a memory DC, made on first need and reused for the
    // remaining items. The result is null if that creation fails.
    const auto acquire = [&]() -> HDC {
        if (HDC dc = AcquireDc(owner)) return dc;
        if (!own.dc && (own.dc = CreateCompatibleDC(nullptr)) != nullptr) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = 200;
            // A negative height makes the bitmap top-down, so y grows downwards as in the item
            // rectangles. Three items give -57; the minimum of one keeps an empty menu from asking
            // for height zero.
            bmi.bmiHeader.biHeight = -static_cast<LONG>(19 * std::max<size_t>(items.size(), 1));
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 32;
            bmi.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            own.bitmap = CreateDIBSection(own.dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (own.bitmap) own.old = SelectObject(own.dc, own.bitmap);
        }
        return own.dc;
    };
    const auto release = [&](HDC dc) {
        // The shared memory DC is left for MenuBitmap to delete at the end; only a DC that came
        // from AcquireDc is given back after each item.
        if (dc != own.dc) ReleaseDcHandle(owner, dc);
    };
    int y = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        if (it.sub || !(it.flags & MF_OWNERDRAW)) continue;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = static_cast<UINT>(it.id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) | ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                        ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
        // In a menu's draw message this field carries the menu handle, not a window.
        dis.hwndItem = reinterpret_cast<HWND>(h);
        dis.hDC = acquire();
        dis.rcItem = RECT{0, y, 200, y + 19};
        dis.itemData = it.data;
        std::u16string drawn;
        // The watcher is set around this one message, so the text collected belongs to this item
        // alone. It is cleared before the DC is released and before drawn, which it points to,
        // goes out of scope.
        RxSetDrawWatcher(dis.hDC, CollectDrawnText, &drawn);
        Send(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        RxSetDrawWatcher(dis.hDC, nullptr, nullptr);
        release(dis.hDC);
        // The menu is looked up afresh, since the handler may have destroyed or rearranged it. The
        // text is kept only if the same index still holds the same id.
        if (Menu* now = Get(h); now && i < now->items.size() && now->items[i].id == it.id)
            now->items[i].drawn = drawn;
        // Advances for drawn items only, so the first takes rows 0 to 19 and the second 19 to 38,
        // whatever lies between them in the menu.
        y += 19;
        if (!Find(owner)) return;
    }
}

// Decides whether an answered id counts as a choice: it must be found by command, in this menu or
// a nested one, and be neither grayed nor disabled.
bool Choosable(HMENU h, UINT id) {
    MenuItem* it = Locate(h, id, MF_BYCOMMAND);
    return it && !(it->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) && !it->sub;
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

HMENU CreatePopupMenu() { return Create(true); }
HMENU CreateMenu() { return Create(false); }

BOOL DestroyMenu(HMENU hMenu) {
    Menu* m = Get(hMenu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The submenu handles are gathered first because erasing the entry frees the item list. The
    // recursion waits until the lock is released, as the mutex cannot be taken twice by one
    // thread.
    std::vector<HMENU> subs;
    for (const MenuItem& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    {
        MenuStore& s = Menus();
        std::lock_guard lock(s.mu);
        s.map.erase(reinterpret_cast<UINT_PTR>(hMenu));
    }
    for (HMENU sub : subs) DestroyMenu(sub);
    return TRUE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    Menu* m = Get(hMenu);
    // A popup item must name a live menu, and a menu stops growing at 4096 items. A bad hMenu and
    // a bad argument are told apart by the error code.
    if (!m || ((uFlags & MF_POPUP) && !Get(reinterpret_cast<HMENU>(uIDNewItem))) || m->items.size() >= 4096) {
        SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->items.push_back(Make(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    Menu* m = Get(hMenu);
    if (!m || ((uFlags & MF_POPUP) && !Get(reinterpret_cast<HMENU>(uIDNewItem))) || m->items.size() >= 4096) {
        SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Menu* owner = m;
    size_t index = m->items.size();
    // The new item goes in front of the one found, which by command may sit in a submenu, and then
    // the item lands there. With -1, or when nothing is found, it is added at the end of hMenu.
    if (uPosition != static_cast<UINT>(-1)) {
        if (!Locate(hMenu, uPosition, uFlags, &owner, &index)) {
            owner = m;
            index = m->items.size();
        }
    }
    owner->items.insert(owner->items.begin() + static_cast<long>(index), Make(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(hMenu, uPosition, uFlags, &owner, &index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A submenu of the removed item stays alive and its handle remains usable; DeleteMenu is the
    // call that destroys it too.
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    Menu* owner = nullptr;
    size_t index = 0;
    MenuItem* it = Locate(hMenu, uPosition, uFlags, &owner, &index);
    if (!it) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before the erase, which leaves it dangling.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    MenuItem* it = Locate(hMenu, uIDEnableItem, uEnable);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    // uEnable carries both the lookup mode and the new state, so only the two state bits are taken
    // from it. MF_ENABLED is zero and clears both. A grayed item set to MF_DISABLED returns
    // MF_GRAYED and keeps MF_DISABLED alone.
    it->flags = (it->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    MenuItem* it = Locate(hMenu, uIDCheckItem, uCheck);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return old;
}

int GetMenuItemCount(HMENU hMenu) {
    Menu* m = Get(hMenu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        // GetSystemMenu relies on this negative result to tell a destroyed menu from an empty one,
        // which gives 0.
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    Menu* m = Get(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(nPos)];
    return it.sub ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    MenuItem* it = Locate(hMenu, uId, uFlags);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->flags & ~static_cast<UINT>(MF_POPUP);
    // A submenu's item count goes above the low byte: a popup item with three entries and no other
    // flags gives 0x310, that is 0x300 for the count and 0x10 for MF_POPUP.
    if (it->sub) state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8);
    return state;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
    MenuItem* it = Locate(hMenu, uIDItem, flags);
    if (!it) return 0;
    // Without a usable buffer the result is the text's length, so a caller can ask for the size
    // first.
    if (!lpString || cchMax <= 0) return static_cast<int>(it->text.size());
    return CopyOut(it->text, lpString, cchMax);
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    Menu* m = Get(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(nPos)].sub;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    if (!Get(hMenu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Sent before the menu is drawn or described, so that changes the window makes to it in
    // WM_INITMENUPOPUP are part of what the responder sees.
    if (!(uFlags & TPM_NONOTIFY)) {
        Send(hWnd, WM_ENTERMENULOOP, TRUE, 0);
        Send(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
    }
    // The handlers may have destroyed the window or the menu, so both are checked again here and
    // once more after the owner has drawn.
    if (!IsWindow(hWnd) || !Get(hMenu)) return FALSE;
    // Must come before Describe, which reports an owner-drawn item by the text stored here.
    OwnerDrawItems(hMenu, hWnd);
    if (!IsWindow(hWnd) || !Get(hMenu)) return FALSE;
    Request q;
    q.kind = RequestKind::PopupMenu;
    q.window = hWnd;
    q.menu = Describe(hMenu);
    q.point = POINT{x, y};
    q.style = uFlags;
    Response a = Ask(q);
    if (a.cursor) SetCursorPos(a.cursor->x, a.cursor->y);
    UINT chosen = static_cast<UINT>(a.answer);
    // The answer is checked against the menu as it stands now. An id that is missing, grayed or
    // disabled is treated as a dismissal.
    if (chosen && !Choosable(hMenu, chosen)) chosen = 0;
    if (!(uFlags & TPM_NONOTIFY) && IsWindow(hWnd)) Send(hWnd, WM_EXITMENULOOP, TRUE, 0);
    Global& g = G();
    if (!chosen) {
        // The click that dismissed the menu activates its window again.
        g.inactiveRoot = RootOf(hWnd);
        // With TPM_RETURNCMD the result is the command, so 0 means nothing was chosen; otherwise
        // TRUE says that the menu was shown.
        return (uFlags & TPM_RETURNCMD) ? 0 : TRUE;
    }
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted, not sent, so the command waits in the queue and is handled after this call has
    // returned.
    if (!(uFlags & TPM_NONOTIFY)) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

// ---- the system menu ------------------------------------------------------------

namespace {
// Holds the menu handle made for a window once GetSystemMenu has been asked for it. The menus
// themselves live in MenuStore.
struct SystemMenus {
    std::mutex mu;
    std::map<HWND, HMENU> menus;
};
SystemMenus& Sys() {
    static SystemMenus s;
    return s;
}
}  // namespace

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (!IsWindow(hWnd)) return nullptr;
    SystemMenus& s = Sys();
    // Held across the menu calls below, which take the MenuStore lock inside it. Code holding that
    // lock must therefore not call in here, or the two could deadlock.
    std::lock_guard lock(s.mu);
    auto it = s.menus.find(hWnd);
    if (bRevert) {
        // Back to the standard menu: the copy is dropped.
        if (it != s.menus.end()) {
            DestroyMenu(it->second);
            s.menus.erase(it);
        }
        return nullptr;
    }
    // A count of zero or more shows that the stored menu still exists. If the program has
    // destroyed it, a new one is made and replaces the entry.
    if (it != s.menus.end() && GetMenuItemCount(it->second) >= 0) return it->second;
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close");
    s.menus[hWnd] = m;
    return m;
}

namespace rx::ui {

bool ChooseSystemMenuItem(HWND hwnd, UINT id) {
    if (!CanUserReach(hwnd)) return false;
    HMENU m = nullptr;
    {
        // The lock ends with this block, before WM_SYSCOMMAND is sent, because the window's
        // handler may call GetSystemMenu and would block on the same mutex.
        SystemMenus& s = Sys();
        std::lock_guard lock(s.mu);
        auto it = s.menus.find(hwnd);
        if (it != s.menus.end()) m = it->second;
    }
    // A window that has no menu of its own here offers SC_CLOSE only. Once it has one, the id must
    // be among that menu's top-level items, so a program that removed Close makes this fail.
    bool listed = id == SC_CLOSE && !m;
    for (int i = 0, n = m ? GetMenuItemCount(m) : 0; i < n && !listed; ++i) listed = GetMenuItemID(m, i) == id;
    if (!listed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    SendMessageW(hwnd, WM_SYSCOMMAND, id, 0);
    return true;
}

}  // namespace rx::ui
