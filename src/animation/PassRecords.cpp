#include "animation/PassRecords.h"

#include <bit>

#include "animation/AnimPool.h"
#include "animation/AnimationTrack.h"
#include "common/Prefetch.h"

const std::vector<PassRecords::Record>& PassRecords::Refresh(const TrackRegistry& registry, const AppliedPoseMap& poses,
                                                             const TrackSampleCache* samples) {
  // A sample record made or forgotten since the handles were taken is seen
  // by a rebuild too: steady playback makes none.
  const bool handlesCurrent = !samples || (m_sampleHandles && m_sampleGeneration == samples->Generation());
  if (Current(registry, poses) && handlesCurrent) return m_records;
  // The array keeps its capacity: a scene that changes while it plays
  // rebuilds without allocating again.
  m_records.clear();
  m_records.reserve(registry.ObjectCount());
  for (const auto& [objectId, kinds] : registry.Tracks()) {
    std::uint32_t bits = 0;
    for (const auto& entry : kinds)
      if (entry.first >= 0 && entry.first < 32) bits |= 1u << entry.first;
    const auto pose = poses.find(objectId);
    AnimationTrack* only = kinds.size() == 1 ? kinds.begin()->second.get() : nullptr;
    const ON_UUID onlyId = only ? only->GetTrackId() : ON_nil_uuid;
    m_records.push_back({objectId, &kinds, pose == poses.end() ? nullptr : &pose->second, only, onlyId, bits,
                         samples && only ? samples->Handle(onlyId) : nullptr});
  }
  m_registryGeneration = registry.Generation();
  m_poseGeneration = poses.Generation();
  m_sampleHandles = samples != nullptr;
  m_sampleGeneration = samples ? samples->Generation() : 0;
  m_built = true;
  ++m_builds;
  return m_records;
}

void PassRecords::Clear() {
  m_records.clear();
  m_built = false;
}

void PassRecords::Warm(const Record& record, int stage, const TrackSampleCache& samples, double t) const {
  // Through the handle no lookup stands between the walk and the request.
  const bool handles = m_sampleHandles && m_sampleGeneration == samples.Generation();
  switch (stage) {
    case 0:
      // The whole pose record: the pass reads its driver and transform and
      // overwrites all of it.
      if (record.pose) vorlane::PrefetchLines(record.pose, sizeof(AppliedPose));
      // A lone track is handed to the pass: its map is not read.
      if (!record.only) {
        vorlane::PrefetchLine(record.tracks);
        return;
      }
      // A lone track's kind is the record's only kind bit.
      record.only->Prefetch(record.kinds ? std::countr_zero(record.kinds) : -1);
      if (handles)
        TrackSampleCache::PrefetchHandle(record.samples, false);
      else
        samples.Prefetch(record.onlyTrackId, false);
      return;
    case 1:
      if (!record.only) {
        if (!record.tracks->empty()) vorlane::PrefetchLine(&*record.tracks->begin());
        return;
      }
      if (const AnimPool* pool = record.only->LinkedPool()) pool->PrefetchHeader();
      if (handles)
        TrackSampleCache::PrefetchHandle(record.samples, true);
      else
        samples.Prefetch(record.onlyTrackId, true);
      return;
    default:
      if (!record.only) return;
      if (const AnimPool* pool = record.only->LinkedPool()) pool->Prefetch(t);
      return;
  }
}
