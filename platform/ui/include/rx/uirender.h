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
#include <functional>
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

// The fit check: what a person would see cut or misplaced in the picture.
// - A text does not fit when the rectangle it is drawn into cuts any of its
//   ink (measured from the glyphs of the font it is drawn in, also for the
//   texts that owner-drawn controls and pages paint themselves), or when a
//   wrapped text has lines left over below its control. The texts of a
//   scrolling edit (ES_AUTOHSCROLL with room for more than ten characters,
//   or lines under a scroll bar) and the rows of list boxes and list views
//   are data a person scrolls: they are not checked; list-view headers are.
// - A report-view list whose columns are wider than it shows a horizontal
//   scroll bar and is drawn at its scroll position (headings its edges cut
//   are scrolled out of view, not cut); it does not fit when it cannot
//   scroll sideways (LVS_NOSCROLL, or too low for the bar), nor does a
//   heading wider than its column (drawn ending in "...").
// - A control lies outside when its rectangle leaves its parent's client
//   area; a picture is drawn outside when a bitmap copied onto a window
//   reaches beyond that window's client area.
// - Two visible controls of one window overlap unless one lies wholly inside
//   the other and that one is a group box (a frame around what it groups).
struct FitProblem {
    HWND window = nullptr;  // the control (or the window that painted)
    int id = 0;             // its control id
    std::u16string text;    // the text concerned; empty for placement and pictures
    std::string what;       // what is wrong, with the pixels of the picture
};
// Draws the window as RenderWindow does and answers its problems too.
RXAPI bool RenderWindow(HWND hwnd, RenderedImage& out, std::vector<FitProblem>& problems);
// The problems alone (a window that cannot be drawn is one problem).
RXAPI std::vector<FitProblem> CheckWindowFit(HWND hwnd);
// One line per problem: "control ID "text": what".
RXAPI std::string DescribeFitProblems(const std::vector<FitProblem>& problems);
// The lines one paragraph of a wrapped text (a static, a multi-line button
// or edit) takes in width pixels, each measured with measure: a line ends
// at the last place where it may break and still fit: before a blank (the
// blanks there are dropped), or between two characters of which one is
// Japanese (kana, kanji, full-width forms), but never before a closing
// mark, a small kana or the prolonged sound mark, nor after an opening mark.
// A line without such a place is cut where it is full. At most maxLines
// lines are made.
RXAPI std::vector<std::u16string> WrapParagraph(const std::u16string& paragraph, int width,
                                                const std::function<int(const std::u16string&)>& measure,
                                                size_t maxLines = SIZE_MAX);
// An 8-bit RGB PNG; false with the cause in GetLastError.
RXAPI bool WritePng(const RenderedImage& image, const std::string& path);
RXAPI bool RenderWindowToPng(HWND hwnd, const std::string& path);
// Keeps a picture of each screen a person answers (a dialog that waits, a
// message box) in a folder: NNN-dialog.png, NNN-messagebox.png. The folder
// is made (with its parents) when it does not exist, as the person who
// named it expects the pictures there; a folder that cannot be made, or a
// picture that cannot be written, is said once on standard error, naming
// the folder and why, and the work goes on without pictures.
struct Request;
class RXAPI ScreenPictures {
public:
    // An empty folder keeps nothing.
    explicit ScreenPictures(std::string dir);
    void Keep(const Request& q);
    // Whether every picture asked for so far was written.
    bool ok() const { return failures_ == 0; }

private:
    void Tell(const std::string& why);
    std::string dir_;
    int count_ = 0;
    int failures_ = 0;
    bool ready_ = false;
};
// The responder a program's environment asks for: RX_UI_RESPONDER=terminal
// answers from standard input, and RX_UI_PNG_DIR keeps a picture of each
// screen answered (ScreenPictures). Nothing changes without them.
RXAPI void UseEnvironmentResponder();

}  // namespace rx::ui
