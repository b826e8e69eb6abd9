// Dialog objects, dialog templates in memory and data exchange.
#include <cstdio>
#include <vector>

#include "rx/afxwin.h"
#include "rx/dlgtemplate.h"

// ---- templates ---------------------------------------------------------------------

struct CDialogTemplate::Data {
    rx::ui::DialogTemplateCopy copy;
    bool loaded = false;
    // GetTemplate is const but rebuilds the item storage and the view, hence mutable.
    mutable std::vector<rx::ui::DialogItem> store;
    mutable rx::ui::DialogTemplate view{};
};

CDialogTemplate::CDialogTemplate() : data_(new Data) {}
CDialogTemplate::~CDialogTemplate() { delete data_; }

BOOL CDialogTemplate::Load(UINT nIDResource, HINSTANCE module) {
    // A null module falls back to the program's resource handle.
    data_->loaded = rx::ui::CopyDialogTemplate(module ? module : AfxGetResourceHandle(),
                                               MAKEINTRESOURCEW(nIDResource), data_->copy);
    return data_->loaded ? TRUE : FALSE;
}

BOOL CDialogTemplate::SetFont(const WCHAR* face, WORD points) {
    if (!data_->loaded || !face) return FALSE;
    data_->copy.fontName = face;
    data_->copy.pointSize = points;
    // Without DS_SETFONT the dialog manager ignores the face and size of a template.
    data_->copy.style |= DS_SETFONT;
    return TRUE;
}

BOOL CDialogTemplate::GetFont(std::u16string& face, WORD& points) const {
    if (!data_->loaded || data_->copy.fontName.empty()) return FALSE;
    face = data_->copy.fontName;
    points = data_->copy.pointSize;
    return TRUE;
}

DWORD CDialogTemplate::GetExStyle() const { return data_->copy.exStyle; }
void CDialogTemplate::SetExStyle(DWORD exStyle) { data_->copy.exStyle = exStyle; }
BOOL CDialogTemplate::IsLoaded() const { return data_->loaded ? TRUE : FALSE; }

// The result points at this object's own view: the next call overwrites it and it ends with the
// object. Edits through SetFont or SetExStyle need a new call to be picked up.
const void* CDialogTemplate::GetTemplate() const {
    if (!data_->loaded) return nullptr;
    data_->view = data_->copy.View(data_->store);
    return &data_->view;
}

// ---- dialogs -----------------------------------------------------------------------

CDialog::~CDialog() {
    delete indirect_;
    indirect_ = nullptr;
    // A child dialog is left to its parent window to destroy; the base destructor only lets go of
    // it.
    if (m_hWnd && IsWindow(m_hWnd) && !(GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_CHILD)) {
        // A modeless dialog still open goes with its object.
        HWND h = m_hWnd;
        // Unsubclassed first, so that the messages sent during destruction do not reach an object
        // whose derived part is already gone.
        UnsubclassWindow();
        ::DestroyWindow(h);
    }
}

// Offers keyboard and mouse input to IsDialogMessageW, which handles keys such as Tab, Enter and
// Esc. TRUE means the message is used up and must not be dispatched again.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg || !m_hWnd) return FALSE;
    const UINT m = pMsg->message;
    const bool input = (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
    return input && IsDialogMessageW(m_hWnd, pMsg);
}

// Binds the window to its object. The creating calls pass the CDialog as lParam, which arrives
// with WM_INITDIALOG; from then on AfxWndProc sees messages first, and earlier ones never reach
// the object.
INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;  // the object answers through its window procedure
    auto* self = reinterpret_cast<CDialog*>(lParam);
    if (!self) return TRUE;
    if (self->m_hWnd != hwnd && !self->SubclassWindow(hwnd)) return TRUE;
    // The result goes to the dialog manager: TRUE lets it set the initial focus, FALSE says
    // OnInitDialog has set it.
    return self->OnInitDialog();
}

// Without a parent the application's main window owns the dialog, provided that window still
// exists; otherwise there is no owner.
HWND CDialog::ParentHandle(CWnd* pParent) const {
    if (pParent) return pParent->m_hWnd;
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd && IsWindow(app->m_pMainWnd->m_hWnd) ? app->m_pMainWnd->m_hWnd : nullptr;
}

BOOL CDialog::InitModalIndirect(const CDialogTemplate& tmpl, CWnd* pParent) {
    if (!tmpl.IsLoaded()) return FALSE;
    delete indirect_;
    indirect_ = new CDialogTemplate;
    // A copy: the caller's template may go before DoModal runs.
    indirect_->data_->copy = tmpl.data_->copy;
    indirect_->data_->loaded = true;
    // A null pParent keeps the parent chosen earlier.
    if (pParent) m_pParentWnd = pParent;
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    HWND parent = ParentHandle(m_pParentWnd);
    HINSTANCE module = AfxGetResourceHandle();
    // A template from InitModalIndirect takes precedence over the resource id.
    if (indirect_) {
        const auto* t = static_cast<const rx::ui::DialogTemplate*>(indirect_->GetTemplate());
        // The same value DialogBoxParamW returns on failure, so callers test for one error only.
        if (!t) return -1;
        return rx::ui::DialogBoxTemplate(*t, parent, DialogProc, reinterpret_cast<LPARAM>(this), module);
    }
    // m_nIDHelp doubles as the template's resource id, and Create stores its id there too.
    return DialogBoxParamW(module, MAKEINTRESOURCEW(m_nIDHelp), parent, DialogProc, reinterpret_cast<LPARAM>(this));
}

