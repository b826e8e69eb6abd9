// Palettes: EngCreatePalette, EngDeletePalette and the colour model the
// engine uses to translate between surfaces.
#include <bit>
#include <climits>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {

// The mutex guards both containers. The key is the address of the Palette, which also serves as
// its handle, and live holds one share of the ownership.
struct PaletteTable {
    std::mutex mutex;
    std::unordered_map<const void*, PalettePtr> live;
    std::unordered_set<const void*> defaults;
};
PaletteTable& Palettes() {
    static PaletteTable t;
    return t;
}

HPALETTE Register(PalettePtr p, bool isDefault) {
    PaletteTable& t = Palettes();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Taken before p is moved into the map, as p is empty afterwards.
    const void* key = p.get();
    t.live.emplace(key, std::move(p));
    if (isDefault) t.defaults.insert(key);
    return reinterpret_cast<HPALETTE>(const_cast<void*>(key));
}

// Exchanges the first and third byte and drops the fourth: 0x112233 becomes 0x332211. Applying it
// twice gives the value back, so toRgb and fromRgb share it.
inline COLORREF Swap(ULONG v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

// Channel value of a bit-field pixel scaled to 0..255.
inline ULONG FieldToByte(ULONG v, ULONG mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    // A shift by 32 is undefined for a 32-bit value, so the full width has its own case.
    ULONG max = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    ULONG c = (v & mask) >> shift;
    if (width == 8) return c;
    // Adding max / 2 rounds to the nearest value: 16 in a 5-bit field gives (4080 + 15) / 31 =
    // 132, and 31 gives 255.
    return static_cast<ULONG>((static_cast<uint64_t>(c) * 255 + max / 2) / max);
}
inline ULONG ByteToField(ULONG c, ULONG mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    ULONG max = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    // The reverse scaling, rounded as well: 132 for a 5-bit field gives (4092 + 127) / 255 = 16,
    // so the example of FieldToByte comes back unchanged.
    ULONG v = width == 8 ? c : static_cast<ULONG>((static_cast<uint64_t>(c) * max + 127) / 255);
    return (v << shift) & mask;
}

PalettePtr MakeDefault(ULONG iFormat) {
    auto p = std::make_shared<Palette>();
    p->uniq = NextUniq();
    switch (iFormat) {
    case BMF_1BPP:
        p->mode = PAL_INDEXED;
        p->colors = {0x000000, 0xFFFFFF};
        break;
    case BMF_4BPP:
        p->mode = PAL_INDEXED;
        p->colors = {RGB(0, 0, 0),       RGB(0x80, 0, 0),    RGB(0, 0x80, 0),    RGB(0x80, 0x80, 0),
                     RGB(0, 0, 0x80),    RGB(0x80, 0, 0x80), RGB(0, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0),
                     RGB(0x80, 0x80, 0x80), RGB(0xFF, 0, 0), RGB(0, 0xFF, 0),    RGB(0xFF, 0xFF, 0),
                     RGB(0, 0, 0xFF),    RGB(0xFF, 0, 0xFF), RGB(0, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF)};
        break;
    case BMF_8BPP:
        p->mode = PAL_INDEXED;
        // A cube of 216 colours in steps of 51, where levels r, g, b stand at index 36r + 6g + b;
        // full red is 180. The 40 greys after it fill the table up to 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p->colors.push_back(RGB(r * 51, g * 51, b * 51));
        for (int i = 0; i < 40; ++i) {
            // The greys run from 6 to 248, because black and white are already the ends of the
            // cube.
            int v = (i + 1) * 255 / 41;
            p->colors.push_back(RGB(v, v, v));
        }
        break;
    case BMF_16BPP:
        p->mode = PAL_BITFIELDS;
        p->masks[0] = 0x7C00;
        p->masks[1] = 0x03E0;
        p->masks[2] = 0x001F;
        break;
    default:
        p->mode = PAL_BGR;
        break;
    }
    return p;
}

// Indexed directly by the BMF_ format value, so entry 0 stays null. The constructor calls Register
// and thereby takes the mutex of the palette table.
struct Defaults {
    PalettePtr pal[7];
    HPALETTE handle[7]{};
    Defaults() {
        for (ULONG f = BMF_1BPP; f <= BMF_32BPP; ++f) {
            pal[f] = MakeDefault(f);
            handle[f] = Register(pal[f], true);
        }
    }
};
Defaults& DefaultTable() {
    static Defaults d;
    return d;
}

}  // namespace

