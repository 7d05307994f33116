// The reset to rest, the revert of the poses the passes applied, and the
// stored-geometry restore.
#include <cmath>

#include "evaluation/UndoRecordingPause.h"
#include <set>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/DeferredCopies.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/PoseHelpers.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

bool IsLive(const CRhinoObject* o) { return o && !o->IsDeleted(); }

bool ResetDebug(const AnimationManager& manager) { return IsResetDebugEnabled() && !manager.IsRedrawSuppressed(); }

ON_wString Id(const ON_UUID& id) { return ON_UuidToString(id); }

struct RevertEntry {
  ON_UUID controllerId = ON_nil_uuid;
  ON_Xform inverse = ON_Xform::IdentityTransformation;
  int topGroup = -1;
  int kind = 1;
};
}  // namespace

bool ComputeTrackPivotTransform(const CRhinoObject& object, const ON_Plane& trackFrame, const ON_3dPoint& pivot, const AnimationTrack& track,
                                ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid()) return false;
  XYZFrame F;
  bool read = false;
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
  ON_3dVector S(1, 1, 1);
  if (read && F.hasExtents && track.HasScale()) {
    const ON_3dVector s = track.GetScale();
    S = ON_3dVector(SafeExtentRatio(F.extents.x, s.x), SafeExtentRatio(F.extents.y, s.y), SafeExtentRatio(F.extents.z, s.z));
  }
  ON_Xform R;
  if (!Q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  const ON_Xform M = ON_Xform::TranslationTransformation(C - ON_3dPoint::Origin) * R * ON_Xform::DiagonalTransformation(S.x, S.y, S.z) *
                     ON_Xform::TranslationTransformation(ON_3dPoint::Origin - pivot);
  if (!M.IsValid()) return false;
  out = M;
  return true;
}

bool ReplaceObjectGeometry(AnimationManager* manager, CRhinoDoc& doc, const ON_UUID& objectId, const ON_Geometry& geometry) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!IsLive(object)) return false;
  InternalTransformScope internal(manager);
  const bool replaced = doc.ReplaceObject(CRhinoObjRef(objectId), geometry, true);
  // A new shape makes the exploded-view preview's boxes and meshes stale.
  if (replaced && manager && manager->GetBZ1PreviewMode() != 0) manager->InvalidateBZ1PreviewCache();
  return replaced;
}

bool RestoreTrackRestGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId) {
  const auto it = manager.StoredOriginals().find(objectId);
  if (it == manager.StoredOriginals().end() || !it->second.IsValid()) return false;
  const StoredGeometry& g = it->second;
  switch (g.kind) {
    case StoredGeometry::Curve: return ReplaceObjectGeometry(&manager, doc, objectId, *g.curve);
    case StoredGeometry::Surface: return ReplaceObjectGeometry(&manager, doc, objectId, *g.surface);
    case StoredGeometry::Brep: return ReplaceObjectGeometry(&manager, doc, objectId, *g.brep);
    case StoredGeometry::SubD: return ReplaceObjectGeometry(&manager, doc, objectId, *g.subd);
    default: return ReplaceObjectGeometry(&manager, doc, objectId, *g.mesh);
  }
}

