// The header picture control.
#include "staticbmp.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "osinfo.h"
#include "pagecore.h"
#include "rx/afxcmn.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

bool IsVistaOrLater() {
    OSCODE os = GetOsCode();
    return os == OSCODE_VISTA || os == OSCODE_VISTA_X64 || os == OSCODE_NT_OTHER;
}

// A title with characters outside Latin-1 counts as double-byte text.
bool HasDoubleByte(const std::u16string& t) {
    for (char16_t c : t)
        if (c >= 0x3000) return true;
    return false;
}

// gdi32.dll's SetLayout, looked up at run time: systems without it draw
// unmirrored.
using SetLayoutFn = DWORD (*)(HDC, DWORD);
SetLayoutFn LayoutCall() {
    static SetLayoutFn fn = [] {
        HMODULE gdi = LoadLibraryW(u"gdi32.dll");
        return gdi ? reinterpret_cast<SetLayoutFn>(GetProcAddress(gdi, "SetLayout")) : nullptr;
    }();
    return fn;
}

int TextWidth(HDC dc, const std::u16string& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

}  // namespace

void RegisterStaticBmpClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            auto* self = reinterpret_cast<CStaticBmp*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            if (self && m == WM_PAINT) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(h, &ps);
                self->Draw(dc);
                EndPaint(h, &ps);
                return 0;
            }
            if (m == WizardHeaderTextMessage()) {
                if (self && (w == 1 || w == 2) && l) {
                    // At most 99 characters are taken, whatever was sent.
                    const WCHAR* text = reinterpret_cast<const WCHAR*>(l);
                    size_t n = 0;
                    while (n < kHeaderTextMax && text[n]) ++n;
                    self->SetHeaderText(static_cast<int>(w), std::u16string(text, n));
                }
                return 1;
            }
            if (self && m == WM_QUERYNEWPALETTE) return self->RealizePalette(false);
            if (self && m == WM_PALETTECHANGED) {
                if (reinterpret_cast<HWND>(w) != h) self->RealizePalette(true);
                return 0;
            }
            if (m == WM_ERASEBKGND) return 1;
            return DefWindowProcW(h, m, w, l);
        };
        wc.lpszClassName = kStaticBmpClass;
        RegisterClassExW(&wc);
    });
}

bool CStaticBmp::LoadFromFile(const WCHAR* path) {
    // Through the framework's file class: a file that cannot be opened or
    // read (missing, no access) is an exception, taken here.
    bool read = false;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        read = dib_.Read(file) != 0;
    } catch (CFileException* e) {
        e->Delete();
        dib_.Free();
        if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
        return false;
    }
    // A picture that cannot be shown leaves the control at its fallback;
    // the reason goes to the debug output.
    if (!read)
        OutputDebugStringW((u"Setup: the picture " + std::u16string(path) + u" is not shown: " +
                            rx::FromUtf8(dib_.GetReadError()) + u"\n")
                               .c_str());
    RealizePalette(false);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    return read;
}

bool CStaticBmp::LoadFromResource(int id) {
    const bool read = dib_.LoadResource(AfxGetResourceHandle(), id) != 0;
    RealizePalette(false);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    return read;
}

void CStaticBmp::SubclassWindow(HWND control) {
    hwnd_ = control;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (!filePath.empty())
        LoadFromFile(filePath.c_str());
    else if (resourceId)
        LoadFromResource(resourceId);
    if (dib_.GetWidth() > 0 && dib_.GetHeight() > 0)
        MoveWindow(control, 0, 0, dib_.GetWidth(), dib_.GetHeight(), TRUE);
    else
        MoveWindow(control, fallback.left, fallback.top, fallback.right - fallback.left, fallback.bottom - fallback.top,
                   TRUE);
}

BOOL CStaticBmp::RealizePalette(bool background) const {
    if (!dib_.IsValid()) return TRUE;
    const CPalette& palette = dib_.GetPaletteObject();
    if (!palette.m_hObject || !hwnd_) return FALSE;
    HDC dc = GetDC(hwnd_);
    if (!dc) return FALSE;
    HPALETTE previous = SelectPalette(dc, palette, background ? TRUE : FALSE);
    const UINT changed = ::RealizePalette(dc);
    if (previous) SelectPalette(dc, previous, TRUE);
    ReleaseDC(hwnd_, dc);
    // No entry mapped (always so on a true-colour screen): nothing to redraw.
    if (changed == 0 || changed == GDI_ERROR) return FALSE;
    InvalidateRect(hwnd_, nullptr, FALSE);
    return TRUE;
}

