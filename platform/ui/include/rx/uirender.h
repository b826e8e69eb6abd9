// Drawing dialogs for people: any window of the dialog layer (a dialog, a
// property sheet, one page) in its current state, in a plain classic look,
// through the GDI stand-in into a memory DC, and out as pixels or a PNG.
//
// The picture covers the window's rectangle (caption and frame included for
// top windows). Children are clipped to their parents' client areas and
// drawn parent first; hidden windows are left out. Standard controls are
// drawn from their state (GetWindowView); owner-drawn controls and windows
// of other classes paint themselves: while the renderer runs, BeginPaint,
// GetDC and WM_DRAWITEM hand out the renderer's DC, moved to the window's
// client area, and ImageList_Draw draws into it. The DC provider and the
// image-draw hook are the renderer's only while it runs and are cleared
// afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rx/winuser.h"

namespace rx::ui {

struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
    // The colour at (x, y) as a COLORREF; CLR_INVALID outside.
    RXAPI COLORREF At(int x, int y) const;
};

// Answers false (with ERROR_INVALID_WINDOW_HANDLE or ERROR_NOT_ENOUGH_MEMORY)
// for an unknown window or one too big to draw (more than 8192 pixels a side).
RXAPI bool RenderWindow(HWND hwnd, RenderedImage& out);
// An 8-bit RGB PNG; false with the cause in GetLastError.
RXAPI bool WritePng(const RenderedImage& image, const std::string& path);
RXAPI bool RenderWindowToPng(HWND hwnd, const std::string& path);

}  // namespace rx::ui
