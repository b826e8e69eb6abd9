// The dialog renderer: a test dialog drawn into pixels and a PNG, checked by
// regions: controls where the template puts them, check marks and radio
// dots that follow the state, texts in ink, the progress bar's fraction,
// owner drawing through the renderer's DC, and nothing outside the dialog.
#include "rx/uirender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "rx/commctrl.h"
#include "rx/dlgtemplate.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "smalldisk.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kHighlight = RGB(10, 36, 106);
constexpr COLORREF kOwnerRed = RGB(200, 0, 0);

enum : int {
    kName = 101, kEdit, kCheck, kRadioA, kRadioB, kGroup, kCombo, kList, kView, kProgress, kOwner, kOutside,
    kTrack, kScroll, kPassword
};

const rx::ui::DialogItem kItems[] = {
    {u"STATIC", u"Printer &name:", kName, kChild | SS_LEFT, 7, 8, 60, 8},
    {u"EDIT", u"Office laser", kEdit, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 6, 120, 12},
    {u"BUTTON", u"Print on both sides", kCheck, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 24, 100, 10},
    {u"BUTTON", u"Portrait", kRadioA, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14, 50, 60, 10},
    {u"BUTTON", u"Landscape", kRadioB, kChild | BS_AUTORADIOBUTTON, 14, 62, 60, 10},
    {u"BUTTON", u"Orientation", kGroup, kChild | BS_GROUPBOX, 7, 38, 90, 40},
    {u"COMBOBOX", nullptr, kCombo, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 105, 40, 85, 60},
    {u"LISTBOX", nullptr, kList, kChild | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 105, 58, 85, 40},
    {u"SysListView32", nullptr, kView, kChild | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 104,
     183, 50},
    {u"msctls_progress32", nullptr, kProgress, kChild | WS_BORDER, 7, 160, 100, 10},
    {u"BUTTON", u"", kOwner, kChild | BS_OWNERDRAW, 115, 160, 20, 10},
    {u"STATIC", u"", kOutside, kChild | SS_BLACKRECT, 180, 176, 40, 20},
    {u"msctls_trackbar32", nullptr, kTrack, kChild | TBS_AUTOTICKS, 7, 176, 100, 16},
    {u"SCROLLBAR", nullptr, kScroll, kChild | SBS_HORZ, 115, 176, 60, 10},
    {u"EDIT", u"secret", kPassword, kChild | WS_BORDER | ES_PASSWORD, 7, 84, 60, 12},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 86, 196, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, kChild | WS_TABSTOP, 140, 196, 50, 14},
};
const rx::ui::DialogTemplate kTemplate{u"Printer properties", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                                  WS_VISIBLE,
                                       10, 10, 200, 216, u"MS Shell Dlg", 8, kItems};

bool g_tryNested = false;
int g_nestedResult = -1;
DWORD g_nestedError = 0;

INT_PTR CALLBACK TestProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_DRAWITEM) {
        if (g_tryNested) {
            // A picture asked for while a picture is drawn is refused, not a deadlock.
            rx::ui::RenderedImage inner;
            g_nestedResult = rx::ui::RenderWindow(dlg, inner) ? 1 : 0;
            g_nestedError = GetLastError();
        }
        // Owner drawing goes through the renderer's DC, in the control's own coordinates.
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        HBRUSH b = CreateSolidBrush(kOwnerRed);
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    return FALSE;
}

class UiRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg_ = rx::ui::CreateDialogTemplate(kTemplate, nullptr, TestProc, 0);
        ASSERT_NE(dlg_, nullptr);
        HWND combo = Item(kCombo);
        for (const char16_t* s : {u"A4", u"Letter", u"Legal"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        HWND list = Item(kList);
        for (const char16_t* s : {u"Tray 1", u"Tray 2", u"Manual feed"})
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        HWND view = Item(kView);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 150;
        col.pszText = const_cast<LPWSTR>(u"Paper type");
        SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        col.cx = 120;
        col.pszText = const_cast<LPWSTR>(u"Weight");
        SendMessageW(view, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
        const char16_t* rows[][2] = {{u"Plain", u"64-90 g"}, {u"Thick", u"91-163 g"}, {u"Labels", u"-"}};
        for (int i = 0; i < 3; ++i) {
            LVITEMW it{};
            it.mask = LVIF_TEXT;
            it.iItem = i;
            it.pszText = const_cast<LPWSTR>(rows[i][0]);
            SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
            it.iSubItem = 1;
            it.pszText = const_cast<LPWSTR>(rows[i][1]);
            SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        }
        LVITEMW st{};
        st.state = st.stateMask = LVIS_SELECTED;
        SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
        SendMessageW(Item(kProgress), PBM_SETRANGE32, 0, 200);
        SendMessageW(Item(kProgress), PBM_SETPOS, 50, 0);
        SendMessageW(Item(kTrack), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
        SendMessageW(Item(kTrack), TBM_SETPOS, TRUE, 7);
        CheckRadioButton(dlg_, kRadioA, kRadioB, kRadioB);
    }
    void TearDown() override {
        if (dlg_) DestroyWindow(dlg_);
    }
    HWND Item(int id) const { return GetDlgItem(dlg_, id); }
    // A control's rectangle in the picture: where the template puts it.
    RECT Place(int id) const {
        for (const auto& it : kItems)
            if (it.id == id) {
                RECT r = rx::ui::DialogUnitsToPixels(RECT{it.x, it.y, it.x + it.cx, it.y + it.cy});
                OffsetRect(&r, client_.left, client_.top);
                return r;
            }
        return RECT{};
    }
    void Render() {
        ASSERT_TRUE(rx::ui::RenderWindow(dlg_, img_));
        rx::ui::WindowView v;
        ASSERT_TRUE(rx::ui::GetWindowView(dlg_, v));
        client_ = RECT{v.client.left - v.window.left, v.client.top - v.window.top, v.client.right - v.window.left,
                       v.client.bottom - v.window.top};
    }
    static bool Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100; }
    long Count(RECT r, const std::function<bool(COLORREF)>& f) const {
        long n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += f(img_.At(x, y)) ? 1 : 0;
        return n;
    }
    long DarkIn(RECT r) const { return Count(r, Dark); }
    long ColourIn(RECT r, COLORREF c) const {
        return Count(r, [c](COLORREF p) { return p == c; });
    }
    static long Area(RECT r) { return static_cast<long>(r.right - r.left) * (r.bottom - r.top); }
    // The check box's square: 13 pixels at the left, centred vertically.
    RECT CheckSquare(int id) const {
        RECT p = Place(id);
        int top = p.top + (p.bottom - p.top - 13) / 2;
        return RECT{p.left + 2, top + 2, p.left + 11, top + 11};
    }

    HWND dlg_ = nullptr;
    rx::ui::RenderedImage img_;
    RECT client_{};
};

TEST_F(UiRenderTest, PictureCoversTheWindowWithControlsInTheirPlaces) {
    Render();
    RECT wr{};
    GetWindowRect(dlg_, &wr);
    EXPECT_EQ(img_.width, wr.right - wr.left);
    EXPECT_EQ(img_.height, wr.bottom - wr.top);
    // The caption bar above the client area, with its text in white.
    RECT cap{4, 4, img_.width - 20, client_.top - 2};
    EXPECT_GT(ColourIn(cap, kHighlight), Area(cap) / 2);
    EXPECT_GT(ColourIn(cap, RGB(255, 255, 255)), 20);
    // Texts in ink inside their template rectangles.
    for (int id : {int{kName}, int{kCheck}, int{kRadioA}, IDOK, IDCANCEL}) EXPECT_GT(DarkIn(Place(id)), 15) << id;
    // The edit's field is white inside its frame and carries its text.
    RECT edit = Place(kEdit);
    RECT in{edit.left + 3, edit.top + 3, edit.right - 3, edit.bottom - 3};
    EXPECT_GT(ColourIn(in, RGB(255, 255, 255)), Area(in) / 2);
    EXPECT_GT(DarkIn(in), 20);
    // The password edit shows as many marks as the text has letters, not the text.
    RECT pw = Place(kPassword);
    EXPECT_GT(DarkIn(pw), 10);
    // The combo box shows its selection's text; the list box and the list
    // view their selected rows highlighted.
    EXPECT_GT(DarkIn(Place(kCombo)), 20);
    EXPECT_GT(ColourIn(Place(kList), kHighlight), 100);
    EXPECT_GT(ColourIn(Place(kView), kHighlight), 100);
    // Blank dialog between the controls: face colour only.
    RECT blank = rx::ui::DialogUnitsToPixels(RECT{140, 160, 170, 174});
    OffsetRect(&blank, client_.left, client_.top);
    EXPECT_EQ(ColourIn(blank, kFace), Area(blank));
    // Left of the first column of controls (x < 7 units) nothing is drawn on the client area.
    RECT margin{client_.left + 1, client_.top + 1, client_.left + 9, client_.bottom - 1};
    EXPECT_EQ(ColourIn(margin, kFace), Area(margin));
}

TEST_F(UiRenderTest, CheckMarksAndRadioDotsFollowTheState) {
    Render();
    EXPECT_EQ(DarkIn(CheckSquare(kCheck)), 0);
    CheckDlgButton(dlg_, kCheck, BST_CHECKED);
    Render();
    EXPECT_GT(DarkIn(CheckSquare(kCheck)), 12);
    // Only the checked radio button has its dot.
    EXPECT_EQ(DarkIn(CheckSquare(kRadioA)), 0);
    EXPECT_GT(DarkIn(CheckSquare(kRadioB)), 4);
    CheckRadioButton(dlg_, kRadioA, kRadioB, kRadioA);
    Render();
    EXPECT_GT(DarkIn(CheckSquare(kRadioA)), 4);
    EXPECT_EQ(DarkIn(CheckSquare(kRadioB)), 0);
}

TEST_F(UiRenderTest, ProgressBarFillsItsFraction) {
    for (int pos : {0, 50, 200}) {
        SendMessageW(Item(kProgress), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
        Render();
        RECT p = Place(kProgress);
        RECT in{p.left + 3, p.top + 3, p.right - 3, p.bottom - 3};
        double filled = static_cast<double>(ColourIn(in, kHighlight)) / Area(in);
        EXPECT_NEAR(filled, pos / 200.0, 0.06) << pos;
    }
}

TEST_F(UiRenderTest, OwnerDrawingAndClippingToTheDialog) {
    Render();
    // The owner-drawn button was painted by the dialog procedure through the renderer's DC.
    RECT own = Place(kOwner);
    EXPECT_EQ(ColourIn(own, kOwnerRed), Area(own));
    EXPECT_EQ(ColourIn(RECT{own.left - 3, own.top, own.left, own.bottom}, kOwnerRed), 0);
    // The black rectangle that runs past the client area is cut at its edge.
    RECT out = Place(kOutside);
    ASSERT_GT(out.right, client_.right);
    RECT inside{out.left, out.top, client_.right, std::min(out.bottom, client_.bottom)};
    EXPECT_EQ(ColourIn(inside, RGB(0, 0, 0)), Area(inside));
    RECT beyond{client_.right, out.top, img_.width, std::min<LONG>(out.bottom, img_.height)};
    EXPECT_EQ(ColourIn(beyond, RGB(0, 0, 0)), 0);
    // Hidden controls are not drawn.
    ShowWindow(Item(kOutside), SW_HIDE);
    Render();
    EXPECT_EQ(ColourIn(inside, RGB(0, 0, 0)), 0);
    g_tryNested = true;
    Render();
    g_tryNested = false;
    EXPECT_EQ(g_nestedResult, 0);
    EXPECT_EQ(g_nestedError, 170u);  // ERROR_BUSY
    // The hooks are the renderer's only while it runs.
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(Item(kOwner), &ps), nullptr);
    EndPaint(Item(kOwner), &ps);
}

TEST_F(UiRenderTest, WritesAReadablePng) {
    const std::string path = std::string(RX_BIN_DIR) + "/render_test_dialog.png";
    CheckDlgButton(dlg_, kCheck, BST_CHECKED);
    SetFocus(Item(kEdit));
    ASSERT_TRUE(rx::ui::RenderWindowToPng(dlg_, path));
    std::ifstream f(path, std::ios::binary);
    std::string head(24, '\0');
    f.read(head.data(), 24);
    ASSERT_TRUE(f.good());
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t o) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(head[o])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(head[o + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(head[o + 2])) << 8) | static_cast<uint8_t>(head[o + 3]);
    };
    RECT wr{};
    GetWindowRect(dlg_, &wr);
    EXPECT_EQ(be32(16), static_cast<uint32_t>(wr.right - wr.left));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(wr.bottom - wr.top));
}

