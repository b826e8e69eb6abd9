// Raster pages laid out at a scale: pages per sheet and the zoom. The
// engine draws the logical page at the device's resolution in colour (a
// 24-bit surface, nothing halftoned); the pass takes its rows in gray,
// scales them into the page's cell on the sheet and halftones the result
// once, at the sheet's dither phase, as the vector output's printer does
// with the page it draws at its scale.
//
// Scaling. A dot of the scaled page is the mean of the page's dots whose top
// left corner it covers (at least one), so that the tone of every area
// holds, fine patterns included. A lone thin mark keeps its ink: a dot with
// little around it down its column (or across its row), the four dots on
// either side together less than half its own tone, takes the darkest dot
// under it, so that a line thinner than a scaled dot stays a line of whole
// dots rather than a paler one that the halftone would break into dashes (a
// close pattern of lines keeps its tone instead).
//
// Rows go through in one pass per page image, band after band: a scaled row
// is finished when its last page row has come and is sent once the four
// below it are known; the scaled rows go out in blocks of up to kOutRows
// rows at their place on the sheet. Only the inked part of each row is
// worked on.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "raster/scaledpage.h"
#include "rx/winbase.h"

namespace {

constexpr LONG kFull = 10000;
constexpr LONG kOutRows = 128;   // scaled rows sent as one block
constexpr int kReach = 4;        // dots on either side that tell a lone mark
constexpr int kRing = 2 * kReach + 1;   // finished rows kept: a row and those on either side

}  // namespace

// White rows are the common case of a page, so the scan goes eight bytes at
// a time and only the word that holds ink is looked at byte by byte.
BOOL ScanSkipArea(const BYTE* pb, LONG cb, LONG* piFirst, LONG* piLast) {
    if (!pb || cb <= 0) return FALSE;
    constexpr uint64_t kWhite = ~uint64_t{0};
    LONG first = 0;
    for (uint64_t w; first + 8 <= cb; first += 8) {
        std::memcpy(&w, pb + first, 8);
        if (w != kWhite) break;
    }
    while (first < cb && pb[first] == 0xFF) ++first;
    if (first == cb) return FALSE;
    LONG last = cb - 1;
    for (uint64_t w; last - 8 >= first; last -= 8) {
        std::memcpy(&w, pb + last - 7, 8);
        if (w != kWhite) break;
    }
    while (last > first && pb[last] == 0xFF) --last;
    if (piFirst) *piFirst = first;
    if (piLast) *piLast = last;
    return TRUE;
}

// One pass over the rows of a page image (see above). Every array lies in
// the one movable block that holds the record; darkness runs from 0 (white)
// to 255 (black).
struct SCALEDPAGE {
    HGLOBAL hMem;
    LONG cxSrc, cySrc;        // the page's dots
    LONG lScale;              // 1/10000
    POINTL ptlOrg;            // where the page's (0, 0) lies on the sheet
    LONG sx0, sx1;            // page columns that reach the sheet
    LONG dx0, cx;             // scaled columns [dx0, dx0 + cx) (from the page's origin)
    LONG dyFirst, dyEnd;      // scaled rows [dyFirst, dyEnd) (from the page's origin)
    LONG dyNext;              // the scaled row being gathered
    LONG dyEmit;              // the next scaled row to send
    LONG cGathered;           // page rows gathered into dyNext
    LONG gx0, gx1;            // page columns with ink gathered into dyNext (none when gx0 >= gx1)
    BYTE bInk;                // the darkness of full ink
    BYTE abMatrix[64];        // 8 x 8 thresholds of the halftone
    BYTE abGrayR[256], abGrayG[256], abGrayB[256];   // the gray of a colour's red, green and blue
    PFN_SENDSCALEDROWS pfnSend;
    PVOID pvContext;
    DWORD* pdwSum;            // gathering, per page column (within [gx0, gx1))
    BYTE* pbMax;
    BYTE* apbMean[kRing];     // finished rows by scaled row mod kRing, within their ink
    BYTE* apbMaxRow[kRing];
    LONG alInk0[kRing], alInk1[kRing];
    BYTE* pbDark;             // one finished row after the test down
    LONG* plColFrom;          // per scaled column: its page columns
    LONG* plColTo;
    DWORD* pdwRecip;          // per scaled column: 65536 / its page columns
    BYTE* pbRowMean;          // one scaled row
    BYTE* pbRowMax;
    BYTE* pbGray;             // one page row
    BYTE* pbOut;              // scaled rows waiting to be sent (0 is ink)
    LONG lOutStride;
    LONG dyOutTop;
    LONG cOutRows;
};

