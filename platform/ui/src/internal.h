// Internal model of the dialog layer: the window table, classes, control
// data and the helpers that the source files share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rx/commctrl.h"
#include "rx/dlgtemplate.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace rx::ui::detail {

// Per-class data of a control. Each control kind derives its own.
struct ControlData {
    virtual ~ControlData() = default;
    // Fills the control's part of a view.
    virtual void Describe(HWND, WindowView&) const {}
    // Sends the WM_DRAWITEM messages of the control's painting; answers how many.
    virtual int OwnerDraw(HWND, HDC) { return 0; }
};

// The messages other threads sent to the windows of one thread, waiting for
// that thread to handle them (message.cpp).
struct ThreadQueue;
// The queue of the calling thread, made on first use.
std::shared_ptr<ThreadQueue> CurrentThreadQueue();
// The same without sharing it; null once the thread's queue has ended.
ThreadQueue* ThisThreadQueue();
// Handles the messages other threads sent to this thread's windows; how
// many there were.
int DispatchSentMessages();

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<ThreadQueue> thread;  // the thread that made the window
    std::u16string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    LONG_PTR id = 0;
    HWND parent = nullptr;      // child windows
    HWND owner = nullptr;       // top windows
    HINSTANCE instance = nullptr;
    RECT rect{};                // parent's client coordinates (child) or screen (top)
    RECT nc{};                  // frame widths: left, top (with caption), right, bottom
    RECT du{};
    bool fromTemplate = false;
    LONG_PTR userData = 0;
    std::atomic<DWORD> process{0};  // another process this window is shown for (RxSetWindowProcessId); 0: this one
    std::vector<BYTE> extra;
    std::vector<HWND> children;  // z-order, top first
    // Counts the changes of the children (added, removed, reordered, an id
    // set; changed under the table's lock, by any thread): GetDlgItem's
    // list of their ids below is made again after one.
    std::atomic<unsigned> childrenChanges{0};
    // The children's ids, z-order: made and changed only by the window's
    // own thread under the table's lock, so that thread reads it without the
    // lock while it is current (GetDlgItem).
    std::vector<std::pair<WORD, HWND>> items;
    unsigned itemsAt = ~0u;  // childrenChanges when items was made
    bool destroying = false;
    bool invalid = false;
    bool erase = false;
    RECT update{};
    HFONT font = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;  // WM_SETICON
    // Dialogs ("#32770").
    bool isDialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR endResult = 0;
    WORD defId = 0;
    WORD templateId = 0;
    std::u16string templateName;
    std::u16string fontName;
    int fontPoints = 0;
    bool propertySheet = false;
    int waitRounds = 0;
    std::unique_ptr<ControlData> data;
    std::atomic<bool> linked{false};  // in the window table: a live window
};

// A window found by its handle. It shares the window with the table, or
// borrows it from a call of the window's procedure running on this thread:
// that call holds the window until it returns, so that everything it calls
// may look the window up again without the table's lock or the count.
class WindowPtr {
public:
    WindowPtr() = default;
    WindowPtr(std::nullptr_t) {}
    explicit WindowPtr(std::shared_ptr<Window> held) : p_(held.get()), held_(std::move(held)) {}
    static WindowPtr Borrowed(Window* w) {
        WindowPtr r;
        r.p_ = w;
        return r;
    }
    Window* get() const { return p_; }
    Window* operator->() const { return p_; }
    Window& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        p_ = nullptr;
        held_.reset();
    }
    friend bool operator==(const WindowPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    Window* p_ = nullptr;
    std::shared_ptr<Window> held_;
};

// The call of a window procedure on this thread, for the look-ups made
// inside it (see WindowPtr): made by the layer's dispatch around each call.
class ProcCall {
public:
    explicit ProcCall(Window* w);
    ~ProcCall();
    ProcCall(const ProcCall&) = delete;
    ProcCall& operator=(const ProcCall&) = delete;

    Window* const window;
    ProcCall* const outer;
};

struct ClassInfo {
    std::u16string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
    bool system = false;
    std::function<std::unique_ptr<ControlData>()> make;
};

