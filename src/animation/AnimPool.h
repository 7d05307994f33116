#pragma once
// Sample pools: a quaternion track baked into time-sorted TRS samples, read
// by bisection and interpolation instead of remapping and interpolating keys.
// The process-wide AnimPoolManager owns every pool by name and guards its map
// with one mutex; pools themselves are not locked.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "animation/AnimPoolConfig.h"
#include "animation/TrackMath.h"
#include "animation/TrackSegmentIndex.h"
#include "common/HotMemory.h"
#include "common/Prefetch.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"

class AnimationTrack;
struct TrackContext;

struct AnimPoolSample {
  double time = 0.0;  // clip time of the track
  ON_3dPoint position = ON_3dPoint(0, 0, 0);
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  // T(position) * R(rotation) * S(scale), kept by UpdateTransform.
  ON_Xform transform = ON_Xform::IdentityTransformation;
  bool isKeyframe = false;
  int tag = 2;

  void UpdateTransform();
};

struct AnimPoolBuildRecord {
  ON_wString poolName;
  int strategy = 0;
  std::uint64_t sampleCount = 0;
  std::int64_t buildMilliseconds = 0;
  bool success = false;
  ON_wString configText;
  std::int64_t timeStamp = 0;  // wall-clock seconds since 1970
};

// Builds kept in a pool's history.
inline constexpr size_t kAnimPoolHistoryLimit = 20;

// Aligned to a cache line: what a lookup reads (the members up to the
// segment index's own fields) fills the first two lines.
class alignas(64) AnimPool {
 public:
  // The pool and its lookup form with every other pool's: a tick reads each
  // animated object's pool.
  VORLANE_HOT_ALLOCATED
  explicit AnimPool(const ON_wString& name);
  ~AnimPool();
  AnimPool(const AnimPool&) = delete;
  AnimPool& operator=(const AnimPool&) = delete;

  // Rebuilds the samples from the track, evaluated in the context; false for
  // a null track or an unknown strategy.
  bool Bake(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& config);
  void Clear();
  void AddSample(const AnimPoolSample& sample);
  void MarkDirty() { dirty = true; }
  bool IsDirty() const { return dirty; }
  size_t SampleCount() const { return samples.size(); }
  // False only for an empty pool.
  bool GetInterpolatedSampleAtTime(double t, AnimPoolSample& out) const;
  // The same pose without the sample's cached transform (the hot path of tracks).
  bool GetInterpolatedPoseAtTime(double t, ON_3dPoint& position, ON_Quaternion& rotation, ON_3dVector& scale) const;
  // The pool's own header, which Prefetch(t) and a lookup read first: its
  // first two lines (see the members' order; a line left out is waited for
  // by Prefetch(t)).
  void PrefetchHeader() const {
    vorlane::PrefetchLine(this);
    vorlane::PrefetchLine(reinterpret_cast<const char*>(this) + 64);
  }
  // Asks for the memory a lookup at t will read (its segment, time and
  // scale), without waiting for it and without reading the segment: a walk
  // over many pools calls it a few pools ahead, so each lookup finds its
  // data near. Answers nothing and changes nothing.
  void Prefetch(double t) const {
    if (segments.empty()) return;
    const size_t i = segmentIndex.Guess(t);
    if (i >= segments.size()) return;
    vorlane::PrefetchLine(&segments[i]);
    vorlane::PrefetchLine(&sampleTimes[i]);
    // With a lookup form the scale segments are there exactly when the scale
    // varies; the flag lies in the header's first line, their array past it.
    if (!constantScale) vorlane::PrefetchLine(&scaleSegments[i]);
  }
  void GetTimeRange(double& first, double& last) const;
  std::uint64_t GetMemoryUsage() const;
  void PrintStats() const;

  const ON_wString& Name() const { return name; }
  const std::vector<AnimPoolSample>& Samples() const { return samples; }
  const AnimPoolConfig& Config() const { return config; }
  std::uint64_t BuildCount() const { return buildCount; }
  const std::deque<AnimPoolBuildRecord>& History() const { return history; }

  // Every pose of the lookup form has the scale (1, 1, 1); false without a form.
  bool UnitScale() const { return unitScale; }

