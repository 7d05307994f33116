// libFuzzer target: the readers of the relax and gravity parameters that a
// document's keys carry as channel values. The input is a list of (channel
// index, double) records; the first byte picks relax (even) or gravity
// (odd). What a reader accepts comes back sanitised, and written back with
// the channel builder it reads back as the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/AnimationTrack.h"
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

void Gravity(AnimationTrack& track) {
  GravitySimParams p;
  double time = 0.0;
  if (!ReadGravitySimParams(track, p, time, 1000.0)) return;
  if (!std::isfinite(time) || !Equal(SanitizeGravitySimParams(p), p)) __builtin_trap();
  AnimationKeyframe key(time, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(BuildGravitySimChannels(p));
  track.SetKeyframes({key});
  GravitySimParams again;
  double againTime = -1.0;
  if (!ReadGravitySimParams(track, again, againTime, 1000.0) || againTime != time || !Equal(again, p)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool relax = (data[0] & 1) == 0;
  ChannelMap channels;
  for (std::size_t at = 1; at + 1 + sizeof(double) <= size; at += 1 + sizeof(double)) {
    double value = 0.0;
    std::memcpy(&value, data + at + 1, sizeof(double));
    channels[ChannelOf(data[at], relax)] = value;
  }
  AnimationTrack track(ON_nil_uuid, 3);
  AnimationKeyframe key(1.0, relax ? KeyframeType::Custom : KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(channels);
  track.SetKeyframes({key});
  if (relax)
    Relax(track);
  else
    Gravity(track);
  return 0;
}