struct Global {
    std::recursive_mutex mu;
    std::unordered_map<UINT_PTR, std::shared_ptr<Window>> windows;
    // The entry each handle slot found last: the table's entries stay in
    // place until erased, so most look-ups skip the hash (FindLocked).
    static constexpr UINT_PTR kRecentSlots = 512;
    std::shared_ptr<Window>* recent[kRecentSlots] = {};
    std::vector<HWND> topLevel;       // oldest first
    std::vector<ClassInfo> classes;
    UINT_PTR nextHandle = 0x10020;
    ATOM nextAtom = 0xC000;
    HWND desktop = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::vector<HWND> modalStack;
    std::deque<MSG> queue;
    POINT cursor{};
    HCURSOR cursorHandle = nullptr;
    HWND inactiveRoot = nullptr;      // a dismissed popup menu left this top window inactive
    unsigned long long activity = 0;  // messages sent or dispatched
};
Global& G();

// ---- windows of other processes (remote.cpp) -------------------------------
bool IsRemoteWindow(HWND hwnd);
// Writes this process's table of top-level windows; start: begin publishing.
void PublishWindows(bool start);
// Carries out the ShowWindow/SetForegroundWindow requests of other processes.
void RunRemoteRequests();
LONG_PTR RemoteWindowLong(HWND proxy, int index);
BOOL RemoteShowWindow(HWND proxy, int cmd);
BOOL RemoteSetForegroundWindow(HWND proxy);
// The process of another process's window; 0 when it is gone.
DWORD RemoteWindowProcess(HWND proxy);

// ---- windows ---------------------------------------------------------------
WindowPtr Find(HWND hwnd);                         // null when not a live window
// The table's entry of a handle while the caller holds G().mu; null when
// not a live window.
std::shared_ptr<Window>* EntryLocked(Global& g, HWND hwnd);
inline Window* FindLocked(Global& g, HWND hwnd) {
    std::shared_ptr<Window>* e = EntryLocked(g, hwnd);
    return e ? e->get() : nullptr;
}
// A window's control data as kind T, or null.
template <class T>
T* DataAs(ControlData* d) {
    if (!d) return nullptr;
    // The control's own kind, the usual case, without the cast's walk.
    if (typeid(*d) == typeid(T)) return static_cast<T*>(d);
    return dynamic_cast<T*>(d);
}
template <class T>
T* DataOf(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    return w ? DataAs<T>(w->data.get()) : nullptr;
}
HWND RootOf(HWND hwnd);                            // GA_ROOT
POINT ClientOrigin(HWND hwnd);                     // screen position of the client area's top left
RECT ScreenRectOf(HWND hwnd);                      // the window in screen pixels (mirrored parents counted)
RECT ClientScreenRect(HWND hwnd);                  // the client area in screen pixels
bool IsMirrored(HWND hwnd);                        // WS_EX_LAYOUTRTL: client x counts from the right
RECT ClientRectOf(const Window& w);                // (0, 0, cx, cy)
void ComputeFrame(Window& w);                      // nc from the styles
bool EffectivelyVisible(HWND hwnd);
bool EffectivelyEnabled(HWND hwnd);
std::vector<HWND> Descendants(HWND hwnd);          // depth first, z-order
bool IsClass(HWND hwnd, std::u16string_view name);
UINT ButtonType(DWORD style);                      // BS_TYPEMASK with BS_PUSHBOX as push
void Invalidate(HWND hwnd);
// InvalidateRect of a window already found.
void InvalidateWindow(Window& w, const RECT* rect, bool erase);
// Marks everything inside a window whole for repainting (a window shown),
// under one hold of the table.
void InvalidateDescendants(const Window& w, bool erase = true);
void SetDuFromPixels(Window& w);

// ---- classes ---------------------------------------------------------------
const ClassInfo* FindClass(LPCWSTR name);
void RegisterSystemClasses(Global& g);

// ---- messages --------------------------------------------------------------
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0);
// SendMessageW to a window already found; nothing (0) once it is gone.
LRESULT SendTo(const WindowPtr& w, UINT msg, WPARAM wp = 0, LPARAM lp = 0);
// WM_COMMAND to the parent with the control's id and the code.
void NotifyCommand(HWND ctl, WORD code);
// WM_NOTIFY to the parent; fills hwndFrom, idFrom and code.
LRESULT NotifyParent(HWND ctl, NMHDR& hdr, int code);
bool DispatchOnePosted();
bool PaintOne();
HDC AcquireDc(HWND hwnd);
void ReleaseDcHandle(HWND hwnd, HDC dc);
bool DrawImage(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style);
bool ImageListSize(HIMAGELIST himl, int& cx, int& cy);

