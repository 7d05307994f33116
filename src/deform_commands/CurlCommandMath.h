#pragma once
// The measuring the Curl commands do on a selection.
#include "on_point.h"

// v without its component along the unit axis, unitized; axis x X when that
// fails, else X.
ON_3dVector PerpendicularUnit(ON_3dVector v, const ON_3dVector& axis);
// The smallest and largest (corner - origin) . direction over the box's
// corners; false (both 0) for an invalid box or direction or a result that
// is not finite.
bool ExtentAlongDirection(const ON_BoundingBox& box, const ON_3dPoint& origin, const ON_3dVector& direction,
                          double& minimum, double& maximum);
// The diagonal of the box when valid, finite and above 2^-32; else 10.
double CurlSelectionSize(const ON_BoundingBox& box);
