// GDI objects of the application side: the handle table, stock objects,
// pens, brushes and fonts, and SelectObject / DeleteObject / GetObjectW.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "dcint.h"
#include "rx/winbase.h"

namespace rx::gdi::dc {

namespace {

// Maps handle values to objects and owns one reference to each. The mutex guards both the map and
// the next handle value.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObj>> live;
    // Values start at 0x10000 and grow by 4: 0x10000, 0x10004 and so on. They are not handed out
    // again, so a stale handle finds nothing instead of a newer object.
    uintptr_t next = 0x10000;
};
// Never destroyed: objects still alive at exit must not outlive the engine's
// registries they refer to.
HandleTable& Table() {
    static HandleTable* t = new HandleTable;
    return *t;
}

// A monochrome bitmap of one pixel. The stock flag exempts it from the rule that a bitmap can be
// selected into only one DC at a time.
std::shared_ptr<BitmapObj> MakeStockBitmap() {
    auto b = std::make_shared<BitmapObj>();
    b->bm = EngBitmap::Create(1, 1, BMF_1BPP, true, nullptr);
    b->stock = true;
    return b;
}

// Filled once by its constructor and indexed by the Win32 stock object numbers, which end at
// DC_PEN, 19. Number 9 has no object, so that slot stays null and users must allow for it.
struct StockTable {
    std::array<std::shared_ptr<GdiObj>, 20> obj;
    std::shared_ptr<BitmapObj> bitmap;
    StockTable() {
        auto brush = [](UINT style, COLORREF c) {
            auto b = std::make_shared<BrushObj>();
            b->style = style;
            b->color = c;
            return b;
        };
        auto pen = [](DWORD style, COLORREF c) {
            auto p = std::make_shared<PenObj>();
            p->style = style;
            p->color = c;
            return p;
        };
        auto font = [](const char16_t* face, LONG height, BYTE pitch) {
            auto f = std::make_shared<FontObj>();
            f->lf.lfHeight = height;
            f->lf.lfWeight = FW_NORMAL;
            f->lf.lfCharSet = DEFAULT_CHARSET;
            f->lf.lfPitchAndFamily = pitch;
            // Stops one short of the array size, so the last element stays free for the
            // terminating zero.
            for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->lf.lfFaceName[i] = face[i];
            return f;
        };
        obj[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        obj[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        obj[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        obj[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        obj[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
        obj[NULL_BRUSH] = brush(BS_NULL, 0);
        obj[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        obj[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        obj[NULL_PEN] = pen(PS_NULL, 0);
        obj[OEM_FIXED_FONT] = font(u"Courier New", 0, FIXED_PITCH | FF_MODERN);
        obj[ANSI_FIXED_FONT] = font(u"Courier New", 0, FIXED_PITCH | FF_MODERN);
        obj[ANSI_VAR_FONT] = font(u"Arial", 0, VARIABLE_PITCH | FF_SWISS);
        obj[SYSTEM_FONT] = font(u"", 0, 0);
        obj[DEVICE_DEFAULT_FONT] = font(u"", 0, 0);
        obj[SYSTEM_FIXED_FONT] = font(u"Courier New", 0, FIXED_PITCH | FF_MODERN);
        obj[DEFAULT_GUI_FONT] = font(u"MS Shell Dlg", -11, 0);
        obj[DC_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        obj[DC_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        // The 20 static colours of the system palette.
        auto palette = std::make_shared<PalObj>();
        // COLORREF keeps red in the lowest byte, so the loop below takes red, green and blue by
        // shifting right 0, 8 and 16 bits. 0xF0CAA6 becomes red A6, green CA, blue F0.
        const COLORREF statics[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                      0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                      0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        for (COLORREF c : statics)
            palette->entries.push_back(PALETTEENTRY{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                                                     static_cast<BYTE>(c >> 16), 0});
        obj[DEFAULT_PALETTE] = palette;
        bitmap = MakeStockBitmap();
        for (auto& o : obj) {
            if (!o) continue;
            // The flag makes DeleteObject report success without removing the object, so shared
            // stock handles stay valid.
            o->stock = true;
            AddObject(o);
        }
        // The bitmap has no stock number and is reached through StockBitmap. It is registered all
        // the same, so that the handle SelectObject returns for it can be looked up and selected
        // again.
        AddObject(bitmap);
    }
};
// The table is built on first use, and C++ makes the initialization of a local static thread-safe.
// The constructor calls AddObject, so AddObject must not call Stock(), or the initialization would
// re-enter itself.
StockTable& Stock() {
    static StockTable* s = new StockTable;
    return *s;
}

void Fail(DWORD err) { SetLastError(err); }

}  // namespace

// Gives the object its handle and puts it in the table, which from then on holds a reference. The
// handle is stored in the object as well, so SelectObject and GetCurrentObject can return it
// without a search.
HGDIOBJ AddObject(std::shared_ptr<GdiObj> obj) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = t.next;
    t.next += 4;
    obj->handle = reinterpret_cast<HGDIOBJ>(id);
    // The pointer is moved into the map last, because obj is empty afterwards.
    t.live.emplace(id, std::move(obj));
    return reinterpret_cast<HGDIOBJ>(id);
}

std::shared_ptr<GdiObj> FindObject(HGDIOBJ h) {
    if (!h) return nullptr;
    // Makes sure that the stock objects are registered before the search. It must run before the
    // lock is taken: the constructor locks the same mutex in AddObject, and std::mutex is not
    // recursive.
    Stock();
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(h));
    // The caller gets a shared reference, so the object stays valid for it even if another thread
    // deletes the handle right after the lock is released.
    return it == t.live.end() ? nullptr : it->second;
}

bool RemoveObject(HGDIOBJ h) {
    std::shared_ptr<GdiObj> doomed;
    HandleTable& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.live.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.live.end()) return false;
        // The reference is moved out before the entry is erased, so the destructor does not run
        // under the lock, where a call back into the table would hang. The object itself goes only
        // when no DC, pen or caller still holds it.
        doomed = std::move(it->second);
        t.live.erase(it);
    }
    return true;  // destroyed here, outside the lock
}

std::shared_ptr<GdiObj> StockObject(int i) {
    // Checks the range before Stock() is indexed. The result can also be null for a number within
    // the range that has no object.
    if (i < 0 || i >= 20) return nullptr;
    return Stock().obj[static_cast<size_t>(i)];
}

std::shared_ptr<BitmapObj> StockBitmap() { return Stock().bitmap; }

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;
using rx::gdi::dc::EngBitmapPtr;

HGDIOBJ GetStockObject(int i) {
    std::shared_ptr<GdiObj> o = StockObject(i);
    return o ? o->handle : nullptr;
}

DWORD GetObjectType(HGDIOBJ h) {
    std::shared_ptr<GdiObj> o = FindObject(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return o->type;
}

// ---- pens ---------------------------------------------------------------------------------------------
HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PenObj>();
    // Wide pens of the old style draw solid, as on Windows NT.
    p->style = (cWidth > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) ? PS_SOLID : static_cast<DWORD>(iStyle);
    // A negative width is stored as 0 instead of being refused.
    p->width = cWidth < 0 ? 0 : static_cast<DWORD>(cWidth);
    // Only the three colour bytes are kept; the top byte, which marks palette colours in a
    // COLORREF, is dropped. 0x02FF0000 becomes 0xFF0000.
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(AddObject(p));
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x part of the width is used, as LOGPEN defines it; y is ignored.
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
    DWORD style = iPenStyle & PS_STYLE_MASK;
    DWORD type = iPenStyle & PS_TYPE_MASK;
    // The null test stands first, so the later terms can read plbrush. Cosmetic pens must be 1
    // wide and solid in colour, PS_ALTERNATE needs a cosmetic pen, and style entries, from 1 to
    // 16, go with PS_USERSTYLE and no other style.
    bool bad = !plbrush || style > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC) ||
               (type == PS_COSMETIC && cWidth != 1) || (type == PS_COSMETIC && plbrush->lbStyle != BS_SOLID) ||
               (style == PS_ALTERNATE && type != PS_COSMETIC) || (style == PS_USERSTYLE && (!cStyle || !pstyle)) ||
               (style != PS_USERSTYLE && cStyle) || cStyle > 16 || cWidth > 0x10000;
    if (bad) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PenObj>();
    p->type = OBJ_EXTPEN;
    p->ext = true;
    // The whole style word is kept, with type, end cap and join bits, and not just the masked line
    // style.
    p->style = iPenStyle;
    p->width = cWidth;
    p->color = plbrush->lbColor & 0xFFFFFF;
    if (style == PS_USERSTYLE) p->user.assign(pstyle, pstyle + cStyle);
    if (plbrush->lbStyle != BS_SOLID) {
        // The brush is made through the public call, so it gets the same checks and error codes.
        // If that fails, the pen was not yet registered and is freed on return.
        HBRUSH hb = CreateBrushIndirect(plbrush);
        if (!hb) return nullptr;
        // The pen takes its own reference before the temporary handle is deleted. The brush then
        // lives as long as the pen, with no handle left in the table for an application to delete.
        p->brush = Find<BrushObj>(hb, OBJ_BRUSH);
        DeleteObject(hb);
    }
    return static_cast<HPEN>(AddObject(p));
}

// ---- brushes ------------------------------------------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<BrushObj>();
    b->style = BS_SOLID;
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<BrushObj>();
    b->style = BS_HATCHED;
    b->color = color & 0xFFFFFF;
    b->hatch = iHatch;
    // origHatch keeps the value as the application passed it, for GetObjectW to report; hatch is
    // the copy in the brush's own terms.
    b->origHatch = static_cast<ULONG_PTR>(iHatch);
    return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    auto bmp = Find<BitmapObj>(hbm, OBJ_BITMAP);
    if (!bmp || !bmp->bm) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto b = std::make_shared<BrushObj>();
    b->style = BS_PATTERN;
    // The brush gets its own copy of the pixels, so the application may change or delete the
    // bitmap afterwards.
    b->pattern = bmp->bm->Copy();
    if (!b->pattern) return nullptr;
    // Marks patterns that have no colours of their own. A one-bit DIB section is left out, because
    // it has its own colour table.
    b->monoPattern = !bmp->dibSection && bmp->bm->bpp() == 1;
    b->origHatch = reinterpret_cast<ULONG_PTR>(hbm);
    return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
    DibInfo info;
    if (!lpPackedDIB || !ReadDibInfo(static_cast<const BITMAPINFO*>(lpPackedDIB), iUsage, info)) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // In a packed DIB the pixels follow directly after the header and its colour table, so
    // headerBytes is the offset to them.
    const uint8_t* bits = static_cast<const uint8_t*>(lpPackedDIB) + info.headerBytes;
    EngBitmapPtr view = WrapDib(info, bits, info.height);
    if (!view) return nullptr;
    auto b = std::make_shared<BrushObj>();
    b->style = BS_DIBPATTERN;
    // The view refers to the caller's memory, while the copy belongs to the brush, so the caller
    // may free the DIB once this returns.
    b->pattern = view->Copy();
    if (!b->pattern) return nullptr;
    // Kept as a plain number for GetObjectW. It must not be followed as a pointer later, since the
    // memory behind it belongs to the caller.
    b->origHatch = reinterpret_cast<ULONG_PTR>(lpPackedDIB);
    return static_cast<HBRUSH>(AddObject(b));
}

// The meaning of lbHatch depends on the style: a hatch number, a bitmap handle, a pointer to a
// packed DIB or a global memory handle. For the DIB styles the low word of lbColor says how the
// colour table is to be read.
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (!plbrush) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (plbrush->lbStyle) {
    case BS_SOLID: return ::CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: {
        auto b = std::make_shared<BrushObj>();
        b->style = BS_NULL;
        return static_cast<HBRUSH>(AddObject(b));
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), plbrush->lbColor & 0xFFFF);
    case BS_DIBPATTERN:
    case BS_DIBPATTERN8X8: {
        HGLOBAL h = reinterpret_cast<HGLOBAL>(plbrush->lbHatch);
        // The block stays locked only while the brush is made. That is enough, because the pixels
        // are copied before the call returns.
        const void* p = GlobalLock(h);
        if (!p) {
            Fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HBRUSH b = CreateDIBPatternBrushPt(p, plbrush->lbColor & 0xFFFF);
        GlobalUnlock(h);
        return b;
    }
    default: Fail(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

// ---- fonts ----------------------------------------------------------------------------------------------
HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<FontObj>();
    std::memcpy(&f->lf, lplf, sizeof(LOGFONTW));
    // The caller's array may be full with no terminator, so the last element is forced to zero. A
    // name of 32 characters is cut to 31.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(f));
}

HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // The flags are reduced to 0 or 1 and not cast, because a cast to BYTE would turn a value such
    // as 256 into 0.
    lf.lfItalic = bItalic ? 1 : 0;
    lf.lfUnderline = bUnderline ? 1 : 0;
    lf.lfStrikeOut = bStrikeOut ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // A null face name leaves the zeroed array as it is, which is the same as an empty name.
    for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

// ---- selection and deletion --------------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    std::shared_ptr<GdiObj> o = FindObject(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = nullptr;
    switch (o->type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        old = dc->st.pen ? dc->st.pen->handle : nullptr;
        dc->st.pen = std::static_pointer_cast<PenObj>(o);
        return old;
    case OBJ_BRUSH:
        old = dc->st.brush ? dc->st.brush->handle : nullptr;
        dc->st.brush = std::static_pointer_cast<BrushObj>(o);
        return old;
    case OBJ_FONT:
        old = dc->st.font ? dc->st.font->handle : nullptr;
        dc->st.font = std::static_pointer_cast<FontObj>(o);
        // dc->font belongs to the font that was selected before, so it is dropped together with
        // it.
        dc->font.reset();
        return old;
    case OBJ_BITMAP: {
        if (dc->isPrinter) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto b = std::static_pointer_cast<BitmapObj>(o);
        // A bitmap can be in one DC at a time, and selecting it again into the same DC is allowed.
        // The stock bitmap is exempt, since many DCs can hold it at once.
        if (!b->stock && b->selectedIn && b->selectedIn != dc.get()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        old = dc->st.bitmap ? dc->st.bitmap->handle : nullptr;
        // The old bitmap is released before the new one is marked. The other way round, selecting
        // the same bitmap again would clear the mark just set, and DeleteObject would no longer
        // see it as in use.
        if (dc->st.bitmap && dc->st.bitmap->selectedIn == dc.get()) dc->st.bitmap->selectedIn = nullptr;
        dc->st.bitmap = b;
        if (!b->stock) b->selectedIn = dc.get();
        return old;
    }
    case OBJ_REGION: {
        // A region is not held by handle: it becomes the clip, and the result is its complexity
        // code and not an earlier object. RGN_ERROR is 0, which would look like an ordinary null,
        // so it is turned into -1, the value of HGDI_ERROR.
        int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(r == RGN_ERROR ? -1 : r));
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ ho) {
    std::shared_ptr<GdiObj> o = FindObject(ho);
    // DC handles live in the same table but are refused here, as they are not deleted through this
    // function.
    if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock) return TRUE;
    if (o->type == OBJ_BITMAP && std::static_pointer_cast<BitmapObj>(o)->selectedIn) {
        // A bitmap stays while a DC draws into it.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Pens, brushes and fonts still selected live on with the DC that holds them.
    o.reset();
    // The result is FALSE if another thread removed the handle after the lookup above.
    return RemoveObject(ho) ? TRUE : FALSE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.pen ? dc->st.pen->handle : nullptr;
    case OBJ_BRUSH: return dc->st.brush ? dc->st.brush->handle : nullptr;
    case OBJ_FONT: return dc->st.font ? dc->st.font->handle : nullptr;
    case OBJ_BITMAP: return dc->st.bitmap ? dc->st.bitmap->handle : nullptr;
    // A DC without a palette of its own reports the default stock palette.
    case OBJ_PAL: return dc->st.palette ? dc->st.palette->handle : GetStockObject(DEFAULT_PALETTE);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

// Builds the full answer for the object type in a byte buffer and then copies out as much as fits.
// The size rules at the end thus apply alike to all types.
int GetObjectW(HANDLE h, int c, LPVOID pv) {
    std::shared_ptr<GdiObj> o = FindObject(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    switch (o->type) {
    case OBJ_PEN: {
        auto p = std::static_pointer_cast<PenObj>(o);
        LOGPEN lp{p->style, POINT{static_cast<LONG>(p->width), 0}, p->color};
        put(&lp, sizeof lp);
        break;
    }
    case OBJ_EXTPEN: {
        auto p = std::static_pointer_cast<PenObj>(o);
        // Room for at least one style entry is reserved so that the buffer can hold a whole
        // EXTLOGPEN while it is filled in. Afterwards it is cut to the entries that exist: three
        // entries take 12 bytes after the fixed part, and without entries the answer ends before
        // elpStyleEntry.
        size_t n = offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<size_t>(p->user.size(), 1);
        bytes.assign(n, 0);
        auto* e = reinterpret_cast<EXTLOGPEN*>(bytes.data());
        e->elpPenStyle = p->style;
        e->elpWidth = p->width;
        e->elpBrushStyle = p->brush ? p->brush->style : BS_SOLID;
        e->elpColor = p->color;
        e->elpHatch = p->brush ? p->brush->origHatch : 0;
        e->elpNumEntries = static_cast<DWORD>(p->user.size());
        for (size_t i = 0; i < p->user.size(); ++i) e->elpStyleEntry[i] = p->user[i];
        bytes.resize(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p->user.size());
        if (bytes.size() < sizeof(EXTLOGPEN)) bytes.resize(sizeof(EXTLOGPEN) - sizeof(DWORD));
        break;
    }
    case OBJ_BRUSH: {
        auto b = std::static_pointer_cast<BrushObj>(o);
        LOGBRUSH lb{b->style, b->color, b->origHatch};
        put(&lb, sizeof lb);
        break;
    }
    case OBJ_FONT: put(&std::static_pointer_cast<FontObj>(o)->lf, sizeof(LOGFONTW)); break;
    case OBJ_PAL: {
        // For a palette the answer is just the number of entries as a WORD, 20 for the stock
        // palette.
        const WORD n = static_cast<WORD>(std::static_pointer_cast<PalObj>(o)->entries.size());
        put(&n, sizeof n);
        break;
    }
    case OBJ_BITMAP: {
        auto b = std::static_pointer_cast<BitmapObj>(o);
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->bm->width();
        bm.bmHeight = b->bm->height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bm->bpp());
        if (b->dibSection) {
            // DIB rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits, which round up to
            // 8 DWORDs or 32 bytes. Other bitmaps are reported with rows padded to 16 bits, so 10
            // pixels at 1 bit take 2 bytes, and with no pointer to their pixels.
            bm.bmWidthBytes = static_cast<LONG>(((static_cast<size_t>(bm.bmWidth) * bm.bmBitsPixel + 31) / 32) * 4);
            bm.bmBits = b->dibMemory.get();
        } else {
            bm.bmWidthBytes = static_cast<LONG>(((static_cast<size_t>(bm.bmWidth) * bm.bmBitsPixel + 15) / 16) * 2);
        }
        // The longer DIBSECTION is given only if c has room for it; otherwise a DIB section
        // answers with a plain BITMAP. A size query with c = 0 therefore returns the size of
        // BITMAP.
        if (b->dibSection && static_cast<size_t>(c) >= sizeof(DIBSECTION)) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = b->dib;
            // The image size is worked out from the padded row length and not taken from the
            // stored header: 32 bytes by 5 rows give 160.
            ds.dsBmih.biSizeImage = static_cast<DWORD>(static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
            for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b->masks[static_cast<size_t>(i)];
            put(&ds, sizeof ds);
        } else {
            put(&bm, sizeof bm);
        }
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    // A null buffer asks for the size needed. With a buffer, a smaller c is no error: the data is
    // cut off and the number of bytes copied is returned.
    if (!pv) return static_cast<int>(bytes.size());
    size_t n = std::min(bytes.size(), static_cast<size_t>(c));
    std::memcpy(pv, bytes.data(), n);
    return static_cast<int>(n);
}
