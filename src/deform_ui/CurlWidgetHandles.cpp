/*
 * Draws the handles of the shown controllers, finds the one under the mouse and turns a drag into
 * new curl parameters. Each draw pass rebuilds the shared handle list, the mouse callback tests
 * its pick line against that list, and the hot handle it records colours the next draw. A press
 * copies the handle and opens an edit session, moves write parameters to the controller, and
 * FinishDrag closes the session and applies the result. The enable and disable functions at the
 * end own the conduit and the callback.
 */
#include "deform_ui/CurlWidgetHandles.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/ShellService.h"
#include "deform/CurlFrame.h"
#include "deform/CurlStorage.h"
#include "deform_ui/CurlControllerIndex.h"
#include "deform_ui/MorphDeformPreviewConduit.h"
#include "evaluation/CurlBindings.h"
#include "win_api.h"

namespace {

constexpr double kEps = kCurlEpsilon;
constexpr double kTwoPi = 6.283185307179586;
constexpr unsigned int kPreviewIntervalMs = 33;

const ON_Color kOrange(255, 149, 0), kBlue(0, 122, 204), kGreen(0, 180, 0), kBlack(0, 0, 0);

std::unique_ptr<CurlWidgetConduit> g_conduit;
std::unique_ptr<CurlWidgetMouseCallback> g_mouse;

// Gives null for a nil id, an unknown one or a deleted object. Callers keep ids and look the
// object up again after a change, since Rhino may replace the object behind a pointer.
const CRhinoObject* LiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* o = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return o && !o->IsDeleted() ? o : nullptr;
}

// Pixels per model unit along the frame's x axis at its origin; 0 when unknown.
double PixelsPerUnit(const ON_Xform& worldToScreen, const ON_Plane& frame) {
  ON_3dVector x = frame.xaxis;
  if (!x.Unitize()) return 0.0;
  const ON_3dPoint a = worldToScreen * frame.origin, b = worldToScreen * (frame.origin + x);
  // Falls to 0 when the axis points straight at the camera, because both points then land on the
  // same pixel. The caller has a fallback size for that. In a perspective view the scale holds
  // only near the origin.
  const double d = std::hypot(b.x - a.x, b.y - a.y);
  return std::isfinite(d) && d > kEps ? d : 0.0;
}

// Brings an angle into [0, 2 pi), so -pi/2 becomes 3 pi/2. It moves one turn per step, which suits
// angles at most a few turns away.
double Wrap(double a) {
  while (a < 0.0) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  return a;
}

bool AngleInArc(double angle, double start, double end) {
  angle = Wrap(angle);
  start = Wrap(start);
  end = Wrap(end);
  return end >= start ? angle >= start && angle <= end : angle >= start || angle <= end;
}

bool HitsPoint(const CurlWidgetHandle& h, const ON_Line& pick) {
  // Comparisons written as !(x > kEps) also turn away NaN, which x <= kEps would let through.
  if (!h.point || !h.at.IsValid() || !(h.pointRadius > kEps)) return false;
  const ON_3dVector d = pick.to - pick.from;
  const double dd = d * d;
  if (!(dd > kEps)) return false;
  // The parameter of the pick line's closest point to the handle, held to the line's two ends.
  const double t = std::clamp(((h.at - pick.from) * d) / dd, 0.0, 1.0);
  return (pick.from + t * d).DistanceTo(h.at) <= h.pointRadius;
}

bool HitsRing(const CurlWidgetHandle& h, const ON_Line& pick) {
  if (!h.ring) return false;
  const ON_3dVector d = pick.to - pick.from, n = h.plane.zaxis;
  const double nd = n * d;
  // A ring seen edge-on has no usable crossing with the pick line and cannot be hit.
  if (!(std::fabs(nd) > kEps)) return false;
  const double t = (n * (h.plane.origin - pick.from)) / nd;
  if (t < 0.0) return false;
  const ON_3dVector q = (pick.from + t * d) - h.plane.origin;
  const double x = q * h.plane.xaxis, y = q * h.plane.yaxis;
  // Only a band around the circle counts, not the disc inside it: with radius 5 and tolerance 0.2,
  // distances from 4.8 to 5.2 hit.
  if (std::fabs(std::hypot(x, y) - h.radius) > h.ringTolerance) return false;
  return AngleInArc(std::atan2(y, x), h.startAngle, h.endAngle);
}

