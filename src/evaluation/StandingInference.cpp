/*
 * Works out which pose an object stands in relative to its track's rest, when the recorded pose is
 * absent or no longer fits the object. Poses here map rest to present, so a pose times the rest
 * pivot is where the object carries that pivot. InferPreviousTransform gathers witnesses (the base
 * point in attributes and user data, the box centre, the rest snapshot, a block instance's
 * placement), tests the recorded pose against them and writes a new one when they disagree.
 * Smaller functions supply those witnesses and poses. The last two find an affine change by
 * comparing the points of two shapes.
 */
#include "evaluation/StandingInference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/StandingRecord.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {
bool WitnessHasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }
bool WitnessHasPlane(const XYZFrame& f) { return f.hasFrame && f.frame.IsValid(); }

ON_3dPoint WitnessCentre(const CRhinoObject& o) {
  const ON_BoundingBox box = o.BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

// NaN stands for no measure: an ordered comparison with it is false, and callers test isfinite
// before they let a distance decide.
double WitnessDistance(const ON_3dPoint& a, const ON_3dPoint& b) {
  return (a.IsValid() && b.IsValid()) ? a.DistanceTo(b) : std::numeric_limits<double>::quiet_NaN();
}

ON_Xform Shift(const ON_3dVector& v) { return ON_Xform::TranslationTransformation(v); }

// The turn carrying `from`'s axes onto `to`'s, about `pivot` (the identity
// where the planes give no rotation).
ON_Xform PlaneTurnAbout(const ON_Plane& from, const ON_Plane& to, const ON_3dPoint& pivot) {
  ON_Quaternion q;
  if (!q.SetRotation(from, to) || !q.Unitize()) q = ON_Quaternion::Identity;
  ON_Xform R;
  if (!q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  // Read from the right: pivot to the origin, turn, and back. With the pivot at (1, 0, 0) and a
  // quarter turn about z, (2, 0, 0) goes to (1, 0, 0), then (0, 1, 0), and ends at (1, 1, 0).
  return Shift(pivot - ON_3dPoint::Origin) * R * Shift(ON_3dPoint::Origin - pivot);
}
}  // namespace

// ---- the record ----

bool UserDataFrameIsCurrent(const StandingRecord& standing, const ON_UUID& id, const XYZFrame& attributes,
                            const XYZFrame& userData, const XYZFrame* lastAttributes, const XYZFrame* lastUserData,
                            double tolerance) {
  // An edit of the frame since the last pass settles for the attributes' copy, and is asked before
  // the user's change, which settles for the user data.
  if (standing.FrameEditedSinceLastPass(id)) return false;
  if (standing.UserChangeOf(id)) return true;
  const auto changed = [&](const XYZFrame& now, const XYZFrame* last) {
    return last && WitnessHasPoint(*last) && XYZFramesDiverge(now, *last, tolerance, 1e-6);
  };
  // The user data wins here only when it alone moved since the last pass. When both moved, neither
  // did, or no earlier user data with a point is known, the attributes' copy is taken.
  return changed(userData, lastUserData) && !changed(attributes, lastAttributes);
}

// Chooses between a group member's two base points. After the two recorded facts, the one nearer
// the member's box centre wins, then the one nearer the group pivot, with ties left to the
// attributes. Attributes 5 away and user data 2 away give the user data; 2 and 2.0005 at a
// tolerance of 0.001 go on to the group pivot.
bool MemberUserDataFrameIsCurrent(const StandingRecord& standing, const ON_UUID& id, const ON_3dPoint& attributes,
                                  const ON_3dPoint& userData, const ON_3dPoint& boxCentre, const ON_3dPoint& groupPivot,
                                  double tolerance) {
  if (standing.FrameEditedSinceLastPass(id)) return false;
  if (standing.UserChangeOf(id)) return true;
  if (boxCentre.IsValid()) {
    const double toAttributes = attributes.DistanceTo(boxCentre), toUserData = userData.DistanceTo(boxCentre);
    if (toAttributes > toUserData + tolerance) return true;
    if (toUserData > toAttributes + tolerance) return false;
  }
  return attributes.DistanceTo(groupPivot) > userData.DistanceTo(groupPivot) + tolerance;
}

// Not finer than 0.001: a document tolerance of 0.0001 gives 0.001, one of 0.01 stays 0.01.
double StandingTolerance(const CRhinoDoc& doc) { return std::fmax(0.001, doc.AbsoluteTolerance()); }

// The user's change is applied on top of the recorded pose, so it multiplies from the left: a pose
// of +10 in x and a change of +3 put a rest point at 0 on 13. The optional change output is null
// when the record holds none.
ON_Xform RecordedStanding(const StandingRecord& standing, const ON_UUID& id, const ON_Xform& recorded,
                          const UserChange** change) {
  const UserChange* u = standing.UserChangeOf(id);
  if (change) *change = u;
  return u ? u->xform * recorded : recorded;
}

namespace {
// The pose carries the rest pivot `pivot` within `tolerance` of `at`; false
// when any of them is not valid.
bool PosePutsPivotAt(const ON_Xform& pose, const ON_3dPoint& pivot, const ON_3dPoint& at, double tolerance) {
  // Just the pivot is tested, so a pose that is wrong by a turn about the pivot passes; block
  // instances are therefore probed at a second point in InferPreviousTransform.
  if (!pose.IsValid() || !pivot.IsValid() || !at.IsValid()) return false;
  const ON_3dPoint carried = pose * pivot;
  return carried.IsValid() && carried.DistanceTo(at) <= tolerance;
}
}  // namespace

// A motion bake's track: its Position keys carry the object as offsets from
// the rest place its pivot marks, and the base point the bake made witnesses
// where the object stands. A document saved with the body moved off its rest
// opens with the body there, so the first pass must know it is not at rest.
// The kind's row says which tracks are such bakes (gravity tracks by kind;
// the chain and push bakes write their Position keys into the object's
// Keyframe track, and nothing else does).
namespace {
bool PlacedByBakedOffsets(const AnimationTrack& track) {
  const TrackKindRow* row = FindTrackKind(track.GetKind());
  const TrackBakedOffsets baked = row ? row->bakedOffsets : TrackBakedOffsets::Never;
  // The row alone answers for kinds that are such bakes in every case or in none; the keys are
  // searched for the one setting that depends on them.
  if (baked != TrackBakedOffsets::WithPositionKeys) return baked == TrackBakedOffsets::Always;
  const std::vector<AnimationKeyframe>& keys = track.Keyframes();
  return std::any_of(keys.begin(), keys.end(),
                     [](const AnimationKeyframe& k) { return k.GetKeyType() == KeyframeType::Position; });
}
}  // namespace

namespace {
void QuatGroupLine(bool groupDebug, const ON_wString& text) {
  if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", text.Array());
  if (groupDebug) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"%ls", text.Array());
  }
}

