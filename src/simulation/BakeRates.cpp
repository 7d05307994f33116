/*
 * Supplies the bakes' frame rates and a size check in doubles.
 */
#include "simulation/BakeRates.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kGravityBakeRate = 30.0;
constexpr double kMinimumMotionRate = 24.0;
constexpr double kDefaultDocumentRate = 30.0;
}  // namespace

double GravityBakeRate() { return kGravityBakeRate; }

// A rate of 12 bakes at 24, 60 at 60, NaN or 0 at 30.
double MotionBakeRate(double documentRate) {
  const double rate = std::isfinite(documentRate) && documentRate > 0.0 ? documentRate : kDefaultDocumentRate;
  return std::max(kMinimumMotionRate, rate);
}

bool BakeWithinCaps(double frameCount, double valuesPerFrame) {
  if (!(frameCount >= 0.0 && frameCount <= kMaxBakeFrames)) return false;  // NaN fails too
  if (!(valuesPerFrame >= 0.0)) return false;
  // An infinite value count fails: the product is infinite or, at 0 frames, NaN.
  return frameCount * valuesPerFrame <= kMaxBakeKeyValues;
}

const wchar_t* BakeTooLargeMessage() { return L"Bake too large: over 100,000 frames or 64 M keys x vertices."; }
