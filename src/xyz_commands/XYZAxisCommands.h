#pragma once
// The axis drags started by the base-point handles, and their appliers:
// transform the request's object group by a move of d along the axis, a scale
// by s along it about the plane through its origin, or a turn of a radians
// about it. False for an invalid request or a value that changes nothing.
#include "rhinoSdk.h"
#include "xyz/XYZAxisRequest.h"

bool ApplyXYZAxisMove(CRhinoDoc& doc, const XYZAxisRequest& request, double d);
bool ApplyXYZAxisScale(CRhinoDoc& doc, const XYZAxisRequest& request, double s);
bool ApplyXYZAxisRotate(CRhinoDoc& doc, const XYZAxisRequest& request, double a);

CRhinoCommand& XYZMoveAlongAxisCommand();
CRhinoCommand& XYZScaleAlongAxisCommand();
CRhinoCommand& XYZRotateAlongAxisCommand();
