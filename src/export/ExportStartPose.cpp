// The scene reset before the collection, the BZ1 group baselines and the
// seek to the start pose.
#include "export/ExportStartPose.h"

#include <algorithm>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "export/ExportPreparation.h"
#include "export/ExportSceneReads.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

// Goes through the kind table, so a kind joins the test by the ownMotion flag of its row. A
// disabled or history-driven track of one kind does not end the search; the remaining kinds are
// still tried.
bool HasOwnMotionTrack(const AnimationManager& manager, const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId)) return false;
  for (const TrackKindRow& row : TrackKindRows()) {
    if (!row.ownMotion) continue;
    const AnimationTrack* track = manager.GetTrack(objectId, row.kind);
    if (track && !track->IsHistoryDriven() && IsUsableExportTrack(track)) return true;
  }
  return false;
}

void ResetSceneForExport(AnimationManager& manager) {
  // Clamped so that a negative end time gives the range [0, 0] and not a reversed one.
  const double end = std::max(0.0, manager.GetEndTime());
  for (const auto& entry : manager.GetTrackList())
    if (entry.track) manager.InvalidateTrackCaches(entry.trackId, 0.0, end);
  if (manager.IsProxyCacheEnabled()) manager.SetProxyCacheEnabled(false);
}

// Collects the distinct top groups of the live candidates, then scans each group's members in
// document order. The first member with a qualifying track becomes the driver, and a group without
// one gets no entry. The scan covers the whole group, so the driver need not be a candidate
// itself.
BZ1GroupDriverMap FindBZ1GroupDrivers(const ExportCollectionContext& context, const ExportCollection& collection) {
  BZ1GroupDriverMap drivers;
  if (!context.manager || !context.doc) return drivers;
  std::set<int> groupSet;
  for (const ExportCandidate& c : collection.candidates)
    if (c.object && !c.object->IsDeleted() && c.object->Attributes().TopGroup() >= 0)
      groupSet.insert(c.object->Attributes().TopGroup());
  ExportGroupIndex groups(*context.doc);
  for (int g : groupSet) {
    for (const CRhinoObject* member : groups.Members(g)) {
      ON_UUID id = member->Id();
      if (ON_UuidIsNil(id)) continue;
      ON_UUID sourceId;
      // For a proxy the track is looked up under its source's id, and that id is also what the
      // driver record keeps.
      if (ReadProxySourceId(*member, sourceId)) id = sourceId;
      AnimationTrack* track = QualifyingBZ1Track(*context.manager, id, true);
      if (!track) continue;
      drivers[g] = BZ1GroupDriver{id, track, BZ1TrackPivot(*track)};
      break;
    }
  }
  return drivers;
}

// Works in two passes: each driver's offset at the call time is found once, then subtracted from
// the centres of the eligible candidates. If a driver's pivot is carried from (0,0,0) to (0,0,10)
// and a member's centre was seen at (5,0,12), its baseline is (5,0,2).
BZ1BaselinePivotMap ComputeBZ1GroupBaselines(const ExportCollectionContext& context, const ExportCollection& collection,
                                             const BZ1GroupDriverMap& drivers, const CallPoseMap& callPose,
                                             double callTime) {
  BZ1BaselinePivotMap baselines;
  if (drivers.empty() || callPose.empty() || !context.manager || !context.doc) return baselines;
  const TrackContext evaluation = context.manager->EvaluationContext(context.doc);
  std::unordered_map<int, ON_3dVector> offsets;
  for (const auto& [group, driver] : drivers) {
    if (!driver.track) continue;
    ON_Xform xform;
    if (!driver.track->GetTransformAtTimeAbout(evaluation, callTime, xform, driver.pivot) || !xform.IsValid()) continue;
    // The offset is how far the pivot itself is carried, so a pure rotation about that pivot adds
    // nothing.
    const ON_3dVector offset = xform * driver.pivot - driver.pivot;
    if (offset.IsValid()) offsets[group] = offset;
  }
  for (const ExportCandidate& c : collection.candidates) {
    if (!c.object || c.object->IsDeleted() || c.track) continue;
    const ON_UUID id = c.object->Id();
    const int group = c.object->Attributes().TopGroup();
    if (ON_UuidIsNil(id) || group < 0 || !drivers.count(group)) continue;
    if (HasOwnMotionTrack(*context.manager, id)) continue;
    const auto offset = offsets.find(group);
    const auto centre = callPose.find(id);
    // A driver whose transform failed or was invalid left no offset; its members then get no
    // baseline at all, not an uncorrected one.
    if (offset == offsets.end() || centre == callPose.end() || !centre->second.IsValid()) continue;
    const ON_3dPoint baseline = centre->second - offset->second;
    if (baseline.IsValid()) baselines[id] = baseline;
  }
  if (context.debug && !baselines.empty())
    RhinoApp().Print(TrFormat("msg.export.bz1_group_baseline_pivots",
                              L"[ABC Export] Computed BZ1 group baseline pivots: %zu\n", baselines.size()));
  return baselines;
}

void SeekToStartPose(const ExportCollectionContext& context, double startTime) {
  if (!context.manager) return;
  if (context.debug)
    RhinoApp().Print(TrFormat("msg.export.seeking_start_time",
                              L"[ABC Export] Seeking to start time %.3f to capture reference.\n", startTime));
  // The manager is left standing at startTime; nothing here takes it back.
  context.manager->Seek(startTime);
}
