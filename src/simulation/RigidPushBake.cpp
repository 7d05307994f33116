/*
 * Turns a driver's animation into Position keys for the bodies it pushes. PlanRigidPushBake checks
 * the input and samples the driver's sphere centre per frame, SimulateRigidPush moves a copy of
 * the planned bodies, and WriteRigidPushBake stores the result as offsets from the rest centres in
 * the plan. The plan is the shared state between these steps: its bodies must stay at their start,
 * and its frame and body counts must match the rows of positions. Tracks are changed only in the
 * last step, so a refused plan leaves them as they were.
 */
#include "simulation/RigidPushBake.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"

namespace {

// p taken back through the inverse of the object's transform at time t
// (p itself when that transform cannot be inverted).
ON_3dPoint PointAtRestPose(const AnimationManager& manager, const CRhinoDoc& doc, const CRhinoObject& object, double t,
                           const ON_3dPoint& p) {
  ON_Xform xform = EvaluatePickedObjectTransform(manager, doc, object, t);
  // Skips the inversion for an identity; a singular transform has no inverse, and then the point
  // stands as its own rest.
  if (!xform.IsValid() || xform.IsIdentity(ON_ZERO_TOLERANCE) || !xform.Invert()) return p;
  const ON_3dPoint rest = xform * p;
  return rest.IsValid() ? rest : p;
}

}  // namespace

RigidPushPlanResult PlanRigidPushBake(const AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& driverId,
                                      const std::vector<ON_UUID>& bodyIds, double startTime, double fps,
                                      double duration, RigidPushBakePlan& plan) {
  // Only a Ready result leaves a complete plan: a later refusal can come after the driver radius
  // or the bodies have been filled in.
  plan = RigidPushBakePlan();
  if (ON_UuidIsNil(driverId) || bodyIds.empty()) return RigidPushPlanResult::Refused;
  if (!std::isfinite(startTime)) startTime = 0.0;
  if (!std::isfinite(fps) || !(fps > 0.0) || !std::isfinite(duration) || !(duration > 0.0))
    return RigidPushPlanResult::Refused;
  const CRhinoObject* driver = doc.LookupObject(driverId);
  if (!driver || driver->IsDeleted()) return RigidPushPlanResult::Refused;
  ON_3dPoint driverCentre;
  if (!GetBoundingSphere(*driver, driverCentre, plan.driverRadius)) return RigidPushPlanResult::Refused;

  for (const ON_UUID& id : bodyIds) {
    // The driver may be among the ids, for instance when a whole selection is passed; as a body it
    // would collide with itself.
    if (ON_UuidIsNil(id) || id == driverId) continue;
    const CRhinoObject* object = doc.LookupObject(id);
    RigidPushBody body;
    if (!object || object->IsDeleted() || !MakeRigidPushBody(*object, body)) continue;
    plan.bodies.push_back(body);
  }
  if (plan.bodies.empty()) return RigidPushPlanResult::Refused;

  // Compared as doubles before anything is counted in integers, so an
  // absurd rate or duration cannot overflow the frame count.
  const double steps = std::max(1.0, std::round(duration * fps));
  // Two seconds at 24 fps are 48 steps, so 49 keys per body enter this test.
  if (!BakeWithinCaps(steps + 1.0, static_cast<double>(plan.bodies.size()))) return RigidPushPlanResult::TooLarge;
  plan.frameCount = static_cast<long long>(steps);

  plan.startTime = startTime;
  plan.fps = fps;
  plan.duration = duration;
  // The driver stands where its animation puts it at the start: its centre
  // is taken back to the pose the animation starts from before it is moved
  // along again frame by frame.
  const ON_3dPoint driverRest = PointAtRestPose(manager, doc, *driver, startTime, driverCentre);
  const double dt = 1.0 / fps;
  plan.driverCentres.reserve(static_cast<size_t>(plan.frameCount) + 1);
  // The end is included, giving frameCount + 1 centres. Each time is computed from the start
  // instead of by adding dt repeatedly, so rounding does not build up.
  for (long long i = 0; i <= plan.frameCount; ++i) {
    const ON_Xform xform =
        EvaluatePickedObjectTransform(manager, doc, *driver, startTime + static_cast<double>(i) * dt);
    // A frame whose transform is unusable falls back to the rest centre, which keeps one entry per
    // frame; the simulation and the keys count on that.
    const ON_3dPoint moved = xform.IsValid() ? xform * driverRest : driverRest;
    plan.driverCentres.push_back(moved.IsValid() ? moved : driverRest);
  }
  MeasureRigidPushRests(plan);
  return RigidPushPlanResult::Ready;
}

