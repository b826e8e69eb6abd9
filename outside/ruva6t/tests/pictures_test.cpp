// The pictures of the string-resource library: the shipped data file against
// what the libraries load, the flag cases of the loads, and a contact sheet
// of every picture for people (bin/ruva6t_pictures.png).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rx/commctrl.h"
#include "rx/uirender.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

// Checks the pictures that the resource libraries hand out through the Win32 load calls against
// the text file that describes them, and checks load flags, failed loads and drawing on a separate
// library of test pictures. ReadDataFile turns the text into Entry records, Load opens a library,
// and Pixels and Info read a loaded bitmap back for comparison. The ShippedPictures tests run once
// for each library name, while the PictureLoads tests use a handle that SetUp opens and TearDown
// frees. The last test draws every entry on one sheet and writes it as a PNG.
struct Entry {
    unsigned id = 0;
    std::string kind;
    int width = 0, height = 0, depth = 0;
    unsigned pairedWith = 0;  // a mask: its image
};

// The picture headers of a data file ("picture <id> <kind> <w>x<h> <depth>",
// "maskof <id>" / "for <id>" below a mask).
std::vector<Entry> ReadDataFile(const std::string& path) {
    // A file that cannot be opened gives an empty list and no error, because the first getline
    // fails.
    std::ifstream in(path);
    std::vector<Entry> out;
    std::string line;
    while (std::getline(in, line)) {
        // Words are split at white space, so indentation does not matter. A line whose first word
        // is none of the three keywords is ignored.
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "picture") {
            Entry e;
            std::string size;
            words >> e.id >> e.kind >> size >> e.depth;
            // "160x120" gives width 160 and height 120; a size that does not parse leaves the
            // zeros of the initialisers.
            std::sscanf(size.c_str(), "%dx%d", &e.width, &e.height);
            out.push_back(e);
        } else if ((first == "maskof" || first == "for") && !out.empty()) {
            // The number goes to the latest picture read, so this line must stand below its own
            // mask's header and above the next header.
            words >> out.back().pairedWith;
        }
    }
    return out;
}

// The text comes from the source tree, but Load takes the libraries from the binary directory, so
// a library that was not rebuilt after an edit of the text can fail these tests.
std::string ShippedFile() { return std::string(RX_SOURCE_DIR) + "/outside/ruva6t/pictures.txt"; }

// Gives null if the library does not load. The caller owns the handle and passes it to
// FreeLibrary.
HMODULE Load(const std::string& file) {
    std::u16string path = rx::FromUtf8(rxtest::BinDir() + "/" + file);
    return LoadLibraryW(path.c_str());
}

