/*
 * Converts relax and gravity parameters to and from the channel values stored on keyframes, and
 * brings them into usable ranges. Writing maps each field to a fixed channel id plus a marker;
 * reading looks for the first key with that marker, starts from defaults, takes over the finite
 * values it finds and ends in the matching Sanitize function. The gravity side also converts
 * values stored in an older scale. The unit helpers at the end supply the model scale this
 * conversion needs, and two further readers fetch ids from the user strings of the track's object.
 */
#include "simulation/SimulationParams.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"
#include "common/GuidList.h"
#include "rhinoSdk.h"
#include "simulation/SimulationTracks.h"

namespace {

// A NaN fails both comparisons and comes back unchanged, so callers replace non-finite values
// first.
double Clamp(double v, double lo, double hi) { return hi < v ? hi : (v < lo ? lo : v); }
double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// Non-finite to 0, then clamped to [-limit, limit].
double ClampSymmetric(double v, double limit) { return std::isfinite(v) ? Clamp(v, -limit, limit) : 0.0; }

// Stored keys are matched by these ids, and a row's position must agree with GravityField and
// kSubstepsChannel. Changing an id makes existing keys lose that value on reading. The index is
// not checked here.
const ON_UUID& GravityChannelId(int index) {
  static const ON_UUID ids[kGravitySimChannelCount] = {
      ON_UuidFromString(L"D9C85A67-B8B0-4D57-B9C6-C47F0DC19D2A"),  // gravity
      ON_UuidFromString(L"B9D3F2A1-4F4B-4E6F-9A61-31C1C0D6E16B"),  // gravityScale
      ON_UuidFromString(L"B00BA7C7-E8D1-4A2F-B958-3C569D8A3F21"),  // restitution
      ON_UuidFromString(L"5A2E1F3B-19D2-4F40-8D55-D917C11BF66A"),  // friction
      ON_UuidFromString(L"9A24F0B1-D5A8-46B3-A789-8B1B382C1105"),  // linearDamping
      ON_UuidFromString(L"E34D9B17-F2C9-4B6A-905E-8BB4F15F786C"),  // angularDamping
      ON_UuidFromString(L"1A9E1C72-2A18-4B8D-A316-177FA02D5539"),  // startAngleDegrees
      ON_UuidFromString(L"F9D8AB9E-01A2-4A13-A82B-8F2C06770D1E"),  // groundZ
      ON_UuidFromString(L"4A6F1E32-DB23-4C42-9B12-7E0BE131A14F"),  // duration
      ON_UuidFromString(L"D0F2A51E-10C4-4B8D-A2B8-9C7E85921067"),  // halfExtents x
      ON_UuidFromString(L"7E9E321C-B4D2-4063-9012-1650D4D6402D"),  // halfExtents y
      ON_UuidFromString(L"7B1A8D2E-9C34-4E8B-A17C-6F2A592D0BEA"),  // halfExtents z
      ON_UuidFromString(L"D4C7A7A2-AB34-4AE8-8B2B-0E2CB48271AF"),  // substeps
      ON_UuidFromString(L"78B53157-69E8-4A1E-B31C-2D5833ED7ADD"),  // velocity x
      ON_UuidFromString(L"4D300BA4-80DB-4486-A3A1-2071AC0EC391"),  // velocity y
      ON_UuidFromString(L"4DB8F63C-E29C-4E93-B02C-208BED3AD23D"),  // velocity z
      ON_UuidFromString(L"580D17DC-6379-4188-9324-001A6F3F4EC1"),  // angularVelocity x
      ON_UuidFromString(L"5EA5CE5E-A349-4E46-B53C-E4A780568F3E"),  // angularVelocity y
      ON_UuidFromString(L"349DF234-4B03-42C0-90EC-919B5F457B60"),  // angularVelocity z
  };
  return ids[index];
}

// The field each gravity channel stores, in the channel table's order.
double* GravityField(GravitySimParams& p, int index) {
  // Returns a pointer into p, so one table serves both reading and writing; it is valid only as
  // long as p is.
  switch (index) {
    case 0: return &p.gravity;
    case 1: return &p.gravityScale;
    case 2: return &p.restitution;
    case 3: return &p.friction;
    case 4: return &p.linearDamping;
    case 5: return &p.angularDamping;
    case 6: return &p.startAngleDegrees;
    case 7: return &p.groundZ;
    case 8: return &p.duration;
    case 9:
    case 10:
    // Index 9 is element 0, 10 is element 1 and 11 is element 2; the two velocity groups below
    // work the same way.
    case 11: return &p.halfExtents[index - 9];
    case 13:
    case 14:
    case 15: return &p.linearVelocity[index - 13];
    case 16:
    case 17:
    case 18: return &p.angularVelocity[index - 16];
    default: return nullptr;  // 12: substeps, an int
  }
}

constexpr int kSubstepsChannel = 12;

}  // namespace