void MeasureRigidPushRests(RigidPushBakePlan& plan) {
  plan.restCentres.clear();
  plan.restCentres.reserve(plan.bodies.size());
  // Must run before a simulation moves these bodies, because `position` is still the starting
  // centre only until then.
  for (const RigidPushBody& body : plan.bodies) plan.restCentres.push_back(body.position);
}

bool WriteRigidPushBake(AnimationManager& manager, const RigidPushBakePlan& plan,
                        const std::vector<ON_3dPoint>& positions) {
  const size_t bodyCount = plan.bodies.size();
  const size_t frames = static_cast<size_t>(plan.frameCount) + 1;
  // The indexing below relies on these sizes; a mismatch ends here, before the first track is
  // created or changed.
  if (bodyCount == 0 || plan.restCentres.size() != bodyCount || positions.size() != frames * bodyCount) return false;
  const double dt = 1.0 / plan.fps;
  int written = 0;
  for (size_t b = 0; b < bodyCount; ++b) {
    const RigidPushBody& body = plan.bodies[b];
    AnimationTrack* track = manager.GetOrCreateTrack(body.objectId, TrackType::Keyframe);
    if (!track) continue;
    track->SetEnabled(true);
    track->SetCategory(0);
    // The rest is where the body stands (a bake run again put it back at its
    // push track's rest first): the track's rest moves with it.
    track->SetInitialPosition(plan.restCentres[b]);
    track->SetPivot(plan.restCentres[b]);
    const ON_Plane frame = track->GetOrthonormalFrame();

    std::vector<AnimationKeyframe> keys;
    keys.reserve(track->Keyframes().size() + frames);
    // Kept keys come first and the new ones are appended, so the list handed to SetKeyframes need
    // not be in time order.
    for (const AnimationKeyframe& key : track->Keyframes())
      if (key.GetKeyType() != KeyframeType::Position) keys.push_back(key);
    for (size_t i = 0; i < frames; ++i) {
      // Row i, column b of the frame-major array. The key stores the movement since rest in the
      // track's frame axes, not a world point, so a body that has not been hit gets a zero offset.
      const ON_3dVector offset = WorldVectorToFrame(frame, positions[i * bodyCount + b] - plan.restCentres[b]);
      AnimationKeyframe key(plan.startTime + static_cast<double>(i) * dt, KeyframeType::Position, ON_3dPoint(offset));
      // The samples already carry the timing of the motion; easing between them would change the
      // speed within each frame interval.
      key.SetInterpolation(InterpolationType::Linear);
      keys.push_back(std::move(key));
    }
    track->SetKeyframes(keys);
    track->AssignRotationClips({RotationClip{plan.startTime, plan.startTime + plan.duration}}, 0.0, true);
    track->SetDuration(plan.duration);
    ++written;
  }
  return written > 0;
}

bool BakeRigidPush(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& driverId,
                   const std::vector<ON_UUID>& bodyIds, double startTime, double fps, double duration,
                   const RigidPushParams& params) {
  RigidPushBakePlan plan;
  if (PlanRigidPushBake(manager, doc, driverId, bodyIds, startTime, fps, duration, plan) != RigidPushPlanResult::Ready)
    return false;
  std::vector<ON_3dPoint> positions;
  // Simulated on a copy, so the plan keeps the bodies as they stood at the start.
  std::vector<RigidPushBody> bodies = plan.bodies;
  if (!SimulateRigidPush(plan.driverCentres, plan.driverRadius, plan.fps, params, bodies, positions)) return false;
  if (!WriteRigidPushBake(manager, plan, positions)) return false;
  doc.Redraw();
  return true;
}
