#pragma once
// The parameter records of the relax and gravity bakes, their sanitisers and
// readers, for the bakes the timeline runs again when a relax or gravity clip
// is moved or resized (the relax engine itself is RelaxMesh.h). The parameters travel as channel values on the first
// key a bake writes (a marker channel and one channel per parameter), so a
// track can be recognised, its parameters read back and baked again from the
// same start. UI thread only.
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "simulation/SimulationRecords.h"
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationTrack;
class CRhinoDoc;
class ON_Plane;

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

// ---- gravity ----

// The parameter channels, in the order of the stored table: gravity,
// gravityScale, restitution, friction, linearDamping, angularDamping,
// startAngleDegrees, groundZ, duration, half extents x y z, substeps, linear
// velocity x y z, angular velocity x y z.
ON_UUID GravitySimChannel(int index);
inline constexpr int kGravitySimChannelCount = 19;
// The version the channels are written with. Below 2, gravity was stored in
// model units per s^2 and restitution and friction on 0..1 scales.
inline constexpr double kGravitySimParamsVersion = 3.0;

// A clean copy: NaNs take the defaults, every value clamped (gravity [0, 200],
// gravity scale [0, 1], friction and restitution [0, 5], duration [0.1, 60] s,
// half extents [0, 1e12], velocity [-2000, 2000], angular velocity [-400,
// 400]); the dampings follow friction, the tilt is 0 and the sub-steps are
// derived from gravity, friction and restitution.
GravitySimParams SanitizeGravitySimParams(GravitySimParams params);
// The marker (the version) and the nineteen parameter channels.
ChannelMap BuildGravitySimChannels(const GravitySimParams& params);
// True when the map holds the gravity marker, whatever its value.
bool HasGravitySimMarker(const ChannelMap& channels);
// The first key (in list order) whose channels hold the gravity marker:
// its parameters over the defaults (a version below 2 converted: gravity
// from model units per s^2 with modelUnitsPerMeter, restitution x 5,
// friction x 2.5, clamped to 5), sanitised, and the key's time (0 when not
// finite); true. Without such a key: false, both outputs untouched.
bool ReadGravitySimParams(const AnimationTrack& track, GravitySimParams& params, double& keyTime,
                          double modelUnitsPerMeter);
// The same, converting old versions with the active document's units.
bool ReadGravitySimParams(const AnimationTrack& track, GravitySimParams& params, double& keyTime);
// The collider ids of the track's object: its "Tamsorin.GravitySim.KinematicIds"
// user string in the active document, parsed as a list of ids (blanks, tabs,
// ";", ",", CR and LF between them; nil and repeated ids dropped). Empty
// without a document, object or string.
std::vector<ON_UUID> ReadGravitySimKinematicIds(const AnimationTrack& track);
// The trimmed "Tamsorin.GravitySim.GroupId" of the track's object in the
// active document; empty without a document, a live object or the string.
ON_wString ReadGravitySimGroupId(const AnimationTrack& track);

// ---- units ----

// The size of the document's model unit in metres: its unit system's metres
// per unit, else the scale of its length unit to metres; 1 for a null
// document or when neither is usable (not finite or at most 2^-32).
double MetersPerModelUnit(const CRhinoDoc* doc);
// 1 / MetersPerModelUnit: the factor that turns the bakes' metric constants
// into model units (1 when unusable).
double ModelUnitsPerMeter(const CRhinoDoc* doc);
// The coefficient the ground bounce applies: restitution / 5 in [0, 0.9]; 0 when not finite.
double BounceRestitution(double restitution);
// A world vector's components along the frame's x, y and z axes.
ON_3dVector WorldToFrameLocal(const ON_Plane& frame, const ON_3dVector& v);
