// Baking of the sample pools of quaternion-key tracks before playback and scrubbing.
#include <vector>

#include "animation/AnimPool.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PerformanceMonitor.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// Refreshes the sample pools of tracks that hold quaternion keys, so that evaluation finds them
// already filled. The bake gathers the qualifying tracks from the registry, asks one staleness
// test whether there is work at all, then walks the list, baking stale pools and skipping current
// ones. The performance monitor hears of the start, of each track and of the end, and a label made
// from the object's name, or its id when it has none, identifies each track in the printed lines.
ON_wString PoolBakeTrackLabel(const CRhinoDoc* doc, const ON_UUID& objectId, int kind) {
  ON_wString label;
  const CRhinoObject* object = doc ? doc->LookupObject(objectId) : nullptr;
  if (object && !object->Attributes().m_name.IsEmpty())
    label = object->Attributes().m_name;
  else
    label = ON_wString::FormatToString(L"Object(%ls)", ON_UuidToString(objectId).Array());
  label += L" [";
  label += TrackKindLogName(kind);
  label += L"]";
  return label;
}

namespace {
// A missing pool or one without samples is as stale as a flagged one. The null test must stay
// ahead of the two calls through the pool pointer.
bool NeedsBake(const AnimationTrack& track) {
  const AnimPool* pool = track.GetPool();
  return track.IsPoolDirty() || !pool || pool->IsDirty() || pool->SampleCount() == 0;
}
}  // namespace

// False means either that no track qualified or that a bake failed; pools that are all current
// give true. With five tracks, three of them stale and one of those failing, the counts end at 2
// succeeded, 2 skipped, 1 failed, and the result is false.
bool AnimationManager::BakeQuaternionPools(const AnimPoolConfig& config) {
  std::vector<AnimationTrack*> collected;
  for (const auto& [objectId, kinds] : registry.Tracks())
    for (const auto& [kind, track] : kinds)
      if (track && track->UsesQuaternionKeys() && !track->QuaternionKeys().empty()) collected.push_back(track.get());
  if (collected.empty()) {
    RhinoApp().Print(L"%ls", Tr("msg.animpool.no_quat_tracks", L"[AnimPool] No quaternion tracks to bake.\n").Array());
    return false;
  }
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  AnimPoolManager::Instance().SetDefaultConfig(config);
  bool any = false;
  for (const AnimationTrack* track : collected) any = any || NeedsBake(*track);
  if (!any) return true;

  PerformanceMonitor& monitor = PerformanceMonitor::Instance();
  RhinoApp().Print(TrFormatString("msg.animpool.bake.start_fmt", L"[AnimPool] Start baking %zu tracks...\n").Array(),
                   collected.size());
  monitor.BeginBake(collected.size());
  size_t succeeded = 0, skipped = 0, failed = 0;
  for (AnimationTrack* track : collected) {
    const ON_wString label = PoolBakeTrackLabel(doc, track->GetObjectId(), track->GetKind());
    if (NeedsBake(*track)) {
      RhinoApp().Print(TrFormatString("msg.animpool.bake.baking_fmt", L"[AnimPool] Baking %ls ...\n").Array(),
                       label.Array());
      // A track's own pool configuration wins over the one passed in.
      const bool ok = track->BakePool(EvaluationContext(doc), track->HasPoolConfig() ? track->GetPoolConfig() : config);
      monitor.CountPoolRefresh();
      monitor.UpdateBakeProgress(label);
      if (ok) {
        ++succeeded;
        const AnimPool* pool = track->GetPool();
        RhinoApp().Print(TrFormatString("msg.animpool.bake.done_fmt", L"[AnimPool] %ls baked (%zu samples).\n").Array(),
                         label.Array(), pool ? pool->SampleCount() : size_t{0});
      } else {
        ++failed;
        // A failure is seen even while playback captures printing.
        ScopedCommandPrintRelease release;
        RhinoApp().Print(TrFormatString("msg.animpool.bake.fail_fmt", L"[AnimPool] %ls bake failed.\n").Array(),
                         label.Array());
      }
    } else {
      RhinoApp().Print(
          TrFormatString("msg.animpool.bake.skip_fmt", L"[AnimPool] %ls is up to date; skipped.\n").Array(),
          label.Array());
      ++skipped;
      // Skipped tracks report progress too, because BeginBake was given the size of the whole
      // list, not the number of stale tracks.
      monitor.UpdateBakeProgress(label);
    }
  }
  monitor.EndBake();
  monitor.UpdatePoolStats();
  RhinoApp().Print(
      TrFormatString("msg.animpool.bake.summary_fmt", L"[AnimPool] Summary: %zu succeeded, %zu skipped, %zu failed.\n")
          .Array(),
      succeeded, skipped, failed);
  return failed == 0;
}