namespace {

LONG From(const SCALEDPAGE* L, long long d) { return static_cast<LONG>(d * kFull / L->lScale); }

// The page rows (or columns) of scaled row d: [From(d), End(d)), at least
// one, within the n the page has.
LONG End(const SCALEDPAGE* L, long long d, LONG n) {
    const LONG a = From(L, d), b = From(L, d + 1);
    return std::min(std::max(b, a + 1), n);
}

// The scaled rows (or columns) the page's n rows give: the first d whose
// page row is n or beyond.
LONG ScaledLength(const SCALEDPAGE* L, LONG n) {
    long long d = (static_cast<long long>(n) * L->lScale + kFull - 1) / kFull;
    while (d > 0 && From(L, d - 1) >= n) --d;
    while (From(L, d) < n) ++d;
    return static_cast<LONG>(d);
}

// Means by multiplication: 65536 / n, within a level of the exact mean.
DWORD Recip(LONG n) { return 65536u / static_cast<DWORD>(n); }

// A dot of mean m and darkest dot hi whose kReach neighbours on either side
// sum to `around` (means; 0 off the page or its ink): a lone thin mark keeps
// the darkest dot.
inline BYTE Kept(BYTE m, BYTE hi, unsigned around) { return hi > m && 2 * around < m ? hi : m; }

// Page row `row` of the band in darkness for its inked columns, which it
// gives as [*pr0, *pr1) within [sx0, sx1).
void ReadRow(SCALEDPAGE* L, const SURFOBJ* pso, LONG row, LONG* pr0, LONG* pr1) {
    const BYTE* p = static_cast<const BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(row) * pso->lDelta;
    LONG r0 = 0, r1 = 0, first, last;
    BYTE* dark = L->pbGray;
    if (pso->iBitmapFormat == BMF_24BPP) {
        if (ScanSkipArea(p + 3 * L->sx0, 3 * (L->sx1 - L->sx0), &first, &last)) {
            r0 = L->sx0 + first / 3;
            r1 = L->sx0 + last / 3 + 1;
        }
        // Blue, green, red; the gray of the colour with the standard weights.
        const BYTE *gr = L->abGrayR, *gg = L->abGrayG, *gb = L->abGrayB;
        const BYTE* px = p + 3 * static_cast<ptrdiff_t>(r0);
        for (LONG x = r0; x < r1; ++x, px += 3) {
            const unsigned g = gr[px[2]] + gg[px[1]] + gb[px[0]];
            dark[x] = static_cast<BYTE>(g >= 255 ? 0 : 255 - g);
        }
    } else {
        const LONG b0 = L->sx0 / 8;
        if (ScanSkipArea(p + b0, (L->sx1 + 7) / 8 - b0, &first, &last)) {
            r0 = std::max(L->sx0, 8 * (b0 + first));
            r1 = std::min(L->sx1, 8 * (b0 + last) + 8);
        }
        for (LONG x = r0; x < r1; ++x) dark[x] = (p[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    }
    const unsigned ink = L->bInk;
    if (ink != 255)
        for (LONG x = r0; x < r1; ++x) dark[x] = static_cast<BYTE>(dark[x] * ink / 255);
    *pr0 = r0;
    *pr1 = std::max(r0, r1);
}

// Adds the page row just read (ink in [r0, r1)) to the scaled row dyNext.
void Gather(SCALEDPAGE* L, LONG r0, LONG r1) {
    const BYTE* g = L->pbGray;
    const bool start = L->cGathered++ == 0 || L->gx0 >= L->gx1;
    if (r0 >= r1) {
        if (start) L->gx0 = L->gx1 = 0;
        return;
    }
    if (start) {
        for (LONG x = r0; x < r1; ++x) {
            L->pdwSum[x] = g[x];
            L->pbMax[x] = g[x];
        }
        L->gx0 = r0;
        L->gx1 = r1;
        return;
    }
    // Columns new to the row's ink start from nothing.
    for (LONG x = std::min(r0, L->gx0); x < L->gx0; ++x) L->pdwSum[x] = 0, L->pbMax[x] = 0;
    for (LONG x = L->gx1; x < std::max(r1, L->gx1); ++x) L->pdwSum[x] = 0, L->pbMax[x] = 0;
    L->gx0 = std::min(r0, L->gx0);
    L->gx1 = std::max(r1, L->gx1);
    DWORD* sum = L->pdwSum;
    BYTE* hi = L->pbMax;
    for (LONG x = r0; x < r1; ++x) {
        const BYTE v = g[x];
        sum[x] += v;
        if (v > hi[x]) hi[x] = v;
    }
}

// Sends the scaled rows gathered so far as one block at their place.
BOOL FlushOut(SCALEDPAGE* L) {
    if (L->cOutRows == 0) return TRUE;
    SURFOBJ so{};
    so.iType = STYPE_BITMAP;
    so.sizlBitmap = SIZEL{L->cx, L->cOutRows};
    so.cjBits = static_cast<ULONG>(L->lOutStride) * static_cast<ULONG>(L->cOutRows);
    so.pvBits = so.pvScan0 = L->pbOut;
    so.lDelta = L->lOutStride;
    so.iBitmapFormat = BMF_1BPP;
    so.fjBitmap = BMF_TOPDOWN;
    const POINTL at{L->ptlOrg.x + L->dx0, L->ptlOrg.y + L->dyOutTop};
    L->cOutRows = 0;
    return L->pfnSend(L->pvContext, &so, at);
}

// The mean of finished row q at page column x (0 off its ink, or when q is
// not a finished row up to `last`).
inline BYTE MeanAt(const SCALEDPAGE* L, LONG q, LONG last, LONG x) {
    if (q < L->dyFirst || q > last) return 0;
    const int k = static_cast<int>(q % kRing);
    return x >= L->alInk0[k] && x < L->alInk1[k] ? L->apbMean[k][x] : 0;
}

// The first scaled column whose page columns end after x.
LONG ScaledColumnAfter(const SCALEDPAGE* L, LONG x) {
    LONG lo = 0, hi = L->cx;
    while (lo < hi) {
        const LONG mid = lo + (hi - lo) / 2;
        if (L->plColTo[mid] > x) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// The first scaled column whose page columns start at x or beyond.
LONG ScaledColumnFrom(const SCALEDPAGE* L, LONG x) {
    LONG lo = 0, hi = L->cx;
    while (lo < hi) {
        const LONG mid = lo + (hi - lo) / 2;
        if (L->plColFrom[mid] >= x) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Scaled row d, the finished rows up to `last` known: the thin-mark test
// down each page column, the scaled columns across with the same test, then
// the halftone at the sheet's dither phase (a dot is ink where its gray is
// below the threshold: black stays black, white white).
BOOL EmitRow(SCALEDPAGE* L, LONG d, LONG last) {
    if (L->cOutRows == kOutRows && !FlushOut(L)) return FALSE;
    if (L->cOutRows == 0) L->dyOutTop = d;
    BYTE* out = L->pbOut + static_cast<ptrdiff_t>(L->cOutRows) * L->lOutStride;
    ++L->cOutRows;
    std::memset(out, 0xFF, static_cast<size_t>(L->lOutStride));
    const int k = static_cast<int>(d % kRing);
    const LONG r0 = L->alInk0[k], r1 = L->alInk1[k];
    if (r0 >= r1) return TRUE;
    const BYTE* mean = L->apbMean[k];
    const BYTE* mx = L->apbMaxRow[k];
    BYTE* dark = L->pbDark;
    for (LONG x = r0; x < r1; ++x) {
        const BYTE m = mean[x];
        if (mx[x] <= m) {
            dark[x] = m;
            continue;
        }
        unsigned around = 0;
        for (LONG j = 1; j <= kReach; ++j) around += MeanAt(L, d - j, last, x) + MeanAt(L, d + j, last, x);
        dark[x] = Kept(m, mx[x], around);
    }
    const LONG i0 = ScaledColumnAfter(L, r0), i1 = ScaledColumnFrom(L, r1);
    const LONG *from = L->plColFrom, *to = L->plColTo;
    const DWORD* recip = L->pdwRecip;
    for (LONG i = i0; i < i1; ++i) {
        const LONG c0 = from[i] > r0 ? from[i] : r0, c1 = to[i] < r1 ? to[i] : r1;
        DWORD sum = 0;
        BYTE hi = 0;
        for (LONG c = c0; c < c1; ++c) {
            const BYTE v = dark[c];
            sum += v;
            if (v > hi) hi = v;
        }
        const DWORD v = (sum * recip[i] + 32768u) >> 16;
        L->pbRowMean[i] = static_cast<BYTE>(v > 255 ? 255 : v);
        L->pbRowMax[i] = hi;
    }
    const BYTE* m = L->pbRowMean;
    auto at = [&](LONG i) -> BYTE { return i >= i0 && i < i1 ? m[i] : 0; };
    const LONG y = L->ptlOrg.y + d, x0 = L->ptlOrg.x + L->dx0;
    const BYTE* thresholds = L->abMatrix + (y & 7) * 8;
    for (LONG i = i0; i < i1; ++i) {
        BYTE v = m[i];
        if (L->pbRowMax[i] > v) {
            unsigned around = 0;
            for (LONG j = 1; j <= kReach; ++j) around += at(i - j) + at(i + j);
            v = Kept(v, L->pbRowMax[i], around);
        }
        if (static_cast<unsigned>(255 - v) < thresholds[(x0 + i) & 7])
            out[i / 8] = static_cast<BYTE>(out[i / 8] & ~(0x80 >> (i % 8)));
    }
    return TRUE;
}

// Scaled row d is gathered: keeps it and sends the row kReach above it.
BOOL FinishGathered(SCALEDPAGE* L, LONG d) {
    const int k = static_cast<int>(d % kRing);
    const DWORD recip = Recip(L->cGathered);
    L->alInk0[k] = L->gx0;
    L->alInk1[k] = std::max(L->gx0, L->gx1);
    const DWORD* sum = L->pdwSum;
    BYTE* mean = L->apbMean[k];
    for (LONG x = L->gx0; x < L->gx1; ++x) {
        const DWORD v = (sum[x] * recip + 32768u) >> 16;
        mean[x] = static_cast<BYTE>(v > 255 ? 255 : v);
    }
    if (L->gx0 < L->gx1) std::memcpy(L->apbMaxRow[k] + L->gx0, L->pbMax + L->gx0, static_cast<size_t>(L->gx1 - L->gx0));
    L->cGathered = 0;
    L->gx0 = L->gx1 = 0;
    BOOL ok = TRUE;
    while (ok && L->dyEmit <= d - kReach) ok = EmitRow(L, L->dyEmit++, d);
    return ok;
}

template <class T>
T* Take(BYTE*& p, size_t n) {
    T* t = reinterpret_cast<T*>(p);
    p += (n * sizeof(T) + 7) / 8 * 8;
    return t;
}

}  // namespace

SCALEDPAGE* ScaledPageBegin(const SCALEDPAGESETUP* s) {
    if (!s || s->cxPage <= 0 || s->cyPage <= 0 || s->lScale <= 0 || !s->pbThresholds || !s->pfnSend) return nullptr;
    SCALEDPAGE probe{};
    probe.lScale = s->lScale;
    probe.cxSrc = s->cxPage;
    probe.cySrc = s->cyPage;
    probe.ptlOrg = s->ptlOrigin;
    // The sheet's dots, within the 16-bit sizes of a raster image.
    const LONG clipW = std::clamp<LONG>(s->cxSheet, 0, 0x7FFF), clipH = std::clamp<LONG>(s->cySheet, 0, 0x7FFF);
    probe.dx0 = std::max<LONG>(0, -probe.ptlOrg.x);
    const LONG dxEnd = std::min<LONG>(ScaledLength(&probe, probe.cxSrc), clipW - probe.ptlOrg.x);
    probe.cx = std::max<LONG>(0, dxEnd - probe.dx0);
    probe.dyFirst = std::max<LONG>(0, -probe.ptlOrg.y);
    probe.dyEnd = std::min<LONG>(ScaledLength(&probe, probe.cySrc), clipH - probe.ptlOrg.y);

    const size_t w = static_cast<size_t>(probe.cxSrc) + 8, c = static_cast<size_t>(probe.cx) + 8;
    const LONG stride = (probe.cx + 7) / 8 + 1;
    auto up8 = [](size_t n) { return (n + 7) / 8 * 8; };
    const size_t cb = up8(sizeof(SCALEDPAGE)) + up8(w * sizeof(DWORD)) + (2 * kRing + 3) * up8(w) +
                      3 * up8(c * sizeof(LONG)) + 2 * up8(c) + up8(static_cast<size_t>(stride) * kOutRows);
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (!h) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(h));
    if (!base) {
        GlobalFree(h);
        return nullptr;
    }
    auto* L = reinterpret_cast<SCALEDPAGE*>(base);
    *L = probe;
    L->hMem = h;
    L->bInk = s->bInk;
    std::memcpy(L->abMatrix, s->pbThresholds, sizeof L->abMatrix);
    // The gray of a colour: (30 red + 59 green + 11 blue) / 100, white 255.
    for (int i = 0; i < 256; ++i) {
        L->abGrayR[i] = static_cast<BYTE>(i * 30 / 100);
        L->abGrayG[i] = static_cast<BYTE>(i * 59 / 100);
        L->abGrayB[i] = static_cast<BYTE>(i * 11 / 100);
    }
    L->abGrayB[255] = static_cast<BYTE>(L->abGrayB[255] + 1);
    L->pfnSend = s->pfnSend;
    L->pvContext = s->pvContext;
    BYTE* p = base + up8(sizeof(SCALEDPAGE));
    L->pdwSum = Take<DWORD>(p, w);
    L->pbMax = Take<BYTE>(p, w);
    for (int i = 0; i < kRing; ++i) {
        L->apbMean[i] = Take<BYTE>(p, w);
        L->apbMaxRow[i] = Take<BYTE>(p, w);
    }
    L->pbDark = Take<BYTE>(p, w);
    L->pbGray = Take<BYTE>(p, w);
    L->plColFrom = Take<LONG>(p, c);
    L->plColTo = Take<LONG>(p, c);
    L->pdwRecip = Take<DWORD>(p, c);
    L->pbRowMean = Take<BYTE>(p, c);
    L->pbRowMax = Take<BYTE>(p, c);
    L->pbOut = Take<BYTE>(p, static_cast<size_t>(stride) * kOutRows);
    L->lOutStride = stride;
    L->sx0 = L->cxSrc;
    L->sx1 = 0;
    for (LONG i = 0; i < L->cx; ++i) {
        const long long d = static_cast<long long>(L->dx0) + i;
        L->plColFrom[i] = std::min(From(L, d), L->cxSrc - 1);
        L->plColTo[i] = End(L, d, L->cxSrc);
        L->pdwRecip[i] = Recip(L->plColTo[i] - L->plColFrom[i]);
        L->sx0 = std::min(L->sx0, L->plColFrom[i]);
        L->sx1 = std::max(L->sx1, L->plColTo[i]);
    }
    L->dyNext = L->dyEmit = L->dyFirst;
    return L;
}

void ScaledPageFree(SCALEDPAGE* L) {
    if (!L) return;
    HGLOBAL h = L->hMem;
    GlobalUnlock(h);
    GlobalFree(h);
}

BOOL ScaledPageRows(SCALEDPAGE* L, const SURFOBJ* pso, LONG top, LONG cy) {
    if (!L || !pso || !pso->pvScan0 || cy <= 0 || cy > pso->sizlBitmap.cy) return FALSE;
    if (pso->iBitmapFormat != BMF_24BPP && pso->iBitmapFormat != BMF_1BPP) return FALSE;
    if (L->cxSrc != pso->sizlBitmap.cx) return FALSE;
    const LONG cySrc = L->cySrc;
    BOOL ok = TRUE;
    if (L->cx > 0) {
        for (LONG r = 0; ok && r < cy && L->dyNext < L->dyEnd; ++r) {
            const LONG y = top + r;
            if (y < From(L, L->dyNext)) continue;
            LONG r0, r1;
            ReadRow(L, pso, r, &r0, &r1);
            // Every scaled row that begins at this page row or before it and
            // has not ended (an enlarged page gives several rows one page row).
            while (ok && L->dyNext < L->dyEnd && From(L, L->dyNext) <= y) {
                Gather(L, r0, r1);
                if (End(L, L->dyNext, cySrc) > y + 1) break;
                ok = FinishGathered(L, L->dyNext);
                ++L->dyNext;
            }
        }
    }
    if (ok && top + cy >= cySrc && L->cx > 0) {
        // The page's last rows: the rows still waiting go with what is below them.
        while (ok && L->dyEmit < L->dyNext) ok = EmitRow(L, L->dyEmit++, L->dyNext - 1);
        if (ok) ok = FlushOut(L);
    }
    return ok;
}
