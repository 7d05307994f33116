/*
 * Turns a track's quaternion keys into a time-sorted list of poses and answers pose queries by
 * interpolating between neighbouring ones. Bake clears the pool, lets one of three strategies
 * write samples, sorts them, and then derives a compact lookup form from them. Queries try that
 * form first and fall back to the samples themselves, so both must describe the same data. A
 * change of the samples therefore drops the form, and only a bake builds it again. The manager at
 * the end hands out pools by name, creating them on demand.
 */
#include "animation/AnimPool.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "animation/AnimationTrack.h"
#include "animation/TrackMath.h"
#include "animation/TrackLog.h"
#include "common/Localization.h"

namespace {

// Largest distance, inclusive, between a sample's time and a key's time at which the sample still
// counts as lying on that key.
constexpr double kPoolKeyTolerance = 2.3283064365386963e-10;
// Intervals shorter than this are not split further. A gap of 0.1 s can be halved to 0.05, 0.025,
// 0.0125 and 0.00625 s, where it stops.
constexpr double kAdaptiveMinInterval = 1.0 / 120.0;

std::int64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The text goes in as an argument, not as the format, so a percent sign in a translation or a pool
// name is printed and not interpreted.
void PrintText(const ON_wString& text) { TrackPrint(L"%ls", text.Array()); }

}  // namespace

// ---- configuration ----

ON_wString AnimPoolStrategyName(int strategy) {
  switch (strategy) {
    case AnimPoolStrategy::UNIFORM: return L"UNIFORM";
    case AnimPoolStrategy::KEYFRAME_ONLY: return L"KEYFRAME_ONLY";
    case AnimPoolStrategy::ADAPTIVE: return L"ADAPTIVE";
    default: return L"UNKNOWN";
  }
}

ON_wString AnimPoolConfigToString(const AnimPoolConfig& c) {
  return ON_wString::FormatToString(L"strategy=%ls, fps=%.1f, adaptive=%.2fdeg, max=%d, precompute=%ls, compress=%ls",
                                    AnimPoolStrategyName(c.strategy).Array(), c.fps, c.adaptiveThreshold, c.maxSamples,
                                    c.precompute ? L"true" : L"false", c.compress ? L"true" : L"false");
}

// ---- samples ----

void AnimPoolSample::UpdateTransform() {
  // The matrix formula holds for a unit quaternion. It is not normalized here, so one of another
  // length gives a matrix that is no pure rotation.
  const double w = rotation.a, x = rotation.b, y = rotation.c, z = rotation.d;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  // The loop writes only the upper three rows. Starting from the identity supplies the bottom row
  // (0, 0, 0, 1).
  transform = ON_Xform::IdentityTransformation;
  for (int i = 0; i < 3; ++i) {
    // Column j takes scale[j], so a point is scaled along its own axes before it is rotated.
    // Scaling rows instead would stretch along the axes after the rotation.
    for (int j = 0; j < 3; ++j) transform.m_xform[i][j] = r[i][j] * scale[j];
    transform.m_xform[i][3] = position[i];
  }
}

// Evaluates the track through the context and fills in what the pool adds: the keyframe flag and
// the matrix. When it returns false, out is left as it was.
bool SampleTrackAtTime(const TrackContext& context, const AnimationTrack* track, double t, AnimPoolSample& out) {
  if (!track) return false;
  QuaternionKeyframe q;
  if (!track->GetQuaternionSampleAtTime(context, t, q)) return false;
  out = AnimPoolSample();
  out.time = t;
  out.position = q.position;
  out.rotation = q.rotation;
  out.scale = q.scale;
  out.isKeyframe = HasQuaternionKeyNear(track, t, kPoolKeyTolerance);
  out.tag = 2;
  out.UpdateTransform();
  return true;
}

bool HasQuaternionKeyNear(const AnimationTrack* track, double t, double tolerance) {
  if (!track) return false;
  const std::vector<QuaternionKeyframe>& keys = track->QuaternionKeys();
  // Keys are time-sorted: only the neighbours of t can be near it.
  const auto it = std::lower_bound(keys.begin(), keys.end(), t - tolerance,
                                   [](const QuaternionKeyframe& k, double v) { return k.time < v; });
  // The search yields the first key at or after t - tolerance. If that one lies beyond t +
  // tolerance, so do all later ones, so one comparison decides. With keys at 0, 1 and 2, t = 1.05
  // and a tolerance of 0.1, the search starts from 0.95, finds 1 and answers true.
  return it != keys.end() && std::fabs(it->time - t) <= tolerance;
}

