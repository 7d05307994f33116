#pragma once
// The slerp arc between two unit rotations, solved once (trackmath::SolveArc)
// and kept in the evaluated forms of tracks and pools.
#include "on_quaternion.h"

namespace trackmath {

// The arc from q0 to q1 that ArcSlerp walks: q(u) = q0 cos(u theta) +
// ortho sin(u theta) is ArcSlerp's result when usable and 0 < u < 1.
struct Arc {
  double theta = 0.0;
  ON_Quaternion ortho = ON_Quaternion(0, 0, 0, 0);
  bool usable = false;
};

}  // namespace trackmath
