#pragma once
// The parameter records of the relax and gravity bakes, their sanitisers and
// readers, and the bakes the timeline runs again when a relax or gravity clip
// is moved or resized. The parameters travel as channel values on the first
// key a bake writes (a marker channel and one channel per parameter), so a
// track can be recognised, its parameters read back and baked again from the
// same start. UI thread only.
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "common/SharedRecords.h"
#include "on_uuid.h"

class AnimationTrack;
class ON_Mesh;

// ---- relax ----

ON_UUID RelaxIterationsChannel();
ON_UUID RelaxStrengthChannel();
ON_UUID RelaxPinBoundaryChannel();
ON_UUID RelaxDurationChannel();

// A copy with duration in [0.1, 60] s, iterations in [0, 500], strength in
// [0, 1]; a value that is not finite takes its default.
RelaxParams SanitizeRelaxParams(RelaxParams params);
// Exactly the five relax channels: the marker (1), iterations, strength, pin
// boundary (1 or 0) and duration.
ChannelMap BuildRelaxChannels(int iterations, double strength, bool pinBoundary, double duration);
// The first Custom key (in list order) whose channels hold the relax marker:
// each parameter channel present with a finite value replaces its default
// (iterations rounded half away from zero, pin boundary on from 0.5), the
// result sanitised into params; true. Without such a key: false, params untouched.
bool ReadRelaxParams(const AnimationTrack& track, RelaxParams& params);

// When the map holds the channel: its value into value (also when not
// finite) and whether it is finite; otherwise false, value untouched.
bool GetChannelValue(const ChannelMap& channels, const ON_UUID& channel, double& value);

// Umbrella smoothing of a copy of input (Jacobi sweeps; with pinBoundary the
// vertices of edges used by one face stay). False, output untouched, when
// input is not valid or has no vertices.
bool SmoothMeshLaplacian(const ON_Mesh& input, ON_Mesh& output, int iterations, double strength, bool pinBoundary);

// Relaxes a copy of the track's mesh snapshot and writes max(1, round(duration
// x fps)) + 1 Custom keys with vertex offsets at startTime + i / fps (the
// first also holding the relax channels), replacing the track's earlier
// Custom keys with vertex offsets; the track gets the one rotation clip
// (startTime, startTime + duration) and the duration. False, the track
// unchanged, for a rate that is not finite or not above 0, without a valid
// mesh snapshot, or when smoothing fails.
bool BakeRelaxAnimation(AnimationTrack& track, double startTime, double fps, const RelaxParams& params);

// ---- gravity ----

// One body of a multi-body bake: its GravitySim track (not owned) and parameters.
struct GravitySimBody {
  AnimationTrack* track = nullptr;
  GravitySimParams params;
};

// The parameter channels, in the order of the stored table: gravity,
// gravityScale, restitution, friction, linearDamping, angularDamping,
// startAngleDegrees, groundZ, duration, half extents x y z, substeps, linear
// velocity x y z, angular
// velocity x y z.
ON_UUID GravitySimChannel(int index);
inline constexpr int kGravitySimChannelCount = 19;

// A clean copy: NaNs take the defaults, every value clamped (gravity [0, 200],
// gravity scale [0, 1], friction and restitution [0, 5], duration [0.1, 60] s,
// half extents [0, 1e12], velocity [-2000, 2000], angular velocity [-400,
// 400]); the dampings follow friction, the tilt is 0 and the sub-steps are
// derived from gravity, friction and restitution.
GravitySimParams SanitizeGravitySimParams(GravitySimParams params);
// The marker (3.0) and the nineteen parameter channels.
ChannelMap BuildGravitySimChannels(const GravitySimParams& params);
// The first key (in list order) whose channels hold the gravity marker:
// its parameters over the defaults (a version below 2 converted: gravity
// from model units per s^2 with modelUnitsPerMeter, restitution x 5,
// friction x 2.5, clamped to 5), sanitised, and the key's time (0 when not
// finite); true. Without such a key: false, both outputs untouched.
bool ReadGravitySimParams(const AnimationTrack& track, GravitySimParams& params, double& keyTime,
                          double modelUnitsPerMeter = 1.0);
// The collider ids of the track's object: its "Tamsorin.GravitySim.KinematicIds"
// user string in the active document, parsed as a list of ids (blanks, tabs,
// ";", ",", CR and LF between them; nil and repeated ids dropped). Empty
// without a document, object or string.
std::vector<ON_UUID> ReadGravitySimKinematicIds(const AnimationTrack& track);

// The gravity engines. This build has no rigid-body solver: they print one
// "[TMN] ... bake not available in this build." line and return false, the
// tracks unchanged.
bool SimulateGravityBody(AnimationTrack& track, double startTime, double fps, const GravitySimParams& params);
bool SimulateGravityBodies(std::vector<GravitySimBody>& bodies, double startTime, double fps,
                           const std::vector<ON_UUID>* colliders);
