// The wizard's pictures as BMP files (see setuppictures.cpp).
#pragma once

#include <string>

inline constexpr int kHeaderWidth = 594, kHeaderHeight = 56;  // the header band of the main dialog
inline constexpr int kSideWidth = 195, kSideHeight = 293;     // the side picture beside the licence

// True colour, or with a 256-colour table when palette is set.
std::string HeaderPicture(bool palette);
std::string SidePicture(bool palette);
