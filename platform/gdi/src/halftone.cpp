// The engine's halftone screens and tone curves (see halftone.h).
#include "halftone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>

#include "objects.h"

namespace rx::gdi {

namespace {

// Ordered-dither matrix of side n (a power of two): values 0 .. n*n-1.
std::vector<uint32_t> Bayer(int n) {
    // Starts from the 1 x 1 matrix and doubles the side on each pass, so n must be a power of two
    // to be hit exactly. For n = 1 the loop is skipped and the single 0 is returned, which is what
    // a 16-pixel cell needs.
    std::vector<uint32_t> m(1, 0);
    for (int side = 1; side < n; side *= 2) {
        std::vector<uint32_t> next(static_cast<size_t>(4 * side * side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Scaling by 4 leaves room for the quadrant offsets 0 to 3, so the values stay
                // distinct and fill the range without gaps. The 1 x 1 matrix becomes 0 2 / 3 1.
                uint32_t v = 4 * m[static_cast<size_t>(y * side + x)];
                auto at = [&](int xx, int yy) -> uint32_t& { return next[static_cast<size_t>(yy * 2 * side + xx)]; };
                at(x, y) = v;
                at(x + side, y) = v + 2;
                at(x, y + side) = v + 3;
                at(x + side, y + side) = v + 1;
            }
        m.swap(next);
    }
    return m;
}

// The order in which the pixels of an n x n cell turn white: farthest from
// the centre first (so ink stays a round dot in the middle and paper opens
// at the corners), equal distances in order of angle.
std::vector<uint32_t> DotOrder(int n) {
    struct P {
        int i;
        double d, a;
    };
    std::vector<P> ps;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Measured from pixel centres, so the cell is symmetric; d stays squared because only
            // its order matters. In a 2 x 2 cell all four d are 0.5 and the angle alone decides,
            // giving ranks 0 1 / 3 2.
            double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
            ps.push_back(P{y * n + x, dx * dx + dy * dy, std::atan2(dy, dx)});
        }
    std::stable_sort(ps.begin(), ps.end(), [](const P& a, const P& b) {
        if (a.d != b.d) return a.d > b.d;
        return a.a < b.a;
    });
    std::vector<uint32_t> rank(static_cast<size_t>(n * n));
    // Inverts the sorted list: ps leads from rank to pixel, rank from pixel to rank.
    for (size_t r = 0; r < ps.size(); ++r) rank[static_cast<size_t>(ps[r].i)] = static_cast<uint32_t>(r);
    return rank;
}

// Cell side of a pattern size code; 0 for the dispersed screen.
int CellOf(ULONG patSize) {
    // Each size takes two consecutive codes, the plain one and its _M variant, and the integer
    // halving drops the variant: code 5 gives 2 + 2 * 2 = 6.
    if (patSize <= HT_PATSIZE_16x16_M) return 2 + 2 * static_cast<int>(patSize / 2);
    return 0;
}

}  // namespace

HalftoneScreen::HalftoneScreen(int cell) : cell_(cell) {
    if (cell == 0) {
        // Dispersed: one 16 x 16 ordered-dither matrix.
        period_ = 16;
        t_ = Bayer(16);
    } else {
        // Stops at the first power of two that makes the tile at least 16 pixels a side. Cell 6
        // gets k = 4, a 24-pixel tile and 576 levels; cell 16 keeps k = 1.
        int k = 1;
        while (k * cell < 16) k *= 2;
        period_ = k * cell;
        std::vector<uint32_t> order = DotOrder(cell), turn = Bayer(k);
        const uint32_t kk = static_cast<uint32_t>(k * k);
        t_.resize(static_cast<size_t>(period_) * static_cast<size_t>(period_));
        for (int y = 0; y < period_; ++y)
            for (int x = 0; x < period_; ++x) {
                uint32_t rank = order[static_cast<size_t>((y % cell) * cell + x % cell)];
                uint32_t which = turn[static_cast<size_t>((y / cell) * k + x / cell)];
                // rank < cell * cell and which < kk, so the tile holds the thresholds 0 to period
                // * period - 1, once each.
                t_[static_cast<size_t>(y * period_ + x)] = rank * kk + which;
            }
    }
    levels_ = static_cast<uint32_t>(t_.size());
}

const HalftoneScreen& HalftoneScreen::ForPatternSize(ULONG patSize) {
    // One screen per cell size (2 .. 16, and 0 for the dispersed one).
    static std::mutex m;
    // Allocated once and not freed, and a filled slot is not replaced, so a returned reference
    // stays valid after the lock is released.
    static std::array<std::unique_ptr<HalftoneScreen>, 9>* screens = new std::array<std::unique_ptr<HalftoneScreen>, 9>;
    const int cell = CellOf(patSize);
    std::lock_guard<std::mutex> lock(m);
    std::unique_ptr<HalftoneScreen>& slot = (*screens)[static_cast<size_t>(cell / 2)];
    if (!slot) slot.reset(new HalftoneScreen(cell));
    return *slot;
}

ToneAdjust::ToneAdjust(const COLORADJUSTMENT* pca, const COLORINFO* device) {
    const bool useCa = pca && pca->caSize == sizeof(COLORADJUSTMENT);
    // The device's gamma per channel, 10000 = 1.0 (0: not given).
    const LDECI4 devGamma[3] = {device ? device->RedGamma : 0, device ? device->GreenGamma : 0,
                                device ? device->BlueGamma : 0};
    const WORD caGamma[3] = {useCa ? pca->caRedGamma : WORD(0), useCa ? pca->caGreenGamma : WORD(0),
                             useCa ? pca->caBlueGamma : WORD(0)};
    double black = 0, white = 1, contrast = 1, brightness = 0;
    bool negative = false;
    if (useCa) {
        black = std::clamp<int>(pca->caReferenceBlack, REFERENCE_BLACK_MIN, REFERENCE_BLACK_MAX) / 10000.0;
        // A reference white of 0 counts as full white instead of being clamped up to the minimum.
        // Black's maximum lies below white's minimum, so the division by white - black is by a
        // positive number.
        white = pca->caReferenceWhite == 0
                    ? 1.0
                    : std::clamp<int>(pca->caReferenceWhite, REFERENCE_WHITE_MIN, REFERENCE_WHITE_MAX) / 10000.0;
        contrast = (100 + std::clamp<int>(pca->caContrast, -100, 100)) / 100.0;
        brightness = std::clamp<int>(pca->caBrightness, -100, 100) / 100.0;
        negative = (pca->caFlags & CA_NEGATIVE) != 0;
    }
    for (int ch = 0; ch < 3; ++ch) {
        // Gammas: v^(1 / gamma); out of range or absent counts as 1.0.
        double g = 1.0;
        // The two gammas multiply: 20000 from the caller and 10000 from the device give g = 2, so
        // v = 0.25 becomes 0.5.
        if (caGamma[ch] >= RGB_GAMMA_MIN && caGamma[ch] <= RGB_GAMMA_MAX) g *= caGamma[ch] / 10000.0;
        if (devGamma[ch] >= RGB_GAMMA_MIN && devGamma[ch] <= RGB_GAMMA_MAX) g *= devGamma[ch] / 10000.0;
        for (int i = 0; i < 256; ++i) {
            double v = std::clamp((i / 255.0 - black) / (white - black), 0.0, 1.0);
            if (g != 1.0) v = std::pow(v, 1.0 / g);
            // Contrast pivots on mid-grey and brightness shifts afterwards: contrast 50 with
            // brightness 0 turns v = 0.8 into 0.5 + 0.3 * 1.5 = 0.95.
            v = std::clamp(0.5 + (v - 0.5) * contrast + brightness, 0.0, 1.0);
            if (negative) v = 1.0 - v;
            lut_[ch][i] = static_cast<uint8_t>(std::lround(v * 255.0));
            if (lut_[ch][i] != i) identity_ = false;
        }
    }
}

HalftoneSetup HalftoneFor(const SURFOBJ* pso, const COLORADJUSTMENT* pca) {
    HalftoneSetup s;
    const Device* dev = pso && pso->hdev ? FindDevice(pso->hdev) : nullptr;
    if (dev && dev->hasCaps) {
        s.screen = &HalftoneScreen::ForPatternSize(dev->gdiinfo.ulHTPatternSize);
        s.twoLevel = dev->gdiinfo.ulHTOutputFormat == HT_FORMAT_1BPP;
        s.adjust = ToneAdjust(pca, &dev->gdiinfo.ciDevice);
    } else {
        // twoLevel stays false here, and pca still applies. Both branches set the screen, so
        // callers get a non-null pointer.
        s.screen = &HalftoneScreen::ForPatternSize(HT_PATSIZE_DEFAULT);
        s.adjust = ToneAdjust(pca, nullptr);
    }
    return s;
}

}  // namespace rx::gdi
