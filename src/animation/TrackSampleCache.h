#pragma once
// The evaluated samples of the tracks, shared by the consumers of one
// evaluation pass: a track's sample at a time is built once per 1e-5 s bucket
// and each track keeps only its most recent buckets, so long playback does
// not grow memory. It also keeps the log of what was asked to drop, which
// the tests and the diagnostics read. It knows no document and no manager:
// the caller says when to drop what.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "on_point.h"
#include "on_uuid.h"
#include "on_uuid_index.h"
#include "animation/AnimationKeyframe.h"

class AnimationTrack;
class ON_Brep;
class ON_NurbsSurface;
class ON_SubD;

// One evaluated sample of one track.
struct TrackSample {
  double time = 0.0;  // the time it was built for (not the cache key)
  bool hasTrs = false;
  QuaternionKeyframe trs;
  bool hasDeformation = false;
  std::vector<ON_3dVector> vertexOffsets;
  std::map<ON_UUID, double, ON_UuidByteLess> channelValues;
  std::vector<DeformationComponent> componentDeltas;
  // Borrowed from the track's keyframes: not valid past a change of the keys.
  const ON_NurbsSurface* surface = nullptr;
  const ON_Brep* brep = nullptr;
  const ON_SubD* subd = nullptr;
  bool hasGrips = false;
  bool gripsFromSnapshot = false;
  std::vector<std::pair<int, ON_3dPoint>> grips;
};

class TrackSampleCache {
 public:
  // How many buckets a track keeps at most.
  static constexpr std::size_t kMaxSamplesPerTrack = 4;
  // The bucket of a time: round(t / 1e-5) x 1e-5.
  static double TimeKey(double t);

  // What was asked to drop, oldest first; all == true for a whole track.
  struct Invalidation {
    ON_UUID trackId;
    double t0;
    double t1;
    bool all;
  };

  // The track's sample at t, built on the first request of its bucket (a
  // GD2Clip track keeps one sample only). Valid until the track's samples
  // are dropped or another sample of the same track is built; a sample
  // handed out keeps its place while the track's other samples are built.
  const TrackSample* Sample(const AnimationTrack& track, double time);
  // Logs the request, then drops the track's samples over [min(t0, t1),
  // max(t0, t1)] widened by 1e-5 (everything when either time is not a number).
  void Drop(const ON_UUID& trackId, double t0, double t1);
  // Logs the request, then drops every sample of the track.
  void DropAll(const ON_UUID& trackId);
  // Forgets the track (a removed track), without logging.
  void Erase(const ON_UUID& trackId) { m_records.Erase(trackId); }
  // Forgets every track; the log stays.
  void Clear() { m_records.Clear(); }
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
  struct alignas(64) Buckets {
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
};
