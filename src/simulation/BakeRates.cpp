#include "simulation/BakeRates.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kGravityBakeRate = 30.0;
constexpr double kMinimumMotionRate = 24.0;
constexpr double kDefaultDocumentRate = 30.0;
}  // namespace

double GravityBakeRate() { return kGravityBakeRate; }

double MotionBakeRate(double documentRate) {
  const double rate = std::isfinite(documentRate) && documentRate > 0.0 ? documentRate : kDefaultDocumentRate;
  return std::max(kMinimumMotionRate, rate);
}