ON_Quaternion FrameRotation(const XYZFrame& cur, const AnimationTrack& track) {
  if (!WitnessHasPlane(cur)) return ON_Quaternion::Identity;
  // Takes the rest turn off, then puts the present one on: with the rest at 30 degrees about z and
  // the frame at 75, the result is 45.
  ON_Quaternion q = QuaternionFromFrame(cur.frame) * QuaternionFromFrame(track.GetEffectiveFrame()).Conjugate();
  return q.Unitize() ? q : ON_Quaternion::Identity;
}

ON_3dVector FrameScale(const XYZFrame& cur, const AnimationTrack& track) {
  // Scale can be read only with extents on both sides; if the frame or the track has none, the
  // answer is one on each axis and not a guess.
  if (!cur.hasExtents || !cur.extents.IsValid() || !track.HasScale()) return ON_3dVector(1, 1, 1);
  const ON_3dVector s = track.GetScale();
  return ON_3dVector(SafeExtentRatio(cur.extents.x, s.x), SafeExtentRatio(cur.extents.y, s.y),
                     SafeExtentRatio(cur.extents.z, s.z));
}

// Moves U to the origin, scales, turns, and moves to the target, so U lands there whatever the
// turn and scale. With U = (1, 0, 0), a target of (5, 0, 0), no turn and a scale of 2, the point
// (2, 0, 0) becomes (1, 0, 0), then (2, 0, 0), then (7, 0, 0).
ON_Xform PoseAt(const ON_3dPoint& at, const ON_Quaternion& q, const ON_3dVector& s, const ON_3dPoint& U) {
  ON_Xform R;
  if (!q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  return ON_Xform::TranslationTransformation(at - ON_3dPoint::Origin) * R *
         ON_Xform::DiagonalTransformation(s.x, s.y, s.z) * ON_Xform::TranslationTransformation(ON_3dPoint::Origin - U);
}

bool IsPureTranslation(const ON_Quaternion& q, const ON_3dVector& s) {
  // A quaternion and its negative are the same turn, so a real part of -1 counts as no turn too.
  const bool rotIdentity = std::fabs(std::fabs(q.a) - 1.0) <= 1e-6 && std::fabs(q.b) <= 1e-6 &&
                           std::fabs(q.c) <= 1e-6 && std::fabs(q.d) <= 1e-6;
  return rotIdentity && std::fabs(s.x - 1) <= 1e-6 && std::fabs(s.y - 1) <= 1e-6 && std::fabs(s.z - 1) <= 1e-6;
}

// The first point of each kind of geometry that a snapshot can be anchored on.
bool FirstPoint(const ON_Geometry* g, int kind, ON_3dPoint& p) {
  if (!g) return false;
  // The numbers follow the order of the snapshot array in SnapshotPoseFromFrame: mesh, B-rep,
  // curve, surface, SubD. A change to one order needs the same change in the other.
  switch (kind) {
    case 0:
      if (const ON_Mesh* m = ON_Mesh::Cast(g); m && m->VertexCount() > 0)
        p = m->m_V[0];
      else
        return false;
      break;
    case 1:
      if (const ON_Brep* b = ON_Brep::Cast(g); b && b->FaceCount() > 0) {
        const ON_NurbsSurface& s = b->m_F[0];
        p = s.PointAt(s.Domain(0).Min(), s.Domain(1).Min());
      } else {
        return false;
      }
      break;
    case 2:
      if (const ON_Curve* c = ON_Curve::Cast(g))
        p = c->PointAtStart();
      else
        return false;
      break;
    case 3:
      if (const ON_Surface* s = ON_Surface::Cast(g))
        p = s->PointAt(s->Domain(0).Min(), s->Domain(1).Min());
      else
        return false;
      break;
    default:
      if (const ON_SubD* d = ON_SubD::Cast(g); d && d->VertexCount() > 0) {
        if (!d->GetVertexPoint(d->VertexIds().front(), p)) return false;
      } else {
        return false;
      }
  }
  return p.IsValid();
}
// Rest to current: the turn of the frame (when it has one) about the pivot,
// then the shift that puts the snapshot's first point on the object's. Not
// anchored: false, with the shift taken from the frame's point when known.
bool SnapshotPoseFromFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                           const ON_3dPoint& pivot, const XYZFrame* f, ON_Xform& out) {
  const bool haveFrame = f && f->hasPoint && f->point.IsValid();
  ON_Plane cur = restPlane;
  if (haveFrame && f->hasFrame && f->frame.IsValid()) {
    cur = f->frame;
    cur.origin = pivot;
    cur.UpdateEquation();
  }
  const ON_Xform M0 = PlaneTurnAbout(restPlane, cur, pivot);
  const ON_Geometry* snapshots[5] = {track.HasMeshSnapshot() ? track.GetMeshSnapshot() : nullptr,
                                     track.HasBrepSnapshot() ? track.GetBrepSnapshot() : nullptr,
                                     track.HasCurveSnapshot() ? track.GetCurveSnapshot() : nullptr,
                                     track.HasSurfaceSnapshot() ? track.GetSurfaceSnapshot() : nullptr,
                                     track.HasSubDSnapshot() ? track.GetSubDSnapshot() : nullptr};
  ON_3dVector r;
  bool anchored = false;
  for (int kind = 0; kind < 5 && !anchored; ++kind) {
    ON_3dPoint stored, current;
    // Both points must come from the same kind of geometry; a snapshot of another type than the
    // object is passed over and the next kind tried.
    if (FirstPoint(snapshots[kind], kind, stored) && FirstPoint(object.Geometry(), kind, current)) {
      // What the turn leaves over is the shift. With the pivot at the origin and a quarter turn
      // about z, a stored (1, 0, 0) turns to (0, 1, 0); if the object has that point at (3, 1, 0),
      // r is (3, 0, 0).
      r = current - (pivot + M0 * (stored - pivot));
      anchored = true;
    }
  }
  if (!anchored) r = haveFrame ? f->point - pivot : ON_3dVector(0, 0, 0);
  out = Shift(r) * M0;
  if (!out.IsValid()) out = ON_Xform::IdentityTransformation;
  return anchored;
}