// The pixels of a bitmap as 0x00RRGGBB, rows top first.
std::vector<uint32_t> Pixels(HBITMAP bm, int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    BITMAPINFO bi{};
    // The negative height asks for rows from the top down, and 32-bit pixels need no padding at
    // the end of a row, so pixel (x, y) is at index y * w + x.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBits needs a bitmap that is not selected into a device context, so callers pass it
    // before selecting it or after deselecting it.
    int rows = GetDIBits(dc, bm, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(rows, h);
    // The top byte of a BI_RGB pixel has no defined meaning, so it is cleared before colours are
    // compared.
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
}

BITMAP Info(HBITMAP bm) {
    BITMAP b{};
    // If the query fails, the zeroed structure is returned and the caller's size checks fail as
    // well.
    EXPECT_GT(GetObjectW(bm, sizeof b, &b), 0);
    return b;
}

// The ids the pages load, by later issues' Parts: each must be in the data
// file with this kind and size.
const struct {
    unsigned id;
    const char* kind;
    int width, height;
} kKnownPictures[] = {
    {11202, "image", 160, 120},  // density samples of the image quality page
    {11203, "image", 160, 120},
    {11204, "image", 160, 120},
    {11205, "image", 160, 120},  // their overlay
};

class ShippedPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedPictures, EveryPictureLoadsWithItsSizeAndDepth) {
    std::vector<Entry> entries = ReadDataFile(ShippedFile());
    // With no entries the loop below would check nothing and the test would pass.
    ASSERT_FALSE(entries.empty());
    HMODULE lib = Load(GetParam());
    ASSERT_NE(lib, nullptr);
    for (const Entry& e : entries) {
        SCOPED_TRACE("picture " + std::to_string(e.id));
        if (e.kind == "image" || e.kind == "mask") {
            // Both ways of loading must give the same size and depth. LoadImageW gets size 0
            // without LR_DEFAULTSIZE, which means the picture's own size. Both bitmaps are created
            // before the first pass of the loop, and each is deleted in its own pass.
            for (HBITMAP bm : {LoadBitmapW(lib, MAKEINTRESOURCEW(e.id)),
                               static_cast<HBITMAP>(LoadImageW(lib, MAKEINTRESOURCEW(e.id), IMAGE_BITMAP, 0, 0, 0))}) {
                ASSERT_NE(bm, nullptr);
                BITMAP b = Info(bm);
                EXPECT_EQ(b.bmWidth, e.width);
                EXPECT_EQ(b.bmHeight, e.height);
                EXPECT_EQ(b.bmBitsPixel, e.depth);
                DeleteObject(bm);
            }
        } else {
            bool cursor = e.kind == "cursor";
            // LoadImageW and not LoadIconW, since the latter gives the default icon size and would
            // hide the size in the resource.
            HICON icon = static_cast<HICON>(
                LoadImageW(lib, MAKEINTRESOURCEW(e.id), cursor ? IMAGE_CURSOR : IMAGE_ICON, 0, 0, 0));
            ASSERT_NE(icon, nullptr);
            int cx = 0, cy = 0;
            ASSERT_TRUE(RxIconSize(icon, &cx, &cy, nullptr));
            EXPECT_EQ(cx, e.width);
            EXPECT_EQ(cy, e.height);
            EXPECT_TRUE(DestroyIcon(icon));
        }
    }
    FreeLibrary(lib);
}

TEST_P(ShippedPictures, MasksMatchTheirImages) {
    std::vector<Entry> entries = ReadDataFile(ShippedFile());
    // Indexed first, so that a mask may stand before or after its image in the file. Of two
    // entries with one id the later one stays.
    std::map<unsigned, Entry> byId;
    for (const Entry& e : entries) byId[e.id] = e;
    HMODULE lib = Load(GetParam());
    ASSERT_NE(lib, nullptr);
    for (const Entry& m : entries) {
        if (m.kind != "mask") continue;
        SCOPED_TRACE("mask " + std::to_string(m.id));
        // This must stop the test before the lookup below, as operator[] would add an empty entry
        // for an unknown id.
        ASSERT_TRUE(byId.count(m.pairedWith)) << "a mask names its image";
        const Entry& img = byId[m.pairedWith];
        EXPECT_EQ(img.kind, "image");
        EXPECT_EQ(img.width, m.width);
        EXPECT_EQ(img.height, m.height);
        HBITMAP mb = LoadBitmapW(lib, MAKEINTRESOURCEW(m.id)), ib = LoadBitmapW(lib, MAKEINTRESOURCEW(img.id));
        ASSERT_NE(mb, nullptr);
        ASSERT_NE(ib, nullptr);
        std::vector<uint32_t> mp = Pixels(mb, m.width, m.height), ip = Pixels(ib, m.width, m.height);
        for (size_t i = 0; i < mp.size(); ++i) {
            ASSERT_TRUE(mp[i] == 0 || mp[i] == 0xFFFFFF) << "pixel " << i;
            // A pair is drawn by ANDing the mask onto the screen and then XORing the image. Where
            // the mask is white the screen pixel survives the AND, and only a black image pixel
            // leaves it alone in the XOR: 00FF00 & FFFFFF ^ 000000 is still 00FF00. Any other
            // image colour would tint the background.
            if (mp[i] == 0xFFFFFF) {
                ASSERT_EQ(ip[i], 0u) << "image not black where the mask is white, pixel " << i;
            }
        }
        DeleteObject(mb);
        DeleteObject(ib);
    }
    FreeLibrary(lib);
}

