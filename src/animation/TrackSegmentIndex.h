#pragma once
// Finds the segment (keys s and s + 1) of ascending key times that holds a
// time without a binary search: the span is cut into one bucket per segment,
// each bucket remembers the first segment it can hold, and a lookup walks on
// from there. Keys spread about evenly (frame-grid keys, uniform pool
// samples) are found in one or two comparisons; crowded keys fall back to a
// binary search after a short walk, so no input is slower than bisection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trackmath {

class SegmentIndex {
 public:
  // keys: ascending and finite. Fewer than two keys leave the index empty.
  void Build(const std::vector<double>& keys) {
    first.clear();
    const size_t keyCount = keys.size();
    if (keyCount < 2) return;
    const size_t bucketCount = keyCount - 1;
    origin = keys.front();
    const double span = keys.back() - origin;
    scale = (span > 0.0) ? (double)bucketCount / span : 0.0;
    if (!(scale < 1e300)) scale = 0.0;
    lastBucket = scale > 0.0 ? bucketCount - 1 : 0;
    first.resize(lastBucket + 1);
    // first[b]: the last key strictly before the bucket's lower edge (0 when
    // none), so every time at or above the edge lies in that segment or later.
    size_t below = 0;
    for (size_t b = 0; b <= lastBucket; ++b) {
      const double edge = origin + (double)b / scale;
      while (below < keyCount && keys[below] < edge) ++below;
      first[b] = (std::uint32_t)(below == 0 ? 0 : std::min(below - 1, keyCount - 2));
    }
  }

  bool Empty() const { return first.empty(); }

  // The last s with before(keys[s], t). The caller guarantees before(keys[0], t)
  // and !before(keys.back(), t), so 0 <= s <= keyCount - 2; before must be
  // monotone over the keys.
  template <class Before>
  size_t Find(const std::vector<double>& keys, double t, Before before) const {
    const double f = (t - origin) * scale;
    const size_t b = f > 0.0 ? (f < (double)lastBucket ? (size_t)f : lastBucket) : 0;
    size_t s = first[b];
    // Rounding of the bucket position may land just above t's segment.
    if (s > 0 && !before(keys[s], t)) return Bisect(keys, 1, s + 1, t, before);
    for (int step = 0; before(keys[s + 1], t); ++s)
      if (++step > kMaxWalk) return Bisect(keys, s + 1, keys.size() - 1, t, before);
    return s;
  }

 private:
  static constexpr int kMaxWalk = 4;

  // The first i in [lo, hi] with !before(keys[i], t), less one.
  template <class Before>
  static size_t Bisect(const std::vector<double>& keys, size_t lo, size_t hi, double t, Before before) {
    const auto it = std::partition_point(keys.begin() + (std::ptrdiff_t)lo, keys.begin() + (std::ptrdiff_t)hi,
                                         [&](double k) { return before(k, t); });
    return (size_t)(it - keys.begin()) - 1;
  }

  double origin = 0.0;
  double scale = 0.0;  // buckets per second; 0 for a single bucket
  size_t lastBucket = 0;
  std::vector<std::uint32_t> first;
};

}  // namespace trackmath