bool IsNearIdentityRotation(const ON_Quaternion& q) {
  ON_Xform r;
  if (!q.GetRotation(r) || !r.IsValid()) return true;
  return r.IsIdentity(1e-10);
}
}  // namespace

// ---- snapshots and frames ----

bool ComputeSnapshotPivotTransform(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                   const ON_3dPoint& pivot, int sourceSelector, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid()) return false;
  XYZFrame f;
  const bool haveFrame =
      ReadObjectXYZFramePreferring(&object, sourceSelector, f) != kFrameNone && f.hasPoint && f.point.IsValid();
  return SnapshotPoseFromFrame(object, track, restPlane, pivot, haveFrame ? &f : nullptr, out) || haveFrame;
}

bool ComputeSnapshotPoseForFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                 const ON_3dPoint& pivot, const XYZFrame& frame, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  // Stricter than the function above: without an anchor on the shape it fails, because the shift
  // would then come from the given frame and prove nothing about the object.
  return pivot.IsValid() && SnapshotPoseFromFrame(object, track, restPlane, pivot, &frame, out);
}

namespace {
// The frame lends its turn, the shape its place. If the rest pivot posed so falls on the frame's
// point, the base point travelled with the object; if the base point was moved alone, it misses.
bool FrameCarriedByObject(const CRhinoObject& object, const AnimationTrack& track, const XYZFrame& frame,
                          double tolerance) {
  const ON_3dPoint pivot = track.GetEffectivePivot();
  ON_Xform carried;
  return frame.hasPoint && frame.point.IsValid() &&
         ComputeSnapshotPoseForFrame(object, track, track.GetEffectiveFrame(), pivot, frame, carried) &&
         (carried * pivot).DistanceTo(frame.point) <= tolerance;
}
}  // namespace

bool FrameCarriedWithObject(const AnimationManager& manager, const ON_UUID& objectId, const CRhinoObject& object,
                            const AnimationTrack& track, const XYZFrame& frame, double tolerance) {
  ON_Xform stands;
  if (!manager.Pass().Standing().StandsFromRest(objectId, stands))
    return FrameCarriedByObject(object, track, frame, tolerance);
  const ON_3dPoint pivot = track.GetEffectivePivot();
  const ON_3dPoint carried = stands * pivot;
  return frame.hasPoint && frame.point.IsValid() && carried.IsValid() && carried.DistanceTo(frame.point) <= tolerance;
}

// Takes the frame at its word: turn, scale and place come from it, and the object's geometry is
// not consulted. On failure out is the identity.
bool ComputeFramePoseTransform(const XYZFrame& frame, const ON_Plane& restPlane, const ON_3dPoint& pivot,
                               const AnimationTrack& track, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid() || !frame.hasPoint || !frame.point.IsValid()) return false;
  const ON_3dPoint target = frame.point;
  ON_Quaternion q = ON_Quaternion::Identity;
  if (frame.hasFrame && frame.frame.IsValid()) {
    ON_Plane plane = frame.frame;
    plane.origin = target;
    plane.UpdateEquation();
    q = QuaternionFromFrame(plane) * QuaternionFromFrame(restPlane).Conjugate();
    if (!q.Unitize()) q = ON_Quaternion::Identity;
  }
  const ON_Xform M = PoseAt(target, q, FrameScale(frame, track), pivot);
  if (!M.IsValid()) return false;
  out = M;
  return true;
}

namespace {

const ON_Geometry* SnapshotOfObjectType(const AnimationTrack& track, const CRhinoObject& object) {
  const ON_Geometry* g = object.Geometry();
  const ON_Geometry* snapshot = nullptr;
  // The track's flags first: they are cheaper than the casts.
  if (track.HasCurveSnapshot() && ON_Curve::Cast(g))
    snapshot = track.GetCurveSnapshot();
  else if (track.HasMeshSnapshot() && ON_Mesh::Cast(g))
    snapshot = track.GetMeshSnapshot();
  else if (track.HasSurfaceSnapshot() && ON_Surface::Cast(g))
    snapshot = track.GetSurfaceSnapshot();
  else if (track.HasBrepSnapshot() && ON_Brep::Cast(g))
    snapshot = track.GetBrepSnapshot();
  else if (track.HasSubDSnapshot() && ON_SubD::Cast(g))
    snapshot = track.GetSubDSnapshot();
  return snapshot;
}

}  // namespace

// This box lies along the world axes, so its centre can be set against the object's box centre to
// read a shift only while the object is neither turned nor scaled; ComputePosedSnapshotCenter
// serves the other case.
ON_3dPoint ComputeSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object) {
  const ON_Geometry* snapshot = SnapshotOfObjectType(track, object);
  if (!snapshot) return ON_3dPoint::UnsetPoint;
  const ON_BoundingBox box = snapshot->BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

ON_3dPoint ComputePosedSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object, const ON_Xform& pose) {
  const ON_Geometry* snapshot = SnapshotOfObjectType(track, object);
  ON_BoundingBox box;
  // The pose is passed into the measurement, so the shape is boxed after the turn; turning a
  // finished box could give another centre for an unsymmetric shape. The false starts a new box
  // instead of growing the empty one.
  if (!snapshot || !pose.IsValid() || !snapshot->GetTightBoundingBox(box, false, &pose) || !box.IsValid())
    return ON_3dPoint::UnsetPoint;
  return box.Center();
}

