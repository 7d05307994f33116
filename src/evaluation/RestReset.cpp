// The reset to rest, the revert of the poses the passes applied, and the
// stored-geometry restore.
#include <cmath>

#include "common/UndoRecordingPause.h"
#include <set>
#include <utility>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/ShellService.h"
#include "animation/StandingRecord.h"
#include "animation/TrackKindTable.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/CurlBindings.h"
#include "evaluation/DeferredCopies.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveMembers.h"
#include "evaluation/RestSteps.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/GroupDriveUtilities.h"
#include "common/TransformMath.h"
#include "animation/GumballWorkarounds.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/ShapeReplay.h"
#include "evaluation/StandingInference.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

bool IsLiveReset(const CRhinoObject* o) { return o && !o->IsDeleted(); }
// An object the document holds deleted: no reset moves it, and the Undo of
// its deletion brings it back where it went.
bool IsDeletedInDoc(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && object->IsDeleted();
}

bool ResetDebug(const AnimationManager& manager) { return DiagOn(Diag::ResetDebug) && !manager.IsRedrawSuppressed(); }

ON_wString ResetId(const ON_UUID& id) { return ON_UuidToString(id); }

// A hand change of a group member the group's motion carries, made over the
// animation with no pose under it since the last pass began (a hand move in
// a scene a Stop left at rest), goes back with the reset: at rest the member
// stands where the group puts it. Left on it, the next pass, which carries a
// member on from where it stands, takes the change for the member's rest,
// which no hand change moves. A pass begun since has answered it already (it
// holds into that pass only to be read there). An object a track of its own
// poses is posed from its rest and needs none of this (one YD1 keys keeps
// its change through a reset, as its moves play as a preview); a change made
// before anything animated the member moved its rest and stays; a
// follower's, over its placement, is the constraints'.
void TakeBackUnposedMemberChanges(AnimationManager& manager, CRhinoDoc& doc) {
  const StandingRecord& standing = manager.Pass().Standing();
  for (const auto& [id, change] : standing.HeldChanges()) {
    if (!change.overAnimation || change.sincePass != 0 || change.placementSerial != 0 ||
        change.atPass != manager.Pass().PassCounter() || standing.AppliedTo(id))
      continue;
    const CRhinoObject* member = doc.LookupObject(id);
    if (!IsLiveReset(member) || member->Attributes().TopGroup() < 0 || HasActiveOwnTrack(manager, id)) continue;
    ON_Xform back = change.xform;
    if (back.Invert()) TransformDocumentObject(doc, id, back);
  }
}

struct RevertEntry {
  ON_UUID controllerId = ON_nil_uuid;
  ON_Xform inverse = ON_Xform::IdentityTransformation;
  int topGroup = -1;
  int kind = TrackType::Keyframe;
};
}  // namespace

bool ReplaceObjectGeometry(AnimationManager* manager, CRhinoDoc& doc, const ON_UUID& objectId,
                           const ON_Geometry& geometry) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!IsLiveReset(object)) return false;
  InternalTransformScope internal(manager);
  const bool replaced = doc.ReplaceObject(CRhinoObjRef(objectId), geometry, true);
  // A new shape makes the exploded-view preview's boxes and meshes stale.
  if (replaced && manager && manager->GetBZ1PreviewMode() != 0) manager->InvalidateBZ1PreviewCache();
  return replaced;
}

bool RestoreTrackRestGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId) {
  const auto it = manager.Originals().Geometry().find(objectId);
  if (it == manager.Originals().Geometry().end() || !it->second.IsValid()) return false;
  return ReplaceObjectGeometry(&manager, doc, objectId, it->second.Rest());
}

bool EvaluationEngine::MoveObjectAsAPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                         const ON_Xform& move) {
  InternalTransformScope internal(&manager);
  return TransformDocumentObject(doc, objectId, move);
}

