// Current values of the block's parameters for the pictures: a list that the
// block does not hold reads as 0.
#pragma once

#include "settings/uiblock.h"

namespace setlib {

inline int Cur(const OPTIONLIST* p) { return p ? p->sCurrent : 0; }
inline int Cur(const VALUELIST* p) { return p ? p->sCurrent : 0; }
inline int Cur(const SCALARITEM& s) { return s.sCurrent; }
inline int Cur(const RANGEITEM& r) { return r.sCurrent; }
inline bool On(const SCALARITEM& s) { return s.sCurrent == 1; }

}  // namespace setlib
