/*
 * Decides whether a bake's keys fit the caps and supplies the refusal text.
 */
#include "simulation/BakeLimits.h"

#include "common/Localization.h"

// At 99,999 frames there are 100,000 keys, leaving room for 640 values each.
bool BakeWithinCaps(std::int64_t frameCount, std::int64_t valuesPerKey) {
  if (frameCount < 0 || valuesPerKey < 0 || frameCount > kMaxBakeFrames) return false;
  // frameCount + 1 <= 100,001, so the product cannot overflow before the comparison.
  return valuesPerKey <= kMaxBakeKeyValues / (frameCount + 1);
}

ON_wString BakeTooLargeMessage() {
  return Tr(L"err.simulation.bake_too_large", L"Bake too large: over 100,000 frames or 64 M keys x vertices.");
}
