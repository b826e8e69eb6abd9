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
#include <memory>
#include <string>
#include <vector>

#include "dib.h"
#include "rxtest.h"
#include "rx/wstr.h"
#include "need.h"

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
    // Its warnings (it finds some small run-length files short) are not the
    // pixels it reads.
    std::string cmd = kConvert + " '" + path + "' -depth 8 rgb:- 2>/dev/null";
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
    if (!HaveConvert()) RX_CANNOT_RUN() << "ImageMagick's convert is not installed (scripts/setup-deps.sh)";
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

// ---- run-length pictures ------------------------------------------------------------------

// Sixteen colours, each easy to tell from the others.
uint32_t Colour(unsigned i) { return ((i * 37u) & 0xFF) << 16 | ((i * 91u + 40) & 0xFF) << 8 | ((255 - i * 13u) & 0xFF); }

// A BMP file of a 16-colour table and the given pixel block.
std::vector<uint8_t> Bmp(int width, int height, int bits, uint32_t compression, const std::vector<uint8_t>& pixels,
                         uint32_t sizeImage) {
    std::vector<uint8_t> b = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t offBits = 14 + 40 + 16 * 4;
    put32(offBits + static_cast<uint32_t>(pixels.size())), put32(0), put32(offBits);
    put32(40), put32(static_cast<uint32_t>(width)), put32(static_cast<uint32_t>(height));
    b.push_back(1), b.push_back(0), b.push_back(static_cast<uint8_t>(bits)), b.push_back(0);
    put32(compression), put32(sizeImage), put32(2835), put32(2835), put32(16), put32(0);
    for (unsigned i = 0; i < 16; ++i) put32(Colour(i));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A picture of indices (rows top first) as runs: repeats as encoded runs,
// three or more different indices as an absolute run (padded), the end of
// each row and of the picture marked.
std::vector<uint8_t> Runs(const std::vector<std::vector<uint8_t>>& top, int bits) {
    std::vector<uint8_t> out;
    for (auto row = top.rbegin(); row != top.rend(); ++row) {
        const std::vector<uint8_t>& r = *row;
        size_t i = 0;
        while (i < r.size()) {
            size_t same = 1;
            while (i + same < r.size() && r[i + same] == r[i] && same < 255) ++same;
            size_t mixed = 0;  // indices that do not repeat, from i
            while (i + mixed < r.size() && mixed < 255 &&
                   (i + mixed + 1 >= r.size() || r[i + mixed + 1] != r[i + mixed]))
                ++mixed;
            if (same == 1 && mixed >= 3) {
                out.push_back(0), out.push_back(static_cast<uint8_t>(mixed));
                size_t bytes = 0;
                for (size_t k = 0; k < mixed; k += bits == 8 ? 1 : 2, ++bytes)
                    out.push_back(bits == 8 ? r[i + k]
                                            : static_cast<uint8_t>(r[i + k] << 4 | (k + 1 < mixed ? r[i + k + 1] : 0)));
                if (bytes % 2) out.push_back(0);
                i += mixed;
            } else {
                out.push_back(static_cast<uint8_t>(same));
                out.push_back(bits == 8 ? r[i] : static_cast<uint8_t>(r[i] << 4 | r[i]));
                i += same;
            }
        }
        out.push_back(0), out.push_back(0);
    }
    out.push_back(0), out.push_back(1);
    return out;
}

std::vector<std::vector<uint8_t>> Pattern(int width, int height) {
    std::vector<std::vector<uint8_t>> top(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            top[y][x] = static_cast<uint8_t>(x < width / 3 ? (y % 16) : (x * 7 + y * 3) % 16);  // repeats, then mixed
    return top;
}

std::vector<uint32_t> Expected(const std::vector<std::vector<uint8_t>>& top) {
    std::vector<uint32_t> out;
    for (const auto& row : top)
        for (uint8_t i : row) out.push_back(Colour(i));
    return out;
}

// Run-length pictures at 8 and 4 bits (runs of repeats, absolute runs, a
// move that leaves pixels at index 0, runs into the row's padding) read as
// their pixels, drawn through
// GDI as those pixels, written back with their runs as they were (a
// reader of its own, ImageMagick, sees the same picture) and carried
// through Serialize.
TEST(Dib, RunLengthPicturesAreReadDrawnAndWrittenBack) {
    // 4 x 3 by hand: two 5s, a move one right and one up to (3, 1), a 7, the
    // end of that row, then 1 2 3 as an absolute run.
    const std::vector<uint8_t> moved8 = {2, 5, 0, 2, 1, 1, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
    const std::vector<uint8_t> moved4 = {2, 0x55, 0, 2, 1, 1, 1, 0x77, 0, 0, 0, 3, 0x12, 0x30, 0, 1};
    const std::vector<std::vector<uint8_t>> movedTop = {{1, 2, 3, 0}, {0, 0, 0, 7}, {5, 5, 0, 0}};
    struct Case {
        const char* name;
        int bits, width, height;
        std::vector<uint8_t> runs;
        std::vector<std::vector<uint8_t>> top;
    } const cases[] = {
        {"RLE8", 8, 13, 7, Runs(Pattern(13, 7), 8), Pattern(13, 7)},
        {"RLE4", 4, 13, 7, Runs(Pattern(13, 7), 4), Pattern(13, 7)},
        {"RLE4 of an even width", 4, 8, 3, Runs(Pattern(8, 3), 4), Pattern(8, 3)},
        {"RLE8 with a move", 8, 4, 3, moved8, movedTop},
        {"RLE4 with a move", 4, 4, 3, moved4, movedTop},
        // Runs into the row's padding (as ImageMagick writes them) are cut at its end.
        {"RLE8 past the end of its row", 8, 3, 2, {4, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}, {{1, 2, 3}, {9, 9, 9}}},
        {"RLE4 past the end of its row", 4, 3, 2, {4, 0x99, 0, 0, 0, 4, 0x12, 0x34, 0, 1}, {{1, 2, 3}, {9, 9, 9}}},
    };
    rxtest::TempRoot dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t compression = c.bits == 8 ? BI_RLE8 : BI_RLE4;
        const std::vector<uint8_t> file =
            Bmp(c.width, c.height, c.bits, compression, c.runs, static_cast<uint32_t>(c.runs.size()));
        CDib d;
        ASSERT_EQ(d.Read(file.data(), file.size()), file.size()) << d.GetReadError();
        EXPECT_EQ(d.GetCompression(), compression);
        const std::vector<uint32_t> want = Expected(c.top);
        EXPECT_EQ(DibPixels(d), want);
        // Drawn through GDI at (1, 1) of a 32-bit DIB section.
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), c.width + 2, -(c.height + 2), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dc && bm && bits);
        HGDIOBJ old = SelectObject(dc, bm);
        EXPECT_EQ(d.Paint(dc, RECT{1, 1, 1 + c.width, 1 + c.height}, RECT{0, 0, c.width, c.height}), c.height);
        std::vector<uint32_t> painted;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                painted.push_back(static_cast<const uint32_t*>(bits)[(y + 1) * (c.width + 2) + x + 1] & 0xFFFFFF);
        EXPECT_EQ(painted, want);
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
        // Written back: the same file, runs and all.
        EXPECT_EQ(d.Write(), file);
        const std::string back = dir.path() + "/back.bmp";
        std::ofstream(back, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        if (HaveConvert()) EXPECT_EQ(MagickPixels(back, c.width, c.height), want);
        // Serialize: stored into a file, loaded from it.
        const std::u16string path = u"Z:" + rx::FromUtf8(dir.path() + "/serial.bmp");
        {
            CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
            CArchive ar(&f, CArchive::store);
            d.Serialize(ar);
        }
        CDib loaded;
        {
            CFile f(path.c_str(), CFile::modeRead | CFile::typeBinary);
            CArchive ar(&f, CArchive::load);
            loaded.Serialize(ar);
        }
        EXPECT_EQ(DibPixels(loaded), want);
        EXPECT_EQ(loaded.Write(), file);
    }
    // ImageMagick's own RLE8 picture reads as ImageMagick sees it.
    if (!HaveConvert()) RX_CANNOT_RUN() << "ImageMagick's convert is not installed (scripts/setup-deps.sh)";
    const std::string magick = dir.path() + "/magick.bmp";
    ASSERT_EQ(std::system((kConvert + " -size 21x9 plasma:fractal -seed 7 -colors 40 -type palette -compress RLE BMP3:" +
                           magick + " 2>/dev/null")
                              .c_str()),
              0);
    const std::vector<uint8_t> bytes = Bytes(magick);
    CDib m;
    ASSERT_EQ(m.Read(bytes.data(), bytes.size()), bytes.size()) << m.GetReadError();
    EXPECT_EQ(m.GetCompression(), static_cast<DWORD>(BI_RLE8));
    EXPECT_EQ(DibPixels(m), MagickPixels(magick, 21, 9));
}

// Damaged runs (cut short, above the picture, moving out of it, or a size
// that does not hold them) are refused with a reason that names the damage;
// nothing is read past the data (the sanitizers watch the reads).
TEST(Dib, DamagedRunLengthDataIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        int bits;
        std::vector<uint8_t> runs;
        int64_t sizeImage;  // -1: the runs' own size
        int height;         // negative: stored top-down
        const char* reason;
    } const cases[] = {
        {"no end-of-picture mark", 8, {4, 1, 0, 0, 4, 2, 0, 0}, -1, 2, "before its end-of-picture mark"},
        {"cut inside a pair", 8, {4, 1, 0}, -1, 2, "before its end-of-picture mark"},
        {"an absolute run past the data", 8, {0, 4, 1, 2}, -1, 2, "ends inside a run of 4 pixels"},
        {"an absolute run past the data (RLE4)", 4, {0, 8, 0x12, 0x34}, -1, 2, "ends inside a run of 8 pixels"},
        {"runs above the top row", 8, {0, 0, 0, 0, 1, 3, 0, 1}, -1, 2, "above the picture's 2 rows"},
        {"a move out of the picture", 8, {0, 2, 9, 0, 0, 1}, -1, 2, "leaves the picture"},
        {"a move cut short", 8, {0, 2, 1}, -1, 2, "ends inside a move"},
        {"no size of the runs", 8, {4, 1, 0, 1}, 0, 2, "missing or past"},
        {"a size past the file", 8, {4, 1, 0, 1}, 400, 2, "missing or past"},
        {"stored top-down", 8, {4, 1, 0, 1}, -1, -2, "top-down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t size = c.sizeImage < 0 ? static_cast<uint32_t>(c.runs.size()) : static_cast<uint32_t>(c.sizeImage);
        // The runs in a buffer of their own size, so that a read past them is caught.
        const std::vector<uint8_t> file = Bmp(4, c.height, c.bits, c.bits == 8 ? BI_RLE8 : BI_RLE4, c.runs, size);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
        std::memcpy(exact.get(), file.data(), file.size());
        CDib d;
        EXPECT_EQ(d.Read(exact.get(), file.size()), 0u);
        EXPECT_FALSE(d.IsValid());
        EXPECT_NE(d.GetReadError().find(c.reason), std::string::npos) << d.GetReadError();
    }
    // Run-length compression at a depth it does not have is no picture either.
    const std::vector<uint8_t> wrong = Bmp(4, 2, 4, BI_RLE8, {4, 1, 0, 1}, 4);
    CDib d;
    EXPECT_EQ(d.Read(wrong.data(), wrong.size()), 0u);
    EXPECT_NE(d.GetReadError().find("compression 1 at 4 bits"), std::string::npos) << d.GetReadError();
}

}  // namespace
