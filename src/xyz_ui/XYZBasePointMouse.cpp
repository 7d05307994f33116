/*
 * Turns mouse events into picks on the base-point handles and starts the command behind the one
 * clicked. Each event becomes a pick line through the cursor, which is tested against the hit list
 * that drawing left for that viewport, so what can be clicked is what was last drawn. Moves update
 * the shared hovered handle, a press is remembered, and the release selects the object and runs a
 * script. Axis handles first have their hit record turned into a request, which must be posted
 * before the script starts.
 */
#include "xyz_ui/XYZBasePointMouse.h"

#include <cmath>

#include "xyz/XYZFrameStore.h"

namespace {

// Compared with a*e - b*b, which equals the squared lengths of both lines times the squared sine
// of their angle, so the limit depends on length as well as on direction.
constexpr double kDenominatorZero = 2.220446049250313e-16;  // 2^-52

// Brings an angle into 0 up to but excluding 2 pi; -pi/2 becomes 3 pi/2. fmod keeps the sign of
// its argument, hence the added turn. A tiny negative angle can round to exactly 2 pi after that,
// which the last line folds back to 0.
double NormalizeAngle(double a) {
  if (!std::isfinite(a)) return 0.0;
  a = std::fmod(a, 2.0 * ON_PI);
  if (a < 0) a += 2.0 * ON_PI;
  return a >= 2.0 * ON_PI ? 0.0 : a;
}

// The view of the notification, else the active view, with its serial number and the pick line.
bool PickLine(unsigned int viewportSerial, const ON_2iPoint& point, unsigned int& serial, ON_Line& line) {
  CRhinoView* view = CRhinoView::FromRuntimeSerialNumber(viewportSerial);
  if (!view) view = RhinoApp().ActiveView();
  if (!view) return false;
  // Read back from the view in use, because after the fallback it can differ from the viewport
  // passed in, and the hit list must match the pick line.
  serial = view->ActiveViewport().ViewportSerialNumber();
  return view->ActiveViewport().VP().GetFrustumLine(point.x, point.y, line);
}

void RunHandleScript(CRhinoDoc& doc, const wchar_t* script) {
  RhinoApp().RunScript(doc.RuntimeSerialNumber(), script, 0);
}

}  // namespace

// Solves for the shortest connection of the two infinite lines, so s and t may fall outside 0 to 1
// and callers check that themselves. For P from (0,0,0) to (10,0,0) and Q from (5,-5,2) to
// (5,5,2): a = e = 100, b = 0, c = -50, f = 50, den = 10000, which gives s = t = 0.5. On false, s
// and t are left untouched.
bool ClosestPointsBetweenLines(const ON_Line& P, const ON_Line& Q, double& s, double& t) {
  const ON_3dVector d1 = P.to - P.from, d2 = Q.to - Q.from;
  const double a = d1 * d1, e = d2 * d2;
  if (a <= kXYZZeroLength || e <= kXYZZeroLength) return false;
  const ON_3dVector w = P.from - Q.from;
  const double b = d1 * d2, c = d1 * w, f = d2 * w;
  const double den = a * e - b * b;
  if (std::fabs(den) <= kDenominatorZero || !std::isfinite(den)) return false;
  s = (b * f - e * c) / den;
  t = (a * f - b * c) / den;
  return true;
}

// All three angles are normalized first, so callers may pass atan2 results or angles beyond one
// turn.
bool IsAngleInArc(double a, double start, double end) {
  a = NormalizeAngle(a);
  start = NormalizeAngle(start);
  end = NormalizeAngle(end);
  // A full turn normalizes its end to 0: it covers every angle.
  if (start == end) return true;
  // An arc whose start exceeds its end runs through 0. From 350 to 10 degrees, 355 passes as at or
  // after the start, 5 as at or before the end, and 180 fails both.
  if (start <= end) return start <= a && a <= end;
  return a >= start || a <= end;
}

// Intersects the pick line with the ring's plane, then checks the distance from the centre and the
// angle. With radius 10 and tolerance 1, a point at (6, 8.5) in the plane lies 10.40 from the
// centre and is accepted if its angle of about 55 degrees is in the arc. A ring seen edge-on gives
// no usable intersection and is a miss.
bool XYZHandleHitsRing(const XYZHandleHit& hit, const ON_Line& pickLine) {
  if (!hit.hasRing) return false;
  const ON_3dVector n = hit.ringPlane.zaxis, d = pickLine.to - pickLine.from;
  const double nd = n * d;
  if (std::fabs(nd) <= kXYZZeroLength) return false;
  const double t = (n * (hit.ringPlane.origin - pickLine.from)) / nd;
  if (t < 0.0 || t > 1.0) return false;
  const ON_3dVector v = (pickLine.from + d * t) - hit.ringPlane.origin;
  const double x = v * hit.ringPlane.xaxis, y = v * hit.ringPlane.yaxis;
  if (std::fabs(std::sqrt(x * x + y * y) - hit.ringRadius) > hit.ringTolerance) return false;
  return IsAngleInArc(std::atan2(y, x), hit.ringStart, hit.ringEnd);
}