long BlackIn(const rx::ui::RenderedImage& img, RECT r) {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += img.At(x, y) == RGB(0, 0, 0);
    return n;
}
long DarkPixels(const rx::ui::RenderedImage& img, RECT r) {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = img.At(x, y);
            n += c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300;
        }
    return n;
}
// Where a window lies in a picture of `root`.
RECT InPicture(HWND root, HWND w) {
    RECT a{}, b{};
    GetWindowRect(root, &a);
    GetWindowRect(w, &b);
    OffsetRect(&b, -a.left, -a.top);
    return b;
}

// More control kinds: list-view check boxes and small images, image-list
// drawing from owner drawing, a disabled button, wrapped static text and the
// up-down arrows.
HIMAGELIST g_images = nullptr;
INT_PTR CALLBACK ImageProc(HWND, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        ImageList_Draw(g_images, 0, dis->hDC, 0, 0, ILD_NORMAL);
        return TRUE;
    }
    return FALSE;
}

TEST(UiRenderKinds, ListViewChecksImagesDisabledAndWrappedText) {
    constexpr COLORREF kGreen = RGB(0, 160, 0);
    const rx::ui::DialogItem items[] = {
        {u"SysListView32", nullptr, 30, kChild | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER, 5, 5, 120, 40},
        {u"BUTTON", u"Disabled", 31, kChild | WS_DISABLED, 5, 50, 50, 14},
        {u"BUTTON", u"Enabled", 32, kChild, 60, 50, 50, 14},
        {u"STATIC", u"A long explanation that does not fit on one line of this narrow static", 33,
         kChild | SS_LEFT, 5, 70, 60, 30},
        {u"EDIT", u"5", 34, kChild | WS_BORDER | ES_NUMBER, 130, 5, 30, 12},
        {u"msctls_updown32", nullptr, 35, kChild | UDS_SETBUDDYINT, 160, 5, 10, 12},
        {u"BUTTON", u"", 36, kChild | BS_OWNERDRAW, 130, 30, 20, 20},
        {u"SCROLLBAR", nullptr, 37, kChild | SBS_VERT, 175, 5, 10, 60},
    };
    const rx::ui::DialogTemplate t{u"Kinds", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 190, 110, nullptr, 0, items};
    // A 16 x 16 green image.
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP green = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(green, nullptr);
    HGDIOBJ old = SelectObject(mem, green);
    HBRUSH gb = CreateSolidBrush(kGreen);
    RECT all{0, 0, 16, 16};
    FillRect(mem, &all, gb);
    DeleteObject(gb);
    SelectObject(mem, old);
    DeleteDC(mem);
    g_images = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    ASSERT_GE(ImageList_Add(g_images, green, nullptr), 0);

    HWND d = rx::ui::CreateDialogTemplate(t, nullptr, ImageProc, 0);
    ASSERT_NE(d, nullptr);
    HWND view = GetDlgItem(d, 30);
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    SendMessageW(view, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(g_images));
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 160;
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 2; ++i) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = i;
        it.iImage = 0;
        it.pszText = const_cast<LPWSTR>(i == 0 ? u"Checked" : u"Not checked");
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        LVITEMW st{};
        st.stateMask = LVIS_STATEIMAGEMASK;
        st.state = static_cast<UINT>(i == 0 ? 2 : 1) << 12;
        SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
    SendMessageW(GetDlgItem(d, 35), UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(d, 34)), 0);

    rx::ui::RenderedImage img;
    ASSERT_TRUE(rx::ui::RenderWindow(d, img));
    EXPECT_TRUE(rx::ui::WritePng(img, std::string(RX_BIN_DIR) + "/render_test_kinds.png"));
    auto count = [&](RECT r, const std::function<bool(COLORREF)>& f) {
        long n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += f(img.At(x, y)) ? 1 : 0;
        return n;
    };
    auto isGreen = [&](COLORREF c) { return c == kGreen; };
    auto dark = [](COLORREF c) { return c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300; };
    // Rows: a check box, then the image, then the text; only the first row is checked.
    rx::ui::WindowView v;
    ASSERT_TRUE(rx::ui::GetWindowView(view, v));
    ASSERT_GT(v.rowHeight, 0);
    RECT cl = InPicture(d, view);
    cl = RECT{cl.left + 2, cl.top + 2, cl.right - 2, cl.bottom - 2};
    RECT box0{cl.left + 4, cl.top + (v.rowHeight - 13) / 2 + 2, cl.left + 13, cl.top + (v.rowHeight - 13) / 2 + 11};
    RECT box1 = box0;
    OffsetRect(&box1, 0, v.rowHeight);
    EXPECT_GT(count(box0, dark), 10);
    EXPECT_EQ(count(box1, dark), 0);
    EXPECT_GT(count(RECT{cl.left, cl.top, cl.right, cl.top + 2 * v.rowHeight}, isGreen), 2 * 12 * 12);
    // The owner-drawn button's image came through ImageList_Draw.
    EXPECT_EQ(count(InPicture(d, GetDlgItem(d, 36)), isGreen), 16 * 16);
    // Disabled text is gray, enabled text is ink.
    auto inner = [&](int id) {
        RECT r = InPicture(d, GetDlgItem(d, id));
        return RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    };
    EXPECT_EQ(count(inner(31), dark), 0);
    EXPECT_GT(count(inner(32), dark), 15);
    // The static text wraps: ink on its second line.
    RECT st = InPicture(d, GetDlgItem(d, 33));
    EXPECT_GT(count(RECT{st.left, st.top + 16, st.right, st.top + 30}, dark), 15);
    // The up-down control: an arrow in each half; the scroll bar: arrows at both ends.
    RECT ud = InPicture(d, GetDlgItem(d, 35));
    LONG mid = (ud.top + ud.bottom) / 2;
    EXPECT_GT(count(RECT{ud.left + 2, ud.top + 2, ud.right - 2, mid - 1}, dark), 2);
    EXPECT_GT(count(RECT{ud.left + 2, mid + 1, ud.right - 2, ud.bottom - 2}, dark), 2);
    RECT sb = InPicture(d, GetDlgItem(d, 37));
    EXPECT_GT(count(RECT{sb.left + 2, sb.top + 2, sb.right - 2, sb.top + 12}, dark), 2);
    EXPECT_GT(count(RECT{sb.left + 2, sb.bottom - 12, sb.right - 2, sb.bottom - 2}, dark), 2);
    DestroyWindow(d);
    ImageList_Destroy(g_images);
    g_images = nullptr;
    DeleteObject(green);
}

