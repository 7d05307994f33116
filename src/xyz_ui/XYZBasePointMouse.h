#pragma once
// Live base-point handles: the handle under the cursor is highlighted, and a
// left click on one selects its object and starts its XYZ command by script;
// axis handles post their axis to the XYZAxisRequest mailbox first. The
// callback never takes the mouse from the host.
#include "rhinoSdk.h"
#include "xyz/XYZAxisRequest.h"
#include "xyz_ui/XYZBasePointDisplay.h"

// Closest points of two lines (parameters on P and Q); false for a degenerate or parallel pair.
bool ClosestPointsBetweenLines(const ON_Line& P, const ON_Line& Q, double& s, double& t);
// Whether angle a lies in the arc from start to end (radians, any turn; an arc may pass through 0).
bool IsAngleInArc(double a, double start, double end);
bool XYZHandleHitsRing(const XYZHandleHit& hit, const ON_Line& pickLine);
bool XYZHandleHitsSegment(const XYZHandleHit& hit, const ON_Line& pickLine);
// The first record of the viewport's hit list that the pick line hits, in drawing order; null when none.
const XYZHandleHit* HitTestXYZHandles(unsigned int viewportSerial, const ON_Line& pickLine);

// The axis request a click on an axis handle posts (Move for kinds 6-8, Scale
// 9-11, Rotate 12-14); false for other kinds, a bad axis index or segment, or
// a rotation ring without a valid plane.
bool BuildXYZAxisRequest(const XYZHandleHit& hit, XYZAxisRequest& request);

class CXYZBasePointMouseCallback : public CRhinoMouseCallback {
 public:
  ~CXYZBasePointMouseCallback() override;
  void OnEndMouseDown(unsigned int viewportSerial, mouse_button button, UINT flags, const ON_2iPoint& point) override;
  void OnEndMouseMove(unsigned int viewportSerial, UINT flags, const ON_2iPoint& point) override;
  void OnEndMouseUp(unsigned int viewportSerial, mouse_button button, UINT flags, const ON_2iPoint& point) override;

 private:
  void ClearPress();
  bool hasPressedHit = false;
  XYZHandleHit pressedHit;
  ON_2iPoint pressPoint = ON_2iPoint(-1, -1);
  bool isPressed = false;
};