COLORREF Palette::toRgb(ULONG index) const {
    switch (mode) {
    case PAL_INDEXED:
        // An index past the end of the table reads as black.
        return index < colors.size() ? (colors[index] & 0xFFFFFF) : 0;
    case PAL_RGB:
        return index & 0xFFFFFF;
    case PAL_BITFIELDS:
        return FieldToByte(index, masks[0]) | (FieldToByte(index, masks[1]) << 8) | (FieldToByte(index, masks[2]) << 16);
    case PAL_BGR:
    default:
        return Swap(index & 0xFFFFFF);
    }
}

ULONG Palette::fromRgb(COLORREF rgb) const {
    rgb &= 0xFFFFFF;
    switch (mode) {
    case PAL_INDEXED: {
        ULONG best = 0;
        long bestD = LONG_MAX;
        int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
        for (size_t i = 0; i < colors.size(); ++i) {
            COLORREF c = colors[i];
            long dr = r - GetRValue(c), dg = g - GetGValue(c), db = b - GetBValue(c);
            // The weights add up to 100, so the largest distance is 100 * 255 * 255 = 6502500 and
            // fits a long. An error of 10 costs 5900 in green but 1100 in blue.
            long d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
            // The strict comparison keeps the lowest index among equal colours. An empty table
            // leaves the result at 0.
            if (d < bestD) {
                bestD = d;
                best = static_cast<ULONG>(i);
                if (d == 0) break;
            }
        }
        return best;
    }
    case PAL_RGB:
        return rgb;
    case PAL_BITFIELDS:
        return ByteToField(GetRValue(rgb), masks[0]) | ByteToField(GetGValue(rgb), masks[1]) |
               ByteToField(GetBValue(rgb), masks[2]);
    case PAL_BGR:
    default:
        return Swap(rgb);
    }
}

PalettePtr FindPalette(HPALETTE hpal) {
    if (!hpal) return nullptr;
    // Must stay ahead of the lock: the first call registers the default palettes, which takes the
    // same mutex, and std::mutex cannot be locked twice by one thread.
    DefaultTable();
    PaletteTable& t = Palettes();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.live.find(reinterpret_cast<const void*>(hpal));
    // The caller gets a share of the ownership, so the palette outlives a later EngDeletePalette
    // for as long as that pointer is held.
    return it == t.live.end() ? nullptr : it->second;
}

PalettePtr DefaultPaletteFor(ULONG iFormat) {
    Defaults& d = DefaultTable();
    if (iFormat < BMF_1BPP || iFormat > BMF_32BPP) iFormat = BMF_24BPP;
    return d.pal[iFormat];
}

HPALETTE DefaultPalette(ULONG iFormat) {
    Defaults& d = DefaultTable();
    if (iFormat < BMF_1BPP || iFormat > BMF_32BPP) iFormat = BMF_24BPP;
    return d.handle[iFormat];
}

COLORREF PaletteColor(HPALETTE hpal, ULONG index) {
    PalettePtr p = FindPalette(hpal);
    return p ? p->toRgb(index) : 0;
}

ULONG PaletteIndex(HPALETTE hpal, COLORREF rgb) {
    PalettePtr p = FindPalette(hpal);
    return p ? p->fromRgb(rgb) : 0;
}

}  // namespace rx::gdi

using namespace rx::gdi;

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
    auto p = std::make_shared<Palette>();
    p->uniq = NextUniq();
    switch (iMode) {
    case PAL_INDEXED:
        if (cColors > 65536 || (cColors && !pulColors)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        p->mode = PAL_INDEXED;
        p->colors.assign(pulColors, pulColors + cColors);
        break;
    case PAL_BITFIELDS:
        // One mask is enough; a channel whose mask is zero reads as 0 and adds no bits to a pixel.
        if (!flRed && !flGreen && !flBlue) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        p->mode = PAL_BITFIELDS;
        p->masks[0] = flRed;
        p->masks[1] = flGreen;
        p->masks[2] = flBlue;
        break;
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK:
        p->mode = iMode;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DefaultTable();
    return Register(std::move(p), false);
}

BOOL EngDeletePalette(HPALETTE hpal) {
    DefaultTable();
    PaletteTable& t = Palettes();
    // Declared before the lock so that it is destroyed after the unlock; if this was the last
    // share, the palette is freed outside the mutex.
    PalettePtr doomed;
    std::lock_guard<std::mutex> lock(t.mutex);
    const void* key = reinterpret_cast<const void*>(hpal);
    auto it = t.live.find(key);
    // The default palettes are shared by their format, so their handles are refused just like
    // unknown ones.
    if (it == t.live.end() || t.defaults.count(key)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    doomed = std::move(it->second);
    t.live.erase(it);
    return TRUE;
}
