// Test fixture of the brush and raster sources: a device record with the
// blocks these sources use, and the recording stand-in of the command
// writer and output path (peers.cpp) whose bytes the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brush.h"

namespace brushtest {

// Everything the stand-in writers sent since the last Clear().
std::string& Out();
inline void Clear() { Out().clear(); }

// A PCL5PDEV at 600 dpi, Letter-sized page rectangles, halftone mode 1,
// with a raster row state, stretch information and conversion state.
struct Device {
    std::unique_ptr<PCL5PDEV> pdev;
    std::unique_ptr<RASTERSTATE> rs;
    std::unique_ptr<STRETCHINFO> si;
    std::unique_ptr<RASCONV> rc;
    Device();
    ~Device();
    PCL5PDEV* operator->() { return pdev.get(); }
    PCL5PDEV* get() { return pdev.get(); }
};

}  // namespace brushtest
