/*
 * Checks the user-side resource calls against a small sample library, and the drawing calls
 * against a bitmap in memory. The UserResource tests load the library before the test body and
 * free it afterwards, and compare texts, raw records and last errors with known contents. The
 * UserPictures tests need no library: where they draw, they do so through a WhiteDib, whose pixels
 * start white, and judge the result by counting the pixels that changed in a region.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rx/userres.h"
#include "rx/wingdi.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

class UserResource : public ::testing::Test {
protected:
    void SetUp() override {
        std::u16string path = rx::FromUtf8(rxtest::BinDir() + "/rxuser_sample_module.so");
        module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        // A failed assertion in SetUp skips the test body but still runs TearDown, so module_ can
        // be null here.
        if (module_) FreeLibrary(module_);
    }
    rxtest::TempRoot root_;
    HMODULE module_ = nullptr;
};

TEST_F(UserResource, LoadStringCopiesCutsAndTerminates) {
    WCHAR buf[16];
    EXPECT_EQ(LoadStringW(module_, 100, buf, 16), 5);
    EXPECT_EQ(std::u16string(buf), u"Hello");
    // Cut to cch - 1 characters.
    EXPECT_EQ(LoadStringW(module_, 101, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"012");
    // With room for one character nothing but the terminator fits, so the result is 0. buf[0]
    // still held '0' from the call before, so the next check shows that the terminator was
    // written.
    EXPECT_EQ(LoadStringW(module_, 101, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(UserResource, MissingTextGivesEmptyTextAndZero) {
    // The old text gives the check on buf[0] its meaning: a call that left the buffer alone would
    // leave 'x' there.
    WCHAR buf[8] = {u'x', u'y', 0};
    EXPECT_EQ(LoadStringW(module_, 999, buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(UserResource, ZeroSizeGivesTheModulesOwnCopy) {
    const WCHAR* p = nullptr;
    // A size of 0 makes the call treat the buffer argument as the address of a pointer, hence the
    // cast of &p. The result is the full length, 10, with nothing cut.
    EXPECT_EQ(LoadStringW(module_, 101, reinterpret_cast<LPWSTR>(&p), 0), 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(p), u"0123456789");
    // p still points at the digits here, so the null check shows that a failed call overwrites it.
    EXPECT_EQ(LoadStringW(module_, 999, reinterpret_cast<LPWSTR>(&p), 0), 0);
    EXPECT_EQ(p, nullptr);
}

TEST_F(UserResource, BadArgumentsAndModulesWithoutTexts) {
    WCHAR buf[8];
    EXPECT_EQ(LoadStringW(module_, 100, nullptr, 8), 0);
    EXPECT_EQ(LoadStringW(module_, 100, buf, -1), 0);
    // The running program exports no texts.
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(nullptr, 100, buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(UserResource, ModuleWithoutPicturesAnswersNotFound) {
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(100), IMAGE_CURSOR, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(100)));
}

// Raw resources by number and by type name (any case); what is not there
// answers null with ERROR_RESOURCE_NAME_NOT_FOUND.
TEST_F(UserResource, RawResourcesByNumberAndByTypeName) {
    struct Case {
        LPCWSTR type;
        int id;
        std::string bytes;  // empty: not found
    };
    // The last three rows pair a type with an id that exists under another type, or use a type the
    // module lacks, so a lookup by id alone would be caught.
    const Case cases[] = {
        {u"DIB", 5, "abc"},
        {u"dib", 5, "abc"},
        {MAKEINTRESOURCEW(10), 7, "hello!!"},
        {u"DIB", 7, ""},
        {MAKEINTRESOURCEW(10), 5, ""},
        {u"BMP", 5, ""},
    };
    for (const Case& c : cases) {
        // Cleared so that the error code read below comes from this lookup and not from an earlier
        // row.
        SetLastError(0);
        HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(c.id), c.type);
        if (c.bytes.empty()) {
            EXPECT_EQ(r, nullptr) << c.id;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
            continue;
        }
        ASSERT_NE(r, nullptr) << c.id;
        const void* p = LockResource(LoadResource(module_, r));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(SizeofResource(module_, r), c.bytes.size());
        EXPECT_EQ(std::string(static_cast<const char*>(p), c.bytes.size()), c.bytes);
        EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(c.id), c.type), r);  // the same record again
    }
    // A resource named by a text is never in a table of numbered resources.
    EXPECT_EQ(FindResourceW(module_, u"HEAD", u"DIB"), nullptr);
    EXPECT_EQ(SizeofResource(module_, nullptr), 0u);
}

// Draws into a white 64 x 32 DIB and counts the pixels that are not white.
struct WhiteDib {
    WhiteDib() {
        BITMAPINFO bi{};
        // The height of -32 makes the bitmap top-down, so row 0 of px is the top row. Rows of 64
        // pixels of 4 bytes need no padding, and pixel (x, y) is px[y * 64 + x].
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        for (int i = 0; i < 64 * 32; ++i) px[i] = 0xFFFFFF;
    }
    ~WhiteDib() {
        // A bitmap cannot be deleted while a DC holds it, so the old one is selected back before
        // the DC and the bitmap go.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    // x1 and y1 are exclusive. The top byte of a pixel is masked out because it carries no colour
    // in a BI_RGB bitmap.
    int Marked(int x0 = 0, int y0 = 0, int x1 = 64, int y1 = 32) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (px[y * 64 + x] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    HBITMAP bm = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* px = nullptr;
};

TEST(UserPictures, NullModuleGivesTheSharedArrow) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    int cx = 0, cy = 0;
    POINT hot{-1, -1};
    ASSERT_TRUE(RxIconSize(arrow, &cx, &cy, &hot));
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(cy, 32);
    EXPECT_EQ(hot.x, 0);
    EXPECT_EQ(hot.y, 0);
    WhiteDib d;
    ASSERT_TRUE(DrawIconEx(d.dc, 0, 0, arrow, 0, 0, 0, nullptr, DI_NORMAL));
    // The tip is drawn at the hot spot, the far corner stays untouched.
    EXPECT_EQ(d.px[0] & 0xFFFFFF, 0u);
    EXPECT_GT(d.Marked(0, 0, 16, 20), 20);
    EXPECT_EQ(d.Marked(20, 0, 32, 12), 0);
    // A shared cursor survives DestroyCursor.
    EXPECT_TRUE(DestroyCursor(arrow));
    EXPECT_TRUE(RxIconSize(arrow, nullptr, nullptr, nullptr));
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(std::uintptr_t{0x1234})));
}

TEST(UserPictures, DrawTextPlacesLinesByFormat) {
    WhiteDib d;
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ oldFont = SelectObject(d.dc, font);
    SetBkMode(d.dc, TRANSPARENT);
    RECT calc{0, 0, 0, 0};
    int h1 = DrawTextW(d.dc, u"ab", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(h1, 0);
    EXPECT_GT(calc.right, 0);
    RECT two{0, 0, 64, 32};
    EXPECT_EQ(DrawTextW(d.dc, u"a\nb", -1, &two, DT_CALCRECT), 2 * h1);
    struct Case {
        UINT format;
        int x0, x1;  // where ink is expected horizontally
    } cases[] = {{DT_LEFT | DT_SINGLELINE, 0, 20}, {DT_CENTER | DT_SINGLELINE, 22, 42}, {DT_RIGHT | DT_SINGLELINE, 44, 64}};
    for (const Case& c : cases) {
        for (int i = 0; i < 64 * 32; ++i) d.px[i] = 0xFFFFFF;
        RECT r{0, 0, 64, 32};
        DrawTextW(d.dc, u"ab", 2, &r, c.format | DT_VCENTER);
        EXPECT_GT(d.Marked(c.x0, 0, c.x1, 32), 0) << c.format;
        EXPECT_EQ(d.Marked(0, 0, 64, 32), d.Marked(c.x0, 0, c.x1, 32)) << c.format;
        // Centred vertically: nothing in the top rows.
        EXPECT_EQ(d.Marked(0, 0, 64, 6), 0) << c.format;
    }
    // Clipped to the rectangle unless DT_NOCLIP.
    for (int i = 0; i < 64 * 32; ++i) d.px[i] = 0xFFFFFF;
    RECT small{0, 0, 4, 32};
    DrawTextW(d.dc, u"WWW", 3, &small, DT_LEFT);
    EXPECT_EQ(d.Marked(4, 0, 64, 32), 0);
    // The bitmap is not wiped first: the clipped call left columns 4 and up white, so ink counted
    // there comes from this call.
    DrawTextW(d.dc, u"WWW", 3, &small, DT_LEFT | DT_NOCLIP);
    EXPECT_GT(d.Marked(4, 0, 64, 32), 0);
    SelectObject(d.dc, oldFont);
    DeleteObject(font);
}

TEST(UserPictures, FocusRectangleInvertsTwiceToNothing) {
    WhiteDib d;
    // The frame of this 16 x 8 rectangle has 2 x (16 + 8) - 4 = 44 pixels. Half of them are 22,
    // within the range of 20 to 30 tested below.
    RECT r{4, 4, 20, 12};
    ASSERT_TRUE(DrawFocusRect(d.dc, &r));
    int marked = d.Marked();
    // Every second pixel of the frame, nothing inside.
    EXPECT_GE(marked, 20);
    EXPECT_LE(marked, 30);
    EXPECT_EQ(d.Marked(5, 5, 19, 11), 0);
    ASSERT_TRUE(DrawFocusRect(d.dc, &r));
    EXPECT_EQ(d.Marked(), 0);
}

}  // namespace
