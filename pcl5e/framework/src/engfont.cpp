// What the renderers take of the engine's font objects: the face of the
// font file a font was realised with (renderfw/ttreader.h) and glyph
// outlines drawn into one-bit bitmaps (renderfw/glyphfill.h).
#include "renderfw/glyphfill.h"
#include "renderfw/ttreader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One straight piece of the outline in bitmap pixels. Its direction from point 0 to point 1
// matters, as the winding fill counts it.
struct Edge {
    double x0, y0, x1, y1;
};

}  // namespace

// Flattens the path into edges, fills row by row, then draws the edges over the fill. Both FALSE
// returns come before pRows is first touched, so a failed call leaves the caller's rows as they
// were.
BOOL FillGlyphOutline(PATHOBJ* ppo, LONG l, LONG t, DWORD s, LONG cx, LONG cy, std::vector<BYTE>* pRows) {
    if (!ppo || !pRows || cx <= 0 || cy <= 0 || (long long)cx * cy > 64LL * 1024 * 1024) return FALSE;
    // Points relative to the box origin, scaled, whole pixels.
    auto pt = [&](const POINTFIX& p, double* x, double* y) {
        *x = double(((long long)(p.x - (long long)l * 16) * s / 10000) >> 4);
        *y = double(((long long)(p.y - (long long)t * 16) * s / 10000) >> 4);
    };
    std::vector<Edge> edges;
    double sx = 0, sy = 0, cxp = 0, cyp = 0;
    bool open = false;
    auto close = [&]() {
        // The fill needs closed contours, so a missing last edge back to the start is added. The
        // open flag makes a second call do nothing.
        if (open && (cxp != sx || cyp != sy)) edges.push_back({cxp, cyp, sx, sy});
        open = false;
    };
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
        // FALSE means that no record follows this one, not that this one is empty, so the record
        // is handled before the loop ends.
        more = PATHOBJ_bEnum(ppo, &pd);
        ULONG i = 0;
        if (pd.flags & PD_BEGINSUBPATH) {
            close();
            if (pd.count == 0) continue;
            // With l = 10 and s = 20000, an x of 200 (12.5 pixels) becomes 200 - 160 = 40, doubled
            // 80, and 80 >> 4 = pixel 5.
            pt(pd.pptfx[0], &sx, &sy);
            cxp = sx;
            cyp = sy;
            open = true;
            i = 1;
        }
        if (pd.flags & PD_BEZIERS) {
            // Each curve takes three points after the current one: a record that begins a subpath
            // with 7 points holds the start and two curves.
            if ((pd.count - i) % 3 != 0) return FALSE;
            for (; i + 2 < pd.count; i += 3) {
                double x1, y1, x2, y2, x3, y3;
                pt(pd.pptfx[i], &x1, &y1);
                pt(pd.pptfx[i + 1], &x2, &y2);
                pt(pd.pptfx[i + 2], &x3, &y3);
                // Sixteen chords replace the curve. cxp and cyp must stay at its start until the
                // loop ends, and k = 16 lands exactly on the end point.
                for (int k = 1; k <= 16; ++k) {
                    double u = k / 16.0, v = 1 - u;
                    double x = v * v * v * cxp + 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u * x3;
                    double y = v * v * v * cyp + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
                    edges.push_back({k == 1 ? cxp : edges.back().x1, k == 1 ? cyp : edges.back().y1, x, y});
                }
                cxp = x3;
                cyp = y3;
            }
        } else {
            for (; i < pd.count; ++i) {
                double x, y;
                pt(pd.pptfx[i], &x, &y);
                edges.push_back({cxp, cyp, x, y});
                cxp = x;
                cyp = y;
            }
        }
        if (pd.flags & (PD_CLOSEFIGURE | PD_ENDSUBPATH)) close();
    } while (more);
    close();
    const DWORD cbRow = DWORD(cx + 7) / 8;
    pRows->assign(size_t(cbRow) * size_t(cy), 0);
    auto set = [&](long long x, long long y) {
        // Ink outside the bitmap is dropped. Pixel 10 is bit 0x20 of byte 1.
        if (x >= 0 && y >= 0 && x < cx && y < cy) (*pRows)[size_t(y) * cbRow + size_t(x >> 3)] |= BYTE(0x80 >> (x & 7));
    };
    // Winding fill at pixel centres.
    std::vector<std::pair<double, int>> xs;
    for (long long y = 0; y < cy; ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (const Edge& e : edges) {
            // One end counts and the other does not, so a vertex on the line is not counted twice.
            // Horizontal edges never pass, which keeps the division below from a zero divisor.
            if ((e.y0 <= yc && e.y1 > yc) || (e.y1 <= yc && e.y0 > yc)) {
                double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                xs.push_back({x, e.y1 > e.y0 ? 1 : -1});
            }
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].second;
            if (wind == 0) continue;
            // Takes the pixels whose centres lie from one crossing up to the next: 2.0 to 5.0
            // gives a = 2 and z = 5, so pixels 2, 3 and 4.
            long long a = (long long)std::ceil(xs[k].first - 0.5), z = (long long)std::ceil(xs[k + 1].first - 0.5);
            for (long long x = a; x < z; ++x) set(x, y);
        }
    }
    // The outline itself, one pixel wide.
    for (const Edge& e : edges) {
        double dx = e.x1 - e.x0, dy = e.y1 - e.y0;
        // Steps stay below one pixel, so the line has no gaps and strokes too thin to cover a
        // pixel centre still show.
        int n = int(std::max(std::fabs(dx), std::fabs(dy))) + 1;
        for (int k = 0; k <= n; ++k) {
            double x = e.x0 + dx * k / n, y = e.y0 + dy * k / n;
            set((long long)std::floor(x), (long long)std::floor(y));
        }
    }
    return TRUE;
}

BOOL TTOpenFontObjectFace(FONTOBJ* pfo, TTFILE* ptt) {
    if (!pfo || !ptt) return FALSE;
    ULONG cb = 0;
    PVOID pv = FONTOBJ_pvTrueTypeFontFile(pfo, &cb);
    if (!pv || cb == 0) return FALSE;
    // Only a collection of several faces needs the names; anything else goes to face 0, where a
    // malformed image is refused.
    if (TTFaceCount(pv, cb) > 1) {
        IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
        LPCWSTR family = nullptr, style = nullptr;
        // The names are byte offsets from the start of the metrics. One that is not positive or
        // lies beyond cjThis leaves the name null.
        if (pifi && pifi->dpwszFamilyName > 0 && ULONG(pifi->dpwszFamilyName) < pifi->cjThis)
            family = reinterpret_cast<LPCWSTR>(reinterpret_cast<BYTE*>(pifi) + pifi->dpwszFamilyName);
        if (pifi && pifi->dpwszStyleName > 0 && ULONG(pifi->dpwszStyleName) < pifi->cjThis)
            style = reinterpret_cast<LPCWSTR>(reinterpret_cast<BYTE*>(pifi) + pifi->dpwszStyleName);
        return TTOpenFaceByName(ptt, pv, cb, family, style);
    }
    return TTOpenFace(ptt, pv, cb, 0);
}
