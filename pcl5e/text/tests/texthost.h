// Stand-in of the renderer's output path for the text tests: what the text
// code writes is collected in one buffer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "textint.h"

namespace texthost {

// Bytes written since the last Clear (WritePrinter, fni_WriteSpool).
std::string& Out();
void Clear();
// GetScaling's answer (10000 = none).
void SetScaling(DWORD s);
// Records given to Finisher_Control: {type, payload}.
struct Record {
    INT iType;
    std::vector<BYTE> payload;
};
std::vector<Record>& Records();

struct PdevDeleter {
    void operator()(PCL5PDEV* p) const;
};
using PdevPtr = std::unique_ptr<PCL5PDEV, PdevDeleter>;
// A device record with both tags, a download table of 255 free slots and
// the full budget, resolution dpi and the given soft-font form.
PdevPtr MakePdev(SHORT dpi = 600, SHORT softFontForm = 1);

}  // namespace texthost
