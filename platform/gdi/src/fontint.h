// Engine-private font helpers shared by the font objects and the font
// registry.
#pragma once

#include <string>

#include "rx/winddi.h"

namespace rx::gdi {

struct FaceInfo {
    std::u16string family;      // name id 1, Windows platform, English if present
    std::u16string style;       // name id 2
    std::u16string fullName;    // name id 4
    std::u16string uniqueName;  // name id 3
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
    int faceCount = 1;          // members of the file (collections)
};

// Reads the names and style of one face of a font file; false when FreeType
// cannot load it.
bool ReadFaceInfo(const std::string& path, int faceIndex, FaceInfo& out);

}  // namespace rx::gdi
