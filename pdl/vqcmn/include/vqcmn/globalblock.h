// A block of global memory, locked while it lives, that is given back
// however the code that holds it ends (the renderers' form readers).
#pragma once

#include "rx/winbase.h"

namespace vqcmn {

struct GlobalBlock {
    HGLOBAL h = nullptr;
    BYTE* pb = nullptr;
    explicit GlobalBlock(SIZE_T cb) {
        h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb ? cb : 1);
        if (h) pb = static_cast<BYTE*>(GlobalLock(h));
    }
    ~GlobalBlock() {
        if (h) {
            if (pb) GlobalUnlock(h);
            GlobalFree(h);
        }
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
};

}  // namespace vqcmn