// ---- relax ----

ON_UUID RelaxIterationsChannel() {
  static const ON_UUID id = ON_UuidFromString(L"6AFC55A9-7F8E-4C8A-B91B-D19AE245C603");
  return id;
}
ON_UUID RelaxStrengthChannel() {
  static const ON_UUID id = ON_UuidFromString(L"1A4F63B2-0B1D-4E2A-8F1B-53C7027AE89E");
  return id;
}
ON_UUID RelaxPinBoundaryChannel() {
  static const ON_UUID id = ON_UuidFromString(L"2B13DDB1-C42F-4FA7-9A40-45647C0AA4F8");
  return id;
}
ON_UUID RelaxDurationChannel() {
  static const ON_UUID id = ON_UuidFromString(L"A6D0D2F5-0A53-4C5A-A734-0BA2E597F26D");
  return id;
}

RelaxParams SanitizeRelaxParams(RelaxParams params) {
  const RelaxParams defaults;
  params.duration = Clamp(FiniteOr(params.duration, defaults.duration), 0.1, 60.0);
  params.iterations = std::clamp(params.iterations, 0, 500);
  params.strength = Clamp(FiniteOr(params.strength, defaults.strength), 0.0, 1.0);
  return params;
}

ChannelMap BuildRelaxChannels(int iterations, double strength, bool pinBoundary, double duration) {
  ChannelMap channels;
  // The marker's presence is what identifies a relax key on reading; the value 1.0 is not looked
  // at.
  channels[RelaxMarkerChannel()] = 1.0;
  channels[RelaxIterationsChannel()] = static_cast<double>(iterations);
  channels[RelaxStrengthChannel()] = strength;
  channels[RelaxPinBoundaryChannel()] = pinBoundary ? 1.0 : 0.0;
  channels[RelaxDurationChannel()] = duration;
  return channels;
}

bool GetChannelValue(const ChannelMap& channels, const ON_UUID& channel, double& value) {
  const auto it = channels.find(channel);
  if (it == channels.end()) return false;
  // Assigned before the check, so `value` can hold a NaN or infinity after a false result; use it
  // only when the result is true.
  value = it->second;
  return std::isfinite(value);
}

// The first marked Custom key wins. A channel that is missing or not finite leaves its default in
// place, and params is untouched when no key matches.
bool ReadRelaxParams(const AnimationTrack& track, RelaxParams& params) {
  const ON_UUID marker = RelaxMarkerChannel();
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() != KeyframeType::Custom || !key.HasChannelValues() || !key.ChannelValues().count(marker))
      continue;
    const ChannelMap& channels = key.ChannelValues();
    RelaxParams p;
    double v = 0.0;
    // Rounded and clamped in double first: a huge stored value must not overflow the int.
    if (GetChannelValue(channels, RelaxIterationsChannel(), v))
      p.iterations = static_cast<int>(std::round(Clamp(v, -1.0, 501.0)));
    if (GetChannelValue(channels, RelaxStrengthChannel(), v)) p.strength = v;
    // The flag is stored as 1 or 0, so the midpoint separates the two.
    if (GetChannelValue(channels, RelaxPinBoundaryChannel(), v)) p.pinBoundary = v >= 0.5;
    if (GetChannelValue(channels, RelaxDurationChannel(), v)) p.duration = v;
    // The iteration count was held to -1 .. 501, just outside the allowed 0 .. 500, so an
    // excessive value still lands on the limit: a stored 1e20 becomes 501 and then 500.
    params = SanitizeRelaxParams(p);
    return true;
  }
  return false;
}

// ---- gravity ----

ON_UUID GravitySimChannel(int index) {
  if (index < 0 || index >= kGravitySimChannelCount) return ON_nil_uuid;
  return GravityChannelId(index);
}

