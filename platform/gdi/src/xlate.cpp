// Colour translation objects (XLATEOBJ): source palette indices to
// destination palette indices, with a table for indexed sources.
#include <cstring>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
Registry<XLATEOBJ, Xlate>& Xlates() {
    static Registry<XLATEOBJ, Xlate> r;
    return r;
}

// Equal modes are enough unless the palette carries data of its own: indexed palettes must also
// match in their colours, and bitfield palettes in their masks.
bool SamePalette(const Palette& a, const Palette& b) {
    if (&a == &b) return true;
    if (a.mode != b.mode) return false;
    switch (a.mode) {
    case PAL_INDEXED: return a.colors == b.colors;
    case PAL_BITFIELDS: return std::memcmp(a.masks, b.masks, sizeof a.masks) == 0;
    default: return true;
    }
}
}  // namespace

Xlate* FindXlate(const XLATEOBJ* pxlo) { return Xlates().find(pxlo); }

// Tries the cheapest route first: unchanged index, then table, then a trip through RGB by way of
// both palettes. An index past the end of the table gives 0.
ULONG Xlate::translate(ULONG index) const {
    if (flXlate & XO_TRIVIAL) return index;
    if (!table.empty()) return index < table.size() ? table[index] : 0;
    COLORREF rgb = src->toRgb(index);
    // A monochrome conversion turns the background colour white and the rest black, then lets the
    // destination palette pick the index. The mask drops the top byte of the COLORREF, which holds
    // no colour.
    if (toMono) return dst->fromRgb(rgb == (monoBackground & 0xFFFFFF) ? 0xFFFFFF : 0x000000);
    return dst->fromRgb(rgb);
}

XlatePtr CreateXlate(HPALETTE hsrc, HPALETTE hdst, bool toMono, COLORREF monoBackground) {
    PalettePtr src = FindPalette(hsrc), dst = FindPalette(hdst);
    if (!src || !dst) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return MakeXlate(std::move(src), std::move(dst), toMono, monoBackground);
}

XlatePtr CreateXlate(const SURFOBJ* src, const SURFOBJ* dst, bool toMono, COLORREF monoBackground) {
    return MakeXlate(PaletteOfSurface(src), PaletteOfSurface(dst), toMono, monoBackground);
}

XlatePtr MakeXlate(PalettePtr src, PalettePtr dst, bool toMono, COLORREF monoBackground) {
    if (!src || !dst) return nullptr;
    auto x = std::make_unique<Xlate>();
    x->src = src;
    x->dst = dst;
    // The request for monochrome is dropped when the destination palette is not mono, so callers
    // may pass true regardless.
    x->toMono = toMono && dst->isMono();
    x->monoBackground = monoBackground;
    x->iUniq = NextUniq();
    x->iSrcType = static_cast<USHORT>(src->mode);
    x->iDstType = static_cast<USHORT>(dst->mode);
    x->flXlate = 0;
    // Monochrome conversion is excluded because it changes indices even between identical
    // palettes.
    if (!x->toMono && SamePalette(*src, *dst)) {
        x->flXlate = XO_TRIVIAL;
    } else if (src->mode == PAL_INDEXED && src->colors.size() <= 4096) {
        // The table holds what translate would compute for each source index. Indexed palettes of
        // more than 4096 entries get no table and are converted call by call.
        x->table.resize(src->colors.size());
        for (size_t i = 0; i < src->colors.size(); ++i) {
            COLORREF rgb = src->colors[i] & 0xFFFFFF;
            if (x->toMono) x->table[i] = dst->fromRgb(rgb == (monoBackground & 0xFFFFFF) ? 0xFFFFFF : 0x000000);
            else x->table[i] = dst->fromRgb(rgb);
        }
        x->flXlate = XO_TABLE;
        x->cEntries = static_cast<ULONG>(x->table.size());
        // This points into the object's own vector, so the table must not be resized afterwards.
        // Moving the unique_ptr below leaves the storage where it is.
        x->pulXlate = x->table.data();
    }
    // Added with OR so that XO_TABLE survives for an indexed source.
    if (x->toMono) x->flXlate |= XO_TO_MONO;
    Xlate* raw = Xlates().add(std::move(x));
    return XlatePtr(raw);
}

void XlateDeleter::operator()(XLATEOBJ* p) const { Xlates().remove(p); }

// ---- Translator ----------------------------------------------------------------------------------
Translator::Translator(XLATEOBJ* pxlo, int srcBpp, int dstBpp)
    : pxlo_(pxlo), srcMask_(IndexMask(srcBpp)), dstMask_(IndexMask(dstBpp)) {
    // A slot counts only once its flag is set. Without this, index 0 could match a key that was
    // never stored.
    std::memset(cacheUsed_, 0, sizeof cacheUsed_);
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) {
        identity_ = true;
        return;
    }
    identity_ = false;
    // Up to 8 bits per pixel, the whole index range is translated in advance, 2 entries for 1 bit
    // and 256 for 8. An index masked with srcMask_ therefore cannot run past the table.
    if (srcBpp <= 8) {
        size_t n = size_t{1} << srcBpp;
        table_.resize(n);
        for (size_t i = 0; i < n; ++i) table_[i] = XLATEOBJ_iXlate(pxlo, static_cast<ULONG>(i)) & dstMask_;
    }
}