bool ComputeTrackPivotTransform(const CRhinoObject& object, const ON_Plane& trackFrame, const ON_3dPoint& pivot,
                                const AnimationTrack& track, ON_Xform& out, const ON_3dVector* knownScale) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid()) return false;
  XYZFrame F;
  bool read = false;
  // A track that drives a top group reads both copies itself, and takes the user data's where the
  // first read gave no valid point. While the batch cache is active, GetFrame serves such a track
  // as well.
  if (!track.DrivesTopGroup() || BasePointInterop::IsBatchCacheActive()) {
    read = BasePointInterop::GetFrame(&object, F);
  } else {
    read = ReadObjectXYZFrameOrFallback(&object, F) != kFrameNone;
    XYZFrame U;
    if (BasePointInterop::GetFrameFromUserData(&object, U) && U.point.IsValid() && (!read || !F.point.IsValid())) {
      F = U;
      read = true;
    }
  }
  ON_3dPoint C = (read && F.hasPoint && F.point.IsValid()) ? F.point : ON_3dPoint::UnsetPoint;
  if (!C.IsValid()) {
    const ON_BoundingBox box = object.BoundingBox();
    // The last resort for the place. The box centre says nothing about the turn, which comes from
    // the frame's axes or the instance placement below.
    if (box.IsValid()) C = box.Center();
  }
  if (!C.IsValid()) return false;
  ON_Quaternion Q = ON_Quaternion::Identity;
  if (read && F.hasFrame && F.frame.IsValid()) {
    ON_Plane plane = F.frame;
    plane.origin = C;
    Q = QuaternionFromFrame(plane) * QuaternionFromFrame(trackFrame).Conjugate();
    if (!Q.Unitize()) Q = ON_Quaternion::Identity;
  }
  // A block instance's placement turns with it even where its base point's
  // axes were left behind.
  if (object.ObjectType() == ON::instance_reference && IsNearIdentityRotation(Q)) {
    ON_Xform placed;
    ON_3dPoint translation;
    ON_Quaternion turn;
    ON_3dVector scale;
    if (ReadInstanceXform(object, placed) && DecomposeXform(placed, translation, turn, scale) && turn.Unitize()) {
      ON_Quaternion relative = turn * QuaternionFromFrame(trackFrame).Conjugate();
      if (!relative.Unitize()) relative = ON_Quaternion::Identity;
      if (!IsNearIdentityRotation(relative)) Q = relative;
    }
  }
  ON_3dVector S(1, 1, 1);
  if (knownScale) {
    S = *knownScale;
  } else if (read && F.hasExtents && track.HasScale()) {
    const ON_3dVector s = track.GetScale();
    S = ON_3dVector(SafeExtentRatio(F.extents.x, s.x), SafeExtentRatio(F.extents.y, s.y),
                    SafeExtentRatio(F.extents.z, s.z));
  }
  const ON_Xform M = PoseAt(C, Q, S, pivot);
  if (!M.IsValid()) return false;
  out = M;
  return true;
}

bool ComputeFrameAlignTransform(const CRhinoObject* object, const ON_Plane& referencePlane,
                                const ON_3dPoint& referencePoint, ON_Xform& xform) {
  xform = ON_Xform::IdentityTransformation;
  if (!referencePoint.IsValid() || !object) return false;
  XYZFrame f;
  const int source = ReadObjectXYZFrameSource(object, f);
  const bool useFrame = source != kFrameNone && WitnessHasPoint(f);
  ON_3dPoint p = ON_3dPoint::UnsetPoint;
  if (useFrame) {
    p = f.point;
  } else {
    const ON_BoundingBox box = object->BoundingBox();
    if (box.IsValid()) p = box.Center();
  }
  if (!p.IsValid()) return false;
  const ON_3dVector v = p - referencePoint;
  if (!v.IsValid()) return false;
  const ON_Xform translate = ON_Xform::TranslationTransformation(v);
  ON_Xform rotate = ON_Xform::IdentityTransformation;
  if (useFrame && WitnessHasPlane(f)) {
    ON_Plane target = f.frame;
    target.origin = p;
    target.UpdateEquation();
    // A turn is taken only with a base point that has axes; a place found from the box centre
    // gives a shift alone. The turn is about the reference point, which therefore stays put until
    // the shift carries it onto p.
    rotate = PlaneTurnAbout(referencePlane, target, referencePoint);
  }
  xform = translate * rotate;
  if (!xform.IsValid()) xform = ON_Xform::IdentityTransformation;
  return true;
}

// ---- the controller's previous transform ----