TEST_P(ShippedPictures, KnownPicturesAreInTheDataFile) {
    std::vector<Entry> entries = ReadDataFile(ShippedFile());
    HMODULE lib = Load(GetParam());
    ASSERT_NE(lib, nullptr);
    for (const auto& k : kKnownPictures) {
        SCOPED_TRACE("picture " + std::to_string(k.id));
        bool found = false;
        for (const Entry& e : entries) {
            if (e.id != k.id) continue;
            // The loop goes on after a match, so a second entry with the same id is checked too.
            found = true;
            EXPECT_EQ(e.kind, k.kind);
            EXPECT_EQ(e.width, k.width);
            EXPECT_EQ(e.height, k.height);
        }
        EXPECT_TRUE(found);
        HANDLE h = LoadImageW(lib, MAKEINTRESOURCEW(k.id),
                              std::string(k.kind) == "icon" ? IMAGE_ICON
                              : std::string(k.kind) == "cursor" ? IMAGE_CURSOR
                                                                : IMAGE_BITMAP,
                              0, 0, 0);
        EXPECT_NE(h, nullptr);
        // Bitmaps are GDI objects and go to DeleteObject; icons and cursors go to DestroyIcon.
        if (std::string(k.kind) == "image" || std::string(k.kind) == "mask") DeleteObject(h);
        else DestroyIcon(static_cast<HICON>(h));
    }
    FreeLibrary(lib);
}

// The image quality page's samples show what the printer does with each
// choice of print in black (the front end's colour mapping, pdl/vqcmn's
// jobctl.cpp): with "all" (11204) every colour but white prints black, the
// photograph too, so that nothing is grey; with "text and graphics"
// (11203) the lines, shapes and text print black and the photograph keeps
// its tones; without print in black (11202) the chart's colours are tones.
// The paper's tint (the same in the three samples, one colour a row) is no
// print.
TEST_P(ShippedPictures, ThePrintInBlackSamplesShowWhatTheirChoiceDoes) {
    HMODULE lib = Load(GetParam());
    ASSERT_NE(lib, nullptr);
    constexpr int w = 160, h = 120;
    auto pixels = [&](unsigned id) {
        HBITMAP bm = LoadBitmapW(lib, MAKEINTRESOURCEW(id));
        EXPECT_NE(bm, nullptr);
        // A failed load gives a black picture of full size, so the indexing below stays in range
        // and the paper checks fail on the first row.
        std::vector<uint32_t> px = bm ? Pixels(bm, w, h) : std::vector<uint32_t>(w * h);
        if (bm) DeleteObject(bm);
        return px;
    };
    const std::vector<uint32_t> normal = pixels(11202), lines = pixels(11203), all = pixels(11204);
    // The photograph's place (its frame on its edge) and the chart's.
    const RECT photo{8, 28, 84, 112}, chart{88, 40, 160, 113};
    // Right and bottom edges are exclusive, as usual for a RECT. With border 0 the photograph
    // covers x 8 to 83 and y 28 to 111; border 1 leaves out its one-pixel frame.
    auto inside = [](const RECT& r, int x, int y, int border) {
        return x >= r.left + border && x < r.right - border && y >= r.top + border && y < r.bottom - border;
    };
    std::set<uint32_t> photoTones, chartTones;
    long allBlack = 0;
    for (int y = 0; y < h; ++y) {
        // Column 0 lies outside the photograph and the chart, so its pixel gives the row's paper
        // colour. It must not be black, or "black or paper" below would tell nothing.
        const uint32_t paper = normal[static_cast<size_t>(y) * w];
        ASSERT_NE(paper, 0u);
        ASSERT_EQ(lines[static_cast<size_t>(y) * w], paper) << "row " << y << ": the paper differs";
        ASSERT_EQ(all[static_cast<size_t>(y) * w], paper) << "row " << y << ": the paper differs";
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // All in black: black or paper, nothing else.
            ASSERT_TRUE(all[i] == 0 || all[i] == paper) << "all in black: a tone at " << x << "," << y;
            allBlack += all[i] == 0;
            if (inside(photo, x, y, 0)) {
                ASSERT_EQ(all[i], 0u) << "all in black: the photograph is not black at " << x << "," << y;
                // Only pixels within the frame count as tones of the photograph; the frame itself
                // must be black in this sample.
                if (inside(photo, x, y, 1)) photoTones.insert(lines[i]);
                else ASSERT_EQ(lines[i], 0u) << "text and graphics: the photograph's frame is not black";
            } else {
                // Text and graphics: black or paper outside the photograph.
                ASSERT_TRUE(lines[i] == 0 || lines[i] == paper) << "text and graphics: a tone at " << x << "," << y;
            }
            // Black and the row's paper are left out, so the set holds just the other colours
            // found in the chart's area.
            if (inside(chart, x, y, 0) && normal[i] != 0 && normal[i] != paper) chartTones.insert(normal[i]);
        }
    }
    // The set holds distinct colours, so a photograph flattened to black would count as 1.
    EXPECT_GT(photoTones.size(), 10u) << "text and graphics: the photograph keeps its tones";
    EXPECT_GE(chartTones.size(), 4u) << "without print in black: the chart's colours";
    // The photograph is 76 by 84, which is 6384 pixels, all found black above. A higher count
    // proves that something outside it prints black too.
    EXPECT_GT(allBlack, (photo.right - photo.left) * (photo.bottom - photo.top));
    FreeLibrary(lib);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ShippedPictures, ::testing::Values("RUVA6T2.DLL", "RUVA6T1.DLL"));

