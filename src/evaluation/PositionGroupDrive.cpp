#include "evaluation/PositionGroupDrive.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PassRecords.h"
#include "animation/PositionOffset.h"
#include "animation/TrackKindTable.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/ShapeReplay.h"
#include "evaluation/TrackApplication.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"

namespace {

constexpr double kOffsetEpsilon = 2.3283064365386963e-10;  // 2^-32
// A controller or member closer than this to its goal is not moved.
constexpr double kMoveTolerance = 1e-5;

bool IsLiveDriven(const CRhinoObject* object) { return object && !object->IsDeleted(); }

ON_3dPoint BoxCentre(const CRhinoObject& object) {
  const ON_BoundingBox box = object.BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

ON_3dPoint FramePoint(const CRhinoObject& object) {
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid()) return frame.point;
  return ON_3dPoint::UnsetPoint;
}

ON_Xform GroupTranslation(const ON_3dVector& v) { return ON_Xform::TranslationTransformation(v); }

AppliedPose TranslationPose(const ON_UUID& driverId, const ON_Xform& transform, const ON_3dPoint& pivot,
                            const ON_3dPoint& position, double t) {
  AppliedPose pose;
  pose.transform = transform;
  pose.driverId = driverId;
  pose.pivot = pivot;
  pose.position = position;
  pose.time = t;
  return pose;
}

// The members of the controller's group that the drive carries: live, not
// proxies, in that top group, not the controller, without an active track
// of their own.
std::vector<const CRhinoObject*> DrivenMembers(AnimationManager& manager, CRhinoDoc& doc, int group,
                                               const ON_UUID& controllerId) {
  std::vector<const CRhinoObject*> result;
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return result;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  for (const CRhinoObject* m : members) {
    if (!IsLiveDriven(m) || IsProxyObject(doc, *m) || m->Attributes().TopGroup() != group) continue;
    const ON_UUID id = m->Id();
    if (ON_UuidIsNil(id) || ON_UuidCompare(id, controllerId) == 0 || HasActiveOwnTrack(manager, id)) continue;
    result.push_back(m);
  }
  return result;
}

// The user's change of the object since the animation last posed it (U of
// the standing record) is dropped before the offsets move it: they place the
// box centre alone, so a hand turn or scale would otherwise stay on. Answers
// the object as it stands then: the drop replaces it, and the version it
// replaced still holds the change.
const CRhinoObject& DropUserChange(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                   const CRhinoObject& target) {
  const ON_UUID targetId = target.Id();
  // A captive its cage shaped anew in this pass holds the change no more.
  if (ShapedAnewInPass(manager, targetId)) return target;
  const StandingRecord& standing = manager.Pass().Standing();
  const UserChange* change = standing.UserChangeOf(targetId);
  if (!change && !ON_UuidBytesEqual(targetId, objectId)) change = standing.UserChangeOf(objectId);
  if (!change) return target;
  ON_Xform back = change->xform;
  if (!back.IsValid() || !back.Invert() || !back.IsValid() || back.IsIdentity(kOffsetEpsilon) ||
      !TransformDocumentObject(doc, targetId, back))
    return target;
  const CRhinoObject* now = doc.LookupObject(targetId);
  return IsLiveDriven(now) ? *now : target;
}

// The group the track drives: the one it was given when it took the group's
// motion, else the object's top group. An object grouped in with the members
// later is not the track's to move.
int DriveGroupOf(const AnimationTrack& track, const CRhinoObject& object) {
  return track.HasTopGroupIndex() ? track.GetDriveGroupIndex() : object.Attributes().TopGroup();
}

// The object the drive shows in the object's place: its registered proxy
// while it stands in (`EffectiveProxyTarget`). A proxy the user hid stands in
// all the same: hidden or shown, it takes the shape and the place of the
// time, or the reset's rest mesh an Undo gave it would outlast every pass.
const CRhinoObject* ProxyStandIn(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId) {
  const ON_UUID proxyId = EffectiveProxyTarget(manager, doc, objectId);
  if (ON_UuidIsNil(proxyId) || ON_UuidCompare(proxyId, objectId) == 0) return nullptr;
  const CRhinoObject* proxy = doc.LookupObject(proxyId);
  return IsLiveDriven(proxy) ? proxy : nullptr;
}

// A proxy standing in takes its shape at t before the offsets place it: the
// bend of the source's path deformation under these keys, else its rest
// mesh (`PutProxyOnItsShape`), so where it stands owes nothing to an earlier
// pass. False when no proxy stands in (nil) or it has no known rest mesh and
// is left as it was.
bool ShapeStandIn(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, const AnimationTrack& track,
                  const ON_UUID& proxyId, double t) {
  return !ON_UuidIsNil(proxyId) && PutProxyOnItsShape(manager, doc, objectId, proxyId, track, t);
}

}  // namespace

void RecordKeyedPositionPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                             const AnimationTrack& track, double t, const ON_Xform& takenChange) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!IsLiveDriven(object)) return;
  const ON_3dPoint rest = track.HasInitialPosition() ? track.InitialPosition() : track.GetEffectivePivot();
  const CRhinoObject* standIn = ProxyStandIn(manager, doc, objectId);
  const CRhinoObject& target = standIn ? *standIn : *object;
  const ON_3dPoint at = BoxCentre(target);
  if (!rest.IsValid() || !at.IsValid()) return;
  ON_3dVector moved = at - rest;
  // P is the move from the object's rest, as the drive writes it: an object
  // resting elsewhere than the keys' start (a body another track poses,
  // keyed at a later time) stands at the move it stood at and the change the
  // key took (the key puts it where it stands); the reset then takes it to
  // that rest.
  ON_Xform back = takenChange;
  const AppliedPose* had = manager.Pass().Standing().AppliedTo(objectId);
  const bool backKnown = back.Invert();
  if (had && backKnown) {
    const ON_3dVector before(had->transform.m_xform[0][3], had->transform.m_xform[1][3], had->transform.m_xform[2][3]);
    const ON_3dPoint posed = back * at;
    const ON_3dPoint rests = posed - before;
    if (before.IsValid() && rests.IsValid() && rests.DistanceTo(rest) > kMoveTolerance) moved = before + (at - posed);
  }
  AppliedPose controller = TranslationPose(objectId, GroupTranslation(moved), rest, at, t);
  // An object a turning pose holds (a GD1 path's rider) stands at that pose
  // moved by what the key took of the user's change: the move of its centre.
  // The rest keeps the change's turn or scale, as an object these offsets
  // alone animate keeps it.
  if (had && backKnown && back.IsValid() && !had->transform.IsTranslation(kOffsetEpsilon))
    controller.transform = GroupTranslation(at - back * at) * had->transform;
  controller.objectId = target.Id();
  controller.passId = manager.Pass().PassCounter();
  manager.Pass().Standing().PassPose(objectId, controller);
  if (!track.DrivesTopGroup()) return;
  for (const CRhinoObject* m : DrivenMembers(manager, doc, DriveGroupOf(track, *object), objectId)) {
    const CRhinoObject* memberStandIn = ProxyStandIn(manager, doc, m->Id());
    const CRhinoObject& memberTarget = memberStandIn ? *memberStandIn : *m;
    const ON_3dPoint mc = BoxCentre(memberTarget);
    if (!mc.IsValid()) continue;
    AppliedPose pose = TranslationPose(objectId, GroupTranslation(moved), mc - moved, mc, t);
    pose.objectId = memberTarget.Id();
    pose.passId = manager.Pass().PassCounter();
    manager.Pass().Standing().PassPose(m->Id(), pose);
  }
}

