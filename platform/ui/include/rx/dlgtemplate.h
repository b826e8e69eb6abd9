// Dialog templates written as tables.
//
// A module (a deliverable's own HINSTANCE) registers its templates by
// resource id or name; DialogBoxParamW, CreateDialogParamW and the property
// sheet look them up there. Positions and sizes are dialog units; one
// horizontal unit is a quarter and one vertical unit an eighth of the fixed
// base units (DialogBaseUnitX x DialogBaseUnitY pixels), as MapDialogRect
// computes it.
//
//   static const rx::ui::DialogItem kItems[] = {
//       {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 80, 50, 14},
//       {u"COMBOBOX", nullptr, 111, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 100, 80},
//   };
//   rx::ui::RegisterDialogTemplate(hModule, 2200, {u"Caption", DS_MODALFRAME | WS_POPUP | WS_CAPTION,
//                                  0, 0, 200, 100, u"ＭＳ Ｐゴシック", 9, kItems});
//
// A control's class is a window class name ("BUTTON", "EDIT", "STATIC",
// "COMBOBOX", "LISTBOX", "SCROLLBAR", "SysListView32", "msctls_updown32",
// "msctls_trackbar32", "msctls_progress32", "SysTabControl32" or a class
// registered with RegisterClassExW). WS_CHILD is implied; WS_VISIBLE is not.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "rx/winuser.h"

namespace rx::ui {

inline constexpr int DialogBaseUnitX = 6;
inline constexpr int DialogBaseUnitY = 12;

struct DialogItem {
    const WCHAR* className;
    const WCHAR* text;  // null: empty
    int id;
    DWORD style;
    short x, y, cx, cy;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    const WCHAR* caption;
    DWORD style;
    short x, y, cx, cy;  // cx and cy are the client area, as in resource templates
    const WCHAR* fontName;  // null: the default dialog font
    WORD pointSize;
    std::span<const DialogItem> items;
    DWORD exStyle = 0;
};

// The table is copied. A second registration of the same module and id
// replaces the first. Answers false for a null module.
RXAPI bool RegisterDialogTemplate(HINSTANCE module, WORD id, const DialogTemplate& t);
RXAPI bool RegisterDialogTemplate(HINSTANCE module, std::u16string_view name, const DialogTemplate& t);
RXAPI bool UnregisterDialogTemplate(HINSTANCE module, LPCWSTR idOrName);
RXAPI void UnregisterDialogTemplates(HINSTANCE module);
RXAPI bool HasDialogTemplate(HINSTANCE module, LPCWSTR idOrName);

// Modal and modeless dialogs from a table that is not registered.
RXAPI INT_PTR DialogBoxTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init,
                                HINSTANCE module = nullptr);
RXAPI HWND CreateDialogTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init,
                                HINSTANCE module = nullptr);

// A registered template as owned data (the application framework's
// template class changes its font and style), and a table view of it
// that stays valid while the copy lives unchanged.
struct DialogTemplateCopy {
    struct Item {
        std::u16string className, text;
        int id = 0;
        DWORD style = 0, exStyle = 0;
        short x = 0, y = 0, cx = 0, cy = 0;
    };
    std::u16string caption;
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string fontName;  // empty: the default dialog font
    WORD pointSize = 0;
    std::vector<Item> items;
    DialogTemplate View(std::vector<DialogItem>& itemStore) const;
};
RXAPI bool CopyDialogTemplate(HINSTANCE module, LPCWSTR idOrName, DialogTemplateCopy& out);

// Dialog units to pixels with the fixed base units (MapDialogRect).
RXAPI RECT DialogUnitsToPixels(const RECT& du);
RXAPI int DialogUnitsToPixelsX(int x);
RXAPI int DialogUnitsToPixelsY(int y);

inline DialogTemplate DialogTemplateCopy::View(std::vector<DialogItem>& itemStore) const {
    itemStore.clear();
    for (const Item& i : items)
        itemStore.push_back({i.className.c_str(), i.text.c_str(), i.id, i.style, i.x, i.y, i.cx, i.cy, i.exStyle});
    return DialogTemplate{caption.c_str(), style, x, y, cx, cy, fontName.empty() ? nullptr : fontName.c_str(),
                          pointSize, std::span<const DialogItem>(itemStore), exStyle};
}

}  // namespace rx::ui