  // The pose of the lookup form at a time strictly inside the samples, where
  // the form answers alone: false leaves the time to GetInterpolatedPoseAtTime
  // (no form, outside the samples, a held segment, an arc the library's slerp
  // must answer). Inline, so that a track's
  // evaluation reads the pool without a call.
  [[gnu::always_inline]] bool InteriorPose(double t, ON_3dPoint& position, ON_Quaternion& rotation,
                                           ON_3dVector& scale) const {
    if (segments.empty() || !(t > firstTime && t < lastTime)) return false;
    const double* times = sampleTimes.data();
    const size_t i = segmentIndex.Find(
        t, [&](size_t s) { return times[s] < t; }, [&](size_t s) { return times[s + 1] < t; });
    const PoseSegment& g = segments[i];
    const double u = (t - times[i]) * g.inverseLength;
    if (!(g.theta >= 0.0) || !(u > 0.0)) return false;  // held segments have no arc either
    if (u >= 1.0) [[unlikely]] {
      // t is the next sample's time (u passes 1 only by rounding): the
      // library's slerp answers at 1 with that sample's rotation itself,
      // which the next segment holds.
      if (i + 1 == segments.size()) return false;
      rotation = segments[i + 1].rotation;
      position = g.position + g.positionDelta;
      scale = constantScale ? commonScale : scaleSegments[i].scale + scaleSegments[i].scaleDelta;
      return true;
    }
    if (g.theta > 0.0) {
      double sine, cosine;
      trackmath::ArcStepSineCosine(u, g.theta, sine, cosine);
      rotation = g.rotation * cosine + g.ortho * sine;
    } else {
      // The library's slerp of two unit rotations closer than its arc
      // tolerance: the blend along the chord, made unit (ortho holds the chord).
      rotation = trackmath::Unit(g.rotation + g.ortho * u);
    }
    position = g.position + u * g.positionDelta;
    scale = constantScale ? commonScale : scaleSegments[i].scale + u * scaleSegments[i].scaleDelta;
    return true;
  }

 private:
  bool BakeUniform(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& config);
  bool BakeKeyframeOnly(const AnimationTrack* track, const AnimPoolConfig& config);
  bool BakeAdaptive(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& config);

  // The evaluated form of a baked pool, built after the bake and dropped by
  // any other change of the samples: the first and last sample times, the
  // sample times in one dense array with a segment index over them (evenly
  // spaced UNIFORM samples find their segment by one multiplication and two
  // comparisons), and per segment (samples i and i + 1) what interpolation
  // reads in 128 bytes, two cache lines: inverse length, the slerp arc's angle
  // (0 for a chord blend, -1 where the library's slerp answers), the position
  // with its difference and the rotation with the arc's orthogonal quaternion
  // (or the chord). Scale comes apart, and not at all when every sample has
  // the same finite scale. Pools filled by AddSample are read from their
  // samples.
  struct alignas(64) PoseSegment {
    double inverseLength = 0.0;  // 0 where the samples are under 1e-6 s apart: the first is held
    double theta = -1.0;
    ON_3dPoint position;
    ON_3dVector positionDelta;
    ON_Quaternion rotation, ortho;
  };
  static_assert(sizeof(PoseSegment) == 128);
  struct ScaleSegment {
    ON_3dVector scale, scaleDelta;
  };
  void BuildLookup();
  void DropLookup();
  bool PoseFromSamples(double t, ON_3dPoint& position, ON_Quaternion& rotation, ON_3dVector& scale) const;

  // What a lookup reads comes first, in the first two lines: the flags, the
  // time span, the arrays' starts (and the segments' end), the common scale
  // and the segment index's own fields (its table, read only for crowded
  // samples, lies past them).
  bool dirty = true;
  bool constantScale = false;
  bool unitScale = false;                  // the common scale is (1, 1, 1): a lookup's pose needs no scaling
  double firstTime = 0.0, lastTime = 0.0;  // with a lookup form only
  template <class T>
  using HotVector = std::vector<T, vorlane::HotAllocator<T>>;
  HotVector<double> sampleTimes;  // with a lookup form only
  HotVector<PoseSegment> segments;
  ON_3dVector commonScale = ON_3dVector(1, 1, 1);
  trackmath::SegmentIndex segmentIndex;
  HotVector<ScaleSegment> scaleSegments;  // empty with a common scale (or without a lookup form)
  std::vector<AnimPoolSample> samples;
  ON_wString name;
  AnimPoolConfig config;
  std::chrono::steady_clock::time_point lastBuildTime;
  std::uint64_t buildCount = 0;
  std::deque<AnimPoolBuildRecord> history;
};

class AnimPoolManager {
 public:
  static AnimPoolManager& Instance();
  ~AnimPoolManager();
  AnimPoolManager(const AnimPoolManager&) = delete;
  AnimPoolManager& operator=(const AnimPoolManager&) = delete;

  // Never null.
  AnimPool* GetOrCreatePool(const ON_wString& name);
  AnimPool* GetPool(const ON_wString& name);
  void RemovePool(const ON_wString& name);
  void ClearAllPools();
  std::vector<ON_wString> GetPoolNames();

  // Not locked: read and written on the UI thread.
  const AnimPoolConfig& GetDefaultConfig() const { return defaultConfig; }
  void SetDefaultConfig(const AnimPoolConfig& config) { defaultConfig = config; }

 private:
  AnimPoolManager() = default;
  std::map<ON_wString, std::unique_ptr<AnimPool>> pools;
  AnimPoolConfig defaultConfig = AnimPoolConfig::Uniform30();
  std::mutex mutex;
};

// The track's quaternion sample at t as a pool sample; false for a null track or no sample.
bool SampleTrackAtTime(const TrackContext& context, const AnimationTrack* track, double t, AnimPoolSample& out);
bool HasQuaternionKeyNear(const AnimationTrack* track, double t, double tolerance);
// 2*acos(min(1, |p.q|)) in radians; the quaternions are not unitized first.
double QuaternionAngleBetween(const ON_Quaternion& p, const ON_Quaternion& q);
