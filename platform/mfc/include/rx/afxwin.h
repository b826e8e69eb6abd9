// The application framework of the installer: window and dialog objects
// with message maps and data exchange, an application object with
// InitInstance/ExitInstance, the command-line information class, the
// program entry, socket start-up and the application's message box. The
// control classes, fonts, DCs and files are in rx/afxcmn.h. It is what the
// installer uses, not a general framework.
//
// AfxWinMain runs InitInstance; when it returns FALSE, ExitInstance's
// result is the process exit code (a dialog application ends that way).
// The application name (the caption of AfxMessageBox) is, until the
// application sets its own, the program's string resource 57344; the
// program's texts are its RxResourceString entry (rx/userres.h).
#pragma once

#include <string>

#include "rx/wintypes.h"
#include "rx/winuser.h"

#define AFX_IDS_APP_TITLE 0xE000
#define ID_HELP 0xE146

class CWnd;
class CDataExchange;

// ---- message maps ---------------------------------------------------------------
// A class's message map is a static table of (message, notification code,
// control id or id range, handler); a window object looks a message up in
// its class's table, then in its base classes' tables. Notifications of a
// control (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) are offered to the control's
// own object first (reflection, entries made with the *_REFLECT macros): a
// plain reflected handler takes the notification, an _EX one returning
// FALSE lets the parent be notified too.
// Each entry calls its handler through a small function made for the
// handler's own signature, so a handler of the wrong signature does not
// compile. handled is set FALSE by an _EX handler that lets the message go on.
using AFX_THUNK = LRESULT (*)(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_THUNK pfn;                      // null ends the table
    const UINT* pRegistered = nullptr;  // ON_REGISTERED_MESSAGE: the id, known at run time
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};
// Reflected messages are kept under WM_REFLECT_BASE + the message.
#define WM_REFLECT_BASE 0xBC00

template <class T>
struct AfxMemberOf;
template <class C, class R, class... A>
struct AfxMemberOf<R (C::*)(A...)> {
    using type = C;
};
template <auto Fn>
typename AfxMemberOf<decltype(Fn)>::type* AfxTarget(CWnd* w) {
    return static_cast<typename AfxMemberOf<decltype(Fn)>::type*>(w);
}
template <auto Fn>
LRESULT AfxThunk_vv(CWnd* w, UINT, WPARAM, LPARAM, bool&) {
    (AfxTarget<Fn>(w)->*Fn)();
    return 0;
}
template <auto Fn>
LRESULT AfxThunk_vw(CWnd* w, UINT, WPARAM wp, LPARAM, bool&) {
    (AfxTarget<Fn>(w)->*Fn)(static_cast<UINT>(LOWORD(wp)));
    return 0;
}
template <auto Fn>
LRESULT AfxThunk_bv(CWnd* w, UINT, WPARAM, LPARAM, bool& handled) {
    handled = (AfxTarget<Fn>(w)->*Fn)() != FALSE;
    return 0;
}
template <auto Fn>
LRESULT AfxThunk_lwl(CWnd* w, UINT, WPARAM wp, LPARAM lp, bool&) {
    return (AfxTarget<Fn>(w)->*Fn)(wp, lp);
}
template <auto Fn>
LRESULT AfxThunk_vNMHDRpl(CWnd* w, UINT, WPARAM, LPARAM lp, bool&) {
    LRESULT r = 0;
    (AfxTarget<Fn>(w)->*Fn)(reinterpret_cast<NMHDR*>(lp), &r);
    return r;
}
template <auto Fn>
LRESULT AfxThunk_bNMHDRpl(CWnd* w, UINT, WPARAM, LPARAM lp, bool& handled) {
    LRESULT r = 0;
    handled = (AfxTarget<Fn>(w)->*Fn)(reinterpret_cast<NMHDR*>(lp), &r) != FALSE;
    return r;
}
template <auto Fn>
LRESULT AfxThunk_hDu(CWnd* w, UINT message, WPARAM wp, LPARAM, bool& handled) {
    HBRUSH b = (AfxTarget<Fn>(w)->*Fn)(reinterpret_cast<HDC>(wp), message - WM_CTLCOLORMSGBOX);
    handled = b != nullptr;
    return reinterpret_cast<LRESULT>(b);
}
template <auto Fn>
LRESULT AfxThunk_vwl(CWnd* w, UINT, WPARAM wp, LPARAM lp, bool&) {
    (AfxTarget<Fn>(w)->*Fn)(static_cast<UINT>(wp), lp);
    return 0;
}
template <auto Fn>
LRESULT AfxThunk_hv(CWnd* w, UINT, WPARAM, LPARAM, bool&) {
    return reinterpret_cast<LRESULT>((AfxTarget<Fn>(w)->*Fn)());
}

