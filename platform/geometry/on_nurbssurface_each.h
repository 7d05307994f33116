#pragma once
// Work on many surfaces at once (not part of the API).
#include <vector>
#include "on_nurbssurface.h"

namespace on_surface_detail {
// Transform of each surface in turn (all of them, also after one fails):
// the same results, with the map prepared once. False when one failed.
bool TransformEach(std::vector<ON_NurbsSurface>& surfaces, const ON_Xform& xform);
}  // namespace on_surface_detail
