/*
 * Keeps figures on the animation pools and on a running bake in one shared monitor. Pool totals
 * are a snapshot, recounted from zero on each request. A bake goes through BeginBake, one
 * UpdateBakeProgress per track, then EndBake; each update derives the percentage and the time left
 * from the count and the clock, and prints only at intervals.
 */
#include "animation/PerformanceMonitor.h"

#include <cmath>

#include "animation/AnimPool.h"
#include "animation/TrackLog.h"
#include "common/Localization.h"

namespace {

// Whole milliseconds, the fraction cut off; the steady clock keeps a change of system time out of
// the result.
double MillisecondsSince(std::chrono::steady_clock::time_point since) {
  return (double)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace

ON_wString BakeProgress::ToString() const {
  if (!active) return Tr("diag.bake.not_baked", L"Not baked");
  ON_wString bar(L"[");
  // Each of the 20 cells stands for 5%, rounded down: 47% gives 9.4, so 9 cells are filled.
  const double filled = std::floor(percent * 20.0 / 100.0);
  for (int i = 0; i < 20; ++i) bar += (i < filled) ? L'=' : L' ';
  bar += L"]";
  return TrFormat("diag.bake.progress_fmt", L"%s %.1f%% (%zu/%zu tracks) elapsed:%.0fms remaining:%.0fms", bar.Array(),
                  percent, (size_t)done, (size_t)total, elapsedMs, remainingMs);
}

PerformanceMonitor& PerformanceMonitor::Instance() {
  static PerformanceMonitor monitor;
  return monitor;
}

void PerformanceMonitor::UpdatePoolStats() {
  AnimPoolManager& pools = AnimPoolManager::Instance();
  const std::vector<ON_wString> names = pools.GetPoolNames();
  stats.poolCount = names.size();
  stats.totalSamples = 0;
  stats.totalMemoryMB = 0;
  stats.dirtyPools = 0;
  for (const ON_wString& name : names) {
    const AnimPool* pool = pools.GetPool(name);
    // A name that yields no pool adds nothing to the sums, though poolCount has counted it.
    if (!pool) continue;
    stats.totalSamples += pool->SampleCount();
    stats.totalMemoryMB += pool->GetMemoryUsage() >> 20;
    if (pool->IsDirty()) ++stats.dirtyPools;
  }
}

std::uint64_t PerformanceMonitor::CountPoolRefresh() { return ++stats.poolRefreshes; }

void PerformanceMonitor::BeginBake(std::uint64_t trackCount) {
  progress.active = true;
  progress.total = trackCount;
  progress.done = 0;
  progress.percent = progress.elapsedMs = progress.remainingMs = 0.0;
  progress.start = std::chrono::steady_clock::now();
  lastPrintedPercent = 0.0;
}

void PerformanceMonitor::UpdateBakeProgress(const ON_wString& trackName) {
  if (!progress.active) return;
  progress.currentTrack = trackName;
  ++progress.done;
  // More updates than announced tracks (or none announced) count as complete.
  progress.percent =
      progress.total > 0 ? std::fmin(100.0, 100.0 * (double)progress.done / (double)progress.total) : 100.0;
  progress.elapsedMs = MillisecondsSince(progress.start);
  const std::uint64_t left = progress.total > progress.done ? progress.total - progress.done : 0;
  // Assumes the average so far holds: 4 of 10 tracks in 2000 ms leaves 500 * 6 = 3000 ms. The
  // increment above keeps the divisor from being zero.
  progress.remainingMs = (progress.elapsedMs / (double)progress.done) * (double)left;
  // With 40 tracks, the third (7.5%) prints nothing and the fourth (10%) does.
  if (progress.percent - lastPrintedPercent >= 10.0 || progress.percent >= 100.0) {
    const ON_wString text =
        TrFormat("diag.bake.progress_print_fmt", L"  Baking progress: %s\n", progress.ToString().Array());
    // Passed as an argument, since the text holds percent signs a format would interpret.
    TrackPrint(L"%ls", text.Array());
    lastPrintedPercent = progress.percent;
  }
}

void PerformanceMonitor::EndBake() {
  progress.active = false;
  progress.elapsedMs = MillisecondsSince(progress.start);
  progress.remainingMs = 0.0;
  const ON_wString text = TrFormat("diag.bake.done_fmt", L"Baking finished. Time: %.0f ms\n", progress.elapsedMs);
  TrackPrint(L"%ls", text.Array());
}
