/*
 * Works out the times a history bake samples, filters the picks it can take and holds two manager
 * flags steady meanwhile. The list builder takes its length from the counter, so the limit and the
 * last grid step are decided in one place. Each scope reads its flag on construction and restores
 * it on destruction through a raw pointer, so the manager must outlive the scope.
 */
#include "deform_commands/HistoryBakeShared.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "rh_doc.h"
#include "rh_history.h"
#include "rh_object.h"

namespace {

// Below this a frame rate or an end time counts as none.
constexpr double kBakeTimeEpsilon = 2.3283064365386963e-10;  // 2^-32

// NaN fails these comparisons and so means no grid; an infinite fps passes and is caught by the
// count limit.
bool HasFrameGrid(double fps, double end) { return fps > kBakeTimeEpsilon && end > kBakeTimeEpsilon; }

double BakeEndOrZero(double end) { return std::isfinite(end) ? end : 0.0; }

}  // namespace

std::size_t CountBakeSampleTimes(double fps, double end) {
  end = BakeEndOrZero(end);
  if (!HasFrameGrid(fps, end)) return end > kBakeTimeEpsilon ? 2 : 1;
  // The grid steps i = 1..n with n about (end + eps) * fps; a rough figure
  // first so a huge rate never loops, then the exact test at the boundary.
  const double rough = std::floor((end + kBakeTimeEpsilon) * fps);
  // Negated so that an infinite product also lands here, before the cast to an integer.
  if (!(rough < (double)kMaxBakeSampleCount)) return kMaxBakeSampleCount + 1;
  const double step = 1.0 / fps;
  // Starts one step low and lets the loops settle it: 1 s at 24 fps has rough 24, n goes 23 to 24,
  // and the count is 26.
  std::size_t n = rough > 1.0 ? (std::size_t)rough - 1 : 0;
  while (n > 0 && (double)n * step > end + kBakeTimeEpsilon) --n;
  while ((double)(n + 1) * step <= end + kBakeTimeEpsilon) ++n;
  const std::size_t count = n + 2;
  // Still needed after the rough test: n = 99999 gives 100001.
  return count > kMaxBakeSampleCount ? kMaxBakeSampleCount + 1 : count;
}

std::vector<double> BuildBakeSampleTimes(double fps, double end) {
  const std::size_t count = CountBakeSampleTimes(fps, end);
  if (count > kMaxBakeSampleCount) return {};
  // The counter cleaned only its own copy; an infinite end would otherwise be listed.
  end = BakeEndOrZero(end);
  std::vector<double> times;
  times.reserve(count);
  times.push_back(0.0);
  if (HasFrameGrid(fps, end)) {
    const double step = 1.0 / fps;
    // Leaves one slot for end: 0.25 s at 10 fps has count 4, giving 0, 0.1, 0.2, then 0.25.
    for (std::size_t i = 1; times.size() + 1 < count; ++i) times.push_back((double)i * step);
    times.push_back(end);
  } else if (end > kBakeTimeEpsilon) {
    times.push_back(end);
  }
  return times;
}

// ---- scopes ----

HistoryProxyPlaybackSuspendScope::HistoryProxyPlaybackSuspendScope(AnimationManager* manager) : m_manager(manager) {
  if (!m_manager) return;
  m_saved = m_manager->IsHistoryProxyPlaybackEnabled();
  if (m_saved) m_manager->SetHistoryProxyPlayback(false);
}

HistoryProxyPlaybackSuspendScope::~HistoryProxyPlaybackSuspendScope() {
  if (m_manager && m_saved != m_manager->IsHistoryProxyPlaybackEnabled()) m_manager->SetHistoryProxyPlayback(m_saved);
}

HistoryUpdateEnableScope::HistoryUpdateEnableScope(CRhinoDoc* doc) {
  if (!doc) return;
  m_history = RhinoHistoryManager(*doc);
  if (!m_history) return;
  m_saved = m_history->HistoryUpdateEnabled();
  if (!m_saved) m_history->EnableHistoryUpdate(true);
}

HistoryUpdateEnableScope::~HistoryUpdateEnableScope() {
  // m_history stays null when the constructor returned early, so nothing is restored then.
  if (m_history) m_history->EnableHistoryUpdate(m_saved);
}

std::vector<ON_UUID> PicksWithHistory(const CRhinoDoc& doc, const std::vector<ON_UUID>& picked,
                                      const std::function<void(const CRhinoObject&)>& passedOver) {
  std::vector<ON_UUID> sources;
  for (const ON_UUID& id : picked) {
    const CRhinoObject* object = doc.LookupObject(id);
    // Stale ids are dropped without telling passedOver; an id picked twice stays twice.
    if (!object || object->IsDeleted()) continue;
    if (object->HistoryRecord())
      sources.push_back(id);
    else if (passedOver)
      passedOver(*object);
  }
  return sources;
}