bool GroupDrivePositionTrack(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                             const AnimationTrack& track, const CRhinoObject& object, double t, bool forceAbsolute) {
  // Offset evaluation, both kinds.
  const ON_3dPoint p = track.HasInitialPosition() ? track.InitialPosition() : track.GetEffectivePivot();
  ON_3dVector off(0, 0, 0);
  ON_Xform X = ON_Xform::IdentityTransformation;
  bool xOk = false;
  const TrackContext context = manager.EvaluationContext(&doc);
  if (!track.EvaluatePositionOffset(context, t, off)) xOk = track.GetTransformAtTime(context, t, X, p, &off);
  ON_3dVector w = LocalToWorldOffset(track.GetOrthonormalFrame(), off);
  if (xOk) {
    const ON_3dVector tc(X.m_xform[0][3], X.m_xform[1][3], X.m_xform[2][3]);
    const double wl = w.Length(), tl = tc.Length();
    if (tc.IsValid() && (!std::isfinite(wl) || wl <= kOffsetEpsilon) && std::isfinite(tl) && tl > kOffsetEpsilon)
      w = tc;
  }
  const ON_3dPoint S = p + w;

  // A proxy standing in that a track of its own places (as a bake outranks
  // the keys of the object it is baked on) stands on the shape its own step
  // gave it: the source's offsets move nothing, shown or previewed, or this
  // step, run after every other, would put the proxy back on its bend.
  if (LeftToItsProxy(manager, doc, objectId, track)) return true;

  if (track.GetKind() == TrackType::YD1Position) {
    // The move is shown by its preview alone; the proxy in the document keeps the shape of the time.
    if (const CRhinoObject* standIn = ProxyStandIn(manager, doc, objectId))
      ShapeStandIn(manager, doc, objectId, track, standIn->Id(), t);
    auto& starts = manager.Pass().YD1StartPoints();
    ON_3dPoint q = ON_3dPoint::UnsetPoint;
    if (!forceAbsolute) {
      const auto it = starts.find(objectId);
      if (it != starts.end() && it->second.IsValid()) q = it->second;
    }
    if (!q.IsValid()) {
      q = FramePoint(object);
      if (!q.IsValid()) q = BoxCentre(object);
      if (q.IsValid()) starts[objectId] = q;
    }
    ON_3dVector delta = w;
    if (q.IsValid() && S.IsValid()) delta = S - q;
    const ON_Xform T = GroupTranslation(delta);
    if (!T.IsValid()) return false;
    const AppliedPose pose = TranslationPose(objectId, T, p, S, t);
    manager.Pass().YD1PreviewPoses()[objectId] = pose;
    if (track.DrivesTopGroup()) {
      for (const CRhinoObject* m : DrivenMembers(manager, doc, DriveGroupOf(track, object), objectId))
        manager.Pass().YD1PreviewPoses()[m->Id()] = pose;
    }
    return true;
  }

  if (manager.GetBZ1PreviewMode() != 0) {
    ON_UUID source = objectId;
    const CRhinoObject* standIn = ProxyStandIn(manager, doc, objectId);
    if (standIn) source = standIn->Id();
    auto& pivots = manager.Pass().BZ1PreviewPivots();
    // A shaped proxy is shown with its shape of the time moved by the offset
    // (from the point the keys started at).
    const bool shaped = ShapeStandIn(manager, doc, objectId, track, standIn ? source : ON_nil_uuid, t);
    if (standIn) standIn = ProxyStandIn(manager, doc, objectId);  // a shape replaces it
    ON_3dPoint c = ON_3dPoint::UnsetPoint;
    if (shaped && p.IsValid()) {
      c = p;
      pivots[objectId] = PivotWithSource{c, source};
    } else if (const auto it = pivots.find(objectId);
               it != pivots.end() && it->second.point.IsValid() && ON_UuidCompare(it->second.sourceId, source) == 0)
      c = it->second.point;
    if (!c.IsValid()) {
      const CRhinoObject& measured = standIn ? *standIn : object;
      c = BoxCentre(measured);
      if (!c.IsValid()) c = FramePoint(measured);
      if (c.IsValid()) pivots[objectId] = PivotWithSource{c, source};
    }
    ON_3dVector delta = w;
    if (c.IsValid() && S.IsValid()) delta = S - c;
    const AppliedPose pose = TranslationPose(objectId, GroupTranslation(delta), p, S, t);
    manager.Pass().BZ1PreviewPoses()[objectId] = pose;
    if (standIn) manager.Pass().BZ1PreviewPoses()[standIn->Id()] = pose;
    if (track.DrivesTopGroup())
      for (const CRhinoObject* m : DrivenMembers(manager, doc, DriveGroupOf(track, object), objectId))
        manager.Pass().BZ1PreviewPoses()[m->Id()] = pose;
    return true;
  }

  // Document mode: the objects really move.
  manager.Pass().BZ1PreviewPoses().erase(objectId);
  manager.Pass().BZ1PreviewPivots().erase(objectId);
  AppliedPose controller = TranslationPose(objectId, GroupTranslation(w), p, S, t);
  const CRhinoObject* standIn = ProxyStandIn(manager, doc, objectId);
  const CRhinoObject& target = standIn ? *standIn : object;
  const ON_UUID targetId = target.Id();
  // The pose from rest the object stood at before this drive: its P, unless
  // this pass shaped it anew (a captive its morph control put on the
  // control's shape of the time, from the captive's stored original). A
  // track this one ranks below (a GD1 path the object rides) may have posed
  // it in this pass with a turn, which the offsets, placing the box centre
  // alone, leave on.
  ON_Xform beforePose = ON_Xform::IdentityTransformation;
  {
    const StandingRecord& standing = manager.Pass().Standing();
    const AppliedPose* had = standing.AppliedTo(objectId);
    if (had && !standing.ShapedInPass(objectId, manager.Pass().PassCounter())) beforePose = had->transform;
  }
  const ON_3dVector before(beforePose.m_xform[0][3], beforePose.m_xform[1][3], beforePose.m_xform[2][3]);
  const CRhinoObject& dropped = DropUserChange(manager, doc, objectId, target);
  // A proxy standing in is put on its shape at t, which the offset then
  // moves: at the keys' start it stands where it was keyed, bent as then.
  const bool shaped = ShapeStandIn(manager, doc, objectId, track, standIn ? targetId : ON_nil_uuid, t);
  const CRhinoObject* now = standIn ? doc.LookupObject(targetId) : &dropped;
  ON_3dPoint cur = IsLiveDriven(now) ? BoxCentre(*now) : ON_3dPoint::UnsetPoint;
  if (!cur.IsValid() && IsLiveDriven(now)) cur = FramePoint(*now);
  const ON_3dPoint goal = shaped && cur.IsValid() && w.IsValid() ? cur + w : S;
  bool moved = false;
  ON_3dVector applied(0, 0, 0);
  if (cur.IsValid() && goal.IsValid() && (goal - cur).Length() > kMoveTolerance) {
    const ON_Xform M = GroupTranslation(goal - cur);
    if (M.IsValid() && !M.IsIdentity(kOffsetEpsilon)) {
      if (!TransformDocumentObject(doc, targetId, M)) return false;
      moved = true;
      applied = goal - cur;
    }
  }
  if (track.DrivesTopGroup()) {
    const CRhinoObject* current = doc.LookupObject(objectId);
    const int g = DriveGroupOf(track, IsLiveDriven(current) ? *current : object);
    ON_3dVector residual = w - applied;
    if (!residual.IsValid()) residual = w;
    size_t corrected = 0;
    StandingRecord& standing = manager.Pass().Standing();
    for (const CRhinoObject* m : DrivenMembers(manager, doc, g, objectId)) {
      const ON_UUID memberId = m->Id();
      const CRhinoObject* memberStandIn = ProxyStandIn(manager, doc, memberId);
      const CRhinoObject& memberTarget = memberStandIn ? *memberStandIn : *m;
      const CRhinoObject& memberDropped = DropUserChange(manager, doc, memberId, memberTarget);
      ON_3dPoint mc = BoxCentre(memberDropped);
      if (!mc.IsValid()) mc = FramePoint(memberDropped);
      const AppliedPose* had = standing.AppliedTo(memberId);
      // A member its group's rotation clip (which these offsets rank below)
      // turned in this pass stands at the drive's move over that whole pose,
      // as the controller does.
      const bool turned = had && !standing.ShapedInPass(memberId, manager.Pass().PassCounter()) &&
                          !had->transform.IsTranslation(kOffsetEpsilon);
      const ON_Xform turnedPose = turned ? had->transform : ON_Xform::IdentityTransformation;
      AppliedPose mp = had ? *had : AppliedPose();
      const bool fresh = mp.time < 0.0;
      mp.driverId = objectId;
      mp.objectId = memberTarget.Id();
      mp.rotation = ON_Quaternion(1, 0, 0, 0);
      mp.scale = ON_3dVector(1, 1, 1);
      if (fresh && mc.IsValid() && residual.IsValid()) mp.pivot = mc - residual;
      ON_3dPoint goal = ON_3dPoint::UnsetPoint;
      if (mp.pivot.IsValid() && w.IsValid()) goal = mp.pivot + w;
      ON_3dVector md(0, 0, 0);
      if (goal.IsValid() && mc.IsValid())
        md = goal - mc;
      else if (moved && applied.IsValid())
        md = applied;
      const double ml = md.Length();
      ON_Xform memberMove = ON_Xform::IdentityTransformation;
      if (md.IsValid() && std::isfinite(ml) && ml > kMoveTolerance) {
        const ON_Xform M = GroupTranslation(md);
        if (M.IsValid() && !M.IsIdentity(kOffsetEpsilon) && TransformDocumentObject(doc, memberTarget.Id(), M)) {
          ++corrected;
          memberMove = M;
        }
      }
      mp.transform = turned ? memberMove * turnedPose : GroupTranslation(w);
      mp.position = goal.IsValid() ? goal : mc;
      mp.time = t;
      mp.passId = manager.Pass().PassCounter();
      standing.PassPose(memberId, mp);
    }
    if (DiagOn(Diag::ResetDebug) && !moved && corrected > 0)
      RhinoApp().Print(
          L"[BZ1] group sync (controller static): controller=%ls topGroup=%d correctedMembers=%zu time=%.3f\n",
          ON_UuidToString(objectId).Array(), g, corrected, t);
  }
  // P is the move from the object's rest. An object resting on the track's
  // rest point stands moved by the offset; one that rests elsewhere (a
  // captive its morph control shapes: its rest is the shape the control
  // gives it, whose centre is no keyed point) stands moved by what the drive
  // moved it, over the move it stood at, so the reset to rest takes back
  // exactly that and leaves the shape to its control. An object the pose it
  // stood at turned or scaled stands at the drive's move over that whole
  // pose, which is no move of its rest point: the next pass and the reset
  // take back the turn too.
  if (!shaped && cur.IsValid() && before.IsValid()) {
    if (!beforePose.IsTranslation(kOffsetEpsilon)) {
      controller.transform = GroupTranslation(applied) * beforePose;
    } else {
      const ON_3dPoint rests = cur - before;
      if (rests.IsValid() && p.IsValid() && rests.DistanceTo(p) > kMoveTolerance)
        controller.transform = GroupTranslation(before + applied);
    }
  }
  controller.objectId = targetId;
  controller.passId = manager.Pass().PassCounter();
  manager.Pass().Standing().PassPose(objectId, controller);
  return true;
}

