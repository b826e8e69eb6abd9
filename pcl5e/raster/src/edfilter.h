// The error-diffusion filter over the two rows above a pixel: weights
// 1 3 5 3 1 on row -2 and 3 5 7 5 3 on row -1, centred on entry k. The
// weights are symmetric, so both directions of travel use the same sum.
#pragma once

#include <cstdint>

namespace rxraster {

inline int RowsAboveSum(const int16_t* r1, const int16_t* r2, int k) {
    return r2[k - 2] + 3 * r2[k - 1] + 5 * r2[k] + 3 * r2[k + 1] + r2[k + 2] + 3 * r1[k - 2] + 5 * r1[k - 1] +
           7 * r1[k] + 5 * r1[k + 1] + 3 * r1[k + 2];
}

}  // namespace rxraster
