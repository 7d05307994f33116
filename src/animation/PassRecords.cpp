#include "animation/PassRecords.h"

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
    m_records.push_back({objectId, &kinds, pose == poses.end() ? nullptr : &pose->second, bits});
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