double QuaternionAngleBetween(const ON_Quaternion& p, const ON_Quaternion& q) {
  // q and -q are the same rotation, so the sign of the dot product is dropped. Identity against a
  // quarter turn gives d = 0.7071, whose arc cosine is 45 degrees, doubled to 90.
  const double d = std::fabs(p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d);
  // Rounding can push d slightly above 1, where acos would give NaN. fmin also turns a NaN d into
  // 1, so such a pair counts as an angle of 0.
  return 2.0 * std::acos(std::fmin(1.0, d));
}

// ---- pool ----

AnimPool::AnimPool(const ON_wString& poolName) : name(poolName), lastBuildTime(std::chrono::steady_clock::now()) {
  samples.reserve(1000);
}

AnimPool::~AnimPool() { samples.clear(); }

// Empties the samples but keeps the configuration, the build count and the history.
void AnimPool::Clear() {
  samples.clear();
  DropLookup();
  dirty = true;
}

// Appends without sorting. Lookups bisect by time, so samples must be added in ascending order of
// time.
void AnimPool::AddSample(const AnimPoolSample& sample) {
  samples.push_back(sample);
  DropLookup();
  dirty = true;
}

// An empty segments array is the sign of a missing form, which InteriorPose, Prefetch and
// PoseFromSamples test. firstTime, lastTime and commonScale keep old values, which are not read
// while that array is empty.
void AnimPool::DropLookup() {
  segmentIndex = trackmath::SegmentIndex();
  sampleTimes.clear();
  segments.clear();
  scaleSegments.clear();
  constantScale = false;
  unitScale = false;
}

// Needs the samples sorted by time. With fewer than two there is no segment, and PoseFromSamples
// answers from the samples alone.
void AnimPool::BuildLookup() {
  DropLookup();
  const size_t n = samples.size();
  if (n < 2) return;
  sampleTimes.resize(n);
  for (size_t i = 0; i < n; ++i) sampleTimes[i] = samples[i].time;
  segmentIndex.Build(sampleTimes);
  firstTime = sampleTimes.front();
  lastTime = sampleTimes.back();
  // scale + u * 0 is scale itself when the scale is finite.
  const ON_3dVector s0 = samples.front().scale;
  constantScale = std::isfinite(s0.x) && std::isfinite(s0.y) && std::isfinite(s0.z);
  // The comparison is exact and stops at the first difference: a single deviating sample makes the
  // whole pool store scale per segment.
  for (size_t i = 1; i < n && constantScale; ++i) constantScale = samples[i].scale == s0;
  commonScale = s0;
  unitScale = constantScale && s0.x == 1.0 && s0.y == 1.0 && s0.z == 1.0;
  segments.resize(n - 1);
  if (!constantScale) scaleSegments.resize(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const AnimPoolSample& a = samples[i];
    const AnimPoolSample& b = samples[i + 1];
    PoseSegment& g = segments[i];
    const double d = b.time - a.time;
    // Avoids dividing by a zero or tiny gap between samples. For samples at 1.0 and 1.5 the
    // inverse is 2, so t = 1.25 gives u = 0.25 * 2 = 0.5.
    g.inverseLength = d < 1e-6 ? 0.0 : 1.0 / d;
    g.position = a.position;
    g.positionDelta = b.position - a.position;
    g.rotation = a.rotation;
    // ArcSlerp's cases: a usable arc (angle above 0, its sine above 1e-8);
    // unit rotations on one side closer than that, which the library blends
    // along the chord; everything else is left to the library.
    const trackmath::Arc arc = trackmath::SolveArc(a.rotation, b.rotation);
    // A negative angle makes InteriorPose decline, which sends the query to PoseFromSamples. Only
    // the two branches below that fill in ortho replace it.
    g.theta = -1.0;
    if (g.inverseLength == 0.0) {
      // held: the first sample answers
    } else if (arc.usable) {
      g.theta = arc.theta;
      g.ortho = arc.ortho;
    } else if (std::fabs(trackmath::Dot4(a.rotation, a.rotation) - 1.0) <= 1e-14 &&
               std::fabs(trackmath::Dot4(b.rotation, b.rotation) - 1.0) <= 1e-14 &&
               trackmath::Dot4(a.rotation, b.rotation) > 0.0) {
      // An angle of exactly 0 selects the chord blend in InteriorPose, so ortho must hold the
      // plain difference here and not an orthogonal quaternion.
      g.theta = 0.0;
      g.ortho = b.rotation - a.rotation;
    }
    if (!constantScale) scaleSegments[i] = {a.scale, b.scale - a.scale};
  }
}

