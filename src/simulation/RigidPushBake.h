#pragma once
// The rigid push bake: the driver's animation is sampled over a duration,
// the bodies are pushed by it (and by each other) in a small sphere-contact
// simulation, and every body's motion becomes the Position keys of its
// "Keyframe" track. The bake is planned first, with every check made and
// nothing touched, then run, then written. UI thread only.
#include <vector>

#include "on_point.h"
#include "on_uuid.h"
#include "simulation/RigidPush.h"

class AnimationManager;
class CRhinoDoc;

// Everything a bake needs, gathered without touching a track.
struct RigidPushBakePlan {
  double startTime = 0.0;
  double fps = 0.0;
  double duration = 0.0;
  long long frameCount = 0;  // the bake writes frameCount + 1 keys per body
  double driverRadius = 0.0;
  // The driver's sphere centre at each frame: its animation applied to the
  // centre taken back to the pose its animation starts from.
  std::vector<ON_3dPoint> driverCentres;
  std::vector<RigidPushBody> bodies;
  // Per body: its sphere centre where it stands, the rest the bake takes;
  // the keys are offsets from it.
  std::vector<ON_3dPoint> restCentres;
};

enum class RigidPushPlanResult { Ready, Refused, TooLarge };

// Refused: a nil driver id or no body ids, a rate or duration that is not
// finite or not above 0, a driver that is missing, deleted or without a
// sphere, or no body left (nil, missing, deleted, the driver, without a
// sphere). TooLarge: over the bake caps (frames, keys x bodies).
RigidPushPlanResult PlanRigidPushBake(const AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& driverId,
                                      const std::vector<ON_UUID>& bodyIds, double startTime, double fps,
                                      double duration, RigidPushBakePlan& plan);

// Each body's rest centre (restCentres): its centre where it stands. The
// bake takes its bodies' rests there, as every bake does; a command that
// bakes again a body its push track poses puts the body back at that track's
// rest before planning (`PutBodyAtRestForRunAgain`).
void MeasureRigidPushRests(RigidPushBakePlan& plan);

// Writes the simulated positions (SimulateRigidPush's rows) into each body's
// "Keyframe" track, made when missing: enabled, category 0, initial position
// and pivot at the body's rest centre, every Position key replaced by one per frame
// (keys of other kinds stay), one active rotation clip over the bake, the
// duration. A body whose track cannot be made is skipped. False when no body
// got its keys or the positions do not match the plan.
bool WriteRigidPushBake(AnimationManager& manager, const RigidPushBakePlan& plan,
                        const std::vector<ON_3dPoint>& positions);

// Plan, simulate and write in one call; false when the plan is not ready or
// nothing was written.
bool BakeRigidPush(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& driverId,
                   const std::vector<ON_UUID>& bodyIds, double startTime, double fps, double duration,
                   const RigidPushParams& params);
