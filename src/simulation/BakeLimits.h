#pragma once
// The caps every motion bake is checked against before it touches a track:
// a bake writes one key per frame, each key holding one value per vertex (or
// control point, or body), so both the frame count and that product bound
// the memory and time a single command may take.
#include <cstdint>

#include "on_string.h"

inline constexpr std::int64_t kMaxBakeFrames = 100000;
inline constexpr std::int64_t kMaxBakeKeyValues = 64000000;  // keys x vertices

// True when frameCount frames (steps; the bake writes frameCount + 1 keys)
// of valuesPerKey values each stay within the caps. Negative counts fail.
bool BakeWithinCaps(std::int64_t frameCount, std::int64_t valuesPerKey);

// "Bake too large: over 100,000 frames or 64 M keys x vertices.", localized.
ON_wString BakeTooLargeMessage();
