#pragma once
// The playback pass's working set: one flat record per animated object
// (the object, its tracks, its pose record), in the registry's order, so a
// pass walks one contiguous array instead of the ordered registry and finds
// nothing by id that the record already holds. A derived fast form, never
// written: rebuilt whenever the registry's generation (a track added,
// replaced or removed) or the pose records' generation (a record added or
// dropped) moved since it was built. While a pass runs, a move may reach a
// watcher that changes either; Current tells the pass whether the records
// still hold, and the pass finds what it needs by id when they do not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "animation/AppliedPoseMap.h"
#include "animation/TrackRegistry.h"
#include "animation/TrackSampleCache.h"
#include "on_uuid.h"

class PassRecords {
 public:
  struct Record {
    ON_UUID objectId;
    const TrackRegistry::KindMap* tracks;  // never null; the object's entry in the registry
    const AppliedPose* pose;               // null while the object has no pose record
    AnimationTrack* only;                  // the object's track when it has one only, else null
    ON_UUID onlyTrackId;                   // its id (nil with several)
    std::uint32_t kinds;                   // bit k set: the object has a track of kind k (k < 32)
    const void* samples;                   // the lone track's sample record (TrackSampleCache::Handle), or null
    bool Has(int kind) const { return kind >= 0 && kind < 32 && (kinds >> kind) & 1u; }
  };

  // The walk asks for its records' data a chunk at a time: at the start of
  // each chunk of kWarmChunk records, each stage of Warm for the whole chunk
  // kWarmChunksAhead[stage] chunks on (at the first, for every chunk up to
  // there). Asked for one record per step, the requests wait behind the
  // document's moves, which keep the memory system busy at large scenes; a
  // burst between two moves finds it free. Stages 0 and 1 go two chunks
  // ahead, stage 1 reading what stage 0 asked for just before (a stage's
  // reads over the chunk overlap); stage 2 goes one chunk ahead, so what it
  // reads (the pool header) arrived a chunk earlier, and what it asks for is
  // near enough to be in cache still when the walk gets there.
  static constexpr int kWarmStages = 3;
  static constexpr std::size_t kWarmChunk = 12;
  static constexpr std::size_t kWarmChunksAhead[kWarmStages] = {2, 2, 1};
  // The records [begin, end) the walk asks for, for a stage, at record i of
  // n: an empty range except at a chunk's start.
  struct Range {
    std::size_t begin;
    std::size_t end;
  };
  static Range WarmRange(std::size_t i, std::size_t n, int stage) {
    if (i % kWarmChunk != 0 || stage < 0 || stage >= kWarmStages) return {0, 0};
    const std::size_t ahead = kWarmChunksAhead[stage] * kWarmChunk;
    const std::size_t begin = i == 0 ? 0 : i + ahead;
    const std::size_t end = i + ahead + kWarmChunk < n ? i + ahead + kWarmChunk : n;
    return {begin < end ? begin : 0, begin < end ? end : 0};
  }
  // The most records one stage asks for at once (the first chunk's burst,
  // up to the farthest stage's chunk).
  static constexpr std::size_t kWarmMostAtOnce = [] {
    std::size_t farthest = 0;
    for (const std::size_t ahead : kWarmChunksAhead) farthest = ahead > farthest ? ahead : farthest;
    return (farthest + 1) * kWarmChunk;
  }();
  // Asks, without waiting, for the plug-in's data a pass at time t reads of
  // one record: stage 0 the pose record, its lone track and its cached
  // samples' keys (with several tracks, the tracks' entry); stage 1 the
  // track's pool header and the sample body (with several, the first track's
  // node); stage 2 the pool's segment at t. Only while the
  // records are Current; changes nothing. The sample record is asked for
  // through the record's handle while the sample cache's generation is the
  // one the records were built with, else found by track id.
  void Warm(const Record& record, int stage, const TrackSampleCache& samples, double t) const;

  // Tells the sample cache the record's sample record, which the object's
  // evaluation is about to ask for, while the handles are of its generation.
  void Expect(const Record& record, TrackSampleCache& samples) const {
    if (m_sampleHandles && m_sampleGeneration == samples.Generation())
      samples.Expect(record.onlyTrackId, record.samples);
  }

  // The records for the registry and pose records as they are now (and the
  // sample records' handles, when a sample cache is given).
  const std::vector<Record>& Refresh(const TrackRegistry& registry, const AppliedPoseMap& poses,
                                     const TrackSampleCache* samples = nullptr);
  // The records last built still describe the registry and the pose records.
  bool Current(const TrackRegistry& registry, const AppliedPoseMap& poses) const {
    return m_built && m_registryGeneration == registry.Generation() && m_poseGeneration == poses.Generation();
  }
  // How many times the records were built (diagnostics and tests).
  std::uint64_t Builds() const { return m_builds; }
  // Forgets the records; the next Refresh builds them.
  void Clear();

 private:
  std::vector<Record> m_records;
  std::uint64_t m_registryGeneration = 0;
  std::uint64_t m_poseGeneration = 0;
  // The sample cache's generation the handles were taken at; none without handles.
  std::uint64_t m_sampleGeneration = 0;
  bool m_sampleHandles = false;
  std::uint64_t m_builds = 0;
  bool m_built = false;
};
