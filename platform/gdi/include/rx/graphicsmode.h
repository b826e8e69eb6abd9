// The graphics mode of a device context (SetGraphicsMode, GetGraphicsMode).
//
// GM_COMPATIBLE, every DC's mode when it is made: TrueType text is written
// upright and left to right whatever axis the mapping turns over; only its
// size follows the mapping. GM_ADVANCED: text follows the mapping wholly,
// so an axis the mapping turns over (a negative extent, MM_ANISOTROPIC with
// SetWindowExtEx(-1, 1), or the y-up metric modes) mirrors the glyphs and
// the direction they are placed in; a printer driver is given the font with
// that mirrored transform (FONTOBJ_pxoGetXform). The mode changes nothing
// but text here. SaveDC and RestoreDC keep it with the DC's other state.
#pragma once

#include "rx/wingdi.h"

#define GM_COMPATIBLE 1
#define GM_ADVANCED 2

// The previous mode, or 0 with ERROR_INVALID_PARAMETER for another value.
RXAPI int SetGraphicsMode(HDC hdc, int iMode);
RXAPI int GetGraphicsMode(HDC hdc);
