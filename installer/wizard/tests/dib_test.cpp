// The BMP reader of the header pictures: pictures made by ImageMagick at
// each depth and row order, written back and read by ImageMagick again;
// malformed files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dib.h"
#include "rxtest.h"
#include "rx/wstr.h"

namespace {

// ImageMagick's own program (imagemagick of scripts/setup-deps.sh).
const std::string kConvert = "/usr/bin/convert";

bool HaveConvert() { return std::system((kConvert + " -version >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ImageMagick's reading of a picture as "x,y: #RRGGBB" lines.
std::vector<uint32_t> MagickPixels(const std::string& path, int w, int h) {
    std::string cmd = kConvert + " '" + path + "' -depth 8 rgb:-";
    std::vector<uint32_t> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    unsigned char px[3];
    while (fread(px, 1, 3, p) == 3) out.push_back((px[0] << 16) | (px[1] << 8) | px[2]);
    pclose(p);
    if (out.size() != static_cast<size_t>(w) * h) out.clear();
    return out;
}

std::vector<uint32_t> DibPixels(const CDib& d) {
    std::vector<uint32_t> out;
    for (int y = 0; y < d.GetHeight(); ++y)
        for (int x = 0; x < d.GetWidth(); ++x) out.push_back(d.PixelAt(x, y));
    return out;
}

TEST(Dib, ReadsAndWritesImageMagickPictures) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup-deps.sh)";
    rxtest::TempRoot dir;
    struct Case {
        const char* name;
        const char* options;
        int bits;
        bool topDown;
        bool palette;
    } cases[] = {
        {"1 bit", "-type bilevel", 1, false, true},
        {"4 bits", "-colors 16 -type palette -define bmp:format=bmp3", 4, false, true},
        {"8 bits", "-colors 200 -type palette", 8, false, true},
        {"24 bits", "-type truecolor", 24, false, false},
        {"24 bits top-down", "-type truecolor", 24, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir.path() + "/src.bmp", back = dir.path() + "/back.bmp";
        std::string cmd = kConvert + std::string(" -size 13x7 plasma:fractal -seed 4 ") + c.options + " -compress none BMP3:" + src +
                          " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::vector<uint8_t> bytes = Bytes(src);
        if (c.topDown) {
            // Rows turned over and the height made negative.
            uint32_t off = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16);
            int32_t h;
            std::memcpy(&h, &bytes[22], 4);
            size_t row = (bytes.size() - off) / h;
            std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + off);
            for (int r = h - 1; r >= 0; --r)
                flipped.insert(flipped.end(), bytes.begin() + off + r * row, bytes.begin() + off + (r + 1) * row);
            h = -h;
            std::memcpy(&flipped[22], &h, 4);
            bytes = flipped;
        }
        CDib d;
        ASSERT_EQ(d.Read(bytes.data(), bytes.size()), bytes.size());
        ASSERT_EQ(d.GetBitCount(), c.bits);
        EXPECT_EQ(d.IsTopDown(), c.topDown);
        EXPECT_EQ(d.GetWidth(), 13);
        EXPECT_EQ(d.GetHeight(), 7);
        EXPECT_EQ(!d.GetPalette().empty(), c.palette);
        std::vector<uint32_t> want = MagickPixels(src, 13, 7);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(DibPixels(d), want);
        // Written back, ImageMagick reads the same pixels.
        std::vector<uint8_t> out = d.Write();
        std::ofstream(back, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
        EXPECT_EQ(MagickPixels(back, 13, 7), want);
    }
}

// A valid 2 x 2 picture at 8 bits with a colour table of two entries.
std::vector<uint8_t> Small() {
    std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(40), put32(2), put32(2);
    b.push_back(1), b.push_back(0), b.push_back(8), b.push_back(0);
    put32(0), put32(8), put32(0), put32(0), put32(2), put32(0);
    put32(0x000000), put32(0xFFFFFF);
    for (int i = 0; i < 8; ++i) b.push_back(i % 2);
    return b;
}

TEST(Dib, MalformedFilesAreRefused) {
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> value;  // written at `at`; empty: cut the file at `at`
    } cases[] = {
        {"not BM", 0, {'X', 'M'}},
        {"short", 20, {}},
        {"offBits below the headers", 10, {13, 0, 0, 0}},
        {"offBits past the end", 10, {0xFF, 0xFF, 0, 0}},
        {"colour count too large", 46, {0, 1, 0, 0}},
        {"colour table past offBits", 46, {3, 0, 0, 0}},
        {"short pixel block", 66, {}},
        {"huge width", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"odd bit count", 28, {7, 0}},
        {"header size past offBits", 14, {0xFF, 0, 0, 0}},
    };
    CDib ok;
    std::vector<uint8_t> good = Small();
    ASSERT_EQ(ok.Read(good.data(), good.size()), good.size());
    EXPECT_EQ(ok.GetPalette().size(), 2u);
    EXPECT_EQ(ok.PixelAt(1, 1), 0xFFFFFFu);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = Small();
        if (c.value.empty())
            b.resize(c.at);
        else
            std::copy(c.value.begin(), c.value.end(), b.begin() + c.at);
        CDib d;
        EXPECT_EQ(d.Read(b.data(), b.size()), 0u);
        EXPECT_FALSE(d.IsValid());
        EXPECT_TRUE(d.Write().empty());
    }
}

