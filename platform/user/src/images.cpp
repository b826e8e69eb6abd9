// Bitmaps, icons and cursors by id from a module's resource table, and the
// icon objects (a colour bitmap and a mask) with DrawIconEx.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "rx/rxres.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

// ---- resource lookup ----------------------------------------------------------

// The resource tables of modules, mapped once per file.
struct ModuleTables {
    std::mutex mu;
    std::map<std::u16string, HANDLE> byPath;
};
ModuleTables& Tables() {
    static ModuleTables* t = new ModuleTables;  // lives as long as the process
    return *t;
}

// The Linux file of a loaded module (HMODULE is the loader's handle).
std::string FileOf(HMODULE module) {
    link_map* lm = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return std::string();
    if (lm->l_name && lm->l_name[0] == '/') return lm->l_name;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);  // the running program
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

HANDLE TableOf(HMODULE module) {
    std::string file = FileOf(module);
    if (file.empty()) return nullptr;
    std::u16string key = rx::FromUtf8(file);
    std::u16string path = key;
    ModuleTables& t = Tables();
    std::lock_guard lock(t.mu);
    auto it = t.byPath.find(key);
    if (it != t.byPath.end()) return it->second;
    HANDLE h = EngLoadModule(path.data());
    t.byPath.emplace(key, h);  // a file without a table is remembered as null
    return h;
}

struct Blob {
    const unsigned char* p = nullptr;
    size_t size = 0;
};

Blob FindResource(HMODULE module, UINT type, UINT id) {
    HANDLE table = TableOf(module);
    ULONG size = 0;
    auto* p = table ? static_cast<const unsigned char*>(
                          EngFindResource(table, static_cast<int>(id), static_cast<int>(type), &size))
                    : nullptr;
    if (!p) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return {};
    }
    return Blob{p, size};
}

inline uint16_t Rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// ---- packed DIBs --------------------------------------------------------------

// A checked view of a packed DIB: header, colour table and pixel rows.
struct PackedDib {
    BITMAPINFOHEADER head{};
    std::vector<RGBQUAD> colors;
    const unsigned char* bits = nullptr;
    size_t stride = 0;
    int width = 0, height = 0;  // height of the colour image
};

