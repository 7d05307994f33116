// Loudness samples thinned to keys.
#include "audio/LoudnessCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A count of 5 gives 0, 0.25, 0.5, 0.75 and 1. A negative count gives an empty list.
std::vector<double> LoudnessSamplePositions(int count) {
  std::vector<double> x(static_cast<std::size_t>(std::max(0, count)));
  // For a single point the divisor stays 1, so its x is 0 and not 0 / 0.
  const double last = count > 1 ? count - 1 : 1;
  for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = i / last;
  return x;
}

std::vector<int> SimplifyLoudnessSamples(const std::vector<double>& x, const std::vector<double>& y, double tolerance) {
  const int count = static_cast<int>(std::min(x.size(), y.size()));
  if (count == 0) return {};
  std::vector<int> kept{0};
  // Spans still to look at, the earlier span on top, so that the kept list
  // grows in the same order as the recursive form would build it.
  std::vector<std::pair<int, int>> spans{{0, count - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    int split = -1;
    double largest = 0.0;
    // A span whose ends share an x would divide by zero in the chord below, so it keeps split at
    // -1 and is closed as it stands.
    const double width = x[static_cast<std::size_t>(b)] - x[static_cast<std::size_t>(a)];
    if (width > 1e-12) {
      const double ya = y[static_cast<std::size_t>(a)];
      const double rise = y[static_cast<std::size_t>(b)] - ya;
      for (int k = a + 1; k < b; ++k) {
        // For a span from (0, 0) to (1, 0.4), the chord at x = 0.25 is 0.1. A sample of 0.15 there
        // lies 0.05 off, which exceeds the default tolerance of 0.01 and can split the span.
        const double chord = ya + (x[static_cast<std::size_t>(k)] - x[static_cast<std::size_t>(a)]) / width * rise;
        const double d = std::fabs(y[static_cast<std::size_t>(k)] - chord);
        // The strict comparison keeps the first of several equally distant points.
        if (d > largest) {
          largest = d;
          split = k;
        }
      }
    }
    // Only the right end is added: the left end is either index 0, already in the list, or the
    // right end of the span closed just before.
    if (split < 0 || largest <= tolerance) {
      kept.push_back(b);
      continue;
    }
    spans.emplace_back(split, b);
    spans.emplace_back(a, split);
  }
  // With one sample the starting span is (0, 0) and adds index 0 a second time, which the unique
  // step removes.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

double LoudnessSlopeAt(const std::vector<double>& x, const std::vector<double>& y, int k) {
  const int last = static_cast<int>(std::min(x.size(), y.size())) - 1;
  if (last < 0 || k < 0 || k > last) return 0.0;
  // Inside the curve this is the slope across both neighbours. At k = 0 it is the slope from
  // sample 0 to sample 1, and for a single sample both indices are 0, so dx is 0 and the result
  // too.
  const auto i0 = static_cast<std::size_t>(std::max(0, k - 1));
  const auto i1 = static_cast<std::size_t>(std::min(last, k + 1));
  const double dx = x[i1] - x[i0];
  if (dx <= 1e-12) return 0.0;
  const double slope = (y[i1] - y[i0]) / dx;
  if (!std::isfinite(slope)) return 0.0;
  return std::clamp(slope, -kLoudnessSlopeLimit, kLoudnessSlopeLimit);
}

LoudnessKeys BuildLoudnessKeys(const AudioEnvelope& smoothed, double in, double out) {
  LoudnessKeys result;
  const std::vector<double> x = LoudnessSamplePositions();
  result.samples.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // For a stretch from 2 to 4 seconds, x = 0.5 reads the envelope at 3 seconds.
    const double y = std::clamp(static_cast<double>(SampleEnvelope(smoothed, in + x[i] * (out - in))), 0.0, 1.0);
    result.samples[i] = y;
    result.lowest = std::min(result.lowest, y);
    result.highest = std::max(result.highest, y);
  }
  for (int k : SimplifyLoudnessSamples(x, result.samples)) {
    SpeedCurveKey key;
    key.t = std::clamp(x[static_cast<std::size_t>(k)], 0.0, 1.0);
    key.value = std::clamp(result.samples[static_cast<std::size_t>(k)], 0.0, 1.0);
    // The neighbours come from the full sample list, not from the kept keys, so the slope is local
    // to the key however far away the next key lies. Both sides share it.
    key.inSlope = key.outSlope = LoudnessSlopeAt(x, result.samples, k);
    key.inWeight = key.outWeight = 1.0 / 3.0;
    key.mode = static_cast<int>(SpeedCurveHandleMode::Aligned);
    result.keys.push_back(key);
  }
  return result;
}

void ComputeWaveformBins(const std::vector<float>& samples, int binCount, std::vector<float>& lowest,
                         std::vector<float>& highest) {
  lowest.clear();
  highest.clear();
  const std::size_t n = samples.size();
  if (n == 0 || binCount <= 0) return;
  // Starting each bin at the opposite ends of [-1, 1] lets the first sample within that range
  // replace both values.
  lowest.assign(static_cast<std::size_t>(binCount), 1.0f);
  highest.assign(static_cast<std::size_t>(binCount), -1.0f);
  for (int i = 0; i < binCount; ++i) {
    // Ten samples in 4 bins give the runs 0-2, 2-5, 5-7 and 7-10, each end exclusive, with no gap
    // between them.
    const auto a = static_cast<std::size_t>(std::floor(static_cast<double>(i) / binCount * static_cast<double>(n)));
    const auto end =
        static_cast<std::size_t>(std::floor(static_cast<double>(i + 1) / binCount * static_cast<double>(n)));
    // With more bins than samples a run could be empty, so it is widened to one sample: 2 samples
    // in 4 bins make bins 0 and 1 both read sample 0.
    const std::size_t b = std::max(a + 1, std::min(end, n));
    for (std::size_t j = a; j < b && j < n; ++j) {
      lowest[static_cast<std::size_t>(i)] = std::min(lowest[static_cast<std::size_t>(i)], samples[j]);
      highest[static_cast<std::size_t>(i)] = std::max(highest[static_cast<std::size_t>(i)], samples[j]);
    }
  }
}