// An 8-bit picture carries its colour table as a palette object, and drawn
// through it (selected while painting) on the true-colour screen it shows
// the table's colours; a 24-bit picture has no palette object.
TEST(Dib, EightBitPictureDrawsThroughItsPalette) {
    // 4 x 2, bottom-up, four colours: indices 0 1 2 3 (top row) and 3 2 1 0.
    const uint32_t table[4] = {0xFF0000, 0x008000, 0x0000FF, 0x123456};
    std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(40), put32(4), put32(2);
    b.push_back(1), b.push_back(0), b.push_back(8), b.push_back(0);
    put32(0), put32(8), put32(0), put32(0), put32(4), put32(0);
    for (uint32_t c : table) put32(c);  // B, G, R, 0 in the file
    for (uint8_t i : {3, 2, 1, 0, 0, 1, 2, 3}) b.push_back(i);
    CDib d;
    ASSERT_EQ(d.Read(b.data(), b.size()), b.size());
    const CPalette& pal = d.GetPaletteObject();
    ASSERT_NE(pal.m_hObject, nullptr);
    ASSERT_EQ(pal.GetEntryCount(), 4u);
    PALETTEENTRY e[4]{};
    ASSERT_EQ(pal.GetPaletteEntries(0, 4, e), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((e[i].peRed << 16) | (e[i].peGreen << 8) | e[i].peBlue, table[i]);
        EXPECT_EQ(e[i].peFlags, 0);
    }

    // Painted into a 32-bit DIB section at (1, 1), at its own size and stretched.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 10, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dc && bm && bits);
    HGDIOBJ old = SelectObject(dc, bm);
    HGDIOBJ palBefore = GetCurrentObject(dc, OBJ_PAL);
    auto at = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 10 + x] & 0xFFFFFF; };
    EXPECT_EQ(d.Paint(dc, RECT{1, 1, 5, 3}, RECT{0, 0, 4, 2}), 2);
    EXPECT_EQ(d.Paint(dc, RECT{5, 0, 9, 4}, RECT{0, 0, 4, 2}), 2);  // twice as high
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palBefore);  // the DC's palette is put back
    const int top[4] = {0, 1, 2, 3}, bottom[4] = {3, 2, 1, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(at(1 + x, 1), table[top[x]]) << x;
        EXPECT_EQ(at(1 + x, 2), table[bottom[x]]) << x;
        EXPECT_EQ(at(5 + x, 0), table[top[x]]) << x;
        EXPECT_EQ(at(5 + x, 3), table[bottom[x]]) << x;
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);

    // A 24-bit picture: no palette object; freeing drops the 8-bit one.
    std::vector<uint8_t> t = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    std::swap(b, t);
    put32(40), put32(1), put32(1);
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    put32(0), put32(4), put32(0), put32(0), put32(0), put32(0);
    put32(0x00ABCDEF);
    CDib truecolour;
    ASSERT_EQ(truecolour.Read(b.data(), b.size()), b.size());
    EXPECT_EQ(truecolour.GetPaletteObject().m_hObject, nullptr);
    HPALETTE held = pal.m_hObject;
    d.Free();
    EXPECT_EQ(d.GetPaletteObject().m_hObject, nullptr);
    EXPECT_EQ(GetObjectType(held), 0u);  // deleted
}

}  // namespace
