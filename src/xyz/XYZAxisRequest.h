#pragma once
// The request of one axis drag, handed from a click on a base-point handle to
// the axis command it scripts (XYZMoveAlongAxis, XYZScaleAlongAxis,
// XYZRotateAlongAxis) through a one-slot mailbox. UI thread only.
#include "opennurbs.h"

enum XYZAxisRequestKind : int { XYZAxisMove = 0, XYZAxisScale = 1, XYZAxisRotate = 2 };

struct XYZAxisRequest {
  ON_UUID objectId = ON_nil_uuid;
  // from = the base point; its direction is the axis direction.
  ON_Line axisLine = ON_Line(ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE),
                             ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE));
  int axisIndex = -1;  // 0, 1, 2 for X, Y, Z
  int kind = XYZAxisMove;
  double referenceLength = 0.0;                           // drawn axis length
  double referenceRadius = 0.0;                           // radius of the clicked rotation ring
  ON_3dVector referenceDirection = ON_3dVector(1, 0, 0);  // zero-angle direction of a rotation
  // Id set, axis 0..2, a valid line and a reference length above 2^-32.
  bool IsValid() const;
};

// Refuses an invalid request (slot unchanged); a later post replaces an untaken one.
bool PostXYZAxisRequest(const XYZAxisRequest& request);
// Takes the pending request and empties the slot; false when none is pending.
bool TakeXYZAxisRequest(XYZAxisRequest& request);
