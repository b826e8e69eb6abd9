// The fax cover page's layout drawn on a 24-bit bitmap at 200 dpi: the
// title bars, the closing bar, the rules and the image land where the
// layout puts them, in each of the four styles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cover_layout.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rxtest.h"

namespace {

using namespace rxpi;

// A 4 x 4 red BMP file.
std::string RedBmp() {
    std::string f(14 + 40 + 4 * 12, '\0');
    f[0] = 'B';
    f[1] = 'M';
    uint32_t off = 54, hs = 40;
    int32_t w = 4, h = 4;
    uint16_t planes = 1, bpp = 24;
    std::memcpy(&f[10], &off, 4);
    std::memcpy(&f[14], &hs, 4);
    std::memcpy(&f[18], &w, 4);
    std::memcpy(&f[22], &h, 4);
    std::memcpy(&f[26], &planes, 2);
    std::memcpy(&f[28], &bpp, 2);
    for (int i = 0; i < 16; ++i) {
        size_t p = 54 + static_cast<size_t>(i / 4) * 12 + static_cast<size_t>(i % 4) * 3;
        f[p] = 0;
        f[p + 1] = 0;
        f[p + 2] = static_cast<char>(0xFF);
    }
    return f;
}

class CoverLayout : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        rxtest::WriteFile(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp\\cover.bmp")), RedBmp());
        st_.lResolution = 200;
        st_.lZoom = 100;
        st_.lDesignW = 20152;
        st_.lDesignH = 28852;
        st_.lResScale = 100;
        st_.lStyle = GetParam();
        st_.lImageX = 20152 / 2;
        st_.lImageY = 28852 / 2;
        lstrcpynW(st_.szImage, u"C:\\WINDOWS\\Temp\\cover.bmp", 260);
        std::memset(&data_, 0, sizeof data_);
        lstrcpynW(data_.szSubject, u"Quarterly figures", 65);
        lstrcpynW(data_.szText, u"a\r\n\r\nb", 641);
        st_.pData = &data_;
        w_ = CoverPx(st_.lDesignW, 200);
        h_ = CoverPx(st_.lDesignH, 200);
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w_, -h_, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        ASSERT_NE(bmp_, nullptr);
        old_ = SelectObject(dc_, bmp_);
        RECT all{0, 0, w_, h_};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        st_.hdc = dc_;
    }
    void TearDown() override {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    COLORREF At(LONG x, LONG y) const {
        const BYTE* p = bits_ + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 3;
        return RGB(p[2], p[1], p[0]);
    }
    size_t Stride() const { return (static_cast<size_t>(w_) * 3 + 3) & ~size_t{3}; }
    // Rows of black in a column between two rows.
    int BlackRows(LONG x, LONG from, LONG to) const {
        int n = 0;
        for (LONG y = from; y < to; ++y) n += At(x, y) == RGB(0, 0, 0);
        return n;
    }

    rxtest::TempRoot root_;
    COVERSTATE st_;
    FAXCOVERDATA data_;
    LONG w_ = 0, h_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    BYTE* bits_ = nullptr;
};

TEST_P(CoverLayout, BarsRulesAndImage) {
    st_.sw[CS_SUBJECT] = 1;
    st_.sw[CS_IMAGE] = 1;
    vDrawFaxCover(&st_);
    const RECT in = st_.rcInner;
    const LONG bar = CoverPxTenK(787, 200);
    EXPECT_EQ(in.left, CoverPxTenK(5906, 200));
    EXPECT_EQ(in.top, CoverPxTenK(7874, 200));
    // The title's upper bar opens the column (no date), the closing bar
    // ends at the inner bottom.
    // (The title text comes from the resource library, not loaded here:
    // the second bar follows the first at once.)
    EXPECT_EQ(At(in.left + 2, in.top + 1), kCoverGray);
    EXPECT_EQ(At(in.right - 2, in.top + 2 * bar - 1), kCoverGray);
    EXPECT_NE(At(in.left + 2, in.top + 2 * bar + 1), kCoverGray);
    EXPECT_EQ(At(in.left + 2, in.bottom - 1), kCoverGray);
    EXPECT_EQ(At(in.left + 2, in.bottom - bar), kCoverGray);
    EXPECT_NE(At(in.left + 2, in.bottom - bar - 1), kCoverGray);
    EXPECT_NE(At(in.left - 2, in.bottom - 1), kCoverGray) << "the bar stays inside";
    // The subject's rule: a black band of 0.4 mm at the right edge, where no
    // text reaches.
    EXPECT_EQ(BlackRows(in.right - 3, in.top, in.bottom), CoverPxTenK(157, 200));
    // The image at the middle of the design area, at its own size.
    const LONG ix = CoverPx(st_.lImageX, 200), iy = CoverPx(st_.lImageY, 200);
    EXPECT_EQ(At(ix, iy), RGB(255, 0, 0));
    EXPECT_EQ(At(ix + 3, iy + 3), RGB(255, 0, 0));
    EXPECT_NE(At(ix + 4, iy + 4), RGB(255, 0, 0));
}

TEST_P(CoverLayout, AllSwitchesOffDrawsNoRules) {
    vDrawFaxCover(&st_);
    const RECT in = st_.rcInner;
    EXPECT_EQ(BlackRows(in.right - 3, in.top, in.bottom), 0);
    EXPECT_EQ(At(in.left + 2, in.top + 1), kCoverGray);
    EXPECT_EQ(At(in.left + 2, in.bottom - 1), kCoverGray);
    const LONG ix = CoverPx(st_.lImageX, 200), iy = CoverPx(st_.lImageY, 200);
    EXPECT_NE(At(ix, iy), RGB(255, 0, 0)) << "the image switch is off";
}

INSTANTIATE_TEST_SUITE_P(Styles, CoverLayout, ::testing::Values(0, 1, 2, 3));

TEST(CoverLayoutState, StyleOutsideTheTableIsStyleOne) {
    std::vector<BYTE> ctx(9801, 0);
    BYTE* dm = ctx.data() + JOBCONTEXT_DEVMODE_OFFSET;
    SHORT res = 600, portrait = 1;
    std::memcpy(dm + 316, &res, 2);
    std::memcpy(dm + 296, &portrait, 2);
    LONG area[4] = {0, 0, 20000, 28000};
    std::memcpy(dm + 791, area, 16);
    FAXCOVERDATA data{};
    for (DWORD style : {0u, 5u, 6u, 99u}) {
        data.dwStyle = style;
        COVERSTATE st;
        st.pData = &data;
        ASSERT_TRUE(bFillCoverState(ctx.data(), &st, nullptr, nullptr, 0, 0, nullptr));
        EXPECT_EQ(st.lStyle, 0) << style;
        EXPECT_EQ(st.lZoom, 97);  // 20000 / 20152 and 28000 / 28852
        EXPECT_EQ(st.lResScale, 300);
    }
    data.dwStyle = 4;
    COVERSTATE st;
    st.pData = &data;
    bFillCoverState(ctx.data(), &st, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(st.lStyle, 3);
    // A fixed A4 cover with an output paper side of 0 stops before drawing.
    dm[2773] = 1;
    EXPECT_FALSE(bFillCoverState(ctx.data(), &st, nullptr, nullptr, 0, 0, nullptr));
}

}  // namespace
