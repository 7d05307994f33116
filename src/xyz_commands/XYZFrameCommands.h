#pragma once
// xyzR and XYZ3, and the frame math they use.
#include "rhinoSdk.h"

// A right-handed orthonormal frame with Z along direction and X as close to
// the hint as Z allows (a hint within 0.999 of Z takes Z x world X, then Z x
// world Y, then Z x world Z). False for a degenerate direction.
bool CompleteXYZFrameFromZ(const ON_3dVector& direction, const ON_3dVector& hint, ON_3dVector& X, ON_3dVector& Y,
                           ON_3dVector& Z);
// X towards onX, Y towards inXY in that plane; false for coincident or collinear points.
bool XYZFrameFromThreePoints(const ON_3dPoint& origin, const ON_3dPoint& onX, const ON_3dPoint& inXY, ON_3dVector& X,
                             ON_3dVector& Y, ON_3dVector& Z);

CRhinoCommand& XYZAlignZAxisCommand();
CRhinoCommand& XYZDefineFrameCommand();
