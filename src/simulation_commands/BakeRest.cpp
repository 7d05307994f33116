#include "simulation_commands/BakeRest.h"

#include "animation/AnimationManager.h"
#include "common/TransformMath.h"
#include "rhinoSdk.h"

bool CarryByUnkeyedChange(const AnimationManager& manager, const ON_UUID& objectId, ON_Geometry& rest) {
  ON_Xform change;
  if (!manager.GetAppliedTransform(objectId, change) || !change.IsValid() || change.IsIdentity(kIdentityXformTolerance))
    return false;
  return rest.Transform(change);
}

void LetGoOfUnkeyedChange(AnimationManager& manager, const ON_UUID& objectId) {
  ON_Xform taken;
  manager.TakeAppliedTransform(objectId, taken);
}
