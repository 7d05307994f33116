#pragma once
// Colours several panels and conduits agree on.
#include "on_color.h"

inline constexpr ON_Color kGd1LabelDotColor{0x0032C832u};   // RGB (50, 200, 50)
inline constexpr ON_Color kGd1LabelTextColor{0x00FFFFFFu};  // RGB (255, 255, 255)
inline constexpr ON_Color kXyzAccentColor{0x00CC7A00u};     // RGB (0, 122, 204)
