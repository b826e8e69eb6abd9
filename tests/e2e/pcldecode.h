// The end-to-end tests' own PCL 5e / HP-GL/2 page decoder: reads a whole
// job the way a printer does and gives, for every page, the ink on the page
// (1 bit a dot in the page's own frame: the physical page, turned for
// landscape), the HP-GL/2 figures and the soft-font characters with their
// positions. It models what the print command's jobs use: the PCL logical
// page and its offsets, cursor positioning, raster graphics in compression
// modes 0 to 3 and 5, the logical operations and transparency modes,
// rectangle fills, user-defined patterns, shadings and cross-hatches (tiled
// from the pattern reference point or the HP-GL/2 anchor corner), bitmap
// soft fonts, and HP-GL/2 polygons filled with the current fill type, lines
// with the screened vectors, rectangles, Bézier curves and labels inside a
// picture frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcldec {

struct PointD {
    double x = 0;
    double y = 0;
};

// One page's ink: 1 a dot, row after row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dots;
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && !dots.empty() &&
               dots[static_cast<size_t>(y) * width + x];
    }
    void Set(int x, int y, bool ink) {
        if (x >= 0 && y >= 0 && x < width && y < height) dots[static_cast<size_t>(y) * width + x] = ink;
    }
    long Count(int x0, int y0, int x1, int y1) const;  // ink dots in [x0, x1) x [y0, y1)
};

// An HP-GL/2 figure in page dots: 'F' a filled polygon (FP, RR, RA), 'E' an
// edged polygon (EP, ER, EA), 'L' a pen-down stroke (PD, PE, BR).
struct Figure {
    char kind = 0;
    std::vector<std::vector<PointD>> paths;
    double penWidth = 0;  // dots
    bool gridIntersection = false;  // a fill placed on the grid intersections (PP0)
};

// A printed character: the soft font (or -1 for the resident font of a
// selection string), its code, where the cursor stood (page dots), and
// whether it came as an HP-GL/2 label.
struct Glyph {
    int font = -1;
    int code = 0;
    PointD at;
    bool label = false;
};

struct Page {
    int paperCode = 0;     // ESC&l#A
    int orientation = 0;   // ESC&l#O
    int copies = 1;        // ESC&l#X in force when the page was fed
    Bitmap ink;
    std::vector<Figure> figures;
    std::vector<Glyph> glyphs;
    long rasterRows = 0;
    PointD pcl00;          // where PCL's cursor (0, 0) lies on the page, dots
};

struct Job {
    std::vector<std::string> pjl;
    std::vector<Page> pages;
    std::vector<std::string> errors;   // what the decoder could not follow
};

// Decodes a job printed at dpi dots per inch.
Job Decode(std::string_view job, int dpi);

// The page of a PCL page size code in dots at dpi, portrait (0, 0 unknown).
void PaperDots(int code, int dpi, int* width, int* height);
// The distance of PCL's logical page from the left edge of the paper, dots.
int LogicalPageLeft(int code, bool landscape, int dpi);

}  // namespace pcldec
