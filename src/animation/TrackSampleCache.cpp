// The track sample cache: the buckets of each track, the build of a sample
// and the drops a track edit asks for.
#include "animation/TrackSampleCache.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "animation/TrackLog.h"
#include "common/Prefetch.h"

namespace {
// The log is for diagnostics; long recordings keep only the latest entries.
constexpr size_t kMaxSampleInvalidations = 4096;
constexpr double kSampleBucketWidth = 1e-5;
}  // namespace

double TrackSampleCache::TimeKey(double t) {
  const double s = 1.0 / kSampleBucketWidth;
  return std::round(t * s) / s;
}

const TrackSample* TrackSampleCache::Sample(const AnimationTrack& track, double time, const TrackContext& context) {
  Buckets* expected = nullptr;
  if (m_expected && m_expectedGeneration == m_generation && ON_UuidBytesEqual(m_expectedId, track.GetTrackId()))
    expected = m_expected;
  if (!expected) {
    std::unique_ptr<Buckets>& record = m_records[track.GetTrackId()];
    if (!record) {
      record = std::make_unique<Buckets>();
      ++m_generation;
    }
    expected = record.get();
  }
  Buckets& c = *expected;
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

size_t TrackSampleCache::Count(const ON_UUID& trackId) const {
  const std::unique_ptr<Buckets>* record = m_records.Find(trackId);
  return record && *record ? (*record)->count : 0;
}

void TrackSampleCache::Buckets::Drop(bool all, double from, double to) {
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

void TrackSampleCache::Prefetch(const ON_UUID& trackId, bool deep) const { PrefetchHandle(Handle(trackId), deep); }

void TrackSampleCache::Expect(const ON_UUID& trackId, const void* handle) {
  // The cache owns the record the handle names.
  m_expected = static_cast<Buckets*>(const_cast<void*>(handle));
  m_expectedId = trackId;
  m_expectedGeneration = m_generation;
}

const void* TrackSampleCache::Handle(const ON_UUID& trackId) const {
  const std::unique_ptr<Buckets>* record = m_records.Find(trackId);
  return record ? record->get() : nullptr;
}

void TrackSampleCache::PrefetchHandle(const void* handle, bool deep) {
  if (!handle) return;
  const Buckets& c = *static_cast<const Buckets*>(handle);
  if (!deep) {
    vorlane::PrefetchLine(&c);
    return;
  }
  // The body the next build reuses: the oldest when full, else a free one
  // (the first, as a hint: a partly filled record is rare while playing).
  const std::uint8_t body = c.count >= kMaxSamplesPerTrack ? c.bodyOf[0] : 0;
  vorlane::PrefetchLine(&c.bodies[body]);
  vorlane::PrefetchLine(reinterpret_cast<const char*>(&c.bodies[body]) + 64);
}

void TrackSampleCache::Log(const Invalidation& entry) {
  if (m_invalidations.size() >= kMaxSampleInvalidations)
    m_invalidations.erase(m_invalidations.begin(), m_invalidations.begin() + kMaxSampleInvalidations / 2);
  m_invalidations.push_back(entry);
}

void TrackSampleCache::Drop(const ON_UUID& trackId, double t0, double t1) {
  const bool allTimes = !ON_IsValid(t0) || !ON_IsValid(t1);
  double lo = t0, hi = t1;
  if (hi < lo) std::swap(lo, hi);
  Log({trackId, lo, hi, false});
  if (std::unique_ptr<Buckets>* record = m_records.Find(trackId); record && *record) {
    // Both ends included: a key on the widened bound may differ from it in the last bit.
    const double from = lo - kSampleBucketWidth - 1e-12, to = hi + kSampleBucketWidth + 1e-12;
    (*record)->Drop(allTimes, from, to);
  }
}

void TrackSampleCache::DropAll(const ON_UUID& trackId) {
  Log({trackId, 0.0, 0.0, true});
  if (std::unique_ptr<Buckets>* record = m_records.Find(trackId); record && *record) (*record)->Drop(true, 0.0, 0.0);
}
