#pragma once
// The samples of tracks that the consumers of one evaluation pass share
// (the track application, the deformation, the group drive, a quaternion
// track's own transform): each track's sample at a time is built once per
// 1e-5 s bucket and kept until the track is edited. Each track keeps only
// its four most recent buckets, so playback does not grow memory, and a
// full track rebuilds the bucket built longest ago in place, its arrays
// kept, so a tick allocates no samples and touches no other bucket.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/DeformationResult.h"
#include "animation/KeyframeRecords.h"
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
  static constexpr size_t kMaxSamplesPerTrack = 4;
  // The bucket of a time: round(t / 1e-5) x 1e-5, computed as t x 99999.99999999999 rounded and divided back.
  static double TimeKey(double t);

  // The track's sample at t, built with the context when its bucket holds
  // none (a GD2Clip track first drops its other samples: it keeps one).
  // Valid until the track's samples are dropped or another sample of the
  // track is built into the same body.
  const TrackSample* Get(const AnimationTrack& track, double time, const TrackContext& context);
  // Drops the track's samples whose key lies within 1e-5 s of
  // [min(t0, t1), max(t0, t1)] (both ends included), or every sample of the
  // track when either time is not a valid number.
  void Invalidate(const ON_UUID& trackId, double t0, double t1);
  // Drops every sample of the track.
  void InvalidateAll(const ON_UUID& trackId);
  // Forgets the track (a removed track) / every track.
  void Erase(const ON_UUID& trackId);
  void Clear();
  // How many samples the track holds now.
  size_t Count(const ON_UUID& trackId) const;

 private:
  // A track's samples. The keys lie together in the record's first cache
  // line, in build order (oldest first), so a lookup reads one line; the
  // sample bodies follow, each from a line of its own, and stay where they
  // are while the record lives, so a sample handed out keeps its place while
  // the track's other samples are built. A dropped body is emptied (its
  // arrays freed). A body known to hold no deformation or grips (all empty,
  // null, false) is rebuilt without touching those members.
  struct alignas(64) Body {
    TrackSample sample;
  };
  struct alignas(64) SampleBuckets {
    double keys[kMaxSamplesPerTrack];
    std::uint8_t bodyOf[kMaxSamplesPerTrack];  // the body holding each key's sample
    bool extras[kMaxSamplesPerTrack] = {};     // per body: may hold deformation or grips
    std::uint8_t count = 0;                    // keys [0, count) are in use
    Body bodies[kMaxSamplesPerTrack];
    // Drops the samples whose key lies in [from, to]; everything when all.
    void Drop(bool all, double from, double to);
  };
  // Found by track id at every evaluation of a pass, never walked: open
  // addressing, one flat array.
  ON_UuidIndex<std::unique_ptr<SampleBuckets>> records;
};