void EvaluationEngine::RevertAppliedTransforms(AnimationManager& manager, CRhinoDoc& doc) {
  auto& poses = manager.AppliedPoses();
  const bool debug = ResetDebug(manager);
  const double tol = std::fmax(1e-5, std::fmax(0.0, doc.AbsoluteTolerance()) * 0.25);
  std::set<ON_UUID, ON_UuidByteLess> restored;
  std::vector<RevertEntry> queue;
  queue.reserve(poses.size());
  size_t entries = poses.size(), appliedInverse = 0, skippedIdentity = 0, identitySnaps = 0, missing = 0, usedRecordedId = 0, groupExtra = 0;

  // A copy: the moves below raise events whose watchers may touch the records.
  const UuidMap<AppliedPose> records = poses;
  for (const auto& [key, pose] : records) {
    ON_Xform X = pose.transform;
    const ON_UUID owner = pose.driverId;
    const AnimationTrack* ownerTrack = ON_UuidIsNil(owner) ? nullptr : manager.GetPrimaryTrack(owner);
    if (!ON_UuidIsNil(owner) && ON_UuidCompare(owner, key) != 0 && ownerTrack && ownerTrack->DrivesTopGroup() &&
        (!X.IsValid() || X.IsIdentity(1e-6))) {
      const auto o = records.find(owner);
      if (o != records.end() && o->second.transform.IsValid() && !o->second.transform.IsIdentity(1e-6)) X = o->second.transform;
    }
    ON_UUID J = key;
    if (!ON_UuidIsNil(pose.objectId)) {
      const CRhinoObject* applied = doc.LookupObject(pose.objectId);
      if (IsLive(applied)) {
        if (ON_UuidCompare(pose.objectId, key) == 0 || !applied->IsHidden()) {
          J = pose.objectId;
          ++usedRecordedId;
        } else if (debug) {
          RhinoApp().Print(L"[Reset] skipping hidden appliedObjectId (key=%ls applied=%ls)\n", Id(key).Array(), Id(pose.objectId).Array());
        }
      }
    }
    const CRhinoObject* object = doc.LookupObject(J);
    if (!IsLive(object) && ON_UuidCompare(J, key) != 0) {
      J = key;
      object = doc.LookupObject(J);
    }
    if (!IsLive(object)) {
      ++missing;
      if (debug)
        RhinoApp().Print(L"[Reset] missing object (key=%ls effective=%ls applied=%ls)\n", Id(key).Array(), Id(J).Array(), Id(pose.objectId).Array());
      continue;
    }
    if (!X.IsValid() || X.IsIdentity(1e-6)) {
      // Nothing to invert; the pose's recorded position is where the pass
      // left it, so only a record that positions an object by offset (BZ1,
      // YD1) or a group controller needs more, which those drives bring.
      ++skippedIdentity;
      continue;
    }
    ON_Xform inverse = X;
    if (!inverse.Invert()) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"  Failed to invert previous transform, skipping reset\n");
      continue;
    }
    if (TransformDocumentObject(doc, J, inverse)) {
      ++appliedInverse;
      restored.insert(key);
    } else {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"  Failed to undo previous transform\n");
    }
    const AnimationTrack* own = manager.GetPrimaryTrack(key);
    if (own && own->DrivesTopGroup()) {
      const CRhinoObject* o = doc.LookupObject(key);
      if (!IsLive(o)) o = doc.LookupObject(J);
      const int group = o ? o->Attributes().TopGroup() : -1;
      if (group >= 0 && group < doc.m_group_table.GroupCount()) {
        queue.push_back({key, inverse, group, own->GetKind()});
        if (debug)
          RhinoApp().Print(L"[Reset] queued group repair controller=%ls role=%ls topGroup=%d\n", Id(key).Array(), TrackKindLogName(own->GetKind()),
                           group);
      }
    }
  }

  for (const RevertEntry& entry : queue) {
    if (entry.topGroup < 0 || entry.topGroup >= doc.m_group_table.GroupCount() || doc.m_group_table[entry.topGroup].IsDeleted()) continue;
    std::vector<const CRhinoObject*> members;
    doc.m_group_table.GroupMembers(entry.topGroup, members);
    std::vector<ON_UUID> ids;
    for (const CRhinoObject* m : members) ids.push_back(m ? m->Id() : ON_nil_uuid);
    for (const ON_UUID& id : ids) {
      const CRhinoObject* m = doc.LookupObject(id);
      if (!IsLive(m) || IsProxyObject(doc, *m) || m->Attributes().TopGroup() != entry.topGroup) continue;
      if (ON_UuidIsNil(id) || ON_UuidCompare(id, entry.controllerId) == 0 || HasActiveOwnTrack(manager, id) || restored.count(id)) continue;
      const auto rec = records.find(id);
      const bool byController = rec != records.end() && ON_UuidCompare(rec->second.driverId, entry.controllerId) == 0;
      if (byController && TransformDocumentObject(doc, id, entry.inverse)) {
        ++groupExtra;
        restored.insert(id);
      }
    }
  }
  poses.clear();
  if (debug)
    RhinoApp().Print(
        L"[Reset] RevertAppliedTransforms: entries=%zu appliedInverse=%zu skippedIdentity=%zu identitySnaps=%zu missing=%zu usedRecordedId=%zu "
        L"usedProxyFallback=%zu groupExtra=%zu\n",
        entries, appliedInverse, skippedIdentity, identitySnaps, missing, usedRecordedId, size_t{0}, groupExtra);
  (void)tol;
}

void EvaluationEngine::ResetObjectsToRest(AnimationManager& manager, bool redraw) {
  if (manager.IsApplyingTransforms()) {
    // Never half way through a pass: the pass runs it when it ends.
    m_resetPending = true;
    m_resetPendingRedraw = m_resetPendingRedraw || redraw;
    return;
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  InternalTransformScope internal(&manager);
  UndoRecordingPause undoPause(*doc);
  manager.RunIdleStep();
  if (manager.IsVerbose()) RhinoApp().Print(L"Resetting objects to original state...\n");
  RevertAppliedTransforms(manager, *doc);
  ApplyDeferredCopyTransforms(manager, *doc);
  for (const auto& [id, stored] : manager.StoredOriginals()) RestoreTrackRestGeometry(manager, *doc, id);
  if (redraw && !manager.IsRedrawSuppressed()) doc->Redraw();
  if (manager.IsVerbose()) RhinoApp().Print(L"Objects reset to original state using cached transforms\n");
  manager.ClearPassCaches();
  m_resetPending = false;
  m_resetPendingRedraw = false;
}
