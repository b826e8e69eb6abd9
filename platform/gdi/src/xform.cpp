// Transform objects (XFORMOBJ): world-to-device transforms of geometric
// pens and notional-to-device transforms of fonts.
#include <cmath>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
Registry<XFORMOBJ, Xform>& Xforms() {
    static Registry<XFORMOBJ, Xform> r;
    return r;
}

// Compares the floats exactly and lets scaling outrank translation. {1,0,0,1,5,0} gives GX_OFFSET,
// while {2,0,0,2,5,0} gives GX_SCALE and its offset goes unreported. A non-zero eM12 or eM21 makes
// it GX_GENERAL.
ULONG Complexity(const XFORML& m) {
    bool diag = m.eM12 == 0 && m.eM21 == 0;
    bool unit = diag && m.eM11 == 1 && m.eM22 == 1;
    bool offset = m.eDx != 0 || m.eDy != 0;
    if (unit) return offset ? GX_OFFSET : GX_IDENTITY;
    return diag ? GX_SCALE : GX_GENERAL;
}

inline LONG RoundL(double v) { return static_cast<LONG>(std::lround(v)); }
}  // namespace

Xform* FindXform(const XFORMOBJ* pxo) { return Xforms().find(pxo); }

// An unregistered object counts as the identity here, whereas XFORMOBJ_iGetXform reports an error
// for it.
XFORML XformOf(const XFORMOBJ* pxo) {
    if (Xform* x = FindXform(pxo)) return x->m;
    return XFORML{1, 0, 0, 1, 0, 0};
}

XformPtr CreateXform(const XFORML& m) {
    auto x = std::make_unique<Xform>();
    x->m = m;
    // The registry owns the object. The returned pointer only ends its registration, through
    // XformDeleter.
    return XformPtr(Xforms().add(std::move(x)));
}

void XformDeleter::operator()(XFORMOBJ* p) const { Xforms().remove(p); }

}  // namespace rx::gdi

using namespace rx::gdi;

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    Xform* x = FindXform(pxo);
    if (!x) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return DDI_ERROR;
    }
    if (pxform) *pxform = x->m;
    return Complexity(x->m);
}

ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo) { return XFORMOBJ_iGetXform(pxo, pxfo); }

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
    Xform* x = FindXform(pxo);
    // The buffers may be null when cPoints is 0. The range test relies on XF_INV_FXTOL being the
    // highest mode.
    if (!x || (cPoints && (!pvIn || !pvOut)) || iMode > XF_INV_FXTOL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const XFORML& m = x->m;
    double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, ex = m.eDx, ey = m.eDy;
    bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
    if (inverse) {
        double det = a * d - b * c;
        if (det == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The inverse offset is the forward offset sent through the inverse matrix and negated.
        // With scale 2 and offset 10, ia is 0.5 and iex is -5, so 30 maps back to 10.
        double iex = -(ex * ia + ey * ic), iey = -(ex * ib + ey * id);
        a = ia; b = ib; c = ic; d = id; ex = iex; ey = iey;
    }
    // Input in 28.4 for XF_INV_FXTOL; output in 28.4 for XF_LTOFX.
    double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16.0 : 1.0;
    // A result of 1.5 leaves as 24 for XF_LTOFX, and is rounded to a whole number in the other
    // modes.
    double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
    auto* in = static_cast<const POINTL*>(pvIn);
    auto* out = static_cast<POINTL*>(pvOut);
    for (ULONG i = 0; i < cPoints; ++i) {
        // Both coordinates are read before either is written, so pvIn and pvOut may be the same
        // array.
        double px = in[i].x * inScale, py = in[i].y * inScale;
        double ox = px * a + py * c + ex, oy = px * b + py * d + ey;
        out[i].x = RoundL(ox * outScale);
        out[i].y = RoundL(oy * outScale);
    }
    return TRUE;
}