// A property sheet: the tab strip with the active page's title and only the
// active page's controls; a page can also be drawn on its own.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4B000));
const rx::ui::DialogItem kPageOne[] = {
    {u"STATIC", u"給紙トレイの設定", 10, kChild | SS_LEFT, 8, 8, 120, 10},
    {u"BUTTON", u"両面印刷", 11, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 24, 100, 10},
};
const rx::ui::DialogItem kPageTwo[] = {
    {u"STATIC", u"", 20, kChild | SS_BLACKRECT, 8, 60, 60, 20},
};

INT_PTR CALLBACK PageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(UiRenderSheet, ActivePageAndTabsAreDrawn) {
    const rx::ui::DialogTemplate one{u"", WS_CHILD | DS_CONTROL, 0, 0, 200, 100, u"MS Shell Dlg", 9, kPageOne};
    const rx::ui::DialogTemplate two{u"", WS_CHILD | DS_CONTROL, 0, 0, 200, 100, u"MS Shell Dlg", 9, kPageTwo};
    ASSERT_TRUE(rx::ui::RegisterDialogTemplate(kModule, 300, one));
    ASSERT_TRUE(rx::ui::RegisterDialogTemplate(kModule, 301, two));
    PROPSHEETPAGEW pages[2]{};
    const WCHAR* titles[2] = {u"基本設定", u"Paper"};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].dwFlags = PSP_USETITLE;
        pages[i].hInstance = kModule;
        pages[i].pszTemplate = MAKEINTRESOURCEW(300 + i);
        pages[i].pszTitle = titles[i];
        pages[i].pfnDlgProc = PageProc;
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.hInstance = kModule;
    h.pszCaption = u"Printer";
    h.nPages = 2;
    h.ppsp = pages;
    bool checked = false;
    rx::ui::ScopedResponder scoped([&](const rx::ui::Request& q) {
        rx::ui::Response r;
        if (q.kind != rx::ui::RequestKind::Dialog || checked) return r;
        checked = true;
        HWND sheet = q.window;
        HWND page = rx::ui::SheetCurrentPage(sheet);
        rx::ui::RenderedImage img;
        EXPECT_TRUE(rx::ui::RenderWindow(sheet, img));
        EXPECT_TRUE(rx::ui::RenderWindowToPng(sheet, std::string(RX_BIN_DIR) + "/render_test_sheet.png"));
        EXPECT_GT(DarkPixels(img, InPicture(sheet, GetDlgItem(page, 10))), 30);
        EXPECT_GT(DarkPixels(img, InPicture(sheet, GetDlgItem(sheet, IDOK))), 10);
        // The second page's black box is not there while the first is shown.
        RECT box = rx::ui::DialogUnitsToPixels(RECT{8, 60, 68, 80});
        RECT pr = InPicture(sheet, page);
        OffsetRect(&box, pr.left, pr.top);
        EXPECT_EQ(BlackIn(img, box), 0);
        EXPECT_TRUE(rx::ui::SelectTab(sheet, 1));
        EXPECT_TRUE(rx::ui::RenderWindow(sheet, img));
        EXPECT_EQ(BlackIn(img, box), (box.right - box.left) * (box.bottom - box.top));
        EXPECT_EQ(DarkPixels(img, InPicture(sheet, GetDlgItem(page, 10))), 0);  // hidden with its page
        // One page alone: a picture of its own size.
        HWND second = rx::ui::SheetCurrentPage(sheet);
        EXPECT_TRUE(rx::ui::RenderWindow(second, img));
        RECT sr{};
        GetWindowRect(second, &sr);
        EXPECT_EQ(img.width, sr.right - sr.left);
        return r;  // gives up: the sheet is cancelled
    });
    PropertySheetW(&h);
    EXPECT_TRUE(checked);
    rx::ui::UnregisterDialogTemplates(kModule);
}

// A message box is as wide as its title bar needs for the whole caption,
// however short its text: the caption is never cut while the screen has
// room, in Latin or Japanese text; a caption wider than the screen ends in
// "..." and the fit check names it.
TEST(UiRenderMessageBox, TheWholeCaptionShowsInTheTitleBar) {
    const std::u16string tooLong(400, u'W');
    struct Case {
        std::u16string caption;
        bool fits;
    } const cases[] = {
        {u"VARSEL TORDANE Printer Driver Setup", true},
        {u"VARSEL TORDANE \u30d7\u30ea\u30f3\u30bf\u30fc\u30c9\u30e9\u30a4\u30d0\u30fc "
         u"\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7",
         true},
        {tooLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.caption));
        std::vector<rx::ui::FitProblem> problems;
        bool asked = false;
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                if (q.kind == rx::ui::RequestKind::MessageBox && q.window) {
                    asked = true;
                    rx::ui::RenderedImage img;
                    EXPECT_TRUE(rx::ui::RenderWindow(q.window, img, problems));
                    RECT r{};
                    GetWindowRect(q.window, &r);
                    EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
                }
                return rx::ui::DefaultResponse(q);
            });
            MessageBoxW(nullptr, u"Done.", c.caption.c_str(), MB_OK);
        }
        ASSERT_TRUE(asked);
        bool titleCut = false;
        for (const auto& p : problems) titleCut = titleCut || (p.id == 0 && p.text == c.caption);
        EXPECT_EQ(titleCut, !c.fits) << rx::ui::DescribeFitProblems(problems);
        if (c.fits) EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
    }
}

