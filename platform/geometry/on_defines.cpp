/*
 * Float validity test: finite and neither sign of the unset marker.
 */
#include "on_defines.h"

#include <cmath>

bool ON_IsValidFloat(float x) {
  return std::isfinite(x) && x != ON_UNSET_FLOAT && x != -ON_UNSET_FLOAT;
}