// A null track returns before anything is touched, so the earlier samples stay readable. From
// Clear onwards the old samples are gone, also when the strategy turns out to be unknown.
bool AnimPool::Bake(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& cfg) {
  if (!track) {
    PrintText(Tr("diag.pool.build.track_empty", L"Warning: track is empty; cannot build pool.\n"));
    return false;
  }
  config = cfg;
  Clear();
  const auto start = std::chrono::steady_clock::now();
  PrintText(TrFormat("diag.pool.build.start_fmt", L"Building animation pool: %s\n", name.Array()));
  bool ok = false;
  switch (cfg.strategy) {
    case AnimPoolStrategy::UNIFORM: ok = BakeUniform(context, track, cfg); break;
    case AnimPoolStrategy::KEYFRAME_ONLY: ok = BakeKeyframeOnly(track, cfg); break;
    case AnimPoolStrategy::ADAPTIVE: ok = BakeAdaptive(context, track, cfg); break;
    default:
      PrintText(
          TrFormat("diag.pool.build.unknown_strategy_fmt", L"Warning: unknown sampling strategy: %d\n", cfg.strategy));
      // Leaves the pool empty and dirty, and adds no entry to the history.
      return false;
  }
  // Taken before the sort and the lookup build, so the reported time covers the sampling only.
  const std::int64_t ms = ElapsedMilliseconds(start);
  if (ok) {
    // Must come before BuildLookup, which like all queries relies on ascending times. The stable
    // sort keeps samples of equal time in the order they were written.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const AnimPoolSample& a, const AnimPoolSample& b) { return a.time < b.time; });
    BuildLookup();
    dirty = false;
    ++buildCount;
    lastBuildTime = std::chrono::steady_clock::now();
    PrintText(TrFormat("diag.pool.build.done_fmt", L"Pool built: %zu samples, time %lld ms\n", samples.size(),
                       (long long)ms));
    PrintStats();
  }
  AnimPoolBuildRecord record;
  record.poolName = name;
  record.strategy = cfg.strategy;
  record.sampleCount = samples.size();
  record.buildMilliseconds = ms;
  record.success = ok;
  record.configText = AnimPoolConfigToString(cfg);
  record.timeStamp = (std::int64_t)std::time(nullptr);
  history.push_back(record);
  while (history.size() > kAnimPoolHistoryLimit) history.pop_front();
  return ok;
}

// Walks from the first key's time to the last in steps of 1/fps. A track without keys counts as a
// successful bake with no samples.
bool AnimPool::BakeUniform(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& cfg) {
  const std::vector<QuaternionKeyframe>& keys = track->QuaternionKeys();
  if (keys.empty()) {
    TrackPrint(L"[AnimPool] Track has no quaternion keys, skipping uniform bake.\n");
    return true;
  }
  const double t0 = keys.front().time, t1 = keys.back().time;
  // A zero, negative, tiny, infinite or NaN rate falls back to 30 samples per second.
  const double dt = (cfg.fps > 2.3283064365386963e-10 && std::isfinite(cfg.fps)) ? 1.0 / cfg.fps : 1.0 / 30.0;
  TrackPrint(L"[AnimPool] Uniform sampling %.3f -> %.3f @ %.1f fps\n", t0, t1, cfg.fps);
  // The planned count is bounded by the limit before it becomes an integer,
  // so a huge span cannot overflow it and an empty range still counts one.
  const size_t limit = cfg.maxSamples > 0 ? (size_t)cfg.maxSamples : 0;
  // One more than the number of steps, as both ends are sampled: a span of 1 s at 4 fps plans 4 +
  // 1 = 5 samples, at 0, 0.25, 0.5, 0.75 and 1. This steers the progress output and the pass
  // bound, not the sample times.
  const double planned = std::ceil((t1 - t0) / dt) + 1.0;
  size_t total = 1;
  if (std::isfinite(planned) && planned >= 1.0) total = planned < (double)limit ? (size_t)planned : limit;
  if (total < 1) total = 1;
  // Reports roughly every tenth of the plan; the minimum of 1 keeps the threshold advancing for
  // plans under ten samples.
  const size_t step = std::max<size_t>(1, total / 10);
  size_t nextReport = step;
  size_t written = 0;
  // Every pass either writes a sample or moves t; the pass count is bounded
  // too, so a step lost to rounding at huge times cannot loop for ever.
  const size_t maxPasses = total + 2;
  size_t passes = 0;
  // The half step of slack keeps the last sample when the summed t ends up slightly past t1. It
  // also means that the end need not be hit exactly: at 4 fps a span of 1.1 s ends at 1.0, one of
  // 1.2 s at 1.25.
  for (double t = t0; t <= t1 + dt / 2.0 && passes < maxPasses; ++passes) {
    if (written >= limit) {
      TrackPrint(L"[AnimPool] Reached max samples (%d), stopping uniform bake.\n", cfg.maxSamples);
      break;
    }
    AnimPoolSample s;
    if (SampleTrackAtTime(context, track, t, s)) {
      samples.push_back(s);
      ++written;
      if (written >= nextReport) {
        TrackPrint(L"[AnimPool]   %ls uniform bake: %.0f%% (%zu/%zu)\n", name.Array(),
                   100.0 * (double)written / (double)total, written, total);
        nextReport += step;
      }
    }
    const double next = t + dt;
    // At t = 1e17 neighbouring doubles are 16 apart, so adding 1/30 gives t again and the walk
    // ends here.
    if (!(next > t)) break;
    t = next;
  }
  return true;
}

