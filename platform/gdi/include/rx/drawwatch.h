// Platform call (not Windows): watching what lands on one DC.
//
// While a watcher is set for a DC, every text drawn on it (ExtTextOutW and
// what builds on it: TextOutW, DrawTextW) and every bitmap copied onto it
// (BitBlt, StretchBlt, SetDIBitsToDevice, StretchDIBits) is reported in
// device pixels: for a text the extent of its ink (the glyphs' pixels, not
// the character cells) and for a copy the part of its destination it
// changes (a same-size copy leaves out the white source pixels under
// SRCAND and the black ones under SRCPAINT and SRCINVERT), with the bounds of
// the DC's clip region (narrowed by ETO_CLIPPED for a text) and whether the
// extent lies wholly inside that clip. One watcher in the process; a null
// proc ends it. The dialog renderer's fit check (rx/uirender.h) uses it.
#pragma once

#include "rx/wingdi.h"

struct RXDRAWNOTE {
    HDC hdc;
    BOOL bText;
    LPCWSTR pszText;  // the text (not terminated), null for a copy
    UINT cchText;
    RECT rcExtent;
    RECT rcClip;
    BOOL bInside;
};
using RXDRAWWATCHPROC = void (*)(void* ctx, const RXDRAWNOTE* note);
RXAPI void RxSetDrawWatcher(HDC hdc, RXDRAWWATCHPROC proc, void* ctx);
