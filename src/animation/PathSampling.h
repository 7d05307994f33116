// The points a path gives a bend along it, at equal arc lengths.
#pragma once

#include <array>

#include "on_nurbscurve.h"

struct PathSampling {
  static constexpr int kCount = 256;
  double length = 0.0;
  bool closed = false;
  // Point k lies at the fraction k / (kCount - 1) of the path's length.
  std::array<ON_3dPoint, kCount> points;
};

// Samples the path; false when its domain is empty or its length is not
// above minLength. The samples depend on the path's shape alone, and solving
// their arc-length points is most of a bent frame's work, so the samples of
// the last few shapes are kept, keyed by the exact shape (order, knots and
// control points compared bit for bit): any edit of the path misses and is
// measured afresh. A derived form only, never stored.
bool SamplePathAtEqualLengths(const ON_Curve& curve, double minLength, PathSampling& out);