// Copies the keys as stored, without evaluating the track in a context, and does not apply
// maxSamples.
bool AnimPool::BakeKeyframeOnly(const AnimationTrack* track, const AnimPoolConfig&) {
  const std::vector<QuaternionKeyframe>& keys = track->QuaternionKeys();
  TrackPrint(L"[AnimPool] Keyframe-only bake: %zu keys\n", keys.size());
  samples.reserve(keys.size());
  for (const QuaternionKeyframe& k : keys) {
    AnimPoolSample s;
    s.time = k.time;
    s.position = k.position;
    s.rotation = k.rotation;
    s.scale = k.scale;
    s.isKeyframe = true;
    s.tag = 2;
    s.UpdateTransform();
    samples.push_back(s);
  }
  return true;
}

namespace {

// Adds midpoints between a and b, recursively, while the rotation changes by more than theta
// radians within either half. Position and scale do not cause a split.
void SubdivideAdaptive(const TrackContext& context, const AnimationTrack* track, double a, double b, double theta,
                       std::vector<double>& times, size_t cap) {
  // Written as a negation so that a NaN bound also ends the recursion.
  if (!(b - a >= kAdaptiveMinInterval) || times.size() >= cap) return;
  const double m = (a + b) / 2.0;
  QuaternionKeyframe qa, qm, qb;
  if (!track->GetQuaternionSampleAtTime(context, a, qa) || !track->GetQuaternionSampleAtTime(context, m, qm) ||
      !track->GetQuaternionSampleAtTime(context, b, qb))
    return;
  // Going through the midpoint catches a swing out and back, which comparing a with b alone would
  // miss. For a steady turn of 3 degrees over 1 s and a threshold of 0.5, halves of 1.5 and 0.75
  // degrees split and halves of 0.375 do not, leaving a sample every 0.25 s.
  const double e =
      std::fmax(QuaternionAngleBetween(qa.rotation, qm.rotation), QuaternionAngleBetween(qm.rotation, qb.rotation));
  if (e > theta) {
    SubdivideAdaptive(context, track, a, m, theta, times, cap);
    times.push_back(m);
    SubdivideAdaptive(context, track, m, b, theta, times, cap);
  }
}

}  // namespace

