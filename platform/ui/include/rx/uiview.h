// Looking at the windows: what a renderer (or a test) needs to draw every
// window in its current state, and the hooks through which drawing code
// gets its device contexts.
//
// How to walk: start from TopLevelWindows() (oldest first; a modal dialog
// comes after its owner) or from one dialog; for each window GetWindowView
// gives class, kind, rectangle, text, state, styles and the control's own
// data; ChildWindows(hwnd) lists its children in z-order, the top one first
// (template order). Paint a parent before its children and the children in
// reverse of that order, so that the first template item ends on top; skip
// windows whose `visible` is false (their children too). Owner-drawn
// controls are drawn by their parent: SendOwnerDraw(control, dc) sends the
// WM_DRAWITEM messages the control's own painting sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rx/commctrl.h"

namespace rx::ui {

enum class ControlKind {
    Window,         // a window of a registered class or without a known class
    Dialog,         // "#32770": dialogs, property pages and sheets
    PushButton,     // also BS_DEFPUSHBUTTON (isDefault)
    CheckBox,       // BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE, BS_AUTO3STATE
    RadioButton,
    GroupBox,
    OwnerDrawButton,
    Static,
    Edit,
    ComboBox,
    ListBox,
    ListView,
    UpDown,
    Trackbar,
    ScrollBar,
    ProgressBar,
    Tab,
};

struct ListItemView {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0;
};
struct ColumnView {
    std::u16string text;
    int width = 0;
    int format = 0;
};
struct RowView {
    std::vector<std::u16string> cells;  // column 0 first
    UINT state = 0;                     // LVIS_ bits
    int image = -1;
    LPARAM param = 0;
};

struct WindowView {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::u16string className;
    ControlKind kind = ControlKind::Window;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;        // the real text, also of password edits
    bool enabled = false;       // own state
    bool visible = false;       // own WS_VISIBLE
    bool reachable = false;     // enabled and visible with all ancestors, not behind a modal dialog
    bool focused = false;
    RECT window{};              // screen pixels
    RECT client{};              // screen pixels of the client area
    RECT inParent{};            // pixels in the parent's client area (screen for top windows)
    RECT dialogUnits{};         // the template's rectangle, or the pixels converted back
    bool fromTemplate = false;
    HFONT font = nullptr;       // the font WM_SETFONT gave the window (null: none)
    // Dialogs
    std::u16string fontName;
    int fontPoints = 0;
    WORD templateId = 0;
    std::u16string templateName;
    // Buttons
    int check = 0;              // BST_ value
    bool pushed = false;
    bool isDefault = false;
    HANDLE image = nullptr;     // BM_SETIMAGE / STM_SETIMAGE
    UINT imageType = 0;
    // Combo boxes, list boxes, tabs
    std::vector<ListItemView> items;
    int curSel = -1;
    int topIndex = 0;
    int itemHeight = 0;
    int selectionFieldHeight = 0;
    bool dropped = false;
    // Edit controls
    DWORD selStart = 0, selEnd = 0;
    UINT limit = 0;
    WCHAR passwordChar = 0;
    bool readOnly = false;
    // List views
    std::vector<ColumnView> columns;
    std::vector<RowView> rows;
    HIMAGELIST smallImages = nullptr;
    HIMAGELIST normalImages = nullptr;
    HIMAGELIST stateImages = nullptr;
    COLORREF bkColor = 0, textColor = 0, textBkColor = 0;
    DWORD listViewExStyle = 0;
    int scrollX = 0;            // pixels a report view is scrolled sideways
    int rowHeight = 0;
    int headerHeight = 0;
    // Up-down, trackbar, scroll bar, progress bar
    int pos = 0, rangeMin = 0, rangeMax = 0, pageSize = 0, lineSize = 0;
    HWND buddy = nullptr;
    std::vector<int> tics;
};

struct ImageListView {
    int cx = 0, cy = 0;
    UINT flags = 0;
    COLORREF bkColor = CLR_NONE;
    struct Image {
        HANDLE image = nullptr;   // HBITMAP or HICON
        HANDLE mask = nullptr;
        bool icon = false;
        COLORREF maskColor = CLR_NONE;
    };
    std::vector<Image> images;
};

RXAPI bool GetWindowView(HWND hwnd, WindowView& out);
RXAPI std::vector<HWND> ChildWindows(HWND parent);   // direct children, top of z-order first
RXAPI std::vector<HWND> TopLevelWindows();           // oldest first
RXAPI bool GetImageListView(HIMAGELIST himl, ImageListView& out);
// One line per window, indented by depth: class, id, text and state. For
// logs, the terminal responder and failing tests.
RXAPI std::string DescribeWindowTree(HWND root);

// The published windows of processes that ended without clearing them
// (killed), for a program that ran such a process and publishes no window
// of its own after it, so that no one else would clear them.
RXAPI void ClearWindowsOfEndedProcesses();
RXAPI int WindowCount();   // live windows, for leak checks in tests

// Device contexts for drawing code. The provider is asked by BeginPaint,
// GetDC and the owner-draw messages; `release` gets them back. Without a
// provider every device context is null.
using DcProvider = std::function<HDC(HWND)>;
using DcRelease = std::function<void(HWND, HDC)>;
RXAPI void SetDcProvider(DcProvider provider, DcRelease release);
// The renderer's image-list drawing (ImageList_Draw calls it with the image
// list, the index, the device context, the position and the style).
using ImageDrawHook = std::function<bool(HIMAGELIST, int, HDC, int, int, UINT)>;
RXAPI void SetImageDrawHook(ImageDrawHook hook);
// Sends the WM_DRAWITEM messages of an owner-drawn control to its parent
// (button: one; combo box: the selection field; list view: each row),
// with hdc as device context. Answers how many were sent.
RXAPI int SendOwnerDraw(HWND control, HDC hdc);

}  // namespace rx::ui
