// libFuzzer target: the readers of the relax and gravity parameters that a
// document's keys carry as channel values, and of the gravity group and
// collider strings on the baked objects. The first byte picks relax (bit 0
// clear) or gravity (set), and for gravity the document's unit system (bits
// 1 to 3), so old versions convert with a unit factor. Then (channel index,
// double) records up to a 0xFF byte at a record start; what follows it is
// the objects' group and collider text (UTF-8, split at the first NUL). What
// a reader accepts comes back sanitised, and written back it reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <string>
#include <vector>

#include "animation/AnimationTrack.h"
#include "common/GuidList.h"
#include "rhinoSdk.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"

namespace {

ON_UUID ChannelOf(int index, bool relax) {
  if (relax) {
    switch (index % 5) {
      case 0: return RelaxMarkerChannel();
      case 1: return RelaxIterationsChannel();
      case 2: return RelaxStrengthChannel();
      case 3: return RelaxPinBoundaryChannel();
      default: return RelaxDurationChannel();
    }
  }
  const int i = index % (kGravitySimChannelCount + 1);
  return i == kGravitySimChannelCount ? GravitySimMarkerChannel() : GravitySimChannel(i);
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void Relax(AnimationTrack& track) {
  RelaxParams p;
  if (!ReadRelaxParams(track, p)) return;
  const RelaxParams clean = SanitizeRelaxParams(p);
  if (clean.iterations != p.iterations || !Same(clean.strength, p.strength) || !Same(clean.duration, p.duration))
    __builtin_trap();
  if (p.iterations < 0 || p.iterations > 500 || !(p.strength >= 0 && p.strength <= 1) ||
      !(p.duration >= 0.1 && p.duration <= 60))
    __builtin_trap();
  AnimationKeyframe key(0.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(BuildRelaxChannels(p.iterations, p.strength, p.pinBoundary, p.duration));
  track.SetKeyframes({key});
  RelaxParams again;
  if (!ReadRelaxParams(track, again)) __builtin_trap();
  if (again.iterations != p.iterations || again.strength != p.strength || again.pinBoundary != p.pinBoundary ||
      again.duration != p.duration)
    __builtin_trap();
}

bool Equal(const GravitySimParams& a, const GravitySimParams& b) {
  for (int i = 0; i < 3; ++i)
    if (a.linearVelocity[i] != b.linearVelocity[i] || a.angularVelocity[i] != b.angularVelocity[i] ||
        a.halfExtents[i] != b.halfExtents[i])
      return false;
  return a.gravity == b.gravity && a.friction == b.friction && a.restitution == b.restitution &&
         a.gravityScale == b.gravityScale && a.linearDamping == b.linearDamping && a.angularDamping == b.angularDamping &&
         a.startAngleDegrees == b.startAngleDegrees && a.groundZ == b.groundZ && a.duration == b.duration &&
         a.substeps == b.substeps;
}

const ON::LengthUnitSystem kUnits[] = {ON::LengthUnitSystem::Meters,      ON::LengthUnitSystem::Millimeters,
                                       ON::LengthUnitSystem::Centimeters, ON::LengthUnitSystem::Kilometers,
                                       ON::LengthUnitSystem::Inches,      ON::LengthUnitSystem::Feet,
                                       ON::LengthUnitSystem::None,        ON::LengthUnitSystem::Unset};

// Read with the active document's units: accepted, it is clean and reads back equal.
void Gravity(AnimationTrack& track) {
  GravitySimParams p;
  double time = 0.0;
  if (!ReadGravitySimParams(track, p, time)) return;
  if (!std::isfinite(time) || !Equal(SanitizeGravitySimParams(p), p)) __builtin_trap();
  AnimationKeyframe key(time, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(BuildGravitySimChannels(p));
  track.SetKeyframes({key});
  GravitySimParams again;
  double againTime = -1.0;
  if (!ReadGravitySimParams(track, again, againTime) || againTime != time || !Equal(again, p)) __builtin_trap();
}

// The group id reads back trimmed; the collider ids are non-nil, distinct,
// and written back as a list they read back the same.
void GroupAndColliders(CRhinoDoc& doc, const ON_wString& group, const ON_wString& colliders) {
  ON_3dmObjectAttributes attributes;
  attributes.SetUserString(L"Tamsorin.GravitySim.GroupId", group.Array());
  attributes.SetUserString(L"Tamsorin.GravitySim.KinematicIds", colliders.Array());
  const CRhinoObject* object = doc.AddPointObject(ON_3dPoint(0, 0, 0), &attributes);
  if (!object) return;
  AnimationTrack owned(object->Id(), 3);
  const ON_wString readGroup = ReadGravitySimGroupId(owned);
  ON_wString trimmed = readGroup;
  trimmed.TrimLeftAndRight();
  if (trimmed != readGroup) __builtin_trap();
  const std::vector<ON_UUID> ids = ReadGravitySimKinematicIds(owned);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ON_UuidIsNil(ids[i])) __builtin_trap();
    for (std::size_t j = 0; j < i; ++j)
      if (ids[i] == ids[j]) __builtin_trap();
  }
  ON_3dmObjectAttributes back = object->Attributes();
  back.SetUserString(L"Tamsorin.GravitySim.KinematicIds", FormatGuidList(ids, L';').Array());
  back.SetUserString(L"Tamsorin.GravitySim.GroupId", readGroup.Array());
  if (!doc.ModifyObjectAttributes(CRhinoObjRef(object->Id()), back, true)) return;
  if (ReadGravitySimKinematicIds(owned) != ids || ReadGravitySimGroupId(owned) != readGroup) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool relax = (data[0] & 1) == 0;
  ChannelMap channels;
  std::size_t at = 1;
  for (; at + 1 + sizeof(double) <= size && data[at] != 0xFF; at += 1 + sizeof(double)) {
    double value = 0.0;
    std::memcpy(&value, data + at + 1, sizeof(double));
    channels[ChannelOf(data[at], relax)] = value;
  }
  AnimationTrack track(ON_nil_uuid, 3);
  AnimationKeyframe key(1.0, relax ? KeyframeType::Custom : KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(channels);
  track.SetKeyframes({key});
  if (relax) {
    Relax(track);
    return 0;
  }
  CRhinoDoc doc;
  doc.SetModelUnitSystem(ON_UnitSystem(kUnits[(data[0] >> 1) & 7]));
  RhinoApp().SetActiveDoc(&doc);
  Gravity(track);
  if (at < size && data[at] == 0xFF) {
    const std::string tail(reinterpret_cast<const char*>(data + at + 1), size - at - 1);
    const std::size_t split = tail.find('\0');
    const ON_wString group = ON_wString(ON_Utf8ToWide(tail.substr(0, split)).c_str());
    const ON_wString colliders =
        split == std::string::npos ? ON_wString() : ON_wString(ON_Utf8ToWide(tail.substr(split + 1)).c_str());
    GroupAndColliders(doc, group, colliders);
  }
  RhinoApp().SetActiveDoc(nullptr);
  return 0;
}