bool HitsSegment(const CurlWidgetHandle& h, const ON_Line& pick) {
  if (!h.segment) return false;
  const ON_3dVector u = pick.to - pick.from, v = h.line.to - h.line.from, w = pick.from - h.line.from;
  const double uu = u * u, vv = v * v, uv = u * v, uw = u * w, vw = v * w;
  // Solves for the closest points of the two lines; a determinant near zero means they are
  // parallel. Take a pick from (1, 0.1, -5) to (1, 0.1, 5) and a handle from the origin to (4, 0,
  // 0): r = 0.5, q = 0.25 and the gap is 0.1.
  const double det = uu * vv - uv * uv;
  if (!(uu > kEps) || !(vv > kEps) || !(std::fabs(det) > 2.220446049250313e-16)) return false;
  const double r = (uv * vw - vv * uw) / det, q = (uu * vw - uv * uw) / det;
  // Closest points beyond either end are refused rather than clamped, so a press just past the end
  // of a line misses it.
  if (r < 0.0 || r > 1.0 || q < 0.0 || q > 1.0) return false;
  return (pick.from + r * u).DistanceTo(h.line.from + q * v) <= h.segmentTolerance;
}

CurlWidgetHandle PointHandle(const ON_UUID& id, int kind, const ON_3dPoint& at, double radius) {
  CurlWidgetHandle h;
  h.ref = {id, kind};
  h.point = true;
  h.at = at;
  h.pointRadius = radius;
  return h;
}

CurlWidgetHandle SegmentHandle(const ON_UUID& id, int kind, const ON_3dPoint& a, const ON_3dPoint& b,
                               double tolerance) {
  CurlWidgetHandle h;
  h.ref = {id, kind};
  h.segment = true;
  h.line = ON_Line(a, b);
  h.segmentTolerance = tolerance;
  return h;
}

CurlWidgetHandle RingHandle(const ON_UUID& id, int kind, const ON_Plane& plane, double radius, double tolerance) {
  CurlWidgetHandle h;
  h.ref = {id, kind};
  h.ring = true;
  h.plane = plane;
  h.radius = radius;
  h.ringTolerance = tolerance;
  h.startAngle = 0.0;
  // Stays just short of a full turn because Wrap would turn 2 pi into 0, and the arc would shrink
  // to the single angle 0.
  h.endAngle = 6.283184307179586;  // 2 pi - 1e-6
  return h;
}

// The rolling flag counts only with a domain, because rolling positions are measured back from the
// domain's end.
bool IsRolling(const CurlParams& p) { return p.Rolling && p.DomainLength > kEps; }

// The plane through the point facing the camera, or the fallback normal's plane.
bool CameraFacingPlane(const ON_3dPoint& at, const ON_3dVector& cameraZ, const ON_3dVector& fallback, ON_Plane& out) {
  ON_3dVector n = -cameraZ;
  if (!n.Unitize()) {
    n = fallback;
    if (!n.Unitize()) return false;
  }
  out = ON_Plane(at, n);
  return out.IsValid();
}

// Treats the pick as an endless line: unlike HitsRing, it also accepts a crossing behind the
// pick's start.
bool IntersectPick(const ON_Plane& plane, const ON_Line& pick, ON_3dPoint& q) {
  const ON_3dVector d = pick.to - pick.from;
  const double nd = plane.zaxis * d;
  if (!(std::fabs(nd) > kEps)) return false;
  q = pick.from + ((plane.zaxis * (plane.origin - pick.from)) / nd) * d;
  return q.IsValid();
}

bool PickLine(CRhinoView& view, const ON_2iPoint& point, ON_Line& line) {
  return view.ActiveViewport().VP().GetFrustumLine(point.x, point.y, line);
}

// The active view stands in for an unknown serial number, but it can be null as well, so callers
// must test the result.
CRhinoView* ViewOf(unsigned int serial) {
  CRhinoView* view = CRhinoView::FromRuntimeSerialNumber(serial);
  return view ? view : RhinoApp().ActiveView();
}

}  // namespace

// Filled by the display conduit and read by the mouse callback. Pointers into it last only until
// the next rebuild.
std::vector<CurlWidgetHandle>& CurlWidgetHandleList() {
  static std::vector<CurlWidgetHandle> list;
  return list;
}

CurlHandleRef& CurlWidgetHotHandle() {
  static CurlHandleRef hot;
  return hot;
}

