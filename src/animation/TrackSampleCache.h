#pragma once
// The evaluated samples of the tracks, shared by the consumers of one
// evaluation pass (the track application, the deformation, the group drive,
// a quaternion track's own transform): a track's sample at a time is built
// once per 1e-5 s bucket and each track keeps only its four most recent
// buckets, so long playback does not grow memory, and a full track rebuilds
// the bucket built longest ago in place, its arrays kept, so a tick
// allocates no samples and touches no other bucket. It also keeps the log of
// what was asked to drop, which the tests and the diagnostics read. It knows
// no document and no manager: a sample is built in the context its caller
// passes, and the caller says when to drop what.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "animation/DeformationResult.h"
#include "animation/KeyframeRecords.h"
#include "common/HotMemory.h"
#include "on_point.h"
#include "on_uuid.h"
#include "on_uuid_index.h"

class AnimationTrack;
struct TrackContext;

// One evaluated sample of one track.
struct TrackSample {
  double time = 0.0;  // the time it was built for (not the cache key)
  bool hasTrs = false;
  QuaternionKeyframe trs;
  DeformationResult deformation;
  bool hasGrips = false;
  bool gripsFromSnapshot = false;
  std::vector<std::pair<int, ON_3dPoint>> grips;
};

class TrackSampleCache {
 public:
  // How many buckets a track keeps at most.
  static constexpr std::size_t kMaxSamplesPerTrack = 4;
  // The bucket of a time: round(t / 1e-5) x 1e-5, computed as t x 99999.99999999999 rounded and divided back.
  static double TimeKey(double t);

  // What was asked to drop, oldest first; all == true for a whole track.
  struct Invalidation {
    ON_UUID trackId;
    double t0;
    double t1;
    bool all;
  };

  // The track's sample at t, built with the context on the first request of
  // its bucket (a GD2Clip track keeps one sample only). Valid until the
  // track's samples are dropped or another sample of the same track is
  // built; a sample handed out keeps its place while the track's other
  // samples are built.
  const TrackSample* Sample(const AnimationTrack& track, double time, const TrackContext& context);
  // Asks for the memory the next Sample of the track will read, without
  // waiting for it: the record's keys (deep: also the body a new sample
  // would be built in, which needs the keys read, so a walk asks for it a
  // step after the keys). Changes nothing; an unknown track is skipped.
  void Prefetch(const ON_UUID& trackId, bool deep) const;
  // The track's record as a handle a walk over many tracks keeps so that it
  // asks ahead without a lookup (null while the track has no samples): it
  // stays good while Generation() has not moved.
  const void* Handle(const ON_UUID& trackId) const;
  // Moves when a track's record is made or forgotten, or all are.
  std::uint64_t Generation() const { return m_generation; }
  // Prefetch through a handle of the current generation (null: nothing).
  static void PrefetchHandle(const void* handle, bool deep);
  // Says which track's record the next Sample calls will ask for, by a
  // handle of the current generation (null: none): they take it without the
  // index, until another is expected or the generation moves.
  void Expect(const ON_UUID& trackId, const void* handle);
  // Logs the request, then drops the track's samples over [min(t0, t1),
  // max(t0, t1)] widened by 1e-5, both ends included (everything when
  // either time is not a number).
  void Drop(const ON_UUID& trackId, double t0, double t1);
  // Logs the request, then drops every sample of the track.
  void DropAll(const ON_UUID& trackId);
  // Forgets the track (a removed track), without logging.
  void Erase(const ON_UUID& trackId) {
    m_records.Erase(trackId);
    ++m_generation;
  }
  // Forgets every track; the log stays.
  void Clear() {
    m_records.Clear();
    ++m_generation;
  }
  // How many samples the track holds now.
  std::size_t Count(const ON_UUID& trackId) const;

  // The log keeps the latest entries only: past 4096 the older half goes.
  const std::vector<Invalidation>& Invalidations() const { return m_invalidations; }
  void ClearInvalidations() { m_invalidations.clear(); }

 private:
  // A track's cached samples. The keys lie together in the record's first
  // cache line, in build order (oldest first), so a lookup reads one line;
  // the sample bodies follow, each from a line of its own, and stay where
  // they are while the record lives. A dropped body is emptied (its arrays
  // freed). A body known to hold no deformation or grips (all empty, null,
  // false) is rebuilt without touching those members.
  struct alignas(64) Body {
    TrackSample sample;
  };
  // In hot memory: the pass reads every animated track's record at every tick.
  struct alignas(64) Buckets {
    VORLANE_HOT_ALLOCATED
    double keys[kMaxSamplesPerTrack];
    std::uint8_t bodyOf[kMaxSamplesPerTrack];  // the body holding each key's sample
    bool extras[kMaxSamplesPerTrack] = {};     // per body: may hold deformation or grips
    std::uint8_t count = 0;                    // keys [0, count) are in use
    Body bodies[kMaxSamplesPerTrack];
    // Drops the samples whose key lies in [from, to]; everything when all.
    void Drop(bool all, double from, double to);
  };
  void Log(const Invalidation& entry);

  // Found by track id at every evaluation of a pass, never walked: open
  // addressing, one flat array.
  ON_UuidIndex<std::unique_ptr<Buckets>> m_records;
  std::vector<Invalidation> m_invalidations;
  std::uint64_t m_generation = 0;
  // What Expect said, and the generation it was said in.
  ON_UUID m_expectedId = ON_nil_uuid;
  Buckets* m_expected = nullptr;
  std::uint64_t m_expectedGeneration = 0;
};