PreviousTransformInference InferPreviousTransform(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                                  const AnimationTrack& track, const CRhinoObject& object, double t,
                                                  bool forceAbsolute, const ON_3dPoint& U, ON_Xform& prev,
                                                  bool& hasPrev) {
  // prev and hasPrev come in as the caller has them and go out as the pose to build on. The clip
  // kinds' own rules come first, then the witnesses of quaternion-key tracks, then those of motion
  // bakes, and a later step sees what an earlier one wrote.
  PreviousTransformInference r;
  const int kind = track.GetKind();
  const bool isInstance = static_cast<unsigned int>(object.ObjectType()) == 4096u;
  r.groupDebug = DiagOn(Diag::ResetDebug) && track.UsesQuaternionKeys() && track.DrivesTopGroup();
  r.kblk = DiagOn(Diag::KBlock) && kind == TrackType::QuaternionKey && isInstance;
  if (forceAbsolute) return r;

  // Path follows and rotation clips start from their rest pose.
  bool prevChecked = true;        // prev, when hasPrev, is known valid
  // Noted before the clip steps can set hasPrev, so that an inferred pose is not taken for a
  // recorded one in recordPlacesBox.
  const bool recorded = hasPrev;  // prev is the record's P (else nothing yet)
  if (kind == TrackType::GD1Clip && !hasPrev) {
    ON_Xform x;
    if (ComputeFrameAlignTransform(&object, track.GetEffectiveFrame(), U, x)) {
      prev = x;
      hasPrev = true;
      prevChecked = false;
      r.inferred = true;
    }
  }
  // Unlike the kind above, this one is measured anew even when a pose is on record.
  if (kind == TrackType::XZ1Clip && !isInstance) {
    ON_Xform x;
    if (ComputeSnapshotPivotTransform(object, track, track.GetEffectiveFrame(), U, 1, x)) {
      prev = x;
      hasPrev = true;
      prevChecked = false;
      r.inferred = true;
    }
  }

  const double poseTol = StandingTolerance(doc);
  if (track.UsesQuaternionKeys()) {
    const bool prevValid = hasPrev && (prevChecked || prev.IsValid());
    const double lastApplied = manager.GetLastAppliedTime();
    bool logAll = r.kblk && (t <= 0.001 || !hasPrev || (prev.IsValid() && prev.IsIdentity(kIdentityXformTolerance)) ||
                             (lastApplied >= 0 && lastApplied > t + poseTol));
    if (logAll) {
      const auto it = manager.Pass().AppliedPoses().find(objectId);
      KBlockLog(
          true,
          L"[KBLK] pre obj=%ls time=%.6f last=%.6f role=%d drivesTopGroup=%d forceAbs=%d hasPrev=%d prevId=%d prevTs=%.6f prev=%ls\n",
          FormatGuidForLog(objectId).Array(), t, lastApplied, kind, track.DrivesTopGroup() ? 1 : 0, 0, hasPrev ? 1 : 0,
          (prev.IsValid() && prev.IsIdentity(kIdentityXformTolerance)) ? 1 : 0,
          it != manager.Pass().AppliedPoses().end() ? it->second.time : -1.0, FormatXformForLog(prev).Array());
    }
    XYZFrame cur, attrs, geom;
    const bool attrsRead = BasePointInterop::GetFrameFromAttributes(&object, attrs);
    // The user-data copy is read when it can matter: the strings leave part
    // of the frame open, or the geometry carries the data itself (a read
    // without it copies the whole geometry to look).
    const bool attrsWhole = attrsRead && WitnessHasPlane(attrs) && attrs.hasExtents && attrs.extents.IsValid();
    const bool geomRead = (!attrsWhole || CXYZBasePointUserData::Get(object.Geometry()) != nullptr) &&
                          BasePointInterop::GetFrameFromUserData(&object, geom);
    const bool attrsOk = attrsRead && WitnessHasPoint(attrs);
    const bool geomOk = geomRead && WitnessHasPoint(geom);
    bool hasCur = false;
    if (BasePointInterop::IsBatchCacheActive()) {
      hasCur = BasePointInterop::GetFrame(&object, cur) && WitnessHasPoint(cur);
    } else if (attrsRead) {
      // What GetFrame reads, from the two copies already in hand.
      cur = attrs;
      if (geomRead) CompleteXYZFrame(cur, geom);
      hasCur = WitnessHasPoint(cur);
    } else if (geomRead) {
      cur = geom;
      hasCur = WitnessHasPoint(cur);
    }
    r.frameRead = true;
    r.frameFound = hasCur;
    if (hasCur) r.frame = cur;
    // A deformed shape has a box centre that can move without the object being moved, so while the
    // track deforms, the rules that compare it with the snapshot's centre are switched off.
    bool deforming = track.HasChannelKeys() || track.HasCurveAnimation() || track.UsesControlPointAnimation();
    if (!deforming && track.HasDeformation()) {
      const TrackSample* s = manager.GetTrackSample(manager.EvaluationContext(&doc), track, t);
      deforming = s && s->deformation.hasDeformation;
    }
    // The box centre is measured only where a rule needs it: boxes of large meshes cost.
    bool centreRead = false;
    ON_3dPoint centreValue = ON_3dPoint::UnsetPoint;
    const auto centreOf = [&]() {
      if (!centreRead) {
        centreValue = WitnessCentre(object);
        centreRead = true;
      }
      return centreValue;
    };
    // Where the cached pose puts the pivot; wanted only to settle two diverging copies and in the logs.
    const bool prevUsable = prevValid && U.IsValid();
    const auto expectedPivot = [&]() { return prevUsable ? prev * U : ON_3dPoint::UnsetPoint; };
    if (attrsOk || geomOk) {
      if (!hasCur) {
        cur = attrsOk ? attrs : geom;
        CompleteXYZFrame(cur, attrsOk ? geom : attrs);
        hasCur = true;
      }
      const double divergence = (attrsOk && geomOk) ? attrs.point.DistanceTo(geom.point) : 0.0;
      if (attrsOk && geomOk && std::isfinite(divergence) && divergence > poseTol) {
        bool chooseGeom = false, decided = false;
        const ON_3dPoint centre = centreOf();
        // The body decides first: the copy nearer the box centre by more than the tolerance wins.
        // With the attributes 3 away and the user data 1 away, the user data is taken. A near tie
        // leaves the question to the recorded pose.
        const double cA = WitnessDistance(attrs.point, centre), cG = WitnessDistance(geom.point, centre);
        if (std::isfinite(cA) && std::isfinite(cG)) {
          if (cA > cG + poseTol)
            chooseGeom = decided = true;
          else if (cG > cA + poseTol)
            decided = true;
        }
        const ON_3dPoint expected = expectedPivot();
        const double eA = WitnessDistance(attrs.point, expected), eG = WitnessDistance(geom.point, expected);
        // The recorded pose predicts where the pivot should be, and the user data wins here only
        // if it is clearly closer. Still undecided means the attributes.
        if (!decided && std::isfinite(eA) && std::isfinite(eG)) chooseGeom = eA > eG + poseTol;
        cur = chooseGeom ? geom : attrs;
        CompleteXYZFrame(cur, chooseGeom ? attrs : geom);
        hasCur = true;
        if (r.groupDebug || IsDebugLogFileEnabled() || DiagOn(Diag::KStream))
          QuatGroupLine(
              DiagOn(Diag::DebugPrint) || DiagOn(Diag::KStream),
              ON_wString::FormatToString(
                  L"[QuatGroup] XYZ source: obj=%ls time=%.3f choose=%ls divergence=%.6f attr=%ls geom=%ls center=%ls "
                  L"expected=%ls dAttr=%.6f dGeom=%.6f\n",
                  FormatGuidForLog(objectId).Array(), t, chooseGeom ? L"geom" : L"attrs", divergence,
                  FormatPointForLog(attrs.point).Array(), FormatPointForLog(geom.point).Array(),
                  FormatPointForLog(centre).Array(), FormatPointForLog(expected).Array(), std::isfinite(eA) ? eA : -1.0,
                  std::isfinite(eG) ? eG : -1.0));
      }
    }
    const bool anySnapshot = track.HasCurveSnapshot() || track.HasMeshSnapshot() || track.HasSurfaceSnapshot() ||
                             track.HasBrepSnapshot() || track.HasSubDSnapshot();
    const bool centreWanted = anySnapshot || !hasCur || isInstance;
    // The snapshot's centre first: without one, the box centre is compared
    // with nothing but an instance's pivot, and is not measured.
    const ON_3dPoint snapshotCentre =
        (!deforming && centreWanted) ? ComputeSnapshotCenter(track, object) : ON_3dPoint::UnsetPoint;
    const ON_3dPoint centre =
        (centreWanted && (isInstance || snapshotCentre.IsValid())) ? centreOf() : ON_3dPoint::UnsetPoint;
    const ON_3dPoint snapCentre = centre.IsValid() ? snapshotCentre : ON_3dPoint::UnsetPoint;
    const ON_Quaternion rot = hasCur ? FrameRotation(cur, track) : ON_Quaternion::Identity;
    const ON_3dVector scale = hasCur ? FrameScale(cur, track) : ON_3dVector(1, 1, 1);
    // The record's pose that carries the snapshot's centre onto the box
    // centre explains the object as it stands: it places the pivot. Else a
    // frame that reads no turn and no scale predicts a pure translation of
    // the snapshot. The frame's extents are no witness of scale (a group's
    // members take one another's frame as they move together), so a pose the
    // record holds is not read again from them.
    const bool recordPlacesBox = recorded && prevChecked && prevValid && !deforming && U.IsValid() &&
                                 centre.IsValid() && snapCentre.IsValid() &&
                                 WitnessDistance(prev * snapCentre, centre) <= poseTol;
    // For a shift alone the centres' difference is the movement: a snapshot centre of (1, 0, 0), a
    // box centre of (4, 0, 0) and U at the origin predict the pivot at (3, 0, 0).
    const ON_3dPoint predicted =
        recordPlacesBox ? prev * U
        : (IsPureTranslation(rot, scale) && !deforming && U.IsValid() && centre.IsValid() && snapCentre.IsValid())
            ? U + (centre - snapCentre)
            : ON_3dPoint::UnsetPoint;
    const ON_3dPoint snapPivot = hasCur ? cur.point : ON_3dPoint::UnsetPoint;
    ON_3dPoint chosenPivot = snapPivot;
    if (predicted.IsValid()) {
      if (snapPivot.IsValid() && snapPivot.DistanceTo(predicted) > poseTol) {
        // The body outranks the base point: when they disagree, the base point is taken to have
        // moved apart from the object, and building on it would put the pose off by the
        // difference.
        chosenPivot = predicted;
        if (r.groupDebug)
          QuatGroupLine(
              true,
              ON_wString::FormatToString(
                  L"[QuatGroup] pivot override: obj=%ls time=%.3f snapshotPivot=%ls predictedPivot=%ls dist=%.6f\n",
                  FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
                  FormatPointForLog(predicted).Array(), snapPivot.DistanceTo(predicted)));
      } else if (!snapPivot.IsValid()) {
        chosenPivot = predicted;
      }
    } else if (!deforming && U.IsValid() && centre.IsValid() && snapCentre.IsValid() && snapPivot.IsValid() &&
               (!prevUsable || expectedPivot().DistanceTo(snapPivot) > poseTol)) {
      // A turned or scaled object whose base point left the cached pose: the
      // base point may have been moved apart from the object (the XYZ tools
      // move it alone). The track's snapshot posed by the frame's turn and
      // scale must have the object's box centre, which fixes where the
      // object carries the pivot. Measured only on such a disagreement: the
      // posed box costs a pass over the snapshot.
      const ON_3dPoint posedCentre =
          ComputePosedSnapshotCenter(track, object, PoseAt(ON_3dPoint::Origin, rot, scale, U));
      // The snapshot was posed with its pivot at the origin, so whatever shift brings its centre
      // onto the box centre is the pivot's place: a posed centre of (2, 0, 0) and a box centre of
      // (7, 0, 0) give (5, 0, 0).
      const ON_3dPoint fromShape =
          posedCentre.IsValid() ? ON_3dPoint::Origin + (centre - posedCentre) : ON_3dPoint::UnsetPoint;
      if (fromShape.IsValid() && fromShape.DistanceTo(snapPivot) > poseTol) {
        chosenPivot = fromShape;
        if (r.groupDebug)
          QuatGroupLine(true,
                        ON_wString::FormatToString(
                            L"[QuatGroup] pivot from posed snapshot: obj=%ls time=%.3f basePoint=%ls shapePivot=%ls\n",
                            FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
                            FormatPointForLog(fromShape).Array()));
      }
    }
    // An object with neither a base point nor a snapshot has no witness of
    // its pose: its box centre neither follows the rotation of an
    // unsymmetric shape nor sits on the track's pivot. Its cached pose stands,
    // and without one it is at rest (the reset put it there).
    const bool centreOnly = !chosenPivot.IsValid();

    ON_Xform instDelta = ON_Xform::IdentityTransformation;
    bool instKnown = false;
    if (isInstance) {
      const auto it = manager.Pass().OriginalInstanceXforms().find(objectId);
      ON_Xform currentInstance;
      if (it != manager.Pass().OriginalInstanceXforms().end() && it->second.IsValid() &&
          ReadInstanceXform(object, currentInstance)) {
        ON_Xform inverse = it->second;
        if (inverse.Invert()) {
          // The change since the stored placement: that placement is undone first, then the
          // present one applied. Nothing is known when either is missing or the stored one has no
          // inverse; the base point then has to serve.
          instDelta = currentInstance * inverse;
          instKnown = instDelta.IsValid();
        }
      }
    }
    if (r.kblk && logAll)
      KBlockLog(
          true,
          L"[KBLK] snap obj=%ls time=%.6f snapPivot=%ls predPivot=%ls curPivot=%ls hasFrame=%d rotDelta=%ls scale=(%.6f, %.6f, %.6f)\n",
          FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
          FormatPointForLog(predicted).Array(), FormatPointForLog(chosenPivot).Array(),
          (hasCur && WitnessHasPlane(cur)) ? 1 : 0, FormatQuaternionForLog(rot).Array(), scale.x, scale.y, scale.z);

    bool mismatch = false;
    if (isInstance && instKnown && U.IsValid()) {
      if (prevValid) {
        // A turn about U leaves U in place, so agreement here is not enough and the probe below
        // follows.
        mismatch = (prev * U).DistanceTo(instDelta * U) > poseTol;
        if (!mismatch) {
          ON_3dVector axis =
              track.GetEffectiveFrame().IsValid() ? track.GetEffectiveFrame().xaxis : ON_3dVector(1, 0, 0);
          if (axis.Length() <= kIdentityXformTolerance || !axis.Unitize()) axis = ON_3dVector(1, 0, 0);
          const double d = WitnessDistance(centre, U);
          const double L = std::isfinite(d) ? std::fmax(10.0, d) : 10.0;
          // The probe stands at least 10 units from U, or as far as the box centre, so that a
          // small turn shows: a wrong turn of 0.01 radians across the probe's direction moves it
          // by about 0.1, well above a tolerance of 0.001.
          const ON_3dPoint probe = U + L * axis;
          mismatch = (prev * probe).DistanceTo(instDelta * probe) > poseTol;
        }
      } else {
        // Without a valid pose on record the instance is assumed to be at rest, which its
        // placement refutes as soon as it differs from the stored one.
        mismatch = !instDelta.IsIdentity(kIdentityXformTolerance);
      }
    }
    if (!mismatch && prevValid && !centreOnly) {
      if (chosenPivot.IsValid() && U.IsValid())
        mismatch = !PosePutsPivotAt(prev, U, chosenPivot, poseTol);
      else if (!deforming && centre.IsValid() && snapCentre.IsValid())
        mismatch = (prev * snapCentre).DistanceTo(centre) > poseTol;
    }
    if (mismatch && r.kblk) logAll = true;

    // A fitting record is kept as it is. Otherwise a pose is built, provided U is valid and there
    // is a pivot to build on; an instance may go without that pivot, since its placement gives the
    // pose.
    if ((!hasPrev || mismatch) && (!centreOnly || isInstance) && (chosenPivot.IsValid() || isInstance) && U.IsValid()) {
      ON_Xform inf = ON_Xform::IdentityTransformation;
      bool ok = false;
      if (isInstance) {
        if (instKnown) {
          inf = instDelta;
          ok = inf.IsValid();
        } else {
          ok = ComputeTrackPivotTransform(object, track.GetEffectiveFrame(), U, track, inf) && inf.IsValid();
        }
      }
      if (!ok && chosenPivot.IsValid()) {
        inf = PoseAt(chosenPivot, rot, scale, U);
        ok = inf.IsValid();
      }
      if (ok) {
        if (r.kblk)
          KBlockLog(true, L"[KBLK] inferPrev obj=%ls time=%.6f poseMismatch=%d inferredOk=%d inferred=%ls\n",
                    FormatGuidForLog(objectId).Array(), t, mismatch ? 1 : 0, 1, FormatXformForLog(inf).Array());
        if (r.groupDebug)
          QuatGroupLine(true, ON_wString::FormatToString(
                                  L"[QuatGroup] inferred prev pose: obj=%ls time=%.3f poseMismatch=%d hasPrevCache=%d "
                                  L"expectedPrevPivot=%ls chosenPivot=%ls\n",
                                  FormatGuidForLog(objectId).Array(), t, mismatch ? 1 : 0, hasPrev ? 1 : 0,
                                  FormatPointForLog(expectedPivot()).Array(), FormatPointForLog(chosenPivot).Array()));
        prev = inf;
        hasPrev = true;
        // Says that witnesses contradicted the assumed pose. Filling in a missing pose that
        // nothing contradicted leaves it false.
        r.inferred = mismatch;
      }
    }
  }

  // Runs after the quaternion-key step on whatever that step left in prev, so the test below is
  // against the latest pose.
  if (PlacedByBakedOffsets(track)) {
    XYZFrame g;
    const bool framed = BasePointInterop::GetFrame(&object, g) && WitnessHasPoint(g);
    const ON_3dPoint cur = framed ? g.point : WitnessCentre(object);
    bool mismatch = false;
    if (cur.IsValid()) {
      if (hasPrev && prev.IsValid() && U.IsValid())
        mismatch = framed && !PosePutsPivotAt(prev, U, cur, poseTol);
      else if (U.IsValid())
        mismatch = cur.DistanceTo(U) > poseTol;
    }
    // Without a base point the box centre is no witness (as above).
    if ((mismatch || !hasPrev) && framed && U.IsValid()) {
      const ON_Xform m = PoseAt(cur, FrameRotation(g, track), FrameScale(g, track), U);
      if (m.IsValid()) {
        prev = m;
        hasPrev = true;
        r.inferred = mismatch;
      }
    }
  }
  return r;
}