void DrivePositionTracks(AnimationManager& manager, CRhinoDoc& doc, double t) {
  manager.Pass().BZ1PreviewPoses().clear();
  manager.Pass().YD1PreviewPoses().clear();
  // One walk of the pass's records for the offset kinds, in stored order:
  // each record tells which kinds its object has, so only those objects'
  // tracks are read. Each track is looked up and checked again before it
  // drives: a watcher reached from a move may remove or switch one off.
  static const std::vector<int> kinds = [] {
    std::vector<int> offsetKinds;
    for (const TrackKindRow& row : TrackKindRows())
      if (row.positionOffset) offsetKinds.push_back(row.kind);
    return offsetKinds;
  }();
  // The same kinds as the records' kind bits: most records have none of
  // them, and one test passes over such a record.
  static const std::uint32_t kindBits = [] {
    std::uint32_t bits = 0;
    for (int kind : kinds)
      if (kind >= 0 && kind < 32) bits |= 1u << kind;  // as Record::Has reads them
    return bits;
  }();
  std::vector<std::vector<ON_UUID>> found(kinds.size());
  for (const PassRecords::Record& record :
       manager.PlaybackRecords().Refresh(manager.Registry(), manager.Pass().AppliedPoses())) {
    if (!(record.kinds & kindBits)) continue;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (!record.Has(kinds[k])) continue;
      const auto it = record.tracks->find(kinds[k]);
      if (it != record.tracks->end() && it->second && it->second->IsEnabled() && !it->second->UsesRotationClipsOnly())
        found[k].push_back(record.objectId);
    }
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const int kind = kinds[k];
    for (const ON_UUID& id : found[k]) {
      AnimationTrack* track = manager.GetTrack(id, kind);
      const CRhinoObject* object = doc.LookupObject(id);
      if (!track || !track->IsEnabled() || track->UsesRotationClipsOnly() || !IsLiveDriven(object)) continue;
      GroupDrivePositionTrack(manager, doc, id, *track, *object, t, false);
    }
  }
}