// Returns as soon as the window exists, with OnInitDialog already run. The object must outlive its
// use, since its destructor takes the open window down.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParent) {
    m_nIDHelp = nIDTemplate;
    if (pParent) m_pParentWnd = pParent;
    HWND h = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDTemplate), ParentHandle(m_pParentWnd),
                                DialogProc, reinterpret_cast<LPARAM>(this));
    return h ? TRUE : FALSE;
}

BOOL CDialog::CreateIndirect(const CDialogTemplate& tmpl, CWnd* pParent) {
    const auto* t = static_cast<const rx::ui::DialogTemplate*>(tmpl.GetTemplate());
    if (!t) return FALSE;
    if (pParent) m_pParentWnd = pParent;
    HWND h = rx::ui::CreateDialogTemplate(*t, ParentHandle(m_pParentWnd), DialogProc, reinterpret_cast<LPARAM>(this),
                                          AfxGetResourceHandle());
    return h ? TRUE : FALSE;
}

BOOL CDialog::OnInitDialog() {
    // Runs DoDataExchange towards the controls, which is also when DDX_Control entries bind
    // theirs. An override that uses such members must call this first.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // Failed validation keeps the dialog open; the exchange has already told the user and set the
    // focus.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(INT_PTR nResult) {
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The message map comes first, so an entry for IDOK or IDCANCEL that handles the message
    // replaces the defaults below.
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
    // BN_CLICKED is 0, which is also the code when the dialog manager turns Enter or Esc into IDOK
    // or IDCANCEL.
    if (message == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED)) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            if (pResult) *pResult = 0;
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return FALSE;
}

// ---- data exchange -----------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    // Thrown by value and caught by reference in UpdateData, which then returns FALSE.
    if (!h) throw CUserException();  // no such control: the exchange stops
    // Fail and DDV_MaxChars act on this remembered control, so a DDV call must directly follow the
    // DDX call for its field.
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

// Does not return. When saving, it first puts the focus on the offending control and selects an
// edit's whole text, ready to be retyped.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl && IsWindow(m_hWndLastControl)) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // Each exchange comes through here in both directions, and subclassing a second time would
    // fail.
    if (rControl.m_hWnd) return;  // bound once
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) throw CUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::u16string& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        const int n = GetWindowTextLengthW(h);
        // One more than the text length, for the terminator; the resize below drops it again.
        std::u16string s(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
        const int got = GetWindowTextW(h, s.data(), static_cast<int>(s.size()));
        s.resize(static_cast<size_t>(got > 0 ? got : 0));
        value = s;
    } else {
        SetWindowTextW(h, value.c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        WCHAR buf[64];
        const int n = GetWindowTextW(h, buf, 64);
        long long v = 0;
        int i = 0, digits = 0;
        while (i < n && buf[i] == u' ') ++i;
        const bool negative = i < n && buf[i] == u'-';
        if (negative || (i < n && buf[i] == u'+')) ++i;
        // Stops once v passes 2147483648, so a long row of digits cannot overflow v. For
        // 99999999999 it stops after ten digits, and the digit left over makes i differ from n
        // below.
        for (; i < n && buf[i] >= u'0' && buf[i] <= u'9' && v <= 0x80000000LL; ++i, ++digits) v = v * 10 + (buf[i] - u'0');
        while (i < n && buf[i] == u' ') ++i;
        if (negative) v = -v;
        // Rejects an empty field, stray characters and values outside the int range. 2147483648
        // fails, but -2147483648 passes because the sign is applied first.
        if (digits == 0 || i != n || v > 0x7FFFFFFFLL || v < -0x80000000LL) {
            AfxMessageBox(u"Please enter an integer.", MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        // Not reached after a failure, so value keeps its old content.
        value = static_cast<int>(v);
    } else {
        char text[16];
        // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
        std::snprintf(text, sizeof text, "%d", value);
        std::u16string s(text, text + std::char_traits<char>::length(text));
        SetWindowTextW(h, s.c_str());
    }
}

void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars) {
    if (pDX->m_bSaveAndValidate) {
        // A negative limit turns the check off.
        if (nChars >= 0 && value.size() > static_cast<size_t>(nChars)) {
            char text[64];
            std::snprintf(text, sizeof text, "Enter no more than %d characters.", nChars);
            std::u16string s(text, text + std::char_traits<char>::length(text));
            AfxMessageBox(s.c_str(), MB_ICONEXCLAMATION);
            pDX->Fail();
        }
    } else if (pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
        // When filling the dialog, the limit goes to the edit itself, so the user cannot type past
        // it.
        SendMessageW(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}
