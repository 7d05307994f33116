/*
 * Turns gravity parameters into keys: each body becomes a point record that the ground bounce step
 * advances one frame at a time, and its state is written as a pair of keys after each step. Both
 * entry points sanitise the parameters, collect the keys in local vectors and hand them to the
 * tracks last, so an early refusal leaves the tracks as they were. Bodies share the frame grid and
 * the limits but never read each other's state.
 */
#include "simulation/GravityBake.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "simulation/GroundBounce.h"
#include "simulation/SimulationParams.h"

namespace {

constexpr int kMaxRecordedSubsteps = 128;
constexpr double kMinimumBakeDuration = 0.1;
const double kSmallestUnitScale = std::ldexp(1.0, -32);

double ClampUnit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Where a body starts and the frame its keys are written in.
struct BodyPlacement {
  ON_3dPoint origin = ON_3dPoint(0, 0, 0);
  ON_Plane frame;
};

BodyPlacement PlacementOf(const AnimationTrack& track) {
  BodyPlacement placement;
  if (track.HasInitialPosition()) placement.origin = track.InitialPosition();
  placement.frame = track.GetOrthonormalFrame();
  return placement;
}

// The motion record at frame 0; a body that starts below its rest height is
// lifted onto the ground at rest.
GroundBounceBody StartMotion(const GravitySimParams& p, const ON_3dPoint& origin, double unitsPerMeter) {
  // Speeds and gravity are scaled from metres to model units here, while groundZ and halfExtents
  // are used as they stand.
  GroundBounceBody body;
  body.position[0] = origin.x;
  body.position[1] = origin.y;
  body.position[2] = origin.z;
  for (int i = 0; i < 3; ++i) body.velocity[i] = p.linearVelocity[i] * unitsPerMeter;
  body.verticalAcceleration = -(p.gravity * unitsPerMeter) * ClampUnit(p.gravityScale);
  // The motion follows the centre, so the plane is raised by half the height: ground at 0 with a
  // half extent of 0.5 gives a rest height of 0.5. A negative half extent counts as 0.
  body.groundZ = p.groundZ + std::max(0.0, p.halfExtents[2]);
  body.restitution = BounceRestitution(p.restitution);
  // An infinite ground height means no ground, so it must not lift the body. Clearing all three
  // velocities lets the first step find the body at rest, so it does not slide sideways.
  if (std::isfinite(body.groundZ) && body.groundZ > body.position[2]) {
    body.position[2] = body.groundZ;
    body.velocity[0] = body.velocity[1] = body.velocity[2] = 0.0;
  }
  return body;
}

// The stored sub-step count of a single-body bake: the sanitiser's, raised
// so that one sub-step stays under the time a thin box needs to fall 2% of
// its smallest size.
int StableSubsteps(const GravitySimParams& p, double dt, double unitsPerMeter) {
  // The count only goes into the stored channels; the motion is stepped by whole frames whatever
  // it is.
  int n = std::max(1, p.substeps);
  const double size = 2.0 * std::min({p.halfExtents[0], p.halfExtents[1], p.halfExtents[2]});
  const double g = p.gravity * ClampUnit(p.gravityScale);
  if (std::isfinite(size) && size > 0.0 && std::isfinite(unitsPerMeter) && unitsPerMeter > kSmallestUnitScale &&
      std::isfinite(g) && g > 0.0) {
    // size / unitsPerMeter is in metres, to match gravity. A smallest size of 0.01 m with g = 10
    // gives s of about 0.0045 s, and at 24 fps dt / s is about 9.3, so k is 10.
    const double s = std::sqrt(0.02 * (size / unitsPerMeter) / std::max(1e-6, g));
    if (std::isfinite(s) && s > 0.0) {
      const double k = std::ceil(dt / s);
      // The cap is compared while k is still a double, since casting a huge k to int would be
      // undefined.
      if (k > n) n = k >= kMaxRecordedSubsteps ? kMaxRecordedSubsteps : static_cast<int>(k);
    }
  }
  return std::clamp(n, 1, kMaxRecordedSubsteps);
}

// Rounds to whole frames, so the last key can miss the clip's end: 0.1 s at 24 fps is 2.4, giving
// 2 frames that end at about 0.083 s.
int FrameCount(double duration, double fps) {
  const double frames = std::llround(duration * fps);
  return static_cast<int>(std::max(1.0, frames));
}

// Appends the frame's position key (with the channels on the first) and its identity rotation key.
void AppendFrameKeys(std::vector<AnimationKeyframe>& keys, double t, const GroundBounceBody& motion,
                     const BodyPlacement& placement, const ChannelMap* channels) {
  // Keys hold the displacement from the start in the frame's axes, so at frame 0 only a lifted
  // body has a non-zero offset.
  const ON_3dVector offset(motion.position[0] - placement.origin.x, motion.position[1] - placement.origin.y,
                           motion.position[2] - placement.origin.z);
  const ON_3dVector local = WorldToFrameLocal(placement.frame, offset);
  AnimationKeyframe position(t, KeyframeType::Position, ON_3dPoint(local.x, local.y, local.z));
  position.SetInterpolation(InterpolationType::Linear);
  if (channels) position.SetChannelValues(*channels);
  keys.push_back(std::move(position));
  AnimationKeyframe rotation(t, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  rotation.SetInterpolation(InterpolationType::Linear);
  rotation.SetRotation(ON_Quaternion::Identity);
  keys.push_back(std::move(rotation));
}

// What every bake stores: its parameters with no tilt and no spin.
ChannelMap BakeChannels(GravitySimParams p, double duration, int substeps) {
  p.startAngleDegrees = 0.0;
  p.angularVelocity[0] = p.angularVelocity[1] = p.angularVelocity[2] = 0.0;
  p.duration = duration;
  p.substeps = substeps;
  return BuildGravitySimChannels(p);
}

void WriteBake(AnimationTrack& track, const std::vector<AnimationKeyframe>& keys, double startTime, double duration) {
  track.SetKeyframes(keys);
  track.AssignRotationClips({RotationClip{startTime, startTime + duration}}, 0.0, true);
  track.SetDuration(duration);
}

}  // namespace

bool SimulateGravityBody(AnimationTrack& track, double startTime, double fps, const GravitySimParams& params) {
  if (!std::isfinite(startTime)) startTime = 0.0;
  if (!std::isfinite(fps) || fps <= 0.0) return false;
  GravitySimParams p = SanitizeGravitySimParams(params);
  const double u = ModelUnitsPerMeter(RhinoApp().ActiveDoc());
  const double dt = 1.0 / fps;
  p.substeps = StableSubsteps(p, dt, u);
  const int frameCount = FrameCount(p.duration, fps);

  const BodyPlacement placement = PlacementOf(track);
  GroundBounceBody motion = StartMotion(p, placement.origin, u);
  const GroundBounceLimits limits = GroundBounceLimitsFor(u);
  const ChannelMap channels = BakeChannels(p, p.duration, p.substeps);

  std::vector<AnimationKeyframe> keys;
  keys.reserve(2 * static_cast<size_t>(frameCount) + 2);
  for (int i = 0; i <= frameCount; ++i) {
    if (i > 0) StepWithGroundBounce(motion, limits, dt);
    // The time comes from i, not from a running sum, so rounding does not build up over a long
    // bake.
    AppendFrameKeys(keys, startTime + i * dt, motion, placement, i == 0 ? &channels : nullptr);
  }
  WriteBake(track, keys, startTime, p.duration);
  return true;
}

bool SimulateGravityBodies(const std::vector<GravitySimBody>& bodies, double startTime, double fps,
                           const std::vector<ON_UUID>* colliderIds) {
  if (!std::isfinite(startTime)) startTime = 0.0;
  if (!std::isfinite(fps) || fps <= 0.0 || bodies.empty()) return false;
  if (colliderIds && !colliderIds->empty() && !GetTrackAnimationManager()) return false;
  // Every entry is checked before the first write so that a bad one cannot leave the group half
  // baked.
  for (const GravitySimBody& body : bodies)
    if (!body.track) return false;

  const double u = ModelUnitsPerMeter(RhinoApp().ActiveDoc());
  const GroundBounceLimits limits = GroundBounceLimitsFor(u);
  struct State {
    GravitySimParams params;
    BodyPlacement placement;
    GroundBounceBody motion;
    std::vector<AnimationKeyframe> keys;
  };
  std::vector<State> states;
  states.reserve(bodies.size());
  double duration = 0.0;
  for (const GravitySimBody& body : bodies) {
    State state;
    state.params = SanitizeGravitySimParams(body.params);
    state.placement = PlacementOf(*body.track);
    duration = std::max(duration, state.params.duration);
    states.push_back(std::move(state));
  }
  // Bodies with a shorter duration of their own keep moving to the shared end, and the shared
  // value is what their channels store.
  duration = std::max(kMinimumBakeDuration, duration);
  const int frameCount = FrameCount(duration, fps);
  const double dt = 1.0 / fps;

  for (State& state : states) {
    state.keys.reserve(2 * static_cast<size_t>(frameCount) + 2);
    state.motion = StartMotion(state.params, state.placement.origin, u);
    const ChannelMap channels = BakeChannels(state.params, duration, state.params.substeps);
    AppendFrameKeys(state.keys, startTime, state.motion, state.placement, &channels);
  }
  for (int j = 1; j <= frameCount; ++j) {
    const double t = startTime + j * dt;
    for (State& state : states) {
      StepWithGroundBounce(state.motion, limits, dt);
      AppendFrameKeys(state.keys, t, state.motion, state.placement, nullptr);
    }
  }
  // states was filled in the order of bodies, so index k pairs the two; skipping an entry above
  // would break this.
  for (size_t k = 0; k < states.size(); ++k) {
    AnimationTrack& track = *bodies[k].track;
    track.SetCategory(3);
    WriteBake(track, states[k].keys, startTime, duration);
  }
  return true;
}
