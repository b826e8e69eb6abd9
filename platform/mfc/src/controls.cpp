// The thin control classes, the tooltip control, fonts, DCs and files.
#include <vector>

#include "rx/afxcmn.h"
#include "rx/winbase.h"

// ---- controls ---------------------------------------------------------------------

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    // EM_SETSEL takes 0 and -1 to select the whole text, and a start of -1 to drop the selection.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // Setting the selection does not scroll by itself, so the caret is brought into view unless
    // the caller declines.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const {
    // The positions come back through pointers because the message's return value packs them into
    // 16 bits each, too few for long text.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

std::u16string CComboBox::GetLBText(int i) const {
    const LRESULT n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    // A bad index yields CB_ERR, which is negative, and ends as an empty string.
    if (n < 0) return u"";
    // The extra character holds the terminator the control writes: for "Red" the length is 3, the
    // buffer 4, and the resize below brings it back to 3.
    std::u16string s(static_cast<size_t>(n) + 1, u'\0');
    const LRESULT got = SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

int CListCtrl::InsertColumn(int col, const WCHAR* heading, int format, int width) {
    LVCOLUMNW c{};
    // A negative width leaves LVCF_WIDTH out of the mask, so the control ignores cx and picks its
    // own default.
    c.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | (width >= 0 ? LVCF_WIDTH : 0);
    c.fmt = format;
    c.cx = width;
    c.pszText = const_cast<WCHAR*>(heading);
    c.iSubItem = col;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
}

// Returns the index the control really used, or -1 on failure. It can differ from the requested
// one, for instance in a sorted list, so use the result for later SetItemText calls.
int CListCtrl::InsertItem(int item, const WCHAR* text) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = item;
    it.pszText = const_cast<WCHAR*>(text);
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

// The row travels in wParam and the column in iSubItem, where 0 is the item's own label. This
// message needs no mask.
BOOL CListCtrl::SetItemText(int item, int sub, const WCHAR* text) {
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = const_cast<WCHAR*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

std::u16string CListCtrl::GetItemText(int item, int sub) const {
    std::vector<WCHAR> buf(1024);
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf.data();
    // The size counts the terminator, so at most 1023 characters come back.
    it.cchTextMax = static_cast<int>(buf.size());
    const LRESULT n = SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return std::u16string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

// Only the bits set in mask change: a state of 0 with LVIS_SELECTED as the mask deselects the item
// and leaves its focus alone. An item of -1 applies to all items.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEMW it{};
    it.state = state;
    it.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

// ---- tooltips ---------------------------------------------------------------------

CToolTipCtrl::~CToolTipCtrl() {
    // Create attaches the window without subclassing it, so m_hWnd is not cleared when the owner
    // takes the tooltip down first; IsWindow catches that case.
    if (m_hWnd && IsWindow(m_hWnd)) {
        HWND h = m_hWnd;
        // The handle leaves the map before the window is destroyed, so no lookup finds this
        // half-destroyed object meanwhile.
        Detach();
        ::DestroyWindow(h);
    }
}

BOOL CToolTipCtrl::Create(CWnd* pParent, DWORD style) {
    // An object holds one window at a time, and the parent must already have its own.
    if (m_hWnd || !pParent || !pParent->m_hWnd) return FALSE;
    HWND h = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, pParent->m_hWnd, nullptr, nullptr, nullptr);
    return h && Attach(h) ? TRUE : FALSE;
}

// Builds the key for a tool: the tooltip control finds it by the pair of hwnd and uId. Adding,
// updating and reading all go through here so that the pairs match; a tool moved to another parent
// after AddTool would no longer be found.
TOOLINFOW CToolTipCtrl::Info(CWnd* pTool) const {
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch the tool's
    // mouse messages itself, so nobody has to relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = pTool ? ::GetParent(pTool->m_hWnd) : nullptr;
    ti.uId = reinterpret_cast<UINT_PTR>(pTool ? pTool->m_hWnd : nullptr);
    return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* pTool, const WCHAR* text) {
    if (!pTool || !pTool->m_hWnd) return FALSE;
    TOOLINFOW ti = Info(pTool);
    ti.lpszText = const_cast<WCHAR*>(text ? text : u"");
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::UpdateTipText(const WCHAR* text, CWnd* pTool) {
    if (!pTool) return;
    TOOLINFOW ti = Info(pTool);
    ti.lpszText = const_cast<WCHAR*>(text ? text : u"");
    SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

std::u16string CToolTipCtrl::GetText(CWnd* pTool) const {
    if (!pTool) return u"";
    // Starts empty, so a tool that was never added reads as an empty string.
    WCHAR buf[1024] = u"";
    TOOLINFOW ti = Info(pTool);
    ti.lpszText = buf;
    SendMessage(TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&ti));
    return buf;
}

// ---- fonts and DCs ----------------------------------------------------------------

BOOL CFont::CreateFontIndirect(const LOGFONTW* lf) {
    if (!lf) return FALSE;
    // The old font goes first, so a failed creation leaves the object without a font. Null input
    // returns before this and keeps the old one.
    DeleteObject();
    m_hObject = CreateFontIndirectW(lf);
    return m_hObject ? TRUE : FALSE;
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* lf, HDC dc) {
    if (!lf) return FALSE;
    // Without a DC from the caller, a temporary memory DC compatible with the screen supplies the
    // resolution; only that one is deleted below.
    HDC screen = dc ? dc : CreateCompatibleDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (!dc && screen) DeleteDC(screen);
    if (dpi <= 0) dpi = 96;
    LOGFONTW pixel = *lf;
    // Tenths of a point to pixels, rounded: a negative height asks for the
    // character height.
    const long tenths = lf->lfHeight < 0 ? -static_cast<long>(lf->lfHeight) : lf->lfHeight;
    // There are 720 tenths of a point to the inch, and 360 is the half that rounds. A height of
    // 120 (12 points) at 96 dpi gives (11520 + 360) / 720 = 16, stored as -16.
    pixel.lfHeight = -static_cast<LONG>((tenths * dpi + 360) / 720);
    return CreateFontIndirect(&pixel);
}

// The handle is forgotten even if the system refuses the deletion. A font must not be selected
// into a DC at this point.
BOOL CFont::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette) {
    DeleteObject();
    m_hObject = ::CreatePalette(lpLogPalette);
    return m_hObject != nullptr;
}

// With no buffer to fill, the system call returns the total number of entries.
UINT CPalette::GetEntryCount() const { return m_hObject ? ::GetPaletteEntries(m_hObject, 0, 0, nullptr) : 0; }

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const {
    // A null buffer is turned away here because the system call would then return the palette size
    // instead of a copied count.
    return m_hObject && lpPaletteColors ? ::GetPaletteEntries(m_hObject, nStartIndex, nNumEntries, lpPaletteColors)
                                        : 0;
}

BOOL CPalette::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

// For use while handling WM_PAINT: BeginPaint validates the update region, and the destructor's
// EndPaint must match it with the same window and m_ps.
CPaintDC::CPaintDC(CWnd* pWnd) : hwnd_(pWnd ? pWnd->m_hWnd : nullptr) { m_hDC = BeginPaint(hwnd_, &m_ps); }
CPaintDC::~CPaintDC() { EndPaint(hwnd_, &m_ps); }

// A null window gives the DC of the whole screen, and the destructor releases it with the same
// null handle.
CClientDC::CClientDC(CWnd* pWnd) : hwnd_(pWnd ? pWnd->m_hWnd : nullptr) { m_hDC = GetDC(hwnd_); }
CClientDC::~CClientDC() {
    if (m_hDC) ReleaseDC(hwnd_, m_hDC);
}

// ---- files --------------------------------------------------------------------------

namespace {

int CauseOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND: return CFileException::badPath;
    case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
    case 32: return CFileException::sharingViolation;  // ERROR_SHARING_VIOLATION
    case 112: return CFileException::diskFull;         // ERROR_DISK_FULL
    default: return CFileException::genericException;
    }
}

}  // namespace

