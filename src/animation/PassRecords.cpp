#include "animation/PassRecords.h"

#include "animation/AnimPool.h"
#include "animation/AnimationTrack.h"
#include "common/Prefetch.h"

const std::vector<PassRecords::Record>& PassRecords::Refresh(const TrackRegistry& registry, AppliedPoseMap& poses) {
  if (Current(registry, poses)) return m_records;
  // The array keeps its capacity: a scene that changes while it plays
  // rebuilds without allocating again.
  m_records.clear();
  m_records.reserve(registry.ObjectCount());
  for (const auto& [objectId, kinds] : registry.Tracks()) {
    std::uint32_t bits = 0;
    for (const auto& entry : kinds)
      if (entry.first >= 0 && entry.first < 32) bits |= 1u << entry.first;
    const auto pose = poses.find(objectId);
    const AnimationTrack* only = kinds.size() == 1 ? kinds.begin()->second.get() : nullptr;
    m_records.push_back({objectId, &kinds, pose == poses.end() ? nullptr : &pose->second, only,
                         only ? only->GetTrackId() : ON_nil_uuid, bits});
  }
  m_registryGeneration = registry.Generation();
  m_poseGeneration = poses.Generation();
  m_built = true;
  ++m_builds;
  return m_records;
}

void PassRecords::Clear() {
  m_records.clear();
  m_built = false;
}

void PassRecords::Warm(const Record& record, int stage, const TrackSampleCache& samples, double t) {
  switch (stage) {
    case 0:
      vorlane::PrefetchLine(record.pose);
      vorlane::PrefetchLine(record.tracks);
      if (!record.only) return;
      record.only->Prefetch();
      samples.Prefetch(record.onlyTrackId, false);
      return;
    case 1:
      if (!record.tracks->empty()) vorlane::PrefetchLine(&*record.tracks->begin());
      if (!record.only) return;
      if (const AnimPool* pool = record.only->LinkedPool()) pool->PrefetchHeader();
      samples.Prefetch(record.onlyTrackId, true);
      return;
    default:
      if (!record.only) return;
      if (const AnimPool* pool = record.only->LinkedPool()) pool->Prefetch(t);
      return;
  }
}