void EvaluationEngine::RevertAppliedTransforms(AnimationManager& manager, CRhinoDoc& doc) {
  const auto& poses = manager.Pass().AppliedPoses();
  const bool debug = ResetDebug(manager);
  const double tol = std::fmax(1e-5, std::fmax(0.0, doc.AbsoluteTolerance()) * 0.25);
  std::set<ON_UUID, ON_UuidByteLess> restored;
  std::vector<RevertEntry> queue;
  queue.reserve(poses.size());
  size_t entries = poses.size(), appliedInverse = 0, skippedIdentity = 0, identitySnaps = 0, missing = 0,
         usedRecordedId = 0, usedProxyFallback = 0, groupExtra = 0;

  // The group a controller's repair walks: looked up by the key, else by the object moved.
  const auto topGroupOf = [&](const ON_UUID& key, const ON_UUID& J) {
    const CRhinoObject* o = doc.LookupObject(key);
    if (!IsLiveReset(o)) o = doc.LookupObject(J);
    return o ? o->Attributes().TopGroup() : -1;
  };
  const auto queueRepair = [&](const ON_UUID& key, const ON_UUID& J, const ON_Xform& inverse, int kind) {
    const int group = topGroupOf(key, J);
    if (group < 0 || group >= doc.m_group_table.GroupCount()) return;
    queue.push_back({key, inverse, group, kind});
    if (debug)
      RhinoApp().Print(L"[Reset] queued group repair controller=%ls role=%ls topGroup=%d\n", ResetId(key).Array(),
                       TrackKindLogName(kind), group);
  };

  // A copy: the moves below raise events whose watchers may touch the records.
  const UuidMap<AppliedPose> records = poses.Sorted();
  for (const auto& [key, pose] : records) {
    ON_Xform X = pose.transform;
    const ON_UUID owner = pose.driverId;
    const AnimationTrack* ownerTrack = ON_UuidIsNil(owner) ? nullptr : manager.Registry().Primary(owner);
    if (!ON_UuidIsNil(owner) && ON_UuidCompare(owner, key) != 0 && ownerTrack && ownerTrack->DrivesTopGroup() &&
        (!X.IsValid() || IsIdentityXform(X, 1e-6))) {
      const auto o = records.find(owner);
      if (o != records.end() && o->second.transform.IsValid() && !IsIdentityXform(o->second.transform, 1e-6))
        X = o->second.transform;
    }
    // The user's change since the pose goes back with it: at rest the object
    // stands where its tracks put it, as it does at any other time.
    const ON_Xform posed = X;
    if (const UserChange* change = manager.Pass().Standing().UserChangeOf(key)) X = change->xform * X;
    ON_UUID J = key;
    const CRhinoObject* applied = ON_UuidIsNil(pose.objectId) ? nullptr : doc.LookupObject(pose.objectId);
    if (IsLiveReset(applied)) {
      if (ON_UuidCompare(pose.objectId, key) == 0 || !applied->IsHidden()) {
        J = pose.objectId;
        ++usedRecordedId;
      } else if (debug) {
        RhinoApp().Print(L"[Reset] skipping hidden appliedObjectId (key=%ls applied=%ls)\n", ResetId(key).Array(),
                         ResetId(pose.objectId).Array());
      }
    } else if (ON_UuidIsNil(pose.objectId) && manager.IsProxyCacheActive()) {
      const ON_UUID proxy = ProxyStandingInFor(manager, doc, key);
      const CRhinoObject* p = ON_UuidIsNil(proxy) ? nullptr : doc.LookupObject(proxy);
      if (IsLiveReset(p) && !p->IsHidden()) {
        J = proxy;
        ++usedProxyFallback;
      }
    }
    const CRhinoObject* object = doc.LookupObject(J);
    if (!IsLiveReset(object) && ON_UuidCompare(J, key) != 0) {
      J = key;
      object = doc.LookupObject(J);
    }
    if (!IsLiveReset(object)) {
      ++missing;
      if (debug) {
        RhinoApp().Print(L"[Reset] missing object (key=%ls effective=%ls applied=%ls)\n", ResetId(key).Array(),
                         ResetId(J).Array(), ResetId(pose.objectId).Array());
        if (const auto* loc = manager.Registry().Locate(key))
          RhinoApp().Print(L"[Reset] missing id is a trackId (owner=%ls role=%ls)\n", ResetId(loc->objectId).Array(),
                           TrackKindLogName(loc->kind));
      }
      continue;
    }

    if (!X.IsValid() || IsIdentityXform(X, 1e-6)) {
      ++skippedIdentity;
      if (pose.time < 0 || !pose.position.IsValid() || WrittenByReplayedSteps(J)) continue;
      const AnimationTrack* keyTrack = manager.Registry().Primary(key);
      int kind = TrackType::Keyframe;
      if (keyTrack)
        kind = keyTrack->GetKind();
      else if (ownerTrack)
        kind = ownerTrack->GetKind();
      const ON_UUID M = ON_UuidIsNil(owner) ? key : owner;
      const AnimationTrack* mTrack = manager.Registry().Primary(M);
      const AnimationTrack* controller = (mTrack && mTrack->DrivesTopGroup()) ? mTrack : nullptr;
      const bool controllerCase = controller && TrackKindIs(kind, &TrackKindRow::controller);
      if (!controllerCase && !TrackKindIs(kind, &TrackKindRow::positionOffset)) continue;
      const ON_BoundingBox box = object->BoundingBox();
      const ON_3dPoint B = box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
      XYZFrame D;
      const bool framed = ReadObjectXYZFrameOrFallback(object, D) != kFrameNone && D.hasPoint && D.point.IsValid();
      const ON_3dPoint R = framed ? D.point : ON_3dPoint::UnsetPoint;
      if (controllerCase) {
        // A member keeps its own base point: only the controller, or a member
        // whose rest base point is the group's pivot, can be put back from
        // where its base point says it is.
        const ON_3dPoint cPivot = controller->GetEffectivePivot();
        const bool sharesPivot = ON_UuidCompare(key, M) == 0 ||
                                 (pose.pivot.IsValid() && cPivot.IsValid() && pose.pivot.DistanceTo(cPivot) <= tol);
        // Without a base point the box centre is no witness of a pose.
        if (!sharesPivot || !framed) continue;
        ON_Xform Y;
        bool moved = false;
        // The pass left this object unscaled (its pose is the identity): the
        // base point's extents, sized by whichever tool wrote them (the
        // object's own box, or its group's), witness no scale to take back.
        const ON_3dVector unscaled(1.0, 1.0, 1.0);
        if (ComputeTrackPivotTransform(*object, controller->GetEffectiveFrame(), cPivot, *controller, Y, &unscaled) &&
            Y.IsValid() && !IsIdentityXform(Y, 1e-6)) {
          ON_Xform inverse = Y;
          if (inverse.Invert() && TransformDocumentObject(doc, J, inverse)) {
            moved = true;
            ++identitySnaps;
            restored.insert(key);
            if (ON_UuidCompare(key, M) == 0) queueRepair(key, J, inverse, kind);
          }
        }
        if (!moved && R.IsValid() && pose.pivot.IsValid()) {
          const ON_3dVector v = pose.pivot - R;
          if (std::isfinite(v.Length()) && v.Length() > tol) {
            XYZFrame w = D;
            w.hasPoint = true;
            w.point = pose.pivot;
            if (w.hasFrame && w.frame.IsValid()) {
              w.frame.origin = w.point;
              w.frame.UpdateEquation();
            }
            if (BasePointInterop::WriteFrameAttributes(doc, J, w)) {
              ++identitySnaps;
              restored.insert(key);
              if (debug)
                RhinoApp().Print(L"[Reset] repaired identity-pose XYZ base point %ls by (%.6f, %.6f, %.6f)\n",
                                 ResetId(key).Array(), v.x, v.y, v.z);
            }
          }
        }
        continue;
      }
      const ON_3dPoint pick = B.IsValid() ? B : R;
      if (debug)
        RhinoApp().Print(
            L"[Reset] identity entry key=%ls effective=%ls time=%.3f worldPos=%ls pivot=%ls bbox=%ls xyz=%ls pick=%ls topGroup=%d name=%ls\n",
            ResetId(key).Array(), ResetId(J).Array(), pose.time, FormatPointForLog(pose.position).Array(),
            FormatPointForLog(pose.pivot).Array(), FormatPointForLog(B).Array(), FormatPointForLog(R).Array(),
            FormatPointForLog(pick).Array(), object->Attributes().TopGroup(), object->Attributes().m_name.Array());
      if (!pick.IsValid()) continue;
      const ON_3dVector v = pose.position - pick;
      const ON_Xform T = ON_Xform::TranslationTransformation(v);
      if (!std::isfinite(v.Length()) || v.Length() <= tol || !T.IsValid() ||
          IsIdentityXform(T, kIdentityXformTolerance))
        continue;
      if (TransformDocumentObject(doc, J, T)) {
        ++identitySnaps;
        restored.insert(key);
        if (debug)
          RhinoApp().Print(L"[Reset] snapped identity-pose object %ls by (%.6f, %.6f, %.6f)\n", ResetId(key).Array(),
                           v.x, v.y, v.z);
      } else if (debug) {
        RhinoApp().Print(L"[Reset] failed to snap identity-pose object %ls\n", ResetId(key).Array());
      }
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
    // The members a controller carries stand at its pose, never at the
    // user's change of the controller alone (a change is its object's own;
    // a member moved too holds its own): their repair takes back the pose.
    ON_Xform poseInverse = posed;
    const AnimationTrack* own = manager.Registry().Primary(key);
    if (own && own->DrivesTopGroup() && poseInverse.IsValid() && !IsIdentityXform(poseInverse, 1e-6) &&
        poseInverse.Invert())
      queueRepair(key, J, poseInverse, own->GetKind());
  }

  for (const RevertEntry& entry : queue) {
    if (entry.topGroup < 0 || entry.topGroup >= doc.m_group_table.GroupCount() ||
        doc.m_group_table[entry.topGroup].IsDeleted())
      continue;
    const AnimationTrack* C = manager.Registry().Primary(entry.controllerId);
    const bool pivotRepair = C && C->DrivesTopGroup() && TrackKindIs(entry.kind, &TrackKindRow::controller) &&
                             C->GetEffectiveFrame().IsValid() && C->GetEffectivePivot().IsValid();
    std::vector<const CRhinoObject*> members;
    doc.m_group_table.GroupMembers(entry.topGroup, members);
    std::vector<ON_UUID> ids;
    for (const CRhinoObject* m : members) ids.push_back(m ? m->Id() : ON_nil_uuid);
    if (debug)
      RhinoApp().Print(L"[Reset] group repair controller=%ls role=%ls topGroup=%d members=%d\n",
                       ResetId(entry.controllerId).Array(), TrackKindLogName(entry.kind), entry.topGroup,
                       static_cast<int>(ids.size()));
    size_t applied = 0, skippedDeleted = 0, skippedProxy = 0, skippedSelf = 0, skippedOwnTrack = 0, skippedRestored = 0;
    for (const ON_UUID& id : ids) {
      const CRhinoObject* m = doc.LookupObject(id);
      if (!IsLiveReset(m)) {
        ++skippedDeleted;
        continue;
      }
      if (IsProxyObject(doc, *m)) {
        ++skippedProxy;
        continue;
      }
      if (m->Attributes().TopGroup() != entry.topGroup) continue;
      if (ON_UuidIsNil(id) || ON_UuidCompare(id, entry.controllerId) == 0) {
        ++skippedSelf;
        continue;
      }
      if (HasActiveOwnTrack(manager, id)) {
        ++skippedOwnTrack;
        continue;
      }
      if (restored.count(id)) {
        ++skippedRestored;
        continue;
      }
      // Only members this controller moved are put back: a member it never
      // moved is already at rest.
      const auto rec = records.find(id);
      if (rec == records.end() || ON_UuidCompare(rec->second.driverId, entry.controllerId) != 0) continue;
      ON_UUID E = id;
      const CRhinoObject* a = ON_UuidIsNil(rec->second.objectId) ? nullptr : doc.LookupObject(rec->second.objectId);
      if (IsLiveReset(a) && (ON_UuidCompare(rec->second.objectId, id) == 0 || !a->IsHidden())) E = rec->second.objectId;
      const CRhinoObject* target = doc.LookupObject(E);
      if (!IsLiveReset(target)) {
        E = id;
        target = m;
      }
      const bool sharesPivot =
          rec->second.pivot.IsValid() && C && rec->second.pivot.DistanceTo(C->GetEffectivePivot()) <= tol;
      if (pivotRepair && sharesPivot) {
        // The member was scaled as much as the controller's pose scaled it:
        // its own base point's extents are sized from another box than the
        // controller's reference size, and their ratio is no scale at all.
        ON_Xform Z;
        ON_3dPoint moved;
        ON_Quaternion turned;
        ON_3dVector undone(1.0, 1.0, 1.0);
        const bool scaleKnown = DecomposeXform(entry.inverse, moved, turned, undone) && std::fabs(undone.x) > 0.0 &&
                                std::fabs(undone.y) > 0.0 && std::fabs(undone.z) > 0.0;
        const ON_3dVector poseScale = scaleKnown ? ON_3dVector(1.0 / undone.x, 1.0 / undone.y, 1.0 / undone.z) : undone;
        if (ComputeTrackPivotTransform(*target, C->GetEffectiveFrame(), C->GetEffectivePivot(), *C, Z,
                                       scaleKnown ? &poseScale : nullptr) &&
            Z.IsValid() && !IsIdentityXform(Z, 1e-6)) {
          ON_Xform inverse = Z;
          if (inverse.Invert() && TransformDocumentObject(doc, E, inverse)) {
            ++groupExtra;
            ++applied;
            restored.insert(id);
            continue;
          }
        }
      }
      if (TransformDocumentObject(doc, E, entry.inverse)) {
        ++groupExtra;
        ++applied;
        restored.insert(id);
      }
    }
    if (debug)
      RhinoApp().Print(
          L"[Reset] group repair summary controller=%ls role=%ls applied=%zu skippedDeleted=%zu skippedProxy=%zu skippedSelf=%zu "
          L"skippedOwnTrack=%zu skippedRestored=%zu\n",
          ResetId(entry.controllerId).Array(), TrackKindLogName(entry.kind), applied, skippedDeleted, skippedProxy,
          skippedSelf, skippedOwnTrack, skippedRestored);
  }
  // A deleted object stays where it went, at its pose: the Undo of its
  // deletion brings it back there, and the record must still say so, or the
  // next pass takes that pose for its rest.
  manager.Pass().Standing().DropPoses([&](const ON_UUID& id, const AppliedPose&) { return IsDeletedInDoc(doc, id); });
  if (debug)
    RhinoApp().Print(
        L"[Reset] RevertAppliedTransforms: entries=%zu appliedInverse=%zu skippedIdentity=%zu identitySnaps=%zu missing=%zu usedRecordedId=%zu "
        L"usedProxyFallback=%zu groupExtra=%zu\n",
        entries, appliedInverse, skippedIdentity, identitySnaps, missing, usedRecordedId, usedProxyFallback,
        groupExtra);
  if (!manager.IsRedrawSuppressed()) RunGumballResetScript(L"RevertAppliedTransforms");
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
  Shell().RunIdleStep();
  if (manager.IsVerbose()) RhinoApp().Print(L"Resetting objects to original state...\n");
  // The objects this reset puts at rest: each one posed (its change over the
  // pose goes back with it) and each one still at the rest an earlier reset
  // put it at, but not one holding a change with no pose under it, which the
  // reset leaves on it.
  std::vector<ON_UUID> putAtRest;
  {
    const StandingRecord& standing = manager.Pass().Standing();
    for (const auto& entry : standing.Applied()) putAtRest.push_back(entry.first);
    for (const ON_UUID& id : standing.ObjectsKnownAtRest())
      if (!standing.UserChangeOf(id)) putAtRest.push_back(id);
  }
  RevertAppliedTransforms(manager, *doc);
  TakeBackUnposedMemberChanges(manager, *doc);
  ApplyDeferredCopyTransforms(manager, *doc);
  RestoreMorphControlRests(manager, *doc);
  for (const auto& [id, stored] : manager.Originals().Geometry()) RestoreTrackRestGeometry(manager, *doc, id);
  std::vector<ON_UUID> gumballCandidates;
  RunRestPerObjectSteps(manager, *doc, gumballCandidates);
  ArmGumballAfterReset(manager, *doc, gumballCandidates);
  // Back at rest: the next pass takes the rest afresh, edits made meanwhile
  // included. Not so a Curl target: the reset leaves it curled by its
  // controllers' rest parameters, and taken afresh it would be curled twice.
  EnsureCurlBindings(manager, *doc);
  // The rest geometry put back above is a Curl target's own, uncurled form:
  // at rest it stands curled by its controllers as they are now.
  std::vector<ON_UUID> curlTargets;
  for (const auto& entry : manager.Curl().targetStacks) curlTargets.push_back(entry.first);
  for (const ON_UUID& id : curlTargets) DeformCurlTarget(manager, *doc, id);
  std::vector<std::pair<ON_UUID, StoredGeometry>> keptOriginals;
  std::vector<std::pair<ON_UUID, ON_Mesh>> keptDisplayMeshes;
  std::vector<ON_UUID> kept;
  for (const auto& entry : manager.Curl().targetStacks) kept.push_back(entry.first);
  // Nor a deleted object's rest shape, which the reset cannot put back: the
  // Undo of its deletion brings it back shaped as it went (a proxy bent), and
  // the step that hides it at rest, or the next reset, gives it its rest.
  for (const auto& entry : manager.Originals().Geometry())
    if (IsDeletedInDoc(*doc, entry.first)) kept.push_back(entry.first);
  for (const ON_UUID& id : kept) {
    if (const auto g = manager.Originals().Geometry().find(id); g != manager.Originals().Geometry().end())
      keptOriginals.emplace_back(id, g->second);
    if (const auto m = manager.Originals().DisplayMeshes().find(id); m != manager.Originals().DisplayMeshes().end())
      keptDisplayMeshes.emplace_back(id, m->second);
  }
  manager.ClearStoredGeometry();
  for (const auto& [id, g] : keptOriginals) manager.Originals().Set(id, g);
  for (auto& [id, mesh] : keptDisplayMeshes) manager.Originals().DisplayMeshes()[id] = std::move(mesh);
  if (redraw && !manager.IsRedrawSuppressed()) doc->Redraw();
  if (manager.IsVerbose()) RhinoApp().Print(L"Objects reset to original state using cached transforms\n");
  // The passes are forgotten, but not where a deleted object stands: the
  // Undo of its deletion brings it back at the pose it went with (`DropPoses`
  // kept it) and with the hand's change over that pose, which the next pass
  // and reset start from.
  UuidMap<AppliedPose> deletedPoses = manager.Pass().Standing().Applied().Sorted();
  UuidMap<UserChange> deletedChanges = manager.Pass().Standing().HeldChanges();
  std::erase_if(deletedPoses, [&](const auto& entry) { return !IsDeletedInDoc(*doc, entry.first); });
  std::erase_if(deletedChanges, [&](const auto& entry) { return !IsDeletedInDoc(*doc, entry.first); });
  manager.Pass().Clear();
  // What the record knows of the objects at rest it keeps: the next pass
  // starts them from there and reads no pose from where they stand.
  for (const ON_UUID& id : putAtRest)
    if (IsLiveReset(doc->LookupObject(id))) manager.Pass().Standing().PutAtRest(id);
  for (const auto& [id, pose] : deletedPoses) manager.Pass().Standing().PutPoseBack(id, pose);
  for (const auto& [id, change] : deletedChanges) manager.GiveBackUserChange(id, change);
  manager.DeferredCopies().Clear();
  m_resetPending = false;
  m_resetPendingRedraw = false;
}