// A message box draws the picture of its style left of its text, from the
// system's own icons: red for an error, yellow for a warning, blue for
// information and a question, none without a style; the text moves right of
// it and nothing is cut. The pictures are written beside the test program.
TEST(UiRenderMessageBox, EachStyleDrawsItsIcon) {
    enum Ink { None, Red, Yellow, Blue };
    struct Case {
        const char* name;
        UINT style;
        Ink ink;
    } const cases[] = {
        {"error", MB_OK | MB_ICONERROR, Red},          {"warning", MB_OK | MB_ICONEXCLAMATION, Yellow},
        {"information", MB_OK | MB_ICONINFORMATION, Blue}, {"question", MB_YESNO | MB_ICONQUESTION, Blue},
        {"plain", MB_OK, None},
    };
    auto inkOf = [](COLORREF c) {
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (r > 180 && g < 90 && b < 90) return Red;
        if (r > 200 && g > 160 && b < 80) return Yellow;
        if (b > 180 && r < 90 && g < 150) return Blue;
        return None;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<rx::ui::FitProblem> problems;
        std::map<Ink, int> inks;
        int textLeft = -1;
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                if (q.kind != rx::ui::RequestKind::MessageBox || !q.window) return rx::ui::DefaultResponse(q);
                rx::ui::RenderedImage img;
                EXPECT_TRUE(rx::ui::RenderWindow(q.window, img, problems));
                EXPECT_TRUE(rx::ui::RenderWindowToPng(
                    q.window, std::string(RX_BIN_DIR) + "/render_test_messagebox_" + c.name + ".png"));
                // The icon's place: the client area's top left 56 x 56.
                POINT origin{0, 0};
                ClientToScreen(q.window, &origin);
                RECT w{};
                GetWindowRect(q.window, &w);
                for (int y = 0; y < 56; ++y)
                    for (int x = 0; x < 56; ++x)
                        ++inks[inkOf(img.At(origin.x - w.left + x, origin.y - w.top + y))];
                RECT t{};
                GetWindowRect(GetDlgItem(q.window, 0xFFFF), &t);
                textLeft = t.left - origin.x;
                return rx::ui::DefaultResponse(q);
            });
            MessageBoxW(nullptr, u"The printer driver could not be installed.", u"Setup", c.style);
        }
        EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
        for (Ink ink : {Red, Yellow, Blue}) {
            if (ink == c.ink) EXPECT_GT(inks[ink], 200) << "too little of the icon's colour";
            else EXPECT_LT(inks[ink], 20) << "another icon's colour";
        }
        EXPECT_EQ(textLeft, c.ink == None ? 12 : 56);
    }
}

// A message box of several paragraphs that each wrap (long paths and
// commands, in English and in Japanese) is made tall enough for every line
// its text wraps into: the fit check finds nothing cut. (Before, the box
// counted one wrapped line for the whole text, and its last lines were cut.)
TEST(UiRenderMessageBox, EveryWrappedParagraphShowsWhole) {
    const std::u16string path = u"/work/wt/setupstaging/build/test/walkroots/e2f859c9a424c628/updatefiles-media-xp/own.prn";
    const std::u16string texts[] = {
        u"An update of the printer driver did not finish, and it cannot go on by itself: the programs that finish it "
        u"are lost from the update's folder, and no whole copy of them is left:\n- C:\\WINDOWS\\Temp\\Setup.exe\n"
        u"To go on, put the media Setup ran from back in its place, start Setup from there and let it finish the "
        u"update.\n\nWithout that media, install the printers from the update's folder, which holds the new driver and "
        u"each printer's saved settings; the update ends once they are back:\n- RXA: rxinstall install --media " +
            path + u" --printer LPT1: --settings " + path + u"\n- RX PCL 5e Printer, which printed to " + path +
            u" (no port of the spooler): rxprint makes its own printer again when it prints without --printer.",
        u"\u30d7\u30ea\u30f3\u30bf\u30fc\u30c9\u30e9\u30a4\u30d0\u30fc\u306e\u66f4\u65b0\u304c\u5b8c\u4e86"
        u"\u3057\u3066\u3044\u307e\u305b\u3093\u3002" + std::u16string(6, u'\u3042') + u"\n" +
            std::u16string(120, u'\u30a2') + u"\n- " + path + u"\n" + std::u16string(200, u'\u30a4') + u"\n" + path +
            u" " + path,
    };
    for (const std::u16string& text : texts) {
        std::vector<rx::ui::FitProblem> problems;
        bool asked = false;
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                if (q.kind == rx::ui::RequestKind::MessageBox && q.window) {
                    asked = true;
                    rx::ui::RenderedImage img;
                    EXPECT_TRUE(rx::ui::RenderWindow(q.window, img, problems));
                }
                return rx::ui::DefaultResponse(q);
            });
            MessageBoxW(nullptr, text.c_str(), u"Setup", MB_OK | MB_ICONEXCLAMATION);
        }
        ASSERT_TRUE(asked);
        EXPECT_TRUE(problems.empty()) << rx::ToUtf8(text) << "\n" << rx::ui::DescribeFitProblems(problems);
    }
}

TEST(UiRenderErrors, BadWindowsAndPathsFailCleanly) {
    rx::ui::RenderedImage img;
    EXPECT_FALSE(rx::ui::RenderWindow(nullptr, img));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(rx::ui::RenderWindow(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7777)), img));
    EXPECT_FALSE(rx::ui::RenderWindowToPng(nullptr, "/tmp/x.png"));
    img.width = 2;
    img.height = 2;
    img.pixels.assign(3, 0);  // too few pixels for the size
    EXPECT_FALSE(rx::ui::WritePng(img, "/tmp/never-written.png"));
    img.pixels.assign(4, 0);
    EXPECT_FALSE(rx::ui::WritePng(img, "/nonexistent-dir/x.png"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A picture that does not fit on its disk: the cause is the full disk,
// nothing of it is left (no empty or cut file, no file beside it), libpng
// says nothing on the terminal, and a picture of that name written before
// stays whole. Once there is room the same picture is written.
TEST(UiRenderErrors, APictureOnAFullDiskLeavesNothingOfItself) {
    rxtest::TempRoot root;
    rxtest::SmallDisk disk(root.path() + "/small", "64k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    rx::ui::RenderedImage img;
    img.width = 300;
    img.height = 300;
    img.pixels.resize(90000);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    rx::ui::RenderedImage small;
    small.width = small.height = 2;
    small.pixels.assign(4, 0x00FF00);
    const std::string file = disk.path() + "/page1.png";
    ASSERT_TRUE(rx::ui::WritePng(small, file));
    const std::string before = rxtest::ReadFile(file);
    ASSERT_TRUE(disk.Fill("filler", 4096));
    testing::internal::CaptureStderr();
    const bool written = rx::ui::WritePng(img, file);
    const DWORD error = GetLastError();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(said, "");
    EXPECT_TRUE(rxtest::ReadFile(file) == before) << "the picture written before stays whole";
    EXPECT_FALSE(rx::ui::WritePng(img, disk.path() + "/page2.png"));
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(disk.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"filler", "page1.png"}));
    disk.Empty("filler");
    EXPECT_TRUE(rx::ui::WritePng(img, file));
    EXPECT_GT(rxtest::ReadFile(file).size(), before.size());
}

TEST(UiRenderLayout, RightToLeftParentsMirrorTheirChildren) {
    // A black block 10 pixels from the left edge, in a dialog laid out
    // left to right and then right to left (and a child dialog that
    // inherits the layout, with a block of its own).
    const rx::ui::DialogItem items[] = {
        {u"STATIC", u"", 1, kChild | SS_BLACKRECT, 5, 5, 10, 10},
    };
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        const rx::ui::DialogTemplate t{nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, items};
        HWND d = rx::ui::CreateDialogTemplate(t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_NE(d, nullptr);
        if (rtl) SetWindowLongPtrW(d, GWL_EXSTYLE, GetWindowLongPtrW(d, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
        HWND block = GetDlgItem(d, 1);
        MoveWindow(block, 10, 10, 20, 20, FALSE);
        HWND inner = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, 100, 40, 60, 30, d, nullptr,
                                     nullptr, nullptr);
        HWND dot = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0, 0, 10, 10, inner, nullptr,
                                   nullptr, nullptr);
        ASSERT_TRUE(inner && dot);
        rx::ui::RenderedImage img;
        ASSERT_TRUE(rx::ui::RenderWindow(d, img));
        const int w = img.width;
        const COLORREF black = RGB(0, 0, 0);
        EXPECT_EQ(img.At(15, 15) == black, !rtl);
        EXPECT_EQ(img.At(w - 15, 15) == black, rtl);
        // The inner window's own child keeps to its parent's right edge too.
        EXPECT_EQ(img.At(105, 45) == black, !rtl);
        EXPECT_EQ(img.At(w - 105, 45) == black, rtl);
        EXPECT_EQ(img.At(w - 155, 45) == black, false);
        DestroyWindow(d);
    }
}

TEST(UiRenderLayout, DeviceContextLayoutIsKept) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetLayout(dc), 0u);
    EXPECT_EQ(SetLayout(dc, LAYOUT_RTL), 0u);
    EXPECT_EQ(GetLayout(dc), static_cast<DWORD>(LAYOUT_RTL));
    EXPECT_EQ(SetLayout(dc, 0), static_cast<DWORD>(LAYOUT_RTL));
    EXPECT_EQ(GetLayout(dc), 0u);
    EXPECT_EQ(SetLayout(nullptr, LAYOUT_RTL), GDI_ERROR_LAYOUT);
    DeleteDC(dc);
    // Programs find it by name in gdi32.dll.
    HMODULE gdi = LoadLibraryW(u"gdi32.dll");
    ASSERT_NE(gdi, nullptr);
    EXPECT_NE(GetProcAddress(gdi, "SetLayout"), nullptr);
    FreeLibrary(gdi);
}

}  // namespace