#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;      \
                                                           \
private:
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                     \
        using ThisClass = theClass;                                                        \
        using TheBaseClass = baseClass;                                                    \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                  \
    {0, 0, 0, 0, nullptr, nullptr}};                                                       \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                    \
    }
#define ON_MESSAGE(msg, fn) {msg, 0, 0, 0, &AfxThunk_lwl<&ThisClass::fn>},
#define ON_REGISTERED_MESSAGE(var, fn) {0xC000, 0, 0, 0, &AfxThunk_lwl<&ThisClass::fn>, &var},
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), &AfxThunk_vv<&ThisClass::fn>},
#define ON_COMMAND_RANGE(first, last, fn) \
    {WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last), &AfxThunk_vw<&ThisClass::fn>},
#define ON_CONTROL(code, id, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), &AfxThunk_vv<&ThisClass::fn>},
#define ON_CONTROL_RANGE(code, first, last, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), &AfxThunk_vw<&ThisClass::fn>},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_NOTIFY(code, id, fn) \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), &AfxThunk_vNMHDRpl<&ThisClass::fn>},
#define ON_CONTROL_REFLECT(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, &AfxThunk_vv<&ThisClass::fn>},
#define ON_CONTROL_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, &AfxThunk_bv<&ThisClass::fn>},
#define ON_EN_CHANGE_REFLECT_EX(fn) ON_CONTROL_REFLECT_EX(EN_CHANGE, fn)
#define ON_NOTIFY_REFLECT(code, fn) \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, &AfxThunk_vNMHDRpl<&ThisClass::fn>},
#define ON_NOTIFY_REFLECT_EX(code, fn) \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, &AfxThunk_bNMHDRpl<&ThisClass::fn>},
#define ON_WM_CTLCOLOR_REFLECT() {WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, 0, &AfxThunk_hDu<&ThisClass::CtlColor>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, &AfxThunk_vv<&ThisClass::OnPaint>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, &AfxThunk_vwl<&ThisClass::OnSysCommand>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, 0, &AfxThunk_hv<&ThisClass::OnQueryDragIcon>},

// ---- windows -------------------------------------------------------------------
// A window object. Windows attached to an object are found through the
// handle map (FromHandlePermanent); FromHandle makes a temporary object for
// any other window, kept until the window is destroyed or the application
// is idle (DeleteTempMap). Attaching the first window routes the dialog
// layer's input pre-translation through PreTranslateMessage of the
// attached windows, from the message's window up to its top window.
class RXAPI CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    static void DeleteTempMap();
    // FALSE when the object already holds a window, hWnd is no window, or
    // another object holds it.
    BOOL Attach(HWND hWnd);
    HWND Detach();
    // Attaches the window and routes its messages through WindowProc (the
    // window's procedure becomes the framework's; DefWindowProc calls the
    // old one). PreSubclassWindow runs first.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();
    virtual void PreSubclassWindow() {}

    // An input message before it is dispatched; TRUE when taken.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Offers the message to the attached windows from its window up to
    // hWndStop (or the top window); TRUE when one took it.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Every message of a subclassed window: the message map, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map's dispatch (with the reflection of notifications);
    // FALSE when no entry took the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A notification of this control, reflected from its parent.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // After WM_NCDESTROY, once the object has let go of its window.
    virtual void PostNcDestroy() {}

    CWnd* GetDlgItem(int nID) const;
    CWnd* GetParent() const;
    int GetDlgCtrlID() const;
    void SetWindowText(const WCHAR* text);
    std::u16string GetWindowText() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(const RECT& r, BOOL repaint = TRUE);
    void GetClientRect(RECT* r) const;
    void GetWindowRect(RECT* r) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;
    CWnd* SetFocus();
    void Invalidate(BOOL erase = TRUE);
    virtual BOOL DestroyWindow();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Handlers the map macros name (ON_WM_PAINT, ON_WM_SYSCOMMAND,
    // ON_WM_QUERYDRAGICON, ON_WM_CTLCOLOR_REFLECT): the defaults pass on.
    void OnPaint();
    void OnSysCommand(UINT nID, LPARAM lParam);
    HICON OnQueryDragIcon();
    HBRUSH CtlColor(HDC dc, UINT ctlColor);

    HWND m_hWnd = nullptr;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The message being handled (its DefWindowProc is Default()).
    LRESULT Default();
    WNDPROC m_pfnSuper = nullptr;

private:
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    Current current_{};
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The framework's window procedure of subclassed windows.
RXAPI LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- data exchange ------------------------------------------------------------------
// DoDataExchange's context: saving (controls to members, with validation)
// or loading (members to controls). A failed validation tells the person
// (AfxMessageBox), puts the focus on the control and stops the exchange.
class RXAPI CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    [[noreturn]] void Fail();
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
};
// Thrown by CDataExchange::Fail; UpdateData answers FALSE for it.
class RXAPI CUserException {};
RXAPI void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
RXAPI void DDX_Text(CDataExchange* pDX, int nIDC, std::u16string& value);
RXAPI void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
RXAPI void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars);

