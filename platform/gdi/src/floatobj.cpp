// FLOATOBJ of the NT 4.0 kernel interface: the value is kept as the float's
// bits in the first field (the second is 0), and read back as an integer
// toward zero, the way the kernel drivers' conversions expect.
#include <cmath>
#include <cstring>

#include "rx/winddi.h"

void FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f) {
    if (!pf) return;
    std::memcpy(&pf->ul1, &f, sizeof(f));
    pf->ul2 = 0;
}

LONG FLOATOBJ_GetLong(PFLOATOBJ pf) {
    if (!pf) return 0;
    FLOATL f;
    std::memcpy(&f, &pf->ul1, sizeof(f));
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    if (t >= 2147483647.0) return 0x7FFFFFFF;
    if (t <= -2147483648.0) return static_cast<LONG>(0x80000000u);
    return static_cast<LONG>(t);
}