// ---- a group member ----

ON_Xform UnrecordedMemberStanding(const ON_Xform& before, const ON_Xform& W, const ON_3dPoint& pivot,
                                  const ON_3dPoint& memberBase, bool controllerKind, double tolerance) {
  // For a controller kind the member's base point picks among three candidate poses: the one
  // before, rest, and W. The order settles ties in favour of the earlier. With the pivot at the
  // origin, before at +5 in x and W at +8, a base point at (8, 0, 0) fails the first two and gives
  // W; when none fits, before is returned.
  if (!controllerKind || !memberBase.IsValid() || !pivot.IsValid()) return before;
  for (const ON_Xform* pose : {&before, &ON_Xform::IdentityTransformation, &W})
    if (PosePutsPivotAt(*pose, pivot, memberBase, tolerance)) return *pose;
  return before;
}

// ---- a change found between two shapes ----

namespace {

// The points a transform of the whole shape carries one by one, in order.
bool PointsOfShape(const ON_Geometry& shape, std::vector<ON_3dPoint>& points) {
  // Two shapes are compared by position in this list, so the order must depend on the shape's
  // structure and not on where it stands. A type not named here leaves the list empty, and the
  // answer is false.
  points.clear();
  if (const ON_Mesh* mesh = ON_Mesh::Cast(&shape)) {
    points.assign(mesh->m_V.begin(), mesh->m_V.end());
  } else if (const ON_Brep* brep = ON_Brep::Cast(&shape)) {
    points = brep->VertexPoints();
  } else if (const ON_SubD* subd = ON_SubD::Cast(&shape)) {
    for (const unsigned int id : subd->VertexIds())
      if (ON_3dPoint p; subd->GetVertexPoint(id, p)) points.push_back(p);
  } else if (const ON_NurbsCurve* curve = ON_NurbsCurve::Cast(&shape)) {
    for (int i = 0; i < curve->CVCount(); ++i)
      if (ON_3dPoint p; curve->GetCV(i, p)) points.push_back(p);
  } else if (const ON_NurbsSurface* surface = ON_NurbsSurface::Cast(&shape)) {
    for (int i = 0; i < surface->CVCount(0); ++i)
      for (int j = 0; j < surface->CVCount(1); ++j)
        if (ON_3dPoint p; surface->GetCV(i, j, p)) points.push_back(p);
  }
  return !points.empty();
}

}  // namespace

