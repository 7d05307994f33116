// The manager's share of the idle work.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/WatcherServices.h"
#include "rhinoSdk.h"

void AnimationManager::ProcessGumballFix() {}

void AnimationManager::ApplyPendingConstraints() {
  if (!externalTransformPending) return;
  externalTransformPending = false;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  {
    InternalTransformScope scope(this);
    watcher_services::ApplyConstraints(*doc, currentTime);
  }
  if (!suppressRedraw) doc->Redraw();
}

bool AnimationManager::IsTrackEntryEnabled(const TrackListEntry& entry) const {
  return entry.track != nullptr && entry.track->IsEnabled();
}

void AnimationManager::EndCurlEdit() {}

bool AnimationManager::ApplyCurlToTarget(CRhinoDoc*, const ON_UUID& targetId) { return !ON_UuidIsNil(targetId); }