void BuildCurlWidgetHandles(CRhinoDoc& doc, const ON_Viewport& vp, CRhinoDisplayPipeline* dp,
                            std::vector<CurlWidgetHandle>& out) {
  out.clear();
  ON_Xform worldToScreen;
  const bool haveXform = vp.GetXform(ON::world_cs, ON::screen_cs, worldToScreen);

  const CurlHandleRef hot = CurlWidgetHotHandle();
  for (const ON_UUID& id : TheCurlControllerIndex().ShownControllers(doc)) {
    const CRhinoObject* o = LiveObject(doc, id);
    if (!o || !IsCurlController(o)) continue;
    CurlParams p;
    if (!ReadCurlParamsFromObject(o, p)) continue;
    const ON_Plane F = ComputeCurlFrame(p);
    if (!F.IsValid()) continue;

    const double a = std::max(0.0, p.InnerRadius), B = std::max(a, p.OuterRadius), Lg = std::max(0.0, p.Length);
    const bool rolling = IsRolling(p);
    // With a domain of 10 and a length of 3, a rolling curl has h = 7: the tangent line runs from
    // 7 to 10 along x and the length dot sits at 7. Otherwise the line runs from 0 to 3 with the
    // dot at 3.
    const double D = rolling ? std::max(0.0, p.DomainLength) : 0.0, h = rolling ? std::max(0.0, D - Lg) : 0.0;
    const ON_3dPoint E = rolling ? p.Origin + h * F.xaxis : p.Origin;
    const ON_3dPoint G = rolling ? p.Origin + D * F.xaxis : E + Lg * F.xaxis;
    const ON_3dPoint lengthDot = rolling ? E : G;
    // The axis reaches 20 percent beyond the larger radius to each side, so its tips stay clear of
    // the rings; the floor of 0.1 keeps them apart when both radii are 0.
    const double C = std::max(1.2 * std::max(a, B), 0.1);
    const ON_3dPoint tipPlus = F.origin + C * F.zaxis, tipMinus = F.origin - C * F.zaxis;
    const double px = haveXform ? PixelsPerUnit(worldToScreen, F) : 0.0;
    // Eight pixels in model units: at 40 pixels a unit s is 0.2. The hit sizes below are multiples
    // of s, so they keep their size on screen while zooming.
    const double s = px > kEps ? 8.0 / px : 0.05 * a;

    if (dp) {
      const auto colour = [&](int kind, const ON_Color& normal) {
        return hot == CurlHandleRef{id, kind} ? kBlack : normal;
      };
      // The whole axis line turns black when either tip or the line itself is hot, while each tip
      // looks only at its own kind.
      const bool axisHot =
          ON_UuidCompare(hot.controllerId, id) == 0 &&
          (hot.kind == kCurlAxisLine || hot.kind == kCurlAxisTipPositive || hot.kind == kCurlAxisTipNegative);
      const int dot = 6;
      if (a > kEps) dp->DrawCircle(ON_Circle(F, a), colour(kCurlInnerRing, kOrange), 3);
      if (B > kEps) dp->DrawCircle(ON_Circle(F, B), colour(kCurlOuterRing, kBlue), 3);
      dp->DrawLine(tipMinus, tipPlus, axisHot ? kBlack : kOrange, 3);
      if (s > kEps) {
        dp->DrawPoint(tipPlus, dot, RPS_ROUND, colour(kCurlAxisTipPositive, kOrange));
        dp->DrawPoint(tipMinus, dot, RPS_ROUND, colour(kCurlAxisTipNegative, kOrange));
        dp->DrawPoint(F.origin, dot, RPS_ROUND, colour(kCurlOriginPoint, kOrange));
      }
      dp->DrawLine(E, G, colour(kCurlTangentLine, kGreen), 3);
      if (s > kEps) dp->DrawPoint(lengthDot, dot, RPS_ROUND, colour(kCurlLengthPoint, kGreen));
    }

    // The order sets the priority, since HitTestCurlHandles takes the first match. Points come
    // before lines and rings, so a tip wins over the axis line running through it, and the inner
    // ring wins where both rings coincide.
    out.push_back(PointHandle(id, kCurlAxisTipPositive, tipPlus, 1.35 * s));
    out.push_back(PointHandle(id, kCurlAxisTipNegative, tipMinus, 1.35 * s));
    out.push_back(PointHandle(id, kCurlOriginPoint, F.origin, 2.6 * s));
    out.push_back(PointHandle(id, kCurlLengthPoint, lengthDot, 1.2 * s));
    out.push_back(SegmentHandle(id, kCurlAxisLine, tipMinus, tipPlus, 1.05 * s));
    out.push_back(RingHandle(id, kCurlInnerRing, F, a, s));
    out.push_back(RingHandle(id, kCurlOuterRing, F, B, s));
    if (rolling) {
      // Only the stretch next to the length dot can be grabbed, never more than the line itself.
      // With radius 2, s = 0.2 and a line of 10, K is max(2.4, 1.2) = 2.4; a line of 1 cuts it to
      // 1.
      const double K = std::clamp(std::max(1.2 * std::max(a, B), 6.0 * s), 0.0, G.DistanceTo(E));
      out.push_back(SegmentHandle(id, kCurlTangentLine, E, E + K * F.xaxis, s));
    } else {
      out.push_back(SegmentHandle(id, kCurlTangentLine, E, G, s));
    }
  }
}

