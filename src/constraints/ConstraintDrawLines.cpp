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
  const ON_UUID target = ResolveTargetId(doc, objectId);
  if (ON_UuidIsNil(target)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(target);
  if (!object || object->IsDeleted()) return nullptr;
  if (object->IsHidden() && !IsJointPinMarker(*object)) return nullptr;
  return object;
}

ON_3dVector DrawAxisOr(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector u;
  return UnitOf(v, u) ? u : fallback;
}

struct DrawPointMemo {
  bool found = false;
  ON_3dPoint point = ON_3dPoint::UnsetPoint;
};

// Collects the segments of one document. An object's draw point is read
// once per call (chains name most objects twice) and forgotten after it.
class LineBuilder {
 public:
  LineBuilder(CRhinoDoc& doc, std::vector<ConstraintLine>& out) : m_doc(doc), m_out(out) {}

  bool Point(const ON_UUID& id, ON_3dPoint& p) {
    if (ON_UuidIsNil(id)) return false;
    if (const DrawPointMemo* known = m_points.Find(id)) {
      p = known->point;
      return known->found;
    }
    DrawPointMemo& memo = m_points[id];
    memo.found = GetDrawPoint(m_doc, id, memo.point);
    p = memo.point;
    return memo.found;
  }

  void Add(const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& colour, bool forward = true) {
    ConstraintLine line;
    line.from = from;
    line.to = to;
    line.colour = colour;
    line.forward = forward;
    m_out.push_back(line);
  }

  // The one-segment kinds: both ends or nothing.
  template <class Record>
  void Pairs(const std::vector<Record>& list, ON_UUID Record::*from, ON_UUID Record::*to, const ON_Color& colour,
             bool forward = true) {
    for (const Record& r : list) {
      ON_3dPoint a, b;
      if (r.enabled && Point(r.*from, a) && Point(r.*to, b)) Add(a, b, colour, forward);
    }
  }

  void Pistons(const std::vector<PistonConstraint>& list) {
    const ON_Color colour(255, 0, 180);
    for (const PistonConstraint& r : list) {
      ON_3dPoint crank, piston;
      ON_Xform frame;
      if (!r.enabled || !Point(r.driverId, crank) || !Point(r.followerId, piston) ||
          !GetDrawFrame(m_doc, r.driverId, frame))
        continue;
      const ON_3dPoint pin = frame * ON_3dPoint(r.crankPinLocal.x, r.crankPinLocal.y, r.crankPinLocal.z);
      Add(crank, pin, colour);
      Add(pin, piston, colour);
    }
  }

  void Link2Pins(const std::vector<Link2PinConstraint>& list) {
    for (const Link2PinConstraint& r : list) {
      ON_3dPoint shared, end, rod;
      if (!r.enabled || !Point(r.sharedPinId, shared) || !Point(r.endPinId, end) || !Point(r.rodId, rod)) continue;
      Add(shared, end, ON_Color(80, 220, 255));
      Add(shared, rod, ON_Color(0, 255, 120));
    }
  }

  void PinJoints(const std::vector<PinJointConstraint>& list) {
    for (const PinJointConstraint& r : list) {
      ON_3dPoint a, pin, b;
      if (!r.enabled || !Point(r.bodyAId, a) || !Point(r.pinMarkerId, pin) || !Point(r.bodyBId, b)) continue;
      Add(a, pin, ON_Color(180, 80, 255));
      Add(pin, b, ON_Color(255, 60, 160));
    }
  }

  // Each segment whose two ends were found; a missing one leaves the others.
  void PlanarIKs(const std::vector<PlanarIKConstraint>& list) {
    const ON_Color bone(120, 200, 255), target(255, 120, 200), pole(200, 120, 255);
    for (const PlanarIKConstraint& r : list) {
      if (!r.enabled) continue;
      ON_3dPoint root, mid, end, goal, polePoint;
      const bool hasRoot = Point(r.rootId, root), hasMid = Point(r.midId, mid), hasEnd = Point(r.endId, end);
      const bool hasGoal = Point(r.targetId, goal);
      const bool hasPole = !ON_UuidIsNil(r.poleId) && Point(r.poleId, polePoint);
      if (hasRoot && hasMid) Add(root, mid, bone);
      if (hasMid && hasEnd) Add(mid, end, bone);
      if (hasRoot && hasGoal) Add(root, goal, target);
      if (hasRoot && hasPole) Add(root, polePoint, pole);
    }
  }