// ---- strings ---------------------------------------------------------------
std::u16string FromW(LPCWSTR s);                   // null: empty
// Copies at most cch - 1 characters and terminates; answers the count.
int CopyOut(std::u16string_view s, LPWSTR buf, int cch);
char16_t FoldCase(char16_t c);                      // case folding for list searches
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
std::u16string FormatInt(long long v);

// ---- dialogs ---------------------------------------------------------------
struct OwnedItem {
    std::u16string className;
    std::u16string text;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
};
struct OwnedTemplate {
    std::u16string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string fontName;
    WORD pointSize = 0;
    std::vector<OwnedItem> items;
    WORD id = 0;
    std::u16string name;
};
OwnedTemplate Own(const DialogTemplate& t);
std::shared_ptr<const OwnedTemplate> LookupTemplate(HINSTANCE module, LPCWSTR idOrName);

enum class DialogMode { Modal, Modeless, Page };
struct DialogArgs {
    const OwnedTemplate* tmpl = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    DLGPROC proc = nullptr;
    LPARAM init = 0;
    DialogMode mode = DialogMode::Modeless;
    std::unique_ptr<ControlData> data;   // attached before the controls are made
    bool propertySheet = false;
    bool setFocus = true;                // follow WM_INITDIALOG's answer
};
HWND CreateDialogFrom(DialogArgs args);
// Runs the modal loop of a dialog made with DialogMode::Modal, then destroys
// it; answers its result.
INT_PTR RunModal(HWND dlg, HWND previousFocus);

// ---- property sheets -------------------------------------------------------
struct SheetArgs {
    HWND owner = nullptr;
    std::u16string caption;
    std::vector<HPROPSHEETPAGE> pages;   // the sheet destroys them
    int startPage = 0;
    bool noApply = false;
    bool hasHelp = false;
};
struct SheetOutcome {
    bool ok = false;          // closed with OK
    bool applied = false;     // some apply went through
    bool restart = false;
    bool reboot = false;
    bool failed = false;      // no page could be made
};
SheetOutcome RunPropertySheet(SheetArgs args);
bool IsPropertySheetPage(HPROPSHEETPAGE page);

// ---- responder -------------------------------------------------------------
Response Ask(const Request& q);

// ---- control window procedures ----------------------------------------------
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
std::unique_ptr<ControlData> MakeButtonData();
std::unique_ptr<ControlData> MakeEditData();
std::unique_ptr<ControlData> MakeStaticData();
std::unique_ptr<ControlData> MakeComboBoxData();
std::unique_ptr<ControlData> MakeListBoxData();
std::unique_ptr<ControlData> MakeScrollBarData();
std::unique_ptr<ControlData> MakeListViewData();
std::unique_ptr<ControlData> MakeUpDownData();
std::unique_ptr<ControlData> MakeTrackbarData();
std::unique_ptr<ControlData> MakeProgressData();
std::unique_ptr<ControlData> MakeTabData();
std::unique_ptr<ControlData> MakeTooltipData();

// Control operations that user actions and other controls need.
void ButtonUserClick(HWND button);                  // the click itself (state, BN_CLICKED)
bool ComboUserSelect(HWND combo, int index);
bool ListBoxUserSelect(HWND lb, int index, bool doubleClick);
bool ListViewUserClick(HWND lv, int index, bool doubleClick);
bool ListViewUserColumnClick(HWND lv, int column);
bool UpDownUserStep(HWND ud, int direction);
void UpDownEndScroll(HWND ud);
bool TrackbarUserMove(HWND tb, int pos);
bool TabUserSelect(HWND tab, int index);
int ScrollBarClampedPos(HWND sb, int pos);
void SetTrackPos(HWND sb, int pos);

// The system's own text of a standard button (IDOK .. IDCONTINUE, IDHELP,
// ID_APPLY_NOW) in the system's language.
const char16_t* SystemButtonText(int id);

// Edit text changes shared with the up-down buddy and the combo box.
void EditNotifyChange(HWND edit);

}  // namespace rx::ui::detail