bool XYZHandleHitsSegment(const XYZHandleHit& hit, const ON_Line& pickLine) {
  if (!hit.hasSegment) return false;
  double s = 0, t = 0;
  if (!ClosestPointsBetweenLines(pickLine, hit.segment, s, t)) return false;
  // Both closest points must lie within their segments; a click just past the tip misses here but
  // can still fall inside the pick radius tested by HitsPoint.
  if (s < 0 || s > 1 || t < 0 || t > 1) return false;
  return pickLine.PointAt(s).DistanceTo(hit.segment.PointAt(t)) <= hit.segmentTolerance;
}

namespace {
bool HitsPoint(const XYZHandleHit& hit, const ON_Line& pickLine) {
  double t = 0;
  if (!pickLine.ClosestPointTo(hit.point, &t) || t < 0 || t > 1) return false;
  return hit.point.DistanceTo(pickLine.PointAt(t)) <= hit.pickRadius;
}
}  // namespace

// One record is tried in all three ways before the next, so an earlier handle hit by its point
// wins over a later one hit by its ring. The result points into the stored list, so copy the
// record before anything that may rebuild that list, such as a redraw.
const XYZHandleHit* HitTestXYZHandles(unsigned int viewportSerial, const ON_Line& pickLine) {
  for (const XYZHandleHit& hit : GetXYZHandleHits(viewportSerial))
    if (XYZHandleHitsRing(hit, pickLine) || XYZHandleHitsSegment(hit, pickLine) || HitsPoint(hit, pickLine))
      return &hit;
  return nullptr;
}

// Relies on the handle kinds being numbered in consecutive groups: kind 10, ScaleY, lies between
// ScaleX and ScaleZ and becomes a scale. The result is built in a local, so the caller's request
// stays unchanged on false.
bool BuildXYZAxisRequest(const XYZHandleHit& hit, XYZAxisRequest& request) {
  int kind;
  if (hit.kind >= MoveX && hit.kind <= MoveZ)
    kind = XYZAxisMove;
  else if (hit.kind >= ScaleX && hit.kind <= ScaleZ)
    kind = XYZAxisScale;
  else if (hit.kind >= RotateX && hit.kind <= RotateZ)
    kind = XYZAxisRotate;
  else
    return false;
  if (hit.axisIndex < 0 || hit.axisIndex > 2 || !hit.segment.IsValid()) return false;
  if (kind == XYZAxisRotate && !hit.ringPlane.IsValid()) return false;
  XYZAxisRequest r;
  r.objectId = hit.objectId;
  r.axisLine = hit.segment;
  r.axisIndex = hit.axisIndex;
  r.kind = kind;
  r.referenceLength = hit.referenceLength > 0 ? hit.referenceLength : 1.0;
  if (kind == XYZAxisRotate) {
    r.referenceRadius = hit.ringRadius > 0 ? hit.ringRadius : r.referenceLength;
    // The direction falls back from the plane's X axis to its Y axis and then to the segment, for
    // axes that cannot be unitized.
    ON_3dVector dir = hit.ringPlane.xaxis;
    if (!dir.Unitize()) {
      dir = hit.ringPlane.yaxis;
      if (!dir.Unitize()) dir = hit.segment.Direction().UnitVector();
    }
    r.referenceDirection = dir;
  }
  request = r;
  return true;
}

CXYZBasePointMouseCallback::~CXYZBasePointMouseCallback() = default;

// Leaves pressedHit and pressPoint as they are; they count only while the flags are set.
void CXYZBasePointMouseCallback::ClearPress() {
  hasPressedHit = false;
  isPressed = false;
}

void CXYZBasePointMouseCallback::OnEndMouseMove(unsigned int viewportSerial, UINT, const ON_2iPoint& point) {
  XYZDisplayState& state = GetXYZDisplayState();
  if (!state.axesVisible) {
    if (state.hoveredHandle.IsSet()) state.hoveredHandle = XYZHandleRef();
    return;
  }
  XYZHandleRef ref;
  unsigned int serial = 0;
  ON_Line line;
  if (PickLine(viewportSerial, point, serial, line))
    if (const XYZHandleHit* hit = HitTestXYZHandles(serial, line)) ref = XYZHandleRef{hit->objectId, hit->kind};
  // Redraws on a change of handle only, so moving within one handle costs no redraw. With nothing
  // under the cursor ref is unset, which removes the highlight.
  if (ref != state.hoveredHandle) {
    state.hoveredHandle = ref;
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  }
}