void CStaticBmp::SetHeaderText(int which, std::u16string text) {
    (which == 1 ? title_ : lower_) = std::move(text);
}

// The face of the header's texts without double-byte characters: Helvetica
// Nene; GulimChe for a Korean interface; Arial for a Russian one on Vista
// and later.
std::u16string CStaticBmp::DefaultFace() const {
    const WORD lang = TheSetupMang().GetCurLangId();
    if (IsVistaOrLater() && (lang & 0x3FF) == 0x19) return u"Arial";
    if ((lang & 0x3FF) == 0x12) return u"GulimChe";
    return u"Helvetica Nene";
}

// The face of the main dialog's font, for texts with double-byte characters.
std::u16string CStaticBmp::ParentFace() const {
    LOGFONTW lf{};
    HWND parent = hwnd_ ? GetParent(hwnd_) : nullptr;
    HFONT f = parent ? reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0)) : nullptr;
    if (f && GetObjectW(f, sizeof lf, &lf) && lf.lfFaceName[0]) return lf.lfFaceName;
    if (TheSetupMang().pageFont.lfFaceName[0]) return TheSetupMang().pageFont.lfFaceName;  // the face the dialog was made with
    return DefaultFace();
}

std::u16string CStaticBmp::TitleFace() const {
    const WORD lang = TheSetupMang().GetCurLangId();
    if ((lang & 0x3FF) == 0x12 || (IsVistaOrLater() && (lang & 0x3FF) == 0x19) || !HasDoubleByte(title_))
        return DefaultFace();
    return ParentFace();
}

std::u16string CStaticBmp::LowerFace() const { return HasDoubleByte(lower_) ? ParentFace() : DefaultFace(); }

void CStaticBmp::Draw(HDC dc) const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    // The layout of the DC follows the mirror flag. The platform's DCs keep
    // the layout without transforming the drawing, so a right-to-left
    // layout is drawn here: the picture reversed, the title at the mirrored
    // place (the same, as it is centred).
    bool rtl = false;
    if (SetLayoutFn setLayout = LayoutCall())
        rtl = setLayout(dc, mirror ? 1u : 0u) != 0xFFFFFFFFu && mirror != 0;
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    if (dib_.IsValid()) {
        int w = dib_.GetWidth(), h = dib_.GetHeight();
        int x = r.left + ((r.right - r.left) - w) / 2, y = r.top + ((r.bottom - r.top) - h) / 2;
        if (rtl) dib_.PaintMirrored(dc, (client.right - client.left) - x - w, y);
        else dib_.Paint(dc, RECT{x, y, x + w, y + h}, RECT{0, 0, w, h});
    }
    if (title_.empty()) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, titleColour);
    LOGFONTW lf{};
    lf.lfHeight = -(14 * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    lf.lfWeight = 600;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string face = TitleFace();
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, title_.c_str(), static_cast<int>(title_.size()), &size);
    int x = ((client.right - client.left) - size.cx) / 2;
    if (x < 0) x = 0;
    if (rtl) x = (client.right - client.left) - x - size.cx;
    TextOutW(dc, x, 28, title_.c_str(), static_cast<int>(title_.size()));
    // The lower text: the title's font at 24 pixels and normal weight.
    LOGFONTW lowerLf{};
    GetObjectW(font, sizeof lowerLf, &lowerLf);
    lowerLf.lfHeight = 24;
    lowerLf.lfWeight = FW_NORMAL;
    std::memset(lowerLf.lfFaceName, 0, sizeof lowerLf.lfFaceName);
    LowerFace().copy(lowerLf.lfFaceName, LF_FACESIZE - 1);
    HFONT lower = CreateFontIndirectW(&lowerLf);
    SelectObject(dc, lower);
    const int lx = rtl ? (client.right - client.left) - 490 - TextWidth(dc, lower_) : 490;
    TextOutW(dc, lx, 28, lower_.c_str(), static_cast<int>(lower_.size()));
    SelectObject(dc, old);
    DeleteObject(lower);
    DeleteObject(font);
}