// ---- the flag cases -----------------------------------------------------------------------

class PictureLoads : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = Load("rxruva6t_flags.so");
        ASSERT_NE(lib_, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the handle may be null
        // here.
        if (lib_) FreeLibrary(lib_);
    }
    HMODULE lib_ = nullptr;
};

TEST_F(PictureLoads, BitmapFlagsGiveTheWindowsColours) {
    // The two flags act independently: LR_LOADTRANSPARENT replaces the colour of the corner pixel
    // by the window colour, and LR_LOADMAP3DCOLORS replaces the greys. Face and light are the same
    // colour here, so 192 and 223 grey both become 212, 208, 200, while 128 grey is expected
    // unchanged in every case.
    const COLORREF face = RGB(212, 208, 200), light = RGB(212, 208, 200), window = RGB(255, 255, 255);
    // Pixels (0,0) magenta, (6,1) 192 grey, (1,6) 223 grey, (6,6) 128 grey.
    struct Case {
        UINT flags;
        COLORREF corner, grey192, grey223, grey128;
    } cases[] = {
        {0, RGB(255, 0, 255), RGB(192, 192, 192), RGB(223, 223, 223), RGB(128, 128, 128)},
        {LR_LOADMAP3DCOLORS, RGB(255, 0, 255), face, light, RGB(128, 128, 128)},
        {LR_LOADTRANSPARENT, window, RGB(192, 192, 192), RGB(223, 223, 223), RGB(128, 128, 128)},
        {LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT, window, face, light, RGB(128, 128, 128)},
    };
    // One picture has 8 bits a pixel and the other 24, so the flags are checked both with a colour
    // table and with colours held in the pixels.
    for (UINT id : {102u, 103u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("bitmap " + std::to_string(id) + " flags " + std::to_string(c.flags));
            HBITMAP bm = static_cast<HBITMAP>(LoadImageW(lib_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, c.flags));
            ASSERT_NE(bm, nullptr);
            EXPECT_EQ(Info(bm).bmBitsPixel, id == 102 ? 8 : 24);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bm);
            EXPECT_EQ(GetPixel(dc, 0, 0), c.corner);
            EXPECT_EQ(GetPixel(dc, 6, 1), c.grey192);
            EXPECT_EQ(GetPixel(dc, 1, 6), c.grey223);
            EXPECT_EQ(GetPixel(dc, 6, 6), c.grey128);
            // The bitmap must leave the device context before DeleteObject, which fails on a
            // selected bitmap.
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bm);
        }
    }
    // Another size is a stretched copy.
    HBITMAP big = static_cast<HBITMAP>(LoadImageW(lib_, MAKEINTRESOURCEW(103), IMAGE_BITMAP, 16, 24, 0));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(Info(big).bmWidth, 16);
    EXPECT_EQ(Info(big).bmHeight, 24);
    DeleteObject(big);
}

