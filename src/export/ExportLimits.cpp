// The bounds of one bake and their messages.
#include "export/ExportLimits.h"

#include <cmath>
#include <limits>

#include "common/Localization.h"

std::size_t EstimateFrameSampleCount(double start, double end, double fps, std::size_t keyCount) {
  // The largest count makes CheckExportSampleCount refuse the range.
  if (!std::isfinite(start) || !std::isfinite(end)) return std::numeric_limits<std::size_t>::max();
  const double rate = fps > 1e-6 ? fps : 30.0;  // NaN fails the test too
  // A reversed range counts like a forward one, and a part frame counts whole: 0 to 2.5 at 24
  // gives 60, and with 5 keys the total is 67.
  const double grid = std::ceil(std::fabs(end - start) * rate);
  // The grid, its first time, the end, and every key at most.
  const double total = grid + 2.0 + static_cast<double>(keyCount);
  // Written as a negation so that NaN, as from an infinite rate over an empty range, is caught
  // too; converting such a value or one too large to an integer would be undefined.
  if (!(total < 1e18)) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(total);
}

bool CheckExportSampleCount(std::size_t sampleCount, ON_wString& message) {
  // The limit itself still passes: 100000 fits, 100001 does not. The message is left untouched on
  // success.
  if (sampleCount <= kMaxExportSampleTimes) return true;
  message = TrFormat("err.export.too_many_samples",
                     L"[ABC Export] The export would take more than %llu sample times. "
                     L"Lower the frame rate or shorten the time range.\n",
                     static_cast<unsigned long long>(kMaxExportSampleTimes));
  return false;
}

// Dividing the limit avoids the overflow, and testing zero first avoids a division by zero. At
// 1000000 vertices the quotient is 268, so 268 samples pass and 269 are refused.
bool CheckExportSampleVertices(std::size_t sampleCount, std::uint64_t verticesPerSample, ON_wString& message) {
  // sampleCount * verticesPerSample without overflow.
  const bool fits = verticesPerSample == 0 || sampleCount <= kMaxExportSampleVertices / verticesPerSample;
  if (fits) return true;
  message = TrFormat("err.export.too_many_sample_vertices",
                     L"[ABC Export] The export would store more than %llu mesh vertices over its samples "
                     L"(%llu per sample, %llu samples). Shorten the time range, lower the frame rate or "
                     L"export fewer deforming objects.\n",
                     static_cast<unsigned long long>(kMaxExportSampleVertices),
                     static_cast<unsigned long long>(verticesPerSample), static_cast<unsigned long long>(sampleCount));
  return false;
}
