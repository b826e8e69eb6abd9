// Page-event drawing helpers: the sine in tenths of a degree that the
// watermark geometry and the watermark previews use.
#include "sheet.h"

namespace rxpi {

namespace {

// 16384 * sin(i degrees), rounded, for i = 0..90.
constexpr LONG kSine[91] = {
    0, 286, 572, 857, 1143, 1428, 1713, 1997, 2280, 2563,
    2845, 3126, 3406, 3686, 3964, 4240, 4516, 4790, 5063, 5334,
    5604, 5872, 6138, 6402, 6664, 6924, 7182, 7438, 7692, 7943,
    8192, 8438, 8682, 8923, 9162, 9397, 9630, 9860, 10087, 10311,
    10531, 10749, 10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365,
    12551, 12733, 12911, 13085, 13255, 13421, 13583, 13741, 13894, 14044,
    14189, 14330, 14466, 14598, 14726, 14849, 14968, 15082, 15191, 15296,
    15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964, 16026, 16083,
    16135, 16182, 16225, 16262, 16294, 16322, 16344, 16362, 16374, 16382,
    16384
};

}  // namespace

LONG SinTenthDegree(LONG lAngle)
{
    LONG r = lAngle % 3600;
    if (r < 0)
        r += 3600;
    bool negate = false;
    if (r >= 1800) {
        negate = true;
        r -= 1800;
    }
    if (r > 900)
        r = 1800 - r;
    const LONG i = r / 10, f = r % 10;
    LONG v = kSine[i];
    if (f != 0)
        v += (kSine[i + 1] - kSine[i]) * f / 10;
    return negate ? -v : v;
}

LONG CosTenthDegree(LONG lAngle) { return SinTenthDegree(lAngle + 900); }

}  // namespace rxpi
