// Loudness samples thinned to keys.
#include "audio/LoudnessCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::vector<double> LoudnessSamplePositions(int count) {
  std::vector<double> x(static_cast<std::size_t>(std::max(0, count)));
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
    const double width = x[static_cast<std::size_t>(b)] - x[static_cast<std::size_t>(a)];
    if (width > 1e-12) {
      const double ya = y[static_cast<std::size_t>(a)];
      const double rise = y[static_cast<std::size_t>(b)] - ya;
      for (int k = a + 1; k < b; ++k) {
        const double chord = ya + (x[static_cast<std::size_t>(k)] - x[static_cast<std::size_t>(a)]) / width * rise;
        const double d = std::fabs(y[static_cast<std::size_t>(k)] - chord);
        if (d > largest) {
          largest = d;
          split = k;
        }
      }
    }
    if (split < 0 || largest <= tolerance) {
      kept.push_back(b);
      continue;
    }
    spans.emplace_back(split, b);
    spans.emplace_back(a, split);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

double LoudnessSlopeAt(const std::vector<double>& x, const std::vector<double>& y, int k) {
  const int last = static_cast<int>(std::min(x.size(), y.size())) - 1;
  if (last < 0 || k < 0 || k > last) return 0.0;
  const auto i0 = static_cast<std::size_t>(std::max(0, k - 1));
  const auto i1 = static_cast<std::size_t>(std::min(last, k + 1));
  const double dx = x[i1] - x[i0];
  if (dx <= 1e-12) return 0.0;
  const double slope = (y[i1] - y[i0]) / dx;
  if (!std::isfinite(slope)) return 0.0;
  return std::clamp(slope, -kLoudnessSlopeLimit, kLoudnessSlopeLimit);
}