// Plans all sample times first, from the keys plus the midpoints, then evaluates the track at
// each. Fewer than two keys leave no interval to split, so the keys are copied instead.
bool AnimPool::BakeAdaptive(const TrackContext& context, const AnimationTrack* track, const AnimPoolConfig& cfg) {
  const std::vector<QuaternionKeyframe>& keys = track->QuaternionKeys();
  if (keys.size() < 2) return BakeKeyframeOnly(track, cfg);
  TrackPrint(L"[AnimPool] Adaptive sampling (threshold %.2f deg)\n", cfg.adaptiveThreshold);
  std::vector<double> times;
  times.reserve(keys.size() * 2);
  for (const QuaternionKeyframe& k : keys) times.push_back(k.time);
  const double theta = cfg.adaptiveThreshold * 3.141592653589793 / 180.0;
  // Midpoints beyond the sample limit could never be written: stop planning there.
  const size_t limit = cfg.maxSamples > 0 ? (size_t)cfg.maxSamples : 0;
  // times already holds every key, so the allowance for midpoints comes on top: 10 keys and a
  // limit of 100 stop the planning at 110.
  const size_t cap = keys.size() + limit;
  for (size_t k = 0; k + 1 < keys.size(); ++k)
    SubdivideAdaptive(context, track, keys[k].time, keys[k + 1].time, theta, times, cap);
  // All keys were pushed ahead of the midpoints, so the list is not yet in order, and the thinning
  // below compares neighbours only.
  std::sort(times.begin(), times.end());
  std::vector<double> kept;
  kept.reserve(times.size());
  // Drops a time less than 1e-6 after the last one kept, the distance under which a segment would
  // be held and not interpolated.
  for (double t : times)
    if (kept.empty() || !(t - kept.back() < 1e-6)) kept.push_back(t);
  const size_t count = kept.size();
  const size_t step = std::max<size_t>(1, count / 10);
  size_t nextReport = step;
  size_t written = 0;
  // Runs in ascending time, so reaching the limit cuts off the end of the track and does not thin
  // it evenly.
  for (double t : kept) {
    if (samples.size() >= limit) {
      TrackPrint(L"[AnimPool] Reached max samples during adaptive bake.\n");
      break;
    }
    AnimPoolSample s;
    if (!SampleTrackAtTime(context, track, t, s)) continue;
    samples.push_back(s);
    ++written;
    if (written >= nextReport) {
      TrackPrint(L"[AnimPool]   %ls adaptive bake: %.0f%% (%zu/%zu)\n", name.Array(),
                 100.0 * (double)written / (double)count, written, count);
      nextReport += step;
    }
  }
  TrackPrint(L"[AnimPool] Adaptive sampling wrote %zu samples\n", count);
  return true;
}

// Times before the first sample, after the last, or NaN get the nearest end sample (the first for
// NaN), a whole copy including its keyframe flag.
bool AnimPool::GetInterpolatedSampleAtTime(double t, AnimPoolSample& out) const {
  if (samples.empty()) return false;
  if (std::isnan(t) || t <= samples.front().time) {
    out = samples.front();
    return true;
  }
  if (t >= samples.back().time) {
    out = samples.back();
    return true;
  }
  // The two checks above leave t strictly inside the samples, so next is neither the first element
  // nor the end, and next - 1 is valid. For samples at 0, 1 and 2 and t = 1.5, next is the one at
  // 2 and u is 0.5.
  const auto next =
      std::lower_bound(samples.begin(), samples.end(), t, [](const AnimPoolSample& s, double v) { return s.time < v; });
  const AnimPoolSample& b = *next;
  const AnimPoolSample& a = *(next - 1);
  const double d = b.time - a.time;
  if (d < 1e-6) {
    out = a;
    return true;
  }
  const double u = (t - a.time) / d;
  out.time = t;
  out.position = a.position + u * (b.position - a.position);
  out.rotation = trackmath::ArcSlerp(a.rotation, b.rotation, u);
  out.scale = a.scale + u * (b.scale - a.scale);
  out.isKeyframe = false;
  out.tag = std::max(a.tag, b.tag);
  out.UpdateTransform();
  return true;
}

bool AnimPool::GetInterpolatedPoseAtTime(double t, ON_3dPoint& position, ON_Quaternion& rotation,
                                         ON_3dVector& scale) const {
  // A false from InteriorPose means only that the form cannot answer, so PoseFromSamples covers
  // that time. The result is false only when that finds no samples either.
  return InteriorPose(t, position, rotation, scale) || PoseFromSamples(t, position, rotation, scale);
}

