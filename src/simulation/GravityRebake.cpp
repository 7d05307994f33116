/*
 * Gathers the bodies to bake and passes them to one of the two bakes. Without a group the list is
 * just the edited track; with one, the document's objects are scanned for the same group id and
 * each member's stored parameters are overlaid with the shared edits. Caches are invalidated only
 * after the bake has succeeded.
 */
#include "simulation/GravityRebake.h"

#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"
#include "simulation/GravityBake.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"

namespace {

ON_wString TrimmedGroupId(const CRhinoObject& object) {
  ON_wString value;
  // An object without the id yields an empty string, which cannot match, since the scan runs only
  // for a non-empty group.
  if (!object.Attributes().GetUserString(L"Tamsorin.GravitySim.GroupId", value)) return ON_wString();
  value.TrimLeftAndRight();
  return value;
}

void InvalidateBaked(AnimationManager& manager, const std::vector<GravitySimBody>& bodies, double startTime,
                     double duration) {
  for (const GravitySimBody& body : bodies)
    manager.InvalidateTrackCaches(body.track->GetTrackId(), startTime, startTime + duration);
}

}  // namespace

bool RebakeGravityClip(AnimationManager& manager, AnimationTrack& track, double startTime,
                       const GravitySimParams& params, bool applyToGroup) {
  const GravitySimParams p = SanitizeGravitySimParams(params);
  const double fps = GravityBakeRate();
  const std::vector<ON_UUID> colliders = ReadGravitySimKinematicIds(track);
  const std::vector<ON_UUID>* colliderList = colliders.empty() ? nullptr : &colliders;
  const ON_wString group = applyToGroup ? ReadGravitySimGroupId(track) : ON_wString();

  std::vector<GravitySimBody> bodies;
  if (group.IsEmpty()) {
    bodies.push_back(GravitySimBody{&track, p});
  } else {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (!doc) return false;
    const ON_UUID ownId = track.GetObjectId();
    for (const CRhinoObject* object : doc->Objects(false)) {
      if (!object || object->IsDeleted() || object->IsHidden() || ON_UuidIsNil(object->Id())) continue;
      if (TrimmedGroupId(*object).CompareNoCase(group) != 0) continue;
      AnimationTrack* member = manager.GetTrack(object->Id(), TrackType::GravitySim);
      if (!member || !HasGravitySimulation(*member)) continue;
      GravitySimParams m;
      // Filled by the read below and then ignored: all members start at the startTime passed in,
      // so their clips line up.
      double memberStart = 0.0;
      ReadGravitySimParams(*member, m, memberStart);
      m.duration = p.duration;
      m.gravity = p.gravity;
      m.friction = p.friction;
      m.restitution = p.restitution;
      if (member->GetObjectId() == ownId) m.gravityScale = p.gravityScale;
      bodies.push_back(GravitySimBody{member, SanitizeGravitySimParams(m)});
    }
    if (bodies.empty()) return false;
  }
  // A lone body takes the single bake, which also raises the stored sub-step count; colliders send
  // even one body through the multi-body bake.
  const bool baked = bodies.size() == 1 && !colliderList
                         ? SimulateGravityBody(*bodies.front().track, startTime, fps, bodies.front().params)
                         : SimulateGravityBodies(bodies, startTime, fps, colliderList);
  if (!baked) return false;
  InvalidateBaked(manager, bodies, startTime, p.duration);
  return true;
}
