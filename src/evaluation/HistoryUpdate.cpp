/*
 * Requests made while transforms are being applied wait on the manager until the pending run takes
 * them; others go straight to the update, which makes the proxy and frame checks itself, so a
 * queued request meets them when it runs.
 */
#include "evaluation/HistoryUpdate.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/PlaybackScopes.h"
#include "rhinoSdk.h"

std::int64_t HistoryUpdateFrameIndex(double currentTime, double frameRate) {
  const double fps = std::max(1.0, std::isfinite(frameRate) ? frameRate : 1.0);
  const double t = std::max(0.0, std::isfinite(currentTime) ? currentTime : 0.0);
  // The 1e-9 keeps a product rounded just under a whole number in its frame: 0.29 s at 100 fps
  // gives 28.999999999999996, which counts as 29.
  return (std::int64_t)std::floor(t * fps + 1e-9);
}

void RunHistoryUpdate(CRhinoDoc& doc, bool silent) {
  AnimationManager* manager = GetTrackAnimationManager();
  if (manager && manager->IsHistoryProxyPlaybackEnabled()) return;
  if (manager && manager->IsPlaying()) {
    silent = true;
    // Per document (by runtime serial number): the frame last updated while playing.
    static std::map<unsigned int, std::int64_t> lastUpdate;
    const std::int64_t frame = HistoryUpdateFrameIndex(manager->GetCurrentTime(), manager->GetFrameRate());
    const auto found = lastUpdate.find(doc.RuntimeSerialNumber());
    // Tested for equality, so a jump backwards updates again.
    if (found != lastUpdate.end() && found->second == frame) return;
    lastUpdate[doc.RuntimeSerialNumber()] = frame;
  }
  ScopedCommandPrintCapture capture(silent);
  if (CRhinoHistoryManager* history = RhinoHistoryManager(doc)) {
    history->UpdateDescendants();
    return;
  }
  // Reached only without a history manager; the capture above still covers the command.
  RhinoApp().RunScript(doc.RuntimeSerialNumber(), L"_-HistoryUpdate _Enter", 0);
}

void RequestHistoryUpdateOrRun(CRhinoDoc& doc, bool silent) {
  if (AnimationManager* manager = GetTrackAnimationManager()) {
    if (manager->IsHistoryProxyPlaybackEnabled()) return;
    if (manager->IsApplyingTransforms()) {
      manager->RequestHistoryUpdate(silent);
      return;
    }
  }
  RunHistoryUpdate(doc, silent);
}

void RunPendingHistoryUpdate(AnimationManager& manager, CRhinoDoc& doc) {
  bool silent = true;
  // Runs directly, since a request could be queued again here.
  if (manager.Pass().TakePendingHistoryUpdate(silent)) RunHistoryUpdate(doc, silent);
}