// Damping, start angle and substeps are outputs here: whatever the caller put in them is replaced.
// Friction, gravity and restitution must be cleaned before the lines that derive from them.
GravitySimParams SanitizeGravitySimParams(GravitySimParams p) {
  const GravitySimParams defaults;
  p.gravity = Clamp(FiniteOr(p.gravity, defaults.gravity), 0.0, 200.0);
  p.gravityScale = Clamp(FiniteOr(p.gravityScale, defaults.gravityScale), 0.0, 1.0);
  p.friction = Clamp(FiniteOr(p.friction, defaults.friction), 0.0, 5.0);
  p.restitution = Clamp(FiniteOr(p.restitution, defaults.restitution), 0.0, 5.0);
  // Friction 1 gives a linear damping of 0.02 and an angular damping of 0.04; friction 5 gives
  // 0.06 and 0.12.
  p.linearDamping = Clamp(0.01 + 0.01 * p.friction, 0.0, 1.0);
  p.angularDamping = Clamp(0.02 + 0.02 * p.friction, 0.0, 2.0);
  p.startAngleDegrees = 0.0;
  // Stronger settings get finer steps: gravity 9.81, friction 1 and restitution 0.1 each round up
  // to 1, giving 19. Within the clamped ranges the sum runs from 16 to 34.
  const int steps = static_cast<int>(std::ceil(p.gravity / 20.0)) + static_cast<int>(std::ceil(p.friction / 2.0)) +
                    static_cast<int>(std::ceil(p.restitution / 1.0)) + 16;
  p.substeps = std::clamp(steps, 12, 96);
  p.groundZ = FiniteOr(p.groundZ, 0.0);
  p.duration = Clamp(FiniteOr(p.duration, defaults.duration), 0.1, 60.0);
  for (double& h : p.halfExtents) h = (std::isfinite(h) && h >= 0.0) ? Clamp(h, 0.0, 1e12) : 0.0;
  for (double& v : p.linearVelocity) v = ClampSymmetric(v, 2000.0);
  for (double& w : p.angularVelocity) w = ClampSymmetric(w, 400.0);
  return p;
}

// Values are written as given, without sanitising. The copy is needed because GravityField hands
// out non-const pointers.
ChannelMap BuildGravitySimChannels(const GravitySimParams& params) {
  GravitySimParams p = params;
  ChannelMap channels;
  channels[GravitySimMarkerChannel()] = kGravitySimParamsVersion;
  for (int i = 0; i < kGravitySimChannelCount; ++i) {
    const double* field = GravityField(p, i);
    // Substeps has no double field, which the null pointer signals, so the int is converted here.
    channels[GravityChannelId(i)] = field ? *field : static_cast<double>(p.substeps);
  }
  return channels;
}

bool HasGravitySimMarker(const ChannelMap& channels) { return channels.count(GravitySimMarkerChannel()) != 0; }

bool ReadGravitySimParams(const AnimationTrack& track, GravitySimParams& params, double& keyTime) {
  // The model scale comes from the active document; use the other overload when the track belongs
  // to a different one.
  return ReadGravitySimParams(track, params, keyTime, ModelUnitsPerMeter(RhinoApp().ActiveDoc()));
}