const CurlWidgetHandle* HitTestCurlHandles(const std::vector<CurlWidgetHandle>& handles, const ON_Line& pickLine) {
  for (const CurlWidgetHandle& h : handles)
    if (HitsPoint(h, pickLine) || HitsRing(h, pickLine) || HitsSegment(h, pickLine)) return &h;
  return nullptr;
}

bool DragCurlParams(const CurlWidgetHandle& handle, const CurlParams& dragStart, const ON_Plane& constructionPlane,
                    const ON_3dVector& cameraZ, const ON_Line& pickLine, CurlParams& current) {
  // Works on a copy. The caller's parameters change only through accept, so a false return leaves
  // them as they were.
  CurlParams p = current;
  const ON_Plane F = ComputeCurlFrame(p);
  if (!F.IsValid()) return false;
  const int kind = handle.ref.kind;
  ON_Plane plane = F;
  if (kind == kCurlOriginPoint) {
    // The origin moves in a plane parallel to the construction plane but through its place at the
    // press, so it keeps its height above that plane. The curl frames are used when that plane is
    // not valid.
    plane = constructionPlane;
    plane.origin = dragStart.Origin;
    plane.UpdateEquation();
    if (!plane.IsValid()) plane = ComputeCurlFrame(dragStart);
    if (!plane.IsValid()) plane = F;
  }
  const ON_3dVector d = pickLine.to - pickLine.from;
  // When the view looks along the plane, the pick line never meets it properly; a plane facing the
  // camera takes its place.
  if (!(std::fabs(plane.zaxis * d) > kEps)) {
    if (!CameraFacingPlane(dragStart.Origin, cameraZ, F.zaxis, plane)) return false;
    if (!(std::fabs(plane.zaxis * d) > kEps)) return false;
  }
  ON_3dPoint Q;
  if (!IntersectPick(plane, pickLine, Q)) return false;
  const auto accept = [&] {
    if (!p.IsValid()) return false;
    current = p;
    return true;
  };
  if (kind == kCurlOriginPoint) {
    if (Q.DistanceTo(p.Origin) > 1e-9) p.Origin = Q;
    return accept();
  }
  const ON_3dVector fromCentre = Q - F.origin;
  // Only the parts along the frame's x and y count, so the radius also makes sense when Q came
  // from the camera-facing plane.
  const double r = std::hypot(fromCentre * F.xaxis, fromCentre * F.yaxis);
  switch (kind) {
    case kCurlInnerRing:
      // The inner ring pushes the outer one along, while the outer one stops at the inner. From 2
      // and 3, dragging the inner to 5 gives 5 and 5; dragging the outer to 1 gives 2 and 2.
      p.InnerRadius = std::max(0.01, r);
      if (p.InnerRadius > p.OuterRadius) p.OuterRadius = p.InnerRadius;
      return accept();
    case kCurlOuterRing: p.OuterRadius = std::max(p.InnerRadius, r); return accept();
    case kCurlTangentLine:
    case kCurlLengthPoint:
      if (IsRolling(p)) {
        const ON_Plane start = ComputeCurlFrame(dragStart);
        if (!start.IsValid()) return false;
        // S is the distance from the origin to the dot, and the length is what remains of the
        // domain: with a domain of 10 and S = 7 the length is 3, the reverse of how the dot was
        // placed.
        const double S = std::clamp((Q - p.Origin) * start.xaxis, 0.0, p.DomainLength);
        p.Length = std::clamp(p.DomainLength - S, 0.0, p.DomainLength);
      } else {
        const double u = (Q - p.Origin) * F.xaxis;
        // With a domain the length may go down to 0 and up to the domain's end; without one it
        // stays at 0.01 or more and has no upper limit.
        p.Length = p.DomainLength > kEps ? std::clamp(u, 0.0, p.DomainLength) : std::max(0.01, u);
      }
      return accept();
    default: return false;
  }
}