CFile::CFile(const WCHAR* path, UINT flags) {
    CFileException e(CFileException::none, 0, path ? path : u"");
    // Thrown as a heap pointer, so whoever catches it must free it; Read and Write throw the same
    // way.
    if (!Open(path, flags, &e)) throw new CFileException(e);
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(const WCHAR* path, UINT flags, CFileException* error) {
    // The previous file is closed even if the new one then fails to open.
    Close();
    if (!path || !*path) {
        if (error) *error = CFileException(CFileException::badPath, ERROR_PATH_NOT_FOUND, u"");
        return FALSE;
    }
    DWORD access = GENERIC_READ;
    if (flags & modeWrite) access = GENERIC_WRITE;
    // Tested last, so modeReadWrite wins when both write flags are present.
    if (flags & modeReadWrite) access = GENERIC_READ | GENERIC_WRITE;
    // CREATE_ALWAYS empties a file that already exists.
    const DWORD create = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, create, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, before another system call can replace the error code.
        const DWORD e = GetLastError();
        if (error) *error = CFileException(CauseOf(e), static_cast<LONG>(e), path);
        return FALSE;
    }
    m_hFile = h;
    path_ = path;
    return TRUE;
}

// Returns fewer bytes than asked near the end of the file and 0 at the end; only a failure throws.
UINT CFile::Read(void* buf, UINT count) {
    DWORD got = 0;
    if (m_hFile == INVALID_HANDLE_VALUE || !ReadFile(m_hFile, buf, count, &got, nullptr)) {
        const DWORD e = GetLastError();
        throw new CFileException(CauseOf(e), static_cast<LONG>(e), path_);
    }
    return got;
}

void CFile::Write(const void* buf, UINT count) {
    DWORD done = 0;
    // A short write counts as a failure, so a normal return means that all count bytes were
    // written.
    if (m_hFile == INVALID_HANDLE_VALUE || !WriteFile(m_hFile, buf, count, &done, nullptr) || done != count) {
        const DWORD e = GetLastError();
        throw new CFileException(done != count && e == 0 ? CFileException::diskFull : CauseOf(e), static_cast<LONG>(e),
                                 path_);
    }
}

ULONGLONG CFile::GetLength() const {
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(m_hFile, &high);
    // The size arrives in two 32-bit halves: high 1 and low 0 make 4294967296.
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    // Resetting the handle makes a second Close harmless, such as the destructor's after an
    // explicit one.
    m_hFile = INVALID_HANDLE_VALUE;
}