bool ReadGravitySimParams(const AnimationTrack& track, GravitySimParams& params, double& keyTime,
                          double modelUnitsPerMeter) {
  const ON_UUID marker = GravitySimMarkerChannel();
  for (const AnimationKeyframe& key : track.Keyframes()) {
    // Unlike the relax reader, this accepts a key of any type as long as it carries the marker.
    if (!key.HasChannelValues() || !HasGravitySimMarker(key.ChannelValues())) continue;
    const ChannelMap& channels = key.ChannelValues();
    const double version = channels.at(marker);
    // Versions below 2, or an unreadable version, hold gravity, restitution and friction in
    // another scale, and only those three channels are converted below.
    const bool old = !std::isfinite(version) || version < 2.0;
    GravitySimParams p;
    for (int i = 0; i < kGravitySimChannelCount; ++i) {
      double v = 0.0;
      if (!GetChannelValue(channels, GravityChannelId(i), v)) continue;
      if (i == kSubstepsChannel) {
        // Clamped as a double before the cast, because converting an out-of-range double to int is
        // undefined behaviour.
        p.substeps = static_cast<int>(std::max(1.0, std::round(Clamp(v, -1.0, 1e6))));
        // Must leave the iteration before the write at the end of the loop, as GravityField
        // returns null for this channel.
        continue;
      }
      if (old && i == 0) {
        const double unitsPerMeter =
            std::isfinite(modelUnitsPerMeter) && modelUnitsPerMeter > 0.0 ? modelUnitsPerMeter : 0.0;
        // Old gravity is in model units: 9810 in a document with 1000 units per metre becomes
        // 9.81. Without a usable scale the stored number means nothing, so 9.81 is taken.
        v = unitsPerMeter > 0.0 ? v / unitsPerMeter : 9.81;
      } else if (old && i == 2) {
        // The old value was a coefficient; 0.5 becomes 2.5 on the 0 .. 5 scale.
        v = Clamp(v * 5.0, 0.0, 5.0);
      } else if (old && i == 3) {
        // The inverse of 2 x friction / 5: an old coefficient of 0.4 becomes 1.0.
        v = Clamp(v / 2.0 * 5.0, 0.0, 5.0);
      }
      *GravityField(p, i) = v;
    }
    keyTime = std::isfinite(key.GetTime()) ? key.GetTime() : 0.0;
    // This also recomputes damping and substeps, so their stored values do not survive the read.
    params = SanitizeGravitySimParams(p);
    return true;
  }
  return false;
}

// The ids live on the object in the active document, not on the track; an empty list means no
// document, object or string was found, or that no ids came out of the text.
std::vector<ON_UUID> ReadGravitySimKinematicIds(const AnimationTrack& track) {
  std::vector<ON_UUID> ids;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(track.GetObjectId())) return ids;
  const CRhinoObject* object = doc->LookupObject(track.GetObjectId());
  ON_wString text;
  if (!object || !object->Attributes().GetUserString(L"Tamsorin.GravitySim.KinematicIds", text)) return ids;
  ParseGuidList(text.Array(), ids);
  return ids;
}

ON_wString ReadGravitySimGroupId(const AnimationTrack& track) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(track.GetObjectId())) return ON_wString();
  const CRhinoObject* object = doc->LookupObject(track.GetObjectId());
  ON_wString text;
  if (!object || object->IsDeleted() || !object->Attributes().GetUserString(L"Tamsorin.GravitySim.GroupId", text))
    return ON_wString();
  text.TrimLeftAndRight();
  return text;
}

// ---- units ----

namespace {
// A unit size or factor at or below this is taken as unusable.
const double kSmallestUnitFactor = std::ldexp(1.0, -32);
bool UsableUnitFactor(double v) { return std::isfinite(v) && v > kSmallestUnitFactor; }
}  // namespace

double MetersPerModelUnit(const CRhinoDoc* doc) {
  if (!doc) return 1.0;
  double meters = doc->ModelUnitSystem().MetersPerUnit();
  // Second attempt through the unit enumeration when the unit system itself gives no usable size;
  // if that fails too, 1.0 treats a model unit as a metre.
  if (!UsableUnitFactor(meters)) meters = ON::UnitScale(doc->ModelUnits(), ON::LengthUnitSystem::Meters);
  return UsableUnitFactor(meters) ? meters : 1.0;
}

double ModelUnitsPerMeter(const CRhinoDoc* doc) {
  // The divisor is above 2^-32, so this cannot divide by zero; for millimetres 1 / 0.001 gives
  // 1000.
  const double units = 1.0 / MetersPerModelUnit(doc);
  return UsableUnitFactor(units) ? units : 1.0;
}

double BounceRestitution(double restitution) {
  // The cap keeps a bounce from returning all its speed: 2.5 gives 0.5, while 5 gives 0.9 instead
  // of 1.
  return std::isfinite(restitution) ? Clamp(restitution / 5.0, 0.0, 0.9) : 0.0;
}

ON_3dVector WorldToFrameLocal(const ON_Plane& frame, const ON_3dVector& v) {
  // Dot products with the axes are the vector's coordinates as long as the axes are perpendicular
  // and of unit length. The frame's origin plays no part, so this is for directions and offsets,
  // not points.
  return ON_3dVector(v * frame.xaxis, v * frame.yaxis, v * frame.zaxis);
}