// The fit check: each control of this dialog either fits or shows one fault
// a person would see; the check names exactly the faulty ones.
namespace fit {

enum : int {
    kGoodLabel = 301, kCutLabel, kWrapLabel, kGoodCheck, kCutCheck, kNumber, kPath, kGroupTitle, kOutsideCtl,
    kOwnerText, kOwnerPicture, kView, kCutButton, kJapanese, kCrossA, kCrossB, kOuter, kInner, kInFrame, kHalfOut,
    kOverA, kOverB
};

const rx::ui::DialogItem kItems[] = {
    {u"STATIC", u"Copies:", kGoodLabel, kChild | SS_LEFT, 7, 7, 40, 8},
    {u"STATIC", u"A label far too long for its place", kCutLabel, kChild | SS_LEFTNOWORDWRAP, 7, 19, 40, 8},
    {u"STATIC", u"Wrapped words that need two lines", kWrapLabel, kChild | SS_LEFT, 7, 31, 60, 8},
    {u"BUTTON", u"Sort", kGoodCheck, kChild | BS_AUTOCHECKBOX, 80, 7, 50, 10},
    {u"BUTTON", u"Collate every copy of the job", kCutCheck, kChild | BS_AUTOCHECKBOX, 80, 19, 50, 10},
    {u"EDIT", u"100", kNumber, kChild | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 80, 31, 10, 12},
    {u"EDIT", u"C:\\Documents and Settings\\someone\\My Documents\\Forms\\letterhead.ztf", kPath,
     kChild | WS_BORDER | ES_AUTOHSCROLL, 100, 31, 60, 12},
    {u"BUTTON", u"A group title wider than its box", kGroupTitle, kChild | BS_GROUPBOX, 7, 48, 50, 30},
    {u"STATIC", u"Off", kOutsideCtl, kChild | SS_LEFT, 172, 60, 40, 8},
    {u"BUTTON", u"", kOwnerText, kChild | BS_OWNERDRAW, 70, 50, 30, 12},
    {u"BUTTON", u"", kOwnerPicture, kChild | BS_OWNERDRAW, 110, 50, 20, 12},
    {u"SysListView32", nullptr, kView, kChild | WS_BORDER | LVS_REPORT, 70, 66, 100, 30},
    {u"BUTTON", u"Settings of the library...", kCutButton, kChild | BS_PUSHBUTTON, 7, 84, 40, 14},
    {u"STATIC", u"給紙ﾄﾚｲ(&S)", kJapanese, kChild | SS_LEFT, 136, 7, 24, 8},
    // Frames that cross, frames in frames, a control half in its frame, two
    // controls on one spot.
    {u"BUTTON", u"A", kCrossA, kChild | BS_GROUPBOX, 7, 104, 50, 24},
    {u"BUTTON", u"B", kCrossB, kChild | BS_GROUPBOX, 30, 112, 50, 24},
    {u"BUTTON", u"Out", kOuter, kChild | BS_GROUPBOX, 90, 104, 80, 40},
    {u"BUTTON", u"In", kInner, kChild | BS_GROUPBOX, 96, 114, 44, 26},
    {u"BUTTON", u"Yes", kInFrame, kChild | BS_AUTOCHECKBOX, 100, 126, 34, 10},
    {u"STATIC", u"Half", kHalfOut, kChild | SS_LEFT, 150, 136, 26, 8},
    {u"STATIC", u"Over", kOverA, kChild | SS_LEFT, 7, 152, 40, 8},
    {u"BUTTON", u"Push", kOverB, kChild | BS_PUSHBUTTON, 30, 150, 40, 14},
};
const rx::ui::DialogTemplate kTemplate{u"Fit", WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE, 0, 0, 180, 170,
                                       u"ＭＳ Ｐゴシック", 9, kItems};

INT_PTR CALLBACK Proc(HWND, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_DRAWITEM) return FALSE;
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    if (dis->CtlID == kOwnerText) {
        // A caption painted into a box it does not fit.
        ExtTextOutW(dis->hDC, dis->rcItem.left, dis->rcItem.top, ETO_CLIPPED, &dis->rcItem, u"Letter (8.5x11in)", 17,
                    nullptr);
    } else {
        // A picture copied beyond the control.
        HDC mem = CreateCompatibleDC(dis->hDC);
        HBITMAP bm = CreateCompatibleBitmap(dis->hDC, 90, 20);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(dis->hDC, 0, 0, 90, 20, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
    }
    return TRUE;
}

}  // namespace fit

