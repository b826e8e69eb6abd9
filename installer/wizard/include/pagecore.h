// The base of every screen of the wizard: a dialog that is either a child
// page (or button bar) placed in an area of the main dialog, or a modal
// sub-dialog. It gives every page its template in the wizard's font (and
// mirrored for a right-to-left language), its control texts from Lang.ini,
// the link to the page manager, and small services: header text, control
// layout in 14-pixel units, digit-only fields and command subscriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "rx/winuser.h"

class PageMang;
class PageCoreWnd;

// One text-table entry: control id, Lang.ini text id, Lang.ini tooltip id,
// skip flag. 288 as an id means "none"; control id 0 ends the table. In a
// modal sub-dialog the first entry's text is the caption.
struct PAGETEXT {
    int32_t controlId, textId, tipId, skip;
};
inline constexpr int kNoText = 288;

// One layout entry, in units of 14 pixels: kind 0 places the control,
// kind 1 places it keeping its height, kind -1 ends the table.
struct PAGELAYOUT {
    int32_t controlId, kind;
    double x, y, width, height;
};

// The registered message that sets the header picture's step title.
inline constexpr char16_t kSetHeaderTextMessage[] = u"LTQUILLET-SET-HEADERTEXT";
inline constexpr int kHeaderTextMax = 99;

class PageCore {
public:
    PageCore() = default;
    virtual ~PageCore();
    PageCore(const PageCore&) = delete;
    PageCore& operator=(const PageCore&) = delete;

    void SetOwner(PageMang* owner, int mode) {
        owner_ = owner;
        mode_ = mode;
    }
    // Passes a command id to the page manager; 0 without an owner.
    int SendCommand(int commandId);
    void RefreshTexts();
    void LayoutControls(const PAGELAYOUT* table);
    // For each id of a zero-terminated list a subscription with the main
    // dialog (the parent); the number of ids.
    int SubscribeCommands(const int* controlIds);
    // Keeps an edit control digit-only; a typed "." moves to the next field.
    void FilterDigits(int controlId, int mode);

    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK() {}
    virtual void OnCancel() { OnCancelRequest(); }
    virtual void UpdateControlStates() {}
    virtual int GetTemplateId() const = 0;
    virtual const PAGETEXT* GetTextTable() const = 0;
    virtual void RefreshExtraTexts() {}
    virtual BOOL CreateChild(HWND parent, const RECT& area);
    virtual void OnCancelRequest() {}
    // A command of a control of the page (not IDOK / IDCANCEL); TRUE when handled.
    virtual BOOL OnCommand(WORD id, WORD code, HWND control);
    // Any other message; TRUE when handled (the result in *result).
    virtual BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result);

    HWND GetSafeHwnd() const { return hwnd_; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }
    int GetMode() const { return mode_; }
    const RECT& GetArea() const { return area_; }
    PageMang* GetOwner() const { return owner_; }
    PageCore* partner = nullptr;
    PageCore* confirmed = nullptr;  // the sub-dialog this page opened and that ended with IDOK

    // An input message of the page's windows before it is dispatched (the
    // modal loop's pre-translation): mouse moves and left-button downs and
    // ups go to the tooltip control, then the dialog manager runs on the page.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The page's tooltip control (200 pixels wide), made with the page's
    // first tool; null while the page has none.
    HWND GetToolTip() const { return tooltip_; }
    // The tooltip of a control: added, or its text replaced (the first one
    // makes the page's tooltip control).
    void SetToolTip(int controlId, const WCHAR* text);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

protected:
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::vector<HWND> tools_;  // the controls with a tool in tooltip_
    int mode_ = -99;
    RECT area_{};
    PageMang* owner_ = nullptr;

private:
    void Attach(HWND hwnd);
    void Detach();
    // SetToolTip for a control already found.
    void SetToolTipOf(HWND control, const WCHAR* text);
    PageCoreWnd* wnd_ = nullptr;  // the page's window object, for the pre-translation
};

// Sends DM_SETDEFID to the page.
LRESULT SetDefaultButton(PageCore* page, int id);
// Step title of the main dialog's header picture (control 1000): a Lang.ini
// text, or a text of the page's own (null leaves the title as it is).
void SetHeaderText(HWND mainWindow, int textId);
void SetHeaderText(HWND mainWindow, const WCHAR* title);
BOOL CALLBACK SetFontOnChildProc(HWND window, LPARAM font);
void MoveToRect(HWND window, const RECT& rect, BOOL repaint);
// The main window of the wizard (the framework's main-window accessor).
HWND WizardMainWindow();
void SetWizardMainWindow(HWND hwnd);
// Lang.ini text of the current language; false when it does not exist.
// Each text is read from a file once (again when the file changes).
bool LangText(int id, WCHAR* out, DWORD size);
// Drops the texts kept from the Lang.ini files.
void ForgetLangTexts();
// The next text read looks at its file again (a wizard's start).
void RecheckLangTexts();
// A capability of the screen (GetDeviceCaps of a display DC).
int ScreenCaps(int index);
// Registered message ids (0xC000 to 0xFFFF), one per name, for the process.
UINT RegisterWizardMessage(const char16_t* name);
UINT WizardHeaderTextMessage();
// Sent to the main dialog: wParam the subscribing window, lParam the control id.
UINT WizardSubscribeMessage();
// The same for a list of ids at once (what PageCore::SubscribeCommands
// sends): lParam points to the zero-terminated control ids; the answer is
// the number taken.
UINT WizardSubscribeListMessage();
