// What a person does to the windows: clicks, typing, choosing in lists.
//
// Each action goes through the messages Windows would produce for it, so
// that subclass procedures, dialog procedures and notifications see the
// same sequence (focus change first, then the control's own reaction, then
// the notification to the parent). An action on a window that a person
// could not reach (destroyed, hidden, disabled, or behind a modal dialog)
// does nothing and answers false with the last error set.
#pragma once

#include <string>
#include <string_view>

#include "rx/winuser.h"

namespace rx::ui {

// True when a person can reach the window: it exists, it and its ancestors
// are visible and enabled, and no modal dialog runs above its top window.
RXAPI bool CanUserReach(HWND hwnd);

// Focus moves to the control (WM_KILLFOCUS / WM_SETFOCUS); answers whether
// the control holds the focus afterwards.
RXAPI bool UserFocus(HWND hwnd);
// A left click on a button (push, check, radio, owner-drawn) or a static
// with SS_NOTIFY: the button takes the focus and, when it still holds it,
// clicks (auto check boxes and auto radio buttons change state first, then
// BN_CLICKED reaches the parent).
RXAPI bool Click(HWND hwnd);
RXAPI bool ClickDlgItem(HWND dlg, int id);
// Typing into an edit control: focus (caret at the end when the focus
// moves), then one WM_CHAR per character (8 is backspace; 3, 22, 24, 26 are
// copy, paste, cut and undo).
RXAPI bool Type(HWND edit, std::u16string_view text);
// Select all, then type the text (an empty text deletes the selection).
RXAPI bool ReplaceText(HWND edit, std::u16string_view text);
// A key press on the window: WM_KEYDOWN (and WM_CHAR for characters). In a
// dialog VK_RETURN presses the default button, VK_ESCAPE Cancel; VK_F1 asks
// for help (PSN_HELP on a property page with help, else WM_HELP).
RXAPI bool PressKey(HWND hwnd, UINT vk);
// Choosing an entry of a combo box's list with the mouse: focus,
// CBN_DROPDOWN, the selection, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP.
RXAPI bool SelectComboItem(HWND combo, int index);
RXAPI bool SelectComboString(HWND combo, std::u16string_view text);  // exact, case-insensitive
RXAPI bool SelectListBoxItem(HWND listbox, int index, bool doubleClick = false);
RXAPI bool SelectListBoxString(HWND listbox, std::u16string_view text);  // exact, case-insensitive
// A click on a row of a list view (index -1: below the last row), with a
// double click when asked: focus, selection change (LVN_ITEMCHANGING and
// LVN_ITEMCHANGED), NM_CLICK, NM_DBLCLK.
RXAPI bool ClickListViewItem(HWND listview, int index, bool doubleClick = false);
RXAPI bool ClickListViewColumn(HWND listview, int column);
// Arrow clicks on an up-down control: positive steps are the up (right)
// arrow. Each step: UDN_DELTAPOS, the new position, the buddy's text, then
// WM_VSCROLL (WM_HSCROLL) SB_THUMBPOSITION; SB_ENDSCROLL at the end.
RXAPI bool ClickUpDown(HWND updown, int steps);
// Dragging a trackbar's thumb to pos: TB_THUMBTRACK, TB_THUMBPOSITION and
// TB_ENDTRACK reach the parent after the thumb has moved.
RXAPI bool MoveTrackbar(HWND trackbar, int pos);
// A click or drag on a scroll bar: the parent gets WM_HSCROLL / WM_VSCROLL
// with the code (and thumb position), then SB_ENDSCROLL; the bar itself
// moves only when the parent sets its position. On a list view the code
// goes to the list's own horizontal scroll bar (SB_LINELEFT, SB_PAGERIGHT,
// SB_THUMBPOSITION with the pixel offset, ...), which moves its columns.
RXAPI bool ScrollBarAction(HWND scrollbar, int code, int thumbPos = 0);
// A click on a tab of a property sheet (the sheet or its tab control), or
// of a tab control of a dialog: TCN_SELCHANGING, then (unless the parent
// refuses) TCN_SELCHANGE reach the parent.
RXAPI bool SelectTab(HWND sheetOrTab, int index);
// The same for the tab whose caption (without its "&") is text.
RXAPI bool SelectTabByText(HWND tab, std::u16string_view text);
// The one visible tab control among a dialog's controls (not a property
// sheet's own), or null.
RXAPI HWND DialogTabControl(HWND dlg);
// Right click on a window: WM_CONTEXTMENU to it (passed up to the dialog).
RXAPI bool RightClick(HWND hwnd);
// "What's this?" help on a control: WM_HELP with its HELPINFO.
RXAPI bool AskHelp(HWND hwnd);
// The mouse over a window at a point of its client area: the cursor moves
// there and the window gets the mouse message (WM_LBUTTONDOWN,
// WM_MOUSEMOVE, WM_LBUTTONUP, ...) with the keys in wParam, as for a drag
// on a picture that the dialog draws itself.
RXAPI bool MouseMessage(HWND hwnd, POINT client, UINT msg, WPARAM keys = 0);
// The close box of a dialog: WM_SYSCOMMAND SC_CLOSE, which a dialog turns
// into IDCANCEL.
RXAPI bool CloseBox(HWND dlg);

// A command picked from the window's system menu (GetSystemMenu): the
// window gets WM_SYSCOMMAND with its id. False when the menu has no such item.
RXAPI bool ChooseSystemMenuItem(HWND hwnd, UINT id);

// Handles of a property sheet.
RXAPI HWND SheetPage(HWND sheet, int index);   // null when not yet created
RXAPI HWND SheetCurrentPage(HWND sheet);
RXAPI int SheetPageCount(HWND sheet);
// The control `id` on any page of the sheet, its page brought to the front
// (made first when it was not yet created), as a person would reach it;
// null when no page holds it.
RXAPI HWND SheetControl(HWND sheet, int id);

// The message loop's pre-translation. A person's key (PressKey) and mouse
// message (MouseMessage) are first offered to the hook, as a modal loop of
// the application framework offers them to its windows from the message's
// window up (each dialog among them runs IsDialogMessageW on itself). A key
// the hook does not take goes to the dialog manager of its top dialog; a
// mouse message to its window. Answers the hook it replaces.
using PreTranslateHook = BOOL (*)(MSG* msg);
RXAPI PreTranslateHook SetPreTranslateHook(PreTranslateHook hook);

// Dispatches posted messages and pending paints until none is left (at
// most `limit` of them); answers how many were handled.
RXAPI int PumpMessages(int limit = 100000);

// Waits at most ms milliseconds for a message that another thread sends to
// a window of the calling thread, and handles every such message that has
// arrived; answers how many. A thread that owns windows and waits for a
// worker that sends to them waits through this, so the worker can go on.
RXAPI int WaitForSentMessages(DWORD ms);

}  // namespace rx::ui
