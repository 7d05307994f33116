#pragma once
// An object's base point and local axes, as the XYZ tools store them.
#include "on_plane.h"
#include "on_point.h"

struct XYZFrame {
  bool hasPoint = false;
  bool hasFrame = false;
  bool hasExtents = false;
  ON_3dPoint point = ON_3dPoint(0, 0, 0);
  // Origin at the base point; orthonormal axes.
  ON_Plane frame;  // the world XY plane
  // Non-negative extents along the frame's X, Y and Z axes.
  ON_3dVector extents = ON_3dVector(0, 0, 0);
};