TEST(UiRenderFit, NamesEveryControlAPersonSeesCutOrMisplacedAndNoOther) {
    HWND dlg = rx::ui::CreateDialogTemplate(fit::kTemplate, nullptr, fit::Proc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND view = GetDlgItem(dlg, fit::kView);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 30;
    col.pszText = const_cast<LPWSTR>(u"Paper Source");  // header cut
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    col.cx = 90;
    col.pszText = const_cast<LPWSTR>(u"Type");
    SendMessageW(view, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.pszText = const_cast<LPWSTR>(u"A row of data longer than its column");  // data: not checked
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    SendMessageW(GetDlgItem(dlg, fit::kNumber), EM_LIMITTEXT, 3, 0);

    rx::ui::RenderedImage img;
    std::vector<rx::ui::FitProblem> problems;
    ASSERT_TRUE(rx::ui::RenderWindow(dlg, img, problems));
    std::set<int> ids;
    for (const auto& p : problems) ids.insert(p.id);
    const std::set<int> expected{fit::kCutLabel, fit::kWrapLabel,  fit::kCutCheck,   fit::kNumber,
                                 fit::kGroupTitle, fit::kOutsideCtl, fit::kOwnerText, fit::kOwnerPicture,
                                 fit::kView,      fit::kCutButton, fit::kJapanese,  fit::kCrossA,
                                 fit::kHalfOut,   fit::kOverA};
    EXPECT_EQ(ids, expected) << rx::ui::DescribeFitProblems(problems);
    // An overlap names both controls; the control half in a frame is the one named first.
    std::set<std::pair<int, std::string>> overlaps;
    for (const auto& p : problems)
        if (p.what.find("overlaps control") != std::string::npos)
            overlaps.insert({p.id, p.what.substr(0, p.what.find(':'))});
    const std::set<std::pair<int, std::string>> named{{fit::kCrossA, "overlaps control " + std::to_string(fit::kCrossB)},
                                                      {fit::kHalfOut, "overlaps control " + std::to_string(fit::kOuter)},
                                                      {fit::kOverA, "overlaps control " + std::to_string(fit::kOverB)}};
    EXPECT_EQ(overlaps, named) << rx::ui::DescribeFitProblems(problems);
    // The owner-drawn caption is named by its text, the picture by where it went.
    bool caption = false, picture = false;
    for (const auto& p : problems) {
        caption = caption || (p.id == fit::kOwnerText && p.text == u"Letter (8.5x11in)");
        picture = picture || (p.id == fit::kOwnerPicture && p.what.find("picture drawn outside") != std::string::npos);
    }
    EXPECT_TRUE(caption && picture) << rx::ui::DescribeFitProblems(problems);
    // The check alone answers the same; drawing alone reports nothing.
    EXPECT_EQ(rx::ui::CheckWindowFit(dlg).size(), problems.size());
    EXPECT_TRUE(rx::ui::RenderWindow(dlg, img));
    DestroyWindow(dlg);
}

TEST_F(UiRenderTest, FitCheckFindsOnlyTheControlPlacedOutside) {
    const std::vector<rx::ui::FitProblem> problems = rx::ui::CheckWindowFit(dlg_);
    ASSERT_EQ(problems.size(), 1u) << rx::ui::DescribeFitProblems(problems);
    EXPECT_EQ(problems[0].id, kOutside);
    EXPECT_NE(problems[0].what.find("outside its parent"), std::string::npos);
}

// ---- the template's font ----------------------------------------------------------------

namespace fonts {

// A control that notes the fonts it is given and whether the dialog was
// already initialised then.
bool g_initialised = false;
std::vector<std::pair<HFONT, bool>> g_given;
LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETFONT) g_given.emplace_back(reinterpret_cast<HFONT>(w), g_initialised);
    return DefWindowProcW(h, m, w, l);
}
INT_PTR CALLBACK Proc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) g_initialised = true;
    return msg == WM_INITDIALOG;
}

}  // namespace fonts

// A dialog made from a template with a font makes that font and gives it to
// each control as the control is made (before WM_INITDIALOG), as Windows
// does; it is the dialog's own font too. The font is the one the renderer
// draws the dialog's texts in (the point size as the cell height), shared by
// the dialogs of the same face and size and valid after they are gone. A
// template without a font gives its controls none.
TEST(UiRenderFonts, TheTemplatesFontGoesToEveryControlBeforeInitDialog) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = fonts::ProbeProc;
    wc.lpszClassName = u"FontProbe";
    RegisterClassExW(&wc);
    const rx::ui::DialogItem items[] = {
        {u"STATIC", u"Label", 40, kChild | SS_LEFT, 5, 5, 60, 10},
        {u"BUTTON", u"OK", IDOK, kChild | BS_DEFPUSHBUTTON, 5, 20, 50, 14},
        {u"FontProbe", nullptr, 41, kChild, 5, 40, 50, 14},
    };
    auto font = [](HWND h) { return reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)); };
    struct Case {
        const char16_t* face;
        WORD points;
        DWORD style;
        const char16_t* wantFace;  // null: no font at all
        LONG wantHeight;
    } const cases[] = {
        {u"MS UI Gothic", 9, 0, u"MS UI Gothic", 12},
        {nullptr, 0, DS_SETFONT, u"MS Shell Dlg", 11},
        {nullptr, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        fonts::g_initialised = false;
        fonts::g_given.clear();
        const rx::ui::DialogTemplate t{u"Fonts", static_cast<DWORD>(WS_POPUP | WS_CAPTION | c.style), 0, 0, 120, 60, c.face, c.points,
                                       items};
        HWND d = rx::ui::CreateDialogTemplate(t, nullptr, fonts::Proc, 0);
        ASSERT_NE(d, nullptr);
        HFONT f = font(d);
        if (!c.wantFace) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(font(GetDlgItem(d, 40)), nullptr);
            EXPECT_TRUE(fonts::g_given.empty());
            DestroyWindow(d);
            continue;
        }
        ASSERT_NE(f, nullptr) << rx::ToUtf8(c.wantFace);
        for (int id : {40, IDOK, 41}) EXPECT_EQ(font(GetDlgItem(d, id)), f) << id;
        ASSERT_EQ(fonts::g_given.size(), 1u);
        EXPECT_EQ(fonts::g_given[0].first, f);
        EXPECT_FALSE(fonts::g_given[0].second);  // before WM_INITDIALOG
        HWND again = rx::ui::CreateDialogTemplate(t, nullptr, fonts::Proc, 0);
        EXPECT_EQ(font(again), f);
        DestroyWindow(again);
        DestroyWindow(d);
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(std::u16string(lf.lfFaceName), c.wantFace);
        EXPECT_EQ(lf.lfHeight, c.wantHeight);
    }
}

