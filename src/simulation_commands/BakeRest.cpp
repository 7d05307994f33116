#include "simulation_commands/BakeRest.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/TransformMath.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"

bool CarryByUnkeyedChange(const AnimationManager& manager, const ON_UUID& objectId, ON_Geometry& rest) {
  const StandingRecord& standing = manager.Pass().Standing();
  const UserChange* user = standing.UserChangeOf(objectId);
  if (!user) return false;
  // U acts on the object where P put it: carried to the rest, P^-1 × U × P.
  ON_Xform change = user->xform;
  if (const AppliedPose* pose = standing.AppliedTo(objectId)) {
    ON_Xform back = pose->transform;
    if (back.IsValid() && back.Invert()) change = back * change * pose->transform;
  }
  if (!change.IsValid() || change.IsIdentity(kIdentityXformTolerance)) return false;
  return rest.Transform(change);
}

void LetGoOfUnkeyedChange(AnimationManager& manager, const ON_UUID& objectId) {
  ON_Xform taken;
  manager.TakeAppliedTransform(objectId, taken);
}

bool PutBodyAtRestForRunAgain(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, int bakeKind) {
  StandingRecord& standing = manager.Pass().Standing();
  const AppliedPose* pose = standing.AppliedTo(objectId);
  const AnimationTrack* played = manager.Registry().Primary(objectId);
  if (!pose || !played || played->GetKind() != bakeKind || !played->IsEnabled()) return false;
  if (!ON_UuidIsNil(pose->driverId) && ON_UuidCompare(pose->driverId, objectId) != 0) return false;
  ON_Xform back = pose->transform;
  if (!back.IsValid() || IsIdentityXform(back, kIdentityXformTolerance) || !back.Invert()) return false;
  const ON_UUID shown = ON_UuidIsNil(pose->objectId) ? objectId : pose->objectId;
  // The rest move kept first, from where the body stands (U × P) ...
  KeepRestTakenWhereItStands(manager, objectId);
  bool moved = false;
  {
    const UndoRecordingPause paused(doc);
    moved = manager.MoveObjectAsAPose(doc, shown, back);
  }
  if (!moved) return false;
  // ... then P^-1 after it: the rest holds the user's change, and the record
  // neither the pose nor the change any more.
  MoveRestTaken(manager, objectId, back);
  manager.Pass().Standing().DropPose(objectId);
  LetGoOfUnkeyedChange(manager, objectId);
  return true;
}
