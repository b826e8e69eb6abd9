// The framework's thin control classes (each a CWnd whose members send the
// control's messages), the tooltip control, fonts, paint and client DCs over
// the GDI stand-in, and files that throw CFileException.
#pragma once

#include <string>

#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/wingdi.h"

class RXAPI CStatic : public CWnd {};

class RXAPI CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class RXAPI CEdit : public CWnd {
public:
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
    void ReplaceSel(const WCHAR* text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
};

class RXAPI CComboBox : public CWnd {
public:
    int AddString(const WCHAR* s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
    DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))); }
    int SetItemData(int i, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data)));
    }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int FindStringExact(int start, const WCHAR* s) const {
        return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
    }
    std::u16string GetLBText(int i) const;
};

class RXAPI CListCtrl : public CWnd {
public:
    int InsertColumn(int col, const WCHAR* heading, int format = LVCFMT_LEFT, int width = -1);
    int InsertItem(int item, const WCHAR* text);
    BOOL SetItemText(int item, int sub, const WCHAR* text);
    std::u16string GetItemText(int item, int sub) const;
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    BOOL GetCheck(int item) const { return ListView_GetCheckState(m_hWnd, item); }
    BOOL SetCheck(int item, BOOL check = TRUE) {
        ListView_SetCheckState(m_hWnd, item, check);
        return TRUE;
    }
    UINT GetItemState(int item, UINT mask) const {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
    }
    BOOL SetItemState(int item, UINT state, UINT mask);
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
    }
};

class RXAPI CProgressCtrl : public CWnd {
public:
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};

// The tooltip control: made as a pop-up of its parent; tools are controls
// (TTF_IDISHWND) of the parent.
class RXAPI CToolTipCtrl : public CWnd {
public:
    ~CToolTipCtrl() override;
    BOOL Create(CWnd* pParent, DWORD style = 0);
    BOOL AddTool(CWnd* pTool, const WCHAR* text);
    void UpdateTipText(const WCHAR* text, CWnd* pTool);
    void RelayEvent(MSG* pMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    std::u16string GetText(CWnd* pTool) const;

private:
    TOOLINFOW Info(CWnd* pTool) const;
};

// A font object: the GDI font it made, deleted with it.
class RXAPI CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    // lfHeight in tenths of a point; the height is turned into pixels for
    // the DC (the screen without one).
    BOOL CreatePointFontIndirect(const LOGFONTW* lf, HDC dc = nullptr);
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }
    HFONT m_hObject = nullptr;
};

// A logical palette object: the GDI palette it made, deleted with it.
class RXAPI CPalette {
public:
    CPalette() = default;
    ~CPalette() { DeleteObject(); }
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;
    // Any palette held before is deleted first.
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    UINT GetEntryCount() const;
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const;
    BOOL DeleteObject();
    HPALETTE GetSafeHandle() const { return m_hObject; }
    operator HPALETTE() const { return m_hObject; }
    HPALETTE m_hObject = nullptr;
};

class RXAPI CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    operator HDC() const { return m_hDC; }
    HDC m_hDC = nullptr;
    PAINTSTRUCT m_ps{};

private:
    HWND hwnd_;
};

class RXAPI CClientDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC();
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;
    operator HDC() const { return m_hDC; }
    HDC m_hDC = nullptr;

private:
    HWND hwnd_;
};

// A file error, thrown by pointer as the framework does: the catcher calls
// Delete().
class RXAPI CFileException {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
                 removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull,
                 endOfFile };
    CFileException(int cause, LONG osError, std::u16string file) : m_cause(cause), m_lOsError(osError),
                                                                    m_strFileName(std::move(file)) {}
    void Delete() { delete this; }
    int m_cause;
    LONG m_lOsError;
    std::u16string m_strFileName;
};

class RXAPI CFile {
public:
    enum OpenFlags : UINT { modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002, shareDenyNone = 0x0040,
                            modeCreate = 0x1000, typeBinary = 0x8000 };
    CFile() = default;
    // Opens the file; throws CFileException* when it cannot.
    CFile(const WCHAR* path, UINT flags);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // FALSE and the cause in *error (when given) when the file cannot be opened.
    BOOL Open(const WCHAR* path, UINT flags, CFileException* error = nullptr);
    UINT Read(void* buf, UINT count);
    void Write(const void* buf, UINT count);
    ULONGLONG GetLength() const;
    void Close();
    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    std::u16string path_;
};

// The stream an object's Serialize reads from or writes to: an open file,
// storing (written) or loading (read). It keeps no buffer of its own, so
// Flush and Close have nothing to do; the file's exceptions pass through.
class RXAPI CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };
    CArchive(CFile* file, UINT mode) : file_(file), mode_(mode) {}
    BOOL IsStoring() const { return (mode_ & load) == 0; }
    BOOL IsLoading() const { return (mode_ & load) != 0; }
    CFile* GetFile() const { return file_; }
    UINT Read(void* buf, UINT count) { return file_->Read(buf, count); }
    void Write(const void* buf, UINT count) { file_->Write(buf, count); }
    void Flush() {}
    void Close() {}

private:
    CFile* file_;
    UINT mode_;
};