// ---- conduits ----

bool CurlWidgetConduit::ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool&) {
  if (channel != SC_POSTDRAWOBJECTS) return true;
  CRhinoDoc* doc = dp.GetRhinoDoc();
  if (!doc) return true;
  BuildCurlWidgetHandles(*doc, dp.VP(), &dp, CurlWidgetHandleList());
  return true;
}

// ---- mouse ----

void CurlWidgetMouseCallback::OnEndMouseMove(unsigned int viewSerial, UINT, const ON_2iPoint& point) {
  CRhinoView* view = ViewOf(viewSerial);
  if (!view) return;
  ON_Line pick;
  if (!PickLine(*view, point, pick)) return;
  // Hovering is not tested during a drag, so the grabbed handle stays highlighted even when the
  // mouse runs ahead of it.
  if (m_dragging) {
    if (m_handle.ref.IsValid()) Drag(*view, pick);
    return;
  }
  const CurlWidgetHandle* hit = HitTestCurlHandles(CurlWidgetHandleList(), pick);
  const CurlHandleRef ref = hit ? hit->ref : CurlHandleRef();
  // Redrawing only on a change keeps plain mouse moves from repainting the document each time.
  if (ref == CurlWidgetHotHandle()) return;
  CurlWidgetHotHandle() = ref;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
}

void CurlWidgetMouseCallback::OnEndMouseDown(unsigned int viewSerial, mouse_button button, UINT,
                                             const ON_2iPoint& point) {
  if (button != left_button) return;
  FinishDrag();  // a press while dragging means the release was never heard
  CRhinoView* view = ViewOf(viewSerial);
  ON_Line pick;
  if (!view || !PickLine(*view, point, pick)) return;
  const std::vector<CurlWidgetHandle>& list = CurlWidgetHandleList();
  const CurlWidgetHandle* hit = HitTestCurlHandles(list, pick);
  // A press that just misses still takes the highlighted handle, so what the user sees marked is
  // what gets grabbed.
  if (!hit && CurlWidgetHotHandle().IsValid())
    for (const CurlWidgetHandle& h : list)
      if (h.ref == CurlWidgetHotHandle()) {
        hit = &h;
        break;
      }
  if (!hit || !hit->ref.IsValid()) return;
  const CurlWidgetHandle handle = *hit;  // every redraw rebuilds the list
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const ON_UUID id = handle.ref.controllerId;
  const CRhinoObject* controller = LiveObject(*doc, id);
  if (!controller) return;
  if (handle.ref.kind == kCurlAxisTipNegative && controller->IsHidden()) {
    doc->ShowObject(CRhinoObjRef(id), true);
    // Looked up again because showing the object may have replaced it.
    controller = LiveObject(*doc, id);
    if (!controller) return;
  }
  if (!controller->IsSelected()) controller->Select(true, true);

  // Neither tip starts a drag: both branches return before m_dragging is set. The id is handed
  // over first so that it is in place when the command runs.
  if (handle.ref.kind == kCurlAxisTipPositive) {
    Shell().SetPendingCurlController(id);
    RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_-Curl1ReAxis _Enter", 0);
    doc->Redraw();
    return;
  }
  CurlParams p;
  if (handle.ref.kind == kCurlAxisTipNegative) {
    if (ReadCurlParamsFromObject(controller, p)) WriteCurlParams(*doc, id, p);
    doc->Redraw();
    return;
  }
  if (!ReadCurlParamsFromObject(controller, p)) return;
  CurlWidgetHotHandle() = handle.ref;
  doc->Redraw();
  m_handle = handle;
  // DragCurlParams has no case for the axis line, so dragging it moves the origin. The hot handle
  // keeps the line's own kind, and the line stays highlighted.
  if (m_handle.ref.kind == kCurlAxisLine) m_handle.ref.kind = kCurlOriginPoint;
  m_start = p;
  m_dragging = true;
  m_docSerial = doc->RuntimeSerialNumber();
  m_lastUpdateTick = 0;
  // An undo record is opened only when none is active. Serial 0 means that there is none of our
  // own, and FinishDrag then ends nothing.
  m_undoSerial = doc->UndoRecordingIsActive() ? 0 : doc->BeginUndoRecordEx(L"Curl1 Widget Drag");
  if (AnimationManager* manager = GetTrackAnimationManager()) BeginCurlEdit(*manager, *doc, id);
}