// GetInterpolatedPoseAtTime where the lookup form does not answer alone:
// outside the samples, held samples, arcs left to the library, and pools
// without the form.
bool AnimPool::PoseFromSamples(double t, ON_3dPoint& position, ON_Quaternion& rotation, ON_3dVector& scale) const {
  if (samples.empty()) return false;
  // Set when a single sample answers unblended: at or beyond the ends, for NaN, or within a gap
  // under 1e-6.
  const AnimPoolSample* held = nullptr;
  if (std::isnan(t) || t <= samples.front().time)
    held = &samples.front();
  else if (t >= samples.back().time)
    held = &samples.back();
  size_t next = 0;
  if (!held) {
    if (!segments.empty()) {
      const double* times = sampleTimes.data();
      // Segment i joins samples i and i + 1; adding 1 gives the later sample, the same index the
      // bisection in the other branch yields.
      next = segmentIndex.Find(
                 t, [&](size_t s) { return times[s] < t; }, [&](size_t s) { return times[s + 1] < t; }) +
             1;
    } else {
      next = (size_t)(std::lower_bound(samples.begin(), samples.end(), t,
                                       [](const AnimPoolSample& s, double v) { return s.time < v; }) -
                      samples.begin());
    }
    const AnimPoolSample& b = samples[next];
    const AnimPoolSample& a = samples[next - 1];
    const double d = b.time - a.time;
    if (d < 1e-6) {
      held = &a;
    } else {
      const double u = (t - a.time) / d;
      position = a.position + u * (b.position - a.position);
      rotation = trackmath::ArcSlerp(a.rotation, b.rotation, u);
      scale = a.scale + u * (b.scale - a.scale);
      return true;
    }
  }
  position = held->position;
  rotation = held->rotation;
  scale = held->scale;
  return true;
}

// Reads the two ends, so it relies on sorted samples. An empty pool gives 0 to 0, the same as a
// single sample at time 0.
void AnimPool::GetTimeRange(double& first, double& last) const {
  if (samples.empty()) {
    first = last = 0.0;
    return;
  }
  first = samples.front().time;
  last = samples.back().time;
}

// Counts the samples in use and the pool object itself, not spare capacity, the lookup arrays or
// the history.
std::uint64_t AnimPool::GetMemoryUsage() const {
  return (std::uint64_t)samples.size() * sizeof(AnimPoolSample) + sizeof(AnimPool);
}

void AnimPool::PrintStats() const {
  double first = 0, last = 0;
  GetTimeRange(first, last);
  size_t keyframeCount = 0;
  for (const AnimPoolSample& s : samples)
    if (s.isKeyframe) ++keyframeCount;
  const double share = samples.empty() ? 0.0 : 100.0 * (double)keyframeCount / (double)samples.size();
  TrackPrint(L"[AnimPool] Track stats: %ls\n", name.Array());
  TrackPrint(L"  Samples: %zu\n", samples.size());
  TrackPrint(L"  Time range: %.3fs - %.3fs (%.3fs)\n", first, last, last - first);
  // The shift gives whole units of 1048576 bytes, so a smaller pool prints 0.
  TrackPrint(L"  Memory usage: %zu MB\n", (size_t)(GetMemoryUsage() >> 20));
  TrackPrint(L"  Build count: %zu\n", (size_t)buildCount);
  TrackPrint(L"  Keyframes: %zu (%.1f%%)\n", keyframeCount, share);
}

// ---- manager ----

AnimPoolManager& AnimPoolManager::Instance() {
  // Constructed on the first call; the language makes that initialization happen once even when
  // threads race for it.
  static AnimPoolManager manager;
  return manager;
}

AnimPoolManager::~AnimPoolManager() { ClearAllPools(); }

// The map owns the pool and hands out a bare pointer. As the map stores pointers, adding other
// pools does not move this one, but RemovePool or ClearAllPools leaves the pointer dangling.
AnimPool* AnimPoolManager::GetOrCreatePool(const ON_wString& name) {
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = pools[name];
  if (!slot) slot = std::make_unique<AnimPool>(name);
  return slot.get();
}

// Unlike GetOrCreatePool, does not add an entry for an unknown name but returns null.
AnimPool* AnimPoolManager::GetPool(const ON_wString& name) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = pools.find(name);
  return it == pools.end() ? nullptr : it->second.get();
}

void AnimPoolManager::RemovePool(const ON_wString& name) {
  std::lock_guard<std::mutex> lock(mutex);
  pools.erase(name);
}

void AnimPoolManager::ClearAllPools() {
  std::lock_guard<std::mutex> lock(mutex);
  pools.clear();
}

// Returns copies in the map's key order, so the caller can walk them, and even remove pools, after
// the lock is released.
std::vector<ON_wString> AnimPoolManager::GetPoolNames() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<ON_wString> names;
  names.reserve(pools.size());
  for (const auto& entry : pools) names.push_back(entry.first);
  return names;
}
