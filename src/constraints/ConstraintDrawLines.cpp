// Guide lines per record kind; the colours tell the kind and, where a record
// gives several segments, the role.
#include "constraints/ConstraintDrawLines.h"

#include "constraints/ApplyPass.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "on_uuid_index.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace KinematicConstraints {

namespace {

// The live object whose position shows the id, or null.
const CRhinoObject* VisibleDrawObject(CRhinoDoc& doc, const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId)) return nullptr;
  // The object that shows a pose may have another id than the one the record names, so the lookup
  // uses the resolved id, which can itself be nil.
  const ON_UUID target = ResolveTargetId(doc, objectId);
  if (ON_UuidIsNil(target)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(target);
  if (!object || object->IsDeleted()) return nullptr;
  // The marker's user string is read only for hidden objects; a visible one passes without that
  // check.
  if (object->IsHidden() && !IsJointPinMarker(*object)) return nullptr;
  return object;
}

// The fallback is returned as it stands, so callers must pass a unit vector.
ON_3dVector DrawAxisOr(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector u;
  return UnitOf(v, u) ? u : fallback;
}

}  // namespace

namespace {
// A failed lookup is remembered too, with found false, so a missing object named by many records
// is searched for once.
struct DrawPointMemo {
  bool found = false;
  ON_3dPoint point = ON_3dPoint::UnsetPoint;
};
}  // namespace

struct ConstraintLineBuilder::PointMemos : ON_HashIndex<ON_UUID, DrawPointMemo, ON_UuidKeyTraits> {};

// Keeps references to the document and the output list, so both must outlive the builder. Segments
// are appended; clearing the list is left to the caller.
ConstraintLineBuilder::ConstraintLineBuilder(CRhinoDoc& doc, std::vector<ConstraintLine>& out)
    : m_doc(doc), m_out(out), m_points(std::make_unique<PointMemos>()) {}
// Defined here, where PointMemos is complete: the unique_ptr cannot delete a type that is only
// declared in the header.
ConstraintLineBuilder::~ConstraintLineBuilder() = default;

bool ConstraintLineBuilder::Point(const ON_UUID& id, ON_3dPoint& p) {
  if (ON_UuidIsNil(id)) return false;
  if (const DrawPointMemo* known = m_points->Find(id)) {
    p = known->point;
    return known->found;
  }
  // The entry is inserted before it is filled. The reference stays good because GetDrawPoint adds
  // nothing to this table.
  DrawPointMemo& memo = (*m_points)[id];
  memo.found = GetDrawPoint(m_doc, id, memo.point);
  p = memo.point;
  return memo.found;
}

void ConstraintLineBuilder::Add(const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& colour, bool forward) {
  ConstraintLine line;
  line.from = from;
  line.to = to;
  line.colour = colour;
  line.forward = forward;
  m_out.push_back(line);
}

void ConstraintLineBuilder::Pair(bool enabled, const ON_UUID& from, const ON_UUID& to, const ON_Color& colour,
                                 bool forward) {
  ON_3dPoint a, b;
  // Evaluation stops at the first failure, so a disabled record costs no lookup and a missing
  // first end skips the second.
  if (enabled && Point(from, a) && Point(to, b)) Add(a, b, colour, forward);
}

// ---- each kind's lines ----

void FollowKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.driverId, r.followerId, ON_Color(0, 180, 255));
}
void AttachKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.driverId, r.followerId, ON_Color(180, 120, 255));
}
// A Look points at its follower: the segment's direction runs back from the target.
void LookKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.followerId, r.targetId, ON_Color(255, 220, 0), false);
}
void PistonKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  const ON_Color colour(255, 0, 180);
  ON_3dPoint crank, piston;
  ON_Xform frame;
  // The crank needs a real base point here: Point would accept its bounding-box centre, but
  // GetDrawFrame has no such fallback, and the pin cannot be placed without the frame.
  if (!r.enabled || !b.Point(r.driverId, crank) || !b.Point(r.followerId, piston) ||
      !GetDrawFrame(b.Doc(), r.driverId, frame))
    return;
  // The pin is stored in the crank's frame and carried to world space on each call, so it turns
  // with the crank. With the frame at (10,0,0) on world axes, a local pin (0,5,0) lands at
  // (10,5,0).
  const ON_3dPoint pin = frame * ON_3dPoint(r.crankPinLocal.x, r.crankPinLocal.y, r.crankPinLocal.z);
  b.Add(crank, pin, colour);
  b.Add(pin, piston, colour);
}
void HingeKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.driverId, r.followerId, ON_Color(0, 255, 120));
}
void SliderKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.driverId, r.followerId, ON_Color(200, 200, 200));
}
// Draws nothing, but the hook must exist because BuildDrawLines calls Lines for the records of
// every list.
void ScrewKind::Lines(ConstraintLineBuilder&, const Record&) {}
void Link2PinKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  ON_3dPoint shared, end, rod;
  // All three points are required: without the rod's own point even the segment between the pins
  // is left out.
  if (!r.enabled || !b.Point(r.sharedPinId, shared) || !b.Point(r.endPinId, end) || !b.Point(r.rodId, rod)) return;
  b.Add(shared, end, ON_Color(80, 220, 255));
  b.Add(shared, rod, ON_Color(0, 255, 120));
}
void DistanceKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.driverId, r.followerId, ON_Color(255, 140, 0));
}
void FixedKind::Lines(ConstraintLineBuilder&, const Record&) {}
void RivetKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.anchorId, r.followerId, ON_Color(255, 80, 80));
}
void RailKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  b.Pair(r.enabled, r.anchorId, r.followerId, ON_Color(120, 255, 255));
}
void PinJointKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  ON_3dPoint a, pin, body;
  if (!r.enabled || !b.Point(r.bodyAId, a) || !b.Point(r.pinMarkerId, pin) || !b.Point(r.bodyBId, body)) return;
  b.Add(a, pin, ON_Color(180, 80, 255));
  b.Add(pin, body, ON_Color(255, 60, 160));
}
// Each segment whose two ends were found; a missing one leaves the others.
void PlanarIKKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  const ON_Color bone(120, 200, 255), target(255, 120, 200), pole(200, 120, 255);
  if (!r.enabled) return;
  ON_3dPoint root, mid, end, goal, polePoint;
  const bool hasRoot = b.Point(r.rootId, root), hasMid = b.Point(r.midId, mid), hasEnd = b.Point(r.endId, end);
  const bool hasGoal = b.Point(r.targetId, goal);
  const bool hasPole = !ON_UuidIsNil(r.poleId) && b.Point(r.poleId, polePoint);
  if (hasRoot && hasMid) b.Add(root, mid, bone);
  if (hasMid && hasEnd) b.Add(mid, end, bone);
  if (hasRoot && hasGoal) b.Add(root, goal, target);
  if (hasRoot && hasPole) b.Add(root, polePoint, pole);
}
// Bones between consecutive found joints only: a missing joint breaks the chain there.
void IKChainKind::Lines(ConstraintLineBuilder& b, const Record& r) {
  const ON_Color bone(90, 180, 255), target(255, 120, 200), pole(200, 120, 255);
  if (!r.enabled || r.jointIds.size() < 2) return;
  ON_3dPoint previous, first;
  bool hasPrevious = false;
  // Kept apart from the walk below, since the goal and pole lines start at the first joint. If
  // that joint is missing both lines are dropped, while bones further along are still drawn.
  const bool hasFirst = b.Point(r.jointIds.front(), first);
  for (const ON_UUID& joint : r.jointIds) {
    ON_3dPoint p;
    if (!b.Point(joint, p)) {
      // Forgetting the previous joint stops a bone from bridging the gap. For joints A, B, C, D, E
      // with C missing, A-B and D-E are drawn and B-D is not.
      hasPrevious = false;
      continue;
    }
    if (hasPrevious) b.Add(previous, p, bone);
    previous = p;
    hasPrevious = true;
  }
  ON_3dPoint goal, polePoint;
  if (hasFirst && b.Point(r.targetId, goal)) b.Add(first, goal, target);
  if (hasFirst && !ON_UuidIsNil(r.poleId) && b.Point(r.poleId, polePoint)) b.Add(first, polePoint, pole);
}

bool IsJointPinMarker(const CRhinoObject& object) {
  ON_wString value;
  return object.Attributes().GetUserString(L"Tamsorin.JointPin", value) && value.Length() > 0;
}

bool GetDrawPoint(CRhinoDoc& doc, const ON_UUID& objectId, ON_3dPoint& point) {
  point = ON_3dPoint::UnsetPoint;
  const CRhinoObject* object = VisibleDrawObject(doc, objectId);
  if (!object) return false;
  XYZFrame frame;
  // A base point that is absent or invalid is no failure here; the bounding box is tried next.
  if (BasePointInterop::GetFrame(object, frame) && frame.hasPoint && frame.point.IsValid()) {
    point = frame.point;
    return true;
  }
  const ON_BoundingBox box = object->BoundingBox();
  if (!box.IsValid()) return false;
  point = box.Center();
  return point.IsValid();
}

bool GetDrawFrame(CRhinoDoc& doc, const ON_UUID& objectId, ON_Xform& xform) {
  xform = ON_Xform::IdentityTransformation;
  const CRhinoObject* object = VisibleDrawObject(doc, objectId);
  XYZFrame frame;
  if (!object || !BasePointInterop::GetFrame(object, frame) || !frame.hasPoint || !frame.point.IsValid()) return false;
  ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis;
  if (frame.hasFrame) {
    x = frame.frame.xaxis;
    y = frame.frame.yaxis;
  }
  // x keeps its direction and must be unit length before the next line, which takes out of y its
  // part along x. For x (2,0,0) and y (1,3,0), x becomes (1,0,0), y * x is 1, and y becomes
  // (0,3,0), then (0,1,0).
  x = DrawAxisOr(x, ON_3dVector::XAxis);
  y = DrawAxisOr(y - (y * x) * x, ON_3dVector::YAxis);
  const ON_3dVector z = DrawAxisOr(ON_CrossProduct(x, y), ON_3dVector::ZAxis);
  // Recomputed because a fallback y need not be at right angles to x. If x and y both lie along
  // world Y, y falls back to (0,1,0), the cross product vanishes and z becomes (0,0,1); z cross x
  // then gives y as (-1,0,0), again a right-handed frame.
  y = DrawAxisOr(ON_CrossProduct(z, x), ON_3dVector::YAxis);
  xform = FrameXform(frame.point, x, y, z);
  return xform.IsValid();
}

void BuildDrawLines(CRhinoDoc& doc, std::vector<ConstraintLine>& out) {
  // Cleared before the state is looked up, so a document without constraints gives an empty list
  // and not the lines of an earlier call.
  out.clear();
  const KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  // One builder serves all lists, so a draw point found for one kind is reused by the others. It
  // lives for this call only, which keeps moved objects from showing old points.
  ConstraintLineBuilder b(doc, out);
  state->ForEachList([&b](const auto& list) {
    // The record's type selects its kind at compile time, so a new kind needs its own Lines hook
    // before this builds. The enabled flag is tested inside the hooks, not here.
    for (const auto& record : list) KindOfRecord<std::decay_t<decltype(record)>>::Lines(b, record);
  });
}

}  // namespace KinematicConstraints
