// A decoder of the raster graphics of PCL 5e jobs, for checking what a
// printer would put on paper: every ESC*b#W row (compression modes 0, 1, 2,
// 3 and 5, seed rows, ESC*b#Y offsets) is placed at the raster position the
// job sets (ESC*p#X / #Y in the unit of ESC&u#D, ESC*r#A at the cursor or at
// the left edge, ESC*t#R resolution, ESC*r#S width) into one bitmap per page
// (form feeds and ESC E end pages). HP-GL/2 blocks and other binary data are
// skipped; text and vector drawing are not rendered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcl5raster {

// One page's raster at the raster resolution: pixel (0, 0) is the cursor
// origin of the PCL logical page (x = 0, y = 0 after the top margin).
struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;  // one byte a pixel, 1 = ink; rows of `width`
    long clipped = 0;          // ink pixels at negative coordinates, not kept
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y) * width + x];
    }
    void set(int x, int y);
};

struct Job {
    std::vector<Page> pages;
    int resolution = 75;              // the last ESC*t#R
    std::vector<std::string> errors;  // empty when every raster row decoded
};

// Decodes the raster graphics of a whole job.
Job Decode(std::string_view job);

// Decodes one row of compression mode 0, 1, 2 or 3 onto `row` (the seed row
// for mode 3; other modes start from zeros). False when the data is broken.
bool DecodeRow(int mode, std::string_view data, std::vector<uint8_t>& row);

}  // namespace pcl5raster