void CurlWidgetMouseCallback::Drag(CRhinoView& view, const ON_Line& pick) {
  // Found again by serial number, since the document may have closed after the press.
  CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(m_docSerial);
  AnimationManager* manager = GetTrackAnimationManager();
  const ON_UUID id = m_handle.ref.controllerId;
  if (!doc || !manager || ON_UuidIsNil(id)) return;
  const CRhinoObject* controller = LiveObject(*doc, id);
  if (!controller) return;
  CurlParams p;
  if (!ReadCurlParamsFromObject(controller, p)) p = m_start;
  const CRhinoViewport& vp = view.ActiveViewport();
  if (!DragCurlParams(m_handle, m_start, vp.ConstructionPlane(), vp.VP().CameraZ(), pick, p)) return;
  if (!WriteCurlParams(*doc, id, p)) return;
  const unsigned int now = GetTickCount();
  // Each accepted move has already been written above; only the preview and redraw are limited.
  // Tick 0 lets the first move through at once, and a last move skipped here is made up for when
  // FinishDrag applies the controller.
  if (m_lastUpdateTick == 0 || now - m_lastUpdateTick >= kPreviewIntervalMs) {
    m_lastUpdateTick = now;
    UpdateCurlEdit(*manager, *doc, id);
    view.Redraw();
  }
}

void CurlWidgetMouseCallback::OnEndMouseUp(unsigned int, mouse_button button, UINT, const ON_2iPoint&) {
  if (button == left_button) FinishDrag();
}

// Also called by a new press, by DisableCurlWidget and by the destructor. Without a drag under way
// doc stays null and only the fields are reset, so repeated calls do nothing more.
void CurlWidgetMouseCallback::FinishDrag() {
  CRhinoDoc* doc = m_dragging ? CRhinoDoc::FromRuntimeSerialNumber(m_docSerial) : nullptr;
  const ON_UUID id = m_handle.ref.controllerId;
  if (doc && !ON_UuidIsNil(id)) {
    if (AnimationManager* manager = GetTrackAnimationManager()) {
      // The edit session ends before the final apply, and the undo record closes after both, so
      // that what the apply changes still falls inside the record.
      manager->EndCurlEdit();
      ApplyCurlController(*manager, *doc, id);
    }
    doc->SetModifiedFlag(true);
    if (m_undoSerial != 0) doc->EndUndoRecord(m_undoSerial);
    doc->Redraw();
  } else if (m_dragging) {
    // The document of the press is gone, and its undo record with it; the
    // edit session must not outlive the drag.
    if (AnimationManager* manager = GetTrackAnimationManager()) manager->EndCurlEdit();
  }
  m_dragging = false;
  m_handle = CurlWidgetHandle();
  m_docSerial = 0;
  m_undoSerial = 0;
}

// Covers a callback destroyed in the middle of a drag; after DisableCurlWidget there is nothing
// left to finish.
CurlWidgetMouseCallback::~CurlWidgetMouseCallback() { FinishDrag(); }

// ---- the switch ----

void EnableCurlWidget() {
  // Calling this again creates no second conduit or callback, and Watch ignores a state it already
  // has.
  if (!g_conduit) {
    g_conduit = std::make_unique<CurlWidgetConduit>();
    g_conduit->Enable();
  }
  EnableMorphDeformPreview();
  if (!g_mouse) {
    g_mouse = std::make_unique<CurlWidgetMouseCallback>();
    g_mouse->Enable(true);
  }
  TheCurlControllerIndex().Watch(true);
}

void DisableCurlWidget() {
  // The mouse goes first: a running drag is finished while the preview and conduit still exist,
  // and no later move can read the list that is cleared below.
  if (g_mouse) {
    g_mouse->FinishDrag();
    g_mouse->Enable(false);
    g_mouse.reset();
  }
  DisableMorphDeformPreview();
  if (g_conduit) {
    g_conduit->Disable();
    g_conduit.reset();
  }
  TheCurlControllerIndex().Watch(false);
  CurlWidgetHandleList().clear();
  CurlWidgetHotHandle() = CurlHandleRef();
}

bool IsCurlWidgetEnabled() { return g_conduit != nullptr; }