// ---- lists wider than their columns ---------------------------------------------------------

// A report view whose columns are wider than it shows a horizontal scroll
// bar (its arrows at both ends of the bottom) and is drawn at its scroll
// position: the heading of a column out of view appears once the list is
// scrolled to it. The fit check names a list whose columns cannot be
// reached (it cannot scroll sideways) and a heading wider than its column,
// but not a heading the list's edge cuts while it is scrolled.
TEST(UiRenderLists, WideColumnsScrollAndTheFitCheckNamesWhatCannotBeSeen) {
    const rx::ui::DialogItem items[] = {
        {u"SysListView32", nullptr, 50, kChild | WS_BORDER | LVS_REPORT, 5, 5, 100, 60},
        {u"SysListView32", nullptr, 51, kChild | WS_BORDER | LVS_REPORT | LVS_NOSCROLL, 110, 5, 100, 60},
        {u"SysListView32", nullptr, 52, kChild | WS_BORDER | LVS_REPORT, 5, 70, 100, 14},  // too low for a bar
        {u"SysListView32", nullptr, 53, kChild | WS_BORDER | LVS_REPORT, 110, 70, 100, 60},
    };
    const rx::ui::DialogTemplate t{u"Lists", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 220, 140, u"MS Shell Dlg", 8,
                                   items};
    HWND d = rx::ui::CreateDialogTemplate(t, nullptr, PageProc, 0);
    ASSERT_NE(d, nullptr);
    auto columns = [&](int id, std::initializer_list<std::pair<const char16_t*, int>> cols) {
        HWND v = GetDlgItem(d, id);
        int i = 0;
        for (auto [text, width] : cols) {
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH;
            c.cx = width;
            c.pszText = const_cast<LPWSTR>(text);
            SendMessageW(v, LVM_INSERTCOLUMNW, i++, reinterpret_cast<LPARAM>(&c));
        }
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.pszText = const_cast<LPWSTR>(u"Row");
        SendMessageW(v, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        return v;
    };
    HWND wide = columns(50, {{u"Model", 120}, {u"Address", 80}, {u"Zone", 60}});
    columns(51, {{u"Model", 120}, {u"Address", 80}});
    columns(52, {{u"Model", 120}, {u"Address", 80}});
    columns(53, {{u"Model", 100}, {u"Description of the device", 60}});

    rx::ui::RenderedImage img;
    std::vector<rx::ui::FitProblem> problems;
    ASSERT_TRUE(rx::ui::RenderWindow(d, img, problems));
    std::map<int, std::string> named;
    for (const auto& p : problems) named[p.id] += p.what + "; ";
    EXPECT_EQ(named.size(), 3u) << rx::ui::DescribeFitProblems(problems);
    EXPECT_NE(named[51].find("columns do not fit"), std::string::npos);
    EXPECT_NE(named[52].find("columns do not fit"), std::string::npos);
    EXPECT_NE(named[53].find("heading does not fit"), std::string::npos);

    // The bar of the scrolling list: arrows in its bottom corners.
    rx::ui::WindowView v;
    ASSERT_TRUE(rx::ui::GetWindowView(wide, v));
    RECT r = InPicture(d, wide);
    RECT cl{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    const int sb = GetSystemMetrics(SM_CYHSCROLL);
    EXPECT_GT(DarkPixels(img, RECT{cl.left + 3, cl.bottom - sb + 3, cl.left + sb - 3, cl.bottom - 3}), 2);
    EXPECT_GT(DarkPixels(img, RECT{cl.right - sb + 3, cl.bottom - sb + 3, cl.right - 3, cl.bottom - 3}), 2);
    // Where the heading "Zone" (from 200 pixels) shows when the list is
    // scrolled to its end (by 260 less the width of the list): nothing there
    // before (the end of column "Model"), then the heading.
    const int shown = 200 - (260 - (cl.right - cl.left));
    RECT zone{cl.left + shown + 4, cl.top + 2, cl.left + shown + 24, cl.top + v.headerHeight - 2};
    EXPECT_EQ(DarkPixels(img, zone), 0);
    EXPECT_TRUE(rx::ui::ScrollBarAction(wide, SB_RIGHT));
    ASSERT_TRUE(rx::ui::RenderWindow(d, img, problems));
    EXPECT_GT(DarkPixels(img, zone), 10);
    // Scrolled, the list's left edge cuts "Address": no problem of its own.
    for (const auto& p : problems) EXPECT_NE(p.id, 50) << p.what;
    DestroyWindow(d);
}

// ---- wrapped lines ------------------------------------------------------------------------

// A paragraph breaks into the lines that fit: at blanks in Latin text, and
// between any two Japanese characters, but a closing mark or small kana
// never begins a line and an opening mark never ends one (each character
// 10 pixels wide here).
TEST(UiRenderWrap, LinesBreakAtBlanksAndBetweenJapaneseCharacters) {
    auto tenEach = [](const std::u16string& s) { return static_cast<int>(s.size()) * 10; };
    struct Case {
        const char16_t* text;
        int width;
        std::vector<std::u16string> lines;
    } const cases[] = {
        {u"print both sides", 90, {u"print", u"both", u"sides"}},
        {u"print both sides", 100, {u"print both", u"sides"}},
        {u"abcdefghijkl", 50, {u"abcde", u"fghij", u"kl"}},  // no place to break: cut where full
        {u"日本語のテキストです", 40, {u"日本語の", u"テキスト", u"です"}},
        {u"使用許諾、同意する", 40, {u"使用許", u"諾、同意", u"する"}},  // "、" does not begin a line
        {u"設定を[変更]する", 40, {u"設定を", u"[変更]", u"する"}},     // "[" does not end one
        {u"あいうぇお", 30, {u"あい", u"うぇお"}},                      // nor a small kana begin one
        {u"Windows の再起動", 80, {u"Windows", u"の再起動"}},
        {u"", 50, {u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rx::ui::WrapParagraph(c.text, c.width, tenEach), c.lines) << rx::ToUtf8(c.text) << " " << c.width;
    EXPECT_EQ(rx::ui::WrapParagraph(u"one two three four", 40, tenEach, 2).size(), 2u);
}
