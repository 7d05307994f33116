/*
 * Stateless vector and box arithmetic: results depend on the arguments alone, and degenerate input
 * gets a fallback value or false.
 */
#include "deform_commands/CurlCommandMath.h"

#include <algorithm>
#include <cmath>

#include "deform/CurlParams.h"

ON_3dVector PerpendicularUnit(ON_3dVector v, const ON_3dVector& axis) {
  // Needs a unit axis: for v (1,0,1) and axis Z the dot product is 1, which leaves (1,0,0).
  v -= (v * axis) * axis;
  if (v.Unitize()) return v;
  ON_3dVector fallback = ON_CrossProduct(axis, ON_3dVector::XAxis);
  return fallback.Unitize() ? fallback : ON_3dVector::XAxis;
}

bool ExtentAlongDirection(const ON_BoundingBox& box, const ON_3dPoint& origin, const ON_3dVector& d, double& minimum,
                          double& maximum) {
  minimum = maximum = 0.0;
  if (!box.IsValid() || !d.IsValid()) return false;
  double lo = 0, hi = 0;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i choose the corner: 5 is binary 101, so it takes maximum x, minimum y and
    // maximum z.
    const ON_3dPoint corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                            (i & 4) ? box.m_max.z : box.m_min.z);
    const double t = (corner - origin) * d;
    lo = i == 0 ? t : std::min(lo, t);
    hi = i == 0 ? t : std::max(hi, t);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  minimum = lo;
  maximum = hi;
  return true;
}

double CurlSelectionSize(const ON_BoundingBox& box) {
  if (!box.IsValid()) return 10.0;
  const double e = box.Diagonal().Length();
  return std::isfinite(e) && e > kCurlEpsilon ? e : 10.0;
}