bool ChangeBetweenShapes(const ON_Geometry& from, const ON_Geometry& to, double tolerance, ON_Xform& change) {
  std::vector<ON_3dPoint> p, q;
  // An affine map in space is fixed by four points that do not lie in one plane, so fewer cannot
  // tell it.
  if (!PointsOfShape(from, p) || !PointsOfShape(to, q) || p.size() != q.size() || p.size() < 4) return false;
  // The least-squares affine map about the centroids: A = (Σ q'p'ᵀ)(Σ p'p'ᵀ)⁻¹,
  // then every point checked, so an exact transform is told and nothing else.
  ON_3dVector pc(0, 0, 0), qc(0, 0, 0);
  for (size_t k = 0; k < p.size(); ++k) {
    pc += ON_3dVector(p[k]);
    qc += ON_3dVector(q[k]);
  }
  pc /= static_cast<double>(p.size());
  qc /= static_cast<double>(q.size());
  double pp[3][3] = {}, qp[3][3] = {};
  for (size_t k = 0; k < p.size(); ++k) {
    const ON_3dVector a = ON_3dVector(p[k]) - pc, b = ON_3dVector(q[k]) - qc;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        pp[i][j] += a[i] * a[j];
        qp[i][j] += b[i] * a[j];
      }
  }
  // Just the upper 3 by 3 part is filled and the rest stays the identity, so inverting the 4 by 4
  // matrix inverts that part.
  ON_Xform spread = ON_Xform::IdentityTransformation;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) spread[i][j] = pp[i][j];
  // Points in a plane or on a line leave the map across them untold.
  const double scale = std::max({pp[0][0], pp[1][1], pp[2][2]});
  // The determinant grows with the cube of the spread, so the limit does too and small and large
  // models are judged alike. Points in the plane z = 0 have pp[2][2] = 0, hence a determinant of
  // 0, and are refused. The negated comparisons also refuse NaN.
  if (!(scale > 0) || !(std::fabs(spread.Determinant()) > 1e-12 * scale * scale * scale) || !spread.Invert())
    return false;
  ON_Xform found = ON_Xform::IdentityTransformation;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += qp[i][k] * spread[k][j];
      found[i][j] = sum;
    }
  // The shift is what carries the mapped centroid onto the other: for a plain move by (5, 0, 0)
  // the 3 by 3 part is the identity and the column becomes (5, 0, 0).
  for (int i = 0; i < 3; ++i) found[i][3] = qc[i] - (found[i][0] * pc.x + found[i][1] * pc.y + found[i][2] * pc.z);
  ON_BoundingBox box;
  for (const ON_3dPoint& point : q) box.Set(point, box.IsValid());
  // Rounding grows with the size of the coordinates, so the tolerance is scaled by the larger of
  // the box diagonal and the box centre's distance from the origin, with a floor of 1. A diagonal
  // of 200 with the centre 50 away gives 200 times the tolerance.
  const double within =
      tolerance * std::max({1.0, box.Diagonal().Length(), box.Center().DistanceTo(ON_3dPoint::Origin)});
  // One point outside the limit rejects the map, so a bent or locally edited shape is not passed
  // off as a transform. The output is written only after this check.
  for (size_t k = 0; k < p.size(); ++k)
    if (!((found * p[k]).DistanceTo(q[k]) <= within)) return false;
  change = found;
  return true;
}

// Splits the way from rest to the stored shape into the pose and what came after it. A pose of +10
// in x and a stored shape 13 from rest leave a change of +3, which RecordedStanding would put back
// together in the same order. The object lends just its type, to choose the snapshot.
bool ChangeFoundOverPose(const AnimationTrack& track, const CRhinoObject& object, const ON_Geometry& stored,
                         const ON_Xform& pose, ON_Xform& change) {
  const ON_Geometry* rest = SnapshotOfObjectType(track, object);
  ON_Xform fromRest, back = pose;
  if (!rest || !back.Invert() || !ChangeBetweenShapes(*rest, stored, kShapeFitRounding, fromRest)) return false;
  change = fromRest * back;
  return change.IsValid();
}