  // Bones between consecutive found joints only: a missing joint breaks the chain there.
  void IKChains(const std::vector<IKChainConstraint>& list) {
    const ON_Color bone(90, 180, 255), target(255, 120, 200), pole(200, 120, 255);
    for (const IKChainConstraint& r : list) {
      if (!r.enabled || r.jointIds.size() < 2) continue;
      ON_3dPoint previous, first;
      bool hasPrevious = false;
      const bool hasFirst = Point(r.jointIds.front(), first);
      for (const ON_UUID& joint : r.jointIds) {
        ON_3dPoint p;
        if (!Point(joint, p)) {
          hasPrevious = false;
          continue;
        }
        if (hasPrevious) Add(previous, p, bone);
        previous = p;
        hasPrevious = true;
      }
      ON_3dPoint goal, polePoint;
      if (hasFirst && Point(r.targetId, goal)) Add(first, goal, target);
      if (hasFirst && !ON_UuidIsNil(r.poleId) && Point(r.poleId, polePoint)) Add(first, polePoint, pole);
    }
  }

  // Each kind's lines, in list order; Screw and Fixed records draw none.
  void Lines(const std::vector<FollowConstraint>& list) {
    Pairs(list, &FollowConstraint::driverId, &FollowConstraint::followerId, ON_Color(0, 180, 255));
  }
  void Lines(const std::vector<AttachConstraint>& list) {
    Pairs(list, &AttachConstraint::driverId, &AttachConstraint::followerId, ON_Color(180, 120, 255));
  }
  // A Look points at its follower: the segment's direction runs back from the target.
  void Lines(const std::vector<LookConstraint>& list) {
    Pairs(list, &LookConstraint::followerId, &LookConstraint::targetId, ON_Color(255, 220, 0), false);
  }
  void Lines(const std::vector<PistonConstraint>& list) { Pistons(list); }
  void Lines(const std::vector<HingeConstraint>& list) {
    Pairs(list, &HingeConstraint::driverId, &HingeConstraint::followerId, ON_Color(0, 255, 120));
  }
  void Lines(const std::vector<SliderConstraint>& list) {
    Pairs(list, &SliderConstraint::driverId, &SliderConstraint::followerId, ON_Color(200, 200, 200));
  }
  void Lines(const std::vector<Link2PinConstraint>& list) { Link2Pins(list); }
  void Lines(const std::vector<DistanceConstraint>& list) {
    Pairs(list, &DistanceConstraint::driverId, &DistanceConstraint::followerId, ON_Color(255, 140, 0));
  }
  void Lines(const std::vector<RivetConstraint>& list) {
    Pairs(list, &RivetConstraint::anchorId, &RivetConstraint::followerId, ON_Color(255, 80, 80));
  }
  void Lines(const std::vector<RailConstraint>& list) {
    Pairs(list, &RailConstraint::anchorId, &RailConstraint::followerId, ON_Color(120, 255, 255));
  }
  void Lines(const std::vector<PinJointConstraint>& list) { PinJoints(list); }
  void Lines(const std::vector<PlanarIKConstraint>& list) { PlanarIKs(list); }
  void Lines(const std::vector<IKChainConstraint>& list) { IKChains(list); }
  void Lines(const std::vector<ScrewConstraint>&) {}
  void Lines(const std::vector<FixedConstraint>&) {}

 private:
  CRhinoDoc& m_doc;
  std::vector<ConstraintLine>& m_out;
  ON_HashIndex<ON_UUID, DrawPointMemo, ON_UuidKeyTraits> m_points;
};

}  // namespace

bool IsJointPinMarker(const CRhinoObject& object) {
  ON_wString value;
  return object.Attributes().GetUserString(L"Tamsorin.JointPin", value) && value.Length() > 0;
}

bool GetDrawPoint(CRhinoDoc& doc, const ON_UUID& objectId, ON_3dPoint& point) {
  point = ON_3dPoint::UnsetPoint;
  const CRhinoObject* object = VisibleDrawObject(doc, objectId);
  if (!object) return false;
  XYZFrame frame;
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
  x = DrawAxisOr(x, ON_3dVector::XAxis);
  y = DrawAxisOr(y - (y * x) * x, ON_3dVector::YAxis);
  const ON_3dVector z = DrawAxisOr(ON_CrossProduct(x, y), ON_3dVector::ZAxis);
  y = DrawAxisOr(ON_CrossProduct(z, x), ON_3dVector::YAxis);
  xform = FrameXform(frame.point, x, y, z);
  return xform.IsValid();
}

void BuildDrawLines(CRhinoDoc& doc, std::vector<ConstraintLine>& out) {
  out.clear();
  const KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  LineBuilder b(doc, out);
  state->ForEachList([&b](const auto& list) { b.Lines(list); });
}

}  // namespace KinematicConstraints