TEST_F(PictureLoads, UnknownIdsAndKindsAnswerNotFound) {
    struct Case {
        HMODULE module;
        UINT id, type;
    } cases[] = {
        {lib_, 999, IMAGE_BITMAP}, {lib_, 999, IMAGE_ICON}, {lib_, 999, IMAGE_CURSOR},
        {lib_, 104, IMAGE_BITMAP},  // an icon is not a bitmap
        {lib_, 100, IMAGE_ICON},    // nor a bitmap an icon
        {nullptr, 100, IMAGE_BITMAP}, {nullptr, 100, IMAGE_CURSOR},
    };
    for (const Case& c : cases) {
        // Each case expects the same error code, so without this reset a value left by the case
        // before could pass for this one.
        SetLastError(0);
        EXPECT_EQ(LoadImageW(c.module, MAKEINTRESOURCEW(c.id), c.type, 0, 0, 0), nullptr) << c.id << " " << c.type;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << c.id << " " << c.type;
    }
    EXPECT_EQ(LoadBitmapW(lib_, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadIconW(lib_, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadCursorW(lib_, MAKEINTRESOURCEW(999)), nullptr);
    // Here the name is a real string pointer and not a number packed by MAKEINTRESOURCEW.
    EXPECT_EQ(LoadBitmapW(lib_, u"NAMED"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The arrow from a null module.
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadImageW(nullptr, IDC_ARROW, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE), nullptr);
}

// A red 48 x 48 canvas.
struct RedCanvas {
    // CreateDIBSection lets px point into the bitmap's own memory, so whatever is drawn through dc
    // can be read through At without a copy. The pointer is valid only while bm exists.
    RedCanvas() {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 48, -48, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        // Pixels are 0x00RRGGBB, so this is red. A COLORREF, as GetPixel returns it, has red in
        // the low byte instead; the two must not be compared directly.
        std::fill(px, px + 48 * 48, 0xFF0000u);
    }
    ~RedCanvas() {
        // The order matters: the bitmap is deselected first, so that it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    // Coordinates run from 0 to 47 and are not checked. (24, 24) reads index 24 * 48 + 24 = 1176.
    uint32_t At(int x, int y) const { return px[y * 48 + x] & 0xFFFFFF; }
    // The object owns these handles, and a copy would release them a second time, so it must not
    // be copied.
    HBITMAP bm;
    HDC dc;
    HGDIOBJ old;
    uint32_t* px;
};

TEST_F(PictureLoads, IconsAndCursorsDrawOverTheScreen) {
    HICON icon = LoadIconW(lib_, MAKEINTRESOURCEW(104));
    ASSERT_NE(icon, nullptr);
    int cx = 0, cy = 0;
    ASSERT_TRUE(RxIconSize(icon, &cx, &cy, nullptr));
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(cy, 32);
    RedCanvas c;
    // Size 0 without DI_DEFAULTSIZE draws the icon at its own 32 by 32, covering 8 to 39 both
    // ways. Canvas point (24, 24) is thus the icon's centre (16, 16), and (9, 9) is its
    // transparent corner (1, 1).
    ASSERT_TRUE(DrawIconEx(c.dc, 8, 8, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(24, 24), 0x0000FFu);  // the disc
    EXPECT_EQ(c.At(9, 9), 0xFF0000u);    // the screen shows through
    // Through an image list.
    HIMAGELIST list = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
    // Wipes the first drawing, so that the colours checked next come from the image list alone.
    std::fill(c.px, c.px + 48 * 48, 0xFF0000u);
    EXPECT_TRUE(ImageList_Draw(list, 0, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_EQ(c.At(16, 16), 0x0000FFu);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
    ImageList_Destroy(list);
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is gone after the first call, and a second one has to report failure.
    EXPECT_FALSE(DestroyIcon(icon));

    // A small icon: LoadIconW gives the default size, LoadImageW without a size its own.
    HICON small = static_cast<HICON>(LoadImageW(lib_, MAKEINTRESOURCEW(106), IMAGE_ICON, 0, 0, 0));
    HICON dflt = LoadIconW(lib_, MAKEINTRESOURCEW(106));
    ASSERT_TRUE(RxIconSize(small, &cx, &cy, nullptr));
    EXPECT_EQ(cx, 16);
    ASSERT_TRUE(RxIconSize(dflt, &cx, &cy, nullptr));
    EXPECT_EQ(cx, 32);
    DestroyIcon(small);
    DestroyIcon(dflt);

    HCURSOR cursor = LoadCursorW(lib_, MAKEINTRESOURCEW(105));
    ASSERT_NE(cursor, nullptr);
    POINT hot{};
    // Null size pointers: only the hot spot is asked for.
    ASSERT_TRUE(RxIconSize(cursor, nullptr, nullptr, &hot));
    EXPECT_EQ(hot.x, 2);
    EXPECT_EQ(hot.y, 2);
    std::fill(c.px, c.px + 48 * 48, 0xFF0000u);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, cursor, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(3, 8), 0x000000u);
    EXPECT_EQ(c.At(30, 30), 0xFF0000u);
    SetCursor(cursor);
    EXPECT_EQ(GetCursor(), cursor);
    // The cursor must not be the current one when it is destroyed.
    SetCursor(nullptr);
    EXPECT_TRUE(DestroyCursor(cursor));
}

TEST_F(PictureLoads, MaskedPairComposesOverTheScreen) {
    HBITMAP image = LoadBitmapW(lib_, MAKEINTRESOURCEW(100)), mask = LoadBitmapW(lib_, MAKEINTRESOURCEW(101));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(mask, nullptr);
    RedCanvas c;
    // The canvas starts red, the colour of the disc in the picture, so it is made green to tell
    // the disc from the background.
    std::fill(c.px, c.px + 48 * 48, 0x00FF00u);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, mask);
    // The mask goes first: its black part clears the place of the disc to 0, and its white part
    // keeps the green.
    BitBlt(c.dc, 0, 0, 24, 16, src, 0, 0, SRCAND);
    SelectObject(src, image);
    // XOR onto the cleared place gives the image's own colour, 0 ^ FF0000 = FF0000. Done before
    // the AND, the disc would be erased again.
    BitBlt(c.dc, 0, 0, 24, 16, src, 0, 0, SRCINVERT);
    // This is the bitmap the context was created with, kept from the first SelectObject. Putting
    // it back frees both loaded bitmaps for later use and deletion.
    SelectObject(src, old);
    DeleteDC(src);
    EXPECT_EQ(c.At(12, 8), 0xFF0000u);  // the red disc
    EXPECT_EQ(c.At(1, 1), 0x00FF00u);   // the screen around it
    // A pattern brush takes the loaded bitmap.
    HBRUSH brush = CreatePatternBrush(image);
    EXPECT_NE(brush, nullptr);
    DeleteObject(brush);
    DeleteObject(image);
    DeleteObject(mask);
    // A hand-drawn mask: the image was made black where the mask is white.
    HBITMAP hand = LoadBitmapW(lib_, MAKEINTRESOURCEW(108));
    std::vector<uint32_t> px = Pixels(hand, 8, 8);
    // Indices 1 and 6 both lie in the top row of the 8 by 8 picture.
    EXPECT_EQ(px[1], 0x00FF00u);
    EXPECT_EQ(px[6], 0u);
    DeleteObject(hand);
}

// ---- contact sheet ---------------------------------------------------------------------------

TEST(PictureContactSheet, EveryShippedPictureWithItsId) {
    std::vector<Entry> entries = ReadDataFile(ShippedFile());
    HMODULE lib = Load("RUVA6T2.DLL");
    ASSERT_NE(lib, nullptr);
    const int cellW = 200, cellH = 170, columns = 4;
    // Rounds up: 5 entries give (5 + 3) / 4 = 2 rows. No entries give 0, which the next line
    // raises to 1, as a bitmap cannot have height 0.
    int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    int width = cellW * columns, height = cellH * std::max(rows, 1);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* px = nullptr;
    HBITMAP sheet = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
    ASSERT_NE(sheet, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSheet = SelectObject(dc, sheet);
    std::fill(px, px + static_cast<size_t>(width) * height, 0xE0E0E0u);
    // A negative height sets the character height, here 12 pixels, and not the height of the text
    // cell.
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    HDC src = CreateCompatibleDC(nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Cells fill from left to right, then down, with a margin of 8. Entry 5 is in column 1 of
        // row 1, at x = 208 and y = 178.
        int x = static_cast<int>(i % columns) * cellW + 8, y = static_cast<int>(i / columns) * cellH + 8;
        if (e.kind == "image" || e.kind == "mask") {
            HBITMAP bm = LoadBitmapW(lib, MAKEINTRESOURCEW(e.id));
            ASSERT_NE(bm, nullptr) << e.id;
            HGDIOBJ old = SelectObject(src, bm);
            BitBlt(dc, x, y, e.width, e.height, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteObject(bm);
        } else {
            HICON icon = static_cast<HICON>(
                LoadImageW(lib, MAKEINTRESOURCEW(e.id), e.kind == "cursor" ? IMAGE_CURSOR : IMAGE_ICON, 0, 0, 0));
            ASSERT_NE(icon, nullptr) << e.id;
            DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
            DestroyIcon(icon);
        }
        std::u16string label = rx::FromUtf8(std::to_string(e.id) + " " + e.kind);
        // The label starts 4 pixels below the picture. For a picture taller than 140 it stays at y
        // + 144, inside the cell, and is drawn over the picture.
        RECT r{x, y + std::min(e.height, cellH - 30) + 4, x + cellW - 16, y + cellH - 8};
        DrawTextW(dc, label.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    DeleteDC(src);
    rx::ui::RenderedImage out;
    out.width = width;
    out.height = height;
    // The pixels are copied out now because px is no longer valid once the sheet is deleted.
    out.pixels.assign(px, px + static_cast<size_t>(width) * height);
    for (auto& p : out.pixels) p &= 0xFFFFFF;
    // The font and the sheet are each deselected before they are deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldSheet);
    DeleteDC(dc);
    DeleteObject(sheet);
    FreeLibrary(lib);
    std::string path = rxtest::BinDir() + "/ruva6t_pictures.png";
    ASSERT_TRUE(rx::ui::WritePng(out, path));
    std::ifstream png(path, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file starts with the byte 0x89 followed by the letters "PNG", so the comparison skips
    // the first byte. If nothing could be read, the zeros in magic make it fail.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

}  // namespace
