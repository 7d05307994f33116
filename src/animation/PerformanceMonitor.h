#pragma once
// Process-wide sample-pool statistics and the progress display of pool bakes.
// UI thread only; no lock.
#include <chrono>
#include <cstdint>

#include "on_string.h"

struct PerformanceStats {
  std::uint64_t poolCount = 0;
  std::uint64_t totalSamples = 0;
  std::uint64_t totalMemoryMB = 0;  // whole MB per pool, summed
  std::uint64_t dirtyPools = 0;
  std::uint64_t poolRefreshes = 0;
};

struct BakeProgress {
  bool active = false;
  ON_wString currentTrack;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  double percent = 0.0;
  double elapsedMs = 0.0;
  double remainingMs = 0.0;  // estimate
  std::chrono::steady_clock::time_point start;

  // A 20-cell bar with percent, counts and times; "Not baked" when inactive.
  ON_wString ToString() const;
};

class PerformanceMonitor {
 public:
  static PerformanceMonitor& Instance();

  void UpdatePoolStats();
  std::uint64_t CountPoolRefresh();
  void BeginBake(std::uint64_t trackCount);
  void UpdateBakeProgress(const ON_wString& trackName);
  void EndBake();

  const PerformanceStats& Stats() const { return stats; }
  const BakeProgress& Progress() const { return progress; }

 private:
  PerformanceMonitor() = default;
  PerformanceStats stats;
  BakeProgress progress;
  double lastPrintedPercent = 0.0;
};