// ---- dialogs ---------------------------------------------------------------------
// A dialog template from the program's registered templates (by id), with
// its font and extended style changeable, run by CDialog::InitModalIndirect.
class RXAPI CDialogTemplate {
public:
    CDialogTemplate();
    ~CDialogTemplate();
    CDialogTemplate(const CDialogTemplate&) = delete;
    CDialogTemplate& operator=(const CDialogTemplate&) = delete;
    BOOL Load(UINT nIDResource, HINSTANCE module = nullptr);
    BOOL SetFont(const WCHAR* face, WORD points);
    BOOL GetFont(std::u16string& face, WORD& points) const;
    DWORD GetExStyle() const;
    void SetExStyle(DWORD exStyle);
    BOOL IsLoaded() const;
    // The template as a table, valid while the object lives unchanged.
    const void* GetTemplate() const;

private:
    struct Data;
    Data* data_;
    friend class CDialog;
};

// A dialog object: a modal dialog (DoModal; InitModalIndirect with a
// template in memory) or a modeless one (Create, CreateIndirect; a child
// page when its template has WS_CHILD). Its window is subclassed at
// WM_INITDIALOG, before OnInitDialog; its pre-translation runs the dialog
// manager (IsDialogMessageW) on its own window for key and mouse messages.
class RXAPI CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParent) {}
    ~CDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The result of EndDialog, -1 when the template cannot be had.
    virtual INT_PTR DoModal();
    // The next DoModal runs from this template (copied).
    BOOL InitModalIndirect(const CDialogTemplate& tmpl, CWnd* pParent = nullptr);
    BOOL Create(UINT nIDTemplate, CWnd* pParent = nullptr);
    BOOL CreateIndirect(const CDialogTemplate& tmpl, CWnd* pParent = nullptr);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(INT_PTR nResult);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    UINT m_nIDHelp = 0;  // the template id
    CWnd* m_pParentWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND ParentHandle(CWnd* pParent) const;
    CDialogTemplate* indirect_ = nullptr;  // InitModalIndirect's copy
};

// The base command-line parser: the first plain argument is the file name.
class RXAPI CCommandLineInfo {
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo();
    // One argument; isSwitch: it began with "/" or "-", already removed.
    virtual void ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL bLast);
    std::u16string m_strFileName;
};

class RXAPI CWinApp {
public:
    explicit CWinApp(const WCHAR* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The framework's result: the exit code the framework keeps (0 unless
    // set with SetFrameworkResult).
    virtual int ExitInstance();
    // Called by message loops when no message waits; FALSE: no more idle
    // work wanted.
    virtual BOOL OnIdle(LONG lCount);
    // Runs a message loop for a main window that stays open (not used by a
    // dialog application, whose InitInstance returns FALSE).
    virtual int Run();

    // Splits GetCommandLineW by the Windows rules, skips the program name,
    // removes a leading "/" or "-" from switches, and feeds each argument to
    // rInfo.ParseParam.
    void ParseCommandLine(CCommandLineInfo& rInfo);
    void SetFrameworkResult(int result) { frameworkResult_ = result; }

    const WCHAR* m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    int frameworkResult_ = 0;
    std::u16string defaultName_;
    friend RXAPI int AfxWinMain();
};

RXAPI CWinApp* AfxGetApp();
RXAPI HINSTANCE AfxGetResourceHandle();
// The program entry: the one application object's InitInstance, then
// ExitInstance (or Run). The result is the process exit code.
RXAPI int AfxWinMain();
// Windows Sockets 1.1 for the application; FALSE when they cannot start.
RXAPI BOOL AfxSocketInit(void* lpwsaData = nullptr);
// A message box with the application name as caption (MessageBoxW and the
// dialog layer's responder).
RXAPI int AfxMessageBox(const WCHAR* lpszText, UINT nType = 0, UINT nIDHelp = 0);
RXAPI int AfxMessageBox(UINT nIDPrompt, UINT nType = 0, UINT nIDHelp = static_cast<UINT>(-1));
