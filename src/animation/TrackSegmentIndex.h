#pragma once
// Finds the segment (keys s and s + 1) of ascending key times that holds a
// time without a binary search: the span is cut into one bucket per segment,
// each bucket remembers the segment holding its middle, and a lookup walks
// from there. Keys spread about evenly (frame-grid keys, uniform pool
// samples) are found in one or two comparisons, and when every bucket's
// segment is its own number the table is not even read; crowded keys fall
// back to a binary search after a short walk, so no input is slower than
// bisection.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trackmath {

class SegmentIndex {
 public:
  // keys: ascending and finite, in any vector of doubles. Fewer than two
  // keys leave the index empty.
  template <class Keys = std::vector<double>>
  void Build(const Keys& keys) {
    first.clear();
    identity = false;
    segmentCount = keys.size() < 2 ? 0 : keys.size() - 1;
    if (segmentCount == 0) return;
    origin = keys.front();
    const double span = keys.back() - origin;
    scale = (span > 0.0) ? (double)segmentCount / span : 0.0;
    if (!(scale < 1e300)) scale = 0.0;
    lastBucket = scale > 0.0 ? segmentCount - 1 : 0;
    lastBucketValue = (double)lastBucket;
    first.resize(lastBucket + 1);
    size_t below = 0;  // keys strictly before the current bucket's middle
    identity = true;
    for (size_t b = 0; b <= lastBucket; ++b) {
      const double middle = scale > 0.0 ? origin + ((double)b + 0.5) / scale : origin;
      while (below < keys.size() && keys[below] < middle) ++below;
      const size_t s = below == 0 ? 0 : (below - 1 < segmentCount ? below - 1 : segmentCount - 1);
      first[b] = (std::uint32_t)s;
      identity = identity && s == b;
    }
    if (identity) first.clear();
  }

  // Where Find starts its walk for t: the segment holding the middle of t's
  // bucket (0 for an empty index). Costs no comparison with the keys.
  size_t Guess(double t) const { return segmentCount == 0 ? 0 : Start(t); }

  // The segment s whose start key is before t and whose end key is not.
  // startsBefore(s) and endsBefore(s) tell whether key s, respectively key
  // s + 1, is before t; the caller guarantees that key 0 is before t and the
  // last key is not, and "before" must be monotone over the keys.
  template <class StartsBefore, class EndsBefore>
  size_t Find(double t, const StartsBefore& startsBefore, const EndsBefore& endsBefore) const {
    size_t s = Start(t);
    for (int step = 0; s > 0 && !startsBefore(s); --s)
      if (++step > kMaxWalk) return Bisect(0, s - 1, endsBefore);
    for (int step = 0; endsBefore(s); ++s)
      if (++step > kMaxWalk) return Bisect(s + 1, segmentCount - 1, endsBefore);
    return s;
  }

 private:
  static constexpr int kMaxWalk = 4;

  size_t Start(double t) const {
    const double f = (t - origin) * scale;
    // Within [0, lastBucket] the signed conversion is exact and one
    // instruction, where unsigned ones from and to double take a branch.
    const size_t b = f > 0.0 ? (f < lastBucketValue ? (size_t)(std::int64_t)f : lastBucket) : 0;
    return identity ? b : first[b];
  }

  // The first segment in [lo, hi] that does not end before t (hi does not).
  template <class EndsBefore>
  static size_t Bisect(size_t lo, size_t hi, const EndsBefore& endsBefore) {
    while (lo < hi) {
      const size_t m = lo + (hi - lo) / 2;
      if (endsBefore(m))
        lo = m + 1;
      else
        hi = m;
    }
    return lo;
  }

  // What a lookup reads comes first.
  double origin = 0.0;
  double scale = 0.0;            // buckets per second; 0 for a single bucket
  double lastBucketValue = 0.0;  // lastBucket as a double, compared on every lookup
  bool identity = false;         // every bucket's segment is its own number
  std::vector<std::uint32_t> first;
  size_t lastBucket = 0;
  size_t segmentCount = 0;
};

}  // namespace trackmath
