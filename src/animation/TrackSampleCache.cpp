#include "animation/TrackSampleCache.h"

#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "animation/TrackLog.h"

namespace {
constexpr double kSampleTolerance = 1e-5;
}  // namespace

double TrackSampleCache::TimeKey(double t) {
  const double s = 1.0 / kSampleTolerance;
  return std::round(t * s) / s;
}

const TrackSample* TrackSampleCache::Get(const AnimationTrack& track, double time, const TrackContext& context) {
  std::unique_ptr<SampleBuckets>& record = records[track.GetTrackId()];
  if (!record) record = std::make_unique<SampleBuckets>();
  SampleBuckets& c = *record;
  const double key = TimeKey(time);
  // Newest first: the consumers of a pass ask again for the time just built.
  if (std::isnan(key)) {
    for (size_t i = c.count; i-- > 0;)
      if (std::isnan(c.keys[i])) return &c.bodies[c.bodyOf[i]].sample;
  } else {
    for (size_t i = c.count; i-- > 0;)
      if (c.keys[i] == key) return &c.bodies[c.bodyOf[i]].sample;
  }
  if (track.GetKind() == TrackType::GD2Clip) c.Drop(true, 0.0, 0.0);
  // The sample dropped is the one built longest ago. Playback builds one
  // sample per track at every tick, so a full record rebuilds its oldest body
  // in place (emptied, its arrays kept); no other body is touched.
  std::uint8_t body = 0;
  if (c.count >= kMaxSamplesPerTrack) {
    body = c.bodyOf[0];
    for (size_t i = 1; i < c.count; ++i) {
      c.keys[i - 1] = c.keys[i];
      c.bodyOf[i - 1] = c.bodyOf[i];
    }
    --c.count;
  } else {
    unsigned used = 0;
    for (size_t i = 0; i < c.count; ++i) used |= 1u << c.bodyOf[i];
    while (used & (1u << body)) ++body;
  }
  c.keys[c.count] = key;
  c.bodyOf[c.count] = body;
  ++c.count;
  TrackSample& s = c.bodies[body].sample;
  s.hasTrs = false;
  s.trs = QuaternionKeyframe();
  if (c.extras[body]) {
    s.deformation.Clear();
    s.hasGrips = s.gripsFromSnapshot = false;
    s.grips.clear();
  }
  s.time = time;
  s.hasTrs = track.GetQuaternionSampleAtTime(context, time, s.trs);
  if (s.hasTrs) s.trs.time = time;
  // A track without deformation keys leaves the outputs as emptied above.
  const bool noKeys = track.LacksDeformationKeys();
  const bool deforms = !noKeys || TrackLogEnabled();
  if (deforms) track.EvaluateDeformation(context, time, s.deformation);
  // Without keyframes only a grip snapshot animates the control points.
  const bool grips = noKeys ? track.HasInitialGripSnapshot() : track.UsesControlPointAnimation();
  if (grips) {
    s.hasGrips = track.EvaluateGripOffsetsAtTime(context, time, s.grips);
    if (!s.hasGrips) {
      s.grips.clear();
      s.hasGrips = s.gripsFromSnapshot = track.GetGripSnapshot(s.grips);
    }
  }
  c.extras[body] = deforms || grips;
  return &s;
}

void TrackSampleCache::Invalidate(const ON_UUID& trackId, double t0, double t1) {
  std::unique_ptr<SampleBuckets>* record = records.Find(trackId);
  if (!record || !*record) return;
  const bool allTimes = !ON_IsValid(t0) || !ON_IsValid(t1);
  double lo = t0, hi = t1;
  if (hi < lo) std::swap(lo, hi);
  // Both ends included: a key on the widened bound may differ from it in the last bit.
  (*record)->Drop(allTimes, lo - kSampleTolerance - 1e-12, hi + kSampleTolerance + 1e-12);
}

void TrackSampleCache::InvalidateAll(const ON_UUID& trackId) {
  if (std::unique_ptr<SampleBuckets>* record = records.Find(trackId); record && *record) (*record)->Drop(true, 0.0, 0.0);
}

void TrackSampleCache::Erase(const ON_UUID& trackId) { records.Erase(trackId); }

void TrackSampleCache::Clear() { records.Clear(); }

size_t TrackSampleCache::Count(const ON_UUID& trackId) const {
  const std::unique_ptr<SampleBuckets>* record = records.Find(trackId);
  return record && *record ? (*record)->count : 0;
}

void TrackSampleCache::SampleBuckets::Drop(bool all, double from, double to) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (all || (keys[i] >= from && keys[i] <= to)) {
      bodies[bodyOf[i]].sample = TrackSample();
      extras[bodyOf[i]] = false;
      continue;
    }
    keys[kept] = keys[i];
    bodyOf[kept] = bodyOf[i];
    ++kept;
  }
  count = static_cast<std::uint8_t>(kept);
}
