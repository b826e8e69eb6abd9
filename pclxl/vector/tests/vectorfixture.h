// What the PCL XL vector tests share: the writer fixture with a started
// page (scale 1:1, the graphics-state cache at its page defaults, the job
// buffer's clip-path part), the decoder on the captured bytes, and paths
// built with the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdiint.h"
#include "pclxl/xlvector.h"
#include "writerfixture.h"

namespace vectest {

class Vector : public xltest::Writer {
protected:
    void SetUp() override;
    // The operators written since the last call (fragment decoding).
    pxltok::Result Ops();
    // Operator texts since the last call ("SetPenWidth PenWidth=uint16 3").
    std::vector<std::string> Texts();

    std::vector<BYTE> clipBuffer;
};

// A path step: move, line, Bézier (three points) or close; device pixels,
// or 28.4 units with Fix.
struct Step {
    char kind;   // 'M', 'L', 'B', 'C'
    std::vector<POINTL> pts;
};
rx::gdi::PathPtr MakePath(const std::vector<Step>& steps, bool bFix = false);

// Every point of a path in enumeration order with its record flags.
struct SrcPoint {
    FLONG flags;
    LONG x, y;   // 28.4
};
std::vector<SrcPoint> PathPoints(PATHOBJ* ppo);

}  // namespace vectest