// A cache of 256 slots in front of XLATEOBJ_iXlate, chosen by folding the index bytes together.
// 0x123456 lands in slot 0x12 ^ 0x34 ^ 0x56 = 0x70, and so does 0x563412, so the stored key must
// match too. A colliding index replaces the older entry. The method is const but writes the cache,
// so threads must not share a Translator without a lock.
uint32_t Translator::slow(uint32_t index) const {
    index &= srcMask_;
    unsigned slot = (index ^ (index >> 8) ^ (index >> 16)) & 0xFF;
    if (cacheUsed_[slot] && cacheKey_[slot] == index) return cacheVal_[slot];
    uint32_t v = XLATEOBJ_iXlate(pxlo_, index) & dstMask_;
    cacheUsed_[slot] = true;
    cacheKey_[slot] = index;
    cacheVal_[slot] = v;
    return v;
}

void Translator::mapRow(const uint32_t* in, uint32_t* out, size_t n) const {
    if (identity_) {
        // Even without a translation, the index is cut to the destination's bit width.
        for (size_t i = 0; i < n; ++i) out[i] = in[i] & dstMask_;
    } else if (!table_.empty()) {
        for (size_t i = 0; i < n; ++i) out[i] = table_[in[i] & srcMask_];
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = slow(in[i]);
    }
}

// ---- ColorReader -------------------------------------------------------------------------------------
ColorReader::ColorReader(XLATEOBJ* pxlo, const SURFOBJ* psoSrc) {
    // The translation's own source palette takes precedence over the palette of the surface.
    if (Xlate* x = FindXlate(pxlo)) pal_ = x->src;
    if (!pal_) pal_ = PaletteOfSurface(psoSrc);
    if (pal_->mode == PAL_INDEXED) {
        table_.resize(pal_->colors.size());
        // The top byte of each entry is cleared, so callers get plain RGB values that compare
        // directly.
        for (size_t i = 0; i < table_.size(); ++i) table_[i] = pal_->colors[i] & 0xFFFFFF;
    }
}

COLORREF ColorReader::color(uint32_t index) const {
    // As in Xlate::translate, an index beyond the palette reads as 0, which is black.
    if (!table_.empty()) return index < table_.size() ? table_[index] : 0;
    return pal_->toRgb(index);
}

}  // namespace rx::gdi

using namespace rx::gdi;

// Registered objects go through Xlate::translate. For others, the public fields are used, and
// there an index outside the table comes back unchanged instead of becoming 0.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (!pxlo) return iColor;
    if (Xlate* x = FindXlate(pxlo)) return x->translate(iColor);
    if (pxlo->flXlate & XO_TRIVIAL) return iColor;
    if (pxlo->pulXlate && iColor < pxlo->cEntries) return pxlo->pulXlate[iColor];
    return iColor;
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo) {
    if (!pxlo) return nullptr;
    return pxlo->pulXlate;
}

// Returns the number of values written, or the number available when pPal is null, so a caller can
// ask for the size first. It serves two kinds of data: palette colours and the three channel
// masks.
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    Xlate* x = FindXlate(pxlo);
    if (!x) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Palette* p = nullptr;
    bool fields = false;
    switch (iPal) {
    case XO_SRCPALETTE: p = x->src.get(); break;
    case XO_DESTPALETTE:
    case XO_DESTDCPALETTE: p = x->dst.get(); break;
    case XO_SRCBITFIELDS: p = x->src.get(); fields = true; break;
    case XO_DESTBITFIELDS: p = x->dst.get(); fields = true; break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (fields) {
        ULONG m[3];
        switch (p->mode) {
        case PAL_BITFIELDS: m[0] = p->masks[0]; m[1] = p->masks[1]; m[2] = p->masks[2]; break;
        // The masks follow from the byte order: PAL_RGB has red in the low byte, PAL_BGR has blue
        // there.
        case PAL_RGB: m[0] = 0x0000FF; m[1] = 0x00FF00; m[2] = 0xFF0000; break;
        case PAL_BGR: m[0] = 0xFF0000; m[1] = 0x00FF00; m[2] = 0x0000FF; break;
        default: return 0;
        }
        if (!pPal) return 3;
        // A short buffer gets the leading masks only: with cPal 2 it receives red and green, and 2
        // is returned.
        ULONG n = cPal < 3 ? cPal : 3;
        for (ULONG i = 0; i < n; ++i) pPal[i] = m[i];
        return n;
    }
    // A palette without a colour list yields 0 with no error code set, unlike an unknown iPal.
    if (p->mode != PAL_INDEXED) return 0;
    ULONG count = static_cast<ULONG>(p->colors.size());
    if (!pPal) return count;
    ULONG n = cPal < count ? cPal : count;
    for (ULONG i = 0; i < n; ++i) pPal[i] = p->colors[i];
    return n;
}