size_t StrideOf(int width, int bpp) { return ((static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32) * 4; }

// `rows` is the number of pixel rows the data holds (twice the image for
// icons, whose AND mask follows the colour rows).
bool ReadPackedDib(const Blob& b, bool icon, PackedDib& out) {
    if (b.size < sizeof(BITMAPINFOHEADER)) return false;
    std::memcpy(&out.head, b.p, sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& h = out.head;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > b.size || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (h.biWidth <= 0 || h.biWidth > 4096 || h.biHeight <= 0 || h.biHeight > 8192) return false;
    out.width = h.biWidth;
    out.height = icon ? h.biHeight / 2 : h.biHeight;
    if (out.height <= 0) return false;
    size_t ncolors = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
    if (ncolors > 256) return false;
    size_t at = h.biSize;
    if (b.size - at < ncolors * 4) return false;
    out.colors.resize(ncolors);
    if (ncolors) std::memcpy(out.colors.data(), b.p + at, ncolors * 4);
    at += ncolors * 4;
    out.stride = StrideOf(out.width, bpp);
    size_t need = out.stride * static_cast<size_t>(out.height);
    if (icon) need += StrideOf(out.width, 1) * static_cast<size_t>(out.height);
    if (b.size - at < need) return false;
    out.bits = b.p + at;
    return true;
}

// A DIB section with the given header (bottom-up), colour table and rows.
HBITMAP MakeDib(int width, int height, int bpp, const std::vector<RGBQUAD>& colors, const unsigned char* rows) {
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + std::max<size_t>(colors.size(), 1) * 4, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    h.biClrUsed = static_cast<DWORD>(colors.size());
    std::memcpy(info.data(), &h, sizeof h);
    if (!colors.empty()) std::memcpy(info.data() + sizeof h, colors.data(), colors.size() * 4);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm || !bits) {
        if (bm) DeleteObject(bm);
        return nullptr;
    }
    std::memcpy(bits, rows, StrideOf(width, bpp) * static_cast<size_t>(height));
    return bm;
}

// A copy of `src` (w x h, of this depth and colour table) stretched to cx x cy.
HBITMAP Stretched(HBITMAP src, int w, int h, int bpp, const std::vector<RGBQUAD>& colors, int cx, int cy) {
    std::vector<unsigned char> zero(StrideOf(cx, bpp) * static_cast<size_t>(cy), 0);
    HBITMAP out = MakeDib(cx, cy, bpp, colors, zero.data());
    if (!out) return nullptr;
    HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
    HGDIOBJ os = SelectObject(s, src), od = SelectObject(d, out);
    SetStretchBltMode(d, COLORONCOLOR);
    StretchBlt(d, 0, 0, cx, cy, s, 0, 0, w, h, SRCCOPY);
    SelectObject(s, os);
    SelectObject(d, od);
    DeleteDC(s);
    DeleteDC(d);
    return out;
}

// `bm` itself when no other size is wanted, else a stretched copy (`bm` is
// deleted).
HBITMAP Resized(HBITMAP bm, int w, int h, int bpp, const std::vector<RGBQUAD>& colors, int cx, int cy) {
    if (!bm || ((cx == 0 || cx == w) && (cy == 0 || cy == h))) return bm;
    HBITMAP s = Stretched(bm, w, h, bpp, colors, cx ? cx : w, cy ? cy : h);
    DeleteObject(bm);
    return s;
}

// ---- colour mapping of LR_LOADMAP3DCOLORS and LR_LOADTRANSPARENT -----------------

COLORREF ColorOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD QuadOf(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

COLORREF Mapped3D(COLORREF c) {
    switch (c) {
    case RGB(128, 128, 128): return GetSysColor(COLOR_3DSHADOW);
    case RGB(192, 192, 192): return GetSysColor(COLOR_3DFACE);
    case RGB(223, 223, 223): return GetSysColor(COLOR_3DLIGHT);
    default: return c;
    }
}

// Applies the flags to a paletted image's colour table, or to the pixels of
// a 24- or 32-bit image (a 16-bit image is left as it is).
void MapColors(PackedDib& dib, std::vector<unsigned char>& rows, UINT flags) {
    if (!(flags & (LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT))) return;
    int bpp = dib.head.biBitCount;
    // The first pixel of the image is the top-left one: the last row of a
    // bottom-up DIB.
    const unsigned char* first = rows.data() + dib.stride * static_cast<size_t>(dib.height - 1);
    if (bpp <= 8) {
        int index = bpp == 8 ? first[0] : bpp == 4 ? first[0] >> 4 : first[0] >> 7;
        if ((flags & LR_LOADTRANSPARENT) && index < static_cast<int>(dib.colors.size()))
            dib.colors[static_cast<size_t>(index)] = QuadOf(GetSysColor(COLOR_WINDOW));
        if (flags & LR_LOADMAP3DCOLORS)
            for (size_t i = 0; i < dib.colors.size(); ++i)
                if (!(flags & LR_LOADTRANSPARENT) || static_cast<int>(i) != index)
                    dib.colors[i] = QuadOf(Mapped3D(ColorOf(dib.colors[i])));
        return;
    }
    if (bpp != 24 && bpp != 32) return;
    size_t px = static_cast<size_t>(bpp / 8);
    COLORREF transparent = RGB(first[2], first[1], first[0]);
    COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int y = 0; y < dib.height; ++y) {
        unsigned char* p = rows.data() + dib.stride * static_cast<size_t>(y);
        for (int x = 0; x < dib.width; ++x, p += px) {
            COLORREF c = RGB(p[2], p[1], p[0]);
            if ((flags & LR_LOADTRANSPARENT) && c == transparent) c = window;
            else if (flags & LR_LOADMAP3DCOLORS) c = Mapped3D(c);
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
}

HBITMAP LoadBitmapResource(HMODULE module, UINT id, int cx, int cy, UINT flags) {
    Blob b = FindResource(module, RT_BITMAP_ID, id);
    PackedDib dib;
    if (!b.p) return nullptr;
    if (!ReadPackedDib(b, false, dib)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::vector<unsigned char> rows(dib.bits, dib.bits + dib.stride * static_cast<size_t>(dib.height));
    MapColors(dib, rows, flags);
    HBITMAP bm = MakeDib(dib.width, dib.height, dib.head.biBitCount, dib.colors, rows.data());
    return Resized(bm, dib.width, dib.height, dib.head.biBitCount, dib.colors, cx, cy);
}

// ---- icons and cursors ----------------------------------------------------------

struct Icon {
    HBITMAP color = nullptr;
    HBITMAP mask = nullptr;
    int cx = 0, cy = 0;
    POINT hotspot{};
    bool cursor = false;
    bool shared = false;  // a system icon or cursor: never freed
};

struct Icons {
    std::mutex mu;
    std::map<HICON, std::unique_ptr<Icon>> map;
};
Icons& TheIcons() {
    static Icons* i = new Icons;  // lives as long as the process
    return *i;
}

HICON AddIcon(std::unique_ptr<Icon> icon) {
    auto h = reinterpret_cast<HICON>(icon.get());
    Icons& all = TheIcons();
    std::lock_guard lock(all.mu);
    all.map[h] = std::move(icon);
    return h;
}

// A copy of the icon's description while the handle is known.
bool GetIcon(HICON h, Icon& out) {
    Icons& all = TheIcons();
    std::lock_guard lock(all.mu);
    auto it = all.map.find(h);
    if (it == all.map.end()) return false;
    out = *it->second;
    return true;
}

const std::vector<RGBQUAD> kMonoColors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

// An icon from one RT_ICON / RT_CURSOR image.
HICON IconFromImage(Blob b, bool cursor, int cx, int cy) {
    POINT hot{};
    if (cursor) {
        if (b.size < 4) return nullptr;
        hot = POINT{Rd16(b.p), Rd16(b.p + 2)};
        b.p += 4;
        b.size -= 4;
    }
    PackedDib dib;
    if (!ReadPackedDib(b, true, dib)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    auto icon = std::make_unique<Icon>();
    icon->cursor = cursor;
    icon->cx = cx ? cx : dib.width;
    icon->cy = cy ? cy : dib.height;
    icon->hotspot = POINT{hot.x * icon->cx / dib.width, hot.y * icon->cy / dib.height};
    icon->color = Resized(MakeDib(dib.width, dib.height, dib.head.biBitCount, dib.colors, dib.bits), dib.width,
                          dib.height, dib.head.biBitCount, dib.colors, cx, cy);
    const unsigned char* andRows = dib.bits + dib.stride * static_cast<size_t>(dib.height);
    icon->mask =
        Resized(MakeDib(dib.width, dib.height, 1, kMonoColors, andRows), dib.width, dib.height, 1, kMonoColors, cx, cy);
    if (!icon->color || !icon->mask) {
        if (icon->color) DeleteObject(icon->color);
        if (icon->mask) DeleteObject(icon->mask);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return AddIcon(std::move(icon));
}

// The group directory: picks the entry closest to the wanted size (the
// first when no size is wanted) and loads its image.
HICON LoadIconResource(HMODULE module, UINT id, bool cursor, int cx, int cy) {
    Blob g = FindResource(module, cursor ? RT_GROUP_CURSOR_ID : RT_GROUP_ICON_ID, id);
    if (!g.p) return nullptr;
    if (g.size < 6 || Rd16(g.p + 2) != (cursor ? 2 : 1)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    size_t count = Rd16(g.p + 4);
    if (count == 0 || g.size < 6 + 14 * count) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    size_t best = 0;
    long bestDiff = -1;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = g.p + 6 + 14 * i;
        int w = cursor ? Rd16(e) : (e[0] ? e[0] : 256);
        int h = cursor ? Rd16(e + 2) / 2 : (e[1] ? e[1] : 256);
        long diff = (cx ? std::abs(w - cx) : 0) + (cy ? std::abs(h - cy) : 0);
        if (bestDiff < 0 || diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    UINT imageId = Rd16(g.p + 6 + 14 * best + 12);
    Blob image = FindResource(module, cursor ? RT_CURSOR_ID : RT_ICON_ID, imageId);
    if (!image.p) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return IconFromImage(image, cursor, cx, cy);
}

// ---- system cursors and icons ----------------------------------------------------

// The 32 x 32 pictures of the system: the arrow (hot spot at its tip) and a
// window for the icons. Drawn once, shared.
HICON MakeSystemPicture(bool cursor) {
    const int n = 32;
    std::vector<unsigned char> colorRows(StrideOf(n, 1) * n, 0), maskRows(StrideOf(n, 1) * n, 0xFF);
    auto set = [&](std::vector<unsigned char>& rows, int x, int y, bool on) {
        unsigned char* p = rows.data() + StrideOf(n, 1) * static_cast<size_t>(n - 1 - y) + x / 8;
        unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        *p = static_cast<unsigned char>(on ? (*p | bit) : (*p & ~bit));
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool inside, white;
            if (cursor) {
                // An arrow: a triangle of 12 rows with a short stem.
                inside = (y < 17 && x <= y * 11 / 16) || (y >= 12 && y < 20 && x >= 4 + (y - 12) / 2 && x <= 6 + (y - 12) / 2);
                bool edge = x == 0 || (y < 17 && x == y * 11 / 16) || y == 16 || y == 19;
                white = inside && !edge;
            } else {
                inside = x >= 2 && x < 30 && y >= 4 && y < 28;
                white = inside && !(x == 2 || x == 29 || y == 4 || y == 27 || y < 9);
            }
            if (inside) {
                set(maskRows, x, y, false);        // the picture covers the screen here
                set(colorRows, x, y, white);
            }
        }
    auto icon = std::make_unique<Icon>();
    icon->cursor = cursor;
    icon->shared = true;
    icon->cx = icon->cy = n;
    icon->color = MakeDib(n, n, 1, kMonoColors, colorRows.data());
    icon->mask = MakeDib(n, n, 1, kMonoColors, maskRows.data());
    if (!icon->color || !icon->mask) return nullptr;
    return AddIcon(std::move(icon));
}

// The message icons of the system, 32 x 32 in colour, drawn here: the
// stop sign of an error (a red disc with a white cross), the warning (a
// yellow triangle with a black exclamation mark), the information (a blue
// disc with a white "i") and the question (a blue disc with a white "?").
enum class MessageIcon { Error, Question, Warning, Information };

HICON MakeMessageIcon(MessageIcon kind) {
    const int n = 32;
    struct Rgb {
        int r, g, b;
    };
    // The colour of a point of the picture, or false outside it.
    auto at = [kind](double x, double y, Rgb& out) {
        auto disc = [](double x, double y, double cx, double cy, double r) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        };
        auto box = [](double x, double y, double x0, double y0, double x1, double y1) {
            return x >= x0 && x <= x1 && y >= y0 && y <= y1;
        };
        const Rgb white{255, 255, 255}, black{0, 0, 0};
        if (kind == MessageIcon::Warning) {
            // The triangle from (16, 1.5) to (1, 29.5) and (31, 29.5).
            const double half = (y - 1.5) * 15.0 / 28.0;
            if (y < 1.5 || y > 29.5 || std::abs(x - 16) > half) return false;
            const bool edge = y > 28 || std::abs(x - 16) > half - 1.6;
            const bool mark = box(x, y, 14.4, 9, 17.6, 21.5) || disc(x, y, 16, 25, 1.9);
            out = edge ? Rgb{150, 100, 0} : mark ? black : Rgb{255, 206, 20};
            return true;
        }
        if (!disc(x, y, 16, 16, 15.5)) return false;
        const bool rim = !disc(x, y, 16, 16, 14);
        if (kind == MessageIcon::Error) {
            const double u = x - 16, v = y - 16;
            const bool cross = std::abs(u) < 7.5 && std::abs(v) < 7.5 &&
                               (std::abs(u - v) < 3.0 || std::abs(u + v) < 3.0);
            out = rim ? Rgb{140, 0, 0} : cross ? white : Rgb{220, 36, 36};
            return true;
        }
        bool mark;
        if (kind == MessageIcon::Information) {
            mark = disc(x, y, 16, 8.5, 2.4) || box(x, y, 14.2, 12.5, 17.8, 25) || box(x, y, 12.5, 23, 19.5, 25);
        } else {
            // "?": three quarters of a ring above, its stem and its dot.
            const double u = x - 16, v = y - 11.5, d = std::sqrt(u * u + v * v);
            const double angle = std::atan2(-v, u) * 180 / 3.14159265358979;  // 0 right, 90 up
            // The hook from the left, a little below its middle, over the
            // top down to the right, where the stem begins.
            const bool ring = d >= 3.4 && d <= 6.6 && (angle >= -70 || angle <= -160);
            mark = ring || box(x, y, 14.4, 16, 17.6, 21) || disc(x, y, 16, 25, 2.0);
        }
        out = rim ? Rgb{20, 60, 150} : mark ? white : Rgb{40, 110, 220};
        return true;
    };
    const size_t colorStride = StrideOf(n, 24), maskStride = StrideOf(n, 1);
    std::vector<unsigned char> colorRows(colorStride * n, 0), maskRows(maskStride * n, 0xFF);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Four by four samples a pixel: covered by half, the pixel is the
            // picture's, in the mean colour of its samples.
            int covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    Rgb c{};
                    if (!at(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, c)) continue;
                    ++covered;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            if (covered < 8) continue;
            const size_t row = static_cast<size_t>(n - 1 - y);  // bottom-up rows
            unsigned char* px = colorRows.data() + colorStride * row + static_cast<size_t>(x) * 3;
            px[0] = static_cast<unsigned char>(b / covered);
            px[1] = static_cast<unsigned char>(g / covered);
            px[2] = static_cast<unsigned char>(r / covered);
            unsigned char* m = maskRows.data() + maskStride * row + x / 8;
            *m = static_cast<unsigned char>(*m & ~(0x80 >> (x % 8)));
        }
    auto icon = std::make_unique<Icon>();
    icon->shared = true;
    icon->cx = icon->cy = n;
    icon->color = MakeDib(n, n, 24, {}, colorRows.data());
    icon->mask = MakeDib(n, n, 1, kMonoColors, maskRows.data());
    if (!icon->color || !icon->mask) return nullptr;
    return AddIcon(std::move(icon));
}

HICON SystemPicture(UINT id, bool cursor) {
    // The ids of the system cursors and icons: the arrow for every cursor,
    // the four message icons, and the window for the other icons.
    bool known = cursor ? (id >= 32512 && id <= 32651) : (id >= 32512 && id <= 32518);
    if (!known) return nullptr;
    static std::once_flag once;
    static HICON arrow = nullptr, window = nullptr, error = nullptr, question = nullptr, warning = nullptr,
                 information = nullptr;
    std::call_once(once, [] {
        arrow = MakeSystemPicture(true);
        window = MakeSystemPicture(false);
        error = MakeMessageIcon(MessageIcon::Error);
        question = MakeMessageIcon(MessageIcon::Question);
        warning = MakeMessageIcon(MessageIcon::Warning);
        information = MakeMessageIcon(MessageIcon::Information);
    });
    if (cursor) return arrow;
    switch (id) {
    case 32513: return error;
    case 32514: return question;
    case 32515: return warning;
    case 32516: return information;
    default: return window;
    }
}

HANDLE NotFound() {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HANDLE Load(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        SetLastError(ERROR_NOT_SUPPORTED);  // the driver loads pictures by id only
        return nullptr;
    }
    if (!IS_INTRESOURCE(name)) return NotFound();  // resources are kept by number
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    if (type != IMAGE_BITMAP && (flags & LR_DEFAULTSIZE)) {
        if (!cx) cx = 32;
        if (!cy) cy = 32;
    }
    if (cx < 0 || cy < 0 || cx > 4096 || cy > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(0);
    HANDLE h = nullptr;
    if (!hInst) {
        // A null module has only the system cursors and icons.
        if (type == IMAGE_CURSOR || type == IMAGE_ICON) h = SystemPicture(id, type == IMAGE_CURSOR);
        return h ? h : NotFound();
    }
    switch (type) {
    case IMAGE_BITMAP: h = LoadBitmapResource(hInst, id, cx, cy, flags); break;
    case IMAGE_ICON: h = LoadIconResource(hInst, id, false, cx, cy); break;
    case IMAGE_CURSOR: h = LoadIconResource(hInst, id, true, cx, cy); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    if (!h && GetLastError() == 0) return NotFound();
    return h;
}

}  // namespace

RXAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    if (!hInstance) return static_cast<HBITMAP>(NotFound());  // no system bitmaps are offered
    return static_cast<HBITMAP>(Load(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

RXAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return static_cast<HICON>(Load(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

RXAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    return static_cast<HCURSOR>(Load(hInstance, lpCursorName, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

RXAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    return Load(hInst, name, type, cx, cy, fuLoad);
}

RXAPI BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH hbr,
                      UINT diFlags) {
    Icon icon;
    if (!hdc || !GetIcon(hIcon, icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (cxWidth == 0) cxWidth = (diFlags & DI_DEFAULTSIZE) ? 32 : icon.cx;
    if (cyWidth == 0) cyWidth = (diFlags & DI_DEFAULTSIZE) ? 32 : icon.cy;
    if ((diFlags & DI_NORMAL) == 0) diFlags |= DI_NORMAL;
    if (hbr) {
        RECT r{xLeft, yTop, xLeft + cxWidth, yTop + cyWidth};
        FillRect(hdc, &r, hbr);
    }
    HDC src = CreateCompatibleDC(nullptr);
    if (!src) return FALSE;
    // A one-bit DIB's colours come from its table, not from the DC's colours.
    COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0)), oldBk = SetBkColor(hdc, RGB(255, 255, 255));
    int oldMode = SetStretchBltMode(hdc, COLORONCOLOR);
    auto blit = [&](HBITMAP bm, DWORD rop) {
        HGDIOBJ old = SelectObject(src, bm);
        BOOL ok = (cxWidth == icon.cx && cyWidth == icon.cy)
                      ? BitBlt(hdc, xLeft, yTop, cxWidth, cyWidth, src, 0, 0, rop)
                      : StretchBlt(hdc, xLeft, yTop, cxWidth, cyWidth, src, 0, 0, icon.cx, icon.cy, rop);
        SelectObject(src, old);
        return ok;
    };
    BOOL ok = TRUE;
    if ((diFlags & DI_NORMAL) == DI_NORMAL) {
        ok = blit(icon.mask, SRCAND) && blit(icon.color, SRCINVERT);
    } else if (diFlags & DI_MASK) {
        ok = blit(icon.mask, SRCCOPY);
    } else {
        ok = blit(icon.color, SRCCOPY);
    }
    SetStretchBltMode(hdc, oldMode);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBk);
    DeleteDC(src);
    return ok;
}

RXAPI BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) {
    return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

RXAPI BOOL DestroyIcon(HICON hIcon) {
    std::unique_ptr<Icon> icon;
    {
        Icons& all = TheIcons();
        std::lock_guard lock(all.mu);
        auto it = all.map.find(hIcon);
        if (it == all.map.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (it->second->shared) return TRUE;
        icon = std::move(it->second);
        all.map.erase(it);
    }
    DeleteObject(icon->color);
    DeleteObject(icon->mask);
    return TRUE;
}

RXAPI BOOL DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

RXAPI BOOL RxIconSize(HICON hIcon, int* cx, int* cy, POINT* hotspot) {
    Icon icon;
    if (!GetIcon(hIcon, icon)) return FALSE;
    if (cx) *cx = icon.cx;
    if (cy) *cy = icon.cy;
    if (hotspot) *hotspot = icon.hotspot;
    return TRUE;
}

// ---- raw resources ---------------------------------------------------------

namespace {

// One record per resource found, kept for the process: the resource's
// bytes live in the module's mapped table, so the records need no freeing.
struct FoundResource {
    const unsigned char* data;
    DWORD size;
};
struct FoundResources {
    std::mutex mu;
    std::map<const unsigned char*, std::unique_ptr<FoundResource>> byData;
};
FoundResources& Found() {
    static FoundResources* f = new FoundResources;  // lives as long as the process
    return *f;
}

}  // namespace

RXAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (!lpName || !lpType || !IS_INTRESOURCE(lpName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const UINT type = IS_INTRESOURCE(lpType) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpType))
                                             : rx::ResourceTypeOfName(std::u16string_view(lpType));
    if (!hModule) hModule = GetModuleHandleW(nullptr);
    Blob b = FindResource(hModule, type, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName)));
    if (!b.p) return nullptr;
    FoundResources& f = Found();
    std::lock_guard lock(f.mu);
    auto& kept = f.byData[b.p];
    if (!kept) kept = std::make_unique<FoundResource>(FoundResource{b.p, static_cast<DWORD>(b.size)});
    return reinterpret_cast<HRSRC>(kept.get());
}

RXAPI HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(reinterpret_cast<const FoundResource*>(hResInfo)->data);
}

RXAPI LPVOID LockResource(HGLOBAL hResData) { return hResData; }

RXAPI DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const FoundResource*>(hResInfo)->size;
}