void CXYZBasePointMouseCallback::OnEndMouseDown(unsigned int viewportSerial, mouse_button button, UINT,
                                                const ON_2iPoint& point) {
  if (!GetXYZDisplayState().axesVisible || button != left_button) {
    ClearPress();
    return;
  }
  pressPoint = point;
  isPressed = true;
  unsigned int serial = 0;
  ON_Line line;
  if (!PickLine(viewportSerial, point, serial, line)) {
    ClearPress();
    return;
  }
  if (const XYZHandleHit* hit = HitTestXYZHandles(serial, line)) {
    hasPressedHit = true;
    // Copied, not kept as a pointer, since the viewport's list can be rebuilt before the button
    // comes up.
    pressedHit = *hit;
  } else {
    hasPressedHit = false;
  }
}

void CXYZBasePointMouseCallback::OnEndMouseUp(unsigned int viewportSerial, mouse_button button, UINT,
                                              const ON_2iPoint& point) {
  XYZDisplayState& state = GetXYZDisplayState();
  if (!state.axesVisible || button != left_button) {
    ClearPress();
    return;
  }
  unsigned int serial = 0;
  ON_Line line;
  if (!PickLine(viewportSerial, point, serial, line)) {
    ClearPress();
    return;
  }
  const XYZHandleHit* found = HitTestXYZHandles(serial, line);
  bool haveHit = found != nullptr;
  XYZHandleHit hit = found ? *found : XYZHandleHit();
  // The two quick buttons tolerate a small slip: if the release hits nothing, the pressed button
  // still counts within 9 pixels (81 is 9 squared). A slip of (5, 7) gives 74 and runs it, (7, 7)
  // gives 98 and does not.
  if (!haveHit && hasPressedHit && (pressedHit.kind == AlignZQuick || pressedHit.kind == MoveQuick) && isPressed) {
    const long dx = point.x - pressPoint.x, dy = point.y - pressPoint.y;
    if (dx * dx + dy * dy <= 81) {
      hit = pressedHit;
      haveHit = true;
    }
  }
  // Must follow the slip test, which still reads the press.
  ClearPress();

  if (!haveHit) {
    if (state.menuExpanded) CloseXYZQuickMenu();
    if (state.hoveredHandle.IsSet()) {
      state.hoveredHandle = XYZHandleRef();
      if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
    }
    return;
  }
  // The menu toggle is left out because its case below needs to know whether the menu was open,
  // and for which object.
  if (hit.kind != MenuToggle) CloseXYZQuickMenu();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const CRhinoObject* object = doc->LookupObject(hit.objectId);
  // The object may have been deleted since its handle was drawn.
  if (!object) return;
  // The old selection is dropped before the clicked object is selected, and both come before the
  // script, so the command starts with that object selected.
  doc->UnselectAll(false);
  object->Select(true, true);
  state.hoveredHandle = XYZHandleRef();
  doc->Redraw();

  switch (hit.kind) {
    case AlignZQuick: RunHandleScript(*doc, L"_-xyzR \""); break;
    case MenuToggle:
      // A second click on the same object's toggle closes the menu; a click on another object's
      // toggle moves the open menu there.
      if (state.menuExpanded && ON_UuidCompare(state.menuObjectId, hit.objectId) == 0) {
        CloseXYZQuickMenu();
      } else {
        state.menuExpanded = true;
        state.menuObjectId = hit.objectId;
      }
      doc->Redraw();
      break;
    case ThreePoint: RunHandleScript(*doc, L"_-XYZ3 \""); break;
    case MoveQuick: RunHandleScript(*doc, L"_-XYZMoveFromBasePoint \""); break;
    case ResetBasePoint: RunHandleScript(*doc, L"_-XYZResetBasePoint "); break;
    case MoveX:
    case MoveY:
    case MoveZ:
    case ScaleX:
    case ScaleY:
    case ScaleZ:
    case RotateX:
    case RotateY:
    case RotateZ: {
      XYZAxisRequest r;
      // If the request cannot be built or posted, no script runs, so the command is not started
      // without its axis.
      if (!BuildXYZAxisRequest(hit, r) || !PostXYZAxisRequest(r)) break;
      RunHandleScript(*doc, r.kind == XYZAxisMove    ? L"_-XYZMoveAlongAxis "
                            : r.kind == XYZAxisScale ? L"_-XYZScaleAlongAxis "
                                                     : L"_-XYZRotateAlongAxis ");
      break;
    }
    default: break;
  }
}
